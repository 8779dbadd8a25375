// Side bearings and kerning from a glyph's ink: a 1-bit image of the glyph, measured row by
// row by CGlyphProfile.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "bitmapfont/model/bmp_font.h"
#include "engine/core/points.h"
#include "outlineview/glyph_profile.h"
#include "pixmap/core/pix_map.h"

namespace {

constexpr double kWeights[5] = {0.1, 0.3, 0.55, 0.73, 1.0};
constexpr int32_t kDivisors[5] = {20, 15, 10, 5, 2};

// The profile reads rows padded to 16 bits: the measure images are made under row alignment
// 1, whatever an earlier caller left set.
class RowAlignmentOne {
public:
  RowAlignmentOne() : previous_(SetRowAlignment(1)) {}
  ~RowAlignmentOne() { SetRowAlignment(previous_); }
  RowAlignmentOne(const RowAlignmentOne&) = delete;
  RowAlignmentOne& operator=(const RowAlignmentOne&) = delete;

private:
  int previous_;
};

// Lets go of the glyph's bits however the measuring ends.
class WorkView {
public:
  explicit WorkView(CPixMap* work) : work_(work) {}
  ~WorkView() { work_->Attach(nullptr, 0, 0, 0, 0, 0, false); }
  WorkView(const WorkView&) = delete;
  WorkView& operator=(const WorkView&) = delete;

private:
  CPixMap* work_;
};

// A glyph's bitmap inside part (glyph coordinates, y down) as a 1-bit image, inverted so that
// ink is a clear bit; with trim cut to its ink, and null without ink.
std::unique_ptr<CPixMap> MeasureImage(const CGlyph& glyph, CPixMap* work, const CBmpFont& font,
                                      const plat::Rect& part, bool trim) {
  if (glyph.HasNoImage() || part.IsEmpty()) return nullptr;
  RowAlignmentOne alignment;
  auto mono = std::make_unique<CPixMap>(part, 1);
  {
    WorkView view(work);
    const_cast<CGlyph&>(glyph).ToPixMap(work, false);
    if (!work->HasPixels()) return nullptr;
    if (work->GetDepth() == 1)
      mono->CopyFrom(*work);
    else
      work->ConvertInto(*mono, font.threshold);
  }
  if (trim) {
    mono->TrimToContent(true);
    if (!mono->HasPixels()) return nullptr;
  }
  mono->Invert();
  return mono;
}

// The measure image's rows bottom first, so that profile record k is the row k pixels above
// the image's lowest one, as the kerning pairs rows by their height above the baseline.
std::vector<uint8_t> RowsBottomUp(const CPixMap& image) {
  const int32_t rb = image.GetRowBytes(), h = image.Height();
  std::vector<uint8_t> rows(static_cast<size_t>(rb) * static_cast<size_t>(h));
  for (int32_t y = 0; y < h; ++y)
    std::memcpy(rows.data() + static_cast<size_t>(h - 1 - y) * static_cast<size_t>(rb),
                image.GetPixels() + static_cast<ptrdiff_t>(y) * rb, static_cast<size_t>(rb));
  return rows;
}

int16_t Clamp16(int32_t v) { return static_cast<int16_t>(std::clamp(v, -32768, 32767)); }

// Each coordinate pair in ascending order.
void MakeOrderedBox(int16_t box[4], int32_t left, int32_t top, int32_t right, int32_t bottom) {
  box[0] = Clamp16(std::min(left, right));
  box[2] = Clamp16(std::max(left, right));
  box[1] = Clamp16(std::min(top, bottom));
  box[3] = Clamp16(std::max(top, bottom));
}

// The bearing a side gets: a side with much blank beside its ink (ratio a above 0.3) gets
// none, a flat one nearly the whole target.
double OpticalBearing(double a, double target) {
  if (a > 0.3) return 0;
  const double f = (0.3 - a) * 3.3333333333333335;
  return f * f * target;
}

}  // namespace

void CGlyph::AutoSideBearings(CPixMap* work, const CBmpFont& font, int32_t weightIndex, int32_t divisorIndex,
                              int32_t mode, int32_t leftPerMille, int32_t rightPerMille, int32_t minRatio) {
  if (mode != 0 && mode != 1) return;
  const int32_t em = ppmX_ != 0 ? ppmX_ : font.PixelSize(true);
  plat::Rect part = BitmapRect();
  // Only what stands above the baseline, unless nothing does.
  if (part.top < 0) part.bottom = std::min(part.bottom, 0);
  const std::unique_ptr<CPixMap> ink = MeasureImage(*this, work, font, part, true);
  const plat::Rect box = ink ? ink->GetBounds() : plat::Rect{};
  const int32_t I = box.left, J = box.right;

  if (mode == 1) {
    if (!ink) {
      SetAdvance(font, 0);
      return;
    }
    MoveBy(leftPerMille * em * 0.001 + (xOffset_ - I), 0, font.PixelSize(true), true);
    SetAdvance(font, xOffset_ - I + J + rightPerMille * em * 0.001);
    return;
  }

  const double avg = font.AverageWidth() * 0.1;
  if (!ink || box.Height() < 6) {
    SetAdvance(font, avg);
    return;
  }
  const double x = avg / kDivisors[std::clamp(divisorIndex, 0, 4)];
  const double k = kWeights[std::clamp(weightIndex, 0, 4)];
  int16_t pbox[4];
  MakeOrderedBox(pbox, I, box.top, J - 1, box.bottom - 1);
  CGlyphProfile profile(ink->GetPixels(), pbox);
  profile.MeasureRows();
  profile.LimitLeftMargins(0);
  profile.LimitRightMargins(0);
  // A one-pixel-wide ink box has no area: its sides count as flat rather than as undefined.
  const double area = profile.Area();
  const double a = area > 0 ? profile.SumLeftMargins() / area * k : 0;
  const double b = area > 0 ? profile.SumRightMargins() / area * k : 0;
  const double left = OpticalBearing(a, x), right = OpticalBearing(b, x);
  const double advance = (J - I) + right + left;
  const double ratio = scalableWidth_ != 0 ? std::fabs(advance / scalableWidth_) : 0;
  if (ratio >= minRatio) {
    MoveBy(left - I, 0, em, true);
    SetAdvance(font, advance);
  }
}

bool CGlyph::KerningWith(CPixMap* work, const CBmpFont& font, const CGlyph* right, int32_t spacing,
                         double minRelativeChange, bool allowPositive, int32_t minMagnitude, int32_t current,
                         int32_t& value) const {
  if (!right) return false;
  value = current;
  if (HasImage() && right->HasImage()) {
    const std::unique_ptr<CPixMap> leftInk = MeasureImage(*this, work, font, BitmapRect(), false);
    const std::unique_ptr<CPixMap> rightInk = MeasureImage(*right, work, font, right->BitmapRect(), false);
    if (!leftInk || !rightInk) return false;
    // Boxes in glyph coordinates with y upwards, rows counted from the bottom.
    auto profileOf = [](const CPixMap& ink, std::vector<uint8_t>& rows, int16_t (&box)[4]) {
      rows = RowsBottomUp(ink);
      const plat::Rect& b = ink.GetBounds();
      MakeOrderedBox(box, b.left, -b.bottom, b.right - 1, -b.top - 1);
      return std::make_unique<CGlyphProfile>(rows.data(), box);
    };
    std::vector<uint8_t> leftRows, rightRows;
    int16_t lbox[4], rbox[4];
    auto lp = profileOf(*leftInk, leftRows, lbox);
    auto rp = profileOf(*rightInk, rightRows, rbox);
    lp->MeasureRows();
    lp->LimitRightMargins(0);
    rp->MeasureRows();
    rp->LimitLeftMargins(0);
    const int32_t H = std::max(lbox[1], rbox[1]);
    const int32_t T = std::min(lbox[3], rbox[3]) - 1;
    if (H > T) return false;
    int32_t m = INT32_MAX;
    for (int32_t row = H; row <= T; ++row)
      m = std::min(m, lp->Row(row - lbox[1]).rightMargin + rp->Row(row - rbox[1]).leftMargin);
    value = spacing + (lbox[2]) - RoundToInt32(m * 0.8) - rbox[0] - advance_;
  }
  if (!allowPositive && value > 0) value = 0;
  if (std::abs(value) < minMagnitude) value = 0;
  double change = 0;
  if (current != 0) {
    const int32_t diff = std::abs(value - current);
    change = advance_ != 0 ? static_cast<double>(diff) / std::abs(advance_) : (diff != 0 ? INFINITY : 0.0);
  }
  return change >= minRelativeChange;
}

void CBmpFont::AutoKernPair(CPixMap* work, int32_t leftIndex, int32_t rightIndex, int32_t spacing,
                            double minRelativeChange, bool allowPositive, int32_t minMagnitude) {
  const CGlyph* left = GetGlyph(leftIndex);
  if (!left) return;
  const int32_t current = GetKerning(leftIndex, rightIndex);
  int32_t value = current;
  if (left->KerningWith(work, *this, GetGlyph(rightIndex), spacing, minRelativeChange, allowPositive, minMagnitude,
                        current, value) &&
      value != current)
    SetKerning(leftIndex, rightIndex, value);
}
