// Reads the "CFF " table of an OpenType font (Type 2 charstrings; name-keyed, CID-keyed and
// the old multiple-master kind) into an outline FONT, and the 'fvar' table into its design.
//
//   CFF_READER reader;
//   reader.ReadFvar(&file, fvarOffset, &font);          // when the font has one
//   int32_t r = reader.ReadCFF(&file, cffOffset, &font, nullptr, nullptr, cffLength);
//
// Nothing is thrown: results are 0 or a negative code (kCff...). A reader serves one font.
#pragma once

#include "engine/core/engine_limits.h"
#include "engine/core/grow_array.h"
#include "outlinefont/tables/encoding.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

class FONT;
struct MASTERINFO;
class GLYPH;
class TTF_FILE;

enum : int32_t {
  kCffNoNames = -101,
  kCffBadData = -102,  // a read past the table, or an INDEX that cannot be
  kCffMasterCount = -103,
  kCffRealTooLong = -105,
  kCffEnded = -108,  // the data ended: the normal end of a DICT, a failure in a charstring
  kCffNoTopDict = -109,
  kCffNoFont = -110,
  kCffAxisCount = -112,
  kCffStackFull = -200,
  kCffStackEmpty = -201,
  kCffTransientIndex = -202,
  kCffDivideByZero = -203,
  kCffNegativeRoot = -204,
  kCffRollCount = -205,
  kCffBlendCount = -206,
  kCffNoSubroutine = -207,  // also: subroutines nested too deep, or run past the read's allowance
};

inline constexpr int32_t kCffStandardStringCount = 391;
extern const char* const kCffStandardStrings[kCffStandardStringCount];
extern const uint16_t kCffExpertCharset[166];
extern const uint16_t kCffExpertSubsetCharset[87];

// The DICT operators the reader knows: one-byte operators as themselves, 12 b as 1000 + b.
// Positions 0 to 36 are the Top DICT's, 37 on the Private DICT's.
inline constexpr int32_t kCffDictOperators[58] = {
    0,    1,    1000, 2,    3,    4,    1001, 1002, 1003, 1004, 1005, 1006, 1007, 13,   5,
    1008, 14,   15,   16,   17,   18,   1020, 1021, 1022, 1023, 1024, 1026, 1030, 1031, 1032,
    1033, 1034, 1035, 1036, 1037, 1038, 1039, 6,    7,    8,    9,    1009, 1010, 1011, 10,
    11,   1012, 1013, 1014, 1015, 1016, 1017, 1018, 1019, 19,   20,   21,   31};

// Integer arithmetic of charstrings and DICTs wraps as the 32-bit words fonts were made for.
inline int32_t CffWrapAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// Position of the operator code in kCffDictOperators, or -1.
int32_t CffDictOperatorIndex(int32_t code);
// The bias added to subroutine numbers for an INDEX of count subroutines.
int32_t CffSubrBias(int32_t count);

// A file window: reads and seeks that leave [start, end) fail instead of serving stale bytes.
class CFF_CURSOR {
public:
  CFF_CURSOR() = default;
  CFF_CURSOR(TTF_FILE* f, int64_t start, int64_t end) : file(f), start_(start), end_(end) {}
  bool Seek(int64_t position);
  bool Read(void* out, int64_t n);
  bool U8(uint32_t& v);
  bool U16(uint32_t& v);
  bool Bytes(int32_t n, uint32_t& v);  // n (1 to 4) bytes, big-endian
  int64_t Tell() const { return position_; }
  int64_t Remaining() const { return end_ - position_; }
  int64_t End() const { return end_; }

  TTF_FILE* file = nullptr;

private:
  int64_t start_ = 0;
  int64_t end_ = 0;
  int64_t position_ = 0;
};

struct CFF_INDEX {
  uint16_t count = 0;
  std::vector<int32_t> offsets;  // count + 1 entries, each the file's offset minus 1
  std::vector<uint8_t> data;     // offsets[count] bytes when read with data
  int64_t dataPosition = 0;

  // Reads an INDEX at the cursor; the count, or kCffBadData when it runs past the window or
  // its offsets are malformed (offSize outside 1..4, decreasing, or past the window).
  int32_t Read(CFF_CURSOR& cursor, bool withData);
  int32_t ItemLength(int32_t i) const {
    return i >= 0 && i < count ? offsets[static_cast<size_t>(i) + 1] - offsets[static_cast<size_t>(i)] : 0;
  }
  const uint8_t* Item(int32_t i) const { return data.data() + offsets[static_cast<size_t>(i)]; }
  // *target becomes a heap copy of item i (trailing control bytes dropped, an empty item
  // null); outside the range it stays.
  void ItemString(int32_t i, char** target) const;
  void Free();
};

// Progress: event 2 with a pointer to {0, glyph count}, then event 1 with the glyph index
// every 20 glyphs; a nonzero answer stops the glyph loop (no failure).
using CFF_PROGRESS = int32_t (*)(int32_t event, void* argument);

class CFF_READER {
public:
  static constexpr int32_t kStackDepth = 48;
  static constexpr int32_t kTransients = 48;
  static constexpr int32_t kMaxSubrDepth = 10;

  struct ENTRY {
    int32_t perMaster[kMasterCapacity];
    int32_t i;
    double r;
    // The per-master values came from blend and differ; otherwise r stands for every master.
    bool blended;

    // What the entry moves master m's pen by: fractions kept.
    double Delta(int32_t m) const { return blended ? perMaster[m] : r; }
  };

  CFF_READER();
  ~CFF_READER();
  CFF_READER(const CFF_READER&) = delete;
  CFF_READER& operator=(const CFF_READER&) = delete;

  // tableLength bounds the reads (negative: up to the end of the file).
  int32_t ReadCFF(TTF_FILE* file, int32_t tableOffset, FONT* font, CFF_PROGRESS progress, void* progressData,
                  int32_t tableLength = -1);
  int32_t ReadFvar(TTF_FILE* file, int32_t tableOffset, FONT* font, int32_t tableLength = -1);
  int32_t ReadMMFX(TTF_FILE* file, int32_t tableOffset, int32_t tableLength, FONT* font);

  // Strings and DICT data.
  const char* StringForSID(int32_t sid) const;
  int32_t NextDictOperator();

  // The operand stack and the transient array.
  int32_t Push(int32_t i, double r);
  int32_t PushInt(int32_t i) { return Push(i, i); }
  int32_t PushReal(double r);
  int32_t Pop(int32_t* i, double* r);
  int32_t Blend(int32_t n);
  void RollUp(int32_t n);
  void RollDown(int32_t n);
  int32_t PutTransient(int32_t index, int32_t i, double r);
  int32_t GetTransient(int32_t index, int32_t* i, double* r) const;

  // The interpreter.
  void SetStream(const uint8_t* data, int32_t start, int32_t length);
  int32_t RunGlyphCharstring(GLYPH* glyph, const uint8_t* data, int32_t length);
  int32_t Interpret(GLYPH* glyph, int32_t nesting = 0);
  void ApplyWidth(GLYPH* glyph);
  // Moves master m's current point.
  void AddPoint(int32_t m, double dx, double dy);

  // Private DICT operator op (a code) of Private DICT p: 0 or a negative code.
  int32_t PrivateOperator(int32_t op, int32_t p);
  // Sorts and pairs the blues, orders the stem snaps and fills the font's stem lists.
  void CleanUpHints();

  // State, open for the reader's own parts and its tests.
  int32_t masters = 1;
  ENTRY stack[kStackDepth] = {};
  int32_t depth = 0;
  int32_t transientInt[kTransients] = {};
  double transientReal[kTransients] = {};
  CFF_CURSOR cursor;
  int64_t tableOffset = 0;
  std::vector<char*> strings;
  FONT* font = nullptr;
  int32_t done = 0;
  std::vector<std::vector<int32_t>> nominalWidths;  // per Private DICT, per master
  std::vector<std::vector<int32_t>> defaultWidths;
  ENCODING standardEncoding;
  std::vector<uint16_t> charset;
  int32_t currentFD = 0;
  std::vector<uint8_t> charstringBuffer;
  const uint8_t* streamData = nullptr;
  int32_t streamPosition = 0;
  int32_t streamEnd = 0;
  uint8_t codes[256] = {};
  CFF_INDEX globalSubrs;
  int32_t globalBias = 107;
  int32_t cidKeyed = 0;
  std::vector<uint8_t> fdSelect;
  // Private DICTs that name one Subrs INDEX share it.
  std::vector<std::shared_ptr<const CFF_INDEX>> localSubrs;
  std::vector<int32_t> localBias;
  std::vector<int32_t> privateSizes;
  std::vector<int32_t> privateOffsets;
  std::vector<int32_t> subrsOffsets;
  // Unrounded, so that fractions do not add up along a path: coordinates are rounded as they
  // are stored.
  double currentX[kMasterCapacity] = {};
  double currentY[kMasterCapacity] = {};
  int32_t hStemCount = 0;
  int32_t vStemCount = 0;
  bool stdHWGiven = false;
  bool stdVWGiven = false;
  // What the read may spend, granted by ReadCFF from the table's bytes and its charstrings:
  // steps of the interpreter (each operand, operator and mask byte run; subroutines that call
  // each other many times at every level would otherwise run for ages), a share for the table
  // and one for each charstring that has bytes, since a font composed of subroutines runs far
  // more steps than it has bytes; and bytes of what the read builds (Private DICTs and Subrs
  // INDEXes read, the glyphs' nodes, stems and masks). Past either, the read fails.
  static constexpr int64_t kStepsPerTableByte = 64;
  static constexpr int64_t kStepsPerCharstring = 2048;
  static constexpr int64_t kBytesPerTableByte = 512;
  int64_t stepsAllowed = int64_t{1} << 24;
  int64_t budget = stepsAllowed;  // steps left
  int64_t bytesAllowed = int64_t{1} << 28;
  int64_t bytesLeft = bytesAllowed;
  int64_t StepsSpent() const { return stepsAllowed - std::max<int64_t>(budget, 0); }
  int64_t BytesSpent() const { return bytesAllowed - std::max<int64_t>(bytesLeft, 0); }

private:
  int64_t charsetOffset_ = 0;
  int64_t encodingOffset_ = 0;
  int64_t charStringsOffset_ = 0;
  int64_t fdArrayOffset_ = 0;
  int64_t fdSelectOffset_ = 0;
  // Each list's length before the Private DICT being read: a list given twice in one dict
  // replaces what the dict gave before.
  int32_t listStarts_[6] = {};

private:
  int32_t ReadReal();
  int32_t ReadPrivates();
  int32_t TopOperator(int32_t op);
  int32_t MultipleMaster();
  void BlendAxisTypes();
  void NameMasters();
  int32_t ReadFDSelect(int64_t offset, int32_t n);
  int32_t ReadCharset(int64_t offset, int32_t n, int32_t* covered);
  int32_t ReadEncoding(int64_t offset, int32_t n);
  int32_t ReadGlyphs(const CFF_INDEX& charStrings, int32_t covered, CFF_PROGRESS progress);
  void ResolveComponents();
  int32_t WidthFor(const std::vector<std::vector<int32_t>>& widths, int32_t master) const;
  int32_t Operator(GLYPH* glyph, int32_t op, int32_t nesting);
  int32_t Stems(GLYPH* glyph, int32_t type);
  int32_t Mask(GLYPH* glyph, bool hint);
  int32_t CallSubr(GLYPH* glyph, bool global, int32_t nesting);
  int32_t PathOperator(GLYPH* glyph, int32_t op);
  int32_t Arithmetic(int32_t op);
};
