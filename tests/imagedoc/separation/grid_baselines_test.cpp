// Where a grid's bands take the baseline their writing says and where they take the grid's.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "imagedoc/separation/grid_baselines.h"

namespace {

// A band 200 rows tall from `top`, its writing found `down` rows under its top.
struct SBandAt {
  int32_t down;
  bool written, stood;
};

std::vector<int32_t> Aligned(const std::vector<SBandAt>& at) {
  std::vector<gridsep::SBandCells> bands;
  int32_t top = 100;
  for (const SBandAt& b : at) {
    bands.push_back({{}, {}, top, top + 199, top + b.down, b.written, b.stood});
    top += 250;
  }
  gridsep::AlignWithTheGrid(bands);
  std::vector<int32_t> down;
  for (const gridsep::SBandCells& b : bands) down.push_back(b.baseline - b.top);
  return down;
}

TEST(AlignWithTheGrid, BandsTooFewToOutvoteTakeWhereTheLettersOfOthersStand) {
  struct SCase {
    const char* what;
    std::vector<SBandAt> bands;
    std::vector<int32_t> down;
  } const cases[] = {
      // Two bands: one box's print under a band's few letters took its baseline to the boxes'
      // bottom, where no letter of it stands.
      {"the band standing on nothing takes the other's", {{140, true, true}, {199, true, false}}, {140, 140}},
      {"both standing keep their own", {{140, true, true}, {180, true, true}}, {140, 180}},
      {"near enough is kept", {{140, true, true}, {148, true, false}}, {140, 148}},
      {"none standing keep their own", {{140, true, false}, {199, true, false}}, {140, 199}},
      {"one band alone keeps its own", {{199, true, false}}, {199}},
      // Enough bands: the far one takes theirs, as before.
      {"three bands", {{140, true, true}, {141, true, true}, {60, true, true}}, {140, 141, 140}},
  };
  for (const SCase& c : cases) EXPECT_EQ(Aligned(c.bands), c.down) << c.what;
}

}  // namespace
