/*
 * Wraps a drawing context and adds an off-screen buffer, direct access to 32-bit pixel rows and a
 * second context for copying bitmaps. Drawing goes through drawDC: the attached context, or the
 * memory context between BeginBuffer and EndBuffer, shifted so that callers keep using window
 * coordinates. CopyBufferToDIB and CopyDIBToBuffer carry pixels between the buffer and the rows.
 * The drawing methods do not test drawDC, so a context must be attached first.
 */
#include "ui/draw_dc.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>

using plat::Bitmap;
using plat::ColorRef;
using plat::DC;
using plat::Point;
using plat::Rect;

// The null vector has no direction and gives (0, 0) instead of a division by zero; (3, 4) gives
// (0.6, 0.8).
UnitVec UnitVector(Point v) {
  const double len = Length(v);
  if (len == 0) return {0, 0};
  return {v.x / len, v.y / len};
}

// The products are formed as doubles, since an int square overflows above 46340.
double Length(Point v) { return std::sqrt(double(v.x) * v.x + double(v.y) * v.y); }

// The point itself becomes the edge, not one past it: {0, 0, 2, 2} with point (5, 5) becomes {0,
// 0, 5, 5}.
void ExtendToContain(Rect& r, Point p) {
  r.left = std::min(r.left, p.x);
  r.top = std::min(r.top, p.y);
  r.right = std::max(r.right, p.x);
  r.bottom = std::max(r.bottom, p.y);
}

void InflateOrEmpty(Rect& r, int32_t margin) {
  // Works in 64 bits and stops at the int32_t limits, so a huge margin cannot wrap an edge round
  // to the other side.
  auto grow = [](int32_t v, int64_t d) {
    return static_cast<int32_t>(std::clamp<int64_t>(v + d, INT32_MIN, INT32_MAX));
  };
  const Rect g{grow(r.left, -int64_t{margin}), grow(r.top, -int64_t{margin}), grow(r.right, margin),
               grow(r.bottom, margin)};
  // A negative margin can push the edges past each other: 0 to 10 with -6 becomes 6 to 4. That
  // gives kEmptyRect rather than an inverted rectangle.
  r = (g.left > g.right || g.top > g.bottom) ? kEmptyRect : g;
}

// OpenBlitDC selects this one-pixel bitmap, so that the blit context has a bitmap of this object's
// until a caller's is selected.
CDrawDC::CDrawDC() : placeholderBitmap(std::make_unique<plat::MonoBitmap>(1, 1)) {}

CDrawDC::CDrawDC(const plat::PaintStruct& ps) : CDrawDC() {
  paint = ps;
  drawDC = ps.hdc;
}

CDrawDC::~CDrawDC() {
  // The buffer goes first, because FreeBuffer turns drawDC back from the memory context to the
  // paint target. The steps below must work on that context and not on one already destroyed.
  FreeBuffer();
  CloseBlitDC();
  // The pen and brush die with this context; a DC that outlives it must not keep them.
  if (drawDC && ownedPen && drawDC->GetPen() == ownedPen.get())
    drawDC->SelectPen(plat::GetStockPen(plat::BLACK_PEN));
  if (drawDC && ownedBrush && drawDC->GetBrush() == ownedBrush.get())
    drawDC->SelectBrush(plat::GetStockBrush(plat::WHITE_BRUSH));
  if (window && drawDC) window->ReleaseDC(drawDC);
  FreeDIBBits();
}

// The first context attached stays: with drawDC set, this and AttachDC do nothing until
// ReleaseWindowDC clears it.
void CDrawDC::AttachWindow(plat::DCWindow* w) {
  if (drawDC || !w) return;
  window = w;
  drawDC = w->GetDC();
  if (drawDC) drawDC->SetBkMode(plat::TRANSPARENT);
}

void CDrawDC::AttachDC(DC* dc) {
  if (drawDC || !dc) return;
  drawDC = dc;
  // With a window recorded, ReleaseWindowDC and the destructor hand the context back to that
  // window. A context without a window is left to the caller.
  window = dc->Window();
  drawDC->SetBkMode(plat::TRANSPARENT);
}

void CDrawDC::ReleaseWindowDC() {
  if (window && drawDC) window->ReleaseDC(drawDC);
  window = nullptr;
  drawDC = nullptr;
}

int32_t CDrawDC::AttachDIBSection(DC* dc, plat::Surface* section, int32_t left, int32_t top) {
  // Must come before the new values, as it clears dibBits and dibStride.
  FreeDIBBits();
  dibInfo = DibInfo{};
  dibInfo.headerSize = 40;
  dibInfo.width = section->Width();
  // A negative height marks rows stored from the top down.
  dibInfo.height = -section->Height();
  dibInfo.planes = 1;
  dibInfo.bitCount = 32;
  // The pixels still belong to the section, which must outlive the attachment.
  dibBits = section->Bits();
  bufferLeft = left;
  bufferTop = top;
  bufferWidth = section->Width();
  bufferHeight = section->Height();
  bufferDC = dc;
  drawDC = dc;
  // Marks a buffer as present, so that FreeBuffer later forgets the attached rows. It is not drawn
  // on.
  bufferBitmap = std::make_unique<plat::MonoBitmap>(1, 1);
  return 1;
}

int32_t CDrawDC::AttachDIBRows(DC* dc, uint8_t* bits, int32_t stride, const Rect& rect) {
  FreeDIBBits();
  dibInfo = DibInfo{};
  dibInfo.headerSize = 40;
  dibInfo.width = rect.Width();
  dibInfo.height = -rect.Height();
  dibInfo.planes = 1;
  dibInfo.bitCount = 32;
  dibBits = bits;
  // Set after FreeDIBBits, which would reset it to 0.
  dibStride = stride;
  bufferLeft = rect.left;
  bufferTop = rect.top;
  bufferWidth = rect.Width();
  bufferHeight = rect.Height();
  bufferDC = dc;
  drawDC = dc;
  bufferBitmap = std::make_unique<plat::MonoBitmap>(1, 1);
  return 1;
}

// Forgets the caller's rows without freeing them; drawDC still points to the attached context.
int32_t CDrawDC::DetachDIBSection() {
  bufferBitmap.reset();
  dibBits = nullptr;
  return 1;
}

int32_t CDrawDC::BeginBuffer() {
  DC* target = paint.hdc;
  if (!target) return 0;
  const bool mono = target->BitsPixel() == 1;
  FreeBuffer();
  const Rect& pr = paint.rcPaint;
  // Even origin: patterns and dotted lines keep their phase with the window.
  bufferLeft = pr.left & ~1;
  bufferTop = pr.top & ~1;
  // One pixel more than the area needs. A paint rectangle from 5 to 20 gives bufferLeft 4 and
  // width 17.
  bufferWidth = pr.right - bufferLeft + 1;
  bufferHeight = pr.bottom - bufferTop + 1;
  if (mono)
    bufferBitmap = plat::MonoBitmap::Create(bufferWidth, bufferHeight);
  else
    bufferBitmap = plat::Surface::Create(bufferWidth, bufferHeight);
  if (bufferBitmap) {
    memoryDC_ = std::make_unique<DC>();
    bufferOldBitmap = memoryDC_->SelectBitmap(bufferBitmap.get());
    // Saved with the bitmap already selected, so that RestoreDC in FreeBuffer undoes the clip and
    // the origin before the old bitmap goes back.
    bufferSaveLevel = memoryDC_->SaveDC();
    memoryDC_->PatBlt(0, 0, bufferWidth, bufferHeight, plat::WHITENESS);
    // The clip is given in buffer coordinates, so it has to be set before the origin moves.
    memoryDC_->IntersectClipRect({0, 0, bufferWidth, bufferHeight});
    // Window point (bufferLeft, bufferTop) now lands on the buffer's pixel (0, 0).
    memoryDC_->SetViewportOrg(-bufferLeft, -bufferTop);
    bufferDC = drawDC = memoryDC_.get();
  } else {
    // Without memory for a buffer, drawing goes straight to the target. bufferBitmap is null then,
    // and EndBuffer has nothing to copy.
    bufferDC = drawDC = target;
    target->PatBlt(bufferLeft, bufferTop, bufferWidth, bufferHeight, plat::WHITENESS);
    bufferSaveLevel = 0;
  }
  return drawDC->SetBkMode(plat::TRANSPARENT);
}

void CDrawDC::EndBuffer(int32_t mode) {
  if (!bufferBitmap || !memoryDC_) return;
  DC* target = paint.hdc;
  const Rect& pr = paint.rcPaint;
  // Back to buffer coordinates, in which the source corners below are counted.
  memoryDC_->SetViewportOrg(0, 0);
  // Only the paint rectangle goes to the window, also when it starts one pixel past the even
  // origin of the buffer.
  const int32_t sx = pr.left - bufferLeft;
  const int32_t sy = pr.top - bufferTop;
  if (mode == 1) {
    // Rows made by CopyBufferToDIB may have been drawn on since, so they are what must be shown.
    // If they cannot be sent directly, they are copied back into the buffer and take the ordinary
    // way.
    if (dibBits) {
      if (target->SetDIBitsToDevice(pr.left, pr.top, pr.Width(), pr.Height(), sx, sy, dibBits, bufferWidth,
                                    bufferHeight) > 0) {
        FreeBuffer();
        return;
      }
      CopyDIBToBuffer();
    }
    target->BitBlt(pr.left, pr.top, pr.Width(), pr.Height(), memoryDC_.get(), sx, sy, plat::SRCCOPY);
  } else {
    // Any other mode enlarges the buffer's upper left quarter to about twice its size over the
    // whole area.
    target->StretchBlt(bufferLeft, bufferTop, bufferWidth - 1, bufferHeight - 1, memoryDC_.get(), 0, 0,
                       bufferWidth / 2, bufferHeight / 2, plat::SRCCOPY);
  }
  FreeBuffer();
}

void CDrawDC::FreeBuffer() {
  if (!bufferBitmap) return;
  if (memoryDC_) {
    // The order matters: restore the state, take the buffer's bitmap out, drop the context, and
    // only then destroy the bitmap, so that no context holds a dead one.
    memoryDC_->RestoreDC(bufferSaveLevel);
    memoryDC_->SelectBitmap(bufferOldBitmap);
    // A context whose buffer is gone draws on its target, as one that never had a buffer.
    if (drawDC == memoryDC_.get()) drawDC = paint.hdc;
    if (bufferDC == memoryDC_.get()) bufferDC = nullptr;
    memoryDC_.reset();
  }
  bufferBitmap.reset();
  // The rows describe the buffer that has just gone, so they go with it.
  FreeDIBBits();
}

// After success dibBits points to a copy of the buffer; changes to it show when EndBuffer or
// CopyDIBToBuffer takes them back. On failure dibBits stays null and the answer is 0.
int32_t CDrawDC::CopyBufferToDIB() {
  if (!bufferBitmap || !memoryDC_) return 0;
  FreeDIBBits();
  dibInfo = DibInfo{};
  dibInfo.headerSize = 40;
  dibInfo.width = bufferWidth;
  dibInfo.height = -bufferHeight;
  dibInfo.planes = 1;
  dibInfo.bitCount = 32;
  // Running out of memory for a large buffer is reported as 0 and does not leave this method as an
  // exception.
  try {
    dibStore_.resize(plat::Dib32Size(*bufferBitmap));
  } catch (const std::bad_alloc&) {
    dibStore_ = {};
    return 0;
  }
  if (!plat::CopyToDib32(*bufferBitmap, dibStore_.data(), dibStore_.size())) {
    dibStore_ = {};
    return 0;
  }
  dibBits = dibStore_.data();
  std::vector<Point>& points = AACurves().points;
  // Makes room once, so that adding points later seldom has to move the list.
  if (points.capacity() < 16384) points.reserve(16384);
  return 1;
}

int32_t CDrawDC::CopyDIBToBuffer() {
  // Writes the bitmap directly, so the buffer DC's viewport stays as it is.
  if (!bufferBitmap || !memoryDC_ || !dibBits) return 0;
  return plat::CopyFromDib32(*bufferBitmap, dibBits, plat::Dib32Size(*bufferBitmap)) ? bufferHeight : 0;
}

void CDrawDC::FreeDIBBits() {
  // Frees only rows this object stores itself; attached rows are merely forgotten.
  dibStore_ = {};
  dibBits = nullptr;
  dibStride = 0;
}

int32_t CDrawDC::MoveTo(int32_t x, int32_t y) {
  drawDC->MoveTo(x, y);
  currentX = x;
  currentY = y;
  return 1;
}

int32_t CDrawDC::LineTo(int32_t x, int32_t y) {
  drawDC->LineTo(x, y);
  currentX = x;
  currentY = y;
  // Answers the number of lines since BeginPath or SetLineEnd last set the count to 0. MoveTo does
  // not reset it.
  return ++segmentCount;
}

int32_t CDrawDC::HLine(int32_t x1, int32_t x2, int32_t y) {
  MoveTo(x1, y);
  return LineTo(x2, y);
}

int32_t CDrawDC::VLine(int32_t y1, int32_t y2, int32_t x) {
  MoveTo(x, y1);
  return LineTo(x, y2);
}

void CDrawDC::SetLineEnd(int32_t x, int32_t y) {
  lineEndX = x;
  lineEndY = y;
  segmentCount = 0;
}

// The meaning of n depends on counts: with it, n is the number of polylines and counts gives the
// points of each; without it, n is the number of points in one.
void CDrawDC::Polyline(const Point* points, const int32_t* counts, int32_t n) {
  if (n == 0) return;
  if (counts)
    drawDC->PolyPolyline(points, counts, n);
  else
    drawDC->Polyline(points, n);
}

void CDrawDC::BeginPath() {
  pathOpen = 1;
  segmentCount = 0;
  drawDC->BeginPath();
}

// StrokePath and FillPath share this and differ in the final call. The path counts as closed even
// if that call fails, so a new BeginPath is needed; 0 means no open path or a failed call.
int32_t CDrawDC::FinishPath(bool (DC::*draw)()) {
  if (!pathOpen) return 0;
  drawDC->EndPath();
  const int32_t r = (drawDC->*draw)() ? 1 : 0;
  pathOpen = 0;
  return r;
}

int32_t CDrawDC::StrokePath() { return FinishPath(&DC::StrokePath); }
int32_t CDrawDC::FillPath() { return FinishPath(&DC::FillPath); }

// Null leaves the context's pen in place and only clears currentPen. SelectBrush and SelectFont
// treat null the same way.
const plat::Pen* CDrawDC::SelectPen(const plat::Pen* h) {
  const plat::Pen* old = h ? drawDC->SelectPen(h) : nullptr;
  currentPen = h;
  return old;
}

const plat::Brush* CDrawDC::SelectBrush(const plat::Brush* h) {
  const plat::Brush* old = h ? drawDC->SelectBrush(h) : nullptr;
  // FrameRect and FillRect pass currentBrush on, so after a null selection they have no brush
  // although the context keeps its former one.
  currentBrush = h;
  return old;
}

const plat::Font* CDrawDC::SelectFont(const plat::Font* h) {
  const plat::Font* old = h ? drawDC->SelectFont(h) : nullptr;
  currentFont = h;
  return old;
}

void CDrawDC::SetPenColor(ColorRef c) {
  // The new pen is selected before the old one dies, so the DC never holds a dead pen.
  auto pen = std::make_unique<plat::Pen>(plat::PS_SOLID, 1, c);
  drawDC->SelectPen(pen.get());
  currentPen = pen.get();
  ownedPen = std::move(pen);
}

void CDrawDC::SetBrushColor(ColorRef c) {
  auto brush = std::make_unique<plat::Brush>(plat::Brush::Solid(c));
  drawDC->SelectBrush(brush.get());
  currentBrush = brush.get();
  // The assignment destroys the previous owned brush, which the context has already let go above.
  ownedBrush = std::move(brush);
}

int32_t CDrawDC::SetROP2(int32_t mode) { return drawDC->SetROP2(mode); }
ColorRef CDrawDC::SetTextColor(ColorRef c) { return drawDC->SetTextColor(c); }
ColorRef CDrawDC::SetBkColor(ColorRef c) { return drawDC->SetBkColor(c); }
int32_t CDrawDC::SetBkMode(int32_t mode) { return drawDC->SetBkMode(mode); }

void CDrawDC::SetTextColors(ColorRef text, ColorRef back) {
  drawDC->SetTextColor(text);
  drawDC->SetBkColor(back);
}

int32_t CDrawDC::SaveDC() {
  saveLevel = drawDC->SaveDC();
  return saveLevel;
}

// Undoes the latest save, not the one kept in saveLevel, so nested saves must be undone in reverse
// order.
int32_t CDrawDC::RestoreDC() { return drawDC->RestoreDC(-1) ? 1 : 0; }

bool CDrawDC::RectVisible(const Rect& r) const { return drawDC->RectVisible(r); }

void CDrawDC::OpenBlitDC() {
  if (blitDC) return;
  blitDC = std::make_unique<DC>();
  blitOldBitmap = blitDC->SelectBitmap(placeholderBitmap.get());
}

int32_t CDrawDC::CloseBlitDC() {
  if (!blitDC) return 0;
  // Putting the first bitmap back releases the caller's bitmap before the context dies.
  blitDC->SelectBitmap(blitOldBitmap);
  blitDC.reset();
  blitBitmap = nullptr;
  return 1;
}

// Answers 1 if it had to open the blit context, which tells the caller to close it again. A caller
// with many copies to make opens it first, and it then stays open between them.
int32_t CDrawDC::SelectBlitBitmap(Bitmap* bitmap) {
  int32_t opened = 0;
  if (!blitDC) {
    OpenBlitDC();
    opened = 1;
  }
  // Compares addresses to skip a repeated selection, so a bitmap must not be destroyed while it is
  // remembered in an open blit context.
  if (bitmap != blitBitmap) {
    if (bitmap) blitDC->SelectBitmap(bitmap);
    blitBitmap = bitmap;
  }
  return opened;
}

int32_t CDrawDC::BltBitmap(Bitmap* bitmap, int32_t x, int32_t y, int32_t w, int32_t h, int32_t srcX,
                           int32_t srcY, uint32_t rop) {
  const int32_t opened = SelectBlitBitmap(bitmap);
  const int32_t r = drawDC->BitBlt(x, y, w, h, blitDC.get(), srcX, srcY, rop) ? 1 : 0;
  return opened ? CloseBlitDC() : r;
}

int32_t CDrawDC::StretchBltBitmap(Bitmap* bitmap, int32_t x, int32_t y, int32_t w, int32_t h, int32_t srcX,
                                  int32_t srcY, int32_t srcW, int32_t srcH, uint32_t rop) {
  const int32_t opened = SelectBlitBitmap(bitmap);
  const int32_t r = drawDC->StretchBlt(x, y, w, h, blitDC.get(), srcX, srcY, srcW, srcH, rop) ? 1 : 0;
  return opened ? CloseBlitDC() : r;
}

int32_t CDrawDC::StretchBltBitmapToRect(Bitmap* bitmap, const Rect& r, int32_t srcX, int32_t srcY,
                                        int32_t srcW, int32_t srcH, uint32_t rop) {
  return StretchBltBitmap(bitmap, r.left, r.top, r.Width(), r.Height(), srcX, srcY, srcW, srcH, rop);
}

int32_t CDrawDC::BltBitmapAligned(Bitmap* bitmap, int32_t x, int32_t y, int32_t srcX, int32_t srcY, int32_t w,
                                  int32_t h, uint32_t rop, int32_t align) {
  // The low four bits say what x means (1 the right edge, 2 the centre) and the next four do so
  // for y. A 16x10 bitmap at (100, 50) with align 0x21 is drawn at (84, 45).
  switch (align & 0x0F) {
    case 1:
      x -= w;
      break;
    case 2:
      x -= w / 2;
      break;
    default:
      break;
  }
  switch (align & 0xF0) {
    case 0x10:
      y -= h;
      break;
    case 0x20:
      y -= h / 2;
      break;
    default:
      break;
  }
  const int32_t opened = SelectBlitBitmap(bitmap);
  drawDC->BitBlt(x, y, w, h, blitDC.get(), srcX, srcY, rop);
  return opened ? CloseBlitDC() : 0;
}

int32_t CDrawDC::BltBitmapCell(Bitmap* bitmap, int32_t x, int32_t y, int32_t cellW, int32_t cellH,
                               int32_t cell, uint32_t rop, int32_t align) {
  // The cell number packs the column in the low 16 bits and the row in the high 16: 0x00020003
  // with 16x16 cells copies from (48, 32).
  const int32_t column = static_cast<int16_t>(cell & 0xFFFF);
  const int32_t row = static_cast<int16_t>((static_cast<uint32_t>(cell) >> 16) & 0xFFFF);
  return BltBitmapAligned(bitmap, x, y, cellW * column, cellH * row, cellW, cellH, rop, align);
}

void CDrawDC::FrameRect(const Rect& r) { drawDC->FrameRect(r, currentBrush); }
void CDrawDC::FillRect(const Rect& r) { drawDC->FillRect(r, currentBrush); }
void CDrawDC::FrameRectBrush(const Rect& r, const plat::Brush* b) { drawDC->FrameRect(r, b); }
void CDrawDC::FillRectBrush(const Rect& r, const plat::Brush* b) { drawDC->FillRect(r, b); }
void CDrawDC::FrameRectBlack(const Rect& r) { drawDC->FrameRect(r, plat::GetStockBrush(plat::BLACK_BRUSH)); }
void CDrawDC::Rectangle(const Rect& r) { drawDC->Rectangle(r); }
void CDrawDC::Ellipse(const Rect& r) { drawDC->Ellipse(r); }
// The right and bottom edges are exclusive, hence the extra 1: radius 3 gives a figure 7 wide,
// centred on c.
void CDrawDC::Circle(Point c, int32_t r) { drawDC->Ellipse(c.x - r, c.y - r, c.x + r + 1, c.y + r + 1); }
void CDrawDC::InvertRect(const Rect& r) { drawDC->InvertRect(r); }
void CDrawDC::BlackRect(const Rect& r) {
  drawDC->PatBlt(r.left, r.top, r.Width(), r.Height(), plat::BLACKNESS);
}
void CDrawDC::WhiteRect(const Rect& r) {
  drawDC->PatBlt(r.left, r.top, r.Width(), r.Height(), plat::WHITENESS);
}

void CDrawDC::FillSolidRect(const Rect& r, ColorRef c) {
  drawDC->SetBkColor(c);
  // ETO_OPAQUE fills the rectangle with the background colour, so no brush is needed. That colour
  // stays set in the context afterwards.
  drawDC->ExtTextOut(0, 0, plat::ETO_OPAQUE, &r, std::string_view());
}

// Takes r's right and bottom as the last pixels inside, hence the extra 1.
void CDrawDC::FocusRect(const Rect& r) { drawDC->DrawFocusRect({r.left, r.top, r.right + 1, r.bottom + 1}); }

void CDrawDC::FocusRectsAt(const Rect& r, uint32_t packedPoint) {
  const int32_t px = static_cast<int16_t>(packedPoint & 0xFFFF);
  const int32_t py = static_cast<int16_t>((packedPoint >> 16) & 0xFFFF);
  // The packed point is x in the low half and y in the high half, both signed. This rectangle runs
  // from px to the right edge, the next from the left edge down to py. Clearing the low bit and
  // taking 1 away gives an odd coordinate: 10 and 11 both become 9.
  drawDC->DrawFocusRect({px, (r.top & ~1) - 1, r.right + 1, r.bottom + 1});
  drawDC->DrawFocusRect({(r.left & ~1) - 1, r.top - 1, r.right + 1, py + 1});
}

int32_t CDrawDC::DrawTextROP(const Rect& r, std::string_view text, uint32_t format, bool useRop,
                             uint32_t rop) {
  if (!useRop) {
    // DrawText takes a rectangle it may change, and r belongs to the caller.
    Rect box = r;
    return drawDC->DrawText(text, &box, format);
  }
  // Black text on white in a mono bitmap, then through the raster operation: callers write
  // inverted or masked text this way.
  const int32_t w = r.Width();
  const int32_t h = r.Height();
  auto bitmap = plat::MonoBitmap::Create(w, h);
  if (!bitmap) return 0;
  // Noted before OpenBlitDC, so that a context the caller opened is still open at the end.
  const bool opened = !blitDC;
  OpenBlitDC();
  Bitmap* displaced = blitDC->SelectBitmap(bitmap.get());
  Bitmap* const rememberedBlit = blitBitmap;
  blitBitmap = bitmap.get();
  blitDC->PatBlt(0, 0, w, h, plat::WHITENESS);
  blitDC->SetTextColor(0);
  blitDC->SetBkMode(plat::TRANSPARENT);
  // The text must have the font of the real target, which the new context does not know. The font
  // is taken out again below, as it is not owned here.
  const plat::Font* oldFont = blitDC->SelectFont(drawDC->GetFont());
  Rect box{0, 0, w, h};
  const int32_t height = blitDC->DrawText(text, &box, format);
  blitDC->SelectFont(oldFont);
  drawDC->BitBlt(r.left, r.top, w, h, blitDC.get(), 0, 0, rop);
  // Gives back the bitmap that was selected on entry, so an open series of copies can go on where
  // it was.
  blitDC->SelectBitmap(displaced);
  // The temporary bitmap dies here; the blit DC must not remember it.
  blitBitmap = rememberedBlit;
  if (opened) CloseBlitDC();
  return height;
}
