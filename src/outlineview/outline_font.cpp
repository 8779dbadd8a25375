/*
 * Keeps an outline font file as one owned block of bytes with a kind. The constructors fill the
 * block from memory, a project stream, a path or an open byte file. All but the stream and copy
 * constructors then pass TrueType data through StripTables, which rewrites the font without its
 * embedded-bitmap tables. Write produces the form the stream constructor reads, while SaveToFile
 * puts the bare bytes on disk. The remaining methods derive file type, creator, extension and size
 * marker from the kind alone.
 */
#include "outlineview/outline_font.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>
#include <string_view>

#include "foundation/errors.h"
#include "foundation/lfile.h"
#include "foundation/lstream.h"
#include "foundation/ttf_file.h"
#include "opentype/sfnt/otf_font.h"
#include "platform/core/file.h"

namespace {

// The first character lands in the highest byte: "sfnt" becomes 0x73666E74. The array parameter
// accepts only four characters plus the terminator, and the uint8_t casts stop a negative char
// from spreading into the higher bytes.
constexpr uint32_t FourChars(const char (&s)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(s[0])) << 24 | static_cast<uint32_t>(static_cast<uint8_t>(s[1])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[2])) << 8 | static_cast<uint8_t>(s[3]);
}

}  // namespace

bool IsTrueTypePath(const std::string& path) {
  // Without this, size() - 4 would wrap around for a shorter path. A path that is just ".ttf"
  // passes.
  if (path.size() < 4) return false;
  std::string ext = path.substr(path.size() - 4);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext == ".ttf";
}

// The old block goes first, so data must not point into it. A length of zero or less leaves no
// block, and data may then be null.
void COutlineFont::TakeBytes(const void* data, int32_t length) {
  block_.Dispose();
  if (length <= 0) return;
  MemHandle* h = NewMemHandleOrThrow(static_cast<uint32_t>(length));
  std::memcpy(h->data, data, static_cast<size_t>(length));
  block_.Adopt(h);
}

COutlineFont::COutlineFont(LStream& stream) {
  int16_t kind;
  int32_t length;
  stream.ReadInt16(kind).ReadInt32(length);
  // The length is checked against the bytes left in the stream before anything is allocated, and
  // the subtraction is done in 64 bits.
  if (length < 0 || int64_t{length} > int64_t{stream.GetLength()} - stream.GetPosition())
    throw LException(ErrCode::kReadError);
  kind_ = kind;
  if (length > 0) {
    MemHandle* h = NewMemHandleOrThrow(static_cast<uint32_t>(length));
    // Adopted before the read, so block_ already owns the memory if ReadRaw throws.
    block_.Adopt(h);
    stream.ReadRaw(h->data, length);
  }
}

COutlineFont::COutlineFont(const COutlineFont& other) : kind_(other.kind_) {
  // An empty source gives a null pointer and length 0, and TakeBytes returns before touching the
  // pointer.
  TakeBytes(other.block_.Get() ? other.block_.Get()->data : nullptr, other.Length());
}

COutlineFont& COutlineFont::operator=(const COutlineFont& other) {
  if (this != &other) {
    TakeBytes(other.block_.Get() ? other.block_.Get()->data : nullptr, other.Length());
    kind_ = other.kind_;
  }
  return *this;
}

COutlineFont::COutlineFont(const void* data, int32_t length, int16_t kind) : kind_(kind) {
  TakeBytes(data, length);
  StripTablesIfTrueType();
}

COutlineFont::COutlineFont(const std::string& path, int16_t kind) {
  // The extension counts only when the caller gives no kind. A Type 1 kind is recorded, but the
  // file is not opened and the block stays empty.
  if (kind == kOutlineFontNone) kind = IsTrueTypePath(path) ? kOutlineFontTrueType : kOutlineFontNone;
  kind_ = kind;
  if (kind != kOutlineFontTrueType) return;
  LFileStream file(path);
  file.Open(1);
  const int32_t length = file.GetLength();
  if (length <= 0) return;
  MemHandle* h = NewMemHandleOrThrow(static_cast<uint32_t>(length));
  block_.Adopt(h);
  file.ReadRaw(h->data, length);
  StripTables();
}

COutlineFont::COutlineFont(TTF_FILE& file, int16_t kind) : kind_(kind) {
  if (kind != kOutlineFontTrueType) return;
  // The whole file is read from its beginning, so the caller's position is saved here and put back
  // before the length is checked; a short read that throws still leaves it restored.
  const int32_t at = file.Tell();
  const int32_t length = file.Length();
  if (length > 0) {
    MemHandle* h = NewMemHandleOrThrow(static_cast<uint32_t>(length));
    block_.Adopt(h);
    file.Seek(0, TTF_FILE::kSeekSet);
    const int32_t read = file.Read(h->data, length);
    file.Seek(at, TTF_FILE::kSeekSet);
    if (read != length) {
      block_.Dispose();
      throw LException(ErrCode::kReadError);
    }
    StripTables();
  }
}

void COutlineFont::StripTables() {
  MemHandle* block = block_.Get();
  // The size limit is the largest int32, because the in-memory file and TakeBytes take 32-bit
  // signed lengths.
  if (kind_ != kOutlineFontTrueType || !block || block->size == 0 || block->size > 0x7fffffff) return;
  static constexpr const char* kBitmapTables[] = {"EBLC", "EBSC", "EBDT", "bdat", "bloc", "bhed"};
  try {
    // The input reads from the block itself, so the block must stay in place until the new font is
    // written. The output has its own memory, and TakeBytes replaces the block only as the last
    // step.
    TTF_FILE_RAM in(block->data, static_cast<int32_t>(block->size));
    OTF_FONT font;
    font.input = &in;
    font.ReadDirectory();
    bool removed = false;
    // A damaged directory may name a tag twice: every entry of it goes.
    for (const char* tag : kBitmapTables)
      while (font.RemoveTable(font.FindTable(tag))) removed = true;
    // With nothing removed, the original bytes are kept exactly rather than written out again.
    if (!removed) return;
    // The writer grows its block as far as the directory, the tables and their padding need.
    TTF_FILE_RAM out(static_cast<int32_t>(block->size));
    font.output = &out;
    font.Write(0);
    // A failed or empty result is dropped, and the font keeps the block it had.
    if (!out.Ok() || out.Length() <= 0) return;
    TakeBytes(out.GetData(), out.Length());
  } catch (const CodedError&) {
    // Not a font the container reads or writes: kept as it came.
  } catch (const std::bad_alloc&) {
  }
}

// The order must match the stream constructor: kind, length, bytes. An empty font still writes its
// kind and a length of 0.
void COutlineFont::Write(LStream& stream) const {
  const int32_t length = Length();
  stream.WriteInt16(kind_).WriteInt32(length);
  if (length > 0 && stream.WriteRaw(block_.Get()->data, length) != 0) throw LException(ErrCode::kWriteError);
}

int32_t COutlineFont::SaveToFile(const std::string& path) const {
  if (Length() == 0) return ErrCode::kBadFormat;
  // Written beside the target and renamed over it: a failed save leaves the old file whole.
  try {
    plat::ReplaceFileAtomically(path, std::string_view(reinterpret_cast<const char*>(block_.Get()->data),
                                                       static_cast<size_t>(Length())));
  } catch (const std::exception&) {
    // Callers get a code here instead of an exception, whatever standard exception the replacement
    // raised.
    return ErrCode::kWriteError;
  }
  return 0;
}

uint32_t COutlineFont::GetMacType() const {
  switch (kind_) {
    case kOutlineFontTrueType: return FourChars("sfnt");
    case kOutlineFontType1: return FourChars("LWFN");
    default: return FourChars("????");
  }
}

uint32_t COutlineFont::GetMacCreator() const {
  return kind_ == kOutlineFontTrueType || kind_ == kOutlineFontType1 ? FourChars("Krvn") : FourChars("????");
}

std::string COutlineFont::GetExtension() const { return kind_ == kOutlineFontTrueType ? ".ttf" : ""; }

// The markers are the two highest int32 values, 2147483646 for TrueType and 2147483647 for Type 1;
// other kinds give 0.
int32_t COutlineFont::GetSizeMarker() const {
  return kind_ == kOutlineFontTrueType ? kTrueTypeSizeMarker : kind_ == kOutlineFontType1 ? kType1SizeMarker : 0;
}
