// Preloaded into binoct by tests/edge_test.py (LD_PRELOAD): makes the program's read(2), write(2)
// and poll(2) on its standard input and output fail, be interrupted or take less, at the calls
// that the environment variable BINOCT_INJECT names, and logs each of those calls, one a line, to
// the file that BINOCT_INJECT_LOG names.
//
// BINOCT_INJECT holds rules separated by commas, each CALL:WHICH:OUTCOME, the first that matches
// a call deciding it. CALL is read, write or poll; WHICH is the call's number among the program's
// calls of that kind on descriptors 0 and 1, counted from 1, or * for every one; OUTCOME is an
// errno name (EINTR, EAGAIN, EIO, ENOSPC, EINVAL, EPERM), which the call then fails with untried,
// or a number N: a read or a write then takes at most N bytes (0: it returns 0 untried), and a poll
// answers N untried (0: nothing is ready).
//
// A log line is the call, the descriptor and its result: `write 1 27`, `read 0 EIO`; a poll's
// line ends with the time it was given to wait, in milliseconds: `poll 0 1 0`, `poll 0 EINTR -1`.
#undef _FORTIFY_SOURCE  // its inline forms of read and poll would clash with these
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

enum Call { read_call, write_call, poll_call, call_kinds };
const char* const call_names[call_kinds] = {"read", "write", "poll"};

struct ErrorName {
  const char* name;
  int value;
};
const ErrorName error_names[] = {{"EINTR", EINTR},   {"EAGAIN", EAGAIN}, {"EIO", EIO},
                                 {"ENOSPC", ENOSPC}, {"EINVAL", EINVAL}, {"EPERM", EPERM}};

struct Outcome {
  bool injected = false;
  int error = 0;   // where not 0, the call fails with it
  long limit = 0;  // otherwise the most bytes it takes, or a poll's answer
};

long call_counts[call_kinds];

// The outcome the rules give to call number `number` of `call`.
Outcome outcome_of(Call call, long number) {
  const char* rules = std::getenv("BINOCT_INJECT");
  const std::size_t name_length = std::strlen(call_names[call]);
  while (rules != nullptr && *rules != '\0') {
    const char* rule_end = std::strchr(rules, ',');
    if (rule_end == nullptr) {
      rule_end = rules + std::strlen(rules);
    }
    if (std::strncmp(rules, call_names[call], name_length) == 0 && rules[name_length] == ':') {
      const char* which = rules + name_length + 1;
      char* after = nullptr;
      const bool every = *which == '*';
      const long wanted = every ? 0 : std::strtol(which, &after, 10);
      const char* outcome = (every ? which + 1 : after) + 1;
      if (every || wanted == number) {
        Outcome result;
        result.injected = true;
        for (const ErrorName& error : error_names) {
          const std::size_t length = std::strlen(error.name);
          if (static_cast<std::size_t>(rule_end - outcome) == length &&
              std::strncmp(outcome, error.name, length) == 0) {
            result.error = error.value;
          }
        }
        if (result.error == 0) {
          result.limit = std::strtol(outcome, nullptr, 10);
        }
        return result;
      }
    }
    rules = *rule_end == ',' ? rule_end + 1 : rule_end;
  }
  return {};
}

template <typename Function>
Function real(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

using ReadFunction = ssize_t (*)(int, void*, size_t);
using WriteFunction = ssize_t (*)(int, const void*, size_t);
using PollFunction = int (*)(pollfd*, nfds_t, int);

WriteFunction real_write() {
  static const WriteFunction function = real<WriteFunction>("write");
  return function;
}

void log_call(Call call, int descriptor, long result, int error, int timeout) {
  static int log = -2;
  if (log == -2) {
    const char* path = std::getenv("BINOCT_INJECT_LOG");
    log = path == nullptr ? -1 : open(path, O_WRONLY | O_CREAT | O_APPEND, 0600);
  }
  if (log < 0) {
    return;
  }
  const char* error_name = "";
  for (const ErrorName& known : error_names) {
    if (known.value == error) {
      error_name = known.name;
    }
  }
  char waited[16] = "";
  if (call == poll_call) {
    static_cast<void>(std::snprintf(waited, sizeof waited, " %d", timeout));
  }
  char line[96];
  const int length =
      result < 0 ? std::snprintf(line, sizeof line, "%s %d %s%s\n", call_names[call], descriptor,
                                 *error_name != '\0' ? error_name : std::strerror(error), waited)
                 : std::snprintf(line, sizeof line, "%s %d %ld%s\n", call_names[call], descriptor,
                                 result, waited);
  static_cast<void>(real_write()(log, line, static_cast<size_t>(length)));
}

bool watched(int descriptor) {
  return descriptor == 0 || descriptor == 1;
}

// Runs one call of `call` on `descriptor` as the rules say: `perform` makes the call with at most
// the bytes it is given (a poll ignores them). A poll's `timeout` is logged with it.
template <typename Perform>
long intercept(Call call, int descriptor, long wanted, Perform perform, int timeout = 0) {
  if (!watched(descriptor)) {
    return perform(wanted);
  }
  const Outcome outcome = outcome_of(call, ++call_counts[call]);
  long result = 0;
  int error = 0;
  if (outcome.injected && outcome.error != 0) {
    result = -1;
    error = outcome.error;
  } else if (outcome.injected && (call == poll_call || outcome.limit == 0)) {
    result = outcome.limit;
  } else {
    result = perform(outcome.injected && outcome.limit < wanted ? outcome.limit : wanted);
    error = result < 0 ? errno : 0;
  }
  log_call(call, descriptor, result, error, timeout);
  // As the system's own calls, a call that succeeds leaves errno as it was: an EINTR from before
  // stays there.
  if (result < 0) {
    errno = error;
  }
  return result;
}

}  // namespace

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name): the C library's names
extern "C" ssize_t read(int descriptor, void* into, size_t size) {
  static const ReadFunction real_read = real<ReadFunction>("read");
  return intercept(read_call, descriptor, static_cast<long>(size), [&](long most) {
    return static_cast<long>(real_read(descriptor, into, static_cast<size_t>(most)));
  });
}

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name): the C library's names
extern "C" ssize_t write(int descriptor, const void* bytes, size_t size) {
  return intercept(write_call, descriptor, static_cast<long>(size), [&](long most) {
    return static_cast<long>(real_write()(descriptor, bytes, static_cast<size_t>(most)));
  });
}

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name): the C library's names
extern "C" int poll(pollfd* descriptors, nfds_t count, int timeout) {
  static const PollFunction real_poll = real<PollFunction>("poll");
  const int descriptor = count == 1 ? descriptors[0].fd : -1;
  return static_cast<int>(intercept(
      poll_call, descriptor, 0,
      [&](long) { return static_cast<long>(real_poll(descriptors, count, timeout)); }, timeout));
}
