#!/usr/bin/env python3
"""Writes the extra names of the encodings, from the names the references know.

The references are three lists of names:
  - the labels of the WHATWG Encoding Standard (tools/whatwg_labels.txt),
  - the IANA and MIME names of ICU's converters (libicuuc through ctypes),
  - the aliases of Python's codecs (encodings.aliases).
Every name of them that stands for an encoding we have must open it.  A name
that one of our own names already spells (ignoring ASCII case, or also
'-', '_', '.' and space) keeps our meaning, also where the reference means
another table (the web reads "latin1" as windows-1252; here it stays
ISO-8859-1).  A name new to us gets the reference's meaning: the encoding of
ours that WEB_ENCODINGS, ICU_CONVERTERS and PYTHON_CODECS give for the
reference's encoding.  Where two references give different meanings to
spellings of one new name, the web's wins, then ICU's, then Python's.

Writes:
  libchset/tables/aliases.cpp        the names new to us, by encoding
  tests/data/reference_names.tsv     every reference name and the encoding it
                                     must open, for the library's table test

Run from anywhere: tools/gen_aliases.py [--report]
With --report it also prints the web labels that name another table here
than on the web, and the new names whose references disagree.
"""
import ctypes
import ctypes.util
import encodings.aliases
import os
import platform
import re
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
WHATWG_FILE = ROOT / "tools" / "whatwg_labels.txt"
TABLE_FILE = ROOT / "libchset" / "tables" / "aliases.cpp"
DATA_FILE = ROOT / "tests" / "data" / "reference_names.tsv"

# The lists, in the order in which their meanings prevail.
LISTS = ("whatwg", "iana", "mime", "python")

# The web's encodings: the encoding of ours that reads what the standard
# means, then the others of ours that read the same table (None: none).
WEB_ENCODINGS = {
    "utf-8": ("UTF-8",),
    "ibm866": ("CP866",),
    "iso-8859-2": ("ISO-8859-2",),
    "iso-8859-3": ("ISO-8859-3",),
    "iso-8859-4": ("ISO-8859-4",),
    "iso-8859-5": ("ISO-8859-5",),
    "iso-8859-6": ("ISO-8859-6",),
    "iso-8859-7": ("ISO-8859-7",),
    "iso-8859-8": ("ISO-8859-8",),
    # The same table, in logical order: the order is the text's business.
    "iso-8859-8-i": ("ISO-8859-8",),
    "iso-8859-10": ("ISO-8859-10",),
    "iso-8859-13": ("ISO-8859-13",),
    "iso-8859-14": ("ISO-8859-14",),
    "iso-8859-15": ("ISO-8859-15",),
    "iso-8859-16": ("ISO-8859-16",),
    "koi8-r": ("KOI8-R",),
    "koi8-u": ("KOI8-U",),
    "macintosh": ("MACINTOSH",),
    "windows-874": ("CP874",),
    "windows-1250": ("CP1250",),
    "windows-1251": ("CP1251",),
    "windows-1252": ("CP1252",),
    "windows-1253": ("CP1253",),
    "windows-1254": ("CP1254",),
    "windows-1255": ("CP1255",),
    "windows-1256": ("CP1256",),
    "windows-1257": ("CP1257",),
    "windows-1258": ("CP1258",),
    "x-mac-cyrillic": ("MACCYRILLIC", "MACUKRAINE"),
    # The web's GBK decodes as GB18030 does and writes 0x80 for the euro
    # sign: Microsoft's code page.
    "gbk": ("CP936",),
    "gb18030": ("GB18030",),
    # The web's Big5 holds the Hong Kong supplement.
    "big5": ("BIG5-HKSCS",),
    "euc-jp": ("EUC-JP",),
    "iso-2022-jp": ("ISO-2022-JP",),
    # The web's Shift_JIS and EUC-KR are Microsoft's code pages.
    "shift_jis": ("CP932",),
    "euc-kr": ("CP949",),
    "replacement": None,
    "utf-16be": ("UTF-16BE",),
    "utf-16le": ("UTF-16LE",),
    "x-user-defined": ("X-USER-DEFINED",),
}

# ICU's converters whose IANA and MIME names name several encodings of ours,
# or none: the encoding of ours they are.  Every other converter with such
# names is the one encoding that its names and its own name name here, or
# none of ours when they name none.
ICU_CONVERTERS = {
    "UTF-16": "UTF-16",
    "UTF-32": "UTF-32",
    "ibm-943_P15A-2003": "CP932",
    "windows-936-2000": "CP936",
    "macos-29-10.2": "MACCENTRALEUROPE",
    "ibm-838_P100-1995": "IBM838",
    # ICU gives IBM's code page the names of KS C 5601 too, which name
    # CP949 here, as they do on the web.
    "ibm-1363_P11B-1998": "IBM1363C",
    # ICU's EUC-KR is IBM's; the name keeps Python's table here.
    "ibm-970_P110_P110-2006_U2": "IBM970",
    # And its GB2312 too.
    "ibm-1383_P110-1999": "IBM1383",
}

# Python's codecs whose name is not one of ours: the encoding of ours, or None.
PYTHON_CODECS = {
    "mac_latin2": "MACCENTRALEUROPE",
    "base64_codec": None,
    "bz2_codec": None,
    "hex_codec": None,
    "iso2022_jp_ext": None,
    "mbcs": None,
    "quopri_codec": None,
    "rot_13": None,
    "uu_codec": None,
    "zlib_codec": None,
}

# New names whose meaning is decided here rather than by their reference.
NAME_OVERRIDES = {
    # Python reads it as GBK; the number names the Windows code page, as 932,
    # 949 and 950 do.
    "936": "CP936",
}

SEPARATORS = re.compile(r"[-_. ]")


def loose_key(name):
    return SEPARATORS.sub("", name.upper())


# Our own names ------------------------------------------------------------

def own_encodings(skip=()):
    """The name lists of our encodings, canonical name first, as the
    libchset sources define them (the generated extra names aside, and the
    files named in SKIP), read after the preprocessor so that macros and
    conditions count."""
    lists = []
    array = re.compile(r"const char \*const \w+_names\[\] = \{(.*?)\};", re.S)
    token = re.compile(r'"((?:[^"\\]|\\.)*)"|(,)')
    compiler = os.environ.get("CXX", "c++")
    for path in sorted((ROOT / "libchset").rglob("*.cpp")):
        if path == TABLE_FILE or path.name in skip:
            continue
        text = path.read_text(encoding="utf-8")
        if not array.search(text):
            continue
        text = subprocess.run([compiler, "-E", "-P", "-std=c++20", f"-I{ROOT / 'libchset'}",
                               f"-I{ROOT / 'include'}", str(path)],
                              capture_output=True, text=True, check=True).stdout
        for body in array.findall(text):
            # Adjacent literals are one string; commas part the names.
            names, current = [], None
            for literal, comma in token.findall(body):
                if comma:
                    if current is not None:
                        names.append(current)
                    current = None
                else:
                    current = (current or "") + literal
            if current is not None:
                names.append(current)
            if names:
                lists.append(names)
    return lists


class Registry:
    """Resolves a name as the library does, over our own names only."""

    def __init__(self, lists):
        self.exact = {}
        self.loose = {}
        self.canonicals = [names[0] for names in lists]
        for names in lists:
            for n in names:
                self.exact.setdefault(n.upper(), names[0])
                self.loose.setdefault(loose_key(n), set()).add(names[0])

    def resolve(self, name):
        if name.upper() in self.exact:
            return self.exact[name.upper()]
        found = self.loose.get(loose_key(name), set())
        return next(iter(found)) if len(found) == 1 else None

    def ambiguous(self, name):
        return len(self.loose.get(loose_key(name), ())) > 1


# The references -----------------------------------------------------------

def whatwg_labels():
    """(label, web encoding) in the standard's order."""
    out = []
    for line in WHATWG_FILE.read_text(encoding="utf-8").splitlines():
        if line and not line.startswith("#"):
            label, encoding = line.split()
            out.append((label, encoding))
    return out


class _Icu:
    def __init__(self):
        path = ctypes.util.find_library("icuuc")
        if not path:
            raise OSError("libicuuc not found")
        self.lib = ctypes.CDLL(path)
        self.version = next((v for v in range(90, 40, -1) if hasattr(self.lib, f"ucnv_open_{v}")),
                            None)
        if self.version is None:
            raise OSError("unknown ICU version")
        c = ctypes
        err = c.POINTER(c.c_int)
        self.count_available = self._fn("ucnv_countAvailable", c.c_int32)
        self.available_name = self._fn("ucnv_getAvailableName", c.c_char_p, c.c_int32)
        self.open_standard_names = self._fn("ucnv_openStandardNames", c.c_void_p, c.c_char_p,
                                            c.c_char_p, err)
        self.enum_next = self._fn("uenum_next", c.c_char_p, c.c_void_p, c.POINTER(c.c_int32), err)
        self.enum_close = self._fn("uenum_close", None, c.c_void_p)

    def _fn(self, name, restype, *argtypes):
        f = getattr(self.lib, f"{name}_{self.version}")
        f.restype = restype
        f.argtypes = list(argtypes)
        return f

    def standard_names(self, converter, standard):
        err = ctypes.c_int(0)
        e = self.open_standard_names(converter.encode(), standard.encode(), ctypes.byref(err))
        names = []
        if e and err.value <= 0:
            length = ctypes.c_int32(0)
            while True:
                s = self.enum_next(e, ctypes.byref(length), ctypes.byref(err))
                if not s:
                    break
                names.append(s.decode())
        if e:
            self.enum_close(e)
        return names


def icu_names():
    """{converter: [(name, "iana" or "mime")]} for the converters that have
    such names, and ICU's version."""
    icu = _Icu()
    out = {}
    for i in range(icu.count_available()):
        converter = icu.available_name(i).decode()
        names = [(n, std.lower()) for std in ("IANA", "MIME")
                 for n in icu.standard_names(converter, std)]
        if names:
            out[converter] = names
    return out, icu.version


def python_aliases():
    """(alias, codec), sorted by alias."""
    return sorted(encodings.aliases.aliases.items())


# The decisions ------------------------------------------------------------

def icu_meaning(converter, names, registry):
    if converter in ICU_CONVERTERS:
        return ICU_CONVERTERS[converter]
    found = {registry.resolve(n) for n, _ in names} | {registry.resolve(converter)}
    found.discard(None)
    if len(found) > 1:
        raise SystemExit(f"ICU converter {converter}: decide which of ours it is "
                         f"(its names give {sorted(found)}); add it to ICU_CONVERTERS")
    return found.pop() if found else None


def python_meaning(codec, registry):
    if codec in PYTHON_CODECS:
        return PYTHON_CODECS[codec]
    ours = registry.resolve(codec)
    if ours is None:
        raise SystemExit(f"Python codec {codec}: decide which of ours it is; add it to "
                         f"PYTHON_CODECS")
    return ours


def reference_entries(registry):
    """(name, list, meaning): every name of the references, with the encoding
    of ours that its reference means by it (None: one we do not have)."""
    entries = []
    for label, web in whatwg_labels():
        if web not in WEB_ENCODINGS:
            raise SystemExit(f"web encoding {web}: add it to WEB_ENCODINGS")
        ours = WEB_ENCODINGS[web]
        entries.append((label, "whatwg", ours[0] if ours else None))
    converters, icu_version = icu_names()
    for converter, names in converters.items():
        ours = icu_meaning(converter, names, registry)
        if ours is not None:
            entries.extend((n, std, ours) for n, std in names)
    for alias, codec in python_aliases():
        ours = python_meaning(codec, registry)
        if ours is not None:
            entries.append((alias, "python", ours))
    return entries, icu_version


def decide(registry):
    """Rows (name, encoding, lists) with one row per name (ASCII case aside),
    the new names by encoding, the disagreements, and ICU's version."""
    entries, icu_version = reference_entries(registry)
    rank = {lst: i for i, lst in enumerate(LISTS)}
    # The meaning of a new name: its override, else the meaning of the
    # prevailing reference among all spellings of it.
    new_meaning = {}
    for name, lst, meaning in sorted(entries, key=lambda e: rank[e[1]]):
        if registry.resolve(name) is None:
            if registry.ambiguous(name):
                raise SystemExit(f"{name}: spells names of several encodings of ours")
            new_meaning.setdefault(loose_key(name), meaning)
    for name, ours in NAME_OVERRIDES.items():
        if loose_key(name) in new_meaning:
            new_meaning[loose_key(name)] = ours
    disagreements = {}
    for name, lst, meaning in entries:
        key = loose_key(name)
        if key in new_meaning and meaning != new_meaning[key]:
            disagreements.setdefault(key, set()).add((name, lst, meaning))
    rows = {}
    for name, lst, meaning in entries:
        ours = registry.resolve(name) or new_meaning[loose_key(name)]
        if ours is None:
            raise SystemExit(f"{name}: no encoding of ours; decide in NAME_OVERRIDES")
        row = rows.setdefault(name.upper(), [name, ours, []])
        if row[1] != ours:
            raise SystemExit(f"{name}: spellings that differ in case only mean different encodings")
        if lst not in row[2]:
            row[2].append(lst)
    # The new names, a spelling per loose key, in the order of the lists.
    extra = {}
    seen = set()
    for name, lst, _ in sorted(entries, key=lambda e: rank[e[1]]):
        key = loose_key(name)
        if registry.resolve(name) is not None or key in seen:
            continue
        seen.add(key)
        extra.setdefault(new_meaning[key], []).append(name.upper())
    return list(rows.values()), extra, disagreements, icu_version


def web_labels_meaning_otherwise(rows):
    """(label, web encoding, ours, ours for the web's table) for every web
    label that opens another table here than the web reads."""
    out = []
    web = dict(whatwg_labels())
    for name, ours, lists in rows:
        if "whatwg" not in lists:
            continue
        meant = WEB_ENCODINGS[web[name]]
        if meant is None or ours not in meant:
            out.append((name, web[name], ours, meant[0] if meant else None))
    return out


def source_line(icu_version):
    return (f"the WHATWG labels in tools/whatwg_labels.txt, ICU {icu_version}'s IANA and MIME "
            f"names and Python {platform.python_version_tuple()[0]}."
            f"{platform.python_version_tuple()[1]}'s codec aliases")


def c_identifier(canonical):
    return re.sub(r"[^0-9a-z]+", "_", canonical.lower()).strip("_") + "_extra"


def write_table(extra, registry, icu_version):
    order = {c: i for i, c in enumerate(registry.canonicals)}
    encodings = sorted(extra, key=lambda c: (order.get(c, len(order)), c))
    lines = [f"// Generated by tools/gen_aliases.py from {source_line(icu_version)}; do not edit.",
             '#include "registry.h"', "", "namespace chset {", "", "namespace {", ""]
    for canonical in encodings:
        names = ", ".join(f'"{n}"' for n in extra[canonical])
        lines.append(f"const char *const {c_identifier(canonical)}[] = {{{names}, nullptr}};")
    lines += ["", "}  // namespace", "", "const ExtraNames extra_names[] = {"]
    for canonical in encodings:
        lines.append(f'    {{"{canonical}", {c_identifier(canonical)}}},')
    lines += ["};", "const size_t extra_names_count = sizeof extra_names / sizeof extra_names[0];",
              "", "}  // namespace chset", ""]
    TABLE_FILE.write_text("\n".join(lines), encoding="utf-8")


def data_text(rows, icu_version):
    lines = [f"# Generated by tools/gen_aliases.py from {source_line(icu_version)}.",
             "# Every name of those lists that stands for an encoding we have, the canonical name",
             "# of the encoding it must open, and the lists that hold it.  Do not edit."]
    for name, ours, lists in rows:
        lines.append(f"{name}\t{ours}\t{','.join(lists)}")
    return "\n".join(lines) + "\n"


def main():
    registry = Registry(own_encodings())
    rows, extra, disagreements, icu_version = decide(registry)
    write_table(extra, registry, icu_version)
    DATA_FILE.parent.mkdir(exist_ok=True)
    DATA_FILE.write_text(data_text(rows, icu_version), encoding="utf-8")
    if "--report" in sys.argv[1:]:
        print("Web labels that open another table here:")
        for label, web, ours, meant in web_labels_meaning_otherwise(rows):
            print(f"  {label}: web {web} ({meant}), here {ours}")
        print("New names whose references disagree:")
        for key, spellings in sorted(disagreements.items()):
            print(f"  {key}: {sorted(spellings, key=str)}")
        print("Names waiting for an encoding of ours:")
        for name, ours, lists in rows:
            if ours not in registry.canonicals:
                print(f"  {name} -> {ours}")


if __name__ == "__main__":
    main()
