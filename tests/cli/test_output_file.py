"""-o FILE: the output replaces FILE only when everything was converted and
written, so a file can be converted in place and a failed conversion loses
nothing; without -o, an input that is the file standard output writes to is
refused."""

import os
import signal
import stat
import subprocess
import tempfile
import threading
import time

import clitest
from clitest import diag

TEXT = "Caf\u00e9 cr\u00e8me, na\u00efve fa\u00e7ade, \u201cquoted\u201d \u20ac.\n"


class OutputFile(clitest.CliTestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name

    def tearDown(self):
        self.tmp.cleanup()

    def path(self, name):
        return os.path.join(self.dir, name)

    def write(self, name, data, mode=None):
        with open(self.path(name), "wb") as f:
            f.write(data)
        if mode is not None:
            os.chmod(self.path(name), mode)

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def run_here(self, args, **kw):
        return clitest.run(args, cwd=self.dir, **kw)

    def assert_only(self, *names):
        """Nothing else is left in the directory: no temporary file."""
        self.assertEqual(sorted(os.listdir(self.dir)), sorted(names))

    def test_in_place_larger_than_the_sample(self):
        data = (TEXT * 3000).encode("cp1252")
        self.assertGreater(len(data), 65536)
        self.write("notes.txt", data, 0o640)
        result = self.run_here(["-f", "AUTO", "-t", "UTF-8", "-o", "notes.txt", "notes.txt"])
        self.check_result(result)
        self.assertEqual(self.read("notes.txt"), (TEXT * 3000).encode())
        self.assertEqual(stat.S_IMODE(os.stat(self.path("notes.txt")).st_mode), 0o640)
        self.assert_only("notes.txt")

    def test_new_file_and_long_form(self):
        self.write("in", TEXT.encode("cp1252"))
        os.mkdir(self.path("sub"))
        os.umask(old := os.umask(0o022))
        result = self.run_here(["-f", "CP1252", "-t", "UTF-16LE", "--output=sub/out", "in"])
        self.check_result(result)
        self.assertEqual(self.read("sub/out"), TEXT.encode("utf-16-le"))
        self.assertEqual(stat.S_IMODE(os.stat(self.path("sub/out")).st_mode), 0o666 & ~old)
        self.assertEqual(os.listdir(self.path("sub")), ["out"])

    def test_failed_conversion_leaves_the_file(self):
        self.write("in", TEXT.encode())
        self.write("out", b"old contents\n")
        result = self.run_here(["-f", "UTF-8", "-t", "ASCII", "-o", "out", "in"])
        self.check_result(result, stderr=b"\n" + diag("in:1:3: cannot convert"), status=1)
        self.assertEqual(self.read("out"), b"old contents\n")
        self.assert_only("in", "out")

    def test_any_input_not_converted_leaves_the_file(self):
        self.write("in", TEXT.encode())
        self.write("bad", b"\x01\x81\x8d\x8f\x90\x9d")
        self.write("out", b"old\n")
        for args, stderr in [
            (["-f", "UTF-8", "-t", "UTF-16", "-o", "out", "in", "missing"],
             diag(b"missing: " + clitest.strerror(2))),
            (["-f", "AUTO", "-t", "UTF-16", "-o", "out", "in", "bad"],
             diag("bad: cannot detect the encoding")),
            (["--detect", "-o", "out", "in", "missing"], diag(b"missing: " + clitest.strerror(2))),
        ]:
            with self.subTest(args=args):
                result = self.run_here(args)
                self.check_result(result, stderr=stderr, status=1)
                self.assertEqual(self.read("out"), b"old\n")
                self.assert_only("in", "bad", "out")

    def test_detect_report_into_a_file(self):
        self.write("in", TEXT.encode("cp1252"))
        result = self.run_here(["--detect", "-o", "report", "in"])
        self.check_result(result)
        self.assertEqual(self.read("report"), b"in: CP1252\n")

    def test_dropped_characters_do_not_stop_the_replacement(self):
        self.write("f", TEXT.encode())
        result = self.run_here(["-c", "-f", "UTF-8", "-t", "ASCII", "-o", "f", "f"])
        self.check_result(result, status=1)
        self.assertEqual(self.read("f"), b"Caf crme, nave faade, quoted .\n")
        self.assert_only("f")

    def test_signal_removes_the_new_file(self):
        self.write("out", b"old\n")
        proc = subprocess.Popen(["chset", "-f", "UTF-8", "-t", "UTF-16LE", "-o", "out"],
                                executable=clitest.CHSET, cwd=self.dir, stdin=subprocess.PIPE,
                                stderr=subprocess.PIPE, env={"LC_ALL": "C"})
        proc.stdin.write(b"some text\n")
        proc.stdin.flush()
        deadline = time.time() + 10
        while len(os.listdir(self.dir)) < 2 and time.time() < deadline:
            time.sleep(0.01)
        self.assertEqual(len(os.listdir(self.dir)), 2)  # the new file beside out
        proc.send_signal(signal.SIGTERM)
        self.assertEqual(proc.wait(timeout=10), -signal.SIGTERM)
        proc.stdin.close()
        proc.stderr.close()
        self.assertEqual(self.read("out"), b"old\n")
        self.assert_only("out")

    def test_through_a_symbolic_link(self):
        os.mkdir(self.path("real"))
        self.write("real/f", TEXT.encode("cp1252"), 0o600)
        os.symlink("real/f", self.path("link"))
        result = self.run_here(["-f", "CP1252", "-t", "UTF-8", "-o", "link", "link"])
        self.check_result(result)
        self.assertTrue(os.path.islink(self.path("link")))
        self.assertEqual(self.read("real/f"), TEXT.encode())
        self.assertEqual(stat.S_IMODE(os.stat(self.path("real/f")).st_mode), 0o600)
        self.assertEqual(os.listdir(self.path("real")), ["f"])

    def test_pipe_written_as_it_is(self):
        # A named pipe in the test's own directory stands for any file that
        # is not a regular one.
        os.mkfifo(self.path("fifo"))
        got = []
        reader = threading.Thread(target=lambda: got.append(open(self.path("fifo"), "rb").read()))
        reader.start()
        result = self.run_here(["-f", "CP1252", "-t", "UTF-8", "-o", "fifo"],
                               stdin=TEXT.encode("cp1252"))
        reader.join(timeout=30)
        self.check_result(result)
        self.assertEqual(got, [TEXT.encode()])
        self.assertTrue(stat.S_ISFIFO(os.lstat(self.path("fifo")).st_mode))
        self.assert_only("fifo")

    def test_fatal_error_removes_the_new_file(self):
        # A replacement that the target cannot hold ends the run at once.
        self.write("in", TEXT.encode())
        self.write("out", b"old\n")
        result = self.run_here(["-f", "UTF-8", "-t", "ASCII", "--unicode-subst=\u00e9", "-o",
                                "out", "in"], env={"LC_ALL": "C.UTF-8"})
        self.assertEqual(result.status, 1)
        self.assertIn(b"cannot convert", result.stderr)
        self.assertEqual(self.read("out"), b"old\n")
        self.assert_only("in", "out")

    def test_missing_directory(self):
        self.write("in", b"text\n")
        result = self.run_here(["-f", "UTF-8", "-t", "UTF-8", "-o", "nodir/out", "in"])
        self.check_result(result, stderr=diag(b"nodir/out: " + clitest.strerror(2)), status=1)
        self.assert_only("in")

    def test_directory_as_output(self):
        os.mkdir(self.path("d"))
        result = self.run_here(["-f", "UTF-8", "-t", "UTF-8", "-o", "d"], stdin=b"x")
        self.check_result(result, stderr=diag(b"d: " + clitest.strerror(21)), status=1)

    def test_option_errors(self):
        self.check_cases([
            clitest.Case("no value", ["-o"], stderr=clitest.USAGE, status=1),
            clitest.Case("given twice", ["-o", "a", "--output=b"], stderr=clitest.USAGE, status=1),
            clitest.Case("in a cluster", ["-co", "a"], stderr=clitest.USAGE, status=1),
        ])


class InputIsOutput(clitest.CliTestCase):
    def test_refused_then_next_operand(self):
        with tempfile.TemporaryDirectory() as tmp:
            f = os.path.join(tmp, "f")
            g = os.path.join(tmp, "g")
            with open(f, "wb") as out:
                out.write(b"first\n")
            with open(g, "wb") as out:
                out.write(b"second\n")
            with open(f, "ab") as out:
                result = clitest.run(["-f", "UTF-8", "-t", "UTF-8", "f", "g"], cwd=tmp, stdout=out)
            self.check_result(result, stdout=b"", stderr=diag("f: input file is output file"),
                              status=1)
            with open(f, "rb") as back:
                self.assertEqual(back.read(), b"first\nsecond\n")
            # With -o the same file is converted in place.
            result = clitest.run(["-f", "UTF-8", "-t", "UTF-16BE", "-o", "f", "f"], cwd=tmp)
            self.check_result(result)
            with open(f, "rb") as back:
                self.assertEqual(back.read(), "first\nsecond\n".encode("utf-16-be"))


if __name__ == "__main__":
    clitest.main()
