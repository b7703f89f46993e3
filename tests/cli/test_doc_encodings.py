"""The documentation of the encodings against the list that the program gives.

Every canonical name of `chset -l` has a row in a table of doc/encodings.md
or doc/encodings/*.md whose first column is that name and whose reference
column (headed "reference" or "charmap") says what the mapping was made
from, or that the codec is our own; every such row names an encoding of the
list by its canonical name; and the count that doc/encodings.md gives is the
number of lines of `chset -l`.  No conversion is run: the list alone.
"""

import glob
import os
import re

import clitest

DOC = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "doc")
OVERVIEW = os.path.join(DOC, "encodings.md")
PAGES = [OVERVIEW] + sorted(glob.glob(os.path.join(DOC, "encodings", "*.md")))

# A table lists encodings when its first column is headed so.
NAME_HEADERS = ("canonical", "encoding")
REFERENCE_HEADERS = ("reference", "charmap")
COUNT = re.compile(r"There are (\d+) encodings \(`chset -l \| wc -l`\)")


def cells(line):
    return [cell.strip() for cell in line.strip().strip("|").split("|")]


def encoding_rows(path):
    """(name, reference, line number) for each row of each table of PATH
    that lists encodings."""
    rows = []
    header = None
    with open(path, encoding="utf-8") as page:
        for number, line in enumerate(page, 1):
            if not line.startswith("|"):
                header = None
                continue
            row = cells(line)
            if header is None:
                header = [cell.lower() for cell in row]
                continue
            if all(set(cell) <= set("-: ") for cell in row):
                continue
            if header[0] not in NAME_HEADERS:
                continue
            column = next((i for i, h in enumerate(header) if h in REFERENCE_HEADERS), None)
            reference = row[column] if column is not None and column < len(row) else ""
            rows.append((row[0].strip("`"), reference, number))
    return rows


class Documentation(clitest.CliTestCase):
    @classmethod
    def setUpClass(cls):
        listing = clitest.run(["-l"])
        assert listing.status == 0, listing.stderr
        cls.lines = listing.stdout.decode("ascii").split("\n")[:-1]
        cls.canonical = [line.split(" ")[0] for line in cls.lines]
        cls.rows = {}
        for path in PAGES:
            where = os.path.relpath(path, os.path.join(DOC, ".."))
            for name, reference, number in encoding_rows(path):
                cls.rows.setdefault(name, []).append((where, number, reference))

    def test_every_encoding_has_a_row_that_names_its_reference(self):
        for name in self.canonical:
            with self.subTest(name):
                rows = self.rows.get(name)
                self.assertTrue(rows, name + " has no row in doc/encodings.md or "
                                "doc/encodings/*.md (a table whose first column is "
                                "'canonical' or 'Encoding')")
                self.assertTrue(any(reference.strip("—- ") for _, _, reference in rows),
                                name + " has no reference in its row at " +
                                ", ".join("%s:%d" % (where, number)
                                          for where, number, _ in rows) +
                                " (a 'reference' or 'Charmap' column)")

    def test_every_row_names_a_listed_encoding(self):
        listed = set(self.canonical)
        for name, rows in sorted(self.rows.items()):
            with self.subTest(name):
                self.assertTrue(name in listed, "the row at %s:%d names %s, which is no "
                                "canonical name of chset -l" % (rows[0][0], rows[0][1], name))

    def test_the_overview_gives_the_count(self):
        with open(OVERVIEW, encoding="utf-8") as page:
            counts = COUNT.findall(page.read())
        self.assertEqual(counts, [str(len(self.lines))],
                         "doc/encodings.md must say 'There are %d encodings "
                         "(`chset -l | wc -l`)' once" % len(self.lines))


if __name__ == "__main__":
    clitest.main()
