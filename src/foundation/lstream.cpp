/*
 * Builds typed values, strings and length-prefixed blocks on the virtual calls PutBytes and
 * GetBytes, which a concrete stream supplies. Typed writers go through PutAll and typed readers
 * through ReadRaw, so a short or failed transfer becomes an exception, while WriteRaw,
 * WriteCounted, ReadAvailable and Peek hand back a code or a count. Derived classes may keep
 * position and length elsewhere, so Peek and the block reader ask for them by virtual call.
 * Integers must be read with the same swap flag they were written with.
 */
#include "foundation/lstream.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "foundation/byte_order.h"

namespace {

[[noreturn]] void ThrowRead() { throw LException(ErrCode::kReadError); }

}  // namespace

LStream& LStream::operator=(const LStream& other) {
  position_ = other.position_;
  length_ = other.length_;
  swap_ = other.swap_;
  return *this;
}

LStream::~LStream() = default;

void LStream::SetPosition(int32_t offset, int32_t mode) {
  int64_t pos = position_;
  switch (mode) {
    case kStreamFromStart:
      pos = offset;
      break;
    case kStreamFromEnd:
      pos = int64_t{length_} - offset;
      break;
    case kStreamFromMarker:
      pos += offset;
      break;
    default:
      break;
  }
  // Computed in 64 bits, then held between 0 and the length: with length 100, an offset of 10 from
  // the end gives 90, and -10 gives 110, which becomes 100.
  position_ = static_cast<int32_t>(std::clamp<int64_t>(pos, 0, length_));
}

int32_t LStream::GetPosition() const { return position_; }

void LStream::SetLength(int32_t length) {
  if (length < 0) ThrowRead();
  length_ = length;
  if (position_ > length) SetPosition(length, kStreamFromStart);
}

int32_t LStream::GetLength() const { return length_; }

int32_t LStream::PutBytes(const void*, int32_t& count) {
  count = 0;  // "PutBytes() not overridden"
  return ErrCode::kWriteError;
}

int32_t LStream::GetBytes(void*, int32_t& count) {
  count = 0;
  return ErrCode::kReadError;
}

int32_t LStream::ReadAvailable(void* buffer, int32_t count) {
  // The by-value parameter serves as the in-out count, so it ends up holding the bytes delivered;
  // the error code is dropped.
  GetBytes(buffer, count);
  return count;
}

// ---- raw transfers

int32_t LStream::WriteRaw(const void* buffer, int32_t count) {
  int32_t written = count;
  int32_t err = PutBytes(buffer, written);
  // A stream may report success with fewer bytes, and that counts as a write error here.
  if (err == 0 && written != count) err = ErrCode::kWriteError;
  return err;
}

int32_t LStream::WriteCounted(const void* buffer, int32_t count) {
  PutBytes(buffer, count);
  return count;
}

void LStream::PutAll(const void* buffer, int32_t count) {
  if (WriteRaw(buffer, count) != 0) throw LException(ErrCode::kWriteError);
}

void LStream::ReadRaw(void* buffer, int32_t count) {
  int32_t got = count;
  int32_t err = GetBytes(buffer, got);
  if (err != 0) {
    // Narrowing can turn a non-zero error into 0, as with 65536, so the general read error stands
    // in.
    auto code = static_cast<int16_t>(err);
    throw LException(code ? code : ErrCode::kReadError);
  }
  // Needed for streams such as LFileStream, which return 0 for a short read.
  if (got < count) ThrowRead();
}

int32_t LStream::Peek(void* buffer, int32_t count) {
  int32_t at = GetPosition();
  int32_t got = ReadAvailable(buffer, count);
  SetPosition(at, kStreamFromStart);
  return got;
}

// ---- typed values

LStream& LStream::WriteInt32(int32_t value) {
  uint8_t b[4];
  StoreUInt(static_cast<uint32_t>(value), b, swap_);
  PutAll(b, 4);
  return *this;
}

LStream& LStream::WriteInt16(int16_t value) {
  uint8_t b[2];
  StoreUInt(static_cast<uint16_t>(value), b, swap_);
  PutAll(b, 2);
  return *this;
}

LStream& LStream::WriteInt8(uint8_t value) {
  PutAll(&value, 1);
  return *this;
}

LStream& LStream::WriteDouble(double value) {
  uint8_t b[8];
  // No swap flag is passed, so swap_ has no effect on doubles; ReadDouble must match this.
  StoreUInt(std::bit_cast<uint64_t>(value), b);
  PutAll(b, 8);
  return *this;
}

uint32_t LStream::ReadUInt32() {
  uint8_t b[4];
  ReadRaw(b, 4);
  return LoadUInt<uint32_t>(b, swap_);
}

uint16_t LStream::ReadUInt16() {
  uint8_t b[2];
  ReadRaw(b, 2);
  return LoadUInt<uint16_t>(b, swap_);
}

LStream& LStream::ReadInt32(int32_t& value) {
  value = static_cast<int32_t>(ReadUInt32());
  return *this;
}

LStream& LStream::ReadInt32(uint32_t& value) {
  value = ReadUInt32();
  return *this;
}

LStream& LStream::ReadInt16(int16_t& value) {
  value = static_cast<int16_t>(ReadUInt16());
  return *this;
}

LStream& LStream::ReadInt16(uint16_t& value) {
  value = ReadUInt16();
  return *this;
}

LStream& LStream::ReadInt8(uint8_t& value) {
  ReadRaw(&value, 1);
  return *this;
}

LStream& LStream::ReadInt8(char& value) {
  ReadRaw(&value, 1);
  return *this;
}

LStream& LStream::ReadDouble(double& value) {
  uint8_t b[8];
  ReadRaw(b, 8);
  value = std::bit_cast<double>(LoadUInt<uint64_t>(b));
  return *this;
}

// ---- strings and blocks

int32_t LStream::WriteSizedString(const char* text) {
  return WriteSizedString(text ? std::string_view(text) : std::string_view());
}

int32_t LStream::WriteSizedString(std::string_view text) {
  // The limit leaves room for the 4-byte prefix in the returned total: 0x7FFFFFFB + 4 is
  // 0x7FFFFFFF, the largest int32_t.
  if (text.size() > 0x7FFFFFFB) throw LException(ErrCode::kWriteError);
  auto length = static_cast<int32_t>(text.size());
  WriteInt32(length);
  if (length) PutAll(text.data(), length);
  return length + 4;
}

// Returns -1 for a null block and otherwise a length that fits what remains: with 100 bytes in all
// and the position at 40 after the prefix, 60 passes and 61 throws.
int32_t LStream::ReadBlockLength() {
  int32_t length;
  ReadInt32(length);
  if (length == -1) return length;
  // Hostile lengths stop here, before a buffer is made for them.
  if (length < 0 || length > GetLength() - GetPosition()) ThrowRead();
  return length;
}

int32_t LStream::ReadSizedString(char* buffer, size_t bufferSize) {
  int32_t length;
  ReadInt32(length);
  // Equality is refused too because the terminator needs a byte: a 16-byte buffer takes at most 15
  // characters.
  if (length < 0 || static_cast<size_t>(length) >= bufferSize) ThrowRead();
  ReadRaw(buffer, length);
  buffer[length] = 0;
  return length + 4;
}

int32_t LStream::ReadSizedString(std::string& text) {
  int32_t length = ReadBlockLength();
  if (length < 0) ThrowRead();
  std::string s(static_cast<size_t>(length), '\0');
  ReadRaw(s.data(), length);
  // Assigned only after a full read, so a throw leaves the caller's text unchanged.
  text = std::move(s);
  return length + 4;
}

int32_t LStream::WritePascalString(const uint8_t* text) {
  uint8_t length = text ? text[0] : 0;
  PutAll(text ? text : &length, length + 1);
  return length + 1;
}

int32_t LStream::ReadPascalString(uint8_t (&buffer)[256]) {
  ReadRaw(buffer, 1);
  // The length byte is at most 255, so prefix and text always fit the 256 bytes.
  ReadRaw(buffer + 1, buffer[0]);
  return buffer[0] + 1;
}

int32_t LStream::WriteSizedBlock(const void* block, int32_t size) {
  if (!block) {
    WriteInt32(-1);
    return 4;
  }
  if (size < 0 || size > 0x7FFFFFFB) throw LException(ErrCode::kWriteError);
  WriteInt32(size);
  if (size) PutAll(block, size);
  return size + 4;
}

int32_t LStream::ReadSizedBlock(LTempBuffer& block) {
  // Emptied first, so after a null block or a failed read the caller holds nothing from before.
  block.Dispose();
  int32_t length = ReadBlockLength();
  if (length < 0) return 4;
  LTempBuffer read(static_cast<size_t>(length));
  ReadRaw(read.Get(), length);
  block.Adopt(read.Release(), static_cast<size_t>(length));
  return length + 4;
}

int32_t LStream::WriteHandleBlock(const MemHandle* handle) {
  if (!handle) return WriteSizedBlock(nullptr, 0);
  if (handle->size > 0x7FFFFFFB) throw LException(ErrCode::kWriteError);
  // A handle without data gets a non-null pointer, since null would be written as -1 and read back
  // as no handle.
  return WriteSizedBlock(handle->data ? handle->data : reinterpret_cast<const uint8_t*>(""),
                         static_cast<int32_t>(handle->size));
}

int32_t LStream::ReadHandleBlock(LHandleHolder& handle) {
  handle.Adopt(nullptr);
  int32_t length = ReadBlockLength();
  if (length < 0) return 4;
  // A length of 0 still makes a handle, unlike -1.
  LHandleHolder read(NewMemHandleOrThrow(static_cast<uint32_t>(length)));
  ReadRaw(read.Get()->data, length);
  handle.Adopt(read.Release());
  return length + 4;
}
