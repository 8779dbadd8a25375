// COutlineContour: the outline of one bitmap glyph or image, in font units, kept beside the
// bitmap. Points are segments in order: a kind-0 point opens a sub-path; a cubic takes three
// kind-2 points (end, first control, second control); a kind-3 point is a quadratic
// off-curve point (two in a row imply an on-curve point at their middle). Every sub-path is
// closed back to its start by whoever walks it. Kinds above 3 are skipped by every walker.
#pragma once

#include "engine/core/points.h"
#include "foundation/array.h"
#include "platform/core/geometry.h"
#include "platform/core/trace_options.h"

#include <cstdint>
#include <memory>
#include <sstream>

class CPixMap;
class CODEDBUFFER;
class CONTOUR;
class GLYPH;
class CRasterizer;
class COutlineDrawer;
class LStream;

inline constexpr uint16_t kOutlineMove = 0;
inline constexpr uint16_t kOutlineLine = 1;
inline constexpr uint16_t kOutlineCubic = 2;
inline constexpr uint16_t kOutlineQuad = 3;
inline constexpr uint16_t kOutlineNone = 0xffff;

// The outline point kind of an engine node kind (move, line, cubic, quadratic off-curve);
// kOutlineNone for the kinds outlines do not keep.
uint16_t PointKindOfNode(uint8_t nodeKind);

struct SOutlinePoint {
  uint16_t kind;
  int32_t x;
  int32_t y;
};

// The per-point transform of GetTransformedPoint: the slant shifts x by nearest(slant * y),
// then each axis whose scale is not exactly 1 is scaled and rounded (halves down).
struct SPointTransform {
  double xScale = 1.0;
  double yScale = 1.0;
  double slant = 0.0;

  IPOINT Apply(int32_t x, int32_t y) const {
    int32_t nx = x;
    int32_t ny = y;
    if (slant != 0.0) nx = static_cast<int32_t>(static_cast<int64_t>(nx) + RoundToInt32(slant * y));
    if (xScale != 1.0) nx = RoundToInt32(nx * xScale);
    if (yScale != 1.0) ny = RoundToInt32(ny * yScale);
    return {nx, ny};
  }
};

// Pixel rectangle, right and bottom exclusive.
struct SPixelBox {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};

class COutlineContour {
public:
  COutlineContour() : COutlineContour(1000.0) {}
  explicit COutlineContour(double em);
  // Copies points (capacity exactly the count) and em; never the cached rendering.
  COutlineContour(const COutlineContour& other);
  COutlineContour& operator=(const COutlineContour& other);
  virtual ~COutlineContour();

  const ARRAY<SOutlinePoint>& Points() const { return points_; }
  int32_t PointCount() const { return points_.Count(); }
  const SOutlinePoint& Point(int32_t i) const { return points_[i]; }
  double GetUnitsPerEm() const { return em_; }
  const CPixMap* CachedImage() const { return cache_; }
  int32_t CachedSize() const { return cacheSize_; }

  // Point count 0 (storage kept), cache dropped.
  void Clear();
  void SetUnitsPerEm(double em);
  void Reserve(int32_t n);
  // Trims the point storage to the count.
  void Trim();
  // One segment: three points for kind 2, else one; drops the cache. Throws 2005 when memory
  // runs out, keeping the old points.
  void AddPoints(uint16_t kind, const IPOINT* pts);
  // One stored point of any kind (a cubic's three points are three such calls).
  void AddPoint(uint16_t kind, int32_t x, int32_t y);
  // All of the other's points when both ems are exactly equal; otherwise nothing.
  void AppendPoints(const COutlineContour& other);
  // Sub-paths (kind-0 points) and points (a cubic counts three); false for an empty outline.
  bool CountPoints(int32_t& subpaths, int32_t& count) const;
  // The segment at index: its kind and its point, or for kind 2 its three points, each
  // through the transform. Returns the next segment's index.
  int32_t GetTransformedPoint(int32_t index, uint16_t& kind, IPOINT* pts, const SPointTransform& t) const;

  // Byte-stream form: em (8 raw little-endian bytes), count (stream byte order), points (10
  // bytes each, little-endian). A stream that ends inside the points throws the stream's read
  // code and leaves the outline empty.
  void Write(LStream& stream) const;
  void Read(LStream& stream);
  // Number-coded form: count, em x 10000, then kind byte, x, y per point.
  void WriteKgx(CODEDBUFFER& buffer) const;
  void ReadKgx(CODEDBUFFER& buffer);

  // Engine contours (one master).
  void SetFromContour(const CONTOUR& contour, double em);
  // The glyph's nodes appended when it has nodes or components; the em is set either way.
  void AppendContour(const GLYPH& glyph, double em);
  void ToContour(CONTOUR& contour, double targetEm, bool clearFirst) const;
  // The outline as EPS text at its own em, printed as if the em were 1000 units (the
  // clipboard's form). The caller owns the stream; null for an empty outline or when the
  // text cannot be written.
  std::unique_ptr<std::ostringstream> ToEpsStream() const;

  // Transforms of every stored point; each drops the cache.
  using PointFunction = IPOINT (*)(const SOutlinePoint& p, const double factors[2], const double centre[2]);
  void TransformPoints(PointFunction f, const double factors[2], const double centre[2]);
  void Scale(double sx, double sy, const double centre[2]);
  void Offset(int32_t dx, int32_t dy);
  void Rotate(double angle, const double centre[2]);
  void RotateInPlace(double angle);
  void Slant(double angle, double baseY);
  void MirrorAbout(bool flipX, bool flipY, const double centre[2]);
  void Mirror(bool flipX, bool flipY);

  // Walks the whole outline into the drawer: points through the scales and slant, sub-paths
  // closed, quadratic runs resolved, curves whose box misses the device clip rectangle replaced
  // by a move to their end.
  void DrawTo(const plat::Rect& clipRect, double sx, double sy, double slant, COutlineDrawer& drawer) const;

  // Box of the on-curve points (cubic controls skipped); left = top = INT32_MAX and
  // right = bottom = -INT32_MAX when empty. False for an empty outline.
  bool GetBounds(SPixelBox& box) const;
  double AverageY(double pixelsPerEm) const;
  // The sub-paths inside a pixel rectangle as a new outline at another resolution; null when
  // none lies inside.
  std::unique_ptr<COutlineContour> ExtractInRect(double pixelsPerEm, const SPixelBox& rect,
                                                 double newPixelsPerEm, int32_t originX, int32_t originY,
                                                 bool flipY, double newEm) const;

  // Rendering (see rasterizer.h). The caller owns the result.
  // Callers pass a seventh option that changes nothing.
  CPixMap* Rasterize(double pixelsPerEmX, double pixelsPerEmY, double slant, CRasterizer& rasterizer,
                     int32_t yUp, int32_t margin, int32_t unused = 0) const;
  // The cached grey rendering at the size; the outline owns it.
  const CPixMap* GetGreyImage(int32_t size, int32_t intensity);

  // The painted paths of an Illustrator-style EPS file in memory (eps_reader.cpp): the outline
  // is emptied and takes the em first; one PostScript unit becomes em outline units. A file
  // whose header does not hold, or whose body is damaged, leaves the outline empty.
  void ReadEps(const char* data, size_t size, int32_t em);

  // Exact tracing along pixel edges (pixel_tracer.h).
  void TracePixels(const CPixMap& pixmap, double pixelsPerEmX, double pixelsPerEmY, double em, bool flipY);
  void TracePixelsConverted(const CPixMap& pixmap, double pixelsPerEmX, double pixelsPerEmY, double em,
                            const TRACEOPTIONS& options, bool flipY);

  // Takes in the ink of a 1-bit region placed at (offsetX, offsetY) pixels (pixel_merge.h):
  // the region's traced polygons are united with the outline. An empty outline stays empty.
  // False when the outline or the placed region reaches past the 16 bits of engine nodes, or
  // when the union fails: the outline is kept, nothing is merged, and the caller says so.
  // Throws 2005 when memory runs out.
  bool MergePixels(const CPixMap& pixmap, int32_t offsetX, int32_t offsetY, int32_t pixelsPerEmX,
                   int32_t pixelsPerEmY, bool flipY);

  // The autotracer's driver (trace_contours.cpp): replaces the points by the traced outline
  // of the source in font units. Returns 0 or the failure's code; on failure the outline is
  // left empty.
  int32_t TraceContours(const CPixMap& source, int32_t pixelsPerEmX, int32_t pixelsPerEmY, double em,
                        const TRACEOPTIONS& options, bool flipY);

private:
  friend class COCPixelTracer;
  void DropCache();
  // Room for `more` points after the last.
  void MakeRoom(int32_t more);
  void StorePoint(uint16_t kind, int32_t x, int32_t y);

  ARRAY<SOutlinePoint> points_{0, 10};
  CPixMap* cache_ = nullptr;
  int32_t cacheSize_ = 0;
  double em_ = 1000.0;
};

// Owning list of outlines.
class COutlinesArray : public ARRAY<COutlineContour*> {
public:
  COutlinesArray() = default;
  COutlinesArray(const COutlinesArray& other);
  COutlinesArray& operator=(const COutlinesArray&) = delete;
  ~COutlinesArray() override;

  void DeleteAll();
  void CopyFrom(const COutlinesArray& other);
  void Assign(const COutlinesArray& other);
  // Takes ownership.
  void Add(COutlineContour* outline);
};
