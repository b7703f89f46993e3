// A read that is repeated when a signal interrupts it.
#pragma once

#include <stddef.h>

// The largest multiple of 8192 that fits in a signed 32-bit count: some
// systems refuse larger reads with EINVAL.
constexpr size_t BUGGY_READ_MAXIMUM = 0x7FFFE000;

// Reads up to COUNT bytes from FD into BUF.  Returns the number read (1 to
// COUNT; a short read is returned as it is), 0 at end of input, or
// (size_t)-1 with errno set on failure.  EINTR repeats the read; EINVAL for a
// count above BUGGY_READ_MAXIMUM repeats it once with that count.
size_t safe_read(int fd, void *buf, size_t count);
