// The Type 2 charstring interpreter: operand stack with per-master values, transient array,
// path, hint, mask, subroutine, arithmetic and blend operators. With a glyph it builds the
// outline, stems, hint replacement, advance and accent components; without one it runs the
// small programs a DICT may embed.
#include "opentype/cff_reader.h"

#include "engine/glyph/glyph.h"
#include "engine/glyph/glyph_hints.h"
#include "engine/outline/contour.h"
#include "foundation/numbers.h"
#include "outlinefont/font/font.h"
#include "platform/core/random15.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

// The sum is formed in unsigned arithmetic because signed overflow is undefined in C++; here it
// wraps instead, so negating -2147483648 as 0 - a gives -2147483648 again.
int32_t WrapSub(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }
int32_t WrapMul(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b)); }

// A real's integer, saturated (NaN gives 0).
int32_t SaturateInt(double v) {
  // Only NaN differs from itself. It would fail both range tests below and reach the cast, which
  // is undefined for it.
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

// The one positive result of Operator: it ends the current subroutine level. 0 means go on and a
// negative value is an error, so handlers must not let a stack depth or count leak out as their
// result.
constexpr int32_t kReturnOperator = 1;

// A stored coordinate: the nearest whole unit, halves down, in 16 bits.
int16_t Coordinate(double v) { return Wrap16(SaturateInt(NearestHalfDown(v))); }

}  // namespace

// Stores both forms of a number, the integer and the real, and gives all masters the same integer
// until Blend adds their deltas. Returns the new depth, so success is positive and only a full
// stack is negative.
int32_t CFF_READER::Push(int32_t i, double r) {
  if (depth >= kStackDepth) return kCffStackFull;
  ENTRY& e = stack[depth];
  for (int32_t m = 0; m < masters; ++m) e.perMaster[m] = i;
  e.i = i;
  e.r = r;
  e.blended = false;
  return ++depth;
}

// The integer form is the nearest one with halves down, so 1.5 is kept as i = 1 and r = 1.5;
// operators choose the form they need.
int32_t CFF_READER::PushReal(double r) { return Push(SaturateInt(NearestHalfDown(r)), r); }

// Returns the depth that remains, so 0 is a success and callers must test for < 0. Either pointer
// may be null. Per-master values are not handed out: a number that is popped and pushed again is
// the same for all masters.
int32_t CFF_READER::Pop(int32_t* i, double* r) {
  if (depth <= 0) return kCffStackEmpty;
  --depth;
  if (i) *i = stack[depth].i;
  if (r) *r = stack[depth].r;
  return depth;
}

// Expects n default values, then masters - 1 deltas for the first value, then those for the
// second, and so on. With two masters and n = 2, the stack 10 20 3 4 gives per-master values 10,
// 13 and 20, 24; weights of 0.5 each make the reals 11.5 and 22, and the depth falls from 4 to 2.
// n must not be negative; Operator checks that.
int32_t CFF_READER::Blend(int32_t n) {
  // Computed in 64 bits so that a huge n cannot overflow and slip under the depth test; past the
  // test, k fits the stack and the narrowing is exact.
  const int64_t k = int64_t{n} * masters;
  if (k > depth) return kCffStackEmpty;
  const int32_t d = depth - static_cast<int32_t>(k);
  const double* weights = nullptr;
  int32_t weightCount = 0;
  if (font) {
    weights = font->info.weights.x;
    weightCount = font->info.weights.count;
  }
  for (int32_t i = 0; i < n; ++i) {
    ENTRY& e = stack[d + i];
    for (int32_t j = 1; j < masters; ++j)
      e.perMaster[j] = CffWrapAdd(e.perMaster[j], stack[d + n + i * (masters - 1) + (j - 1)].i);
    e.blended = masters > 1;
    // Without a font there are no weights, and the entry keeps the default master's number in i
    // and r while perMaster still holds the blended values.
    if (weights) {
      double sum = 0;
      for (int32_t j = 0; j < masters; ++j) sum += e.perMaster[j] * (j < weightCount ? weights[j] : 0.0);
      e.r = sum;
      e.i = SaturateInt(sum);
    }
  }
  // Only the deltas go; the n results already lie at the bottom of the group.
  depth -= n * (masters - 1);
  return n;
}

// Moves the top entry below the n - 1 entries under it: a b c with n = 3 becomes c a b. The loop
// runs from the top down so that no entry is overwritten before it is copied.
void CFF_READER::RollUp(int32_t n) {
  if (n < 1 || n > depth) return;
  const ENTRY top = stack[depth - 1];
  for (int32_t k = depth - 1; k > depth - n; --k) stack[k] = stack[k - 1];
  ENTRY& low = stack[depth - n];
  for (int32_t m = 0; m < masters; ++m) low.perMaster[m] = top.i;
  low.i = top.i;
  low.r = top.r;
  low.blended = false;
}

// The inverse of RollUp: a b c with n = 3 becomes b c a. Here the copy must run upwards.
void CFF_READER::RollDown(int32_t n) {
  if (n < 1 || n > depth) return;
  const ENTRY low = stack[depth - n];
  for (int32_t k = depth - n; k < depth - 1; ++k) stack[k] = stack[k + 1];
  ENTRY& top = stack[depth - 1];
  for (int32_t m = 0; m < masters; ++m) top.perMaster[m] = low.i;
  top.i = low.i;
  top.r = low.r;
  top.blended = false;
}

// An index outside the array changes nothing and returns a negative code, which the put operator
// ignores.
int32_t CFF_READER::PutTransient(int32_t index, int32_t i, double r) {
  if (index < 0 || index >= kTransients) return kCffTransientIndex;
  transientInt[index] = i;
  transientReal[index] = r;
  return 0;
}

int32_t CFF_READER::GetTransient(int32_t index, int32_t* i, double* r) const {
  if (index < 0 || index >= kTransients) return kCffTransientIndex;
  if (i) *i = transientInt[index];
  if (r) *r = transientReal[index];
  return 0;
}

// Keeps only the pointer, so the bytes must outlive the run. start is an offset into data, and
// streamEnd is one past the last byte.
void CFF_READER::SetStream(const uint8_t* data, int32_t start, int32_t length) {
  streamData = data;
  streamPosition = start;
  streamEnd = start + length;
}

int32_t CFF_READER::WidthFor(const std::vector<std::vector<int32_t>>& widths, int32_t master) const {
  // The sign is tested before the cast, since a negative currentFD would become a huge index. No
  // FD, or a row too short for the master, gives width 0.
  if (currentFD < 0 || static_cast<size_t>(currentFD) >= widths.size()) return 0;
  const std::vector<int32_t>& row = widths[static_cast<size_t>(currentFD)];
  return static_cast<size_t>(master) < row.size() ? row[static_cast<size_t>(master)] : 0;
}

// Called once an operator has taken its own operands: whatever is left at the bottom is the width,
// as a difference from the nominal one. With a nominal width of 500, a leftover -20 gives 480. An
// empty stack leaves the default width set by RunGlyphCharstring.
void CFF_READER::ApplyWidth(GLYPH* glyph) {
  if (depth == 0) return;
  if (glyph)
    for (int32_t m = 0; m < masters; ++m)
      glyph->metrics[m].x = Wrap16(CffWrapAdd(WidthFor(nominalWidths, m), stack[0].perMaster[m]));
  depth = 0;
}

// Sets up the state of one glyph: the pen at the origin, the default advance, no stems. The
// operand stack, budget and bytesLeft are used as the caller left them.
int32_t CFF_READER::RunGlyphCharstring(GLYPH* glyph, const uint8_t* data, int32_t length) {
  for (int32_t m = 0; m < masters; ++m) {
    currentX[m] = currentY[m] = 0;
    glyph->metrics[m].x = Wrap16(WidthFor(defaultWidths, m));
  }
  // Mask derives the length of its mask bytes from these counts, so stems left from another glyph
  // would shift the reading of the stream.
  hStemCount = vStemCount = 0;
  done = 0;
  SetStream(data, 0, length);
  return Interpret(glyph, 0);
}

// Runs the current stream until done is set, a return operator or an error. It calls itself
// through Operator and CallSubr; done is shared by all levels, so an endchar inside a subroutine
// stops the callers as well.
int32_t CFF_READER::Interpret(GLYPH* glyph, int32_t nesting) {
  while (!done) {
    if (streamPosition >= streamEnd) return kCffEnded;
    // budget falls by one for each operand or operator, and bytesLeft by what the glyph stores.
    // Together they bound nested subroutine calls, which can multiply a short program into a vast
    // amount of work.
    if (--budget < 0 || bytesLeft < 0) return kCffNoSubroutine;
    const int32_t v = streamData[streamPosition++];
    int32_t r = 0;
    if (v >= 32 || v == 28) {
      if (v == 28) {
        if (streamEnd - streamPosition < 2) return kCffEnded;
        const uint8_t* p = streamData + streamPosition;
        streamPosition += 2;
        r = PushInt(static_cast<int16_t>(p[0] << 8 | p[1]));
      } else if (v <= 246) {
        // One byte covers -107 to 107; byte 139 is 0.
        r = PushInt(v - 139);
      } else if (v <= 254) {
        if (streamPosition >= streamEnd) return kCffEnded;
        const int32_t w = streamData[streamPosition++];
        // Two bytes extend the range on both sides: 247 0 is 108, 250 255 is 1131, 251 0 is -108
        // and 254 255 is -1131.
        r = PushInt(v <= 250 ? (v - 247) * 256 + w + 108 : -(v - 251) * 256 - w - 108);
      } else {
        if (streamEnd - streamPosition < 4) return kCffEnded;
        const uint8_t* p = streamData + streamPosition;
        streamPosition += 4;
        // A 16.16 fixed number: the bytes 00 01 80 00 give 1.5. The shifts are unsigned so that
        // the top byte may reach the sign bit.
        const int32_t fixed = static_cast<int32_t>(uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]);
        r = PushReal(fixed / 65536.0);
      }
      if (r < 0) return r;
      continue;
    }
    int32_t op = v;
    if (v == 12) {
      if (streamPosition >= streamEnd) return kCffEnded;
      // Escaped operators are moved above 1000 so that they share one switch with the single-byte
      // ones: 12 35 becomes 1035.
      op = 1000 + streamData[streamPosition++];
    }
    r = Operator(glyph, op, nesting);
    if (r < 0) return r;
    if (r == kReturnOperator) return 0;
  }
  return depth;
}

int32_t CFF_READER::Operator(GLYPH* glyph, int32_t op, int32_t nesting) {
  switch (op) {
    case 1: case 18:
      return Stems(glyph, kHorizontal);
    case 3: case 23:
      return Stems(glyph, kVertical);
    case 19: case 20:
      return Mask(glyph, op == 19);
    case 10: case 29:
      return CallSubr(glyph, op == 29, nesting);
    case 11:
      if (!glyph) {
        depth = 0;
        return 0;
      }
      return kReturnOperator;
    case 14:
      // The four top operands are the accent's dx and dy, the base code and the accent code. They
      // are taken from the top because a width may lie beneath them; once they are dropped,
      // ApplyWidth finds it at stack[0].
      if (glyph && depth >= 4) {
        // An accent: base and accent by standard-encoding code, resolved once every glyph
        // is read.
        COMPONENTARRAY* list = glyph->EnsureComponents();
        COMPONENT base, accent;
        base.glyphIndex = stack[depth - 2].i;
        accent.glyphIndex = stack[depth - 1].i;
        for (int32_t m = 0; m < masters; ++m) {
          accent.perMaster[m].dx = Wrap16(stack[depth - 4].perMaster[m]);
          accent.perMaster[m].dy = Wrap16(stack[depth - 3].perMaster[m]);
        }
        list->Append(&base, 1);
        list->Append(&accent, 1);
        depth -= 4;
      }
      if (glyph) ApplyWidth(glyph);
      done = 1;
      return 0;
    case 16: {
      int32_t n = 0;
      int32_t r = Pop(&n, nullptr);
      if (r < 0) return r;
      if (n < 0) return kCffBlendCount;
      r = Blend(n);
      // Blend returns its count, and a count of 1 would be taken for kReturnOperator.
      return r < 0 ? r : 0;
    }
    case 4: case 5: case 6: case 7: case 8: case 21: case 22: case 24: case 25: case 26: case 27: case 30:
    case 31: case 1034: case 1035: case 1036: case 1037:
      return PathOperator(glyph, op);
    default:
      // An operator that Arithmetic does not know either is passed over with the stack unchanged.
      return Arithmetic(op);
  }
}

// Reads pairs of edge distance and width, each distance counted from the far edge of the stem
// before. The operands 10 20 5 15 give stems 10 to 30 and 35 to 50. An odd operand at the bottom
// is the glyph's width and is left for ApplyWidth.
int32_t CFF_READER::Stems(GLYPH* glyph, int32_t type) {
  if (!glyph) {
    depth = 0;
    return 0;
  }
  const int32_t first = depth & 1;
  if (depth - first >= 2) {
    GLYPHHINTS* hints = glyph->EnsureHints();
    STEM values[kMasterCapacity];
    double position[kMasterCapacity] = {}, width[kMasterCapacity] = {};
    for (int32_t e = first; e + 1 < depth; e += 2) {
      for (int32_t m = 0; m < masters; ++m) {
        position[m] += width[m] + stack[e].Delta(m);
        width[m] = stack[e + 1].Delta(m);
        // Both edges rounded where they lie, as outline points are.
        const int16_t low = Coordinate(position[m]);
        // The width is the difference of two rounded edges, not a rounded width: position 10.4 and
        // width 20.3 give the edges 10 and 31, thus 21 and not 20.
        values[m].position = low;
        values[m].width = Wrap16(Coordinate(position[m] + width[m]) - low);
      }
      hints->AddStem(type, values);
      bytesLeft -= static_cast<int64_t>(sizeof(STEM)) * masters;
      ++(type == kHorizontal ? hStemCount : vStemCount);
    }
  }
  depth = first;
  ApplyWidth(glyph);
  return 0;
}

int32_t CFF_READER::Mask(GLYPH* glyph, bool hint) {
  if (!glyph) {
    depth = 0;
    return 0;
  }
  // Operands still on the stack are vertical stems whose operator was left out. They must be
  // counted before the mask's length is worked out, or the mask would be read too short.
  Stems(glyph, kVertical);
  const int32_t stems = hStemCount + vStemCount;
  // One bit per stem, rounded up to whole bytes: 9 stems take 2 bytes.
  const int32_t bytes = (stems + 7) / 8;
  if (streamEnd - streamPosition < bytes) return kCffEnded;
  const uint8_t* mask = streamData + streamPosition;
  streamPosition += bytes;
  // A mask of many stems is one operator but not one step.
  budget -= bytes;
  if (hint) {
    GLYPHHINTS* hints = glyph->EnsureHints();
    const int32_t before = hints->replacement.Count();
    // The first entry records how many nodes the outline has so far; the entries of the stems the
    // mask selects follow it.
    hints->AddReplacement(255, glyph->NodeCount());
    // Padding bits past the declared stems name no stem.
    for (int32_t k = 0; k < stems; ++k)
      if (mask[k >> 3] & (0x80 >> (k & 7))) {
        // Bits run from the high end, horizontal stems first. With 3 horizontal stems, k = 4 is
        // bit 0x08 of the first byte and names vertical stem 1.
        if (k < hStemCount) hints->AddReplacement(kHorizontal, k);
        else hints->AddReplacement(kVertical, k - hStemCount);
      }
    bytesLeft -= static_cast<int64_t>(sizeof(HINTREPLACE)) * (hints->replacement.Count() - before);
  }
  depth = 0;
  return 0;
}

// Runs a subroutine by pointing the stream at it and interpreting one level deeper. Operand stack,
// pen and stem counts are shared with the caller; only the stream is saved and restored.
int32_t CFF_READER::CallSubr(GLYPH* glyph, bool global, int32_t nesting) {
  if (!glyph) {
    depth = 0;
    return 0;
  }
  int32_t n = 0;
  const int32_t r = Pop(&n, nullptr);
  if (r < 0) return r;
  const CFF_INDEX* index = nullptr;
  // 64 bits keep the sum of operand and bias from overflowing before the range test. With a bias
  // of 107, operand -107 is subroutine 0.
  int64_t number = n;
  if (global) {
    index = &globalSubrs;
    number += globalBias;
  } else if (currentFD >= 0 && static_cast<size_t>(currentFD) < localSubrs.size()) {
    index = localSubrs[static_cast<size_t>(currentFD)].get();
    number += localBias[static_cast<size_t>(currentFD)];
  }
  // index is still null when no FD applies. A bad number and too deep a nesting give the same
  // code.
  if (!index || number < 0 || number >= index->count || nesting >= kMaxSubrDepth) return kCffNoSubroutine;
  const int32_t s = static_cast<int32_t>(number);
  const uint8_t* savedData = streamData;
  const int32_t savedPosition = streamPosition, savedEnd = streamEnd;
  SetStream(index->data.data(), index->offsets[static_cast<size_t>(s)], index->ItemLength(s));
  const int32_t result = Interpret(glyph, nesting + 1);
  if (result < 0) {
    done = 1;
    return result;
  }
  streamData = savedData;
  streamPosition = savedPosition;
  streamEnd = savedEnd;
  return 0;
}

// The pen stays in unrounded doubles and is rounded only when a point is stored, so rounding
// errors do not add up along a contour.
void CFF_READER::AddPoint(int32_t m, double dx, double dy) {
  currentX[m] += dx;
  currentY[m] += dy;
}

// Path building. Deltas are taken per master from stack entries; a point is the current
// point moved by them.
namespace {

// Turns stack entries into nodes for one operator. Entry numbers index the reader's stack
// directly, so the operands must stay there until the operator has drawn everything.
struct PathBuilder {
  // The point buffer is filled before each use: clearing it for every operator costs more
  // than drawing.
  PathBuilder(CFF_READER& r, GLYPH* g, int32_t masters) : reader(r), glyph(g), k(masters) {}

  CFF_READER& reader;
  GLYPH* glyph;
  int32_t k;
  // Up to three points, each a run of k masters: point j of master m is at j * k + m. A curve
  // keeps its end point in slot 0 and its controls in 1 and 2.
  PACKEDPOINT points[3 * kMasterCapacity];

  // A negative entry stands for a delta the operator leaves out.
  double V(int32_t e, int32_t m) const { return e < 0 ? 0 : reader.stack[e].Delta(m); }

  void Append(uint16_t kind) {
    NODE node;
    node.Set(k, kind, points);
    glyph->AppendNode(node.Data());
    // The node and its entry in the glyph's node index.
    reader.bytesLeft -= NODE::Size(node.Data(), k) + static_cast<int64_t>(sizeof(int32_t));
  }
  void StorePoint(int32_t j, int32_t m) {
    points[j * k + m].Set(Coordinate(reader.currentX[m]), Coordinate(reader.currentY[m]));
  }
  // A drawing operator before any move starts its contour at the current point.
  void EnsureStarted() {
    if (glyph->NodeCount() != 0) return;
    for (int32_t m = 0; m < k; ++m) StorePoint(0, m);
    Append(NODE_MOVE);
  }
  void MoveOrLine(uint16_t kind, int32_t ex, int32_t ey) {
    if (kind != NODE_MOVE) EnsureStarted();
    for (int32_t m = 0; m < k; ++m) {
      reader.AddPoint(m, V(ex, m), V(ey, m));
      StorePoint(0, m);
    }
    Append(kind);
  }
  // Three deltas (entries, -1 for 0); endX, endY and control2Y, where given, place those
  // coordinates absolutely (the flex forms that return to their start).
  void Curve(const int32_t e[6], const double* endX = nullptr, const double* endY = nullptr,
             const double* control2Y = nullptr) {
    EnsureStarted();
    for (int32_t m = 0; m < k; ++m) {
      reader.AddPoint(m, V(e[0], m), V(e[1], m));
      StorePoint(1, m);
      reader.AddPoint(m, V(e[2], m), V(e[3], m));
      // Must come before the point is stored, and the third delta then starts from the replaced
      // value.
      if (control2Y) reader.currentY[m] = control2Y[m];
      StorePoint(2, m);
      reader.AddPoint(m, V(e[4], m), V(e[5], m));
      if (endX) reader.currentX[m] = endX[m];
      if (endY) reader.currentY[m] = endY[m];
      StorePoint(0, m);
    }
    Append(NODE_CURVE);
  }
};

}  // namespace

// Each operand count is checked before anything is drawn, so a short stack leaves the outline
// untouched. Surplus operands of the line and curve operators are discarded when the stack is
// cleared at the end.
int32_t CFF_READER::PathOperator(GLYPH* glyph, int32_t op) {
  if (!glyph) {
    depth = 0;
    return 0;
  }
  PathBuilder b(*this, glyph, masters);
  const int32_t n = depth;
  switch (op) {
    case 21:  // rmoveto
      if (n < 2) return kCffStackEmpty;
      // A move takes its operands from the top: in w dx dy the width stays at stack[0] for
      // ApplyWidth.
      b.MoveOrLine(NODE_MOVE, n - 2, n - 1);
      depth = n - 2;
      ApplyWidth(glyph);
      return 0;
    case 22:  // hmoveto
    case 4:   // vmoveto
      if (n < 1) return kCffStackEmpty;
      if (op == 22) b.MoveOrLine(NODE_MOVE, n - 1, -1);
      else b.MoveOrLine(NODE_MOVE, -1, n - 1);
      depth = n - 1;
      ApplyWidth(glyph);
      return 0;
    case 5:  // rlineto
      for (int32_t e = 0; e + 1 < n; e += 2) b.MoveOrLine(NODE_LINE, e, e + 1);
      break;
    case 6:  // hlineto
    case 7:  // vlineto
      for (int32_t e = 0; e < n; ++e) {
        // Directions alternate from operand to operand; op only decides which comes first.
        const bool horizontal = ((e & 1) == 0) == (op == 6);
        b.MoveOrLine(NODE_LINE, horizontal ? e : -1, horizontal ? -1 : e);
      }
      break;
    case 8:  // rrcurveto
      for (int32_t e = 0; e + 5 < n; e += 6) {
        const int32_t d[6] = {e, e + 1, e + 2, e + 3, e + 4, e + 5};
        b.Curve(d);
      }
      break;
    case 24:  // rcurveline
      if (n < 2) return kCffStackEmpty;
      // The last two operands are kept back for the line: of 8, six make one curve and two the
      // line.
      for (int32_t e = 0; e + 5 < n - 2; e += 6) {
        const int32_t d[6] = {e, e + 1, e + 2, e + 3, e + 4, e + 5};
        b.Curve(d);
      }
      b.MoveOrLine(NODE_LINE, n - 2, n - 1);
      break;
    case 25: {  // rlinecurve
      if (n < 6) return kCffStackEmpty;
      for (int32_t e = 0; e + 1 < n - 6; e += 2) b.MoveOrLine(NODE_LINE, e, e + 1);
      const int32_t d[6] = {n - 6, n - 5, n - 4, n - 3, n - 2, n - 1};
      b.Curve(d);
      break;
    }
    case 26:  // vvcurveto
    case 27: {  // hhcurveto
      int32_t e = 0;
      // The contour must be started before the odd operand moves the pen, or its first point would
      // be shifted by that delta.
      if (n >= 4) b.EnsureStarted();
      if (n & 1) {
        // An odd first operand is the cross-direction part of the first control point: dx for
        // vvcurveto, dy for hhcurveto. Moving the pen adds it to that point, as the first delta is
        // counted from the pen.
        for (int32_t m = 0; m < masters; ++m)
          AddPoint(m, op == 26 ? stack[0].Delta(m) : 0, op == 27 ? stack[0].Delta(m) : 0);
        e = 1;
      }
      for (; e + 3 < n; e += 4) {
        if (op == 26) {
          const int32_t d[6] = {-1, e, e + 1, e + 2, -1, e + 3};
          b.Curve(d);
        } else {
          const int32_t d[6] = {e, -1, e + 1, e + 2, e + 3, -1};
          b.Curve(d);
        }
      }
      break;
    }
    case 30:  // vhcurveto
    case 31: {  // hvcurveto
      bool vertical = op == 30;
      for (int32_t e = 0; e + 3 < n; e += 4, vertical = !vertical) {
        // Only the final curve may have a fifth operand, which frees its end tangent from the
        // axis. With n = 9, the curve at e = 0 has five operands after it and gets none; the one
        // at e = 4 takes entry 8.
        const int32_t last = n - (e + 4) == 1 ? e + 4 : -1;
        if (vertical) {
          const int32_t d[6] = {-1, e, e + 1, e + 2, e + 3, last};
          b.Curve(d);
        } else {
          const int32_t d[6] = {e, -1, e + 1, e + 2, last, e + 3};
          b.Curve(d);
        }
      }
      break;
    }
    case 1034: {  // hflex: dx1 dx2 dy2 dx3 dx4 dx5 dx6
      if (n < 7) return kCffStackEmpty;
      const int32_t s = n - 7;
      double startY[kMasterCapacity];
      for (int32_t m = 0; m < masters; ++m) startY[m] = currentY[m];
      const int32_t d1[6] = {s, -1, s + 1, s + 2, s + 3, -1};
      b.Curve(d1);
      const int32_t d2[6] = {s + 4, -1, s + 5, -1, s + 6, -1};
      // No operand gives the way back to the starting height, so the last control point and the
      // end are placed on the saved startY.
      b.Curve(d2, nullptr, startY, startY);
      break;
    }
    case 1035: {  // flex: six pairs and a depth
      if (n < 13) return kCffStackEmpty;
      const int32_t s = n - 13;
      const int32_t d1[6] = {s, s + 1, s + 2, s + 3, s + 4, s + 5};
      const int32_t d2[6] = {s + 6, s + 7, s + 8, s + 9, s + 10, s + 11};
      b.Curve(d1);
      b.Curve(d2);
      break;
    }
    case 1036: {  // hflex1: dx1 dy1 dx2 dy2 dx3 dx4 dx5 dy5 dx6
      if (n < 9) return kCffStackEmpty;
      const int32_t s = n - 9;
      double startY[kMasterCapacity];
      for (int32_t m = 0; m < masters; ++m) startY[m] = currentY[m];
      const int32_t d1[6] = {s, s + 1, s + 2, s + 3, s + 4, -1};
      b.Curve(d1);
      const int32_t d2[6] = {s + 5, -1, s + 6, s + 7, s + 8, -1};
      b.Curve(d2, nullptr, startY);
      break;
    }
    case 1037: {  // flex1: five pairs and d6
      if (n < 11) return kCffStackEmpty;
      const int32_t s = n - 11;
      double endX[kMasterCapacity], endY[kMasterCapacity];
      // The end is worked out from the pen before the first curve moves it. The last operand runs
      // along the axis with the larger total, and the other coordinate returns to its start:
      // totals of 100 and 5 with d6 = 10 end 110 to the right at the starting height. Equal totals
      // count as vertical, and each master decides for itself.
      for (int32_t m = 0; m < masters; ++m) {
        double dx = 0, dy = 0;
        for (int32_t p = 0; p < 5; ++p) {
          dx += stack[s + 2 * p].Delta(m);
          dy += stack[s + 2 * p + 1].Delta(m);
        }
        const bool alongX = std::fabs(dx) > std::fabs(dy);
        const double d6 = stack[s + 10].Delta(m);
        endX[m] = alongX ? currentX[m] + dx + d6 : currentX[m];
        endY[m] = alongX ? currentY[m] : currentY[m] + dy + d6;
      }
      const int32_t d1[6] = {s, s + 1, s + 2, s + 3, s + 4, s + 5};
      b.Curve(d1);
      const int32_t d2[6] = {s + 6, s + 7, s + 8, s + 9, -1, -1};
      b.Curve(d2, endX, endY);
      if (font) font->info.infoValue = 1;
      break;
    }
    default:
      break;
  }
  depth = 0;
  return 0;
}

// Works on the integer and the real form side by side: and, or and not test the integers, while eq
// and ifelse compare the reals.
int32_t CFF_READER::Arithmetic(int32_t op) {
  int32_t ai = 0, bi = 0;
  double ar = 0, br = 0;
  int32_t r = 0;
  // Leaves the result in r, so that a chain of pops can stop at the first failure and return its
  // code.
  auto pop = [&](int32_t* i, double* d) { return r = Pop(i, d); };
  auto pushBool = [&](bool v) { return PushInt(v ? 1 : 0); };
  switch (op) {
    case 1003:  // and
    case 1004:  // or
      if (pop(&bi, nullptr) < 0 || pop(&ai, nullptr) < 0) return r;
      r = pushBool(op == 1003 ? (ai && bi) : (ai || bi));
      break;
    case 1005:  // not
      if (pop(&ai, nullptr) < 0) return r;
      r = pushBool(ai == 0);
      break;
    case 1008:  // store
    case 1013:  // load
    case 1018: {  // drop
      const int32_t n = op == 1008 ? 4 : op == 1013 ? 3 : 1;
      if (depth < n) return kCffStackEmpty;
      depth -= n;
      break;
    }
    case 1009:  // abs
      if (pop(&ai, &ar) < 0) return r;
      r = Push(ai < 0 ? WrapSub(0, ai) : ai, std::fabs(ar));
      break;
    case 1014:  // neg
      if (pop(&ai, &ar) < 0) return r;
      r = Push(WrapSub(0, ai), -ar);
      break;
    case 1010:  // add
    case 1011:  // sub
    case 1024:  // mul
      if (pop(&bi, &br) < 0 || pop(&ai, &ar) < 0) return r;
      if (op == 1010) r = Push(CffWrapAdd(ai, bi), ar + br);
      else if (op == 1011) r = Push(WrapSub(ai, bi), ar - br);
      else r = Push(WrapMul(ai, bi), ar * br);
      break;
    case 1012: {  // div
      if (pop(&bi, &br) < 0 || pop(&ai, &ar) < 0) return r;
      // Tests the real divisor, since 0.25 has the integer form 0 yet divides well; the integer
      // quotient is then just ai. 7 by 2 gives i = 3 and r = 3.5.
      if (br == 0) return kCffDivideByZero;
      int32_t q = ai;
      // -2147483648 / -1 overflows and can trap, so a divisor of -1 is handled as a wrapping
      // negation.
      if (bi == -1) q = WrapSub(0, ai);
      else if (bi != 0) q = ai / bi;
      r = Push(q, ar / br);
      break;
    }
    case 1015:  // eq
      if (pop(nullptr, &br) < 0 || pop(nullptr, &ar) < 0) return r;
      r = pushBool(ar == br);
      break;
    case 1020: {  // put
      int32_t index = 0;
      if (pop(&index, nullptr) < 0 || pop(&ai, &ar) < 0) return r;
      PutTransient(index, ai, ar);
      break;
    }
    case 1021: {  // get
      int32_t index = 0;
      if (pop(&index, nullptr) < 0) return r;
      // Reading outside the transient array gives 0 and does not stop the program.
      if (GetTransient(index, &ai, &ar) < 0) ai = 0, ar = 0;
      r = Push(ai, ar);
      break;
    }
    case 1022: {  // ifelse
      if (depth < 4) return kCffStackEmpty;
      const ENTRY* e = stack + depth - 4;
      // For a b v1 v2 the result is a when v1 <= v2, otherwise b: 5 9 1 2 leaves 5.
      const int32_t chosen = e[2].r <= e[3].r ? e[0].i : e[1].i;
      depth -= 4;
      r = PushInt(chosen);
      break;
    }
    case 1023:  // random
      r = PushReal(plat::Rand15() / 32767.0);
      break;
    case 1026:  // sqrt
      if (pop(nullptr, &ar) < 0) return r;
      if (ar < 0) return kCffNegativeRoot;
      r = PushReal(std::sqrt(ar));
      break;
    case 1027:  // dup
      if (pop(&ai, &ar) < 0) return r;
      if ((r = Push(ai, ar)) >= 0) r = Push(ai, ar);
      break;
    case 1028:  // exch
      if (pop(&bi, &br) < 0 || pop(&ai, &ar) < 0) return r;
      if ((r = Push(bi, br)) >= 0) r = Push(ai, ar);
      break;
    case 1029: {  // index
      int32_t i = 0;
      if (pop(&i, nullptr) < 0) return r;
      if (i < 0) i = 0;
      // Tested after the index itself is popped: 0, or any negative index, copies the top entry.
      if (i >= depth) return kCffStackEmpty;
      const ENTRY e = stack[depth - 1 - i];
      r = Push(e.i, e.r);
      break;
    }
    case 1030: {  // roll
      int32_t j = 0, n = 0;
      if (pop(&j, nullptr) < 0 || pop(&n, nullptr) < 0) return r;
      if (n < 0) return kCffRollCount;
      if (n > depth) return kCffStackEmpty;
      if (n == 0) break;
      // Whole turns change nothing: a huge count must not spin.
      const int64_t steps = (j < 0 ? -int64_t{j} : int64_t{j}) % n;
      for (int64_t s = 0; s < steps; ++s) {
        if (j > 0) RollUp(n);
        else RollDown(n);
      }
      break;
    }
    default:
      break;
  }
  // A push or pop leaves a depth in r, and a depth of 1 would read as kReturnOperator in
  // Interpret.
  return r < 0 ? r : 0;
}
