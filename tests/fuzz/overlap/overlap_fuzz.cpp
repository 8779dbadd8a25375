// Feeds contours decoded from bytes to the overlap remover: small coordinates on a coarse
// grid, so that spikes, coincident edges, repeated points and rings that touch themselves
// are common, with curves, quadratics and now and then a coordinate out of range.
//
// Byte 0: bits 0-1 the flags, bits 2-3 the operation (removal, union, difference), the
// rest of the input splits into two outlines at the first byte 0xFF. Then records of three
// bytes: a command (low 3 bits: 0 move, 1 line, 2 quadratic, 3 cubic, 4 close, 5 a far
// point) and the point (two signed bytes times 4); curves take their controls from the
// records that follow.

#include "engine/overlap/overlap.h"
#include "engine/outline/simple_iterator.h"

#include "../fuzz_check.h"

#include <cstdint>
#include <vector>

namespace {

struct Reader {
  const uint8_t* p;
  const uint8_t* end;
  bool More() const { return end - p >= 3; }
  IPOINT Point() {
    IPOINT q = {int8_t(p[1]) * 4, int8_t(p[2]) * 4};
    if ((p[0] & 7) == 5) q = {q.x << 13, q.y << 13};  // beyond the sweep's range
    p += 3;
    return q;
  }
  int32_t Command() const { return p[0] & 7; }
};

void Decode(const uint8_t* data, const uint8_t* end, OVERLAP& o) {
  Reader r{data, end};
  o.Begin();
  IPOINT current = {0, 0};
  while (r.More()) {
    const int32_t command = r.Command();
    const IPOINT q = r.Point();
    switch (command) {
      case 0:
      case 5:
        o.MoveTo(q, 0);
        current = q;
        break;
      case 1:
        o.LineTo(q);
        current = q;
        break;
      case 2:
        if (!r.More()) return;
        {
          const IPOINT e = r.Point();
          o.QuadTo({current * 2, q * 2, e * 2}, 1);
          current = e;
        }
        break;
      case 3:
        if (!r.More()) return;
        {
          const IPOINT c2 = r.Point();
          if (!r.More()) return;
          const IPOINT e = r.Point();
          o.CurveTo({current, q, c2, e});
          current = e;
        }
        break;
      default:
        o.Close();
        break;
    }
  }
  o.End();
}

void CheckResult(const OLGLYPH& g) {
  CONTOUR c(1);
  SIMPLE_ITERATOR sink(&c);
  g.Emit(sink);
  Check(!c.Error());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4096) return 0;
  const int32_t flags = data[0] & 3, op = (data[0] >> 2) & 3;
  const uint8_t* body = data + 1;
  const uint8_t* end = data + size;
  const uint8_t* split = body;
  while (split < end && *split != 0xFF) ++split;
  OVERLAP a, b;
  Decode(body, split, a);
  int32_t rc;
  if (op == 0 || split == end) {
    rc = a.RemoveOverlap(flags);
  } else {
    Decode(split + 1, end, b);
    rc = op == 1 ? a.Unite(b, flags) : a.Subtract(b, flags);
  }
  Check(rc == 0 || rc == 10001 || rc == 10002 || rc == 10003 || rc == 10005 || rc == 10006);
  CheckResult(a.Kept());
  CheckResult(a.Dropped());
  if (rc != 0) Check(a.Kept().Contours() == nullptr && a.Dropped().Contours() == nullptr);
  return 0;
}
