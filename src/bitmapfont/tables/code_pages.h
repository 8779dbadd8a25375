// Code pages of the bitmap font model: 256 byte codes to Unicode values, with their names,
// group, Macintosh script, PCL symbol set and other names; the program's sorted list of them;
// and the vocabularies that go with code pages (groups, Macintosh scripts and font numbers,
// Windows character sets, PCL symbol sets, IBM code page identifiers).
#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <vector>

#include "bitmapfont/tables/menu_items.h"

inline constexpr int32_t kMacScriptCount = 33;
inline constexpr int16_t kNoGroup = 0x7FFF;
inline constexpr int16_t kGroupMacOS = 1;
inline constexpr int16_t kGroupIBM = 5;

class CCodePage {
public:
  static constexpr size_t kNameSize = 80;

  CCodePage(const char* name, const char* groupText = nullptr, bool pclFromGroup = false);
  // Everything but the marks.
  CCodePage(const CCodePage& other);
  CCodePage& operator=(const CCodePage&) = delete;
  ~CCodePage() = default;

  const char* Name() const { return name_; }
  void SetName(const char* name);
  const char* GroupName() const { return groupName_; }
  int16_t Group() const { return group_; }
  int16_t GroupLength() const { return groupLength_; }
  void SetGroup(const char* text);
  bool IsNotRoman() const { return notRoman_ != 0; }
  int16_t Script() const { return script_; }
  void SetScript(int32_t script) { script_ = static_cast<int16_t>(script); }
  const char* PCLSymbolSet() const { return pclSymbolSet_; }
  void SetPCLSymbolSet(const char* text);
  void AddAlias(const char* text);
  int32_t AliasCount() const { return static_cast<int32_t>(aliases_.size()); }
  // 0-based; null outside.
  const char* AliasAt(int32_t index) const;
  // The name after its group prefix and the spaces after it.
  const char* NameWithoutGroup() const;
  // Its name (or an alias) within a group, without the group prefix; empty when none.
  std::string NameInGroup(int32_t group) const;

  uint16_t UnicodeAt(int32_t code) const { return code >= 0 && code < 256 ? table_[code] : 0xFFFF; }
  void SetUnicode(int32_t code, uint16_t value) {
    if (code >= 0 && code < 256) table_[code] = value;
  }
  const uint16_t* Table() const { return table_; }
  int16_t UndefinedValue() const { return undefined_; }
  void SetUndefinedValue(int16_t v) { undefined_ = v; }
  int32_t Mark(int32_t code) const { return marks_[code & 0xFF]; }
  void SetAllMarks() {
    for (int32_t& m : marks_) m = 1;
  }
  // The first byte code of the value; -1 for none or 0xFFFF.
  int32_t CodeOfUnicode(uint16_t value) const;
  // 0..1000: how well an array of values agrees with this code page.
  int32_t Similarity(const uint16_t* values, int32_t count) const;
  int32_t Similarity(const CCodePage& other) const { return Similarity(other.table_, 256); }
  // Lines of a ".cpg" header for the code page (no mapping) into "<folder>new/<name>.cpg";
  // false when the file cannot be written.
  bool WriteHeaderFile(const std::string& folderPath, const char* fileName) const;
  // The lines of a ".cpg" file after its header: other names, script, group, PCL symbol set
  // and the byte-to-Unicode lines, a later line for a byte winning.
  void ReadBody(std::istream& in);

private:
  void ClassifyGroup();

  int16_t script_ = -1;
  int16_t notRoman_ = 1;
  int16_t group_ = kNoGroup;
  int16_t groupLength_ = 0;
  char name_[kNameSize] = {};
  char groupName_[kNameSize] = {};
  char pclSymbolSet_[4] = {};
  int16_t undefined_ = -1;
  uint16_t table_[256];
  int32_t marks_[256] = {};
  std::vector<std::string> aliases_;
};

class CodePageArray {
public:
  // Becomes the program's list (while no other exists).
  CodePageArray();
  virtual ~CodePageArray();
  CodePageArray(const CodePageArray&) = delete;
  CodePageArray& operator=(const CodePageArray&) = delete;

  int32_t Count() const { return static_cast<int32_t>(pages_.size()); }
  // Takes the code page and puts it at its sorted place; its 1-based index.
  int32_t Insert(CCodePage* page);
  void Clear();

  // The ".cpg" files of the folder's "codepage" subfolder (and of its subfolders); a name
  // already listed (or an alias or the same name in letters and digits) keeps the first code
  // page.
  void LoadFolder(const std::string& folder);
  // A "CHARMAP" file; a missing one is reported. Returns the default Windows index.
  int32_t LoadCharmapFile(const std::string& path);
  void AddBuiltInScriptTables();
  void AddImportedEncoding();
  // 1-based index of the code page with the name (or, unless exactOnly, an alias), then the
  // same with letters and digits only, lower-cased; -1 when none.
  int32_t FindByName(const char* name, bool exactOnly) const;
  int32_t FindIndex(const char* name, bool mac) const;
  int32_t DefaultIndex(bool mac) const { return mac ? defaultMac_ : defaultWindows_; }
  int32_t IndexOfCodePage(const CCodePage* page) const;
  std::string NameAt(int32_t index) const;
  // The default Windows code page for an index outside the list.
  CCodePage* CodePageAt(int32_t index) const;
  int32_t FindImported() const;
  int32_t FindByPCLSymbolSet(const char* text) const;
  std::string IBMIdentifierAt(int32_t index) const;
  int32_t BestMatch(const uint16_t* values, int32_t count, int32_t maxGroup, int32_t& score) const;
  void AssignScripts();
  int32_t SetDefaults();
  CCodePage* CopyForScript(int32_t script) const;
  uint16_t MacRomanUnicode(uint8_t byte) const;
  const CCodePage* FirstForScript(int32_t script) const;

  void FillComboBox(std::vector<std::string>& items) const;
  void FillListBox(std::vector<std::string>& items) const { FillComboBox(items); }
  void FillMenu(CMenuItems& menu, bool flat) const;

private:
  std::vector<std::unique_ptr<CCodePage>> pages_;
  const CCodePage* firstForScript_[kMacScriptCount] = {};
  int32_t defaultMac_ = 0;
  int32_t defaultWindows_ = 0;
  mutable int32_t macRomanIndex_ = 0;
};

// The program's list, or null.
CodePageArray* GetCodePages();

// ---- groups ----
int32_t CodePageGroupCount();
// "Custom" outside the list.
std::string CodePageGroupName(int32_t index);
int32_t CodePageGroupNameLength(int32_t index);
int32_t CodePageGroupIndex(const char* name);        // 0x7FFF when absent
int32_t CodePageGroupPrefixIndex(const char* text);  // 0x7FFF when none
int32_t AddCodePageGroup(const char* name);
// Back to the eleven groups of a new program.
void ResetCodePageGroups();

// ---- Macintosh scripts ----
// "MacOS " and the script's name ("Roman" outside 0..32).
std::string MakeMacScriptName(int32_t script);
int32_t MacScriptFromName(const char* text);
// The built-in table of a script, or null.
const uint16_t* MacScriptTable(int32_t script);
// The script whose table agrees best with the code page.
int32_t BestStandardScript(const CCodePage& page);
void MacFontIdRange(int32_t script, int16_t& first, int16_t& last);
int32_t MacScriptOfFontId(int32_t id);
int32_t RandomMacFontId(int32_t script, bool reserveTop);
// first + r x (top - first) / 65536 with r from the program's 15-bit generator.
int32_t RandomInRange(int32_t first, int32_t top);

// ---- Windows character sets (20 rows) ----
inline constexpr int32_t kCharsetRows = 20;
const char* CharsetName(int32_t charset);  // null when absent
int32_t CharsetScript(int32_t charset);
int32_t CharsetFromName(const char* name);
int32_t CharsetFromScript(int32_t script);
int32_t CharsetRow(int32_t charset);
int32_t CharsetAtRow(int32_t row);
void FillCharsetComboBox(std::vector<std::string>& items);

// ---- PCL symbol sets (89 rows) ----
inline constexpr int32_t kPCLRows = 89;
// The identifier right-aligned in three characters, zero-padded to 6 bytes.
const char* PCLSymbolSetId(int32_t row);
const char* PCLSymbolSetName(int32_t row);
int32_t PCLSymbolSetRow(const char* text);  // 1..88, 0 when none
void FillPCLComboBox(std::vector<std::string>& items);

// ---- IBM code page identifiers ----
// "IBM-%d" of the first row with the identifier; empty when absent.
std::string IBMCodePageName(const char* identifier);
const char* IBMIdentifierForNumber(int32_t number);  // null when absent
int32_t IBMRowCount();
