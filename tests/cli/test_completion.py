"""Bash completion offers the names of `chset -l` after -f and -t, as the
completion function computes them and as a user sees them in a real
interactive bash driven through a pseudo-terminal."""
import os
import pty
import select
import shutil
import subprocess
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "completion", "chset.bash")
CHSET = os.environ["CHSET"]


def complete(*words):
    line = " ".join(words)
    program = f"""
source {SCRIPT!r}
COMP_WORDS=({" ".join(repr(w) for w in words)})
COMP_CWORD={len(words) - 1}
COMP_LINE={line!r}
_chset
printf '%s\\n' "${{COMPREPLY[@]}}"
"""
    r = subprocess.run(["bash", "-c", program], capture_output=True, text=True, check=True)
    return r.stdout.split()


class CompletionTest(unittest.TestCase):
    def test_encoding_names_after_encoding_options(self):
        for words in ([CHSET, "-f", "ISO-8859-"], [CHSET, "--to", "ISO-8859-"],
                      [CHSET, "-f", "iso-8859-"], [CHSET, "--from-code", "=", "iso-8859-"]):
            with self.subTest(words=words):
                self.assertIn("ISO-8859-1", complete(*words))
        self.assertIn("--from-code=ISO-8859-1", complete(CHSET, "--from-code=ISO-8859-"))
        self.assertIn("ISO-8859-1", complete(CHSET, "--from-code", "="))

    def test_suffixes_after_a_target_name(self):
        self.assertEqual(complete(CHSET, "-t", "ASCII//"),
                         ["ASCII//TRANSLIT", "ASCII//IGNORE", "ASCII//TRANSLIT//IGNORE"])
        self.assertEqual(complete(CHSET, "--to-code", "=", "ascii//i"), ["ascii//IGNORE"])
        self.assertEqual(complete(CHSET, "-f", "ASCII//"), [])

    def test_options(self):
        self.assertIn("--silent", complete(CHSET, "--s"))
        self.assertEqual(complete(CHSET, "--de"), ["--detect"])
        self.assertIn("--output=", complete(CHSET, "--o"))

    def test_auto_source_and_output_file(self):
        self.assertEqual(complete(CHSET, "-f", "au"), ["AUTO"])
        self.assertEqual(complete(CHSET, "--from-code=Au"), ["--from-code=AUTO"])
        self.assertNotIn("AUTO", complete(CHSET, "-t", "A"))
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "notes.txt")
            open(path, "w").close()
            self.assertEqual(complete(CHSET, "-o", os.path.join(tmp, "no")), [path])
            self.assertEqual(complete(CHSET, "--output=" + os.path.join(tmp, "no")),
                             ["--output=" + path])


def render(output):
    """The last line a dumb terminal shows after OUTPUT: backspaces move back,
    bells are silent."""
    line, col = [], 0
    for ch in output.decode("utf-8", "replace"):
        if ch in "\r\n":
            if ch == "\n":
                line = []
            col = 0
        elif ch == "\b":
            col = max(col - 1, 0)
        elif ch == "\a":
            pass
        else:
            if col < len(line):
                line[col] = ch
            else:
                line.append(ch)
            col += 1
    return "".join(line)


class InteractiveBash:
    """A bash reading from a pseudo-terminal, with the completion loaded and
    `chset` on its PATH."""

    def __init__(self):
        self.home = tempfile.mkdtemp()
        os.symlink(CHSET, os.path.join(self.home, "chset"))
        env = {"PATH": self.home + ":/usr/bin:/bin", "TERM": "dumb", "PS1": "$ ",
               "HOME": self.home, "INPUTRC": "/dev/null", "LC_ALL": "C"}
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.execve(shutil.which("bash"), ["bash", "--norc", "--noprofile", "-i"], env)
        self.read()
        self.type(f"source {SCRIPT!r}\n")

    def read(self, quiet=0.5):
        out = b""
        while select.select([self.fd], [], [], quiet)[0]:
            try:
                chunk = os.read(self.fd, 4096)
            except OSError:
                break
            if not chunk:
                break
            out += chunk
        return out

    def type(self, keys):
        os.write(self.fd, keys.encode())
        return self.read()

    def line_after(self, keys):
        """The command line as it stands after KEYS, which is then abandoned."""
        shown = render(self.type(keys))
        self.type("\x03")
        return shown

    def close(self):
        os.write(self.fd, b"exit\n")
        os.waitpid(self.pid, 0)
        os.close(self.fd)
        shutil.rmtree(self.home)


class InteractiveCompletionTest(unittest.TestCase):
    def test_what_a_user_sees(self):
        bash = InteractiveBash()
        try:
            for keys, line in [
                # The long form stops at its `=` without a space, then takes a name.
                ("chset --fr\tX", "chset --from-code=X"),
                ("chset --to-code=iso-8859-15\t", "chset --to-code=ISO-8859-15 "),
                ("chset --fr\tiso-8859-15\t", "chset --from-code=ISO-8859-15 "),
                ("chset -f iso-8859-15\t", "chset -f ISO-8859-15 "),
                ("chset -t ascii//i\t", "chset -t ascii//IGNORE "),
                ("chset --to-code=ASCII//I\t", "chset --to-code=ASCII//IGNORE "),
            ]:
                with self.subTest(keys=keys):
                    self.assertEqual(bash.line_after(keys).removeprefix("$ "), line)
        finally:
            bash.close()


if __name__ == "__main__":
    unittest.main()
