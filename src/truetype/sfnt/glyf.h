// The 'glyf' table as one TTGLYPH per glyph: its place in the table (from 'loca'), its
// metrics (from 'hmtx' and 'vmtx'), its name, bounding box and outline (contours of points,
// or components), loaded lazily when the font asks for it.
#pragma once

#include "truetype/sfnt/tt_object.h"

#include <cstdint>
#include <string>
#include <vector>

// A glyph's name: a standard name index, or -1 with the name as text.
struct TTGlyphName {
  int16_t standardIndex = -1;
  std::string text;

  void SetName(const std::string& name) {
    standardIndex = -1;
    text = name;
  }
};

// Point flags of the glyph format.
enum : int32_t {
  kPtOnCurve = 0x01, kPtXShort = 0x02, kPtYShort = 0x04, kPtRepeat = 0x08,
  kPtXSame = 0x10, kPtYSame = 0x20, kPtOverlap = 0x40
};

// Component flags of the glyph format.
enum : int32_t {
  kArg1And2AreWords = 0x0001, kArgsAreXYValues = 0x0002, kRoundXYToGrid = 0x0004,
  kWeHaveAScale = 0x0008, kMoreComponents = 0x0020, kWeHaveAnXAndYScale = 0x0040,
  kWeHaveATwoByTwo = 0x0080, kWeHaveInstructions = 0x0100, kUseMyMetrics = 0x0200,
  kAnyScale = kWeHaveAScale | kWeHaveAnXAndYScale | kWeHaveATwoByTwo
};

struct TTPOINT {
  int32_t flags = 0;  // low byte: the point's flag byte
  int16_t x = 0;
  int16_t y = 0;
};

struct TTCOMPONENT {
  int32_t flags = 0;
  uint16_t glyphIndex = 0;
  int16_t arg1 = 0;
  int16_t arg2 = 0;
  int16_t scale = 0x4000;
  // x' = x * xscale + y * scale10, y' = x * scale01 + y * yscale (F2Dot14)
  int16_t xscale = 0x4000;
  int16_t scale10 = 0;
  int16_t scale01 = 0;
  int16_t yscale = 0x4000;
};

// Where a component of a composite lands.
struct TTPLACEMENT {
  TTPOINT offset;
  int16_t xscale = 0x4000;
  int16_t yscale = 0x4000;
  uint16_t glyphIndex = 0;
};

struct TTMATRIX {
  int16_t a = 0x4000, b = 0, c = 0, d = 0x4000;
  void Reset() { *this = TTMATRIX{}; }
  // (d * a >> 14) - (b * c >> 14), as 16 bits
  int16_t Determinant() const;
};

int16_t MulF2Dot14(int16_t a, int16_t b);

// The em that scaled glyph points are given in (1000 at start).
int16_t TTTargetEm();
void SetTTTargetEm(int16_t em);
void ResetTTTargetEm();

// What a glyph's outline holds with its components followed: a composite's points, contours
// and instruction bytes are those of its components' glyphs summed (its own instructions
// added), its depth one more than theirs; another glyph's are its own, depth 0. Sums stop at
// INT32_MAX.
struct TTGLYPHFIGURES {
  int32_t depth = 0;
  int32_t points = 0;
  int32_t contours = 0;
  int32_t instructions = 0;
  int32_t components = 0;  // the glyph's own component records
};

class glyfTABLE;

class TTGLYPH : public TTStreamed {
public:
  TTGLYPH();
  TTGLYPH(int32_t kind, int16_t xMin, int16_t yMin, int16_t xMax, int16_t yMax);
  ~TTGLYPH() override = default;

  const char* GetTypeName() const override { return "type_TTGLYPH"; }
  TTObject* Clone() const override;
  void CopyFrom(const TTObject& source) override;
  void Update() override;

  void SetName(const std::string& text);
  const TTGlyphName& GetName() const { return name; }
  // Reads the outline from the font when it is not in memory; the glyph's error.
  int32_t LoadOutline(bool onlyIfNotEmpty = false);
  void FreeOutline();
  bool HasOutline() const { return loaded || kept; }
  void ComputeBounds();

  int32_t GetKind() const { return kind; }
  void SetKind(int32_t k) {
    if (k >= 0 && k <= 2) kind = k;
  }
  uint16_t GetInstructionLength() const { return static_cast<uint16_t>(instructions.size()); }
  int16_t GetNumPoints() const { return static_cast<int16_t>(points.size()); }
  int16_t GetNumberOfContours() const { return numberOfContours; }
  uint16_t GetComponentCount() const { return static_cast<uint16_t>(components.size()); }
  const TTCOMPONENT* GetComponentRecord(int32_t i) const {
    return i >= 0 && static_cast<size_t>(i) < components.size() ? &components[i] : nullptr;
  }

  // Outline operations.
  // The whole outline, composites flattened. A component that names the glyph itself, one
  // already being flattened, or one past the glyph count is skipped.
  int32_t GetOutline(std::vector<TTPOINT>& outPoints, std::vector<uint16_t>& outEnds);
  void Decompose();
  // 1 with one placement per component when every component is a simple glyph placed
  // without rotation or skew; else 0.
  int32_t GetComponentPlacements(std::vector<TTPLACEMENT>& out);
  void InsertPoint(int32_t index, const TTPOINT& point);
  void DeletePoint(int32_t index);
  int32_t AddContour(const TTPOINT* pts, int32_t count);
  void InsertContourPoints(const TTPOINT* pts, int32_t count, int32_t contour);
  void DeleteContour(int32_t contour);
  // Fills component index (the count appends one) and derives its flags.
  void SetComponent(int32_t index, uint16_t glyphIndex, int16_t arg1, int16_t arg2, bool argsAreXY,
                    bool roundXYToGrid, bool useMyMetrics, int16_t xscale, int16_t yscale,
                    int16_t scale10, int16_t scale01);
  // Booleans come back as -1 (true) or 0; false when there is no such component.
  bool GetComponent(int32_t index, uint16_t& glyphIndex, int16_t& arg1, int16_t& arg2, int32_t& argsAreXY,
                    int32_t& roundXYToGrid, int32_t& useMyMetrics, int16_t& xscale, int16_t& yscale,
                    int16_t& scale10, int16_t& scale01) const;
  int16_t ScaleValue(int16_t v) const;
  int32_t GetScaledPoints(TTPOINT* out, int32_t capacity) const;

  glyfTABLE* GetTable() const;

  int32_t kept = 1;
  int32_t loaded = 0;
  // The box was read with the outline, which has not been edited since. Writing keeps it:
  // renderers place a glyph by xMin - lsb, and some fonts store boxes a unit off their
  // points, so recomputing them would move those glyphs.
  int32_t boxAsRead = 0;
  int32_t kind = 0;
  int32_t offset = 0;
  int32_t length = 0;
  // Where the outline lies in the read file's glyf table; writing moves offset and length
  // only, so a glyph read lazily still loads after the font was written.
  int32_t readOffset = 0;
  int32_t readLength = 0;
  int16_t index = 0;
  TTGlyphName name;
  int16_t unitsPerEm = 2048;
  int16_t advanceWidth = 0;
  int16_t leftSideBearing = 0;
  int16_t advanceHeight = 0;
  int16_t topSideBearing = 0;
  uint16_t yPels = 1;
  int16_t xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  int16_t numberOfContours = 0;
  std::vector<uint16_t> endPtsOfContours;
  std::vector<TTPOINT> points;
  std::vector<uint8_t> instructions;
  std::vector<TTCOMPONENT> components;

protected:
  int32_t DoRead() override;
  int32_t DoWrite() override;

private:
  friend class glyfTABLE;
  int32_t Parse(const uint8_t* bytes, size_t size);
  void Serialise(std::vector<uint8_t>& out);
  // Whether every step from one point to the next fits the 16-bit delta of the format.
  bool StepsFitWords() const;
  void MarkEdited();
};

class glyfTABLE : public TTF_TABLE {
public:
  glyfTABLE(TTF* owner, uint32_t length, uint32_t checksum, uint32_t offset);

  const char* GetTypeName() const override { return "type_glyfTABLE"; }
  TTObject* Clone() const override;
  void CopyFrom(const TTObject& source) override;

  int32_t GetGlyphCount() const { return GetChildCount(); }
  TTGLYPH* GetGlyph(int32_t i) const { return static_cast<TTGLYPH*>(GetChild(i)); }
  // Replaces the glyphs by count new default ones; false (error 1) when out of memory.
  bool SetGlyphCount(int32_t count);
  void AddGlyph(TTGLYPH* glyph);
  TTGLYPH* NewGlyph(int32_t kind, int16_t xMin, int16_t yMin, int16_t xMax, int16_t yMax);
  // Replaces (and deletes) the glyph at an existing index.
  void SetGlyph(TTGLYPH* glyph, int32_t i);
  void RemoveGlyphs(int32_t first, int32_t end);

  // Every glyph's profile figures, out[i] for glyph i, each glyph's taken once from those of
  // its components' glyphs. A component past the glyph count, or one whose glyph is still
  // being summed (a cycle), is left out. Outlines not in memory are loaded and released.
  void GetGlyphFigures(std::vector<TTGLYPHFIGURES>& out);
  // Glyphs and component records the last GetGlyphFigures visited.
  int64_t LastFigureSteps() const { return figureSteps_; }

protected:
  int32_t DoRead() override;
  int32_t DoWrite() override;

private:
  int64_t figureSteps_ = 0;
};
