// The hinting-command list: its block form, the factory, and the point renumbering.

#include "engine/core/coded_buffer.h"
#include "engine/glyph/hint_commands.h"
#include "glyph_fixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

using enginetest::B;
using enginetest::Encode;
using enginetest::N;

// SaveCommands hands over a block that the caller frees with std::free, and writes its length
// through the pointer. An empty list gives a null block and length 0, which makes an empty vector
// here.
std::vector<uint8_t> Save(const TTH_BASIC_INTERPRETER& list) {
  int32_t length = -1;
  uint8_t* block = list.SaveCommands(&length);
  std::vector<uint8_t> bytes(block, block + length);
  std::free(block);
  return bytes;
}

// The type must be one the factory knows, since its result is used unchecked, and params must not
// be longer than the command's paramCount. The returned pointer is the command in the list, so a
// test can renumber it in place.
TTH_COMMAND* Add(TTH_BASIC_INTERPRETER& list, int32_t type, std::vector<int32_t> params) {
  TTH_COMMAND* c = list.CreateCommand(type);
  for (size_t i = 0; i < params.size(); ++i) c->params[i] = params[i];
  list.AppendCommand(c);
  return c;
}

std::vector<int32_t> Params(const TTH_COMMAND& c) { return {c.params, c.params + c.paramCount}; }

TEST(HintCommands, AlignVSavesAsTheDocumentedBytesAndLoadsBack) {
  TTH_BASIC_INTERPRETER list;
  Add(list, TTH_ALIGNV, {5, 0});
  std::vector<uint8_t> bytes = Save(list);
  // A small number is stored as its value plus 139: 140 is the count 1, 8 the plain type byte, 144
  // the point 5 and the next 139 the second parameter 0. The last three bytes are zeros of the
  // tail.
  EXPECT_EQ(bytes, (std::vector<uint8_t>{140, 8, 144, 139, 139, 139, 139}));

  TTH_BASIC_INTERPRETER back;
  // A value other than zero, so that the 0 found after loading shows that loading itself reset it.
  back.originX = 7;
  back.LoadCommands(bytes.data(), static_cast<int32_t>(bytes.size()), 0);
  ASSERT_EQ(back.Count(), 1);
  EXPECT_EQ(back.Command(0)->type, TTH_ALIGNV);
  EXPECT_EQ(Params(*back.Command(0)), (std::vector<int32_t>{5, 0}));
  EXPECT_EQ(back.originX, 0);  // the tail is read and not kept
  EXPECT_EQ(Save(back), bytes);
}

TEST(HintCommands, EveryClassRoundTripsWithItsParameters) {
  TTH_BASIC_INTERPRETER list;
  Add(list, TTH_ALIGNTOP, {3, 1});
  Add(list, TTH_SINGLELINKH, {1, 2, -2, 0});
  // 900 here and 20000 below do not fit a single byte, so the longer number forms make the round
  // trip too, next to small and negative values.
  Add(list, TTH_DOUBLELINKV, {4, 900, 2});
  Add(list, TTH_INTERPOLATEV, {9, 8, 7, -1});
  Add(list, TTH_FINALDELTAH, {20000, -8, 9, 40});
  std::vector<uint8_t> bytes = Save(list);
  TTH_BASIC_INTERPRETER back;
  back.LoadCommands(bytes.data(), static_cast<int32_t>(bytes.size()), 0);
  ASSERT_EQ(back.Count(), 5);
  for (int32_t k = 0; k < 5; ++k) {
    EXPECT_EQ(back.Command(k)->type, list.Command(k)->type);
    EXPECT_EQ(Params(*back.Command(k)), Params(*list.Command(k)));
  }
  // A kept buffer that held a longer block ends with this block's bytes alone.
  std::vector<uint8_t> kept(400, 0xAA);
  EXPECT_EQ(list.SaveCommands(kept), static_cast<int32_t>(bytes.size()));
  EXPECT_EQ(kept, bytes);
  // An empty list clears the buffer instead of leaving the previous block in it.
  EXPECT_EQ(TTH_BASIC_INTERPRETER().SaveCommands(kept), 0);
  EXPECT_TRUE(kept.empty());
}

TEST(HintCommands, FactoryBuildsOnlyTheNamedClasses) {
  TTH_BASIC_INTERPRETER list;
  struct Case {
    int32_t type, params, points, stem;
  };
  // Points come first among the parameters, and stem is the index of the stem number or -1. Type
  // 3, for instance, has four parameters: points at 0 and 1, the stem at 2 and one more value at
  // 3.
  for (Case c : {Case{1, 2, 1, -1}, {2, 2, 1, -1}, {3, 4, 2, 2}, {4, 4, 2, 2}, {5, 3, 2, 2}, {6, 3, 2, 2},
                 {7, 2, 1, -1}, {8, 2, 1, -1}, {13, 4, 3, -1}, {14, 4, 3, -1}, {20, 4, 1, -1}, {23, 4, 1, -1}}) {
    // The command is never appended to the list, so the test has to delete it.
    std::unique_ptr<TTH_COMMAND> made(list.CreateCommand(c.type));
    auto* e = dynamic_cast<TTH_EMPTY_COMMAND*>(made.get());
    ASSERT_NE(e, nullptr) << c.type;
    EXPECT_EQ(e->paramCount, c.params) << c.type;
    EXPECT_EQ(e->pointCount, c.points) << c.type;
    EXPECT_EQ(e->stemParam, c.stem) << c.type;
  }
  for (int32_t type : {0, 9, 10, 11, 12, 15, 16, 17, 18, 19, 24, 255})
    EXPECT_EQ(list.CreateCommand(type), nullptr) << type;
}

TEST(HintCommands, LoadingEdgeCases) {
  TTH_BASIC_INTERPRETER list;
  int32_t length = -1;
  EXPECT_EQ(list.SaveCommands(&length), nullptr);
  EXPECT_EQ(length, 0);
  // A null block is ignored whatever length comes with it.
  list.LoadCommands(nullptr, 10, 0);
  EXPECT_EQ(list.Count(), 0);

  // Shift 10 moves points only; an interpolation cut short gets rounding -1; an unknown type
  // makes nothing and its parameter bytes are read as further entries.
  std::vector<uint8_t> bytes = Encode({N(4), B(TTH_SINGLELINKV), N(1), N(2), N(3), N(1), B(TTH_INTERPOLATEH), N(4),
                                       N(5), N(6), B(9), B(TTH_MIDDLEDELTAV), N(7), N(-8), N(9), N(12)});
  // Four entries are counted but three commands result, because type 9 has no class. In the first
  // entry the points 1 and 2 become 11 and 12, while the stem 3 and the last value 1 stay.
  list.LoadCommands(bytes.data(), static_cast<int32_t>(bytes.size()), 10);
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(Params(*list.Command(0)), (std::vector<int32_t>{11, 12, 3, 1}));
  EXPECT_EQ(Params(*list.Command(1)), (std::vector<int32_t>{14, 15, 16, -1}));
  EXPECT_EQ(Params(*list.Command(2)), (std::vector<int32_t>{17, -8, 9, 12}));

  // Loading again appends.
  list.LoadCommands(bytes.data(), static_cast<int32_t>(bytes.size()), 0);
  EXPECT_EQ(list.Count(), 6);
  // The result is the number of commands deleted.
  EXPECT_EQ(list.DeleteCommands(), 6);
  EXPECT_EQ(list.Count(), 0);

  // A count far beyond the block ends with the block.
  std::vector<uint8_t> huge = Encode({N(0x7fffffff), B(TTH_ALIGNH), N(1), N(0)});
  list.LoadCommands(huge.data(), static_cast<int32_t>(huge.size()), 0);
  EXPECT_EQ(list.Count(), 1);
}

TEST(HintCommands, PointRenumbering) {
  TTH_BASIC_INTERPRETER list;
  TTH_COMMAND* link = Add(list, TTH_DOUBLELINKH, {3, 7, 4});
  // Points 4 and 5 go. Point 3 lies below them and stays, 7 moves down by two to 5, and the result
  // 0 says that the command lost no point.
  EXPECT_EQ(link->RemovePoints(4, 2), 0);
  EXPECT_EQ(Params(*link), (std::vector<int32_t>{3, 5, 4}));  // the stem number stays
  // The second point is now 5, inside the removed range 4 to 5, so the same call reports 1.
  EXPECT_EQ(link->RemovePoints(4, 2), 1);

  TTH_COMMAND* delta = Add(list, TTH_FINALDELTAV, {6, 8, 9, 12});
  // A point at the insertion position itself moves: 6 becomes 9. The 8 is also above 6 but is no
  // point, so it stays.
  delta->InsertPoints(6, 3);
  EXPECT_EQ(Params(*delta), (std::vector<int32_t>{9, 8, 9, 12}));
  delta->ShiftPoints(-2);
  EXPECT_EQ(Params(*delta), (std::vector<int32_t>{7, 8, 9, 12}));

  // Indexed by the old point number, giving the new one; -1 marks a deleted point.
  const int32_t table[] = {2, 1, 0, -1, 4};
  TTH_COMMAND* ip = Add(list, TTH_INTERPOLATEH, {0, 2, 4, 1});
  EXPECT_EQ(ip->RemapPoints(table, 5), 0);
  EXPECT_EQ(Params(*ip), (std::vector<int32_t>{2, 0, 4, 1}));
  TTH_COMMAND* deleted = Add(list, TTH_ALIGNH, {3, 0});
  EXPECT_EQ(deleted->RemapPoints(table, 5), 1);
  // Point 5 is one past the five entries of the table. It counts as deleted and the parameters
  // stay as they were.
  TTH_COMMAND* outside = Add(list, TTH_ALIGNH, {5, 0});
  EXPECT_EQ(outside->RemapPoints(table, 5), 1);
  EXPECT_EQ(Params(*outside), (std::vector<int32_t>{5, 0}));
}

TEST(HintCommands, EntriesCutShortReadAsPointZeroAndNoStemOrRounding) {
  // Each entry stops at the next type byte; the block then ends inside the count.
  std::vector<uint8_t> bytes = Encode({N(5), B(TTH_SINGLELINKH), N(4), B(TTH_DOUBLELINKV), B(TTH_ALIGNH), N(2),
                                       B(TTH_INTERPOLATEV), N(1), N(2), N(3), B(TTH_FINALDELTAH)});
  TTH_BASIC_INTERPRETER list;
  list.LoadCommands(bytes.data(), static_cast<int32_t>(bytes.size()), 0);
  ASSERT_EQ(list.Count(), 5);
  EXPECT_EQ(Params(*list.Command(0)), (std::vector<int32_t>{4, 0, -1, -1}));
  EXPECT_EQ(Params(*list.Command(1)), (std::vector<int32_t>{0, 0, -1}));
  EXPECT_EQ(Params(*list.Command(2)), (std::vector<int32_t>{2, -1}));
  EXPECT_EQ(Params(*list.Command(3)), (std::vector<int32_t>{1, 2, 3, -1}));
  // Only the type byte is there. A delta command has neither stem nor rounding, so its missing
  // values all read as 0.
  EXPECT_EQ(Params(*list.Command(4)), (std::vector<int32_t>{0, 0, 0, 0}));
}

TEST(HintCommands, StemAndZoneMaintenance) {
  TTH_BASIC_INTERPRETER list;
  auto* slh = static_cast<TTH_EMPTY_COMMAND*>(Add(list, TTH_SINGLELINKH, {1, 2, 1, 0}));
  auto* dlv = static_cast<TTH_EMPTY_COMMAND*>(Add(list, TTH_DOUBLELINKV, {3, 4, 0}));
  auto* free = static_cast<TTH_EMPTY_COMMAND*>(Add(list, TTH_SINGLELINKV, {3, 4, -1, 0}));
  auto* far = static_cast<TTH_EMPTY_COMMAND*>(Add(list, TTH_DOUBLELINKH, {3, 4, 7}));
  EXPECT_TRUE(slh->HasPoint(2));
  EXPECT_FALSE(slh->HasPoint(0));  // the stem number is no point

  // x links take the vertical table, y links the horizontal one.
  const int32_t h[] = {-1, 0};
  const int32_t v[] = {1, 0};
  // slh has stem 1 and takes v[1] = 0; dlv has stem 0 and takes h[0] = -1, which is stored as -2.
  // So -2 marks a stem that is gone, while -1 means that the link never had one and is left alone.
  for (auto* c : {slh, dlv, free, far}) c->RemapStem(h, 2, v, 2);
  EXPECT_EQ(Params(*slh), (std::vector<int32_t>{1, 2, 0, 0}));
  EXPECT_EQ(Params(*dlv), (std::vector<int32_t>{3, 4, -2}));
  EXPECT_EQ(Params(*free), (std::vector<int32_t>{3, 4, -1, 0}));
  EXPECT_EQ(Params(*far), (std::vector<int32_t>{3, 4, -2}));  // past the table: gone
  // slh now has stem 0, and with no vertical table at all every stem number is past the end.
  slh->RemapStem(h, 2, nullptr, 0);
  EXPECT_EQ(slh->params[2], -2);

  auto* top = static_cast<TTH_EMPTY_COMMAND*>(Add(list, TTH_ALIGNTOP, {5, 1}));
  auto* bottom = static_cast<TTH_EMPTY_COMMAND*>(Add(list, TTH_ALIGNBOTTOM, {6, 0}));
  const int32_t tops[] = {0, -1};
  const int32_t bottoms[] = {3};
  // Zone 1 maps to -1 in tops, so the command turns into a plain ALIGNV with 0 as its second
  // parameter. It changes type in place, and the pointer stays good.
  top->RemapZone(tops, 2, bottoms, 1);
  bottom->RemapZone(tops, 2, bottoms, 1);
  EXPECT_EQ(top->type, TTH_ALIGNV);
  EXPECT_EQ(Params(*top), (std::vector<int32_t>{5, 0}));
  EXPECT_EQ(bottom->type, TTH_ALIGNBOTTOM);
  EXPECT_EQ(Params(*bottom), (std::vector<int32_t>{6, 3}));
}

TEST(HintCommands, LoadGlyphCommandsReplacesTheList) {
  GLYPH g(1);
  enginetest::SetHintCommands(g, {{TTH_ALIGNV, 5, 0}, {TTH_ALIGNH, 1, 2}});
  TTH_BASIC_INTERPRETER list;
  Add(list, TTH_FINALDELTAV, {1, 2, 3, 4});
  // LoadCommands appends, but this call first drops the delta added above, leaving just the
  // glyph's two commands.
  list.LoadGlyphCommands(&g);
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(Params(*list.Command(1)), (std::vector<int32_t>{1, 2}));
  // A null glyph does not empty the list.
  list.LoadGlyphCommands(nullptr);
  EXPECT_EQ(list.Count(), 2);
}

}  // namespace
