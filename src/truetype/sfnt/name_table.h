// The naming table: records of (platform, encoding, language, name ID) and a text kept both
// as UTF-16 and as 8-bit text (Mac OS Roman on the Macintosh platform, code page 1252
// elsewhere). Unicode and Windows records hold UTF-16 in the file, the others 8-bit text.
#pragma once

#include "truetype/sfnt/tt_object.h"

#include <cstdint>
#include <memory>
#include <string>

class TTNameRecord : public TTObject {
public:
  TTNameRecord() = default;
  TTNameRecord(uint16_t platform, uint16_t encoding, uint16_t language, uint16_t name);
  TTNameRecord(uint16_t platform, uint16_t encoding, uint16_t language, uint16_t name, const std::string& text);
  TTNameRecord(uint16_t platform, uint16_t encoding, uint16_t language, uint16_t name, const std::u16string& text);
  const char* GetTypeName() const override { return "type_TTNameRecord"; }
  TTObject* Clone() const override;
  void CopyFrom(const TTObject& source) override;

  // Both texts from the record's bytes in the file.
  void SetFromRaw(const uint8_t* bytes, uint32_t byteLength);
  void SetText(const std::string& text);
  void SetText(const std::u16string& text);
  // The texts of another record, held once for both: its platform must convert as this
  // one's does.
  void ShareText(const TTNameRecord& other);
  const std::string& GetText() const;
  const std::u16string& GetWideText() const;
  bool HasText() const { return texts_ != nullptr; }
  bool HoldsUtf16() const { return platformID == 0 || platformID == 3; }
  // Platform as a signed value, then encoding, language and name ID.
  static int32_t CompareIds(const TTNameRecord& a, const TTNameRecord& b);
  bool SameIds(uint16_t platform, uint16_t encoding, uint16_t language, uint16_t name) const {
    return platformID == platform && encodingID == encoding && languageID == language && nameID == name;
  }

  uint16_t platformID = 0x7FFF, encodingID = 0x7FFF, languageID = 0x7FFF, nameID = 0x7FFF;
  uint16_t length = 0, offset = 0;
  int32_t errorFlag = 0;

private:
  struct Texts {
    std::u16string wide;
    std::string narrow;
  };
  std::shared_ptr<const Texts> texts_;
};

class nameTABLE : public TTF_TABLE {
public:
  nameTABLE(TTF* owner, uint32_t length, uint32_t checksum, uint32_t offset);
  const char* GetTypeName() const override { return "type_nameTABLE"; }
  TTObject* Clone() const override;
  void CopyFrom(const TTObject& source) override;
  void Update() override;

  TTNameRecord* GetRecord(int32_t index) const { return dynamic_cast<TTNameRecord*>(GetChild(index)); }
  int32_t GetRecordCount() const { return GetChildCount(); }
  TTNameRecord* FindRecord(uint16_t platform, uint16_t encoding, uint16_t language, uint16_t name) const;
  const std::u16string* GetWideString(uint16_t platform, uint16_t encoding, uint16_t language, uint16_t name) const;
  const char* GetString(uint16_t platform, uint16_t encoding, uint16_t language, uint16_t name) const;
  // A negative language matches any.
  const char* FindString(int32_t language, uint16_t name, uint16_t platform) const;
  const char* FindStringById(uint16_t name, uint16_t platform) const { return FindString(-1, name, platform); }
  const std::u16string* FindWideStringById(uint16_t name, uint16_t platform) const;
  // -1 in an argument matches every value.
  void RemoveRecords(int32_t platform, int32_t encoding, int32_t language, int32_t name);
  TTNameRecord* AddRecordCopy(const TTNameRecord& record);
  TTNameRecord* SetRecord(const TTNameRecord& record);
  void CopyRecordsFrom(const nameTABLE& other, int32_t platform, int32_t encoding, int32_t language, int32_t name);
  uint32_t GetHeaderSize() const { return 6 + 12 * static_cast<uint32_t>(GetRecordCount()); }
  // What a read of a table of that many bytes may give its records, in bytes of record
  // text (each record's length, shared or not) and of record objects; a read past it refuses
  // the table with error 3 before it makes a record. Whatever is done with every record's
  // text later is bounded by it.
  static uint64_t ReadAllowance(uint64_t tableBytes);
  static constexpr uint64_t kReadMargin = uint64_t{1} << 23;
  static constexpr uint64_t kReadPerByte = 8;
  // What the last read took of its allowance.
  uint64_t ReadSpent() const { return readSpent_; }

  uint16_t format = 0;
  uint16_t stringOffset = 0;

protected:
  int32_t DoRead() override;
  int32_t DoWrite() override;

private:
  uint64_t readSpent_ = 0;
};

// 8-bit text of a platform's code page and UTF-16; characters the page lacks become '?'.
std::u16string NameBytesToUtf16(const std::string& text, uint16_t platform);
std::string NameUtf16ToBytes(const std::u16string& text, uint16_t platform);
