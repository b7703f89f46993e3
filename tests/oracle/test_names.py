"""Holds the names of the encodings against the references they come from.

- tests/data/reference_names.tsv is what tools/gen_aliases.py decides from the
  references as they are now: a reference that gains or loses a name, or a
  decision that changes, fails here until the table is generated again.
- Each extra name of libchset/tables/aliases.cpp is a name of the reference
  lists that opens the encoding the data file gives it.
- The web encodings of tools/whatwg_labels.txt are those that Node's
  TextDecoder gives the labels it knows (when Node is installed).
- Every web label that opens another table here than on the web is named in
  doc/encodings.md.
- The own names that the generator reads from the sources are the names
  that `chset -l` prints first on each line, for every line.
"""
import os
import re
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent.parent
sys.path.insert(0, str(ROOT / "tools"))
import gen_aliases  # noqa: E402

failures = []


def fail(what):
    failures.append(what)
    if len(failures) <= 30:
        print("FAIL:", what)


def check_data_file(rows, icu_version):
    expected = gen_aliases.data_text(rows, icu_version)
    actual = gen_aliases.DATA_FILE.read_text(encoding="utf-8")
    if expected != actual:
        want = set(expected.splitlines()[3:])
        have = set(actual.splitlines()[3:])
        for line in sorted(want - have):
            fail(f"missing from {gen_aliases.DATA_FILE.name}: {line}")
        for line in sorted(have - want):
            fail(f"no longer so in the references: {line}")
        if want == have:
            fail(f"{gen_aliases.DATA_FILE.name}: order or header differs; regenerate it")


def check_table(rows):
    text = gen_aliases.TABLE_FILE.read_text(encoding="utf-8")
    meaning = {name.upper(): ours for name, ours, _ in rows}
    loose = {gen_aliases.loose_key(name): ours for name, ours, _ in rows}
    arrays = dict(re.findall(r"const char \*const (\w+)\[\] = \{(.*?)\};", text))
    for canonical, array in re.findall(r'\{"([^"]+)", (\w+_extra)\}', text):
        for name in re.findall(r'"([^"]+)"', arrays[array]):
            ours = meaning.get(name.upper(), loose.get(gen_aliases.loose_key(name)))
            if ours != canonical:
                fail(f"extra name {name} of {canonical}: the references give {ours}")


def check_web_encodings():
    labels = gen_aliases.whatwg_labels()
    script = ("const out = [];"
              "for (const l of process.argv.slice(1)) {"
              "  try { out.push(new TextDecoder(l).encoding); } catch (e) { out.push('-'); } }"
              "console.log(out.join(' '));")
    try:
        r = subprocess.run(["node", "-e", script] + [l for l, _ in labels],
                           capture_output=True, text=True)
    except OSError:
        print("Node is not installed: the web encodings are not checked")
        return
    if r.returncode != 0:
        fail(f"node: {r.stderr.strip()}")
        return
    known = 0
    for (label, encoding), node in zip(labels, r.stdout.split()):
        if node == "-":
            continue
        known += 1
        if node != encoding:
            fail(f"web label {label}: {gen_aliases.WHATWG_FILE.name} says {encoding}, "
                 f"Node {node}")
    if known < 200:
        fail(f"Node knows only {known} of the web labels")


def check_documented(rows):
    doc = (ROOT / "doc" / "encodings.md").read_text(encoding="utf-8")
    for label, web, ours, meant in gen_aliases.web_labels_meaning_otherwise(rows):
        if f"`{label}`" not in doc:
            fail(f"doc/encodings.md does not list the web label {label} "
                 f"(web {web}, here {ours})")


def check_own_names(own):
    chset = os.environ.get("CHSET")
    if not chset:
        print("CHSET is not set: the list is not compared")
        return
    lines = subprocess.run([chset, "-l"], capture_output=True, text=True,
                           check=True).stdout.splitlines()
    listed = {line.split()[0]: line.split() for line in lines}
    if len(listed) != len(own):
        fail(f"chset -l shows {len(listed)} encodings, the sources define {len(own)}")
    for names in own:
        line = listed.get(names[0])
        if line is None or line[:len(names)] != names:
            fail(f"{names[0]}: the sources name it {names}, chset -l {line}")


def main():
    own = gen_aliases.own_encodings()
    registry = gen_aliases.Registry(own)
    rows, _, _, icu_version = gen_aliases.decide(registry)
    check_data_file(rows, icu_version)
    check_table(rows)
    check_web_encodings()
    check_documented(rows)
    check_own_names(own)
    print(f"{len(rows)} reference names, {len(own)} encodings")
    if failures:
        print(f"{len(failures)} failures; where the references or our own names changed, "
              f"run tools/gen_aliases.py and review its diff")
        sys.exit(1)


if __name__ == "__main__":
    main()
