// Preloaded into binoct by the process tests (LD_PRELOAD; edge_test.py, and the talks over pipes
// and on a terminal in lockstep_test.py and console_test.py): makes every system call that the
// program's edge (descriptors.cpp) makes on its standard descriptors fail, be interrupted, take
// less or answer what the test says, at the calls that the environment variable BINOCT_INJECT
// names, and logs each of those calls, one a line, to the file that BINOCT_INJECT_LOG names. The
// calls are read(2), write(2) and poll(2); fstat(2), fcntl(2) and lseek(2), which tell what a
// descriptor is and where a file's next byte goes (and fcntl a pipe's room); fallocate(2),
// ftruncate(2) and getrlimit(2), with which an output file's space is reserved and given back;
// and the terminal queries. A seccomp filter can
// make any of them fail with any error, and so can the rules.
//
// BINOCT_INJECT holds rules separated by commas, each CALL:WHICH:OUTCOME or CALL@FD:WHICH:OUTCOME,
// the first that matches a call deciding it.
// - CALL is read, write or poll; fstat, fcntl (any command) or lseek; fallocate (any mode),
//   ftruncate or getrlimit (of RLIMIT_FSIZE alone, counted as a call on descriptor 1, whose file
//   binoct asks it for); or a terminal query: tcgetattr, isatty or ioctl (any request).
// - CALL:WHICH counts the program's calls of that kind on descriptors 0 and 1 together, and never
//   those on standard error (2): `write:2:EIO` is the second write to standard input or output,
//   however many went to standard error. CALL@FD:WHICH counts those on descriptor FD alone (0, 1
//   or 2): `write@2:1:EAGAIN` is the first write to standard error, `fstat@1:2:EIO` the second
//   fstat of standard output. WHICH is the call's number so counted, from 1, or * for every one of
//   them. A poll counts as one on the first of its descriptors that is 0, 1 or 2.
// - OUTCOME is an errno name (EINTR, EAGAIN, EIO, ENOSPC, EINVAL, EPERM, EBADF, ENOTTY, EOVERFLOW,
//   ENOSYS, EOPNOTSUPP, EFBIG, EDQUOT, EBUSY), which the call then fails with untried (an isatty
//   answers 0); or, for a read, a write or a poll, a number N: a read or a write then takes at most
//   N bytes (0: it returns 0 untried), and a poll answers N untried, leaving the events it was
//   given to fill in as they were (0: nothing is ready); or, for a poll, events joined by |
//   (POLLIN, POLLPRI, POLLOUT, POLLERR, POLLHUP, POLLNVAL), which the poll answers untried in each
//   descriptor's revents, returning the number of descriptors: `poll:*:POLLNVAL` is a poll that
//   cannot watch the descriptor, `poll:*:POLLIN|POLLERR` one that finds data beside an error. The
//   other calls take errno names alone.
// A rule that says anything else ends the program at its first watched call, with a line on
// standard error and the status 125.
//
// Calls on descriptors 0, 1 and 2 are logged, one a line: the call, the descriptor and its result,
// as `write 1 27`, `read 0 EIO`, `tcgetattr 0 0`, `isatty 2 ENOTTY`, `fstat 1 0`, `fcntl 1 32769`
// (the flags that F_GETFL answered), `lseek 1 4095`; a poll's line ends with the time it was given
// to wait, in milliseconds: `poll 0 1 0`, `poll 2 EINTR -1`.
#undef _FORTIFY_SOURCE  // its inline forms of read and poll would clash with these
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

enum Call {
  read_call,
  write_call,
  poll_call,
  fstat_call,
  fcntl_call,
  lseek_call,
  fallocate_call,
  ftruncate_call,
  getrlimit_call,
  tcgetattr_call,
  isatty_call,
  ioctl_call,
  call_kinds
};
const std::array<std::string_view, call_kinds> call_names = {
    "read",      "write",     "poll",      "fstat",     "fcntl",  "lseek",
    "fallocate", "ftruncate", "getrlimit", "tcgetattr", "isatty", "ioctl"};

// The calls whose rules give an error alone: they have no bytes to take less of, and no events.
bool fails_only(Call call) {
  return call != read_call && call != write_call && call != poll_call;
}

struct Name {
  std::string_view name;
  int value;
};
const std::array<Name, 14> error_names = {{{"EINTR", EINTR},
                                           {"EAGAIN", EAGAIN},
                                           {"EIO", EIO},
                                           {"ENOSPC", ENOSPC},
                                           {"EINVAL", EINVAL},
                                           {"EPERM", EPERM},
                                           {"EBADF", EBADF},
                                           {"ENOTTY", ENOTTY},
                                           {"EOVERFLOW", EOVERFLOW},
                                           {"ENOSYS", ENOSYS},
                                           {"EOPNOTSUPP", EOPNOTSUPP},
                                           {"EFBIG", EFBIG},
                                           {"EDQUOT", EDQUOT},
                                           {"EBUSY", EBUSY}}};
const std::array<Name, 6> event_names = {{{"POLLIN", POLLIN},
                                          {"POLLPRI", POLLPRI},
                                          {"POLLOUT", POLLOUT},
                                          {"POLLERR", POLLERR},
                                          {"POLLHUP", POLLHUP},
                                          {"POLLNVAL", POLLNVAL}}};

struct Outcome {
  enum Kind { none, fails, limited, answers_events };
  Kind kind = none;
  int error = 0;     // fails: the errno the call fails with
  long limit = 0;    // limited: the most bytes a read or a write takes, or a poll's answer
  short events = 0;  // answers_events: the events a poll answers for every descriptor
};

// Descriptors 0, 1 and 2 are watched.
constexpr int watched_descriptors = 3;
constexpr int shared_count = -1;  // a rule's descriptor where it counts the calls on 0 and 1

struct Rule {
  Call call = read_call;
  int descriptor = shared_count;
  long which = 0;  // 0: every call
  Outcome outcome;
};

template <typename Function>
Function real(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

using ReadFunction = ssize_t (*)(int, void*, size_t);
using WriteFunction = ssize_t (*)(int, const void*, size_t);
using PollFunction = int (*)(pollfd*, nfds_t, int);
using TcgetattrFunction = int (*)(int, termios*);
using IsattyFunction = int (*)(int);
using IoctlFunction = int (*)(int, unsigned long, ...);
using FstatFunction = int (*)(int, struct stat*);
using FcntlFunction = int (*)(int, int, ...);
using LseekFunction = off_t (*)(int, off_t, int);
using FallocateFunction = int (*)(int, int, off_t, off_t);
using FtruncateFunction = int (*)(int, off_t);
using GetrlimitFunction = int (*)(__rlimit_resource_t, rlimit*);

WriteFunction real_write() {
  static const WriteFunction function = real<WriteFunction>("write");
  return function;
}

// Says on standard error that `rule` cannot be read, and ends the program.
[[noreturn]] void unreadable(std::string_view rule) {
  constexpr std::string_view before = "edge_shim: BINOCT_INJECT: a rule it cannot read: ";
  std::array<char, 256> line{};
  std::size_t length = 0;
  for (const std::string_view part : {before, rule}) {
    const std::size_t taken = std::min(part.size(), line.size() - 1 - length);
    std::memcpy(line.data() + length, part.data(), taken);
    length += taken;
  }
  line.at(length++) = '\n';
  static_cast<void>(real_write()(STDERR_FILENO, line.data(), length));
  _exit(125);
}

// `text`, a decimal number of at least one digit, or -1.
long number_of(std::string_view text) {
  if (text.empty() || text.size() > 9) {
    return -1;
  }
  long value = 0;
  for (const char digit : text) {
    if (digit < '0' || digit > '9') {
      return -1;
    }
    value = value * 10 + (digit - '0');
  }
  return value;
}

Outcome outcome_of(Call call, std::string_view text, std::string_view rule) {
  Outcome outcome;
  for (const Name& error : error_names) {
    if (text == error.name) {
      outcome.kind = Outcome::fails;
      outcome.error = error.value;
      return outcome;
    }
  }
  if (fails_only(call)) {
    unreadable(rule);
  }
  outcome.limit = number_of(text);
  if (outcome.limit >= 0) {
    outcome.kind = Outcome::limited;
    return outcome;
  }
  if (call != poll_call) {
    unreadable(rule);
  }
  outcome.kind = Outcome::answers_events;
  while (!text.empty()) {
    const std::string_view name = text.substr(0, text.find('|'));
    int event = 0;
    for (const Name& known : event_names) {
      event = known.name == name ? known.value : event;
    }
    if (event == 0) {
      unreadable(rule);
    }
    outcome.events = static_cast<short>(outcome.events | event);
    text.remove_prefix(std::min(text.size(), name.size() + 1));
  }
  return outcome;
}

Rule rule_of(std::string_view text) {
  Rule rule;
  const std::size_t first_colon = text.find(':');
  const std::size_t second_colon =
      first_colon == std::string_view::npos ? first_colon : text.find(':', first_colon + 1);
  if (second_colon == std::string_view::npos) {
    unreadable(text);
  }
  std::string_view call = text.substr(0, first_colon);
  const std::size_t at = call.find('@');
  if (at != std::string_view::npos) {
    const long descriptor = number_of(call.substr(at + 1));
    if (descriptor < 0 || descriptor >= watched_descriptors) {
      unreadable(text);
    }
    rule.descriptor = static_cast<int>(descriptor);
    call = call.substr(0, at);
  }
  std::size_t kind = 0;
  while (kind < call_kinds && call_names.at(kind) != call) {
    ++kind;
  }
  if (kind == call_kinds) {
    unreadable(text);
  }
  rule.call = static_cast<Call>(kind);
  const std::string_view which = text.substr(first_colon + 1, second_colon - first_colon - 1);
  rule.which = which == "*" ? 0 : number_of(which);
  if (rule.which < 0 || (rule.which == 0 && which != "*")) {
    unreadable(text);
  }
  rule.outcome = outcome_of(rule.call, text.substr(second_colon + 1), text);
  return rule;
}

constexpr std::size_t most_rules = 64;
struct Rules {
  std::array<Rule, most_rules> rules;
  std::size_t count = 0;
};

// The rules of BINOCT_INJECT, read at the first watched call.
const Rules& rules() {
  static const Rules all = [] {
    Rules result;
    const char* variable = std::getenv("BINOCT_INJECT");
    std::string_view text = variable == nullptr ? "" : variable;
    while (!text.empty()) {
      const std::string_view rule = text.substr(0, text.find(','));
      if (result.count == most_rules) {
        unreadable(rule);
      }
      result.rules.at(result.count++) = rule_of(rule);
      text.remove_prefix(std::min(text.size(), rule.size() + 1));
    }
    return result;
  }();
  return all;
}

// The calls so far of each kind on descriptors 0 and 1 together, and on each watched descriptor.
std::array<long, call_kinds> shared_calls{};
std::array<std::array<long, watched_descriptors>, call_kinds> descriptor_calls{};

// The outcome the rules give to the next call of `call` on `descriptor`, which it counts.
Outcome next_outcome(Call call, int descriptor) {
  const Rules& all = rules();
  const long on_descriptor = ++descriptor_calls.at(call).at(static_cast<std::size_t>(descriptor));
  const bool shared = descriptor == 0 || descriptor == 1;
  const long among_shared = shared ? ++shared_calls.at(call) : 0;
  for (std::size_t index = 0; index < all.count; ++index) {
    const Rule& rule = all.rules.at(index);
    if (rule.call != call ||
        (rule.descriptor == shared_count ? !shared : rule.descriptor != descriptor)) {
      continue;
    }
    const long number = rule.descriptor == shared_count ? among_shared : on_descriptor;
    if (rule.which == 0 || rule.which == number) {
      return rule.outcome;
    }
  }
  return {};
}

void log_call(Call call, int descriptor, long long result, int error, int timeout) {
  static int log = -2;
  if (log == -2) {
    const char* path = std::getenv("BINOCT_INJECT_LOG");
    log = path == nullptr ? -1 : open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  }
  if (log < 0) {
    return;
  }
  const char* error_name = std::strerror(error);
  for (const Name& known : error_names) {
    if (known.value == error) {
      error_name = known.name.data();
    }
  }
  std::array<char, 16> waited{};
  if (call == poll_call) {
    static_cast<void>(std::snprintf(waited.data(), waited.size(), " %d", timeout));
  }
  const std::string_view name = call_names.at(call);
  std::array<char, 128> line{};
  const int length = result < 0 ? std::snprintf(line.data(), line.size(), "%.*s %d %s%s\n",
                                                static_cast<int>(name.size()), name.data(),
                                                descriptor, error_name, waited.data())
                                : std::snprintf(line.data(), line.size(), "%.*s %d %lld%s\n",
                                                static_cast<int>(name.size()), name.data(),
                                                descriptor, result, waited.data());
  static_cast<void>(real_write()(log, line.data(), static_cast<size_t>(length)));
}

bool watched(int descriptor) {
  return descriptor >= 0 && descriptor < watched_descriptors;
}

// Runs one call of `call` on `descriptor` as the rules say: one that fails untried does so here,
// and `perform` makes every other, given the outcome (Outcome::none where no rule decides it). A
// poll's `timeout` is logged with it.
template <typename Perform>
long long intercept(Call call, int descriptor, Perform perform, int timeout = 0) {
  if (!watched(descriptor)) {
    return perform(Outcome{});
  }
  const Outcome outcome = next_outcome(call, descriptor);
  long long result = -1;
  int error = outcome.error;
  if (outcome.kind != Outcome::fails) {
    result = perform(outcome);
    error = result < 0 ? errno : 0;
  }
  // As the system's own calls, a call that succeeds leaves errno as it was (an EINTR from before
  // stays there), and the log's own calls change nothing of it.
  const int before = errno;
  log_call(call, descriptor, result, error, timeout);
  errno = result < 0 ? error : before;
  return result;
}

// The bytes a read or a write given `size` takes, as `outcome` says.
size_t most_bytes(const Outcome& outcome, size_t size) {
  return outcome.kind == Outcome::limited ? std::min(size, static_cast<size_t>(outcome.limit))
                                          : size;
}

}  // namespace

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name): the C library's names
extern "C" ssize_t read(int descriptor, void* into, size_t size) {
  static const ReadFunction real_read = real<ReadFunction>("read");
  return static_cast<ssize_t>(intercept(read_call, descriptor, [&](const Outcome& outcome) {
    if (outcome.kind == Outcome::limited && outcome.limit == 0) {
      return 0L;
    }
    return static_cast<long>(real_read(descriptor, into, most_bytes(outcome, size)));
  }));
}

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name): the C library's names
extern "C" ssize_t write(int descriptor, const void* bytes, size_t size) {
  return static_cast<ssize_t>(intercept(write_call, descriptor, [&](const Outcome& outcome) {
    if (outcome.kind == Outcome::limited && outcome.limit == 0) {
      return 0L;
    }
    return static_cast<long>(real_write()(descriptor, bytes, most_bytes(outcome, size)));
  }));
}

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name): the C library's names
extern "C" int poll(pollfd* descriptors, nfds_t count, int timeout) {
  static const PollFunction real_poll = real<PollFunction>("poll");
  const pollfd* first = std::find_if(descriptors, descriptors + count,
                                     [](const pollfd& entry) { return watched(entry.fd); });
  const int descriptor = first == descriptors + count ? -1 : first->fd;
  return static_cast<int>(intercept(
      poll_call, descriptor,
      [&](const Outcome& outcome) {
        if (outcome.kind == Outcome::limited) {
          return outcome.limit;
        }
        if (outcome.kind == Outcome::answers_events) {
          std::for_each(descriptors, descriptors + count,
                        [&](pollfd& entry) { entry.revents = outcome.events; });
          return static_cast<long>(count);
        }
        return static_cast<long>(real_poll(descriptors, count, timeout));
      },
      timeout));
}

// binoct is built with the C library's own off_t, so that it calls fstat, fcntl, lseek, fallocate
// and ftruncate by these names, never their forms ending in 64; edge_test.py's SystemCalls sees
// each of its fstats. NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name): the C
// library's names
extern "C" int fstat(int descriptor, struct stat* status) noexcept {
  static const FstatFunction real_fstat = real<FstatFunction>("fstat");
  return static_cast<int>(intercept(fstat_call, descriptor, [&](const Outcome&) {
    return static_cast<long>(real_fstat(descriptor, status));
  }));
}

// Every command takes at most one argument, a pointer or an int, which a pointer's room holds.
// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name): the C library's names
extern "C" int fcntl(int descriptor, int command, ...) {
  static const FcntlFunction real_fcntl = real<FcntlFunction>("fcntl");
  std::va_list arguments;
  va_start(arguments, command);
  void* argument = va_arg(arguments, void*);
  va_end(arguments);
  return static_cast<int>(intercept(fcntl_call, descriptor, [&](const Outcome&) {
    return static_cast<long>(real_fcntl(descriptor, command, argument));
  }));
}

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name): the C library's names
extern "C" off_t lseek(int descriptor, off_t offset, int whence) noexcept {
  static const LseekFunction real_lseek = real<LseekFunction>("lseek");
  return static_cast<off_t>(intercept(lseek_call, descriptor, [&](const Outcome&) {
    return static_cast<long long>(real_lseek(descriptor, offset, whence));
  }));
}

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name): the C library's names
extern "C" int fallocate(int descriptor, int mode, off_t offset, off_t length) {
  static const FallocateFunction real_fallocate = real<FallocateFunction>("fallocate");
  return static_cast<int>(intercept(fallocate_call, descriptor, [&](const Outcome&) {
    return static_cast<long>(real_fallocate(descriptor, mode, offset, length));
  }));
}

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name): the C library's names
extern "C" int ftruncate(int descriptor, off_t length) noexcept {
  static const FtruncateFunction real_ftruncate = real<FtruncateFunction>("ftruncate");
  return static_cast<int>(intercept(ftruncate_call, descriptor, [&](const Outcome&) {
    return static_cast<long>(real_ftruncate(descriptor, length));
  }));
}

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name): the C library's names
extern "C" int getrlimit(__rlimit_resource_t resource, rlimit* limit) noexcept {
  static const GetrlimitFunction real_getrlimit = real<GetrlimitFunction>("getrlimit");
  // The sanitizer runtime asks for other limits as it starts, before the environment that holds
  // the rules is there: were those calls taken, the rules and the log would be read as empty.
  if (resource != RLIMIT_FSIZE) {
    return real_getrlimit(resource, limit);
  }
  return static_cast<int>(intercept(getrlimit_call, STDOUT_FILENO, [&](const Outcome&) {
    return static_cast<long>(real_getrlimit(resource, limit));
  }));
}

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name): the C library's names
extern "C" int tcgetattr(int descriptor, termios* attributes) noexcept {
  static const TcgetattrFunction real_tcgetattr = real<TcgetattrFunction>("tcgetattr");
  return static_cast<int>(intercept(tcgetattr_call, descriptor, [&](const Outcome&) {
    return static_cast<long>(real_tcgetattr(descriptor, attributes));
  }));
}

// Logged as a call that fails where the descriptor is no terminal, with the errno that says so.
// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name): the C library's names
extern "C" int isatty(int descriptor) noexcept {
  static const IsattyFunction real_isatty = real<IsattyFunction>("isatty");
  return intercept(isatty_call, descriptor,
                   [&](const Outcome&) { return real_isatty(descriptor) == 1 ? 1L : -1L; }) > 0
             ? 1
             : 0;
}

// Every request takes at most one argument, a pointer or an int, which a pointer's room holds.
// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name): the C library's names
extern "C" int ioctl(int descriptor, unsigned long request, ...) noexcept {
  static const IoctlFunction real_ioctl = real<IoctlFunction>("ioctl");
  std::va_list arguments;
  va_start(arguments, request);
  void* argument = va_arg(arguments, void*);
  va_end(arguments);
  return static_cast<int>(intercept(ioctl_call, descriptor, [&](const Outcome&) {
    return static_cast<long>(real_ioctl(descriptor, request, argument));
  }));
}

// The forms that _FORTIFY_SOURCE calls where it checks a buffer's size at run time; the sizes
// are binoct's own, and not checked again here.
// NOLINTNEXTLINE(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp): the C library's name
extern "C" ssize_t __read_chk(int descriptor, void* into, size_t size, size_t /*buffer_size*/) {
  return read(descriptor, into, size);
}

// NOLINTNEXTLINE(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp): the C library's name
extern "C" int __poll_chk(pollfd* descriptors, nfds_t count, int timeout, size_t /*size*/) {
  return poll(descriptors, count, timeout);
}
