/*
 * Loads three kinds of name list from text files that open with a keyword line, and writes two of
 * them back. Read locates and loads the file, then passes its text to the ReadText of the class,
 * which empties the list and collects names from the lines that ForEachDataLine hands it. Text
 * produces the same format, with guards for entries that would otherwise read back differently.
 * Aliases also have one shared list, which LoadGlyphAliases refills.
 */
#include "outlinefont/tables/glyph_lists.h"

#include "foundation/data_folders.h"
#include "foundation/text_utils.h"
#include "outlinefont/tables/glyph_name_table.h"
#include "outlinefont/tables/text_lines.h"
#include "platform/core/file.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int32_t kMaxLine = 2046;

// A name as the lists store it, a C string: up to a zero byte, no trailing control
// characters.
std::string Kept(std::string_view token, size_t limit = std::string_view::npos) {
  // With no zero byte, find returns npos and the limit alone decides. The cut comes before the
  // trimming, so control characters it exposes at the end go too.
  token = token.substr(0, std::min(limit, token.find('\0')));
  while (!token.empty() && static_cast<unsigned char>(token.back()) < 32) token.remove_suffix(1);
  return std::string(token);
}

// Calls each data line of a keyword file; false when the keyword line is wrong.
template <typename F>
bool ForEachDataLine(std::string_view text, std::string_view keyword, F f) {
  TEXTLINES lines(text, kMaxLine);
  std::string_view line;
  // Only the start of the line is compared, so further text after the keyword is accepted.
  if (!lines.Next(line) || !line.starts_with(keyword)) return false;
  while (lines.Next(line))
    if (line.empty() || line[0] != '%') f(line);
  return true;
}

// Reads the file of the "data" subfolders into a list: unchanged when no folder holds it.
template <typename List>
bool ReadDataFile(List& list, const char* fileName) {
  std::string path, text;
  // Leaving here keeps the list as it was, unlike the failure below, which empties it.
  if (!fileName || !FindDataFile(path, "data", fileName)) return false;
  if (!ReadWholeFile(path, text, kMaxTextFileBytes)) {
    // Empty text has no keyword line, so ReadText clears the list and adds nothing.
    list.ReadText(std::string_view());
    return false;
  }
  return list.ReadText(text);
}

bool WriteDataFile(const char* fileName, const std::string& text) {
  // An empty name would make the target the folder itself.
  if (!fileName || !*fileName) return false;
  std::string folder = DataFolders().applicationPathUser + "data";
  if (!plat::MakeFolders(folder, 0755)) return false;
  try {
    plat::ReplaceFileAtomically(folder + "/" + fileName, text);
  } catch (const plat::FileError&) {
    return false;
  }
  return true;
}

}  // namespace

// An empty name matches the first empty entry here, which in the neighbour lists stands for no
// glyph. StringListFindNonNull gives -1 in that case.
int32_t StringListFind(const STRINGLIST& list, const char* name) {
  if (!name) return -1;
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i] == name) return static_cast<int32_t>(i);
  return -1;
}

int32_t StringListFindNonNull(const STRINGLIST& list, const char* name) {
  if (!name) return -1;
  for (size_t i = 0; i < list.size(); ++i)
    if (!list[i].empty() && list[i] == name) return static_cast<int32_t>(i);
  return -1;
}

bool GLYPHGROUPS::Read(const char* fileName) { return ReadDataFile(*this, fileName); }

// The slash separates too, so "/A /Aacute" gives the group {"A", "Aacute"}. A line without names
// adds no group, which keeps groups from being empty.
bool GLYPHGROUPS::ReadText(std::string_view text) {
  groups.clear();
  return ForEachDataLine(text, kKeyword, [&](std::string_view line) {
    STRINGLIST group;
    for (std::string_view token : SplitTokens(line, " \t/"))
      if (std::string name = Kept(token); !name.empty()) group.push_back(std::move(name));
    if (!group.empty()) groups.push_back(std::move(group));
  });
}

std::string GLYPHGROUPS::Text() const {
  std::string text(kKeyword);
  text += '\n';
  for (const STRINGLIST& group : groups) {
    if (group.empty()) continue;
    // A line that began with '%' would read back as a comment.
    if (group[0][0] == '%') text += ' ';
    for (size_t i = 0; i < group.size(); ++i) text += (i ? " " : "") + group[i];
    text += '\n';
  }
  return text;
}

bool GLYPHGROUPS::Write(const char* fileName) const { return WriteDataFile(fileName, Text()); }

// A name in several groups is reported for the first one. A null name skips the loop and gives -1
// for both results.
int32_t GLYPHGROUPS::FindGroupOf(const char* name, int32_t* position) const {
  for (size_t g = 0; name && g < groups.size(); ++g)
    if (int32_t at = StringListFind(groups[g], name); at >= 0) {
      if (position) *position = at;
      return static_cast<int32_t>(g);
    }
  if (position) *position = -1;
  return -1;
}

bool GLYPHALIASES::Read(const char* fileName) { return ReadDataFile(*this, fileName); }

// Tokens past the second are ignored, and a line with fewer than two is dropped. The slash is no
// separator here, so it stays part of the name.
bool GLYPHALIASES::ReadText(std::string_view text) {
  pairs.clear();
  return ForEachDataLine(text, kKeyword, [&](std::string_view line) {
    std::vector<std::string_view> tokens = SplitTokens(line, " \t");
    if (tokens.size() < 2) return;
    std::string first = Kept(tokens[0]), second = Kept(tokens[1]);
    if (!first.empty() && !second.empty()) pairs.push_back({std::move(first), std::move(second)});
  });
}

// A negative start counts as 0. To go through several aliases of one name, call again with the
// last result plus one.
int32_t GLYPHALIASES::Find(const char* name, int32_t start) const {
  if (!name) return -1;
  for (size_t i = static_cast<size_t>(std::max(start, 0)); i < pairs.size(); ++i)
    if (pairs[i].first == name) return static_cast<int32_t>(i);
  return -1;
}

GLYPHALIASES& GetGlyphAliases() {
  static GLYPHALIASES aliases;
  return aliases;
}

bool LoadGlyphAliases() {
  // Read leaves the list unchanged when no folder holds the file, so without this reset the old
  // aliases would remain.
  ResetGlyphAliases();
  return GetGlyphAliases().Read("aliases.txt");
}

void ResetGlyphAliases() { GetGlyphAliases().pairs.clear(); }

bool GLYPHNEIGHBORS::Read(const char* fileName) { return ReadDataFile(*this, fileName); }

// The glyph stands in the middle: "A B C" stores B with A on its left and C on its right. "A B"
// leaves the right side empty, and a single token is dropped because it names no glyph.
bool GLYPHNEIGHBORS::ReadText(std::string_view text) {
  Clear();
  return ForEachDataLine(text, kKeyword, [&](std::string_view line) {
    std::vector<std::string_view> tokens = SplitTokens(line, " \t/");
    if (tokens.size() < 2) return;
    std::string name = Kept(tokens[1], 2047);
    if (name.empty()) return;
    auto neighbour = [](std::string_view token) {
      std::string kept = Kept(token, 254);
      // The dash marks an absent neighbour in the file and becomes an empty string in memory.
      return kept == "-" ? std::string() : kept;
    };
    // One entry goes into all three lists per line, which keeps their positions parallel.
    left.push_back(neighbour(tokens[0]));
    names.push_back(std::move(name));
    right.push_back(tokens.size() > 2 ? neighbour(tokens[2]) : std::string());
  });
}

std::string GLYPHNEIGHBORS::Text() const {
  std::string text(kKeyword);
  text += '\n';
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i].empty()) continue;
    if (i < left.size() && !left[i].empty() && left[i][0] == '%') text += ' ';
    // An absent neighbour has to be written as a dash, since a gap would vanish between separators
    // and shift the other names. No left neighbour, glyph A and right neighbour V give "- A V".
    // The size checks allow for side lists shorter than the names.
    text += (i < left.size() && !left[i].empty() ? left[i] : "-") + " " + names[i] + " ";
    text += (i < right.size() && !right[i].empty() ? right[i] : "-") + "\n";
  }
  return text;
}

bool GLYPHNEIGHBORS::Write(const char* fileName) const { return WriteDataFile(fileName, Text()); }

void GLYPHNEIGHBORS::Clear() {
  names.clear();
  left.clear();
  right.clear();
}
