/*
 * Reads and writes Windows font resources field by field in little-endian order. A resource being
 * read is first copied into a memory stream, so offsets inside it count from its own start and
 * reads cannot run into its neighbours. VisitHeader holds the header's field order once for
 * reading and writing, for both the full and the directory form. Writing recomputes sizes and
 * offsets on a copy of the header, so the stored header fields for them need not be current.
 */
#include "bitmapfont/model/win_font.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "bitmapfont/model/font_errors.h"
#include "bitmapfont/model/stream_checks.h"
#include "foundation/lhandlestream.h"
#include "foundation/lstream.h"

// ---- stream helpers ----

void ReadFileBytes(LStream& stream, void* buffer, int32_t n) { stream.ReadRaw(buffer, n); }

uint8_t ReadFileByte(LStream& stream) {
  uint8_t b;
  stream.ReadRaw(&b, 1);
  return b;
}

uint16_t ReadFileWord(LStream& stream) {
  uint8_t b[2];
  stream.ReadRaw(b, 2);
  // Composing from bytes makes the result independent of the machine's byte order: 0x34, 0x12
  // gives 0x1234.
  return static_cast<uint16_t>(b[0] | b[1] << 8);
}

uint32_t ReadFileLong(LStream& stream) {
  uint8_t b[4];
  stream.ReadRaw(b, 4);
  // The top byte is made unsigned before the shift, since from 128 up it would reach the sign bit
  // of an int.
  return b[0] | b[1] << 8 | b[2] << 16 | uint32_t{b[3]} << 24;
}

void WriteFileBytes(LStream& stream, const void* buffer, int32_t n) {
  // An empty vector may have a null data pointer; with n 0 nothing is passed on.
  if (n > 0 && stream.WriteRaw(buffer, n) != 0) throw LException(ErrCode::kWriteError);
}

void WriteFileByte(LStream& stream, uint8_t v) { WriteFileBytes(stream, &v, 1); }

void WriteFileWord(LStream& stream, uint16_t v) {
  const uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
  WriteFileBytes(stream, b, 2);
}

void WriteFileLong(LStream& stream, uint32_t v) {
  const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                        static_cast<uint8_t>(v >> 24)};
  WriteFileBytes(stream, b, 4);
}

void WriteFileString(LStream& stream, const std::string& text) {
  WriteFileBytes(stream, text.c_str(), static_cast<int32_t>(text.size() + 1));
}

std::string ReadFileString(LStream& stream, uint32_t offset, int64_t base, int32_t max) {
  const int32_t keep = stream.GetPosition();
  if (base != -1) {
    if (offset == 0) return {};
    const int64_t at = base + offset;
    if (at < 0 || at >= stream.GetLength()) throw LException(ErrCode::kReadError);
    stream.SetPosition(static_cast<int32_t>(at), kStreamFromStart);
  }
  std::string s;
  for (;;) {
    const uint8_t c = ReadFileByte(stream);
    if (c == 0) break;
    // Characters beyond the limit are dropped but still read, so with base -1 the position ends
    // just after the terminator, ready for the next field.
    if (static_cast<int32_t>(s.size()) < max - 1) s += static_cast<char>(c);
  }
  if (base != -1) stream.SetPosition(keep, kStreamFromStart);
  return s;
}

// At position 35 with n 16, 13 zero bytes are written and 3 is returned. The position is that of
// the whole stream, not of a resource within it.
int32_t PadStream(LStream& stream, int32_t n) {
  while (stream.GetPosition() % n != 0) WriteFileByte(stream, 0);
  return stream.GetPosition() / n;
}

// ---- resources ----

CWinUnknownResource::CWinUnknownResource(const uint8_t* bytes, int32_t length)
    : bytes_(bytes, bytes + std::max(length, 0)) {
  size = static_cast<int32_t>(bytes_.size());
}

CWinUnknownResource::CWinUnknownResource(LStream& stream, uint32_t at, int32_t length) {
  offset = at;
  stream.SetPosition(static_cast<int32_t>(at), kStreamFromStart);
  // The length is cut to what the stream holds before memory is taken; a negative one becomes 0.
  // The size then follows the bytes actually read.
  bytes_.resize(static_cast<size_t>(std::clamp<int64_t>(std::min<int64_t>(length, BytesLeft(stream)), 0, INT32_MAX)));
  size = stream.ReadAvailable(bytes_.data(), static_cast<int32_t>(bytes_.size()));
  bytes_.resize(static_cast<size_t>(size));
}

void CWinUnknownResource::Write(LStream& stream) const {
  WriteFileBytes(stream, bytes_.data(), static_cast<int32_t>(bytes_.size()));
}

// An entry is a width word plus an offset, a word before 3.0 (4 bytes) and a long from then on
// (6). Three longs more make 18, and a height word 20. The flag groups are tested from the low
// bits up, so the first match decides.
int32_t SFntHeader::EntrySize() const {
  if (dfVersion < 0x0300) return 4;
  if (dfFlags & 0x03) return 6;
  if (dfFlags & 0x0C) return 18;
  if (dfFlags & 0xF0) return 20;
  return 0;
}

namespace {

// The header fields in file order; those of version 3.0 only with v3, and the directory
// form stops after dfBitsPointer.
template <class Header, class Field>
void VisitHeader(Header& h, bool v3, bool directory, Field f) {
  // The type of each field selects the reader or writer overload and so its width in the file.
  // Changing a type or moving a call here changes the format in both directions.
  f(h.dfVersion);
  f(h.dfSize);
  f(h.dfCopyright);
  f(h.dfType);
  f(h.dfPoints);
  f(h.dfVertRes);
  f(h.dfHorizRes);
  f(h.dfAscent);
  f(h.dfInternalLeading);
  f(h.dfExternalLeading);
  f(h.dfItalic);
  f(h.dfUnderline);
  f(h.dfStrikeOut);
  f(h.dfWeight);
  f(h.dfCharSet);
  f(h.dfPixWidth);
  f(h.dfPixHeight);
  f(h.dfPitchAndFamily);
  f(h.dfAvgWidth);
  f(h.dfMaxWidth);
  f(h.dfFirstChar);
  f(h.dfLastChar);
  f(h.dfDefaultChar);
  f(h.dfBreakChar);
  f(h.dfWidthBytes);
  f(h.dfDevice);
  f(h.dfFace);
  f(h.dfBitsPointer);
  // The fields so far take 113 bytes, a number the directory code's 115, 116 and 117 build on.
  if (directory) return;
  f(h.dfBitsOffset);
  f(h.dfReserved);
  // The header is 118 bytes up to here and 148 with the fields below, as TableStart returns.
  if (!v3) return;
  f(h.dfFlags);
  f(h.dfAspace);
  f(h.dfBspace);
  f(h.dfCspace);
  f(h.dfColorPointer);
  f(h.dfReserved1);
}

struct FieldReader {
  LStream& s;
  void operator()(uint8_t& v) const { v = ReadFileByte(s); }
  void operator()(uint16_t& v) const { v = ReadFileWord(s); }
  void operator()(uint32_t& v) const { v = ReadFileLong(s); }
  template <size_t N>
  void operator()(char (&v)[N]) const {
    ReadFileBytes(s, v, N);
  }
  template <size_t N>
  void operator()(uint8_t (&v)[N]) const {
    ReadFileBytes(s, v, N);
  }
};

struct FieldWriter {
  LStream& s;
  void operator()(const uint8_t& v) const { WriteFileByte(s, v); }
  void operator()(const uint16_t& v) const { WriteFileWord(s, v); }
  void operator()(const uint32_t& v) const { WriteFileLong(s, v); }
  template <size_t N>
  void operator()(const char (&v)[N]) const {
    WriteFileBytes(s, v, N);
  }
  template <size_t N>
  void operator()(const uint8_t (&v)[N]) const {
    WriteFileBytes(s, v, N);
  }
};

// The resource's bytes as a stream of their own, so that nothing is read outside them.
bool LoadResourceBytes(LStream& stream, uint32_t offset, int32_t length, LHandleStream& out) {
  // The sum is formed in 64 bits, so a large offset cannot wrap around and pass.
  if (length < 0 || int64_t{offset} + length > stream.GetLength()) return false;
  MemHandle* h = NewMemHandleOrThrow(static_cast<uint32_t>(length));
  out.AdoptHandle(h);
  stream.SetPosition(static_cast<int32_t>(offset), kStreamFromStart);
  stream.ReadRaw(h->data, length);
  return true;
}

}  // namespace

CWinFontResource::CWinFontResource(LStream& stream, uint32_t at, int32_t length) {
  offset = at;
  size = length;
  LHandleStream r;
  // Outside the try block: a range beyond the stream just leaves the resource invalid, while an
  // exception from loading reaches the caller.
  if (!LoadResourceBytes(stream, at, length, r)) return;
  try {
    header.dfVersion = ReadFileWord(r);
    if (header.dfVersion != 0x0200 && header.dfVersion != 0x0300 && header.dfVersion != 0x030A) return;
    header.dfSize = ReadFileLong(r);
    ReadFileBytes(r, header.dfCopyright, 60);
    header.dfType = ReadFileWord(r);
    if (header.dfType & 0xFF) return;  // a vector font
    // The first fields were read only to decide whether to go on; the visitor needs the header
    // from its start.
    r.SetPosition(0, kStreamFromStart);
    VisitHeader(header, header.dfVersion >= 0x0300, false, FieldReader{r});
    if (header.dfLastChar < header.dfFirstChar) return;
    const int32_t entrySize = header.EntrySize();
    if (entrySize == 0) return;
    // One entry per character and a closing one: characters 32 to 126 give 96 entries.
    const int32_t n = header.GlyphCount();
    // Checked before the resize, so a count the resource cannot hold allocates nothing.
    RequireItems(r, n, entrySize);
    glyphs.resize(static_cast<size_t>(n));
    for (SFntGlyphEntry& g : glyphs) {
      g.width = ReadFileWord(r);
      // The font's height serves all entries except the 20-byte ones, which bring their own below.
      g.height = header.dfPixHeight;
      if (entrySize == 4) {
        g.offset = ReadFileWord(r);
        continue;
      }
      g.offset = ReadFileLong(r);
      if (entrySize == 20) g.height = ReadFileWord(r);
      if (entrySize >= 18) {
        g.a = static_cast<int32_t>(ReadFileLong(r));
        g.b = static_cast<int32_t>(ReadFileLong(r));
        g.c = static_cast<int32_t>(ReadFileLong(r));
      }
    }
    // Base 0 is the start of the resource copy. An offset outside it throws, which the handler
    // below turns into an invalid resource.
    device = ReadFileString(r, header.dfDevice, 0, 256);
    face = ReadFileString(r, header.dfFace, 0, 256);
    // Must precede the pointer arithmetic for the bits, whose start would otherwise lie behind
    // their end.
    if (header.dfBitsOffset > static_cast<uint32_t>(length)) return;
    // Every glyph's columns must lie inside the resource.
    for (size_t i = 0; i + 1 < glyphs.size(); ++i) {
      const SFntGlyphEntry& g = glyphs[i];
      // The bitmap is stored in byte-wide columns: width 10 and height 12 take 2 * 12 = 24 bytes.
      // The closing entry is not checked, as the loop ends before it.
      const int64_t bytes = int64_t{(g.width + 7) / 8} * g.height;
      if (g.offset < header.dfBitsOffset || int64_t{g.offset} + bytes > length) return;
    }
    bits.assign(r.GetDataHandle()->data + header.dfBitsOffset, r.GetDataHandle()->data + length);
    // Set last, so each early return above leaves it false. Fields may be partly filled by then,
    // so test valid before using them. Glyph offsets still count from the start of the resource,
    // whereas Write wants them from the start of the bits.
    valid = true;
  } catch (const LException&) {
    glyphs.clear();
    valid = false;
  }
}

// The order is header, glyph table, bits, face, device. A 3.0 font with 96 entries of 6 bytes has
// its bits at 148 + 576 = 724; with 1000 bytes of bits, face "Abc" is at 1724, device "X" at 1728
// and the total is 1730. An empty name gets offset 0 but still takes its terminator, hence the
// constant 2.
int32_t CWinFontResource::ComputeLayout(uint32_t& bitsOffset, uint32_t& faceOffset, uint32_t& deviceOffset) const {
  bitsOffset = static_cast<uint32_t>(header.TableStart() + header.GlyphCount() * header.EntrySize());
  const uint32_t bitsEnd = bitsOffset + static_cast<uint32_t>(bits.size());
  faceOffset = face.empty() ? 0 : bitsEnd;
  deviceOffset = device.empty() ? 0 : bitsEnd + static_cast<uint32_t>(face.size()) + 1;
  return static_cast<int32_t>(bitsEnd + face.size() + device.size() + 2);
}

int32_t CWinFontResource::GetSize() const {
  uint32_t a, b, c;
  return ComputeLayout(a, b, c);
}

void CWinFontResource::Write(LStream& stream) const {
  const int32_t start = stream.GetPosition();
  // Sizes and offsets go into a copy, so writing leaves the object unchanged.
  SFntHeader h = header;
  h.dfSize = static_cast<uint32_t>(ComputeLayout(h.dfBitsOffset, h.dfFace, h.dfDevice));
  // Checked before the first byte is written: the layout counts the table from the character
  // range, so another number of glyphs would shift the bits.
  if (h.EntrySize() == 0 || static_cast<int32_t>(glyphs.size()) != h.GlyphCount())
    ThrowFontCheck("FONT resource without a glyph table of its layout");
  VisitHeader(std::as_const(h), h.dfVersion > 0x02FF, false, FieldWriter{stream});
  const int32_t entrySize = h.EntrySize();
  for (const SFntGlyphEntry& g : glyphs) {
    WriteFileWord(stream, g.width);
    // Offsets in the file count from the start of the resource. A 2.0 entry has 16 bits for them:
    // with the bits at 502, glyph offset 65033 still fits and 65034 throws. The closing entry is
    // held to the same limit.
    const uint64_t at = uint64_t{g.offset} + h.dfBitsOffset;
    if (entrySize == 4) {
      if (at > 0xFFFF) ThrowFontCheck("a 2.0 font ends past 64 KB");
      WriteFileWord(stream, static_cast<uint16_t>(at));
      continue;
    }
    WriteFileLong(stream, static_cast<uint32_t>(at));
    // The height comes before a, b and c, in the order the constructor reads them.
    if (entrySize == 20) WriteFileWord(stream, static_cast<uint16_t>(g.height));
    if (entrySize >= 18) {
      WriteFileLong(stream, static_cast<uint32_t>(g.a));
      WriteFileLong(stream, static_cast<uint32_t>(g.b));
      WriteFileLong(stream, static_cast<uint32_t>(g.c));
    }
  }
  // Confirms that the header and table written match TableStart and EntrySize; a field added in
  // one place alone ends here.
  if (stream.GetPosition() != start + static_cast<int32_t>(h.dfBitsOffset)) ThrowFontCheck("FONT layout");
  WriteFileBytes(stream, bits.data(), static_cast<int32_t>(bits.size()));
  WriteFileString(stream, face);
  WriteFileString(stream, device);
  if (stream.GetPosition() != start + static_cast<int32_t>(h.dfSize)) ThrowFontCheck("FONT size");
}

CWinFontDirResource::CWinFontDirResource(LStream& stream, uint32_t at, int32_t length) {
  offset = at;
  size = length;
  LHandleStream r;
  if (!LoadResourceBytes(stream, at, length, r)) return;
  try {
    const uint16_t count = ReadFileWord(r);
    // 115 bytes are the fixed part of an entry, the ordinal's 2 and the header's 113. The names
    // vary in length and are checked as they are read.
    RequireItems(r, count, 115);
    entries.resize(count);
    for (SFontDirEntry& e : entries) {
      e.ordinal = ReadFileWord(r);
      VisitHeader(e.header, false, true, FieldReader{r});
      // Entries of 3.0 fonts carry their names too: that is how they are written, here and
      // by the files in use.
      e.device = ReadFileString(r, 0, -1, 256);
      e.face = ReadFileString(r, 0, -1, 256);
    }
  } catch (const LException&) {
    // One unreadable entry drops them all, so a damaged directory looks like an empty one.
    entries.clear();
  }
}

int32_t CWinFontDirResource::GetSize() const {
  int32_t n = 2;
  // 117 is the fixed 115 bytes and two terminators; device "X" and face "Abc" make an entry of 121
  // bytes.
  for (const SFontDirEntry& e : entries) n += static_cast<int32_t>(e.device.size() + e.face.size()) + 117;
  return n;
}

void CWinFontDirResource::Write(LStream& stream) const {
  const int32_t start = stream.GetPosition();
  WriteFileWord(stream, static_cast<uint16_t>(entries.size()));
  for (const SFontDirEntry& e : entries) {
    const uint32_t at = static_cast<uint32_t>(stream.GetPosition() - start);
    SFntHeader h = e.header;
    // Name offsets count from the start of the directory. The first entry is at 2, so device "X"
    // is at 117 and the face at 2 + 1 + 116 = 119. The device comes first here, unlike in a FONT
    // resource.
    h.dfDevice = e.device.empty() ? 0 : at + 115;
    h.dfFace = e.face.empty() ? 0 : at + static_cast<uint32_t>(e.device.size()) + 116;
    WriteFileWord(stream, e.ordinal);
    VisitHeader(std::as_const(h), false, true, FieldWriter{stream});
    WriteFileString(stream, e.device);
    WriteFileString(stream, e.face);
  }
}
