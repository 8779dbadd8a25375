/*
 * Parses a BDF bitmap font from a stream, line by line, into a BDFFONT. ReadBDF gives ForEachLine
 * a Reader and the header handler; the handlers then replace each other through the slot, from
 * header to properties to glyphs, or straight from header to glyphs at CHARS. Flags in the Reader
 * record which sections and glyph parts are open and enforce an order: name before SIZE, SIZE
 * before the font box, BBX before BITMAP. The first nonzero handler result ends the walk; if there
 * is none, Unfinished looks for anything still open.
 */
#include "fontfiles/type1/bdf_reader.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "fontfiles/type1/tokens.h"
#include "foundation/lstream.h"

namespace {

// Serves both as the largest read and as the longest line accepted, so a file without line breaks
// cannot make the carried text grow without limit.
constexpr int32_t kBlockBytes = 65536;
// "STARTCHAR\nENDCHAR\n": no glyph takes fewer bytes of the file.
constexpr int32_t kLeastGlyphBytes = 18;
constexpr size_t kMostNameChars = 255;

enum : uint32_t {
  kInFont = 0x1,
  kSawFont = 0x2,
  kSawSize = 0x4,
  kSawBox = 0x8,
  kInProperties = 0x10,
  kInGlyphs = 0x20,
  kInChar = 0x40,
  kSawEncoding = 0x80,
  kSawSwidth = 0x100,
  kSawDwidth = 0x200,
  kSawBbx = 0x400,
  kInBitmap = 0x800,
  // The six bits from kInChar to kInBitmap, 0x40 to 0x800, cleared together whenever a glyph
  // starts or ends. A new per-glyph flag has to be included here.
  kGlyphFlags = 0xFC0,
};

// Everything the line handlers share, passed to them as the user pointer. The font exists only
// from STARTFONT on, and rows counts the lines since the latest BITMAP.
struct Reader {
  std::unique_ptr<BDFFONT> font;
  uint32_t flags = 0;
  uint32_t declared = 0;
  int32_t rows = 0;
  int64_t fileBytes = 0;
  // Every BITMAP line allocates its whole glyph at once. A written row takes two hex digits a
  // byte, so the file's length is twice what its bitmaps can need.
  int64_t bitmapBytes = 0;
  TOKENLIST tokens;
};

// Compares a prefix, not a whole word, so where one keyword begins with another the longer must be
// tested first. The line must be null-terminated, which also stops the comparison on a line
// shorter than the keyword.
bool StartsWith(const char* line, const char* keyword) {
  return std::strncmp(line, keyword, std::strlen(keyword)) == 0;
}

// A word that the line lacks comes back as null instead of being read from beyond the list.
const char* Token(const TOKENLIST& list, int32_t i) {
  return i < list.count ? list.tokens[static_cast<size_t>(i)] : nullptr;
}

// All lines share the one token list in the Reader, so take what is needed from it before
// splitting again.
int32_t Split(Reader& r, char* line, int32_t length) { return SplitTokens(" +", line, length, r.tokens); }

// The words after the keyword, joined by single spaces.
std::string RestOfLine(Reader& r, char* line, int32_t length) {
  Split(r, line, length);
  DropTokens(1, r.tokens);
  int32_t n = 0;
  const char* joined = JoinTokens(' ', n, r.tokens);
  return joined ? std::string(joined, static_cast<size_t>(n)) : std::string();
}

void DeclareGlyphs(Reader& r, char* line, int32_t length) {
  Split(r, line, length);
  r.declared = static_cast<uint32_t>(ParseUnsigned(Token(r.tokens, 1), nullptr, 10));
  // The declared count is only a hint for the reservation, capped by what the file could hold: an
  // 1800-byte file reserves at most 100 glyphs whatever it claims. The real count comes from the
  // STARTCHAR lines.
  r.font->glyphs.reserve(static_cast<size_t>(std::min<int64_t>(r.declared, r.fileBytes / kLeastGlyphBytes)));
  r.flags |= kInGlyphs;
}

// Both letter cases are accepted; any other character keeps the value 0 and so reads as four blank
// pixels.
const std::array<uint8_t, 256> kHexValue = [] {
  std::array<uint8_t, 256> t{};
  for (int c = '0'; c <= '9'; ++c) t[static_cast<size_t>(c)] = static_cast<uint8_t>(c - '0');
  for (int c = 'A'; c <= 'F'; ++c) t[static_cast<size_t>(c)] = static_cast<uint8_t>(c - 'A' + 10);
  for (int c = 'a'; c <= 'f'; ++c) t[static_cast<size_t>(c)] = static_cast<uint8_t>(c - 'a' + 10);
  return t;
}();

// Needs a row below the glyph's height and a bitmap already allocated. Digits beyond the row's
// bytes are ignored and missing ones stay blank.
void ReadRow(BDFGLYPH& g, int32_t row, const char* line, int32_t length) {
  uint8_t* out = g.bitmap.data() + static_cast<size_t>(row) * static_cast<size_t>(g.bytesPerRow);
  // The digits are combined into the bytes with OR, so the row has to start at zero.
  std::memset(out, 0, static_cast<size_t>(g.bytesPerRow));
  const int32_t digits = std::min(length, 2 * g.bytesPerRow);
  for (int32_t i = 0; i < digits; ++i) {
    const uint8_t v = kHexValue[static_cast<unsigned char>(line[i])];
    // Even positions fill the high half of a byte and odd ones the low half: "A5" gives 0xA0, then
    // 0xA5, while a lone "A" stays 0xA0.
    out[i >> 1] |= static_cast<uint8_t>(i & 1 ? v : v << 4);
  }
}

int32_t GlyphLine(char* line, int32_t length, int32_t, BdfLineHandlerSlot*, void* user);

// Skips the properties themselves; only their declared number was kept, from the STARTPROPERTIES
// line. Afterwards the glyph handler takes over, so the header keywords must come before the
// properties.
int32_t PropertyLine(char* line, int32_t, int32_t, BdfLineHandlerSlot* slot, void* user) {
  Reader& r = *static_cast<Reader*>(user);
  if (StartsWith(line, "ENDPROPERTIES")) {
    r.flags &= ~kInProperties;
    slot->handler = GlyphLine;
  }
  return 0;
}

int32_t HeaderLine(char* line, int32_t length, int32_t, BdfLineHandlerSlot* slot, void* user) {
  Reader& r = *static_cast<Reader*>(user);
  if (StartsWith(line, "COMMENT")) return 0;
  if (!(r.flags & kInFont)) {
    // Apart from comments, and lines that ForEachLine drops itself, nothing may come before
    // STARTFONT; the code below relies on the font it creates.
    if (!StartsWith(line, "STARTFONT")) return kBdfNoHeader;
    r.font = std::make_unique<BDFFONT>();
    r.flags |= kInFont;
    return 0;
  }
  BDFFONT& f = *r.font;
  if (StartsWith(line, "STARTPROPERTIES")) {
    Split(r, line, length);
    f.propertyCount = ParseUnsigned(Token(r.tokens, 1), nullptr, 10);
    r.flags |= kInProperties;
    slot->handler = PropertyLine;
  } else if (StartsWith(line, "FONTBOUNDINGBOX")) {
    if (!(r.flags & kSawSize)) return kBdfNoSize;
    Split(r, line, length);
    f.bbxWidth = ParseShort(Token(r.tokens, 1), nullptr, 10);
    f.bbxHeight = ParseShort(Token(r.tokens, 2), nullptr, 10);
    f.bbxXOffset = ParseShort(Token(r.tokens, 3), nullptr, 10);
    f.bbxYOffset = ParseShort(Token(r.tokens, 4), nullptr, 10);
    // The offset is negative when the box reaches below the baseline: -3 gives a descent of 3.
    f.descent = -f.bbxYOffset;
    r.flags |= kSawBox;
  } else if (StartsWith(line, "FONT")) {
    // FONTBOUNDINGBOX also begins with FONT, which is why it is tested earlier.
    f.name = RestOfLine(r, line, length);
    if (f.name.size() > kMostNameChars) f.name.resize(kMostNameChars);
    r.flags |= kSawFont;
  } else if (StartsWith(line, "SIZE")) {
    if (!(r.flags & kSawFont)) return kBdfNoName;
    const int32_t words = Split(r, line, length);
    f.pointSize = ParseUnsigned(Token(r.tokens, 1), nullptr, 10);
    f.xResolution = ParseUnsigned(Token(r.tokens, 2), nullptr, 10);
    f.yResolution = ParseUnsigned(Token(r.tokens, 3), nullptr, 10);
    // The depth is the optional fifth word: "SIZE 12 75 75" means 1, while "SIZE 12 75 75 2" gives
    // 2 and is refused.
    f.bitsPerPixel = words == 5 ? static_cast<int16_t>(ParseUnsigned(Token(r.tokens, 4), nullptr, 10)) : 1;
    if (f.bitsPerPixel != 1) return kBdfNotMonochrome;
    r.flags |= kSawSize;
  } else if (StartsWith(line, "CHARS")) {
    DeclareGlyphs(r, line, length);
    slot->handler = GlyphLine;
  } else {
    return kBdfBadLine;
  }
  return 0;
}

// Reached either from CHARS in the header or after the properties; in the second case CHARS is
// still to come, and until then only comments may precede it.
int32_t GlyphLine(char* line, int32_t length, int32_t, BdfLineHandlerSlot*, void* user) {
  Reader& r = *static_cast<Reader*>(user);
  // Most lines are bitmap rows; only the keywords tested before rows start with C, E or S.
  if ((r.flags & kInBitmap) && line[0] != 'C' && line[0] != 'E' && line[0] != 'S') {
    BDFGLYPH& g = r.font->glyphs.back();
    if (r.rows < g.height && !g.bitmap.empty()) ReadRow(g, r.rows, line, length);
    // Counted even when the row is not stored, so surplus rows are dropped; rows that the file
    // leaves out stay zero from the allocation.
    ++r.rows;
    return 0;
  }
  if (StartsWith(line, "COMMENT")) return 0;
  if (!(r.flags & kInGlyphs)) {
    if (!StartsWith(line, "CHARS")) return kBdfNoGlyphs;
    DeclareGlyphs(r, line, length);
    return 0;
  }
  BDFFONT& f = *r.font;
  if (StartsWith(line, "ENDFONT")) {
    r.flags &= ~kInFont;
    return 0;
  }
  if (StartsWith(line, "ENDCHAR")) {
    r.flags &= ~kGlyphFlags;
    return 0;
  }
  if (StartsWith(line, "STARTCHAR")) {
    // A missing ENDCHAR must not let the next glyph's lines count as bitmap rows.
    r.flags = (r.flags & ~kGlyphFlags) | kInChar;
    f.glyphs.emplace_back().name = RestOfLine(r, line, length);
    return 0;
  }
  // Between ENDCHAR and the next STARTCHAR no glyph is open: a box there would resize the
  // last glyph under its bitmap.
  if (f.glyphs.empty() || !(r.flags & kInChar)) return kBdfGlyphWithoutHeader;
  BDFGLYPH& g = f.glyphs.back();
  if (StartsWith(line, "ENCODING")) {
    Split(r, line, length);
    g.code = ParseSigned(Token(r.tokens, 1), nullptr, 10);
    r.flags |= kSawEncoding;
  } else if (r.flags & kInBitmap) {
    // Rows starting with C or E, such as "C3" or "E0", match no keyword above and arrive here.
    // Standing before the tests for BBX and BITMAP, this branch also keeps an open bitmap from
    // being resized.
    if (r.rows < g.height && !g.bitmap.empty()) ReadRow(g, r.rows, line, length);
    ++r.rows;
  } else if (StartsWith(line, "SWIDTH")) {
    Split(r, line, length);
    g.swidthX = ParseUnsigned(Token(r.tokens, 1), nullptr, 10);
    r.flags |= kSawSwidth;
  } else if (StartsWith(line, "DWIDTH")) {
    Split(r, line, length);
    g.dwidthX = ParseUnsigned(Token(r.tokens, 1), nullptr, 10);
    r.flags |= kSawDwidth;
  } else if (StartsWith(line, "BBX")) {
    Split(r, line, length);
    g.width = ParseShort(Token(r.tokens, 1), nullptr, 10);
    g.height = ParseShort(Token(r.tokens, 2), nullptr, 10);
    g.xOffset = ParseShort(Token(r.tokens, 3), nullptr, 10);
    g.yOffset = ParseShort(Token(r.tokens, 4), nullptr, 10);
    if (g.width < 0 || g.height < 0) return kBdfGlyphWithoutBox;
    // The box width stands in for the advance until a DWIDTH line is seen, so the two lines may
    // come in either order.
    if (!(r.flags & kSawDwidth)) g.dwidthX = g.width;
    r.flags |= kSawBbx;
  } else if (StartsWith(line, "BITMAP")) {
    if (!(r.flags & kSawBbx)) return kBdfGlyphWithoutBox;
    // Rows are padded to whole bytes: at one bit per pixel a width of 10 takes 2 bytes, and a
    // height of 12 then makes 24 bytes.
    g.bytesPerRow = (g.width * f.bitsPerPixel + 7) / 8;
    const int64_t bytes = int64_t{g.height} * g.bytesPerRow;
    r.bitmapBytes += bytes - static_cast<int64_t>(g.bitmap.size());
    // Must precede the allocation: a box of 32767 by 32767 at one bit per pixel would take about
    // 134 million bytes, however short the file. The sum runs over all glyphs, so many middling
    // boxes are caught as well.
    if (r.bitmapBytes > r.fileBytes) return kBdfBadLine;
    g.bitmap.assign(static_cast<size_t>(bytes), 0);
    r.flags |= kInBitmap;
    r.rows = 0;
  } else {
    return kBdfBadLine;
  }
  return 0;
}

// What the file left open when it ended; a font cut short must not pass for a whole one.
int32_t Unfinished(const Reader& r) {
  // The order decides which error is reported: a glyph left open is named even if ENDFONT was
  // read, and a font without glyphs counts as empty before a missing ENDFONT is considered.
  if (!r.font) return kBdfNoHeader;
  if (r.flags & kInProperties) return kBdfEndsInProperties;
  if (r.flags & kInChar) return kBdfEndsInGlyph;
  if (r.font->glyphs.empty()) return kBdfEmpty;
  if (r.flags & kInFont) return kBdfEndsBeforeEnd;
  return kBdfOk;
}

}  // namespace

// Returns the first nonzero handler result, or -1 for an empty stream or no handler. The text
// handed out is writable and lasts only for the call, so handlers must copy what they keep.
int32_t ForEachLine(LStream& in, BdfLineHandler handler, void* user, int32_t& lineCount) {
  lineCount = 0;
  if (!handler || in.GetLength() <= 0) return -1;
  in.SetPosition(0, kStreamFromStart);
  // A handler that changes the slot takes effect from the next line on.
  BdfLineHandlerSlot slot{handler};
  // A small file needs no whole block cleared for it.
  const int32_t blockBytes = std::min(in.GetLength(), kBlockBytes);
  std::vector<char> block(static_cast<size_t>(blockBytes));
  std::vector<char> carry;  // a line that runs on into the next block
  bool afterLF = false;     // LF then CR is one break
  auto hand = [&](char* text, int32_t n) -> int32_t {
    ++lineCount;
    if (n == 0 || text[0] == '#' || text[0] == '\x1A') return 0;
    // Writes one place past the text, so the caller must own that character: it is either the line
    // break in the block or the null added to the carried text.
    text[n] = '\0';
    return slot.handler(text, n, lineCount, &slot, user);
  };
  for (;;) {
    const int32_t got = in.ReadAvailable(block.data(), blockBytes);
    if (got <= 0) break;
    int32_t i = 0;
    // The LF ended the previous block and its line was already handed out, so this CR belongs to
    // the same break.
    if (afterLF && block[0] == '\r') i = 1;
    afterLF = false;
    int32_t start = i;
    for (; i < got; ++i) {
      const char c = block[static_cast<size_t>(i)];
      if (c != '\r' && c != '\n') continue;
      int32_t result;
      if (!carry.empty()) {
        const size_t n = carry.size() + static_cast<size_t>(i - start);
        if (n > static_cast<size_t>(kBlockBytes)) return kBdfBadLine;
        // The carried start and the rest from this block are joined into one line. The length n
        // was taken before the terminator is added and does not include it.
        carry.insert(carry.end(), block.begin() + start, block.begin() + i);
        carry.push_back('\0');
        result = hand(carry.data(), static_cast<int32_t>(n));
        carry.clear();
      } else {
        result = hand(block.data() + start, i - start);  // the break becomes the terminator
      }
      if (result) return result;
      if (c == '\n') {
        if (i + 1 < got && block[static_cast<size_t>(i) + 1] == '\r') ++i;
        else if (i + 1 == got) afterLF = true;
      }
      start = i + 1;
    }
    if (carry.size() + static_cast<size_t>(got - start) > static_cast<size_t>(kBlockBytes)) return kBdfBadLine;
    // The next read overwrites the block, so the unfinished line is copied out first; a line may
    // grow this way over several reads.
    carry.insert(carry.end(), block.begin() + start, block.begin() + got);
  }
  // The last line may lack a line break, and its result counts like any other.
  if (!carry.empty()) {
    const auto n = static_cast<int32_t>(carry.size());
    carry.push_back('\0');
    return hand(carry.data(), n);
  }
  return 0;
}

// The font is returned even when result reports an error and may then be only partly filled; it is
// null if STARTFONT was never reached. Check result before using it.
std::unique_ptr<BDFFONT> ReadBDF(LStream& in, int32_t& result) {
  Reader reader;
  reader.fileBytes = std::max(in.GetLength(), 0);
  int32_t lines = 0;
  result = ForEachLine(in, HeaderLine, &reader, lines);
  // Asked only when no handler failed, so the first error is not replaced by the open section it
  // left behind.
  if (result == kBdfOk) result = Unfinished(reader);
  return std::move(reader.font);
}

// Clearing alone would keep the glyph vector's capacity, hence the request to shrink. The header
// values stay in the font.
void FreeBDFFont(BDFFONT& font) {
  font.glyphs.clear();
  font.glyphs.shrink_to_fit();
}

// Returns string literals, so the caller must not free them. A code without a case, such as -9 or
// any positive number, gets the default text.
const char* BDFMessage(int32_t code) {
  switch (code) {
    case 0: return "BDF font imported properly";
    case -1: return "BDF Font Error: No font header";
    case -2: return "BDF Font Error: Missing font name";
    case -3: return "BDF Font Error: Missing font size";
    case -4: return "BDF Font Error: Missing font bounding box";
    case -5: return "BDF Font Error: No glyphs defined in the font";
    case -6: return "BDF Font Error: One of glyphs is missing the header";
    case -7: return "BDF Font Error: Missing encoding";
    case -8: return "BDF Font Error: One of glyphs is missing the bounding box";
    case -10: return "BDF Font Error: Not console font";
    case -11: return "BDF Font Error: Not MF font";
    case -12: return "BDF Font Error: Not PSF font";
    case -13: return "BDF Font Error: Font is not black-white which is not supported by Korvane Vodedi";
    case -14: return "BDF Font Error: The file ends inside the properties";
    case -15: return "BDF Font Error: The file ends inside a glyph";
    case -16: return "BDF Font Error: The file ends before ENDFONT";
    case -99: return "BDF Font Error: Font is empty";
    case -100: return "BDF Font Error: Incorrect line in the font file";
    default: return "BDF Font Error: Unknown error";
  }
}
