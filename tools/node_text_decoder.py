"""Node's TextDecoder (the ICU that Node carries, newer than the system's) as a
reference for decoding, for the table generators and the sweeps under
tests/oracle; offline only.  Node has no encoder for these encodings."""
import subprocess

_SCRIPT = r"""
const d = new TextDecoder(process.argv[1], {fatal: true});
const lines = require("fs").readFileSync(0, "latin1").split("\n");
lines.pop();
const out = [];
for (const h of lines) {
  try {
    out.push([...d.decode(Buffer.from(h, "hex"))].map(c => c.codePointAt(0).toString(16)).join(" "));
  } catch (e) {
    out.push("-");
  }
}
process.stdout.write(out.join("\n") + "\n");
"""


def decode_all(label, inputs):
    """What Node's TextDecoder for LABEL reads each byte string of INPUTS as,
    each on its own and to its end: a str, or None where it fails."""
    text = "".join(b.hex() + "\n" for b in inputs)
    p = subprocess.run(["node", "-e", _SCRIPT, label], input=text, capture_output=True, text=True,
                       check=True)
    lines = p.stdout.split("\n")[:-1]
    assert len(lines) == len(inputs), (len(lines), len(inputs))
    return [None if x == "-" else "".join(chr(int(c, 16)) for c in x.split()) for x in lines]
