"""Sweeps the Chinese encodings against their references, in both directions.

Decoding: every byte, every pair behind every lead byte (and for the three
editions of GB18030 every four-byte code of the BMP and samples of the
supplementary range),
each from the initial state; the library's status, stop offset and
characters must be those the reference gives (a reference error for a cut
off sequence is EINVAL, any other ILSEQ at the same offset).
Encoding: every scalar value above U+007F on its own (for the 7-bit forms
from U+0000).  Deviations from a reference are named in upper case where
they are applied, and described under the same names in
doc/encodings/chinese.md.
"""
import concurrent.futures
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from icu_converter import Icu  # noqa: E402
from node_text_decoder import decode_all  # noqa: E402

DUMP = os.environ["CHSET_DUMP"]


class Python:
    def __init__(self, name):
        self.name = name

    def decode(self, b):
        """("OK", len, text) or ("ERR", offset)."""
        try:
            return ("OK", len(b), b.decode(self.name))
        except UnicodeDecodeError as e:
            return ("ERR", e.start)

    def encode(self, s):
        try:
            return s.encode(self.name)
        except UnicodeEncodeError:
            return None


class IcuRef:
    def __init__(self, name):
        self.c = Icu(name)

    def decode(self, b):
        s = self.c.decode(b)
        if s is not None:
            return ("OK", len(b), s)
        cut = len(b) - 1
        while cut > 0 and self.c.decode(b[:cut]) is None:
            cut -= 1
        # SS2_WITH_ITS_CHARACTER: the library reports a bad character behind
        # a single shift at the shift, which belongs to it; the reference
        # after it.
        if cut >= 2 and b[cut - 2:cut] == b"\x1bN":
            cut -= 2
        return ("ERR", cut)

    def encode(self, s):
        return self.c.encode(s)


class NodeRef:
    """Node's TextDecoder, which only decodes: each input and the beginnings
    of it are decoded in one run of Node, when the sweep names its inputs."""

    def __init__(self, label, inputs):
        todo = sorted({b[:k] for b in inputs for k in range(len(b) + 1)})
        self.cache = dict(zip(todo, decode_all(label, todo)))

    def decode(self, b):
        s = self.cache[b]
        if s is not None:
            return ("OK", len(b), s)
        cut = len(b) - 1
        while cut > 0 and self.cache[b[:cut]] is None:
            cut -= 1
        return ("ERR", cut)


def run_dump(mode, enc, lines):
    p = subprocess.run([DUMP, mode, enc], input="\n".join(lines) + "\n", capture_output=True,
                       text=True, check=True)
    out = p.stdout.splitlines()
    assert len(out) == len(lines), (enc, mode, len(out), len(lines))
    return out


def expect_decode(ref, b, is_prefix):
    """A reference error is EINVAL when what is left is the beginning of a
    valid sequence (is_prefix), ILSEQ otherwise."""
    r = ref.decode(b)
    if r[0] == "OK":
        return " ".join(["OK", str(r[1])] + [f"{ord(c):04X}" for c in r[2]])
    before = ref.decode(b[:r[1]])[2]
    return " ".join([f"{'EINVAL' if is_prefix(b, r[1]) else 'ILSEQ'}", str(r[1])]
                    + [f"{ord(c):04X}" for c in before])


def sweep_decode(enc, ref, inputs, deviations, failures, prefixes=None):
    if prefixes is None:
        prefixes = SYNTAX_PREFIXES[enc]
    if isinstance(prefixes, set):
        is_prefix = lambda b, off, p=prefixes: b[off:] in p  # noqa: E731
    else:
        is_prefix = prefixes
    lines = [b.hex().upper() for b in inputs]
    got = run_dump("decode", enc, lines)
    for b, g in zip(inputs, got):
        want = deviations.get(b) or expect_decode(ref, b, is_prefix)
        if g != want:
            failures.append(f"{enc} decode {b.hex()}: got {g!r}, want {want!r}")
        elif b in deviations and expect_decode(ref, b, is_prefix) == want:
            # A listed deviation that the reference no longer has.
            failures.append(f"{enc} decode {b.hex()}: the reference agrees now, {want!r}")


def span(first, last):
    return range(first, last + 1)


LEAD_81_FE = {bytes([b]) for b in span(0x81, 0xFE)}
# The beginnings of the well-formed sequences, mapped or not: a decoder
# waits for the rest of one of these at the end of the input, since the
# whole sequence is one unit wherever the input is cut.
SYNTAX_PREFIXES = {
    "GB2312": {bytes([b]) for b in span(0xA1, 0xFE)},
    "GBK": LEAD_81_FE, "CP936": LEAD_81_FE, "BIG5": LEAD_81_FE, "CP950": LEAD_81_FE,
    "BIG5-HKSCS": LEAD_81_FE,
    "GB18030": LEAD_81_FE | {bytes([a, b]) for a in span(0x81, 0xFE) for b in span(0x30, 0x39)}
    | {bytes([a, b, c]) for a in span(0x81, 0xFE) for b in span(0x30, 0x39) for c in span(0x81, 0xFE)},
    "EUC-TW": {bytes([b]) for b in span(0xA1, 0xFE)} | {b"\x8e"} | {bytes([0x8E, p]) for p in span(0xA1, 0xB0)}
    | {bytes([0x8E, p, x]) for p in span(0xA1, 0xB0) for x in span(0xA1, 0xFE)},
}
SYNTAX_PREFIXES["GB18030-2005"] = SYNTAX_PREFIXES["GB18030-2000"] = SYNTAX_PREFIXES["GB18030"]


def sweep_encode(enc, ref, cps, deviations, failures):
    got = run_dump("encode", enc, [f"{cp:X}" for cp in cps])
    def expect(cp):
        b = ref.encode(chr(cp))
        # IGNORABLES_DROPPED: ICU writes nothing for default-ignorable
        # code points; the library reports them as unconvertible.
        return f"OK 1 {b.hex().upper()}" if b else "ILSEQ 0"

    for cp, g in zip(cps, got):
        want = deviations[cp] if cp in deviations else expect(cp)
        if g != want:
            failures.append(f"{enc} encode U+{cp:04X}: got {g!r}, want {want!r}")
        elif cp in deviations and ref is not None and expect(cp) == want:
            # A listed deviation that the reference no longer has.
            failures.append(f"{enc} encode U+{cp:04X}: the reference agrees now, {want!r}")


SCALARS = [cp for cp in range(0x80, 0x110000) if not 0xD800 <= cp < 0xE000]


def pairs(leads):
    return [bytes([l, t]) for l in leads for t in range(256)]


def gb18030_four_byte():
    out = []
    for lin in range(39420 + 10):
        b4 = lin % 10
        b3 = lin // 10 % 126
        b2 = lin // 1260 % 10
        b1 = lin // 12600
        out.append(bytes([0x81 + b1, 0x30 + b2, 0x81 + b3, 0x30 + b4]))
    for cp in list(range(0x10000, 0x110000, 997)) + [0x10FFFF]:
        lin = 189000 + cp - 0x10000
        out.append(bytes([0x81 + lin // 12600, 0x30 + lin // 1260 % 10, 0x81 + lin // 10 % 126,
                          0x30 + lin % 10]))
    out += [bytes.fromhex(h) for h in (
        "E3329A36", "FE39FE39", "84318130", "8F39FE39", "8130", "813081", "81308130",
        "8130FF30", "81307F30", "813081FF", "81308141")]
    return out


ISO2022CN_COMPLETIONS = [bytes([x]) for x in range(256)] + [b"$)A", b")A", b"!!"]


def iso2022cn_prefix(ref, b, off):
    """Whether B from OFF is a cut off escape sequence or character: a pair
    or a single shift and its character wait for the rest also where no
    character begins so; an escape sequence when some completion makes it
    valid."""
    rest = b[off:]
    if len(rest) > 3 or (len(rest) > 1 and rest[0] != 0x1B):
        return False
    if len(rest) == 1 and 0x21 <= rest[0] <= 0x7E and b"\x0e" in b:
        return True
    if len(rest) == 3 and rest[:2] == b"\x1bN" and 0x21 <= rest[2] <= 0x7E and b"\x1b$*H" in b:
        return True
    return any(ref.decode(b + c)[0] == "OK" for c in ISO2022CN_COMPLETIONS)


def iso2022cn_decode_deviations(finals):
    """GB2312_A3A7: GB 2312 0x2327 is U+FF07 as in GB2312 (the reference
    has U+00B4 here only).  CONTROLS_IN_SO: C0 controls, space and delete
    are themselves while shifted out, SI shifts in and ESC begins an escape
    sequence (the reference rejects them there)."""
    dev = {b"\x1b$)A\x0e\x23\x27\x0f": "OK 8 FF07"}
    for f in finals:
        head = b"\x1b$)" + bytes([f]) + b"\x0e"
        for x in list(range(0x21)) + [0x7F]:
            if x in (0x0A, 0x0D, 0x0E):  # a line end, or SO again as in the reference
                continue
            want = "OK 6" if x == 0x0F else "EINVAL 5" if x == 0x1B else f"OK 6 {x:04X}"
            dev[head + bytes([x])] = want
    # SS2_WITH_ITS_CHARACTER: a single shift without its character is
    # invalid, or cut off at the end; the reference drops it.
    for x in (0x0A, 0x0D, 0x0F):
        dev[b"\x1b$*H\x1bN" + bytes([x])] = "ILSEQ 4"
    dev[b"\x1b$*H\x1bN\x1b"] = "ILSEQ 4"
    dev[b"\x1b$*H\x1bN"] = "EINVAL 4"
    return dev


def planes_3_to_7(dev, enc_dev):
    """PLANES_3_TO_7: ISO-2022-CN-EXT reaches CNS 11643 planes 3..7 through
    G3 (ESC $ + I..M) and SS3 (ESC O), with the planes of EUC-TW; the
    reference has no characters there.  Returns the inputs and fills the
    expectations from ICU's EUC-TW."""
    euc = IcuRef("EUC-TW")
    inputs = []
    for plane in range(3, 8):
        head = b"\x1b$+" + bytes([ord("I") + plane - 3]) + b"\x1bO"
        for r in range(0x21, 0x7F):
            for c in range(0x21, 0x7F):
                b = head + bytes([r, c])
                e = euc.decode(bytes([0x8E, 0xA0 + plane, r | 0x80, c | 0x80]))
                dev[b] = f"OK 8 {ord(e[2]):04X}" if e[0] == "OK" else "ILSEQ 4"
                inputs.append(b)
    icu = Icu("ISO-2022-CN-EXT")
    for cp in SCALARS:
        if icu.encode(chr(cp)) is None:
            e = euc.encode(chr(cp))
            if e and len(e) == 4 and 0xA3 <= e[1] <= 0xA7:
                g3 = b"\x1b$+" + bytes([ord("I") + e[1] - 0xA3]) + b"\x1bO"
                enc_dev[cp] = f"OK 1 {(g3 + bytes([e[2] & 0x7F, e[3] & 0x7F])).hex().upper()}"
    return inputs


# GB2312_A3A7 in the other direction.
ISO2022CN_ENCODE_DEVIATIONS = {0xFF07: "OK 1 1B2429410E23270F", 0x00B4: "ILSEQ 0"}


SINGLE = [bytes([b]) for b in range(256)]


def check_double_byte(enc):
    """The stateless encodings with a Python reference."""
    ref = Python(PYTHON_NAMES[enc])
    failures = []
    inputs = SINGLE + pairs(range(0x80, 0x100))
    if enc.startswith("GB18030"):
        inputs += gb18030_four_byte()
    dec_dev, enc_dev = cp950_user_defined() if enc == "CP950" else ({}, {})
    sweep_decode(enc, ref, inputs, dec_dev, failures)
    sweep_encode(enc, ref, SCALARS, enc_dev, failures)
    if enc == "BIG5-HKSCS":
        # The codes of a base letter and a combining mark, and the letters
        # before other characters.
        texts = [[b, m] for b in (0xCA, 0xEA) for m in (0x300, 0x301, 0x304, 0x30C, 0x41, 0xCA)]
        texts += [[0x41, b, m, 0x4E11] for b in (0xCA, 0xEA) for m in (0x304, 0x30C)]
        got = run_dump("encode", enc, [" ".join(f"{c:X}" for c in t) for t in texts])
        for t, g in zip(texts, got):
            s = "".join(map(chr, t))
            try:
                want = f"OK {len(t)} {s.encode(ref.name).hex().upper()}"
            except UnicodeEncodeError as e:
                want = f"ILSEQ {e.start} {s[:e.start].encode(ref.name).hex().upper()}".rstrip()
            if g != want:
                failures.append(f"{enc} encode {t}: got {g!r}, want {want!r}")
    return failures


def cp950_user_defined():
    """CP950_USER_DEFINED: the user-defined areas (leads 0x81..0xA0 and
    0xFA..0xFE, C6A1..C8FE) are read and written as the Private Use Area, as
    ICU's windows-950-2000 has them; Python leaves them unmapped, but for
    the ETEN kana and symbols it reads at C6A1..C7FC, which CP950 then
    cannot write.  Returns the expectations for decoding and encoding."""
    icu, py = Icu("windows-950-2000"), Python("cp950")
    dec, enc = {}, {}
    for b in pairs(range(0x81, 0xFF)):
        u = icu.decode(b)
        if u is not None and len(u) == 1 and 0xE000 <= ord(u) <= 0xF8FF:
            dec[b] = f"OK 2 {ord(u):04X}"
            enc[ord(u)] = f"OK 1 {b.hex().upper()}"
            old = py.decode(b)
            if old[0] == "OK" and py.encode(old[2]) == b:
                enc[ord(old[2])] = "ILSEQ 0"
    return dec, enc


# Where CP950 follows Python's cp950 and not windows-950-2000 outside the
# user-defined areas:
# CP950_BYTES_80_FF: 0x80 and 0xFF are invalid (ICU: U+0080 and U+F8F8).
# CP950_ONE_WAY: characters written to the code of a similar one, as
# Python's cp950 does (ICU: unconvertible).
CP950_ONE_WAY = {0x00A2: "A246", 0x00A3: "A247", 0x00A5: "A244", 0x2022: "A145",
                 0x203E: "A1C2", 0x223C: "A1E3", 0x2609: "A1F3", 0x2641: "A1F2",
                 0xFF64: "A14E"}
# CP950_BOX_DRAWING: the four box drawing characters at two codes each are
# written with the first (ICU: the one in row F9).
CP950_BOX_DRAWING = {0x2550: "A2A4", 0x255E: "A2A5", 0x2561: "A2A7", 0x256A: "A2A6"}


def check_cp950_windows(_):
    """CP950 against windows-950-2000 over every byte, pair and scalar value."""
    failures = []
    icu = IcuRef("windows-950-2000")
    dec_dev = {b"\x80": "ILSEQ 0", b"\xff": "ILSEQ 0"}
    dec_dev.update({bytes([x, t]): "ILSEQ 0" for x in (0x80, 0xFF) for t in range(256)})
    enc_dev = {0x80: "ILSEQ 0", 0xF8F8: "ILSEQ 0"}
    for table in (CP950_ONE_WAY, CP950_BOX_DRAWING):
        enc_dev.update({cp: f"OK 1 {code}" for cp, code in table.items()})
    sweep_decode("CP950", icu, SINGLE + pairs(range(0x80, 0x100)), dec_dev, failures)
    sweep_encode("CP950", icu, SCALARS, enc_dev, failures)
    return failures


PYTHON_NAMES = {"GB2312": "gb2312", "GBK": "gbk", "GB18030-2000": "gb18030", "BIG5": "big5",
                "CP950": "cp950", "BIG5-HKSCS": "big5hkscs"}


def gb18030_inputs():
    return SINGLE + pairs(range(0x80, 0x100)) + gb18030_four_byte()


def check_gb18030_2005(_):
    """The 2005 edition against ICU 72, whose gb18030 converter it is."""
    failures = []
    icu = IcuRef("gb18030")
    sweep_decode("GB18030-2005", icu, gb18030_inputs(), {}, failures)
    sweep_encode("GB18030-2005", icu, SCALARS, {}, failures)
    return failures


GB18030_VERTICAL_AND_IDEOGRAPHS = set(range(0xFE10, 0xFE1A)) | set(range(0x9FB4, 0x9FBC))
GB18030_SEVERAL_CODES = GB18030_VERTICAL_AND_IDEOGRAPHS | {0x20AC, 0x3000}
GB18030_UNREAD = set(range(0xE78D, 0xE797)) | {0xE81E, 0xE826, 0xE82B, 0xE82C, 0xE832, 0xE843,
                                               0xE854, 0xE864, 0xE5E5}


def check_gb18030(_):
    """The 2022 edition: decoding against Node's TextDecoder; encoding against
    the inverse of that decoder (no encoder of this edition is at hand), by
    the rules GB18030_TWO_BYTE_FIRST and GB18030_UNREAD_AS_2005: a character
    that several codes read as is written with the two-byte one (of two, the
    one the 2005 edition has); one that no code reads as, with its code of
    the 2005 edition, one way.  The supplementary planes are computed alike
    in every edition: their characters are held to ICU's 2005 converter."""
    failures = []
    inputs = gb18030_inputs()
    node = NodeRef("gb18030", inputs)
    sweep_decode("GB18030", node, inputs, {}, failures, SYNTAX_PREFIXES["GB18030"])
    readers = {}
    for b in sorted(set(inputs)):
        r = node.decode(b)
        if r[0] == "OK" and len(r[2]) == 1:
            readers.setdefault(ord(r[2]), []).append(b)
    icu = Icu("gb18030")
    want = {}
    for cp in SCALARS:
        got = readers.get(cp, [])
        two = [b for b in got if len(b) == 2]
        if cp >= 0x10000:
            b = icu.encode(chr(cp))
        elif len(two) > 1:  # GB18030_TWO_BYTE_FIRST
            b = icu.encode(chr(cp))
            assert b in two, (hex(cp), two)
        elif two:  # GB18030_TWO_BYTE_FIRST
            b = two[0]
        elif got:
            b = got[0]
        else:  # GB18030_UNREAD_AS_2005
            b = icu.encode(chr(cp))
        want[cp] = f"OK 1 {b.hex().upper()}"
    # The characters that the two rules apply to, as the doc lists them: the
    # sweep fails when the reference gains or loses one.
    several = {cp for cp, got in readers.items() if len(got) > 1}
    unread = {cp for cp in range(0x80, 0x10000) if cp not in readers and not 0xD800 <= cp < 0xE000}
    if several != GB18030_SEVERAL_CODES:
        failures.append(f"GB18030: read at several codes: {sorted(map(hex, several))}")
    if unread != GB18030_UNREAD:
        failures.append(f"GB18030: read at no code: {sorted(map(hex, unread))}")
    sweep_encode("GB18030", None, SCALARS, want, failures)
    return failures


def check_cp936(_):
    failures = []
    icu = IcuRef("windows-936-2000")
    sweep_decode("CP936", icu, SINGLE + pairs(range(0x80, 0x100)), {}, failures)
    sweep_encode("CP936", icu, SCALARS, {}, failures)
    return failures


def check_hz(_):
    """Every GB pair inside shifts, bad second bytes, every byte after a
    tilde in both modes, each byte on its own."""
    failures = []
    ref = Python("hz")
    gb = range(0x21, 0x7F)
    inputs = SINGLE + [b"~{" + bytes([l, t]) + b"~}" for l in gb for t in gb]
    inputs += [b"~{" + bytes([l, t]) for l in gb for t in (0x0A, 0x20, 0x7F, 0x80, 0xA1)]
    inputs += [b"~" + bytes([t]) for t in range(256)] + [b"~{~" + bytes([t]) for t in range(256)]
    inputs += [b"~{" + bytes([l]) for l in range(256)] + [b"a~{", b"~{~}", b"~{~}~{VP"]
    sweep_decode("HZ", ref, inputs, {}, failures, {bytes([l]) for l in gb} | {b"~"})
    sweep_encode("HZ", ref, list(range(0x80)) + SCALARS, {}, failures)
    return failures


def check_euc_tw(_):
    """Against ICU: code set 1, every plane behind SS2, the cut off and
    broken forms of both."""
    failures = []
    ref = IcuRef("EUC-TW")
    rows = range(0xA1, 0xFF)
    inputs = SINGLE + pairs(rows) + [b"\x8e" + bytes([p]) for p in range(256)]
    inputs += [b"\x8e" + bytes([p, r]) for p in range(0xA1, 0xB1) for r in range(256)]
    inputs += [b"\x8e" + bytes([p, r, c]) for p in range(0xA1, 0xB1) for r in rows for c in rows]
    inputs += [b"\x8e\xa2\xa1" + bytes([c]) for c in range(256) if c not in rows]
    sweep_decode("EUC-TW", ref, inputs, {}, failures)
    sweep_encode("EUC-TW", ref, SCALARS, {}, failures)
    return failures


def check_iso2022cn(enc):
    """Against ICU: every pair of every set behind its designation, every
    byte after each beginning of an escape."""
    failures = []
    finals = b"AGE" if enc == "ISO-2022-CN-EXT" else b"AG"
    ref = IcuRef(enc)
    gb = range(0x21, 0x7F)
    inputs = SINGLE + [b"\x1b$)" + bytes([f]) + b"\x0e" + bytes([l, t]) + b"\x0f"
                       for f in finals for l in gb for t in gb]
    inputs += [b"\x1b$)" + bytes([f]) + b"\x0e" + bytes([l]) for f in finals for l in range(256)]
    inputs += [b"\x1b$*H\x1bN" + bytes([l, t]) for l in gb for t in gb]
    inputs += [b"\x1b$*H\x1bN" + bytes([l]) for l in range(256)] + [b"\x1b$*H\x1bN"]
    for head in (b"\x1b", b"\x1b$", b"\x1b$)", b"\x1b$*"):
        inputs += [head + bytes([x]) for x in range(256)]
    inputs += [b"\x1b$)A\x0eVP\nVP", b"\x1b$)A\x0eVP\r\n\x0eVP", b"\x0eVP", b"\x1bN!!",
               b"\x1b$)A\x0eVP\x1b$)GD!\x0f", b"\x1b$)A\x1b$)G\x0eD!"]
    dev = iso2022cn_decode_deviations(finals)
    enc_dev = dict(ISO2022CN_ENCODE_DEVIATIONS)
    if enc == "ISO-2022-CN-EXT":
        inputs += planes_3_to_7(dev, enc_dev)
    sweep_decode(enc, ref, inputs, dev, failures, lambda b, off: iso2022cn_prefix(ref, b, off))
    sweep_encode(enc, ref, list(range(0x80)) + SCALARS, enc_dev, failures)
    return failures


def run(job):
    check, enc = job
    return check(enc)


def main():
    jobs = [(check_double_byte, enc) for enc in PYTHON_NAMES]
    jobs += [(check_gb18030, "GB18030"), (check_gb18030_2005, "GB18030-2005"),
             (check_cp936, "CP936"), (check_cp950_windows, "CP950"), (check_hz, "HZ"), (check_euc_tw, "EUC-TW"),
             (check_iso2022cn, "ISO-2022-CN"), (check_iso2022cn, "ISO-2022-CN-EXT")]
    with concurrent.futures.ProcessPoolExecutor(max_workers=4) as pool:
        failures = [f for part in pool.map(run, jobs) for f in part]
    shown = {}
    for f in failures:
        kind = tuple(f.split()[:2])
        shown[kind] = shown.get(kind, 0) + 1
        if shown[kind] <= 12:
            print(f)
    print(f"{len(failures)} mismatches")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
