// Sample texts with escapes for glyphs that have no character of their own, turned into glyph
// indices of a font: "\u0301" or "\0301" and "/#0301" by Unicode value, "/65" by code, "/Tbar"
// by name, doubled "\\", "//" and "@@" for the characters themselves, "@" for a marker.

#include "engine/glyph/glyph.h"
#include "outlinefont/font/font.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

namespace {

constexpr size_t kMaxToken = 39;

// A slash or backslash ends a token just as a blank does, so escapes can follow each other
// directly: "/A/B" gives two names. Zero is included because At returns it past the end of the
// text.
bool EndsToken(uint32_t c) { return c == 0 || c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '/' || c == '\\'; }

int32_t HexDigit(uint32_t c) {
  if (c >= '0' && c <= '9') return static_cast<int32_t>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<int32_t>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<int32_t>(c - 'A' + 10);
  return -1;
}

// Walks the text once, with at_ as the cursor that Token and Next move forward. Each call of Next
// consumes at least one character, and the loop in Parse relies on that to end.
template <typename CHAR>
class GLYPHTEXT {
public:
  GLYPHTEXT(const CHAR* text, size_t length, const FONT& font, int32_t marker, bool lineBreaks)
      : text_(text), length_(length), font_(font), marker_(marker), lineBreaks_(lineBreaks) {}

  // The array positions needs room for capacity + 1 entries: the text length goes in after the
  // last glyph, so entry i + 1 bounds the text of glyph i. Characters without a glyph store
  // nothing and fall into the stretch of the glyph before them.
  int32_t Parse(int32_t* out, int32_t capacity, int32_t* positions) {
    int32_t stored = 0;
    while (at_ < length_ && stored < capacity) {
      const size_t start = at_;
      special_ = false;
      const int32_t glyph = Next();
      // Both a negative index and 0xFFFF count as no glyph. The flag special_ lets the marker and
      // the -2 of a line break through this test.
      if (!special_ && (glyph < 0 || glyph == 0xFFFF)) continue;
      if (positions) positions[stored] = static_cast<int32_t>(start);
      out[stored++] = glyph;
    }
    if (positions) positions[stored] = static_cast<int32_t>(length_);
    return stored;
  }

private:
  // Going through the unsigned type keeps a byte such as 0xE9 at 233 where char is signed. The
  // zero past the end lets Next look one character ahead without a check.
  uint32_t At(size_t i) const { return i < length_ ? static_cast<uint32_t>(static_cast<std::make_unsigned_t<CHAR>>(text_[i])) : 0; }

  // The token after an escape's prefix: up to a separator, at most 39 characters; one
  // following blank goes with it.
  std::u32string Token() {
    std::u32string token;
    while (token.size() < kMaxToken && at_ < length_ && !EndsToken(At(at_))) token.push_back(At(at_++));
    if (at_ < length_ && At(at_) >= 1 && At(at_) <= 32) ++at_;
    return token;
  }

  // "%x": a hexadecimal number; none for no digits or a value past the Unicode range.
  static int32_t Hex(const std::u32string& token) {
    size_t i = 0;
    // The prefix is skipped only when a digit follows: "0x41" gives 65, while a bare "0x" is read
    // as the digit 0.
    if (token.size() > 2 && token[0] == '0' && (token[1] == 'x' || token[1] == 'X') && HexDigit(token[2]) >= 0) i = 2;
    int64_t v = 0;
    size_t digits = 0;
    for (; i < token.size() && HexDigit(token[i]) >= 0; ++i, ++digits) {
      v = v * 16 + HexDigit(token[i]);
      if (v > 0x10FFFF) return -1;
    }
    return digits ? static_cast<int32_t>(v) : -1;
  }

  // "%hu": a decimal number up to 65535.
  static int32_t Decimal(const std::u32string& token) {
    int64_t v = 0;
    size_t i = 0;
    for (; i < token.size() && token[i] >= '0' && token[i] <= '9'; ++i) {
      v = v * 10 + (token[i] - '0');
      if (v > 0xFFFF) return -1;
    }
    return i ? static_cast<int32_t>(v) : -1;
  }

  int32_t ByUnicode(int32_t code) const { return code < 0 ? -1 : font_.FindGlyphByUnicode(static_cast<uint32_t>(code)); }

  // Tries the glyphs in index order, so the lowest index wins when several bear the name.
  int32_t ByName(const std::u32string& token) const {
    std::string name;
    for (char32_t c : token) {
      if (c > 0xFF) return -1;  // no glyph name holds such a character
      name.push_back(static_cast<char>(c));
    }
    for (int32_t i = 0; i < font_.GlyphCount(); ++i)
      if (const GLYPH* g = font_.GetGlyph(i); g && g->Name() && name == g->Name()) return i;
    return -1;
  }

  int32_t Next() {
    const uint32_t c = At(at_);
    const uint32_t d = At(at_ + 1);
    if (c == '\\') {
      if (d == '\\') {
        at_ += 2;
        return font_.GlyphForCharCode('\\');
      }
      // Without lineBreaks_ this falls through to the end, and the backslash and the n become two
      // ordinary characters.
      if (d == 'n' && lineBreaks_) {
        at_ += 2;
        special_ = true;
        return -2;
      }
      if (d == 'u' || HexDigit(d) >= 0) {
        // The u is skipped, but a digit already belongs to the number and must stay for Token.
        at_ += d == 'u' ? 2 : 1;
        return ByUnicode(Hex(Token()));
      }
    } else if (c == '/') {
      if (d == '/') {
        at_ += 2;
        return font_.GlyphForCharCode('/');
      }
      if (d == '#') {
        at_ += 2;
        return ByUnicode(Hex(Token()));
      }
      // A digit here always means a character code, so a glyph name that starts with a digit
      // cannot be reached by name.
      if (d >= '0' && d <= '9') {
        ++at_;
        const int32_t code = Decimal(Token());
        return code < 0 ? -1 : font_.GlyphForCharCode(code);
      }
      // A slash before a blank or at the end of the text is an ordinary character.
      if (!EndsToken(d)) {
        ++at_;
        return ByName(Token());
      }
    } else if (c == '@' && marker_ >= 0) {
      // Doubling counts only while a marker is set; with a negative marker "@@" gives two glyphs.
      if (d == '@') {
        at_ += 2;
        return font_.GlyphForCharCode('@');
      }
      ++at_;
      special_ = true;
      return marker_;
    }
    ++at_;
    return font_.GlyphForCharCode(static_cast<int32_t>(c));
  }

  const CHAR* text_;
  size_t length_;
  const FONT& font_;
  int32_t marker_;
  bool lineBreaks_;
  size_t at_ = 0;
  bool special_ = false;  // the marker or a line break, stored as they are
};

}  // namespace

int32_t FONT::ParseGlyphText(int32_t* out, int32_t capacity, const char* text, const FONT* font, int32_t* positions,
                             int32_t marker) {
  if (!out || !text || !*text || !font) return 0;
  GLYPHTEXT<char> parser(text, std::strlen(text), *font, marker, false);
  return parser.Parse(out, capacity, positions);
}

int32_t FONT::ParseGlyphTextW(int32_t* out, int32_t capacity, const uint16_t* text, const FONT* font,
                              int32_t* positions, int32_t marker, int32_t flags) {
  if (!out || !text || !*text || !font) return 0;
  size_t length = 0;
  while (text[length]) ++length;
  // Bit 1 of flags turns "\n" into the line break value -2; the 8-bit variant never does so.
  GLYPHTEXT<uint16_t> parser(text, length, *font, marker, (flags & 2) != 0);
  return parser.Parse(out, capacity, positions);
}
