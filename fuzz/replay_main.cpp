// Runs a fuzz target over kept inputs, so that a build without libFuzzer reruns every input that
// ever failed. Usage: TARGET_replay FILE_OR_FOLDER... A path that is neither a readable file nor
// a folder is an error, as is a folder with no inputs: a replay that read nothing tests nothing.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

// False when the file cannot be opened.
bool replay(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    return false;
  }
  const std::vector<char> bytes((std::istreambuf_iterator<char>(file)),
                                std::istreambuf_iterator<char>());
  LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::filesystem::path> inputs;
  for (int i = 1; i < argc; ++i) {
    const std::filesystem::path path(argv[i]);
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) {
      for (const auto& entry : std::filesystem::directory_iterator(path, error)) {
        inputs.push_back(entry.path());
      }
    } else if (std::filesystem::is_regular_file(path, error)) {
      inputs.push_back(path);
    } else {
      static_cast<void>(std::fprintf(stderr, "%s: neither a file nor a folder\n", argv[i]));
      return 1;
    }
    if (error) {
      static_cast<void>(std::fprintf(stderr, "%s: %s\n", argv[i], error.message().c_str()));
      return 1;
    }
  }
  for (const auto& input : inputs) {
    if (!replay(input)) {
      static_cast<void>(std::fprintf(stderr, "%s: cannot be opened\n", input.string().c_str()));
      return 1;
    }
  }
  std::printf("replayed %zu inputs\n", inputs.size());
  return inputs.empty() ? 1 : 0;  // an empty corpus would test nothing
}
