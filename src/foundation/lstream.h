// Byte stream with a position, a length and a byte-order flag, and the typed operations that
// store the program's records through it.
//
// Integers are stored little-endian unless the swap flag asks for big-endian; doubles,
// characters and block bytes are never swapped. Readers throw LException(-19) when fewer
// bytes arrive than asked (or the stream reports an error); typed writers throw
// LException(-20) when the bytes cannot all be written. Stored lengths are checked against
// what the stream holds before anything is allocated.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/memhandle.h"

inline constexpr int32_t kStreamFromStart = 1;
inline constexpr int32_t kStreamFromEnd = 2;  // the offset counts back from the end
inline constexpr int32_t kStreamFromMarker = 3;

class LStream {
public:
  LStream() = default;
  // Copies position and length; the swap flag stays clear.
  LStream(const LStream& other) : position_(other.position_), length_(other.length_) {}
  LStream& operator=(const LStream& other);
  virtual ~LStream();

  // Derived streams replace these six as they need; everything else goes through them.
  // The position is clamped to 0..length; any other mode keeps it.
  virtual void SetPosition(int32_t offset, int32_t mode);
  virtual int32_t GetPosition() const;
  // Pulls the position back to the new end when it lay beyond.
  virtual void SetLength(int32_t length);
  virtual int32_t GetLength() const;
  // Write or read up to count bytes, report how many, and return an error code (0 = none).
  virtual int32_t PutBytes(const void* buffer, int32_t& count);
  virtual int32_t GetBytes(void* buffer, int32_t& count);
  // Whatever is there, without an error.
  virtual int32_t ReadAvailable(void* buffer, int32_t count);

  bool GetSwapBytes() const { return swap_; }
  void SetSwapBytes(bool swap) { swap_ = swap; }

  // The error code (-20 for a short write); never throws.
  int32_t WriteRaw(const void* buffer, int32_t count);
  // The bytes written, without any check.
  int32_t WriteCounted(const void* buffer, int32_t count);
  void ReadRaw(void* buffer, int32_t count);
  // Reads without moving; returns the bytes read.
  int32_t Peek(void* buffer, int32_t count);

  LStream& WriteInt32(int32_t value);
  LStream& WriteInt16(int16_t value);
  LStream& WriteInt8(uint8_t value);
  LStream& WriteDouble(double value);
  LStream& ReadInt32(int32_t& value);
  LStream& ReadInt32(uint32_t& value);
  LStream& ReadInt16(int16_t& value);
  LStream& ReadInt16(uint16_t& value);
  LStream& ReadInt8(uint8_t& value);
  LStream& ReadInt8(char& value);
  LStream& ReadDouble(double& value);

  // 32-bit length, then the characters without terminator. Return length + 4.
  int32_t WriteSizedString(const char* text);  // null writes an empty string
  int32_t WriteSizedString(std::string_view text);
  // Throws -19 when the stored string and its terminator do not fit the buffer.
  int32_t ReadSizedString(char* buffer, size_t bufferSize);
  int32_t ReadSizedString(std::string& text);

  // A length byte, then that many characters; return length + 1. The buffer keeps the
  // length byte first and gets no terminator.
  int32_t WritePascalString(const uint8_t* text);
  int32_t ReadPascalString(uint8_t (&buffer)[256]);

  // 32-bit length (-1 for none), then the bytes; return length + 4 (4 for none).
  int32_t WriteSizedBlock(const void* block, int32_t size);
  int32_t ReadSizedBlock(LTempBuffer& block);
  int32_t WriteHandleBlock(const MemHandle* handle);
  int32_t ReadHandleBlock(LHandleHolder& handle);

protected:
  int32_t position_ = 0;
  int32_t length_ = 0;

private:
  void PutAll(const void* buffer, int32_t count);
  // Reads a stored block length and checks it against the bytes left; -1 passes.
  int32_t ReadBlockLength();
  uint32_t ReadUInt32();
  uint16_t ReadUInt16();

  bool swap_ = false;
};
