// Runs a glyph's visual hinting commands on its outline at one size, the way a hinted
// rasteriser would: points scaled to 1/64 pixel, zones and stems rounded to whole pixels,
// the commands in list order, untouched points interpolated, then the final deltas. Also
// keeps the list in its stored form (deltas normalised, commands in dependency order) and
// answers the queries the automatic hinter asks.
//
//   TTH_INTERPRETER hinter;
//   hinter.SetFontAndGlyph(glyph, font);
//   hinter.LoadGlyphCommands(glyph);
//   hinter.Run(16, 0);          // hinter.points: the hinted positions at 16 ppem
//
// Numbers in commands come from outside data: a point outside the points makes its command
// do nothing, a zone or stem outside its list reads as the zero entry.
#pragma once

#include "engine/glyph/glyph.h"
#include "engine/glyph/hint_commands.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class FONT;
class TTH_INTERPRETER;

// kind: 17 first point of a contour, 2 off-curve point, 1 any other point.
struct TTH_POINT {
  int32_t x = 0;
  int32_t y = 0;
  int16_t kind = 1;
  uint16_t flags = 0;

  bool operator==(const TTH_POINT&) const = default;
};

inline constexpr uint16_t TTH_TOUCHED_X = 1;
inline constexpr uint16_t TTH_TOUCHED_Y = 2;
inline constexpr int16_t TTH_CONTOUR_START = 17;

// In font units a top zone covers position .. position + width, a bottom zone position - width
// .. position. At a size the position is in 1/64 pixel and the width in whole pixels.
struct TTH_ZONE {
  int32_t position = 0;
  int32_t width = 0;

  bool operator==(const TTH_ZONE&) const = default;
};

// A node of the automatic hinter's glyph: master-0 coordinates less the origin, and the
// first and last node of its contour.
struct TTH_NODE {
  int32_t x = 0, y = 0;
  bool offCurve = false;
  int32_t start = 0, end = 0;
};

// Rounding types: 0 (and above 4) to grid, 1 down, 2 up, 3 to half grid, 4 to double grid;
// negative: none. Sign-symmetric.
int32_t TthRound(int64_t v, int32_t type);

// The concrete commands' base: the engine's parameters with behaviour.
class TTH_BASIC_COMMAND : public TTH_EMPTY_COMMAND {
public:
  // Hinting a glyph makes and drops commands by the dozen: freed ones are kept per thread
  // for the next.
  static void* operator new(size_t size);
  static void operator delete(void* p, size_t size) noexcept;

  // Drop the stem of an x (y) link whose unhinted length does not fit it.
  virtual void CheckStemH(TTH_INTERPRETER& interpreter);
  virtual void CheckStemV(TTH_INTERPRETER& interpreter);

protected:
  // The hinting interpreter the command runs in, or null in a plain one.
  static TTH_INTERPRETER* Hinting(TTH_BASIC_INTERPRETER& interpreter);
};

// One class per type code; the code fixes the axis and which points are read and moved.
template <uint16_t Code>
class TTH_TYPED_COMMAND final : public TTH_BASIC_COMMAND {
public:
  static constexpr bool kHorizontal = Code == TTH_SINGLELINKH || Code == TTH_DOUBLELINKH || Code == TTH_ALIGNH ||
                                      Code == TTH_INTERPOLATEH || Code == TTH_MIDDLEDELTAH ||
                                      Code == TTH_FINALDELTAH;

  void Apply(TTH_BASIC_INTERPRETER& interpreter) override;
  void Prepare(TTH_BASIC_INTERPRETER& interpreter) override;
  int32_t UsesPoint(int32_t p) const override {
    if constexpr (Code == TTH_SINGLELINKH || Code == TTH_SINGLELINKV) return p == params[0];
    if constexpr (Code == TTH_INTERPOLATEH || Code == TTH_INTERPOLATEV) return p == params[1] || p == params[2];
    return 0;
  }
  int32_t MovesPoint(int32_t p) const override {
    if constexpr (Code == TTH_SINGLELINKH || Code == TTH_SINGLELINKV) return p == params[1];
    if constexpr (Code == TTH_DOUBLELINKH || Code == TTH_DOUBLELINKV) return p == params[0] || p == params[1];
    if constexpr (Code >= TTH_MIDDLEDELTAH) return 0;
    return p == params[0];
  }
  int32_t IsHorizontal() const override { return kHorizontal; }
  int32_t IsVertical() const override { return !kHorizontal; }
};

using TTH_COMMAND_ALIGNTOP = TTH_TYPED_COMMAND<TTH_ALIGNTOP>;
using TTH_COMMAND_ALIGNBOTTOM = TTH_TYPED_COMMAND<TTH_ALIGNBOTTOM>;
using TTH_COMMAND_SINGLELINKH = TTH_TYPED_COMMAND<TTH_SINGLELINKH>;
using TTH_COMMAND_SINGLELINKV = TTH_TYPED_COMMAND<TTH_SINGLELINKV>;
using TTH_COMMAND_DOUBLELINKH = TTH_TYPED_COMMAND<TTH_DOUBLELINKH>;
using TTH_COMMAND_DOUBLELINKV = TTH_TYPED_COMMAND<TTH_DOUBLELINKV>;
using TTH_COMMAND_ALIGNH = TTH_TYPED_COMMAND<TTH_ALIGNH>;
using TTH_COMMAND_ALIGNV = TTH_TYPED_COMMAND<TTH_ALIGNV>;
using TTH_COMMAND_INTERPOLATEH = TTH_TYPED_COMMAND<TTH_INTERPOLATEH>;
using TTH_COMMAND_INTERPOLATEV = TTH_TYPED_COMMAND<TTH_INTERPOLATEV>;
using TTH_COMMAND_MIDDLEDELTAH = TTH_TYPED_COMMAND<TTH_MIDDLEDELTAH>;
using TTH_COMMAND_MIDDLEDELTAV = TTH_TYPED_COMMAND<TTH_MIDDLEDELTAV>;
using TTH_COMMAND_FINALDELTAH = TTH_TYPED_COMMAND<TTH_FINALDELTAH>;
using TTH_COMMAND_FINALDELTAV = TTH_TYPED_COMMAND<TTH_FINALDELTAV>;

class TTH_INTERPRETER : public TTH_BASIC_INTERPRETER {
public:
  TTH_INTERPRETER();
  ~TTH_INTERPRETER() override;

  // A concrete command, with the counts the engine's factory gives; null for other codes.
  TTH_COMMAND* CreateCommand(int32_t type) override;

  // Setup (hint_interpreter.cpp).
  void SetFont(FONT* newFont);
  // Rebuilds the unhinted points from the glyph (the stored one when none is given); a null
  // glyph list means the font's.
  void SetGlyph(GLYPH* newGlyph, const GLYPHARRAY* glyphs = nullptr);
  void SetFontAndGlyph(GLYPH* newGlyph, FONT* newFont);
  // Starts on another glyph as a fresh interpreter would (no commands, no size, nothing of
  // the last glyph), keeping the buffers, so one interpreter can hint a font glyph by glyph.
  void BeginGlyph(GLYPH* newGlyph, FONT* newFont);
  // Scales points, zones and stems to the size; a negative ppem keeps the current one.
  void SetPpem(int32_t size);
  // Runs the commands at the size (negative: the current one), sorted first when asked.
  void Run(int32_t size, int32_t sortFirst);
  // The point's coordinate on one axis after a run at the size (0 outside the points);
  // leaves the other axis unhinted.
  int32_t RunAxisFor(int32_t size, int32_t point, bool horizontal);
  // At each size from first to last, how far a run moves the point on one axis (RunAxisFor
  // less the unhinted coordinate; 0 outside the points) into out[size - first]. The glyph and
  // the font are read once for all sizes. Afterwards the points are at size last but the other
  // axis' zones and stems are left as they were: SetPpem before a full run.
  void RunAxisMoves(int32_t first, int32_t last, int32_t point, bool horizontal, int64_t* out);

  // Command operations on the working points.
  void RoundX(int32_t point, int32_t type);
  void RoundY(int32_t point, int32_t type);
  int32_t LinkDistanceH(const TTH_COMMAND& command, int64_t distance) const;
  int32_t LinkDistanceV(const TTH_COMMAND& command, int64_t distance) const;
  void InterpolateUntouchedX();
  void InterpolateUntouchedY();
  // Executes one command by its type code.
  void ApplyCommand(const TTH_COMMAND& command);
  // Font units per 1/64 pixel at the current size (1 before a size is set).
  double UnitsPerPixel64() const;
  // The zone or stem entry, or the zero entry for a number outside its list.
  static TTH_ZONE ZoneAt(const std::vector<TTH_ZONE>& zones, int64_t index);
  static int32_t StemAt(const std::vector<int32_t>& stems, int64_t index);
  // How many leading parameters of the command are point numbers.
  static int32_t PointParams(const TTH_COMMAND& command) {
    // As both factories count them.
    int32_t n = 1;
    if (command.type >= TTH_SINGLELINKH && command.type <= TTH_DOUBLELINKV) n = 2;
    if (command.type == TTH_INTERPOLATEH || command.type == TTH_INTERPOLATEV) n = 3;
    return std::min(n, command.paramCount);
  }
  // Whether every point parameter of the command names a point.
  bool PointsInRange(const TTH_COMMAND& command) const {
    const int32_t n = std::min(PointParams(command), TTH_COMMAND::kMaxParams);
    for (int32_t i = 0; i < n; ++i)
      if (command.params[i] < 0 || command.params[i] >= PointCount()) return false;
    return true;
  }
  int32_t PointCount() const { return static_cast<int32_t>(points.size()); }

  // Ordering and normalisation (hint_ordering.cpp).
  void SortCommands();
  void NormaliseDeltas();
  void StoreCommands(GLYPH* target);
  void ReassignZones();
  void RefreshStems();
  void DeleteCommandsOfDirection(int32_t horizontal);
  void DeleteFinalDeltas();
  void DeleteDeltas();

  // Queries (hint_queries.cpp); each answers the first match in list order, or -1.
  int32_t FindCommand(int32_t type, int32_t p0, int32_t p2, int32_t p3) const;
  int32_t FindDelta(int32_t type, int32_t point, int32_t shift, int32_t first, int32_t last,
                    int32_t tolerance) const;
  int32_t FindAlign(int32_t horizontal, int32_t point) const;
  int32_t FindMover(int32_t horizontal, int32_t except, int32_t point) const;
  int32_t FindUser(int32_t horizontal, int32_t except, int32_t point) const;
  int32_t MovesPhantomPoint() const;
  int32_t HasVerticalCommands() const;
  int32_t HasVerticalDeltas() const;
  // The font-unit zone holding y (tolerance 2): bottom zones numbered first.
  int32_t FindZone(int32_t y) const;
  int32_t FindStem(int32_t horizontal, int32_t dx, int32_t dy) const;
  int32_t FindStemForLink(int32_t horizontal, int32_t a, int32_t b) const;
  int32_t DropUnfitStemH(int32_t stem, int64_t d) const;
  int32_t DropUnfitStemV(int32_t stem, int64_t d) const;
  // 1 same zone, 2 or 3 same position (3: other's at least as wide), 3 overlapping, else 0.
  int32_t CompareZones(const TTH_INTERPRETER& other, int32_t a, int32_t b) const;
  int32_t SameHStem(const TTH_INTERPRETER& other, int32_t a, int32_t b) const;
  int32_t SameVStem(const TTH_INTERPRETER& other, int32_t a, int32_t b) const;

  // Heuristics of the automatic hinter over hintGlyph's master-0 nodes (hint_autohint.cpp).
  // Node distance along a contour: b - a within one contour (1 also from its first node to
  // its last), at least 2 across contours, 0 for the same node.
  int32_t ContourDistance(int32_t a, int32_t b) const;
  // For a double link of the axis: 1 (2) when its first (second) point is the node or a
  // contour neighbour of it and lies within the tolerance of the coordinate; else 0.
  int32_t DoubleLinkNear(const TTH_COMMAND& command, int32_t horizontal, int32_t tolerance, int32_t node,
                         int32_t coordinate) const;
  // An on-curve node whose neighbours are off-curve or within 5 units.
  int32_t IsNearCurve(int32_t node) const;
  // An on-curve node on a steep (horizontal set) or flat stretch of outline.
  int32_t IsStemEdgePoint(int32_t node, int32_t horizontal) const;
  // Middle deltas in x that keep a thin vertical stem one pixel wide.
  void AddStemDeltas(int32_t stem, int32_t a, int32_t b, int32_t ca, int32_t cb, int32_t lowSide, int32_t highSide);
  // Order of the hinter's candidate links (second node -1 for a single edge): negative when
  // a goes first.
  int32_t CompareCandidates(const NODEPAIR& a, const NODEPAIR& b) const;

  // Replaces the commands by ones made from the glyph's stem hints and the font's zones and
  // stems. options: bits 0-7 the tolerance in thousandths of an em; 0x0100 three-stem rule,
  // 0x0200 thin-stem deltas, 0x0400 two stems anchored at the advance, 0x0800 corners, 0x1000
  // rebuild a stem around an earlier double link, 0x2000 link the advance to a right stem.
  void AutoHint(GLYPH* target, uint32_t options);

  // Hint text files (hint_file.cpp): 0 loaded, -1 no file, -2 unknown keyword, -3 a keyword
  // without a command class. SaveHintFile answers whether the file was written.
  bool SaveHintFile(const std::string& path) const;
  int32_t LoadHintFile(const std::string& path);

  // Renumbers a glyph's commands made for the source font into this font's zones and stems,
  // adding what is missing (hint_transfer.cpp).
  void TransferGlyphCommands(FONT* sourceFont, GLYPH* target, const GLYPHARRAY* glyphs = nullptr);

  std::vector<TTH_POINT> points;
  std::vector<TTH_POINT> unhintedPoints;
  std::vector<TTH_ZONE> topZones, bottomZones;
  std::vector<TTH_ZONE> fontTopZones, fontBottomZones;
  std::vector<int32_t> hStems, vStems;
  std::vector<int32_t> fontHStems, fontVStems;
  GLYPH* glyph = nullptr;
  FONT* font = nullptr;
  int32_t unitsPerEm = 1000;
  int32_t ppem = 0;
  // What the automatic hinter's heuristics read: its glyph and the glyph's box centre.
  GLYPH* hintGlyph = nullptr;
  int16_t referenceX = 0;
  int16_t referenceY = 0;
  // hintGlyph's nodes, read once per glyph.
  const std::vector<TTH_NODE>& HintNodes() const {
    if (hintNodesOf_ == hintGlyph && hintNodesCount_ == (hintGlyph ? hintGlyph->NodeCount() : 0)) return hintNodes_;
    return ReadHintNodes();
  }

private:
  // The command CreateCommand(type) makes, in spare's storage when it is of that class
  // (spare is taken either way).
  TTH_COMMAND* RemakeCommand(TTH_COMMAND* spare, int32_t type);

  // The glyph as last read: its node bytes and what else the points depend on. A run reads
  // the glyph again only when one of them differs, so an edit between runs is always seen.
  struct GlyphRead {
    std::vector<uint8_t> bytes;
    std::vector<TTH_POINT> points;
    int32_t masters = -1, nodes = -1, advance = 0, origin = 0, below = 0;
  };
  GlyphRead lastRead_;
  bool ReuseLastRead(const GLYPH& g, int32_t advance, int32_t below);
  // The unhinted points alone (SetGlyph also resets the working ones).
  void ReadGlyph(GLYPH* newGlyph, const GLYPHARRAY* glyphs);
  // The glyph's points unscaled, kept in lastRead_; null without a glyph.
  const std::vector<TTH_POINT>* ReadGlyphPoints(GLYPH* newGlyph, const GLYPHARRAY* glyphs);
  // The unhinted and working points at the current size from such a read (none when null).
  void ScaleRead(const std::vector<TTH_POINT>* read);
  // The font's zones and stems alone (SetFont also resets the working ones).
  void ReadFont();

  mutable std::vector<TTH_NODE> hintNodes_;
  mutable const GLYPH* hintNodesOf_ = nullptr;
  mutable int32_t hintNodesCount_ = -1;
  // Also, when asked, master 0's box over every point, the nodes as the stem search reads
  // them and whether a contour is marked as not to be hinted, from the same walk over the nodes.
  const std::vector<TTH_NODE>& ReadHintNodes(BOUNDS* box = nullptr, std::vector<STEMNODE>* stemNodes = nullptr,
                                             bool* unhintedContour = nullptr) const;

  // The automatic hinter's working lists, kept between glyphs (hint_autohint.cpp).
  struct AutoHintBuffers;
  struct AutoHintBuffersDelete {
    void operator()(AutoHintBuffers* buffers) const;
  };
  std::unique_ptr<AutoHintBuffers, AutoHintBuffersDelete> autoHint_;

  // The ordering's working lists, kept between glyphs (hint_ordering.cpp).
  struct OrderingBuffers;
  std::unique_ptr<OrderingBuffers> ordering_;
  OrderingBuffers& Ordering();

  void ScaleZones(std::vector<TTH_ZONE>& zones, int32_t firstNumber) const;
  void ScaleStems(std::vector<int32_t>& stems, bool horizontal) const;
  void InterpolateUntouched(bool horizontal);
  // The untouched-point interpolation's lists, two per point.
  std::vector<int32_t> contourScratch_;
  int32_t* ContourScratch();
  int32_t DropUnfitStem(const std::vector<int32_t>& fontStems, int32_t stem, int64_t d) const;
  void ReplaceCommand(int32_t index, TTH_COMMAND* replacement);
  template <class Pred>
  void DeleteCommandsIf(Pred pred);
};
