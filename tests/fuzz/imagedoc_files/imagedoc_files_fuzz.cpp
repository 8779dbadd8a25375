// Feeds the readers of the program's own files: the first byte picks the reader, the rest is
// its input: 0 a document file, 1 a separation file, 2 an older document file, 3 a cells
// payload, 4 a values body over a few cells. A reader that fails leaves an empty cell list
// (the values body: the list as it was); what reads writes back and reads again the same, and
// the finishing steps run over whatever cells arrived.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "../fuzz_check.h"
#include "foundation/errors.h"
#include "foundation/lhandlestream.h"
#include "fuzz_scratch.h"
#include "imagedoc/document/document_file.h"
#include "imagedoc/separation/shapes_list.h"
#include "outlineview/outline_contour.h"
#include "pixmap/core/pix_map.h"

namespace {

std::string TempPath(const char* name) { return (FuzzScratchFolder("imagedoc_files_fuzz") / name).string(); }

void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

std::vector<uint8_t> Saved(const CShapesList& list) {
  LHandleStream s;
  s.SetSwapBytes(true);
  list.Save(s);
  const MemHandle* h = s.GetDataHandle();
  return h ? std::vector<uint8_t>(h->data, h->data + h->size) : std::vector<uint8_t>{};
}

// Rows, merging, order and baselines over hostile cells, on a small page.
void Finish(CShapesList& list) {
  CPixMap page({0, 0, 96, 64}, 1);
  for (int32_t y = 8; y < 56; y += 3) page.FillRowSpan(4, 90, y, 1);
  list.SortCells(nullptr, true);
  list.FindRowBaselines(page);
  list.FinishSeparation(&page, true, false);
  list.RebuildRowsAndBaselines(page);
  list.GetDominantScale();
}

void Document(const uint8_t* data, size_t size, bool separation) {
  const std::string path = TempPath("in.lt");
  WriteFile(path, data, size);
  CShapesList list;
  int32_t result = 0;
  CPixMap image;
  COutlineContour outline;
  int32_t scale = 0;
  if (separation) {
    result = list.LoadSeparationFile(path);
  } else {
    result = ReadDocumentFile(path, &image, &list, &outline, scale, 7);
  }
  if (result != 0) {
    Check(list.GetCount() == 0);
    return;
  }
  const std::string again = TempPath("again.lt");
  Check(WriteDocumentFile(again, &image, &list, &outline, scale) == 0);
  CShapesList back;
  CPixMap image2;
  COutlineContour outline2;
  int32_t scale2 = 0;
  Check(ReadDocumentFile(again, &image2, &back, &outline2, scale2, 7) == 0);
  Check(Saved(back) == Saved(list));
  Check(outline2.PointCount() == outline.PointCount() && scale2 == scale);
  Check(image2.GetBounds() == image.GetBounds());
  Finish(list);
}

void OldDocument(const uint8_t* data, size_t size) {
  const std::string path = TempPath("in.lmd");
  WriteFile(path, data, size);
  std::unique_ptr<CPixMap> image;
  CShapesList list;
  const int32_t result = CLMDConverter::ReadFile(path, image, list);
  Check(list.GetCount() == 0);
  if (result != 0) {
    Check(image == nullptr);
    return;
  }
  if (image) Check(image->GetDepth() == 1 && image->Width() <= 32767 && image->Height() <= 32767);
}

void Payload(const uint8_t* data, size_t size) {
  LHandleStream s;
  s.SetSwapBytes(true);
  if (size) s.WriteCounted(data, static_cast<int32_t>(size));
  s.SetPosition(0, kStreamFromStart);
  CShapesList list;
  try {
    list.Load(s);
  } catch (const CodedError&) {
    Check(list.GetCount() == 0 && list.Rows().GetCount() == 0);
    return;
  }
  // What was read writes as it reads.
  const std::vector<uint8_t> once = Saved(list);
  LHandleStream again;
  again.SetSwapBytes(true);
  again.WriteCounted(once.data(), static_cast<int32_t>(once.size()));
  again.SetPosition(0, kStreamFromStart);
  CShapesList back;
  back.Load(again);
  Check(Saved(back) == once);
  Finish(list);
}

void Body(const uint8_t* data, size_t size) {
  if (size == 0) return;
  CShapesList list;
  const int32_t cells = data[0] % 8;
  for (int32_t k = 0; k < cells; ++k)
    list.AddCell(std::make_unique<CShapesInfo>(plat::Rect{10 * k, 5, 10 * k + 8, 20}, 0.0, 0.0, 0.0));
  const std::vector<uint8_t> before = Saved(list);
  LHandleStream s;
  s.SetSwapBytes(true);
  s.WriteCounted(data + 1, static_cast<int32_t>(size - 1));
  s.SetPosition(0, kStreamFromStart);
  try {
    list.LoadBody(s);
  } catch (const CodedError&) {
    Check(Saved(list) == before);
    return;
  }
  Check(list.GetCount() == cells);
  Finish(list);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t* rest = data + 1;
  const size_t n = size - 1;
  switch (data[0] % 5) {
    case 0: Document(rest, n, false); break;
    case 1: Document(rest, n, true); break;
    case 2: OldDocument(rest, n); break;
    case 3: Payload(rest, n); break;
    default: Body(rest, n); break;
  }
  return 0;
}
