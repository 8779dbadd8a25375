/*
 * Holds 1-bit bitmaps, reads and changes their pixels, and combines rectangles of one into
 * another. Attach, Allocate, CopyInto and MoveInto begin by destroying what the target held, and
 * the geometry from SetSize then fixes the row length that Row and the pixel code depend on.
 * Ownership rests on one flag: Allocate sets it, Attach takes it from the caller, MoveInto passes
 * it on, and Destroy frees the bits only when it is set. Pixel reads and writes, spans and blits
 * check or clip their coordinates against that geometry before they touch the bits.
 */
#include "engine/image/image.h"

#include "engine/core/span_bits.h"

#include "foundation/errors.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

[[noreturn]] void OutOfMemory() { throw EngineException(ErrCode::kMemFullError, "1-bit image"); }

// Bits outside the mask keep the destination's value. For a copy with d 11110000, s 00111100 and
// mask 00001111 the result is 11111100. The default case is OR, and BlitImage turns away unknown
// codes before it gets here.
uint8_t Combine(uint8_t d, uint8_t s, uint8_t mask, uint32_t operation) {
  uint8_t r;
  switch (operation) {
    case kBlitCopy:
      r = s;
      break;
    case kBlitXor:
      r = static_cast<uint8_t>(d ^ s);
      break;
    case kBlitAnd:
      r = static_cast<uint8_t>(d & s);
      break;
    default:
      r = static_cast<uint8_t>(d | s);
      break;
  }
  return static_cast<uint8_t>((d & ~mask) | (r & mask));
}

}  // namespace

// A derived part is already gone at this point, so the Init that Destroy calls is IMAGE's own,
// even if a derived class overrides it.
IMAGE::~IMAGE() { IMAGE::Destroy(); }

void IMAGE::Init() {
  owns = 0;
  width = height = rowBytes = size = 0;
  bits = nullptr;
}

void IMAGE::Destroy() {
  if (owns) std::free(bits);
  Init();
}

int32_t IMAGE::SetSize(int32_t w, int32_t h) {
  w = std::max(w, 0);
  h = std::max(h, 0);
  // Rows round up to whole 16-bit units: a width of 16 takes 2 bytes and 17 takes 4. The 64-bit
  // sums cannot overflow before the limit is tested, and the test comes before any field is
  // stored.
  int64_t row = (int64_t{w} + 15) / 16 * 2;
  int64_t bytes = row * h;
  if (bytes > std::numeric_limits<int32_t>::max()) OutOfMemory();
  width = w;
  height = h;
  rowBytes = static_cast<int32_t>(row);
  size = static_cast<int32_t>(bytes);
  return size;
}

void IMAGE::Attach(int32_t w, int32_t h, uint8_t* data, int32_t ownsData) {
  Destroy();
  if (!data) return;
  // SetSize may throw, and ownership is taken only after it, so in that case the block remains the
  // caller's.
  SetSize(w, h);
  bits = data;
  owns = ownsData;
}

uint8_t* IMAGE::Allocate(int32_t w, int32_t h) {
  Destroy();
  try {
    SetSize(w, h);
  } catch (...) {
    Init();
    throw;
  }
  // One byte at least, so that an allocated image of no pixels still holds a block.
  auto* block = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(std::max(size, 1))));
  if (!block) {
    // SetSize has already stored the new geometry, which must not stay behind without bits.
    Init();
    OutOfMemory();
  }
  bits = block;
  owns = 1;
  return bits;
}

uint8_t* IMAGE::CopyInto(IMAGE* other) const {
  // Copying onto itself returns the present bits; going on would destroy them before they were
  // read.
  if (!other || other == this) return other ? other->bits : nullptr;
  other->Destroy();
  if (!bits) return nullptr;
  uint8_t* copy = other->Allocate(width, height);
  if (size > 0) std::memcpy(copy, bits, static_cast<size_t>(size));
  return copy;
}

void IMAGE::MoveInto(IMAGE* other) {
  if (!other || other == this) return;
  other->Destroy();
  other->owns = owns;
  other->width = width;
  other->height = height;
  other->rowBytes = rowBytes;
  other->size = size;
  other->bits = bits;
  // Init rather than Destroy, since the other image now holds the same pointer and an owned block
  // would be freed under it.
  Init();
}

int32_t IMAGE::GetPixel(int32_t x, int32_t y) const {
  if (!bits || x < 0 || y < 0 || x >= width || y >= height) return 1;
  // Pixel 10 is in byte 1 at shift 5, as 10 >> 3 is 1 and 7 - (10 & 7) is 5.
  return (Row(y)[x >> 3] >> (7 - (x & 7))) & 1;
}

void IMAGE::SetPixel(int32_t x, int32_t y, int32_t flag) {
  if (!bits || x < 0 || y < 0 || x >= width || y >= height) return;
  uint8_t bit = static_cast<uint8_t>(0x80 >> (x & 7));
  uint8_t& byte = Row(y)[x >> 3];
  byte = flag ? static_cast<uint8_t>(byte | bit) : static_cast<uint8_t>(byte & ~bit);
}

IMAGE& IMAGE::Assign(const IMAGE& other) {
  if (&other != this) other.CopyInto(this);
  return *this;
}

// The padding at the row ends is filled too, as it is in Invert, so code that reads whole bytes
// has to mask it out.
void IMAGE::Fill(int32_t flag) {
  if (bits && size > 0) std::memset(bits, flag ? 0xFF : 0x00, static_cast<size_t>(size));
}

void IMAGE::Invert() {
  if (!bits || size <= 0) return;
  // Through locals: a byte store could change the members, which keeps the loop from going
  // wide.
  uint8_t* const b = bits;
  const int32_t n = size;
  for (int32_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(~b[i]);
}

// All rows are ANDed together into acc, so a column's bit ends up 0 exactly when some row has ink
// there. The AND across a single row tells whether that row has any ink. One pass over the bits
// thus gives top and bottom directly, and a scan of acc gives left and right.
void IMAGE::GetInkBounds(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) const {
  int32_t l = 32767, t = 32767, r = -32767, b = -32767;
  if (bits && width > 0 && height > 0) {
    int32_t n = (width + 7) / 8;
    // These are the unused low bits of the last pixel byte. A width of 10 gives n 2 and spare
    // 0x3F, and ORing it in makes those six bits count as paper.
    uint8_t spare = (width & 7) ? static_cast<uint8_t>(0xFF >> (width & 7)) : 0;
    uint8_t* acc = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(n)));
    if (!acc) OutOfMemory();
    std::memset(acc, 0xFF, static_cast<size_t>(n));
    for (int32_t y = 0; y < height; ++y) {
      const uint8_t* row = Row(y);
      uint8_t rowAnd = 0xFF;
      for (int32_t k = 0; k < n - 1; ++k) {
        rowAnd &= row[k];
        acc[k] &= row[k];
      }
      uint8_t last = static_cast<uint8_t>(row[n - 1] | spare);
      rowAnd &= last;
      acc[n - 1] &= last;
      if (rowAnd != 0xFF) {
        // The start value doubles as "no ink seen yet", so top is set once while bottom moves on
        // with each inked row.
        if (t == 32767) t = y;
        b = y;
      }
    }
    for (int32_t x = 0; x < width; ++x) {
      if (!((acc[x >> 3] >> (7 - (x & 7))) & 1)) {
        if (l == 32767) l = x;
        r = x;
      }
    }
    std::free(acc);
  }
  *left = l;
  *top = t;
  *right = r;
  *bottom = b;
}

void IMAGE::FillSpan(int32_t x0, int32_t y, int32_t x1, int32_t flag) {
  if (!bits || y < 0 || y >= height || width <= 0) return;
  // Ends beyond the row are pulled onto it, so a span past either edge still marks the edge.
  x1 = std::max(std::min(x1, width - 1), 0);
  x0 = std::max(std::min(x0, width - 1), 0);
  // Reversed ends mark nothing, unless both lie past the same edge and were pulled onto one pixel.
  if (x0 > x1) return;
  MarkSpanBits(Row(y), width, x0, x1, flag);
}

void BlitImage(IMAGE* d, int32_t dx, int32_t dy, int32_t w, int32_t h, const IMAGE* s, int32_t sx, int32_t sy,
               uint32_t operation) {
  if (!d || !s || !d->bits || !s->bits) return;
  if (operation != kBlitCopy && operation != kBlitXor && operation != kBlitAnd && operation != kBlitOr)
    return;
  // Clipping in 64 bits: the caller's values may sit near the ends of the int32 range.
  int64_t DX = dx, DY = dy, W = w, H = h, SX = sx, SY = sy;
  // Clipping one side moves the other by the same amount, so pixels keep their pairing. With sx -3
  // and w 10, the source starts at 0, the destination moves 3 to the right and 7 columns remain.
  if (SX < 0) {
    DX -= SX;
    W += SX;
    SX = 0;
  }
  if (SY < 0) {
    DY -= SY;
    H += SY;
    SY = 0;
  }
  // This only raises the source start, so the source clipping above still holds.
  if (DX < 0) {
    SX -= DX;
    W += DX;
    DX = 0;
  }
  if (DY < 0) {
    SY -= DY;
    H += DY;
    DY = 0;
  }
  // A start beyond the far edge makes the size zero or negative, which the test below catches.
  W = std::min({W, int64_t{s->width} - SX, int64_t{d->width} - DX});
  H = std::min({H, int64_t{s->height} - SY, int64_t{d->height} - DY});
  if (W <= 0 || H <= 0) return;
  auto width = static_cast<int32_t>(W);
  auto sx0 = static_cast<int32_t>(SX), dx0 = static_cast<int32_t>(DX);
  // Both starts must fall on byte boundaries. Equal offsets such as 3 and 3 still take the bitwise
  // path.
  bool aligned = (sx0 & 7) == 0 && (dx0 & 7) == 0;
  for (int32_t j = 0; j < static_cast<int32_t>(H); ++j) {
    const uint8_t* srow = s->Row(static_cast<int32_t>(SY) + j);
    uint8_t* drow = d->Row(static_cast<int32_t>(DY) + j);
    if (aligned) {
      int32_t full = width >> 3;
      const uint8_t* sp = srow + (sx0 >> 3);
      uint8_t* dp = drow + (dx0 >> 3);
      if (operation == kBlitCopy) {
        std::memcpy(dp, sp, static_cast<size_t>(full));
      } else {
        for (int32_t k = 0; k < full; ++k) dp[k] = Combine(dp[k], sp[k], 0xFF, operation);
      }
      // The last 1 to 7 columns are the high bits of one more byte. A width of 11 leaves 3 columns
      // and the mask 0xE0, so the pixels after them are kept.
      if (width & 7)
        dp[full] = Combine(dp[full], sp[full], static_cast<uint8_t>(0xFF << (8 - (width & 7))), operation);
      continue;
    }
    // Source bits shifted into place through a 16-bit window, one destination byte at a time.
    for (int32_t x = 0; x < width;) {
      int32_t dbit = dx0 + x, sbit = sx0 + x;
      int32_t doff = dbit & 7;
      // Each step ends at a destination byte boundary or at the end of the row. With dx0 5, sx0 2
      // and width 10, the first step moves 3 bits from source bit 2, and the second moves 7 from
      // source bit 5, which spans two source bytes.
      int32_t n = std::min(8 - doff, width - x);
      int32_t sbyte = sbit >> 3;
      uint32_t window = static_cast<uint32_t>(srow[sbyte]) << 8;
      // The second byte is fetched only when the step needs bits from it, so the read does not run
      // past the source row.
      if ((sbit & 7) + n > 8) window |= srow[sbyte + 1];
      auto src = static_cast<uint8_t>((window << (sbit & 7)) >> 8);
      // The mask covers n bits from doff on: doff 2 and n 3 give 0x3F & ~0x07, or 0x38.
      auto mask = static_cast<uint8_t>((0xFF >> doff) & ~(0xFF >> (doff + n)));
      uint8_t& byte = drow[dbit >> 3];
      byte = Combine(byte, static_cast<uint8_t>(src >> doff), mask, operation);
      x += n;
    }
  }
}

void IMAGEREF::Release() {
  // Deleting null does nothing, so a second Release is harmless.
  delete image;
  image = nullptr;
  key = -1;
}
