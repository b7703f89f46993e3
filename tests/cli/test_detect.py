"""Detection on the command line: -f AUTO converts each input from the
encoding told from its first 64 KB exactly as -f with that name would, and
--detect reports the encodings."""

import os
import subprocess
import tempfile
import threading

import clitest
from clitest import Case, diag

FRENCH = ("Le c\u0153ur a ses raisons que la raison ne conna\u00eet point. \u00c0 la fin de "
          "l\u2019\u00e9t\u00e9, les \u00e9l\u00e8ves retourn\u00e8rent \u00e0 l\u2019\u00e9cole "
          "\u2014 \u00ab sans regret \u00bb, disaient-ils.\n")
RUSSIAN = ("\u0421\u044a\u0435\u0448\u044c \u0436\u0435 \u0435\u0449\u0451 \u044d\u0442\u0438\u0445 "
           "\u043c\u044f\u0433\u043a\u0438\u0445 \u0444\u0440\u0430\u043d\u0446\u0443\u0437\u0441\u043a"
           "\u0438\u0445 \u0431\u0443\u043b\u043e\u043a, \u0434\u0430 \u0432\u044b\u043f\u0435\u0439 "
           "\u0447\u0430\u044e. \u0428\u0438\u0440\u043e\u043a\u0430\u044f \u044d\u043b\u0435\u043a"
           "\u0442\u0440\u0438\u0444\u0438\u043a\u0430\u0446\u0438\u044f.\n")
JAPANESE = ("\u65e5\u672c\u8a9e\u306e\u6587\u7ae0\u3092\u6b63\u3057\u304f\u5224\u5b9a\u3067\u304d"
            "\u308b\u304b\u3069\u3046\u304b\u3092\u78ba\u304b\u3081\u307e\u3059\u3002\u30d5\u30a1"
            "\u30a4\u30eb\u3092\u958b\u304f\u3053\u3068\u304c\u3067\u304d\u307e\u305b\u3093\u3002\n")

CP1252 = (FRENCH * 3).encode("cp1252")
KOI8 = (RUSSIAN * 3).encode("koi8_r")
EUCJP = (JAPANESE * 3).encode("euc_jp")
UNDETECTABLE = b"\x01\x02\x81\x8d\x8f\x90\x9d\x03"


class AutoSource(clitest.CliTestCase):
    def test_converts_as_the_detected_encoding(self):
        self.check_cases([
            Case("file", ["-f", "AUTO", "-t", "UTF-8", "a"], files={"a": CP1252},
                 stdout=FRENCH * 3),
            Case("long form, any case", ["--from-code=auto", "-t", "UTF-8", "a"],
                 files={"a": KOI8}, stdout=RUSSIAN * 3),
            Case("abbreviated, mixed case", ["--fr", "Auto", "-t", "UTF-8"], stdin=EUCJP,
                 stdout=JAPANESE * 3),
            Case("each operand on its own", ["-f", "AUTO", "-t", "UTF-8", "a", "b", "c"],
                 files={"a": CP1252, "b": KOI8, "c": EUCJP},
                 stdout=FRENCH * 3 + RUSSIAN * 3 + JAPANESE * 3),
            Case("undetectable, then the next operand",
                 ["-f", "AUTO", "-t", "UTF-8", "bad", "a"], files={"bad": UNDETECTABLE, "a": KOI8},
                 stdout=RUSSIAN * 3, stderr=diag("bad: cannot detect the encoding"), status=1),
            Case("undetectable standard input", ["-f", "AUTO", "-t", "UTF-8"],
                 stdin=UNDETECTABLE, stderr=diag("(stdin): cannot detect the encoding"), status=1),
            Case("unsupported target", ["-f", "AUTO", "-t", "NO-SUCH", "a"], files={"a": CP1252},
                 stderr=diag("conversion to NO-SUCH unsupported") +
                 diag("try 'chset -l' to get the list of supported encodings"), status=1),
            Case("empty input", ["-f", "AUTO", "-t", "UTF-16"], stdin=b""),
        ])

    def test_same_output_and_diagnostics_as_the_named_encoding(self):
        # Diagnostics with their line and column (East Asian widths under
        # EUC-JP), substitutions, discarding, and an input cut inside a
        # character, each compared with the run that names the encoding.
        japanese_then_cut = EUCJP + "\u8a9e".encode("euc_jp")[:1]
        rows = [
            (["-t", "ASCII"], EUCJP, "EUC-JP"),
            (["-t", "ISO-8859-1"], CP1252, "CP1252"),
            (["-t", "ASCII", "--unicode-subst=<U+%04X>"], KOI8, "KOI8-R"),
            (["-c", "-t", "ASCII"], CP1252, "CP1252"),
            (["-t", "UTF-8"], japanese_then_cut, "EUC-JP"),
            (["-t", "ASCII"], (JAPANESE * 2).encode("iso2022_jp"), "ISO-2022-JP"),
        ]
        for args, data, name in rows:
            with self.subTest(name=name, args=args):
                with tempfile.TemporaryDirectory() as tmp:
                    with open(os.path.join(tmp, "in"), "wb") as f:
                        f.write(data)
                    auto = clitest.run(["-f", "AUTO"] + args + ["in"], cwd=tmp)
                    named = clitest.run(["-f", name] + args + ["in"], cwd=tmp)
                self.assertEqual((auto.stdout, auto.stderr, auto.status),
                                 (named.stdout, named.stderr, named.status))

    def test_pipe_longer_than_the_sample(self):
        # More than the 64 KB that detection reads, arriving through a pipe
        # in small writes: the bytes read for detection come first, then the
        # rest.
        data = (RUSSIAN * 1200).encode("cp1251")
        self.assertGreater(len(data), 65536)
        proc = subprocess.Popen(["chset", "-f", "AUTO", "-t", "UTF-8"], executable=clitest.CHSET,
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, env={"LC_ALL": "C"})
        out = []

        def reader():
            out.append(proc.stdout.read())

        t = threading.Thread(target=reader)
        t.start()
        for i in range(0, len(data), 1000):
            proc.stdin.write(data[i:i + 1000])
            proc.stdin.flush()
        proc.stdin.close()
        t.join()
        err = proc.stderr.read()
        self.assertEqual(proc.wait(), 0, err)
        self.assertEqual(out[0], (RUSSIAN * 1200).encode())

    def test_auto_is_not_listed(self):
        result = clitest.run(["-l"])
        self.assertEqual(result.status, 0)
        self.assertNotIn(b"AUTO", result.stdout.upper().split())


class DetectReport(clitest.CliTestCase):
    def test_reports(self):
        self.check_cases([
            Case("files and their encodings", ["--detect", "a", "b", "c", "u"],
                 files={"a": CP1252, "b": KOI8, "c": EUCJP, "u": FRENCH.encode()},
                 stdout="a: CP1252\nb: KOI8-R\nc: EUC-JP\nu: UTF-8\n"),
            Case("standard input", ["--detect"], stdin=KOI8, stdout="(stdin): KOI8-R\n"),
            Case("abbreviated", ["--det"], stdin=b"plain\n", stdout="(stdin): UTF-8\n"),
            Case("unknown", ["--detect", "bad", "a"], files={"bad": UNDETECTABLE, "a": CP1252},
                 stdout="bad: unknown\na: CP1252\n", status=1),
            Case("missing file", ["--detect", "nothere", "a"], files={"a": CP1252},
                 stdout="a: CP1252\n",
                 stderr=diag(b"nothere: " + clitest.strerror(2)), status=1),
            Case("with the list option", ["--detect", "-l"], stderr=clitest.USAGE, status=1),
        ])

    def test_reads_no_more_than_the_sample(self):
        # A pipe that never ends: the report comes after the first 64 KB.
        proc = subprocess.Popen(["chset", "--detect"], executable=clitest.CHSET,
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, env={"LC_ALL": "C"})
        proc.stdin.write(b"x" * 65536)
        proc.stdin.flush()
        self.assertEqual(proc.stdout.readline(), b"(stdin): UTF-8\n")
        proc.stdin.close()
        self.assertEqual(proc.wait(timeout=30), 0)


if __name__ == "__main__":
    clitest.main()
