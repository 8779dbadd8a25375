// A growable array of bits in 32-bit words (bit i is bit i % 32 of word i / 32), with range
// operations, counting, searches, insertion and removal, and a stream form that stores only
// the words between the first and the last set bit, packed. The first and last set bit, the
// number of set bits and emptiness are cached, each with its own stale flag.
#pragma once

#include <cstdint>
#include <memory>

class LStream;

inline int32_t WordsForBits(int32_t n) { return static_cast<int32_t>((int64_t{n} + 31) / 32); }
inline int32_t RoundUpToWord(int32_t n) { return static_cast<int32_t>((int64_t{n} + 31) / 32 * 32); }

class CBitArray {
public:
  static constexpr int32_t kAll = 0x7fffffff;
  static constexpr int32_t kMaxBits = 0x7fffffe0;  // larger counts are cut to it
  // A stored form may ask for this many bits at most: twelve bytes of a damaged file must not
  // claim a quarter of a gigabyte. Selections of cells and glyphs stay far below it.
  static constexpr int32_t kMaxStoredBits = 1 << 27;

  explicit CBitArray(int32_t n = 0);
  CBitArray(const CBitArray& other);
  CBitArray& operator=(const CBitArray& other);
  ~CBitArray() = default;

  int32_t GetCount() const { return count_; }
  bool GetBit(int32_t i) const { return i >= 0 && i < count_ && (words_[i >> 5] >> (i & 31) & 1u); }
  bool Test(int32_t i) const { return GetBit(i); }
  // False for an index outside the array or a bit that already has the value.
  bool SetBit(int32_t i, bool value) {
    if (i < 0 || i >= count_ || GetBit(i) == value) return false;
    SetBitTo(i, value);
    MarkStale();
    return true;
  }

  // Both change from..to-1 of the ordered and clamped ends, or the one bit when they meet;
  // nothing when both ends are negative or the smaller lies at or past the count.
  void SetRange(int32_t from, int32_t to);
  // With toWordEnd and the range reaching the count, clears on to the end of the last word.
  void ClearRange(int32_t from, int32_t to, bool toWordEnd = false);
  void ClearAll();
  // Bits added by growing are always clear.
  void SetSize(int32_t n, bool clearNewBits = true);
  int32_t InsertBits(int32_t at, int32_t n, bool value);  // answers at + n
  void RemoveBits(int32_t at, int32_t n);
  // Raw words from bytes in little-endian word order; the rest of the words in use cleared.
  void SetBits(const void* buffer, int32_t byteCount);

  // Set (or clear) bits below end; kAll means the whole array.
  int32_t CountBits(bool set, int32_t end = kAll);
  bool IsEmpty(int32_t end = kAll);
  int32_t FindNextSet(int32_t i) const;      // after i; -1 starts at 0
  int32_t FindPreviousSet(int32_t i) const;  // before i; the count searches all
  int32_t FirstSet();
  int32_t LastSet();
  // Differing bits over the shorter of the two counts.
  int32_t CountDifferences(const CBitArray& other) const;

  void Write(LStream& stream);
  // Replaces the contents with a stream form; a form whose counts or set bits do not agree,
  // or that asks for more than kMaxStoredBits, throws LException(-50), a short stream -19.
  void Read(LStream& stream);

private:
  void ChangeRange(int32_t from, int32_t to, bool set);
  void ChangeClampedRange(int32_t from, int32_t to, bool set, bool toWordEnd);
  void SetBitTo(int32_t i, bool value) {
    uint32_t m = 1u << (i & 31);
    if (value) words_[i >> 5] |= m;
    else words_[i >> 5] &= ~m;
  }
  int32_t StoredWords() const { return capacity_ / 32 + 1; }
  void MarkStale() { firstStale_ = lastStale_ = countStale_ = emptyStale_ = true; }

  std::unique_ptr<uint32_t[]> words_;
  int32_t count_ = 0;
  int32_t capacity_ = 0;
  int32_t firstSet_ = -1;
  int32_t lastSet_ = -1;
  int32_t setCount_ = 0;
  bool empty_ = true;
  bool firstStale_ = true, lastStale_ = true, countStale_ = true, emptyStale_ = true;
};
