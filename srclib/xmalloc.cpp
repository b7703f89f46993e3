#include "xmalloc.h"

#include <stdlib.h>

#include "error.h"

int xmalloc_exit_failure = 1;

namespace {

// malloc gave null: a request of 0 may legitimately be answered so, and is
// tried again as a request of one byte; anything else is exhausted memory.
void *fixup_null_alloc(size_t n) {
  void *p = nullptr;
  if (n == 0) p = malloc(1);
  if (p == nullptr) xalloc_die();
  return p;
}

}  // namespace

void *xmalloc(size_t n) {
  void *p = malloc(n);
  if (p == nullptr) p = fixup_null_alloc(n);
  return p;
}

void xalloc_die() {
  error(xmalloc_exit_failure, 0, "memory exhausted");
  exit(1);
}
