// Reads PostScript Type 1 fonts (PFA with binary or hexadecimal eexec, PFB; one or more
// masters) into an outline FONT: a byte scanner with eexec and charstring decryption, a
// charstring interpreter building the glyphs, and the font dictionary reader.
//
//   T1READER reader(path);
//   FONT* font = nullptr;
//   if (reader.ReadFont(&font, nullptr, 0)) ...  // the caller owns font
//
// Results are the codes below, without messages; a failing charstring drops its glyph only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/engine_limits.h"

class FONT;
class GLYPH;
class TTF_FILE;

// Result codes of the reader.
enum : int16_t {
  kT1Ok = 0,
  kT1BadBoolean = 3,
  kT1Done = 10,  // the charstrings have been read: the normal end
  kT1EncodingCode = 12,
  kT1DesignMapPairs = 14,
  kT1DesignMapWithoutAxes = 15,
  kT1MasterArray = 16,
  kT1BracketExpected = 17,
  kT1BadHexDigit = 22,
  kT1MultipleMasterRefused = 23,
  kT1DesignPosition = 24,
  kT1LenIVRange = 25,  // lenIV outside -1 .. kMaxLenIV
  kT1Cancelled = 100,
};

// Errors of the charstring stack.
enum : int16_t {
  kT1StackOverflow = 5,
  kT1StackUnderflow = 6,
  kT1NoSubroutine = 7,  // also: subroutines nested too deep
  kT1DivideByZero = 8,
  kT1UnknownOperator = 9,
  kT1BlendCount = 16,
  kT1TooMuchWork = 17,  // the charstring's budget of steps is spent
};

// Called with kind 2 and {int32 0; int32 file length} at the start, then with kind 1 and the
// file position (as a pointer-sized integer) every 1024 bytes; non-zero cancels.
using T1PROGRESS = int32_t (*)(int32_t kind, void* data);

// Refuse multiple-master fonts.
inline constexpr int32_t kT1RefuseMultipleMaster = 1;

// The operand stack of the charstring interpreter, with the per-master values of blended
// operands.
struct T1CHARSTACK {
  static constexpr int32_t kDepth = 24;

  int32_t count = 0;
  int32_t blends = 0;
  int16_t error = 0;
  int32_t masters = 1;
  int32_t values[kDepth] = {};
  int32_t blendPosition[kDepth] = {};
  int32_t blendValues[kDepth][kMasterCapacity] = {};

  void Reset(int32_t masterCount);
  void Push(int32_t v) {
    if (count >= kDepth) {
      error = kT1StackOverflow;
      return;
    }
    values[count++] = v;
  }
  int32_t Pop() {
    if (count <= 0) {
      error = kT1StackUnderflow;
      return 0;
    }
    return values[--count];
  }
  void Drop(int32_t n);
  bool NeedArgs(int32_t n);
  int32_t Peek(int32_t k) {
    if (k < 0 || k >= count) {
      error = kT1StackUnderflow;
      return 0;
    }
    return values[count - 1 - k];
  }
  int32_t PeekMaster(int32_t m, int32_t k) const;
  void DropBlended(int32_t n);
  void Blend(int32_t n);
};

struct T1SUBR {
  int32_t number = 0;
  std::vector<uint8_t> data;  // decrypted, the lenIV lead bytes included
};

// Per glyph: whether it ends in seac, its two codes and per master the accent's offsets and
// the glyph's own side bearing.
struct T1SEAC {
  int32_t flag = 0;
  uint16_t bchar = 0, achar = 0;
  int16_t adx[kMasterCapacity] = {}, ady[kMasterCapacity] = {}, asb[kMasterCapacity] = {};
  int16_t sbx[kMasterCapacity] = {};
};

struct T1HINTUSE {
  int16_t kind;  // 1 horizontal stem used, 2 vertical, 255 replacement before node value
  int32_t value;
};

class T1READER {
public:
  static constexpr int32_t kMaxToken = 4095;
  static constexpr int32_t kMaxSubrDepth = 10;
  static constexpr int32_t kMaxLenIV = 256;
  // The steps one charstring may take: each number and operator run, subroutines included,
  // and each stem compared while looking a hint up, all times the masters computed. Real
  // glyphs stay far below; a subroutine fan-out within the depth limit does not.
  static constexpr int64_t kCharstringBudget = 1 << 20;
  // What all charstrings of a font may take together beyond one budget, per byte of the file:
  // many small charstrings that each spend a budget would otherwise multiply it.
  static constexpr int64_t kStepsPerByte = 32;

  // Over the caller's file, which stays the caller's.
  explicit T1READER(TTF_FILE* file);
  // Opens the path (read-only); the reader owns that file.
  explicit T1READER(const std::string& path);
  ~T1READER();
  T1READER(const T1READER&) = delete;
  T1READER& operator=(const T1READER&) = delete;

  void Reset();

  // Reads the whole font. *font null: a new font is made (and deleted again on failure).
  // Returns 1 when the charstrings were read whole (result 10), else 0.
  int32_t ReadFont(FONT** font, T1PROGRESS progress, int32_t flags);
  // The font name from a quick scan of the clear part: 1 and at most size characters, else 0.
  int32_t ReadFontName(char* out, int32_t size);

  int16_t Result() const { return result_; }
  int32_t LenIV() const { return lenIV_; }

  // The scanner.
  // The next byte, decrypted when decrypting; 0 at the end of the data.
  uint8_t NextByte();
  // count bytes, decrypted when decrypting; false when they are not all there.
  bool ReadBytes(uint8_t* buffer, int32_t count);
  // The next token into buffer (kMaxToken + 1 bytes); false at the end of the data.
  bool NextToken(char* buffer);
  // The next NextToken gives this token again.
  void UngetToken(const char* token);
  bool SkipToDef();
  bool SkipTo(const char* word);
  bool SkipArray();
  // The next parenthesised string (no escapes; bytes outside 32..127 become spaces).
  std::string ReadString();
  int32_t ReadInt();
  double ReadReal();
  int32_t ReadBool();
  // Numbers of a (nested) array: the values in order (at most capacity kept), counts[d] the
  // largest number of entries at depth d, numbers (when asked) how many numbers there were in
  // all. 0 when the next token opens no array.
  int32_t ReadIntArray(int32_t* values, int32_t capacity, uint16_t counts[16]);
  int32_t ReadRealArray(double* values, int32_t capacity, uint16_t counts[16], int32_t* numbers = nullptr);
  static void Decrypt(uint8_t* buffer, int32_t count, uint16_t& key);
  static uint8_t DecryptByte(uint8_t cipher, uint16_t& key);
  // The keyword id (1 .. 89) of a token, 0 when it is none.
  static int32_t LookupKeyword(const char* token);
  void StartEexec();
  bool AtEnd() const { return atEnd_; }
  bool Decrypting() const { return decrypting_; }

  // The charstring interpreter. index < 0 keeps no seac or metrics record.
  bool BuildGlyph(const uint8_t* bytes, int32_t length, int32_t index, int32_t masters, GLYPH** out);
  int32_t FindSubr(int32_t number) const;
  // Adds a decrypted subroutine (tests build charstrings directly).
  void AddSubr(int32_t number, std::vector<uint8_t> data);
  const T1SEAC* Seac(int32_t index) const;
  const std::vector<T1HINTUSE>& HintUse() const { return hintUse_; }
  int16_t StackError() const { return stack_.error; }
  // Steps taken: the most by one charstring, and by all of them, since the reader was reset.
  int64_t LargestSpend() const { return largestSpend_; }
  int64_t TotalSpend() const { return totalSpend_; }
  void SetLenIV(int32_t lenIV) { lenIV_ = lenIV; }

private:
  template <typename T>
  int32_t ReadArray(T* values, int32_t capacity, uint16_t counts[16], int32_t* numbers = nullptr);
  bool RawByte(uint8_t& b);
  void NextSegment();
  void CrossSegments();
  int64_t BytesLeft();

  void InterpretCharString(const uint8_t* bytes, int32_t length, int32_t index, int32_t depth);
  int32_t Arg(int32_t m, int32_t j);
  void Consume(int32_t n);
  int32_t PopOne();
  // Takes steps from the charstring's budget; false (and the error set) when it is spent.
  bool Spend(int64_t steps);
  void AddNode(uint8_t kind, const int32_t* xs, const int32_t* ys, int32_t points);
  void AddStem(int32_t type, const int32_t* positions, const int32_t* widths);
  void CallOtherSubr(int32_t n);
  T1SEAC& SeacAt(int32_t index);

  bool ReadCharStrings(FONT& font);
  bool ReadEncoding(FONT& font);
  bool ReadSubrs();
  void FinishFont(FONT& font);
  void ComposeSeacGlyphs(FONT& font);
  bool ReadMasterArray(FONT& font, int32_t id, bool blend);
  // The next token opens an array; else code 17.
  bool OpenBracket();

  TTF_FILE* file_ = nullptr;
  bool ownsFile_ = false;
  std::string path_;
  int16_t result_ = 0;
  bool atEnd_ = false;
  bool plain_ = true;
  bool binarySegment_ = false;
  int64_t segmentEnd_ = 0;
  int64_t length_ = 0;
  bool decrypting_ = false;
  bool hex_ = false;
  uint16_t key_ = 55665;
  int32_t lenIV_ = 4;
  int32_t masters_ = 1;
  std::string ndName_ = "ND";
  int32_t pending_ = -1;
  std::string held_;
  bool holding_ = false;
  T1PROGRESS progress_ = nullptr;
  int32_t braceDepth_ = 0;
  int32_t rdStyle_ = 0, ndStyle_ = 0, npStyle_ = 0;
  bool paraTypeSeac_ = false;
  bool stdHWGiven_ = false, stdVWGiven_ = false;
  int32_t stdHW_[kMasterCapacity] = {}, stdVW_[kMasterCapacity] = {};
  bool subrsRead_ = false;
  bool bboxGiven_ = false;
  int16_t ascender_ = 0, descender_ = 0;
  int32_t fsType_ = -1;
  std::vector<T1SUBR> subrs_;
  std::unordered_map<int32_t, int32_t> subrIndex_;  // number to the first record with it
  std::vector<T1SEAC> seac_;

  // Interpreter state, per master where it says so.
  T1CHARSTACK stack_;
  int32_t glyphMasters_ = 1;
  int16_t x_[kMasterCapacity] = {}, y_[kMasterCapacity] = {};
  int16_t sbx_[kMasterCapacity] = {}, sby_[kMasterCapacity] = {};
  bool flex_ = false;
  int32_t flexCount_ = 0;
  int16_t flexX_[8][kMasterCapacity] = {}, flexY_[8][kMasterCapacity] = {};
  std::vector<T1HINTUSE> hintUse_;
  int32_t replacements_ = 0;
  int64_t spent_ = 0, limit_ = 0;
  int64_t largestSpend_ = 0, totalSpend_ = 0;
  std::unique_ptr<GLYPH> work_;
  std::unique_ptr<char[]> token_;
};
