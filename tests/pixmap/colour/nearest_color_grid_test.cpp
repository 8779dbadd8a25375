#include "pixmap/colour/nearest_color_grid.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// Least 77 dR^2 + 150 dG^2 + 28 dB^2 at the lowest index; below 255^3 or index 0.
int32_t Nearest(const std::vector<uint32_t>& list, int32_t r, int32_t g, int32_t b) {
  int32_t best = 16581375, index = 0;
  for (size_t k = 0; k < list.size(); ++k) {
    const int32_t dr = static_cast<int32_t>(list[k] >> 16 & 255) - r,
                  dg = static_cast<int32_t>(list[k] >> 8 & 255) - g, db = static_cast<int32_t>(list[k] & 255) - b;
    const int32_t err = 77 * dr * dr + 150 * dg * dg + 28 * db * db;
    if (err < best) {
      best = err;
      index = static_cast<int32_t>(k);
    }
  }
  return index;
}

TEST(NearestColorGridTest, AnswersAsTheWholeListDoes) {
  std::mt19937 rng(77);
  const auto random = [&](size_t n, uint32_t mask) {
    std::vector<uint32_t> list;
    for (size_t i = 0; i < n; ++i) list.push_back(rng() & mask);
    return list;
  };
  // Twenty entries inside one cube and its neighbours, each twice: several groups of eight,
  // and ties that go to the lower index.
  std::vector<uint32_t> crowded = random(20, 0x0f0f0f);
  for (size_t i = 0; i < 20; ++i) crowded.push_back(crowded[i] + 0x404040);
  crowded.insert(crowded.end(), crowded.begin(), crowded.end());
  const struct {
    const char* name;
    std::vector<uint32_t> list;
  } cases[] = {
      {"nothing", {}},
      {"only white", {0xffffff}},
      {"white twice", {0xffffff, 0xffffff}},  // black is 255^3 from both: index 0
      {"black, white", {0x000000, 0xffffff}},
      {"white, black, white", {0xffffff, 0x000000, 0xffffff}},
      {"greys", {0x808080, 0x404040, 0xc0c0c0, 0x000000}},
      {"crowded", crowded},
      {"16 random", random(16, 0xffffff)},
      {"256 random", random(256, 0xffffff)},
      {"256 dark", random(256, 0x3f3f3f)},
      {"300 random", random(300, 0xffffff)},  // past the grid: scanned whole
  };
  for (const auto& c : cases) {
    CNearestColorGrid grid(c.list);
    // Every cube corner and its inside, the channel ends included, in a scattered order.
    std::vector<int32_t> levels;
    for (int32_t v = 0; v < 256; v += 5) levels.push_back(v);
    levels.push_back(255);
    for (int32_t r : levels)
      for (int32_t g : levels)
        for (size_t i = 0; i < levels.size(); ++i) {
          const int32_t b = levels[(i * 37 + static_cast<size_t>(r)) % levels.size()];
          ASSERT_EQ(grid.Find(static_cast<uint32_t>(r), static_cast<uint32_t>(g), static_cast<uint32_t>(b)),
                    Nearest(c.list, r, g, b))
              << c.name << " " << r << " " << g << " " << b;
        }
  }
}

}  // namespace
