// Guides, named points and image pieces of a glyph.

#include "engine/glyph/glyph_guides.h"
#include "engine/image/image.h"
#include "engine/image/image_pieces.h"
#include "engine/outline/master_view.h"
#include "engine/outline/master_weights.h"
#include "engine/glyph/named_points.h"
#include "engine/core/placement.h"
#include "glyph_fixtures.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using namespace enginetest;

TEST(GlyphGuides, SlantedGuidePositions) {
  // The slant counts in ten-thousandths: 500 + 1000 * 2000 / 10000 = 700.
  EXPECT_EQ(GuidePositionAt({500, 2000}, 1000), 700);
  EXPECT_EQ(GuidePositionAt({500, 2000}, 0), 500);
  EXPECT_EQ(GuidePositionAt({500, 0}, 1000), 500);
  EXPECT_EQ(GuidePositionAt({0, 5}, 1000), 0) << "0.5 rounds down";
  // -0.5 goes down to -1, not towards zero, so the two signs are not mirror images.
  EXPECT_EQ(GuidePositionAt({0, -5}, 1000), -1);
}

TEST(GlyphGuides, NamesTravelApartFromPositions) {
  GLYPHGUIDES g(1);
  CODEDBUFFER b;
  b.SetGrowable(1);
  g.SaveNames(b);
  // One 0 ends the list of each guide direction, so even an empty set writes two numbers.
  EXPECT_EQ(Bytes(b), Encode({N(0), N(0)}));

  GUIDE d = {10, 0};
  for (int i = 0; i < 3; ++i) g.AddGuide(1, &d);
  g.AddGuide(2, &d);
  std::string forty(40, 'w');
  CODEDBUFFER names;
  names.SetGrowable(1);
  // An entry is the guide's number counted from 1, its value and its name; 3 therefore names the
  // guide at index 2.
  names.PutNumber(3);
  names.PutNumber(-1);
  names.PutString("first");
  names.PutNumber(51);  // no guide 50: read and dropped
  names.PutNumber(4);
  names.PutString("nowhere");
  names.PutNumber(0);
  names.PutNumber(1);
  names.PutNumber(-1);
  names.PutString(forty.c_str());
  names.PutNumber(0);
  Reader r(Bytes(names));
  ASSERT_TRUE(g.LoadNames(r.buffer));
  // Nothing is left over, so the entry without a guide was read in full. Skipping its value or
  // name would shift all that follows.
  EXPECT_EQ(r.buffer.Remaining(), 0);
  ASSERT_NE(g.NameOf(1, 2), nullptr);
  EXPECT_STREQ(g.NameOf(1, 2)->guideName, "first");
  EXPECT_EQ(g.NameOf(1, 2)->guideValue, -1);
  EXPECT_EQ(g.NameOf(1, 0), nullptr);
  EXPECT_EQ(g.hGuideNames.Count(), 3) << "the name list never outgrows the guides";
  // Names are cut to 31 characters.
  EXPECT_EQ(std::string(g.NameOf(2, 0)->guideName), forty.substr(0, 31));

  // Positions then names round trip; loading positions drops the names.
  CODEDBUFFER all;
  all.SetGrowable(1);
  // Positions have to come before names in the data, because loading positions throws the names
  // away.
  g.SavePositions(all);
  g.SaveNames(all);
  GLYPHGUIDES back(1);
  back.SetName(1, 0, "stale", 1);
  Reader rr(Bytes(all));
  ASSERT_TRUE(back.LoadPositions(rr.buffer));
  EXPECT_EQ(back.NameOf(1, 0), nullptr);
  ASSERT_TRUE(back.LoadNames(rr.buffer));
  EXPECT_TRUE(back.Equals(g));
  // The value -1 matches what was loaded, so the name alone makes the sets differ.
  back.SetName(2, 0, "other", -1);
  EXPECT_FALSE(back.Equals(g));

  // A name list that never ends fails.
  Reader cut(Encode({N(1), N(5)}));
  // The data stop after the guide number and the value, where the name should follow.
  EXPECT_FALSE(back.LoadNames(cut.buffer));
}

TEST(GlyphGuides, MastersAndHits) {
  GLYPHGUIDES g(2);
  GUIDE h[2] = {{500, 0}, {600, 1000}};
  g.AddGuide(1, h);
  g.SetName(1, 0, "cap", 3);

  std::unique_ptr<GLYPHGUIDES> doubled(g.DoubleMasters());
  EXPECT_EQ(doubled->Masters(), 4);
  // Doubling repeats the masters in order, so master 2 is a copy of master 0.
  EXPECT_EQ(doubled->Guide(1, 0)[2], h[0]);
  EXPECT_STREQ(doubled->NameOf(1, 0)->guideName, "cap");

  // Each pair names the two source masters of one result master. A quarter of the way from {500,
  // 0} to {600, 1000} is {525, 250}; a pair of equal masters returns that master unchanged.
  NODEPAIR pairs[2] = {{0, 1}, {1, 1}};
  std::unique_ptr<GLYPHGUIDES> mid(g.Interpolate(2, pairs, 0.25));
  EXPECT_EQ(mid->Guide(1, 0)[0], (GUIDE{525, 250}));
  EXPECT_EQ(mid->Guide(1, 0)[1], h[1]);

  MASTERWEIGHTS w;
  w.Init(2);
  w.SetEqual();
  GLYPHGUIDES one(1);
  one.MakeSingleMaster(&g, -1, &w);
  // Equal weights give the middle of both position and slant: 550 and 500.
  EXPECT_EQ(one.Guide(1, 0)[0], (GUIDE{550, 500}));
  EXPECT_STREQ(one.NameOf(1, 0)->guideName, "cap");
  // A blend without weights cannot be made, so the result has no guides and the earlier ones are
  // gone.
  one.MakeSingleMaster(&g, -1, nullptr);
  EXPECT_EQ(one.hGuides.Count(), 0);

  int32_t order[2] = {1, 0};
  g.ReorderMasters(order);
  EXPECT_EQ(g.Guide(1, 0)[0], h[1]);

  // Master 0 is now the slanted guide: y = 600 + x / 10.
  PLACEMENT place;
  MASTERVIEW view(0, nullptr, 0x40000, &place);
  int32_t at = 0;
  // At x = 200 the guide is at 600 + 20 = 620, one unit from the point, so it is hit. The position
  // reported is the guide's 620, not the point's 621.
  EXPECT_EQ(g.HitGuide(view, 2, {200, 621}, 1, &at), 0);
  EXPECT_EQ(at, 620);
  EXPECT_EQ(g.HitGuide(view, 2, {200, 600}, 1, &at), -1);
  // The same point misses once the view lacks flag 0x40000.
  MASTERVIEW off(0, nullptr, 0, &place);
  EXPECT_EQ(g.HitGuide(off, 2, {200, 621}, 1, &at), -1);
}

TEST(NamedPoints, NamesSearchAndPositions) {
  NAMEDPOINTSET set;
  std::string seventy(70, 'p');
  CODEDBUFFER b;
  b.SetGrowable(1);
  b.PutNumber(2);  // kind
  b.PutNumber(1);
  b.PutString(seventy.c_str());
  // An x pair, then a y pair. The first number of each is the coordinate, giving (10, 20), and the
  // second is the key, here -1 and 5.
  for (int32_t v : {10, -1, 20, 5}) b.PutNumber(v);
  b.PutNumber(0);
  b.PutNumber(0);
  Reader r(Bytes(b));
  ASSERT_TRUE(set.LoadEntries(r.buffer));
  ASSERT_EQ(set.Count(), 1);
  // Longer names are cut to 63 characters.
  EXPECT_EQ(std::string(set.Point(0)->pointName), seventy.substr(0, 63));
  EXPECT_EQ(set.Point(0)->at[0], (IPOINT{10, 20}));
  EXPECT_EQ(set.Point(0)->yRef.key, 5);

  set.AddPoint("top12", {1, 2}, 1);
  // With true, "top" also finds "top12"; with false the whole name has to match.
  EXPECT_EQ(set.FindPoint("top", true), 1);
  EXPECT_EQ(set.FindPoint("top", false), -1);
  EXPECT_EQ(set.FindPoint("top12", false), 1);

  NAMEDPOINTSET steps;
  // Four parts need three dividing positions: 300 / 4 = 75, then 150 and 225.
  steps.SetPositionCount(4, 300);
  ASSERT_EQ(steps.positions.Count(), 3);
  EXPECT_EQ(steps.positions.Data()[0].count, 75);
  EXPECT_EQ(steps.positions.Data()[2].count, 225);
  EXPECT_EQ(steps.positions.Data()[1].key, -1);
  steps.SetPositionCount(2, 999);
  EXPECT_EQ(steps.positions.Count(), 1);

  // More stored flags than points: the extra pairs are read and dropped.
  Reader flags(Encode({N(3), N(0), N(7), N(1), N(8), N(1), N(9)}));
  ASSERT_TRUE(set.LoadFlags(flags.buffer));
  EXPECT_EQ(set.Count(), 2);
  // The pairs are {0, 7}, {1, 8} and {1, 9}. The third one is dropped, so it does not overwrite
  // the 8.
  EXPECT_EQ(set.Point(1)->pointValue, 8);
  EXPECT_EQ(flags.buffer.Remaining(), 0);

  // Positions of more points than the set holds grow it.
  Reader positions(
      Encode({N(3), N(2), N(1), N(2), N(3), N(4), N(5), N(6), N(7), N(8), N(9), N(10), N(11), N(12)}));
  ASSERT_TRUE(set.LoadPositions(positions.buffer));
  ASSERT_EQ(set.Count(), 3);
  // After the two counts come x and y for each master, point by point. Point 2 starts at 9, so its
  // master 1 holds 11 and 12.
  EXPECT_EQ(set.Point(2)->at[1], (IPOINT{11, 12}));
  Reader bad(Encode({N(100000), N(0)}));
  // An absurd count is refused before the set is touched, so the three points stay.
  EXPECT_FALSE(set.LoadPositions(bad.buffer));
  EXPECT_EQ(set.Count(), 3);
}

TEST(NamedPoints, SingleMasterAndReorder) {
  NAMEDPOINTSET set;
  int32_t i = set.AddPoint("top", {100, 700}, 2);
  set.Point(i)->at[1] = {200, 801};
  MASTERWEIGHTS w;
  w.Init(2);
  w.SetEqual();
  NAMEDPOINTSET one;
  one.MakeSingleMaster(&set, 2, -1, &w);
  EXPECT_EQ(one.Point(0)->X(), 150);
  // (700 + 801) / 2 is 750.5, which comes out as 750.
  EXPECT_EQ(one.Point(0)->Y(), 750);
  // When a master is named, no weights are needed and its position is taken as it is.
  one.MakeSingleMaster(&set, 2, 1, nullptr);
  EXPECT_EQ(one.Point(0)->at[0], (IPOINT{200, 801}));
  int32_t order[2] = {1, 0};
  set.ReorderMasters(order, 2);
  EXPECT_EQ(set.Point(0)->at[0], (IPOINT{200, 801}));
  EXPECT_EQ(set.Point(0)->at[1], (IPOINT{100, 700}));
}

TEST(ImagePieces, FormCopiesAndSearch) {
  IMAGEPIECES empty;
  CODEDBUFFER b;
  b.SetGrowable(1);
  empty.Save(b);
  EXPECT_EQ(Bytes(b), Encode({N(0)}));
  Reader r(Bytes(b));
  ASSERT_TRUE(empty.Load(r.buffer));
  EXPECT_EQ(empty.Count(), 0);

  auto source = std::make_unique<IMAGEPIECES>();
  for (int16_t k : {4, 9}) {
    IMAGE* image = new IMAGE;
    image->Allocate(10, 2);
    image->Fill(k == 4);
    // The list takes over the new image; nothing here deletes it.
    source->Add(k, 1, 2, 3, 4, image);
  }
  IMAGEPIECES copy;
  copy.Assign(source.get());
  EXPECT_EQ(copy.Find(-1), -1);
  EXPECT_EQ(copy.Find(9), 1);
  // The bitmaps are duplicated, not shared, which is what lets the source be destroyed before the
  // pixels are read.
  EXPECT_NE(copy.At(0).pieceImage, source->At(0).pieceImage);
  source.reset();
  EXPECT_EQ(copy.At(0).pieceImage->GetPixel(3, 1), 1);
  EXPECT_EQ(copy.At(1).pieceImage->GetPixel(3, 1), 0);

  // A broken bitmap fails the list and leaves it empty.
  Reader bad(Encode({N(1), N(1), N(2), N(3), N(4), N(5), N(8), N(1), N(9), B(0)}));
  EXPECT_FALSE(copy.Load(bad.buffer));
  // The two pieces the list held before the failed load are gone too, so a caller cannot fall back
  // on them.
  EXPECT_EQ(copy.Count(), 0);
}

}  // namespace
