// convert called directly: what the command line cannot reach (a library
// failure other than the three classified ones) and what it cannot see (that
// converting an input allocates nothing).
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>

#include <gtest/gtest.h>

#include <string>

#include "check_run.h"
#include "program.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define CHSET_OWN_MALLOC 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
#define CHSET_OWN_MALLOC 0
#endif
#endif
#ifndef CHSET_OWN_MALLOC
#define CHSET_OWN_MALLOC 1
#endif

#if CHSET_OWN_MALLOC
// Every allocation of this test program passes through here on its way to
// the C library's allocator, so that a test can count those made while it
// watches.
extern "C" void *__libc_malloc(size_t n);
static bool counting_allocations;
static size_t allocations;
extern "C" void *malloc(size_t n) {
  if (counting_allocations) allocations++;
  return __libc_malloc(n);
}
#endif

namespace {

// A file holding DATA, opened for reading.
int input_with(const std::string &data) {
  char name[] = "/tmp/chset-convert-XXXXXX";
  int fd = mkstemp(name);
  if (fd < 0) return -1;
  unlink(name);
  if (write(fd, data.data(), data.size()) != static_cast<ssize_t>(data.size())) return -1;
  lseek(fd, 0, SEEK_SET);
  return fd;
}

TEST(Convert, OtherLibraryFailures) {
  // An invalid descriptor: the library fails with EBADF, in a conversion
  // call or, for an empty input, in the final flush.
  const struct {
    const char *what;
    std::string input;
    int silence;
    std::string err;
  } rows[] = {
      {"conversion call", "abc", 0, std::string("chset: in:1:0: ") + strerror(EBADF) + "\n"},
      {"final flush", "", 0, std::string("chset: in:1:0: ") + strerror(EBADF) + "\n"},
      {"silenced", "abc", 1, ""},
  };
  for (const auto &row : rows) {
    ChildResult r = run_in_child([&row] {
      silent = row.silence;
      int fd = input_with(row.input);
      int status = convert(nullptr, fd, "in");
      fprintf(stdout, "%d", status);
    });
    EXPECT_EQ(r.out, "1") << row.what;
    EXPECT_EQ(r.err, row.err) << row.what;
    EXPECT_EQ(r.status, 0) << row.what;
  }
}

TEST(Convert, StartsEachInputAfresh) {
  // line and column are reset, whatever a previous input left.
  ChildResult r = run_in_child([] {
    libchset_t cd = libchset_open("ASCII", "ISO-8859-1");
    install_line_column_hook(cd);
    int fd = input_with("\xe9");
    line = 40;
    column = 9;
    int status = convert(cd, fd, "f");
    fprintf(stdout, "%d", status);
  });
  EXPECT_EQ(r.out, "1");
  EXPECT_EQ(r.err, "chset: f:1:0: cannot convert\n");
}

TEST(Convert, AllocatesNothingPerInput) {
#if !CHSET_OWN_MALLOC
  GTEST_SKIP() << "the sanitizer owns the allocator";
#else
  // Inputs that take many reads, carry units across them and produce more
  // output than the first output buffer holds per call.
  const struct {
    const char *from;
    const char *to;
    std::string input;
  } rows[] = {
      {"ISO-8859-1", "UCS-4-INTERNAL", std::string(100000, 'a')},
      {"UCS-4-INTERNAL", "ISO-8859-1", std::string(4 * 30001, '\0') + std::string("\x41\0\0", 3)},
      {"ISO-8859-1", "ASCII", std::string(9000, 'b') + "\xe9"},
      {"ASCII", "ASCII", ""},
  };
  for (const auto &row : rows) {
    ChildResult r = run_in_child([&row] {
      libchset_t cd = libchset_open(row.to, row.from);
      install_line_column_hook(cd);
      int fd = input_with(row.input);
      int devnull = open("/dev/null", O_WRONLY);
      dup2(devnull, 1);
      fputs("warm up the stream's buffer", stdout);
      fflush(stdout);
      silent = 1;
      counting_allocations = true;
      convert(cd, fd, "in");
      lseek(fd, 0, SEEK_SET);
      convert(cd, fd, "in");
      counting_allocations = false;
      fprintf(stderr, "%zu", allocations);
    });
    EXPECT_EQ(r.err, "0") << row.from << " to " << row.to;
  }
#endif
}

}  // namespace
