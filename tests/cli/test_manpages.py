"""The manual pages render without warnings and agree with the help text."""
import os
import re
import subprocess
import unittest

DOC = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "doc")
CHSET = os.environ["CHSET"]


def render(page):
    return subprocess.run(["groff", "-ww", "-man", "-Tutf8", os.path.join(DOC, page)],
                          capture_output=True, text=True, env=dict(os.environ, LC_ALL="C.UTF-8"))


class ManPageTest(unittest.TestCase):
    def test_pages_render_cleanly(self):
        for page in ("chset.1", "chset.3"):
            with self.subTest(page=page):
                r = render(page)
                self.assertEqual((r.returncode, r.stderr), (0, ""))

    def test_every_option_of_the_help_is_documented(self):
        help_text = subprocess.run([CHSET, "--help"], capture_output=True, text=True).stdout
        options = set(re.findall(r"(?<![\w-])(--?[a-z][a-z-]*)", help_text))
        self.assertIn("--from-code", options)
        page = re.sub(r"\x08.", "", render("chset.1").stdout).replace("\u2010", "-").replace("\u2212", "-")
        for option in sorted(options):
            with self.subTest(option=option):
                self.assertIn(option, page)


if __name__ == "__main__":
    unittest.main()
