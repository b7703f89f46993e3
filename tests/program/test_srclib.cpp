// Process support: diagnostics, the program name, reads that survive
// signals, and allocation that never hands back null.
#include <errno.h>
#include <signal.h>
#include <stdint.h>
#include <sys/wait.h>
#include <string.h>
#include <sys/time.h>

#include <gtest/gtest.h>

#include <string>

#include "check_run.h"
#include "error.h"
#include "progname.h"
#include "safe-read.h"
#include "xmalloc.h"

namespace {

// The system's text for ERRNUM, copied into a string because a later strerror call may overwrite
// the buffer it returned.
std::string sys(int errnum) { return strerror(errnum); }

TEST(Error, LineForms) {
  struct Row {
    const char *what;
    std::function<void()> call;
    std::string err;
  };
  const Row rows[] = {
      {"plain message", [] { error(0, 0, "x"); }, "chset: x\n"},
      {"formatted", [] { error(0, 0, "%s:%u:%u: cannot convert", "f", 3u, 7u); },
       "chset: f:3:7: cannot convert\n"},
      {"with an error number", [] { error(0, ENOENT, "%s", "a.txt"); },
       "chset: a.txt: " + sys(ENOENT) + "\n"},
      {"number 0 adds nothing whatever errno holds", [] { errno = EACCES; error(0, 0, "y"); },
       "chset: y\n"},
      {"an unusual number", [] { error(0, 123456, "z"); }, "chset: z: " + sys(123456) + "\n"},
      {"two calls", [] { error(0, 0, "one"); error(0, EIO, "two"); },
       "chset: one\nchset: two: " + sys(EIO) + "\n"},
      {"a message is no format of the caller's values", [] { error(0, 0, "%s", "%d%n"); },
       "chset: %d%n\n"},
      {"custom prefix", [] {
         // The hook replaces the whole "chset: " heading. It is set in this row's child only, so
         // it cannot leak into another row or test.
         error_print_progname = [] { fputs("[prefix] ", stderr); };
         error(0, 0, "w");
       },
       "[prefix] w\n"},
  };
  for (const Row &row : rows) {
    ChildResult r = run_in_child(row.call);
    EXPECT_EQ(r.status, 0) << row.what;
    EXPECT_EQ(r.err, row.err) << row.what;
    EXPECT_EQ(r.out, "") << row.what;
  }
}

TEST(Error, ReturnsAndCounts) {
  ChildResult r = run_in_child([] {
    // Only the difference is checked, so the test does not depend on the count the child inherits.
    unsigned int before = error_message_count;
    error(0, 0, "a");
    error(0, EIO, "b");
    printf("%u", error_message_count - before);
  });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "2");
}

TEST(Error, NonZeroStatusEndsTheProcessKeepingOutput) {
  for (int status : {1, 3}) {
    ChildResult r = run_in_child([status] {
      fputs("converted so far", stdout);  // still in the stream's buffer
      // run_in_child would end with 0 if the body returned, so a status of 1 or 3 shows that error
      // itself ended the process. The buffered text must be flushed on that way out.
      error(status, 0, "fatal");
      fputs(" and never this", stdout);
    });
    EXPECT_EQ(r.status, status);
    EXPECT_EQ(r.out, "converted so far");
    EXPECT_EQ(r.err, "chset: fatal\n");
  }
}

TEST(Error, OutputWrittenBeforeComesFirst) {
  // Both streams into one pipe, as on a terminal.
  ChildResult r = run_in_child([] {
    // Standard output now shares the error pipe, so r.err records the order of both streams.
    // Without a flush before the diagnostic, "text" would stay in the buffer and come out after
    // it.
    dup2(2, 1);
    fputs("text", stdout);
    error(0, 0, "diagnostic");
    fputs("more", stdout);
    fflush(stdout);
  });
  EXPECT_EQ(r.err, "textchset: diagnostic\nmore");
}

TEST(Error, ClosedStandardOutput) {
  ChildResult r = run_in_child([] {
    fputs("lost", stdout);
    // The text stays in the stream's buffer with no descriptor to go to, so flushing it fails. The
    // diagnostics must appear all the same.
    close(1);
    error(0, 0, "still written");
    error(0, EBADF, "and again");
  });
  EXPECT_EQ(r.err, "chset: still written\nchset: and again: " + sys(EBADF) + "\n");
  EXPECT_EQ(r.out, "");
}

TEST(ProgramName, TakenFromTheFirstArgument) {
  // An offset counts what is skipped: "src/.libs/" is 10 characters and "lt-" 3 more, giving 13.
  // Nothing is skipped unless "/.libs/", with its leading slash, stands directly before the base
  // name, and "lt-" goes only together with that directory.
  const struct {
    const char *argv0;
    size_t name_offset;  // program_name points into argv0, never at a copy
  } rows[] = {
      {"/usr/local/bin/chset", 0},
      {"chset", 0},
      {"src/.libs/lt-chset", 13},
      {"src/.libs/chset", 10},
      {"/.libs/lt-x", 10},
      {"/.libs/x", 7},
      {".libs/lt-chset", 0},  // only 6 characters before the base name
      {"src/libs/lt-chset", 0},
      {"src/.libs/", 10},     // the empty name
      {"src/.libs/lt-", 13},  // the empty name too
      {"x/.libs/y/.libs/lt-z", 19},
      {"x/.libs/y/lt-z", 0},  // only the last directory counts
      {"", 0},
  };
  for (const auto &row : rows) {
    set_program_name(row.argv0);
    // Both sides are pointers, so this compares addresses, and an equal text stored elsewhere
    // would fail.
    EXPECT_EQ(program_name, row.argv0 + row.name_offset) << row.argv0;
  }
}

TEST(ProgramName, NullArgumentEndsTheProcess) {
  // The message has no "chset: " heading, although run_in_child has set program_name before the
  // call.
  ChildResult r = run_in_child([] {
    set_program_name(nullptr);
    fputs("returned", stdout);
  });
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "A NULL argv[0] was passed through an exec system call.\n");
  EXPECT_EQ(r.out, "");
}

int signals_caught;
void count_signal(int) { signals_caught++; }

TEST(SafeRead, ReadsShortEndAndFailure) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  ASSERT_EQ(write(p[1], "abc", 3), 3);
  char buf[100];
  // The write end is still open, so a safe_read that went on until the buffer was full would block
  // here forever.
  EXPECT_EQ(safe_read(p[0], buf, sizeof buf), 3u);  // a short read as it is
  EXPECT_EQ(std::string(buf, 3), "abc");
  ASSERT_EQ(write(p[1], "defg", 4), 4);
  EXPECT_EQ(safe_read(p[0], buf, 2), 2u);
  EXPECT_EQ(safe_read(p[0], buf + 2, 2), 2u);
  EXPECT_EQ(std::string(buf, 4), "defg");
  // With the last write end closed, the empty pipe reports end of file; until then a read would
  // wait.
  close(p[1]);
  EXPECT_EQ(safe_read(p[0], buf, sizeof buf), 0u);
  close(p[0]);
  // Cleared first, so that EBADF can only come from the read below.
  errno = 0;
  EXPECT_EQ(safe_read(p[0], buf, sizeof buf), static_cast<size_t>(-1));
  EXPECT_EQ(errno, EBADF);
}

TEST(SafeRead, InterruptedReadIsRepeated) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  pid_t writer = fork();
  if (writer == 0) {
    // The reader waits about 300 ms while the timer fires every 20 ms, so the signal arrives
    // several times before there is data.
    usleep(300000);
    (void)!write(p[1], "late", 4);
    _exit(0);
  }
  // The parent's copy of the write end must go, or the last safe_read below would wait instead of
  // returning 0.
  close(p[1]);
  struct sigaction sa = {};
  sa.sa_handler = count_signal;
  sa.sa_flags = 0;  // no automatic restart: the read fails with EINTR
  struct sigaction old;
  sigaction(SIGALRM, &sa, &old);
  struct itimerval every = {{0, 20000}, {0, 20000}};
  struct itimerval stop = {};
  setitimer(ITIMER_REAL, &every, nullptr);
  signals_caught = 0;
  char buf[16];
  size_t n = safe_read(p[0], buf, sizeof buf);
  // The timer stops before the old handler returns, since SIGALRM's default action would end the
  // test program.
  setitimer(ITIMER_REAL, &stop, nullptr);
  sigaction(SIGALRM, &old, nullptr);
  // Without a caught signal the test would pass without having tried the repeat.
  EXPECT_GT(signals_caught, 0);
  EXPECT_EQ(n, 4u);
  EXPECT_EQ(std::string(buf, 4), "late");
  EXPECT_EQ(safe_read(p[0], buf, sizeof buf), 0u);
  close(p[0]);
  waitpid(writer, nullptr, 0);
}

TEST(Xmalloc, Blocks) {
  // C lets malloc(0) return null, but xmalloc's callers must get a block that can be freed.
  void *zero = xmalloc(0);
  EXPECT_NE(zero, nullptr);
  free(zero);
  char *block = static_cast<char *>(xmalloc(100000));
  ASSERT_NE(block, nullptr);
  memset(block, 'x', 100000);
  free(block);
}

#if defined(__SANITIZE_ADDRESS__)
// The feature test sits in an #if of its own because a preprocessor without __has_feature could
// not parse it, even after a defined() check on the same line.
#define CHSET_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CHSET_UNDER_ASAN 1
#endif
#endif

TEST(Xmalloc, ExhaustedMemory) {
#ifdef CHSET_UNDER_ASAN
  GTEST_SKIP() << "the address sanitizer's allocator refuses such requests itself";
#else
  // Neither size can be satisfied by any address space, so the failure does not depend on the
  // machine's memory.
  for (size_t n : {SIZE_MAX, SIZE_MAX / 2}) {
    ChildResult r = run_in_child([n] {
      fputs("before", stdout);
      xmalloc(n);
      fputs(" after", stdout);
    });
    EXPECT_EQ(r.status, 1) << n;
    EXPECT_EQ(r.err, "chset: memory exhausted\n") << n;
    EXPECT_EQ(r.out, "before") << n;
  }
#endif
}

TEST(Xmalloc, Die) {
  for (int failure : {1, 0}) {
    // With an exit status of 0 the diagnostic returns; the process still
    // ends with 1.
    ChildResult r = run_in_child([failure] {
      xmalloc_exit_failure = failure;
      xalloc_die();
    });
    // A body that returned would give 0, so 1 shows in both cases that xalloc_die did not return.
    EXPECT_EQ(r.status, 1) << failure;
    EXPECT_EQ(r.err, "chset: memory exhausted\n") << failure;
  }
}

}  // namespace
