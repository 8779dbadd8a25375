// OLGLYPH: an outline collected from a segment stream as lists of linked segments, at
// doubled coordinates (so that midpoints and rounded crossings are whole). Links and contour
// records come from a block pool and live until it is freed. While collecting, contours and
// their links are kept newest first; Close and End turn them into input order. Emit streams
// the outline out again, halving coordinates (truncating), except quadratics, which travel
// doubled.
#pragma once

#include "engine/core/block_pool.h"
#include "engine/outline/contour_iterator.h"
#include "engine/outline/segments.h"

#include <cstdint>

class OVERLAP;
struct OLEDGE;

class LINK {
public:
  LINK* next = nullptr;

  virtual const IPOINT* StartPoint() const = 0;
  virtual const IPOINT* EndPoint() const = 0;
  // Hands the segment to the receiver at outline coordinates.
  virtual void Emit(CONTOUR_ITERATOR& receiver) const = 0;
  // Turns the link into edges of the overlap sweep. flags: 1 the link opens its contour, 2
  // it closes it.
  virtual void MakeEdges(int32_t flags, OVERLAP& overlap) = 0;
  // Sends the part of the link that the edge covers, its ends moved onto the edge's.
  virtual void EmitPiece(CONTOUR_ITERATOR& receiver, const OLEDGE& edge) const = 0;

protected:
  // Pool storage: links are never destroyed one by one.
  ~LINK() = default;
};

class VECTORLINK final : public LINK {
public:
  VECTORLINK(const IPOINT& a, const IPOINT& b) : start(a), end(b) {}
  const IPOINT* StartPoint() const override { return &start; }
  const IPOINT* EndPoint() const override { return &end; }
  // Nothing for a contour's last link: the receiver's Close draws it.
  void Emit(CONTOUR_ITERATOR& receiver) const override;
  void MakeEdges(int32_t flags, OVERLAP& overlap) override;
  void EmitPiece(CONTOUR_ITERATOR& receiver, const OLEDGE& edge) const override;

  IPOINT start, end;
};

class CURVELINK final : public LINK {
public:
  explicit CURVELINK(const BEZIER& b) : curve(b) {}
  const IPOINT* StartPoint() const override { return &curve.p0; }
  const IPOINT* EndPoint() const override { return &curve.p3; }
  void Emit(CONTOUR_ITERATOR& receiver) const override;
  void MakeEdges(int32_t flags, OVERLAP& overlap) override;
  void EmitPiece(CONTOUR_ITERATOR& receiver, const OLEDGE& edge) const override;

  BEZIER curve;
};

class SPLINELINK final : public LINK {
public:
  SPLINELINK(const QBEZIER& q, int32_t f) : quad(q), flag(f) {}
  const IPOINT* StartPoint() const override { return &quad.s; }
  const IPOINT* EndPoint() const override { return &quad.e; }
  void Emit(CONTOUR_ITERATOR& receiver) const override;
  void MakeEdges(int32_t flags, OVERLAP& overlap) override;
  void EmitPiece(CONTOUR_ITERATOR& receiver, const OLEDGE& edge) const override;

  QBEZIER quad;
  int32_t flag;
};

struct OLCONTOUR {
  OLCONTOUR* next = nullptr;
  LINK* links = nullptr;
};

class OLGLYPH : public CONTOUR_ITERATOR {
public:
  explicit OLGLYPH(BLOCKPOOL* p) : pool(p) {}

  // Forgets the contours (the pool keeps their storage).
  void Begin() override;
  void MoveTo(const IPOINT& point, int32_t flags) override;
  // At doubled coordinates, as receivers get them.
  void QuadTo(const QBEZIER& segment, int32_t flag) override;
  void CurveTo(const BEZIER& segment) override;
  void Line(const ILINE& segment) override;
  void LineTo(const IPOINT& end) override;
  int32_t Close() override;
  int32_t End() override;

  // Streams the contours that have links into the receiver; returns its End.
  int32_t Emit(CONTOUR_ITERATOR& receiver) const;
  const OLCONTOUR* Contours() const { return contours; }

  OLCONTOUR* contours = nullptr;
  BLOCKPOOL* pool;
  IPOINT start = {0, 0};  // doubled

private:
  // A straight link from the current end to q (doubled), unless it would have no length.
  void AddLine(const IPOINT& q);
  void Push(LINK* link);
};
