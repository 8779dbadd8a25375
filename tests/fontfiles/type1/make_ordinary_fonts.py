#!/usr/bin/env python3
"""Writes ordinary Type 1 fonts, big in one honest way each, with FontForge (Debian's
python3-fontforge) from fonts Debian ships:
  serif_and_sans.pfb  FreeSerif with FreeSans merged in: twelve thousand glyphs whose hints
                      FontForge turns into subroutines (hint replacement), with flex;
  liberation_sans.pfb LiberationSans-Regular: its accented letters become seac composites;
  dejavu_sans.pfb     DejaVuSans: more of them.
  make_ordinary_fonts.py OUTPUT_FOLDER
A source that is not installed is left out; the names written are printed, one a line."""
import os
import sys

import fontforge

SOURCES = {
    "serif_and_sans.pfb": ["/usr/share/fonts/opentype/freefont/FreeSerif.otf",
                           "/usr/share/fonts/opentype/freefont/FreeSans.otf"],
    "liberation_sans.pfb": ["/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"],
    "dejavu_sans.pfb": ["/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"],
}


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name, sources in SOURCES.items():
        if not all(os.path.exists(s) for s in sources):
            continue
        font = fontforge.open(sources[0])
        for other in sources[1:]:
            font.mergeFonts(other)
        font.generate(os.path.join(out, name))
        font.close()
        print(name)


if __name__ == "__main__":
    main()
