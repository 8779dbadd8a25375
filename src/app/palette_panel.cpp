/*
 * Draws a colour map with an alpha strip, or a swatch grid, for the image of the active editable
 * view, and turns clicks into that view's drawing colour. The panel's Rebuild chooses the palette,
 * makes the view forget its map and synchronise, then lays out the controls, which builds the map
 * again at its final size. On idle the view compares image, depth, palette serial and colour: a
 * changed image goes back through the panel's Rebuild, a changed colour just repaints. A pick
 * begins at the button press and reaches the image view on release or loss of capture.
 */
#include "app/palette_panel.h"

#include <algorithm>
#include <vector>

#include "app/main_frame.h"
#include "app/pixwright.h"
#include "editor/views/editable_view.h"
#include "foundation/errors.h"
#include "imagedoc/io/pixmap_palettes.h"
#include "pixmap/core/pix_map.h"
#include "platform/core/app_settings.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/gdi/picture.h"
#include "platform/gdi/sys_colors.h"
#include "platform/ui/common_dialogs.h"
#include "platform/ui/cursor.h"
#include "resources/kv_res.h"
#include "ui/gdi_resources.h"

using namespace plat;

namespace {

// A swatch is one pixel larger than the pitch, so neighbours share a border line instead of
// drawing a double one.
constexpr int32_t kStripHeight = 10;
constexpr int32_t kSwatchPitch = 12;
constexpr int32_t kSwatchSize = 13;
constexpr int32_t kSwatchInset = 4;
constexpr int32_t kRedPen = 2, kWhitePen = 8, kBlackPen = 0;

const CPaletteArray* PaletteList() {
  CPixwright* app = ThePixwright();
  return app ? &app->Palettes() : nullptr;
}

// Without settings the choice falls back to 1, the first entry, since palette indices are 1-based
// here.
int32_t SettingsPalette() {
  const SAppSettings* s = AppSettings();
  return s ? s->Wacom.Palette : 1;
}

// The image's palette as a colour table's bytes, for a palette strip of its entries.
std::vector<uint8_t> ColorTableBytes(const LogPalette& palette) {
  const int32_t count = palette.Count();
  // A 4-byte header holds the version and the entry count, low byte first; four bytes per entry
  // follow, the fourth left 0. 256 entries make 1028 bytes with the count stored as 0, 1.
  std::vector<uint8_t> bytes(4 + 4 * static_cast<size_t>(count));
  bytes[0] = LogPalette::kVersion & 0xff;
  bytes[1] = LogPalette::kVersion >> 8;
  bytes[2] = static_cast<uint8_t>(count);
  bytes[3] = static_cast<uint8_t>(count >> 8);
  for (int32_t i = 0; i < count; ++i) {
    const PaletteEntry& e = palette.Entry(i);
    bytes[4 + 4 * i] = e.red;
    bytes[5 + 4 * i] = e.green;
    bytes[6 + 4 * i] = e.blue;
  }
  return bytes;
}

// Null both when no image view is active and when the active one is of another kind, so callers
// test the result.
CEditableZoomView* ActiveEditable() { return dynamic_cast<CEditableZoomView*>(ActiveImageView()); }

}  // namespace

// ---- the view ----

CCmdPaletteView::CCmdPaletteView() = default;

// The window goes while the view's members still exist, because messages sent during its
// destruction can still reach the handlers above.
CCmdPaletteView::~CCmdPaletteView() {
  if (IsWindow()) DestroyWindow();
}

const MessageMap* CCmdPaletteView::ThisMap() {
  static constexpr MsgEntry entries[] = {
      MapMessage<&CCmdPaletteView::OnPaintMsg>(WM_PAINT),
      MapMessage<&CCmdPaletteView::OnEraseBkgnd>(WM_ERASEBKGND),
      MapMessage<&CCmdPaletteView::OnSizeMsg>(WM_SIZE),
      MapMessage<&CCmdPaletteView::OnLButtonDown>(WM_LBUTTONDOWN),
      MapMessage<&CCmdPaletteView::OnLButtonUp>(WM_LBUTTONUP),
      MapMessage<&CCmdPaletteView::OnLButtonDblClk>(WM_LBUTTONDBLCLK),
      MapMessage<&CCmdPaletteView::OnRButtonDown>(WM_RBUTTONDOWN),
      MapMessage<&CCmdPaletteView::OnCaptureChanged>(WM_CAPTURECHANGED),
      MapMessage<&CCmdPaletteView::OnSetCursorMsg>(WM_SETCURSOR),
  };
  static constexpr MessageMap map{&Wnd::ThisMap, entries};
  return &map;
}

bool CCmdPaletteView::Create(const Rect& rect, Wnd* parent, uint32_t id) {
  if (!Wnd::Create("", WS_CHILD | WS_VISIBLE, rect, parent, id)) return false;
  SetClassCursor(LoadCursor(IDC_EYEDROPPER));
  return true;
}

// A null image_ is what sends Synchronise down its building path; until a new map exists, clicks
// and the colour read-out do nothing useful because they test map_ first.
void CCmdPaletteView::ForgetMap() {
  map_.reset();
  image_ = nullptr;
}

void CCmdPaletteView::Synchronise() {
  CEditableZoomView* view = ActiveEditable();
  const CPixMap* image = view ? view->GetImage() : nullptr;
  // With no image to follow, the last map and colour stay as they are.
  if (!image) return;
  oneBit = image->GetDepth() == 1 ? 1 : 0;
  // A one-bit image has neither a palette choice nor a swatch grid, so both are set back before
  // the map is built from paletteIndex.
  if (oneBit) {
    if (owner) owner->paletteIndex = 1;
    swatchMode = 0;
  }
  const SColorRGBA colour = view->GetDrawColor();
  const PaletteRef& palette = image->GetPalette();
  // The serial tells palettes apart without keeping the image's palette; 0 stands for an image
  // that has none.
  const uint64_t serial = palette ? palette->Serial() : 0;
  if (image_) {
    // An image freed and another made at its address shows as a change of depth or palette.
    if (image != image_ || image->GetDepth() != imageDepth_ || serial != imagePaletteSerial_) {
      // Rebuild calls ForgetMap and then this method again. That inner call finds image_ null and
      // builds, so the nesting ends after one level.
      if (owner) owner->Rebuild();
    } else if (colour != currentColor) {
      currentColor = colour;
      if (IsWindow()) Invalidate(false);
    }
    return;
  }
  currentColor = colour;
  // These three are stored even if no map can be built, so idle calls don't retry the build for
  // the same image; Relayout clears image_ when it wants another try.
  image_ = image;
  imageDepth_ = image->GetDepth();
  imagePaletteSerial_ = serial;
  BuildColorMap(image->GetDepth(), palette);
  synchronised = 1;
  if (IsWindow()) Invalidate(false);
}

void CCmdPaletteView::IdleSynchronise() {
  if (synchronised) Synchronise();
}

void CCmdPaletteView::BuildColorMap(int depth, const PaletteRef& imagePalette) {
  // Swatches come from the image's own palette, held here for depths 2 to 8; one-bit images use
  // the fixed pair in SwatchColor.
  paletteTable = depth >= 2 && depth <= 8 ? imagePalette : PaletteRef();
  map_.reset();
  swatchLayoutValid = 0;
  indexed = depth <= 8 ? 1 : 0;

  const CPaletteArray* list = PaletteList();
  const int32_t count = list ? static_cast<int32_t>(list->GetCount()) : 0;
  const int32_t k = owner ? owner->paletteIndex : 1;
  const bool listed = k >= 1 && k <= count;
  std::unique_ptr<CPixMapPalette> custom;
  const CPixMapPalette* palette = nullptr;
  if (indexed) {
    // Entry 1, or an index outside the list, means the image's own colours for an indexed image.
    // One-bit images and images without a palette pass a null table instead.
    if (k == 1 || !listed) {
      std::vector<uint8_t> table;
      if (depth != 1 && imagePalette) table = ColorTableBytes(*imagePalette);
      custom.reset(PaletteFromColorTable("Custom", table.empty() ? nullptr : table.data()));
      palette = custom.get();
    } else {
      palette = *list->ItemAt(k);
    }
  } else if (count > 0) {
    // Deeper images have no colours of their own to show, so an index outside the list falls back
    // to the first named palette.
    palette = *list->ItemAt(listed ? k : 1);
  }

  // Without area there is neither map nor strip, so nothing divides by a width of 0.
  const Rect client = IsWindow() ? GetClientRect() : Rect{};
  if (client.IsEmpty()) {
    alphaStrip_ = mapRect_ = Rect{};
    return;
  }
  const int32_t s = oneBit ? 0 : kStripHeight;
  alphaStrip_ = Intersect(Rect{client.left, client.bottom - s, client.right, client.bottom}, client);
  // One row is left open between map and strip. A client of 200 by 100 gives the strip rows 90 to
  // 99 and the map rows 0 to 88; Paint fills row 89 with the face colour.
  mapRect_ = Rect{client.left, client.top, client.right, client.bottom - s - 1};
  // A very low client gives a negative height here; the zero rectangle keeps later tests and
  // widths simple.
  if (mapRect_.IsEmpty()) mapRect_ = Rect{};

  const CPixMap* strip = palette ? palette->Image() : nullptr;
  if (!strip || !strip->HasPixels() || mapRect_.IsEmpty()) return;
  try {
    // The map's bounds are mapRect_ itself, so client coordinates address its pixels directly when
    // picking and reading out.
    map_ = std::make_unique<CPixMap>(mapRect_, depth, depth <= 8 ? imagePalette : PaletteRef());
  } catch (const CodedError&) {
    map_.reset();  // too large for memory: no map, as without a strip
    return;
  }
  if (!map_->HasPixels()) {
    map_.reset();
    return;
  }
  const int32_t n = mapRect_.Width(), H = mapRect_.Height();
  const int32_t q = strip->Width();
  const Rect sb = strip->GetBounds();
  // Rows above u darken, rows from v on lighten, and those between show the plain colour. H = 120
  // gives u = 45 and v = 75, three bands of 45, 30 and 45 rows; H = 12 gives u = 9 and v = 3,
  // which overlap.
  const int32_t u = H / 3 + 5, v = 2 * H / 3 - 5;
  for (int32_t i = 0; i < n; ++i) {
    // Stretches or shrinks the strip to the map's width by nearest lower pixel: with q = 256 and n
    // = 128, column 10 reads pixel 20. The product is 64-bit so that wide maps can't overflow it.
    const SColorRGBA c = strip->GetPixelColor(sb.left + static_cast<int32_t>(int64_t{i} * q / n), sb.top);
    const int32_t x = mapRect_.left + i;
    auto put = [&](int32_t j, SColorRGBA colour) {
      // The row test is needed because v is negative for very low maps: H = 6 gives v = -1.
      if (j >= 0 && j < H) map_->SetPixel(x, mapRect_.top + j, map_->ColorToPixel(colour));
    };
    // An indexed map can show just its palette's colours, so the column gets one colour from top
    // to bottom and the pixel value is looked up once.
    if (indexed) {
      const uint32_t pixel = map_->ColorToPixel(c);
      for (int32_t j = 0; j < H; ++j) map_->SetPixel(x, mapRect_.top + j, pixel);
      continue;
    }
    SColorHLS hls;
    c.GetHLS(hls, true);
    const double L = hls.lightness;
    // Later bands overwrite earlier ones where a small map makes them overlap.
    for (int32_t j = 0; j < std::min(u, H); ++j) {
      SColorHLS dark = hls;
      // Row 0 is black and the lightness climbs in equal steps, stopping one step short of L where
      // the plain band begins.
      dark.lightness = L * j / u;
      SColorRGBA colour;
      colour.SetHLS(dark, 255);
      put(j, colour);
    }
    for (int32_t j = std::max(u, 0); j < v; ++j) put(j, c);
    for (int32_t j = v; j < H; ++j) {
      SColorHLS light = hls;
      // Starts at L in row v and stops one step short of white: with H = 120 and v = 75 the last
      // row is 44/45 of the way. H - v is at least 5, so the division holds.
      light.lightness = L + (1 - L) * (j - v) / (H - v);
      SColorRGBA colour;
      colour.SetHLS(light, 255);
      put(j, colour);
    }
  }
}

void CCmdPaletteView::Relayout() {
  if (map_) {
    const int depth = map_->GetDepth();
    // Held by value because BuildColorMap deletes map_ before it has finished with the palette.
    const PaletteRef palette = map_->GetPalette();
    BuildColorMap(depth, palette);
  } else {
    // With no map there is no depth or palette to reuse, so image_ is cleared to make Synchronise
    // build from the active image instead of comparing.
    image_ = nullptr;
    Synchronise();
  }
}

void CCmdPaletteView::OnSizeMsg(uint32_t kind, int32_t, int32_t) {
  if (kind == SIZE_MINIMIZED) return;
  // Just the swatch columns depend on this message; the map is rebuilt by Relayout, which the
  // panel calls after placing the view.
  swatchLayoutValid = 0;
}

// ---- swatches ----

void CCmdPaletteView::LayoutSwatches() {
  if (oneBit) {
    swatchCount = 2;
    paletteTable.reset();
  } else {
    // The count is kept in 16 bits, hence the cap.
    swatchCount = paletteTable ? static_cast<int16_t>(std::min<int32_t>(paletteTable->Count(), 0x7fff)) : 0;
  }
  const int32_t width = IsWindow() ? GetClientRect().Width() : 0;
  // The 8 is the inset on both sides. A width of 200 gives 16 columns, the last ending at 197; a
  // narrower view than one swatch still gets one column.
  swatchColumns = static_cast<int16_t>(std::clamp((width - 8) / kSwatchPitch, 1, 0x7fff));
  swatchLayoutValid = 1;
}

Rect CCmdPaletteView::SwatchRect(int32_t index) const {
  // The column count is 0 until the first layout, and the lower bound keeps the division valid.
  // With 16 columns, index 17 is column 1, row 1, so its left and top are both 16.
  const int32_t columns = std::max<int32_t>(1, swatchColumns);
  const int32_t c = index % columns, r = index / columns;
  const int32_t left = kSwatchPitch * c + kSwatchInset, top = kSwatchPitch * r + kSwatchInset;
  return {left, top, left + kSwatchSize, top + kSwatchSize};
}

SColorRGBA CCmdPaletteView::SwatchColor(int32_t index) const {
  if (paletteTable && index >= 0 && index < paletteTable->Count()) {
    const PaletteEntry& e = paletteTable->Entry(index);
    return SColorRGBA(255, e.red, e.green, e.blue);
  }
  // An index without a palette entry ends here: 0 is white, others black, which serves the two
  // swatches of a one-bit image.
  return SColorRGBA::FromWord(index == 0 ? 0xffffffffu : 0xff000000u);
}

int32_t CCmdPaletteView::SwatchHit(Point p) const {
  // Searching from the end gives a shared border to the later swatch: x = 16 lies in both swatch 0
  // and swatch 1, and 1 wins.
  for (int32_t i = swatchCount - 1; i >= 0; --i)
    if (SwatchRect(i).Contains(p)) return i;
  return -1;
}

// ---- paint ----

int32_t CCmdPaletteView::AlphaAt(int32_t x) const {
  const int32_t width = alphaStrip_.Width();
  // The -1 covers just a strip without width; callers check that the point lies in the strip
  // before asking.
  if (width <= 0) return -1;
  // Fixed point with 16 fraction bits: t is the alpha gained per column, 256 divided by the width.
  // A strip 200 wide gives t = 83886, so column 100 yields 127.
  const auto t = static_cast<uint32_t>(0x1000000 / width);
  return static_cast<int32_t>(static_cast<uint32_t>(x - alphaStrip_.left) * t >> 16);
}

void CCmdPaletteView::PaintSwatches(DC& dc) {
  // The layout is put off until painting, so whatever changes the size or palette just clears the
  // flag.
  if (!swatchLayoutValid) LayoutSwatches();
  const Brush black = Brush::Solid(0x000000);
  for (int32_t i = 0; i < swatchCount; ++i) {
    Rect r = SwatchRect(i);
    dc.FrameRect(r, &black);
    r.Inflate(-1, -1);
    // The pressed swatch gets a second black frame in the ring that otherwise shows the face
    // colour; the filled area stays the same size.
    if (i == pressedSwatch) dc.FrameRect(r, &black);
    r.Inflate(-1, -1);
    const SColorRGBA c = SwatchColor(i);
    const Brush fill = Brush::Solid(Rgb(c.red, c.green, c.blue));
    dc.FillRect(r, &fill);
  }
}

void CCmdPaletteView::PaintAlphaStrip(DC& dc) {
  const int32_t w = alphaStrip_.Width(), h = alphaStrip_.Height();
  const SColorRGBA* pattern = GetBackgroundPattern(1, 0, 0);
  std::vector<uint32_t> rows(static_cast<size_t>(w) * static_cast<size_t>(h));
  // Divides by the width, so the strip must not be empty; Paint checks that. The scale matches
  // AlphaAt, so each column shows the alpha that a click there sets.
  const auto t = static_cast<uint32_t>(0x1000000 / w);
  for (int32_t i = 0; i < w; ++i) {
    const uint32_t a = static_cast<uint32_t>(i) * t >> 16;
    for (int32_t y = 0; y < h; ++y) {
      // The background is a 16 by 16 tile repeated over the strip, or white when there is no
      // pattern.
      const SColorRGBA p = pattern ? pattern[(y % 16) * 16 + i % 16] : SColorRGBA::FromWord(0xffffffffu);
      // Blends colour over background by alpha: c = 200 on b = 100 with a = 128 gives 38300 / 255,
      // about 150.
      auto over = [&](uint32_t c, uint32_t b) { return Div255(c * a + b * (255 - a)); };
      rows[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(i)] =
          over(currentColor.red, p.red) << 16 | over(currentColor.green, p.green) << 8 | over(currentColor.blue, p.blue);
    }
  }
  dc.SetDIBitsToDevice(alphaStrip_.left, alphaStrip_.top, w, h, 0, 0, reinterpret_cast<const uint8_t*>(rows.data()), w,
                       h);
  const uint32_t alpha = currentColor.alpha;
  // The inverse of AlphaAt, taking the middle of the columns that share this alpha. With a width
  // of 512, t is 32768 and alpha 100 gives (202 + 200) / 2 = 201.
  const int32_t x = alphaStrip_.left + static_cast<int32_t>(((alpha + 1) * 65536 / t + alpha * 65536 / t) / 2);
  dc.SetROP2(R2_COPYPEN);
  CGdiResources* gdi = GdiResources();
  auto vertical = [&](int32_t pen, int32_t at) {
    if (gdi) dc.SelectPen(gdi->Pen(pen));
    dc.MoveTo(at, alphaStrip_.top);
    dc.LineTo(at, alphaStrip_.bottom);
  };
  // A white line between two red ones keeps the marker visible on light and dark colours alike.
  vertical(kRedPen, x - 1);
  vertical(kRedPen, x + 1);
  vertical(kWhitePen, x);
  if (gdi) dc.SelectPen(gdi->Pen(kBlackPen));
  dc.MoveTo(alphaStrip_.left, alphaStrip_.top);
  dc.LineTo(alphaStrip_.right, alphaStrip_.top);
}

void CCmdPaletteView::Paint(DC& dc) {
  const Rect client = GetClientRect();
  const Brush face = Brush::Solid(GetSysColor(COLOR_BTNFACE));
  // Never erased: what the map and strip leave open is filled here.
  dc.FillRect(client, &face);
  if (ShowsSwatches()) {
    PaintSwatches(dc);
  } else {
    if (!alphaStrip_.IsEmpty()) PaintAlphaStrip(dc);
    if (map_) map_->DrawToDC(dc, map_->GetBounds(), false, &mapRect_, nullptr);
  }
  // Drawn last, since the map and the strip reach the client's edges and would cover the frame.
  dc.FrameRect(client, &face);
}

void CCmdPaletteView::OnPaintMsg() {
  PaintDC paint(this);
  Paint(*paint);
}

// ---- the read-out and picking ----

int32_t CCmdPaletteView::FillColorMeter(SColorMeterInfo& info) const {
  if (!map_) {
    info.hasAlpha = 0;
    info.hasColor = 0;
    info.color = SColorRGBA::FromWord(0xff000000u);
    info.hiddenMask = -1;
    return 0;
  }
  info.hiddenMask = -1;
  Point p = GetCursorPos();
  ScreenToClient(p);
  if (ShowsSwatches()) {
    info.hasAlpha = 0;
    info.hasColor = imageDepth_ != 1 ? 1 : 0;
    // Between swatches the caller's colour is left as it came in.
    if (const int32_t i = SwatchHit(p); i >= 0) info.color = SwatchColor(i);
    return 1;
  }
  info.hasAlpha = 1;
  info.hasColor = 1;
  // Starts from the drawing colour and replaces just the part under the cursor: the alpha over the
  // strip, red, green and blue over the map.
  info.color = currentColor;
  if (!GetClientRect().Contains(p)) return 1;
  if (alphaStrip_.Contains(p)) {
    info.color.alpha = static_cast<uint8_t>(AlphaAt(p.x));
  } else if (mapRect_.Contains(p)) {
    const SColorRGBA c = map_->GetPixelColor(p.x, p.y);
    info.color.red = c.red;
    info.color.green = c.green;
    info.color.blue = c.blue;
  }
  return 1;
}

void CCmdPaletteView::OnLButtonDown(uint32_t flags, Point p) {
  DefWindowProc(WM_LBUTTONDOWN, flags, MAKELPARAM(p.x, p.y));
  if (!map_) return;
  if (ShowsSwatches()) {
    const int32_t hit = SwatchHit(p);
    pressedSwatch = static_cast<int16_t>(hit);
    // A swatch replaces the whole colour, alpha 255 included, whereas the map below keeps the
    // alpha already set.
    if (hit >= 0) currentColor = SwatchColor(hit);
  } else if (GetClientRect().Contains(p)) {
    if (alphaStrip_.Contains(p)) {
      currentColor.alpha = static_cast<uint8_t>(AlphaAt(p.x));
    } else if (mapRect_.Contains(p)) {
      const SColorRGBA c = map_->GetPixelColor(p.x, p.y);
      currentColor.red = c.red;
      currentColor.green = c.green;
      currentColor.blue = c.blue;
    }
  }
  Invalidate(false);
  UpdateWindow();
  // Set even when the press hit no colour, so the release then hands the view the unchanged
  // currentColor.
  picking_ = true;
  SetCapture();
}

// Shared by the button release and the loss of capture; both clear picking_ first, so a pick ends
// once.
void CCmdPaletteView::FinishPick() {
  pressedSwatch = -1;
  if (CEditableZoomView* view = ActiveEditable()) view->SetDrawColor(currentColor, false);
  if (IsWindow()) {
    Invalidate(false);
    UpdateWindow();
  }
}

void CCmdPaletteView::OnLButtonUp(uint32_t, Point) {
  if (!picking_) return;
  // Must be cleared before ReleaseCapture, which sends WM_CAPTURECHANGED at once; OnCaptureChanged
  // would otherwise finish the pick a second time.
  picking_ = false;
  ReleaseCapture();
  FinishPick();
}

LRESULT CCmdPaletteView::OnCaptureChanged(WPARAM, LPARAM) {
  // The button went up where this view could not see it.
  if (picking_) {
    picking_ = false;
    FinishPick();
  }
  return 0;
}

// The first click of the pair has already made its pick. This press sets neither picking_ nor the
// capture, so the release that follows it is ignored.
void CCmdPaletteView::OnLButtonDblClk(uint32_t flags, Point p) {
  DefWindowProc(WM_LBUTTONDBLCLK, flags, MAKELPARAM(p.x, p.y));
  if (!map_) return;
  uint8_t rgb[3];
  // A ColorRef carries no alpha, so the chooser starts from the colour as it looks on white, and
  // the chosen colour comes back opaque.
  CompositeOnWhite(currentColor, rgb);
  const std::optional<ColorRef> chosen = Dialogs().ChooseColor(Rgb(rgb[0], rgb[1], rgb[2]), this);
  if (!chosen) return;
  currentColor = SColorRGBA(255, GetRValue(*chosen), GetGValue(*chosen), GetBValue(*chosen));
  if (CEditableZoomView* view = ActiveEditable()) view->SetDrawColor(currentColor, false);
  if (IsWindow()) Invalidate(false);
}

bool CCmdPaletteView::OnSetCursorMsg(Wnd*, uint32_t, uint32_t) {
  SetCursor(LoadCursor(IDC_EYEDROPPER));
  return true;
}

// ---- the panel ----

CPalettePanel::CPalettePanel(Wnd* parent) : Dialog(IDD_PALETTE, parent), paletteIndex(SettingsPalette()) {}

CPalettePanel::~CPalettePanel() {
  if (IsWindow()) DestroyWindow();
}

const MessageMap* CPalettePanel::ThisMap() {
  static constexpr MsgEntry entries[] = {
      MapMessage<&CPalettePanel::OnSizeMsg>(WM_SIZE),
      MapMessage<&CPalettePanel::OnIdleUpdate>(WM_IDLEUPDATECMDUI),
  };
  static constexpr MessageMap map{&Dialog::ThisMap, entries};
  return &map;
}

bool CPalettePanel::OnInitDialog() {
  Dialog::OnInitDialog();
  if (Wnd* place = GetDlgItem(IDC_PALETTE_VIEW)) {
    Rect r = place->GetWindowRect();
    ScreenToClient(r);
    // The template's placeholder gives up its id and hides, so that GetDlgItem with this id finds
    // the view created in its place.
    place->SetDlgCtrlID(0);
    place->ShowWindow(SW_HIDE);
    view_.Create(r, this, IDC_PALETTE_VIEW);
  }
  if (paletteButton_.SubclassDlgItem(IDC_PALETTE_BUTTON, this)) {
    paletteButton_.AttachMenu(0);
    paletteButton_.SetIcon(LoadResourcePicture(IDB_PALETTE_CHOOSER, ImageKind::bitmap));
  }
  if (swatchButton_.SubclassDlgItem(IDC_PALETTE_SWATCH_BUTTON, this)) {
    swatchButton_.flat = 1;
    swatchButton_.SetBitmap(IDB_PALETTE_SWATCHES);
    Rect r = swatchButton_.GetWindowRect();
    ScreenToClient(r);
    // The swatch button's place in the template sets the margin and height of the whole bottom
    // row; without the button both stay 0.
    margin_ = r.left;
    rowHeight_ = r.Height();
  }
  view_.owner = this;
  // Must precede Rebuild, because Layout returns at once until this is set. The owner is needed by
  // then too, as BuildColorMap reads its paletteIndex.
  initialised = 1;
  Rebuild();
  // False tells the dialog manager not to move the keyboard focus to a control.
  return false;
}

void CPalettePanel::Rebuild() {
  Menu& menu = paletteButton_.GetPopupMenu();
  menu.RemoveAll();
  if (const CPaletteArray* list = PaletteList())
    for (const auto& [id, name] : list->PaletteMenuItems()) menu.AppendItem(id, name);
  // Set before the view synchronises, since the map is built from this index. A choice made from
  // the menu is dropped here in favour of the settings' palette.
  paletteIndex = SettingsPalette();
  // Without this, Synchronise could see a changed image and call Rebuild again without end.
  view_.ForgetMap();
  view_.Synchronise();
  // Comes after Synchronise because a one-bit image has by then forced the index to 1, and the
  // tick and name should show that.
  SelectPaletteItem(static_cast<uint32_t>(paletteIndex) + kFirstPaletteCommand - 1);
  showPaletteChoice = view_.oneBit ? 0 : 1;
  showSwatchButton = view_.oneBit ? 0 : view_.indexed;
  for (Wnd* w : {static_cast<Wnd*>(&paletteButton_), GetDlgItem(IDC_PALETTE_NAME)})
    if (w && w->IsWindow()) {
      w->EnableWindow(showPaletteChoice != 0);
      w->ShowWindow(showPaletteChoice ? SW_SHOWNA : SW_HIDE);
    }
  if (swatchButton_.IsWindow()) {
    swatchButton_.EnableWindow(showSwatchButton != 0);
    swatchButton_.ShowWindow(showSwatchButton ? SW_SHOWNA : SW_HIDE);
  }
  // Follows the loop above, which enables the palette button and name; swatch mode has to disable
  // them again.
  UpdateEnableState();
  if (IsWindow()) {
    const Rect client = GetClientRect();
    Layout(client.Width(), client.Height());
  }
}

void CPalettePanel::SelectPaletteItem(uint32_t id) {
  // Command ids run in list order from kFirstPaletteCommand, so the first id is index 1 and the
  // third is index 3.
  paletteIndex = static_cast<int32_t>(id) - static_cast<int32_t>(kFirstPaletteCommand) + 1;
  Menu& menu = paletteButton_.GetPopupMenu();
  for (int32_t pos = 0; pos < menu.GetMenuItemCount(); ++pos)
    if (const int32_t item = menu.GetMenuItemID(pos); item > 0) menu.CheckItem(static_cast<uint32_t>(item), false);
  menu.CheckItem(id, true);
  if (Wnd* name = GetDlgItem(IDC_PALETTE_NAME)) name->SetWindowText(menu.GetItemText(id));
}

void CPalettePanel::UpdateEnableState() {
  // The swatch grid shows the image's own palette, so a named palette has no effect while it is
  // on.
  const bool enable = !view_.ShowsSwatches();
  if (paletteButton_.IsWindow()) paletteButton_.EnableWindow(enable);
  if (Wnd* name = GetDlgItem(IDC_PALETTE_NAME)) name->EnableWindow(enable);
}

void CPalettePanel::Layout(int32_t w, int32_t h) {
  // A size message can arrive before OnInitDialog has attached the buttons and read the row's
  // measures.
  if (!initialised) return;
  const int32_t m = margin_, b = rowHeight_;
  const bool row = showSwatchButton || showPaletteChoice;
  if (view_.IsWindow())
    view_.SetWindowPos(nullptr, 1, 1, std::max(0, w - 2), std::max(0, h - (row ? b + m + 2 : 1) - 1),
                       SWP_NOZORDER | SWP_NOACTIVATE);
  // The row sits one margin above the bottom edge. With h = 150, b = 20 and m = 4 it starts at
  // 126, while the view takes rows 1 to 123.
  const int32_t y = h - (b + m);
  int32_t x = m;
  auto place = [&](Wnd* wnd, int32_t width) {
    if (wnd && wnd->IsWindow()) wnd->SetWindowPos(nullptr, x, y, width, b, SWP_NOZORDER | SWP_NOACTIVATE);
  };
  if (swatchButton_.IsWindow()) {
    const int32_t width = swatchButton_.GetWindowRect().Width();
    place(&swatchButton_, width);
    // Hidden buttons are still placed, but x moves on just for shown ones, so the next control
    // closes the gap.
    if (showSwatchButton) x += width + 2;
  }
  if (paletteButton_.IsWindow()) {
    const int32_t width = paletteButton_.GetWindowRect().Width();
    place(&paletteButton_, width);
    if (showPaletteChoice) x += width + 2;
  }
  Wnd* name = GetDlgItem(IDC_PALETTE_NAME);
  // The name takes what is left up to the right margin, never less than 0.
  place(name, std::max(0, w - m - x));
  // Has to follow the view's SetWindowPos, since the map is built for the client size of that
  // moment.
  view_.Relayout();
  for (Wnd* wnd : {static_cast<Wnd*>(&view_), static_cast<Wnd*>(&swatchButton_), static_cast<Wnd*>(&paletteButton_), name})
    if (wnd && wnd->IsWindow()) wnd->Invalidate(false);
}

void CPalettePanel::OnSizeMsg(uint32_t kind, int32_t cx, int32_t cy) {
  if (kind == SIZE_MINIMIZED) return;
  Layout(cx, cy);
}

LRESULT CPalettePanel::OnIdleUpdate(WPARAM, LPARAM) {
  view_.IdleSynchronise();
  return 0;
}

// Synchronises directly rather than through Rebuild, which would put the settings' palette back.
// The choice isn't stored in the settings, so it lasts until the next Rebuild.
void CPalettePanel::OnPaletteCommand(uint32_t id) {
  SelectPaletteItem(id);
  view_.ForgetMap();
  view_.Synchronise();
}

void CPalettePanel::OnSwatchButton() {
  // The map stays valid while the grid is shown, so switching back needs a repaint and no rebuild.
  view_.swatchLayoutValid = 0;
  view_.swatchMode = view_.swatchMode ? 0 : 1;
  UpdateEnableState();
  if (view_.IsWindow()) view_.Invalidate(false);
}

bool CPalettePanel::OnCommand(WPARAM wParam, LPARAM lParam) {
  const uint32_t id = LOWORD(wParam);
  const CPaletteArray* list = PaletteList();
  // One past the last palette id: three palettes accept kFirstPaletteCommand up to + 2. Without a
  // list the range is empty and the command goes to the base class.
  const uint32_t last = kFirstPaletteCommand + (list ? static_cast<uint32_t>(list->GetCount()) : 0);
  if (id >= kFirstPaletteCommand && id < last) {
    OnPaletteCommand(id);
    return true;
  }
  if (id == IDC_PALETTE_SWATCH_BUTTON && HIWORD(wParam) == BN_CLICKED) {
    OnSwatchButton();
    return true;
  }
  return Dialog::OnCommand(wParam, lParam);
}
