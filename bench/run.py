#!/usr/bin/env python3
"""The whole-program benchmark: chset against uconv and a Python one-liner.

One command: bench/run.py [--build DIR] [--runs N] [--size MB] [--only W1,W3]
                          [--readme]

It builds a corpus from the translated messages installed on this machine
(gettext catalogues under /usr/share/locale, unpacked with msgunfmt) into
bench/corpus/ (git-ignored), makes the inputs of every workload, checks that
chset, uconv and the Python one-liner write byte-identical output for each,
and then times them with hyperfine after a warm-up.  The table gives the
median time, the input's MB/s, the peak resident memory (/usr/bin/time -v)
and each tool's time as a multiple of chset's; `cat` of the same input into
the same sink is the floor.  With --readme the table replaces the one in
bench/README.md.

The legacy encodings are not mapped alike by the three tools in every code
point (vendor variants of Japanese and Korean tables, mostly), so the text
of each legacy workload keeps only the lines whose characters all three
convert to the same bytes and back.
"""
import argparse
import hashlib
import json
import os
import platform
import random
import re
import shlex
import shutil
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
CORPUS = os.path.join(HERE, "corpus")
MB = 1 << 20

# Python codec names and uconv (ICU) names of our canonical names.
PY_NAME = {
    "UTF-8": "utf-8", "UTF-16LE": "utf-16-le", "ISO-8859-1": "latin-1", "CP1252": "cp1252",
    "EUC-JP": "euc_jp", "SHIFT_JIS": "shift_jis", "GB18030": "gb18030", "CP949": "cp949",
    "ISO-2022-JP": "iso2022_jp",
}
ICU_NAME = {
    "UTF-8": "UTF-8", "UTF-16LE": "UTF-16LE", "ISO-8859-1": "ISO-8859-1",
    "CP1252": "windows-1252", "EUC-JP": "EUC-JP", "SHIFT_JIS": "Shift_JIS",
    "GB18030": "GB18030", "CP949": "windows-949", "ISO-2022-JP": "ISO-2022-JP",
}

# An error handler for the Python peer that writes an invalid byte as \xHH,
# as uconv's escape-c callback and chset's --byte-subst below do.
PY_SUBST = ("codecs.register_error('x', lambda e: ('\\\\x%02X' % e.object[e.start], "
            "e.start + 1)); ")


def log(*args):
    print(*args, file=sys.stderr, flush=True)


def run(cmd, **kw):
    return subprocess.run(cmd, check=True, **kw)


# ---------------------------------------------------------------- the corpus

def unescape(s):
    return re.sub(r'\\(.)', lambda m: {"n": "\n", "t": "\t"}.get(m.group(1), m.group(1)), s)


def catalogue_strings(path):
    """The (msgid, msgstr) pairs of one compiled catalogue, header left out."""
    try:
        po = subprocess.run(["msgunfmt", "--no-wrap", path], capture_output=True,
                            check=True).stdout.decode("utf-8")
    except (subprocess.CalledProcessError, UnicodeDecodeError):
        return []
    pairs, msgid, msgstr, key = [], None, None, None
    for line in po.splitlines():
        m = re.match(r'^(msgid|msgstr(?:\[\d+\])?|msgid_plural) "(.*)"$', line)
        if m:
            key = m.group(1)
            if key == "msgid":
                if msgid and msgstr:
                    pairs.append((msgid, msgstr))
                msgid, msgstr = unescape(m.group(2)), None
            elif key.startswith("msgstr") and msgstr is None:
                msgstr = unescape(m.group(2))
            continue
        m = re.match(r'^"(.*)"$', line)
        if m and key == "msgid":
            msgid += unescape(m.group(1))
        elif m and key == "msgstr" and msgstr is not None:
            msgstr += unescape(m.group(1))
        else:
            key = None if not m else key
    if msgid and msgstr:
        pairs.append((msgid, msgstr))
    return pairs


def lines_of(texts):
    out = []
    for t in texts:
        for line in t.split("\n"):
            line = line.replace("\r", "").strip("\x00")
            if line and all(c >= " " or c == "\t" for c in line):
                out.append(line + "\n")
    return out


def messages(lang):
    """Translated lines (and the English originals) of one language."""
    cache = os.path.join(CORPUS, "messages", lang + ".json")
    if os.path.exists(cache):
        with open(cache, encoding="utf-8") as f:
            return json.load(f)
    d = os.path.join("/usr/share/locale", lang, "LC_MESSAGES")
    ids, strs = [], []
    for name in sorted(os.listdir(d)) if os.path.isdir(d) else []:
        if name.endswith(".mo"):
            for i, s in catalogue_strings(os.path.join(d, name)):
                ids.append(i)
                strs.append(s)
    result = {"translated": sorted(set(lines_of(strs))), "english": sorted(set(lines_of(ids)))}
    if not result["translated"]:
        sys.exit(f"no translated messages for {lang} under {d}")
    os.makedirs(os.path.dirname(cache), exist_ok=True)
    with open(cache, "w", encoding="utf-8") as f:
        json.dump(result, f)
    return result


def fill(lines, size, seed):
    """Lines drawn in a shuffled cycle until SIZE bytes of UTF-8, as a str."""
    if not lines:
        sys.exit("no line of text is left for an input")
    rng = random.Random(seed)
    order = list(lines)
    parts, total = [], 0
    while total < size:
        rng.shuffle(order)
        for line in order:
            parts.append(line)
            total += len(line.encode("utf-8"))
            if total >= size:
                break
    return "".join(parts)


def agreed_characters(chars, encoding, chset):
    """The characters of CHARS that chset, uconv and Python all encode to the
    same bytes in ENCODING, and decode back from them to the same character."""
    py = PY_NAME[encoding]
    ok = []
    for c in sorted(chars - {"\n"}):
        try:
            c.encode(py)
            ok.append(c)
        except UnicodeEncodeError:
            pass
    text = "".join(c + "\n" for c in ok).encode("utf-8")
    py_lines = [("%s\n" % c).encode(py) for c in ok]

    def tool_lines(cmd, data):
        out = subprocess.run(cmd, input=data, capture_output=True).stdout
        return out.split(b"\n")

    icu_enc = tool_lines(["uconv", "-c", "-f", "UTF-8", "-t", ICU_NAME[encoding]], text)
    our_enc = tool_lines([chset, "-c", "-f", "UTF-8", "-t", encoding], text)
    encoded = b"".join(py_lines)
    icu_dec = tool_lines(["uconv", "-c", "-f", ICU_NAME[encoding], "-t", "UTF-8"], encoded)
    our_dec = tool_lines([chset, "-c", "-f", encoding, "-t", "UTF-8"], encoded)
    agreed = set()
    for k, c in enumerate(ok):
        want = py_lines[k][:-1]
        u = c.encode("utf-8")
        if (k < len(icu_enc) and icu_enc[k] == want and k < len(our_enc) and our_enc[k] == want
                and k < len(icu_dec) and icu_dec[k] == u and k < len(our_dec)
                and our_dec[k] == u):
            agreed.add(c)
    return agreed | {"\n"}


def keep_agreed(lines, encoding, chset):
    chars = set("".join(lines))
    agreed = agreed_characters(chars, encoding, chset)
    kept = [l for l in lines if set(l) <= agreed]
    log(f"  {encoding}: {len(agreed)} of {len(chars)} characters agreed, "
        f"{len(kept)} of {len(lines)} lines kept")
    return kept


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def accented(line):
    return sum(c > "\x7f" for c in line) / len(line)


def build_inputs(size, chset):
    """Makes every input file (once; reused while SIZE stays the same)."""
    d = os.path.join(CORPUS, f"inputs-{size // MB}M")
    stamp = os.path.join(d, "done")
    if os.path.exists(stamp):
        return d
    shutil.rmtree(d, ignore_errors=True)
    os.makedirs(d)
    log(f"building the corpus in {d}")
    langs = {l: messages(l) for l in ["de", "ru", "ja", "zh_CN", "ko", "fr", "es"]}

    # W1, W4, W6: five scripts, line by line in turn.
    rng = random.Random(1)
    pools = [langs[l]["translated"] for l in ["de", "ru", "ja", "zh_CN", "ko"]]
    parts, total = [], 0
    while total < size:
        line = rng.choice(pools[len(parts) % len(pools)])
        parts.append(line)
        total += len(line.encode("utf-8"))
    mixed = "".join(parts)
    write(os.path.join(d, "mixed.UTF-8"), mixed.encode("utf-8"))
    write(os.path.join(d, "mixed.UTF-16LE"), mixed.encode("utf-16-le"))

    # W2: Western text, accent-dense (the translated lines with the most
    # accents) and mostly ASCII (English, with one translated line in 20).
    western = langs["de"]["translated"] + langs["fr"]["translated"] + langs["es"]["translated"]
    english = langs["de"]["english"] + langs["fr"]["english"]
    for enc in ["ISO-8859-1", "CP1252"]:
        lines = keep_agreed(western, enc, chset)
        lines.sort(key=accented, reverse=True)
        dense = fill(lines[: max(1, len(lines) // 4)], size, 2)
        write(os.path.join(d, f"dense.{enc}"), dense.encode(PY_NAME[enc]))
        write(os.path.join(d, f"dense.{enc}.UTF-8"), dense.encode("utf-8"))
        eng = keep_agreed(english, enc, chset)
        mostly = []
        r = random.Random(3)
        for i in range(len(eng)):
            mostly.append(r.choice(lines) if i % 20 == 19 else eng[i])
        ascii_text = fill(mostly, size, 4)
        write(os.path.join(d, f"ascii.{enc}"), ascii_text.encode(PY_NAME[enc]))
        write(os.path.join(d, f"ascii.{enc}.UTF-8"), ascii_text.encode("utf-8"))

    # W3: East Asian text in its legacy encodings.
    for lang, enc, sz in [("ja", "EUC-JP", size), ("ja", "SHIFT_JIS", size),
                          ("zh_CN", "GB18030", size), ("ko", "CP949", size),
                          ("ja", "ISO-2022-JP", size // 8)]:
        text = fill(keep_agreed(langs[lang]["translated"], enc, chset), sz, 5)
        write(os.path.join(d, f"{lang}.{enc}"), text.encode(PY_NAME[enc]))
        write(os.path.join(d, f"{lang}.{enc}.UTF-8"), text.encode("utf-8"))

    # W5: one tiny input, and 1000 inputs of about 4 KB.
    write(os.path.join(d, "tiny.UTF-8"), "Grüße, 世界\n".encode("utf-8"))
    small = os.path.join(d, "small")
    os.makedirs(small)
    data = mixed.encode("utf-8")
    pos = 0
    for i in range(1000):
        end = data.index(b"\n", pos + 4000) + 1
        write(os.path.join(small, f"{i:04d}.txt"), data[pos:end])
        pos = end

    # W6: 10 MB with an invalid byte every 100 bytes, each between characters.
    part = data[: 10 * MB]
    out = bytearray()
    i = 0
    while i < len(part):
        j = min(i + 100, len(part))
        while j < len(part) and (part[j] & 0xC0) == 0x80:
            j += 1
        out += part[i:j] + b"\xff"
        i = j
    write(os.path.join(d, "invalid.UTF-8"), bytes(out))
    write(stamp, b"")
    return d


# ---------------------------------------------------------------- workloads

class Tool:
    def __init__(self, name, command):
        self.name = name
        self.command = command  # (from, to, subst) -> argv list


def tools(chset):
    def ours(f, t, subst, operands=False):
        return [chset] + (["--byte-subst=\\x%02X"] if subst else []) + ["-f", f, "-t", t]

    def icu(f, t, subst, operands=False):
        return ["uconv"] + (["--from-callback", "escape-c"] if subst else []) + [
            "-f", ICU_NAME[f], "-t", ICU_NAME[t]]

    def py(f, t, subst, operands=False):
        errors = ", 'x'" if subst else ""
        reader, writer = f"codecs.getreader('{PY_NAME[f]}')", f"codecs.getwriter('{PY_NAME[t]}')"
        if operands:
            code = (f"import sys, codecs, shutil; w = {writer}(sys.stdout.buffer); "
                    f"[shutil.copyfileobj({reader}(open(p, 'rb')), w, 1 << 16) "
                    "for p in sys.argv[1:]]")
        else:
            code = ("import sys, codecs, shutil; " + (PY_SUBST if subst else "") +
                    f"shutil.copyfileobj({reader}(sys.stdin.buffer{errors}), "
                    f"{writer}(sys.stdout.buffer), 1 << 16)")
        return ["python3", "-c", code]

    return [Tool("chset", ours), Tool("uconv", icu), Tool("python", py)]


def workloads(d):
    """(id, title, input, from, to, kind); kind: plain, pipe, subst, loop, operands."""
    w = [
        ("W1", "mixed UTF-8 -> UTF-16LE", "mixed.UTF-8", "UTF-8", "UTF-16LE", "plain"),
        ("W1", "mixed UTF-16LE -> UTF-8", "mixed.UTF-16LE", "UTF-16LE", "UTF-8", "plain"),
    ]
    for enc in ["ISO-8859-1", "CP1252"]:
        for kind, title in [("dense", "accent-dense"), ("ascii", "mostly ASCII")]:
            w.append(("W2", f"{title} {enc} -> UTF-8", f"{kind}.{enc}", enc, "UTF-8", "plain"))
            w.append(("W2", f"{title} UTF-8 -> {enc}", f"{kind}.{enc}.UTF-8", "UTF-8", enc,
                      "plain"))
    w += [
        ("W3", "Japanese EUC-JP -> UTF-8", "ja.EUC-JP", "EUC-JP", "UTF-8", "plain"),
        ("W3", "Japanese SHIFT_JIS -> UTF-8", "ja.SHIFT_JIS", "SHIFT_JIS", "UTF-8", "plain"),
        ("W3", "Japanese UTF-8 -> SHIFT_JIS", "ja.SHIFT_JIS.UTF-8", "UTF-8", "SHIFT_JIS",
         "plain"),
        ("W3", "Chinese UTF-8 -> GB18030", "zh_CN.GB18030.UTF-8", "UTF-8", "GB18030", "plain"),
        ("W3", "Korean CP949 -> UTF-8", "ko.CP949", "CP949", "UTF-8", "plain"),
        ("W3", "Japanese ISO-2022-JP -> UTF-8", "ja.ISO-2022-JP", "ISO-2022-JP", "UTF-8",
         "plain"),
        ("W4", "mixed UTF-8 -> UTF-8", "mixed.UTF-8", "UTF-8", "UTF-8", "plain"),
        ("W5", "one tiny input", "tiny.UTF-8", "UTF-8", "UTF-16LE", "plain"),
        ("W5", "1000 x 4 KB, a process each", "small", "UTF-8", "UTF-16LE", "loop"),
        ("W5", "1000 x 4 KB, one process", "small", "UTF-8", "UTF-16LE", "operands"),
        ("W6", "mixed UTF-8 -> UTF-16LE into a pipe", "mixed.UTF-8", "UTF-8", "UTF-16LE",
         "pipe"),
        ("W6", "10 MB, invalid byte every 100, --byte-subst", "invalid.UTF-8", "UTF-8",
         "UTF-16LE", "subst"),
    ]
    return [(i, t, os.path.join(d, f), a, b, k) for i, t, f, a, b, k in w]


def shell_command(argv, path, kind):
    """The shell command that hyperfine times."""
    cmd = " ".join(shlex.quote(a) for a in argv)
    if kind == "loop":
        return f"for f in {shlex.quote(path)}/*; do {cmd} < \"$f\"; done > /dev/null"
    if kind == "operands":
        return f"{cmd} {shlex.quote(path)}/* > /dev/null"
    if kind == "pipe":
        return f"{cmd} < {shlex.quote(path)} | cat > /dev/null"
    return f"{cmd} < {shlex.quote(path)} > /dev/null"


def files_of(path, kind):
    if kind in ("loop", "operands"):
        return [os.path.join(path, f) for f in sorted(os.listdir(path))]
    return [path]


def output_digest(argv, path, kind):
    """The SHA-256 of what ARGV writes for the workload's input(s)."""
    h = hashlib.sha256()
    if kind == "operands":
        p = subprocess.run(argv + files_of(path, kind), stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE)
        h.update(p.stdout)
        return h.hexdigest(), p.returncode, p.stderr
    status, err = 0, b""
    for f in files_of(path, kind):
        with open(f, "rb") as inp:
            p = subprocess.run(argv, stdin=inp, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        h.update(p.stdout)
        status, err = status or p.returncode, err or p.stderr
    return h.hexdigest(), status, err


def peak_memory_kb(argv, path, kind):
    """Peak resident memory of one process on the workload's (first) input."""
    with tempfile.NamedTemporaryFile() as t:
        files = files_of(path, kind)
        if kind == "operands":
            cmd, inp = argv + files, subprocess.DEVNULL
        else:
            cmd, inp = argv, open(files[0], "rb")
        subprocess.run(["/usr/bin/time", "-v", "-o", t.name] + cmd, stdin=inp,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if inp is not subprocess.DEVNULL:
            inp.close()
        m = re.search(rb"Maximum resident set size \(kbytes\): (\d+)", open(t.name, "rb").read())
        return int(m.group(1)) if m else None


def time_commands(commands, runs, warmup):
    """Median seconds of each command, timed by hyperfine.  The commands take
    turns, one run each a round (the warm-up before the first), so that a
    change in the machine's load while a workload is timed falls on all of
    them alike rather than on whichever ran then."""
    times = [[] for _ in commands]
    per_round = 1
    for round_ in range(runs):
        with tempfile.NamedTemporaryFile(suffix=".json") as t:
            argv = ["hyperfine", "--style", "none", "--warmup", str(warmup if round_ == 0 else 0),
                    "--runs", str(per_round), "--export-json", t.name] + commands
            # hyperfine's warnings about very short commands go with its output.
            run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            results = json.load(open(t.name))["results"]
        for mine, result in zip(times, results):
            mine.extend(result["times"])
        # Short commands run several times a round, up to a quarter of a
        # second for the slowest of them: a few milliseconds vary too much
        # for a few runs to tell.
        slowest = max(max(r["times"]) for r in results)
        per_round = max(per_round, min(50, int(0.25 / max(slowest, 1e-4))))
    return [statistics.median(t) for t in times]


def input_bytes(path, kind):
    return sum(os.path.getsize(f) for f in files_of(path, kind))


def machine():
    cpu = "unknown CPU"
    try:
        for line in open("/proc/cpuinfo"):
            if line.startswith("model name"):
                cpu = line.split(":", 1)[1].strip()
                break
    except OSError:
        pass
    return (f"{cpu}, {os.cpu_count()} CPUs, {platform.system()} {platform.release()}, "
            f"Python {platform.python_version()}, "
            + subprocess.run(["uconv", "--version"], capture_output=True, text=True)
            .stdout.strip())


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--build", default=os.path.join(ROOT, "build"),
                    help="the build directory that holds chset (default: build/)")
    ap.add_argument("--runs", type=int, default=5, help="timed rounds, each tool once a round (short ones more)")
    ap.add_argument("--warmup", type=int, default=1, help="untimed runs first")
    ap.add_argument("--size", type=int, default=64, help="MB of each large input")
    ap.add_argument("--only", default="", help="workload ids to run, e.g. W1,W5")
    ap.add_argument("--readme", action="store_true", help="write the table to bench/README.md")
    a = ap.parse_args()

    for prog in ["uconv", "hyperfine", "msgunfmt", "/usr/bin/time"]:
        if not shutil.which(prog):
            sys.exit(f"{prog} is missing: run scripts/setup.sh")
    chset = os.path.join(os.path.abspath(a.build), "chset")
    if not os.access(chset, os.X_OK):
        sys.exit(f"no chset in {a.build}: build it first")

    d = build_inputs(a.size * MB, chset)
    only = set(filter(None, a.only.split(",")))
    rows = []
    failed = False
    for wid, title, path, f, t, kind in workloads(d):
        if only and wid not in only:
            continue
        subst = kind == "subst"
        argvs = []
        for tool in tools(chset):
            argv = tool.command(f, t, subst, kind == "operands")
            argvs.append((tool.name, argv))
        digests = {}
        for name, argv in argvs:
            digest, status, err = output_digest(argv, path, kind)
            if status and not subst:
                log(f"{wid} {title}: {name} failed: {err.decode(errors='replace')[:300]}")
            digests[name] = digest
        if len(set(digests.values())) != 1:
            log(f"{wid} {title}: the outputs differ: {digests}; not timed")
            failed = True
            continue
        cat = ["cat"]
        commands = [shell_command(argv, path, kind) for _, argv in argvs]
        commands.append(shell_command(cat, path, kind))
        loop = kind == "loop"
        runs = max(2, a.runs // 2) if loop else a.runs
        log(f"{wid} {title}: timing")
        try:
            medians = time_commands(commands, runs, 0 if loop else a.warmup)
        except subprocess.CalledProcessError:
            log(f"{wid} {title}: a command failed under hyperfine; not timed")
            failed = True
            continue
        size = input_bytes(path, kind)
        memories = [peak_memory_kb(argv, path, kind) for _, argv in argvs]
        memories.append(peak_memory_kb(cat, path, kind))
        names = [n for n, _ in argvs] + ["cat"]
        rows.append((wid, title, size, list(zip(names, medians, memories))))
        r = rows[-1][3]
        log("   " + "  ".join(f"{n} {m * 1000:.1f} ms" for n, m, _ in r))

    table = render(rows)
    print(table)
    if a.readme:
        update_readme(table, machine(), a)
    if failed:
        sys.exit(1)


def render(rows):
    head = ("| Workload | Tool | Median | MB/s | Peak memory | Time / chset's |\n"
            "|---|---|---:|---:|---:|---:|")
    lines = [head]
    for wid, title, size, results in rows:
        ours = results[0][1]
        for k, (name, median, mem) in enumerate(results):
            label = f"{wid} {title}" if k == 0 else ""
            mbs = size / MB / median if median > 0 else float("inf")
            memory = f"{mem / 1024:.1f} MB" if mem else "?"
            lines.append(f"| {label} | {name} | {median * 1000:.1f} ms | {mbs:.0f} | {memory} | "
                         f"{median / ours:.2f} |")
    return "\n".join(lines)


def update_readme(table, machine_line, a):
    path = os.path.join(HERE, "README.md")
    text = open(path, encoding="utf-8").read() if os.path.exists(path) else ""
    begin, end = "<!-- table begin -->", "<!-- table end -->"
    block = (f"{begin}\nMeasured on: {machine_line}; {a.runs} rounds after {a.warmup} warm-up, "
             f"inputs of {a.size} MB.\n\n{table}\n{end}")
    if begin in text and end in text:
        text = text[: text.index(begin)] + block + text[text.index(end) + len(end):]
    else:
        text += "\n" + block + "\n"
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


if __name__ == "__main__":
    main()
