// The stream loop under signals that interrupt its reads, and the position
// counters past 2^32.
#include <errno.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "check_run.h"
#include "program.h"

namespace {

volatile sig_atomic_t interruptions;

void on_alarm(int) { interruptions = interruptions + 1; }

// Text with characters of every UTF-8 length, so that reads cut them.
std::string sample_text() {
  std::string s;
  for (int i = 0; i < 6000; i++)
    s += "line " + std::to_string(i) + " caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\n";
  return s;
}

// The text in one call of the library, as the streamed run must give it.
std::string one_shot(const std::string &text) {
  libchset_t cd = libchset_open("UTF-16LE", "UTF-8");
  std::string out(text.size() * 4, '\0');
  const char *in = text.data();
  size_t inleft = text.size();
  char *o = out.data();
  size_t outleft = out.size();
  EXPECT_NE(libchset(cd, &in, &inleft, &o, &outleft), static_cast<size_t>(-1));
  libchset_close(cd);
  out.resize(out.size() - outleft);
  return out;
}

void write_all(int fd, const char *p, size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) return;  // the reader is gone
    p += w;
    n -= static_cast<size_t>(w);
  }
}

TEST(Faults, ReadsInterruptedBySignalsLoseAndRepeatNothing) {
  const std::string text = sample_text();
  ChildResult r = run_in_child([&] {
    // A writer that trickles the text in uneven pieces, so that the reader
    // waits in read() often while an interval timer keeps interrupting it
    // (the handler is installed without SA_RESTART).
    int p[2];
    if (pipe(p) != 0) _exit(3);
    pid_t writer = fork();
    if (writer == 0) {
      close(p[0]);
      signal(SIGPIPE, SIG_DFL);
      size_t pos = 0, step = 1;
      while (pos < text.size()) {
        size_t n = std::min(step, text.size() - pos);
        write_all(p[1], text.data() + pos, n);
        pos += n;
        step = step * 7 % 4093 + 1;
        usleep(50);
      }
      _exit(0);
    }
    close(p[1]);
    // Output goes to a file, whose writes are not interrupted, and is
    // copied to standard output once the timer is off.
    FILE *tmp = tmpfile();
    int saved = dup(1);
    dup2(fileno(tmp), 1);
    struct sigaction sa {};
    sa.sa_handler = on_alarm;
    sa.sa_flags = 0;
    sigaction(SIGALRM, &sa, nullptr);
    itimerval every = {{0, 100}, {0, 100}};
    setitimer(ITIMER_REAL, &every, nullptr);
    libchset_t cd = libchset_open("UTF-16LE", "UTF-8");
    int status = convert(cd, p[0], "(pipe)");
    close(p[0]);  // a reader that stopped early must not leave the writer waiting
    fflush(stdout);
    itimerval off = {};
    setitimer(ITIMER_REAL, &off, nullptr);
    int ws;
    waitpid(writer, &ws, 0);
    dup2(saved, 1);
    rewind(tmp);
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, tmp)) > 0) write_all(1, buf, n);
    fprintf(stderr, "status %d, %s\n", status, interruptions > 0 ? "interrupted" : "never interrupted");
  });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "status 0, interrupted\n");
  EXPECT_TRUE(r.out == one_shot(text)) << r.out.size() << " bytes";
}

TEST(Faults, LineAndColumnWrapAround2To32) {
  cjkcode = "";
  struct Step {
    unsigned int line, column, uc;
    unsigned int want_line, want_column;
  };
  const Step steps[] = {
      {0xFFFFFFFFu, 5, 0x0A, 0, 0},                // line feed on the last line
      {3, 0xFFFFFFFFu, 'a', 3, 0},                 // one more column
      {3, 0xFFFFFFFEu, 0x65E5, 3, 0},              // a wide character
      {3, 0xFFFFFFF9u, 0x09, 3, 0},                // a tab to the stop past the top
      {3, 0xFFFFFFFFu, 0x0D, 3, 0xFFFFFFFFu},      // a control takes no room
  };
  for (const Step &s : steps) {
    line = s.line;
    column = s.column;
    update_line_column(s.uc, nullptr);
    EXPECT_EQ(line, s.want_line) << std::hex << s.uc;
    EXPECT_EQ(column, s.want_column) << std::hex << s.uc;
  }
  // Diagnostics print the counters as they stand, before and after the wrap.
  ChildResult r = run_in_child([] {
    line = 0xFFFFFFFFu;
    column = 3;
    conversion_error_EILSEQ("f");
    update_line_column(0x0A, nullptr);
    conversion_error_EINVAL("f");
  });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err,
            "\nchset: f:4294967295:3: cannot convert\n"
            "chset: f:0:0: incomplete character or shift sequence\n");
}

}  // namespace
