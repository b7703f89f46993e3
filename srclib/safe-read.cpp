/*
 * Loops on read until a count or a final error comes back.
 */
#include "safe-read.h"

#include <errno.h>
#include <unistd.h>

size_t safe_read(int fd, void *buf, size_t count) {
  for (;;) {
    ssize_t result = read(fd, buf, count);
    if (result >= 0) return static_cast<size_t>(result);
    if (errno == EINTR) continue;
    if (errno == EINVAL && count > BUGGY_READ_MAXIMUM) {
      // The lowered count fails the test above, so a second EINVAL ends the loop.
      count = BUGGY_READ_MAXIMUM;
      continue;
    }
    return static_cast<size_t>(-1);
  }
}
