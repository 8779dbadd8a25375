// The drawing context: draws on the bitmap selected into it (a Surface or a MonoBitmap) with
// the selected pen, brush and font. Coordinates are logical; device (bitmap) coordinates are
// logical plus the viewport origin. Clipping is one rectangle. Lines leave out their end
// pixel, rectangles and ellipses their right column and bottom row; brush patterns are phased
// to device coordinates.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/core/geometry.h"
#include "platform/gdi/bitmap.h"
#include "platform/gdi/font.h"
#include "platform/gdi/gdi_objects.h"

namespace plat {

namespace detail {
struct AndXor;
struct PatternRow;
}  // namespace detail

class DC;

// A window as its painters see it: it lends out DCs on its surface and takes them back. Taking
// back a DC it did not lend does nothing and returns 0.
class DCWindow {
public:
  virtual DC* GetDC() = 0;
  virtual int32_t ReleaseDC(DC* dc) = 0;

protected:
  ~DCWindow() = default;
};

// What a paint handler is given: the DC of the window, clipped to the area to repaint, and that
// area.
struct PaintStruct {
  DC* hdc = nullptr;
  bool erase = false;
  Rect rcPaint;
};

class DC {
public:
  // A memory DC: a 1x1 mono bitmap stays selected until another bitmap is.
  DC();
  explicit DC(Bitmap* target);
  ~DC();
  DC(const DC&) = delete;
  DC& operator=(const DC&) = delete;

  // Selects a bitmap (null: the 1x1 mono default); returns the one it displaced. The clip
  // rectangle is reset to the new bitmap.
  Bitmap* SelectBitmap(Bitmap* b);
  Bitmap* GetBitmap() const { return bitmap_; }
  bool IsMono() const { return bitmap_->IsMono(); }
  int32_t BitsPixel() const { return bitmap_->BitsPixel(); }
  int32_t Planes() const { return 1; }

  // The window that lent this DC out, if any.
  DCWindow* Window() const { return window_; }
  void SetWindow(DCWindow* w) { window_ = w; }

  // Objects. Null selects nothing and returns null; otherwise the displaced object.
  const Pen* SelectPen(const Pen* p);
  const Brush* SelectBrush(const Brush* b);
  const Font* SelectFont(const Font* f);
  const Pen* GetPen() const { return st_.pen; }
  const Brush* GetBrush() const { return st_.brush; }
  const Font* GetFont() const { return st_.font; }

  // Attributes; each setter returns the previous value.
  ColorRef SetTextColor(ColorRef c);
  ColorRef GetTextColor() const { return st_.textColor; }
  ColorRef SetBkColor(ColorRef c);
  ColorRef GetBkColor() const { return st_.bkColor; }
  int32_t SetBkMode(int32_t mode);
  int32_t GetBkMode() const { return st_.bkMode; }
  int32_t SetROP2(int32_t mode);
  int32_t GetROP2() const { return st_.rop2; }
  int32_t SetPolyFillMode(int32_t mode);
  int32_t GetPolyFillMode() const { return st_.fillMode; }
  int32_t SetStretchBltMode(int32_t mode);
  int32_t GetStretchBltMode() const { return st_.stretchMode; }
  uint32_t SetTextAlign(uint32_t align);
  uint32_t GetTextAlign() const { return st_.textAlign; }
  Point SetBrushOrg(int32_t x, int32_t y);
  Point GetBrushOrg() const { return st_.brushOrg; }
  Point SetViewportOrg(int32_t x, int32_t y);
  Point OffsetViewportOrg(int32_t dx, int32_t dy);
  Point GetViewportOrg() const { return st_.viewport; }

  // Clipping, in logical coordinates.
  void IntersectClipRect(const Rect& r);
  // Null resets the clip to the whole bitmap.
  void SelectClipRect(const Rect* r);
  Rect GetClipBox() const;
  bool RectVisible(const Rect& r) const;
  bool PtVisible(int32_t x, int32_t y) const;

  // Returns the new level (1, 2, ...) or 0.
  int32_t SaveDC();
  // A positive level restores that save; a negative one counts back from the last.
  bool RestoreDC(int32_t level);

  // CLR_INVALID outside the clip.
  static constexpr ColorRef CLR_INVALID = 0xFFFFFFFF;
  ColorRef GetPixel(int32_t x, int32_t y) const;
  // Returns the colour set (the nearer of black and white on a mono bitmap), or CLR_INVALID.
  ColorRef SetPixel(int32_t x, int32_t y, ColorRef c);
  bool SetPixelV(int32_t x, int32_t y, ColorRef c) { return SetPixel(x, y, c) != CLR_INVALID; }

  // Lines with the pen and mix mode; inside a path bracket they add to the path instead.
  Point MoveTo(int32_t x, int32_t y);
  bool LineTo(int32_t x, int32_t y);
  Point GetCurrentPosition() const { return st_.cur; }
  bool Polyline(const Point* pts, int32_t n);
  bool PolylineTo(const Point* pts, int32_t n);
  bool PolyPolyline(const Point* pts, const int32_t* counts, int32_t polylines);
  // Cubic Béziers: 1 + 3k points (PolyBezier) or 3k points from the current point.
  bool PolyBezier(const Point* pts, int32_t n);
  bool PolyBezierTo(const Point* pts, int32_t n);

  // Shapes: outlined with the pen, filled with the brush, both through the mix mode.
  bool Rectangle(int32_t l, int32_t t, int32_t r, int32_t b);
  bool Rectangle(const Rect& r) { return Rectangle(r.left, r.top, r.right, r.bottom); }
  bool Ellipse(int32_t l, int32_t t, int32_t r, int32_t b);
  bool Ellipse(const Rect& r) { return Ellipse(r.left, r.top, r.right, r.bottom); }
  bool Polygon(const Point* pts, int32_t n);
  bool PolyPolygon(const Point* pts, const int32_t* counts, int32_t polygons);

  // Brush operations (pattern copy, not the mix mode).
  bool FillRect(const Rect& r, const Brush* b);
  // A one-pixel border inside the rectangle.
  bool FrameRect(const Rect& r, const Brush* b);
  // A border `w` pixels wide and `h` high inside the rectangle, through the mix mode.
  bool FrameRectMix(const Rect& r, const Brush* b, int32_t w, int32_t h);
  bool InvertRect(const Rect& r);
  // Inverts a dotted border inside the rectangle; drawing it twice restores the pixels.
  bool DrawFocusRect(const Rect& r);
  bool PatBlt(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t rop);

  // Block transfers. Mono source to colour: 0 becomes this DC's text colour, 1 its background
  // colour. Colour source to mono: the source DC's background colour becomes 1, all else 0.
  bool BitBlt(int32_t x, int32_t y, int32_t w, int32_t h, const DC* src, int32_t sx, int32_t sy,
              uint32_t rop);
  // Nearest-pixel scaling; negative extents mirror.
  bool StretchBlt(int32_t x, int32_t y, int32_t w, int32_t h, const DC* src, int32_t sx, int32_t sy,
                  int32_t sw, int32_t sh, uint32_t rop);
  // Copies part of a 32-bit copy (top-down B, G, R, unused rows of srcWidth pixels) here;
  // returns the number of rows copied.
  int32_t SetDIBitsToDevice(int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy,
                            const uint8_t* bits, int32_t srcWidth, int32_t srcHeight);

  // Paths: between BeginPath and EndPath, MoveTo, LineTo, the poly-lines, Béziers, polygons,
  // rectangles and ellipses record figures instead of drawing.
  bool BeginPath();
  bool EndPath();
  bool AbortPath();
  bool CloseFigure();
  bool FillPath();
  bool StrokePath();
  bool StrokeAndFillPath();

  // Text in the selected font, in code page 1252 or UTF-16.
  bool TextOut(int32_t x, int32_t y, std::string_view text);
  bool TextOut(int32_t x, int32_t y, std::u16string_view text);
  bool ExtTextOut(int32_t x, int32_t y, uint32_t options, const Rect* rect, std::string_view text);
  bool ExtTextOut(int32_t x, int32_t y, uint32_t options, const Rect* rect, std::u16string_view text);
  // Returns the text height (with DT_VCENTER or DT_BOTTOM the offset from the top to the
  // bottom of the text); DT_CALCRECT only measures, into `rect`.
  int32_t DrawText(std::string_view text, Rect* rect, uint32_t format);
  int32_t DrawText(std::u16string_view text, Rect* rect, uint32_t format);
  Size GetTextExtent(std::string_view text) const;
  Size GetTextExtent(std::u16string_view text) const;
  TextMetrics GetTextMetrics() const;

private:
  struct State {
    const Pen* pen;
    const Brush* brush;
    const Font* font;
    ColorRef textColor = 0;
    ColorRef bkColor = 0xFFFFFF;
    int32_t bkMode = OPAQUE;
    int32_t rop2 = R2_COPYPEN;
    int32_t fillMode = ALTERNATE;
    int32_t stretchMode = BLACKONWHITE;
    uint32_t textAlign = 0;
    Point brushOrg;
    Point viewport;
    Rect clip;  // device coordinates, inside the bitmap
    bool clipSet = false;
    Point cur;
  };
  struct PointD {
    double x;
    double y;
  };
  struct Figure {
    std::vector<PointD> pts;
    bool closed = false;
  };
  struct SourceRows;

  // Device helpers.
  uint32_t PixelOf(ColorRef c) const;
  uint32_t OutMask() const { return IsMono() ? ~0u : 0x00FFFFFFu; }
  Rect DeviceRect(const Rect& logical) const;
  Rect ClipDevice() const;
  // [y0, y1) cut to the rows of the clip, so that loops never walk rows that cannot show.
  int32_t ClipTop(int32_t y0) const { return std::max(y0, ClipDevice().top); }
  int32_t ClipBottom(int32_t y1) const { return std::min(y1, ClipDevice().bottom); }
  void ResetClip();
  detail::PatternRow BrushRow(const Brush* b, int32_t devY) const;
  void PatternAndXor(uint8_t code, const Brush* b, int32_t devY, detail::AndXor ax[8], bool& uniform) const;
  uint32_t* LoadRow(int32_t y, int32_t x0, int32_t n);
  void StoreRow(int32_t y, int32_t x0, int32_t n);
  // Applies a pattern code with the brush to device span [x0, x1) of row y (clipped here).
  void SpanRop(uint8_t code, const Brush* b, int32_t y, int32_t x0, int32_t x1);
  void RectRop(uint8_t code, const Brush* b, const Rect& device);
  void PlotAndXor(int32_t x, int32_t y, detail::AndXor ax);
  // One-pixel line from a to b (device), leaving out b; `style` counts styled pixels.
  void DeviceLine(Point a, Point b, const Pen& pen, int32_t& style);
  // Round-ended wide lines, or a geometric pen's flat-ended dashes; `phase` carries the
  // dash position on from figure to figure (null: each line starts its pattern anew).
  void WidePolyline(const std::vector<std::vector<PointD>>& lines, bool closed, const Pen& pen,
                    double* phase = nullptr);
  void GeometricLine(const std::vector<PointD>& line, bool closed, const Pen& pen, double& phase,
                     std::vector<std::vector<PointD>>& pieces) const;
  void FillPolygons(const std::vector<std::vector<PointD>>& polys, int32_t fillMode, const Brush* b,
                    uint8_t code);
  void StrokeFigures(const std::vector<std::vector<PointD>>& lines, const std::vector<bool>& closed);
  bool Blit(int32_t dx, int32_t dy, int32_t w, int32_t h, const SourceRows* src, int32_t sx, int32_t sy,
            int32_t sw, int32_t sh, uint32_t rop);
  void AddToPath(const std::vector<PointD>& pts, bool closed);
  bool DrawTextRun(int32_t x, int32_t y, uint32_t options, const Rect* rect, std::u32string_view text);
  int32_t DrawTextImpl(std::u32string_view text, Rect* rect, uint32_t format);
  const Font& CurrentFont() const;

  Bitmap* bitmap_;
  std::unique_ptr<MonoBitmap> defaultBitmap_;
  DCWindow* window_ = nullptr;
  State st_;
  std::vector<State> saved_;
  int32_t penStyleCount_ = 0;
  double dashPhase_ = 0;  // along the figure a geometric pen is drawing, since MoveTo
  bool pathOpen_ = false;
  bool pathDone_ = false;
  std::vector<Figure> path_;
  // Scratch rows, kept to spare an allocation per call.
  std::vector<uint32_t> rowD_;
  std::vector<uint32_t> rowS_;
  std::vector<int32_t> mapX_;
};

}  // namespace plat
