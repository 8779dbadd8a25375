// Feeds bytes to the glyph record loader and to the readers of the forms stored beside it
// (links, guide names, named points, image pieces, the source bitmap). Inputs without the
// record's header are also tried behind one, so that random bytes reach the section parser.
// A record that loads must save and load again, and the second save must give the bytes of
// the first; a record that fails leaves an empty glyph.

#include "engine/core/coded_buffer.h"
#include "engine/glyph/glyph.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr uint8_t kHeader[4] = {1, 9, 7, 1};

void Check(bool ok) {
  if (!ok) std::abort();
}

std::vector<uint8_t> Saved(const GLYPH& g) {
  CODEDBUFFER b;
  b.SetGrowable(1);
  Check(g.Save(b) == 1);
  return std::vector<uint8_t>(b.Start(), b.Start() + b.Size());
}

bool Load(GLYPH& g, const uint8_t* data, size_t size, CODEDBUFFER& b) {
  b.Attach(const_cast<uint8_t*>(data), static_cast<int32_t>(size));
  return g.Load(b) == 1;
}

// What the loaded records feed: hint checks, groups, links and stems, bounds.
void Exercise(GLYPH& g) {
  g.UpdateHintFlags();
  if (g.hints) {
    int32_t h, v;
    g.hints->CountHints(&h, &v, nullptr);
    // The builder walks every node for every stem: keep hostile sizes in bounds.
    if (int64_t{h + v} * g.NodeCount() <= 200000) g.BuildHintReplacement();
    g.ValidateHints();
    g.hints->ReplacementGroupOf(g.NodeCount() / 2);
    g.hints->BeginEdit(&g);
    g.hints->EndEdit(&g);
  }
  BOUNDS box;
  for (int32_t m = -1; m <= g.Masters(); ++m) g.GetBounds(&box, m);
  // Loaded outlines hold pointless nodes and contours that start without a move.
  for (int32_t i = 0; i < g.NodeCount() && i < 64; ++i) g.IsClockwise(i, 0);
  for (int32_t m = 0; m < g.Masters(); ++m) g.RecomputeSmoothFlags(m);
  for (int32_t i = 0; i < g.NodeCount() && i < 64; ++i) g.UpdateSmoothFlag(0, i);
  CONTOUR copy(g.Masters());
  copy.Assign(g);
  Check(g.NodeCount() == 0 || copy.Equals(&g));
  copy.Reverse(nullptr);
  copy.Reverse(nullptr);
  // Hinting and start points read every node's points; large outlines only slow the run.
  if (g.NodeCount() <= 400) {
    GLYPH hinted(&g);
    hinted.AutoHint(0, nullptr, 0, nullptr, 1000, nullptr);
    GLYPH started(&g);
    for (int32_t corner = 0; corner < 4; ++corner) started.SetStartPoints(0, corner, 1, 0);
  }
  int32_t l, t, r, bt;
  g.image.GetInkBounds(&l, &t, &r, &bt);
  for (int32_t i = 0; i < g.imagePieces.Count(); ++i)
    if (const IMAGE* p = g.imagePieces.At(i).pieceImage)
      BlitImage(&g.image, 1, 1, 40, 40, p, -3, 0, kBlitXor);
}

void ExerciseRecord(const uint8_t* data, size_t size) {
  GLYPH g(2);
  CODEDBUFFER in;
  if (!Load(g, data, size, in)) {
    in.Reset();
    // Refused at the header the glyph is untouched; refused later it is empty.
    bool header = size >= 4 && std::memcmp(data, kHeader, 4) == 0;
    Check(g.NodeCount() == 0 && g.Masters() == (header ? 1 : 2) && !g.hints && !g.guides &&
          g.KerningCount() == 0);
    return;
  }
  // The forms stored beside the record, from where it ended.
  bool extras = g.EnsureHints()->LoadLinks(in) && g.EnsureGuides()->LoadNames(in) &&
                g.EnsureNamedPoints()->LoadEntries(in) && g.namedPoints->LoadPositions(in) &&
                g.namedPoints->LoadFlags(in) && g.imagePieces.Load(in);
  if (extras) g.LoadImage(in);
  in.Reset();
  Exercise(g);

  std::vector<uint8_t> once = Saved(g);
  GLYPH a(1), b(1);
  CODEDBUFFER ba, bb;
  Check(Load(a, once.data(), once.size(), ba));
  ba.Reset();
  std::vector<uint8_t> twice = Saved(a);
  Check(Load(b, twice.data(), twice.size(), bb));
  bb.Reset();
  Check(Saved(b) == twice);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  ExerciseRecord(data, size);
  if (size < 4 || std::memcmp(data, kHeader, 4) != 0) {
    std::vector<uint8_t> framed(kHeader, kHeader + 4);
    framed.insert(framed.end(), data, data + size);
    ExerciseRecord(framed.data(), framed.size());
  }
  return 0;
}
