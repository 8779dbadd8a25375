// Windows bitmap font resources: FONT (type 8, one raster font in the FNT format of version
// 2.0 or 3.0), FONTDIR (type 7, the fonts' headers) and any other resource kept as bytes.
// Every field is little-endian, in the order of the published layout.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class LStream;

// Raw little-endian fields of a stream; short reads and writes throw the stream's code.
void ReadFileBytes(LStream& stream, void* buffer, int32_t n);
uint8_t ReadFileByte(LStream& stream);
uint16_t ReadFileWord(LStream& stream);
uint32_t ReadFileLong(LStream& stream);
void WriteFileBytes(LStream& stream, const void* buffer, int32_t n);
void WriteFileByte(LStream& stream, uint8_t v);
void WriteFileWord(LStream& stream, uint16_t v);
void WriteFileLong(LStream& stream, uint32_t v);
// The characters and a terminator.
void WriteFileString(LStream& stream, const std::string& text);
// A zero-terminated string of at most max - 1 characters at base + offset (the position is
// kept), or with base -1 at the current position; offset 0 with a base gives "".
std::string ReadFileString(LStream& stream, uint32_t offset, int64_t base, int32_t max);
// Zero bytes until the position is a multiple of n; returns position / n.
int32_t PadStream(LStream& stream, int32_t n);

class CWinResource {
public:
  CWinResource() = default;
  virtual ~CWinResource() = default;
  // Bytes the resource takes when written.
  virtual int32_t GetSize() const { return size; }
  virtual void Write(LStream&) const {}

  uint32_t offset = 0;  // where it was read in its file
  int32_t size = 0;
};

class CWinUnknownResource : public CWinResource {
public:
  CWinUnknownResource() = default;
  CWinUnknownResource(const uint8_t* bytes, int32_t length);
  // Up to length bytes at the offset.
  CWinUnknownResource(LStream& stream, uint32_t offset, int32_t length);
  void Write(LStream& stream) const override;
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

private:
  std::vector<uint8_t> bytes_;
};

// Header fields of an FNT font; those after dfReserved exist from version 3.0 on.
struct SFntHeader {
  uint16_t dfVersion = 0x0300;
  uint32_t dfSize = 0;
  char dfCopyright[60] = {};
  uint16_t dfType = 0;
  uint16_t dfPoints = 0, dfVertRes = 0, dfHorizRes = 0, dfAscent = 0;
  uint16_t dfInternalLeading = 0, dfExternalLeading = 0;
  uint8_t dfItalic = 0, dfUnderline = 0, dfStrikeOut = 0;
  uint16_t dfWeight = 400;
  uint8_t dfCharSet = 0;
  uint16_t dfPixWidth = 0, dfPixHeight = 0;
  uint8_t dfPitchAndFamily = 0;
  uint16_t dfAvgWidth = 0, dfMaxWidth = 0;
  uint8_t dfFirstChar = 0, dfLastChar = 0, dfDefaultChar = 0, dfBreakChar = 0;
  uint16_t dfWidthBytes = 0;
  uint32_t dfDevice = 0, dfFace = 0, dfBitsPointer = 0, dfBitsOffset = 0;
  uint8_t dfReserved = 0;
  uint32_t dfFlags = 0;
  uint16_t dfAspace = 0, dfBspace = 0, dfCspace = 0;
  uint32_t dfColorPointer = 0;
  uint8_t dfReserved1[16] = {};

  int32_t GlyphCount() const { return dfLastChar - dfFirstChar + 2; }
  // Bytes of one glyph-table entry: 4 (2.0), 6, 18 or 20 by the flags; 0 without a layout.
  int32_t EntrySize() const;
  int32_t TableStart() const { return dfVersion < 0x0300 ? 118 : 148; }
};

struct SFntGlyphEntry {
  uint16_t width = 0;
  uint32_t offset = 0;
  uint32_t height = 0;
  int32_t a = 0, b = 0, c = 0;
};

class CWinFontResource : public CWinResource {
public:
  CWinFontResource() : valid(true) {}
  // Valid only when the version, the type, the glyph table and every offset agree with the
  // resource's length.
  CWinFontResource(LStream& stream, uint32_t offset, int32_t length);

  // Sets nothing; returns the total size.
  int32_t ComputeLayout(uint32_t& bitsOffset, uint32_t& faceOffset, uint32_t& deviceOffset) const;
  int32_t GetSize() const override;
  // Glyph offsets are taken as counted from the start of the bitmap block.
  void Write(LStream& stream) const override;

  SFntHeader header;
  std::vector<SFntGlyphEntry> glyphs;  // one per character and the sentinel
  std::string face;
  std::string device;
  std::vector<uint8_t> bits;  // read: from dfBitsOffset to the end of the resource
  bool valid = false;
};

struct SFontDirEntry {
  uint16_t ordinal = 0;
  SFntHeader header;  // the fields up to dfBitsPointer
  std::string device;
  std::string face;
};

class CWinFontDirResource : public CWinResource {
public:
  explicit CWinFontDirResource(int32_t count = 0) : entries(static_cast<size_t>(count)) {}
  CWinFontDirResource(LStream& stream, uint32_t offset, int32_t length);
  int32_t GetSize() const override;
  void Write(LStream& stream) const override;

  std::vector<SFontDirEntry> entries;
};
