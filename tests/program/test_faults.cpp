// The stream loop under signals that interrupt its reads, and the position
// counters past 2^32.
#include <errno.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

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

// The position of a stream of many gigabytes: past 2^32 lines, or columns
// on one line, the counters go on counting, by every hook.
TEST(Faults, LineAndColumnGoPast2To32) {
  constexpr uint64_t k32 = uint64_t{1} << 32;
  cjkcode = "";
  struct Step {
    uint64_t line, column;
    unsigned int uc;
    uint64_t want_line, want_column;
  };
  const Step steps[] = {
      {k32 - 1, 5, 0x0A, k32, 0},                      // line feed on the last 32-bit line
      {3, k32 - 1, 'a', 3, k32},                       // one more column
      {3, k32 - 2, 0x65E5, 3, k32},                    // a wide character
      {3, k32 - 7, 0x09, 3, k32},                      // a tab to the stop at 2^32
      {3, k32 + 3, 0x09, 3, k32 + 8},                  // ...and to the one after it
      {3, k32 - 1, 0x0D, 3, k32 - 1},                  // a control takes no room
      {5 * k32, 7 * k32, 'a', 5 * k32, 7 * k32 + 1},   // far beyond
  };
  for (const Step &s : steps) {
    line = s.line;
    column = s.column;
    update_line_column(s.uc, nullptr);
    EXPECT_EQ(line, s.want_line) << std::hex << s.uc;
    EXPECT_EQ(column, s.want_column) << std::hex << s.uc;
  }

  // The run hooks, whose vector paths add whole runs at once: each from
  // just below 2^32, against the hook character by character.
  std::vector<unsigned int> chars;
  for (int i = 0; i < 200; i++) chars.push_back(i % 50 == 49 ? '\t' : 'a' + i % 26);
  const std::string latin1(chars.begin(), chars.end());
  std::vector<unsigned int> with_line_feeds = chars;
  for (int i = 0; i < 40; i++) with_line_feeds.push_back('\n');
  with_line_feeds.insert(with_line_feeds.end(), chars.begin(), chars.begin() + 30);
  const std::string utf8(with_line_feeds.begin(), with_line_feeds.end());
  auto one_by_one = [](const std::vector<unsigned int> &text) {
    for (unsigned int c : text) update_line_column(c, nullptr);
  };
  struct RunCase {
    const char *name;
    uint64_t line, column;
    std::function<void()> run, reference;
  };
  const RunCase runs[] = {
      {"run", k32 - 20, k32 - 100, [&] { update_line_column_run(chars.data(), chars.size(), nullptr); },
       [&] { one_by_one(chars); }},
      {"run with line feeds", k32 - 20, k32 - 100,
       [&] { update_line_column_run(with_line_feeds.data(), with_line_feeds.size(), nullptr); },
       [&] { one_by_one(with_line_feeds); }},
      {"latin1", k32 - 1, k32 - 100, [&] { update_line_column_latin1(latin1.data(), latin1.size(), nullptr); },
       [&] { one_by_one(chars); }},
      {"utf8", k32 - 20, k32 - 100, [&] { update_line_column_utf8(utf8.data(), utf8.size(), nullptr); },
       [&] { one_by_one(with_line_feeds); }},
  };
  for (const RunCase &c : runs) {
    line = c.line;
    column = c.column;
    c.reference();
    const uint64_t want_line = line, want_column = column;
    EXPECT_TRUE(want_line >= k32 || want_column >= k32) << c.name;
    line = c.line;
    column = c.column;
    c.run();
    EXPECT_EQ(line, want_line) << c.name;
    EXPECT_EQ(column, want_column) << c.name;
  }

  // Diagnostics print the counters in full.
  ChildResult r = run_in_child([] {
    line = k32 - 1;
    column = 3;
    conversion_error_EILSEQ("f");
    update_line_column(0x0A, nullptr);
    conversion_error_EINVAL("f");
    line = 5 * k32;
    column = 7 * k32 + 4;
    conversion_error_other(EIO, "f");
  });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "\nchset: f:4294967295:3: cannot convert\n"
                   "chset: f:4294967296:0: incomplete character or shift sequence\n"
                   "\nchset: f:21474836480:30064771076: " + std::string(strerror(EIO)) + "\n");
}

}  // namespace
