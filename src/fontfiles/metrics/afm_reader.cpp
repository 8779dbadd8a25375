#include "fontfiles/metrics/afm_reader.h"

#include <stdlib.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/core/cstrings.h"
#include "outlinefont/font/font_metrics.h"
#include "platform/core/text.h"

namespace {

enum : int32_t {
  kComment = 2, kVersion = 3, kNotice = 4, kFontBBox = 5, kFontName = 7, kFullName = 8, kFamilyName = 9,
  kWeight = 10, kItalicAngle = 11, kIsFixedPitch = 12, kUnderlinePosition = 13, kUnderlineThickness = 14,
  kCapHeight = 15, kXHeight = 16, kDescender = 17, kAscender = 18, kStartCharMetrics = 19, kStartKernPairs = 26,
  kEncodingScheme = 35, kStandardEncoding = 40, kAdobeStandardEncoding = 41, kFontSpecific = 42, kCopyright = 43,
  kUniqueID = 44,
};

constexpr int32_t kWordMax = 255;
constexpr int32_t kLineMax = 1024;

// The text being read and where reading stands. `eof` is set once a read runs into the end,
// and stays set: like a stream's, it ends every loop that reads on.
struct Cursor {
  const char* p;
  const char* end;
  bool eof = false;

  bool Get(char& c) {
    if (p == end) {
      eof = true;
      return false;
    }
    c = *p++;
    return true;
  }
};

constexpr bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Skips blanks before a word or number; false (and eof) when only blanks are left.
bool SkipSpaces(Cursor& in) {
  if (in.eof) return false;
  while (in.p != in.end && IsSpace(*in.p)) ++in.p;
  if (in.p == in.end) in.eof = true;
  return !in.eof;
}

// One word; longer ones are cut to what the word buffer holds.
std::string ReadWord(Cursor& in) {
  if (!SkipSpaces(in)) return {};
  const char* start = in.p;
  while (in.p != in.end && !IsSpace(*in.p)) ++in.p;
  if (in.p == in.end) in.eof = true;
  return std::string(start, static_cast<size_t>(std::min<ptrdiff_t>(in.p - start, kWordMax)));
}

// The rest of the current line without its leading blanks. It stops at the line's end: a
// keyword alone on its line must not take the next line as its value.
std::string RestOfLine(Cursor& in) {
  std::string out;
  if (in.eof) return out;
  char c;
  while (in.Get(c)) {
    if (c == '\r' || c == '\n') break;
    if (out.empty() && static_cast<signed char>(c) < 33) continue;
    if (static_cast<int32_t>(out.size()) < kLineMax) out.push_back(c);
  }
  return out;
}

void SkipLine(Cursor& in) { RestOfLine(in); }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A decimal integer as a stream reads one: a sign, then digits. Whatever was taken stays
// taken even when it is no number; out of range fails.
template <typename T>
bool ParseInteger(Cursor& in, T& value) {
  if (!SkipSpaces(in)) return false;
  const char* p = in.p;
  const bool negative = *p == '-';
  if (negative || *p == '+') ++p;
  bool digits = false, overflow = false;
  uint64_t magnitude = 0;
  for (; p != in.end && IsDigit(*p); ++p) {
    digits = true;
    if (magnitude <= (uint64_t{1} << 62)) magnitude = magnitude * 10 + static_cast<uint64_t>(*p - '0');
    else overflow = true;
  }
  in.p = p;
  if (p == in.end) in.eof = true;
  const int64_t limit = negative ? -static_cast<int64_t>(std::numeric_limits<T>::min())
                                 : static_cast<int64_t>(std::numeric_limits<T>::max());
  if (!digits || overflow || magnitude > static_cast<uint64_t>(limit)) return false;
  value = static_cast<T>(negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude));
  return true;
}

// A real number as a stream reads one: sign, digits with one point, an exponent after a
// digit; the characters taken are converted whole or the number fails.
bool ParseReal(Cursor& in, double& value) {
  if (!SkipSpaces(in)) return false;
  std::string text;
  const char* p = in.p;
  if (*p == '-' || *p == '+') text.push_back(*p++);
  bool mantissa = false, point = false, exponent = false;
  while (p != in.end) {
    const char c = *p;
    if (IsDigit(c)) {
      mantissa = true;
    } else if (c == '.' && !point && !exponent) {
      point = true;
    } else if ((c == 'e' || c == 'E') && !exponent && mantissa) {
      exponent = true;
      text.push_back('e');
      if (++p == in.end) break;
      if (*p != '+' && *p != '-') continue;
    } else {
      break;
    }
    text.push_back(*p++);
  }
  in.p = p;
  if (p == in.end) in.eof = true;
  char* stop = nullptr;
  const double v = strtod_l(text.c_str(), &stop, plat::CLocale());
  if (stop == text.c_str() || *stop || std::isinf(v)) return false;
  value = v;
  return true;
}

// A number where one is due. One that is not there leaves the value and the word that stands
// there instead, which is read next as a keyword: a malformed value must not end the file.
template <typename T>
void ReadNumber(Cursor& in, T& value) {
  if constexpr (std::is_floating_point_v<T>) ParseReal(in, value);
  else ParseInteger(in, value);
}

// "%i" (0x hexadecimal, a leading 0 octal) or decimal; the digits that parse, as strtol takes
// them. Plain short decimals are the rule and are read inline; the rest goes to strtol.
[[gnu::noinline]] int64_t ToLongSlow(std::string_view s, int base) {
  const std::string t(s);
  return std::strtol(t.c_str(), nullptr, base);
}

inline int64_t ToLong(std::string_view s, int base) {
  const char* p = s.data();
  const char* end = p + s.size();
  const bool negative = p != end && *p == '-';
  if (negative || (p != end && *p == '+')) ++p;
  if (p != end && end - p <= 18 && IsDigit(*p) && (base == 10 || *p != '0' || end - p == 1)) {
    int64_t v = 0;
    const char* q = p;
    while (q != end && IsDigit(*q)) v = v * 10 + (*q++ - '0');
    if (q == end) return negative ? -v : v;
  }
  return ToLongSlow(s, base);
}

int32_t ToInt(std::string_view s) { return static_cast<int32_t>(ToLong(s, 0)); }
int16_t ToShort(std::string_view s) { return static_cast<int16_t>(ToLong(s, 10)); }

int16_t RoundHalfDown(double v) {
  const double r = std::ceil(v - 0.5);
  return static_cast<int16_t>(std::clamp(r, -32768.0, 32767.0));
}

// How the line splitter sees a byte: part of a token, a token separator (space and ";"; a
// tab is no separator), a line end, or a NUL, which cuts the line.
enum : uint8_t { kTokenByte, kSeparator, kLineEnd, kNul };
constexpr std::array<uint8_t, 256> kByteClass = [] {
  std::array<uint8_t, 256> t{};
  t[' '] = t[';'] = kSeparator;
  t['\r'] = t['\n'] = kLineEnd;
  t[0] = kNul;
  return t;
}();

#if defined(__SSE2__)
// Most lines are short: the separators and line ends of the next 64 bytes are found at once
// and the tokens taken from their bits. False when no line end is among them (or fewer are
// left before the limit); otherwise `p` is left on the line end and `lineEnd` set as the
// byte-by-byte split does.
bool SplitShortLine(const char* start, const char* limit, std::vector<std::string_view>& tokens, const char*& p,
                    const char*& lineEnd) {
  if (limit - start < 64) return false;
  uint64_t separators = 0, stops = 0;
  for (int k = 0; k < 4; ++k) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(start + 16 * k));
    const __m128i separator = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(v, _mm_set1_epi8(';')));
    const __m128i stop = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\r')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\n'))),
                                      _mm_cmpeq_epi8(v, _mm_setzero_si128()));
    separators |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(separator))} << (16 * k);
    stops |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(stop))} << (16 * k);
  }
  if (!stops) return false;
  const int length = std::countr_zero(stops);
  uint64_t token = ~separators & ((uint64_t{1} << length) - 1);
  while (token) {
    const int first = std::countr_zero(token);
    const int after = first + std::countr_zero(~token >> first);
    tokens.emplace_back(start + first, static_cast<size_t>(after - first));
    token &= ~uint64_t{0} << after;
  }
  p = lineEnd = start + length;
  if (*p == 0)
    while (p != limit && *p != '\r' && *p != '\n') ++p;
  return true;
}
#else
bool SplitShortLine(const char*, const char*, std::vector<std::string_view>&, const char*&, const char*&) {
  return false;
}
#endif

// The tokens of the next line that is not empty, the line taken as a trimmed line reader
// gives it: leading blanks and leftover line ends skipped, at most kLineMax characters (a
// longer line goes on as the next one), cut at a NUL. A line of separators alone is not empty
// and gives no tokens. False at the end of the text.
bool NextLine(Cursor& in, std::vector<std::string_view>& tokens) {
  while (!in.eof) {
    while (in.p != in.end && static_cast<signed char>(*in.p) <= 32) ++in.p;
    const char* start = in.p;
    const char* limit = in.end - in.p > kLineMax ? in.p + kLineMax : in.end;
    tokens.clear();
    const char* p = start;
    const char* lineEnd = limit;  // where the line's text stops, before a NUL or line end
    if (!SplitShortLine(start, limit, tokens, p, lineEnd)) {
      while (p != limit) {
        while (p != limit && kByteClass[static_cast<uint8_t>(*p)] == kSeparator) ++p;
        if (p == limit) break;
        if (kByteClass[static_cast<uint8_t>(*p)] != kTokenByte) {
          lineEnd = p;
          if (*p == 0)
            while (p != limit && *p != '\r' && *p != '\n') ++p;
          break;
        }
        const char* token = p;
        while (p != limit && kByteClass[static_cast<uint8_t>(*p)] == kTokenByte) ++p;
        tokens.emplace_back(token, static_cast<size_t>(p - token));
      }
    }
    in.p = p;
    if (in.p == in.end) in.eof = true;
    else if (in.p != limit) ++in.p;  // the line end
    if (lineEnd != start) return true;
  }
  return false;
}

void ReadCharacters(FONTMETRICS& m, Cursor& in) {
  SkipLine(in);
  std::vector<std::string_view> tokens;
  std::string name;
  while (NextLine(in, tokens)) {
    if (tokens.empty() || tokens[0] == "EndCharMetrics") break;
    int32_t code = -1, width = 0;
    name.clear();
    SHORTRECT box{32767, 32767, -32767, -32767};
    bool hasBox = false;
    for (size_t i = 0; i < tokens.size(); ++i) {
      const std::string_view t = tokens[i];
      if (t == "C" && i + 1 < tokens.size()) code = ToInt(tokens[++i]);
      else if (t == "WX" && i + 1 < tokens.size()) width = ToInt(tokens[++i]);
      else if (t == "N" && i + 1 < tokens.size()) name.assign(tokens[++i].substr(0, kWordMax));
      else if (t == "B" && i + 4 < tokens.size()) {
        box.xMin = ToShort(tokens[i + 1]);
        box.yMin = ToShort(tokens[i + 2]);
        box.xMax = ToShort(tokens[i + 3]);
        box.yMax = ToShort(tokens[i + 4]);
        hasBox = true;
        i += 4;
      }
    }
    const int32_t index = m.AddCharacter(name.empty() ? nullptr : name.c_str(), width);
    if (POINTGROUP* c = m.Character(index); c && hasBox) c->bounds = box;
    if (code >= 0 && code <= 255) m.encoding.SetName(code, name.empty() ? nullptr : name.c_str());
  }
}

// Character names to their first character, for the kerning pairs: a linear search per pair
// is too slow, and a node-based map spends more on hashing and allocation than the pairs
// cost to read. The keys view the characters' own names, which the pairs leave alone.
class NameIndex {
public:
  explicit NameIndex(const FONTMETRICS& m) {
    size_t n = 16;
    while (n < 2 * static_cast<size_t>(m.CharacterCount())) n *= 2;
    slots_.resize(n);
    for (int32_t i = 0; i < m.CharacterCount(); ++i) {
      const POINTGROUP* c = m.Character(i);
      if (!c || !c->name) continue;
      const std::string_view name(c->name);
      Slot& s = slots_[Locate(name, Hash(name))];
      if (s.index < 0) s = {name, i};
    }
  }
  int32_t Find(std::string_view name) const { return slots_[Locate(name, Hash(name))].index; }

private:
  struct Slot {
    std::string_view name;
    int32_t index = -1;
  };
  // Glyph names are short: their first and last eight bytes and the length tell them apart
  // well enough, without a multiplication per byte.
  static size_t Hash(std::string_view name) {
    uint64_t head = 0, tail = 0;
    const size_t n = name.size();
    if (n >= 8) {
      std::memcpy(&head, name.data(), 8);
      std::memcpy(&tail, name.data() + n - 8, 8);
    } else {
      for (size_t i = 0; i < n; ++i) head |= uint64_t{static_cast<uint8_t>(name[i])} << (8 * i);
    }
    uint64_t h = head ^ (tail * 0x9E3779B97F4A7C15ull) ^ n;
    h = (h ^ h >> 33) * 0xFF51AFD7ED558CCDull;
    h = (h ^ h >> 33) * 0xC4CEB9FE1A85EC53ull;
    return static_cast<size_t>(h ^ h >> 33);
  }
  size_t Locate(std::string_view name, size_t h) const {
    const size_t mask = slots_.size() - 1;
    for (size_t i = h & mask;; i = (i + 1) & mask)
      if (slots_[i].index < 0 || slots_[i].name == name) return i;
  }

  std::vector<Slot> slots_;
};

// Pairs come grouped by their left character, so its name is looked up once a group. While
// the group's character had no pairs before it, a mark per right character tells whether the
// pair is already there, which spares the search of a growing list; a character's second
// group goes through the list.
void ReadKerning(FONTMETRICS& m, Cursor& in) {
  SkipLine(in);
  const NameIndex byName(m);
  std::vector<uint8_t> paired(static_cast<size_t>(m.CharacterCount()));
  std::string_view leftName;
  int32_t left = -1;
  bool inGroup = false, fresh = false;
  std::vector<std::string_view> tokens;
  while (NextLine(in, tokens)) {
    if (tokens.empty() || tokens[0] != "KPX") break;
    if (tokens.size() < 4) continue;
    if (!inGroup || tokens[1] != leftName) {
      if (fresh) {
        const KEYVALUELIST& done = m.Character(left)->kerning;
        for (int32_t i = 0; i < done.Count(); ++i) paired[static_cast<size_t>(done.Data()[i].key)] = 0;
      }
      inGroup = true;
      leftName = tokens[1];
      left = byName.Find(leftName);
      fresh = left >= 0 && m.Character(left)->kerning.Count() == 0;
    }
    const int32_t right = byName.Find(tokens[2]);
    if (left < 0 || right < 0) continue;
    KEYVALUELIST& pairs = m.Character(left)->kerning;
    const int32_t value = ToInt(tokens[3]);
    uint8_t& mark = paired[static_cast<size_t>(right)];
    if (fresh && !mark) {
      if (value == 0) continue;
      const KEYVALUE pair{right, value};
      pairs.Append(&pair, 1);
      mark = 1;
    } else {
      pairs.Set(right, value);
      if (value == 0) mark = 0;
    }
  }
}

void ReadText(FONTMETRICS& m, Cursor& in) {
  FONTINFO& info = m.info;
  while (!in.eof) {
    const std::string word = ReadWord(in);
    if (word.empty()) break;
    switch (MetricsKeywordIndex(word.c_str())) {
      case kComment: {
        // Its line alone: an empty comment must not take the next line's keyword.
        const std::string line = RestOfLine(in);
        Cursor comment{line.data(), line.data() + line.size()};
        const std::string next = ReadWord(comment);
        const int32_t k = MetricsKeywordIndex(next.c_str());
        if (k == kCopyright) AssignString(&info.notice, RestOfLine(comment).c_str());
        else if (k == kUniqueID) ReadNumber(comment, info.uniqueId);
        break;
      }
      case kVersion: AssignString(&info.version, RestOfLine(in).c_str()); break;
      case kNotice: AssignString(&info.notice, RestOfLine(in).c_str()); break;
      case kFontBBox: {
        double v[4] = {};
        if (ParseReal(in, v[0]) && ParseReal(in, v[1]) && ParseReal(in, v[2]) && ParseReal(in, v[3])) {
          m.master.bbox.xMin = RoundHalfDown(v[0]);
          m.master.bbox.yMin = RoundHalfDown(v[1]);
          m.master.bbox.xMax = RoundHalfDown(v[2]);
          m.master.bbox.yMax = RoundHalfDown(v[3]);
        }
        break;
      }
      case kFontName: AssignString(&info.fontName, RestOfLine(in).c_str()); break;
      case kFullName: AssignString(&info.fullName, RestOfLine(in).c_str()); break;
      case kFamilyName: {
        const std::string s = RestOfLine(in);
        AssignString(&info.familyName, s.c_str());
        AssignString(&info.menuName, s.c_str());
        AssignString(&info.appleName, s.c_str());
        break;
      }
      case kWeight: AssignString(&info.weightName, ReadWord(in).c_str()); break;
      case kItalicAngle: ReadNumber(in, info.italicAngle); break;
      case kIsFixedPitch:
        info.isFixedPitch = plat::EqualNoCase(ReadWord(in), "true") ? 1 : 0;
        if (info.isFixedPitch) info.classification[3] = 9;
        break;
      case kUnderlinePosition: ReadNumber(in, info.underlinePosition); break;
      case kUnderlineThickness: ReadNumber(in, info.underlineThickness); break;
      case kCapHeight: ReadNumber(in, m.master.capHeight); break;
      case kXHeight: ReadNumber(in, m.master.xHeight); break;
      case kDescender: ReadNumber(in, m.master.descender); break;
      case kAscender: ReadNumber(in, m.master.ascender); break;
      case kStartCharMetrics: ReadCharacters(m, in); break;
      case kStartKernPairs: ReadKerning(m, in); break;
      case kEncodingScheme: {
        const int32_t k = MetricsKeywordIndex(ReadWord(in).c_str());
        if (k == kStandardEncoding || k == kAdobeStandardEncoding) {
          m.encodingId = 1;
          info.windowsCharSet = 0;
        } else if (k == kFontSpecific) {
          m.encodingId = 0;
          info.windowsCharSet = 200;
        }
        break;
      }
      default: SkipLine(in); break;
    }
  }
}

}  // namespace

int32_t ReadAfmBytes(FONTMETRICS& metrics, std::string_view text) {
  Cursor in{text.data(), text.data() + text.size()};
  ReadText(metrics, in);
  return 0;
}

// The rest of the stream is read whole and parsed from memory; a read error still parses what
// came before it, and reports 1.
int32_t ReadAfm(FONTMETRICS& metrics, std::istream& in) {
  std::string text;
  char chunk[1 << 16];
  while (in.good()) {
    in.read(chunk, sizeof chunk);
    text.append(chunk, static_cast<size_t>(in.gcount()));
  }
  ReadAfmBytes(metrics, text);
  return in.bad() ? 1 : 0;
}

int32_t ReadAfm(FONTMETRICS& metrics, const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in.is_open()) return 1;
  return ReadAfm(metrics, in);
}
