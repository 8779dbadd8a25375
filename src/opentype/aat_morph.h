// The AAT glyph metamorphosis tables 'morx' and 'mort': read into chains, feature entries and
// subtables, and played out as events (single substitutions of noncontextual subtables,
// ligatures found by walking ligature state machines) through one process-wide set of hooks.
// A noncontextual subtable can be compiled back.
//
//   CMORPH morph(font, isMorx);              // installs the default (printing) hooks
//   MorphHooks().user = me; MorphHooks().OnLigature = MyLigature;   // then one's own
//   if (morph.Read(bytes, size, isMorx, flags) == 0) morph.Process();
#pragma once

#include "foundation/array.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

class FONT;

struct MORPH_HOOKS {
  void* user;
  void (*OnSubstitution)(uint16_t glyph, uint16_t substitute, void* user);
  // components end with 0.
  void (*OnLigature)(const uint16_t* components, uint16_t ligature, void* user);
  // marks: one byte per component, nonzero for those the ligature consumed.
  void (*OnMarkedLigature)(const uint16_t* components, const char* marks, uint16_t ligature, void* user);
  // Nonzero skips the subtable.
  int32_t (*OnFeatureBegin)(uint16_t type, uint16_t setting, uint32_t coverage, int32_t rightToLeft, void* user);
  void (*OnFeatureEnd)(void* user);
  uint32_t morphFlags;  // 0x20000: marked ligatures are not reported
};

// The one set every morph reader reports to.
MORPH_HOOKS& MorphHooks();
// The printing hooks, reporting to user.
void ResetMorphHooks(void* user);
// Where the printing hooks write; null: standard output.
void SetMorphDumpFile(FILE* file);

// Feature type and setting to an OpenType tag.
struct AatFeatureMap {
  uint16_t featureType;
  uint16_t featureSetting;
  char tag[5];
  uint8_t numbered;  // the tag's last two characters are a counter
  uint8_t counterIndex;

  static const AatFeatureMap* Entries();
  static int32_t Count();
  static const char* FindTag(uint16_t type, uint16_t setting);
  static int32_t FindIndex(uint16_t type, uint16_t setting);
  static bool FindSetting(const char* tag, uint16_t* type, uint16_t* setting);
};

struct stPair {
  uint16_t glyph;
  uint16_t substitute;
};

struct stLigature {
  uint16_t componentCount;
  std::unique_ptr<uint16_t[]> components;
  uint16_t ligature;
};

class CMORPH;

class CMORPH_CHAIN_FEATURE {
public:
  explicit CMORPH_CHAIN_FEATURE(FONT* font) : font(font) {}
  virtual ~CMORPH_CHAIN_FEATURE() = default;
  // 12, or -1 when fewer bytes are given.
  int32_t Read(const uint8_t* data, int64_t size);
  void Dump(FILE* out, int32_t index) const;

  uint16_t featureType = 0;
  uint16_t featureSetting = 0;
  uint32_t enableFlags = 0;
  uint32_t disableFlags = 0;
  FONT* font;
};

using MORPH_LOOKUP_CALLBACK = void (*)(uint16_t glyph, uint16_t value, void* user);

class CMORPH_CHAIN_SUBTABLE {
public:
  CMORPH_CHAIN_SUBTABLE(FONT* font, uint8_t isMorx) : font(font), isMorx(isMorx) {}
  virtual ~CMORPH_CHAIN_SUBTABLE();
  CMORPH_CHAIN_SUBTABLE(const CMORPH_CHAIN_SUBTABLE&) = delete;
  CMORPH_CHAIN_SUBTABLE& operator=(const CMORPH_CHAIN_SUBTABLE&) = delete;

  // The subtable's length, or -1.
  virtual int32_t Read(const uint8_t* data, int64_t size);
  virtual bool HasContent() const;
  // The size of the compiled image (then in data), 0 when it cannot be compiled.
  virtual int32_t Compile();
  virtual int32_t Process();
  uint32_t GetSubFeatureFlags() const { return subFeatureFlags; }
  uint32_t GetCoverage() const { return coverage; }
  // In the 'morx' layout.
  void SetCoverage(uint32_t value);
  void AddPair(uint16_t glyph, uint16_t substitute);
  void AddLigature(const uint16_t* components, uint16_t ligature);
  const uint8_t* GetData() const { return data.data(); }
  int32_t DataSize() const { return static_cast<int32_t>(data.size()); }
  int32_t Type() const { return isMorx ? static_cast<int32_t>(coverage & 0xFF) : static_cast<int32_t>(coverage & 0xF); }
  // Reports each (glyph, value) of the AAT lookup table at offset of data (of the body by
  // default); no more than a font can hold.
  int32_t WalkLookup(uint32_t offset, MORPH_LOOKUP_CALLBACK callback, void* user) const;
  virtual int32_t WalkLigatures() = 0;
  int32_t CompileLigatures() { return 0; }
  // A format 6 lookup of the pairs, sorted by glyph; empty when memory runs out.
  std::vector<uint8_t> CompileLookup() const;

  uint32_t subFeatureFlags = 0;
  uint32_t coverage = 0;       // 'morx' layout
  uint32_t rawCoverage = 0;    // as the form stores it
  FONT* font;
  ARRAY<stPair*> pairs{0, 10};        // owned
  ARRAY<stLigature*> ligatures{0, 10};  // owned
  uint8_t isMorx;
  std::vector<uint8_t> data;  // the body as read; after Compile the compiled subtable
  // Ligatures the last walk found; the walk stops after this many steps.
  static constexpr int64_t kMaxWalkSteps = 1 << 20;
  int64_t walkSteps = 0;
};

class CMORX_CHAIN_SUBTABLE : public CMORPH_CHAIN_SUBTABLE {
public:
  explicit CMORX_CHAIN_SUBTABLE(FONT* font) : CMORPH_CHAIN_SUBTABLE(font, 1) {}
  int32_t WalkLigatures() override;
};

class CMORT_CHAIN_SUBTABLE : public CMORPH_CHAIN_SUBTABLE {
public:
  explicit CMORT_CHAIN_SUBTABLE(FONT* font) : CMORPH_CHAIN_SUBTABLE(font, 0) {}
  int32_t WalkLigatures() override;
};

class CMORPH_CHAIN {
public:
  CMORPH_CHAIN(FONT* font, uint8_t isMorx) : font(font), isMorx(isMorx) {}
  virtual ~CMORPH_CHAIN();
  CMORPH_CHAIN(const CMORPH_CHAIN&) = delete;
  CMORPH_CHAIN& operator=(const CMORPH_CHAIN&) = delete;

  // chainLength, or -1.
  int32_t Read(const uint8_t* data, int64_t size, uint8_t isMorx);
  void Process();
  int32_t Compile();
  bool HasContent() const;
  void AddFeature(CMORPH_CHAIN_FEATURE* feature) { features.Append(feature); }
  void AddSubtable(CMORPH_CHAIN_SUBTABLE* subtable) { subtables.Append(subtable); }
  const uint8_t* GetData() const { return image.data(); }

  uint32_t defaultFlags = 0;
  uint32_t chainLength = 0;
  uint32_t featureCount = 0;
  uint32_t subtableCount = 0;
  ARRAY<CMORPH_CHAIN_FEATURE*> features{0, 10};     // owned
  ARRAY<CMORPH_CHAIN_SUBTABLE*> subtables{0, 10};  // owned
  FONT* font;
  std::vector<uint8_t> image;
  uint8_t isMorx;
};

class CMORPH {
public:
  CMORPH(FONT* font, uint8_t isMorx);
  virtual ~CMORPH();
  CMORPH(const CMORPH&) = delete;
  CMORPH& operator=(const CMORPH&) = delete;

  int32_t Read(const uint8_t* data, int64_t size, uint8_t isMorx, uint32_t flags);
  void Process();
  // The image's size (0 on failure); the image is then GetData().
  int32_t Compile();
  bool HasContent() const;
  void AddChain(CMORPH_CHAIN* chain) { chains.Append(chain); }
  const uint8_t* GetData() const { return image.data(); }

  uint32_t version = 0;
  uint32_t chainCount = 0;
  ARRAY<CMORPH_CHAIN*> chains{0, 10};  // owned
  FONT* font;
  std::vector<uint8_t> image;
  uint8_t isMorx;
};

// The glyph's name for the dump: "???NO FONT???" or "???ORPHAN???" when there is none.
const char* MorphGlyphName(const CMORPH* morph, int32_t glyph);
const char* MorphGlyphName(const FONT* font, int32_t glyph);
// True when the newest state (index n) closes a repetition of the walk.
bool MorphIsCycle(const uint16_t* states, int32_t n);
