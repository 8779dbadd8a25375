#include "fontfiles/metrics/afm_reader.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <locale>
#include <sstream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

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

// One word; longer ones are cut to what the word buffer holds.
std::string ReadWord(std::istream& in) {
  std::string w;
  in >> w;
  if (w.size() > kWordMax) w.resize(kWordMax);
  return w;
}

// The rest of the current line without its leading blanks. It stops at the line's end: a
// keyword alone on its line must not take the next line as its value.
std::string RestOfLine(std::istream& in) {
  std::string out;
  for (;;) {
    const int c = in.get();
    if (c == std::char_traits<char>::eof() || c == '\r' || c == '\n') break;
    if (out.empty() && static_cast<signed char>(c) < 33) continue;
    if (static_cast<int32_t>(out.size()) < kLineMax) out.push_back(static_cast<char>(c));
  }
  if (in.eof() && !in.bad()) in.clear(std::ios::eofbit);
  return out;
}

void SkipLine(std::istream& in) { RestOfLine(in); }

// A number where one is due. One that is not there leaves the value and the word that stands
// there instead, which is read next as a keyword: a malformed value must not end the file.
template <typename T>
void ReadNumber(std::istream& in, T& value) {
  T v{};
  if (in >> v) value = v;
  else if (!in.bad() && !in.eof()) in.clear();
}

// Tokens of a character or kerning line: space, line feed and ";" separate, a tab does not.
std::vector<std::string_view> Split(const char* line) {
  std::vector<std::string_view> out;
  const char* p = line;
  while (*p) {
    while (*p == ' ' || *p == '\n' || *p == ';') ++p;
    const char* start = p;
    while (*p && *p != ' ' && *p != '\n' && *p != ';') ++p;
    if (p > start) out.emplace_back(start, static_cast<size_t>(p - start));
  }
  return out;
}

// "%i": 0x hexadecimal, a leading 0 octal; the digits that parse.
int32_t ToInt(std::string_view s) {
  std::string t(s);
  return static_cast<int32_t>(std::strtol(t.c_str(), nullptr, 0));
}

int16_t ToShort(std::string_view s) {
  std::string t(s);
  return static_cast<int16_t>(std::strtol(t.c_str(), nullptr, 10));
}

int16_t RoundHalfDown(double v) {
  const double r = std::ceil(v - 0.5);
  return static_cast<int16_t>(std::clamp(r, -32768.0, 32767.0));
}

// The tokens of the next line that is not empty; false at the end of the stream.
bool NextLine(std::istream& in, char (&line)[kLineMax + 1], std::vector<std::string_view>& tokens) {
  while (in.good()) {
    ReadTrimmedLine(in, line, kLineMax);
    if (line[0]) {
      tokens = Split(line);
      return true;
    }
  }
  return false;
}

void ReadCharacters(FONTMETRICS& m, std::istream& in) {
  SkipLine(in);
  char line[kLineMax + 1];
  std::vector<std::string_view> tokens;
  while (NextLine(in, line, tokens)) {
    if (tokens.empty() || tokens[0] == "EndCharMetrics") break;
    int32_t code = -1, width = 0;
    std::string name;
    SHORTRECT box{32767, 32767, -32767, -32767};
    bool hasBox = false;
    for (size_t i = 0; i < tokens.size(); ++i) {
      const std::string_view t = tokens[i];
      if (t == "C" && i + 1 < tokens.size()) code = ToInt(tokens[++i]);
      else if (t == "WX" && i + 1 < tokens.size()) width = ToInt(tokens[++i]);
      else if (t == "N" && i + 1 < tokens.size()) name = std::string(tokens[++i].substr(0, kWordMax));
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

void ReadKerning(FONTMETRICS& m, std::istream& in) {
  SkipLine(in);
  // Names to their first character, for the pairs: a linear search per pair is too slow.
  std::unordered_map<std::string, int32_t> byName;
  for (int32_t i = m.CharacterCount() - 1; i >= 0; --i)
    if (const POINTGROUP* c = m.Character(i); c && c->name) byName[c->name] = i;
  char line[kLineMax + 1];
  std::vector<std::string_view> tokens;
  while (NextLine(in, line, tokens)) {
    if (tokens.empty() || tokens[0] != "KPX") break;
    if (tokens.size() < 4) continue;
    const auto left = byName.find(std::string(tokens[1]));
    const auto right = byName.find(std::string(tokens[2]));
    if (left == byName.end() || right == byName.end()) continue;
    m.Character(left->second)->kerning.Set(right->second, ToInt(tokens[3]));
  }
}

}  // namespace

int32_t ReadAfm(FONTMETRICS& m, std::istream& in) {
  in.imbue(std::locale::classic());
  FONTINFO& info = m.info;
  while (in.good()) {
    const std::string word = ReadWord(in);
    if (word.empty()) break;
    switch (MetricsKeywordIndex(word.c_str())) {
      case kComment: {
        // Its line alone: an empty comment must not take the next line's keyword.
        std::istringstream comment(RestOfLine(in));
        comment.imbue(std::locale::classic());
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
        in >> v[0] >> v[1] >> v[2] >> v[3];
        if (in.fail()) {
          if (!in.bad() && !in.eof()) in.clear();
        } else {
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
  return in.bad() ? 1 : 0;
}

int32_t ReadAfm(FONTMETRICS& metrics, const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in.is_open()) return 1;
  return ReadAfm(metrics, in);
}
