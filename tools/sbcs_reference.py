"""The references for the single-byte tables: Python's codecs, ICU, Perl's Encode,
the POSIX charmaps of Debian's locales package, and the rules of the few
encodings that are defined by a formula.

Each reader returns (decode, encode, sequences): decode is a list of 256
entries, the code point that the reference decodes the byte to, or None when
it rejects the byte or decodes it to several characters; encode maps every
code point that the reference encodes to a single byte (with its default
behaviour, no fallback switched on) to that byte; sequences maps the bytes
that the reference decodes to several characters to their code points.

Used offline by gen_sbcs.py and, at test time, by tests/oracle/test_sbcs.py.
"""
import codecs
import ctypes
import ctypes.util
import functools
import gzip
import os
import re
import subprocess

SURROGATES = range(0xD800, 0xE000)


@functools.lru_cache(maxsize=1)
def _all_scalars():
    """Every Unicode scalar value, as one string, in order."""
    return "".join(chr(c) for c in range(0x110000) if c < 0xD800 or c > 0xDFFF)


# Python's codecs ---------------------------------------------------------

def python_available(name):
    try:
        codecs.lookup(name)
        return True
    except LookupError:
        return False


def python_table(name):
    decode = []
    sequences = {}
    for b in range(256):
        try:
            s = bytes([b]).decode(name)
        except UnicodeDecodeError:
            s = ""
        decode.append(ord(s) if len(s) == 1 else None)
        if len(s) > 1:
            sequences[b] = tuple(map(ord, s))
    encode = {}
    for cp in sorted({c for c in decode if c is not None}):
        try:
            out = chr(cp).encode(name)
        except UnicodeEncodeError:
            continue
        if len(out) == 1:
            encode[cp] = out[0]
    # No other code point may encode: one pass over all of them.
    every = _all_scalars().encode(name, errors="ignore")
    if every != bytes(encode[c] for c in sorted(encode)):
        raise RuntimeError(f"{name}: code points outside the decoded set encode")
    return decode, encode, sequences


# ICU, through its C API -------------------------------------------------

class _Icu:
    def __init__(self):
        path = ctypes.util.find_library("icuuc")
        if not path:
            raise OSError("libicuuc not found")
        self.lib = ctypes.CDLL(path)
        self.suffix = None
        for v in range(80, 40, -1):
            if hasattr(self.lib, f"ucnv_open_{v}"):
                self.suffix = f"_{v}"
                break
        if self.suffix is None:
            raise OSError("unknown ICU version")
        c = ctypes
        err = c.POINTER(c.c_int)
        self.open = self._fn("ucnv_open", c.c_void_p, c.c_char_p, err)
        self.close = self._fn("ucnv_close", None, c.c_void_p)
        self.get_type = self._fn("ucnv_getType", c.c_int, c.c_void_p)
        self.set_to_u = self._fn("ucnv_setToUCallBack", None, c.c_void_p, c.c_void_p, c.c_void_p,
                                 c.c_void_p, c.c_void_p, err)
        self.set_from_u = self._fn("ucnv_setFromUCallBack", None, c.c_void_p, c.c_void_p,
                                   c.c_void_p, c.c_void_p, c.c_void_p, err)
        self.to_uchars = self._fn("ucnv_toUChars", c.c_int32, c.c_void_p, c.c_void_p, c.c_int32,
                                  c.c_char_p, c.c_int32, err)
        self.from_uchars = self._fn("ucnv_fromUChars", c.c_int32, c.c_void_p, c.c_char_p,
                                    c.c_int32, c.c_void_p, c.c_int32, err)
        self.get_unicode_set = self._fn("ucnv_getUnicodeSet", None, c.c_void_p, c.c_void_p,
                                        c.c_int, err)
        self.uset_open_empty = self._fn("uset_openEmpty", c.c_void_p)
        self.uset_close = self._fn("uset_close", None, c.c_void_p)
        self.uset_count = self._fn("uset_getItemCount", c.c_int32, c.c_void_p)
        self.uset_item = self._fn("uset_getItem", c.c_int32, c.c_void_p, c.c_int32,
                                  c.POINTER(c.c_int32), c.POINTER(c.c_int32), c.c_void_p,
                                  c.c_int32, err)
        self.count_available = self._fn("ucnv_countAvailable", c.c_int32)
        self.available_name = self._fn("ucnv_getAvailableName", c.c_char_p, c.c_int32)
        self.count_aliases = self._fn("ucnv_countAliases", c.c_uint16, c.c_char_p, err)
        self.alias = self._fn("ucnv_getAlias", c.c_char_p, c.c_char_p, c.c_uint16, err)
        self.to_u_stop = c.cast(getattr(self.lib, "UCNV_TO_U_CALLBACK_STOP" + self.suffix),
                                c.c_void_p)
        self.from_u_stop = c.cast(getattr(self.lib, "UCNV_FROM_U_CALLBACK_STOP" + self.suffix),
                                  c.c_void_p)

    def _fn(self, name, restype, *argtypes):
        f = getattr(self.lib, name + self.suffix)
        f.restype = restype
        f.argtypes = list(argtypes)
        return f

    def converter(self, name):
        e = ctypes.c_int(0)
        cnv = self.open(name.encode(), ctypes.byref(e))
        if e.value > 0 or not cnv:
            raise LookupError(name)
        self.set_to_u(cnv, self.to_u_stop, None, None, None, ctypes.byref(e))
        self.set_from_u(cnv, self.from_u_stop, None, None, None, ctypes.byref(e))
        return cnv

    def unicode_set(self, cnv, which):
        s = self.uset_open_empty()
        e = ctypes.c_int(0)
        self.get_unicode_set(cnv, s, which, ctypes.byref(e))
        out = []
        start, end = ctypes.c_int32(), ctypes.c_int32()
        for i in range(self.uset_count(s)):
            self.uset_item(s, i, ctypes.byref(start), ctypes.byref(end), None, 0, ctypes.byref(e))
            out.extend(range(start.value, end.value + 1))
        self.uset_close(s)
        return out


@functools.lru_cache(maxsize=1)
def _icu():
    return _Icu()


def icu_available(name=None):
    try:
        icu = _icu()
    except OSError:
        return False
    if name is None:
        return True
    try:
        icu.close(icu.converter(name))
        return True
    except LookupError:
        return False


def icu_single_byte_converters():
    """(name, aliases) of every converter of ICU's data that is a single-byte table."""
    icu = _icu()
    out = []
    for i in range(icu.count_available()):
        name = icu.available_name(i)
        e = ctypes.c_int(0)
        cnv = icu.open(name, ctypes.byref(e))
        if e.value > 0:
            continue
        kind = icu.get_type(cnv)
        icu.close(cnv)
        if kind != 0:  # UCNV_SBCS
            continue
        aliases = [icu.alias(name, j, ctypes.byref(e)).decode()
                   for j in range(icu.count_aliases(name, ctypes.byref(e)))]
        out.append((name.decode(), aliases))
    return out


def icu_table(name):
    icu = _icu()
    cnv = icu.converter(name)
    try:
        decode = []
        sequences = {}
        buf = (ctypes.c_uint16 * 8)()
        for b in range(256):
            e = ctypes.c_int(0)
            n = icu.to_uchars(cnv, buf, 8, bytes([b]), 1, ctypes.byref(e))
            if e.value > 0 or n == 0:
                decode.append(None)
            elif n == 1:
                decode.append(buf[0])
            elif n == 2 and 0xD800 <= buf[0] < 0xDC00:
                decode.append(0x10000 + ((buf[0] - 0xD800) << 10) + (buf[1] - 0xDC00))
            else:
                decode.append(None)
                sequences[b] = tuple(buf[:n])
        # Everything ICU might encode, fallbacks included; then which of it
        # encodes with the default behaviour.
        encode = {}
        out = ctypes.create_string_buffer(8)
        for cp in icu.unicode_set(cnv, 1):  # UCNV_ROUNDTRIP_AND_FALLBACK_SET
            if cp in SURROGATES:
                continue
            if cp < 0x10000:
                units = (ctypes.c_uint16 * 2)(cp, 0)
                length = 1
            else:
                v = cp - 0x10000
                units = (ctypes.c_uint16 * 2)(0xD800 + (v >> 10), 0xDC00 + (v & 0x3FF))
                length = 2
            e = ctypes.c_int(0)
            n = icu.from_uchars(cnv, out, 8, units, length, ctypes.byref(e))
            if e.value <= 0 and n == 1:
                encode[cp] = out.raw[0]
        return decode, encode, sequences
    finally:
        icu.close(cnv)


# Perl's Encode ----------------------------------------------------------

_PERL_DUMP = r'''
use strict; use Encode;
my $name = shift;
my $enc = find_encoding($name) or exit 3;
binmode STDOUT;
for my $b (0 .. 255) {
  my $s = eval { $enc->decode(chr($b), Encode::FB_CROAK | Encode::LEAVE_SRC) };
  print "D $b ", (defined $s && length($s) ? join(",", map { ord } split //, $s) : "-"), "\n";
}
for my $cp (0 .. 0x10FFFF) {
  next if $cp >= 0xD800 && $cp <= 0xDFFF;
  my $s = eval { $enc->encode(chr($cp), Encode::FB_CROAK | Encode::LEAVE_SRC) };
  print "E $cp ", ord($s), "\n" if defined $s && length($s) == 1;
}
'''


def perl_available(name=None):
    try:
        r = subprocess.run(["perl", "-MEncode", "-e",
                            "exit(find_encoding(shift) ? 0 : 3)", name or "ascii"],
                           capture_output=True)
    except OSError:
        return False
    return r.returncode == 0


def perl_table(name):
    r = subprocess.run(["perl", "-e", _PERL_DUMP, name], capture_output=True, text=True,
                       check=True)
    decode = [None] * 256
    encode = {}
    sequences = {}
    for line in r.stdout.splitlines():
        kind, a, b = line.split()
        if kind == "E":
            encode[int(a)] = int(b)
        elif b != "-":
            cps = tuple(int(x) for x in b.split(","))
            if len(cps) == 1:
                decode[int(a)] = cps[0]
            else:
                sequences[int(a)] = cps
    return decode, encode, sequences


# The POSIX charmaps of Debian's locales package ------------------------

CHARMAP_DIR = "/usr/share/i18n/charmaps"
# "<U0041> /x41 LATIN CAPITAL LETTER A", and the mnemonic form of a few
# files, "<A> /x41 <U0041> LATIN CAPITAL LETTER A".
_CHARMAP_LINE = re.compile(r"((?:<U[0-9A-Fa-f]{4,8}>)+)\s+((?:/x[0-9A-Fa-f]{2})+)(?:\s|$)")
_MNEMONIC_LINE = re.compile(r"<[^>\s]+>\s+((?:/x[0-9A-Fa-f]{2})+)\s+"
                            r"((?:<U[0-9A-Fa-f]{4,8}>)+)(?:\s|$)")


def charmap_path(name):
    return os.path.join(CHARMAP_DIR, name + ".gz")


@functools.lru_cache(maxsize=None)
def charmap_read(name):
    """(code_set_name, aliases, mappings, one_way) of the charmap file
    NAME.gz, the mappings a list of (code points, bytes) in the file's
    order, ONE_WAY the same of the lines marked %IRREVERSIBLE%: bytes that
    decode to a character that another code stands for when it is written.  A few
    files lack the CHARMAP line that opens the mappings; lines of the
    mapping form are read wherever they are, up to END CHARMAP.  The files
    in mnemonic form give the characters of the portable set that their
    encoding lacks the byte 0x00, as a placeholder: no mapping."""
    code_set_name = None
    aliases = []
    mappings = []
    one_way = []
    with gzip.open(charmap_path(name), "rt", encoding="utf-8", errors="replace") as f:
        for line in f:
            if line.startswith("END CHARMAP"):
                break
            into = mappings
            if line.startswith("%IRREVERSIBLE%"):
                line = line[len("%IRREVERSIBLE%"):]
                into = one_way
            m = re.match(r"<code_set_name>\s+(\S+)", line)
            if m:
                code_set_name = m.group(1)
                continue
            m = re.match(r"%\s*alias\s+(\S+)", line)
            if m:
                aliases.append(m.group(1))
                continue
            m = _CHARMAP_LINE.match(line)
            if m:
                chars, raw = m.group(1), m.group(2)
            else:
                m = _MNEMONIC_LINE.match(line)
                if not m:
                    continue
                raw, chars = m.group(1), m.group(2)
            cps = tuple(int(x, 16) for x in re.findall(r"<U([0-9A-Fa-f]{4,8})>", chars))
            data = bytes(int(x, 16) for x in re.findall(r"/x([0-9A-Fa-f]{2})", raw))
            if data == b"\0" and cps != (0,):
                continue
            into.append((cps, data))
    return code_set_name, aliases, mappings, one_way


def charmap_names(stem):
    """The names of a charmap: its code_set_name, then its aliases, upper
    case, each once.  A code_set_name that is the name of another charmap
    file is a slip of the file (IBM1162.gz calls itself IBM1133); the file's
    own name stands instead."""
    code_set_name, aliases = charmap_read(stem)[:2]
    if code_set_name is None or (code_set_name != stem and
                                 charmap_available(code_set_name)):
        code_set_name = stem
    names = []
    for n in [code_set_name] + aliases:
        if n.upper() not in names:
            names.append(n.upper())
    return names


def charmap_available(name):
    return os.path.exists(charmap_path(name))


def charmap_single_byte(name):
    """Whether every mapping of the charmap is one byte."""
    _, _, mappings, one_way = charmap_read(name)
    return bool(mappings) and all(len(data) == 1 for _, data in mappings + one_way)


def charmap_table(name):
    """A charmap's table.  A byte decodes to the character that the charmap
    gives it; where several bytes stand for one character, the character
    encodes to the lowest of them that is not marked irreversible."""
    decode = [None] * 256
    encode = {}
    sequences = {}
    # The mnemonic files give some characters twice, under two symbols.
    for cps, data in dict.fromkeys(charmap_read(name)[2]):
        if len(data) != 1:
            raise ValueError(f"charmap {name}: {data.hex()} is not one byte")
        b = data[0]
        if decode[b] is not None or b in sequences:
            raise ValueError(f"charmap {name}: byte 0x{b:02X} mapped twice")
        if len(cps) > 1:
            sequences[b] = cps
            continue
        decode[b] = cps[0]
        encode[cps[0]] = min(b, encode.get(cps[0], b))
    for cps, data in dict.fromkeys(charmap_read(name)[3]):
        b = data[0]
        if len(data) != 1 or len(cps) != 1 or decode[b] is not None or b in sequences:
            raise ValueError(f"charmap {name}: irreversible {data.hex()} is no single byte")
        decode[b] = cps[0]
    return decode, encode, sequences


# Encodings defined by a rule ------------------------------------------

def _x_user_defined(b):
    """The WHATWG Encoding Standard's x-user-defined: ASCII, and the bytes
    0x80-0xFF as U+F780-U+F7FF of the Private Use Area."""
    return b if b < 0x80 else 0xF780 + b - 0x80


RULES = {"x-user-defined": _x_user_defined}


def rule_available(name):
    return name in RULES


def rule_table(name):
    decode = [RULES[name](b) for b in range(256)]
    return decode, {c: b for b, c in enumerate(decode)}, {}


# Node's TextDecoder (the WHATWG indexes, through Node's ICU) -------------

_NODE_DUMP = r'''
const label = process.argv[1];
let d;
try { d = new TextDecoder(label, {fatal: true}); } catch (e) { process.exit(3); }
const out = [];
for (let b = 0; b < 256; b++) {
  let s;
  try { s = d.decode(new Uint8Array([b])); } catch (e) { s = null; }
  out.push(s === null ? "-" : Array.from(s).map(c => c.codePointAt(0)).join(","));
}
console.log(out.join(" "));
'''


def node_decoder(label):
    """What Node's TextDecoder decodes each byte to, alone: a list of 256
    tuples of code points (None for a byte it rejects), or None when Node
    is missing or does not know LABEL."""
    try:
        r = subprocess.run(["node", "-e", _NODE_DUMP, label], capture_output=True, text=True)
    except OSError:
        return None
    if r.returncode != 0:
        return None
    return [None if cell == "-" else tuple(int(x) for x in cell.split(","))
            for cell in r.stdout.split()]


READERS = {"python": python_table, "icu": icu_table, "perl": perl_table, "rule": rule_table,
           "charmap": charmap_table}
AVAILABLE = {"python": python_available, "icu": icu_available, "perl": perl_available,
             "rule": rule_available, "charmap": charmap_available}


def table(kind, name):
    return READERS[kind](name)


def available(kind, name):
    return AVAILABLE[kind](name)
