# Builds fonts of which one table cannot be read, from layout.ttf and cff_vertical.otf beside
# this script, into the truetype_import, opentype_import and sfnt_read fuzz corpora:
# a head cut to 20 bytes at the end of the file or before the next table, a hhea cut at the
# end, and an embedded-bitmap index whose 680 size tables all name one array of 4,090 subtable
# headers of an unknown format (refused by what its bytes allow), also beside a head of 0
# units per em. argv[1]: the source tree.
# Plain Python, since no font compiler writes a table cut short; the files are checked in.
import os
import struct
import sys
from sfnt_pack import font, tables_of

root = sys.argv[1]
data = os.path.join(root, "tests/opentype/data")


def refused_bitmaps(strikes=680, headers=4090):
    array = 8 + 48 * strikes
    eblc = struct.pack(">II", 0x00020000, strikes)
    for s in range(strikes):
        eblc += struct.pack(">IIII", array, 8 * headers + 20, headers, 0) + b"\0" * 24
        eblc += struct.pack(">HHBBBB", 1, 1, 10 + s % 200, 10 + s % 200, 1, 1)
    eblc += struct.pack(">HHI", 1, 1, 8 * headers) * headers
    eblc += struct.pack(">HHI", 9, 5, 4)
    return {"EBLC": eblc, "EBDT": struct.pack(">I", 0x00020000)}


tt_version, tt = tables_of(os.path.join(data, "layout.ttf"))
cff_version, cff = tables_of(os.path.join(data, "cff_vertical.otf"))
fonts = {
    ("truetype_import", "sfnt_read"): {
        "head_cut_at_the_end_of_the_file": font(tt_version, tt, {"head": 20}, "head"),
        "head_shorter_than_its_fields": font(tt_version, tt, {"head": 20}),
    },
    ("truetype_import", "sfnt_read", "opentype_import"): {
        "layout_font_with_a_refused_bitmap_index": font(tt_version, {**tt, **refused_bitmaps()}),
    },
    ("opentype_import",): {
        "cff_font_with_hhea_cut_at_the_end_of_the_file": font(cff_version, cff, {"hhea": 20}, "hhea"),
        "cff_font_with_a_refused_bitmap_index": font(cff_version, {**cff, **refused_bitmaps()}),
        "cff_font_without_units_per_em_and_with_a_refused_bitmap_index":
            font(cff_version, {**cff, **refused_bitmaps(), "head": cff["head"][:18] + b"\0\0" + cff["head"][20:]}),
    },
}
for corpora, made in fonts.items():
    for name, bytes_ in made.items():
        for corpus in corpora:
            suffix = (".otf" if name.startswith("cff") else ".ttf") if corpus == "opentype_import" else ""
            with open(os.path.join(root, "tests/fuzz", corpus, "corpus", name + suffix), "wb") as out:
                out.write(bytes_)
        print(name, len(bytes_))
