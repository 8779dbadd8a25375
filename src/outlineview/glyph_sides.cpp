// Side profiles of engine glyphs from their half-size 1-bit renderings: signatures, automatic
// side bearings and automatic kerning.
#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/placement.h"
#include "engine/outline/master_view.h"
#include "outlineview/glyph_painter.h"
#include "outlineview/glyph_profile.h"

namespace {

// The 1-bit rendering at half size, rows by glyph y (ceil(y * 0.5 - 0.5)), and its profile.
struct HalfSize {
  // Owns the pixels: the profile keeps only a bare pointer to them, so the bitmap must live as
  // long as the profile is measured. Being declared first, it is destroyed last.
  GLYPHBITMAP bitmap;
  std::unique_ptr<CGlyphProfile> profile;

  // Renders through a temporary painter with no flags set. The profile exists only after a true
  // result, so callers must test it before using the profile.
  bool Render(GLYPH& g, int32_t master, const MASTERWEIGHTS* weights, const GLYPHARRAY* glyphs) {
    PLACEMENT half;
    half.sx = 0.5;
    half.sy = 0.5;
    const MASTERVIEW view(master, weights, 0, &half);
    CGlyphPainter painter;
    painter.glyph = &g;
    painter.masterCount = g.Masters();
    bitmap = painter.RenderGlyphBitmap(view, nullptr, glyphs, 0.0);
    if (bitmap.Empty()) return false;
    const int16_t box[4] = {static_cast<int16_t>(bitmap.box.left), static_cast<int16_t>(bitmap.box.top),
                            static_cast<int16_t>(bitmap.box.right), static_cast<int16_t>(bitmap.box.bottom)};
    profile = std::make_unique<CGlyphProfile>(bitmap.bits.get(), box);
    profile->MeasureRows();
    return true;
  }
};

// Rounds y / 2 to the nearest row, exact halves downwards: 5 gives 2, 6 gives 3 and -3 gives -2.
// It must stay the same rule as the rendering's, or bands would be read from the wrong rows.
int32_t HalfRow(int32_t y) { return static_cast<int32_t>(std::ceil(y * 0.5 - 0.5)); }

// The side's share of the target: a flat side keeps nearly all of it, an open one less, down
// to nothing above 0.3.
int32_t OpticalBearing(double factor, int32_t target) {
  if (factor > 0.3) return 0;
  // Scales 0.3 .. 0 to 0 .. 1, and squaring makes the share fall quickly. For a target of 40,
  // factor 0 keeps 40, while 0.15 gives f = 0.5 and leaves 10.
  const double f = (0.3 - factor) * 3.3333333333333335;
  return static_cast<int32_t>(std::ceil(target * f * f - 0.5));
}

}  // namespace

// Returns 1 on every path; empty strings are the sign that nothing was measured. Either output may
// be null if that side is not wanted.
int32_t CGlyphPainter::SideSignatures(int32_t master, const MASTERWEIGHTS* weights, std::string* left,
                                      std::string* right, int32_t band, int32_t scale,
                                      const GLYPHARRAY* glyphs, int32_t yTo, int32_t yFrom) {
  if (left) left->clear();
  if (right) right->clear();
  if (!glyph || (glyph->NodeCount() == 0 && glyph->ComponentCount() == 0)) return 1;
  // The rendering takes a held instance for the glyph: it must show the masters as they are.
  glyph->SyncInstance(0);
  HalfSize half;
  const bool rendered = half.Render(*glyph, master, weights, glyphs);
  // Done before the result is tested, so that a failed rendering goes through it too.
  glyph->SyncInstance(0);
  if (!rendered) return 1;
  const int32_t to = HalfRow(yTo), from = HalfRow(yFrom);
  if (to <= from || band < 1) return 1;
  // Counts the bands needed for rows from .. to, both included: 0 .. 10 with a band of 4 gives 14
  // / 4 = 3. The sum is 64-bit so a huge band cannot overflow it, and the buffer adds one byte for
  // the terminator.
  const int64_t bands = (int64_t{band} - from + to) / band;
  std::string buffer(static_cast<size_t>(bands) + 1, '\0');
  // Both sides share the buffer. Assigning through c_str() stops at the first zero, so the string
  // gets the length of the text and not of the buffer.
  auto take = [&](std::string* out, bool leftSide) {
    if (!out) return;
    if (leftSide)
      half.profile->LeftSignature(buffer.data(), band, scale, to, from);
    else
      half.profile->RightSignature(buffer.data(), band, scale, to, from);
    *out = buffer.c_str();
  };
  take(left, true);
  take(right, false);
  return 1;
}

// Returns 1 only when the outline was moved and the advance rewritten; an empty glyph or too small
// a change leaves both alone and gives 0.
int32_t CGlyphPainter::AutoSideBearings(const SIDEBEARINGSETTINGS& settings, int32_t master,
                                        const GLYPHARRAY* glyphs) {
  if (!glyph || master < 0 || master >= glyph->Masters()) return 0;
  glyph->SyncInstance(0);
  BOUNDS bounds;
  glyph->GetMasterBounds(master, &bounds, glyphs, 0.0, 0);
  if (bounds.IsEmpty()) return 0;
  const int32_t xMin = bounds.xMin, xMax = bounds.xMax;
  // The plain targets stand when optical weighting is off or the rendering comes out empty.
  int32_t l = settings.leftTarget, r = settings.rightTarget;
  if (settings.opticalWeight > 0) {
    HalfSize half;
    if (half.Render(*glyph, master, nullptr, glyphs)) {
      CGlyphProfile& p = *half.profile;
      // Capping has to come before the sums, which read the stored margins; otherwise a deep notch
      // would count in full.
      p.LimitLeftMargins(0);
      p.LimitRightMargins(0);
      // An ink box one row high or one column wide has no area: its sides count as flat.
      const double area = p.Area();
      // The row count cancels out, leaving the mean margin as a share of right - left. A mean of
      // 10 in a width of 50 gives 0.2 at weight 1, for which OpticalBearing keeps about a ninth of
      // the target.
      const double a = area > 0 ? p.SumLeftMargins() / area * settings.opticalWeight : 0;
      const double b = area > 0 ? p.SumRightMargins() / area * settings.opticalWeight : 0;
      l = OpticalBearing(a, settings.leftTarget);
      r = OpticalBearing(b, settings.rightTarget);
    }
  }
  const int32_t oldAdvance = glyph->metrics[master].x;
  // The movement of both bearings relative to the old advance. With advance 500, ink from 40 to
  // 450 and new bearings 30 and 40, it is (10 + 10) / 500 = 0.04.
  const double change = oldAdvance != 0 ? (std::abs(l - xMin) + std::abs(oldAdvance - xMax - r)) /
                                              std::fabs(double{oldAdvance * 1.0})
                                        : 0;
  if (change < settings.minimumChange) return 0;
  glyph->MoveBy(master, static_cast<int16_t>(l - xMin), 0, 2, nullptr, nullptr);
  // The ink width does not change with the shift, so the bounds read before MoveBy still serve: 30
  // + 410 + 40 = 480.
  glyph->metrics[master].x = static_cast<int16_t>(l + (xMax - xMin) + r);
  glyph->modified = 1;
  glyph->SyncInstance(0);
  return 1;
}

// Kerns this glyph on the left against the one at rightIndex, from the narrowest gap between their
// facing sides. Returns 1 only when a value was stored.
int32_t CGlyphPainter::AutoKernPair(int32_t rightIndex, const KERNSETTINGS& settings, GLYPHARRAY* glyphs,
                                    int32_t master, int32_t offset) {
  if (!glyph || !glyphs || rightIndex < 0 || rightIndex >= glyphs->Count()) return 0;
  GLYPH* other = glyphs->Data()[rightIndex];
  // A glyph made only of components has no nodes of its own and is not kerned.
  if (!other || glyph->NodeCount() == 0 || other->NodeCount() == 0) return 0;
  if (master < 0 || master >= glyph->Masters() || master >= other->Masters()) return 0;
  glyph->SyncInstance(0);
  other->SyncInstance(0);
  HalfSize a, b;
  if (!a.Render(*glyph, master, nullptr, glyphs) || !b.Render(*other, master, nullptr, glyphs)) return 0;
  a.profile->LimitRightMargins(offset);
  b.profile->LimitLeftMargins(offset);
  // Only rows that both boxes cover can be compared, and the last shared row is left out. Glyphs
  // without such rows get no kerning.
  const int32_t from = std::max(a.bitmap.box.top, b.bitmap.box.top);
  const int32_t to = std::min(a.bitmap.box.bottom, b.bitmap.box.bottom) - 1;
  if (to < from) return 0;
  int32_t m = std::numeric_limits<int32_t>::max();
  for (int32_t y = from; y <= to; ++y)
    m = std::min(m, a.profile->Row(y - a.bitmap.box.top).rightMargin +
                        b.profile->Row(y - b.bitmap.box.top).leftMargin);
  const int32_t advance = glyph->metrics[master].x;
  // The measures are half size, hence the doubling, and the margins count for 0.8. With target 40,
  // advance 500, right 230, left 20 and m = 10, the bracket is 230 - 250 - 20 - 8 = -48, so the
  // value is 40 - 96 = -56.
  int32_t value = settings.targetGap + 2 * (a.bitmap.box.right - advance / 2 - b.bitmap.box.left -
                                            static_cast<int32_t>(std::lround(0.8 * m)));
  if (value > 0 && !settings.allowPositive) value = 0;
  // A value below the minimum becomes 0 instead of ending the call, so 0 can still replace an
  // existing kern.
  if (std::abs(value) < settings.minimumValue) value = 0;
  const int32_t at = glyph->FindKerning(rightIndex);
  const int32_t existing = at >= 0 ? glyph->GetKerningValue(at, master, nullptr) : kNoKerning;
  double change = 0;
  if (existing != kNoKerning)
    change = advance != 0 ? std::abs(value - existing) / std::fabs(advance * 1.0)
                          : (value != existing ? std::numeric_limits<double>::infinity() : 0.0);
  if (change < settings.minimumChange) return 0;
  glyph->SetKerning(rightIndex, value, master, false, nullptr);
  glyph->modified = 1;
  glyph->SyncInstance(0);
  other->SyncInstance(0);
  return 1;
}
