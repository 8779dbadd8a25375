/*
 * Stores and reads back bytes, coded numbers and length-prefixed strings at one shared cursor in a
 * single block. The inline calls of the class handle the case with room to spare and fall back
 * here near the end of the block. The Put calls ask RoomFor, which enlarges a growable buffer or
 * records overflow in a fixed one; the Get calls note missing data in readPastEnd_. Reading back
 * what was just written needs Rewind first.
 */
#include "engine/core/coded_buffer.h"

#include "foundation/errors.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

constexpr uint32_t kSlack = 512;
constexpr int64_t kMaxBytes = std::numeric_limits<int32_t>::max();

[[noreturn]] void OutOfMemory() { throw EngineException(ErrCode::kMemFullError, "coded buffer"); }

}  // namespace

CODEDBUFFER::CODEDBUFFER(int32_t n) { Allocate(n); }

CODEDBUFFER::~CODEDBUFFER() {
  if (owns_) std::free(start_);
}

uint8_t* CODEDBUFFER::Allocate(int32_t n) {
  Free();
  capacity_ = 0;
  owns_ = 1;
  if (n > 0) {
    start_ = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(n), 1));
    if (!start_) OutOfMemory();
    capacity_ = static_cast<uint32_t>(n);
  }
  return start_;
}

void CODEDBUFFER::Attach(uint8_t* block, int32_t n) {
  Free();
  start_ = block;
  capacity_ = block && n > 0 ? static_cast<uint32_t>(n) : 0;
  owns_ = 0;
}

void CODEDBUFFER::Free() {
  std::free(start_);
  start_ = nullptr;
  cursor_ = 0;
  capacity_ = 0;  // nothing is left to read or write into
  readPastEnd_ = false;
}

void CODEDBUFFER::Reset() {
  start_ = nullptr;
  cursor_ = 0;
  capacity_ = 0;
  readPastEnd_ = false;
}

void CODEDBUFFER::Rewind() {
  cursor_ = 0;
  readPastEnd_ = false;
}

// After an overflow PutRaw still adds to the cursor, which can pass the int32_t range, so the
// result is capped.
int32_t CODEDBUFFER::Size() const { return static_cast<int32_t>(std::min(cursor_, kMaxBytes)); }

int32_t CODEDBUFFER::Remaining() const {
  return cursor_ < capacity_ ? static_cast<int32_t>(capacity_ - cursor_) : 0;
}

void CODEDBUFFER::Resize(uint32_t newCapacity) {
  uint8_t* block;
  if (owns_ || !start_) {
    block = static_cast<uint8_t*>(std::realloc(start_, newCapacity));
    if (!block) OutOfMemory();
  } else {
    // The caller's block is not ours to reallocate: move into a block of our own.
    block = static_cast<uint8_t*>(std::malloc(newCapacity));
    if (!block) OutOfMemory();
    std::memcpy(block, start_, std::min(capacity_, newCapacity));
  }
  // Zero the added tail, which realloc and malloc leave unset; capacity_ is still the old size
  // here.
  if (newCapacity > capacity_) std::memset(block + capacity_, 0, newCapacity - capacity_);
  start_ = block;
  capacity_ = newCapacity;
  owns_ = 1;
}

void CODEDBUFFER::GrowFor(uint32_t k) {
  // An exact fit grows too: cursor 100, k 5 and capacity 105 lead to a block of 617 bytes. Growing
  // may move the block, so addresses taken earlier no longer hold.
  if (cursor_ + k < capacity_) return;
  int64_t wanted = cursor_ + k + kSlack;
  if (wanted > kMaxBytes) OutOfMemory();
  Resize(static_cast<uint32_t>(wanted));
}

// Counts from the cursor, ReserveTotal from the start of the block. Neither looks at growable_, so
// a fixed buffer that is short grows as well, and an attached block is replaced by an owned copy.
void CODEDBUFFER::Reserve(uint32_t n) { GrowFor(n); }

void CODEDBUFFER::ReserveTotal(uint32_t n) {
  if (n < capacity_) return;
  if (int64_t{n} + kSlack > kMaxBytes) OutOfMemory();
  Resize(n + kSlack);
}

uint8_t* CODEDBUFFER::BeginWrite(uint32_t n) {
  if (growable_) {
    GrowFor(n);
    return start_ + cursor_;
  }
  return cursor_ + n <= capacity_ ? start_ + cursor_ : nullptr;
}

bool CODEDBUFFER::RoomFor(uint32_t k) {
  if (growable_) {
    GrowFor(k);
    return true;
  }
  if (cursor_ + k <= capacity_) return true;
  // The item is dropped whole, and the cursor, now beyond capacity_, makes later shorter items
  // fail too.
  cursor_ += k;
  return false;
}

void CODEDBUFFER::PutByteSlow(int32_t b) {
  if (!growable_ && cursor_ > capacity_) return;
  if (RoomFor(1)) start_[cursor_++] = static_cast<uint8_t>(b);
}

void CODEDBUFFER::PutNumberSlow(int32_t v) {
  if (!growable_ && cursor_ > capacity_) return;
  uint8_t bytes[5];
  // Encode aside first to learn the length: 107 takes one byte, 108 two, 1132 five.
  const auto k = static_cast<uint32_t>(EncodeNumberAt(bytes, v) - bytes);
  if (!RoomFor(k)) return;
  std::memcpy(start_ + cursor_, bytes, k);
  cursor_ += k;
}

void CODEDBUFFER::PutRaw(const void* data, int32_t n) {
  if (n <= 0) return;
  if (!RoomFor(static_cast<uint32_t>(n))) return;
  std::memcpy(start_ + cursor_, data, static_cast<size_t>(n));
  cursor_ += n;
}

void CODEDBUFFER::PutString(const char* s) {
  size_t n = s ? std::strlen(s) : 0;
  if (n > static_cast<size_t>(kMaxBytes)) OutOfMemory();
  // A null text is stored as length 0, and PutRaw then returns before touching the pointer. No
  // terminator is written.
  PutNumber(static_cast<int32_t>(n));
  PutRaw(s, static_cast<int32_t>(n));
}

uint8_t CODEDBUFFER::ReadByteOrZero() {
  if (cursor_ >= capacity_) {
    readPastEnd_ = true;
    return 0;
  }
  return start_[cursor_++];
}

int32_t CODEDBUFFER::GetNumberSlow() {
  if (cursor_ >= capacity_) {
    readPastEnd_ = true;
    return 0;
  }
  int32_t b = start_[cursor_++];
  if (b < 32) return b;
  if (b <= 246) return b - 139;
  // Undoes the two-byte form: 1000 is stored as 250, 124 and read as 3 * 256 + 124 + 108. Without
  // its second byte it gives 876, with readPastEnd_ set.
  if (b <= 250) return (b - 247) * 256 + ReadByteOrZero() + 108;
  if (b <= 254) return -(b - 251) * 256 - ReadByteOrZero() - 108;
  uint32_t u = 0;
  for (int i = 0; i < 4; ++i) u = (u << 8) | ReadByteOrZero();
  return static_cast<int32_t>(u);
}

void CODEDBUFFER::GetRaw(void* destination, int32_t n) {
  if (n <= 0) return;
  auto* out = static_cast<uint8_t*>(destination);
  int32_t have = std::min(n, Remaining());
  if (have > 0) std::memcpy(out, start_ + cursor_, static_cast<size_t>(have));
  std::memset(out + have, 0, static_cast<size_t>(n - have));
  cursor_ += have;
  if (have < n) readPastEnd_ = true;
}

void CODEDBUFFER::GetBlock(char* destination, int32_t size) {
  if (destination && size > 0) std::memset(destination, 0, static_cast<size_t>(size));
  int32_t length = GetNumber();
  if (length <= 0) return;
  int32_t have = std::min(length, Remaining());
  if (destination && size > 0)
    std::memcpy(destination, start_ + cursor_, static_cast<size_t>(std::min(have, size)));
  // Skip by the stored length, not by size: with length 10 and size 4, four bytes are copied and
  // the cursor moves ten, to the next record.
  cursor_ += have;
  if (have < length) readPastEnd_ = true;
}
