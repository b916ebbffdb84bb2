// What Windows reads of binoct.exe for its Properties (Details): the version resource, read back
// with the calls Explorer makes (GetFileVersionInfoW, VerQueryValueW, in the language that its
// translation table names), and the manifest. The values expected come from the project, as
// CMake gives them here. Built with MinGW-w64 and run under Wine, or on Windows, with binoct.exe's
// path as its argument; it prints each check that fails and exits with 1.
#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Failed checks are only counted, so one run reports them all; main turns the count into the exit
// status.
int failures = 0;

// The caller builds `what` before the call, even for a check that passes, so a GetLastError in it
// means something only when the check fails.
void check(bool good, const std::string& what) {
  if (!good) {
    std::printf("%s\n", what.c_str());
    ++failures;
  }
}

// For messages only: each character from 128 up prints as '?', so two different texts can look
// alike. Comparisons are made on the wide strings.
std::string narrow(const wchar_t* text) {
  std::string bytes;
  for (; *text != L'\0'; ++text) {
    bytes.push_back(*text < 128 ? static_cast<char>(*text) : '?');
  }
  return bytes;
}

// Each byte becomes one character of the same value, as in Latin-1. The cast through unsigned char
// prevents sign extension: byte 0xE9 becomes 0x00E9, not 0xFFE9.
std::wstring widen(const char* text) {
  std::wstring wide;
  for (; *text != '\0'; ++text) {
    wide.push_back(static_cast<wchar_t>(static_cast<unsigned char>(*text)));
  }
  return wide;
}

void check_version_information(const std::wstring& program) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(program.c_str(), &ignored);
  check(size > 0, "no version information: error " + std::to_string(GetLastError()));
  if (size == 0) {
    return;
  }
  // VerQueryValueW hands out pointers into this buffer and copies nothing, so it must outlive
  // every use of `found`.
  std::vector<char> information(size);
  if (GetFileVersionInfoW(program.c_str(), 0, size, information.data()) == 0) {
    check(false, "GetFileVersionInfoW failed: error " + std::to_string(GetLastError()));
    return;
  }
  void* found = nullptr;
  UINT length = 0;
  check(VerQueryValueW(information.data(), L"\\", &found, &length) != 0 &&
            length >= sizeof(VS_FIXEDFILEINFO),
        "no fixed file information");
  // check records a failure but does not return, so the pointer still needs its own test.
  if (found != nullptr) {
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(found);
    // The major number fills the high 16 bits and the minor the low: 2.5 gives 0x00020005. The
    // other two parts of the version, in the LS words, must be 0.
    const DWORD expected_ms = (BINOCT_VERSION_MAJOR << 16U) | BINOCT_VERSION_MINOR;
    check(fixed->dwSignature == VS_FFI_SIGNATURE, "the fixed information's signature");
    check(fixed->dwFileVersionMS == expected_ms && fixed->dwFileVersionLS == 0,
          "the fixed file version");
    check(fixed->dwProductVersionMS == expected_ms && fixed->dwProductVersionLS == 0,
          "the fixed product version");
    check(fixed->dwFileType == VFT_APP, "the file type, no application");
  }
  // The language and code page of the strings, as Explorer finds them: the first translation.
  found = nullptr;
  // One translation is two WORDs, a language and then a code page, hence at least 4 bytes.
  if (VerQueryValueW(information.data(), L"\\VarFileInfo\\Translation", &found, &length) == 0 ||
      length < 4) {
    check(false, "no translation table");
    return;
  }
  const auto* translation = static_cast<const WORD*>(found);
  wchar_t block[64];
  // For language 0x0409 and code page 0x04b0 this gives \StringFileInfo\040904b0\, 25 characters,
  // well within the block. The closing backslash lets a string's name follow directly.
  std::swprintf(block, 64, L"\\StringFileInfo\\%04x%04x\\", translation[0], translation[1]);
  struct Expected {
    const wchar_t* name;
    std::wstring value;
  };
  const Expected strings[] = {
      {L"FileVersion", widen(BINOCT_VERSION)},
      {L"ProductVersion", widen(BINOCT_VERSION)},
      {L"ProductName", L"binoct"},
      {L"FileDescription", widen(BINOCT_DESCRIPTION)},
      {L"LegalCopyright", widen(BINOCT_COPYRIGHT)},
      {L"OriginalFilename", L"binoct.exe"},
  };
  for (const Expected& expected : strings) {
    const std::wstring path = std::wstring(block) + expected.name;
    found = nullptr;
    const bool there = VerQueryValueW(information.data(), path.c_str(), &found, &length) != 0;
    const std::wstring value = there ? static_cast<const wchar_t*>(found) : L"";
    // `there` keeps a missing string from matching an expected text that is empty.
    check(there && value == expected.value, narrow(expected.name) + " is \"" +
                                                narrow(value.c_str()) + "\", not \"" +
                                                narrow(expected.value.c_str()) + "\"");
  }
}

void check_manifest(const std::wstring& program) {
  // Loaded as data, the program's resources can be read without running any of its code.
  const HMODULE module = LoadLibraryExW(program.c_str(), nullptr,
                                        LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  check(module != nullptr, "binoct.exe cannot be loaded: error " + std::to_string(GetLastError()));
  if (module == nullptr) {
    return;
  }
  const HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
  check(resource != nullptr, "no manifest (resource 1 of type RT_MANIFEST)");
  if (resource != nullptr) {
    const HGLOBAL loaded = LoadResource(module, resource);
    const char* bytes = static_cast<const char*>(LockResource(loaded));
    // A resource has no terminating NUL, so its length must come from SizeofResource.
    const std::string manifest(bytes, SizeofResource(module, resource));
    // The search is for literal text: other quotes, spacing or letter case in the manifest would
    // fail it.
    for (const char* wanted :
         {"level=\"asInvoker\"", "uiAccess=\"false\"",
          // Windows 7, 8, 8.1, and 10 and 11.
          "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}", "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",
          "{1f676c76-80e1-4239-95bb-83d0f6d0da78}", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"}) {
      check(manifest.find(wanted) != std::string::npos,
            std::string("the manifest lacks ") + wanted);
    }
  }
  // The locked bytes belong to the module, so it is released only after the last look at them.
  FreeLibrary(module);
}

}  // namespace

int main(int count, char** arguments) {
  if (count != 2) {
    std::printf("usage: version_resource_test PATH_TO_BINOCT_EXE\n");
    return 2;
  }
  const std::wstring program = widen(arguments[1]);
  // Each function opens the program itself, so the manifest is still checked when the version
  // information cannot be read.
  check_version_information(program);
  check_manifest(program);
  if (failures > 0) {
    std::printf("%d checks failed\n", failures);
    return 1;
  }
  std::printf("binoct.exe's version resource and manifest read back as expected\n");
  return 0;
}
