// Reads 1-bit BDF bitmap fonts (version 2.1 syntax) into a plain record. Failures are negative
// codes with fixed messages (BDFMessage); the font read so far comes back with them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class LStream;

struct BDFGLYPH {
  std::string name;   // the words after STARTCHAR; empty when the line has none
  int32_t code = -1;  // ENCODING
  int16_t width = 0, height = 0, xOffset = 0, yOffset = 0;  // BBX
  int32_t bytesPerRow = 0;
  std::vector<uint8_t> bitmap;  // height rows top first, MSB first, 1 = ink
  int32_t dwidthX = 0;
  int32_t swidthX = 0;
};

struct BDFFONT {
  int16_t bbxWidth = 0, bbxHeight = 0, bbxXOffset = 0, bbxYOffset = 0;  // FONTBOUNDINGBOX
  int32_t descent = 0;
  std::string name;
  int32_t xResolution = 0, yResolution = 0, pointSize = 0;
  int16_t bitsPerPixel = 1;
  int32_t propertyCount = 0;
  std::vector<BDFGLYPH> glyphs;  // in file order
};

// Result codes of ReadBDF.
enum : int32_t {
  kBdfOk = 0,
  kBdfNoHeader = -1,
  kBdfNoName = -2,
  kBdfNoSize = -3,
  kBdfNoGlyphs = -5,
  kBdfGlyphWithoutHeader = -6,
  kBdfGlyphWithoutBox = -8,
  kBdfNotMonochrome = -13,
  kBdfEndsInProperties = -14,
  kBdfEndsInGlyph = -15,
  kBdfEndsBeforeEnd = -16,
  kBdfEmpty = -99,
  kBdfBadLine = -100,
};

// Reads from the stream's start. Null only when no STARTFONT was seen. A stream that ends
// before ENDFONT, inside the properties or a glyph, or without a glyph fails.
std::unique_ptr<BDFFONT> ReadBDF(LStream& in, int32_t& result);
void FreeBDFFont(BDFFONT& font);
const char* BDFMessage(int32_t code);

// Hands each line of the stream (without its break, NUL-terminated) to the handler in the
// slot, which may install the next one; empty lines and lines starting with "#" or 0x1A are
// counted but not handed over. A non-zero handler result stops and is returned; a stream of
// length 0 gives -1 and a line longer than 64 KB gives -100.
struct BdfLineHandlerSlot;
using BdfLineHandler = int32_t (*)(char* line, int32_t length, int32_t lineNumber, BdfLineHandlerSlot* slot,
                                   void* user);
struct BdfLineHandlerSlot {
  BdfLineHandler handler = nullptr;
};
int32_t ForEachLine(LStream& in, BdfLineHandler handler, void* user, int32_t& lineCount);
