/*
 * Checks a two-way map that gives 32-bit keys short numbers from 1 to 65535, with 0 as the answer
 * for no short and -1 for no key. A key keeps its short until it is removed, even when the keys
 * are shifted or renumbered. A random run against a std::map then compares lookups in both
 * directions.
 */
#include "foundation/short_index.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

TEST(CShortIndex, GivesStableShortsAndTakesThemBack) {
  CShortIndex m;
  EXPECT_EQ(m.GetShort(100), 1);
  EXPECT_EQ(m.GetShort(50), 2);
  EXPECT_EQ(m.GetShort(100), 1);
  EXPECT_EQ(m.Remove(100), 1);
  EXPECT_EQ(m.GetShort(7), 3);  // the search goes on from the last short given out
  EXPECT_EQ(m.FindKey(9), -1);
  EXPECT_EQ(m.FindShort(100), 0);
  EXPECT_EQ(m.Remove(100), 0);
  EXPECT_EQ(m.FindKey(3), 7);
  EXPECT_EQ(m.GetShort(INT32_MIN), 4);
  EXPECT_EQ(m.GetShort(INT32_MAX), 5);  // keys far apart still sort right
  EXPECT_EQ(m.FindShort(INT32_MIN), 4);
  EXPECT_EQ(m.FindShort(INT32_MAX), 5);
}

TEST(CShortIndex, ShiftsAndRenumbersKeysKeepingShorts) {
  CShortIndex m;
  for (int32_t k : {4, 5, 9}) m.GetShort(k);
  // Keys from 5 upwards move up by one, so 4, 5, 9 become 4, 6, 10.
  m.ShiftKeysUp(5);
  EXPECT_EQ(m.FindShort(4), 1);
  EXPECT_EQ(m.FindShort(6), 2);
  EXPECT_EQ(m.FindShort(10), 3);
  EXPECT_EQ(m.FindKey(2), 6);
  // Only keys above 6 move down: 10 becomes 9 and 6 stays.
  m.ShiftKeysDown(6);
  EXPECT_EQ(m.FindShort(9), 3);
  EXPECT_EQ(m.FindShort(6), 2);
  const int32_t table[] = {0, 0, 0, 0, 20, 0, 1};  // 4 -> 20, 6 -> 1
  // The old key is the index into the table. The order of the keys turns round here, 4 and 6
  // becoming 20 and 1, yet lookups by key must still work.
  m.Renumber(table, 7);
  EXPECT_EQ(m.FindShort(20), 1);
  EXPECT_EQ(m.FindShort(1), 2);
  EXPECT_EQ(m.FindShort(9), 3);  // outside the table: unchanged
  EXPECT_EQ(m.FindKey(1), 20);
}

TEST(CShortIndex, RefusesKeysOnceEveryShortIsUsedAndWrapsAround) {
  CShortIndex m;
  for (int32_t k = 0; k < 65535; ++k) ASSERT_EQ(m.GetShort(k), static_cast<uint16_t>(k + 1));
  EXPECT_EQ(m.GetShort(70000), 0);  // full: refused, no endless search
  EXPECT_EQ(m.Count(), 65535);
  EXPECT_EQ(m.Remove(0), 1);
  EXPECT_EQ(m.GetShort(70000), 1);  // short 1 comes round after the counter wraps
  m.Reset(10);
  EXPECT_EQ(m.Count(), 0);
  EXPECT_EQ(m.GetShort(3), 1);
}

TEST(CShortIndex, AgreesWithAModel) {
  std::mt19937 rng(6);
  CShortIndex m;
  std::map<int32_t, uint16_t> model;
  for (int step = 0; step < 20000; ++step) {
    int32_t key = static_cast<int32_t>(rng() % 300) - 50;
    // Two steps in three ask for a short and the rest remove one, with keys from -50 to 249, so
    // known, new and absent keys all occur.
    if (rng() % 3) {
      uint16_t s = m.GetShort(key);
      auto it = model.find(key);
      if (it != model.end()) {
        ASSERT_EQ(s, it->second);
      }
      model[key] = s;
    } else {
      auto it = model.find(key);
      ASSERT_EQ(m.Remove(key), it == model.end() ? 0 : it->second);
      if (it != model.end()) model.erase(it);
    }
    if (step % 500 == 0) {
      for (auto [k, s] : model) {
        ASSERT_EQ(m.FindShort(k), s);
        // The lookup back to the key would fail if two live keys shared a short.
        ASSERT_EQ(m.FindKey(s), k);
      }
    }
  }
}
