// Pastes clipboard data into an image view, as another program may have put it there: the
// first byte picks the form, the rest is its bytes. 0 "CPixMap Data" (an image with its mask),
// 1 "Pixwright Separated Cells", 2 an image pasted over a selection. Data that does not read,
// or a picture that cannot float in the image, pastes nothing and leaves no undo record; what
// pastes can be undone and redone, and the view comes back exactly.

#include <cstdint>
#include <vector>

#include "editor/views/import_view.h"
#include "pixmap/core/pix_map.h"
// After the program's headers: its Check macro would clash with their members.
#include "../fuzz_check.h"

namespace {

// What the image shows: a pixel of no coverage is empty whatever colour bits it carries (the
// image records keep it as the empty pixel).
std::vector<uint32_t> Pixels(const CPixMap& image) {
  std::vector<uint32_t> words;
  const plat::Rect& b = image.GetBounds();
  for (int32_t y = b.top; y < b.bottom; ++y)
    for (int32_t x = b.left; x < b.right; ++x) {
      const uint32_t w = image.GetPixelColor(x, y).Word();
      words.push_back((w >> 24) == 0 ? 0x00ffffffu : w);
    }
  return words;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::vector<uint8_t> bytes(data + 1, data + size);
  CImageDocView view;  // no window: the view's model alone
  auto image = std::make_unique<CPixMap>(plat::Rect{0, 0, 24, 16}, 32);
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 24; ++x) image->SetPixel(x, y, 0xff000000u | static_cast<uint32_t>(x * 9 << 8 | y * 13));
  view.SetImage(std::move(image));
  view.cells.AddCell(std::make_unique<CShapesInfo>(plat::Rect{1, 1, 8, 9}, 0.0, 0.0, 0.0));
  if (data[0] == 2) view.SetSelectionFromRect({3, 2, 12, 9}, 0);
  const std::vector<uint32_t> before = Pixels(*view.GetImage());
  const int32_t cellsBefore = view.cells.GetCount();
  const int32_t records = view.UndoList()->Count();
  bool pasted = false;
  switch (data[0] % 3) {
    case 0:
    case 2: pasted = view.PastePixMapData(bytes, {5, 4}); break;
    case 1: pasted = view.PasteCellsData(bytes); break;
  }
  if (!pasted) {
    Check(view.UndoList()->Count() == records);
    Check(Pixels(*view.GetImage()) == before);
    Check(view.cells.GetCount() == cellsBefore);
    return 0;
  }
  Check(view.UndoList()->Count() == records + 1);
  const std::vector<uint32_t> after = Pixels(*view.GetImage());
  const int32_t cellsAfter = view.cells.GetCount();
  Check(view.UndoList()->Undo());
  Check(Pixels(*view.GetImage()) == before);
  Check(view.cells.GetCount() == cellsBefore);
  Check(view.UndoList()->Redo());
  Check(Pixels(*view.GetImage()) == after);
  Check(view.cells.GetCount() == cellsAfter);
  // What pasted copies out again.
  if (data[0] % 3 != 1) Check(!view.CopyData().empty());
  return 0;
}
