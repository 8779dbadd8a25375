/*
 * Checks how a glyph's stored hint commands are rewritten when the glyph moves to a font with
 * other alignment zones and stems. Each fixture holds a source font, a target font and one glyph.
 * Most tests store commands against the source, run the transfer, then compare the commands read
 * back and the target's zone and stem tables. Store must come before Run, as the transfer works on
 * the block held by the glyph.
 */
#include "hint_fixtures.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace hinttest;

namespace {

struct Transfer {
  std::unique_ptr<FONT> source, target;
  // Commands name these points by index: point 2 is at height 705 and point 4 at 905.
  std::unique_ptr<GLYPH> glyph = MakeGlyph({{{0, -3}, {100, 0}, {100, 705}, {0, 700}, {50, 905}}});

  Transfer(const FontRecipe& from, const FontRecipe& to) : source(MakeFont(from)), target(MakeFont(to)) {}

  // Stores the commands as made for the source font, in their stored order or as given.
  void Store(std::initializer_list<std::vector<int32_t>> commands, bool asGiven = false) {
    TTH_INTERPRETER in;
    in.SetFontAndGlyph(glyph.get(), source.get());
    for (const auto& c : commands) {
      TTH_COMMAND* made = in.CreateCommand(c[0]);
      // c[0] is the command type, so c[i] goes to params[i - 1].
      for (size_t i = 1; i < c.size(); ++i) made->params[i - 1] = c[i];
      in.AppendCommand(made);
    }
    if (!asGiven) return in.StoreCommands(glyph.get());
    glyph->Reset();
    // Puts the block on the glyph directly, bypassing StoreCommands, so the order given survives.
    glyph->hintCommands = in.SaveCommands(&glyph->hintCommandsLength);
  }
  std::vector<std::vector<int32_t>> Run() {
    TTH_INTERPRETER in;
    in.SetFont(target.get());
    in.TransferGlyphCommands(source.get(), glyph.get());
    // A fresh interpreter reads the glyph's block, so the listing shows what was stored and not
    // what the first one still holds.
    TTH_INTERPRETER back;
    back.LoadGlyphCommands(glyph.get());
    return Listing(back);
  }
};

}  // namespace

TEST(HintTransfer, EqualFontsKeepTheBlock) {
  const FontRecipe recipe{.bottom = {Zone(0, 15)}, .top = {Zone(700, 10)}, .hStems = {Stem(60)}, .vStems = {Stem(80)}};
  Transfer t(recipe, recipe);
  t.Store({{TTH_ALIGNBOTTOM, 0, 0}, {TTH_ALIGNTOP, 2, 0}, {TTH_SINGLELINKH, 0, 1, 0, -1}, {TTH_DOUBLELINKV, 1, 2, 0}});
  const uint8_t* block = t.glyph->hintCommands;
  // Copied before the run: the pointer check alone would miss a block rewritten in place.
  const std::vector<uint8_t> bytes(block, block + t.glyph->hintCommandsLength);
  t.Run();
  EXPECT_EQ(t.glyph->hintCommands, block);
  EXPECT_EQ(std::vector<uint8_t>(block, block + t.glyph->hintCommandsLength), bytes);
  EXPECT_EQ(t.target->ttInfo.bottomZones.Count(), 1);
  EXPECT_EQ(t.target->ttInfo.vStems.Count(), 1);
}

TEST(HintTransfer, OverlappingZoneIsWidened) {
  Transfer t({.bottom = {Zone(0, 15)}}, {.bottom = {Zone(-5, 10)}});
  t.Store({{TTH_ALIGNBOTTOM, 0, 0}});
  EXPECT_EQ(t.Run(), (std::vector<std::vector<int32_t>>{{TTH_ALIGNBOTTOM, 0, 0}}));
  ASSERT_EQ(t.target->ttInfo.bottomZones.Count(), 1);
  // The one target zone takes the source zone's position and width and keeps index 0, so no second
  // zone appears.
  EXPECT_EQ(t.target->ttInfo.bottomZones.Data()[0].position, 0);
  EXPECT_EQ(t.target->ttInfo.bottomZones.Data()[0].width, 15);
}

TEST(HintTransfer, UnmatchedZoneIsAddedOnce) {
  Transfer t({.top = {Zone(900, 10)}}, {.top = {Zone(500, 10), Zone(600, 10), Zone(700, 10)}});
  // Point 2 lies at 705, near the target's zone at 700, yet it follows its command's source zone,
  // 900, to the new index 3.
  t.Store({{TTH_ALIGNTOP, 4, 0}, {TTH_ALIGNTOP, 2, 0}});
  EXPECT_EQ(t.Run(), (std::vector<std::vector<int32_t>>{{TTH_ALIGNTOP, 4, 3}, {TTH_ALIGNTOP, 2, 3}}));
  ASSERT_EQ(t.target->ttInfo.topZones.Count(), 4);
  EXPECT_STREQ(t.target->ttInfo.topZones.Data()[3].name, "t: 3");
  EXPECT_EQ(t.target->ttInfo.topZones.Data()[3].position, 900);
}

TEST(HintTransfer, FullKindTurnsAlignmentsIntoAlignV) {
  FontRecipe full;
  // Twelve bottom zones from -100 down to -1200, none matching the source zone at 0, leave no room
  // for a thirteenth.
  for (int16_t i = 0; i < 12; ++i) full.bottom.push_back(Zone(static_cast<int16_t>(-100 * i - 100), 10));
  Transfer t({.bottom = {Zone(0, 15)}}, full);
  t.Store({{TTH_ALIGNBOTTOM, 0, 0}, {TTH_ALIGNBOTTOM, 1, 0}});
  EXPECT_EQ(t.Run(), (std::vector<std::vector<int32_t>>{{TTH_ALIGNV, 0, 0}, {TTH_ALIGNV, 1, 0}}));
  EXPECT_EQ(t.target->ttInfo.bottomZones.Count(), 12);
}

// A zone added of the other kind between two uses of one source zone must not move it.
TEST(HintTransfer, RecordedZonesKeepTheirKind) {
  Transfer t({.bottom = {Zone(0, 15)}, .top = {Zone(900, 10)}}, {.top = {Zone(500, 10)}});
  t.Store({{TTH_ALIGNTOP, 4, 0}, {TTH_ALIGNBOTTOM, 0, 0}, {TTH_ALIGNTOP, 2, 0}}, true);
  const auto list = t.Run();
  // The source top zone lands at index 1 behind 500 for both uses, while the bottom zone starts
  // its own list at 0. The transfer also groups the top alignments first.
  EXPECT_EQ(list, (std::vector<std::vector<int32_t>>{{TTH_ALIGNTOP, 4, 1}, {TTH_ALIGNTOP, 2, 1}, {TTH_ALIGNBOTTOM, 0, 0}}));
}

TEST(HintTransfer, StemsAreMatchedOrAdded) {
  FontRecipe from{.vStems = {Stem(80, {13, 20, 0, 0}), Stem(95)}};
  // Horizontal links index vStems and vertical links hStems. With 68 hStems, index 65 exists in
  // the source.
  for (int16_t i = 0; i < 68; ++i) from.hStems.push_back(Stem(static_cast<uint16_t>(10 + i)));
  Transfer t(from, {.vStems = {Stem(95)}});
  t.Store({{TTH_SINGLELINKH, 0, 1, 0, -1},
           {TTH_DOUBLELINKH, 1, 3, 1},
           {TTH_SINGLELINKH, 3, 4, -2, 0},
           {TTH_DOUBLELINKV, 0, 3, -1},
           {TTH_SINGLELINKV, 1, 2, 65, -1}});
  const auto list = t.Run();
  // Source stem 1 (95) matches target stem 0, and source stem 0 (80) is appended as 1. Negative
  // stem values and index 65 pass through unchanged.
  EXPECT_EQ(list, (std::vector<std::vector<int32_t>>{{TTH_DOUBLELINKH, 1, 3, 0},
                                                    {TTH_SINGLELINKH, 0, 1, 1, -1},
                                                    {TTH_SINGLELINKH, 3, 4, -2, 0},
                                                    {TTH_DOUBLELINKV, 0, 3, -1},
                                                    {TTH_SINGLELINKV, 1, 2, 65, -1}}));
  ASSERT_EQ(t.target->ttInfo.vStems.Count(), 2);
  EXPECT_EQ(t.target->ttInfo.vStems.Data()[1].width, 80);
  EXPECT_EQ(t.target->ttInfo.vStems.Data()[1].thresholds[0], 13);
  EXPECT_EQ(t.target->ttInfo.hStems.Count(), 0);  // stem 65 lies beyond the maps
}

TEST(HintTransfer, NothingWithoutSourceOrCommands) {
  Transfer t({}, {});
  TTH_INTERPRETER in;
  in.SetFont(t.target.get());
  in.TransferGlyphCommands(nullptr, t.glyph.get());
  in.TransferGlyphCommands(t.source.get(), nullptr);
  // Store was never called, so this valid pair of source and glyph has no commands to transfer.
  in.TransferGlyphCommands(t.source.get(), t.glyph.get());
  EXPECT_EQ(t.glyph->hintCommands, nullptr);
}
