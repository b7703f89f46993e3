"""The documentation of the encodings against the list that the program gives.

Every canonical name of `chset -l` has a row in a table of doc/encodings.md
or doc/encodings/*.md whose first column is that name and whose reference
column (headed "reference" or "charmap") says what the mapping was made
from, or that the codec is our own; every such row names an encoding of the
list by its canonical name.  doc/encodings.md gives the number of lines of
`chset -l`, the number of single-byte encodings made from a POSIX charmap,
and in its table of families each family page (or its own section) with
the number of encodings that the page lists.  No conversion is run.
"""

import glob
import os
import re

import clitest

DOC = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "doc"))
OVERVIEW = os.path.join(DOC, "encodings.md")
PAGES = [OVERVIEW] + sorted(glob.glob(os.path.join(DOC, "encodings", "*.md")))

# A table lists encodings when its first column is headed so.
NAME_HEADERS = ("canonical", "encoding")
REFERENCE_HEADERS = ("reference", "charmap")
COUNT = re.compile(r"There are (\d+) encodings \(`chset -l \| wc -l`\)")
CHARMAP_COUNT = re.compile(r"come (\d+) of the single-byte\s+ones")
FAMILY_LINK = re.compile(r"\]\(([^)#]*)(#[^)]*)?\)")


def cells(line):
    return [cell.strip() for cell in line.strip().strip("|").split("|")]


def table_rows(path):
    """(header, cells, line number) for each data row of each table of PATH,
    the header's cells in lower case."""
    header = None
    with open(path, encoding="utf-8") as page:
        for number, line in enumerate(page, 1):
            if not line.startswith("|"):
                header = None
                continue
            row = cells(line)
            if header is None:
                header = [cell.lower() for cell in row]
            elif not all(set(cell) <= set("-: ") for cell in row):
                yield header, row, number


def families():
    """(page, count, line number) for each row of the table of families of
    doc/encodings.md: the page that its link names (the overview itself for
    a link to one of its sections, None for no link) and the count that it
    gives."""
    found = []
    for header, row, number in table_rows(OVERVIEW):
        if header[:2] != ["family", "encodings"]:
            continue
        link = FAMILY_LINK.search(row[2] if len(row) > 2 else "")
        if link is None:
            target = None
        elif link.group(1):
            target = os.path.normpath(os.path.join(DOC, link.group(1)))
        else:
            target = OVERVIEW
        found.append((target, row[1], number))
    return found


def encoding_rows(path):
    """(name, reference, line number) for each row of each table of PATH
    that lists encodings."""
    rows = []
    for header, row, number in table_rows(path):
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

    def test_the_overview_gives_the_single_byte_charmaps(self):
        with open(OVERVIEW, encoding="utf-8") as page:
            counts = CHARMAP_COUNT.findall(page.read())
        single_byte = os.path.join(DOC, "encodings", "single-byte.md")
        charmaps = sum(reference.startswith("Charmap")
                       for _, reference, _ in encoding_rows(single_byte))
        self.assertEqual(counts, [str(charmaps)],
                         "doc/encodings.md must say 'come %d of the single-byte ones' once, "
                         "the rows of encodings/single-byte.md from a charmap" % charmaps)

    def test_the_families_give_their_pages_and_counts(self):
        rows = families()
        self.assertTrue(rows, "doc/encodings.md has no table headed | family | encodings | file |")
        for target, count, number in rows:
            where = "doc/encodings.md:%d" % number
            with self.subTest(where):
                self.assertTrue(target in PAGES, where + " links to no page of encodings "
                                "in its third column")
                listed = len(encoding_rows(target))
                self.assertEqual(count, str(listed), "%s must give %d encodings, the rows of %s"
                                 % (where, listed, os.path.relpath(target, DOC)))
        self.assertEqual(sorted(set(PAGES) - {OVERVIEW}),
                         sorted(target for target, _, _ in rows if target != OVERVIEW),
                         "each family page has one row in the table of families")


if __name__ == "__main__":
    clitest.main()
