/*
 * Checks the byte form in which CONTOUR stores its nodes and its selection through a CODEDBUFFER.
 * Saved returns the bytes of a contour and Load reads such bytes into one; the tests compare the
 * bytes with hand-written ones or the nodes after a round trip. A node section starts with three
 * numbers (masters, bytes of node data, nodes), and then each node has a code byte followed by its
 * point deltas. The selection is stored separately, as words of bits.
 */
#include "engine/core/coded_buffer.h"
#include "engine/outline/contour.h"

#include "outline_fixtures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using enginetest::Add;
using enginetest::NodeAt;
using enginetest::NodeBytes;

Bytes Saved(const CONTOUR& c) {
  CODEDBUFFER b;
  b.SetGrowable(1);
  c.SaveNodes(b);
  return Bytes(b.Start(), b.Start() + b.Size());
}

bool Load(CONTOUR& c, const Bytes& bytes) {
  CODEDBUFFER b;
  b.Attach(const_cast<uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()));
  bool ok = c.LoadNodes(b);
  b.Reset();
  return ok;
}

// Numbers from -107 to 107 take one byte, the value plus 139, so 165 is 26. Larger ones take two:
// 247, 92 is 92 + 108 = 200, and 251, 92 is -200. The 26 bytes of nodes are 6 + 6 + 14, two for
// each header and four for each point.
TEST(ContourCoded, CurvesAreStoredEndPointFirstAndPointsAsDeltas) {
  CONTOUR c(1);
  Add(c, NODE_MOVE, {{100, 200}});
  Add(c, NODE_LINE, {{300, 200}});
  Add(c, NODE_CURVE, {{100, 200}, {300, 400}, {100, 400}});
  // masters 1, bytes 26, nodes 3; code 0 (100, 200); code 1 (200, 0); code 3 (-200, 0),
  // (200, 200), (-200, 0).
  EXPECT_EQ(Saved(c), (Bytes{140, 165, 142, 0,   239, 247, 92,  1,  247, 92, 139,
                             3,   251, 92,  139, 247, 92,  247, 92, 251, 92, 139}));
  // Starts with 2 masters, so the 1 expected below can only come from the data.
  CONTOUR back(2);
  ASSERT_TRUE(Load(back, Saved(c)));
  EXPECT_EQ(back.Masters(), 1);
  EXPECT_EQ(back.NodeCount(), 3);
  EXPECT_EQ(back.UsedBytes(), 26);
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(NodeAt(back, i), NodeAt(c, i)) << i;
  EXPECT_EQ(back.CachedLastNode(), back.GetNode(2));
}

TEST(ContourCoded, FlagNibbleTravelsWithTheCode) {
  CONTOUR c(1);
  Add(c, NODE_MOVE | NODE_OPEN, {{0, 0}});
  Add(c, NODE_LINE | NODE_SMOOTH | NODE_SELECTED, {{0, 0}});
  Bytes b = Saved(c);
  // The first code follows three one-byte numbers, and two one-byte deltas separate it from the
  // next at index 6. The low nibble is the node code, the high one the flags. 0x11 is a line with
  // just the smooth bit: NODE_SELECTED leaves no trace here.
  EXPECT_EQ(b[3], 0x80);
  EXPECT_EQ(b[6], 0x11);
}

// Deltas run from the previous point of the same master, starting at (0, 0). Master 1 starts at x
// 1010, stored as 250, 134: 3 * 256 + 134 + 108. After that both masters move by the same small
// steps.
TEST(ContourCoded, MultiMasterDeltasRunPerMasterAcrossNodes) {
  CONTOUR c(2);
  Add(c, NODE_MOVE, {{10, 0}});  // masters at x 10 and 1010
  Add(c, NODE_CURVE, {{20, 5}, {30, 6}, {40, 7}});
  Bytes b = Saved(c);
  const Bytes expected = {141, 175, 141, 0,   149, 139, 250, 134, 139,  // move: (10, 0), (1010, 0)
                          3,   149, 144, 149, 144,  // curve point 0: +10,+5 in each master
                          149, 140, 149, 140,       // point 1
                          149, 140, 149, 140};      // point 2
  EXPECT_EQ(b, expected);
  CONTOUR back(1);
  ASSERT_TRUE(Load(back, b));
  EXPECT_EQ(NodeAt(back, 1), NodeAt(c, 1));
}

TEST(ContourCoded, LoadingTidiesSmoothFlags) {
  struct Case {
    const char* name;
    std::vector<std::pair<uint16_t, PACKEDPOINT>> nodes;  // header, point 0 (controls at 0, 0)
    std::vector<uint16_t> headers;                        // after save and load
  };
  const uint16_t smooth = NODE_SMOOTH | NODE_SMOOTH_AXIS;
  // In the open case the first contour has no NODE_OPEN, but it ends at (5, 5), away from its
  // start, and loses NODE_SMOOTH at both ends. The second loses it at its move, while the last
  // node of the outline keeps it. In the closed case the last point meets the start (0, 0), so
  // nothing is cleared.
  const Case cases[] = {
      {"line after a smooth line clears it",
       {{NODE_MOVE, {0, 0}}, {NODE_LINE | smooth, {5, 0}}, {NODE_LINE, {5, 5}}, {NODE_LINE, {0, 0}}},
       {NODE_MOVE, NODE_LINE, NODE_LINE, NODE_LINE}},
      {"curve before a line keeps its bit",
       {{NODE_MOVE, {0, 0}}, {NODE_CURVE | NODE_SMOOTH, {5, 0}}, {NODE_LINE, {0, 0}}},
       {NODE_MOVE, NODE_CURVE | NODE_SMOOTH, NODE_LINE}},
      {"open contour loses the flags at its ends",
       {{NODE_MOVE | NODE_SMOOTH, {0, 0}},
        {NODE_CURVE, {5, 0}},
        {NODE_OFFCURVE | NODE_SMOOTH, {5, 5}},
        {NODE_MOVE | NODE_SMOOTH | NODE_OPEN, {9, 9}},
        {NODE_CURVE | NODE_SMOOTH, {1, 1}}},
       {NODE_MOVE, NODE_CURVE, NODE_OFFCURVE, NODE_MOVE | NODE_OPEN, NODE_CURVE | NODE_SMOOTH}},
      {"closed contour keeps them",
       {{NODE_MOVE | NODE_SMOOTH, {0, 0}},
        {NODE_OFFCURVE | NODE_SMOOTH, {5, 5}},
        {NODE_OFFCURVE | NODE_SMOOTH, {0, 0}}},
       {NODE_MOVE | NODE_SMOOTH, NODE_OFFCURVE | NODE_SMOOTH, NODE_OFFCURVE | NODE_SMOOTH}},
      {"off-curve point before a cubic becomes a plain line",
       {{NODE_MOVE, {0, 0}}, {NODE_OFFCURVE | NODE_SMOOTH, {5, 5}}, {NODE_CURVE, {0, 0}}},
       {NODE_MOVE, NODE_LINE, NODE_CURVE}},
  };
  for (const auto& k : cases) {
    CONTOUR c(1);
    for (const auto& [header, p] : k.nodes) Add(c, header, {p, {0, 0}, {0, 0}});
    CONTOUR back(1);
    ASSERT_TRUE(Load(back, Saved(c))) << k.name;
    ASSERT_EQ(back.NodeCount(), static_cast<int32_t>(k.headers.size())) << k.name;
    for (int32_t i = 0; i < back.NodeCount(); ++i)
      EXPECT_EQ(NODE::Header(back.GetNode(i)), k.headers[i]) << k.name << ", node " << i;
  }
}

TEST(ContourCoded, MalformedSectionsLeaveAnEmptyOutline) {
  CONTOUR good(1);
  Add(good, NODE_MOVE, {{1, 2}});
  Add(good, NODE_LINE, {{3, 4}});
  // Two nodes of 6 bytes, so byte 1 is 139 + 12 = 151 and byte 3 is the first node's code.
  const Bytes valid = Saved(good);
  struct Case {
    const char* name;
    Bytes bytes;
  };
  Bytes badCode = valid;
  badCode[3] = 6;
  Bytes moreBytes = valid;
  moreBytes[1] = 152;  // 13 bytes announced for 12
  Bytes lessBytes = valid;
  lessBytes[1] = 150;
  // In "more nodes than data" 60 bytes do suit 10 nodes of 6, so only the three bytes left after
  // the counts can give it away. In the last case 138 reads as -1.
  const Case cases[] = {{"17 masters", {139 + 17, 139 + 6, 140, 0, 139, 139}},
                        {"no masters", {139, 139, 139}},
                        {"unknown node code", badCode},
                        {"more bytes than nodes", moreBytes},
                        {"fewer bytes than nodes", lessBytes},
                        {"more nodes than data", {140, 139 + 60, 139 + 10, 0, 139, 139}},
                        {"negative count", {140, 139, 138}}};
  for (const auto& k : cases) {
    // Starts with 2 masters and one node to show what a failed load leaves: the nodes are gone,
    // the number of masters stays.
    CONTOUR c(2);
    Add(c, NODE_MOVE, {{7, 7}});
    EXPECT_FALSE(Load(c, k.bytes)) << k.name;
    EXPECT_EQ(c.NodeCount(), 0) << k.name;
    EXPECT_EQ(c.Masters(), 2) << k.name;
  }
  // Numbers cut off at the end read as 0: the section still loads, with the missing deltas 0.
  CONTOUR c(1);
  // The byte cut off is the line's y delta of 2, so y stays at the move's 2 instead of reaching 4.
  Bytes cut(valid.begin(), valid.end() - 1);
  ASSERT_TRUE(Load(c, cut));
  EXPECT_EQ(NODE::Point(c.GetNode(1), 1, 0, 0), (PACKEDPOINT{3, 2}));
}

TEST(ContourCoded, SelectionWordsHoldOneBitPerNode) {
  CONTOUR c(1);
  // 34 nodes need two words of 32 bits. Node 0 is bit 0 of the first, value 1, stored as 140; node
  // 33 is bit 1 of the second, value 2, stored as 141.
  for (int i = 0; i < 34; ++i) Add(c, i ? NODE_LINE : NODE_MOVE, {{0, 0}});
  NODE::Select(c.GetNode(0));
  NODE::Select(c.GetNode(33));
  CODEDBUFFER b;
  b.SetGrowable(1);
  EXPECT_EQ(c.SaveSelection(b), 1);
  EXPECT_EQ(Bytes(b.Start(), b.Start() + b.Size()), (Bytes{140, 141}));

  // Selected after saving, so loading has to clear it: the stored words replace the selection and
  // do not add to it.
  NODE::Select(c.GetNode(5));
  b.Rewind();
  EXPECT_EQ(c.LoadSelection(b), 1);
  for (int32_t i = 0; i < 34; ++i) EXPECT_EQ(NODE::IsSelected(c.GetNode(i)), i == 0 || i == 33) << i;

  // Room for one byte and no SetGrowable, so the second word does not fit.
  CODEDBUFFER small(1);
  EXPECT_EQ(c.SaveSelection(small), 0);
  CODEDBUFFER shortRead;
  uint8_t one = 140;
  shortRead.Attach(&one, 1);
  // The failure is not undone: the one word present still selects node 0, and node 33, selected
  // until now, has lost its selection.
  EXPECT_EQ(c.LoadSelection(shortRead), 0);
  EXPECT_TRUE(NODE::IsSelected(c.GetNode(0)));
  EXPECT_FALSE(NODE::IsSelected(c.GetNode(33)));
  shortRead.Reset();
}

}  // namespace
