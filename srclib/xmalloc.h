// Allocation that never hands back null.
#pragma once

#include <stddef.h>

// The exit status with which xalloc_die ends the process.
extern int xmalloc_exit_failure;

// Returns a new block of at least N bytes (a request of 0 may get a block of
// one byte), released with free.  Exhausted memory ends the process through
// xalloc_die.
void *xmalloc(size_t n);

// Reports "memory exhausted" and ends the process.
[[noreturn]] void xalloc_die();
