/*
 * Copies small digits and legend icons out of bitmap strips onto a drawing context. A number
 * passes from DrawNumberInBase through FormatNumberInBase to the virtual DrawString of a shared
 * object, which finds each character's cell with CellOf and copies it with DrawCell. The shared
 * objects exist only between CreateSmallDigits and DeleteSmallDigits; outside that span
 * DrawNumberInBase draws nothing. StSmallLegend works apart from them, with its own strip and the
 * context passed to each call.
 */
#include "ui/small_digits.h"

#include <algorithm>

#include "platform/gdi/picture.h"
#include "ui/draw_dc.h"
#include "ui/gdi_resources.h"

namespace {

std::unique_ptr<StSmallDigits> gHorizontal;
std::unique_ptr<StVerticalSmallDigits> gVertical;

}  // namespace

StSmallDigits::StSmallDigits(uint32_t resourceId) : strip_(LoadMonoResource(resourceId)) {}

StSmallDigits::~StSmallDigits() = default;

StVerticalSmallDigits::StVerticalSmallDigits(uint32_t resourceId) : StSmallDigits(resourceId) {
  cellWidth = 6;
  cellHeight = 4;
}

int32_t StSmallDigits::CellOf(uint8_t c) {
  if (c == '-') return 10;
  // '7' is 55 and gives 7; 'A' is 65 and gives 11, just past the minus. Letters must be upper
  // case, as nothing checks the range.
  return c < 58 ? c - 48 : c - 54;
}

void StSmallDigits::DrawCell(int32_t x, int32_t y, int32_t srcX, int32_t srcY, int32_t w, int32_t h, uint32_t rop,
                             int32_t align) {
  // The nibbles act independently: align 0x21 puts a 4 x 6 cell given at (10, 10) at (6, 7).
  if ((align & 0x0F) == 1) x -= w;
  else if ((align & 0x0F) == 2) x -= w / 2;
  if ((align & 0xF0) == 0x10) y -= h;
  else if ((align & 0xF0) == 0x20) y -= h / 2;
  if (target && strip_) target->StretchBltBitmap(strip_.get(), x, y, w, h, srcX, srcY, w, h, rop);
}

void StSmallDigits::DrawGridCell(int32_t x, int32_t y, int32_t cellW, int32_t cellH, int32_t column, int32_t row,
                                 uint32_t rop, int32_t align) {
  DrawCell(x, y, column * cellW, row * cellH, cellW, cellH, rop, align);
}

void StSmallDigits::DrawString(const uint8_t* string, int32_t flags, uint32_t rop, int32_t x, int32_t y) {
  const int32_t n = string[0];
  // For n = 3, flag 2 starts 15 / 2 = 7 pixels left of x. The shifts add up when both flags are
  // set.
  const int32_t start = ((flags & 1) ? x - 5 * n : x) + ((flags & 2) ? -(5 * n / 2) : 0);
  for (int32_t i = 0; i < n; ++i)
    DrawCell(start + 5 * i, y, CellOf(string[1 + i]) * cellWidth, 0, cellWidth, cellHeight, rop, 0);
}

plat::Rect StSmallDigits::GetStringRect(int32_t n, int32_t flags, int32_t x, int32_t y) const {
  if (flags & 1) x -= 5 * n;
  if (flags & 2) x -= 5 * n / 2;
  // With 4-pixel cells this is the 5-pixel advance, so the width includes the gap after the last
  // character.
  return {x, y, x + n * (cellWidth + 1), y + cellHeight};
}

void StVerticalSmallDigits::DrawString(const uint8_t* string, int32_t flags, uint32_t rop, int32_t x, int32_t y) {
  const int32_t n = string[0];
  if (flags & 1) y += 5 * n;
  else if (flags & 2) y += 5 * n / 2;
  // The first cell's top is y - 5 and later ones go up: two characters from y = 60 have their tops
  // at 55 and 50. This strip stacks its cells, so the character selects srcY.
  for (int32_t i = 0; i < n; ++i)
    DrawCell(x, y - 5 * i - 5, 0, CellOf(string[1 + i]) * cellHeight, cellWidth, cellHeight, rop, 0);
}

plat::Rect StVerticalSmallDigits::GetStringRect(int32_t n, int32_t flags, int32_t x, int32_t y) const {
  if (flags & 1) y += 5 * n;
  else if (flags & 2) y += 5 * n / 2;
  return {x, y - 6 * n, x + cellWidth, y};
}

void CreateSmallDigits() {
  if (!gHorizontal) gHorizontal = std::make_unique<StSmallDigits>(kSmallDigitsStrip);
  if (!gVertical) gVertical = std::make_unique<StVerticalSmallDigits>(kVerticalSmallDigitsStrip);
}

// Pointers obtained earlier from SmallDigits or VerticalSmallDigits dangle after this.
void DeleteSmallDigits() {
  gHorizontal.reset();
  gVertical.reset();
}

StSmallDigits* SmallDigits() { return gHorizontal.get(); }
StVerticalSmallDigits* VerticalSmallDigits() { return gVertical.get(); }

std::string FormatNumberInBase(int32_t value, int32_t base) {
  // Base 0 would divide by zero, base 1 would never end the loop, and above 16 kDigits has no
  // characters.
  base = std::clamp(base, 2, 16);
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  int64_t v = value;
  do {
    const int64_t r = v % base;
    // The remainder of a negative value is zero or negative, hence the sign change. -255 in base
    // 16 yields F, F, then '-', reversed to "-FF" behind a length byte of 3.
    text.push_back(kDigits[r < 0 ? -r : r]);
    v /= base;
  } while (v != 0);
  if (value < 0) text.push_back('-');
  std::reverse(text.begin(), text.end());
  return std::string(1, static_cast<char>(text.size())) + text;
}

void DrawNumberInBase(CDrawDC& dc, int32_t x, int32_t y, int32_t value, int32_t base, bool horizontal,
                      int32_t flags, uint32_t rop) {
  const std::string s = FormatNumberInBase(value, base);
  const auto* bytes = reinterpret_cast<const uint8_t*>(s.data());
  StSmallDigits* d = horizontal ? SmallDigits() : static_cast<StSmallDigits*>(VerticalSmallDigits());
  if (!d) return;
  // The shared object keeps this pointer after the return, so a direct DrawString call must first
  // set a target that still exists.
  d->target = &dc;
  if (horizontal)
    d->DrawString(bytes, flags, rop, x, y - 5);
  else
    d->DrawString(bytes, flags, rop, x, y);
}

int32_t HexDigitValue(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 0;
}

StSmallLegend::StSmallLegend(int32_t height, uint32_t resourceId, int32_t width)
    : cellHeight(height), strip_(LoadResourceBitmap(resourceId)) {
  if (strip_) {
    cellWidth = strip_->Width();
    stripHeight = strip_->Height();
  }
  if (width > 0) cellWidth = width;
}

StSmallLegend::~StSmallLegend() = default;

plat::Rect StSmallLegend::GetItemRect(int32_t x, int32_t y) const {
  const int32_t left = x - cellWidth / 2, top = y - cellHeight / 2;
  return {left, top, left + cellWidth, top + cellHeight};
}

int32_t StSmallLegend::DrawItem(CDrawDC& dc, const plat::Rect& clip, int32_t index, int32_t x, int32_t y,
                                uint32_t rop) {
  // The 64-bit product cannot overflow for a huge index. With cells 12 high and a strip of 36,
  // index 2 passes and 3 is refused.
  if (!strip_ || cellHeight <= 0 || index < 0 || (int64_t{index} + 1) * cellHeight > stripHeight) return 0;
  const plat::Rect r = GetItemRect(x, y);
  // The intersection only decides whether to draw; an icon partly inside the clip is copied whole.
  const plat::Rect shown = plat::Intersect(r, clip);
  if (shown.IsEmpty()) return 0;
  // A cell wider than the strip copies only what the strip has.
  const int32_t w = std::min(cellWidth, strip_->Width());
  dc.StretchBltBitmap(strip_.get(), r.left, r.top, w, cellHeight, 0, index * cellHeight, w, cellHeight, rop);
  return 1;
}
