// Building populated glyphs for the engine tests, writing a glyph with every byte form the
// file writers store beside it, and comparing two glyphs field by field.
#pragma once

#include "engine/core/coded_buffer.h"
#include "engine/core/engine_prefs.h"
#include "engine/glyph/glyph.h"
#include "engine/glyph/glyph_names.h"
#include "engine/glyph/hint_commands.h"
#include "../outline/outline_fixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace enginetest {

// Gives the glyph a command list: each entry its type, then its parameters.
inline void SetHintCommands(GLYPH& g, const std::vector<std::vector<int32_t>>& commands) {
  // Each inner list needs at least its type, since c[0] is read unchecked. The parameters start
  // one place later in the list than in params, so {5, 7, 9} makes a command of type 5 with
  // params[0] = 7 and params[1] = 9.
  TTH_BASIC_INTERPRETER list;
  for (const auto& c : commands) {
    TTH_COMMAND* made = list.CreateCommand(c[0]);
    for (size_t i = 1; i < c.size(); ++i) made->params[i - 1] = c[i];
    list.AppendCommand(made);
  }
  // The glyph's old buffer has to go before its pointer is overwritten. It is released with free,
  // which is why Populate takes its buffer from malloc.
  std::free(g.hintCommands);
  g.hintCommands = list.SaveCommands(&g.hintCommandsLength);
}

// A small glyph-name table: name -> codes.
class TestNameTable : public GLYPHNAMESOURCE {
public:
  // Public, so that a test fills it in directly before installing the table.
  std::map<std::string, std::vector<int32_t>> codes;

  int32_t CodesOfName(const char* name, GROWARRAY<int32_t>& out) const override {
    // Clearing first means that a miss returns 0 with an empty list, whatever the caller passed
    // in. A null name is treated as a miss.
    out.Clear();
    auto it = name ? codes.find(name) : codes.end();
    if (it == codes.end()) return 0;
    for (int32_t c : it->second) out.Append(&c, 1);
    return out.Count();
  }
  int32_t UnicodesFromName(const char* name, GROWARRAY<int32_t>& out) const override {
    if (int32_t n = CodesOfName(name, out)) return n;
    // Reached when the table has no codes for the name; out was already emptied by CodesOfName.
    // The length test admits "uni" and four more characters, so "uni0041" gives 0x41, while
    // "uni00410042" falls through to 0.
    if (name && std::strlen(name) == 7 && std::strncmp(name, "uni", 3) == 0) {
      int32_t c = static_cast<int32_t>(std::strtol(name + 3, nullptr, 16));
      out.Append(&c, 1);
      return 1;
    }
    return 0;
  }
};

// A font's glyph array that owns its glyphs.
struct OwnedGlyphs {
  GLYPHARRAY array{1, 1};
  OwnedGlyphs() = default;
  // The destructor deletes the glyphs, so a copy holding the same pointers would delete them
  // twice.
  OwnedGlyphs(const OwnedGlyphs&) = delete;
  OwnedGlyphs& operator=(const OwnedGlyphs&) = delete;
  ~OwnedGlyphs() {
    for (int32_t i = 0; i < array.Count(); ++i) delete array.Data()[i];
  }
  // Takes ownership, so g must come from new and must not be deleted by the caller. The pointer is
  // handed back so that a test can go on filling in the glyph.
  GLYPH* Add(GLYPH* g) {
    array.Append(&g, 1);
    return g;
  }
};

// The engine preferences at their defaults for the life of a test.
struct DefaultPrefs {
  // Released at both ends: here so that settings left by an earlier test do not reach this one,
  // and in the destructor so that this test's changes do not reach the next.
  DefaultPrefs() { ReleaseEnginePrefs(); }
  ~DefaultPrefs() { ReleaseEnginePrefs(); }
  DefaultPrefs(const DefaultPrefs&) = delete;
  DefaultPrefs& operator=(const DefaultPrefs&) = delete;
};

// Installs a table for the life of a test.
class ScopedNameTable {
public:
  // Setting a table returns the one in force before, which the destructor puts back. Nested scopes
  // must therefore end in reverse order. The table is not owned and has to outlive the scope.
  explicit ScopedNameTable(GLYPHNAMESOURCE* table) : before_(SetGlyphNameTable(table)) {}
  ~ScopedNameTable() { SetGlyphNameTable(before_); }

private:
  GLYPHNAMESOURCE* before_;
};

inline std::vector<uint8_t> Bytes(const CODEDBUFFER& b) {
  return std::vector<uint8_t>(b.Start(), b.Start() + b.Size());
}

// A buffer that reads exactly the given bytes.
class Reader {
public:
  // The buffer is attached to the bytes rather than given a copy, so they are moved into the
  // object first and must stay unchanged while it reads.
  explicit Reader(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {
    buffer.Attach(bytes_.data(), static_cast<int32_t>(bytes_.size()));
  }
  // Members are destroyed in reverse order of declaration, so bytes_ goes before buffer. Resetting
  // in the destructor body happens while the bytes are still alive.
  ~Reader() { buffer.Reset(); }
  CODEDBUFFER buffer;

private:
  std::vector<uint8_t> bytes_;
};

// Numbers and raw bytes written in order; numbers are coded, raw bytes are kept as they are.
struct Item {
  bool raw;
  int32_t value;
};
inline Item N(int32_t v) { return {false, v}; }
inline Item B(int32_t v) { return {true, v}; }
// Expected forms pass through the same PutNumber as the code under test. A comparison with them
// therefore checks which numbers are written and in what order, not how a single number is coded.
inline std::vector<uint8_t> Encode(std::initializer_list<Item> items) {
  CODEDBUFFER b;
  b.SetGrowable(1);
  for (const Item& i : items) i.raw ? b.PutByte(i.value) : b.PutNumber(i.value);
  return Bytes(b);
}

// A two-master glyph with something in every record.
inline void Populate(GLYPH& g) {
  // The arrays below hold a value for each of two masters. A failed ASSERT leaves only this
  // function and not the test that called it. The glyph should be freshly made, because the
  // command pointer below is overwritten without being freed.
  ASSERT_EQ(g.Masters(), 2);
  g.SetName("a.long_glyph_name_past_fifteen", false);
  g.AddUnicode(0x61);
  g.AddUnicode(0xE001);
  g.metrics[0] = {500, 0};
  g.metrics[1] = {620, 10};
  // Two closed contours: a square and a curved bowl.
  Add(g, NODE_MOVE, {{0, 0}});
  Add(g, NODE_LINE, {{400, 0}});
  Add(g, NODE_LINE, {{400, 700}});
  Add(g, NODE_LINE, {{0, 700}});
  Add(g, NODE_LINE, {{0, 0}});
  Add(g, NODE_MOVE, {{100, 100}});
  // The point where the curve ends comes first, then its two control points. The next curve
  // therefore starts its list with (100, 100), the point the contour began from.
  Add(g, NODE_CURVE, {{300, 100}, {150, 50}, {250, 50}});
  Add(g, static_cast<uint16_t>(NODE_CURVE | NODE_SMOOTH), {{100, 100}, {300, 300}, {100, 300}});

  GLYPHHINTS* h = g.EnsureHints();
  STEM s1[2] = {{0, 80}, {0, 90}};
  STEM s2[2] = {{600, 100}, {610, 95}};
  STEM v1[2] = {{0, 60}, {0, 70}};
  h->AddStem(kHorizontal, s1);
  h->AddStem(kHorizontal, s2);
  h->AddStem(kVertical, v1);
  // A link holds node numbers. A negative second number stands for a ghost edge instead of a node,
  // as in the vertical link from node 3.
  h->AddLink(kHorizontal, {1, 2});
  h->AddLink(kVertical, {3, -1});
  // The marker splits the list into two groups: horizontal stem 0 with vertical stem 0, then
  // horizontal stem 1 alone.
  h->AddReplacement(kReplaceHStem, 0);
  h->AddReplacement(kReplaceVStem, 0);
  h->AddReplacement(kReplaceMarker, 5);
  h->AddReplacement(kReplaceHStem, 1);

  GLYPHGUIDES* gd = g.EnsureGuides();
  GUIDE hg[2] = {{500, 0}, {520, 2000}};
  GUIDE vg[2] = {{-40, 0}, {-50, 0}};
  // Added twice because the name set below for index 1 needs a second guide of this kind.
  gd->AddGuide(1, hg);
  gd->AddGuide(1, hg);
  gd->AddGuide(2, vg);
  gd->SetName(1, 1, "x-height", 7);
  gd->SetName(2, 0, "left", -1);

  NAMEDPOINTSET* np = g.EnsureNamedPoints();
  np->kind = 3;
  int32_t top = np->AddPoint("top", {200, 720}, 2);
  // The two masters are made to differ, so a form that stored one of them for both would fail the
  // comparison.
  np->Point(top)->at[1] = {260, 740};
  np->Point(top)->xRef.key = 4;
  np->Point(top)->pointFlag = 0;
  np->Point(top)->pointValue = 99;
  np->AddPoint("_bottom", {200, 0}, 2);
  np->SetPositionCount(3, 400);
  int16_t v = 17;
  np->values.Append(&v, 1);

  // The keys go in as 7, 12, 3, not in rising order. ExpectSameGlyph compares the rows by place,
  // so a loaded glyph must hold them in the same order as the saved one.
  int16_t others[2] = {-30, -45};
  g.SetKerning(7, -30, 0, false, others);
  g.SetKerning(12, 25, 0, true, nullptr);
  g.SetKerning(3, 11, 1, false, nullptr);

  IMAGE* piece = new IMAGE;
  piece->Allocate(20, 3);
  // The whole image is filled before a span is cleared; the other way round, the fill would wipe
  // out the span and leave a uniform image.
  piece->Fill(1);
  piece->FillSpan(2, 1, 17, 0);
  g.imagePieces.Add(12, 1, 2, 3, 4, piece);
  // A piece without an image, so that saving and loading also meet the null case.
  g.imagePieces.Add(-1, 5, 6, 7, 8, nullptr);

  COMPONENTARRAY* comps = g.EnsureComponents();
  COMPONENT c;
  c.glyphIndex = 9;
  c.perMaster[0] = {10, -20, 1.0, 0.75};
  // A form that narrowed the scales to float would change 0.1 and overflow on -1.5e300.
  // ExpectSameGlyph compares them exactly, so either loss would show.
  c.perMaster[1] = {12, -22, 0.1, -1.5e300};
  comps->Append(&c, 1);

  g.ttSource = std::make_unique<TTSOURCE>();
  g.ttSource->advance = 500;
  g.ttSource->sideBearing = -3;
  g.ttSource->box = {0, -10, 400, 700};
  g.ttSource->endPoints = {3, 7};
  // The last two points differ by 64000 in each coordinate, more than a signed 16-bit difference
  // can hold, so a form that stores differences is tried at its limits.
  g.ttSource->points = {{1, 10, 10}, {0, 12, 8}, {1, -32000, 32000}, {1, 32000, -32000}};
  g.ttSource->instructions = {0xB0, 0x01};
  g.ttSource->extra = {1, 2, 3};
  uint8_t commands[] = {3, 1, 2, 0};
  g.hintCommands = static_cast<uint8_t*>(std::malloc(sizeof commands));
  std::memcpy(g.hintCommands, commands, sizeof commands);
  g.hintCommandsLength = sizeof commands;

  g.image.Allocate(33, 5);
  g.image.Fill(1);
  g.image.FillSpan(3, 2, 30, 0);
  g.imageBounds = {0, -5, 330, 45};
}

// The glyph record and every byte form the file writers store beside it.
inline std::vector<uint8_t> SaveWhole(const GLYPH& g) {
  // Hints, guides and named points are used without a null check, so the glyph must have all
  // three, as Populate leaves it. The order of the parts is a contract with LoadWhole.
  CODEDBUFFER b;
  b.SetGrowable(1);
  // EXPECT is used because ASSERT returns without a value and so cannot stand in a function that
  // returns one.
  EXPECT_EQ(g.Save(b), 1);
  g.hints->SaveLinks(b);
  g.guides->SaveNames(b);
  g.namedPoints->SaveEntries(b);
  g.namedPoints->SavePositions(b, g.Masters());
  g.namedPoints->SaveFlags(b);
  g.imagePieces.Save(b);
  g.SaveImage(b);
  return Bytes(b);
}

inline bool LoadWhole(GLYPH& g, const std::vector<uint8_t>& bytes) {
  Reader r(bytes);
  CODEDBUFFER& b = r.buffer;
  if (!g.Load(b)) return false;
  // The && chain reads the parts in the order SaveWhole wrote them and stops at the first failure.
  // It also ensures that EnsureNamedPoints has run before namedPoints is used directly.
  bool ok = g.EnsureHints()->LoadLinks(b) && g.EnsureGuides()->LoadNames(b) &&
            g.EnsureNamedPoints()->LoadEntries(b) && g.namedPoints->LoadPositions(b) &&
            g.namedPoints->LoadFlags(b) && g.imagePieces.Load(b) && g.LoadImage(b);
  // Leftover bytes count as failure, which catches a loader that reads less than its saver wrote.
  return ok && b.Remaining() == 0;
}

inline std::vector<uint8_t> ImageBytes(const IMAGE* image) {
  // A missing image and one without bits both give an empty result, so they compare as equal.
  if (!image || !image->bits) return {};
  std::vector<uint8_t> out(image->bits, image->bits + image->size);
  // The dimensions follow the bits, one byte each, so that equal bits in another shape still
  // differ: a 33 by 5 image ends with 33 and 5.
  out.push_back(static_cast<uint8_t>(image->width));
  out.push_back(static_cast<uint8_t>(image->height));
  return out;
}

// Everything the byte forms carry, compared field by field.
inline void ExpectSameGlyph(const GLYPH& a, const GLYPH& b) {
  // Counts are checked with ASSERT because the loops index both glyphs by a's count. Plain values
  // use EXPECT, so one run reports several differences.
  ASSERT_EQ(a.Masters(), b.Masters());
  int32_t m = a.Masters();
  EXPECT_STREQ(a.Name(), b.Name());
  ASSERT_EQ(a.NodeCount(), b.NodeCount());
  ASSERT_EQ(a.UsedBytes(), b.UsedBytes());
  if (a.UsedBytes() > 0) {
    EXPECT_EQ(0, std::memcmp(a.Nodes(), b.Nodes(), static_cast<size_t>(a.UsedBytes())));
  }
  for (int32_t i = 0; i < m; ++i) EXPECT_EQ(a.metrics[i], b.metrics[i]) << "master " << i;

  // Negating the pointers compares whether each record exists, not its address.
  ASSERT_EQ(!a.hints, !b.hints);
  if (a.hints) {
    for (int32_t type : {kHorizontal, kVertical}) {
      ASSERT_EQ(a.hints->Stems(type).Count(), b.hints->Stems(type).Count());
      for (int32_t i = 0; i < a.hints->Stems(type).Count(); ++i)
        for (int32_t k = 0; k < m; ++k) EXPECT_EQ(a.hints->Stem(type, i)[k], b.hints->Stem(type, i)[k]);
      ASSERT_EQ(a.hints->LinkCount(type), b.hints->LinkCount(type));
      // An axis without links can have a null list, so Links is followed only inside the loop,
      // which a count of zero skips.
      for (int32_t i = 0; i < a.hints->LinkCount(type); ++i) {
        EXPECT_EQ(a.hints->Links(type)->Data()[i].first, b.hints->Links(type)->Data()[i].first);
        EXPECT_EQ(a.hints->Links(type)->Data()[i].second, b.hints->Links(type)->Data()[i].second);
      }
    }
    ASSERT_EQ(a.hints->replacement.Count(), b.hints->replacement.Count());
    for (int32_t i = 0; i < a.hints->replacement.Count(); ++i) {
      EXPECT_EQ(a.hints->replacement.Data()[i].replaceKind, b.hints->replacement.Data()[i].replaceKind);
      EXPECT_EQ(a.hints->replacement.Data()[i].replaceValue, b.hints->replacement.Data()[i].replaceValue);
    }
  }
  ASSERT_EQ(!a.guides, !b.guides);
  if (a.guides) {
    EXPECT_TRUE(a.guides->Equals(*b.guides));
  }

  ASSERT_EQ(a.ComponentCount(), b.ComponentCount());
  for (int32_t i = 0; i < a.ComponentCount(); ++i) {
    const COMPONENT& x = a.components->Data()[i];
    const COMPONENT& y = b.components->Data()[i];
    EXPECT_EQ(x.glyphIndex, y.glyphIndex);
    for (int32_t k = 0; k < m; ++k) {
      EXPECT_EQ(x.perMaster[k].dx, y.perMaster[k].dx);
      EXPECT_EQ(x.perMaster[k].dy, y.perMaster[k].dy);
      EXPECT_EQ(x.perMaster[k].xScale, y.perMaster[k].xScale);
      EXPECT_EQ(x.perMaster[k].yScale, y.perMaster[k].yScale);
    }
  }
  ASSERT_EQ(a.KerningCount(), b.KerningCount());
  for (int32_t i = 0; i < a.KerningCount(); ++i) {
    EXPECT_EQ(a.kernKeys.Data()[i], b.kernKeys.Data()[i]);
    EXPECT_TRUE(std::equal(a.KerningRow(i), a.KerningRow(i) + m, b.KerningRow(i)));
  }
  ASSERT_EQ(!a.ttSource, !b.ttSource);
  if (a.ttSource) {
    const TTSOURCE& x = *a.ttSource;
    const TTSOURCE& y = *b.ttSource;
    EXPECT_EQ(x.advance, y.advance);
    EXPECT_EQ(x.sideBearing, y.sideBearing);
    EXPECT_EQ(x.vAdvance, y.vAdvance);
    EXPECT_EQ(x.vSideBearing, y.vSideBearing);
    EXPECT_EQ(x.flag, y.flag);
    EXPECT_EQ(std::memcmp(&x.box, &y.box, sizeof x.box), 0);
    EXPECT_EQ(x.endPoints, y.endPoints);
    EXPECT_EQ(x.points, y.points);
    EXPECT_EQ(x.instructions, y.instructions);
    EXPECT_EQ(x.extra, y.extra);
  }
  ASSERT_EQ(a.hintCommandsLength, b.hintCommandsLength);
  if (a.hintCommandsLength > 0) {
    EXPECT_EQ(0, std::memcmp(a.hintCommands, b.hintCommands, static_cast<size_t>(a.hintCommandsLength)));
  }
}

// What the writers store beside the record.
inline void ExpectSameExtras(const GLYPH& a, const GLYPH& b) {
  // Uses a's master count for both glyphs, so ExpectSameGlyph, which checks that the counts agree,
  // belongs before it.
  ASSERT_TRUE(a.namedPoints && b.namedPoints);
  const NAMEDPOINTSET& x = *a.namedPoints;
  const NAMEDPOINTSET& y = *b.namedPoints;
  EXPECT_EQ(x.kind, y.kind);
  ASSERT_EQ(x.Count(), y.Count());
  for (int32_t i = 0; i < x.Count(); ++i) {
    const NAMEDPOINT& p = *x.Point(i);
    const NAMEDPOINT& q = *y.Point(i);
    EXPECT_STREQ(p.pointName, q.pointName);
    EXPECT_EQ(p.X(), q.X());
    EXPECT_EQ(p.Y(), q.Y());
    EXPECT_EQ(p.xRef.key, q.xRef.key);
    EXPECT_EQ(p.yRef.key, q.yRef.key);
    for (int32_t m = 0; m < a.Masters(); ++m) EXPECT_EQ(p.at[m], q.at[m]);
    EXPECT_EQ(p.pointFlag, q.pointFlag);
    EXPECT_EQ(p.pointValue, q.pointValue);
  }
  ASSERT_EQ(x.positions.Count(), y.positions.Count());
  for (int32_t i = 0; i < x.positions.Count(); ++i) {
    EXPECT_EQ(x.positions.Data()[i].count, y.positions.Data()[i].count);
    EXPECT_EQ(x.positions.Data()[i].key, y.positions.Data()[i].key);
  }
  ASSERT_EQ(x.values.Count(), y.values.Count());
  for (int32_t i = 0; i < x.values.Count(); ++i) EXPECT_EQ(x.values.Data()[i], y.values.Data()[i]);

  ASSERT_EQ(a.imagePieces.Count(), b.imagePieces.Count());
  for (int32_t i = 0; i < a.imagePieces.Count(); ++i) {
    const IMAGEPIECE& p = a.imagePieces.At(i);
    const IMAGEPIECE& q = b.imagePieces.At(i);
    // The extra parentheses keep the preprocessor from splitting the macro's arguments at the
    // commas inside the braces.
    EXPECT_EQ((std::vector<int16_t>{p.pieceKey, p.pieceA, p.pieceB, p.pieceC, p.pieceD}),
              (std::vector<int16_t>{q.pieceKey, q.pieceA, q.pieceB, q.pieceC, q.pieceD}));
    EXPECT_EQ(ImageBytes(p.pieceImage), ImageBytes(q.pieceImage));
  }
  EXPECT_EQ(ImageBytes(&a.image), ImageBytes(&b.image));
  EXPECT_EQ(std::memcmp(&a.imageBounds, &b.imageBounds, sizeof a.imageBounds), 0);
}

}  // namespace enginetest
