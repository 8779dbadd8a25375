/*
 * Draws a source or result picture, enlarged or reduced by whole factors, and switches between the
 * two while Ctrl or the left button is held. RenderPicture supplies unzoomed pixels and
 * DrawOverlay adds metric lines in window pixels. The signed zoom has to agree with the ratio
 * given to the base class, so change it through SetZoom or SetZoomAt. New pictures arrive through
 * SetPixMaps or SetGlyphs, which centre the view again once the pictures are in place.
 */
#include "ui/dialogs/pixmap_view.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

#include "engine/core/points.h"
#include "pixmap/core/pix_map.h"
#include "platform/core/app_settings.h"
#include "platform/core/key_state.h"
#include "ui/draw_dc.h"
#include "platform/ui/cursor.h"
#include "ui/dialogs/ui_dialogs_res.h"

using namespace plat;

namespace {

// The limits stand for 1:10 and 16:1; the upper one matches the 1600 percent at which ParseZoom
// stops.
constexpr int32_t kMinZoom = -10;
constexpr int32_t kMaxZoom = 16;
constexpr uint32_t kCompareMs = 100;

}  // namespace

CPixMapView::CPixMapView() = default;

// The window goes while the object is still a CPixMapView, so WM_DESTROY can reach OnDestroyMsg
// and stop the timer.
CPixMapView::~CPixMapView() {
  if (IsWindow()) DestroyWindow();
}

const MessageMap* CPixMapView::ThisMap() {
  static constexpr MsgEntry entries[] = {
      MapMessage<&CPixMapView::OnPaintPreview>(WM_PAINT),
      MapMessage<&CPixMapView::OnTimerMsg>(WM_TIMER),
      MapMessage<&CPixMapView::OnLButtonDownPreview>(WM_LBUTTONDOWN),
      MapMessage<&CPixMapView::OnLButtonUpPreview>(WM_LBUTTONUP),
      MapMessage<&CPixMapView::OnDestroyMsg>(WM_DESTROY),
      MapMessage<&CPixMapView::OnSetCursorPreview>(WM_SETCURSOR),
  };
  static constexpr MessageMap map{&CZoomWnd::ThisMap, entries};
  return &map;
}

bool CPixMapView::CreatePreview(const Rect& rect, Wnd* ownerWnd, uint32_t id) {
  owner = ownerWnd;
  if (!Create("", WS_CHILD | WS_VISIBLE, rect, ownerWnd, id)) return false;
  SetZoomRatio(1, 1);
  return true;
}

// ---- which pixmap, and where ----

const CPixMap* CPixMapView::ShownPixMap() const {
  // Glyph mode honours showSource even when the two pictures differ in size.
  if (glyphMode) return !result || showSource ? source : result;
  // With a different geometry the result stays on view whatever showSource says; the source stands
  // in only while there is no result.
  if (!result || (showSource && !resultGeometry)) return source;
  return result;
}

const SPreviewGlyph* CPixMapView::ShownGlyph() const {
  if (!glyphMode) return nullptr;
  const CPixMap* shown = ShownPixMap();
  if (!shown) return nullptr;
  return shown == glyphs[1].picture.get() ? &glyphs[1] : &glyphs[0];
}

// Anchoring both pictures to the source's corner keeps the image still when the view switches
// between them.
Rect CPixMapView::PictureBounds() const {
  // Source and result share the source's coordinates unless their geometries differ.
  if (source && !resultGeometry && !glyphMode) return source->GetBounds();
  const CPixMap* shown = ShownPixMap();
  return shown ? shown->GetBounds() : Rect{};
}

void CPixMapView::GetPictureRect(Rect& rect) const {
  const Rect b = PictureBounds();
  rect = Rect{0, 0, b.Width(), b.Height()};
}

// Writes only where the tile overlaps the shown pixmap; the other pixels keep what the tile
// already held.
void CPixMapView::RenderPicture(Surface& tile, const Rect& picture) {
  const CPixMap* shown = ShownPixMap();
  if (!shown || !shown->HasPixels()) return;
  const Rect origin = PictureBounds();
  // The picture rectangle in image coordinates, clipped to the shown pixmap.
  Rect wanted = picture;
  wanted.Offset(origin.left, origin.top);
  const Rect& b = shown->GetBounds();
  const Rect part = Intersect(wanted, b);
  if (part.IsEmpty()) return;
  std::vector<SColorRGBA> row(static_cast<size_t>(part.Width()));
  const bool blend = background && shown->GetDepth() == 32;
  for (int32_t y = part.top; y < part.bottom; ++y) {
    if (blend) shown->GetRowRGBA(part.left - b.left, y - b.top, part.Width(), row.data());
    else shown->GetRowRGBAOnWhite(part.left - b.left, y - b.top, part.Width(), row.data());
    // If the tile starts at image column 10 and the pixmap at 14, writing begins at tile column 4.
    uint32_t* out = tile.Row(y - wanted.top) + (part.left - wanted.left);
    for (int32_t x = 0; x < part.Width(); ++x) {
      SColorRGBA c = row[static_cast<size_t>(x)];
      // The pattern is indexed by image coordinates, so it scrolls with the picture. background
      // must hold 16 * 16 = 256 entries.
      if (blend) {
        // Transparent parts show the background pattern, which repeats every 16 pixels.
        const SColorRGBA p = background[((y & 15) << 4) | ((part.left + x) & 15)];
        // Adding 127 rounds to the nearest value: red 200 at alpha 128 over 100 gives (25600 +
        // 12700 + 127) / 255 = 150.
        const uint32_t a = c.alpha;
        c.red = static_cast<uint8_t>((c.red * a + p.red * (255 - a) + 127) / 255);
        c.green = static_cast<uint8_t>((c.green * a + p.green * (255 - a) + 127) / 255);
        c.blue = static_cast<uint8_t>((c.blue * a + p.blue * (255 - a) + 127) / 255);
      }
      out[x] = (uint32_t{c.red} << 16) | (uint32_t{c.green} << 8) | c.blue;
    }
  }
}

void CPixMapView::DrawOverlay(DC& dc, const Rect& client, int32_t numerator, int32_t denominator, int32_t offsetX,
                              int32_t offsetY) {
  const SPreviewGlyph* g = ShownGlyph();
  if (!g || denominator <= 0) return;
  const Rect b = PictureBounds();
  // Multiplying before dividing keeps precision at reduced sizes. With x = 30, left edge 10, ratio
  // 1:2 and offset 4, the line falls at 20 * 1 / 2 - 4 = 6.
  const auto toX = [&](int32_t x) { return (x - b.left) * numerator / denominator - offsetX; };
  const auto toY = [&](int32_t y) { return (y - b.top) * numerator / denominator - offsetY; };
  const SAppSettings* settings = AppSettings();
  const ColorRef colour = settings ? static_cast<ColorRef>(settings->Colors.Metrics) : ColorRef{0x8C8C8C};
  const ColorRef grey = 0x808080;
  CDrawDC draw;
  draw.AttachDC(&dc);
  // Baseline, origin and advance end.
  draw.DottedHLine(toY(g->origin.y), client.left, client.right - 1, colour, grey, 50);
  draw.DottedVLine(toX(g->origin.x), client.top, client.bottom - 1, colour, grey, 50);
  draw.DottedVLine(toX(g->advanceEnd), client.top, client.bottom - 1, colour, grey, 50);
}

// ---- zoom ----

int32_t CPixMapView::ImageToWindow(int32_t v) const { return zoom > 1 ? v * zoom : zoom < 0 ? v / -zoom : v; }
// Division drops the remainder, so a round trip can lose pixels: at zoom -3, image 10 becomes
// window 3, which comes back as image 9.
int32_t CPixMapView::WindowToImage(int32_t v) const { return zoom > 1 ? v / zoom : zoom < 0 ? v * -zoom : v; }

void CPixMapView::ApplyZoom(int32_t n) {
  zoom = n;
  if (n > 0) ChangeZoom(n, 1);
  else ChangeZoom(1, -n);
}

// Takes 0 as 1 and clamps the rest. UpdateWindow paints the new zoom at once instead of leaving it
// to a later WM_PAINT.
void CPixMapView::SetZoom(int32_t n) {
  if (n == 0) n = 1;
  n = std::clamp(n, kMinZoom, kMaxZoom);
  if (n == zoom) return;
  ApplyZoom(n);
  if (IsWindow()) UpdateWindow();
}

// zoom must be set before CentreOn, which converts lengths with it. An unchanged zoom returns
// early and ignores the centre, which is why FitRect clears zoom first.
void CPixMapView::SetZoomAt(int32_t n, Point centre, bool repaint) {
  if (n == 0) n = 1;
  n = std::clamp(n, kMinZoom, kMaxZoom);
  if (n == zoom) return;
  zoom = n;
  if (n > 0) SetZoomRatio(n, 1);
  else SetZoomRatio(1, -n);
  CentreOn(centre.x, centre.y, nullptr, repaint);
}

// The shift by 2 closes the gap between -2 and 1 for larger steps too: 3 up from -2 gives 1, then
// 3, having passed 1 and 2. SetZoom applies the limits.
void CPixMapView::StepZoom(int32_t delta) {
  if (delta == 0) return;
  int32_t n = zoom + delta;
  // 0 and -1 are not zooms: 1 steps down to -2 and -2 up to 1.
  if (zoom > 0 && n <= 0) n -= 2;
  else if (zoom < 0 && n >= -1) n += 2;
  SetZoom(n);
}

// z must not be 0, as it is a divisor here. Fractions are dropped, so -3 reads "33%".
std::string CPixMapView::FormatZoom(int32_t z) {
  if (z == 1) return "100%";
  if (z > 1) return std::to_string(z) + "x";
  return std::to_string(-100 / z) + "%";
}

// Accepts "3x" as well as "300%" or "300"; parsing stops at the first character that is no digit.
// Text of a single character, unreadable text and zero leave the zoom alone.
void CPixMapView::ParseZoom(std::string_view text) {
  if (text.size() <= 1) return;
  const bool times = text.back() == 'x' || text.back() == 'X';
  if (times) text.remove_suffix(1);
  int32_t value = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
  if (r.ec != std::errc() || value == 0) return;
  // The 64-bit product keeps a huge factor from overflowing before the clamp.
  int64_t percent = times ? int64_t(value) * 100 : value;
  percent = std::clamp<int64_t>(percent, 1, 1600);
  const int32_t p = static_cast<int32_t>(percent);
  // 25 percent becomes -4 and 250 becomes 2, as only whole factors exist. 1 percent becomes -100,
  // which SetZoom limits to -10.
  SetZoom(p < 100 ? -100 / p : p / 100);
}

void CPixMapView::FitRect(const Rect& rect, bool repaint) {
  const Rect client = IsWindow() ? GetClientRect() : Rect{};
  int32_t n = -2;
  if (!client.IsEmpty()) {
    const int32_t w = std::max(1, rect.Width()), h = std::max(1, rect.Height());
    // The tighter direction decides: a 400x300 client and a 90x50 rectangle give min(4, 6) = 4.
    n = std::min(client.Width() / w, client.Height() / h);
    // A picture larger than the window starts at half size, however much larger.
    if (n < 1) n = -2;
  }
  // 0 differs from every clamped zoom, so SetZoomAt cannot return early and recentres even when
  // the factor stays the same.
  zoom = 0;
  SetZoomAt(n, Point{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2}, repaint);
}

void CPixMapView::CentreOn(int32_t x, int32_t y, const Point* anchor, bool repaint) {
  const Rect client = IsWindow() ? GetClientRect() : Rect{};
  const Point a = anchor ? *anchor : Point{client.Width() / 2, client.Height() / 2};
  // At zoom 4, x = 50 in a client 100 wide asks for offset 200 - 50 + 1 = 151. ClampOffset may
  // then move it, so the point need not end up exactly at the anchor.
  const Point wanted{ImageToWindow(x) - a.x + 1, ImageToWindow(y) - a.y + 1};
  const Point p = ClampOffset(&wanted);
  if (p == *offset) return;
  *offset = p;
  if (IsWindow() && repaint) Invalidate(false);
}

// Reverses CentreOn's sum for the client centre: offset 151, half width 50 and zoom 4 give (151 +
// 50 - 1) / 4 = 50.
Point CPixMapView::CurrentCentre() const {
  const Rect client = IsWindow() ? GetClientRect() : Rect{};
  return Point{WindowToImage(offset->x + client.Width() / 2 - 1), WindowToImage(offset->y + client.Height() / 2 - 1)};
}

// ---- pixmaps and comparing ----

void CPixMapView::EndGlyphMode() {
  if (!glyphMode) return;
  glyphMode = 0;
  // In glyph mode these point into pictures owned by glyphs, so they are cleared before the glyphs
  // are reset.
  source = result = nullptr;
  glyphs[0] = SPreviewGlyph{};
  glyphs[1] = SPreviewGlyph{};
}

void CPixMapView::SetGlyphs(const void* font, SPreviewGlyph before, SPreviewGlyph after) {
  EndGlyphMode();
  glyphMode = 1;
  glyphs[0] = std::move(before);
  glyphs[1] = std::move(after);
  // source and result only borrow the pictures; glyphs keeps them alive until EndGlyphMode.
  source = glyphs[0].picture.get();
  result = glyphs[1].picture.get();
  scaleX = scaleY = 1.0;
  if (source && result && source->Width() > 0 && source->Height() > 0) {
    scaleX = double(result->Width()) / source->Width();
    scaleY = double(result->Height()) / source->Height();
  }
  // The font serves only as an identity: its address is compared and stored, never followed.
  if (font != lastFont) {
    lastFont = font;
    if (const SPreviewGlyph* g = ShownGlyph()) {
      FitRect(g->box, false);
      viewCentre = Point{(g->box.left + g->box.right) / 2, (g->box.top + g->box.bottom) / 2};
    }
    // A later SetPixMaps then keeps this zoom instead of fitting its source.
    fitPending = 0;
  }
  Refresh();
  CentreOn(viewCentre.x, viewCentre.y, nullptr, true);
}

void CPixMapView::SetPixMaps(const CPixMap* src, const CPixMap* res) {
  EndGlyphMode();
  source = src;
  result = res;
  // The factors lead from source to result: widths of 100 and 200 give scaleX 2.0. Empty sources
  // are kept out of the division.
  if (source && result && resultGeometry && source->Width() > 0 && source->Height() > 0) {
    scaleX = double(result->Width()) / source->Width();
    scaleY = double(result->Height()) / source->Height();
  } else {
    scaleX = scaleY = 1.0;
  }
  if (fitPending) {
    if (source) {
      Rect fit{0, 0, source->Width(), source->Height()};
      if (glyphBoxSize != 0) {
        int32_t upper = 85, lower = -25;
        if (const SAppSettings* settings = AppSettings()) {
          upper = settings->Editor.FitAscender;
          lower = settings->Editor.FitDescender;
        }
        // The limits are percentages of the box size. Size 40 on baseline 100 with 85 and -25
        // spans 100 - 34 = 66 to 100 + 10 = 110.
        fit.top = glyphBaseline - static_cast<int32_t>(int64_t{glyphBoxSize} * upper / 100);
        fit.bottom = glyphBaseline - static_cast<int32_t>(int64_t{glyphBoxSize} * lower / 100);
      }
      FitRect(fit, false);
    }
    fitPending = 0;
    // The first look is at the source; the compare timer turns to the result.
    SetShowSource(true);
    viewCentre = CurrentCentre();
  } else {
    // Read before the repaint so that new pictures keep the place the user scrolled to.
    viewCentre = CurrentCentre();
    Refresh();
  }
  CentreOn(viewCentre.x, viewCentre.y, nullptr, true);
}

void CPixMapView::SetShowSource(bool show) {
  if ((showSource != 0) == show) return;
  savedCentre = CurrentCentre();
  showSource = show ? 1 : 0;
  Refresh();
  Point c = savedCentre;
  // The same spot has other coordinates in each picture: with scaleX 2, result x 80 is source x
  // 40, and going back doubles it again.
  if (resultGeometry && scaleX > 0 && scaleY > 0) {
    if (show) c = Point{RoundToInt32(c.x / scaleX), RoundToInt32(c.y / scaleY)};
    else c = Point{RoundToInt32(c.x * scaleX), RoundToInt32(c.y * scaleY)};
  }
  CentreOn(c.x, c.y, nullptr, true);
}

void CPixMapView::KeyStateChanged(uint32_t keyFlags) {
  if (!IsWindowVisible()) return;
  const bool wantSource = (keyFlags & kModControl) != 0;
  if (wantSource == (showSource != 0)) return;
  if (resultGeometry) {
    SetShowSource(wantSource);
  } else {
    showSource = wantSource ? 1 : 0;
    Refresh();
  }
}

void CPixMapView::SetResultGeometry(bool other) { resultGeometry = other ? 1 : 0; }

// Only the pointer is kept, so the pattern must outlive its use here; null selects the white
// background.
void CPixMapView::SetBackground(const SColorRGBA* pattern) {
  background = pattern;
  Refresh();
}

void CPixMapView::Refresh() {
  if (IsWindow()) Invalidate(false);
}

void CPixMapView::GetVisibleImageRect(Rect& rect) const {
  GetImageRect(rect);
  const Rect b = PictureBounds();
  rect.Offset(b.left, b.top);
}

// ---- messages ----

void CPixMapView::OnPaintPreview() {
  // Started by the first paint, and again after OnDestroyMsg has cleared the id; if SetTimer
  // answers 0, the next paint tries again.
  if (!compareTimer) compareTimer = static_cast<int32_t>(SetTimer(kCompareTimer, kCompareMs));
  if (!ShownPixMap()) {
    // PaintDC is needed even without a picture, because WM_PAINT keeps coming until the area is
    // validated.
    PaintDC paint(this);
    const Brush white = Brush::Solid(0xFFFFFF);
    paint->FillRect(GetClientRect(), &white);
    return;
  }
  OnPaintMsg();
}

// Polls Ctrl, so the switch works without keyboard focus. It also brings the result back after a
// drag, since releasing the button leaves showSource set.
void CPixMapView::OnTimerMsg(uintptr_t id) {
  if (id != kCompareTimer || mouseDown) return;
  const bool ctrl = IsControlKeyDown();
  if (ctrl != (showSource != 0) && !resultGeometry) {
    SetShowSource(ctrl);
    if (IsWindow()) UpdateWindow();
  }
}

void CPixMapView::OnLButtonDownPreview(uint32_t flags, Point p) {
  // Held for the whole drag so that the timer does not turn back to the result.
  mouseDown = 1;
  if (!resultGeometry) SetShowSource(true);
  OnLButtonDown(flags, p);
}

void CPixMapView::OnLButtonUpPreview(uint32_t flags, Point p) {
  OnLButtonUp(flags, p);
  Refresh();
  // SetGlyphs centres on this point when the same font comes again, so the dragged position
  // survives.
  viewCentre = CurrentCentre();
  mouseDown = 0;
  if (owner && !resultGeometry && !glyphMode) owner->SendMessage(WM_COMMAND, MAKEWPARAM(kPreviewDragEnded, 0), 0);
}

void CPixMapView::OnDestroyMsg() {
  if (compareTimer) KillTimer(kCompareTimer);
  compareTimer = 0;
}

const Cursor* CPixMapView::SetPreviewCursor(uint32_t keyFlags) {
  uint32_t id = IDC_PREVIEW_HAND;
  if (keyFlags & kModOption)
    id = IDC_PREVIEW_SOURCE;
  else if (keyFlags & kModControl)
    id = IDC_PREVIEW_COMPARE;
  const Cursor* c = LoadCursor(id);
  SetCursor(c);
  return c;
}

// Answering 1 ends WM_SETCURSOR handling, so default processing does not replace the cursor.
LRESULT CPixMapView::OnSetCursorPreview(WPARAM, LPARAM) {
  SetPreviewCursor(GetModifierKeys());
  return 1;
}
