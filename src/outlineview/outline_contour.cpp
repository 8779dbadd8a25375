/*
 * Holds an outline's points as one flat list, together with its em and an owned cached image, and
 * carries the list to and from a byte stream and a number-coded buffer. The edits here that change
 * points or em also call DropCache, so a rendering does not outlive the outline it was made from.
 * Storing goes through MakeRoom and StorePoint, and reading goes through GetTransformedPoint,
 * which returns the index of the next segment. Both readers empty the outline before filling it.
 * The list class at the end owns its outlines through raw pointers, so its copies are deep.
 */
#include "outlineview/outline_contour.h"

#include "engine/core/coded_buffer.h"
#include "foundation/errors.h"
#include "foundation/lstream.h"
#include "pixmap/core/pix_map.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

// Two bytes of kind and four for each coordinate: 2 + 4 + 4. The struct in memory may be padded to
// more, so points are packed field by field and not copied whole.
constexpr int32_t kPointBytes = 10;

void PutLE16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

void PutLE32(uint8_t* p, int32_t value) {
  uint32_t v = static_cast<uint32_t>(value);
  // Low byte first: 0x01020304 is written as 04 03 02 01. Shifting the unsigned copy keeps
  // negative coordinates as their two's complement bits.
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint16_t GetLE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

int32_t GetLE32(const uint8_t* p) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | p[i];
  return static_cast<int32_t>(v);
}

}  // namespace

COutlineContour::COutlineContour(double em) : em_(em) {}

// cache_ keeps its null initializer: sharing the pointer would make both destructors delete the
// same image.
COutlineContour::COutlineContour(const COutlineContour& other)
    : points_(0, other.points_.GrowStep()), em_(other.em_) {
  points_.InsertAt(0, other.points_.Count(), other.points_.Items());
}

COutlineContour& COutlineContour::operator=(const COutlineContour& other) {
  // Without this test RemoveAll would empty the source before its points were copied.
  if (this == &other) return *this;
  DropCache();
  points_.RemoveAll();
  points_.InsertAt(0, other.points_.Count(), other.points_.Items());
  em_ = other.em_;
  return *this;
}

COutlineContour::~COutlineContour() { DropCache(); }

void COutlineContour::DropCache() {
  delete cache_;
  cache_ = nullptr;
  cacheSize_ = 0;
}

void COutlineContour::Clear() {
  points_.RemoveAll();
  DropCache();
}

void COutlineContour::SetUnitsPerEm(double em) {
  em_ = em;
  DropCache();
}

void COutlineContour::Reserve(int32_t n) { points_.Grow(n); }

// The cached image stays, since neither the points nor the em change. The exact-size copy is
// complete before it replaces points_.
void COutlineContour::Trim() {
  if (points_.Capacity() == points_.Count()) return;
  ARRAY<SOutlinePoint> trimmed(points_.Count(), points_.GrowStep());
  trimmed.InsertAt(0, points_.Count(), points_.Items());
  points_ = std::move(trimmed);
}

void COutlineContour::MakeRoom(int32_t more) {
  // Traced pages and drawings run to millions of points: grow by half rather than by the step
  // alone, which would copy every point again for each few added.
  const int64_t n = points_.Count(), wanted = n + more;
  // The sums are 64-bit, so they cannot wrap before the cap at INT32_MAX. With 100 points in a
  // full array and one more wanted, Grow is asked for max(101, 151) = 151.
  if (wanted > points_.Capacity())
    points_.Grow(static_cast<int32_t>(std::min<int64_t>(INT32_MAX, std::max(wanted, n + n / 2 + 1))));
}

// Leaves the cache alone: the public adders drop it afterwards, and the readers have already
// dropped it through Clear.
void COutlineContour::StorePoint(uint16_t kind, int32_t x, int32_t y) {
  MakeRoom(1);
  SOutlinePoint p{kind, x, y};
  points_.Append(p);
}

// A cubic stores its kind on each of its three points. The room is made before the first of them
// is stored, so a failed allocation cannot leave part of a segment behind.
void COutlineContour::AddPoints(uint16_t kind, const IPOINT* pts) {
  const int32_t n = kind == kOutlineCubic ? 3 : 1;
  MakeRoom(n);  // all or nothing
  for (int32_t i = 0; i < n; ++i) StorePoint(kind, pts[i].x, pts[i].y);
  DropCache();
}

void COutlineContour::AddPoint(uint16_t kind, int32_t x, int32_t y) {
  StorePoint(kind, x, y);
  DropCache();
}

void COutlineContour::AppendPoints(const COutlineContour& other) {
  // Points of another em are in other units and would need scaling. Appending to itself would read
  // from storage that the growth may replace.
  if (other.em_ != em_ || this == &other) return;
  MakeRoom(other.points_.Count());
  points_.InsertAt(points_.Count(), other.points_.Count(), other.points_.Items());
  DropCache();
}

// Only the low byte of the kind decides. A cubic counts three even when the list ends inside it,
// matching the three points GetTransformedPoint hands out: kinds 0, 2 give one sub-path and a
// count of 4. A list holding only skipped kinds still returns true, with both counts 0.
bool COutlineContour::CountPoints(int32_t& subpaths, int32_t& count) const {
  subpaths = 0;
  count = 0;
  const int32_t n = points_.Count();
  for (int32_t i = 0; i < n;) {
    const uint16_t kind = points_[i].kind & 0xff;
    if (kind == kOutlineCubic) {
      count += 3;
      i += 3;
      continue;
    }
    if (kind <= kOutlineQuad) {
      if (kind == kOutlineMove) ++subpaths;
      ++count;
    }
    ++i;
  }
  return n > 0;
}

// The index must be valid, and pts needs room for three points, though only pts[0] is set for
// other kinds. The result can pass the end, so loops must test with less-than: a cubic at index 3
// of 5 points reads points 3, 4, 4 and returns 6.
int32_t COutlineContour::GetTransformedPoint(int32_t index, uint16_t& kind, IPOINT* pts,
                                             const SPointTransform& t) const {
  const SOutlinePoint& p = points_[index];
  kind = p.kind & 0xff;
  pts[0] = t.Apply(p.x, p.y);
  if (kind != kOutlineCubic) return index + 1;
  // A cubic cut short by the end of the list repeats its last stored point.
  for (int32_t j = 1; j < 3; ++j) {
    const SOutlinePoint& q = points_[std::min(index + j, points_.Count() - 1)];
    pts[j] = t.Apply(q.x, q.y);
  }
  return index + 3;
}

void COutlineContour::Write(LStream& stream) const {
  stream.WriteDouble(em_);
  const int32_t n = points_.Count();
  stream.WriteInt32(n);
  if (n <= 0) return;
  constexpr int32_t kChunk = 4096;
  uint8_t buffer[kChunk * kPointBytes];
  for (int32_t first = 0; first < n; first += kChunk) {
    // The last chunk is the remainder: 5000 points go out as 4096 and then 904.
    const int32_t k = std::min(kChunk, n - first);
    for (int32_t i = 0; i < k; ++i) {
      const SOutlinePoint& p = points_[first + i];
      uint8_t* b = buffer + i * kPointBytes;
      PutLE16(b, p.kind);
      PutLE32(b + 2, p.x);
      PutLE32(b + 6, p.y);
    }
    if (stream.WriteRaw(buffer, k * kPointBytes) != 0)
      throw LException(ErrCode::kWriteError, "outline points");
  }
}

void COutlineContour::Read(LStream& stream) {
  double em = 0.0;
  stream.ReadDouble(em);
  em_ = em;
  int32_t n = 0;
  stream.ReadInt32(n);
  Clear();
  if (n <= 0) return;
  // The count is not trusted: never reserve more than the stream can still deliver.
  const int64_t left = int64_t{stream.GetLength()} - stream.GetPosition();
  // The product is taken in 64 bits, as a large count times 10 would overflow 32. Clear has
  // already run, so a refused count leaves the outline empty.
  if (int64_t{n} * kPointBytes > left) throw LException(ErrCode::kReadError, "outline points");
  points_.Grow(n);
  constexpr int32_t kChunk = 4096;
  uint8_t buffer[kChunk * kPointBytes];
  try {
    for (int32_t first = 0; first < n; first += kChunk) {
      const int32_t k = std::min(kChunk, n - first);
      stream.ReadRaw(buffer, k * kPointBytes);
      for (int32_t i = 0; i < k; ++i) {
        const uint8_t* b = buffer + i * kPointBytes;
        StorePoint(GetLE16(b), GetLE32(b + 2), GetLE32(b + 6));
      }
    }
  } catch (...) {
    // Removes the points read so far, so a failed read does not pass for a shorter outline. The
    // cache was dropped by Clear above.
    points_.RemoveAll();
    throw;
  }
}

void COutlineContour::WriteKgx(CODEDBUFFER& buffer) const {
  buffer.PutNumber(points_.Count());
  // The em travels as a whole number with four decimals kept: 2048 is written as 20480000, and
  // ReadKgx multiplies by 0.0001.
  buffer.PutNumber(RoundToInt32(em_ * 10000.0));
  for (const SOutlinePoint& p : points_) {
    buffer.PutByte(p.kind & 0xff);
    buffer.PutNumber(p.x);
    buffer.PutNumber(p.y);
  }
}

// Unlike Read, this does not throw itself when the data ends early: it stops and keeps the points
// that were complete.
void COutlineContour::ReadKgx(CODEDBUFFER& buffer) {
  Clear();
  const int32_t n = buffer.GetNumber();
  em_ = buffer.GetNumber() * 0.0001;
  if (n < 1) return;
  // Each point takes at least three bytes: a larger count cannot be in the buffer.
  points_.Grow(std::min(n, buffer.Remaining() / 3));
  for (int32_t i = 0; i < n && !buffer.ReadPastEnd(); ++i) {
    const uint8_t kind = buffer.GetByte();
    const int32_t x = buffer.GetNumber();
    const int32_t y = buffer.GetNumber();
    // Tested after the three fields are read and before storing, so a point cut off by the end is
    // dropped.
    if (buffer.ReadPastEnd()) break;
    StorePoint(kind, x, y);
  }
}

COutlinesArray::COutlinesArray(const COutlinesArray& other) : ARRAY<COutlineContour*>(0, 10) {
  CopyFrom(other);
}

COutlinesArray::~COutlinesArray() { DeleteAll(); }

void COutlinesArray::DeleteAll() {
  for (COutlineContour* outline : *this) delete outline;
  RemoveAll();
}

void COutlinesArray::CopyFrom(const COutlinesArray& other) {
  for (const COutlineContour* outline : other) {
    // The unique_ptr frees the copy if Append throws. It lets go only once the list holds the
    // pointer, so there is one owner at each step. Entries must not be null, as each is
    // dereferenced.
    auto copy = std::make_unique<COutlineContour>(*outline);
    Append(copy.get());
    copy.release();
  }
}

void COutlinesArray::Assign(const COutlinesArray& other) {
  // DeleteAll would otherwise destroy the outlines about to be copied.
  if (this == &other) return;
  DeleteAll();
  CopyFrom(other);
  ARRAY<COutlineContour*> trimmed(Count(), GrowStep());
  trimmed.InsertAt(0, Count(), Items());
  // Only pointers move here; the outlines stay where they are. The cast selects the base array's
  // assignment, because this class deletes its own.
  static_cast<ARRAY<COutlineContour*>&>(*this) = std::move(trimmed);
}

// Ownership passes at the call, even when Append throws, so the caller must not delete the outline
// afterwards.
void COutlinesArray::Add(COutlineContour* outline) {
  try {
    Append(outline);
  } catch (...) {
    delete outline;
    throw;
  }
}
