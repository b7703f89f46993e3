"""Shared harness for the command-line tests of chset.

The program under test is named by the environment variable CHSET (CTest sets
it).  It is started with argv[0] = "chset" so that diagnostics begin with
"chset: " whatever the build directory is called.  Every run gets a small,
fixed environment (LC_ALL=C unless a case says otherwise), so the results do
not depend on the caller's locale.

A test module builds tables of Case rows and hands them to
CliTestCase.check_cases, which runs each row as a subtest and compares the
exact bytes of standard output and standard error and the exit status:

    import clitest
    from clitest import Case

    class Options(clitest.CliTestCase):
        def test_usage_errors(self):
            self.check_cases([
                Case("missing -f value", ["-f"], stderr=clitest.USAGE, status=1),
                Case("latin1 to ucs4", ["-f", "LATIN1", "-t", "UCS-4-INTERNAL"],
                     stdin=b"A", stdout=clitest.ucs4(b"A")),
            ])

    if __name__ == "__main__":
        clitest.main()

Expected stdout/stderr may be bytes, a str (encoded as UTF-8), None (not
compared), or a callable that receives the actual bytes and returns True when
they are acceptable.  `files` creates input files in a fresh temporary
directory, which becomes the working directory of the run.
"""

import dataclasses
import os
import subprocess
import sys
import tempfile
import unittest

CHSET = os.environ.get("CHSET", "")
PROGRAM_NAME = "chset"

USAGE = (b"Usage: chset [-c] [-s] [-f fromcode] [-t tocode] [file ...]\n"
         b"or:    chset -l\n"
         b"Try `chset --help' for more information.\n")

_BASE_ENV = {"LC_ALL": "C", "PATH": os.environ.get("PATH", "/usr/bin:/bin")}
# The instruction-set level of the kernels is passed on, so that the suite
# can be run at each one (CHSET_CPU=scalar ctest ...).
if "CHSET_CPU" in os.environ:
    _BASE_ENV["CHSET_CPU"] = os.environ["CHSET_CPU"]


def fixed_env(**extra):
    """The fixed base environment of the program, with EXTRA added, for the
    tests that start it themselves."""
    return dict(_BASE_ENV, **extra)


def strerror(errnum):
    """The system's text for an error number, as the program prints it."""
    return os.strerror(errnum).encode()


def ucs4(text):
    """Bytes of TEXT (bytes read as Latin-1, or str) as UCS-4 in machine order."""
    if isinstance(text, bytes):
        text = text.decode("latin-1")
    return text.encode("utf-32-le" if sys.byteorder == "little" else "utf-32-be")


def diag(message):
    """One diagnostic line as error() writes it: "chset: MESSAGE\\n"."""
    if isinstance(message, str):
        message = message.encode()
    return PROGRAM_NAME.encode() + b": " + message + b"\n"


@dataclasses.dataclass
class Result:
    status: int
    stdout: bytes
    stderr: bytes


def run(args, stdin=b"", env=None, cwd=None, argv0=PROGRAM_NAME, stdout=None,
        timeout=60):
    """Runs chset with ARGS and returns a Result.

    STDIN is bytes, or a file object / descriptor to use as standard input.
    ENV entries are added to the fixed base environment (a value of None
    removes the entry).  STDOUT, when given, replaces the captured pipe (for
    example an open /dev/full); the Result's stdout is then b"".
    """
    if not CHSET:
        raise unittest.SkipTest("CHSET is not set")
    full_env = dict(_BASE_ENV)
    for key, value in (env or {}).items():
        if value is None:
            full_env.pop(key, None)
        else:
            full_env[key] = value
    feed = isinstance(stdin, (bytes, bytearray))
    proc = subprocess.Popen([argv0] + list(args), executable=CHSET,
                            stdin=subprocess.PIPE if feed else stdin,
                            stdout=subprocess.PIPE if stdout is None else stdout,
                            stderr=subprocess.PIPE, env=full_env, cwd=cwd)
    try:
        out, err = proc.communicate(bytes(stdin) if feed else None, timeout=timeout)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.communicate()
        raise AssertionError("chset %r did not finish within %d s" % (args, timeout))
    return Result(proc.returncode, out or b"", err)


@dataclasses.dataclass
class Case:
    """One row of a table: a command line and everything it must give."""
    name: str
    args: list
    stdin: bytes = b""
    stdout: object = b""
    stderr: object = b""
    status: int = 0
    env: dict = None
    files: dict = None  # file name -> bytes, created in the run's directory


def _expected_bytes(value):
    return value.encode() if isinstance(value, str) else value


class CliTestCase(unittest.TestCase):
    maxDiff = None

    def check_result(self, result, stdout=b"", stderr=b"", status=0, what=""):
        """Compares a Result with the expected stdout, stderr and status."""
        for stream, expected in (("stdout", stdout), ("stderr", stderr)):
            actual = getattr(result, stream)
            if expected is None:
                continue
            if callable(expected):
                self.assertTrue(expected(actual), "%s %s: unexpected %r" % (what, stream, actual))
            else:
                self.assertEqual(actual, _expected_bytes(expected), "%s %s" % (what, stream))
        self.assertEqual(result.status, status, "%s exit status (stderr %r)" % (what, result.stderr))

    def run_case(self, case):
        """Runs one Case (creating its files) and checks everything it names."""
        with tempfile.TemporaryDirectory() as tmp:
            for name, content in (case.files or {}).items():
                with open(os.path.join(tmp, name), "wb") as f:
                    f.write(content)
            result = run(case.args, stdin=case.stdin, env=case.env, cwd=tmp)
        self.check_result(result, case.stdout, case.stderr, case.status, case.name)

    def check_cases(self, cases):
        """Runs every Case of a table as a subtest."""
        for case in cases:
            with self.subTest(case.name):
                self.run_case(case)


_available = {}


def encoding_available(name):
    """True when chset opens a conversion from NAME to UCS-4-INTERNAL."""
    if name not in _available:
        if not CHSET:
            _available[name] = False
        else:
            _available[name] = run(["-f", name, "-t", "UCS-4-INTERNAL"]).status == 0
    return _available[name]


def main():
    unittest.main()
