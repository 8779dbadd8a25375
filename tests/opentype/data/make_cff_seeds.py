# Builds small CFF tables whose reading costs far more than their bytes, as seeds of the import
# corpus (.otf, in cff_vertical.otf's other tables) and of the CFF corpus (two zero bytes, no
# 'fvar', then the table):
# - a CID-keyed font of one Font DICT of 2,700 Private operators, all naming one Private DICT
#   whose Subrs INDEX holds 65,535 empty items (95 KB);
# - 20,000 charstrings each calling a chain of subroutines ten deep, each subroutine calling
#   the next four times, the last returning at once, or drawing 46 lines (100 KB); the CFF
#   corpus has them with 2,000 charstrings, since each of its mutations runs the read to its
#   allowance and the harness replays thousands;
# - a charstring declaring 24,000 stems, then calling a hint mask of them through such a chain.
# argv[1]: the source tree. Plain Python, since no font compiler writes these; the files are
# checked in.
import os
import struct
import sys
from sfnt_pack import font, tables_of

root = sys.argv[1]
data = os.path.join(root, "tests/opentype/data")


def index(items, off_size=4):
    if not items:
        return b"\0\0"
    out = struct.pack(">HB", len(items), off_size)
    offset = 1
    offsets = [offset]
    for item in items:
        offset += len(item)
        offsets.append(offset)
    for o in offsets:
        out += o.to_bytes(off_size, "big")
    return out + b"".join(items)


def number(v):
    """A DICT integer of fixed size, so that offsets can be laid out before they are known."""
    return b"\x1d" + struct.pack(">i", v)


def small(v):
    """A charstring integer of one byte (-107 to 107)."""
    return bytes([v + 139])


def op(code):
    return bytes([12, code - 1000]) if code >= 1000 else bytes([code])


def table(top, strings, charstrings, tail, off_size=4):
    """Header, names, Top DICT, strings, no global subroutines, then the CharStrings INDEX and
    `tail` (bytes placed after it, given their own offset). top(charStrings, tail) is the Top
    DICT; it must come out the same size for any offsets."""
    head_size = 4 + len(index([b"Seed"])) + len(index([top(0, 0)])) + len(index(strings)) + 2
    char_strings = index(charstrings, off_size)
    tail_at = head_size + len(char_strings)
    return (bytes([1, 0, 4, 4]) + index([b"Seed"]) + index([top(head_size, tail_at)]) + index(strings) + b"\0\0" +
            char_strings + tail(tail_at))


def shared_subrs():
    """One Font DICT of 2,700 Private operators naming one Private DICT of 65,535 empty
    subroutines."""
    def top(char_strings, tail):
        fd_select, charset, fd_array = tail, tail + 8, tail + 11
        return (number(391) + number(392) + number(0) + op(1030) + number(charset) + op(15) + number(char_strings) +
                op(17) + number(fd_array) + op(1036) + number(fd_select) + op(1037))

    def tail(at):
        fd_select = struct.pack(">BHHBH", 3, 1, 0, 0, 2)
        charset = struct.pack(">BH", 0, 1)
        fd_array_size = len(index([b"\0" * (2700 * 11)]))
        private_at = at + len(fd_select) + len(charset) + fd_array_size
        private = number(len(number(0) + op(19))) + op(19)
        font_dict = (number(len(private)) + number(private_at) + op(18)) * 2700
        subrs = struct.pack(">HB", 65535, 1) + b"\x01" * 65536
        return fd_select + charset + index([font_dict]) + private + subrs

    return table(top, [b"Adobe", b"Identity"], [op(14), small(0) + small(0) + op(21) + small(10) + small(10) + op(5) + op(14)],
                 tail)


def chains(leaf, glyph=small(-107) + op(10) + op(14), count=20000, off_size=2):
    """Name-keyed: count charstrings `glyph`; subroutine k < 9 calls k + 1 four times, and
    subroutine 9 is `leaf` (more subroutines may follow it)."""
    def top(char_strings, tail):
        return number(char_strings) + op(17) + number(6) + number(tail) + op(18)

    def tail(at):
        private = number(6) + op(19)
        subrs = [(small(k + 1 - 107) + op(10)) * 4 + op(11) for k in range(9)] + leaf
        return private + index(subrs)

    return table(top, [], [glyph] * count, tail, off_size)


def many_stems():
    """24,000 stems, 24 at a time from subroutine 10, then their mask through the chain."""
    stems = small(1) * 48 + op(1) + op(11)
    mask = op(19) + b"\xff" * 3000 + op(11)
    glyph = (small(10 - 107) + op(10)) * 1000 + small(-107) + op(10) + op(14)
    return chains([mask, stems], glyph, 1, 4)


returning, drawing = [op(11)], [small(1) * 46 + op(6) + op(11)]
seeds = {
    "cff_private_operators_sharing_one_subrs_index_of_65535_items": (shared_subrs(), shared_subrs()),
    "cff_many_charstrings_calling_deep_subroutine_chains": (chains(returning), chains(returning, count=2000)),
    "cff_many_charstrings_drawing_lines_through_deep_subroutine_chains":
        (chains(drawing), chains(drawing, count=2000)),
    "cff_hint_masks_of_many_stems_through_deep_subroutine_chains": (many_stems(), many_stems()),
}
version, tables = tables_of(os.path.join(data, "cff_vertical.otf"))
for name, (cff, small_cff) in seeds.items():
    with open(os.path.join(root, "tests/fuzz/opentype_import/corpus", name + ".otf"), "wb") as out:
        out.write(font(version, {**tables, "CFF ": cff}))
    with open(os.path.join(root, "tests/fuzz/opentype_cff/corpus", name), "wb") as out:
        out.write(b"\0\0" + small_cff)
    print(name, len(cff), len(small_cff))
