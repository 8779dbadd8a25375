// The native font file of the outline editor (KGX): a 44-byte header, then a flat run of
// records, each a little-endian u16 key and u16 length (key bit 15 set: a u32 length
// follows) and that many payload bytes. Zero-length records open and close blocks; payloads
// are raw little-endian values, texts without terminator, or number-coded buffers.
//
// What the writer and the reader share: the header, the block markers and the fields of the
// font information that both address by key.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <vector>

class FONT;
struct FONTINFO;

namespace kgx {

inline constexpr int32_t kHeaderSize = 44;
inline constexpr uint32_t kMagic = 0x474B581A;  // 0x1A "XKG", as one little-endian value
inline constexpr uint8_t kVersion = 3;
inline constexpr uint16_t kLongHead = 0x8000;
inline constexpr int32_t kShortLengthMax = 65535;

// Block markers.
enum : uint16_t {
  kFileOpen = 1,
  kFileClose = 2,
  kFontOpen = 4,
  kFontClose = 5,
  kFileValues = 10,
  kInfoOpen = 257,
  kInfoClose = 513,
  kEncodingOpen = 262,
  kSecondEncodingOpen = 268,
  kEncodingClose = 518,
  kDesignOpen = 271,
  kDesignClose = 527,
  kKerningOpen = 272,
  kKerningClose = 528,
  kStagedGlyph = 1236,
  kSecondStagedGlyph = 1239,
  kStagedGlyphClose = 1231,
  kEmptySlot = 2006,
};

// Records of the font, its glyphs and its blocks.
enum : uint16_t {
  kReferenceGlyphName = 1066,
  kFontGuides = 1294,
  kFontContour = 1295,
  kFontGuideNames = 1296,
  kParamRecord = 1743,
  kParamWord = 1744,
  kEncodingStamp = 1742,

  kEncodingName = 1500,
  kSavedEncodingName = 1501,
  kEncodingMode = 1502,

  kAxisCount = 1513,
  kAxisName = 1514,
  kAxisMaps = 1523,
  kDesignMapCounts = 1515,
  kDesignMaps = 1516,
  kMasterName = 1504,
  kMasterRow = 1505,
  kInstanceCoordinates = 1247,
  kInstances = 1254,
  kExtraRecords = 1252,
  kPrivateBlock = 1536,

  kKerningPair = 1410,

  kGlyphRecord = 2001,
  kGlyphNodes = 2002,
  kGlyphStems = 2003,
  kGlyphGuides = 2004,
  kGlyphAdvances = 2005,
  kGlyphPicture = 2007,
  kGlyphLinks = 2008,
  kGlyphLayer = 2009,
  kGlyphFlags = 2010,
  kGlyphLayerAdvance = 2011,
  kGlyphTag = 2012,
  kGlyphPieces = 2013,
  kGlyphBlock = 2015,
  kGlyphText1 = 2017,
  kGlyphNamedPoints = 2018,
  kGlyphTripleList = 2019,
  kGlyphNamedPointFlags = 2020,
  kGlyphVertical = 2023,
  kGlyphReferencePoint = 2027,
  kGlyphLayerAdvances = 2028,
  kGlyphNamedPointPositions = 2029,
  kGlyphGuideNames = 2031,
  kGlyphText2 = 2034,
  kGlyphUnicodes16 = 1250,
  kGlyphUnicodes32 = 1253,

  // The staged glyph group.
  kStagedMasters = 1235,
  kStagedName = 1232,
  kStagedAdvance = 1237,
  kStagedNodeBuffer = 1238,
  kStagedHStems = 1242,
  kStagedVStems = 1243,
  kStagedHGuides = 1244,
  kStagedVGuides = 1245,
  kStagedAdvances = 1248,
  kStagedNodeCount = 1249,
  kStagedComponents = 1251,
  kStagedReplacements = 1520,
};

// Little-endian stores and loads of n bytes (n up to 8).
inline void PutLE(uint8_t* out, uint64_t v, int32_t n) {
  for (int32_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline uint64_t GetLE(const uint8_t* in, int32_t n) {
  uint64_t v = 0;
  for (int32_t i = 0; i < n; ++i) v |= uint64_t{in[i]} << (8 * i);
  return v;
}
inline uint64_t DoubleBits(double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  return bits;
}
inline double DoubleFromBits(uint64_t bits) {
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

// A stored float width truncated; widths outside 16 bits (or no number at all) are none.
inline int32_t WidthFromFloatBits(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, 4);
  return f > -65536.0f && f < 65536.0f ? static_cast<int32_t>(f) : 0;
}

// The low n bytes of a field replaced by stored bytes, as a field of that width keeps them
// (a 16-bit record read into a 32-bit field leaves its upper half).
template <typename T>
void OverLowBytes(T& field, const uint8_t* bytes, int32_t n) {
  uint64_t v;
  if constexpr (std::is_floating_point_v<T>) {
    v = DoubleBits(field);
  } else {
    v = static_cast<uint64_t>(static_cast<std::make_unsigned_t<T>>(field));
  }
  for (int32_t i = 0; i < n && i < 8; ++i) v = (v & ~(uint64_t{0xFF} << (8 * i))) | (uint64_t{bytes[i]} << (8 * i));
  if constexpr (std::is_floating_point_v<T>) {
    field = DoubleFromBits(v);
  } else {
    field = static_cast<T>(static_cast<std::make_unsigned_t<T>>(v));
  }
}

// A malloc'ed block and its length replaced by a copy of the bytes (none for no bytes).
template <typename L>
void ReplaceBlock(uint8_t*& block, L& length, const std::vector<uint8_t>& bytes) {
  std::free(block);
  block = nullptr;
  length = 0;
  if (bytes.empty()) return;
  block = static_cast<uint8_t*>(std::malloc(bytes.size()));
  if (!block) throw std::bad_alloc();
  std::memcpy(block, bytes.data(), bytes.size());
  length = static_cast<L>(bytes.size());
}

// The text field of the font information a key names, or null.
char** InfoText(FONTINFO& info, uint16_t key);

}  // namespace kgx
