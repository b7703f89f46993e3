// -o FILE: the output goes to a new file beside FILE, which takes FILE's
// place only once everything was converted and written; until then FILE is
// as it was.  Without -o, an input that is the file standard output writes
// to is refused, since reading it while writing it loses or repeats text.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "error.h"
#include "program.h"
#include "xmalloc.h"

namespace {

const char *replaced_file;  // output_file, or the file its symbolic link leads to
char *temporary_name;       // the new file, while it exists
int temporary_fd = -1;      // its descriptor, kept to make it durable before the rename

// A fatal error ends the process through exit: the new file goes with it.
void remove_at_exit() {
  if (temporary_name != nullptr) unlink(temporary_name);
}

// So does a signal that ends the process.
void remove_and_die(int sig) {
  if (temporary_name != nullptr) unlink(temporary_name);
  signal(sig, SIG_DFL);
  raise(sig);
}

}  // namespace

const char *output_file;

void open_output_file() {
  replaced_file = output_file;
  struct stat st;
  const bool exists = stat(output_file, &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) error(1, EISDIR, "%s", output_file);
  if (exists && !S_ISREG(st.st_mode)) {
    // A device or a pipe is written to as it is: there is nothing to
    // replace.
    int fd = open(output_file, O_WRONLY);
    if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0) error(1, errno, "%s", output_file);
    close(fd);
    return;
  }
  // Through a symbolic link, the file it leads to is replaced, not the link.
  struct stat link;
  if (exists && lstat(output_file, &link) == 0 && S_ISLNK(link.st_mode)) {
    char *target = realpath(output_file, nullptr);
    if (target == nullptr) error(1, errno, "%s", output_file);
    replaced_file = target;
  }
  // In the directory of the file replaced, so that the replacement is a
  // rename within one file system, and never seen half written.
  const char *slash = strrchr(replaced_file, '/');
  const size_t dir_len = slash != nullptr ? static_cast<size_t>(slash - replaced_file + 1) : 0;
  const char *base = replaced_file + dir_len;
  static const char suffix[] = ".chset-XXXXXX";
  temporary_name = static_cast<char *>(xmalloc(dir_len + 1 + strlen(base) + sizeof suffix));
  sprintf(temporary_name, "%.*s.%s%s", static_cast<int>(dir_len), replaced_file, base, suffix);
  int fd = mkstemp(temporary_name);
  if (fd < 0) {
    int saved_errno = errno;
    free(temporary_name);
    temporary_name = nullptr;
    error(1, saved_errno, "%s", output_file);
  }
  // The permission bits of the file replaced, or those of a new file.
  mode_t mode;
  if (exists) {
    mode = st.st_mode & 07777;
  } else {
    mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  atexit(remove_at_exit);
  static const int fatal_signals[] = {SIGHUP, SIGINT, SIGTERM, SIGPIPE, SIGXFSZ};
  for (int sig : fatal_signals) signal(sig, remove_and_die);
  if (fchmod(fd, mode) != 0 || dup2(fd, STDOUT_FILENO) < 0) {
    int saved_errno = errno;
    unlink(temporary_name);
    error(1, saved_errno, "%s", output_file);
  }
  temporary_fd = fd;
}

int finish_output_file(int complete) {
  if (temporary_name == nullptr) return complete ? 0 : 1;
  // On the disk before it takes FILE's place, so that a crash leaves the
  // old FILE or the new one, never an empty one.
  if (complete && fsync(temporary_fd) != 0) {
    error(0, errno, "%s", output_file);
    complete = 0;
  }
  close(temporary_fd);
  int status = 0;
  if (!complete || rename(temporary_name, replaced_file) != 0) {
    if (complete) error(0, errno, "%s", output_file);
    unlink(temporary_name);
    status = 1;
  }
  free(temporary_name);
  temporary_name = nullptr;
  return status;
}

int is_standard_output(int fd) {
  struct stat out, in;
  if (fstat(STDOUT_FILENO, &out) != 0 || !S_ISREG(out.st_mode)) return 0;
  return fstat(fd, &in) == 0 && in.st_dev == out.st_dev && in.st_ino == out.st_ino;
}
