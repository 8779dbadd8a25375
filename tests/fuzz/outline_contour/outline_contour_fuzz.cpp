// Feeds bytes to both readers of stored outlines: the byte-stream form (documents and the
// clipboard, read with either byte order of the count) and the number-coded form (KGX and
// link buffers). What a read outline feeds must hold: its counts, its conversion to an
// engine contour, its EPS text and its bounds; a read outline written again reads back as
// the same points.

#include "engine/core/coded_buffer.h"
#include "engine/outline/contour.h"
#include "foundation/errors.h"
#include "foundation/lhandlestream.h"
#include "outlineview/outline_contour.h"

#include "../fuzz_check.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// The coded form keeps a kind's low byte only.
bool SamePoints(const COutlineContour& a, const COutlineContour& b, uint16_t kindMask = 0xffff) {
  if (a.PointCount() != b.PointCount()) return false;
  for (int32_t i = 0; i < a.PointCount(); ++i) {
    const SOutlinePoint &p = a.Point(i), &q = b.Point(i);
    if ((p.kind & kindMask) != q.kind || p.x != q.x || p.y != q.y) return false;
  }
  return true;
}

void Exercise(const COutlineContour& o) {
  int32_t subpaths = 0, count = 0;
  o.CountPoints(subpaths, count);
  SPixelBox box;
  o.GetBounds(box);
  CONTOUR contour(1);
  o.ToContour(contour, 1000.0, true);
  o.ToEpsStream();

  LHandleStream stream;
  o.Write(stream);
  stream.SetPosition(0, kStreamFromStart);
  COutlineContour back;
  back.Read(stream);
  Check(SamePoints(o, back));

  CODEDBUFFER coded;
  coded.SetGrowable(1);
  o.WriteKgx(coded);
  CODEDBUFFER in;
  in.Attach(coded.Start(), coded.Size());
  COutlineContour kgx;
  kgx.ReadKgx(in);
  Check(SamePoints(o, kgx, 0xff));
}

void FromStream(const uint8_t* data, size_t size, bool swap) {
  LHandleStream stream;
  stream.SetSwapBytes(swap);
  stream.WriteRaw(data, static_cast<int32_t>(size));
  stream.SetPosition(0, kStreamFromStart);
  COutlineContour o;
  try {
    o.Read(stream);
  } catch (const CodedError&) {
    Check(o.PointCount() == 0);
    return;
  }
  Exercise(o);
}

void FromCoded(const uint8_t* data, size_t size) {
  CODEDBUFFER buffer;
  buffer.Attach(const_cast<uint8_t*>(data), static_cast<int32_t>(size));
  COutlineContour o;
  o.ReadKgx(buffer);
  buffer.Reset();
  Exercise(o);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  FromStream(data, size, false);
  FromStream(data, size, true);
  FromCoded(data, size);
  return 0;
}
