"""Hostile surroundings: output that cannot be written, readers that leave,
inputs that are not files or vanish, huge and endless inputs, inputs made
only of invalid bytes, and encoding names no one would choose.  The program
must fail with a clear diagnostic and status 1, or end quietly where that is
the rule, and never crash or hang."""

import os
import resource
import signal
import subprocess
import tempfile
import threading
import time
import unittest

import clitest
from clitest import Case, diag, strerror

SANITIZED = os.environ.get("CHSET_SANITIZE", "").upper() in ("ON", "1", "TRUE", "YES")
L2U8 = ["-f", "ISO-8859-1", "-t", "UTF-8"]
IO_ERROR = diag("I/O error")
UNSUPPORTED_HINT = diag("try 'chset -l' to get the list of supported encodings")


def popen(args, **kwargs):
    """Starts chset with ARGS and the harness's fixed environment."""
    if not clitest.CHSET:
        raise unittest.SkipTest("CHSET is not set")
    env = clitest.fixed_env()
    return subprocess.Popen(["chset"] + list(args), executable=clitest.CHSET, env=env, **kwargs)


def write_all(fd, data):
    """Writes all of DATA to FD, however short the writes."""
    view = memoryview(data)
    while view:
        view = view[os.write(fd, view):]


class Output(clitest.CliTestCase):
    def test_full_device(self):
        big = bytes(range(32, 127)) * 2000  # more than any buffer holds
        for name, data in (("short", b"hello\n"), ("long", big), ("empty", b"")):
            with self.subTest(name), open("/dev/full", "wb") as full:
                r = clitest.run(L2U8, stdin=data, stdout=full)
                if data:
                    self.check_result(r, b"", IO_ERROR, 1, name)
                else:
                    self.check_result(r, b"", b"", 0, name)  # nothing to write, nothing lost

    def test_closed_stdout(self):
        for name, args, data in (("conversion", L2U8, b"hello\n"),
                                 ("list", ["-l"], b"")):
            with self.subTest(name):
                p = popen(args, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE, preexec_fn=lambda: os.close(1))
                _, err = p.communicate(data, timeout=60)
                self.assertEqual(err, IO_ERROR)
                self.assertEqual(p.returncode, 1)

    def test_reader_leaves_early(self):
        # The reader takes a few bytes and closes the pipe while the input
        # keeps coming: the process must end soon, by SIGPIPE or with the
        # I/O error, and not hang writing into a pipe nobody reads.
        p = popen(L2U8, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        block = b"x" * 65536
        stop = threading.Event()

        def feed():
            try:
                while not stop.is_set():
                    write_all(p.stdin.fileno(), block)
            except OSError:
                pass  # the program is gone

        writer = threading.Thread(target=feed, daemon=True)
        writer.start()
        self.assertEqual(p.stdout.read(10), b"x" * 10)
        p.stdout.close()
        start = time.monotonic()
        try:
            p.wait(timeout=20)
        except subprocess.TimeoutExpired:
            p.kill()
            p.wait()
            self.fail("chset went on after its reader left")
        finally:
            stop.set()
        self.assertLess(time.monotonic() - start, 20)
        err = p.stderr.read()
        p.stderr.close()
        p.stdin.close()
        self.assertIn(p.returncode, (-signal.SIGPIPE, 1), err)
        self.assertIn(err, (b"", IO_ERROR))


class Inputs(clitest.CliTestCase):
    def test_operands_that_are_no_readable_files(self):
        with tempfile.TemporaryDirectory() as tmp:
            os.mkdir(os.path.join(tmp, "dir"))
            with open(os.path.join(tmp, "ok"), "wb") as f:
                f.write(b"ok\n")
            self.check_cases([
                Case("a directory", L2U8 + [tmp], status=1,
                     stderr=diag(tmp + ": I/O error: " + os.strerror(21))),
                Case("a missing file, then one that exists", L2U8 + ["missing", "ok"],
                     files={"ok": b"ok\n"}, stdout=b"ok\n", status=1,
                     stderr=diag(b"missing: " + strerror(2))),
            ])

    def test_unreadable_file(self):
        # Permissions bind only an unprivileged user: as root, run as nobody.
        with tempfile.TemporaryDirectory() as tmp:
            os.chmod(tmp, 0o755)
            secret = os.path.join(tmp, "secret")
            ok = os.path.join(tmp, "ok")
            for path, data in ((secret, b"secret\n"), (ok, b"ok\n")):
                with open(path, "wb") as f:
                    f.write(data)
            os.chmod(secret, 0)
            os.chmod(ok, 0o644)
            preexec = None
            if os.geteuid() == 0:
                def preexec():
                    os.setgroups([])
                    os.setgid(65534)
                    os.setuid(65534)
            try:
                p = popen(L2U8 + [secret, ok], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, preexec_fn=preexec, cwd=tmp)
            except PermissionError:
                self.skipTest("the program cannot be started as an unprivileged user")
            out, err = p.communicate(timeout=60)
            self.assertEqual(out, b"ok\n")
            self.assertEqual(err, diag(secret.encode() + b": " + strerror(13)))
            self.assertEqual(p.returncode, 1)

    def test_input_removed_during_the_run(self):
        # The first operand, a FIFO, holds the run until the second one has
        # been removed: its name no longer opens.
        with tempfile.TemporaryDirectory() as tmp:
            fifo = os.path.join(tmp, "fifo")
            later = os.path.join(tmp, "later")
            os.mkfifo(fifo)
            with open(later, "wb") as f:
                f.write(b"later\n")
            p = popen(L2U8 + [fifo, later], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                      stderr=subprocess.PIPE)
            with open(fifo, "wb") as w:
                os.unlink(later)
                w.write(b"caf\xe9\n")
            out, err = p.communicate(timeout=60)
            self.assertEqual(out, b"caf\xc3\xa9\n")
            self.assertEqual(err, diag(later.encode() + b": " + strerror(2)))
            self.assertEqual(p.returncode, 1)
        # Standard input is a file removed before the run: the open
        # descriptor still gives all of it.
        with tempfile.TemporaryDirectory() as tmp:
            gone = os.path.join(tmp, "gone")
            with open(gone, "wb") as f:
                f.write(b"caf\xe9\n" * 5000)
            with open(gone, "rb") as stdin:
                os.unlink(gone)
                r = clitest.run(L2U8, stdin=stdin)
            self.check_result(r, b"caf\xc3\xa9\n" * 5000)

    @unittest.skipIf(SANITIZED, "too slow under the sanitizers, whose memory use is their own")
    def test_four_gigabytes_in_bounded_memory(self):
        # 4 GiB arrive through a pipe as fast as the program takes them;
        # its address space is capped and its peak resident size checked.
        block = (bytes(range(32, 127)) * 11100)[:1 << 20]
        blocks = 4096
        limit = 256 << 20

        def cap():
            resource.setrlimit(resource.RLIMIT_AS, (limit, limit))

        p = popen(["-f", "ISO-8859-1", "-t", "ASCII"], stdin=subprocess.PIPE,
                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, preexec_fn=cap)
        counted = [0, True]

        def count():
            first = True
            while True:
                chunk = p.stdout.read1(1 << 20)
                if not chunk:
                    break
                if first and not block.startswith(chunk[:len(block)]):
                    counted[1] = False
                first = False
                counted[0] += len(chunk)

        reader = threading.Thread(target=count)
        reader.start()
        try:
            for _ in range(blocks):
                write_all(p.stdin.fileno(), block)
        finally:
            p.stdin.close()
        reader.join(timeout=120)
        err = p.stderr.read()
        p.stdout.close()
        p.stderr.close()
        _, status, usage = os.wait4(p.pid, 0)
        p.returncode = os.waitstatus_to_exitcode(status)
        self.assertEqual((p.returncode, err), (0, b""))
        self.assertEqual(counted[0], blocks << 20)
        self.assertTrue(counted[1])
        self.assertLess(usage.ru_maxrss, 32 << 10, "peak resident size in KiB")

    def test_long_lines_and_only_invalid_bytes(self):
        long_line = b"a" * 3000000
        invalid = b"\xff" * 300000
        self.check_cases([
            Case("one long line, then a character ASCII lacks", ["-f", "UTF-8", "-t", "ASCII"],
                 stdin=long_line + b"\xc3\xa9", stdout=long_line, status=1,
                 stderr=b"\n" + diag("(stdin):1:3000000: cannot convert")),
            Case("only invalid bytes", ["-f", "UTF-8", "-t", "UTF-16LE"], stdin=invalid,
                 status=1, stderr=diag("(stdin):1:0: cannot convert")),
            Case("only invalid bytes, discarded", ["-c", "-f", "UTF-8", "-t", "UTF-16LE"],
                 stdin=invalid, status=1),
            Case("only invalid bytes, substituted",
                 ["--byte-subst=<%02X>", "-f", "UTF-8", "-t", "ASCII"],
                 stdin=invalid, stdout=b"<FF>" * len(invalid)),
            Case("only a cut-off character", ["-f", "UTF-8", "-t", "ASCII"], stdin=b"\xe2\x82",
                 status=1, stderr=diag("(stdin):1:0: incomplete character or shift sequence")),
        ])


class Names(clitest.CliTestCase):
    def test_names_no_one_would_choose(self):
        huge = "X" * 100000
        cases = []
        for label, name in (("huge", huge), ("empty", ""), ("non-ASCII", "UTF-8\xe9"),
                            ("control bytes", "UTF\x01-8"), ("a suffix only", "//TRANSLIT"),
                            ("a listed name behind a long one", huge + "UTF-8")):
            raw = name.encode("latin-1")
            cases.append(Case("source " + label, ["-f", os.fsdecode(raw), "-t", "UTF-8"],
                              status=1, stderr=diag(b"conversion from " + raw + b" unsupported")
                              + UNSUPPORTED_HINT))
            cases.append(Case("target " + label, ["-f", "UTF-8", "-t", os.fsdecode(raw)],
                              status=1, stderr=diag(b"conversion to " + raw + b" unsupported")
                              + UNSUPPORTED_HINT))
        self.check_cases(cases)


if __name__ == "__main__":
    clitest.main()
