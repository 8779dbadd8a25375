// The engine's 1-bit bitmap: rows top first, each padded to a 16-bit boundary, the leftmost
// pixel in the most significant bit. A set bit is paper and a clear bit is ink, the opposite
// of a 1-bit CPixMap. The tracer derives from it, so the operations that call one another are
// virtual.
#pragma once

#include <cstddef>
#include <cstdint>

class IMAGE {
public:
  IMAGE() { IMAGE::Init(); }
  virtual ~IMAGE();
  IMAGE(const IMAGE&) = delete;
  IMAGE& operator=(const IMAGE&) = delete;

  // Forgets the bits without freeing them: every field 0.
  virtual void Init();
  // Frees owned bits, then Init.
  virtual void Destroy();
  // Sets the geometry and returns the byte size; the bits are not touched. A negative side
  // counts as 0; a size past 2^31 - 1 bytes throws 2005.
  virtual int32_t SetSize(int32_t w, int32_t h);
  // Destroy, then takes the caller's bits (nothing more for null).
  virtual void Attach(int32_t w, int32_t h, uint8_t* data, int32_t ownsData);
  // Destroy, then owned bits of the size (contents undefined); throws 2005 when memory runs
  // out, leaving the image empty.
  virtual uint8_t* Allocate(int32_t w, int32_t h);
  // The other image becomes a byte copy of this one (empty when this one has no bits).
  virtual uint8_t* CopyInto(IMAGE* other) const;
  // The other image takes over the bits, geometry and ownership; this one is left empty.
  virtual void MoveInto(IMAGE* other);
  // 1 for paper and for every point outside the image, 0 for ink.
  virtual int32_t GetPixel(int32_t x, int32_t y) const;
  virtual void SetPixel(int32_t x, int32_t y, int32_t flag);

  void Detach() { Init(); }
  uint8_t* CopyTo(IMAGE* other) const { return CopyInto(other); }
  IMAGE& Assign(const IMAGE& other);
  bool IsEmpty() const { return width == 0 || height == 0 || bits == nullptr; }
  // Every byte 0xFF (flag set: all paper) or 0x00.
  void Fill(int32_t flag);
  void Invert();
  // Columns and rows holding ink; (32767, 32767, -32767, -32767) without ink. The spare
  // bits at the row ends never count.
  void GetInkBounds(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) const;
  void GetInkBox(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) const {
    GetInkBounds(left, top, right, bottom);
  }
  // Sets (flag) or clears bits x0..x1 of row y, clamped to the row.
  void FillSpan(int32_t x0, int32_t y, int32_t x1, int32_t flag);

  uint8_t* Row(int32_t y) { return bits + static_cast<size_t>(y) * static_cast<size_t>(rowBytes); }
  const uint8_t* Row(int32_t y) const {
    return bits + static_cast<size_t>(y) * static_cast<size_t>(rowBytes);
  }

  int32_t owns;
  int32_t width;
  int32_t height;
  int32_t rowBytes;
  int32_t size;
  uint8_t* bits;
};

// Raster operation codes of BlitImage.
inline constexpr uint32_t kBlitCopy = 0xCC0020;
inline constexpr uint32_t kBlitXor = 0x660046;
inline constexpr uint32_t kBlitAnd = 0x8800C6;
inline constexpr uint32_t kBlitOr = 0xEE0086;

// Combines the w x h rectangle of the source at (sx, sy) into the destination at (dx, dy),
// clipped to both images; an unknown operation changes nothing.
void BlitImage(IMAGE* destination, int32_t dx, int32_t dy, int32_t w, int32_t h, const IMAGE* source,
               int32_t sx, int32_t sy, uint32_t operation);

// An optional owned image with a key.
struct IMAGEREF {
  int16_t key;
  IMAGE* image;

  void Init() {
    key = -1;
    image = nullptr;
  }
  void Release();
};
