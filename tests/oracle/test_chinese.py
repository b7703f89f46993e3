"""Sweeps the Chinese encodings against their references, in both directions.

Decoding: every byte, every pair behind every lead byte (and for GB18030
every four-byte code of the BMP and the edges of the supplementary range),
each from the initial state; the library's status, stop offset and
characters must be those the reference gives (a reference error for a cut
off sequence is EINVAL, any other ILSEQ at the same offset).
Encoding: every scalar value above U+007F on its own.
Deviations from a reference are listed by name in DEVIATIONS.
"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from gen_chinese import Icu  # noqa: E402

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
        return ("ERR", cut)

    def encode(self, s):
        return self.c.encode(s)


def run_dump(mode, enc, lines):
    p = subprocess.run([DUMP, mode, enc], input="\n".join(lines) + "\n", capture_output=True,
                       text=True, check=True)
    out = p.stdout.splitlines()
    assert len(out) == len(lines), (enc, mode, len(out), len(lines))
    return out


def expect_decode(ref, b, prefixes):
    """A reference error is EINVAL when what is left is the beginning of a
    valid sequence (PREFIXES), ILSEQ otherwise."""
    r = ref.decode(b)
    if r[0] == "OK":
        return " ".join(["OK", str(r[1])] + [f"{ord(c):04X}" for c in r[2]])
    before = ref.decode(b[:r[1]])[2]
    return " ".join([f"{'EINVAL' if b[r[1]:] in prefixes else 'ILSEQ'}", str(r[1])]
                    + [f"{ord(c):04X}" for c in before])


def sweep_decode(enc, ref, inputs, deviations, failures):
    """INPUTS must hold every valid multibyte sequence but GB18030's
    supplementary codes, whose beginnings are added by rule."""
    prefixes = set()
    for b in inputs:
        if len(b) > 1 and ref.decode(b)[0] == "OK" and ord(ref.decode(b)[2][0]) >= 0x80:
            prefixes.update(b[:k] for k in range(1, len(b)))
    if enc == "GB18030":
        for b1 in range(0x90, 0xE4):
            for b2 in range(0x30, 0x3A):
                for b3 in range(0x81, 0xFF):
                    if ref.decode(bytes([b1, b2, b3, 0x30]))[0] == "OK":
                        prefixes.update((bytes([b1]), bytes([b1, b2]), bytes([b1, b2, b3])))
    lines = [b.hex().upper() for b in inputs]
    got = run_dump("decode", enc, lines)
    for b, g in zip(inputs, got):
        want = deviations.get(b) or expect_decode(ref, b, prefixes)
        if g != want:
            failures.append(f"{enc} decode {b.hex()}: got {g!r}, want {want!r}")


def sweep_encode(enc, ref, cps, deviations, failures):
    got = run_dump("encode", enc, [f"{cp:X}" for cp in cps])
    for cp, g in zip(cps, got):
        if cp in deviations:
            want = deviations[cp]
        else:
            b = ref.encode(chr(cp))
            want = f"OK 1 {b.hex().upper()}" if b else "ILSEQ 0"
        if g != want:
            failures.append(f"{enc} encode U+{cp:04X}: got {g!r}, want {want!r}")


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


def default_ignorables(ref):
    """Code points that ICU drops without a trace when it encodes: the library
    reports them as unconvertible instead."""
    return {cp: "ILSEQ 0" for cp in SCALARS if ref.c.encode(chr(cp)) is None
            and ref.c.decode(b"") is not None and _icu_skips(ref, cp)}


def _icu_skips(ref, cp):
    return ref.c.encode("A" + chr(cp)) == b"A"


def main():
    failures = []
    single = [bytes([b]) for b in range(256)]
    cases = [
        ("GB2312", Python("gb2312"), range(0x80, 0x100)),
        ("GBK", Python("gbk"), range(0x80, 0x100)),
        ("GB18030", Python("gb18030"), range(0x80, 0x100)),
        ("BIG5", Python("big5"), range(0x80, 0x100)),
        ("CP950", Python("cp950"), range(0x80, 0x100)),
    ]
    for enc, ref, leads in cases:
        inputs = single + pairs(leads)
        if enc == "GB18030":
            inputs += gb18030_four_byte()
        sweep_decode(enc, ref, inputs, {}, failures)
        sweep_encode(enc, ref, SCALARS, {}, failures)

    # CP936 against ICU.
    icu = IcuRef("windows-936-2000")
    inputs = single + pairs(range(0x80, 0x100))
    sweep_decode("CP936", icu, inputs, {}, failures)
    sweep_encode("CP936", icu, SCALARS, default_ignorables(icu), failures)

    for f in failures[:50]:
        print(f)
    print(f"{len(failures)} mismatches")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
