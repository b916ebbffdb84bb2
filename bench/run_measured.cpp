// Runs one command with its standard input and output redirected to files and prints its wall
// time, peak resident memory and exit status. A small launcher of its own, because a child's peak
// memory as the kernel reports it includes the launcher's memory at the moment of exec. With
// --address-space, the command runs under that limit of address space (RLIMIT_AS), in bytes. An
// OUTPUT of |CPU is a pipe that `cat` empties into /dev/null, pinned to that CPU: the wall time
// is then until both have ended, and the peak memory the command's.
// Usage: run_measured [--address-space BYTES] INPUT OUTPUT COMMAND [ARGUMENT...]
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  int first = 1;
  rlim_t address_space = RLIM_INFINITY;
  if (argc > 2 && std::strcmp(argv[1], "--address-space") == 0) {
    address_space = std::strtoull(argv[2], nullptr, 10);
    first = 3;
  }
  if (argc - first < 3) {
    std::fputs("usage: run_measured [--address-space BYTES] INPUT OUTPUT COMMAND [ARGUMENT...]\n",
               stderr);
    return 2;
  }
  const int input = open(argv[first], O_RDONLY | O_CLOEXEC);
  const bool into_cat = argv[first + 1][0] == '|';
  int pipe_ends[2] = {-1, -1};
  const int output = into_cat
                         ? (pipe2(pipe_ends, O_CLOEXEC) == 0 ? pipe_ends[1] : -1)
                         : open(argv[first + 1], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (input < 0 || output < 0) {
    std::perror("run_measured");
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  pid_t reader = -1;
  if (into_cat) {
    reader = fork();
    if (reader == 0) {
      cpu_set_t cpus;
      CPU_ZERO(&cpus);
      CPU_SET(static_cast<std::size_t>(std::atoi(argv[first + 1] + 1)), &cpus);
      const int null = open("/dev/null", O_WRONLY);
      dup2(pipe_ends[0], STDIN_FILENO);
      dup2(null, STDOUT_FILENO);
      if (sched_setaffinity(0, sizeof cpus, &cpus) == 0) {
        execlp("cat", "cat", static_cast<char*>(nullptr));
      }
      _exit(127);
    }
    close(pipe_ends[0]);
  }
  const pid_t child = fork();
  if (child == 0) {
    dup2(input, STDIN_FILENO);
    dup2(output, STDOUT_FILENO);
    const rlimit limit{address_space, address_space};
    if (address_space == RLIM_INFINITY || setrlimit(RLIMIT_AS, &limit) == 0) {
      execvp(argv[first + 2], argv + first + 2);
    }
    _exit(127);
  }
  if (into_cat) {
    close(output);  // the reader ends once the command's end of the pipe is closed
  }
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  if (reader > 0) {
    int read_status = 0;
    waitpid(reader, &read_status, 0);
    if (!WIFEXITED(read_status) || WEXITSTATUS(read_status) != 0) {
      status = 127 << 8;
    }
  }
  const auto wall = std::chrono::steady_clock::now() - start;
  std::printf(
      "%lld %ld %d\n",
      static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(wall).count()),
      usage.ru_maxrss, WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
  return 0;
}
