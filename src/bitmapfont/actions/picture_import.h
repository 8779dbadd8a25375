// Bringing glyphs into a font from outside: CImportAction collects all incoming glyphs, merges
// those that stand for an existing glyph (same Unicode value or name) into it, and appends the
// rest. CPictureImport makes the incoming glyphs from the separated cells of an image (Place
// Into Font): bitmap, advance, outline part, name, Unicode value and side bearings per cell.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "bitmapfont/model/cell_record.h"
#include "bitmapfont/actions/font_action.h"
#include "foundation/tarray.h"

class COutlineContour;
struct SImageImportOptions;

// Progress title "Import".
inline constexpr int32_t kImportTitle = 50170;

class CImportAction : public CFontAction {
public:
  CImportAction(int32_t kind, CBmpFont* font, int32_t titleId);
  ~CImportAction() override;  // deletes the glyphs still incoming

  void Run() override;
  bool AskTarget() override;
  bool Prepare() override;
  void Loop() override {}
  CBmpFont* GetResult() override;
  void BeforeLoopHook() override {}
  void AfterLoopHook() override {}

  // The import without the parameter question; returns GetResult.
  virtual CBmpFont* ExecuteImport();
  // Incoming glyphs bring only their outlines.
  virtual bool OutlinesOnly() { return false; }
  // With OutlinesOnly: the existing glyph's bitmap is cleared before the merge.
  virtual bool ClearTargetFirst() { return false; }
  // No merge: glyphs that match an existing one are renamed and added.
  virtual bool KeepAllAsNew() { return true; }
  virtual bool CollectGlyphs();
  virtual bool AddRemainingGlyphs();
  virtual bool MergeIntoExisting();
  // One new glyph per call; none at the end.
  virtual CGlyph* NextImportedGlyph() { return nullptr; }
  // The existing glyph the incoming one stands for (Unicode value first, then name); -1.
  virtual int32_t FindExistingGlyph(CGlyph* glyph);
  virtual void AddGlyph(CGlyph* glyph);

  CPixMap& Work() { return work_; }
  int32_t ItemNumber() const { return itemNumber_; }
  bool KeepCopies() const { return keepCopies_ != 0; }

protected:
  void PrepareImport();
  // Steps 3 to 8 of the run.
  CBmpFont* ImportSteps();

  CPixMap work_;
  int16_t glyphBox_[4] = {};  // width, height, x, y of the font's bitmaps
  int32_t keepCopies_ = 0;
  int32_t itemNumber_ = 0;
  TArray<CGlyph*> incoming_;
};

// A name not in names made from name: abc gives abc.001 (abc.002 when that is taken) and
// abc.007 gives abc.008; at most 255 characters, the base cut so that the number fits.
std::string UniqueGlyphName(const std::string& name, const std::set<std::string>& names);

// The Unicode value of the cell at the ordinal when the cells are numbered from start. The
// numbering steps over U+007F..U+009F: control characters, which no glyph may stand for.
int64_t NumberedUnicode(int32_t start, int32_t ordinal);

class CPictureImport : public CImportAction {
public:
  // viewState and viewValue are the image view's and are kept, not read. The outline is the
  // image's (y downwards), at outlineResolution pixels to its em.
  CPictureImport(int32_t kind, CBmpFont* font, const SCellRecord* cells, int32_t cellCount,
                 const int32_t viewState[3], int32_t viewValue, const CPixMap* image,
                 const COutlineContour* outline, int32_t outlineResolution);

  bool AskParameters() override { return image_ != nullptr; }
  bool AskTarget() override;
  bool Prepare() override;
  bool KeepAllAsNew() override { return false; }
  CGlyph* NextImportedGlyph() override;

  int32_t NameRangeIndex() const { return nameRange_; }

private:
  const SImageImportOptions& Options() const;

  const CPixMap* image_;
  const COutlineContour* outline_;
  int32_t outlineResolution_;
  const SCellRecord* cells_;
  int32_t cellCount_;
  int32_t viewState_[3];
  int32_t viewValue_;
  int32_t nameRange_ = -1;
};
