// Feeds bytes to the EPS readers (the engine's, with and without a target size, and the one
// that reads paths into an image outline) and to the token reader underneath. A read outline
// must walk cleanly, and the EPS text our writer makes of it must read back; an image outline
// must render and store.

#include "engine/contour.h"
#include "engine/eps_reader.h"
#include "engine/eps_writer.h"
#include "engine/ipsstream.h"
#include "engine/simple_iterator.h"
#include "foundation/lhandlestream.h"
#include "outlineview/outline_contour.h"
#include "outlineview/rasterizer.h"
#include "pixmap/pix_map.h"

#include "../fuzz_check.h"

#include <cstdint>
#include <memory>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

namespace {

void Exercise(const CONTOUR& c) {
  CONTOUR copy(1);
  SIMPLE_ITERATOR sink(&copy);
  c.Iterate(&sink, 0, 0, 0);
  std::stringbuf text;
  if (!WriteEpsContour(&text, nullptr, &c, 0)) return;
  std::stringbuf in(text.str());
  Check(ReadEpsContour(&in, 1, 0) != nullptr);
}

void ExerciseOutline(const std::string& bytes) {
  COutlineContour o;
  o.ReadEps(bytes.data(), bytes.size(), 1000);
  if (o.PointCount() == 0) return;
  SPixelBox box;
  // Outlines far out would ask for huge images: only small ones are rendered.
  if (o.GetBounds(box) && int64_t{box.right} - box.left < 400000 && int64_t{box.bottom} - box.top < 400000) {
    CBlackWhiteRasterizer bw;
    std::unique_ptr<CPixMap> mono(o.Rasterize(1, 1, 0.0, bw, 1, 0));
    CGraysRasterizer grey;
    std::unique_ptr<CPixMap> gray(o.Rasterize(1, 1, 0.0, grey, 1, 0));
  }
  LHandleStream s;
  o.Write(s);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  {
    std::stringbuf buffer(bytes);
    ipsstream in(&buffer);
    char word[512];
    for (int32_t i = 0; i < 100000 && in.NextToken(word, sizeof word) != ipsstream::kEnd; ++i) {
    }
  }
  for (double target : {0.0, 1000.0}) {
    ResetEpsReaderScale();
    std::stringbuf buffer(bytes);
    auto c = ReadEpsContour(&buffer, 1, target);
    if (c) Exercise(*c);
  }
  ResetEpsReaderScale();
  ExerciseOutline(bytes);
  return 0;
}
