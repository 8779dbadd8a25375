/*
 * Keeps an outline as one block of variable-size packed nodes and edits it in place. The insert
 * and append paths measure the bytes needed, call Reserve, shift or copy bytes, then update the
 * counts; deletions close the gap and may give memory back. Byte count, node count, cached last
 * node and offset index must agree after each edit, and a buffer that moves makes node pointers
 * stale. Failures are left in the error field, which Clear does not reset, and the append, insert
 * and run operations refuse to work while it is set. The index is built on demand, with a linear
 * walk as the fallback.
 */
#include "engine/outline/contour.h"

#include "engine/outline/master_weights.h"
#include "foundation/errors.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <limits>
#include <stdexcept>
#include <vector>

namespace {

// Byte counts and capacities are int32 fields, so no buffer may grow past this.
constexpr int64_t kMaxBytes = std::numeric_limits<int32_t>::max();

// Next multiple of step, added in 64 bits so that large values do not overflow: 100 with step 40
// gives 139 / 40 * 40 = 120.
int32_t RoundUpTo(int32_t v, int32_t step) {
  return static_cast<int32_t>(std::min<int64_t>(kMaxBytes, (int64_t{v} + step - 1) / step * step));
}

// Offset of p inside [base, base + size), or -1.
ptrdiff_t OffsetInside(const uint8_t* p, const uint8_t* base, int32_t size) {
  // std::less orders pointers from unrelated blocks too, which the plain < operator does not
  // promise.
  std::less<const uint8_t*> less;
  if (!base || !p || less(p, base) || !less(p, base + size)) return -1;
  return p - base;
}

}  // namespace

void NODE::Init() {
  std::memset(bytes, 0, sizeof bytes);
  SetHeader(bytes, NODE_LINE);
}

void NODE::Set(int32_t masters, uint16_t header, const PACKEDPOINT* points) {
  SetHeader(bytes, header);
  if (!points) return;
  // The length leaves out the two header bytes: a curve for one master copies 14 - 2 = 12. The low
  // four bits can claim up to 15 points, more than the record holds, hence the cap.
  size_t n =
      std::min<size_t>(static_cast<size_t>(SizeOf(static_cast<uint8_t>(header), masters)), sizeof bytes) - 2;
  std::memcpy(bytes + 2, points, n);
}

bool NODE::SamePosition(const uint8_t* node, const uint8_t* other, int32_t masters) {
  // A node without points has no position and so matches nothing, not even itself.
  if (!node || !other || PointCount(node) == 0 || PointCount(other) == 0) return false;
  for (int32_t m = 0; m < masters; ++m)
    if (Point(node, masters, 0, m) != Point(other, masters, 0, m)) return false;
  return true;
}

void NODE::SetNodePointAllMasters(uint8_t* node, int32_t masters, PACKEDPOINT p) {
  if (PointCount(node) == 0) return;
  for (int32_t m = 0; m < masters; ++m) SetPoint(node, masters, 0, m, p);
}

void NODE::DuplicateMasters(const uint8_t* node, int32_t masters, uint8_t* out) {
  // The header goes first because SetPoint reads the point count from it and drops writes beyond
  // that. Out must not overlap the node: with 2 masters, point 1 of master 0 goes from slot 2 to
  // slots 4 and 6.
  SetHeader(out, Header(node));
  for (int32_t j = 0; j < PointCount(node); ++j)
    for (int32_t m = 0; m < masters; ++m) {
      const PACKEDPOINT p = Point(node, masters, j, m);
      SetPoint(out, 2 * masters, j, m, p);
      SetPoint(out, 2 * masters, j, masters + m, p);
    }
}

void NODE::SpreadMaster(uint8_t* node, int32_t masters, int32_t m) {
  if (m < 0 || m >= masters) return;
  for (int32_t j = 0; j < PointCount(node); ++j) {
    PACKEDPOINT p = Point(node, masters, j, m);
    for (int32_t k = 0; k < masters; ++k)
      if (k != m) SetPoint(node, masters, j, k, p);
  }
}

int32_t GetNodePoints(const uint8_t* node, PACKEDPOINT* out, int32_t masters, int32_t master,
                      const MASTERWEIGHTS* weights) {
  for (int32_t k = 0; k < masters; ++k) out[k] = {0, 0};
  int32_t count = NODE::PointCount(node);
  // These early returns leave the cleared pairs in out, so a caller that ignores the count reads
  // the origin there.
  if (count == 0 || master >= masters) return 0;
  if (master >= 0) {
    for (int32_t j = 0; j < count; ++j) out[j] = NODE::Point(node, masters, j, master);
    return count;
  }
  if (!weights) return 0;
  // Never blend more masters than the node holds.
  MASTERWEIGHTS w = *weights;
  w.count = std::min(w.count, masters);
  PACKEDPOINT perMaster[kMasterCapacity];
  // Blending runs across masters, so one point's values from all masters are gathered before each
  // call.
  for (int32_t j = 0; j < count; ++j) {
    for (int32_t m = 0; m < masters; ++m) perMaster[m] = NODE::Point(node, masters, j, m);
    out[j] = w.BlendPackedPoint(perMaster);
  }
  return count;
}

CONTOUR::CONTOUR(int32_t m) { Init(m); }

CONTOUR::~CONTOUR() { FreeBuffer(); }

// Leaves the counts and capacity alone. Callers must zero them, or Reserve would see room in a
// null buffer.
void CONTOUR::FreeBuffer() {
  if (ownsNodes) std::free(nodes);
  nodes = nullptr;
  lastNode = nullptr;
}

void CONTOUR::Init(int32_t m) {
  // Checked before anything is freed, so a bad count leaves the outline as it was.
  if (m < 1 || m > kMasterCapacity) throw std::invalid_argument("master count out of range");
  FreeBuffer();
  DropIndex();
  masters = m;
  nodeCount = 0;
  error = 0;
  ownsNodes = 1;
  capacityBytes = 0;
  usedBytes = 0;
  // A curve takes 12 * m + 2 bytes, so one step holds at least two: for one master, 40 bytes
  // against 14 each.
  growStep = 32 * m + 8;
}

void CONTOUR::Copy(const CONTOUR* other) {
  if (other) Assign(*other);
}

void CONTOUR::Assign(const CONTOUR& other) {
  if (&other == this) return;
  Clear();
  // Set before the empty return, so that copying an outline without nodes still takes its master
  // count.
  masters = other.masters;
  if (other.usedBytes <= 0) return;
  int32_t capacity = std::max(other.usedBytes, growStep);
  auto* block = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(capacity)));
  if (!block) {
    error = kOutOfMemory;
    return;
  }
  std::memcpy(block, other.nodes, static_cast<size_t>(other.usedBytes));
  nodes = block;
  ownsNodes = 1;
  capacityBytes = capacity;
  usedBytes = other.usedBytes;
  nodeCount = other.nodeCount;
}

void CONTOUR::Adopt(CONTOUR* other) {
  if (other == this) return;
  if (!other) {
    Clear();
    return;
  }
  // Noted first because Clear drops the index. An outline that had one gets it rebuilt over the
  // adopted nodes.
  bool rebuild = indexValid;
  Clear();
  other->DropIndex();
  ownsNodes = 1;
  nodes = other->nodes;
  usedBytes = other->usedBytes;
  capacityBytes = other->capacityBytes;
  nodeCount = other->nodeCount;
  masters = other->masters;
  // The giver keeps no claim: an empty outline that owns nothing.
  other->ownsNodes = 0;
  other->nodes = nullptr;
  other->lastNode = nullptr;
  other->usedBytes = other->capacityBytes = other->nodeCount = 0;
  if (rebuild) BuildIndex();
}

void CONTOUR::Clear() {
  DropIndex();
  FreeBuffer();
  usedBytes = 0;
  capacityBytes = 0;
  nodeCount = 0;
}

void CONTOUR::DropIndex() const {
  nodeIndex.Clear();
  indexValid = 0;
}

// Runs the edit only on a valid index. A half-done edit is discarded with the whole index, so
// callers need no rollback; exceptions of other types pass through.
template <typename Edit>
void CONTOUR::UpdateIndex(Edit edit) const {
  if (!indexValid) return;
  try {
    edit();
  } catch (const EngineException&) {
    DropIndex();
  }
}

// Returns 0 for enough room, for a first allocation and for failure alike, so callers must test
// error rather than the result.
int32_t CONTOUR::Reserve(uint32_t n) {
  if (uint64_t(uint32_t(usedBytes)) + n <= uint64_t(uint32_t(capacityBytes))) return 0;
  // Half the capacity at least: a glyph built one node at a time must not copy its buffer
  // once per step.
  int64_t newCapacity = int64_t{capacityBytes} + std::max<int64_t>({int64_t{n}, int64_t{growStep}, capacityBytes / 2});
  // The cached pointer would dangle once the block moves; GetNode can find the last node without
  // it.
  lastNode = nullptr;
  if (int64_t{usedBytes} + n > kMaxBytes) {
    error = kOutOfMemory;
    return 0;
  }
  // With capacity 400, step 40 and n 14 the growth is max(14, 40, 200), giving 600. The cap still
  // leaves room for n, since the test above has passed.
  newCapacity = std::min(newCapacity, kMaxBytes);
  if (!nodes) {
    nodes = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(newCapacity)));
    if (!nodes) {
      error = kOutOfMemory;
      return 0;
    }
    ownsNodes = 1;
    capacityBytes = static_cast<int32_t>(newCapacity);
    return 0;
  }
  // A failed resize keeps the old buffer: the nodes are not lost.
  void* block = std::realloc(nodes, static_cast<size_t>(newCapacity));
  if (!block) {
    error = kOutOfMemory;
    return 0;
  }
  nodes = static_cast<uint8_t*>(block);
  capacityBytes = static_cast<int32_t>(newCapacity);
  return 1;
}

int32_t CONTOUR::ReserveTotal(int32_t n) {
  return n > usedBytes ? Reserve(static_cast<uint32_t>(n - usedBytes)) : 0;
}

void CONTOUR::ReserveNodes(int32_t n) {
  if (n <= 0) return;
  UpdateIndex([&] { nodeIndex.ReserveTotal(n); });
  // 14 bytes is a one-master curve, the largest of the named kinds. With more masters this
  // overestimates slightly: 28 against 26 for two.
  ReserveTotal(static_cast<int32_t>(std::min<int64_t>(kMaxBytes, int64_t{n} * masters * 14)));
}

void CONTOUR::Shrink(int32_t roundUp) {
  if (usedBytes == 0 || nodeCount == 0 || !nodes) {
    FreeBuffer();
    nodeIndex.Clear();
    capacityBytes = usedBytes = nodeCount = 0;
    return;
  }
  int32_t newCapacity;
  if (roundUp) {
    // Slack of up to one step is kept, to avoid resizing for little gain. Beyond it the rounded
    // size is below the capacity: 100 used of 200 with step 40 shrinks to 120.
    if (capacityBytes - usedBytes <= growStep) return;
    newCapacity = RoundUpTo(usedBytes, growStep);
  } else {
    if (capacityBytes <= usedBytes) return;
    newCapacity = usedBytes;
  }
  lastNode = nullptr;
  // If the resize fails, the larger block stays in use with its old capacity.
  if (void* block = std::realloc(nodes, static_cast<size_t>(newCapacity))) {
    nodes = static_cast<uint8_t*>(block);
    capacityBytes = newCapacity;
  }
}

int32_t CONTOUR::SetGrowStep(int32_t n) {
  int32_t old = growStep;
  growStep = n;
  return old;
}

// Linear in i and without a range check; the caller makes sure that node i exists.
const uint8_t* CONTOUR::WalkTo(int32_t i) const {
  const uint8_t* p = nodes;
  for (int32_t k = 0; k < i; ++k) p = NODE::Next(p, masters);
  return p;
}

const uint8_t* CONTOUR::GetNode(int32_t i) const {
  if (i <= 0) return nodes;
  if (!nodes || i >= nodeCount) return nullptr;
  // Tried before the index, so reading back a node just appended does not cause an index build.
  if (i == nodeCount - 1 && lastNode) return lastNode;
  // A const read may write the mutable index here. If there is no memory for it, the walk gives
  // the same node.
  if (!indexValid) BuildIndex();
  if (!indexValid) return WalkTo(i);
  return nodes + 2 * static_cast<size_t>(nodeIndex.Data()[i]);
}

// Returns the node count even when the index could not be allocated, so success shows only in
// indexValid.
int32_t CONTOUR::BuildIndex() const {
  if (nodeCount <= 0 || !nodes) {
    DropIndex();
    return 0;
  }
  try {
    nodeIndex.ReserveTotal(nodeCount);
    // Either branch has to leave nodeCount entries, because the loop below writes that many
    // through a raw pointer.
    if (nodeIndex.Count() > nodeCount)
      nodeIndex.RemoveRange(nodeCount, nodeIndex.Count() - nodeCount, 0);
    else
      nodeIndex.At(nodeCount - 1);
    int32_t* entry = nodeIndex.Data();
    const uint8_t* p = nodes;
    // Node sizes are even, so halving loses nothing: a one-master move (6 bytes), a curve (14) and
    // a line start at 0, 6 and 20, stored as 0, 3 and 10.
    for (int32_t i = 0; i < nodeCount; ++i, p = NODE::Next(p, masters))
      entry[i] = static_cast<int32_t>((p - nodes) / 2);
    indexValid = 1;
  } catch (const EngineException&) {
    DropIndex();
  }
  return nodeCount;
}

int32_t CONTOUR::FindContourStart(int32_t i) const {
  if (nodeCount == 0) return 0;
  i = std::clamp(i, 0, nodeCount - 1);
  // Packed nodes cannot be walked backwards, so stepping back needs the index. Without it, one
  // forward walk remembers the latest move node up to i.
  if (indexValid) {
    for (int32_t k = i; k >= 0; --k)
      if (NODE::Kind(GetNode(k)) == NODE_MOVE) return k;
    return 0;
  }
  int32_t start = 0;
  const uint8_t* p = nodes;
  for (int32_t k = 0; k <= i; ++k, p = NODE::Next(p, masters))
    if (NODE::Kind(p) == NODE_MOVE) start = k;
  return start;
}

// Looks for the next move node after i and returns the node before it. With moves at 0 and 4 among
// 7 nodes, i = 2 gives 3 and i = 5 gives 6. An empty outline gives -1.
int32_t CONTOUR::FindContourEnd(int32_t i) const {
  int32_t last = nodeCount - 1;
  if (i < 0) i = 0;
  if (i >= last) return last;
  const uint8_t* p = GetNode(i + 1);
  for (int32_t k = i + 1; k <= last; ++k, p = NODE::Next(p, masters))
    if (NODE::Kind(p) == NODE_MOVE) return k - 1;
  return last;
}

uint8_t* CONTOUR::AppendNode(const uint8_t* node) {
  if (!node) return nullptr;
  int32_t size = NODE::Size(node, masters);
  // The node may be one of ours, and growing may move the buffer.
  ptrdiff_t inside = OffsetInside(node, nodes, capacityBytes);
  Reserve(static_cast<uint32_t>(size));
  // An error left by an earlier operation also stops here, before any byte is written.
  if (error) return nullptr;
  if (inside >= 0) node = nodes + inside;
  uint8_t* copy = nodes + usedBytes;
  std::memmove(copy, node, static_cast<size_t>(size));
  ++nodeCount;
  lastNode = copy;
  // Must run before usedBytes grows, since the old value is the new node's offset.
  UpdateIndex([&] {
    int32_t entry = usedBytes / 2;
    nodeIndex.Append(&entry, 1);
  });
  usedBytes += size;
  return copy;
}

uint8_t* CONTOUR::InsertNode(const uint8_t* node, int32_t index) {
  if (index < 0 || !node) return nullptr;
  if (index >= nodeCount) return AppendNode(node);
  int32_t size = NODE::Size(node, masters);
  ptrdiff_t inside = OffsetInside(node, nodes, capacityBytes);
  Reserve(static_cast<uint32_t>(size));
  if (error) return nullptr;
  uint8_t* target = GetNode(index);
  if (!target) return nullptr;
  ptrdiff_t at = target - nodes;
  std::memmove(target + size, target, static_cast<size_t>(usedBytes - at));
  // A source at or behind the insertion point has just moved with the tail: inserting a 14-byte
  // node from offset 20 at offset 6 reads it from 34.
  if (inside >= 0) node = nodes + inside + (inside >= at ? size : 0);
  std::memmove(target, node, static_cast<size_t>(size));
  usedBytes += size;
  ++nodeCount;
  if (lastNode) lastNode += size;
  // nodeCount already includes the new node, so the shifted range starts after it and runs to the
  // new last entry.
  UpdateIndex([&] {
    int32_t entry = static_cast<int32_t>(at / 2);
    nodeIndex.Insert(&entry, index, 1);
    nodeIndex.AddToRange(size / 2, index + 1, nodeCount - 1);
  });
  return target;
}

void CONTOUR::DeleteNode(int32_t index) {
  if (index < 0 || index >= nodeCount) return;
  uint8_t* target = GetNode(index);
  if (!target) return;
  // Read before the move, which overwrites this node's header.
  int32_t size = NODE::Size(target, masters);
  ptrdiff_t at = target - nodes;
  bool wasLast = index == nodeCount - 1;
  --nodeCount;
  std::memmove(target, target + size, static_cast<size_t>(usedBytes - at - size));
  if (wasLast)
    lastNode = nullptr;
  else if (lastNode)
    lastNode -= size;
  usedBytes -= size;
  if (nodeCount == 0) {
    FreeBuffer();
    usedBytes = capacityBytes = 0;
  } else if (capacityBytes - usedBytes > growStep) {
    int32_t newCapacity = RoundUpTo(usedBytes, growStep);
    if (void* block = std::realloc(nodes, static_cast<size_t>(newCapacity))) {
      nodes = static_cast<uint8_t*>(block);
      capacityBytes = newCapacity;
    }
    lastNode = nullptr;
  }
  // With the entry removed, the nodes that followed start at index itself, and each lies size / 2
  // units lower.
  UpdateIndex([&] {
    nodeIndex.RemoveRange(index, 1, 1);
    nodeIndex.AddToRange(-size / 2, index, nodeCount - 1);
  });
}

void CONTOUR::RemoveLastNode() {
  if (nodeCount <= 0 || !nodes) return;
  const uint8_t* last = lastNode ? lastNode : GetNode(nodeCount - 1);
  --nodeCount;
  // Only the count drops; the bytes stay in place and the buffer is not trimmed, so an append can
  // reuse the room.
  usedBytes -= NODE::Size(last, masters);
  lastNode = nullptr;
  UpdateIndex([&] { nodeIndex.RemoveRange(nodeCount, 1, 0); });
}

// The end comes from the last node's own size, since no node need follow it. The outputs are
// untouched when this returns false.
bool CONTOUR::RunBytes(int32_t first, int32_t last, int32_t* begin, int32_t* end) const {
  if (first < 0 || last < first || last >= nodeCount) return false;
  const uint8_t* a = GetNode(first);
  const uint8_t* b = GetNode(last);
  if (!a || !b) return false;
  *begin = static_cast<int32_t>(a - nodes);
  *end = static_cast<int32_t>(b - nodes) + NODE::Size(b, masters);
  return true;
}

void CONTOUR::AppendNodes(const CONTOUR* source, int32_t first, int32_t n) {
  if (n <= 0 || !source) return;
  if (source->masters != masters) {
    error = kMasterMismatch;
    return;
  }
  if (error) return;
  CopyRun(source, first, n, nodeCount);
}

void CONTOUR::InsertNodes(const CONTOUR* source, int32_t index, int32_t first, int32_t n) {
  if (n <= 0 || !source) return;
  if (source->masters != masters) {
    error = kMasterMismatch;
    return;
  }
  if (nodeCount == 0 || index >= nodeCount) {
    AppendNodes(source, first, n);
    return;
  }
  if (error) return;
  // A negative index inserts at the front here, whereas InsertNode refuses it.
  CopyRun(source, first, n, std::max(index, 0));
}

void CONTOUR::CopyRun(const CONTOUR* source, int32_t first, int32_t n, int32_t index) {
  lastNode = nullptr;
  // The sum is 64-bit so a huge n cannot overflow: 5 source nodes, first 3 and n 10 give last 4. A
  // first past the end makes last smaller than first, which RunBytes rejects.
  auto last = static_cast<int32_t>(std::min<int64_t>(source->nodeCount, int64_t{first} + n) - 1);
  int32_t begin, end;
  if (!source->RunBytes(first, last, &begin, &end)) {
    error = kMissingNodes;
    return;
  }
  // A run of this outline's own nodes is copied out first: the buffer moves under it.
  std::vector<uint8_t> scratch;
  const uint8_t* run = source->nodes + begin;
  if (source == this) {
    scratch.assign(run, run + (end - begin));
    run = scratch.data();
  }
  int32_t bytes = end - begin;
  Reserve(static_cast<uint32_t>(bytes));
  if (error) return;
  // Taken after Reserve, which may have moved the buffer, and before nodeCount changes, so index
  // still refers to the old order.
  ptrdiff_t at = index < nodeCount ? GetNode(index) - nodes : usedBytes;
  std::memmove(nodes + at + bytes, nodes + at, static_cast<size_t>(usedBytes - at));
  std::memcpy(nodes + at, run, static_cast<size_t>(bytes));
  usedBytes += bytes;
  nodeCount += last - first + 1;
  // The old entries are stale from the move on, so the index is rebuilt whole instead of patched
  // for each node.
  if (indexValid) BuildIndex();
}

void CONTOUR::DeleteNodes(int32_t index, int32_t n) {
  if (!nodes || n <= 0) return;
  if (n == 1) {
    DeleteNode(index);
    return;
  }
  lastNode = nullptr;
  auto last = static_cast<int32_t>(std::min<int64_t>(nodeCount, int64_t{index} + n) - 1);
  int32_t begin, end;
  // A range that starts outside the outline records an error, while the single-node path ignores a
  // bad index silently.
  if (!RunBytes(index, last, &begin, &end)) {
    error = kMissingNodes;
    return;
  }
  if (error) return;
  std::memmove(nodes + begin, nodes + end, static_cast<size_t>(usedBytes - end));
  nodeCount -= last - index + 1;
  usedBytes -= end - begin;
  // Needs the updated counts: when no nodes remain it frees the buffer, and BuildIndex then drops
  // the index.
  Shrink(1);
  if (indexValid) BuildIndex();
}
