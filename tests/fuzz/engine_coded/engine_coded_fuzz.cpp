// Feeds bytes to the outline's node-section loader and to every kind of coded-buffer read.
// A section that loads must walk, save and load again; after the second load the flag pass
// has nothing left to change, so a third load must give the same bytes.

#include "engine/core/coded_buffer.h"
#include "engine/outline/contour.h"
#include "engine/outline/master_weights.h"
#include "engine/glyph/sfnt_info.h"
#include "engine/outline/simple_iterator.h"
#include "engine/glyph/small_records.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

std::vector<uint8_t> Saved(const CONTOUR& c) {
  CODEDBUFFER b;
  b.SetGrowable(1);
  c.SaveNodes(b);
  c.SaveSelection(b);
  return std::vector<uint8_t>(b.Start(), b.Start() + b.Size());
}

bool Load(CONTOUR& c, const uint8_t* data, size_t size) {
  CODEDBUFFER b;
  b.Attach(const_cast<uint8_t*>(data), static_cast<int32_t>(size));
  bool ok = c.LoadNodes(b);
  if (ok) c.LoadSelection(b);
  b.Reset();
  return ok;
}

void ExerciseOutline(const uint8_t* data, size_t size) {
  CONTOUR c(1);
  if (!Load(c, data, size)) {
    Check(c.NodeCount() == 0);
    return;
  }
  // Every node where a walk over the node sizes puts it.
  const uint8_t* p = c.Nodes();
  for (int32_t i = 0; i < c.NodeCount(); ++i, p = NODE::Next(p, c.Masters())) Check(c.GetNode(i) == p);
  Check(p == c.Nodes() + c.UsedBytes());

  for (int32_t m = 0; m < c.Masters(); ++m) {
    CONTOUR copy(c.Masters());
    SIMPLE_ITERATOR sink(&copy);
    c.Iterate(&sink, m, 0, m & 3);
    c.Iterate(&sink, m, c.NodeCount() / 2 + 1, 0);
  }
  c.FindContourEnd(c.NodeCount() / 2);
  c.FindContourStart(c.NodeCount() - 1);

  std::vector<uint8_t> once = Saved(c);
  CONTOUR a(1), b(1);
  Check(Load(a, once.data(), once.size()));
  std::vector<uint8_t> twice = Saved(a);
  Check(Load(b, twice.data(), twice.size()));
  Check(a.NodeCount() == b.NodeCount() && a.UsedBytes() == b.UsedBytes() && a.Masters() == b.Masters());
  Check(a.UsedBytes() == 0 || std::memcmp(a.Nodes(), b.Nodes(), static_cast<size_t>(a.UsedBytes())) == 0);

  // Edits on the loaded outline keep it whole.
  c.BuildIndex();
  if (c.NodeCount() > 2) {
    c.InsertNode(c.GetNode(1), c.NodeCount() / 2);
    c.DeleteNodes(1, c.NodeCount() / 3 + 1);
    c.AppendNodes(&c, 0, 3);
  }
  p = c.Nodes();
  for (int32_t i = 0; i < c.NodeCount(); ++i, p = NODE::Next(p, c.Masters())) Check(c.GetNode(i) == p);
}

// Reads driven by the data itself until it runs out.
void ExerciseReads(const uint8_t* data, size_t size) {
  CODEDBUFFER b;
  b.Attach(const_cast<uint8_t*>(data), static_cast<int32_t>(size));
  char block[40];
  uint8_t raw[64];
  for (int guard = 0; b.Remaining() > 0 && guard < 4096; ++guard) {
    int32_t before = b.Size();
    switch (b.GetByte() % 8) {
      case 0:
        b.GetNumber();
        break;
      case 1:
        b.GetBlock(block, sizeof block);
        break;
      case 2:
        b.GetBlock(nullptr, 0);
        break;
      case 3:
        b.GetRaw(raw, b.GetByte() % sizeof raw);
        break;
      case 4: {
        SFNTINFO info;
        info.Load(b);
        break;
      }
      case 5: {
        MASTERWEIGHTS w;
        if (w.Load(b)) Check(w.count <= kMasterCapacity);
        break;
      }
      case 6: {
        INDEXLIST list;
        list.Init();
        list.LoadHeader(b);
        list.Free();
        break;
      }
      default:
        b.GetByte();
        break;
    }
    Check(b.Size() >= before && b.Size() <= static_cast<int32_t>(size));
  }
  b.Reset();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  ExerciseOutline(data, size);
  ExerciseReads(data, size);
  return 0;
}
