"""The transliteration table is what its references give today: the
generator, run again into a scratch file, writes the committed table."""
import os
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
COMMITTED = os.path.join(ROOT, "libchset", "tables", "translit.cpp")


def body(path):
    with open(path) as f:
        return f.read().split("\n", 1)[1]  # the first line names the sources' versions


class TranslitTableTest(unittest.TestCase):
    def test_table_matches_its_references(self):
        with tempfile.TemporaryDirectory() as tmp:
            fresh = os.path.join(tmp, "translit.cpp")
            subprocess.run([sys.executable, os.path.join(ROOT, "tools", "gen_translit.py"), fresh],
                           check=True, stdout=subprocess.DEVNULL)
            self.assertEqual(body(fresh), body(COMMITTED))


if __name__ == "__main__":
    unittest.main()
