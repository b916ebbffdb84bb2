// A poll(2) that cannot tell whether a read would wait: it answers every descriptor with POLLNVAL,
// as some systems' poll does for terminals and other devices it cannot watch, or with the events
// that BINOCT_POLL_ANSWER names, joined by | (POLLERR; POLLIN|POLLERR, data beside an error). The
// tests preload it into binoct (poll_shim.py), which must then take every read as one that may
// wait, and show what it wrote before each.
#include <poll.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>

int poll(struct pollfd* descriptors, nfds_t count, int timeout) {
  (void)timeout;
  const char* answer = getenv("BINOCT_POLL_ANSWER");
  short events = 0;
  if (answer != NULL) {
    events |= strstr(answer, "POLLIN") != NULL ? POLLIN : 0;
    events |= strstr(answer, "POLLHUP") != NULL ? POLLHUP : 0;
    events |= strstr(answer, "POLLERR") != NULL ? POLLERR : 0;
    events |= strstr(answer, "POLLNVAL") != NULL ? POLLNVAL : 0;
  }
  if (events == 0) {
    events = POLLNVAL;
  }
  for (nfds_t index = 0; index < count; ++index) {
    descriptors[index].revents = events;
  }
  return (int)count;
}

// The form that _FORTIFY_SOURCE calls where it checks the array's size at run time.
int __poll_chk(struct pollfd* descriptors, nfds_t count, int timeout, size_t size) {
  (void)size;
  return poll(descriptors, count, timeout);
}
