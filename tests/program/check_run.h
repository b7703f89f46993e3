// Runs a routine that may end the process in a child process, and reports
// how the child ended and what it wrote to standard error.
#pragma once

#include <poll.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "progname.h"

struct ChildResult {
  int status;       // exit status, or -1 when a signal ended the child
  std::string err;  // everything written to standard error
  std::string out;  // everything written to standard output
};

// Runs BODY in a child whose diagnostics are headed "chset: ".  The child
// exits with 0 when BODY returns.
inline ChildResult run_in_child(const std::function<void()> &body) {
  int errpipe[2], outpipe[2];
  if (pipe(errpipe) != 0 || pipe(outpipe) != 0) return {-2, "pipe failed", ""};
  fflush(stdout);
  fflush(stderr);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(errpipe[1], 2);
    dup2(outpipe[1], 1);
    close(errpipe[0]);
    close(errpipe[1]);
    close(outpipe[0]);
    close(outpipe[1]);
    program_name = "chset";
    body();
    fflush(stdout);
    _exit(0);
  }
  close(errpipe[1]);
  close(outpipe[1]);
  ChildResult r{-2, "", ""};
  // Both pipes at once, so that a child filling one never waits on the other.
  pollfd fds[2] = {{outpipe[0], POLLIN, 0}, {errpipe[0], POLLIN, 0}};
  std::string *sinks[2] = {&r.out, &r.err};
  int open_count = 2;
  char buf[4096];
  while (open_count > 0) {
    if (poll(fds, 2, -1) < 0) break;
    for (int k = 0; k < 2; k++) {
      if (fds[k].fd < 0 || fds[k].revents == 0) continue;
      ssize_t n = read(fds[k].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[k]->append(buf, static_cast<size_t>(n));
      } else {
        close(fds[k].fd);
        fds[k].fd = -1;
        open_count--;
      }
    }
  }
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  return r;
}
