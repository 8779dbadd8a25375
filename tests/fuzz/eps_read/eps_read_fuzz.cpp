// Feeds bytes to the EPS readers (the engine's, with and without a target size, and the one
// that reads paths into an image outline) and to the token reader underneath. A read outline
// must walk cleanly, and the EPS text our writer makes of it must read back; an image outline
// must render and store.

#include "engine/outline/contour.h"
#include "engine/eps/eps_reader.h"
#include "engine/eps/eps_writer.h"
#include "engine/eps/ipsstream.h"
#include "engine/outline/simple_iterator.h"
#include "foundation/lhandlestream.h"
#include "outlineview/outline_contour.h"
#include "outlineview/rasterizer.h"
#include "pixmap/core/pix_map.h"

#include "../fuzz_check.h"

#include <algorithm>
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
  // Rendering at one pixel per em covers every point, cubic controls too: outlines far out
  // would ask for huge images, so only small ones are rendered.
  int64_t lo[2] = {INT64_MAX, INT64_MAX}, hi[2] = {INT64_MIN, INT64_MIN};
  for (int32_t i = 0; i < o.PointCount(); ++i) {
    const int64_t xy[2] = {o.Point(i).x, o.Point(i).y};
    for (int k = 0; k < 2; ++k) lo[k] = std::min(lo[k], xy[k]), hi[k] = std::max(hi[k], xy[k]);
  }
  if (hi[0] - lo[0] < 400000 && hi[1] - lo[1] < 400000) {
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
