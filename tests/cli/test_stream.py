"""Streaming: a gigabyte through two conversions in a pipeline with constant
memory, input that arrives one byte per read converted exactly as the
same input read from a file, and an output pipe widened.

Without UTF-8 in the library the round trip runs ISO-8859-1 -> UCS-4-INTERNAL
-> ISO-8859-1 instead of UTF-8 -> UTF-16LE -> UTF-8.  CHSET_STREAM_BYTES
changes the size of the big run (for slow instrumented builds)."""

import fcntl
import os
import random
import socket
import subprocess
import threading
import time
import unittest
import zlib

import clitest

GIB = 1 << 30
BIG = int(os.environ.get("CHSET_STREAM_BYTES", GIB))


def round_trip():
    """(first conversion, second conversion, one block of valid input,
    a conversion from a multibyte encoding, valid input for it)."""
    rng = random.Random(3)
    if clitest.encoding_available("UTF-8") and clitest.encoding_available("UTF-16LE"):
        pool = ("abc xyz\n\u00e9\u00df\u0416\u05d0\u20ac\u4e9c\uff21\U0001F600\U00010348"
                "\u0300\u200b\ufffd")
        text = "".join(rng.choice(pool) for _ in range(20000))
        first = ["-f", "UTF-8", "-t", "UTF-16LE"]
        return first, ["-f", "UTF-16LE", "-t", "UTF-8"], text.encode(), first, text.encode()
    block = bytes(rng.randrange(256) for _ in range(65536))
    return (["-f", "ISO-8859-1", "-t", "UCS-4-INTERNAL"], ["-f", "UCS-4-INTERNAL", "-t", "ISO-8859-1"],
            block, ["-f", "UCS-4-INTERNAL", "-t", "ISO-8859-1"], clitest.ucs4(block[:8000]))


def peak_rss(pid):
    """The peak resident set of the running program PID in KiB (of its
    current image only: the figure that wait4 reports would include the
    parent's memory from before the exec)."""
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def whole_characters(block, total):
    """TOTAL, less the start of a UTF-8 character that the last, cut copy of
    BLOCK would leave behind (the first program would rightly wait for the
    rest of it).  A cut never splits a character of a single-byte block."""
    while total % len(block) and 0x80 <= block[total % len(block)] < 0xC0:
        total -= 1
    return total


def pipeline(first, second, block, total):
    """Feeds TOTAL bytes (BLOCK repeated, the last copy cut) through
    chset FIRST | chset SECOND.  Returns (crc of input, crc of output, output
    length, peak RSS in KiB of each process while it ran, exit statuses)."""
    env = clitest.fixed_env()
    a = subprocess.Popen(["chset"] + first, executable=clitest.CHSET, stdin=subprocess.PIPE,
                         stdout=subprocess.PIPE, env=env)
    b = subprocess.Popen(["chset"] + second, executable=clitest.CHSET, stdin=a.stdout,
                         stdout=subprocess.PIPE, env=env)
    a.stdout.close()
    crc_in = [0]
    sampled = threading.Event()

    def feed():
        sent = 0
        crc = 0
        while sent < total:
            piece = block[:total - sent]
            a.stdin.write(piece)
            crc = zlib.crc32(piece, crc)
            sent += len(piece)
        # Both programs stay alive, waiting for more input, until their
        # memory has been looked at.
        sampled.wait(120)
        a.stdin.close()
        crc_in[0] = crc

    feeder = threading.Thread(target=feed)
    feeder.start()
    crc_out = 0
    length = 0
    rss = [0, 0]
    next_sample = 0
    while True:
        piece = b.stdout.read1(1 << 20) if length < total else b.stdout.read(1 << 20)
        if not piece:
            break
        crc_out = zlib.crc32(piece, crc_out)
        length += len(piece)
        if length >= next_sample:
            rss = [max(old, peak_rss(proc.pid)) for old, proc in zip(rss, (a, b))]
            next_sample += 1 << 24
        if length == total:
            # Everything is through, and the programs still run.
            rss = [max(old, peak_rss(proc.pid)) for old, proc in zip(rss, (a, b))]
            sampled.set()
    sampled.set()
    feeder.join()
    statuses = [a.wait(), b.wait()]
    b.stdout.close()
    return crc_in[0], crc_out, length, rss, statuses


@unittest.skipUnless(clitest.CHSET, "CHSET is not set")
class Streaming(clitest.CliTestCase):
    def test_gigabyte_round_trip_in_constant_memory(self):
        first, second, block, _, _ = round_trip()
        _, _, _, small_rss, _ = pipeline(first, second, block, whole_characters(block, 1 << 20))
        big = whole_characters(block, BIG)
        start = time.monotonic()
        crc_in, crc_out, length, big_rss, statuses = pipeline(first, second, block, big)
        elapsed = time.monotonic() - start
        self.assertEqual(statuses, [0, 0])
        self.assertEqual(length, big)
        self.assertEqual(crc_out, crc_in)
        # The same memory for a gigabyte as for a megabyte.
        for small, big in zip(small_rss, big_rss):
            self.assertGreater(small, 0)
            self.assertLess(big, max(small, 1024) + 1024, "peak RSS %d KiB after %d KiB" % (big, small))
        print("%d bytes round trip in %.1f s, peak RSS %s KiB (%s KiB for 1 MiB)"
              % (big, elapsed, big_rss, small_rss))

    @unittest.skipUnless(hasattr(fcntl, "F_GETPIPE_SZ"), "no pipe sizes on this system")
    def test_output_pipe_widened(self):
        # Into a pipe the program asks for a megabyte of room (a quarter
        # where the system allows no more); the output is the same.
        with open("/proc/sys/fs/pipe-max-size") as f:
            limit = int(f.read())
        want = (1 << 20 if os.geteuid() == 0 or limit >= 1 << 20
                else 1 << 18 if limit >= 1 << 18 else None)
        r, w = os.pipe()
        proc = subprocess.Popen(["chset", "-f", "ISO-8859-1", "-t", "UTF-8"], executable=clitest.CHSET,
                                stdin=subprocess.PIPE, stdout=w, env=clitest.fixed_env())
        os.close(w)
        proc.stdin.write(b"caf\xe9\n")
        proc.stdin.close()
        out = b""
        while chunk := os.read(r, 65536):
            out += chunk
        self.assertEqual(proc.wait(), 0)
        self.assertEqual(out, "caf\u00e9\n".encode())
        size = fcntl.fcntl(r, fcntl.F_GETPIPE_SZ)
        os.close(r)
        if want is not None:
            self.assertGreaterEqual(size, want)

    def test_one_byte_per_read_equals_file(self):
        _, _, _, args, valid = round_trip()
        for name, data in (("valid", valid), ("ends inside a character", valid + valid[:1]),
                           ("ends inside a longer character", valid + valid[-3:-1])):
            with self.subTest(name):
                self.check_one_byte_per_read(args, data)

    @unittest.skipUnless(clitest.encoding_available("UTF-8") and clitest.encoding_available("UTF-7"),
                         "needs UTF-8 and UTF-7")
    def test_failed_substitution_while_discarding_equals_file(self):
        # A replacement that cannot be made (under LC_ALL=C the byte 0xE9 of
        # the format is no character) ends the run at its item, also when the
        # target drops what it cannot convert: the output is what came
        # before the item, however the reads cut the input.
        rng = random.Random(5)
        base = ["-f", "UTF-8", "-t", "UTF-7//IGNORE", b"--byte-subst=\xe9"]
        inputs = [("the case found", b"a" * 100 + b"\xff" + b"b" * 10000)]
        for k in range(3):
            head = bytes(rng.choice(b"abc \n!") for _ in range(rng.randrange(1, 6000)))
            tail = bytes(rng.choice(b"xyz\xff") for _ in range(rng.randrange(1, 3000)))
            inputs.append(("random %d" % k, head + b"\xfe" + tail))
        for name, data in inputs:
            with self.subTest(name):
                self.check_one_byte_per_read(base, data)

    @unittest.skipUnless(clitest.encoding_available("TCVN5712-1"), "needs TCVN5712-1")
    def test_held_letters_one_byte_per_read_equal_file(self):
        # TCVN5712-1's decoder holds each letter back until the next byte:
        # a read that ends after it changes nothing, in a letter that a tone
        # completes, one that the target lacks, or the last one.
        t2a = ["-f", "TCVN5712-1", "-t", "ASCII"]
        for args, data in ((["-f", "TCVN5712-1", "-t", "UTF-8"], b"Vi\xd6t Na\xb4m A\xb3 \xa8"),
                           (t2a, b"ab xa\xb3yz"), (["-c"] + t2a, b"xa\xb3y a\xa8"),
                           (t2a, b"ab x\xa8")):
            with self.subTest(data=data):
                self.check_one_byte_per_read(args, data)

    @unittest.skipUnless(clitest.encoding_available("TSCII"), "needs TSCII")
    def test_tscii_sequences_one_byte_per_read_equal_file(self):
        # Bytes that a longer sequence could continue wait for the next read.
        for args, data in ((["-f", "TSCII", "-t", "UTF-8"], b"\xa6\xb8\xa1 \xa7\xb8\xaa \x82 \xa6"),
                           (["-f", "TSCII", "-t", "ISO-8859-1"], b"ab \xa6\xb8 cd"),
                           (["-c", "-f", "TSCII", "-t", "ASCII"], b"ab \xa6\xa0\xa6\xb8 cd")):
            with self.subTest(data=data):
                self.check_one_byte_per_read(args, data)

    @unittest.skipUnless(clitest.encoding_available("ISCII-DEVANAGARI"), "needs ISCII")
    def test_iscii_held_bytes_one_byte_per_read_equal_file(self):
        # A letter before a possible nukta, a halant, INV and ATR wait for
        # the next read; the script an ATR selects lasts across reads.
        for args, data in ((["-f", "ISCII-DEVANAGARI", "-t", "UTF-8"],
                            b"\xb3\xe9 \xef\x43\xb3\xe8\xe8\xb3 \xd9\xe8\n\xb3\xd9"),
                           (["-f", "ISCII-GURMUKHI", "-t", "ASCII"], b"ab \xb3\xa2"),
                           (["-c", "-f", "ISCII-TAMIL", "-t", "UTF-16LE"], b"\xb3\xff\xb3\xef")):
            with self.subTest(data=data):
                self.check_one_byte_per_read(args, data)

    def check_one_byte_per_read(self, first, data):
        with open(os.path.join(self.tmp, "in"), "wb") as f:
            f.write(data)
        from_file = clitest.run(first + ["in"], cwd=self.tmp)
        from_file.stderr = from_file.stderr.replace(b"in:", b"(stdin):")
        self.assertIn(from_file.status, (0, 1))
        self.assertGreater(len(from_file.stdout), 0)
        for name, runner in (("records of one byte", self.one_byte_records),
                             ("pipe written a byte at a time", self.one_byte_writes)):
            with self.subTest(runner=name):
                result = runner(first, data)
                self.check_result(result, from_file.stdout, from_file.stderr, from_file.status)

    def setUp(self):
        import tempfile
        self._tmp = tempfile.TemporaryDirectory()
        self.tmp = self._tmp.name

    def tearDown(self):
        self._tmp.cleanup()

    def one_byte_records(self, args, data):
        # Each record of a sequenced-packet socket is one read.
        ours, theirs = socket.socketpair(socket.AF_UNIX, socket.SOCK_SEQPACKET)
        return self.run_fed(args, theirs, ours, lambda: [ours.send(data[i:i + 1]) for i in range(len(data))],
                            lambda: ours.shutdown(socket.SHUT_WR))

    def one_byte_writes(self, args, data):
        r, w = os.pipe()
        return self.run_fed(args, r, None, lambda: [os.write(w, data[i:i + 1]) for i in range(len(data))],
                            lambda: os.close(w))

    def run_fed(self, args, stdin, ours, send_all, finish):
        proc = subprocess.Popen(["chset"] + args, executable=clitest.CHSET, stdin=stdin,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=clitest.fixed_env())
        if isinstance(stdin, int):
            os.close(stdin)
        else:
            stdin.close()

        def feed():
            try:
                send_all()
            except (BrokenPipeError, ConnectionResetError):
                pass  # the program stopped reading before the end of the input
            finally:
                try:
                    finish()
                except OSError:
                    pass

        feeder = threading.Thread(target=feed)
        feeder.start()
        out, err = proc.communicate(timeout=120)
        feeder.join()
        if ours is not None:
            ours.close()
        return clitest.Result(proc.returncode, out, err)


if __name__ == "__main__":
    clitest.main()
