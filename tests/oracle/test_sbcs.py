#!/usr/bin/env python3
"""Sweeps every single-byte table against its reference, in both directions.

The encodings, their names and references come from doc/encodings/
single-byte.md.  For each one: all 256 bytes on their own, all valid bytes
in one run (the ASCII fast path and the table loop together), and every code
point of the Basic Multilingual Plane plus probes of every other 256-code-point
block on their own, then all mapped code points in one run.  The references
(Python's codecs, ICU, Perl's Encode, the charmaps of Debian's locales, the
rules of tools/sbcs_reference.py)
are queried now; an encoding whose reference is missing is skipped, loudly.
An encoding defined by a rule is also held against Node's TextDecoder when
Node knows its label.  The charmaps that the documentation gives the table
of an encoding listed from another reference are swept against it as well.

Expected: a character encodes to a byte exactly when the reference maps
both ways; a byte decodes to the character that the reference decodes it
to, both ways or one way (decoded only), but for fillers.  The Windows code
pages are completed by ICU's windows-NNNN tables and held against Node's
TextDecoder too.  Everything else is invalid input (ILSEQ) or an
unconvertible character (ILSEQ).  The bytes decoded only, the fillers and
the deliberate deviations are listed below by encoding; a reference that
gains or loses one fails the test until the lists are brought up to date.
"""
import os
import re
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tools"))
import sbcs_reference  # noqa: E402

DUMP = os.environ.get("CHSET_DUMP")


def byte_ranges(text):
    out = []
    for part in text.split():
        lo, _, hi = part.partition("-")
        out.extend(range(int(lo, 16), int(hi or lo, 16) + 1))
    return out


# Python's codecs encode a character that several bytes decode to through
# the last of them; the lowest round-trips here (as in ICU's tables of the
# same code pages): bytes that round-trip although the reference encodes
# their character to another byte.
ROUND_TRIP_INSTEAD = {
    "MACARABIC": byte_ranges("20-24 26-2B 2D-2F 3A 3C-3E 5B-5F 7B-7D"),
    "MACFARSI": byte_ranges("20-24 26-2B 2D-2F 3A 3C-3E 5B-5F 7B-7D"),
    "CP1006": [0xB1],
    "IBM875": [0x3F],
}

# Bytes decoded one way: the reference decodes them to a character that
# another byte (or none) stands for when it is written.  They decode here
# too, and their characters encode to the round-trip byte.
DECODE_ONLY = {
    "MACARABIC": byte_ranges("A0-A4 A6-AB AD-AF BA BC-BE DB-DF FB-FD"),
    "MACFARSI": byte_ranges("A0-A4 A6-AB AD-AF BA BC-BE DB-DF FB-FD"),
    "CP1006": [0xB2],
    "IBM874": byte_ranges("A0 DB-DE"),
    "IBM1250": [0x80],
    "IBM1051": byte_ranges("A9 AF F6"),
    "IBM1133": [0xDF],
    "IBM838": byte_ranges("51 CA E1 FD FE"),
    "IBM1160": byte_ranges("51 CA E1 FD"),
    # Armenian punctuation that the charmap gives the ASCII characters of
    # its look, and the right-to-left controls, space and punctuation of
    # ISIRI 3342, which stand for the ASCII ones.
    "ARMSCII-8": byte_ranges("A4 A5 A9 AB AC"),
    "ISIRI-3342": byte_ranges("80-99 9B-A0 A3 A6 A8 A9 AB AD AF BA BC-BE E2-E5 E8 EA EB FF"),
    # The Thai tone marks that the charmap reads a second time, "irreversible".
    "IBM1161": byte_ranges("A0 DB-DD"),
}

# Bytes that the reference decodes one way to the filler U+001A (the
# substitute control): no character, invalid here.
FILLER = 0x1A
FILLERS = {"IBM875": byte_ranges("DC E1 EC ED FC FD"), "ISIRI-3342": [0x9A]}

# The Windows code pages take, for the bytes that Python leaves undefined,
# the round-trip mappings of ICU's windows-NNNN tables: the C1 controls of
# 0x80-0x9F, and these above 0x9F.  Node's TextDecoder must agree with the
# result, but for its own faults listed in NODE_FAULTS.
WINDOWS_ABOVE_9F = {
    "CP1253": {0xAA: 0x00AA},
    "CP874": {b: 0xF8C1 + k for k, b in enumerate(byte_ranges("DB-DE FC-FF"))},
}
WINDOWS_LABELS = {f"CP{n}": f"windows-{n}"
                  for n in (1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258, 874)}

# Node's TextDecoder('windows-1252') decodes these bytes as ISO-8859-1 does.
NODE_FAULTS = {"CP1252": byte_ranges("80 82-8C 8E 91-9C 9E 9F")}

# Other references of an encoding, and the bytes that they decode beyond its
# table (fillers aside): differences between tables, not followed.
OTHER_REFERENCES = {
    "HP-ROMAN8": ("perl", "hp-roman8", {0xFF: 0x00FF}),
    "TIS-620": ("perl", "iso-8859-11", {0xA0: 0x00A0}),
    "CP864": ("icu", "ibm-864_X110-1999", {0x9F: 0x200B}),
}

# Encodings whose reference has one-way mappings (a byte decoding to a
# character that encodes elsewhere or not at all, or a character encoding to
# a byte that decodes to something else).
ONE_WAY = {"MACARABIC", "MACFARSI", "CP1006", "IBM875", "IBM874", "IBM1250", "IBM1051",
           "IBM1133", "IBM838", "IBM1160", "IBM4517", "ARMSCII-8", "ISIRI-3342",
           "IBM1161"}


# Encodings whose reference decodes some bytes to a sequence of characters;
# those bytes are invalid here, one byte being one character.
SEQUENCES = {"MACHEBREW", "MACTHAI"}


def read_doc():
    path = os.path.join(ROOT, "doc", "encodings", "single-byte.md")
    rows = []
    with open(path) as f:
        for line in f:
            m = re.match(r"\| (\S+) \|([^|]*)\| (\w+) \| (Python|ICU|Perl|Rule|Charmap) `([^`]+)`"
                         r"(?: \+ ICU `([^`]+)`)? \|", line)
            if m:
                names = [m.group(1)] + m.group(2).split()
                rows.append((names, m.group(4).lower(), m.group(5), m.group(6)))
            # A charmap with the table of an encoding of ours, held to it too.
            m = re.match(r"\| (\S+) \| (\S+) \| the same table", line)
            if m:
                rows.append(([m.group(2)], "charmap", m.group(1), None))
    return rows


def listed(what, name, got, want):
    if sorted(got) != sorted(want):
        raise AssertionError(f"{name}: {what} of the reference are now "
                             f"{' '.join(f'{b:02X}' for b in sorted(got)) or 'none'}, listed "
                             f"{' '.join(f'{b:02X}' for b in sorted(want)) or 'none'}; update the lists")


def completion(name, decode, rev, label):
    """The round-trip mappings of ICU's table LABEL for the bytes that DECODE
    leaves undefined, held to the C1 rule and WINDOWS_ABOVE_9F."""
    other_decode, other_encode, _ = sbcs_reference.table("icu", label)
    added = {b: c for b, c in enumerate(other_decode)
             if decode[b] is None and c is not None and other_encode.get(c) == b and c not in rev}
    for b in range(0x80, 0xA0):
        if decode[b] is None and added.get(b) != b:
            raise AssertionError(f"{name}: ICU's {label} does not decode 0x{b:02X} to U+{b:04X}")
    above = {b: c for b, c in added.items() if b >= 0xA0}
    if above != WINDOWS_ABOVE_9F.get(name, {}):
        raise AssertionError(f"{name}: ICU's {label} now adds {above} above 0x9F; "
                             "update WINDOWS_ABOVE_9F")
    return added


def expected_tables(name, decode, encode, label):
    """{byte: cp} that the library must decode and {cp: byte} it must encode."""
    one_way = (any(c is not None and encode.get(c) != b for b, c in enumerate(decode))
               or any(decode[b] != c for c, b in encode.items()))
    if one_way != (name in ONE_WAY):
        raise AssertionError(f"{name}: one-way mappings of the reference "
                             f"{'appeared' if one_way else 'vanished'}; update ONE_WAY")
    rev = {c: b for c, b in encode.items() if decode[b] == c}
    for b in ROUND_TRIP_INSTEAD.get(name, ()):
        c = decode[b]
        if c is None or rev.get(c) in (None, b):
            raise AssertionError(f"{name}: the round trip of byte 0x{b:02X} no longer differs")
        rev[c] = b
    table = {b: c for b, c in enumerate(decode) if c is not None}
    if label:
        added = completion(name, decode, rev, label)
        table.update(added)
        rev.update({c: b for b, c in added.items()})
    fillers = [b for b, c in table.items() if c == FILLER and rev.get(c) != b]
    listed("bytes decoded one way to the filler", name, fillers, FILLERS.get(name, []))
    for b in fillers:
        del table[b]
    listed("bytes decoded only", name, [b for b, c in table.items() if rev.get(c) != b],
           DECODE_ONLY.get(name, []))
    if any(table.get(b) != c for c, b in rev.items()):
        raise AssertionError(f"{name}: a character encodes to a byte that decodes otherwise")
    return table, rev


def against_other_reference(name, table):
    """The bytes that the other reference of NAME decodes beyond TABLE, held
    to OTHER_REFERENCES."""
    kind, ref, beyond = OTHER_REFERENCES[name]
    if not sbcs_reference.available(kind, ref):
        print(f"test_sbcs: SKIPPED, {kind} '{ref}' is missing on this machine", file=sys.stderr)
        return []
    decode = sbcs_reference.table(kind, ref)[0]
    got = {b: c for b, c in enumerate(decode) if c is not None and c != FILLER and b not in table}
    if got != beyond:
        return [f"{kind} '{ref}' now decodes beyond the table: "
                + " ".join(f"{b:02X}>U+{c:04X}" for b, c in sorted(got.items()))
                + "; update OTHER_REFERENCES"]
    return []


def against_node_windows(name, table):
    """Node's TextDecoder against the table of a Windows code page."""
    label = WINDOWS_LABELS[name]
    node = sbcs_reference.node_decoder(label)
    if node is None:
        print(f"test_sbcs: SKIPPED, Node's TextDecoder does not know '{label}'", file=sys.stderr)
        return []
    faults = [b for b in range(256)
              if node[b] != ((table[b],) if b in table else None)]
    known = NODE_FAULTS.get(name, [])
    for b in known:
        if node[b] != (b,):
            raise AssertionError(f"{name}: Node's fault at 0x{b:02X} is gone; update NODE_FAULTS")
    return [f"Node's TextDecoder('{label}') differs at 0x{b:02X}: {node[b]}"
            for b in faults if b not in known]


def run_dump(direction, name, lines):
    r = subprocess.run([DUMP, direction, name], input="\n".join(lines) + "\n",
                       capture_output=True, text=True)
    if r.returncode != 0:
        raise AssertionError(f"chset_dump {direction} {name}: {r.stderr.strip()}")
    out = r.stdout.splitlines()
    if len(out) != len(lines):
        raise AssertionError(f"chset_dump {direction} {name}: {len(out)} lines for {len(lines)}")
    return out


def probes():
    """Every BMP scalar value, and three code points of every later block."""
    cps = [c for c in range(0x10000) if not 0xD800 <= c <= 0xDFFF]
    for block in range(0x100, 0x1100):
        cps += [block << 8, (block << 8) | 0x41, (block << 8) | 0xFF]
    return cps


PROBES = probes()


def against_node(label, decode):
    """Node's TextDecoder against a rule's decoding, when Node knows LABEL."""
    node = sbcs_reference.node_decoder(label)
    if node is None:
        print(f"test_sbcs: Node's TextDecoder does not know '{label}'; "
              "its rule is checked alone", file=sys.stderr)
        return []
    return [f"rule and Node's TextDecoder differ at 0x{b:02X}" for b in range(256)
            if node[b] != ((decode[b],) if decode[b] is not None else None)]


def check(row):
    try:
        return sweep(row)
    except (AssertionError, OSError) as e:
        return row[0][0], [str(e)]


def sweep(row):
    names, kind, ref, label = row
    name = names[0]
    if not sbcs_reference.available(kind, ref):
        return name, None
    decode, encode, sequences = sbcs_reference.table(kind, ref)
    if kind == "rule":
        failures = against_node(ref, decode)
        if failures:
            return name, failures
    if bool(sequences) != (name in SEQUENCES):
        raise AssertionError(f"{name}: bytes decoded to sequences "
                             f"{'appeared' if sequences else 'vanished'}; update SEQUENCES")
    table, rev = expected_tables(name, decode, encode, label)
    failures = against_node_windows(name, table) if name in WINDOWS_LABELS else []
    if name in OTHER_REFERENCES:
        failures += against_other_reference(name, table)

    # Decoding: each byte alone, then all valid bytes as one run.
    lines = [f"{b:02X}" for b in range(256)]
    valid = sorted(table)
    lines.append("".join(f"{b:02X}" for b in valid))
    got = run_dump("decode", name, lines)
    for b in range(256):
        want = f"OK 1 {table[b]:04X}" if b in table else "ILSEQ 0"
        if got[b] != want:
            failures.append(f"decode 0x{b:02X}: got '{got[b]}', want '{want}'")
    want = f"OK {len(valid)}" + "".join(f" {table[b]:04X}" for b in valid)
    if got[256] != want:
        failures.append("decode of all valid bytes in one run differs")

    # Encoding: every probe alone, then all mapped characters as one run.
    chars = sorted(rev)
    cps = sorted(set(PROBES) | set(chars) | set(encode))
    lines = [f"{c:X}" for c in cps] + [" ".join(f"{c:X}" for c in chars)]
    got = run_dump("encode", name, lines)
    for c, line in zip(cps, got):
        want = f"OK 1 {rev[c]:02X}" if c in rev else "ILSEQ 0"
        if line != want:
            failures.append(f"encode U+{c:04X}: got '{line}', want '{want}'")
    want = f"OK {len(chars)} " + "".join(f"{rev[c]:02X}" for c in chars)
    if got[-1] != want:
        failures.append("encode of all mapped characters in one run differs")
    return name, failures


def main():
    if not DUMP:
        print("test_sbcs: CHSET_DUMP is not set", file=sys.stderr)
        return 2
    rows = read_doc()
    if len(rows) < 100:
        print("test_sbcs: the encoding table of the documentation was not read", file=sys.stderr)
        return 1
    bad = 0
    skipped = []
    with ThreadPoolExecutor(max_workers=4) as pool:
        for name, failures in pool.map(check, rows):
            if failures is None:
                skipped.append(name)
                continue
            for f in failures[:20]:
                print(f"{name}: {f}")
            if failures:
                bad += 1
    if skipped:
        print(f"test_sbcs: SKIPPED, reference missing on this machine: {' '.join(skipped)}",
              file=sys.stderr)
    print(f"test_sbcs: {len(rows) - len(skipped) - bad} sweeps agree, {bad} differ, "
          f"{len(skipped)} skipped")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
