// Kerning upkeep over the whole font, and class kerning: flags, pruning and expansion (checked
// against a plain all-pairs expansion on random classes).

#include "engine/core/cstrings.h"
#include "engine/glyph/glyph.h"
#include "font_fixtures.h"
#include "outlinefont/font/font.h"
#include "outlinefont/records/mm_design.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

using namespace outlinefonttest;

namespace {

using Kerning = FontTest;

// A font of the named glyphs with the given masters.
void AddGlyphs(FONT& font, std::initializer_list<const char*> names, int32_t masters = 1) {
  // Glyphs with two masters need a design with an axis, which is added before they are.
  if (masters == 2) font.design->AddAxis("weight");
  for (const char* name : names) font.AddGlyph(Letter(name, 500, masters), 0);
}

// SetKerning creates the pair with a throwaway value, then the row is overwritten with one value
// per master. Writing the row directly also lets a test store a pair of value 0. The copy has no
// bound, so pass no more values than the glyph has masters.
void Kern(FONT& font, int32_t left, int32_t right, std::initializer_list<int16_t> values) {
  GLYPH* g = font.GetGlyph(left);
  g->SetKerning(right, 1, 0, true, nullptr);
  std::copy(values.begin(), values.end(), g->KerningRow(g->FindKerning(right)));
}

std::vector<int16_t> Pair(const FONT& font, int32_t left, int32_t right) {
  const GLYPH* g = font.GetGlyph(left);
  const int32_t k = g->FindKerning(right);
  // An empty result means there is no pair, which differs from a stored pair whose values are
  // zeros.
  if (k < 0) return {};
  return std::vector<int16_t>(g->KerningRow(k), g->KerningRow(k) + g->Masters());
}

// Classes with their kerning roles (1 left, 2 right).
void SetClasses(FONT& font, const std::vector<std::pair<std::string, int32_t>>& classes) {
  // The entries are gathered in the order of the classes, one each, and packed after the last
  // class is in. Role 3 sets both flags. In the class texts the glyph marked with an apostrophe is
  // the key, whose pairs speak for the other members.
  std::vector<CLASSKERNING> entries;
  for (const auto& [text, role] : classes) {
    char* copy = DupString(text.c_str());
    font.classes.Append(&copy, 1);
    CLASSKERNING k;
    k.flagA = (role & 1) != 0;
    k.flagB = (role & 2) != 0;
    entries.push_back(k);
  }
  font.PackKerningAssistance(entries);
}

std::vector<std::tuple<int32_t, int32_t, int32_t>> Expand(const FONT& font, int32_t flags = 0, int32_t maxPairs = 0) {
  GROWARRAY<KERNPAIR> out(1, 1);
  font.ExpandClassKerning(out, flags, maxPairs, nullptr, 0, nullptr, 0);
  // Keeps the order of the output, so the tests below check the order of the pairs as well as
  // their values.
  std::vector<std::tuple<int32_t, int32_t, int32_t>> pairs;
  for (int32_t i = 0; i < out.Count(); ++i) pairs.emplace_back(out.Data()[i].left, out.Data()[i].right, out.Data()[i].value);
  return pairs;
}

}  // namespace

TEST_F(Kerning, SmallPairsGoAndTheLargestStay) {
  FONT font(0);
  AddGlyphs(font, {"A", "V", "W", "T", "o"}, 2);
  Kern(font, 0, 1, {-4, 10});
  Kern(font, 0, 2, {-4, 3});
  Kern(font, 3, 4, {-80, 0});
  EXPECT_EQ(font.CountKerningReferences(1), 1);
  EXPECT_EQ(font.CountKerning(0), 3);
  EXPECT_EQ(font.HasKerning(), 1);
  // With a limit of 5 and -1 for all masters, {-4, 10} loses only its small value and becomes {0,
  // 10}, {-4, 3} falls away as a pair, and {-80, 0} stays.
  font.RemoveSmallKerning(5, -1);
  EXPECT_EQ(Pair(font, 0, 1), (std::vector<int16_t>{0, 10}));
  EXPECT_EQ(Pair(font, 0, 2), std::vector<int16_t>{});
  EXPECT_EQ(Pair(font, 3, 4), (std::vector<int16_t>{-80, 0}));
  // Clearing master 0 empties the -80 pair altogether, and the other keeps its 10, so one pair is
  // left to count in master 1.
  font.ClearKerningMaster(0);
  EXPECT_EQ(font.CountKerning(0), 0);
  EXPECT_EQ(font.CountKerning(1), 1);
  font.ClearAllKerning();
  EXPECT_EQ(font.HasKerning(), 0);
}

TEST_F(Kerning, LimitKeepsTheLargestPairsOfTheMaster) {
  FONT font(0);
  AddGlyphs(font, {"A", "V", "W", "T", "o"});
  Kern(font, 0, 1, {-80});
  Kern(font, 0, 2, {30});
  Kern(font, 3, 4, {-45});
  Kern(font, 4, 0, {10});
  // The font has exactly four pairs, so this limit must change nothing. The next keeps two by size
  // regardless of sign: 80 and 45 outrank 30 and 10.
  font.LimitKerning(4, 0);
  EXPECT_EQ(font.CountKerning(0), 4);
  font.LimitKerning(2, 0);
  EXPECT_EQ(Pair(font, 0, 1), std::vector<int16_t>{-80});
  EXPECT_EQ(Pair(font, 3, 4), std::vector<int16_t>{-45});
  EXPECT_EQ(font.CountKerning(0), 2);
  EXPECT_EQ(font.GetGlyph(4)->KerningCount(), 0);
}

TEST_F(Kerning, ClassFlagsMarkKeysAndMembers) {
  FONT font(0);
  AddGlyphs(font, {"a", "aacute", "o", "c", "x"});
  EXPECT_TRUE(font.GetClassKerningFlags(nullptr).empty());
  SetClasses(font, {{"_a: a' aacute", 1}, {"_o: o' a", 2}, {"plain: x", 0}});
  // For each glyph, 4 marks the key of a left class and 1 its other members, 8 and 2 the same for
  // a right class. Glyph "a" keys one class and belongs to another, giving 4 | 2; "x" gets 0
  // because its class has no kerning role.
  EXPECT_EQ(font.GetClassKerningFlags(nullptr), (std::vector<uint8_t>{4 | 2, 1, 8, 0, 0}));
}

TEST_F(Kerning, ExpansionOfALeftClass) {
  FONT font(0);
  AddGlyphs(font, {"a", "aacute", "agrave", "V", "W"});
  SetClasses(font, {{"_a: a' aacute agrave", 1}});
  Kern(font, 0, 3, {-50});
  Kern(font, 1, 3, {-30});
  Kern(font, 0, 4, {0});  // never expanded
  // "agrave" has no pair of its own and takes -50 from the key, while "aacute" keeps its own -30.
  EXPECT_EQ(Expand(font), (std::vector<std::tuple<int32_t, int32_t, int32_t>>{{0, 3, -50}, {1, 3, -30}, {2, 3, -50}}));
  // Two pairs tie at -50 and there is room for one; the one listed first is kept.
  EXPECT_EQ(Expand(font, 0x10, 1), (std::vector<std::tuple<int32_t, int32_t, int32_t>>{{0, 3, -50}}));
}

TEST_F(Kerning, ExpansionKeepsTheSmallerOfTwoClassValuesAndTheLargestPairs) {
  FONT font(0);
  AddGlyphs(font, {"a", "e", "x", "V"});
  SetClasses(font, {{"_a: a' x", 1}, {"_e: e' x", 1}});
  Kern(font, 0, 3, {-20});
  Kern(font, 1, 3, {-60});
  // "x" belongs to both classes and is offered -20 and -60. The smaller counts as a signed number,
  // so it gets -60.
  EXPECT_EQ(Expand(font), (std::vector<std::tuple<int32_t, int32_t, int32_t>>{{0, 3, -20}, {1, 3, -60}, {2, 3, -60}}));

  FONT many(0);
  AddGlyphs(many, {"A", "B", "C", "D", "E"});
  const int16_t values[] = {10, -40, 25, -5, 30};
  // Each glyph kerns with the next and the last with the first, which makes five separate pairs.
  // Their limit goes by absolute size, and the result comes back largest first.
  for (int32_t i = 0; i < 5; ++i) Kern(many, i, (i + 1) % 5, {values[i]});
  std::vector<int32_t> kept;
  for (const auto& [l, r, v] : Expand(many, 0x10, 3)) kept.push_back(v);
  EXPECT_EQ(kept, (std::vector<int32_t>{-40, 30, 25}));
}

TEST_F(Kerning, PruneRemovesMemberPairsTheKeyCarries) {
  FONT font(0);
  AddGlyphs(font, {"a", "aacute", "agrave", "V", "o", "ograve"}, 2);
  SetClasses(font, {{"_a: a' aacute agrave", 1}, {"_o: o' ograve", 2}});
  Kern(font, 0, 3, {-50, -60});
  Kern(font, 1, 3, {-50, -60});  // equal: goes
  Kern(font, 2, 3, {-50, -70});  // differs in master 1: stays with flag 1
  Kern(font, 3, 4, {-20, -20});
  Kern(font, 3, 5, {-25, -20});
  // Flag 1 removes a member's pair only when it equals the key's pair in every master, so -70
  // against -60 and -25 against -20 both protect theirs.
  font.PruneClassKerning(1);
  EXPECT_EQ(font.GetGlyph(1)->KerningCount(), 0);
  EXPECT_EQ(Pair(font, 2, 3), (std::vector<int16_t>{-50, -70}));
  EXPECT_EQ(Pair(font, 3, 5), (std::vector<int16_t>{-25, -20}));
  // Without the flag the values do not matter: the differing member pairs go too, and the key's
  // own pair remains.
  font.PruneClassKerning(0);
  EXPECT_EQ(font.GetGlyph(2)->KerningCount(), 0);
  EXPECT_EQ(Pair(font, 3, 5), std::vector<int16_t>{});
  EXPECT_EQ(Pair(font, 3, 4), (std::vector<int16_t>{-20, -20}));
}

TEST_F(Kerning, ClassesOfAGlyph) {
  FONT font(0);
  AddGlyphs(font, {"a", "b", "c"});
  // Glyph 0 is the key of the first class and also stands there unmarked, so that class is
  // reported in both lists.
  SetClasses(font, {{"_x: a' b a", 0}, {"_y: b' a", 0}, {".z: a'", 0}, {"_w: c' c", 0}});
  GROWARRAY<int32_t> keys(1, 1), members(1, 1);
  font.FindClassesOfGlyph(keys, 0, &members, '_');
  EXPECT_EQ(std::vector<int32_t>(keys.Data(), keys.Data() + keys.Count()), std::vector<int32_t>{0});
  EXPECT_EQ(std::vector<int32_t>(members.Data(), members.Data() + members.Count()), (std::vector<int32_t>{0, 1}));
  font.FindClassesOfGlyph(keys, 0, nullptr, '.');
  // The earlier result held one key already; a count of 1 shows that the list is replaced and not
  // extended. The members list may be null.
  EXPECT_EQ(keys.Count(), 1);
}

// Every pair of glyphs with the value class kerning gives it: the glyph's own pair, else the
// smallest of what its classes give.
TEST_F(Kerning, ExpansionAgreesWithAllPairsOnRandomClasses) {
  // The fixed seed makes a failing round repeatable, though std::shuffle may order the keys
  // differently in another standard library.
  std::mt19937 random(24);
  for (int round = 0; round < 40; ++round) {
    FONT font(0);
    const int32_t n = 12;
    for (int32_t i = 0; i < n; ++i) font.AddGlyph(Letter(("g" + std::to_string(i)).c_str(), 500), 0);
    // Classes with distinct keys: each glyph is the key of at most one class.
    std::vector<int32_t> keys(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) keys[static_cast<size_t>(i)] = i;
    std::shuffle(keys.begin(), keys.end(), random);
    struct CLASS {
      int32_t key;
      std::vector<int32_t> members;
      int32_t role;
    };
    std::vector<CLASS> classes;
    std::vector<std::pair<std::string, int32_t>> texts;
    for (int32_t c = 0; c < 4; ++c) {
      CLASS k{keys[static_cast<size_t>(c)], {}, static_cast<int32_t>(random() % 3) + 1};
      std::string text = "_c" + std::to_string(c) + ":";
      // The key is always put in its own class; every other glyph joins one time in three and may
      // sit in several classes.
      for (int32_t i = 0; i < n; ++i)
        if (i == k.key || random() % 3 == 0) {
          k.members.push_back(i);
          text += " g" + std::to_string(i) + (i == k.key ? "'" : "");
        }
      classes.push_back(k);
      texts.emplace_back(text, k.role);
    }
    SetClasses(font, texts);
    std::map<std::pair<int32_t, int32_t>, int16_t> direct;
    for (int32_t p = 0; p < 30; ++p) {
      const int32_t l = static_cast<int32_t>(random() % n), r = static_cast<int32_t>(random() % n);
      int32_t v = (static_cast<int32_t>(random() % 8) - 4) * 10;
      // The draw gives -40 to 30 in tens. Moving 0 and above up by 10 leaves -40 to -10 and 10 to
      // 40, so no pair is zero.
      if (v >= 0) v += 10;
      Kern(font, l, r, {static_cast<int16_t>(v)});
      // A pair drawn twice is overwritten in the font and here alike, so the later value counts in
      // both.
      direct[{l, r}] = static_cast<int16_t>(v);
    }

    auto isKey = [&](int32_t g, int32_t role) {
      for (const CLASS& c : classes)
        if (c.key == g && (c.role & role)) return true;
      return false;
    };
    std::map<std::pair<int32_t, int32_t>, int32_t> expected;
    for (int32_t l = 0; l < n; ++l)
      for (int32_t r = 0; r < n; ++r) {
        if (auto it = direct.find({l, r}); it != direct.end()) {
          if (it->second) expected[{l, r}] = it->second;
          // A glyph pair of its own settles the matter, and no class is consulted.
          continue;
        }
        std::vector<int32_t> candidates;
        auto keyPair = [&](int32_t a, int32_t b) {
          auto it = direct.find({a, b});
          if (it != direct.end() && it->second) candidates.push_back(it->second);
        };
        for (const CLASS& right : classes) {
          if (!(right.role & 2) || r == right.key || std::count(right.members.begin(), right.members.end(), r) == 0) continue;
          // Offers the pair of the left glyph with the right class's key. When the left glyph is
          // itself a left key, the loop below reaches that same pair through its class, so it is
          // left out here.
          if (!isKey(l, 1)) keyPair(l, right.key);
        }
        for (const CLASS& left : classes) {
          if (!(left.role & 1) || std::count(left.members.begin(), left.members.end(), l) == 0) continue;
          if (l != left.key && !isKey(r, 2)) keyPair(left.key, r);
          // Class against class: both glyphs stand for their keys. When they are the two keys
          // themselves, the pair is the direct one already found missing.
          for (const CLASS& right : classes)
            if ((right.role & 2) && std::count(right.members.begin(), right.members.end(), r) &&
                !(l == left.key && r == right.key))
              keyPair(left.key, right.key);
        }
        if (!candidates.empty()) expected[{l, r}] = *std::min_element(candidates.begin(), candidates.end());
      }
    std::map<std::pair<int32_t, int32_t>, int32_t> got;
    for (const auto& [l, r, v] : Expand(font)) {
      // The map refuses a second entry for a pair, so a duplicate in the output is reported
      // instead of hidden.
      EXPECT_TRUE(got.emplace(std::make_pair(l, r), v).second) << "pair listed twice";
    }
    ASSERT_EQ(got, expected) << "round " << round;
  }
}
