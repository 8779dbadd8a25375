# Builds the fuzz seeds whose GSUB sets or GDEF attach points are named by the thousand through
# one offset: the small layout font (tests/fuzz/opentype_import/corpus/layout.ttf) with the
# table in it into the import corpus, and GSUBs alone (their first byte the kind, as the layout
# fuzz target reads it) into the layout corpus. The bytes are laid out here, not by a
# compiler, which would split what it cannot reach with 16-bit offsets. argv[1]: the source
# tree. Run with python3-fonttools; the files are checked in.
import os
import struct
import sys
from fontTools.ttLib import TTFont
from fontTools.ttLib.tables.DefaultTable import DefaultTable


def words(*values):
    return struct.pack('>%dH' % len(values), *values)


def gsub(lookup_type, subtable):
    """One script whose default language lists one feature of one lookup of one subtable."""
    header = struct.pack('>IHHH', 0x00010000, 10, 30, 44)
    scripts = words(1) + b'latn' + words(8, 4, 0, 0, 0xFFFF, 1, 0)
    features = words(1) + b'liga' + words(8, 0, 1, 0)
    lookups = words(1, 4, lookup_type, 0, 1, 8)
    return header + scripts + features + lookups + subtable


def range_coverage(first, last):
    return words(2, 1, first, last, 0)


def ligature_sets(sets, entries):
    """Glyphs 1..sets all name one LigatureSet of entries offsets to one ligature (g1 g2 by g3)."""
    coverage = 6 + 2 * sets
    ligature_set = coverage + 10
    head = words(1, coverage, sets, *[ligature_set] * sets) + range_coverage(1, sets)
    return head + words(entries, *[2 + 2 * entries] * entries) + words(3, 2, 2)


def glyph_sets(sets, entries):
    """Glyphs 1..sets all name one Sequence or AlternateSet of entries glyphs (g1..g5 over)."""
    coverage = 6 + 2 * sets
    head = words(1, coverage, sets, *[coverage + 10] * sets) + range_coverage(1, sets)
    return head + words(entries, *[1 + i % 5 for i in range(entries)])


def chain_class_sets(sets, rules):
    """Chained class rules: class sets 0..sets-1 all name one set of rules offsets to one rule
    of class 1 around and after the set's own class."""
    class_def = 12 + 2 * sets
    coverage = class_def + 10
    rule_set = coverage + 10
    head = words(2, coverage, class_def, class_def, class_def, sets, *[rule_set] * sets)
    head += words(2, 1, 1, 3, 1) + range_coverage(1, sets)
    rule = words(1, 1, 2, 1, 1, 1, 0)
    return head + words(rules, *[2 + 2 * rules] * rules) + rule


def gdef_attach_list(listings, points):
    """Glyph 1 listed again and again, every listing naming one AttachPoint of points indices."""
    attach_point = 4 + 2 * listings + 4 + 2 * listings
    attach_list = words(4 + 2 * listings, listings, *[attach_point] * listings)
    attach_list += words(1, listings, *[1] * listings) + words(points, *range(points))
    return struct.pack('>IHHHH', 0x00010000, 0, 12, 0, 0) + attach_list


root = sys.argv[1]
base = os.path.join(root, 'tests/fuzz/opentype_import/corpus/layout.ttf')
# Fonts of 72 to 96 KB for the import corpus; GSUBs of the same shapes at about a fifth of the
# size for the layout corpus, whose mutations run the texts as well.
seeds = [
    ('gsub_ligature_sets_sharing_one_set_of_32000_entries', 'GSUB', gsub(4, ligature_sets(4000, 32000))),
    ('gsub_alternate_sets_sharing_one_set_of_40000_glyphs', 'GSUB', gsub(3, glyph_sets(4000, 40000))),
    ('gsub_sequences_sharing_one_sequence_of_40000_glyphs', 'GSUB', gsub(2, glyph_sets(4000, 40000))),
    ('gsub_chain_class_sets_sharing_one_rule_set', 'GSUB', gsub(6, chain_class_sets(20000, 20000))),
    ('gdef_glyph_listed_nine_times_naming_one_attach_point_of_48000', 'GDEF', gdef_attach_list(9, 48000)),
]
tables = [
    ('gsub_ligature_sets_sharing_one_set_of_6000_entries', gsub(4, ligature_sets(1000, 6000))),
    ('gsub_alternate_sets_sharing_one_set_of_8000_glyphs', gsub(3, glyph_sets(1000, 8000))),
    ('gsub_sequences_sharing_one_sequence_of_8000_glyphs', gsub(2, glyph_sets(1000, 8000))),
    ('gsub_chain_class_sets_sharing_one_rule_set', gsub(6, chain_class_sets(4000, 4000))),
]
for name, tag, data in seeds:
    font = TTFont(base)
    table = DefaultTable(tag)
    table.data = data
    font[tag] = table
    path = os.path.join(root, 'tests/fuzz/opentype_import/corpus', name + '.ttf')
    font.save(path)
    print(name, len(data), os.path.getsize(path))
for name, data in tables:
    with open(os.path.join(root, 'tests/fuzz/opentype_layout/corpus', name), 'wb') as out:
        out.write(b'\0' + data)
    print(name, len(data) + 1)
