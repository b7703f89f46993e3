// Detection of any bytes: never a crash; the same answer each time; an
// answer is a canonical name that opens, and converting the sample from it
// fails at most with a character cut off at the end, never with bytes the
// encoding rejects.
//
// Input layout: a byte whose bit 0 says whether the sample is the whole
// input, then the sample.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "chset.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  const int complete = data[0] & 1;
  const char *sample = reinterpret_cast<const char *>(data + 1);
  const size_t len = size - 1;
  const char *name = chset_detect(sample, len, complete);
  if (chset_detect(sample, len, complete) != name) abort();
  if (name == nullptr) return 0;
  if (std::strcmp(chset_canonicalize(name), name) != 0) abort();
  libchset_t cd = libchset_open("UTF-8", name);
  if (cd == reinterpret_cast<libchset_t>(-1)) abort();
  std::vector<char> out(len * 4 + 16);
  const char *in = sample;
  size_t inleft = len;
  char *o = out.data();
  size_t outleft = out.size();
  if (libchset(cd, &in, &inleft, &o, &outleft) == static_cast<size_t>(-1) && errno != EINVAL) {
    std::fprintf(stderr, "%s rejects the sample at %zu: errno %d\n", name, len - inleft, errno);
    abort();
  }
  libchset_close(cd);
  return 0;
}
