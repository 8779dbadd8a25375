// The base of the layout model: named objects, four-byte tags, the exception every layout
// reader throws, the bounded big-endian reader over a table's bytes, and small text helpers.
#pragma once

#include "foundation/errors.h"

#include <cstdint>
#include <string>

// Negative codes, no text: the readers catch it around a whole table.
class OT_EXCEPTION : public CodedError {
public:
  explicit OT_EXCEPTION(int32_t code) : CodedError(code) {}
};

namespace OtError {
inline constexpr int32_t kBadDirectory = -2;
inline constexpr int32_t kNoInput = -3;
inline constexpr int32_t kNoFont = -4;
inline constexpr int32_t kBadFeatureIndex = -5;
inline constexpr int32_t kNotRaw = -6;
inline constexpr int32_t kNoOutput = -7;
inline constexpr int32_t kNoTargetFont = -8;
inline constexpr int32_t kAxisMismatch = -9;
inline constexpr int32_t kPastEnd = -100;
inline constexpr int32_t kBadFormat = -101;
// The table asks for more work than its size can account for.
inline constexpr int32_t kOverBudget = -102;
inline constexpr int32_t kTooManySequences = -200;
}  // namespace OtError

// Four bytes as a font stores them. == compares all four; the text forms stop at a zero.
struct OT_TAG {
  uint8_t bytes[4] = {0, 0, 0, 0};

  OT_TAG() = default;
  // The value as the big-endian number of the four bytes ('head' is 0x68656164).
  explicit OT_TAG(uint32_t value);
  explicit OT_TAG(const char* text) { Set(*this, text); }

  uint32_t Value() const;
  bool operator==(const OT_TAG& o) const { return Value() == o.Value(); }
  bool operator!=(const OT_TAG& o) const { return !(*this == o); }
  // Agrees when the first four characters agree as text.
  bool TextEquals(const char* text) const;

  static bool Equals(const char* a, const char* b);
  // Zeroes the tag, then takes at most four characters; null text leaves it zero.
  static void Set(OT_TAG& tag, const char* text);
  // The characters up to a zero, at most four.
  static std::string ToString(const OT_TAG& tag);
};

class OT_OBJECT {
public:
  OT_OBJECT() = default;
  explicit OT_OBJECT(const char* name) { SetName(name); }
  virtual ~OT_OBJECT();
  OT_OBJECT(const OT_OBJECT&) = delete;
  OT_OBJECT& operator=(const OT_OBJECT&) = delete;

  // An exact copy (line breaks and control bytes kept); null leaves the name unset.
  void SetName(const char* text);
  const char* Name() const { return name_; }
  // Hands the name over (malloc'ed) and leaves it unset.
  char* TakeName();
  // Takes ownership of a malloc'ed text.
  void AdoptName(char* text);

private:
  char* name_ = nullptr;
};

class OT_TAGOBJECT : public OT_OBJECT {
public:
  OT_TAGOBJECT() = default;
  explicit OT_TAGOBJECT(OT_TAG tag) : tag(tag) {}
  OT_TAGOBJECT(OT_TAG tag, const char* name) : OT_OBJECT(name), tag(tag) {}
  ~OT_TAGOBJECT() override;

  void SetLabel(const char* text);
  const char* Label() const { return label_; }
  uint32_t TagValue() const { return tag.Value(); }

  OT_TAG tag;

private:
  char* label_ = nullptr;
};

// Big-endian reads over a caller's block that never leave it: a read or seek past the end
// throws -100.
class OT_BUFFER {
public:
  // Passed as a position: read at the current one.
  static constexpr uint32_t kHere = 0x0FFFFFFF;

  void Init(const void* data, int32_t size);
  void Seek(uint32_t position);
  void ReadBytes(void* destination, int64_t n);
  uint8_t ReadU8(uint32_t at = kHere);
  uint16_t ReadU16(uint32_t at = kHere);
  uint32_t ReadU32(uint32_t at = kHere);
  void ReadU16Array(uint16_t* destination, int32_t count, uint32_t at = kHere);
  // Four raw bytes at *position; *position moves past them.
  void ReadTag(OT_TAG* destination, uint32_t* position);
  // Counts n items made from the block against what its size allows (set by Init): tables
  // whose offsets share their parts would otherwise make a few bytes build millions of
  // them. An item is a unit, for up to kUnitBytes of memory. Throws kOverBudget once spent.
  void Spend(int64_t n) { SpendMemory(n * kUnitBytes); }
  // Counts what an object made from the block holds in memory, in bytes.
  void SpendMemory(int64_t bytes) {
    bytesLeft_ -= bytes;
    if (bytesLeft_ < 0) throw OT_EXCEPTION(OtError::kOverBudget);
  }
  static constexpr int64_t kUnitBytes = 80;
  // What the allocator adds to each block it hands out: its header and the rounding.
  static constexpr int64_t kBlockOverhead = 16;
  // What a block may build: room for a few lists of every glyph a font can number (a pair
  // subtable of classes holds three: its coverage, its class definition and the class lists
  // made of it), and kWorkPerByte units for each of its bytes, so that a table of 100 KB
  // holds at most 90 MB. The installed fonts' bigger tables build at most 2.3 units a byte.
  static constexpr int64_t kWorkBase = int64_t{3} << 17;
  static constexpr int64_t kWorkPerByte = 7;
  // What the block's size still allows, in units.
  int64_t WorkLeft() const { return bytesLeft_ / kUnitBytes; }

  int32_t Position() const { return position_; }
  int32_t Size() const { return size_; }
  const uint8_t* Data() const { return data_; }

  uint32_t readerFlags = 0;  // bit 0: a "Core" family font

private:
  void SeekUnlessHere(uint32_t at) {
    if (at != kHere) Seek(at);
  }
  void Need(int64_t n) const;

  const uint8_t* data_ = nullptr;
  int32_t size_ = 0;
  int32_t position_ = 0;
  int64_t bytesLeft_ = 0;
};

// A malloc'ed copy of every byte of text up to its zero; null for null.
char* OT_CopyText(const char* text);
// Splits text in place at the separators and returns the first token equal to keyword;
// a token starting with '#' comments out the rest of its line. Null when none.
char* OT_FindKeyword(char* text, const char* keyword, const char* separators);
// A new (malloc'ed) copy of text with every whole-word occurrence of word replaced; null when
// nothing was replaced or an argument is null or empty.
char* OT_ReplaceWord(const char* text, const char* word, const char* replacement);
// The non-empty lines of text, each followed by separator, into destination or (null) a new
// malloc'ed block.
char* OT_JoinLines(char* destination, const char* text, const char* separator);
