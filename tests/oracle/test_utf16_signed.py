"""Holds UTF-16LE-BOM and UTF-16BE-BOM against ICU's x-UTF-16LE-BOM and
UTF-16BE,version=1: a text of every plane encodes to ICU's bytes, mark
first, and inputs with and without marks decode as ICU decodes them.
Deviation:
  OTHER_MARK  a mark of the other byte order at the start is U+FFFE to the
              library, a character like any other; ICU stops there.
"""
import os
import subprocess
import sys

import icu

DUMP = os.environ["CHSET_DUMP"]
CHSET = os.environ["CHSET"]
FORMS = {"UTF-16LE-BOM": ("x-UTF-16LE-BOM", "utf-16-le"), "UTF-16BE-BOM": ("UTF-16BE,version=1", "utf-16-be")}
failures = []


def fail(what):
    if len(failures) < 20:
        print("FAIL:", what)
    failures.append(what)


text = "".join(chr(c) for c in range(0, 0x110000, 37) if not 0xD800 <= c <= 0xDFFF)
for ours, (theirs, python) in FORMS.items():
    utf32 = text.encode("utf-32-be")
    a = subprocess.run([CHSET, "-f", "UTF-32BE", "-t", ours], input=utf32, capture_output=True).stdout
    b = subprocess.run(["uconv", "-f", "UTF-32BE", "-t", theirs], input=utf32, capture_output=True).stdout
    if a != b or not a.startswith("\ufeff".encode(python)):
        fail("%s: encoding differs from ICU's %s" % (ours, theirs))
    back = subprocess.run([CHSET, "-f", ours, "-t", "UTF-32BE"], input=b, capture_output=True).stdout
    if back != utf32:
        fail("%s: ICU's encoding does not decode back" % ours)
    mark, other = "\ufeff".encode(python), "\ufffe".encode(python)
    for data in [mark + "ab".encode(python), "ab".encode(python), mark + mark + "a".encode(python),
                 "a".encode(python) + mark, other + "a".encode(python), mark + "\U0001F600".encode(python)]:
        complete, units = icu.decode(theirs, data)
        line = subprocess.run([DUMP, "decode", ours], input=data.hex() + "\n", capture_output=True,
                              text=True, check=True).stdout.split()
        got = "".join(chr(int(x, 16)) for x in line[2:])
        if data.startswith(other) and not complete:
            if got[:1] != "\ufffe":
                fail("%s OTHER_MARK: %s" % (ours, line))
            continue
        if (line[0] == "OK") != complete or got != icu.units_to_text(units):
            fail("%s decode %s: library %s, ICU %s %r" % (ours, data[:12].hex(), line[:4], complete, units[:4]))

if failures:
    print("%d failures" % len(failures))
    sys.exit(1)
print("UTF-16LE-BOM and UTF-16BE-BOM agree with ICU")
