"""Installs the build into a temporary prefix and uses what was installed:
the program, and a C program built against the library through pkg-config."""
import os
import subprocess
import tempfile
import unittest

BUILD = os.environ["CHSET_BUILD_DIR"]

PROGRAM = r"""
#include <chset.h>
#include <stdio.h>
#include <string.h>
int main(void) {
  libchset_t cd = libchset_open("UCS-4-INTERNAL", "ISO-8859-1");
  if (cd == (libchset_t)-1) return 1;
  const char *in = "\xe9";
  size_t inleft = 1;
  unsigned int u = 0;
  char *out = (char *)&u;
  size_t outleft = sizeof u;
  if (libchset(cd, &in, &inleft, &out, &outleft) != 0) return 2;
  printf("%04X %d.%d\n", u, _libchset_version >> 8, _libchset_version & 255);
  return libchset_close(cd);
}
"""


@unittest.skipIf(os.environ.get("CHSET_SANITIZE") == "ON",
                 "a plain C program cannot load a sanitizer-instrumented library")
class InstallTest(unittest.TestCase):
    def test_installed_library_and_program(self):
        with tempfile.TemporaryDirectory() as prefix:
            subprocess.run(["cmake", "--install", BUILD, "--prefix", prefix],
                           check=True, stdout=subprocess.DEVNULL)
            pcdirs = [os.path.join(root) for root, _, files in os.walk(prefix) if "chset.pc" in files]
            self.assertEqual(len(pcdirs), 1)
            env = dict(os.environ, PKG_CONFIG_PATH=pcdirs[0])
            flags = subprocess.run(["pkg-config", "--cflags", "--libs", "chset"], env=env,
                                   check=True, capture_output=True, text=True).stdout.split()
            libdir = next(f[2:] for f in flags if f.startswith("-L"))
            src = os.path.join(prefix, "t.c")
            exe = os.path.join(prefix, "t")
            with open(src, "w") as f:
                f.write(PROGRAM)
            subprocess.run(["cc", src, "-o", exe, *flags, "-Wl,-rpath," + libdir], check=True)
            out = subprocess.run([exe], check=True, capture_output=True, text=True).stdout
            self.assertRegex(out, r"^00E9 \d+\.\d+\n$")
            chset = os.path.join(prefix, "bin", "chset")
            if os.path.exists(chset):
                r = subprocess.run([chset, "-f", "ISO-8859-1", "-t", "UCS-4-INTERNAL"],
                                   input=b"A", capture_output=True)
                self.assertEqual((r.returncode, r.stdout), (0, b"A\0\0\0"))


if __name__ == "__main__":
    unittest.main()
