// The character map: one subtable per (platform, encoding) pair, each a full code-to-glyph
// array (formats 0, 2, 4, 6) or a list of groups (format 12). Subtables of other formats keep
// their bytes and go out unchanged.
#pragma once

#include "truetype/sfnt/tt_object.h"

#include <cstdint>
#include <memory>
#include <vector>

class TTcmapTable : public TTObject {
public:
  TTcmapTable(uint16_t platform = 0, uint16_t encoding = 0);
  const char* GetTypeName() const override { return "type_TTcmapTable"; }
  TTObject* Clone() const override;
  void CopyFrom(const TTObject& source) override;

  int32_t knownPair = -1;  // row of the pair among the known pairs, -1 when not listed
  uint16_t platformID = 0;
  uint16_t encodingID = 0;
};

struct TTcmapGroup {
  uint32_t startCharCode = 0;
  uint32_t endCharCode = 0;
  uint32_t startGlyphID = 0;
};

class TTcmapSubtable : public TTObject {
public:
  TTcmapSubtable() = default;
  explicit TTcmapSubtable(uint16_t format);
  const char* GetTypeName() const override { return "type_TTcmapSubtable"; }
  TTObject* Clone() const override;
  void CopyFrom(const TTObject& source) override;

  void SetFormat(uint16_t format);
  TTcmapTable* AddRecord(uint16_t platform, uint16_t encoding);
  TTcmapTable* GetRecord(int32_t index) const { return dynamic_cast<TTcmapTable*>(GetChild(index)); }
  // The entry of a code; outside the array a scratch value that reads 0 and forgets writes.
  uint16_t& GlyphSlot(uint32_t code);
  void RemoveGlyphRange(uint16_t first, uint16_t end);
  bool HasNoMappings() const;

  uint16_t format = 0;
  uint16_t length = 0;
  uint16_t language = 0;
  uint32_t offset = 0;
  uint32_t entryCount = 0;
  std::vector<TTcmapGroup> groups;      // format 12
  std::unique_ptr<uint16_t[]> glyphs;   // formats 0, 2, 4, 6
  int32_t leadByte[256] = {};           // format 2
  std::vector<uint8_t> raw;             // any other format: the bytes as read

private:
  uint16_t scratch_ = 0;
};

class cmapTABLE : public TTF_TABLE {
public:
  cmapTABLE(TTF* owner, uint32_t length, uint32_t checksum, uint32_t offset);
  const char* GetTypeName() const override { return "type_cmapTABLE"; }
  TTObject* Clone() const override;
  void CopyFrom(const TTObject& source) override;
  void Update() override;

  TTcmapSubtable* FindSubtable(uint16_t platform, uint16_t encoding) const;
  TTcmapSubtable* GetOrCreateSubtable(uint16_t platform, uint16_t encoding);
  TTcmapSubtable* GetOrCreateSubtable(uint16_t platform, uint16_t encoding, uint16_t format);
  TTcmapSubtable* ShareSubtable(uint16_t platform, uint16_t encoding, uint16_t existingPlatform,
                                uint16_t existingEncoding);
  TTcmapSubtable* CopyToMacRoman(uint16_t platform, uint16_t encoding);
  TTcmapSubtable* CopyToMacRoman(uint16_t platform, uint16_t encoding, const uint16_t sourceCodes[256]);
  uint16_t& GlyphSlot(uint32_t code, uint16_t platform, uint16_t encoding);
  void RemoveGlyphs(uint16_t first, uint16_t end);

  TTcmapSubtable* GetSubtable(int32_t index) const { return dynamic_cast<TTcmapSubtable*>(GetChild(index)); }
  int32_t GetSubtableCount() const { return GetChildCount(); }
  int32_t AddSubtable(TTcmapSubtable* subtable);
  void RemoveSubtable(uint16_t index);

  // What a read of a table of that many bytes may spend beyond its subtables' arrays and a
  // first setting of each of their codes, in bytes: groups and kept bytes as they take
  // memory, a code set again 2. A read past it refuses the table with error 3.
  static uint64_t ReadAllowance(uint64_t tableBytes);
  static constexpr uint64_t kReadMargin = uint64_t{1} << 20;
  static constexpr uint64_t kReadPerByte = 16;
  // What the last read took of its allowance.
  uint64_t ReadSpent() const { return readSpent_; }

  uint16_t version = 0;

protected:
  int32_t DoRead() override;
  int32_t DoWrite() override;

private:
  uint16_t scratch_ = 0;
  uint64_t readSpent_ = 0;
};

// One segment of a format-4 subtable: codes start .. start + count - 1.
struct TTcmapSegment {
  uint32_t start = 0;
  uint32_t count = 0;
  uint32_t unused = 0;
  uint32_t leadRun = 0;
  uint32_t delta = 0;  // every glyph is code + a constant
};

// The segments a format-4 subtable of the array is written with (without the final one);
// code 0xFFFF is left to the final segment.
std::vector<TTcmapSegment> BuildFormat4Segments(const uint16_t* glyphs);
