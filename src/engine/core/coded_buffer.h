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

  // Numbers go inline while the block has room for the longest form: glyph records are
  // mostly small deltas, one call each.
  void PutByte(int32_t b) {
    if (cursor_ + 1 < capacity_) {
      start_[cursor_++] = static_cast<uint8_t>(b);
      return;
    }
    PutByteSlow(b);
  }
  void PutNumber(int32_t v) {
    if (cursor_ + 5 < capacity_) {
      cursor_ = EncodeNumberAt(start_ + cursor_, v) - start_;
      return;
    }
    PutNumberSlow(v);
  }
  void PutRaw(const void* data, int32_t n);
  void PutString(const char* s);

  uint8_t GetByte() { return cursor_ < capacity_ ? start_[cursor_++] : ReadByteOrZero(); }
  int32_t GetNumber() {
    if (cursor_ + 5 <= capacity_) {
      const uint8_t* p = start_ + cursor_;
      const int32_t v = DecodeNumberAt(p);
      cursor_ = p - start_;
      return v;
    }
    return GetNumberSlow();
  }
  // Copies n bytes; what the block does not hold reads as 0.
  void GetRaw(void* destination, int32_t n);
  // Zeroes size bytes of the destination, reads a length, copies at most size bytes of the
  // block and skips the rest of it; a null destination skips the block.
  void GetBlock(char* destination, int32_t size);

  // For loops that would otherwise check every byte. BeginWrite gives the cursor's address
  // with room for n bytes (a growable block grows), or null when a fixed block lacks it;
  // BeginRead gives it when n bytes are left to read, else null. On null, go through the
  // checked calls. EndWrite and EndRead take the address after the last byte used.
  uint8_t* BeginWrite(uint32_t n);
  void EndWrite(const uint8_t* end) { cursor_ = end - start_; }
  const uint8_t* BeginRead(uint32_t n) const { return cursor_ + n <= capacity_ ? start_ + cursor_ : nullptr; }
  void EndRead(const uint8_t* end) { cursor_ = end - start_; }

  // The number coding on raw bytes, without any bounds: at most 5 bytes.
  static uint8_t* EncodeNumberAt(uint8_t* p, int32_t v) {
    if (v >= -107 && v <= 107) {
      *p++ = static_cast<uint8_t>(v + 139);
      return p;
    }
    if (v >= -1131 && v <= 1131) {
      const int32_t rest = (v > 0 ? v : -v) - 108;
      *p++ = static_cast<uint8_t>((rest >> 8) + (v > 0 ? 247 : 251));
      *p++ = static_cast<uint8_t>(rest & 255);
      return p;
    }
    const auto u = static_cast<uint32_t>(v);
    *p++ = 255;
    *p++ = static_cast<uint8_t>(u >> 24);
    *p++ = static_cast<uint8_t>(u >> 16);
    *p++ = static_cast<uint8_t>(u >> 8);
    *p++ = static_cast<uint8_t>(u);
    return p;
  }
  static int32_t DecodeNumberAt(const uint8_t*& p) {
    const int32_t b = *p++;
    if (b < 32) return b;
    if (b <= 246) return b - 139;
    if (b <= 250) return (b - 247) * 256 + *p++ + 108;
    if (b <= 254) return -(b - 251) * 256 - *p++ - 108;
    const uint32_t u = uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
    p += 4;
    return static_cast<int32_t>(u);
  }

private:
  void PutByteSlow(int32_t b);
  void PutNumberSlow(int32_t v);
  int32_t GetNumberSlow();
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
