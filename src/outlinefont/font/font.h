// The engine's outline font: its glyphs and everything a font file of the outline editor
// holds around them (information, TrueType records, encoding, design space, per-master
// values, classes, lookup tables and blocks kept for the KGX file), with notifications to a
// client.
//
//   FONT font(1);                        // with the encoding of the default code page
//   font.notifyCallback = OnFontEvent;   // event 1 before glyph i is removed, ...
//   font.SetModified(1);                 // modifiedCallback hears of the change
#pragma once

#include "engine/core/engine_limits.h"
#include "engine/core/grow_array.h"
#include "engine/outline/master_weights.h"
#include "engine/glyph/sfnt_info.h"
#include "outlinefont/records/font_info.h"
#include "outlinefont/tables/glyph_name_index.h"
#include "outlinefont/tables/glyph_name_table.h"
#include "outlinefont/records/master_info.h"
#include "outlinefont/records/tt_info.h"

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

class CODEDBUFFER;
class CONTOUR;
class ENCODING;
class FONTMETRICS;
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
  // A copy of the bytes (none for a length of 0 or less).
  DATABLOCK(uint32_t tableTag, const void* bytes, int32_t length);
  // Tag, spare value and a copy of the bytes.
  DATABLOCK(const DATABLOCK& other);
  ~DATABLOCK();
  DATABLOCK& operator=(const DATABLOCK&) = delete;
  bool Differs(const DATABLOCK& other) const;
  void FreeData();
  // No tag, no bytes, no spare value.
  void Clear();
};

// A named instance of the design.
struct MMINSTANCE {
  double coordinates[4];
  char name[32];
};

struct EXTRARECORD {
  uint8_t bytes[18];
};

// A class's shared metrics, unpacked from the metrics-assistance block.
struct CLASSMETRICS {
  int32_t flagA = 0;  // the members share the key glyph's left side bearing
  int32_t flagB = 0;  // its right side bearing
  int32_t flagC = 0;  // its advance width
  int32_t value = 0;
  int16_t value2 = 0;
  int16_t mode = 0;  // 0, 1 or 2
  int32_t present = 0;
  int32_t keyGlyph = -1;
};

// A class's kerning role, unpacked from the kerning-assistance block.
struct CLASSKERNING {
  int16_t value = 0;
  int32_t flagA = 0;  // kerns as a left class
  int32_t flagB = 0;  // kerns as a right class
  int32_t keyGlyph = -1;
  int32_t spare = 0;
};

// A flat kerning pair (left glyph, right glyph, value).
struct KERNPAIR {
  int32_t left;
  int32_t right;
  int32_t value;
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
  // Glyph lookup (font_lookup.cpp). Both searches answer with the lowest index that bears
  // the name; the indexed one through the name index, rebuilt when it was dropped.
  bool FindGlyphByName(const char* name, int32_t* index, bool useIndex) const;
  void BuildNameIndex() const;
  // The glyph at the index takes the name (null: none); the name index stays in step.
  void SetGlyphName(int32_t index, const char* name);
  // Appends a glyph to the array, keeping the name index in step; returns its index.
  int32_t AppendGlyph(GLYPH* glyph);
  // In the Unicode slot modes through the Unicode map, else the first glyph holding it.
  int32_t FindGlyphByUnicode(uint32_t code) const;
  bool FindGlyphByUnicodeLinear(uint32_t code, int32_t* index) const;
  int32_t FindClassByName(const char* name) const;
  int32_t FindClassByMembers(const char* text, bool underscoreOnly, bool dotOnly) const;
  int32_t FindDataBlock(const char* tag) const;
  bool RemoveLayoutTables(bool queryOnly);
  // Named glyphs by name (byte order), unnamed and missing glyphs last.
  int CompareGlyphIndicesByName(int32_t a, int32_t b) const;
  int CompareGlyphIndicesNotdefFirst(int32_t a, int32_t b) const;

  // Encodings and the encoding and glyph-order layouts.
  std::unique_ptr<ENCODING> MakeEncodingFromGlyphs(int32_t firstSlot, int32_t firstGlyph,
                                                   const int32_t* glyphPerSlot) const;
  void ResetCodeMap();
  int32_t BuildCodeMap();
  void RemoveSlot(int32_t slot);
  // Slot table entry, or -1 past it.
  int32_t CodeMapAt(int32_t slot) const;
  void SetCodeMapAt(int32_t slot, int32_t value);
  // Appends a slot after the last one.
  void AppendSlot(int32_t value);

  void AssignUnicodesFromName(GLYPH* glyph);
  void ClearAllUnicodes();

  // Glyph-set changes.
  void RemoveGlyphs(int32_t first, int32_t last);
  // mask: bit i of word i / 32 selects glyph i; null selects all.
  int32_t DeleteMarkedGlyphs(int32_t first, int32_t last, const uint32_t* mask);
  // order[new index] = old index.
  void ReorderGlyphs(const int32_t* newOrder);
  void DropGlyphFromLists(int32_t first, int32_t last);
  void RemapGlyphIndexList(const int32_t* map, int32_t mapSize);
  void ClearGlyphMarks();
  // Sends the moves the glyph order map records (old index, new index; -1 deleted) and frees
  // the map.
  void NotifyGlyphOrderChanges();

  // Names (font_naming.cpp).
  std::string MakeDefaultName(int32_t number, bool hexadecimal) const;
  std::string MakeUniqueName(const char* source) const;
  // The name in name; returns the next number to try.
  int32_t MakeUniqueDefaultName(int32_t number, std::string& name, bool hexadecimal) const;
  // Every glyph whose name a glyph before it in name order holds gets the first free suffix
  // (MakeUniqueName); 1 when one was renamed. probes: the names looked up.
  int32_t RenameDuplicateNames(int64_t* probes = nullptr);
  void NameGlyphsFromUnicodes(int32_t flags, const uint32_t* selection);
  int32_t SetGlyphNameAndUnicodes(int32_t index, const char* name, int32_t count, const int32_t* values,
                                  int32_t flags);
  GLYPH* GetGlyphByName(const char* name) const;
  GLYPH* FindGlyphByNameOrUnicode(const char* name, uint32_t code) const;
  int32_t AllGlyphsExist(const char* compositeName) const;
  int32_t FindGlyphForCode(int32_t code, const char* const* namesByCode) const;
  int32_t RefreshUnicodeFlags();
  // The glyph takes the first name the name table gives one of its values that no glyph
  // bears, else a free default name from base.
  void NameGlyphFromUnicodes(GLYPH* glyph, int32_t base);

  // Glyph classes (font_classes.cpp).
  int32_t ParseClass(GROWARRAY<int32_t>& members, const char* text) const;
  int32_t LinkClassesToGlyphs();
  static bool ClassKeyGlyphName(std::string& name, const char* text);
  static std::string ClassNameFromDefinition(const char* text);
  void UnpackMetricsAssistance(std::vector<CLASSMETRICS>& entries) const;
  void GetClassProperties(std::vector<CLASSKERNING>& entries) const;
  void PackKerningAssistance(const std::vector<CLASSKERNING>& entries);
  void PackMetricsAssistance(const std::vector<CLASSMETRICS>& entries);

  // Font-wide values (font_blend.cpp).
  void InitMasterInfo();
  void BlendMasterInfo(MASTERINFO& out, const MASTERWEIGHTS& weights) const;
  std::vector<MASTERINFO> InterpolateMasterInfo(int32_t count, const int32_t* pairs, double t) const;
  void ComputeFontBBox(int32_t master, bool windowsMetrics, bool scaleTo1000);
  void ComputeAdvanceStatistics(int32_t master);
  void ScaleToUnitsPerEm(int32_t unitsPerEm, int32_t glyphFlags);
  void DropTrueTypeHints();
  void ResetTrueTypeInfo();

  // TrueType information from the font's own values (font_tt_info.cpp).
  // Bottom zones from the first blue pair and the other blues, top zones from the further
  // blue pairs, all of master 0.
  void MakeZonesFromBlues();
  // Zone deltas of 8 or -8 at every ppem from 8 to 47 where rounding a zone's two edges
  // apart would change its height.
  void MakeZoneDeltas();
  // The thresholds of the native file's stem record, each stem's width taken from master
  // 0's stem snaps (0 past their count) and completed for the units per em.
  bool LoadStemThresholds(CODEDBUFFER& buffer);
  // Named instances: count, then per instance its name and its four coordinates x 10000.
  void SaveInstances(CODEDBUFFER& buffer) const;
  bool LoadInstances(CODEDBUFFER& buffer);
  int32_t GetFlag2030() const { return kerningChanged & 1; }
  void SetFlag2030(int32_t value) { kerningChanged = value & 1; }
  // The information's weight vector becomes the current instance's.
  void CopyInstanceWeights() { weights.Assign(&info.weights); }
  // Master i's private values (Type 1 zones and stems); null out of range.
  MASTERINFO* PrivateBlock(int32_t i) { return i >= 0 && i < kMasterCapacity ? &masterInfo[i] : nullptr; }

  // The Unicode map (font_unicode.cpp).
  void SetUnicodeGlyph(uint32_t code, int32_t glyph);
  void OnGlyphDeleted(int32_t deleted);
  // flags 1: keep existing values; 2: give private-use values.
  void SetUnicodesFromNames(int32_t flags, const uint32_t* selection);

  // The slot layout (font_slots.cpp).
  void BuildUnicodeSlots(int32_t first, int32_t last, const uint32_t* codes);
  void RebuildSlots();
  int32_t SlotGlyph(int32_t slot) const;
  int32_t GlyphSlot(int32_t glyph) const;
  GLYPH* GlyphAtSlot(int32_t slot) const;
  int32_t SlotOfGlyphPointer(const GLYPH* glyph) const;
  int32_t GlyphForCharCode(int32_t code) const;
  int32_t UnicodeOfGlyph(int32_t glyph) const;
  int32_t AverageAdvance(int32_t master, bool allSlots) const;
  int CompareGlyphOrder(const GLYPH* a, const GLYPH* b) const;
  int CompareGlyphsForSort(int32_t i, int32_t j, const GLYPH* a, const GLYPH* b, const int32_t* order) const;

  // Slot edits (font_slot_edits.cpp).
  void DropSlot(int32_t slot, int32_t flags);
  void RemoveGlyphFromSlots(int32_t deleted, int32_t flags);
  // flags 4: the glyph goes through the glyph order map; 0x80: the layout is left alone.
  void DeleteSlotGlyph(int32_t slot, int32_t flags);
  void DeleteSlotGlyphs(int32_t first, int32_t last, const uint32_t* selection);
  int32_t ApplyEncodingNames(const char* const* names, int32_t flags);
  int32_t ApplyEncodingUnicodes(const int32_t* values, int32_t flags);

  // Glyph order edits and merging (font_order.cpp).
  int32_t RemoveEmptyEntries();
  void SwapGlyphs(int32_t a, int32_t b);
  int32_t MoveGlyph(int32_t from, int32_t to, int32_t flags);
  int32_t InsertGlyph(int32_t index, GLYPH* glyph, int32_t flags, int32_t present);
  // flags: 1 no conflict tests, 2 colour marks, 4 keep ours, 8 the incoming glyph gives way,
  // 16 ours gives way, 32 replace ours.
  void MergeGlyphs(const FONT& other, int32_t flags);
  int32_t PreviousIndex(int32_t index) const;
  int32_t NextIndex(int32_t index) const;
  int32_t FindGlyphWithSameShape(const CONTOUR* contour, int32_t skip, int32_t* offsets) const;
  void DropGlyphCaches();

  // Moving, renaming and removing in slots (font_slot_moves.cpp).
  int32_t MoveSlot(int32_t from, int32_t to, int32_t flags);
  int32_t MoveSlotByCode(int32_t from, int32_t to, int32_t flags);
  int32_t RenameGlyph(int32_t glyph, const char* name);
  int32_t SetSlotName(int32_t glyph, const char* name, int32_t flags);
  void RemoveSlots(int32_t first, int32_t last, const uint32_t* mask, int32_t flags);
  void RemoveSlotsByCode(int32_t first, int32_t last, const uint32_t* mask, int32_t flags);
  int32_t ClearSlot(int32_t slot);
  int32_t ReleaseSlotCode(int32_t slot);
  // The name a slot shows; empty for none.
  std::string GetSlotName(int32_t slot) const;

  // Adding and placing glyphs (font_add.cpp). The font owns a glyph handed to these.
  int32_t AddGlyph(GLYPH* glyph, uint16_t flags);
  int32_t PlaceGlyph(int32_t slot, GLYPH* glyph, uint16_t flags, int32_t index);
  int32_t PlaceGlyphByCode(int32_t slot, GLYPH* glyph, uint16_t flags, int32_t index);
  void PlaceGlyphs(int32_t firstSlot, int32_t count, const std::function<GLYPH*(int32_t)>& supplier,
                   uint16_t flags);
  int32_t AddNewGlyph(const char* name, const int16_t* widths);
  int32_t AddHalfEmGlyph(const char* name);

  // Metrics records (font_metrics_apply.cpp). flags: 0x1 every width, 0x2 narrower only,
  // 0x4 wider only, 0x8 within the tolerance, 0x10 replace the kerning, 0x20 take its values,
  // 0x40 mark its pairs, 0x80 class kerning, 0x100 partial information, 0x200 all of it.
  int32_t ApplyMetrics(const FONTMETRICS* metrics, int32_t flags, double tolerance, int32_t master);
  // Moves the instance along the width axis so that the glyph's advance matches the width
  // of character entry of the metrics.
  void FitWidthAxis(MASTERWEIGHTS& instance, const GLYPH* glyph, const FONTMETRICS* metrics, int32_t entry) const;

  // Measured metrics and zones (font_zones.cpp). flags 1 ascender, 2 descender, 4 x-height,
  // 8 cap height.
  void MeasureVerticalMetrics(int32_t master, int32_t flags);
  void BuildAlignmentZones();

  // Stems and font-wide hinting (font_stems.cpp).
  void BuildStemSnaps(int32_t master, int32_t maxH, int32_t maxV);
  int32_t FindHorizontalStem(int32_t width) const;
  int32_t FindVerticalStem(int32_t width) const;
  void HarmonizeStemThresholds();
  void AutoHintGlyphs(int32_t master);
  // list: count first, then glyph indices; null: every glyph.
  int32_t HasVisualHinting(const int32_t* list) const;

  // PANOSE (font_panose.cpp).
  void ComputePanose();
  int32_t IsMonospaced() const;

  // Kerning maintenance (font_kerning.cpp).
  int32_t CountKerningReferences(int32_t glyph) const;
  int32_t HasKerning() const;
  int32_t CountKerning(int32_t master) const;
  void ClearAllKerning();
  void ClearKerningMaster(int32_t master);
  // A negative master examines all.
  void RemoveSmallKerning(int32_t threshold, int32_t master);
  void LimitKerning(int32_t maxPairs, int32_t master);

  // Class kerning (font_class_kerning.cpp). Flag bytes: 1 left member, 2 right member, 4 left
  // key, 8 right key; one byte per glyph, none without classes or kerning assistance.
  std::vector<uint8_t> GetClassKerningFlags(const std::vector<CLASSKERNING>* entries) const;
  // flags bit 0: a member pair goes only when it equals the key's in every master.
  void PruneClassKerning(int32_t flags);
  // flags 0x02: only pairs of selected glyphs (codes, or names sorted in byte order); 0x10:
  // only the maxPairs largest. Values are master 0's.
  void ExpandClassKerning(GROWARRAY<KERNPAIR>& out, int32_t flags, int32_t maxPairs, const int32_t* codes,
                          int32_t codeCount, const char* const* names, int32_t nameCount) const;
  void FindClassesOfGlyph(GROWARRAY<int32_t>& out, int32_t glyph, GROWARRAY<int32_t>* outMember, char prefix) const;

  // Design axes and master order (font_axes.cpp).
  int32_t AddAxis(const char* name);
  int32_t RemoveAxis(int32_t axis, double position);
  // perm[new master] = old master.
  void ReorderMasters(const int32_t* perm);

  // Glyphs from recipes (font_recipes.cpp); flags bit 1: ligature parts as components. The
  // caller owns the glyph.
  GLYPH* BuildGlyphFromRecipe(const char* recipe, const char* newName, int32_t rightToLeft, int32_t flags);
  // Glyphs built from the names that classes name and the font lacks, marked as such (the
  // marks of an earlier call go).
  void AddMissingGlyphs(const std::vector<std::string>& names);
  static constexpr uint16_t kMissingMemberMark = 245;

  // Glyph strings from text (glyph_text.cpp); marker < 0: '@' is an ordinary character.
  static int32_t ParseGlyphText(int32_t* out, int32_t capacity, const char* text, const FONT* font,
                                int32_t* positions, int32_t marker);
  static int32_t ParseGlyphTextW(int32_t* out, int32_t capacity, const uint16_t* text, const FONT* font,
                                 int32_t* positions, int32_t marker, int32_t flags);

  // Class and assistance texts (font_class_texts.cpp). missing is asked about glyph names
  // that classes name but the font lacks: 1 builds them, 6 drops them from the classes.
  using MISSINGNAMES = std::function<int32_t(const std::vector<std::string>&)>;
  int32_t WriteClasses(std::ostream& out) const;
  int32_t ReadClasses(const char* text, const MISSINGNAMES& missing);
  int32_t ReadKerningAssistance(const char* text);
  int32_t ReadMetricsAssistance(const char* text);
  int32_t ReadClassLines(const char* text);
  int32_t WriteClassFeatures(std::ostream& out) const;

  // Classes and outlines from another font (font_merge.cpp). flags 0x1000 all classes and
  // blocks; else 4 '.', 2 '_' and 1 other classes.
  void MergeClasses(const FONT& other, uint32_t flags, const MISSINGNAMES& missing);
  // weights null: the masters correspond; flags bit 0: every glyph, missing ones created.
  void CopyOutlinesFrom(const FONT* other, const MASTERWEIGHTS* instance, uint32_t flags, const uint32_t* slotMask);

  // A single-master instance font (font_instance.cpp); *target null makes a new font.
  int32_t BuildInstance(std::unique_ptr<FONT>& target, const MASTERWEIGHTS& instance, int32_t withGlyphs,
                        const char* instanceName) const;

  // First glyphs and completion (font_complete.cpp). flags: 0x80 leave glyph 0, 0x40 null,
  // return and space at 1 to 3, 0x08 make a space, 0x01 zones, 0x02 vertical metrics, 0x04
  // hint unhinted glyphs, 0x10 advance statistics, 0x20 font box. Returns the master count.
  int32_t CompleteFont(uint8_t flags);
  // After an import (font_import.cpp): unnamed glyphs and glyphs named "null" are named "_"
  // and their index, the font gets an encoding when it has none and its code map is rebuilt.
  void FinishImport();
  // The per-glyph tables that follow the glyphs' names and values: Unicode flags, name index.
  void UpdateGlyphTables();

  const MASTERINFO* MasterInfoAt(int32_t master) const {
    return master >= 0 && master < kMasterCapacity ? &masterInfo[master] : nullptr;
  }

  // Internal upkeep shared by the operations above.
  // The Unicode slot modes with a built layout and a map.
  bool MapsUnicodes() const;
  // Keeps a built layout in step with an old-to-new glyph map (-1: deleted).
  void RemapLayout(const int32_t* map, int32_t oldCount);
  // Gives a glyph's codes to the map and makes sure a slot shows it (Unicode slot modes).
  void ShowGlyphCodes(int32_t glyph);
  // A slot for a glyph that has none, in any mode.
  void AddGlyphToLayout(int32_t glyph);
  // Deletes one glyph with the layout, the map and the client kept in step; returns the new
  // index of the tracked glyph.
  int32_t DeleteGlyphWithRemap(int32_t glyph, int32_t tracked);
  int32_t IndexOfGlyph(const GLYPH* glyph) const;
  // Renames a glyph that may or may not stand in the font.
  void NameGlyph(GLYPH* glyph, const char* name);
  void RenameGlyphPointer(GLYPH* glyph, int32_t index, const char* name);
  void NotifyComponentUsers(int32_t glyph);
  void DropFromGlyphIndexList(int32_t glyph);
  // Points the map at a glyph that holds the code, or at none, unless the glyph it names
  // still holds it.
  void RefreshCode(int32_t code);
  // The glyph's values go, and the map follows.
  void ClearGlyphUnicodes(int32_t glyph);
  std::string NameFromUnicodes(const GLYPH* glyph, int32_t base) const;
  static void ScaleGlyph(GLYPH* glyph, double factor, int32_t flags);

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
  mutable std::unique_ptr<GLYPHNAMEINDEX> nameIndex;  // a cache: null until a search needs it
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
  // Tells fonts apart within the running program (glyph packs carry it).
  const uint32_t serial;
};

// Tells the client, when the scope ends, of every glyph that changed its index in between
// (old index, new index or -1). Does nothing when a glyph order map was held at its start: the
// map's holder tells the client then.
class GLYPHDELETIONS;

class GLYPHMOVES {
public:
  explicit GLYPHMOVES(FONT& font);
  ~GLYPHMOVES();
  GLYPHMOVES(const GLYPHMOVES&) = delete;
  GLYPHMOVES& operator=(const GLYPHMOVES&) = delete;

private:
  FONT& font_;
  bool active_;
  std::vector<const GLYPH*> before_;
};

// Deletes glyphs one at a time with the slot layout and the Unicode map kept in step. The
// client hears of every index change once, when the deletions end, through a glyph order map;
// a map that was held before is left to its holder.
class GLYPHDELETIONS {
public:
  explicit GLYPHDELETIONS(FONT& font);
  ~GLYPHDELETIONS();
  GLYPHDELETIONS(const GLYPHDELETIONS&) = delete;
  GLYPHDELETIONS& operator=(const GLYPHDELETIONS&) = delete;

  // Deletes the glyph now at the index; returns the tracked index as it is afterwards (-1 when
  // it was the deleted one).
  int32_t Delete(int32_t glyph, int32_t tracked);
  // A glyph about to join the font keeps its references in step with the deletions.
  void Follow(GLYPH* outsider) { outsider_ = outsider; }

private:
  FONT& font_;
  bool own_;
  GLYPH* outsider_ = nullptr;
};

// The member of a class text whose name equals the glyph name, or null; the class name too
// when asked.
const char* FindClassMember(const char* glyphName, const char* text, std::string* className);

// The hinting parameters of the font's parameter record, else the engine preferences'.
struct AUTOHINTPARAMS;
AUTOHINTPARAMS FontAutoHintParams(const FONT& font);

// FONT objects alive.
int32_t LiveFontCount();
void ResetLiveFontCount();

// Mode 0: the saved encoding's names; any other mode: the names the glyph-name table gives
// the default code page's codes, placeholders elsewhere.
void FillEncodingFromCodePage(int32_t mode, ENCODING* encoding, const ENCODING* saved);
