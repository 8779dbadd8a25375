/*
 * Ranges change a word at a time through masks, while insertion and removal shift the tail bit by
 * bit. Changing the contents marks four cached answers stale, and whole-array queries recompute
 * and keep them when next asked. Bits past the count are not kept clear: shrinking or loading raw
 * words can leave set ones there, so counting and searching mask them out or check the result.
 * Growing clears the bits it takes in. Reading a stream form checks and unpacks everything before
 * the array changes.
 */
#include "foundation/bit_array.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "foundation/byte_order.h"
#include "foundation/data_packer.h"
#include "foundation/errors.h"
#include "foundation/lstream.h"

namespace {
// Bits lo..31 of a word.
uint32_t MaskFrom(int32_t lo) { return ~0u << lo; }
// Bits 0..hi-1 of a word (hi 1..32).
uint32_t MaskBelow(int32_t hi) { return hi >= 32 ? ~0u : (1u << hi) - 1; }
}  // namespace

// StoredWords() reads capacity_, so the capacity must be set before the allocation. For 33 bits
// the capacity is 64 and three zeroed words are allocated, one of them spare; the spare also gives
// an empty array one word.
CBitArray::CBitArray(int32_t n) {
  count_ = std::clamp(n, 0, kMaxBits);
  capacity_ = RoundUpToWord(count_);
  words_ = std::make_unique<uint32_t[]>(static_cast<size_t>(StoredWords()));
}

// The member initializers leave words_ null, which makes the assignment allocate even when both
// capacities are 0.
CBitArray::CBitArray(const CBitArray& other) { *this = other; }

CBitArray& CBitArray::operator=(const CBitArray& other) {
  if (this == &other) return *this;
  // Allocating before any member changes means that a throw here leaves this array as it was.
  if (!words_ || capacity_ != other.capacity_)
    words_ = std::make_unique<uint32_t[]>(static_cast<size_t>(other.StoredWords()));
  std::memcpy(words_.get(), other.words_.get(), sizeof(uint32_t) * static_cast<size_t>(other.StoredWords()));
  count_ = other.count_;
  capacity_ = other.capacity_;
  firstSet_ = other.firstSet_;
  lastSet_ = other.lastSet_;
  setCount_ = other.setCount_;
  empty_ = other.empty_;
  firstStale_ = other.firstStale_;
  lastStale_ = other.lastStale_;
  countStale_ = other.countStale_;
  emptyStale_ = other.emptyStale_;
  return *this;
}

// End words get a partial mask, and both cuts apply when the range lies in one word. For 30..35,
// bits 30 and 31 of word 0 change and bits 0 to 2 of word 1.
void CBitArray::ChangeRange(int32_t from, int32_t to, bool set) {
  // from < to, both within 0 .. capacity
  int32_t w0 = from >> 5, w1 = (to - 1) >> 5;
  for (int32_t w = w0; w <= w1; ++w) {
    uint32_t m = ~0u;
    if (w == w0) m &= MaskFrom(from & 31);
    if (w == w1) m &= MaskBelow(((to - 1) & 31) + 1);
    if (set) words_[w] |= m;
    else words_[w] &= ~m;
  }
  MarkStale();
}

// Once lo has passed the test against the count, lo + 1 stays in range when the ends meet. From -3
// to 0 clamps to 0..0 and changes bit 0.
void CBitArray::ChangeClampedRange(int32_t from, int32_t to, bool set, bool toWordEnd) {
  if (from < 0 && to < 0) return;
  int32_t lo = std::min(from, to), hi = std::max(from, to);
  if (lo >= count_) return;
  lo = std::max(lo, 0);
  hi = std::min(hi, count_);
  // With 40 bits, hi moves from 40 to 64, so bits lingering in the rest of the last word go too.
  if (toWordEnd && hi == count_) hi = RoundUpToWord(count_);
  ChangeRange(lo, lo == hi ? lo + 1 : hi, set);
}

void CBitArray::SetRange(int32_t from, int32_t to) { ChangeClampedRange(from, to, true, false); }

void CBitArray::ClearRange(int32_t from, int32_t to, bool toWordEnd) {
  ChangeClampedRange(from, to, false, toWordEnd);
}

void CBitArray::ClearAll() {
  std::memset(words_.get(), 0, sizeof(uint32_t) * static_cast<size_t>(StoredWords()));
  firstSet_ = lastSet_ = -1;
  setCount_ = 0;
  empty_ = true;
  MarkStale();
}

// Shrinking lowers the count and leaves words and capacity alone, so growing back within the
// capacity needs no allocation.
void CBitArray::SetSize(int32_t n, bool /*clearNewBits*/) {
  n = std::clamp(n, 0, kMaxBits);
  if (n == count_) return;
  if (n > capacity_) {
    // Taken before capacity_ changes, as it is the length of the old block.
    const int32_t oldWords = StoredWords();
    const int32_t newCapacity = RoundUpToWord(n);
    auto grown = std::make_unique<uint32_t[]>(static_cast<size_t>(newCapacity / 32 + 1));
    std::memcpy(grown.get(), words_.get(), sizeof(uint32_t) * static_cast<size_t>(oldWords));
    words_ = std::move(grown);
    capacity_ = newCapacity;
  }
  // New bits are clear whatever the caller asks: old bits past the count may linger.
  if (n > count_) ChangeRange(count_, n, false);
  count_ = n;
  MarkStale();
}

int32_t CBitArray::InsertBits(int32_t at, int32_t n, bool value) {
  const int32_t old = count_;
  at = std::clamp(at, 0, old);
  if (n <= 0) return at;
  SetSize(old + n, true);
  // The tail moves from its top end down, so no bit is overwritten before it is read: with 5 bits,
  // inserting 1 at 2 moves 4 to 5, 3 to 4 and 2 to 3. SetBitTo leaves the caches alone;
  // ChangeRange then marks them stale.
  for (int32_t i = old - 1; i >= at; --i) SetBitTo(i + n, GetBit(i));
  ChangeRange(at, at + n, value);
  return at + n;
}

void CBitArray::RemoveBits(int32_t at, int32_t n) {
  if (at < 0 || at >= count_ || n <= 0) return;
  // Here the tail moves down, so the order is ascending: removing 2 at 1 from 6 bits moves 3 to 1,
  // 4 to 2 and 5 to 3. The index has 64 bits because at + n can pass the int32_t range.
  for (int64_t i = int64_t{at} + n; i < count_; ++i) SetBitTo(static_cast<int32_t>(i - n), GetBit(static_cast<int32_t>(i)));
  SetSize(static_cast<int32_t>(std::max<int64_t>(int64_t{count_} - n, 0)), true);
  MarkStale();
}

void CBitArray::SetBits(const void* buffer, int32_t byteCount) {
  const int32_t inUse = WordsForBits(count_);
  const auto* p = static_cast<const uint8_t*>(buffer);
  // Whole words are taken: with a count of 10 and four bytes, bits 10 to 31 are stored as well,
  // and the queries leave them out.
  const int32_t bytes = std::clamp(byteCount, 0, 4 * inUse);
  for (int32_t w = 0; w < inUse; ++w) {
    uint32_t v = 0;
    for (int32_t k = 0; k < 4; ++k) {
      int32_t at = 4 * w + k;
      if (at < bytes) v |= static_cast<uint32_t>(p[at]) << (8 * k);
    }
    words_[w] = v;
  }
  MarkStale();
}

int32_t CBitArray::CountBits(bool set, int32_t end) {
  const bool whole = end == kAll || end >= count_;
  if (whole) end = count_;
  if (end <= 0 || end > kMaxBits) return 0;
  // The cache holds the set count of the whole array; clear bits are worked out afresh as end
  // minus the set ones.
  if (set && whole && !countStale_) return setCount_;
  int32_t n = 0;
  const int32_t full = end >> 5;
  for (int32_t w = 0; w < full; ++w) n += std::popcount(words_[w]);
  // For end 40, word 0 is counted whole and word 1 under the mask 0xff.
  if (end & 31) n += std::popcount(words_[full] & MaskBelow(end & 31));
  if (!set) return end - n;
  if (whole) {
    setCount_ = n;
    countStale_ = false;
  }
  return n;
}

bool CBitArray::IsEmpty(int32_t end) {
  const bool whole = end == kAll || end >= count_;
  if (whole && !emptyStale_) return empty_;
  const int32_t limit = std::min(end, count_);
  // If the first set bit is 12, the array is empty below 12 but not below 13.
  const int32_t first = FindNextSet(-1);
  bool empty = limit <= 0 || first < 0 || first >= limit;
  if (whole) {
    empty_ = empty;
    emptyStale_ = false;
  }
  return empty;
}

int32_t CBitArray::FindNextSet(int32_t i) const {
  // Widened so that adding 1 to the largest int32_t cannot overflow.
  int64_t start = int64_t{i} + 1;
  if (start < 0 || start >= count_) return -1;
  int32_t w = static_cast<int32_t>(start >> 5);
  uint32_t bits = words_[w] & MaskFrom(static_cast<int32_t>(start & 31));
  const int32_t lastWord = (count_ - 1) >> 5;
  for (;;) {
    if (bits) {
      int32_t at = w * 32 + std::countr_zero(bits);
      // The lowest set bit found may linger past the count; then no valid one exists.
      return at < count_ ? at : -1;
    }
    if (++w > lastWord) return -1;
    bits = words_[w];
  }
}

int32_t CBitArray::FindPreviousSet(int32_t i) const {
  int64_t start = int64_t{i} - 1;
  if (start < 0 || start >= count_) return -1;
  int32_t w = static_cast<int32_t>(start >> 5);
  // The search starts below the count, so the mask already hides lingering bits. From 35 it begins
  // with bits 0 to 2 of word 1. An i above the count has been answered with -1.
  uint32_t bits = words_[w] & MaskBelow(static_cast<int32_t>(start & 31) + 1);
  for (;;) {
    if (bits) return w * 32 + 31 - std::countl_zero(bits);
    if (--w < 0) return -1;
    bits = words_[w];
  }
}

int32_t CBitArray::FirstSet() {
  // A separate flag is needed because -1 is itself a valid cached answer.
  if (firstStale_) {
    firstSet_ = FindNextSet(-1);
    firstStale_ = false;
  }
  return firstSet_;
}

int32_t CBitArray::LastSet() {
  if (lastStale_) {
    lastSet_ = FindPreviousSet(count_);
    lastStale_ = false;
  }
  return lastSet_;
}

int32_t CBitArray::CountDifferences(const CBitArray& other) const {
  const int32_t n = std::min(count_, other.count_);
  if (n <= 0 || n > kMaxBits) return 0;
  int32_t diff = 0;
  const int32_t full = n >> 5;
  for (int32_t w = 0; w < full; ++w) diff += std::popcount(words_[w] ^ other.words_[w]);
  // For 33 and 40 bits, this compares bit 32 alone.
  if (n & 31) diff += std::popcount((words_[full] ^ other.words_[full]) & MaskBelow(n & 31));
  return diff;
}

void CBitArray::Write(LStream& stream) {
  const int32_t first = FirstSet();
  const int32_t last = LastSet();
  stream.WriteInt32(first);
  stream.WriteInt32(last);
  stream.WriteInt32(count_);
  if (first == -1) return;
  // First 40 and last 70 give words 1 and 2, eight bytes.
  const int32_t w0 = first / 32, words = last / 32 - w0 + 1;
  std::vector<uint8_t> bytes(static_cast<size_t>(words) * 4);
  for (int32_t w = 0; w < words; ++w) StoreUInt(words_[w0 + w], &bytes[static_cast<size_t>(4 * w)]);
  LDataPacker().Pack(bytes.data(), static_cast<int32_t>(bytes.size()), stream);
}

void CBitArray::Read(LStream& stream) {
  int32_t first = 0, last = 0, count = 0;
  stream.ReadInt32(first);
  stream.ReadInt32(last);
  stream.ReadInt32(count);
  const bool none = first == -1;
  // These limits also bound the buffer below: 2^27 bits are at most 16 MiB.
  if (count < 0 || count > kMaxStoredBits || (!none && (first < 0 || last < first || last >= count)))
    throw LException(ErrCode::kBadFormat, "bit array counts do not agree");
  std::vector<uint8_t> bytes;
  if (!none) {
    bytes.resize(static_cast<size_t>(last / 32 - first / 32 + 1) * 4);
    LDataPacker().Unpack(stream, bytes.data(), static_cast<int32_t>(bytes.size()));
  }
  // Nothing changes until the whole form has been read.
  SetSize(count, true);
  // Words outside the stored stretch receive no data below, so they must be zero beforehand.
  ClearAll();
  const int32_t w0 = none ? 0 : first / 32;
  for (size_t w = 0; w < bytes.size() / 4; ++w)
    words_[w0 + static_cast<int32_t>(w)] = LoadUInt<uint32_t>(&bytes[4 * w]);
  if (count_ & 31) words_[count_ >> 5] &= MaskBelow(count_ & 31);  // nothing past the count
  MarkStale();
}
