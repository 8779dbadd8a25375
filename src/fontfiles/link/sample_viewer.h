// A sample text of an outline editor's font, fetched once and drawn at a list of pixel sizes:
// one line a size, at most 24 pixels high, with a "%dpt" label under the lines it shrank.
//
//   CKorvaneSampleViewer viewer;
//   viewer.Init(text, length, fontIndex, grey);
//   viewer.Draw(dc, rect, sizes, count);
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/array.h"
#include "outlineview/outline_contour.h"

class CDrawDC;
class CRasterizer;
namespace plat {
struct Rect;
}

class CKorvaneSampleViewer {
public:
  // Where Draw puts a line: its drawn size, its top and baseline, and whether a label follows.
  struct Line {
    int32_t size;
    int32_t top;
    int32_t baseline;
    bool label;
  };

  CKorvaneSampleViewer();
  virtual ~CKorvaneSampleViewer();
  CKorvaneSampleViewer(const CKorvaneSampleViewer&) = delete;
  CKorvaneSampleViewer& operator=(const CKorvaneSampleViewer&) = delete;

  // The text is the caller's and must outlive the viewer. A failed fetch beeps; the viewer
  // keeps what came.
  void Init(const uint16_t* text, int32_t length, int32_t fontIndex, bool grey);
  // 1 before Init, 0 for an empty text, else the number of sizes.
  int32_t Draw(CDrawDC& dc, const plat::Rect& rect, const int32_t* sizes, int32_t n);
  // The lines Draw would draw, from the top `top`; labels `labelHeight` high.
  std::vector<Line> Layout(int32_t top, const int32_t* sizes, int32_t n, int32_t labelHeight) const;
  // Widest line and total height without labels or the 24-pixel cap.
  void Measure(const int32_t* sizes, int32_t n, int32_t& width, int32_t& height) const;

  int32_t DistinctCount() const { return distinct_; }
  const std::vector<int32_t>& Slots() const { return slots_; }
  int32_t UnitsPerEm() const { return unitsPerEm_; }
  int32_t Ascender() const { return ascender_; }
  int32_t Descent() const { return descent_; }
  bool Loaded() const { return notLoaded_ == 0; }
  // Slots with both an outline and an advance.
  int32_t Filled() const;

private:
  int32_t AssignSlots();
  void Load(int32_t fontIndex);
  int32_t Advance(int32_t slot) const;

  const uint16_t* text_ = nullptr;
  int32_t length_ = 0;
  std::vector<int32_t> slots_;
  std::vector<uint16_t> codes_;
  int32_t distinct_ = 0;
  int32_t unitsPerEm_ = 0;
  int32_t ascender_ = 0;
  int32_t descent_ = 0;
  COutlinesArray outlines_;
  ARRAY<int32_t> advances_{0, 10};
  std::unique_ptr<CRasterizer> rasterizer_;
  int32_t notLoaded_ = 1;
};
