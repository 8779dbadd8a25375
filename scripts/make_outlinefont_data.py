#!/usr/bin/python3
"""Writes the outline font model's data files and its built-in code-page tables.

  data/mapping/glyphnames.txt   the glyph-name table (single-code names of the glyph list)
  data/mapping/LICENSE-glyphlist the notice the glyph list asks to keep
  data/encoding/*.enc           encodings 1 (names of code page 0), 2 (standard), 3 (ISO Latin 1)
  data/codepage/*.cpg           the Windows code pages the program looks up by number
  data/data/aliases.txt         recipes of the composed glyphs of the glyph list
  src/outlinefont/tables/code_page_tables.cpp  the 28 built-in tables

Everything comes from python3-fonttools' glyph list and standard encoding and from Python's
codecs, so the output is the same on every machine. Run with Debian's /usr/bin/python3:

  scripts/make_outlinefont_data.py [output root]     (default: the project root)
"""

import codecs
import os
import sys
import unicodedata

import fontTools.agl as agl
from fontTools.encodings.StandardEncoding import StandardEncoding

# Built-in tables: (name or None, code-page number, codec, {byte: code} differences).
SYMBOL = "symbol"
BUILT_IN = [
    ("MS Windows 1252 Latin 1", 0, "cp1252", {0x8E: 0x8E, 0x9E: 0x9E}),
    ("MS Windows 1250 Eastern European", 1, "cp1250", {}),
    ("MS Windows 1251 Cyrillic", 2, "cp1251", {}),
    ("MS Windows 1253 Greek", 3, "cp1253", {0xAA: 0xF8F9, 0xD2: 0xF8FA, 0xFF: 0xF8FB}),
    ("MS Windows 1254 Turkish", 4, "cp1254", {}),
    ("MS Windows 1255 Hebrew", 5, "cp1255",
     dict([(0x80, 0x80), (0xA4, 0xA4), (0xCA, 0x05BA)] + [(b, 0xF888 + b - 0xD4) for b in range(0xD4, 0xE0)]
          + [(0xFB, 0xF894), (0xFC, 0xF895), (0xFF, 0xF896)])),
    ("MS Windows 1256 Arabic", 6, "cp1256",
     {0x8A: 0x8A, 0x8F: 0x8F, 0x98: 0x98, 0x9A: 0x9A, 0x9F: 0x9F, 0xAA: 0xF897, 0xC0: 0xF898, 0xFF: 0xF899}),
    ("MS Windows 1257 Baltic", 7, "cp1257", {0xA1: 0xF8FC, 0xA5: 0xF8FD}),
    ("MS Windows/DOS 1258 Vietnamese", 8, "cp1258", {}),
    ("Mac OS Roman", 29, "mac_roman", {0xBD: 0x2126}),
    (None, 0xFFFF, "koi8_r", {}),
    (None, 0xFFFF, "iso8859_2", {}),
    ("MS DOS 437 Latin US", 63, "cp437", {}),
    (None, 0xFFFF, "cp500", {}),
    ("MS DOS 737 Greek (437G)", 60, "cp737", {}),
    ("MS DOS 775 Baltic", 59, "cp775", {}),
    ("MS DOS 850 Latin 1", 62, "cp850", {}),
    ("MS DOS 852 Latin 2", 58, "cp852", {}),
    ("MS DOS 855 Cyrilic", 57, "cp855", {}),
    ("MS DOS 857 Turkish", 56, "cp857", {0xD5: 0xF8BB, 0xE7: 0xF8BC, 0xF2: 0xF8BD}),
    ("MS DOS 860 Portuguese", 55, "cp860", {}),
    ("MS DOS 861 Icelandic", 54, "cp861", {}),
    ("MS DOS 863 Canadian-French", 52, "cp863", {}),
    ("MS DOS 865 Nordic", 50, "cp865", {}),
    ("MS DOS 866 Cyrillic", 49, "cp866", {}),
    ("MS DOS 869 Greek Modern", 48, "cp869", {}),
    (None, 0xFFFF, "cp875", {}),
    ("MS Windows Symbol", 0xFFFF, SYMBOL, {}),
]

# Code-page files: (file, name, OS/2 code-page bit, codec).
CODE_PAGE_FILES = [
    ("cp1252.cpg", "MS Windows 1252 Latin 1", 0, "cp1252"),
    ("cp1250.cpg", "MS Windows 1250 Eastern European", 1, "cp1250"),
    ("cp1251.cpg", "MS Windows 1251 Cyrillic", 2, "cp1251"),
    ("cp1253.cpg", "MS Windows 1253 Greek", 3, "cp1253"),
    ("cp1254.cpg", "MS Windows 1254 Turkish", 4, "cp1254"),
    ("cp1255.cpg", "MS Windows 1255 Hebrew", 5, "cp1255"),
    ("cp1256.cpg", "MS Windows 1256 Arabic", 6, "cp1256"),
    ("cp1257.cpg", "MS Windows 1257 Baltic", 7, "cp1257"),
    ("cp1258.cpg", "MS Windows/DOS 1258 Vietnamese", 8, "cp1258"),
    ("cp874.cpg", "MS Windows 874 Thai(OEM)", 16, "cp874"),
    ("cp932.cpg", "MS Windows 932 Japanese", 17, "cp932"),
    ("cp936.cpg", "MS Windows 936 Chinese Simplified", 18, "cp936"),
    ("cp949.cpg", "MS Windows 949 Korean", 19, "cp949"),
    ("cp950.cpg", "MS Windows 950 Chinese Traditional", 20, "cp950"),
]


def byte_code(codec, b):
    """The code of one byte in a single-byte codec, or None when the byte is unassigned."""
    try:
        text = bytes([b]).decode(codec)
    except UnicodeDecodeError:
        return None
    if len(text) != 1:
        return None
    code = ord(text)
    # The EBCDIC tables mark unassigned bytes with SUB, which is byte 0x3F itself.
    if codec in ("cp500", "cp875") and code == 0x1A and b != 0x3F:
        return None
    return code


def built_in_table(codec, differences):
    table = []
    for b in range(256):
        if codec == SYMBOL:
            table.append(0xF000 + b)
            continue
        code = differences.get(b, byte_code(codec, b))
        table.append(b if code is None else code)
    return table


def glyph_names():
    """(code, name, alternate) rows: one primary name per code, the list's other names
    of the code as alternates."""
    names_of = {}
    for name, codes in agl.LEGACY_AGL2UV.items():
        if len(codes) == 1:
            names_of.setdefault(codes[0], []).append(name)
    rows = []
    for code, names in names_of.items():
        primary = agl.UV2AGL.get(code, names[0])
        for name in names:
            rows.append((code, name, name != primary))
    rows.sort(key=lambda r: (r[0], r[1].encode()))
    return rows


def name_of(primary, code):
    name = primary.get(code)
    if name:
        return name
    return "uni%04X" % code if code < 0x10000 else "u%X" % code


# Combining marks that a font draws with its spacing accents.
SPACING_ACCENTS = {
    0x0300: "grave", 0x0301: "acute", 0x0302: "circumflex", 0x0303: "tilde", 0x0304: "macron",
    0x0306: "breve", 0x0307: "dotaccent", 0x0308: "dieresis", 0x030A: "ring", 0x030B: "hungarumlaut",
    0x030C: "caron", 0x0327: "cedilla", 0x0328: "ogonek",
}

# Latin ligatures set from their letters.
LIGATURES = range(0xFB00, 0xFB07)


def aliases_text(rows):
    """One line per glyph name whose character decomposes into named characters: the name and
    its recipe (a base with accents, or letters set side by side)."""
    primary = {c: n for c, n, alt in rows if not alt}
    lines = ["%%KORVANE ALIASES\n"]
    for code, name, _ in rows:
        char = chr(code)
        if code in LIGATURES:
            parts = unicodedata.normalize("NFKD", char)
            separator = "_"
        else:
            parts = unicodedata.normalize("NFD", char)
            separator = "+"
        if len(parts) < 2:
            continue
        names = [primary.get(ord(parts[0]))]
        names += [SPACING_ACCENTS.get(ord(p), primary.get(ord(p))) if separator == "+" else primary.get(ord(p))
                  for p in parts[1:]]
        if None in names:
            continue
        lines.append("%s %s\n" % (name, separator.join(names)))
    return "".join(lines)


def write(root, relative, text):
    path = os.path.join(root, relative)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="latin-1", newline="\n") as f:
        f.write(text)


def encoding_text(code_id, name, slots):
    lines = ["%%%%KORVANE ENCODING: %d; %s\n" % (code_id, name)]
    seen = set()
    for slot, glyph in sorted(slots.items()):
        if glyph in seen:  # a reader keeps only the first slot of a name
            continue
        seen.add(glyph)
        lines.append("%s %d\n" % (glyph, slot))
    return "".join(lines)


def code_page_text(name, number, codec):
    lines = ["%%%%KORVANE CODEPAGE: %d; %s\n" % (number, name)]
    for b in range(256):
        code = byte_code(codec, b)
        if code is not None:
            lines.append("0x%02X 0x%04X\n" % (b, code))
    for lead in range(0x81, 0xFF):
        if byte_code(codec, lead) is not None:
            continue
        for trail in range(0x40, 0xFF):
            try:
                text = bytes([lead, trail]).decode(codec)
            except UnicodeDecodeError:
                continue
            if len(text) == 1:
                lines.append("0x%04X 0x%04X\n" % (lead << 8 | trail, ord(text)))
    return "".join(lines)


def tables_source(tables):
    out = [
        "// Generated by scripts/make_outlinefont_data.py from Python's codecs; do not edit.\n",
        "#include \"outlinefont/tables/code_page_tables.h\"\n\n",
        "const char* const kBuiltInCodePageNames[kBuiltInCodePages] = {\n",
    ]
    for name, _, _, _ in BUILT_IN:
        out.append("    %s,\n" % ('"%s"' % name if name else "nullptr"))
    out.append("};\n\nconst CODEPAGEBLOCK kBuiltInCodePageBlocks[kBuiltInCodePages] = {\n")
    for (name, number, codec, _), table in zip(BUILT_IN, tables):
        out.append("    // %s\n    {0x%04X,\n     {" % (name or codec, number))
        for i, code in enumerate(table):
            if i and i % 8 == 0:
                out.append("\n      ")
            out.append("0x%04X," % code if i % 8 == 7 else "0x%04X, " % code)
        out.append("}},\n")
    out.append("};\n")
    return "".join(out)


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

    rows = glyph_names()
    write(root, "data/mapping/glyphnames.txt",
          "%%KORVANE NAMETABLE\n" + "".join("0x%04X %s%s\n" % (c, "!" if alt else "", n) for c, n, alt in rows))
    notice = [line for line in agl._aglText.splitlines() if line.startswith("#")]
    notice = notice[:next((i for i, l in enumerate(notice[1:], 1) if l.startswith("# ---")), len(notice)) + 1]
    write(root, "data/data/aliases.txt", aliases_text(rows))
    write(root, "data/mapping/LICENSE-glyphlist",
          "The names of glyphnames.txt come from this glyph list, under this notice:\n\n" +
          "\n".join(notice) + "\n")

    primary = {c: n for c, n, alt in rows if not alt}
    tables = [built_in_table(codec, diff) for _, _, codec, diff in BUILT_IN]

    cp1252 = {b: name_of(primary, byte_code("cp1252", b)) for b in range(256) if byte_code("cp1252", b) is not None}
    write(root, "data/encoding/win1252.enc", encoding_text(1, "Windows Latin 1 (1252)", cp1252))
    standard = {b: n for b, n in enumerate(StandardEncoding) if n != ".notdef"}
    write(root, "data/encoding/standard.enc", encoding_text(2, "Adobe Standard", standard))
    latin1 = {b: name_of(primary, b) for b in list(range(0x20, 0x7F)) + list(range(0xA0, 0x100))}
    write(root, "data/encoding/isolatin1.enc", encoding_text(3, "ISO Latin 1", latin1))

    for file, name, number, codec in CODE_PAGE_FILES:
        write(root, "data/codepage/" + file, code_page_text(name, number, codec))

    write(root, "src/outlinefont/tables/code_page_tables.cpp", tables_source(tables))


if __name__ == "__main__":
    main()
