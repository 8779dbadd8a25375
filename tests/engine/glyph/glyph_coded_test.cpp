/*
 * Checks the stored form of a glyph: a header of 1, 9, 7, 1, then sections that each start with a
 * code byte, then an end mark of 15. Saved and Loaded carry a glyph to bytes and back, while
 * Encode builds records by hand from raw bytes, B, and coded numbers, N. The tests cover exact
 * bytes, the effect of section order and repeats, early ends, and records that claim more than
 * they hold. The last one loads unusual outlines and puts them through the outline queries and
 * edits.
 */
#include "engine/core/coded_buffer.h"
#include "engine/glyph/glyph.h"
#include "glyph_fixtures.h"
#include "../outline/segment_recorder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace enginetest;

// The buffer may grow, so a save that fails here is not failing for lack of room.
std::vector<uint8_t> Saved(const GLYPH& g) {
  CODEDBUFFER b;
  b.SetGrowable(1);
  EXPECT_EQ(g.Save(b), 1);
  return Bytes(b);
}

bool Loaded(GLYPH& g, const std::vector<uint8_t>& bytes) {
  Reader r(bytes);
  return g.Load(r.buffer) == 1;
}

TEST(GlyphRecord, EmptyGlyphWritesTheListedNumbers) {
  GLYPH one(1);
  EXPECT_EQ(Saved(one),
            Encode({B(1), B(9), B(7), B(1), B(1), N(0), B(8), N(1), N(0), N(0), B(2), N(0), N(0), B(15)}));
  // Small coded numbers are stored as the value plus 139, so 139 is 0, 140 is 1 and 138 is -1. The
  // hand-written byte lists in this file rely on that. Here section 1 is a name of length 0,
  // section 8 starts with the master count, and section 2 holds one metrics pair.
  EXPECT_EQ(Saved(one), (std::vector<uint8_t>{1, 9, 7, 1, 1, 139, 8, 140, 139, 139, 2, 139, 139, 15}));

  // A fixed buffer too small for the record reports it.
  CODEDBUFFER small(6);
  // The record takes 14 bytes and the buffer has 6.
  EXPECT_EQ(one.Save(small), 0);
}

TEST(GlyphRecord, FullTwoMasterGlyphSurvivesSaveAndLoad) {
  GLYPH g(2);
  Populate(g);
  std::vector<uint8_t> bytes = SaveWhole(g);

  GLYPH back(1);
  // The target starts with a name, a kerning entry and a different master count, so anything the
  // load fails to replace shows up in the comparison.
  back.SetName("old", false);
  back.SetKerning(1, 5, 0, true, nullptr);
  ASSERT_TRUE(LoadWhole(back, bytes));
  ExpectSameGlyph(g, back);
  ExpectSameExtras(g, back);
  // Saving the loaded glyph gives the same bytes again.
  EXPECT_EQ(SaveWhole(back), bytes);
}

TEST(GlyphRecord, SectionsAreReadInStreamOrder) {
  // Two masters: the metrics section after the node section fills the heap pairs.
  GLYPH two(2);
  Add(two, NODE_MOVE, {{1, 2}});
  two.metrics[0] = {300, 1};
  two.metrics[1] = {400, 2};
  GLYPH back(1);
  ASSERT_TRUE(Loaded(back, Saved(two)));
  ASSERT_EQ(back.MetricsCount(), 2);
  // With one master, metrics points at the pair inside the glyph; with two it must point at
  // separate storage, or the second pair would lie outside it.
  EXPECT_NE(back.metrics, &back.singleMetrics);
  EXPECT_EQ(back.metrics[1], (PACKEDPOINT{400, 2}));

  // Metrics before the nodes are read for one master and then dropped with it.
  std::vector<uint8_t> early = Encode({B(1), B(9), B(7), B(1), B(2), N(300), N(1), B(8)});
  // SaveNodes writes the section without its code, which is why the bytes above already end with
  // B(8).
  CODEDBUFFER nodes;
  nodes.SetGrowable(1);
  two.SaveNodes(nodes);
  std::vector<uint8_t> tail = Bytes(nodes);
  early.insert(early.end(), tail.begin(), tail.end());
  early.push_back(15);
  ASSERT_TRUE(Loaded(back, early));
  EXPECT_EQ(back.metrics[0], (PACKEDPOINT{0, 0}));
}

TEST(GlyphRecord, EndCodesAndHeader) {
  GLYPH g(1);
  g.SetName("kept", false);
  // A wrong header leaves the glyph as it was.
  EXPECT_FALSE(Loaded(g, {1, 9, 7, 2, 1, 139, 15}));
  // The load replaces content only once the header has matched, so the old name is still there.
  EXPECT_STREQ(g.Name(), "kept");

  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* name;
  };
  // Each record names the glyph "q" and then ends early; most go on with a section that would
  // rename it to "z". A load that read past the end would show the wrong name. In the last case
  // 138 is a command count of -1.
  const Case cases[] = {
      {"code 7 ends at once", {1, 9, 7, 1, 1, 140, 'q', 7, 1, 140, 'z', 15}, "q"},
      {"code 0 ends", {1, 9, 7, 1, 1, 140, 'q', 0, 0xFF}, "q"},
      {"codes above 10 end", {1, 9, 7, 1, 1, 140, 'q', 11, 1, 140, 'z'}, "q"},
      {"a negative command count ends", {1, 9, 7, 1, 1, 140, 'q', 10, 138, 1, 140, 'z'}, "q"},
  };
  for (const Case& c : cases) {
    GLYPH h(1);
    EXPECT_TRUE(Loaded(h, c.bytes)) << c.what;
    EXPECT_STREQ(h.Name(), c.name) << c.what;
  }
}

TEST(GlyphRecord, KerningSectionKeepsTheFirstOfARepeatedKey) {
  GLYPH g(1);
  ASSERT_TRUE(
      Loaded(g, Encode({B(1), B(9), B(7), B(1), B(6), N(3), N(4), N(10), N(5), N(20), N(4), N(30), B(15)})));
  // Three pairs are stored, 4 with 10, 5 with 20 and 4 with 30, but the repeated key adds no row
  // and does not overwrite its first value.
  ASSERT_EQ(g.KerningCount(), 2);
  EXPECT_EQ(g.kernKeys.Data()[0], 4);
  EXPECT_EQ(g.KerningRow(0)[0], 10);
  EXPECT_EQ(g.KerningRow(1)[0], 20);

  // A long row, whose repeats are found through a hash set, and a second kerning section.
  CODEDBUFFER b;
  b.SetGrowable(1);
  for (int v : {1, 9, 7, 1, 6}) b.PutByte(v);
  // The count covers the keys 0 to 99 and the repeat of 70 that follows them, each stored with a
  // value of key + 1 except the repeat, which has -1.
  b.PutNumber(101);
  for (int32_t k = 0; k < 100; ++k) {
    b.PutNumber(k);
    b.PutNumber(k + 1);
  }
  b.PutNumber(70);
  b.PutNumber(-1);
  b.PutByte(6);
  b.PutNumber(2);
  // This second section continues the same table. Key 3 is known and keeps its 4; key 100 is new
  // and becomes row 100, which makes 101 rows. The keys loaded earlier in this test are gone, as
  // each load starts afresh.
  for (int32_t v : {3, -3, 100, 7}) b.PutNumber(v);
  b.PutByte(15);
  ASSERT_TRUE(Loaded(g, Bytes(b)));
  ASSERT_EQ(g.KerningCount(), 101);
  EXPECT_EQ(g.KerningRow(g.FindKerning(70))[0], 71);
  EXPECT_EQ(g.KerningRow(g.FindKerning(3))[0], 4);
  EXPECT_EQ(g.KerningRow(100)[0], 7);
}

TEST(GlyphRecord, TrueTypePointsAreDeltaCoded) {
  TTSOURCE t;
  t.points = {{1, 10, 10}, {0, 12, 8}};
  CODEDBUFFER b;
  b.SetGrowable(1);
  t.Save(b);
  std::vector<uint8_t> bytes = Bytes(b);
  std::vector<uint8_t> points = Encode({B(42), N(0), N(2), N(10), N(10), B(1), N(2), N(-2), B(0), B(43)});
  // Searched for inside the record because other fields surround the points. The first point is
  // stored as it is, the second as differences: 12 - 10 = 2 and 8 - 10 = -2.
  EXPECT_NE(std::search(bytes.begin(), bytes.end(), points.begin(), points.end()), bytes.end());

  // The box stays as it was when the record does not set it; the other fields are reset.
  Reader r(Encode({B(43), N(1), B(0xB0), B(40)}));
  TTSOURCE loaded;
  loaded.box = {1, 2, 3, 4};
  // Preset to a value other than zero so that a reset can be told from a field that was never
  // touched.
  loaded.advance = 7;
  ASSERT_TRUE(loaded.Load(r.buffer));
  EXPECT_EQ(loaded.box.xMax, 3);
  EXPECT_EQ(loaded.advance, 0);
  EXPECT_EQ(loaded.instructions, std::vector<uint8_t>{0xB0});
}

// Records that claim more than they hold fail, and the glyph is left empty.
TEST(GlyphRecord, MalformedRecordsFailWithTheGlyphEmpty) {
  std::string longName(300, 'n');
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  // A valid header and name come first, so a load that fails later has already stored something
  // and must take it back.
  std::vector<uint8_t> head = {1, 9, 7, 1, 1, 140, 'q'};
  auto with = [&](std::vector<uint8_t> tail) {
    std::vector<uint8_t> v = head;
    v.insert(v.end(), tail.begin(), tail.end());
    return v;
  };
  // Counts are held against the bytes that are left, so a claim such as 0x7fffffff components
  // fails instead of being trusted. The last two cases fail although their bytes are all present:
  // a node section is refused after another node section or after hints.
  const Case cases[] = {
      {"truncated inside a section", with(Encode({B(2), N(5)}))},
      {"name longer than the data", {1, 9, 7, 1, 1, 150, 'a', 'b'}},
      {"component count past the data", with(Encode({B(5), N(0x7fffffff)}))},
      {"kerning count past the data", with(Encode({B(6), N(1000), N(1), N(2), B(15)}))},
      {"negative kerning count", with(Encode({B(6), N(-5), B(15)}))},
      {"stem count past the data", with(Encode({B(3), N(500000), B(15)}))},
      {"replacement count past the data", with(Encode({B(3), N(0), N(0), N(90000), B(15)}))},
      {"guide count past the data", with(Encode({B(4), N(1), N(500), N(0), N(2000000000), B(15)}))},
      {"point count past the data", with(Encode({B(9), B(42), N(0), N(30000), B(40), B(15)}))},
      {"point count over 16 bits", with(Encode({B(9), B(42), N(0), N(40000), B(40), B(15)}))},
      {"instruction bytes past the data", with(Encode({B(9), B(43), N(300), B(1), B(40), B(15)}))},
      {"command bytes past the data", with(Encode({B(10), N(200), B(1), B(2), B(15)}))},
      {"bad node section", with(Encode({B(8), N(17), N(0), N(0), B(15)}))},
      {"second node section", with(Encode({B(8), N(1), N(0), N(0), B(8), N(2), N(0), N(0), B(15)}))},
      {"node section after hints", with(Encode({B(3), N(0), N(0), N(0), B(8), N(2), N(0), N(0), B(15)}))},
  };
  for (const Case& c : cases) {
    GLYPH g(2);
    // Filled beforehand, because failure must clear the old content too, including its second
    // master.
    Populate(g);
    EXPECT_FALSE(Loaded(g, c.bytes)) << c.what;
    EXPECT_EQ(g.Name(), nullptr) << c.what;
    EXPECT_EQ(g.Masters(), 1) << c.what;
    EXPECT_EQ(g.NodeCount(), 0) << c.what;
    EXPECT_FALSE(g.hints || g.guides || g.components || g.ttSource || g.hintCommands) << c.what;
    EXPECT_EQ(g.KerningCount(), 0) << c.what;
  }
}

// Writers other than ours may stop after the last section; such a record is whole.
TEST(GlyphRecord, ARecordWithoutItsEndMarkLoads) {
  GLYPH g(1);
  // Running out of data exactly between two sections is accepted, whereas running out inside one
  // is an error, as the truncated case above shows.
  ASSERT_TRUE(Loaded(g, {1, 9, 7, 1, 1, 140, 'q'}));
  EXPECT_STREQ(g.Name(), "q");
  GLYPH two(1);
  ASSERT_TRUE(Loaded(two, Encode({B(1), B(9), B(7), B(1), B(1), N(0), B(8), N(2), N(0), N(0), B(2), N(5), N(6), N(7),
                                  N(8)})));
  // The four metrics numbers are two pairs, one per master, so the record is complete even without
  // its end mark.
  EXPECT_EQ(two.Masters(), 2);
  GLYPH bare(1);
  EXPECT_TRUE(Loaded(bare, {1, 9, 7, 1}));
  EXPECT_EQ(bare.NodeCount(), 0);
}

TEST(GlyphRecord, NamesOfAnyLengthAndRepeatedCommandLists) {
  // Names short and long (past 255 bytes too) are kept whole.
  GLYPH back(1);
  // One target glyph serves all lengths, so each load must also replace the name left by the one
  // before.
  for (size_t length : {1, 63, 64, 65, 300}) {
    const std::string name(length, 'n');
    GLYPH g(1);
    g.SetName(name.c_str(), false);
    ASSERT_TRUE(Loaded(back, Saved(g)));
    EXPECT_EQ(std::string(back.Name()), name);
  }

  // A second, longer command list replaces the first instead of overrunning its block.
  std::vector<uint8_t> bytes = {1, 9, 7, 1, 10, 141, 1, 2, 10, 149, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 15};
  ASSERT_TRUE(Loaded(back, bytes));
  // The codes 141 and 149 are lengths 2 and 10. The second list contains 0 and 7, which would end
  // the record if they were read as section codes, so its bytes must be taken as plain data.
  ASSERT_EQ(back.hintCommandsLength, 10);
  EXPECT_EQ(back.hintCommands[9], 9);
}

TEST(GlyphRecord, ComponentScalesAreLittleEndianDoubles) {
  COMPONENT c;
  c.glyphIndex = 2;
  c.perMaster[0] = {1, -1, 1.0, -2.5};
  CODEDBUFFER b;
  b.SetGrowable(1);
  c.Save(1, b);
  std::vector<uint8_t> bytes = Bytes(b);
  // 141, 140 and 138 are the glyph index 2 and the offsets 1 and -1. Then 1.0, whose bits are 3FF0
  // followed by zeros, and -2.5, C004 followed by zeros, are stored lowest byte first whatever the
  // machine's own order.
  EXPECT_EQ(bytes, (std::vector<uint8_t>{141, 140, 138, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F, 0, 0, 0, 0, 0, 0, 0x04,
                                         0xC0}));
}

TEST(GlyphRecord, SourceBitmapForm) {
  GLYPH g(1);
  CODEDBUFFER none;
  none.SetGrowable(1);
  // A glyph without a source image writes nothing at all, not even an empty form.
  EXPECT_EQ(g.SaveImage(none), 0);
  EXPECT_EQ(none.Size(), 0);

  g.image.Allocate(16, 2);
  g.image.Fill(1);
  g.imageBounds = {-1, -2, 150, 20};
  CODEDBUFFER b;
  b.SetGrowable(1);
  ASSERT_EQ(g.SaveImage(b), 1);
  // The four bounds come first and the image size, 16 by 2, follows them; the bounds are kept
  // apart from the size and need not match it.
  EXPECT_EQ(Bytes(b), Encode({N(-1), N(-2), N(150), N(20), N(16), N(2), N(2), B(0xFD), B(0xFF)}));
  GLYPH back(1);
  Reader r(Bytes(b));
  ASSERT_EQ(back.LoadImage(r.buffer), 1);
  EXPECT_EQ(ImageBytes(&back.image), ImageBytes(&g.image));
  EXPECT_EQ(back.imageBounds.xMax, 150);
}

// A loaded outline may hold a node without points (stored code 2) or a lone curve without a
// move. Every query answers without reading a point the node does not have.
TEST(GlyphRecord, NodesWithoutPointsAnswerEveryQuery) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int32_t nodes;
    BOUNDS box;
  };
  // Points are stored as differences from the point before. In the lone curve 0x95 is 10 and 0x8b
  // is 0, so its points are 10,0, then 20,10, then 20,20, which gives the box 10,0 to 20,20. The
  // second number of the node section is the size in memory: three nodes of 6 bytes and one of 2
  // make 20, and the curve takes 2 + 3 * 4 = 14.
  const Case cases[] = {
      {"a triangle ending in a pointless node",
       {1, 9, 7, 1, 8, 0x8c, 0x9f, 0x8f, 0, 0x8b, 0x8b, 1, 0x95, 0x8b, 1, 0x8b, 0x95, 2, 0x0f},
       4,
       {0, 0, 10, 10}},
      {"a lone curve", {1, 9, 7, 1, 8, 0x8c, 0x99, 0x8c, 3, 0x95, 0x8b, 0x95, 0x95, 0x8b, 0x95, 0x0f}, 1, {10, 0, 20, 20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GLYPH g(1);
    ASSERT_TRUE(Loaded(g, c.bytes));
    ASSERT_EQ(g.NodeCount(), c.nodes);
    // Kept to prove that the queries and the double reversal below leave the nodes byte for byte
    // as loaded.
    const std::vector<uint8_t> before(g.Nodes(), g.Nodes() + g.UsedBytes());

    BOUNDS box;
    ASSERT_EQ(g.GetBounds(&box, 0), 1);
    EXPECT_EQ(box.xMin, c.box.xMin);
    EXPECT_EQ(box.yMin, c.box.yMin);
    EXPECT_EQ(box.xMax, c.box.xMax);
    EXPECT_EQ(box.yMax, c.box.yMax);
    GLYPH copy(1);
    ASSERT_TRUE(Loaded(copy, c.bytes));
    EXPECT_TRUE(g.Equals(&copy));
    // Contours are counted by their moves, so a curve without one counts as none.
    EXPECT_EQ(g.CountContours(), c.nodes == 4 ? 1 : 0);
    for (int32_t i = 0; i < g.NodeCount(); ++i) {
      // Results are ignored here and in the next call; what matters is that each node, including
      // the last and the one without points, can be asked about.
      g.ClosingNodeHeader(0, i, nullptr);
      g.LastOnCurveIndex(i);
      EXPECT_EQ(g.UpdateSmoothFlag(0, i), 0) << i;
    }
    g.RecomputeSmoothFlags(0);
    g.CountSegments();
    SegmentRecorder walk;
    g.Iterate(&walk, 0, 0, 0);

    // The triangle runs counter-clockwise; reversed it runs clockwise, and reversing twice
    // gives the stored nodes back.
    EXPECT_FALSE(g.IsClockwise(0, 0));
    // Starting at -1 makes any entry that Reverse does not fill fail the range check below.
    std::vector<int32_t> map(static_cast<size_t>(g.NodeCount()), -1);
    g.Reverse(map.data());
    for (int32_t k : map) EXPECT_TRUE(k >= 0 && k < g.NodeCount()) << k;
    // Asked at the last node, so the direction is also found from a node other than the move.
    EXPECT_EQ(g.IsClockwise(g.NodeCount() - 1, 0), c.nodes == 4);
    g.Reverse(nullptr);
    EXPECT_EQ(std::vector<uint8_t>(g.Nodes(), g.Nodes() + g.UsedBytes()), before);
    EXPECT_EQ(Saved(g), Saved(copy));

    // Hinting and moving start points look at every node's points.
    GLYPH hinted(1);
    // A fresh load, so hinting does not disturb the glyph compared above.
    ASSERT_TRUE(Loaded(hinted, c.bytes));
    hinted.AutoHint(0, nullptr, 0, nullptr, 1000, nullptr);
    for (int32_t corner = 0; corner < 4; ++corner) {
      GLYPH started(1);
      ASSERT_TRUE(Loaded(started, c.bytes));
      started.SetStartPoints(0, corner, 1, 0);
      // Each corner choice gets its own copy, and moving the start may reorder nodes but not add
      // or lose any.
      EXPECT_EQ(started.NodeCount(), c.nodes) << corner;
    }
  }
}

}  // namespace
