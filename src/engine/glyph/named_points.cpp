/*
 * Creates, copies, searches and stores a glyph's named points. A point has a 16-bit single-master
 * position in xRef and yRef beside a pair for each master, and methods that change one do not all
 * change the other. The set owns the data blocks of its reference records, so they are freed
 * before the records are removed and copied one by one in Assign. Stored form comes in three
 * parts: LoadEntries clears the set and must run first, then LoadPositions fills in the masters
 * and LoadFlags the flags.
 */
#include "engine/glyph/named_points.h"

#include "engine/core/coded_counts.h"
#include "engine/glyph/hint_records.h"
#include "engine/outline/master_weights.h"
#include "foundation/errors.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

namespace {

// One less than the size of pointName, so a zeroed name always keeps its final zero.
constexpr size_t kNameChars = 63;

// A reference record whose count field is a coordinate: the value and key are copied as they
// are, data (count entries) only when there is any.
void CopyRef(INDEXLIST& to, const INDEXLIST& from) {
  // Assign passes a plain struct copy that still holds the source's data pointer. Init drops it
  // first, or both sets would free the same block.
  to.Init();
  to.count = from.count;
  to.key = from.key;
  to.extra = from.extra;
  // The count field doubles as the length here, so a record with a zero or negative coordinate is
  // copied without data.
  if (!from.data || from.count <= 0) return;
  to.data = static_cast<int16_t*>(std::malloc(sizeof(int16_t) * static_cast<size_t>(from.count)));
  if (!to.data) throw EngineException(ErrCode::kMemFullError, "named point");
  std::memcpy(to.data, from.data, sizeof(int16_t) * static_cast<size_t>(from.count));
}

void FreeRef(INDEXLIST& ref) { ref.Free(); }

void NewPosition(INDEXLIST& item, int32_t position) {
  item.Init();
  item.count = static_cast<int16_t>(position);
}

}  // namespace

void NAMEDPOINT::Init() {
  xRef.Init();
  yRef.Init();
  for (IPOINT& p : at) p = {0, 0};
  std::memset(pointName, 0, sizeof pointName);
  pointFlag = 1;
  pointValue = 0;
}

NAMEDPOINTSET::NAMEDPOINTSET() : points(1, 1), positions(1, 1) {}

// The default constructor has finished before Assign runs, so the destructor still frees what was
// copied if Assign throws for lack of memory.
NAMEDPOINTSET::NAMEDPOINTSET(const NAMEDPOINTSET& other) : NAMEDPOINTSET() { Assign(&other); }

NAMEDPOINTSET::~NAMEDPOINTSET() { Clear(); }

void NAMEDPOINTSET::Clear() {
  // Must come first: it frees the data blocks while the records that point to them still exist.
  EmptyLists();
  points.Clear();
  positions.Clear();
  values.Clear();
  kind = 0;
}

void NAMEDPOINTSET::Assign(const NAMEDPOINTSET* other) {
  // Clearing would destroy the source when a set is assigned to itself.
  if (other == this) return;
  Clear();
  if (!other) return;
  kind = other->kind;
  points.ReserveTotal(other->points.Count());
  for (int32_t i = 0; i < other->points.Count(); ++i) {
    NAMEDPOINT p = other->points.Data()[i];
    CopyRef(p.xRef, other->points.Data()[i].xRef);
    CopyRef(p.yRef, other->points.Data()[i].yRef);
    points.Append(&p, 1);
  }
  for (int32_t i = 0; i < other->positions.Count(); ++i) {
    INDEXLIST item;
    CopyRef(item, other->positions.Data()[i]);
    positions.Append(&item, 1);
  }
  values.Assign(other->values);
}

// For two masters and master 1 at (300, 700), xRef and yRef become 300 and 700 and at[0] becomes
// the same pair. The old master 0 pair is lost, so a later call for another master starts from
// changed data. A master number past the end changes nothing.
void NAMEDPOINT::SetSingleMaster(int32_t masters, int32_t master, const MASTERWEIGHTS* weights) {
  masters = std::clamp(masters, 1, kMasterCapacity);
  IPOINT position;
  if (master >= 0 && master < masters) {
    position = at[master];
  } else if (master < 0 && weights) {
    // The weights are copied so that their count can be limited to the masters this point has,
    // without changing the caller's object.
    MASTERWEIGHTS w = *weights;
    w.count = std::min(w.count, masters);
    position = w.BlendPoint(at);
  } else {
    return;
  }
  xRef.count = static_cast<int16_t>(position.x);
  yRef.count = static_cast<int16_t>(position.y);
  at[0] = position;
}

// If the doubled count would exceed kMasterCapacity, the point is left as it is.
void NAMEDPOINT::DuplicateMasters(int32_t n) {
  if (n < 1 || 2 * n > kMasterCapacity) return;
  std::copy(at, at + n, at + n);
}

void NAMEDPOINTSET::MakeSingleMaster(const NAMEDPOINTSET* other, int32_t masters, int32_t master,
                                     const MASTERWEIGHTS* weights) {
  // Passing the set itself converts it in place; a null source leaves it empty.
  if (other != this) Assign(other);
  for (int32_t i = 0; i < points.Count(); ++i) points.Data()[i].SetSingleMaster(masters, master, weights);
}

void NAMEDPOINTSET::EmptyLists() {
  for (int32_t i = 0; i < points.Count(); ++i) {
    FreeRef(points.Data()[i].xRef);
    FreeRef(points.Data()[i].yRef);
  }
  for (int32_t i = 0; i < positions.Count(); ++i) FreeRef(positions.Data()[i]);
  points.RemoveRange(0, points.Count(), 0);
  positions.RemoveRange(0, positions.Count(), 0);
  values.RemoveRange(0, values.Count(), 0);
}

int32_t NAMEDPOINTSET::AddPoint(const char* name, PACKEDPOINT position, int32_t masters) {
  NAMEDPOINT p;
  p.Init();
  // The buffer was zeroed by Init and at most 63 characters are copied, so a longer name is cut
  // but still terminated.
  if (name) std::strncpy(p.pointName, name, kNameChars);
  p.xRef.count = position.x;
  p.yRef.count = position.y;
  // Pairs beyond the given number of masters stay at (0, 0).
  for (int32_t m = 0; m < std::clamp(masters, 1, kMasterCapacity); ++m) p.at[m] = ToIPoint(position);
  points.Append(&p, 1);
  return points.Count() - 1;
}

int32_t NAMEDPOINTSET::FindPoint(const char* name, bool ignoreDigits) const {
  if (!name) return -1;
  // The name sought is cut to the stored length too, so a longer name is found by its first 63
  // characters.
  size_t wanted = strnlen(name, kNameChars);
  for (int32_t i = 0; i < points.Count(); ++i) {
    const char* stored = points.Data()[i].pointName;
    size_t n = strnlen(stored, kNameChars);
    // Digits are stripped from the stored name only: "top12" is found by "top", while a search for
    // "top12" no longer matches it.
    if (ignoreDigits)
      while (n > 0 && std::isdigit(static_cast<unsigned char>(stored[n - 1]))) --n;
    if (n == wanted && std::memcmp(stored, name, n) == 0) return i;
  }
  return -1;
}

void NAMEDPOINTSET::SetPositionCount(int32_t n, int32_t end) {
  // The items are the inner divisions between n parts, hence one fewer than n; n of 1 or less
  // empties the list.
  int32_t wanted = std::max(n - 1, 0);
  int32_t count = positions.Count();
  if (count == wanted) return;
  if (count > wanted) {
    for (int32_t i = wanted; i < count; ++i) FreeRef(positions.Data()[i]);
    positions.RemoveRange(wanted, count - wanted, 1);
    return;
  }
  int64_t last = count > 0 ? positions.Data()[count - 1].count : 0;
  // With no items, n = 4 and end = 900, the step is 225 and gives 225, 450 and 675, leaving out
  // end itself. With one item at 300 the step is 200 and adds 500 and 700. The divisor is at least
  // 2 here, because count is below n - 1.
  int64_t step = (end - last) / (n - count);
  for (int32_t k = 1; count + k <= wanted; ++k) {
    INDEXLIST item;
    NewPosition(item, static_cast<int32_t>(last + k * step));
    positions.Append(&item, 1);
  }
}

void NAMEDPOINTSET::ReorderMasters(const int32_t* order, int32_t masters) {
  if (!order || masters < 1 || masters > kMasterCapacity) return;
  // The whole order is checked before any point changes, so a bad one leaves the set untouched.
  for (int32_t m = 0; m < masters; ++m)
    if (order[m] < 0 || order[m] >= masters) return;
  IPOINT old[kMasterCapacity];
  for (int32_t i = 0; i < points.Count(); ++i) {
    IPOINT* at = points.Data()[i].at;
    // The old pairs are saved first because the loop overwrites values that later masters may
    // still need. xRef and yRef are not changed.
    std::copy(at, at + masters, old);
    for (int32_t m = 0; m < masters; ++m) at[m] = old[order[m]];
  }
}

// The order of fields must match LoadEntries. Per-master pairs, flags and the data blocks of the
// records are not written here.
void NAMEDPOINTSET::SaveEntries(CODEDBUFFER& b) const {
  b.PutNumber(kind);
  b.PutNumber(points.Count());
  for (int32_t i = 0; i < points.Count(); ++i) {
    const NAMEDPOINT& p = points.Data()[i];
    char text[kNameChars + 1] = {};
    std::memcpy(text, p.pointName, kNameChars);
    b.PutString(text);
    b.PutNumber(p.xRef.count);
    b.PutNumber(p.xRef.key);
    b.PutNumber(p.yRef.count);
    b.PutNumber(p.yRef.key);
  }
  b.PutNumber(positions.Count());
  for (int32_t i = 0; i < positions.Count(); ++i) {
    b.PutNumber(positions.Data()[i].count);
    b.PutNumber(positions.Data()[i].key);
  }
  b.PutNumber(values.Count());
  // Written unsigned, so -1 is stored as 65535; the cast to int16 in LoadEntries turns it back.
  for (int32_t i = 0; i < values.Count(); ++i) b.PutNumber(static_cast<uint16_t>(values.Data()[i]));
}

// Returns false on a bad count or when the buffer ran out. What was read up to then stays in the
// set, so the caller must check the result.
bool NAMEDPOINTSET::LoadEntries(CODEDBUFFER& b) {
  Clear();
  kind = static_cast<int16_t>(b.GetNumber());
  // The second argument of ReadCount equals the number of fields in one record: a name and four
  // numbers here, two for a position, one for a value.
  int32_t n = ReadCount(b, 5);
  if (n < 0) return false;
  points.ReserveTotal(n);
  for (int32_t i = 0; i < n; ++i) {
    NAMEDPOINT p;
    p.Init();
    b.GetBlock(p.pointName, kNameChars);
    p.xRef.count = static_cast<int16_t>(b.GetNumber());
    p.xRef.key = static_cast<int16_t>(b.GetNumber());
    p.yRef.count = static_cast<int16_t>(b.GetNumber());
    p.yRef.key = static_cast<int16_t>(b.GetNumber());
    // Only master 0 is known at this stage; the others stay at zero until LoadPositions runs.
    p.at[0] = {p.xRef.count, p.yRef.count};
    points.Append(&p, 1);
  }
  n = ReadCount(b, 2);
  if (n < 0) return false;
  positions.ReserveTotal(n);
  for (int32_t i = 0; i < n; ++i) {
    INDEXLIST item;
    NewPosition(item, b.GetNumber());
    item.key = static_cast<int16_t>(b.GetNumber());
    positions.Append(&item, 1);
  }
  n = ReadCount(b, 1);
  if (n < 0) return false;
  values.ReserveTotal(n);
  for (int32_t i = 0; i < n; ++i) {
    auto v = static_cast<int16_t>(b.GetNumber());
    values.Append(&v, 1);
  }
  return !b.ReadPastEnd();
}

void NAMEDPOINTSET::SavePositions(CODEDBUFFER& b, int32_t masters) const {
  masters = std::clamp(masters, 1, kMasterCapacity);
  b.PutNumber(points.Count());
  b.PutNumber(masters);
  for (int32_t i = 0; i < points.Count(); ++i)
    for (int32_t m = 0; m < masters; ++m) {
      b.PutNumber(points.Data()[i].at[m].x);
      b.PutNumber(points.Data()[i].at[m].y);
    }
}

bool NAMEDPOINTSET::LoadPositions(CODEDBUFFER& b) {
  int32_t n = b.GetNumber();
  int32_t masters = b.GetNumber();
  // Checked before anything is reserved: 3 points with 2 masters need at least 12 more units in
  // the buffer. The 64-bit product keeps large counts from wrapping around the test.
  if (b.ReadPastEnd() || n < 0 || masters < 0 || int64_t{n} * std::max(masters, 1) * 2 > b.Remaining())
    return false;
  // Missing points are added with an empty name and default flags. The same p can be appended
  // repeatedly because it owns no data.
  if (n > points.Count()) {
    NAMEDPOINT p;
    p.Init();
    points.ReserveTotal(n);
    while (points.Count() < n) points.Append(&p, 1);
  }
  for (int32_t i = 0; i < n; ++i)
    for (int32_t m = 0; m < masters; ++m) {
      int32_t x = b.GetNumber();
      int32_t y = b.GetNumber();
      // Pairs for masters beyond the capacity are read and dropped, which keeps the following
      // numbers aligned.
      if (m < kMasterCapacity) points.Data()[i].at[m] = {x, y};
    }
  return !b.ReadPastEnd();
}

void NAMEDPOINTSET::SaveFlags(CODEDBUFFER& b) const {
  b.PutNumber(points.Count());
  for (int32_t i = 0; i < points.Count(); ++i) {
    b.PutNumber(points.Data()[i].pointFlag);
    b.PutNumber(points.Data()[i].pointValue);
  }
}

bool NAMEDPOINTSET::LoadFlags(CODEDBUFFER& b) {
  int32_t n = ReadCount(b, 2);
  if (n < 0) return false;
  for (int32_t i = 0; i < n; ++i) {
    auto flag = static_cast<uint16_t>(b.GetNumber());
    int32_t value = b.GetNumber();
    // Surplus records are read but ignored; unlike LoadPositions, this adds no points.
    if (i >= points.Count()) continue;
    points.Data()[i].pointFlag = flag;
    points.Data()[i].pointValue = value;
  }
  return !b.ReadPastEnd();
}
