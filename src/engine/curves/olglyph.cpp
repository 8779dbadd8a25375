/*
 * Collects a stream of moves, lines, quadratics and cubics into linked contours and plays them
 * back. Every segment is first joined to the current end by AddLine, so a gap becomes a straight
 * link. The front link's end serves as the current point while a contour is open. Close and End
 * each reverse a list, so each must run once, before Emit.
 */
#include "engine/curves/olglyph.h"

#include <cstdlib>

namespace {

// Division truncates towards zero, so -3 becomes -1.
IPOINT Half(const IPOINT& p) { return {p.x / 2, p.y / 2}; }

// The point lies on the line through a and b (64-bit: doubled coordinates reach 2^22).
bool OnLine(const IPOINT& a, const IPOINT& b, const IPOINT& p) {
  return (int64_t{b.y} - a.y) * (int64_t{p.x} - a.x) == (int64_t{p.y} - a.y) * (int64_t{b.x} - a.x);
}

bool Within(const IPOINT& a, const IPOINT& b, int32_t limit) {
  // The limit itself is outside: with 3, differences up to 2 pass.
  return std::llabs(int64_t{a.x} - b.x) < limit && std::llabs(int64_t{a.y} - b.y) < limit;
}

template <typename Node>
Node* Reversed(Node* list) {
  Node* reversed = nullptr;
  while (list) {
    Node* next = list->next;
    list->next = reversed;
    reversed = list;
    list = next;
  }
  return reversed;
}

}  // namespace

void VECTORLINK::Emit(CONTOUR_ITERATOR& r) const {
  if (!next) return;
  r.Line({Half(start), Half(end)});
}

void CURVELINK::Emit(CONTOUR_ITERATOR& r) const {
  r.CurveTo({Half(curve.p0), Half(curve.p1), Half(curve.p2), Half(curve.p3)});
}

void SPLINELINK::Emit(CONTOUR_ITERATOR& r) const { r.QuadTo(quad, flag); }

void OLGLYPH::Begin() { contours = nullptr; }

void OLGLYPH::MoveTo(const IPOINT& point, int32_t) {
  start = point * 2;
  // A move straight after another reuses the empty contour, so only the newest one can lack links.
  if (contours && !contours->links) return;
  OLCONTOUR* contour = pool->New<OLCONTOUR>();
  contour->next = contours;
  contours = contour;
}

void OLGLYPH::Push(LINK* link) {
  link->next = contours->links;
  contours->links = link;
}

void OLGLYPH::AddLine(const IPOINT& q) {
  if (!contours) return;  // segments before any MoveTo have no contour
  const IPOINT from = contours->links ? *contours->links->EndPoint() : start;
  if (from == q) return;
  Push(pool->New<VECTORLINK>(from, q));
}

void OLGLYPH::LineTo(const IPOINT& p) { AddLine(p * 2); }

void OLGLYPH::Line(const ILINE& segment) {
  LineTo(segment.start);
  LineTo(segment.end);
}

void OLGLYPH::QuadTo(const QBEZIER& q, int32_t flag) {
  AddLine(q.s);
  // A control on the chord, or a tiny piece whose control sits at an end, is a line.
  const bool small = std::llabs(int64_t{q.e.x} - q.s.x) <= 3 && std::llabs(int64_t{q.e.y} - q.s.y) <= 3 &&
                     (Within(q.c, q.s, 3) || Within(q.e, q.c, 3));
  if (!contours) return;
  // With s (0, 0), e (3, 2) and c (1, 1) the piece counts as small. OnLine takes the whole line,
  // so a control beyond an end also gives a straight link.
  if (OnLine(q.s, q.e, q.c) || small) {
    AddLine(q.e);
    return;
  }
  Push(pool->New<SPLINELINK>(q, flag));
}

void OLGLYPH::CurveTo(const BEZIER& b) {
  LineTo(b.p0);
  if (!contours) return;
  // Doubling does not affect whether points are in line, so the test can use the incoming
  // coordinates.
  if (OnLine(b.p0, b.p3, b.p1) && OnLine(b.p0, b.p3, b.p2)) {
    LineTo(b.p3);
    return;
  }
  Push(pool->New<CURVELINK>(BEZIER{b.p0 * 2, b.p1 * 2, b.p2 * 2, b.p3 * 2}));
}

int32_t OLGLYPH::Close() {
  if (!contours) return 0;
  // Adds nothing if the contour already ends at its start.
  AddLine(start);
  contours->links = Reversed(contours->links);
  return 0;
}

int32_t OLGLYPH::End() {
  // A trailing move leaves an empty contour at the front, which has to go before the order is
  // turned.
  if (contours && !contours->links) contours = contours->next;
  contours = Reversed(contours);
  return 0;
}

int32_t OLGLYPH::Emit(CONTOUR_ITERATOR& r) const {
  r.Begin();
  for (const OLCONTOUR* c = contours; c; c = c->next) {
    if (!c->links) continue;
    r.MoveTo(Half(*c->links->StartPoint()), 0);
    for (const LINK* link = c->links; link; link = link->next) link->Emit(r);
    r.Close();
  }
  return r.End();
}
