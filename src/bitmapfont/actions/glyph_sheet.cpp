/*
 * Draws the target's glyphs into one picture and can save it through the installed converter
 * registry. Prepare measures the layout and allocates the sheet, TransformGlyph then draws one
 * glyph per call, and End writes the file. A grid position follows from a running count of calls,
 * while packed positions are worked out in Prepare and used up in order, so both passes must visit
 * the same glyphs in the same sequence. Placements are also kept for lookup by glyph index.
 */
#include "bitmapfont/actions/glyph_sheet.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "bitmapfont/model/bmp_font.h"
#include "bitmapfont/actions/converter_hooks.h"
#include "bitmapfont/actions/font_parameters.h"
#include "pixmap/core/pix_map.h"
#include "platform/core/user_prompt.h"

namespace {

constexpr int32_t kMaxSheetWidth = 8191;  // the widest 32-bit row
constexpr int32_t kMaxSheetHeight = 32767;
constexpr uint32_t kCaptionId = 51566;    // "Lumitrac 5"
constexpr uint32_t kStopIcon = 16;

// Returns the pointer by reference, so the getter and the setter share one slot; the registry is
// not owned here.
CConverterRegistry*& Registry() {
  static CConverterRegistry* registry = nullptr;
  return registry;
}

}  // namespace

CConverterRegistry* GetConverterRegistry() { return Registry(); }

CConverterRegistry* SetConverterRegistry(CConverterRegistry* registry) {
  CConverterRegistry* previous = Registry();
  Registry() = registry;
  return previous;
}

int32_t CRelGlyphInfoComparator::Compare(const void* a, const void* b, uint32_t, uint32_t) const {
  // Only the index counts, which lets GetGlyphInfo search with an otherwise empty key.
  const int32_t x = static_cast<const SRelGlyphInfo*>(a)->index, y = static_cast<const SRelGlyphInfo*>(b)->index;
  return x < y ? -1 : x > y ? 1 : 0;
}

// The gap is half the pixel size plus one, so 12 pixels give 7; without a font it is 5.
CMakePixMapAction::CMakePixMapAction(int32_t kind, CBmpFont* font, int32_t titleId)
    : CFontTransformAction(kind, font, titleId),
      gap_(static_cast<uint16_t>(font ? font->PixelSize(false) / 2 + 1 : 5)) {}

CMakePixMapAction::~CMakePixMapAction() = default;

bool CMakePixMapAction::Fail(int32_t messageId) {
  layoutError_ = messageId;
  if (ReportsErrors()) plat::ShowMessageDlgById(0, static_cast<uint32_t>(messageId), kCaptionId, kStopIcon);
  return false;
}

bool CMakePixMapAction::GridValid(int32_t columns, int32_t steps, int32_t& width, int32_t& height) const {
  if (columns < 1) return false;
  const int64_t w = int64_t{gap_ + cellWidth_} * columns;
  // Rows are rounded up: 10 steps in 3 columns give (10 + 2) / 3 = 4 rows. The products are
  // 64-bit, so oversized sheets are rejected instead of wrapping.
  const int64_t h = int64_t{(steps + columns - 1) / columns} * (gap_ + cellHeight_);
  width = static_cast<int32_t>(std::min<int64_t>(w, INT32_MAX));
  height = static_cast<int32_t>(std::min<int64_t>(h, INT32_MAX));
  return w <= kMaxSheetWidth && h <= kMaxSheetHeight;
}

bool CMakePixMapAction::Prepare() {
  PrepareWork();
  placed_.Reserve(static_cast<uint32_t>(std::max(target_->GetCount(), 0)));
  const int16_t* box = font_->FontBoundingBox();
  cellWidth_ = box[0];
  cellHeight_ = box[1];
  // The origin is where a glyph's (0, 0) falls within its cell. A box of 10, 16, -1, -4 gives
  // originX_ 1 and originY_ 12, so a pixel at (-1, -12) lands in the cell's top left corner.
  originX_ = -box[2];
  originY_ = box[1] + box[3];
  int32_t width = 0, height = 0;
  if (grid_) {
    const int32_t n = stepCount_;
    // Aims at a roughly square grid of at most 16 columns: for 10 steps, 3.32 - 0.5 rounds up to
    // 3, and for none it is still 1.
    columns_ = std::min(16, static_cast<int32_t>(std::ceil(std::sqrt(n + 1.0) - 0.5)));
    if (!GridValid(columns_, n, width, height)) {
      // Without a width there is nothing to fit a second try to.
      if (cellWidth_ <= 0) return Fail(kSheetTooBig);
      // A cell 600 wide gives 13 - 1 = 12 columns; one 5000 wide gives 0, which GridValid refuses.
      columns_ = kMaxSheetWidth / cellWidth_ - 1;
      if (!GridValid(columns_, n, width, height)) return Fail(kSheetTooBig);
    }
  } else {
    // An odd gap leaves one pixel over for the right and bottom sides: 7 splits into 3 and 3 + 1.
    const int32_t half = gap_ / 2, rest = gap_ - 2 * half;
    int32_t x = 0, y = 0, rowHeight = 0;
    int32_t cursor = -1;
    while (target_->Next(cursor, WholeFontScope())) {
      const SFontActionItem item = target_->GetItem(cursor);
      const CGlyph* g = GlyphAt(item.index);
      // This test must match the one in TransformGlyph, or the later glyphs would take each
      // other's rectangles.
      if (!g || g->HasNoImage() || g->Width() == 0 || g->Height() == 0) continue;
      plat::Rect r;
      g->GetBounds(r);
      r = plat::Rect{r.left - half, r.top - half, r.right + half + rest, r.bottom + half + rest};
      if (x + r.Width() >= kMaxSheetWidth) {
        y += rowHeight;
        x = 0;
        rowHeight = 0;
      }
      // The offsets turn glyph coordinates into sheet coordinates: a padded left edge of -4 placed
      // at x 100 gives dx 104.
      SRelGlyphInfo info{item.index, x - r.left, y - r.top, {}};
      info.rect[0] = x;
      info.rect[1] = y;
      info.rect[2] = x + r.Width();
      info.rect[3] = y + r.Height();
      placed_.Append(info);
      packed_.push_back(info);
      rowHeight = std::max(rowHeight, r.Height());
      x += r.Width();
      width = std::max(width, x);
      if (int64_t{y} + rowHeight > kMaxSheetHeight || width > kMaxSheetWidth) return Fail(kSheetTooBig);
    }
    height = y + rowHeight;
  }
  try {
    const int depth = work_.GetDepth();
    sheet_ = std::make_unique<CPixMap>(plat::Rect{0, 0, width, height}, depth,
                                       depth >= 2 && depth <= 8 ? work_.GetPalette() : PaletteRef());
  } catch (const std::bad_alloc&) {
    sheet_.reset();
  } catch (const CodedError&) {
    sheet_.reset();
  }
  // A failed allocation and a sheet without pixels end in the same message; an empty layout, with
  // zero width or height, passes.
  if (!sheet_ || (width > 0 && height > 0 && !sheet_->HasPixels())) return Fail(kSheetNoMemory);
  layoutReady_ = 1;
  return true;
}

bool CMakePixMapAction::TransformGlyph(bool) {
  if (!sheet_) return false;
  // Counted before the empty glyphs are skipped, so in a grid they keep a blank cell. With 3
  // columns, k = 4 is column 1 of row 1.
  const int32_t k = passed_++;
  if (!glyph_ || glyph_->HasNoImage() || glyph_->Width() == 0 || glyph_->Height() == 0) return false;
  plat::Rect box;
  glyph_->GetBounds(box);
  plat::Rect to;
  SRelGlyphInfo info{currentIndex_, 0, 0, {}};
  if (grid_) {
    info.dx = (k % columns_) * (gap_ + cellWidth_) + originX_ + gap_ / 2;
    info.dy = (k / columns_) * (gap_ + cellHeight_) + originY_ + gap_ / 2;
    to = box;
    to.Offset(info.dx, info.dy);
    info.rect[0] = to.left;
    info.rect[1] = to.top;
    info.rect[2] = to.right;
    info.rect[3] = to.bottom;
    placed_.Append(info);
  } else {
    // The layout placed the glyphs with bitmaps in this order; their rectangles hold the gap.
    if (nextPacked_ > static_cast<int32_t>(packed_.size())) return false;
    const SRelGlyphInfo& item = packed_[static_cast<size_t>(nextPacked_++ - 1)];
    const int32_t half = gap_ / 2, rest = gap_ - 2 * half;
    // Takes off the padding that Prepare added, leaving the glyph's own size.
    to = plat::Rect{item.rect[0] + half, item.rect[1] + half, item.rect[2] - half - rest, item.rect[3] - half - rest};
  }
  glyph_->ToPixMap(&work_, false);
  sheet_->Blit(work_, plat::Point{work_.GetBounds().left, work_.GetBounds().top}, to, nullptr, 0);
  work_.Attach(nullptr, 0, 0, 0, 0, 0, false);
  // The glyph itself is only read, so no change is reported.
  return false;
}

bool CMakePixMapAction::GetGlyphInfo(int32_t index, SRelGlyphInfo& info) const {
  const SRelGlyphInfo key{index, 0, 0, {}};
  // Positions are 1-based, and 0 means the glyph was not placed; info is then left untouched.
  const int32_t at = placed_.FindIndexOf(key);
  if (at == 0) return false;
  info = *placed_.ItemAt(at);
  return true;
}

bool CPictureExportAction::AskParameters() {
  auto& v = FontDialogValues().imageSave;
  v.fileType = 2;
  v.suggestedName = font_ ? font_->generalInfo.familyName : std::string();
  // Emptied so that a path from an earlier run cannot pass for a new choice.
  v.path.clear();
  if (!AskFontDialog(FontDialog::imageSave, this) || v.path.empty()) return false;
  path_ = v.path;
  replace_ = v.replace;
  fileType_ = v.fileType;
  return true;
}

void CPictureExportAction::End() {
  if (!Sheet()) return;
  // The converters put a new file in the old one's place only once it is written whole, so
  // the file the user agreed to replace stays until then: a failed save keeps it.
  if (CConverterRegistry* registry = GetConverterRegistry()) saved_ = registry->SaveImage(path_, fileType_, *Sheet());
}
