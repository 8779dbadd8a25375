// The engine's serialisation buffer: one heap block with a cursor, numbers in the Type 1
// charstring integer coding (one, two or five bytes), raw bytes, and length-prefixed strings
// and blocks. Glyphs, font records, KGX payloads and link messages travel in it.
//
// Reads never pass the end of the block: missing bytes read as 0 and the cursor stops at the
// end, and ReadPastEnd() tells a loader afterwards that its data ran short. A fixed block
// never takes a byte past its capacity: the cursor runs on instead, so Size() > Capacity()
// tells a writer that its record did not fit.
#pragma once

#include <cstdint>

class CODEDBUFFER {
public:
  CODEDBUFFER() = default;
  // An owned, fixed block of n bytes.
  explicit CODEDBUFFER(int32_t n);
  ~CODEDBUFFER();
  CODEDBUFFER(const CODEDBUFFER&) = delete;
  CODEDBUFFER& operator=(const CODEDBUFFER&) = delete;

  // Frees the current block and allocates n bytes of its own; growable stays as it was.
  uint8_t* Allocate(int32_t n);
  // Frees the current block and reads or writes the caller's block, which it does not own.
  void Attach(uint8_t* block, int32_t n);
  // Frees the block whatever `owns` says (it must come from the C heap); the buffer then
  // holds no data until it is given a block again.
  void Free();
  // Forgets the block without freeing it.
  void Reset();
  void Rewind();

  int32_t Size() const;
  // Bytes left to read before the end of the block.
  int32_t Remaining() const;
  uint32_t Capacity() const { return capacity_; }
  const uint8_t* Start() const { return start_; }
  uint8_t* Start() { return start_; }
  int32_t Growable() const { return growable_; }
  void SetGrowable(int32_t growable) { growable_ = growable; }
  int32_t Owns() const { return owns_; }
  bool ReadPastEnd() const { return readPastEnd_; }
  // A fixed block that could not take everything written to it.
  bool Overflowed() const { return cursor_ > capacity_; }

  void Reserve(uint32_t n);
  void ReserveTotal(uint32_t n);

  void PutByte(int32_t b);
  void PutNumber(int32_t v);
  void PutRaw(const void* data, int32_t n);
  void PutString(const char* s);

  uint8_t GetByte();
  int32_t GetNumber();
  // Copies n bytes; what the block does not hold reads as 0.
  void GetRaw(void* destination, int32_t n);
  // Zeroes size bytes of the destination, reads a length, copies at most size bytes of the
  // block and skips the rest of it; a null destination skips the block.
  void GetBlock(char* destination, int32_t size);

private:
  // Makes a growable buffer ready for k more bytes.
  void GrowFor(uint32_t k);
  void Resize(uint32_t newCapacity);
  // Whether a fixed buffer stores k bytes now; advances the cursor past a full block.
  bool RoomFor(uint32_t k);
  uint8_t ReadByteOrZero();

  uint8_t* start_ = nullptr;
  int64_t cursor_ = 0;  // offset from start_; past capacity_ only after a fixed-block overflow
  uint32_t capacity_ = 0;
  int32_t growable_ = 0;
  int32_t owns_ = 0;
  bool readPastEnd_ = false;
};
