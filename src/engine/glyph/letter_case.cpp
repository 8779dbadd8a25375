// Whether a glyph stands for an uppercase letter, a lowercase letter or a digit: by its
// Unicode values, else by its name through the glyph-name table.
#include "engine/glyph/glyph.h"
#include "engine/glyph/glyph_names.h"
#include "engine/glyph/letter_table.h"

#include <cstring>
#include <string>

namespace {

using CodeTest = bool (*)(uint32_t);

constexpr uint32_t kNoCode = 0xFFFFFFFF;

bool AnyValue(const GLYPH& g, CodeTest test) {
  for (int32_t i = 0; i < g.UnicodeCount(); ++i) {
    const uint32_t code = static_cast<uint32_t>(g.GetUnicode(i));
    if (code != kNoCode && test(code)) return true;
  }
  return false;
}

// The glyph's name cut at its first '_' or '.', so that suffixed and ligature names are
// judged by their first part; false without a name or a name table.
bool NameStem(const GLYPH& g, std::string* stem) {
  if (!g.Name() || !GlyphNameTable()) return false;
  std::string name(g.Name(), strnlen(g.Name(), 254));
  *stem = name.substr(0, name.find_first_of("_."));
  return true;
}

// Whether the stem is judged by its first character (no codes, not an "afii" name).
bool ByFirstCharacter(const std::string& stem) {
  return !stem.empty() && !(stem.size() > 4 && stem.compare(0, 4, "afii") == 0);
}

bool ByNameOrValues(const GLYPH& g, CodeTest test, bool (*single)(char)) {
  if (g.UnicodeCount() > 0) return AnyValue(g, test);
  std::string stem;
  if (!NameStem(g, &stem)) return false;
  GROWARRAY<int32_t> codes(1, 1);
  if (GlyphNameTable()->UnicodesFromName(stem.c_str(), codes) > 0) {
    for (int32_t i = 0; i < codes.Count(); ++i) {
      const uint32_t code = static_cast<uint32_t>(codes.Data()[i]);
      if (code != kNoCode && test(code)) return true;
    }
    return false;
  }
  return ByFirstCharacter(stem) && single(stem[0]);
}

bool AsciiUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool AsciiLower(char c) { return c >= 'a' && c <= 'z'; }
bool AsciiDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool GLYPH::IsUppercase() const { return ByNameOrValues(*this, IsUppercaseCode, AsciiUpper); }

bool GLYPH::IsDigit() const { return ByNameOrValues(*this, IsDigitCode, AsciiDigit); }

bool GLYPH::IsLowercase() const {
  if (UnicodeCount() > 0) return AnyValue(*this, IsLowercaseCode) || !IsUppercase();
  std::string stem;
  if (!NameStem(*this, &stem)) return false;
  GROWARRAY<int32_t> codes(1, 1);
  if (GlyphNameTable()->UnicodesFromName(stem.c_str(), codes) > 0) {
    for (int32_t i = 0; i < codes.Count(); ++i)
      if (IsLowercaseCode(static_cast<uint32_t>(codes.Data()[i]))) return true;
    return !IsUppercaseCode(static_cast<uint32_t>(codes.Data()[0]));
  }
  return ByFirstCharacter(stem) && AsciiLower(stem[0]);
}
