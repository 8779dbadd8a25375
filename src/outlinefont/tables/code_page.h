// Code pages: 28 built-in byte tables, ".cpg" files ("%%KORVANE CODEPAGE: number; name")
// loaded from the data folders into one list, and the named Unicode ranges of the
// "%%KORVANE UNICODE RANGES" file.
#pragma once

#include "engine/core/grow_array.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class FONT;

// The Unicode value of each byte (or trail byte), -1 when unmapped. In a code page's main
// block the number is its code-page bit (0xFFFF for none); in an extra block the lead byte
// of its codes.
struct CODEPAGEBLOCK {
  int32_t number;
  int32_t codes[256];

  void Reset(int32_t blockNumber);
};

class CODEPAGE {
public:
  CODEPAGE();
  ~CODEPAGE() { FreeBlocks(); }
  CODEPAGE(const CODEPAGE&) = delete;
  CODEPAGE& operator=(const CODEPAGE&) = delete;

  // False, with the code page unchanged in name, when the file cannot be read or its first
  // line lacks the keyword or the semicolon.
  bool Read(const std::string& path);
  bool ReadText(std::string_view text);
  // The extra block of a lead byte, or -1.
  int32_t FindBlock(int32_t key) const;
  // The extra block of a positive key when there is one, else the main block.
  CODEPAGEBLOCK* GetBlock(int32_t key);
  void FreeBlocks();

  const char* Name() const { return name; }
  const char* Group() const { return group; }
  int32_t BlockCount() const { return blocks.Count(); }

  char name[80];
  char group[64];
  CODEPAGEBLOCK main;
  GROWARRAY<CODEPAGEBLOCK*> blocks;
  // Kept from their comment lines for the bitmap font's code pages: "%!AKA:" names,
  // "%!Macintosh Script:" (-1 without) and "%%PCLSet:" (at most 3 characters).
  std::vector<std::string> aliases;
  int32_t macScript = -1;
  char pclSymbolSet[4] = {};
};

// The platform word a code-page name begins with ("Custom", "MS Windows", "MS DOS", "IBM",
// "ISO", "MacOS", "OS/2"), as an index, or -1.
int32_t FindPlatformPrefix(const char* name);
// U+0000..U+001F, U+007F..U+009F, U+2028 and U+2029.
bool IsControlCode(int32_t code);

// The loaded list, empty until start-up scans the data folders.
int32_t GetCodePageCount();
CODEPAGE* GetCodePageEntry(int32_t i);
const char* GetCodePageGroup(int32_t i);
// A name equal ignoring case, or (prefix) agreeing with it in the first 15 characters.
int32_t FindCodePage(const char* name, bool prefix);
CODEPAGEBLOCK* GetCodePageBlock(int32_t i, int32_t key);
// The loaded code page of a Windows code-page number, or -1.
int32_t CodePageIndexFromWindowsCodePage(int32_t number);
// Built-in table 0..27, or the loaded code page of its name (whose number then becomes the
// table's); null for other indices.
const CODEPAGEBLOCK* GetCodePageTable(int32_t index);
int32_t GetSymbolCodePageIndex();
int32_t GetMacRomanCodePageIndex();
// Frees every loaded code page; the list is empty and both kept indices -1 again.
void FreeCodePages();
// Adds the ".cpg" files of the base folder's "codepage" subfolder and of its subfolders (a
// code page of a name already listed replaces it), then sorts the list and finds the Symbol
// and Mac Roman code pages; false when there is no such folder.
bool ScanCodePages(const std::string& baseFolder);
// Every data folder, the user's shared folder last.
void ScanCodePageFolders();
// Built-in name of table i (null for an unnamed one).
const char* BuiltInCodePageName(int32_t i);

// Order of the list: platform groups first ("MS Windows" with 1252 at its head, then "MS"),
// then the others; code pages without a group last.
int CompareCodePages(const CODEPAGE& a, const CODEPAGE& b);

// Whether the font's glyphs carry at least the percentage of the table's codes.
bool CodePageCoverage(int32_t tableIndex, const FONT* font, double percent);
// The distinct values of the blocks' codes, ascending (-1 among them when a byte is
// unmapped).
std::vector<int32_t> MergeCodeSets(const CODEPAGEBLOCK* const* blocks, int32_t count);
// Five numbers from a 16-byte coded block.
void UnpackFiveNumbers(const uint8_t* buffer, int32_t out[5]);

struct UNICODERANGE {
  char name[80] = {};
  int32_t first = 0xFFFF;
  int32_t last = 0xFFFF;
  // The name began with a space: a sub-range of the block before it.
  bool subRange = false;

  void Set(int32_t firstCode, int32_t lastCode, const char* text);
};

using UNICODERANGES = GROWARRAY<UNICODERANGE>;
UNICODERANGES& GetUnicodeRanges();
void ResetUnicodeRanges();
// Replaces the list by the file's ranges; false when the file cannot be read or its first
// line is not the keyword line (the list is then empty).
bool ReadUnicodeRanges(const std::string& path);
bool ReadUnicodeRangesText(std::string_view text);
