/*
 * Shows a scaled picture through a client area with a one-pixel frame. The ratio and the offset
 * tie the coordinates together: client point (1, 1) shows scaled pixel *offset, and a scaled pixel
 * times denominator / numerator is a picture pixel. Zooming, resizing and dragging work out a
 * wanted offset, pass it through ClampOffset and repaint. The tile buffers depend on both client
 * size and ratio, so they are rebuilt when either changes, or at paint time if they are missing.
 */
#include "ui/dialogs/zoom_wnd.h"

#include <algorithm>

#include "platform/ui/cursor.h"
#include "ui/gdi_resources.h"

using namespace plat;

namespace {

constexpr uint32_t kHandCursor = 284;
constexpr uint32_t kWhite = 0xFFFFFF;

// Integer division cuts towards zero, which is wrong for the negative coordinates of a centred
// picture. These round down and up instead: for -3 / 2 they give -2 and -1. The divisor must be
// positive.
int32_t FloorDiv(int64_t a, int64_t b) { return static_cast<int32_t>(a >= 0 ? a / b : -((-a + b - 1) / b)); }
int32_t CeilDiv(int64_t a, int64_t b) { return static_cast<int32_t>(a >= 0 ? (a + b - 1) / b : -((-a) / b)); }

}  // namespace

// The offset lives in the window until SetOffsetStore points elsewhere; such a store must outlive
// its use here.
CZoomWnd::CZoomWnd() : offset(&ownOffset) { handCursor = LoadCursor(kHandCursor); }

// Destroying the window here keeps its messages from reaching an object whose derived part is half
// gone later in the base destructor.
CZoomWnd::~CZoomWnd() {
  if (IsWindow()) DestroyWindow();
}

const MessageMap* CZoomWnd::ThisMap() {
  static constexpr MsgEntry entries[] = {
      MapMessage<&CZoomWnd::OnPaintMsg>(WM_PAINT),
      MapMessage<&CZoomWnd::OnSizeMsg>(WM_SIZE),
      MapMessage<&CZoomWnd::OnLButtonDown>(WM_LBUTTONDOWN),
      MapMessage<&CZoomWnd::OnMouseMove>(WM_MOUSEMOVE),
      MapMessage<&CZoomWnd::OnLButtonUp>(WM_LBUTTONUP),
      MapMessage<&CZoomWnd::OnSetCursorMsg>(WM_SETCURSOR),
      MapMessage<&CZoomWnd::OnEraseBkgnd>(WM_ERASEBKGND),
      MapMessage<&CZoomWnd::OnCaptureChanged>(WM_CAPTURECHANGED),
  };
  static constexpr MessageMap map{&Wnd::ThisMap, entries};
  return &map;
}

Point CZoomWnd::ClampOffset(const Point* requested) const {
  Rect picture;
  GetPictureRect(picture);
  const Rect client = IsWindow() ? GetClientRect() : Rect{};
  const int64_t scaledW = int64_t(picture.Width()) * numerator / denominator;
  const int64_t scaledH = int64_t(picture.Height()) * numerator / denominator;
  // The largest useful offset: scaled size less the client size without its frame. A picture 100
  // wide at 2:1 in a client 102 wide gives 200 - 102 + 2 = 100, so offsets run from 0 to 100. In a
  // client 302 wide it gives -100, and the offset is -50, which leaves 50 free pixels on either
  // side.
  const int32_t g = static_cast<int32_t>(scaledW - client.Width() + 2);
  const int32_t f = static_cast<int32_t>(scaledH - client.Height() + 2);
  // A picture smaller than the window gets the negative offset that centres it.
  Point p{std::min(0, g / 2), std::min(0, f / 2)};
  // The axes are independent: one that fits the window ignores the request and stays centred while
  // the other scrolls.
  if (requested) {
    if (g > 0) p.x = std::clamp(requested->x, 0, g);
    if (f > 0) p.y = std::clamp(requested->y, 0, f);
  }
  return p;
}

// Drops the old scroll position: the view starts at the picture's top left, or centred where it
// fits. Painting shows no picture until this or ChangeZoom has set picturePresent.
void CZoomWnd::SetZoomRatio(int32_t num, int32_t den) {
  // Both parts are divisors somewhere in this class, so neither may fall below 1.
  numerator = std::max(1, num);
  denominator = std::max(1, den);
  picturePresent = 1;
  RebuildTiles();
  *offset = ClampOffset(nullptr);
  if (IsWindow()) Invalidate(false);
}

void CZoomWnd::ChangeZoom(int32_t num, int32_t den) {
  num = std::max(1, num);
  den = std::max(1, den);
  const Rect client = IsWindow() ? GetClientRect() : Rect{};
  const int32_t cx = client.Width() / 2, cy = client.Height() / 2;
  // The picture point under the centre, with the old ratio.
  const double px = double(cx - 1 + offset->x) * denominator / numerator;
  const double py = double(cy - 1 + offset->y) * denominator / numerator;
  // The ratio may change only now, as the picture point above was computed with the old one.
  numerator = num;
  denominator = den;
  picturePresent = 1;
  // Puts that point back under the centre. In a client 202 wide at 1:1 and offset 0, the centre
  // shows point 100; at 2:1 the wanted offset is 200 - 101 + 1 = 100. The clamp may still shift it
  // near the picture's edges.
  const Point wanted{static_cast<int32_t>(px * num / den) - cx + 1, static_cast<int32_t>(py * num / den) - cy + 1};
  *offset = ClampOffset(&wanted);
  if (IsWindow()) {
    RebuildTiles();
    Invalidate(false);
  }
}

void CZoomWnd::ScrollTo(Point wanted, bool scrollNow) {
  const Point p = ClampOffset(&wanted);
  if (!IsWindow()) {
    *offset = p;
    return;
  }
  if (p == *offset) return;
  const Point old = *offset;
  *offset = p;
  if (!scrollNow) {
    Invalidate(false);
    return;
  }
  // The frame is left out of the scrolled area, or its lines would move with the picture.
  Rect inner = GetClientRect();
  inner.Inflate(-1, -1);
  // The contents move against the offset: an offset larger by 5 shifts the pixels 5 to the left.
  // UpdateWindow then fills the uncovered strip at once.
  ScrollWindow(old.x - p.x, old.y - p.y, &inner, &inner);
  UpdateWindow();
}

void CZoomWnd::GetImageRect(Rect& rect) const {
  if (!picturePresent || !IsWindow()) {
    rect = Rect{};
    return;
  }
  const Rect client = GetClientRect();
  const int64_t l = offset->x, t = offset->y;
  // The 2 is the frame. With offset 3, ratio 2:1 and 10 visible pixels, scaled 3 to 13 becomes
  // picture pixels 1 to 7, rounded outwards. For a centred picture the result reaches beyond the
  // picture.
  const int64_t r = l + client.Width() - 2, b = t + client.Height() - 2;
  rect = Rect{FloorDiv(l * denominator, numerator), FloorDiv(t * denominator, numerator),
              CeilDiv(r * denominator, numerator), CeilDiv(b * denominator, numerator)};
}

bool CZoomWnd::CanDrag() const {
  if (!IsWindow()) return false;
  Rect picture;
  GetPictureRect(picture);
  const Rect client = GetClientRect();
  return int64_t(picture.Width()) * numerator / denominator > client.Width() - 2 ||
         int64_t(picture.Height()) * numerator / denominator > client.Height() - 2;
}

void CZoomWnd::RebuildTiles() {
  sourceDib.reset();
  screenDib.reset();
  sourceTileWidth = sourceTileHeight = screenTileWidth = screenTileHeight = 0;
  if (!IsWindow()) return;
  const Rect client = GetClientRect();
  if (client.IsEmpty()) return;
  // h and v count the tiles across and down. A 1000x600 client at 1:1 is too big as one tile and
  // as two of 500x600, and ends with four of 500x300.
  int32_t h = 1, v = 1;
  for (;;) {
    const int32_t sw = (client.Width() + h - 1) / h, sh = (client.Height() + v - 1) / v;
    // The most picture pixels a tile can touch, however it lies on the pixel grid: 5 screen pixels
    // at 2:1 may touch 3, and 10 at 1:3 need 30.
    const int32_t tw = ((sw + numerator - 2) / numerator + 1) * denominator;
    const int32_t th = ((sh + numerator - 2) / numerator + 1) * denominator;
    if (int64_t(tw) * th <= kZoomTilePixels && int64_t(sw) * sh <= kZoomTilePixels) {
      screenTileWidth = sw;
      screenTileHeight = sh;
      sourceTileWidth = tw;
      sourceTileHeight = th;
      break;
    }
    if (sh < sw) ++h;
    else ++v;
  }
  sourceDib = Surface::Create(sourceTileWidth, sourceTileHeight);
  screenDib = Surface::Create(screenTileWidth, screenTileHeight);
}

// The present offset is passed as the request, so the view stays put unless the new size makes it
// invalid.
void CZoomWnd::OnSizeMsg(uint32_t, int32_t, int32_t) {
  RebuildTiles();
  *offset = ClampOffset(offset);
  Invalidate(false);
}

void CZoomWnd::PaintTile(DC& dc, const Rect& tile) {
  // The tile in scaled-picture pixels, then in picture pixels rounded outwards.
  const int32_t sx0 = tile.left - 1 + offset->x, sy0 = tile.top - 1 + offset->y;
  const int32_t sx1 = sx0 + tile.Width(), sy1 = sy0 + tile.Height();
  const Rect picture{FloorDiv(int64_t(sx0) * denominator, numerator), FloorDiv(int64_t(sy0) * denominator, numerator),
                     CeilDiv(int64_t(sx1) * denominator, numerator), CeilDiv(int64_t(sy1) * denominator, numerator)};
  // Rendering more than the buffer holds would write past it, so such a tile is skipped.
  if (picture.Width() > sourceDib->Width() || picture.Height() > sourceDib->Height()) return;
  sourceDib->Fill(kWhite);
  RenderPicture(*sourceDib, picture);
  const int32_t n = numerator, d = denominator;
  for (int32_t y = 0; y < tile.Height(); ++y) {
    uint32_t* out = screenDib->Row(y);
    const int32_t sy = sy0 + y;
    if (d == 1) {
      // Each screen pixel repeats the source pixel it lies in.
      const uint32_t* src = sourceDib->Row(FloorDiv(sy, n) - picture.top);
      for (int32_t x = 0; x < tile.Width(); ++x) out[x] = src[FloorDiv(sx0 + x, n) - picture.left];
    } else {
      // Here the numerator is taken as 1: scaled pixel s covers picture pixels s * d to s * d + d
      // - 1, so at 1:4 pixel 5 averages columns 20 to 23.
      const int32_t top = sy * d - picture.top;
      for (int32_t x = 0; x < tile.Width(); ++x) {
        const int32_t left = (sx0 + x) * d - picture.left;
        uint32_t r = 0, g = 0, b = 0;
        for (int32_t j = 0; j < d; ++j) {
          const uint32_t* src = sourceDib->Row(top + j) + left;
          for (int32_t i = 0; i < d; ++i) {
            r += (src[i] >> 16) & 0xFF;
            g += (src[i] >> 8) & 0xFF;
            b += src[i] & 0xFF;
          }
        }
        // The channels are summed apart so that none carries into another, then divided by the
        // block's pixel count.
        const uint32_t k = static_cast<uint32_t>(d * d);
        out[x] = ((r / k) << 16) | ((g / k) << 8) | (b / k);
      }
    }
  }
  DC memory(screenDib.get());
  dc.BitBlt(tile.left, tile.top, tile.Width(), tile.Height(), &memory, 0, 0, SRCCOPY);
}

void CZoomWnd::OnPaintMsg() {
  PaintDC paint(this);
  const Rect client = GetClientRect();
  if (CGdiResources* gdi = GdiResources())
    if (const Brush* frame = gdi->Brush(7)) paint->FrameRect(client, frame);
  Rect inner = client;
  inner.Inflate(-1, -1);
  if (!picturePresent || inner.IsEmpty()) return;
  // The buffers are missing when the ratio was set before the window existed. If they still cannot
  // be made, only the frame is drawn.
  if (!sourceDib || !screenDib) RebuildTiles();
  if (!sourceDib || !screenDib) return;
  const Rect area = Intersect(paint.Paint().rcPaint, inner);
  if (!area.IsEmpty()) {
    // The grid starts at the inner corner whatever part is damaged, and cutting each tile to the
    // damaged area keeps it within the buffers' size.
    for (int32_t y = inner.top; y < inner.bottom; y += screenTileHeight)
      for (int32_t x = inner.left; x < inner.right; x += screenTileWidth) {
        const Rect tile = Intersect(Rect{x, y, x + screenTileWidth, y + screenTileHeight}, area);
        if (!tile.IsEmpty()) PaintTile(*paint, tile);
      }
  }
  DrawOverlay(*paint, client, numerator, denominator, offset->x, offset->y);
}

void CZoomWnd::OnLButtonDown(uint32_t, Point p) {
  SetCapture();
  dragging = 1;
  dragStart = p;
}

void CZoomWnd::OnMouseMove(uint32_t, Point p) {
  if (!dragging || GetCapture() != this) return;
  // The picture follows the mouse: moving from x = 100 to 90 adds 10 to the offset.
  ScrollTo(Point{offset->x + dragStart.x - p.x, offset->y + dragStart.y - p.y}, true);
  // The start point moves on even when the offset was clamped, so turning back at an edge moves
  // the picture at once.
  dragStart = p;
}

void CZoomWnd::OnLButtonUp(uint32_t, Point) {
  dragging = 0;
  if (GetCapture() == this) ReleaseCapture();
}

// Losing the capture to another window ends the drag, as no button release may arrive here.
void CZoomWnd::OnCaptureChanged() { dragging = 0; }

LRESULT CZoomWnd::OnSetCursorMsg(WPARAM, LPARAM) {
  SetCursor(CanDrag() ? handCursor : nullptr);
  return 1;
}
