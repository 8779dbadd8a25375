// Glyph classes as texts: the classes text ("%%KORVANE CLASSES") with each class's kerning and
// metrics settings, the kerning- and metrics-assistance texts, plain class lines, and the
// glyph-class definitions of a feature file. Readers work on text from the clipboard or a
// file: lines and tokens of any length, numbers read with bounds.

#include "engine/core/cstrings.h"
#include "engine/core/engine_prefs.h"
#include "engine/glyph/glyph.h"
#include "outlinefont/font/font.h"
#include "outlinefont/tables/text_lines.h"
#include "platform/core/text.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view kClassesHeader = "%%KORVANE CLASSES";
constexpr std::string_view kMetricsHeader = "%%KORVANE METRICS ASSISTANCE";
constexpr std::string_view kKerningHeader = "%%KORVANE KERNING ASSISTANCE";
// Longer names are cut to this many bytes both when WriteClasses writes them and when ReadClasses
// reads them.
constexpr size_t kMaxClassName = 254;

// A whole decimal number ("%d"), its low 32 bits; false when the token is not one.
bool Decimal(std::string_view token, int32_t& value) {
  size_t at = token.find_first_not_of(" \t\r\n");
  if (at == std::string_view::npos) return false;
  token.remove_prefix(at);
  bool negative = false;
  if (!token.empty() && (token[0] == '-' || token[0] == '+')) {
    negative = token[0] == '-';
    token.remove_prefix(1);
  }
  // Unsigned arithmetic lets an overlong number wrap without undefined behaviour: 4294967297 reads
  // as 1. Reading stops at the first character that isn't a digit, so "12%" gives 12, while a lone
  // sign fails.
  uint32_t v = 0;
  size_t digits = 0;
  for (; digits < token.size() && token[digits] >= '0' && token[digits] <= '9'; ++digits)
    v = v * 10 + static_cast<uint32_t>(token[digits] - '0');
  if (digits == 0) return false;
  value = static_cast<int32_t>(negative ? 0u - v : v);
  return true;
}

bool HasAny(std::string_view token, std::string_view letters) { return token.find_first_of(letters) != std::string_view::npos; }

// The text without trailing bytes up to 32 (and 0x80 and above).
std::string_view CutAfterLastPrintable(std::string_view line) {
  while (!line.empty() && static_cast<signed char>(line.back()) <= 32) line.remove_suffix(1);
  return line;
}

// A class line: a colon before any space, not in the first place.
bool IsClassLine(std::string_view line) {
  const size_t colon = line.find(':');
  // "A: x y" and "A:x" pass, the latter because a missing space compares as the largest position.
  // ":x" and "A B: x" fail.
  return colon != std::string_view::npos && colon > 0 && line.find(' ') > colon;
}

// The caller owns the copy. Once appended to the class list it belongs to the font and is released
// with FreeString.
char* Copy(std::string_view text) {
  auto* s = static_cast<char*>(std::malloc(text.size() + 1));
  if (!s) throw std::bad_alloc();
  std::memcpy(s, text.data(), text.size());
  s[text.size()] = '\0';
  return s;
}

int32_t KeyGlyphOf(const FONT& font, const char* text) {
  std::string key;
  int32_t index;
  // The index is read only after a successful lookup, which is what sets it. A class text without
  // a key glyph name, or with one the font doesn't have, gives -1.
  return FONT::ClassKeyGlyphName(key, text) && font.FindGlyphByName(key.c_str(), &index, true) ? index : -1;
}

// The classes with their decoded entries, kept side by side while a reader adds classes.
struct CLASSENTRIES {
  // Entry c of both vectors belongs to class c of the font. Append and Remove therefore change the
  // class list and both vectors together; changing one alone would give classes the settings of
  // their neighbours.
  std::vector<CLASSKERNING> kerning;
  std::vector<CLASSMETRICS> metrics;

  explicit CLASSENTRIES(const FONT& font) {
    font.GetClassProperties(kerning);
    font.UnpackMetricsAssistance(metrics);
  }
  void Append(FONT& font, std::string_view text, const CLASSKERNING& k, const CLASSMETRICS& m) {
    char* copy = Copy(text);
    font.classes.Append(&copy, 1);
    kerning.push_back(k);
    metrics.push_back(m);
  }
  void Remove(FONT& font, int32_t c) {
    // The text has to be freed while its slot still exists, as RemoveRange is followed by other
    // classes taking that index.
    FreeString(&font.classes.Data()[c]);
    font.classes.RemoveRange(c, 1, 0);
    kerning.erase(kerning.begin() + c);
    metrics.erase(metrics.begin() + c);
  }
  // Class texts change in the font at once, but settings live only in this object until they are
  // packed. A reader that skips this step loses them.
  void Pack(FONT& font) const {
    font.PackKerningAssistance(kerning);
    font.PackMetricsAssistance(metrics);
  }
};

// The lines of a text: CR, LF or both end them, empty ones vanish.
std::vector<std::string_view> Lines(const char* text) {
  std::vector<std::string_view> lines;
  TEXTLINES reader(text, INT32_MAX, TEXTLINES::kSplitAll);
  std::string_view line;
  while (reader.Next(line)) lines.push_back(line);
  return lines;
}

// The assistance texts: the header, optional class lines, then one data line per class
// (its name and numbers). Returns -1 for a wrong header.
template <typename Apply>
int32_t ReadAssistance(FONT& font, const char* text, std::string_view header, CLASSENTRIES& entries, Apply apply) {
  if (!text || !*text) return -1;
  const std::vector<std::string_view> lines = Lines(text);
  // A wrong header is refused before the font is touched, so the callers can return without
  // packing anything.
  if (lines.empty() || !lines[0].starts_with(header)) return -1;
  size_t at = 1;
  if (at < lines.size() && lines[at] == "%%CLASSES") {
    for (++at; at < lines.size() && lines[at] != "%%CLASSES_END"; ++at) {
      if (!IsClassLine(lines[at])) continue;
      const std::string line(CutAfterLastPrintable(lines[at]));
      // A class the font already has keeps its definition, and only new names are appended. The
      // data lines below can still change its settings.
      if (font.FindClassByName(FONT::ClassNameFromDefinition(line.c_str()).c_str()) >= 0) continue;
      CLASSKERNING k;
      CLASSMETRICS m;
      k.keyGlyph = m.keyGlyph = KeyGlyphOf(font, line.c_str());
      entries.Append(font, line, k, m);
    }
    // Steps over the end marker. If the marker is missing, the index is already past the last line
    // and no data lines are read.
    ++at;
  }
  for (; at < lines.size(); ++at) {
    const std::vector<std::string_view> tokens = SplitTokens(lines[at], " \t\v\f");
    if (tokens.empty()) continue;
    std::vector<int32_t> numbers;
    for (size_t k = 1; k < tokens.size(); ++k) {
      int32_t v;
      // Numbers are collected up to the first token that isn't one, so the list may be shorter
      // than expected and each Apply function checks its size.
      if (!Decimal(tokens[k], v)) break;
      numbers.push_back(v);
    }
    const int32_t c = font.FindClassByName(std::string(tokens[0]).c_str());
    // Lines for unknown classes are passed over without an error. When a class has several lines,
    // the last one that is long enough wins.
    if (c >= 0 && c < static_cast<int32_t>(entries.kerning.size())) apply(c, numbers);
  }
  return 0;
}

}  // namespace

int32_t FONT::WriteClasses(std::ostream& out) const {
  CLASSENTRIES entries(*this);
  out << kClassesHeader << '\n' << std::flush;
  for (int32_t c = 0; c < classes.Count(); ++c) {
    const char* text = classes.Data()[c];
    const char* colon = text ? std::strchr(text, ':') : nullptr;
    // A text without a colon has no name to write and is left out, but it still uses up its index
    // in the entries.
    if (!colon) continue;
    const CLASSKERNING& k = entries.kerning[static_cast<size_t>(c)];
    const CLASSMETRICS& m = entries.metrics[static_cast<size_t>(c)];
    out << '\n' << std::flush;
    out << "%%CLASS " << std::string_view(text, std::min(static_cast<size_t>(colon - text), kMaxClassName)) << '\n'
        << std::flush;
    out << "%%GLYPHS " << (colon + 1) << '\n' << std::flush;
    // The value is written unsigned, so -20 appears as 65516; ReadClasses narrows it to 16 bits
    // and gets -20 back.
    if (k.flagA || k.flagB)
      out << "%%KERNING " << (k.flagA ? "L" : "") << (k.flagB ? "R" : "") << ' ' << static_cast<uint16_t>(k.value)
          << '\n'
          << std::flush;
    if (m.flagA || m.flagB || m.flagC) {
      out << "%%METRICS " << (m.flagA ? "L" : "") << (m.flagB ? "R" : "") << (m.flagC ? "W" : "")
          << (m.mode ? "%" : "") << ' ' << m.value << " \n"
          << std::flush;
      // The second value stands on a line of its own. ReadClasses splits at line ends as well as
      // spaces, so it still counts as the third token after %%METRICS.
      out << static_cast<uint16_t>(m.value2) << '\n' << std::flush;
    }
    out << "%%END\n" << std::flush;
  }
  return 0;
}

int32_t FONT::ReadClasses(const char* text, const MISSINGNAMES& missing) {
  if (!text) return -1;
  size_t firstLength = 0;
  while (firstLength < 255 && static_cast<signed char>(text[firstLength]) >= 32) ++firstLength;
  const std::string_view first(text, firstLength);
  // The first line picks the reader: the assistance headers go to their own methods, and any other
  // line with a colon is taken as plain class lines. Everything else gives -1.
  if (!first.starts_with(kClassesHeader)) {
    if (first.starts_with(kMetricsHeader)) return ReadMetricsAssistance(text);
    if (first.starts_with(kKerningHeader)) return ReadKerningAssistance(text);
    if (first.find(':') != std::string_view::npos) return ReadClassLines(text);
    return -1;
  }

  CLASSENTRIES entries(*this);
  // Holds for each class the text it would have with only glyphs the font contains. It runs
  // parallel to the class list, and classes from before the read start with their full text.
  std::vector<std::string> known;
  for (int32_t c = 0; c < classes.Count(); ++c) known.emplace_back(classes.Data()[c] ? classes.Data()[c] : "");
  std::vector<std::string> missingNames;

  // The class being read.
  std::string name, glyphText, knownText;
  CLASSKERNING k;
  CLASSMETRICS m;
  // Finishes one class: a name the font already has gets its text and settings replaced in place,
  // a new one is appended. The known text follows in both cases, so the indexes keep matching.
  auto store = [&] {
    if (name.empty()) return;
    // Each glyph token was added with a space after it, so "B C " loses its last character and
    // becomes "B C".
    auto withoutLastSpace = [](const std::string& s) { return s.empty() ? s : s.substr(0, s.size() - 1); };
    const std::string classText = name + ": " + withoutLastSpace(glyphText);
    const std::string knownClass = knownText.empty() ? std::string() : name + ": " + withoutLastSpace(knownText);
    k.keyGlyph = m.keyGlyph = KeyGlyphOf(*this, classText.c_str());
    const int32_t c = FindClassByName(name.c_str());
    if (c >= 0) {
      FreeString(&classes.Data()[c]);
      classes.Data()[c] = Copy(classText);
      entries.kerning[static_cast<size_t>(c)] = k;
      entries.metrics[static_cast<size_t>(c)] = m;
      known[static_cast<size_t>(c)] = knownClass;
    } else {
      entries.Append(*this, classText, k, m);
      known.push_back(knownClass);
    }
  };

  enum { kNone = -1, kClass, kGlyphs, kKerning, kMetrics, kEnd };
  static constexpr std::string_view kKeywords[] = {"%%CLASS", "%%GLYPHS", "%%KERNING", "%%METRICS", "%%END"};
  // The last keyword seen decides what a token means, and values counts the tokens since that
  // keyword.
  int32_t state = kNone, values = 0;
  bool finished = false;
  // The classes follow the whole first line, however long it is.
  size_t rest = firstLength;
  while (text[rest] && static_cast<signed char>(text[rest]) >= 32) ++rest;
  for (std::string_view token : SplitTokens(std::string_view(text + rest), " \t\r\n")) {
    // A class is stored when the token after %%END arrives, or after the loop for the last one. A
    // class that never reaches %%END is dropped when the next %%CLASS name replaces it.
    if (finished) {
      store();
      finished = false;
    }
    int32_t keyword = kNone;
    for (int32_t w = 0; w < 5 && keyword == kNone; ++w)
      if (plat::EqualNoCase(token, kKeywords[w])) keyword = w;
    if (keyword != kNone) {
      state = keyword;
      values = 0;
      finished = state == kEnd;
      continue;
    }
    switch (state) {
      case kClass:
        name.assign(token.substr(0, kMaxClassName));
        glyphText.clear();
        knownText.clear();
        k = CLASSKERNING();
        m = CLASSMETRICS();
        break;
      case kGlyphs: {
        glyphText.append(token).push_back(' ');
        std::string_view bare = token;
        // A trailing apostrophe is a mark, not part of the glyph name: "A'" is looked up as "A"
        // but stays as written in the class text. A lone apostrophe is kept.
        if (bare.size() > 1 && bare.back() == '\'') bare.remove_suffix(1);
        const std::string glyphName(bare);
        if (FindGlyphByName(glyphName.c_str(), nullptr, true)) {
          knownText.append(token).push_back(' ');
        } else if (std::find(missingNames.begin(), missingNames.end(), glyphName) == missingNames.end()) {
          missingNames.push_back(glyphName);
        }
        break;
      }
      case kKerning: {
        int32_t v;
        // The first token holds the side letters in either case, and later ones hold the number,
        // as in "%%KERNING LR 65516".
        if (values == 0) {
          k.flagA = HasAny(token, "Ll");
          k.flagB = HasAny(token, "Rr");
        } else if (Decimal(token, v)) {
          k.value = static_cast<int16_t>(v);
        }
        break;
      }
      case kMetrics: {
        int32_t v;
        if (values == 0) {
          m.flagA = HasAny(token, "Ll");
          m.flagB = HasAny(token, "Rr");
          m.flagC = HasAny(token, "Ww");
          m.mode = HasAny(token, "%") ? 1 : 0;
        } else if (Decimal(token, v)) {
          // The token after the letters is the first value, and any later number goes to the
          // second.
          if (values == 1) m.value = v;
          else m.value2 = static_cast<int16_t>(v);
        }
        break;
      }
      default:
        break;
    }
    ++values;
  }
  if (finished) store();

  // Without a callback nobody is asked, and the class texts keep the names of glyphs the font
  // doesn't have.
  if (!missingNames.empty() && missing) {
    const int32_t answer = missing(missingNames);
    // Answer 1 adds the missing glyphs, answer 6 cuts the classes down to the glyphs present, and
    // any other answer leaves the texts as read.
    if (answer == 1) {
      AddMissingGlyphs(missingNames);
    } else if (answer == 6) {
      // Remove shortens the class list but not the known texts. Going from the end keeps the lower
      // indexes of both in step.
      for (int32_t c = classes.Count() - 1; c >= 0; --c) {
        if (known[static_cast<size_t>(c)].empty()) {
          entries.Remove(*this, c);
        } else {
          FreeString(&classes.Data()[c]);
          classes.Data()[c] = Copy(known[static_cast<size_t>(c)]);
        }
      }
    }
  }
  // Packing and linking come last, when the class list has its final length and texts.
  entries.Pack(*this);
  LinkClassesToGlyphs();
  return 0;
}

int32_t FONT::ReadKerningAssistance(const char* text) {
  CLASSENTRIES entries(*this);
  const int32_t result = ReadAssistance(*this, text, kKerningHeader, entries, [&](int32_t c, const std::vector<int32_t>& n) {
    if (n.size() < 2) return;
    CLASSKERNING& k = entries.kerning[static_cast<size_t>(c)];
    // The flags are bits 10 and 11 of the first number: 3072, which is 1024 + 2048, sets both, and
    // 1024 sets only flagA. A line with fewer than two numbers leaves the class as it was.
    k.flagA = (n[0] >> 10) & 1;
    k.flagB = (n[0] >> 11) & 1;
    k.value = static_cast<int16_t>(n[1]);
  });
  if (result < 0) return result;
  PackKerningAssistance(entries.kerning);
  LinkClassesToGlyphs();
  return 0;
}

int32_t FONT::ReadMetricsAssistance(const char* text) {
  CLASSENTRIES entries(*this);
  const int32_t result = ReadAssistance(*this, text, kMetricsHeader, entries, [&](int32_t c, const std::vector<int32_t>& n) {
    if (n.size() < 3) return;
    CLASSMETRICS& m = entries.metrics[static_cast<size_t>(c)];
    m.value = n[0];
    m.flagA = (n[1] >> 10) & 1;
    m.flagB = (n[1] >> 11) & 1;
    m.flagC = (n[1] >> 12) & 1;
    // The low two bits hold the mode plus one, with 0 also read as mode 0. For 5122 = 4096 + 1024
    // + 2, flagA and flagC are set and the mode is 1.
    m.mode = static_cast<int16_t>((n[1] & 3) ? (n[1] & 3) - 1 : 0);
    m.value2 = static_cast<int16_t>(n[2]);
    m.present = 1;
    m.keyGlyph = KeyGlyphOf(*this, classes.Data()[c]);
  });
  if (result < 0) return result;
  PackMetricsAssistance(entries.metrics);
  LinkClassesToGlyphs();
  return 0;
}

int32_t FONT::ReadClassLines(const char* text) {
  if (text)
    for (std::string_view line : Lines(text)) {
      // The first line without a colon ends the list, while the next test only skips a line: one
      // that starts with a percent sign or has a space before its colon.
      if (line.find(':') == std::string_view::npos || line == "%%CLASSES_END") break;
      if (line[0] == '%' || !IsClassLine(line)) continue;
      line = CutAfterLastPrintable(line);
      if (line.empty()) continue;
      char* copy = Copy(line);
      classes.Append(&copy, 1);
    }
  LinkClassesToGlyphs();
  return 0;
}

int32_t FONT::WriteClassFeatures(std::ostream& out) const {
  int32_t written = 0;
  for (int32_t c = 0; c < classes.Count(); ++c) {
    const char* text = classes.Data()[c];
    const char* colon = text ? std::strchr(text, ':') : nullptr;
    // Classes whose name starts with a dot are left out unless the preference keeps them.
    if (!colon || (text[0] == '.' && !EnginePrefs().keepDotNames)) continue;
    const std::string_view name(text, std::min<size_t>(static_cast<size_t>(colon - text), 511));
    std::string glyphs(colon + 1);
    // Leading blanks are removed so that a class with nothing after its colon is recognized as
    // empty and gets no definition.
    glyphs.erase(0, std::min(glyphs.size(), static_cast<size_t>(std::find_if(glyphs.begin(), glyphs.end(), [](char ch) {
                                                                   return static_cast<signed char>(ch) > 32;
                                                                 }) - glyphs.begin())));
    if (glyphs.empty()) continue;
    // Key marks and the separators a class text may use are no part of a feature file's list.
    std::replace_if(glyphs.begin(), glyphs.end(), [](char ch) { return std::strchr("',;\t\r\n", ch) != nullptr; }, ' ');
    // The class text "A: B' C" comes out as "@A=[B  C];", with two spaces where the mark was
    // replaced.
    out << '@' << name << "=[" << glyphs << "];\n" << std::flush;
    ++written;
  }
  return written;
}
