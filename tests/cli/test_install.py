"""Installs the build into a temporary prefix and uses what was installed:
the program, a C program built against the library through pkg-config (linked
against the shared library and, with --static, as a static executable), the
set of symbols the shared library exports, and the manual pages."""
import os
import re
import shutil
import subprocess
import tempfile
import unittest

BUILD = os.environ["CHSET_BUILD_DIR"]
HEADER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "include", "chset.h")

PROGRAM = r"""
#include <chset.h>
#include <stdio.h>
#include <string.h>
#if _LIBCHSET_VERSION < 0x0100
#error "the header's version macro is missing or too old"
#endif
int main(void) {
  if (_libchset_version != _LIBCHSET_VERSION) return 3;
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


def header_interface():
    """The functions and variables that chset.h declares for export."""
    with open(HEADER) as f:
        text = "\n".join(line for line in f if not line.lstrip().startswith("#"))
    names = set()
    for decl in re.findall(r"CHSET_API\s+([^;(]*(?:\([^;]*)?);", text):
        head = decl.split("(")[0]
        names.add(re.findall(r"\w+", head)[-1])
    return names


@unittest.skipIf(os.environ.get("CHSET_SANITIZE") == "ON",
                 "a plain C program cannot load a sanitizer-instrumented library")
class InstallTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.prefix = tempfile.mkdtemp()
        subprocess.run(["cmake", "--install", BUILD, "--prefix", cls.prefix],
                       check=True, stdout=subprocess.DEVNULL)
        pcdirs = [root for root, _, files in os.walk(cls.prefix) if "chset.pc" in files]
        assert len(pcdirs) == 1, pcdirs
        cls.env = dict(os.environ, PKG_CONFIG_PATH=pcdirs[0])
        cls.src = os.path.join(cls.prefix, "t.c")
        with open(cls.src, "w") as f:
            f.write(PROGRAM)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.prefix)

    def pkg_config(self, *args):
        return subprocess.run(["pkg-config", *args, "chset"], env=self.env, check=True,
                              capture_output=True, text=True).stdout.split()

    def run_client(self, exe):
        out = subprocess.run([exe], check=True, capture_output=True, text=True).stdout
        self.assertRegex(out, r"^00E9 \d+\.\d+\n$")

    def test_installed_library_and_program(self):
        flags = self.pkg_config("--cflags", "--libs")
        libdir = next(f[2:] for f in flags if f.startswith("-L"))
        exe = os.path.join(self.prefix, "t")
        subprocess.run(["cc", self.src, "-o", exe, *flags, "-Wl,-rpath," + libdir], check=True)
        self.run_client(exe)
        chset = os.path.join(self.prefix, "bin", "chset")
        if os.path.exists(chset):
            r = subprocess.run([chset, "-f", "ISO-8859-1", "-t", "UCS-4-INTERNAL"],
                               input=b"A", capture_output=True)
            self.assertEqual((r.returncode, r.stdout), (0, b"A\0\0\0"))

    def test_static_link_through_pkg_config(self):
        exe = os.path.join(self.prefix, "t-static")
        r = subprocess.run(["cc", "-static", self.src, "-o", exe,
                            *self.pkg_config("--static", "--cflags", "--libs")],
                           capture_output=True, text=True)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.run_client(exe)

    def test_exports_exactly_the_interface(self):
        lib = next(os.path.join(root, f) for root, _, files in os.walk(self.prefix)
                   for f in files if f == "libchset.so.1" or (f.startswith("libchset.so.1.")))
        nm = subprocess.run(["nm", "-D", "--defined-only", lib], check=True,
                            capture_output=True, text=True).stdout
        exported = {line.split()[-1] for line in nm.splitlines() if line.strip()}
        self.assertEqual(exported, header_interface())

    def test_function_pages(self):
        mandir = os.path.join(self.prefix, "share", "man")
        for page in sorted(header_interface() - {"_libchset_version"}) + ["libchset"]:
            with self.subTest(page=page):
                path = os.path.join(mandir, "man3", page + ".3")
                self.assertEqual(os.path.realpath(path),
                                 os.path.realpath(os.path.join(mandir, "man3", "chset.3")))
                if shutil.which("man"):
                    r = subprocess.run(["man", "-M", mandir, "-w", page],
                                       capture_output=True, text=True)
                    self.assertEqual(r.returncode, 0, r.stderr)


if __name__ == "__main__":
    unittest.main()
