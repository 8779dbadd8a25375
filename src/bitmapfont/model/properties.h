// BDF-style property lines of a bitmap font ("NAME value"): the list keeps the lines that no
// record of the font takes; every line added is first offered to the font's parser. Integer
// values are decimal; string values are written in double quotes and read back without their
// first and last character.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/lvariablearray.h"

class CPropertyParser {
public:
  virtual ~CPropertyParser() = default;
  // Non-zero when the property was taken.
  virtual int32_t ParseProperty(const char* name, const char* value);
};

class CPropertiesList : public LVariableArray {
public:
  // Owns the parser (none allowed).
  explicit CPropertiesList(CPropertyParser* parser = nullptr);
  // The lines, and the other's parser shared without owning it.
  CPropertiesList(const CPropertiesList& other);
  // The lines only: each list keeps its own parser.
  CPropertiesList& operator=(const CPropertiesList& other);
  ~CPropertiesList() override;

  int32_t Count() const { return static_cast<int32_t>(GetCount()); }
  // 1-based index of the first line beginning with the name (a prefix test); 0 for none.
  int32_t FindProperty(const char* name) const;
  // The whole line, or null.
  const char* GetProperty(const char* name) const;
  // Offers the line to the parser; a line it does not take replaces an earlier line of the
  // same name (COMMENT lines accumulate) and is stored. Returns 1 when the parser took it.
  int32_t AddPropertyLine(const char* line);
  void RemoveAll();
  // The index-th line (1-based), or null.
  const char* LineAt(int32_t index) const;
  // Appends a line as it is, without offering it to the parser.
  void AppendLine(const std::string& line);

private:
  // 1-based index of the first line whose name is exactly the name; 0 for none.
  int32_t FindExactProperty(const std::string& name) const;

  CPropertyParser* parser_;
  bool ownsParser_;
};

// The decimal integer at the start of the text; 0 for none.
int32_t ParseIntProperty(const char* text);
void WriteStringProperty(CPropertiesList& list, const char* text);
// "%s %d"; nothing for 0 with skipZero.
void WriteIntProperty(CPropertiesList& list, const char* name, int32_t value, bool skipZero);
// name "text"; nothing for an empty text.
void WriteQuotedProperty(CPropertiesList& list, const char* name, const char* text);
// The text without its first and last character; empty below 3 characters.
void UnquoteProperty(std::string& out, const char* text);
// Removes characters whose code as a signed byte is 32 or less; with strict also 127 and
// " ' [ ] ( ) { } < > / % \.
void StripNameCharacters(std::string& text, bool strict);
// The parts before and after the first "-", CR or LF (at most 1023 characters looked at).
void SplitAtDash(const char* text, std::string& first, std::string& second);
