// Profile scan converter for outlines of straight segments and quadratic arcs in 1/64 pixel.
// It fills 1-bit bitmaps (optionally with a second, horizontal pass that catches drop-outs
// across columns) or 5-level grey bitmaps from 2 x 2 oversampling. Pixels are set where their
// centre lies inside; narrow parts that miss every centre are handled by the drop-out mode.
// All state lives in one process-wide context, so renderings must not overlap.
#pragma once

#include <cstdint>

// Bitmap rows run bottom-up: row r holds the scanline y = r. 1-bit bitmaps keep the leftmost
// pixel in the most significant bit; grey bitmaps take one byte per pixel.
struct SCANBITMAP {
  int32_t rows;
  int32_t rowBytes;
  int32_t width;  // pixels
  int32_t flow;   // kept, not used
  uint8_t* bits;
  int32_t size;   // kept, not used
};

struct SCANOUTLINE {
  int32_t contours;
  const int16_t* ends;  // index of each contour's last point
  int32_t points;       // not read: the last end gives the count
  const int32_t* x;     // 1/64 pixel
  const int32_t* y;
  const uint8_t* flags;  // bit 0: on-curve
};

// Drop-out modes: 1 simple, stubs included; 2 simple without stubs; 4 smart (the pixel
// nearest the middle), stubs included; 5 smart without stubs; anything else none.
enum : int32_t {
  kScanErrNone = 0,
  kScanErrNotReady = 1,
  kScanErrOverflow = 2,  // handled inside by splitting the rows into bands
  kScanErrInvalid = 4,
};

// pool: the work area, usable size (poolBytes / 4) - 8 entries. grey: two oversampled lines
// of greyBytes / 2 bytes each. Returns 0 for a null pool or a negative size, else 1; resets
// precision to 6 bits, drop-out mode 2 and the horizontal pass off.
int32_t ScanConvInit(int32_t* pool, int32_t poolBytes, uint8_t* grey, int32_t greyBytes);
// On: 10 bits and the horizontal pass; off: 6 bits, vertical pass only.
void ScanConvSetHighPrecision(bool on);
// bitmap null reuses the last one. Returns 1, or 0 with the error kept (the bitmap may be
// partly drawn).
int32_t ScanConvRender(const SCANOUTLINE* outline, const SCANBITMAP* bitmap, int32_t dropMode);
// palette: 5 bytes, one per covered quarter count 0..4; null keeps the last one.
int32_t ScanConvRenderGray(const SCANOUTLINE* outline, const SCANBITMAP* bitmap, int32_t dropMode,
                           const uint8_t* palette);
int32_t ScanConvError();
