// The engine's outline glyph: a CONTOUR that also carries the glyph's name, Unicode values,
// per-master metrics, hints, guides, components, named points, the bitmap it was traced from,
// a second outline layer, kerning pairs and editor-side state. Everything that travels to the
// outline editor or into a KGX file as a glyph is a GLYPH.
//
// Per-master values of a one-master glyph live in the glyph's inline fields; a glyph of more
// masters keeps them in zero-filled heap arrays.
#pragma once

#include "engine/outline/contour.h"
#include "engine/core/engine_limits.h"
#include "engine/glyph/glyph_guides.h"
#include "engine/glyph/glyph_hints.h"
#include "engine/core/grow_array.h"
#include "engine/image/image.h"
#include "engine/image/image_pieces.h"
#include "engine/outline/master_weights.h"
#include "engine/glyph/named_points.h"
#include "engine/core/placement.h"
#include "engine/core/rects.h"

#include <cstdint>
#include <memory>
#include <vector>

class CODEDBUFFER;
class GLYPH;
struct AUTOHINTPARAMS;
struct ILINE;
struct MASTERVIEW;

// A font's glyphs by index; an entry may be null.
using GLYPHARRAY = GROWARRAY<GLYPH*>;

// A reference from a composite glyph to another glyph of the font, placed per master.
struct COMPONENTMASTER {
  int16_t dx;
  int16_t dy;
  double xScale;
  double yScale;
};

struct COMPONENT {
  int32_t glyphIndex;  // -1: none
  COMPONENTMASTER perMaster[kMasterCapacity];

  // Index -1, offsets 0, scales 1.0.
  COMPONENT();
  // Masters n .. 2n - 1 take the offsets and scales of masters 0 .. n - 1.
  void DuplicateMasters(int32_t n) {
    if (n < 1 || 2 * n > kMasterCapacity) return;
    for (int32_t m = 0; m < n; ++m) perMaster[n + m] = perMaster[m];
  }
  // A new glyph (the caller's): a copy of the referenced glyph with its nodes and stems placed
  // and scaled per master; null when the index is outside the array.
  GLYPH* BuildGlyph(const GLYPHARRAY* glyphs) const;
  // Index, then per master dx, dy and the two scales as IEEE doubles, least significant byte
  // first.
  void Save(int32_t masters, CODEDBUFFER& buffer) const;
  void Load(int32_t masters, CODEDBUFFER& buffer);
};

using COMPONENTARRAY = GROWARRAY<COMPONENT>;

struct TTSOURCEPOINT {
  uint8_t onCurve;
  int16_t x;
  int16_t y;

  bool operator==(const TTSOURCEPOINT& o) const { return onCurve == o.onCurve && x == o.x && y == o.y; }
};

// The TrueType data a glyph was imported with. The arrays' sizes are the stored counts.
struct TTSOURCE {
  uint16_t advance = 0;
  int16_t sideBearing = 0;
  uint16_t vAdvance = 0;
  int16_t vSideBearing = 0;
  uint8_t flag = 1;
  BOUNDS box = {BOUNDS::kEmptyMin, BOUNDS::kEmptyMin, BOUNDS::kEmptyMax, BOUNDS::kEmptyMax};
  std::vector<uint16_t> endPoints;    // at most 32767
  std::vector<TTSOURCEPOINT> points;        // at most 32767
  std::vector<uint8_t> instructions;  // at most 32767
  std::vector<uint8_t> extra;         // at most 255

  int32_t contourCount() const { return static_cast<int32_t>(endPoints.size()); }
  int32_t pointCount() const { return static_cast<int32_t>(points.size()); }
  int32_t instructionLength() const { return static_cast<int32_t>(instructions.size()); }
  int32_t extraLength() const { return static_cast<int32_t>(extra.size()); }

  // Empties the end points, the points and the instructions and frees their storage.
  void ClearLists();
  // ClearLists and the extra bytes.
  void FreeArrays();
  void Save(CODEDBUFFER& buffer) const;
  // False when a sub-section needs more bytes than remain or a count does not fit its field.
  bool Load(CODEDBUFFER& buffer);
};

// The editor's running node drag; its behaviour lies with the drag handlers.
struct DRAGCONTEXT {
  GLYPH* glyph = nullptr;
  uint8_t* node = nullptr;  // not owned: a node of the glyph's outline
  int32_t pointIndex = 0;
  int32_t nodeIndex = -1;
  int32_t prevIndex = -1;
  int32_t nextIndex = -1;
  int32_t masters = 1;
  int32_t master = 0;
  int16_t options = 0;
  int32_t mode = 0;
  int32_t lineGrab = 0;
  int32_t handleOffset = 0;
  int32_t curveGrab = 0;
  int32_t snapTolerance = 0;
  int32_t follow1 = -1, follow2 = -1, follow3 = -1, follow4 = -1;
  int32_t grabKind = -1;
  double lineFactor = 0;
  double curveFactors[6] = {};
  double determinant = 0;
  PACKEDPOINT origA = {0, 0}, origB = {0, 0};
  PACKEDPOINT grabPoint = {0, 0};
  PACKEDPOINT origC = {0, 0}, origD = {0, 0};
  DPOINT tangent1 = {0, 0}, tangent2 = {0, 0};
  double length1 = 0, length2 = 0;
  // The screen mapping of the view the drag was prepared in; the repaint area uses it.
  PLACEMENT placement;

  // Zeroes the stored tangents and lengths.
  void ClearTail();
  // Moves the outline to the mouse position by the handler of the mode, growing area by
  // the nodes involved before and after; result receives the point the drag reached.
  void Dispatch(int32_t* result, BOUNDS* area, PACKEDPOINT point);
};

// Kerning "no value".
inline constexpr int32_t kNoKerning = 22222;
// layerMetrics x meaning unset.
inline constexpr int16_t kUnsetLayerAdvance = -32000;
// Flag bits kept up to date by UpdateHintFlags.
inline constexpr uint32_t kGlyphHintError = 0x10000000;
inline constexpr uint32_t kGlyphHasReplacements = 0x20000000;
inline constexpr uint32_t kGlyphInitialFlags = 0xC0000004;
inline constexpr int32_t kMaxUnicodes = 64;

// The font-wide vertical extent a glyph view may be sized by (font units, y up).
struct VIEWMETRICS {
  int32_t ascender = 0;
  int32_t descender = 0;
};

class GLYPH : public CONTOUR {
public:
  explicit GLYPH(int32_t masters = 1);
  // A deep copy of the source (an empty one-master glyph for null).
  explicit GLYPH(const GLYPH* source);
  // A one-master glyph holding one master of the source, or for -1 the blend by the weights.
  GLYPH(const GLYPH* source, int32_t master, const MASTERWEIGHTS* weights);
  ~GLYPH() override;
  GLYPH(const GLYPH&) = delete;
  GLYPH& operator=(const GLYPH&) = delete;

  // Sets the glyph fields of an empty glyph for a master count; frees nothing and leaves the
  // node buffer alone.
  void Init(int32_t masters);
  // Frees everything the glyph owns and leaves an empty one-master glyph; the bitmap, the
  // image pieces and intList stay.
  void Clear();

  // Copies the x advances when the master counts agree, and the other's extra TrueType bytes.
  virtual void CopyAdvancesAndExtraBytes(const GLYPH* other);
  // Makes this glyph a deep copy of the source, its master count included.
  virtual void CopyFrom(const GLYPH* source);
  // Copies the parts chosen by the bits of a source of the same master count (glyph_copy_parts
  // .cpp): 0x0001 nodes and components (0x2000: dropping only the TrueType data first), 0x0400
  // the second layer, 0x0040 guides, 0x0080 the triple list, 0x0200 the bitmap, 0x0100 the
  // image pieces, 0x0800 a component of componentGlyph, 0x8000 the tag, 0x0008 the advances;
  // 0x0002 and 0x0004 line the left and right side bearings up with the source's, measured
  // along the bars at the given heights with 0x1000.
  virtual void CopyParts(const GLYPH* source, int32_t parts, int32_t componentGlyph, GLYPHARRAY* targetGlyphs,
                         GLYPHARRAY* sourceGlyphs, int32_t sourceBarY, int32_t targetBarY);
  // The leftmost and rightmost x where the master's outline (components decomposed) crosses
  // y = barY; 0, with both untouched, when it does not.
  int32_t MeasureBarExtent(int32_t master, int32_t barY, int32_t* left, int32_t* right,
                           const GLYPHARRAY* glyphs) const;

  // Names up to 15 characters live inline, longer ones on the heap; null removes the name.
  int32_t SetName(const char* name, bool check);
  const char* Name() const { return name; }

  // The Unicode values: one inline value (0 = none) or a list of up to 64 (which may hold 0).
  int32_t UnicodeCount() const { return unicodeList ? unicodeValue : (unicodeValue ? 1 : 0); }
  // Value i, 0xFFFF when there is none.
  int32_t GetUnicode(int32_t i) const;
  int32_t FindUnicode(int32_t code) const;
  // 0 for 0xFFFFFFFF, a value already present, a full list or no memory.
  int32_t AddUnicode(uint32_t code);
  int32_t SetUnicodeAt(int32_t code, int32_t i);
  int32_t RemoveUnicode(int32_t i);
  void ClearUnicodes();
  void CopyUnicodes(const GLYPH* other);
  void AssignUnicodesFromName();
  // Whether the values agree with the name table: private-use values 0xE000..0xEFFF are not
  // checked, every other value must be one of the name's codes.
  void CheckUnicodes();

  // Hint flags and derived data.
  // Clears both hint bits; 0 without hints; otherwise sets the error bit and returns the
  // validation error, or sets the replacement bit when there are groups and returns 2.
  int32_t UpdateHintFlags();
  // 1 when stems of one group overlap in some master.
  int32_t ValidateHints() const;
  // Rebuilds the replacement list from the outline (empty when every stem fits one group).
  void BuildHintReplacement();
  // Drops the TrueType source data; nothing while the second layer is swapped in (the
  // record is lent then).
  void ClearData();
  // ClearData and, unless the layer is swapped in, the hinting commands.
  void Reset();
  // Reset, the editor state and the replacement list, then the hint flags; nothing while the
  // second layer is swapped in.
  void InvalidateDerived();
  void ResetEditState();
  // Frees the cached rendering and empties its box.
  void ResetBounds();
  // The hint record's edit bracket around node edits; nothing without hints or while the
  // layer is swapped in. Brackets nest.
  void BeginHintEdit() {
    if (hints) hints->BeginEdit(this);
  }
  void EndHintEdit() {
    if (hints) hints->EndEdit(this);
  }
  // Rebuilds the replacement list and sets the hint flags.
  void RepairHints();
  // InvalidateDerived, then the smoothness flags of master 0. Returns 0.
  int32_t RefreshAfterEdit(int32_t, int32_t);
  // Stems of the master from its outline and the zones (at most 28 (position, width) pairs);
  // null params take the preferences'. A glyph of more than 1000 nodes is left alone; an
  // outline converted or turned for the hinter comes back as it was, with the new hints.
  void AutoHint(int32_t master, const STEM* zones, int32_t zoneCount, const GLYPHARRAY* glyphs, int32_t unitsPerEm,
                const AUTOHINTPARAMS* params);

  // Creates the hint, guide and named-point records when missing.
  GLYPHHINTS* EnsureHints();
  GLYPHGUIDES* EnsureGuides();
  NAMEDPOINTSET* EnsureNamedPoints();
  COMPONENTARRAY* EnsureComponents();
  int32_t ComponentCount() const { return components ? components->Count() : 0; }
  COMPONENT* Component(int32_t i) { return components->Data() + i; }

  // Content tests: 1 nodes, 0x40 the bitmap, 0x20 components, 2 and 4 horizontal and
  // vertical stems, 0x100 and 0x200 horizontal and vertical links, 8 and 0x10 guides, 0x1000
  // hinting commands, 0x2000 TrueType source data; 0x80 replaces the hint, guide and data
  // tests by the second layer's nodes; 0x4000 alone asks for a shape (components, else the
  // nodes or, with a second layer, its nodes).
  int32_t HasData(uint32_t flags) const;
  // The master's advance, or for a negative master the blend by the weights.
  PACKEDPOINT GetAdvance(int32_t master, const MASTERWEIGHTS* weights) const;
  void GetAdvance(PACKEDPOINT* out, int32_t master, const MASTERWEIGHTS* weights) const {
    *out = GetAdvance(master, weights);
  }
  int32_t MetricsCount() const { return metricsCount; }
  // Metric lines near a screen point (view flag 0x800): 1 x = 0, 2 the advance, 4 y = 0, 8 the
  // y advance, 0x10 the vertical value.
  int32_t MetricLinesNear(const MASTERVIEW& view, int32_t tolerance, PACKEDPOINT screen, bool zeroFlag) const;
  // Whether the glyph holds data the options ask to be written with its hints.
  int32_t NeedsHintData(uint32_t options, bool firstListNotEmpty, bool secondListNotEmpty,
                        uint32_t flags) const;
  void DeleteInstance();

  // Editor state and hit tests in a view (glyph_view.cpp).
  // The box of the selected nodes (and of the controls of a selected curve whose start is
  // selected), mapped; corners[0] the minimum, corners[1] the maximum.
  void GetSelectionBox(MASTERVIEW& view, PACKEDPOINT corners[2]) const;
  // 0 when nothing changed; otherwise the old and the new current node's neighbourhoods
  // join the view's dirty box.
  int32_t SetCurrentNode(MASTERVIEW& view, int32_t i, int32_t part, int32_t force);
  // The node (and in part, which of its points) around the current node under the screen
  // point, or -1.
  int32_t HitTestCurrentNode(const MASTERVIEW& view, int32_t tolerance, PACKEDPOINT point, int32_t* part) const;
  // flags: 1 nodes, 2 segments, 4 selected ones only. The node hit (for a segment the node
  // that ends it, the move node for a closing line, the off-curve node for a quadratic), its
  // part (3 for a leg of a quadratic) and the segment parameter; -1 when nothing is hit.
  int32_t HitTest(const MASTERVIEW& view, int32_t tolerance, PACKEDPOINT point, int32_t flags, int32_t* part,
                  double* parameter, int32_t skip) const;
  // The selected item is a node point or a segment.
  int32_t SelectedItemIsNode() const;
  // Nothing is selected, or a node point of kind 17 or a segment.
  int32_t SelectedItemIsPointOrNone() const;

  // Handle alignment of a smooth node in every master in turn (node_smooth.cpp); 1 when
  // any master's call handled the node.
  int32_t SmoothNodeAllMasters(MASTERVIEW& view, int32_t node, int32_t horizontalVertical);
  // Snaps contour ends onto their starts (selection_edits.cpp); with force every contour,
  // else those with a selected node, or all when nothing is selected.
  int32_t CloseNearContours(int32_t force);

  // Node drag (node_drag.cpp). Grabs node i's point part (0 the node, 1 and 2 its
  // controls) or, with t other than 1.0, the point at t of the segment ending at i, at the
  // mouse position grab, in the view's master; returns the drag mode (0 when nothing can be
  // dragged).
  int32_t PrepareDrag(const MASTERVIEW& view, int32_t i, int32_t part, double t, PACKEDPOINT grab,
                      int32_t options);
  // Moves the drag to the point (drag_dispatch.cpp); without a drag the point is handed back.
  void DragTo(int32_t* result, BOUNDS* area, PACKEDPOINT point);
  void EndDrag() { drag.reset(); }

  // Instances and small operations (point_transforms.cpp).
  // Builds `layer` from the source glyph, blended by the weights and scaled; returns
  // CheckInstance. A null source deletes the layer.
  uint32_t MakeInstance(const GLYPH* source, const MASTERWEIGHTS* weights, double scale);
  // Compares the layer with the outline and records the answer in flags 0x08000000
  // (compared) and 0x04000000 (compatible); returns the flags.
  uint32_t CheckInstance();
  // After an edit of the masters: a held blended instance (compatible with the outline, blended
  // from as many masters as the glyph has, not swapped in) takes the blend of the masters' points
  // and advances by its weights again; its node headers stay. flags: none yet, pass 0.
  void SyncInstance(int32_t flags);
  // savedOutline becomes a deselected one-master copy of the master or blend.
  void MakeViewCopy(int32_t master, const MASTERWEIGHTS* weights);
  void DeleteSavedOutline() { savedOutline.reset(); }
  // Frees the hinting commands unless the layer is swapped in.
  void DropHintCommands();
  int32_t IsSmallCapsName() const;
  void SetText(const char* text);
  // Empties a source bitmap that has a size and bits; 1 when it did.
  int32_t DropImage();
  int32_t Modified() const { return modified; }
  int32_t UnicodeAgrees() const { return unicodeAgrees; }
  PACKEDPOINT ReferencePoint() const { return referencePoint; }

  // The second outline layer (glyph_layer.cpp). keep 0 exchanges the outline with the layer
  // and toggles layerSwapped; otherwise the present state becomes permanent (the layer's
  // outline stays the glyph's while the hint links follow it).
  void SwapLayer(int32_t keep);
  // Appends the outline (or its selected segments) to the layer; with equalise and a master
  // given, every master of the copy and of layerMetrics takes that master's values.
  void CopyToLayer(const int32_t* master, int32_t equalise);

  // Contour surgery (contour_surgery.cpp). An end of a contour is its move node or its last
  // node; a closed contour opens at a node, open ones split there or join at their ends.
  int32_t BreakContourAt(MASTERVIEW* view, int32_t* node, int32_t testOnly);
  // Removes the segment that ends at node.
  void CutSegmentBefore(MASTERVIEW* view, int32_t node);
  // Removes node with the segments on both sides; returns where a scan resumes.
  int32_t CutOutNode(int32_t, int32_t node);
  int32_t CutOutSelectedNodes(int32_t);
  // first and second are ends of open contours; *first may change.
  int32_t JoinContours(MASTERVIEW* view, int32_t* first, int32_t* second, int32_t testOnly);
  // Joins selected ends to unselected ends within the tolerance in every master.
  int32_t JoinSelectedEnds(MASTERVIEW* view, int32_t tolerance);
  // Joins any ends within the tolerance; nothing for more than 1000 nodes or 100 ends.
  int32_t JoinNearEnds(MASTERVIEW* view, int32_t tolerance);

  // Start points, order and direction of contours (contour_order.cpp).
  // Rotates a closed contour to start at node (an open one is broken there); change
  // receives the change of the node count. Callers hold the hint bracket open.
  int32_t SetContourStart(int32_t node, int32_t* change);
  // corner 0 top left, 1 top right, 2 bottom right, other bottom left of each contour's box.
  int32_t SetStartPoints(int32_t master, int32_t corner, int32_t allContours, int32_t testOnly);
  void StartAtSelection(int32_t wrapRuns);
  // Moves node's contour before contour contourNumber (after it when it came before), or
  // to the end for a negative number; 0 when it is already there.
  int32_t MoveContour(int32_t node, int32_t contourNumber);
  // Turns node's contour; with a map (node count + 2 entries) the new index of every node
  // is written and the hints are left to the caller. Returns the change of the node count.
  int32_t ReverseContour(int32_t node, int32_t* map);
  int32_t ReverseContourAndRemap(int32_t node);

  // Node insertion and deletion (node_insert_delete.cpp). node is the node at which the
  // segment ends; mode 3 inserts a quadratic off-curve point on the chord.
  int32_t InsertNodeAt(MASTERVIEW* view, int32_t node, double t, int32_t mode);
  // part 0 the node, 1 and 2 a cubic's controls (which make the segment a line).
  void DeleteNodePart(MASTERVIEW* view, int32_t node, int32_t part);
  void DeleteNodesInRect(MASTERVIEW* view, const BOUNDS* rect);
  int32_t DeleteSelectedNodes(int32_t);

  // Glyph-wide conversions (glyph_conversions.cpp).
  // Adds on-curve points at the master's curve extremes; 1 when the node count changed.
  int32_t AddExtremePoints(int32_t master, double mergingValue);
  // Every cubic becomes quadratic splines.
  void ConvertToSplines(int32_t);
  // options 0x1000: every contour, else those with a selected node (all when none is); the
  // other bits go to the remover. 0 or the remover's error code.
  int32_t RemoveOverlap(int32_t master, int32_t options);
  int32_t CombineOverlapBoth(int32_t master, int32_t options);
  int32_t CombineOverlapSecond(int32_t master, int32_t options);
  // Unites node's contour with the rest of the outline.
  void MergeContour(int32_t node, int32_t master);
  // A mark shape from (kind, x, y) triples ending in kind -2 (-1 closes a contour), in units
  // of a 2048 em, centred on half the advance and 0.35 of size; null takes the built-in one.
  void AddMarkShape(const int32_t* table, int32_t size);
  // A new outline (the caller's) of the segments whose two ends are selected; null when none
  // is selected.
  CONTOUR* CopySelectedSegments(int32_t adjustStarts);
  void DeleteSelectedSegments(const int32_t* master);
  // Copies the selected segments, moved by the preferences' offset, before the outline and
  // selects them; 1 when there were any.
  int32_t DuplicateSelection();

  // New glyphs from the masters (glyph_interpolate.cpp); the caller owns them. Null for a
  // glyph of one master (unless evenOne is set: a font's first axis doubles those too), or
  // for interpolation with fewer than two masters or pairs naming missing masters. New master
  // i lies between pairs[i].first (t = 0) and pairs[i].second.
  GLYPH* DoubleMasters(int32_t evenOne = 0);
  GLYPH* InterpolateMasters(int32_t count, const NODEPAIR* pairs, double t);

  // Pulls a point (glyph units) onto what lies near it on the screen, as the options and the
  // view's flags allow: 0x8 grid, 0x20 metric lines, 0x40 the background outline, 0x4 the
  // layer, 0x1 stems and links, 0x2 guides, 0x10 the points (or the glyph's outline), 0x200
  // named points (glyph_snap.cpp). Returns 0.
  int32_t SnapPoint(MASTERVIEW& view, int32_t tolerance, int32_t options, PACKEDPOINT* point,
                    const GLYPHGUIDES* extraGuides, const CONTOUR* background, const GROWARRAY<PACKEDPOINT>* points);

  // Cuts the outline with the line (knife_cut.cpp): a node at every crossing of the master's
  // outline; options 1 open the contours there, 2 with two crossings split one contour or
  // join two through a slit. 0 when the line crosses nothing; else whether the node count
  // changed.
  int32_t KnifeCut(MASTERVIEW* view, const ILINE& cutLine, int32_t master, int32_t options);

  // Letter case of the glyph's Unicode values, or of its name through the glyph-name table
  // (letter_case.cpp).
  bool IsUppercase() const;
  bool IsLowercase() const;
  bool IsDigit() const;

  // Hints, hinting commands and editor state follow node edits (glyph_renumber.cpp).
  // count nodes were inserted before node index.
  void OnNodesInserted(int32_t index, int32_t count);
  // Nodes index .. index + count - 1 are about to go; links naming them become stems (their
  // area joins the view's, when given).
  void OnNodesRemoved(MASTERVIEW* view, int32_t index, int32_t count);
  // Old node k becomes node newIndexOf[k] (negative: gone); tableSize entries, the two
  // phantom points included.
  void RemapNodeIndices(const int32_t* newIndexOf, int32_t tableSize);

  // Bounds in a view and placing (glyph_bounds.cpp). With flags bit 0 a swapped-in layer is
  // measured on the layer, here and in the component glyphs.
  void GetBoundsWithComponents(const MASTERVIEW& view, BOUNDS* box, const GLYPHARRAY* glyphs, double slant,
                               int32_t flags) const;
  // The blend's box for a blend view, else the union over the view's master and the masters
  // in its mask.
  void GetBounds(const MASTERVIEW& view, BOUNDS* box, const GLYPHARRAY* glyphs, double slant, int32_t flags) const;
  using CONTOUR::GetBounds;
  bool UsesComponent(int32_t glyphIndex) const;
  // Places the view's glyph (with its metrics, source bitmap and layer as the view's flags
  // ask) in the rectangle.
  void PlaceInView(PLACEMENT& placement, const MASTERVIEW& view, double slant, const IRECT& rectangle,
                   const GLYPHARRAY* glyphs, int32_t zoom, bool fit) const;
  // The glyph's display box (outline with components, origin and advance on the baseline, the
  // source bitmap and layer as the view's flags ask) placed at scale percent (100: a pixel a
  // unit) centred in the rectangle, or fitted into it when larger; answers the box on the
  // screen. With the font's metrics the box also spans the font's ascender and descender, so
  // that glyphs of one font shown in turn keep their baseline and size.
  IRECT GetViewBounds(PLACEMENT& placement, const MASTERVIEW& view, double scale, const IRECT& rectangle,
                      const GLYPHARRAY* glyphs, const VIEWMETRICS* fontMetrics = nullptr) const;

  // Moving and transforming masters (glyph_masters.cpp). A negative master moves all.
  // flags bit 0: the layer stays; bit 1: composite glyphs of the array are not compensated.
  // changed receives the indices of the composites that were.
  void MoveBy(int32_t master, int16_t dx, int16_t dy, int32_t flags, GLYPHARRAY* glyphs,
              GROWARRAY<int32_t>* changed);
  // flags: 0x01 stems, 0x02 metrics, kerning and named points, 0x04 guides, 0x40 the layer.
  void TransformMaster(int32_t master, POINTTRANSFORM transform, const DPOINT& parameter, PACKEDPOINT reference,
                       int32_t flags);
  // The same after dropping the TrueType data and the commands (flags 0x20 keeps them).
  void Scale(int32_t master, const DPOINT& factors, PACKEDPOINT reference, int32_t flags);
  void Rotate(int32_t master, const DPOINT& sineCosine, PACKEDPOINT reference, int32_t flags);
  void Slant(int32_t master, const DPOINT& factors, PACKEDPOINT reference, int32_t flags);
  void Offset(int32_t master, PACKEDPOINT offset, int32_t flags);
  // New master i takes old master order[i] everywhere.
  void ReorderMasters(const int32_t* order);

  // Segment and node edits (segment_edits.cpp); each keeps hints and commands on their
  // nodes and grows the view's dirty box by what it changes.
  // Turns every contour; what names nodes follows.
  void ReverseContours();
  // The editor's selected item becomes kind/item/part; the old and the new item's areas are
  // repainted (a stem's extent from clip when given). false when both kinds are 0.
  bool SetSelection(MASTERVIEW& view, int32_t kind, int32_t item, int32_t part, const IBOUNDS* clip);
  // The cubic ending at node becomes a run of quadratic off-curve points; false unless it is
  // a cubic.
  bool CubicToSplines(MASTERVIEW& view, int32_t node);
  // The run of off-curve points holding node becomes cubics (in every master alike); false
  // for another kind, or when the masters' fits differ in shape.
  bool SplinesToCubic(MASTERVIEW& view, int32_t node);
  // Every quadratic run of the glyph becomes cubics; a glyph whose masters would not convert
  // alike is left as it is. The argument is not used.
  void AllSplinesToCubic(int32_t master);
  // The segment ending at *node becomes straight (*node may move down by one); false for a
  // move node.
  bool MakeLine(MASTERVIEW& view, int32_t* node);
  // The segment ending at *node becomes a cubic, its controls at thirds (on its ends with
  // flags bit 0); false for a cubic, a marked move node or a segment without length.
  bool MakeCurve(MASTERVIEW& view, int32_t* node, int32_t flags);
  // Grabs the handle of node on the side the direction points to, making a line on that side
  // a cubic first; false when neither side can have one.
  bool PullHandle(MASTERVIEW& view, int32_t node, const DPOINT& direction);
  // Drags every selected node onto the left edge (a tall selection) or the bottom edge of
  // the selection box; true when a node moved.
  bool AlignSelectedNodes(MASTERVIEW& view);
  // Drags the nodes on a guide (type 1 horizontal, 2 vertical) onto its new place; without
  // apply only tells whether some node would move.
  bool MoveNodesWithGuide(MASTERVIEW& view, const GUIDE& oldGuide, const GUIDE& newGuide, int32_t type,
                          int32_t tolerance, bool apply);
  void DeleteContour(int32_t node);
  // A line node on node's point right after it.
  void DuplicateNode(MASTERVIEW& view, int32_t node);
  bool RetractHandlesAllMasters(MASTERVIEW& view, int32_t node, int32_t which);
  // Snaps every node of the view's master, each within tolerance: to the grid (options 0x8,
  // view flag 0x80000), stem edges (0x1, 0x10000), guides (0x2, 0x40000).
  void SnapAllNodes(MASTERVIEW& view, int32_t tolerance, int32_t options);
  // Squares the corner at node by moving its outgoing point; without apply only tells
  // whether it would.
  bool SquareCorner(MASTERVIEW& view, int32_t node, bool apply);

  // Named points and positions near a screen point (view flag 0x800000).
  int32_t HitPosition(const MASTERVIEW& view, int32_t x, const int16_t* origin, int32_t tolerance) const;
  int32_t HitNamedPoint(const MASTERVIEW& view, PACKEDPOINT screen, int32_t tolerance) const;

  // Kerning pairs in which this glyph is the left-hand glyph.
  int32_t KerningCount() const { return kernValues ? kernKeys.Count() : 0; }
  int32_t FindKerning(int32_t rightIndex) const;
  void SetKerning(int32_t rightIndex, int32_t value, int32_t master, bool allMasters,
                  const int16_t* masterValues);
  void RemoveKerning(int32_t rightIndex);
  void RemoveKerningAt(int32_t position);
  void ClearKerning();
  void ClearKerningMaster(int32_t master);
  void PackKerning();
  int32_t GetKerningValue(int32_t position, int32_t master, const MASTERWEIGHTS* weights) const;
  int32_t GetKerning(const MASTERVIEW& view, int32_t rightIndex) const;
  int16_t* KerningRow(int32_t position) {
    return kernValues->Data() + static_cast<size_t>(position) * masters;
  }
  const int16_t* KerningRow(int32_t position) const {
    return kernValues->Data() + static_cast<size_t>(position) * masters;
  }
  // Bounds of one master (glyph_components.cpp): the box of the points between y1 and y2
  // (either order; curves clipped to the band), every x moved by slant * y. Components are
  // measured one level deep when the glyph array is given. flags 1: measure the glyph's own
  // outline kept in the layer while the layer is swapped in.
  void GetBoundsInBand(int32_t master, BOUNDS* box, const GLYPHARRAY* glyphs, double slant, int32_t y1,
                       int32_t y2, int32_t flags) const;
  void GetMasterBounds(int32_t master, BOUNDS* box, const GLYPHARRAY* glyphs, double slant,
                       int32_t flags) const {
    GetBoundsInBand(master, box, glyphs, slant, -1000000, 1000000, flags);
  }
  // The box of the view's master or blend on the screen, components one level deep.
  void GetScreenBounds(const MASTERVIEW& view, BOUNDS* box, const GLYPHARRAY* glyphs, double slant,
                       int32_t flags) const;
  // Empties found and adds every component whose screen box meets the rectangle.
  int32_t FindComponentsInRect(const MASTERVIEW& view, const BOUNDS* rect, GROWARRAY<int32_t>* found,
                               const GLYPHARRAY* glyphs) const;
  // The first component with a segment within the tolerance of the screen point, or -1.
  int32_t FindComponentAt(const MASTERVIEW& view, int32_t tolerance, const IPOINT* point,
                          const GLYPHARRAY* glyphs) const;
  // The first other master in the view's mask with a segment there, or -1.
  int32_t FindOtherMasterAt(const MASTERVIEW& view, int32_t tolerance, const IPOINT* point,
                            const GLYPHARRAY* glyphs) const;
  // Places the source bitmap's ink on the master's outline (or at height without one).
  void FitImageToGlyph(int32_t master, const GLYPHARRAY* glyphs, int32_t height);
  // Adds a component of glyph (options 2: only tells whether it could; 4: takes its advances
  // too). offsets: one per master; with a view the first is a screen point on which the
  // component is centred. A composite's components are added in its place.
  int32_t AddComponent(const MASTERVIEW* view, int32_t glyph, const GLYPHARRAY* glyphs, const PACKEDPOINT* offsets,
                       int32_t options);
  // Replaces component index by its outline (and its stems).
  void DecomposeComponent(int32_t index, const GLYPHARRAY* glyphs);
  // Replaces every component by its outline. options 1: drop the component list afterwards;
  // 2: a glyph without nodes of its own takes the hinting commands of its unscaled
  // components onto their new points; 4: take the components' stems and links too.
  void Decompose(const GLYPHARRAY* glyphs, int32_t options);
  // Kerning pairs and components that reference glyphs first..last are dropped (option 2:
  // components are decomposed instead) and later references lowered (not with option 1);
  // 1 when a pair or component was dropped.
  int32_t OnGlyphsRemoved(int32_t first, int32_t last, const GLYPHARRAY* glyphs, int32_t options);
  // The same for an old-to-new table of tableSize entries in which a negative entry means
  // removed; references outside the table stay.
  int32_t ApplyIndexMap(const int32_t* newIndex, int32_t tableSize, const GLYPHARRAY* glyphs, int32_t options);

  // Glyph-index upkeep of kerning keys and component references.
  void MoveGlyphIndex(int32_t from, int32_t to);
  void ShiftGlyphIndices(int32_t first, int32_t delta);
  // Indices within the table become newIndexOf[i]; others stay.
  void RemapGlyphIndices(const int32_t* newIndexOf, int32_t tableSize);
  void SwapGlyphIndices(int32_t a, int32_t b);

  // The glyph record.
  int32_t Save(CODEDBUFFER& out) const;
  // 0, with the glyph untouched, for a wrong header; otherwise the glyph is replaced. 0, with
  // the glyph left empty, when the record is malformed or ends early.
  int32_t Load(CODEDBUFFER& in);
  void SaveMetrics(CODEDBUFFER& out) const;
  void LoadMetrics(CODEDBUFFER& in);
  // The source bitmap with its bounds; SaveImage writes nothing without one.
  int32_t SaveImage(CODEDBUFFER& out) const;
  int32_t LoadImage(CODEDBUFFER& in);

  // A list of records of three int32 (the rest of each record zero), kept in number coding.
  void SetTripleList(const GROWARRAY<int32_t>& list);
  void GetTripleList(GROWARRAY<int32_t>& list) const;

  char nameBuffer[16];
  char* name;
  int32_t unicodeValue;
  int32_t* unicodeList;  // 64 slots, or null
  int32_t unicodeAgrees;
  PACKEDPOINT singleMetrics;
  int16_t singleVertical;
  int32_t modified;
  char* text1;
  char* text2;
  PACKEDPOINT* metrics;  // x and y advance per master
  int16_t* vertical;
  std::unique_ptr<GLYPHHINTS> hints;
  std::unique_ptr<GLYPHGUIDES> guides;
  std::unique_ptr<COMPONENTARRAY> components;
  std::unique_ptr<NAMEDPOINTSET> namedPoints;
  GROWARRAY<int32_t> intList{1, 1};
  IMAGE image;
  BOUNDS imageBounds;
  MASTERWEIGHTS layerWeights;
  std::unique_ptr<CONTOUR> layer;
  PACKEDPOINT layerMetrics[kMasterCapacity];
  int32_t layerSwapped;
  std::unique_ptr<CONTOUR> savedOutline;
  uint8_t* renderBits;
  int32_t renderKey;
  BOUNDS renderBounds;
  std::unique_ptr<TTSOURCE> ttSource;  // frozen while layerSwapped is set
  uint8_t* hintCommands;               // frozen while layerSwapped is set
  int32_t hintCommandsLength;
  IMAGEPIECES imagePieces;
  uint32_t flags;
  int32_t currentNode;
  int32_t currentPart;
  int32_t selectedItem;
  int16_t selectedKind;
  int16_t selectedPart;
  GROWARRAY<int32_t> kernKeys{1, 1};
  std::unique_ptr<GROWARRAY16> kernValues;
  uint16_t tag;
  int32_t block1Length;
  uint8_t* block1;
  int32_t tripleListLength;
  uint8_t* tripleList;
  int32_t sourceIndex1;
  int32_t sourceIndex2;
  std::unique_ptr<DRAGCONTEXT> drag;
  PACKEDPOINT referencePoint;
  // The kind of the history snapshot the glyph was rebuilt from.
  int32_t snapshotKind;

protected:
  void OnNodesMoving() override { ClearData(); }

private:
  // The box PlaceInView and GetViewBounds place; withMetrics always takes in the origin and
  // the advance.
  BOUNDS DisplayBox(const MASTERVIEW& view, double slant, const GLYPHARRAY* glyphs, bool withMetrics) const;
  // Heap arrays for metrics and vertical when masters > 1, else the inline fields.
  void SetUpPerMaster(int32_t masters);
  void FreePerMaster();
  void FreeBorrowable();
  // Stores the name bytes (n of them, not terminated) as the glyph's name.
  void SetNameBytes(const char* bytes, size_t n);
  // kFail, kGoOn or kStop (glyph_coded.cpp).
  int32_t LoadSection(int32_t code, CODEDBUFFER& in, bool* nodesRead);
  // Appends the outline of the component's glyph where the component places it, and with
  // withHints its stems and links when it has any.
  void AppendPlaced(const COMPONENT& component, const GLYPHARRAY* glyphs, bool withHints);
  template <typename F>
  void ForEachGlyphIndex(F f);

  int32_t metricsCount;  // entries of metrics and vertical
};

// The zero-pair preference of the kerning operations.
bool DropZeroKerningPairs();
