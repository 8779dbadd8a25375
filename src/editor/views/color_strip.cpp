/*
 * Draws a colour swatch and a palette strip, turns presses and drags on them into a drawing
 * colour, and lets a drag that leaves them carry a panel away. SetImage derives the depth flags
 * and chooses a palette for SetPalette, which keeps a 32-bit copy of its image. ColorAt is the one
 * mapping from a client point to a colour, shared by painting, picking, the tip and the colour
 * meter. A pick stores the colour, posts a command to the parent and repaints. The mouse handlers
 * share pressed_ and draggedPanel_, which tell picking from tearing off.
 */
#include "editor/views/color_strip.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "editor/editor_res.h"
#include "editor/views/editable_view.h"
#include "imagedoc/io/pixmap_palettes.h"
#include "pixmap/core/pix_map.h"
#include "platform/gdi/bitmap.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/sys_colors.h"
#include "platform/ui/common_dialogs.h"
#include "platform/ui/cursor.h"
#include "platform/ui/drag_frame.h"
#include "platform/ui/frame.h"
#include "ui/gdi_resources.h"

using namespace plat;

namespace {

constexpr uint32_t kStripCursor = 161;

const Pen* GdiPen(int32_t index) {
  CGdiResources* g = GdiResources();
  return g ? g->Pen(index) : nullptr;
}

// Packs as 0x00RRGGBB and drops the alpha: red 255, green 128, blue 0 gives 0xFF8000.
uint32_t SurfaceWord(SColorRGBA c) { return uint32_t{c.red} << 16 | uint32_t{c.green} << 8 | c.blue; }

// The colour over the checkerboard at its alpha.
uint32_t OverChecker(SColorRGBA c, uint8_t alpha, SColorRGBA under) {
  // Adding 127 rounds to the nearest value: top 100 over bottom 0 at alpha 129 gives (12900 + 127)
  // / 255 = 51, where plain division would give 50.
  const auto mix = [alpha](uint8_t top, uint8_t bottom) {
    return static_cast<uint32_t>((top * alpha + bottom * (255 - alpha) + 127) / 255);
  };
  return mix(c.red, under.red) << 16 | mix(c.green, under.green) << 8 | mix(c.blue, under.blue);
}

// A palette named "Custom" of a colour table's entries (white and black without one).
CPixMapPalette* CustomPalette(const PaletteRef& table) {
  if (!table) return PaletteFromColorTable("Custom", nullptr);
  const int32_t n = table->Count();
  // A 4-byte header, with the count in bytes 2 and 3, low byte first, then four bytes per entry,
  // the fourth left at zero. 256 entries make 1028 bytes, with 0 and 1 as the count bytes.
  std::vector<uint8_t> record(4 + 4 * static_cast<size_t>(n));
  record[2] = static_cast<uint8_t>(n & 0xFF);
  record[3] = static_cast<uint8_t>(n >> 8);
  for (int32_t i = 0; i < n; ++i) {
    const PaletteEntry& e = table->Entry(i);
    record[4 + 4 * static_cast<size_t>(i)] = e.red;
    record[5 + 4 * static_cast<size_t>(i)] = e.green;
    record[6 + 4 * static_cast<size_t>(i)] = e.blue;
  }
  return PaletteFromColorTable("Custom", record.data());
}

}  // namespace

// One set of hooks for all strips, made on the first call with every hook null.
SStripPanels& StripPanels() {
  static SStripPanels panels;
  return panels;
}

CSelectColorView::CSelectColorView() = default;

CSelectColorView::~CSelectColorView() {
  if (ownsPalette) delete palette;
}

const MessageMap* CSelectColorView::ThisMap() {
  static constexpr MsgEntry entries[] = {
      MapMessage<&CSelectColorView::OnPaintMsg>(WM_PAINT),
      MapMessage<&CSelectColorView::OnEraseBkgnd>(WM_ERASEBKGND),
      MapMessage<&CSelectColorView::OnLButtonDown>(WM_LBUTTONDOWN),
      MapMessage<&CSelectColorView::OnLButtonDblClk>(WM_LBUTTONDBLCLK),
      MapMessage<&CSelectColorView::OnMouseMove>(WM_MOUSEMOVE),
      MapMessage<&CSelectColorView::OnLButtonUp>(WM_LBUTTONUP),
      MapMessage<&CSelectColorView::OnRButtonDown>(WM_RBUTTONDOWN),
      MapMessage<&CSelectColorView::OnSetCursorMsg>(WM_SETCURSOR),
  };
  static constexpr MessageMap map{&Wnd::ThisMap, entries};
  return &map;
}

// ---- image, palette and colour ----

void CSelectColorView::SetImage(const CPixMap* image) {
  // The flags are set before the early returns, so the alpha row and the read-outs follow the
  // image even when no palette is loaded.
  imageDepth = image ? image->GetDepth() : 0;
  colorImage = image && imageDepth != 1 ? 1 : 0;
  indexed = image && imageDepth <= 8 ? 1 : 0;
  imageTable = image && imageDepth >= 2 && imageDepth <= 8 ? image->GetPalette() : PaletteRef{};
  CPaletteArray* list = ApplicationPalettes();
  if (!list || list->GetCount() == 0) return;
  const int32_t k = PaletteIndexShared();
  const int32_t count = static_cast<int32_t>(list->GetCount());
  // Without an image the former palette stays in place; only the flags are reset and the strip
  // repainted.
  if (!image) {
    if (IsWindow()) Invalidate(false);
    return;
  }
  // Index 1 stands for an indexed image's own colours, built as a new palette that the strip owns;
  // an index outside 1..count counts as 1. Palettes taken from the list stay the list's and are
  // passed as not owned.
  if (!indexed) {
    SetPalette(*list->ItemAt(k >= 1 && k <= count ? k : 1), false);
  } else if (k == 1 || k < 1 || k > count) {
    SetPalette(CustomPalette(imageDepth == 1 ? PaletteRef{} : imageTable), true);
  } else {
    SetPalette(*list->ItemAt(k), false);
  }
}

void CSelectColorView::SetPalette(CPixMapPalette* p, bool owned) {
  // The comparison keeps a palette that is handed in a second time from being deleted just before
  // it is used again.
  if (ownsPalette && palette != p) delete palette;
  palette = p;
  ownsPalette = owned ? 1 : 0;
  picture.reset();
  if (palette && palette->Image() && palette->Image()->HasPixels()) {
    const CPixMap& source = *palette->Image();
    const Rect b = source.GetBounds();
    // Kept in colours: what a column gives is the palette's colour whatever the image's depth.
    picture = std::make_unique<CPixMap>(b, 32);
    picture->CopyFrom(source);
    // Repeats row 0 over the rows down to kAlphaRowHeight, or to the last row of a lower picture.
    std::vector<uint32_t> row(static_cast<size_t>(b.Width()));
    picture->GetRowRaw(0, 0, b.Width(), row.data(), 0);
    for (int32_t y = 1; y < std::min(kAlphaRowHeight, b.Height()); ++y)
      picture->PutRowRaw(0, y, b.Width(), row.data());
  }
  if (IsWindow()) Invalidate(false);
}

// Does not call Notify, so a view that answers a pick by setting the colour here starts no second
// round.
void CSelectColorView::SetColor(SColorRGBA colour) {
  color_ = colour;
  if (IsWindow()) Invalidate(false);
}

Rect CSelectColorView::SwatchRect() const {
  const Rect c = IsWindow() ? GetClientRect() : Rect{};
  return {c.left, c.top, c.left + c.Height(), c.bottom};
}

Rect CSelectColorView::StripRect() const {
  const Rect c = IsWindow() ? GetClientRect() : Rect{};
  // The minimum keeps the strip from getting a negative width when the window is narrower than it
  // is high. A client area 200 wide and 20 high gives a 20 by 20 swatch and a strip from 20 to
  // 200.
  return {std::min(c.right, c.left + c.Height()), c.top, c.right, c.bottom};
}

bool CSelectColorView::ColorAt(Point p, bool alphaRow, SColorRGBA& colour) const {
  // Writes either the alpha alone or red, green and blue alone, so the caller fills in the colour
  // beforehand to keep the other channels.
  const Rect strip = StripRect();
  const int64_t width = strip.Width();
  // A strip without width has no colours.
  if (width <= 0 || !palette) return false;
  if (alphaRow && colorImage) {
    // Clamped because a captured mouse can be beyond either end. At width 200 the 16.16 step is
    // 0x1000000 / 200 = 83886, so offset 100 gives 8388600 >> 16 = 127.
    const int64_t x = std::clamp<int64_t>(p.x, strip.left, strip.right - 1) - strip.left;
    colour.alpha = static_cast<uint8_t>(std::min<int64_t>((x * (0x1000000 / width)) >> 16, 255));
    return true;
  }
  if (!picture || !picture->HasPixels()) return false;
  const Rect b = picture->GetBounds();
  // Scales in 16.16 fixed point: with a picture 256 wide on a strip 512 wide the factor is 32768,
  // and offset 100 lands on column 50. Points left of the strip give a negative column and are
  // turned away below.
  const int64_t column = ((int64_t{p.x} - strip.left) * ((int64_t{b.Width()} << 16) / width)) >> 16;
  if (column < 0 || column >= b.Width()) return false;
  const SColorRGBA c = picture->GetPixelColor(b.left + static_cast<int32_t>(column), b.top);
  colour.red = c.red;
  colour.green = c.green;
  colour.blue = c.blue;
  return true;
}

bool CSelectColorView::PickColorAt(Point p, bool alphaRow) {
  SColorRGBA c = color_;
  if (!ColorAt(p, alphaRow, c)) return false;
  // Stored before Notify, since the message carries no colour and its receiver has to ask for it
  // with GetColor.
  color_ = c;
  Notify();
  if (IsWindow()) {
    Invalidate(false);
    UpdateWindow();
  }
  return true;
}

void CSelectColorView::Notify() {
  // Posted, not sent: the receiver runs later and finds the colour of that moment, which after a
  // quick drag may be a newer one.
  if (Wnd* parent = GetParent()) parent->PostMessage(WM_COMMAND, ID_COLOR_PICKED, 0);
}

// ---- read-outs ----

int32_t CSelectColorView::FillColorMeter(SColorMeterInfo& info) const {
  info.hasColor = colorImage;
  info.hasAlpha = imageDepth == 32 ? 1 : 0;
  info.hiddenMask = -1;
  info.color = color_;
  // INT32_MIN means that no mouse position was seen yet. The drawing colour is filled in even when
  // 0 is returned.
  if (mouse_.x == INT32_MIN || !IsWindow() || !GetClientRect().Contains(mouse_)) return 0;
  SColorRGBA c = color_;
  if (StripRect().Contains(mouse_) && ColorAt(mouse_, InAlphaRow(mouse_), c)) info.color = c;
  return 1;
}

std::string CSelectColorView::TipText(Point p) const {
  SColorRGBA c = color_;
  // The result of ColorAt may be ignored: where it fails, c still holds the drawing colour.
  if (!SwatchRect().Contains(p)) ColorAt(p, InAlphaRow(p), c);
  char text[80];
  std::snprintf(text, sizeof text, "R: %d    G: %d    B: %d    A: %d", c.red, c.green, c.blue, c.alpha);
  return text;
}

// ---- painting ----

void CSelectColorView::OnPaintMsg() {
  PaintDC paint(this);
  const Rect c = GetClientRect();
  if (c.IsEmpty()) return;
  std::unique_ptr<Surface> buffer = Surface::Create(c.Width(), c.Height());
  // Without a buffer the strip is painted straight to the window; Paint leaves out its pixel work
  // if the bitmap behind that DC is not a Surface.
  if (!buffer) {
    Paint(*paint);
    return;
  }
  {
    DC memory(buffer.get());
    Paint(memory);
  }
  DC source(buffer.get());
  paint->BitBlt(0, 0, c.Width(), c.Height(), &source, 0, 0, SRCCOPY);
}

void CSelectColorView::Paint(DC& dc) {
  const Rect c = GetClientRect();
  const Rect strip = StripRect();
  const auto bottomLine = [&] {
    dc.SelectPen(GdiPen(7));
    dc.MoveTo(c.left, c.bottom - 1);
    dc.LineTo(c.right, c.bottom - 1);
  };
  dc.FillRect(c, GetSysColorBrush(COLOR_BTNFACE));
  if (!picture) {
    bottomLine();
    return;
  }
  const Rect swatch = SwatchRect();
  dc.SelectPen(GdiPen(0));
  dc.MoveTo(swatch.left, swatch.bottom - 1);
  dc.LineTo(swatch.right - 1, swatch.bottom - 1);
  dc.LineTo(swatch.right - 1, swatch.top - 1);
  dc.SelectPen(GdiPen(7));
  dc.MoveTo(swatch.right - 1, swatch.top);
  dc.LineTo(swatch.left, swatch.top);
  dc.LineTo(swatch.left, swatch.bottom);
  const Rect inner{swatch.left + 2, swatch.top + 2, swatch.right - 2, swatch.bottom - 2};
  auto* surface = dynamic_cast<Surface*>(dc.GetBitmap());
  const SColorRGBA* checker = GetBackgroundPattern(1, 1, 0);
  if (!inner.IsEmpty() && surface) {
    // The pattern is a 16 by 16 tile repeated from the client origin, so swatch and alpha row line
    // up: x 20, y 3 reads entry 3 * 16 + 4 = 52.
    for (int32_t y = inner.top; y < inner.bottom; ++y)
      for (int32_t x = inner.left; x < inner.right; ++x)
        surface->At(x, y) = checker ? OverChecker(color_, color_.alpha, checker[(y & 15) * 16 + (x & 15)])
                                    : SurfaceWord(color_);
    dc.SelectPen(GdiPen(1));
    dc.SelectBrush(GetStockBrush(NULL_BRUSH));
    dc.Rectangle(inner);
  }
  const int32_t width = strip.Width();
  if (width <= 0 || !surface) {
    bottomLine();
    return;
  }
  int32_t top = strip.top;
  if (colorImage) {
    const int32_t rows = std::min(kAlphaRowHeight, strip.Height());
    for (int32_t x = strip.left; x < strip.right; ++x) {
      // Runs from 0 at the left column to 255 at the right one; at width 101, offset 50 gives 127.
      // A strip one pixel wide would divide by zero and so takes 255.
      const auto a = static_cast<uint8_t>(width > 1 ? (x - strip.left) * 255 / (width - 1) : 255);
      for (int32_t y = top; y < top + rows; ++y)
        surface->At(x, y) =
            checker ? OverChecker(color_, a, checker[(y & 15) * 16 + (x & 15)]) : SurfaceWord(color_);
    }
    // The gradient read backwards: alpha 127 at width 101 puts the marker at offset 49. A line of
    // another pen on each side sets it off from the gradient.
    const int32_t marker = strip.left + color_.alpha * (width - 1) / 255;
    dc.SetROP2(R2_COPYPEN);
    for (int32_t dx : {-1, 1}) {
      dc.SelectPen(GdiPen(2));
      dc.MoveTo(marker + dx, top);
      dc.LineTo(marker + dx, top + rows);
    }
    dc.SelectPen(GdiPen(8));
    dc.MoveTo(marker, top);
    dc.LineTo(marker, top + rows);
    top += rows;
  }
  const Rect b = picture->GetBounds();
  for (int32_t x = strip.left; x < strip.right; ++x) {
    SColorRGBA colour;
    // Columns without a colour keep the background filled in above.
    if (!ColorAt({x, top}, false, colour)) continue;
    const uint32_t word = SurfaceWord(colour);
    for (int32_t y = top; y < strip.bottom - 1; ++y) surface->At(x, y) = word;
  }
  (void)b;
  bottomLine();
}

// ---- mouse ----

void CSelectColorView::RelayToTips(uint32_t message, Point p) {
  // The tip control is created only when there is a first text to show, so early mouse messages
  // have nowhere to go.
  if (!tips || !tips->IsWindow()) return;
  Msg m;
  m.hwnd = this;
  m.message = message;
  m.lParam = PointToLParam(p);
  tips->RelayEvent(m);
}

void CSelectColorView::OnLButtonDown(uint32_t, Point p) {
  RelayToTips(WM_LBUTTONDOWN, p);
  if (!palette) return;
  mouse_ = p;
  draggedPanel_ = -1;
  if (SwatchRect().Contains(p)) {
    pressed_ = 1;
    SetCapture();
    return;
  }
  if (!StripRect().Contains(p)) return;
  pressed_ = 2;
  // Fixed for the whole press: a drag begun in the alpha row goes on changing alpha when it drifts
  // down into the colours. beforePress_ lets DragOut take the picks back.
  pressInAlpha_ = InAlphaRow(p) ? 1 : 0;
  beforePress_ = color_;
  SetCapture();
  lastPick_ = p;
  PickColorAt(p, pressInAlpha_ != 0);
}

void CSelectColorView::OnMouseMove(uint32_t, Point p) {
  RelayToTips(WM_MOUSEMOVE, p);
  mouse_ = p;
  if (!pressed_) return;
  // Once a panel is being dragged, coming back over the strip no longer picks; only the release
  // ends it.
  if (draggedPanel_ >= 0) {
    FollowWithFrame(p);
    return;
  }
  const bool inside = (pressed_ == 1 ? SwatchRect() : StripRect()).Contains(p);
  if (inside) {
    if (pressed_ == 2 && p != lastPick_) {
      lastPick_ = p;
      PickColorAt(p, pressInAlpha_ != 0);
    }
    return;
  }
  DragOut(p);
}

void CSelectColorView::FollowWithFrame(Point p) {
  const SStripPanels& hooks = StripPanels();
  const Size size = hooks.size ? hooks.size(draggedPanel_) : Size{};
  if (size.cx <= 0 || size.cy <= 0) return;
  if (!dragFrame_) dragFrame_ = std::make_unique<DragFrame>();
  // The panel's corner goes where the button is let go.
  ClientToScreen(p);
  dragFrame_->Show(Rect{p.x, p.y, p.x + size.cx, p.y + size.cy});
}

void CSelectColorView::DragOut(Point p) {
  const int32_t panel = pressed_ == 1 ? 0 : 1;
  const SStripPanels& hooks = StripPanels();
  // A refusal leaves draggedPanel_ at -1, so the next move outside asks again and a move back
  // inside goes on picking.
  if (!hooks.canTearOff || !hooks.tearOff || !hooks.canTearOff(panel)) return;
  draggedPanel_ = panel;
  // On its way out the mouse may have picked colours; they are undone and the parent is told.
  if (panel == 1 && !(color_ == beforePress_)) {
    color_ = beforePress_;
    Notify();
    Invalidate(false);
  }
  FollowWithFrame(p);
}

void CSelectColorView::OnLButtonUp(uint32_t, Point p) {
  RelayToTips(WM_LBUTTONUP, p);
  if (!pressed_) return;
  // Cleared before the capture is released and the hook runs, so a mouse move arriving meanwhile
  // is not followed as a drag.
  pressed_ = 0;
  if (GetCapture() == this) ReleaseCapture();
  if (dragFrame_) dragFrame_->Hide();
  if (draggedPanel_ >= 0) {
    Point screen = p;
    ClientToScreen(screen);
    if (StripPanels().tearOff) StripPanels().tearOff(draggedPanel_, screen);
    draggedPanel_ = -1;
  }
}

void CSelectColorView::OnLButtonDblClk(uint32_t flags, Point p) {
  RelayToTips(WM_LBUTTONDBLCLK, p);
  // On shallow images the second click is just another press, so quick clicking still picks.
  if (!palette || imageDepth <= 8) {
    OnLButtonDown(flags, p);
    return;
  }
  // ColorRef holds red in the low byte: red 0x11, green 0x22, blue 0x33 gives 0x332211. The dialog
  // has no alpha, so the chosen colour comes back opaque.
  const ColorRef initial = static_cast<ColorRef>(color_.red | color_.green << 8 | color_.blue << 16);
  const std::optional<ColorRef> chosen = Dialogs().ChooseColor(initial, this);
  if (!chosen) return;
  color_ = SColorRGBA(255, static_cast<uint8_t>(*chosen & 0xFF), static_cast<uint8_t>(*chosen >> 8 & 0xFF),
                      static_cast<uint8_t>(*chosen >> 16 & 0xFF));
  Notify();
  Invalidate(false);
}

void CSelectColorView::OnRButtonDown(uint32_t, Point p) {
  RelayToTips(WM_RBUTTONDOWN, p);
  CPaletteArray* list = ApplicationPalettes();
  if (!list) return;
  Menu menu;
  for (const auto& [id, name] : list->PaletteMenuItems()) menu.AppendItem(id, name);
  menu.CheckItem(ID_PALETTE_FIRST + static_cast<uint32_t>(PaletteIndexShared()), true);
  Point screen = p;
  ClientToScreen(screen);
  // Keeps OnSetCursorMsg from putting the strip's cursor and tips over the open menu.
  menuOpen = 1;
  SetCursor(LoadCursor(IDC_ARROW));
  const uint32_t id = Dialogs().PopupMenu(menu, screen, this);
  menuOpen = 0;
  if (id >= ID_PALETTE_FIRST && id <= ID_PALETTE_LAST) OnPaletteCommand(id);
}

bool CSelectColorView::OnSetCursorMsg(Wnd* w, uint32_t hit, uint32_t msg) {
  if (w != this || hit != HTCLIENT || menuOpen)
    return DefWindowProc(WM_SETCURSOR, 0, MAKELPARAM(hit, msg)) != 0;
  if (const Cursor* c = LoadCursor(kStripCursor)) SetCursor(c);
  Point p = GetCursorPos();
  ScreenToClient(p);
  mouse_ = p;
  const std::string text = TipText(p);
  // The control is touched only when the read-out changes, and created at the first text.
  if (text != tipText && !text.empty()) {
    if (!tips) {
      tips = std::make_unique<ToolTipCtrl>();
      if (tips->Create(this)) {
        tips->AddTool(this, text);
        // The colour under a resting mouse stays readable.
        tips->SetDelayTime(TTDT_AUTOPOP, 100000);
      }
    }
    tipText = text;
    if (tips && tips->IsWindow()) tips->UpdateTipText(text, this);
  }
  return true;
}

// ---- the top bar's strip ----

void CColorWnd::OnPaletteCommand(uint32_t id) {
  if (Wnd* parent = GetParent()) parent->PostMessage(WM_COMMAND, id, 0);
}
