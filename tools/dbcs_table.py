"""Writes a table in the layout of libchset/cjk/dbcs.h.

Used by the East Asian table generators: they build the mappings from their
reference and hand them to write_table, which emits one C++ source file.

Decode cells hold a code point's low 16 bits; the bits above, when any code
point of the array has them, go into a parallel array of bytes, so that the
tables whose code points all lie in the BMP take two bytes a cell.  Encode
cells hold 16 bits: a table's three-byte codes, which all begin with one
byte (EUC's single shift 3), keep their last two bytes with bit 7 of the
first of them cleared, 0x100 to 0x7FFF, where its two-byte codes (all
beginning with a byte of 0x80 or more) never are.
"""


def _cells(values, per_line=12, width=6):
    out = []
    for i in range(0, len(values), per_line):
        out.append("    " + " ".join(f"0x{v:0{width}X}," for v in values[i:i + per_line]))
    return "\n".join(out)


def write_cells(f, name, values):
    """Writes VALUES (each below 1 << 24) as NAME, 16-bit cells, and their
    high bytes as NAME_high when any value has them; returns the C++ name
    of the high bytes, or nullptr."""
    assert all(v < 1 << 24 for v in values)
    f.write(f"const uint16_t {name}[{len(values)}] = {{\n{_cells([v & 0xFFFF for v in values], 12, 4)}\n}};\n\n")
    if all(v <= 0xFFFF for v in values):
        return "nullptr"
    f.write(f"const uint8_t {name}_high[{len(values)}] = {{\n{_cells([v >> 16 for v in values], 16, 2)}\n}};\n\n")
    return f"{name}_high"


def write_slices(f, name, slices):
    f.write(f"const DecodeSlice {name}[256] = {{\n")
    for i in range(0, 256, 4):
        f.write("    " + " ".join(f"{{0x{a:02X}, 0x{b:02X}, {c}}}," for a, b, c in slices[i:i + 4]) + "\n")
    f.write("};\n\n")


class DecodeCells:
    """The decode cells of one or more tables, each lead byte's run of
    cells stored once for all of them."""

    def __init__(self):
        self.cells = [0]
        self.run_at = {}

    def add(self, decode):
        """The 256 slices of DECODE {(lead, trail): code point}, and whether
        any of its values lies above U+FFFF."""
        slices, wide = [], False
        for lead in range(256):
            trails = [t for (l, t) in decode if l == lead]
            if not trails:
                slices.append((1, 0, 0))
                continue
            first, last = min(trails), max(trails)
            run = tuple(decode.get((lead, t), 0) for t in range(first, last + 1))
            wide |= max(run) > 0xFFFF
            if run not in self.run_at:
                self.run_at[run] = len(self.cells)
                self.cells.extend(run)
            slices.append((first, last, self.run_at[run]))
        return slices, wide


class EncodeStages:
    """The two encode stages of one or more tables, each 256-cell block of
    the second stored once for all of them."""

    def __init__(self):
        self.blocks = {(0,) * 256: 0}
        self.stage2 = [0] * 256

    def add(self, encode, rows=0):
        """The stage 1 of ENCODE {code point: cell}, up to its last row with
        a code (the code points past it have none), or of ROWS rows when
        that is more."""
        stage1 = []
        rows = max(rows, max((cp >> 8 for cp, v in encode.items() if v), default=0) + 1)
        for hi in range(rows):
            block = tuple(encode.get((hi << 8) | lo, 0) for lo in range(256))
            if block not in self.blocks:
                self.blocks[block] = len(self.stage2)
                self.stage2.extend(block)
            stage1.append(self.blocks[block])
        return stage1

    def write(self, f, name):
        """Writes the cells as NAME (and NAME_high when a value has more than
        16 bits); returns the C++ name of the high bytes, or nullptr.  One
        cell more than the blocks', so that a lookup may load 32 bits at
        the last one."""
        return write_cells(f, name, self.stage2 + [0])


def fold_three(symbol, encode):
    """ENCODE {code point: code} with its three-byte codes folded into 16
    bits, and the DbcsTable's encode_three (0 when it has none)."""
    firsts = {v >> 16 for v in encode.values() if v > 0xFFFF}
    if not firsts:
        return encode, 0
    if len(firsts) > 1 or max(firsts) > 0xFF:
        raise SystemExit(f"dbcs_table: {symbol}: three-byte codes of more than one first byte")
    for v in encode.values():
        if 0x100 <= v <= 0x7FFF or v > 0xFFFF and (v & 0xFF00) <= 0x8000:
            raise SystemExit(f"dbcs_table: {symbol}: code {v:X} cannot be folded")
    return {cp: v & 0x7FFF if v > 0xFFFF else v for cp, v in encode.items()}, firsts.pop() << 16 | 0x8000


def write_stage1(f, name, stage1):
    f.write(f"const uint32_t {name}[{len(stage1)}] = {{\n{_cells(stage1, 12, 5)}\n}};\n\n")


def write_table(path, symbol, decode, encode, generator, source):
    """decode: {(lead, trail): code point}; encode: {code point: code}.

    symbol is the name of the chset::DbcsTable that the file defines.
    generator and source are named on the file's first line.
    """
    write_tables(path, [(symbol, decode, encode)], generator, source)


def write_tables(path, tables, generator, source, wide=False):
    """Writes one or more tables into one file, storing each decode slice
    and each encode block once for all of them: for encodings that share
    most of their rows (editions, vendor variants of one form).  A table none
    of whose values needs the high bytes is given none, so that its lookups
    do not load them.

    tables: [(symbol, decode, encode)], each as for write_table, or
    [(symbol, decode, encode, rows)] for a table whose encode stage 1 is to
    have at least ROWS rows: the vector encoder leaves a character past a
    table's rows to the scalar loop, and a table whose encoder has codes of
    another kind for the supplementary planes keeps rows for all of them.
    With WIDE, the encode cells take 32 bits, each a code as it is: for the
    encoders that bulk conversions lean on most, whose vector loop then
    takes the cells with no mask and no unfolding.
    """
    cells, stages = DecodeCells(), EncodeStages()
    per_table = []
    for symbol, decode, encode, *rows in tables:
        slices, decode_wide = cells.add(decode)
        folded, three = (encode, 0) if wide else fold_three(symbol, encode)
        per_table.append((symbol, slices, decode_wide, (stages.add(folded, *rows), three)))

    with open(path, "w") as f:
        f.write(f"// Generated by {generator} from {source}; do not edit.\n")
        f.write('#include "cjk/dbcs.h"\n\nnamespace chset {\n\nnamespace {\n\n')
        decode_high = write_cells(f, "decode_cells", cells.cells)
        if wide:
            f.write(f"const uint32_t encode_cells[{len(stages.stage2)}] = {{\n{_cells(stages.stage2)}\n}};\n\n")
        else:
            stages.write(f, "encode_cells")  # folded: no high bytes
        for symbol, slices, _, (stage1, _) in per_table:
            write_slices(f, f"{symbol}_slices", slices)
            write_stage1(f, f"{symbol}_stage1", stage1)
        f.write("}  // namespace\n\n")
        for symbol, _, decode_wide, (stage1, three) in per_table:
            f.write(f"extern const DbcsTable {symbol};\n")
            f.write(f"const DbcsTable {symbol} = {{{symbol}_slices, decode_cells, "
                    f"{decode_high if decode_wide else 'nullptr'},\n    {symbol}_stage1, "
                    f"0x{len(stage1) << 8:X}, "
                    + ("nullptr, 0, encode_cells" if wide else f"encode_cells, 0x{three:X}, nullptr") + "};\n")
        f.write("\n}  // namespace chset\n")
