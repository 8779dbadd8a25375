// The engine's outline: every node of every contour, for one or more masters, packed one
// after another in a single growable byte buffer.
//
// A node is a 16-bit little-endian header (low byte: the kind, whose low four bits are the
// point count; high byte: flags) followed by its points: point j of master m is the int16
// pair (x, y) at byte 2 + 4 (j * masters + m). Contours start at a move node and are closed
// implicitly back to it. A node-offset index and a cached last node make node access
// constant-time; every edit keeps them valid.
#pragma once

#include "engine/core/engine_limits.h"
#include "engine/core/grow_array.h"
#include "engine/outline/point_transforms.h"
#include "engine/core/points.h"
#include "engine/core/rects.h"

#include <bit>
#include <cstdint>
#include <cstring>

static_assert(std::endian::native == std::endian::little,
              "node buffers are little-endian and read with native 16-bit loads");

class CODEDBUFFER;
class CONTOUR_ITERATOR;
struct MASTERVIEW;
struct MASTERWEIGHTS;
struct QBEZIER;
struct SEGMENT;

// Node kinds (the header's low byte).
inline constexpr uint8_t NODE_MOVE = 0x11;
inline constexpr uint8_t NODE_LINE = 0x01;
inline constexpr uint8_t NODE_CURVE = 0x23;  // points: end, first control, second control
inline constexpr uint8_t NODE_OFFCURVE = 0x41;
inline constexpr uint8_t NODE_OFFCURVE_START = 0x51;

// Header flag bits.
inline constexpr uint16_t NODE_SELECTED = 0x0400;
inline constexpr uint16_t NODE_SMOOTH = 0x1000;
inline constexpr uint16_t NODE_SMOOTH_AXIS = 0x2000;  // only with NODE_SMOOTH
inline constexpr uint16_t NODE_SMOOTH_AUX = 0x4000;
inline constexpr uint16_t NODE_OPEN = 0x8000;  // on a move node: the contour is open

// One node outside a buffer, with room for three points of every master, and the
// operations on a packed node wherever it lies.
struct NODE {
  static constexpr int32_t kMaxBytes = 2 + 4 * 3 * kMasterCapacity;

  uint8_t bytes[kMaxBytes];

  // A line header with the first three single-master points zero.
  void Init();
  // The header, then count * masters points (none when points is null).
  void Set(int32_t masters, uint16_t header, const PACKEDPOINT* points);
  uint8_t* Data() { return bytes; }
  const uint8_t* Data() const { return bytes; }

  static uint16_t Header(const uint8_t* node) {
    uint16_t h;
    std::memcpy(&h, node, 2);
    return h;
  }
  static void SetHeader(uint8_t* node, uint16_t header) { std::memcpy(node, &header, 2); }
  static uint8_t Kind(const uint8_t* node) { return node[0]; }
  static int32_t PointCount(const uint8_t* node) { return node[0] & 15; }
  static int32_t SizeOf(uint8_t kind, int32_t masters) { return 2 + 4 * (kind & 15) * masters; }
  static int32_t Size(const uint8_t* node, int32_t masters) { return SizeOf(node[0], masters); }
  static const uint8_t* Next(const uint8_t* node, int32_t masters) { return node + Size(node, masters); }
  static uint8_t* Next(uint8_t* node, int32_t masters) { return node + Size(node, masters); }
  // A loaded node may carry fewer points than its kind asks of a query: the missing ones are
  // the origin and take no writes, never touching the bytes of the next node.
  static PACKEDPOINT Point(const uint8_t* node, int32_t masters, int32_t j, int32_t m) {
    if (j >= PointCount(node)) return PACKEDPOINT{};
    PACKEDPOINT p;
    std::memcpy(&p, node + 2 + 4 * (j * masters + m), 4);
    return p;
  }
  static void SetPoint(uint8_t* node, int32_t masters, int32_t j, int32_t m, PACKEDPOINT p) {
    if (j >= PointCount(node)) return;
    std::memcpy(node + 2 + 4 * (j * masters + m), &p, 4);
  }
  // Copies a packed node into this record.
  void CopyFrom(const uint8_t* node, int32_t masters) {
    size_t n = static_cast<size_t>(Size(node, masters));
    std::memcpy(bytes, node, n < sizeof bytes ? n : sizeof bytes);
  }

  static bool IsSelected(const uint8_t* node) { return Header(node) & NODE_SELECTED; }
  static void Select(uint8_t* node) { node[1] |= NODE_SELECTED >> 8; }
  static void Deselect(uint8_t* node) { node[1] &= static_cast<uint8_t>(~(NODE_SELECTED >> 8)); }
  static void InvertSelection(uint8_t* node) { node[1] ^= NODE_SELECTED >> 8; }

  // Point 0 is the same in every master of both nodes; false for null.
  static bool SamePosition(const uint8_t* node, const uint8_t* other, int32_t masters);
  // Copies master m's points over every other master.
  static void SpreadMaster(uint8_t* node, int32_t masters, int32_t m);
  // Stores p as point 0 of every master.
  static void SetNodePointAllMasters(uint8_t* node, int32_t masters, PACKEDPOINT p);
  // The node for twice the masters: master m's points also stand for master masters + m.
  // out holds SizeOf(kind, 2 * masters) bytes.
  static void DuplicateMasters(const uint8_t* node, int32_t masters, uint8_t* out);
  // Master m's points (every master for -1) moved with 16-bit wrap, or scaled with rounding.
  static void OffsetMaster(uint8_t* node, int32_t masters, int32_t m, PACKEDPOINT offset);
  static void ScaleMaster(uint8_t* node, int32_t masters, int32_t m, double factor);
  static void ScaleMasterXY(uint8_t* node, int32_t masters, int32_t m, double fx, double fy);
  static bool IsOffCurve(const uint8_t* node) { return node[0] == NODE_OFFCURVE || node[0] == NODE_OFFCURVE_START; }
};

// Writes the node's points of one master (or, for master -1, blended by the weights) as
// packed pairs and returns the point count; 0 for a master out of range, a blend without
// weights or a node without points. The output's first `masters` pairs are cleared first,
// so it needs room for max(masters, 3) pairs.
int32_t GetNodePoints(const uint8_t* node, PACKEDPOINT* out, int32_t masters, int32_t master,
                      const MASTERWEIGHTS* weights);

class CONTOUR {
public:
  // Error codes left in the error field.
  static constexpr int32_t kMissingNodes = 2;
  static constexpr int32_t kOutOfMemory = 3;
  static constexpr int32_t kMasterMismatch = 4;

  // masters: 1 .. kMasterCapacity.
  explicit CONTOUR(int32_t masters);
  virtual ~CONTOUR();
  CONTOUR(const CONTOUR&) = delete;
  CONTOUR& operator=(const CONTOUR&) = delete;

  // An empty, owning outline of the given masters; any earlier content is freed.
  void Init(int32_t masters);
  // Nothing for null, else Assign.
  virtual void Copy(const CONTOUR* other);
  // A copy of the other's nodes and master count; the growth step stays. Left empty, with
  // error 3, when memory runs out.
  void Assign(const CONTOUR& other);
  // Takes over the other's buffer, counts and masters; the other keeps nothing. Null clears.
  void Adopt(CONTOUR* other);
  // Empties the outline; masters, ownership, growth step and error stay.
  void Clear();
  void DropIndex() const;

  int32_t Masters() const { return masters; }
  int32_t NodeCount() const { return nodeCount; }
  int32_t Error() const { return error; }
  int32_t UsedBytes() const { return usedBytes; }
  int32_t CapacityBytes() const { return capacityBytes; }
  int32_t GrowStep() const { return growStep; }
  bool IndexValid() const { return indexValid; }
  bool OwnsNodes() const { return ownsNodes; }
  const uint8_t* Nodes() const { return nodes; }
  // The index entry of node i: its offset in 2-byte units (valid index only).
  int32_t IndexEntry(int32_t i) const { return nodeIndex.Data()[i]; }
  const uint8_t* CachedLastNode() const { return lastNode; }

  // Room for n more bytes; 1 when an existing buffer moved (node addresses are then stale).
  int32_t Reserve(uint32_t n);
  int32_t ReserveTotal(int32_t n);
  void ReserveNodes(int32_t n);
  // Trims the buffer to the used bytes (rounded up to the growth step with roundUp);
  // an outline without nodes frees it.
  void Shrink(int32_t roundUp);
  int32_t SetGrowStep(int32_t n);

  // Node i; node 0 is the buffer start, also when the outline is empty; a negative index
  // gives node 0; null past the end.
  const uint8_t* GetNode(int32_t i) const;
  uint8_t* GetNode(int32_t i) { return const_cast<uint8_t*>(static_cast<const CONTOUR*>(this)->GetNode(i)); }
  // Builds the node-offset index (a cache, so it may be built on a const outline); returns
  // the node count.
  int32_t BuildIndex() const;
  int32_t FindContourStart(int32_t i) const;
  int32_t FindContourEnd(int32_t i) const;

  // Append or insert a copy of a packed node; null on error. Inserting at or past the end
  // appends.
  uint8_t* AppendNode(const uint8_t* node);
  uint8_t* InsertNode(const uint8_t* node, int32_t index);
  void DeleteNode(int32_t index);
  void RemoveLastNode();
  // Runs of another outline's nodes (of the same masters); a run reaching past the source's
  // end takes the nodes that exist.
  void AppendNodes(const CONTOUR* source, int32_t first, int32_t n);
  void InsertNodes(const CONTOUR* source, int32_t index, int32_t first, int32_t n);
  void DeleteNodes(int32_t index, int32_t n);

  // The number-coded node section.
  void SaveNodes(CODEDBUFFER& buffer) const;
  // Replaces the outline by a node section; false, leaving the outline empty, when the section
  // is malformed (masters out of range, unknown node codes, counts or sizes that disagree).
  bool LoadNodes(CODEDBUFFER& buffer);
  void NormalizeLoadedFlags();
  int32_t SaveSelection(CODEDBUFFER& buffer) const;
  int32_t LoadSelection(CODEDBUFFER& buffer);
  // The nodes' 0x400 marks, one bit per node and 32 nodes per number: the selection form.
  int32_t SaveNodeMarks(CODEDBUFFER& buffer) const { return SaveSelection(buffer); }
  int32_t LoadNodeMarks(CODEDBUFFER& buffer) { return LoadSelection(buffer); }

  // Turns the direction of every contour (contour_reverse.cpp): contours come in reverse
  // order, each starting at its old last point; curve controls change places; flags stay
  // with their points. With a map (nodeCount entries), entry k receives the new index of the
  // node carrying old node k's point.
  void Reverse(int32_t* map);

  // Smoothness bits (contour_flags.cpp) from one master's points: 0x1000 where the tangent
  // runs on through a node, with 0x2000 where it runs on horizontally or vertically between
  // two curves; 0x4000 is cleared with them. A master out of range does nothing.
  void RecomputeSmoothFlags(int32_t master);
  // The same for node i alone (never 0x2000); 1 when its bits changed.
  int32_t UpdateSmoothFlag(int32_t master, int32_t i);
  // RecomputeSmoothFlags for the master pointed at, master 0 for null.
  void RecomputeFlags(const int32_t* master);

  // Walks one master's segments into a receiver; see contour_iterate.cpp.
  int32_t Iterate(CONTOUR_ITERATOR* receiver, int32_t master, int32_t start, int32_t flags) const;

  // Selection, queries, bounds, point moves and master copies; see contour_masters.cpp.
  // A master of -1 means every master and a last index of -1 the last node, unless stated.
  // A one-master empty outline, then a copy of other when given.
  explicit CONTOUR(const CONTOUR* other);
  // A one-master outline of the source's nodes with the points of one master, or (-1) blended.
  CONTOUR(const CONTOUR& source, int32_t master, const MASTERWEIGHTS* weights);
  void SelectAll();
  void DeselectAll();
  void InvertSelection();
  bool HasSelection() const;
  bool HasUnselected() const;
  // The out index receives the last selected node; untouched when none is.
  int32_t CountSelected(int32_t* lastIndex = nullptr) const;
  bool ContourHasSelection(int32_t i) const;
  int32_t CountContours() const;
  // Nodes other than moves, plus each contour's implied closing segment.
  int32_t CountSegments() const;
  bool HasCurves() const;
  // The hinting interpreter's name for the same test: 1 when a node is cubic.
  int32_t HasCubicNodes() const { return HasCurves() ? 1 : 0; }
  bool HasOffCurve() const;
  bool HasOpenContours() const;
  // The header of the last node of node i's contour when it ends on the contour's first
  // point, else 0; a given node stands for node i.
  uint16_t ClosingNodeHeader(int32_t master, int32_t i, const uint8_t* node) const;
  bool InDifferentContours(int32_t i, int32_t j) const;
  // The box of one master's points, control points included; a master outside
  // 0..masters - 1 (the blend, -1, among them) is refused with the empty box and 0.
  int32_t GetBounds(BOUNDS* out, int32_t master) const;
  void OffsetNodes(int32_t master, PACKEDPOINT offset, int32_t first, int32_t last);
  void ScaleNodes(int32_t master, double factor, int32_t first, int32_t last);
  void ScaleNodesXY(int32_t master, double fx, double fy, int32_t first, int32_t last);
  // One record of 16 points per node, for the master or (-1) the blend.
  void GetMasterPointList(int32_t master, const MASTERWEIGHTS* weights, GROWARRAY<PACKEDPOINT>& out) const;
  // A copy of the source (same masters), or its master spread over all of this outline's.
  void CopyMaster(const CONTOUR& source, int32_t master);
  void SpreadMaster(int32_t m);
  // New master j takes old master map[j]; a map naming a master that does not exist does
  // nothing.
  void ReorderMasters(const int32_t* map);
  bool SameStructure(const CONTOUR& other) const;
  bool EqualPoints(const CONTOUR* other, int32_t thisMaster, int32_t otherMaster) const;
  // Contour n's move node; 0 for contour 0, -1 past the last contour.
  int32_t ContourStartIndex(int32_t n) const;
  int32_t ContourNumber(int32_t i) const;
  int32_t LastOnCurveIndex(int32_t i) const;
  // Same kinds and, per master, the same shape up to a translation (within one unit).
  bool Equals(const CONTOUR* other) const;
  bool IsClockwise(int32_t node, int32_t master) const;

  // Whether two outlines can stand for one glyph in two masters (contour_compat.cpp):
  // flags 0 compares the contour counts; 1 the nodes' kinds one by one (off-curve points
  // never pass); 3 adds the segments' lengths, bulges and turns and the nodes' places in
  // their contours, master by master. Null is never compatible; two empty outlines are.
  int32_t IsCompatible(const CONTOUR* other, int32_t flags) const;

  // Clean-up passes (contour_cleanup.cpp). A curve is degenerate when in every master its
  // controls sit on its ends.
  // Removes lines, and straight curves, that return to their contour's first point.
  int32_t RemoveClosingNodes();
  // Node i, a degenerate curve, becomes a line node keeping its selection; 1 when it did.
  int32_t CurveToLine(int32_t i);
  // Every degenerate curve becomes a plain line node.
  void CurvesToLines();
  // Drops each contour's last node when it is a line onto the contour's first point (master 0).
  void DropClosingLines();
  // Removes the contours whose box in the master is narrower and lower than size.
  int32_t RemoveSmallContours(int32_t master, int32_t size);
  // Adds a closing line to every contour that does not end on its first point.
  int32_t CloseContours();
  // A new outline (the caller's) of copies of the contours marked open.
  CONTOUR* ExtractOpenContours() const;

  // Segment lists (segment_list.cpp): one entry per segment, contour by contour, closing
  // segments included; returns the number appended.
  int32_t ToSegmentList(GROWARRAY<SEGMENT>& list) const;
  // A new outline (the caller's) of the entries with the key; touching entries form one
  // contour, which is closed when it returns to its start.
  static CONTOUR* FromSegmentList(int32_t masters, const GROWARRAY<SEGMENT>& list, int32_t key);

  // Neighbours inside a contour: the node before a move node is its contour's last node, the
  // node after a contour's last node is its move node.
  int32_t PreviousInContour(int32_t i) const;
  int32_t NextInContour(int32_t i) const;

  // Editing-view operations (glyph_view.cpp). Those that take a view grow its dirty box by
  // every node they touch, mapped as the view shows it.
  // t other than 1.0 (a point on the segment ending at i): i and the node before it are both
  // selected; t = 1.0: i's own bit, or with wholeSegment both i and i - 1.
  int32_t IsSegmentSelected(int32_t i, int32_t wholeSegment, double t) const;
  int32_t ContourFullySelected(int32_t i) const;
  void ToggleContourSelection(MASTERVIEW& view, int32_t i);
  void DeselectContour(MASTERVIEW& view, int32_t i);
  // 1 when a node's mapped point lies in the rectangle (edges included) or, unless keep, a
  // node was selected before. Unless keep every node is deselected first; those inside have
  // their selection inverted. testOnly changes nothing.
  int32_t SelectInRect(MASTERVIEW& view, const BOUNDS& rect, int32_t keep, int32_t testOnly);
  void GetSelectedNodesBox(MASTERVIEW& view) const;
  // Removes every contour that holds a selected node; 1 when one went.
  int32_t DeleteSelectedContours();
  // The curve ending at i gets balanced handles in the view's master; 1 when it changed.
  int32_t AdjustCurveHandles(MASTERVIEW& view, int32_t i);
  // The quadratic whose control is the off-curve node i, in outline units: its ends are the
  // neighbours, or the midpoints with neighbouring off-curve points. 0 unless i is an
  // off-curve node (not node 0) followed by a node that is not a cubic.
  int32_t GetQuadSegment(QBEZIER* out, int32_t i, int32_t master, const MASTERWEIGHTS* weights = nullptr) const;
  // The last off-curve node of the run that starts at i; i for other kinds.
  int32_t FindOffCurveRunEnd(int32_t i) const;
  // The point at t on the segment that ends at node i (part 3: as a straight line), or with
  // t = 1.0 the node's point number part; the unit normal there when asked.
  void EvaluateSegment(PACKEDPOINT* out, const MASTERVIEW& view, int32_t i, int32_t part, double t,
                       DPOINT* normal) const;

  // The contour whose screen polygon passes nearest to the screen point; -1 when the outline
  // is empty or none comes near (polygonize.cpp).
  int32_t FindNearestContour(const MASTERVIEW& view, PACKEDPOINT point) const;

  // Aligns the handles of a smooth node in the view's master (node_smooth.cpp): 1 when the
  // node's situation was handled, changed or not; 0 when none applies.
  int32_t SmoothNode(MASTERVIEW& view, int32_t node, int32_t horizontalVertical);

  // Selection edits in the view's master (selection_edits.cpp); a blend view does nothing.
  // option bit 0: the handles of a moved node move only when the node is smooth. Returns
  // the number of nodes walked.
  int32_t MoveSelection(MASTERVIEW& view, PACKEDPOINT offset, int32_t options);
  // The transform on every selected node (or every node) with its handles; the centre is
  // given doubled.
  int32_t TransformSelection(MASTERVIEW& view, POINTTRANSFORM transform, const DPOINT& parameters,
                             PACKEDPOINT centre, int32_t allNodes);
  int32_t MirrorSelection(MASTERVIEW& view, const DPOINT& direction, PACKEDPOINT centre, int32_t allNodes);
  int32_t SlantSelection(MASTERVIEW& view, const DPOINT& factors, PACKEDPOINT centre, int32_t allNodes);
  int32_t RotateSelection(MASTERVIEW& view, const DPOINT& sineCosine, PACKEDPOINT centre, int32_t allNodes);
  int32_t ScaleSelection(MASTERVIEW& view, const DPOINT& factors, PACKEDPOINT centre, int32_t allNodes);
  // The offset is not doubled.
  int32_t OffsetSelection(MASTERVIEW& view, PACKEDPOINT offset, int32_t allNodes);
  // Toggles 0x1000 (0x2000 with horizontalVertical) where the node can be smooth; returns 1.
  int32_t ToggleSmooth(MASTERVIEW& view, int32_t node, int32_t horizontalVertical);
  // Puts the node's handles onto it: which bit 0 the one before, bit 1 the one after; all
  // masters for a blend view. 1 when a handle moved.
  int32_t RetractHandles(MASTERVIEW& view, int32_t node, int32_t which, int32_t clearSmooth);
  // Closes the marked contour holding node when its last cubic ends within the snap
  // distance of its start; 0 when the contour was not marked.
  int32_t CloseNearContour(int32_t node);

  // Interpolation of untouched points (point_transforms.cpp). Every point of nodes first to
  // last becomes InterpolatePoint of old's point with old's nodes a and b as anchors.
  void InterpolateRange(int32_t first, int32_t last, const CONTOUR& old, int32_t a, int32_t b, int32_t master);
  // The records' nodes go to their new positions (their controls with them) and the other
  // nodes of one master follow: old's points moved with a lone record's node, or between
  // the moved nodes of their contour in proportion. Records are sorted in place.
  void InterpolateUntouched(MOVEDNODE* records, int32_t count, int32_t master, const CONTOUR& old);

  // The outline becomes the union of its master's shape and the other's (the same points in
  // every master), with its smoothness bits recomputed; unchanged, with 0, when the union
  // fails.
  int32_t UniteWith(const CONTOUR* other, int32_t master);

protected:
  // Called before the selection edits move nodes: a glyph drops what its points made.
  virtual void OnNodesMoving() {}

  // Lets a derived outline record a failure the way the edits do.
  void SetError(int32_t code) { error = code; }

  int32_t masters = 1;
  int32_t nodeCount = 0;
  int32_t error = 0;
  uint8_t* nodes = nullptr;
  mutable int32_t indexValid = 0;
  int32_t ownsNodes = 1;
  int32_t capacityBytes = 0;
  int32_t usedBytes = 0;
  int32_t growStep = 40;
  uint8_t* lastNode = nullptr;
  // Entry i: node i's offset from the buffer start in 2-byte units. 32-bit entries reach
  // every node of a buffer up to the 2^31 byte limit.
  mutable GROWARRAY<int32_t> nodeIndex;

private:
  void FreeBuffer();
  // Point 0 of the first node that has one, in master m; the origin when none has.
  PACKEDPOINT FirstPoint(int32_t m) const;
  // Walks from the buffer start to node i.
  const uint8_t* WalkTo(int32_t i) const;
  // Index upkeep that cannot get memory drops the index; GetNode then walks.
  template <typename Edit>
  void UpdateIndex(Edit edit) const;
  // Copies up to n of the source's nodes from first on before node index (or after the last).
  void CopyRun(const CONTOUR* source, int32_t first, int32_t n, int32_t index);
  // Byte range [begin, end) of nodes first..last of this outline.
  bool RunBytes(int32_t first, int32_t last, int32_t* begin, int32_t* end) const;
};
