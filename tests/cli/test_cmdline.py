"""The command line of chset: options and their forms, operands, the run over
the inputs, unsupported conversions, the program name and the final check of
standard output."""

import ctypes
import errno
import os
import subprocess
import tempfile
import unittest

import clitest
from clitest import Case, USAGE, diag, strerror

ENOENT = strerror(errno.ENOENT)
TRY = diag("try 'chset -l' to get the list of supported encodings")


def unsupported_from(name):
    return diag("conversion from %s unsupported" % name) + TRY


def missing(name):
    return diag(name.encode() + b": " + ENOENT)


def nonempty(out):
    return len(out) > 0


def lists_ascii(out):
    return any(line.split(b" ")[0] == b"ASCII" for line in out.split(b"\n"))


# Latin-1 text that ASCII cannot hold at its second character.
LATIN = b"h\xe9llo\n"
UCS4_INCOMPLETE = b"\x00\x00"  # two bytes of a four-byte unit

L2A = ["-f", "ISO-8859-1", "-t", "ASCII"]


class OptionForms(clitest.CliTestCase):
    def test_usage_errors(self):
        usage = dict(stderr=USAGE, status=1)
        self.check_cases([
            # A value option as the last argument.
            Case("-f without value", ["-f"], **usage),
            Case("-t without value", ["-t"], **usage),
            Case("--from-code without value", ["--from-code"], **usage),
            Case("--to without value", ["--to"], **usage),
            Case("--byte-subst without value", ["--byte-subst"], **usage),
            Case("--by without value", ["--by"], **usage),
            Case("--widechar-subst without value", ["--widechar-subst"], **usage),
            Case("--w without value", ["--w"], **usage),
            Case("--unicode-subst without value", ["--unicode-subst"], **usage),
            Case("--u without value", ["--u"], **usage),
            Case("missing value after a good option", ["-f", "ASCII", "-t"], **usage),
            # Source and target may each be given once, in any form.
            Case("-f twice", ["-f", "ASCII", "-f", "ASCII"], **usage),
            Case("-t then --to-code=", ["-t", "ASCII", "--to-code=ASCII"], **usage),
            Case("-f then --from-code=", ["-f", "ASCII", "--from-code=ASCII"], **usage),
            Case("--fr then -f", ["--fr", "ASCII", "-f", "ASCII"], **usage),
            Case("repeated -f without value", ["-f", "ASCII", "-f"], **usage),
            # An abbreviation has no "=" form; "=" needs the full name.
            Case("--from=A", ["--from=ASCII"], **usage),
            Case("--fr=A", ["--fr=ASCII"], **usage),
            Case("--to=A", ["--to=ASCII"], **usage),
            Case("--list=1", ["--list=1"], **usage),
            Case("--silent=1", ["--silent=1"], **usage),
            Case("--by=X", ["--by=X"], **usage),
            # Longer than the long option, or not a prefix of any.
            Case("--frx", ["--frx", "ASCII"], **usage),
            Case("--from-codex", ["--from-codex", "ASCII"], **usage),
            Case("--listx", ["--listx"], **usage),
            Case("--x", ["--x"], **usage),
            Case("--b is too short for --byte-subst", ["--b", "X"], **usage),
            Case("--- is no option", ["---"], **usage),
            # Short flags: only c and s, clustered freely; no attached values.
            Case("-x", ["-x"], **usage),
            Case("-cx", ["-cx"], **usage),
            Case("-cl", ["-cl"], **usage),
            Case("-cf", ["-cf", "ASCII"], **usage),
            Case("-fA", ["-fASCII"], **usage),
            Case("-lc", ["-lc"], **usage),
            Case("lone -", ["-"], **usage),
            Case("lone - after options", ["-c", "-"], **usage),
            # Usage errors act at once, in argument order.
            Case("-x before --help", ["-x", "--help"], **usage),
            Case("-x before --version", ["-x", "--version"], **usage),
            Case("usage error before a later unsupported encoding", ["-f", "NOPE", "-x"], **usage),
            # The list option must stand alone.
            Case("-l f", ["-l", "f"], **usage),
            Case("-c -l", ["-c", "-l"], **usage),
            Case("-l -l", ["-l", "-l"], **usage),
            Case("-l --", ["-l", "--"], **usage),
            Case("-l -f A", ["-l", "-f", "ASCII"], **usage),
            Case("--list --", ["--list", "--"], **usage),
        ])

    def test_usage_text_names_the_program(self):
        # The first two lines name the program by its fixed word; the hint
        # names it as it was started.
        result = clitest.run(["-x"], argv0="/usr/local/bin/chset")
        self.check_result(result, stderr=USAGE.replace(b"`chset --help'", b"`/usr/local/bin/chset --help'"),
                          status=1)

    def test_value_forms(self):
        self.check_cases([
            Case("-f and -t", L2A + ["-c"], stdin=LATIN, stdout=b"hllo\n", status=1),
            Case("--fr abbreviates --from-code", ["--fr", "ISO-8859-1", "--t", "ASCII"],
                 stdin=b"abc", stdout=b"abc"),
            Case("full long names with separate values",
                 ["--from-code", "LATIN1", "--to-code", "UCS-4-INTERNAL"],
                 stdin=b"\xe9", stdout=clitest.ucs4("\xe9")),
            Case("= forms", ["--from-code=LATIN1", "--to-code=UCS-4-INTERNAL"],
                 stdin=b"\xe9", stdout=clitest.ucs4("\xe9")),
            Case("value may look like an option", ["-f", "-t"], stderr=unsupported_from("-t"), status=1),
            Case("value may be --", ["-f", "--", "-t", "ASCII"], stderr=unsupported_from("--"), status=1),
            Case("empty = value is handed on", ["--from-code="], stderr=unsupported_from(""), status=1),
            Case("empty separate value", ["-f", ""], stderr=unsupported_from(""), status=1),
            Case("names ignore case", ["-f", "latin1", "-t", "ascii"], stdin=b"ok", stdout=b"ok"),
            Case("names ignore - _ . and space", ["-f", "Latin-1", "-t", "utf_16 le"],
                 stdin=b"\xe9", stdout=b"\xe9\x00"),
            Case("a web label", ["-f", "x-cp1252", "-t", "unicode-1-1-utf-8"],
                 stdin=b"\x80", stdout=b"\xe2\x82\xac"),
            Case("a loose name with a suffix", ["-f", "utf_8", "-t", "us_ascii//TRANSLIT"],
                 stdin=b"\xc3\xa9", stdout=b"e"),
            Case("a loose name is shown as written", ["-f", "latin_1_", "-t", "no_such"],
                 stderr=diag("conversion to no_such unsupported") + TRY, status=1),
            Case("no arguments: char to char", [], stdin=b"plain text\n", stdout=b"plain text\n"),
            Case("only -f: target is char", ["-f", "ISO-8859-1"], stdin=b"abc", stdout=b"abc"),
            Case("only -t: source is char", ["-t", "UCS-4-INTERNAL"], stdin=b"ab",
                 stdout=clitest.ucs4("ab")),
            Case("char is the locale's encoding", ["-f", "char", "-t", "UCS-4-INTERNAL"],
                 stdin=b"\x80", stderr=diag("(stdin):1:0: cannot convert"), status=1),
            Case("-f A --: standard input", ["-f", "ISO-8859-1", "--"], stdin=b"in", stdout=b"in"),
        ])

    def test_flags(self):
        # f: converted up to the unconvertible character; g: ends inside a
        # four-byte unit.
        files = {"f": LATIN, "g": UCS4_INCOMPLETE, "h": b"\xe9x"}
        incomplete_g = diag("g:1:0: incomplete character or shift sequence")
        g_args = ["-f", "UCS-4-INTERNAL", "-t", "ASCII"]
        self.check_cases([
            Case("no flag: stops with a message", L2A + ["h"], files=files,
                 stderr=diag("h:1:0: cannot convert"), status=1),
            Case("-s silences", L2A + ["-s", "h"], files=files, status=1),
            Case("--s silences", L2A + ["--s", "h"], files=files, status=1),
            Case("--silent silences", L2A + ["--silent", "h"], files=files, status=1),
            Case("-c drops, status 1, no message", L2A + ["-c", "h"], files=files, stdout=b"x", status=1),
            Case("-cs", L2A + ["-cs", "f"], files=files, stdout=b"hllo\n", status=1),
            Case("-sc", L2A + ["-sc", "f"], files=files, stdout=b"hllo\n", status=1),
            Case("-ccs", L2A + ["-ccs", "f"], files=files, stdout=b"hllo\n", status=1),
            Case("-c -s", L2A + ["-c", "-s", "f"], files=files, stdout=b"hllo\n", status=1),
            Case("-c keeps EINVAL message", g_args + ["-c", "g"], files=files,
                 stderr=incomplete_g, status=1),
            Case("-cs silences EINVAL", g_args + ["-cs", "g"], files=files, status=1),
            Case("-sc silences EINVAL", g_args + ["-sc", "g"], files=files, status=1),
            Case("flags after -f value", ["-f", "UCS-4-INTERNAL", "-s", "-t", "ASCII", "g"],
                 files=files, status=1),
        ])

    def test_substitution_options_are_accepted(self):
        # The format strings' meaning is tested elsewhere; here only their
        # forms: they may be repeated, abbreviated and given with "=".
        self.check_cases([
            Case("--by X", ["--by", "<%02X>"] + L2A, stdin=b"ok", stdout=b"ok"),
            Case("--byte-subst=X", ["--byte-subst=<%02X>"] + L2A, stdin=b"ok", stdout=b"ok"),
            Case("--w X", ["--w", "<%x>"] + L2A, stdin=b"ok", stdout=b"ok"),
            Case("--widechar-subst=X", ["--widechar-subst=<%x>"] + L2A, stdin=b"ok", stdout=b"ok"),
            Case("--u X", ["--u", "<U+%04X>"] + L2A, stdin=b"ok", stdout=b"ok"),
            Case("--unicode-subst=X", ["--unicode-subst=<U+%04X>"] + L2A, stdin=b"ok", stdout=b"ok"),
            Case("repeated", ["--by", "a", "--byte-subst=b", "--by", "<%x>"] + L2A,
                 stdin=b"ok", stdout=b"ok"),
            Case("empty format", ["--unicode-subst="] + L2A, stdin=b"ok", stdout=b"ok"),
        ])

    def test_invalid_format_ends_the_run_before_later_arguments(self):
        # Validated when met: the later usage error is never reached.
        for args in (["--byte-subst", "%s", "-x"], ["--unicode-subst=%d", "--help"],
                     ["--widechar-subst", "%", "-l", "x"]):
            with self.subTest(args):
                result = clitest.run(args)
                self.assertEqual(result.status, 1)
                self.assertEqual(result.stdout, b"")
                self.assertTrue(result.stderr.startswith(b"chset: " + args[0].split("=")[0].encode()
                                                         + b" argument: "), result.stderr)

    def test_help_and_version_act_at_once(self):
        self.check_cases([
            Case("--help", ["--help"], stdout=nonempty),
            Case("--h", ["--h"], stdout=nonempty),
            Case("--help -x", ["--help", "-x"], stdout=nonempty),
            Case("--help after -f", ["-f", "NOPE", "--help"], stdout=nonempty),
            Case("--version", ["--version"], stdout=nonempty),
            Case("--v", ["--v"], stdout=nonempty),
            Case("--version -x", ["--version", "-x"], stdout=nonempty),
            Case("--help before --version", ["--help", "--version"],
                 stdout=lambda out: out == clitest.run(["--help"]).stdout),
            Case("--version before --help", ["--version", "--help"],
                 stdout=lambda out: out == clitest.run(["--version"]).stdout),
            Case("--help= is no option", ["--help=1"], stderr=USAGE, status=1),
            Case("file operand ends parsing before --help", ["f", "--help"],
                 stderr=missing("f") + missing("--help"), status=1),
        ])

    def test_list(self):
        self.check_cases([
            Case("-l", ["-l"], stdout=lists_ascii),
            Case("--list", ["--list"], stdout=lists_ascii),
            Case("--li", ["--li"], stdout=lists_ascii),
            Case("--l", ["--l"], stdout=lists_ascii),
        ])


class Operands(clitest.CliTestCase):
    def test_operands(self):
        files = {"a": b"first\n", "b": b"second\n", "-": b"dash\n", "-f": b"dash f\n",
                 "-c": b"dash c\n", "--": b"dashes\n"}
        self.check_cases([
            Case("one file", ["a"], files=files, stdout=b"first\n"),
            Case("files in order", ["b", "a", "b"], files=files, stdout=b"second\nfirst\nsecond\n"),
            Case("-- then -", ["--", "-"], files=files, stdout=b"dash\n"),
            Case("-- then -f", ["--", "-f"], files=files, stdout=b"dash f\n"),
            Case("-- then --", ["--", "--"], files=files, stdout=b"dashes\n"),
            Case("-- -- a", ["--", "--", "a"], files=files, stdout=b"dashes\nfirst\n"),
            Case("f -c: -c is a file", ["a", "-c"], files=files, stdout=b"first\ndash c\n"),
            Case("options after a file are files", ["a", "-f", "ASCII"], files=files,
                 stdout=b"first\ndash f\n", stderr=missing("ASCII"), status=1),
            Case("- after a file is a file", ["a", "-"], files=files, stdout=b"first\ndash\n"),
            Case("-- -", ["--", "-"], stderr=missing("-"), status=1),
            Case("missing file", ["nope"], stderr=missing("nope"), status=1),
            Case("empty argument is a file operand", [""], stderr=missing(""), status=1),
            Case("empty argument ends parsing", ["", "-x"], stderr=missing("") + missing("-x"), status=1),
            Case("one of several missing", ["a", "nope", "b"], files=files,
                 stdout=b"first\nsecond\n", stderr=missing("nope"), status=1),
            Case("first missing", ["nope", "a"], files=files, stdout=b"first\n",
                 stderr=missing("nope"), status=1),
            Case("all missing", ["x", "y"], stderr=missing("x") + missing("y"), status=1),
            Case("file names are used unchanged", ["./a", "./sub/nope"], files=files,
                 stdout=b"first\n", stderr=missing("./sub/nope"), status=1),
        ])

    def test_problem_in_one_input_does_not_stop_the_run(self):
        files = {"ok": b"fine\n", "bad": b"x\xe9y\n"}
        self.check_cases([
            Case("bad then ok", L2A + ["bad", "ok"], files=files, stdout=b"xfine\n",
                 stderr=lambda e: e.lstrip(b"\n").startswith(b"chset: bad:1:")
                 and e.endswith(b": cannot convert\n"),
                 status=1),
            Case("ok then bad then ok", L2A + ["ok", "bad", "ok"], files=files,
                 stdout=b"fine\nxfine\n", stderr=None, status=1),
            Case("-c: every input converted, the switch made once", L2A + ["-c", "bad", "ok", "bad"],
                 files=files, stdout=b"xy\nfine\nxy\n", status=1),
        ])

    def test_unreadable_file(self):
        if os.geteuid() == 0:
            self.skipTest("root reads every file")
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "secret")
            with open(path, "wb") as f:
                f.write(b"x")
            os.chmod(path, 0)
            result = clitest.run([path])
            self.check_result(result, stderr=diag(path.encode() + b": " + strerror(errno.EACCES)), status=1)

    def test_diagnostic_follows_the_output_before_it(self):
        # Both streams into one file: the converted text of a comes first.
        with tempfile.TemporaryDirectory() as tmp:
            with open(os.path.join(tmp, "a"), "wb") as f:
                f.write(b"text of a")
            with open(os.path.join(tmp, "both"), "wb") as both:
                proc = subprocess.run(["chset", "a", "nope", "a"], executable=clitest.CHSET, cwd=tmp,
                                      stdout=both, stderr=both, env=clitest.fixed_env())
            with open(os.path.join(tmp, "both"), "rb") as f:
                self.assertEqual(f.read(), b"text of a" + missing("nope") + b"text of a")
            self.assertEqual(proc.returncode, 1)


class Unsupported(clitest.CliTestCase):
    def test_unsupported_source(self):
        self.check_cases([
            Case("unknown source", ["-f", "NO-SUCH", "-t", "ASCII"], stdin=b"x",
                 stderr=unsupported_from("NO-SUCH"), status=1),
            Case("unknown source and target", ["-f", "NO-SUCH", "-t", "NOR-THIS"],
                 stderr=unsupported_from("NO-SUCH"), status=1),
            Case("name kept as written", ["-f", "no such"], stderr=unsupported_from("no such"), status=1),
            Case("nothing is read or opened", ["-f", "NO-SUCH", "nope"],
                 stderr=unsupported_from("NO-SUCH"), status=1),
        ])

    @unittest.skipUnless(clitest.encoding_available("UCS-4"), "needs UCS-4 for the probes")
    def test_unsupported_target(self):
        self.check_cases([
            Case("unknown target", ["-f", "ASCII", "-t", "NO-SUCH"], stdin=b"x",
                 stderr=diag("conversion to NO-SUCH unsupported") + TRY, status=1),
            Case("empty target", ["--to-code="],
                 stderr=diag("conversion to  unsupported") + TRY, status=1),
        ])

    def test_try_line_uses_program_name(self):
        result = clitest.run(["-f", "NO-SUCH"], argv0="/opt/bin/chset")
        self.check_result(result, status=1, stderr=(
            b"/opt/bin/chset: conversion from NO-SUCH unsupported\n"
            b"/opt/bin/chset: try '/opt/bin/chset -l' to get the list of supported encodings\n"))


class ProgramName(clitest.CliTestCase):
    def test_prefix_is_taken_from_argv0(self):
        table = [
            ("chset", "chset"),
            ("/usr/local/bin/chset", "/usr/local/bin/chset"),
            ("./chset", "./chset"),
            ("src/.libs/lt-chset", "chset"),
            ("src/.libs/chset", "chset"),
            ("/.libs/lt-x", "x"),
            ("/.libs/x", "x"),
            (".libs/lt-chset", ".libs/lt-chset"),
            ("src/libs/lt-chset", "src/libs/lt-chset"),
            ("src/.libs/lt-", ""),
            ("src/.libs/", ""),
            ("a/.libs/b/lt-c", "a/.libs/b/lt-c"),
            ("", ""),
        ]
        for argv0, name in table:
            with self.subTest(argv0):
                result = clitest.run(["nope"], argv0=argv0)
                self.check_result(result, stderr=name.encode() + b": nope: " + ENOENT + b"\n", status=1)

    def test_no_arguments_at_all(self):
        # Started with an empty argument vector.  Kernels that refuse to pass
        # one on start the program with a single empty argument instead.
        if not clitest.CHSET:
            self.skipTest("CHSET is not set")
        libc = ctypes.CDLL(None, use_errno=True)
        argv = (ctypes.c_char_p * 1)(None)
        envp = (ctypes.c_char_p * 2)(b"LC_ALL=C", None)
        out_r, out_w = os.pipe()
        err_r, err_w = os.pipe()
        in_r, in_w = os.pipe()
        pid = os.fork()
        if pid == 0:
            try:
                os.dup2(in_r, 0)
                os.dup2(out_w, 1)
                os.dup2(err_w, 2)
                libc.execve(clitest.CHSET.encode(), argv, envp)
            finally:
                os._exit(127)
        for fd in (in_r, out_w, err_w):
            os.close(fd)
        os.write(in_w, b"in")
        os.close(in_w)
        with os.fdopen(out_r, "rb") as f:
            out = f.read()
        with os.fdopen(err_r, "rb") as f:
            err = f.read()
        _, wstatus = os.waitpid(pid, 0)
        status = os.waitstatus_to_exitcode(wstatus)
        if err == b"A NULL argv[0] was passed through an exec system call.\n":
            self.assertEqual((out, status), (b"", 1))
        else:
            # argv[0] became "": standard input is converted as usual.
            self.assertEqual((out, err, status), (b"in", b"", 0))


class StandardOutput(clitest.CliTestCase):
    IO_ERROR = diag("I/O error")

    def run_to(self, args, target, stdin=b""):
        if target == "closed":
            return self.run_closed(args, stdin)
        with open(target, "wb") as out:
            return clitest.run(args, stdin=stdin, stdout=out)

    def run_closed(self, args, stdin):
        # Standard output closed in the child before the program starts.
        proc = subprocess.Popen(["chset"] + args, executable=clitest.CHSET, stdin=subprocess.PIPE,
                                stderr=subprocess.PIPE, env=clitest.fixed_env(),
                                preexec_fn=lambda: os.close(1))
        _, err = proc.communicate(stdin)
        return clitest.Result(proc.returncode, b"", err)

    def test_unwritable_standard_output(self):
        if not clitest.CHSET:
            self.skipTest("CHSET is not set")
        big = b"0123456789abcdef" * 100000
        table = [
            # name, arguments, input, fails on /dev/full (where nothing
            # written is nothing lost)
            ("empty input", [], b"", False),
            ("short input", [], b"hello\n", True),
            ("long input", ["-f", "ISO-8859-1", "-t", "UCS-4-INTERNAL"], big, True),
            ("listing", ["-l"], b"", True),
            ("conversion problem too", L2A, b"ab\xe9", True),
        ]
        for target in ("closed", "/dev/full"):
            for name, args, stdin, fails_on_full in table:
                with self.subTest(target=target, case=name):
                    result = self.run_to(args, target, stdin)
                    if target == "/dev/full" and not fails_on_full:
                        self.check_result(result)
                    elif name == "conversion problem too":
                        # The stop at the unconvertible character is
                        # reported first, unless the failed write of "ab"
                        # already ended the input.
                        self.assertRegex(result.stderr, rb"\A(\n?chset: \(stdin\):1:[0-9]+: cannot convert\n)?"
                                                        rb"chset: I/O error\n\Z")
                        self.assertEqual(result.status, 1)
                    else:
                        self.check_result(result, stderr=self.IO_ERROR, status=1)

    def test_failed_write_ends_the_input(self):
        # 100 MB towards /dev/full: the program gives up at the first failed
        # write instead of reading everything.
        if not clitest.CHSET:
            self.skipTest("CHSET is not set")
        with open("/dev/full", "wb") as full:
            proc = subprocess.Popen(["chset", "-f", "ISO-8859-1", "-t", "ISO-8859-1"],
                                    executable=clitest.CHSET, stdin=subprocess.PIPE, stdout=full,
                                    stderr=subprocess.PIPE, env=clitest.fixed_env())
        sent = 0
        block = b"x" * 65536
        try:
            while sent < 100 * 1024 * 1024:
                proc.stdin.write(block)
                sent += len(block)
        except BrokenPipeError:
            pass
        try:
            proc.stdin.close()
        except BrokenPipeError:
            pass
        err = proc.stderr.read()
        proc.stderr.close()
        self.assertEqual((proc.wait(), err), (1, self.IO_ERROR))
        self.assertLess(sent, 100 * 1024 * 1024)


if __name__ == "__main__":
    clitest.main()
