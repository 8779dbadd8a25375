// Three small name lists read from the "data" subfolders of the data folders: groups of glyphs
// that belong together ("%%KORVANE GROUPS"), glyph names with an alias ("%%KORVANE ALIASES"),
// and the glyphs shown left and right of a glyph in context ("%%KORVANE NEIGHBORS"). Groups
// and neighbours are written back into the user's application folder.
//
//   GLYPHGROUPS groups;
//   if (groups.Read("groups.txt")) groups.FindGroupOf("Aacute", &position);
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Names as the lists keep them: trailing control characters dropped; an empty name stands for
// none.
using STRINGLIST = std::vector<std::string>;

// The first entry equal to the name; -1 for a null name or none.
int32_t StringListFind(const STRINGLIST& list, const char* name);
// The same, skipping entries that hold no name.
int32_t StringListFindNonNull(const STRINGLIST& list, const char* name);

class GLYPHGROUPS {
public:
  static constexpr std::string_view kKeyword = "%%KORVANE GROUPS";

  // False, with the groups unchanged, when no data folder holds the file; false, with none
  // left, when its first line is not the keyword line.
  bool Read(const char* fileName);
  bool ReadText(std::string_view text);
  bool Write(const char* fileName) const;
  std::string Text() const;
  // The first group holding the name and the name's place in it; -1 (and -1) when none.
  int32_t FindGroupOf(const char* name, int32_t* position) const;

  std::vector<STRINGLIST> groups;  // each with at least one name
};

class GLYPHALIASES {
public:
  static constexpr std::string_view kKeyword = "%%KORVANE ALIASES";

  bool Read(const char* fileName);
  bool ReadText(std::string_view text);
  // The first pair at or after start whose first name equals the name; -1 for none.
  int32_t Find(const char* name, int32_t start) const;

  std::vector<std::pair<std::string, std::string>> pairs;
};

// The program's alias list, read at start-up from "aliases.txt" of the data folders; the
// recipes of glyphs that no recipe names search it.
GLYPHALIASES& GetGlyphAliases();
// Empties the list and reads the file again; false when no data folder holds it.
bool LoadGlyphAliases();
void ResetGlyphAliases();

class GLYPHNEIGHBORS {
public:
  static constexpr std::string_view kKeyword = "%%KORVANE NEIGHBORS";

  bool Read(const char* fileName);
  bool ReadText(std::string_view text);
  bool Write(const char* fileName) const;
  std::string Text() const;
  void Clear();

  // Parallel lists, one position per line: the glyph name, and its neighbours (empty: none).
  STRINGLIST names;
  STRINGLIST left;
  STRINGLIST right;
};
