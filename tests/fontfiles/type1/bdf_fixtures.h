// Small BDF texts for the reader's tests and the template loader's: a whole font of one glyph,
// and fonts whose file ends before they are whole.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fontfiles/type1/bdf_reader.h"
#include "foundation/lhandlestream.h"
#include "foundation/memhandle.h"

namespace bdftest {

inline std::unique_ptr<BDFFONT> ReadText(const std::string& text, int32_t& result) {
  MemHandle* handle = NewMemHandleOrThrow(static_cast<uint32_t>(text.size()));
  if (!text.empty()) std::memcpy(handle->data, text.data(), text.size());
  LHandleStream stream(handle);
  return ReadBDF(stream, result);
}

inline const std::string kHeader =
    "STARTFONT 2.1\nFONT -Test-Font\nSIZE 12 72 72\nFONTBOUNDINGBOX 8 2 0 -1\nCHARS 1\n";
inline const std::string kGlyph =
    "STARTCHAR A\nENCODING 65\nSWIDTH 500 0\nDWIDTH 9 0\nBBX 8 2 1 -1\nBITMAP\n81\nFF\nENDCHAR\n";
inline const std::string kMinimal = kHeader + kGlyph + "ENDFONT\n";

struct CutShort {
  const char* what;
  std::string text;
  int32_t result;
  const char* message;
};

// Each must fail with its message: none is a font, however much of one arrived.
inline std::vector<CutShort> CutShortFonts() {
  const std::string head = "STARTFONT 2.1\nFONT x\nSIZE 12 72 72\nFONTBOUNDINGBOX 8 2 0 -1\n";
  std::string many = head + "CHARS 4121\n";
  for (int i = 0; i < 482; ++i)
    many += "STARTCHAR g" + std::to_string(i) + "\nENCODING " + std::to_string(0x4E00 + i) +
            "\nBBX 8 2 0 0\nBITMAP\nC3\n3C\nENDCHAR\n";
  const char* inGlyph = "BDF Font Error: The file ends inside a glyph";
  const char* beforeEnd = "BDF Font Error: The file ends before ENDFONT";
  const char* empty = "BDF Font Error: Font is empty";
  return {
      {"cut inside a glyph's rows", kHeader + "STARTCHAR A\nENCODING 65\nBBX 8 2 1 -1\nBITMAP\n81\n", kBdfEndsInGlyph,
       inGlyph},
      {"cut before a glyph's bitmap", kHeader + "STARTCHAR A\nENCODING 65\n", kBdfEndsInGlyph, inGlyph},
      {"ENDFONT inside a glyph", kHeader + "STARTCHAR A\nBBX 8 1 0 0\nBITMAP\n81\nENDFONT\n", kBdfEndsInGlyph, inGlyph},
      {"482 of 4121 glyphs, cut after one", many, kBdfEndsBeforeEnd, beforeEnd},
      {"482 of 4121 glyphs, cut inside the next", many + "STARTCHAR g482\nBBX 8 2 0 0\nBITMAP\nC3\n", kBdfEndsInGlyph,
       inGlyph},
      {"one glyph, no ENDFONT", kHeader + kGlyph, kBdfEndsBeforeEnd, beforeEnd},
      // The properties never end, so the glyphs and ENDFONT after them are taken for properties.
      {"STARTPROPERTIES without ENDPROPERTIES", head + "STARTPROPERTIES 1\nFONT_ASCENT 1\nCHARS 1\n" + kGlyph + "ENDFONT\n",
       kBdfEndsInProperties, "BDF Font Error: The file ends inside the properties"},
      {"STARTFONT alone", "STARTFONT 2.1\n", kBdfEmpty, empty},
      {"CHARS 5 and no glyph", head + "CHARS 5\nENDFONT\n", kBdfEmpty, empty},
      {"comments and nothing else", "COMMENT a\n# b\n\n", kBdfNoHeader, "BDF Font Error: No font header"},
  };
}

}  // namespace bdftest
