// The engine's outline font: its glyphs and everything a font file of the outline editor
// holds around them (information, TrueType records, encoding, design space, per-master
// values, classes, lookup tables and blocks kept for the KGX file), with notifications to a
// client.
//
//   FONT font(1);                        // with the encoding of the default code page
//   font.notifyCallback = OnFontEvent;   // event 1 before glyph i is removed, ...
//   font.SetModified(1);                 // modifiedCallback hears of the change
#pragma once

#include "engine/engine_limits.h"
#include "engine/grow_array.h"
#include "engine/master_weights.h"
#include "engine/sfnt_info.h"
#include "outlinefont/font_info.h"
#include "outlinefont/glyph_name_table.h"
#include "outlinefont/master_info.h"
#include "outlinefont/tt_info.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CONTOUR;
class ENCODING;
class GLYPH;
class GLYPHGUIDES;
class MMDESIGN;
struct FONTPREFS;
struct MASTERVIEW;
struct PACKEDPOINT;

// A raw sfnt table kept with the font.
struct DATABLOCK {
  uint32_t tag = 0;
  uint8_t* data = nullptr;  // owned, malloc'ed
  int32_t size = 0;
  int32_t spare = 0;

  DATABLOCK() = default;
  DATABLOCK(uint32_t tableTag, const void* bytes, int32_t length);
  ~DATABLOCK();
  DATABLOCK(const DATABLOCK&) = delete;
  DATABLOCK& operator=(const DATABLOCK&) = delete;
  bool Differs(const DATABLOCK& other) const;
};

// A named instance of the design.
struct MMINSTANCE {
  double coordinates[4];
  char name[32];
};

struct EXTRARECORD {
  uint8_t bytes[18];
};

// An alignment zone of a master: its position and its height (negative for a top zone
// written from its top).
struct ZONE {
  int16_t position;
  int16_t height;
};

class FONT {
public:
  using NOTIFYCALLBACK = int32_t (*)(int32_t event, FONT* font, intptr_t argument);
  using MODIFIEDCALLBACK = void (*)(FONT* font);

  explicit FONT(int32_t withEncoding);
  virtual ~FONT();
  FONT(const FONT&) = delete;
  FONT& operator=(const FONT&) = delete;

  // Event 1: the glyph at the index is about to be removed or replaced.
  virtual int32_t NotifyEvent1(int32_t index);
  // Event 3: the glyph order changes as a whole; the argument is the order map.
  virtual int32_t NotifyEvent3(int32_t* orderMap);
  // Event 2: the glyph at the old index is now at the new one. The pair lives in one
  // program-wide place that each call rewrites.
  virtual int32_t NotifyEvent2(int32_t oldIndex, int32_t newIndex);

  void SetModified(int32_t value);

  int32_t GlyphCount() const;
  GLYPH* GetGlyph(int32_t i) const;
  // Destroys the glyph at i and empties its slot; the caller replaces or removes the slot.
  void DeleteGlyphAt(int32_t i);

  int32_t* ResetGlyphOrder();
  int32_t RenumberGlyphOrder();
  int32_t GlyphOrderAt(int32_t i) const;
  void RemoveFromGlyphOrder(int32_t i);
  void FreeGlyphOrder();
  int32_t FreeNameIndex();

  int32_t CodeForSlot(int32_t slot) const;
  int32_t SlotForCode(uint32_t code) const;
  int32_t GlyphForUnicode(uint32_t code) const;
  bool IsUnicodeCoded() const { return codeKind == 2 || codeKind == 3; }

  // The font-level data of both fonts agree; glyphs are not compared.
  bool SameFontData(const FONT& other) const;
  const char* DisplayName() const;
  bool HasClassification() const;
  void SetEncodingByName(const char* name);
  // -1 means all masters.
  void MasterRange(int32_t master, int32_t& first, int32_t& last) const;
  // The weight name of an instance: the font's, or for "all" Bold or Normal by force-bold.
  std::string InstanceWeightName(const MASTERWEIGHTS& instance) const;
  // Shows the custom encoding (mode 0) or the default code page's names (any other mode);
  // false when the mode does not change.
  bool SetEncodingMode(int32_t mode);

  // Per-master values.
  bool ForceBoldDecision(const MASTERWEIGHTS& instance) const;
  int32_t MetricValue(const int32_t* master, int32_t kind) const;
  int32_t ZoneValueAt(const int32_t* master, int32_t i) const;
  int32_t PickMetricLine(const MASTERVIEW& view, const PACKEDPOINT* point) const;
  int32_t PickZoneValue(const MASTERVIEW& view, int32_t tolerance, const PACKEDPOINT* point) const;
  std::vector<ZONE> ZonesForMaster(int32_t master) const;
  bool SameZonesAndStems(const FONT* other) const;
  void TakeZonesAndStems(const FONT* other);
  const MASTERINFO* MasterInfoAt(int32_t master) const {
    return master >= 0 && master < kMasterCapacity ? &masterInfo[master] : nullptr;
  }

  FONTINFO info;
  TTFONTINFO ttInfo;
  SFNTINFO sfntInfo;
  GROWARRAY<char*> classes{1, 1};
  GROWARRAY<DATABLOCK*> dataBlocks{1, 1};
  GROWARRAY<int32_t> glyphIndexList{1, 1};
  double forceBoldThreshold = 0.5;
  MASTERINFO masterInfo[kMasterCapacity];
  std::unique_ptr<MMDESIGN> design;
  std::unique_ptr<GROWARRAY<GLYPH*>> glyphs;
  std::unique_ptr<ENCODING> encoding;
  std::unique_ptr<ENCODING> savedEncoding;
  std::unique_ptr<FONTPREFS> paramRecord;
  uint16_t paramWord = 0;
  int32_t codeKind = 1;
  int32_t* nameIndex = nullptr;  // malloc'ed
  int32_t nameIndexCount = 0;
  const uint32_t* codeTable = nullptr;  // not owned
  std::unique_ptr<GLYPHGUIDES> guides;
  int32_t editorValue = 300;
  int32_t encodingMode = 1;
  int32_t codeCount = 256;
  int32_t firstCode = 0;
  int32_t lastCode = 0;
  GROWARRAY<MMINSTANCE> instances{1, 0};
  char* referenceGlyphName = nullptr;
  std::unique_ptr<CONTOUR> fontContour;
  GROWARRAY<EXTRARECORD> extraRecords{1, 1};
  int32_t codeMapLast = -1;
  int32_t codeMapBuilt = 0;
  std::unique_ptr<GROWARRAY<int32_t>> codeMap;
  char* filePath = nullptr;
  MASTERWEIGHTS weights;
  int32_t* order = nullptr;  // malloc'ed
  int32_t orderCount = 0;
  char defaultNameFormat[16] = "_%u";
  int32_t metricsAssistSize = 0;
  uint8_t* metricsAssist = nullptr;  // malloc'ed
  int32_t kerningAssistSize = 0;
  uint8_t* kerningAssist = nullptr;  // malloc'ed
  NOTIFYCALLBACK notifyCallback = nullptr;
  MODIFIEDCALLBACK modifiedCallback = nullptr;
  uint16_t* unicodeMap = nullptr;  // 65536 glyph indices, 0xFFFF for none; malloc'ed
  GROWARRAY<UNICODEPAIR> unicodePairs{1, 1};
  int32_t blockSize = 0;
  uint8_t* block = nullptr;  // malloc'ed
  char* text1 = nullptr;
  char* text2 = nullptr;
  int32_t modified = 0;
  int32_t kerningChanged = 0;
};

// FONT objects alive.
int32_t LiveFontCount();
void ResetLiveFontCount();

// Mode 0: the saved encoding's names; any other mode: the names the glyph-name table gives
// the default code page's codes, placeholders elsewhere.
void FillEncodingFromCodePage(int32_t mode, ENCODING* encoding, const ENCODING* saved);
