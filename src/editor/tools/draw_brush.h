// The painting brush: a preset's four values, the one brush every painting tool paints with,
// its stroke routine and the picture of its tip.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/core/points.h"
#include "platform/core/geometry.h"

class CAlphaChannel;
class CPixMap;

struct BRUSHPARAMS {
  int32_t size = 10;       // diameter in pixels
  int32_t hardness = 50;   // per cent of the radius painted at full strength
  int32_t roundness = 100; // per cent
  int32_t angle = 0;       // degrees

  friend bool operator==(const BRUSHPARAMS&, const BRUSHPARAMS&) = default;
};

// The ranges the Brushes panel offers: size 1 to 1000, hardness and roundness 0 to 100. Values
// from files and the profile are held to them (a size of 0 divides by zero in a stroke).
BRUSHPARAMS ClampedBrushParams(BRUSHPARAMS p);

// The pen tablet as the main frame last heard of it; no tablet until it reports one.
struct STabletState {
  int32_t present = 0;
  int32_t inProximity = 0;
  int32_t pressure = 255;  // 0 to 255
};
STabletState& TabletState();
void ResetTabletState();

class CDrawBrush {
public:
  CDrawBrush() = default;
  explicit CDrawBrush(const BRUSHPARAMS& p)
      : size(p.size), hardness(p.hardness), roundness(p.roundness), angle(p.angle) {}
  virtual ~CDrawBrush() = default;

  BRUSHPARAMS Params() const { return {size, hardness, roundness, angle}; }
  void SetParams(const BRUSHPARAMS& p);
  // The pen's pressure while a tablet's pen is in range, else full pressure.
  void TakeTabletPressure();

  // Dabs along the segment into the 8-bit coverage image; the counter carries the dab spacing
  // from one segment of a stroke to the next, and skipFirst leaves out the joint the previous
  // segment painted. Returns the changed rectangle (empty when nothing changed).
  plat::Rect PaintStroke(DPOINT from, DPOINT to, CPixMap& coverage, int32_t intensity, bool skipFirst,
                         int32_t& counter, bool hard);
  plat::Rect PaintLine(plat::Point from, plat::Point to, CPixMap& coverage, int32_t intensity, bool skipFirst,
                       int32_t& counter, bool hard);

  int32_t size = 10;
  int32_t hardness = 50;
  int32_t roundness = 100;
  int32_t angle = 0;
  int32_t pressure = 255;
};

// The process-wide current brush, and its defaults again for tests.
CDrawBrush& CurrentBrush();
void ResetCurrentBrush();

// The brush size one step up (n > 0) or down: steps of 1 up to 10, of 10 below 100, 25 below
// 200, 50 below 300, else 100; kept within 1 to 1000.
int32_t SteppedBrushSize(int32_t size, int32_t n);

// The tip for previews, with a Gaussian fall-off (painting falls off linearly), cropped to its
// non-zero pixels with its bounds starting at (0, 0).
std::unique_ptr<CAlphaChannel> MakeBrushTipMask(double diameter, double hardness, double roundness, double angle,
                                                uint8_t maximum);

// The current brush in the profile section "DrawingState": read once, at the first editable
// view (ReadDrawingState answers false after the first call), written as each view closes.
bool ReadDrawingState();
void WriteDrawingState();
void ResetDrawingStateRead();
