// Small helpers of the cell list tests: cells from rectangles, stream bytes, and a view
// without a window.
#pragma once

#include <memory>
#include <vector>

#include "foundation/lhandlestream.h"
#include "foundation/memhandle.h"
#include "imagedoc/separation/shapes_list.h"

namespace imagedoc_test {

inline void AddRect(CShapesList& list, const plat::Rect& r) {
  list.AddCell(std::make_unique<CShapesInfo>(r, 0.0, 0.0, 0.0));
}

inline std::vector<plat::Rect> Rects(const CShapesList& list) {
  std::vector<plat::Rect> out;
  for (int32_t i = 1; i <= list.GetCount(); ++i) out.push_back(list.GetCell(i)->bounds);
  return out;
}

inline std::vector<uint8_t> Bytes(const LHandleStream& s) {
  const MemHandle* h = s.GetDataHandle();
  return h ? std::vector<uint8_t>(h->data, h->data + h->size) : std::vector<uint8_t>{};
}

// A big-endian stream over a copy of the bytes, at its start.
inline std::unique_ptr<LHandleStream> StreamOf(const std::vector<uint8_t>& bytes) {
  auto s = std::make_unique<LHandleStream>();
  s->SetSwapBytes(true);
  if (!bytes.empty()) s->WriteCounted(bytes.data(), static_cast<int32_t>(bytes.size()));
  s->SetPosition(0, kStreamFromStart);
  return s;
}

// A view at a zoom of 2 (or another), scrolled by an offset, that records what it is asked to
// invalidate.
class FakeCellView : public CShapesView {
public:
  explicit FakeCellView(int16_t z = 2, plat::Point o = {}) : zoom(z), offset(o) {}
  plat::Rect ImageToClientRect(const plat::Rect& r) const override {
    return {Scale(r.left) - offset.x, Scale(r.top) - offset.y, Scale(r.right) - offset.x, Scale(r.bottom) - offset.y};
  }
  int16_t GetZoom() const override { return zoom; }
  plat::Point GetClientOffset() const override { return offset; }
  void InvalidateClientRect(const plat::Rect& r) override { invalidated.push_back(r); }
  void InvalidateAll() override { ++allInvalidated; }

  int16_t zoom;
  plat::Point offset;
  std::vector<plat::Rect> invalidated;
  int32_t allInvalidated = 0;

private:
  int32_t Scale(int32_t v) const { return zoom > 1 ? v * zoom : zoom < 0 ? v / -zoom : v; }
};

}  // namespace imagedoc_test
