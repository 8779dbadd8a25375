// COutlineFont: an outline font file held whole as one block of bytes, with its kind
// (TrueType or Type 1), as a font project of the bitmap-font editor refers to it: read from a
// file, a stream, a byte file or memory, copied, kept in the project stream and written back
// to disk with its Macintosh type and creator.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/memhandle.h"

class LStream;
class TTF_FILE;

inline constexpr int16_t kOutlineFontNone = 0;
inline constexpr int16_t kOutlineFontTrueType = 1;
inline constexpr int16_t kOutlineFontType1 = 2;

// What a font handler keeps in its file reference's size field for an outline font.
inline constexpr int32_t kTrueTypeSizeMarker = 2147483646;
inline constexpr int32_t kType1SizeMarker = 2147483647;

// Whether the path ends in ".ttf", in any case.
bool IsTrueTypePath(const std::string& path);

class COutlineFont {
public:
  COutlineFont() = default;
  // The stream form: int16 kind, int32 length, the bytes; a length beyond what the stream
  // holds is refused (-19).
  explicit COutlineFont(LStream& stream);
  COutlineFont(const COutlineFont& other);
  COutlineFont& operator=(const COutlineFont& other);
  COutlineFont(const void* data, int32_t length, int16_t kind);
  // Kind 0: TrueType for a .ttf path, else none. Only TrueType files are read.
  COutlineFont(const std::string& path, int16_t kind);
  // Only a TrueType byte file is read, whole; its position is kept.
  COutlineFont(TTF_FILE& file, int16_t kind);
  virtual ~COutlineFont() = default;

  void Write(LStream& stream) const;
  // 0; -50 without a block; -20 when the file could not be written whole.
  int32_t SaveToFile(const std::string& path) const;

  uint32_t GetMacType() const;
  uint32_t GetMacCreator() const;
  std::string GetExtension() const;
  int32_t GetSizeMarker() const;

  // Takes the embedded-bitmap tables out of a TrueType block, leaving the outline data; a
  // block the font container cannot read keeps all its tables.
  void StripTables();
  void StripTablesIfTrueType() {
    if (kind_ == kOutlineFontTrueType) StripTables();
  }

  int16_t Kind() const { return kind_; }
  const MemHandle* Block() const { return block_.Get(); }
  int32_t Length() const { return block_.Get() ? static_cast<int32_t>(block_.Get()->size) : 0; }

private:
  void TakeBytes(const void* data, int32_t length);

  LHandleHolder block_;
  int16_t kind_ = kOutlineFontNone;
};
