// Feeds bytes to the readers of the image library's stored records: image records, mask-and-
// image records (undo records, "CPixMap Data" clipboard items, cell pictures), selection frames
// and difference streams. The first byte picks the reader (low bits) and the byte order (bit
// 7); the rest is the stream. A reader may refuse only with a coded error; what it accepts must
// write back and read again to the same thing.

#include "foundation/errors.h"
#include "foundation/lhandlestream.h"
#include "foundation/memhandle.h"
#include "pixmap/core/pix_map.h"
#include "pixmap/io/pix_map_differences.h"
#include "pixmap/ops/pix_map_mask_frame.h"
#include "pixmap/io/pix_map_serializer.h"
#include "platform/gdi/bitmap.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/gdi_objects.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

void CheckAt(bool ok, int line) {
  if (ok) return;
  std::fprintf(stderr, "pixmap_records_fuzz: check at line %d failed\n", line);
  std::abort();
}
#define Check(ok) CheckAt(ok, __LINE__)

// A stream over a copy of the bytes.
class Input : public LHandleStream {
public:
  Input(const uint8_t* data, size_t size, bool swap) : LHandleStream(Handle(data, size)) {
    SetSwapBytes(swap);
  }

private:
  static MemHandle* Handle(const uint8_t* data, size_t size) {
    MemHandle* h = NewMemHandle(static_cast<uint32_t>(size));
    if (size > 0) std::memcpy(h->data, data, size);
    return h;
  }
};

Bytes Taken(LHandleStream& s) {
  MemHandle* h = s.ReleaseHandle();
  Bytes b(h->data, h->data + h->size);
  DisposeMemHandle(h);
  return b;
}

std::vector<uint32_t> Values(const CPixMap& pm) {
  std::vector<uint32_t> v(static_cast<size_t>(pm.Width()) * static_cast<size_t>(pm.Height()));
  for (int32_t y = 0; y < pm.Height(); ++y)
    pm.GetRowRaw(0, y, pm.Width(), v.data() + static_cast<size_t>(y) * pm.Width(), 0);
  return v;
}

template <class F>
bool Refused(F&& f) {
  try {
    f();
    return false;
  } catch (const CodedError&) {
    return true;
  }
}

// Images up to this many pixel bytes are written back and compared pixel by pixel; a larger
// page (a short record may rightly declare a blank one of a gigabyte) is only read: scanning it
// takes seconds that find nothing.
constexpr int64_t kComparedBytes = 16 << 20;

bool Compared(const CPixMap& pm) {
  const int64_t bytes = int64_t{pm.GetRowBytes()} * pm.Height();
  return std::max(bytes, 4 * int64_t{pm.Width()} * pm.Height()) <= kComparedBytes;
}

void ImageRecord(const uint8_t* data, size_t size, bool swap, bool withMask) {
  // Into an image that has pixels (it takes the stored bounds, within the size limits), and
  // into an empty one.
  for (int target = 0; target < 2; ++target) {
    if (target == 1 && withMask) continue;
    CPixMap image, mask;
    if (target == 0) {
      image.Create(plat::Rect{0, 0, 1, 1}, 8, 0, GetSharedInvertedGrayPalette());
      mask.Create(plat::Rect{0, 0, 1, 1}, 1);
    }
    Input in(data, size, swap);
    const auto read = [&](LStream& s, CPixMap& into, CPixMap* m) {
      if (withMask)
        into.ReadWithMask(s, m);
      else
        CPixMapSerializer(&into).Read(s);
    };
    const std::vector<uint32_t> before = Values(image);
    const plat::Rect bounds = image.GetBounds();
    if (Refused([&] { read(in, image, &mask); })) {
      if (!withMask) Check(image.GetBounds() == bounds && Values(image) == before);
      continue;
    }
    if (!Compared(image) || (mask.HasPixels() && !Compared(mask))) continue;
    // Written again and read back: the same image.
    LHandleStream out;
    out.SetSwapBytes(swap);
    if (withMask)
      image.WriteWithMask(out, mask.HasPixels() ? &mask : nullptr);
    else
      CPixMapSerializer(&image).Write(out);
    const Bytes again = Taken(out);
    Input back(again.data(), again.size(), swap);
    CPixMap copy, copyMask;
    read(back, copy, &copyMask);
    Check(copy.GetBounds() == image.GetBounds());
    Check(!image.HasPixels() || copy.GetDepth() == image.GetDepth());
    // Pixels that hold nothing (alpha 0, a white 16-bit word) outside the content are not
    // stored and come back as the empty value.
    const std::vector<uint32_t> a = Values(image), b = Values(copy);
    for (size_t i = 0; i < a.size(); ++i) {
      if (a[i] == b[i]) continue;
      const int32_t x = image.GetBounds().left + static_cast<int32_t>(i % static_cast<size_t>(image.Width()));
      const int32_t y = image.GetBounds().top + static_cast<int32_t>(i / static_cast<size_t>(image.Width()));
      Check(image.CountRowPixels(x, x, y) == 0 && copy.CountRowPixels(x, x, y) == 0);
    }
  }
}

void Frame(const uint8_t* data, size_t size, bool swap) {
  CPixMapMaskFrame frame;
  Input in(data, size, swap);
  if (Refused([&] { frame.Read(in); })) {
    Check(frame.Vertical().empty() && frame.Horizontal().empty() && frame.Width() == 0);
    return;
  }
  plat::Surface surface(24, 24);
  plat::DC dc(&surface);
  const plat::Brush brush = plat::Brush::Solid(plat::Rgb(0, 0, 0));
  dc.SelectBrush(&brush);
  for (int16_t zoom : {1, 0, 3, -2, -7}) frame.Draw(dc, plat::Rect{0, 0, 24, 24}, zoom, 2, -3, 1, 5);
  LHandleStream out;
  out.SetSwapBytes(swap);
  frame.Write(out);
  const Bytes again = Taken(out);
  Input back(again.data(), again.size(), swap);
  CPixMapMaskFrame copy;
  copy.Read(back);
  Check(copy.Vertical() == frame.Vertical() && copy.Horizontal() == frame.Horizontal());
}

void Differences(const uint8_t* data, size_t size) {
  // Onto a 32-bit image a difference applied twice changes nothing; onto an 8-bit one it may
  // go through the palette.
  CPixMap deep(plat::Rect{-4, 2, 36, 30}, 32),
      eight(plat::Rect{0, 0, 20, 20}, 8, GetSharedInvertedGrayPalette());
  for (int32_t y = 2; y < 30; ++y)
    deep.FillRowSpan(-4, 35, y, 0xff000000u | static_cast<uint32_t>(y * 0x10203));
  const std::vector<uint32_t> before = Values(deep);
  Input first(data, size, false);
  plat::Rect r;
  if (Refused([&] { deep.RestoreDifferences(first, r); })) {
    Check(Values(deep) == before);
  } else {
    Input second(data, size, false);
    deep.RestoreDifferences(second, r);
    Check(Values(deep) == before);
  }
  Input third(data, size, false);
  Refused([&] { eight.RestoreDifferences(third, r); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  const bool swap = (data[0] & 0x80) != 0;
  switch (data[0] & 3) {
    case 0:
      ImageRecord(data + 1, size - 1, swap, false);
      break;
    case 1:
      ImageRecord(data + 1, size - 1, swap, true);
      break;
    case 2:
      Frame(data + 1, size - 1, swap);
      break;
    default:
      Differences(data + 1, size - 1);
      break;
  }
  return 0;
}
