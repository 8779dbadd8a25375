// The drawing context every view, panel and owner-drawn control paints through: it forwards to
// a platform DC, double-buffers a paint rectangle in an off-screen bitmap that starts on even
// window coordinates, keeps a 32-bit copy of that buffer for anti-aliased drawing, and blits
// bitmap cells through a second memory DC.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/geometry.h"
#include "platform/gdi/dc.h"

// Small value types of the drawing operations.
struct UnitVec {
  double x = 0;
  double y = 0;
};

// The vector divided by its length; the zero vector gives (0, 0).
UnitVec UnitVector(plat::Point v);
inline plat::Point operator+(plat::Point a, plat::Point b) { return {a.x + b.x, a.y + b.y}; }
inline plat::Point operator*(plat::Point a, int32_t k) { return {a.x * k, a.y * k}; }
double Length(plat::Point v);
// Grows the rectangle (as coordinates, not pixels) so that it reaches the point.
void ExtendToContain(plat::Rect& r, plat::Point p);
// Grows the rectangle by `margin` on every side; one that ends up inverted becomes the empty
// rectangle (left and top 0x7FFFFFFF, right and bottom 0x80000001).
void InflateOrEmpty(plat::Rect& r, int32_t margin);
inline constexpr plat::Rect kEmptyRect{0x7FFFFFFF, 0x7FFFFFFF, static_cast<int32_t>(0x80000001),
                                       static_cast<int32_t>(0x80000001)};

// Description of the 32-bit copy: header size 40, width, negative height (top-down), 1 plane,
// 32 bits, uncompressed; one spare colour entry.
struct DibInfo {
  int32_t headerSize = 0;
  int32_t width = 0;
  int32_t height = 0;
  uint16_t planes = 0;
  uint16_t bitCount = 0;
  uint32_t compression = 0;
  uint32_t sizeImage = 0;
  int32_t xPelsPerMeter = 0;
  int32_t yPelsPerMeter = 0;
  uint32_t clrUsed = 0;
  uint32_t clrImportant = 0;
  uint32_t colors[1] = {};
};

class CDrawDC;

// The anti-aliased curve code's one process-wide state: the curve being walked (sub-pixel
// units), its context, colour and scale, and the point list that CopyBufferToDIB sizes.
struct AACurveState {
  plat::Point p0, c1, c2, p3;
  CDrawDC* dc = nullptr;
  plat::ColorRef colour = 0;
  int32_t scale = 0;
  std::vector<plat::Point> points;
};
AACurveState& AACurves();
// Back to an empty state (tests).
void ResetAACurves();
void AppendCurvePoint(plat::Point p);

// A 3-bit grey image (three bit planes one after another, rows of 16-bit words, most
// significant bit first) as 32-bit pixels blended from colour 0 (level 0) to colour 7 (level
// 255). False, and nothing written, when either buffer is too small for the size.
bool ExpandGreyPlanes(std::span<const uint8_t> planes, int32_t width, int32_t rows, std::span<uint8_t> output,
                      plat::ColorRef colour0, plat::ColorRef colour7);

// The barb ends of an arrow head: the backward direction turned by 15 degrees either way.
std::pair<plat::Point, plat::Point> ArrowBarbs(double ux, double uy, int32_t tipX, int32_t tipY, double length);

class CDrawDC {
public:
  CDrawDC();
  explicit CDrawDC(const plat::PaintStruct& ps);
  // Also frees a buffer that EndBuffer did not, and never frees the pixels of an attached
  // section.
  ~CDrawDC();
  CDrawDC(const CDrawDC&) = delete;
  CDrawDC& operator=(const CDrawDC&) = delete;

  void AttachWindow(plat::DCWindow* w);
  void AttachDC(plat::DC* dc);
  void ReleaseWindowDC();
  int32_t AttachDIBSection(plat::DC* dc, plat::Surface* section, int32_t left, int32_t top);
  // Rows of 32-bit pixels in someone else's memory (a window's retained surface) as the copy,
  // `rect` in window coordinates, `stride` bytes from one row to the next.
  int32_t AttachDIBRows(plat::DC* dc, uint8_t* bits, int32_t stride, const plat::Rect& rect);
  int32_t DetachDIBSection();

  // Returns the previous background mode.
  int32_t BeginBuffer();
  void EndBuffer(int32_t mode);
  void FreeBuffer();
  int32_t CopyBufferToDIB();
  int32_t CopyDIBToBuffer();
  void FreeDIBBits();

  int32_t MoveTo(int32_t x, int32_t y);
  int32_t LineTo(int32_t x, int32_t y);
  int32_t HLine(int32_t x1, int32_t x2, int32_t y);
  int32_t VLine(int32_t y1, int32_t y2, int32_t x);
  void SetLineEnd(int32_t x, int32_t y);
  void Polyline(const plat::Point* points, const int32_t* counts, int32_t n);
  void BeginPath();
  int32_t StrokePath();
  int32_t FillPath();

  const plat::Pen* SelectPen(const plat::Pen* h);
  const plat::Brush* SelectBrush(const plat::Brush* h);
  const plat::Font* SelectFont(const plat::Font* h);
  void SetPenColor(plat::ColorRef c);
  void SetBrushColor(plat::ColorRef c);
  int32_t SetROP2(int32_t mode);
  plat::ColorRef SetTextColor(plat::ColorRef c);
  plat::ColorRef SetBkColor(plat::ColorRef c);
  int32_t SetBkMode(int32_t mode);
  void SetTextColors(plat::ColorRef text, plat::ColorRef back);
  int32_t SaveDC();
  int32_t RestoreDC();
  bool RectVisible(const plat::Rect& r) const;

  void OpenBlitDC();
  int32_t CloseBlitDC();
  int32_t SelectBlitBitmap(plat::Bitmap* bitmap);
  int32_t BltBitmap(plat::Bitmap* bitmap, int32_t x, int32_t y, int32_t w, int32_t h, int32_t srcX,
                    int32_t srcY, uint32_t rop);
  int32_t StretchBltBitmap(plat::Bitmap* bitmap, int32_t x, int32_t y, int32_t w, int32_t h, int32_t srcX,
                           int32_t srcY, int32_t srcW, int32_t srcH, uint32_t rop);
  int32_t StretchBltBitmapToRect(plat::Bitmap* bitmap, const plat::Rect& r, int32_t srcX, int32_t srcY,
                                 int32_t srcW, int32_t srcH, uint32_t rop);
  // The low nibble of `align` places the cell from x (1: x is its right edge, 2: its centre),
  // the high nibble from y (0x10: y is its bottom, 0x20: its middle); other values leave the
  // coordinate as given.
  int32_t BltBitmapAligned(plat::Bitmap* bitmap, int32_t x, int32_t y, int32_t srcX, int32_t srcY, int32_t w,
                           int32_t h, uint32_t rop, int32_t align);
  // The cell's column is the low 16 bits of `cell`, its row the high 16 bits, both signed.
  int32_t BltBitmapCell(plat::Bitmap* bitmap, int32_t x, int32_t y, int32_t cellW, int32_t cellH,
                        int32_t cell, uint32_t rop, int32_t align);

  void FrameRect(const plat::Rect& r);
  void FillRect(const plat::Rect& r);
  void FrameRectBrush(const plat::Rect& r, const plat::Brush* b);
  void FillRectBrush(const plat::Rect& r, const plat::Brush* b);
  void FrameRectBlack(const plat::Rect& r);
  void Rectangle(const plat::Rect& r);
  void Ellipse(const plat::Rect& r);
  void Circle(plat::Point center, int32_t r);
  void InvertRect(const plat::Rect& r);
  void BlackRect(const plat::Rect& r);
  void WhiteRect(const plat::Rect& r);
  void FillSolidRect(const plat::Rect& r, plat::ColorRef c);
  void FocusRect(const plat::Rect& r);
  void FocusRectsAt(const plat::Rect& r, uint32_t packedPoint);
  int32_t DrawTextROP(const plat::Rect& r, std::string_view text, uint32_t format, bool useRop, uint32_t rop);

  // Anti-aliased drawing. The DIB forms blend into the 32-bit copy (dibBits, window
  // coordinates through bufferLeft and bufferTop) and ignore pixels outside it; colours are
  // colour references. Sub-pixel coordinates are window coordinates times a scale s.
  // Blends the device pixel: coverage 255 at opacity 100 sets it; a partial coverage at
  // opacity 100 blends against white without reading the device.
  void BlendPixel(int32_t x, int32_t y, uint8_t coverage, plat::ColorRef colour, int32_t opacity);
  void BlendDIBPixel(int32_t x, int32_t y, uint8_t coverage, plat::ColorRef colour);
  // A dot at sub-pixel (sx, sy) spread over the pixel and its neighbours by the remainders (a
  // cross of five pixels when centredDots is set).
  void PlotSubpixelDot(int32_t sx, int32_t sy, int32_t coverage, plat::ColorRef colour, int32_t s);
  // Pixels x1..x2 by y1..y2 (inclusive) blended at opacity percent.
  void FillRectDIB(int32_t x1, int32_t y1, int32_t x2, int32_t y2, plat::ColorRef colour, int32_t opacity);
  // Two-colour dotted lines, the colour by the parity of the running coordinate.
  void DottedHLineDIB(int32_t y, int32_t x1, int32_t x2, plat::ColorRef even, plat::ColorRef odd, int32_t opacity);
  void DottedVLineDIB(int32_t x, int32_t y1, int32_t y2, plat::ColorRef even, plat::ColorRef odd, int32_t opacity);
  void DottedHLine(int32_t y, int32_t x1, int32_t x2, plat::ColorRef even, plat::ColorRef odd, int32_t opacity);
  void DottedVLine(int32_t x, int32_t y1, int32_t y2, plat::ColorRef even, plat::ColorRef odd, int32_t opacity);
  // Wu lines. The walk starts where the line enters the copy (or the clip of the device), so
  // a line far longer than the view costs only its visible part. The DIB form counts a
  // segment and makes (x1, y1) the current point; the device form leaves both alone and
  // draws nothing when the line's box is not visible.
  void AALineDIB(int32_t x0, int32_t y0, int32_t x1, int32_t y1, plat::ColorRef colour, int32_t opacity);
  void AALine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, plat::ColorRef colour, int32_t opacity);
  // Outlines closed back to their first point, drawn with AALine at opacity 100.
  void AAPolygon(const plat::Point* points, int32_t n, plat::ColorRef colour);
  void AAPolyPolygon(const plat::Point* points, const int32_t* counts, int32_t polygons, plat::ColorRef colour);
  // The two barbs of ArrowHeadLines, each an AALineDIB to the tip.
  void AAArrowHeadDIB(double ux, double uy, int32_t tipX, int32_t tipY, double length, plat::ColorRef colour);
  // A line from the current point with an arrow head of min(length, size) at (x, y); nothing
  // when the line is shorter than 2. (x, y) becomes the current point.
  void AALineToWithArrowDIB(int32_t x, int32_t y, int32_t size, plat::ColorRef colour);
  void AALineToWithArrow(int32_t x, int32_t y, int32_t size, plat::ColorRef colour);
  // The pending line (SetLineEnd) into the copy, once more than one segment was drawn since, or
  // when forced; a negative size takes the preferences' arrow size.
  void FinishLineAA(bool arrow, bool force, int32_t size, plat::ColorRef colour);
  // A line of sub-pixel dots between window points; the start is not plotted, so that joined
  // lines do not plot their joints twice.
  void SubpixelLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, plat::ColorRef colour, int32_t s);
  // Curves between window points walked one pixel at a time and drawn as sub-pixel dots. The
  // end becomes the current point (and the segment count grows) also when the curve is not
  // visible.
  void AACubic(plat::Point p0, plat::Point c1, plat::Point c2, plat::Point p3, plat::ColorRef colour, int32_t s);
  void AAQuadratic(plat::Point p0, plat::Point c, plat::Point p2, plat::ColorRef colour, int32_t s);

  // Arrows, pending lines and curves as device lines. Barb and tip points round halves down.
  int32_t ArrowHeadLines(double ux, double uy, int32_t tipX, int32_t tipY, double length);
  // Nothing, not even the line, when (x, y) is less than 2 pixels away.
  void LineToWithArrow(int32_t x, int32_t y, int32_t size);
  // Heads without their segments, from the current point: at the end with `atEnd`, else
  // centred on the segment's middle. The end becomes the current point.
  void MidArrowHead(int32_t x, int32_t y, int32_t size, bool atEnd);
  void QuadArrowHead(int32_t cx, int32_t cy, int32_t ex, int32_t ey, int32_t size, bool atEnd);
  void QuadArrowHeadAA(int32_t cx, int32_t cy, int32_t ex, int32_t ey, int32_t size, bool atEnd, plat::ColorRef colour);
  void CubicArrowHead(plat::Point c1, plat::Point c2, plat::Point p3, int32_t size, bool atEnd);
  // The pending line with the given pen (pen 27 when null), once more than one segment was
  // drawn since SetLineEnd, or when forced.
  void FinishLine(bool arrow, bool force, int32_t size, const plat::Pen* pen);
  // Curves from the current point as polylines of at most 30 points; an invisible one only
  // moves to its end (and counts 3 segments).
  void QuadTo(int32_t cx, int32_t cy, int32_t ex, int32_t ey);
  void CubicTo(plat::Point c1, plat::Point c2, plat::Point p3);
  void DrawDot(int32_t x, int32_t y, int32_t size, bool square);
  void DrawCross(const plat::Rect& r);

  // Markers and handles from the GDI table's strips and pens.
  void DrawNodeMarker(int32_t x, int32_t y, int32_t kind);
  void DrawRectCornerMarkers(const plat::Rect& r);
  void DrawCentreMarker(const plat::Rect& r);
  void DrawHandleSquare(int32_t x, int32_t y, int32_t r);
  void DrawHandleCircle(int32_t x, int32_t y, int32_t r);
  // Numbers ("%i") from the digit strips: 6x8 cells inverted into the picture, or 4x5 cells
  // 5 pixels apart (flag 1: x is the right end, flag 2: the centre).
  void DrawDigits(int32_t x, int32_t y, int32_t value);
  void DrawSmallNumber(int32_t x, int32_t y, int32_t value, int32_t flags, uint32_t rop);

  // 50 % checker lines and frames, thick frames and fills in the table's brushes.
  void PatternHLine(int32_t x1, int32_t x2, int32_t y, uint32_t rop);
  void PatternVLine(int32_t y1, int32_t y2, int32_t x, uint32_t rop);
  void XorCheckerFrame(const plat::Rect& r);
  void FrameThick(const plat::Rect& r, int32_t t);
  void FrameRectBrush0(const plat::Rect& r);
  void FillRectBrush0(const plat::Rect& r);
  void FrameRectFace(const plat::Rect& r);
  void FillRectFace(const plat::Rect& r);
  void FillRectShadow(const plat::Rect& r);

  // 3D bevels in the system colours; the pen current before is selected again after.
  void BevelRaised(const plat::Rect& r);
  void BevelFlat(const plat::Rect& r);
  void BevelSunken(const plat::Rect& r);
  void BevelRaised2(const plat::Rect& r);
  void BevelSunken2(const plat::Rect& r);
  void ButtonRaised(const plat::Rect& r);
  void ButtonSunken(const plat::Rect& r);

  int32_t currentX = 0;
  int32_t currentY = 0;
  int32_t lineEndX = 0;
  int32_t lineEndY = 0;
  plat::DC* bufferDC = nullptr;
  std::unique_ptr<plat::Bitmap> bufferBitmap;
  plat::Bitmap* bufferOldBitmap = nullptr;
  int32_t bufferLeft = 0;
  int32_t bufferTop = 0;
  int32_t bufferWidth = 0;
  int32_t bufferHeight = 0;
  DibInfo dibInfo;
  uint8_t* dibBits = nullptr;
  int32_t dibStride = 0;  // 0: bufferWidth x 4
  int32_t pathOpen = 0;
  int32_t segmentCount = 0;
  int32_t centredDots = 0;
  plat::DCWindow* window = nullptr;
  plat::DC* drawDC = nullptr;
  plat::PaintStruct paint;
  std::unique_ptr<plat::MonoBitmap> placeholderBitmap;
  plat::Bitmap* blitOldBitmap = nullptr;
  int32_t bufferSaveLevel = 0;
  const plat::Pen* currentPen = nullptr;
  const plat::Brush* currentBrush = nullptr;
  plat::Bitmap* blitBitmap = nullptr;
  const plat::Font* currentFont = nullptr;
  std::unique_ptr<plat::DC> blitDC;
  int32_t saveLevel = 0;
  std::unique_ptr<plat::Pen> ownedPen;
  std::unique_ptr<plat::Brush> ownedBrush;

private:
  // One bevel stroke: MoveTo a, LineTo b and c with the pen.
  void Stroke(const plat::Pen* pen, plat::Point a, plat::Point b, plat::Point c);
  void TwoStrokeBevel(const plat::Rect& r, int32_t firstPen, int32_t secondPen);
  void ArrowHeadFor(plat::Point tip, plat::Point from, plat::Point to, double length, int32_t size, int32_t segments,
                    plat::Point end, const plat::ColorRef* aaColour);
  int32_t FinishPath(bool (plat::DC::*draw)());

  // The memory DC of the buffer, when this context made one.
  std::unique_ptr<plat::DC> memoryDC_;
  // The 32-bit copy when this context made it (an attached section keeps its own pixels).
  std::vector<uint8_t> dibStore_;
};
