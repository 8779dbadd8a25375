// The metrics of a Type 1 font as its metrics files (AFM, PFM, INF) carry them: font
// information, one instance's font-wide values and box, and per character its advance, box,
// name and kerning pairs, with the encoding that names the codes. Filled from a FONT for one
// instance, read by the metrics-file writers, built by the AFM reader and applied to a font.
//
//   FONTMETRICS metrics(&font, nullptr, 0);    // the font's current instance, in 1000 units
//   FONTMETRICS::Compare(font, 0) ...          // see METRICSCOMPARISON
#pragma once

#include "engine/core/grow_array.h"
#include "outlinefont/tables/encoding.h"
#include "outlinefont/records/font_info.h"
#include "outlinefont/records/master_info.h"

#include <cstdint>
#include <istream>

class FONT;
struct MASTERWEIGHTS;

struct KEYVALUE {
  int32_t key;
  int32_t value;
};

// Unsorted (key, value) pairs: new keys are appended.
class KEYVALUELIST : public GROWARRAY<KEYVALUE> {
public:
  KEYVALUELIST() : GROWARRAY<KEYVALUE>(1, 1) {}

  int32_t Find(int32_t key) const;
  // The value of the key, 0 when it is absent.
  int32_t Get(int32_t key) const;
  // A value of 0 removes the key (or adds nothing).
  void Set(int32_t key, int32_t value);
};

// One character's metrics.
struct POINTGROUP {
  SHORTRECT bounds;
  int32_t width;
  char* name;  // owned
  KEYVALUELIST kerning;  // (right character index, value)

  POINTGROUP() { Init(); }
  ~POINTGROUP();
  POINTGROUP(const POINTGROUP&) = delete;
  POINTGROUP& operator=(const POINTGROUP&) = delete;

  // The empty box, width 0, no name, no kerning storage; frees nothing.
  void Init();
  // Frees the name and the kerning storage, then the values of Init.
  void Reset();
  bool HasEmptyBox() const { return bounds.xMax < bounds.xMin || bounds.yMax < bounds.yMin; }
};

// How well a metrics record fits a font (FONTMETRICS::CompareWithFont).
struct METRICSCOMPARISON {
  int32_t characterCount = 0;
  int32_t matchedCount = 0;
  double similarity = 0;
  int32_t averageDifference = 0;
  int32_t widerCount = 0;
  int32_t narrowerCount = 0;
  int32_t equalCount = 0;
  int32_t kerningPairCount = 0;
  int32_t missingKerningCount = 0;
};

class FONTMETRICS {
public:
  // Empty metrics in 1000 units with encoding 1 of the encoding list.
  FONTMETRICS();
  // Fills from the glyphs of the list (glyphList[0] = n, then n indices) for the weights.
  FONTMETRICS(FONT* font, const MASTERWEIGHTS* weights, const int32_t* glyphList);
  FONTMETRICS(FONT* font, const MASTERWEIGHTS* weights, int32_t makeInstanceNames);
  ~FONTMETRICS();
  FONTMETRICS(const FONTMETRICS&) = delete;
  FONTMETRICS& operator=(const FONTMETRICS&) = delete;

  // Appends the font's characters for the weights (null: the font's own); a null glyph list
  // takes every glyph with kerning, a list the glyphs it names without kerning.
  void Fill(FONT* font, const MASTERWEIGHTS* weights, int32_t makeInstanceNames, const int32_t* glyphList);
  // The first character of the name (case-sensitive), or -1.
  int32_t FindCharMetrics(const char* name) const;
  bool FindCharMetrics(const char* name, int32_t* index) const {
    *index = FindCharMetrics(name);
    return *index >= 0;
  }
  // The order the writers list characters in: encoded ones by slot, then the others by
  // name, then ".notdef" and unnamed ones.
  int CompareCharMetrics(int32_t a, int32_t b) const;
  void CompareWithFont(const FONT& font, int32_t master, METRICSCOMPARISON& result) const;

  int32_t CharacterCount() const { return characters.Count(); }
  POINTGROUP* Character(int32_t i) const {
    return i >= 0 && i < characters.Count() ? characters.Data()[i] : nullptr;
  }
  // Appends an empty character (owned by the record); returns its index.
  int32_t AddCharacter(const char* name, int32_t width);
  // Destroys the character at i; the entry stays (null).
  void FreeCharacter(int32_t i);

  FONTINFO info;
  MASTERINFO master;
  GROWARRAY<POINTGROUP*> characters{1, 1};
  ENCODING encoding;
  int32_t encodingId = 1;
  int32_t encodingSize = 256;
  char* defaultGlyph = nullptr;  // owned

private:
  void LoadEncoding(int32_t id);
};

// One line of the stream into the buffer (room for max + 1 bytes): CR and LF end it and are
// not stored, bytes up to 32 (and 0x80 and above) are skipped at its start.
std::istream& ReadTrimmedLine(std::istream& in, char* buffer, int32_t max);
