/*
 * Tests an array of fixed-size items that is indexed from 1, uses 0 for "none" or "refused", and
 * orders its items through a replaceable comparator. Contents and Make turn arrays into vectors
 * and back for comparison. Small tables fix the edge cases of single calls, while a model Shell
 * sort and random sequences run beside a std::vector check that sorting, searching and editing
 * agree over many steps. The random generators have fixed seeds, so a failing round can be
 * repeated.
 */
#include "foundation/larray.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "foundation/tarray.h"
#include "test_helpers.h"

namespace {

using Ints = TArray<int32_t>;

// Suits arrays of four-byte items only, since each item is copied into an int32_t. The loop runs
// from 1 up to and including the count.
std::vector<int32_t> Contents(const LArray& a) {
  std::vector<int32_t> out;
  for (int32_t i = 1; i <= static_cast<int32_t>(a.GetCount()); ++i) {
    int32_t v = 0;
    EXPECT_TRUE(a.GetItem(i, &v));
    out.push_back(v);
  }
  return out;
}

constexpr auto Make = ftest::MakeInts;

// Exposes the storage bookkeeping.
class Inspect : public LArray {
public:
  using LArray::LArray;
  uint32_t Allocated() const { return bytesAllocated_; }
};

// Records with a key; compares by key only so that equal keys show the sort's own order.
struct Rec {
  int32_t key;
  int32_t tag;
};
// Looks at the key alone and ignores the tag and the sizes. Clone hands out a new object, so a
// copied array does not share its comparator with the source.
class RecComparator : public LComparator {
public:
  int32_t Compare(const void* a, const void* b, uint32_t, uint32_t) const override {
    return ThreeWay(static_cast<const Rec*>(a)->key, static_cast<const Rec*>(b)->key);
  }
  // The key here is a bare int32_t, not a whole Rec, so a search needs no dummy record.
  int32_t CompareToKey(const void* item, uint32_t, const void* key) const override {
    return ThreeWay(static_cast<const Rec*>(item)->key, *static_cast<const int32_t*>(key));
  }
  bool IsEqualToKey(const void* item, uint32_t size, const void* key) const override {
    return CompareToKey(item, size, key) == 0;
  }
  LComparator* Clone() const override { return new RecComparator; }
};

TEST(LArray, IndicesAreOneBasedWithLastStandIn) {
  Ints a = Make({10, 20, 30});
  struct Case {
    int32_t index;
    bool ok;
    int32_t value;
  };
  // kLastIndex names the last item, but -1 does not: as an index for reading, it fails like 0 and
  // 4, and the value stays untouched.
  const Case cases[] = {{1, true, 10}, {3, true, 30}, {LArray::kLastIndex, true, 30},
                        {0, false, 0}, {4, false, 0}, {-1, false, 0}};
  for (const auto& c : cases) {
    int32_t v = 0;
    EXPECT_EQ(a.GetItem(c.index, &v), c.ok) << c.index;
    EXPECT_EQ(v, c.value) << c.index;
    // The size goes in as the room in the buffer and comes back as the bytes copied: 2 of the
    // item's 4, or 0 when the index is bad.
    uint32_t size = 2;
    int16_t half = 0;
    EXPECT_EQ(a.GetItemSized(c.index, &half, size), c.ok);
    EXPECT_EQ(size, c.ok ? 2u : 0u);
  }
  a.SetItems(1, LArray::kLastIndex, &cases[0].index);
  EXPECT_EQ(Contents(a), (std::vector<int32_t>{10, 20, 1}));
  // Five items are asked for from index 2 of 3, so only slots 2 and 3 are set, and 2 is returned.
  EXPECT_EQ(a.SetItems(5, 2, &cases[0].index), 2);  // never grows
  EXPECT_EQ(Contents(a), (std::vector<int32_t>{10, 1, 1}));
  EXPECT_EQ(a.SetItems(1, 4, &cases[0].index), 0);
}

TEST(LArray, InsertClampsTheIndexAndRemoveClampsTheCount) {
  struct Case {
    int32_t at;
    int32_t expectIndex;
    std::vector<int32_t> after;
  };
  // Index 0 counts as the front, while indices past the end and negative ones append. The result
  // is the index really used, so 8 on three items gives 4.
  const Case cases[] = {{0, 1, {99, 1, 2, 3}},  {1, 1, {99, 1, 2, 3}},     {3, 3, {1, 2, 99, 3}},
                        {4, 4, {1, 2, 3, 99}},  {8, 4, {1, 2, 3, 99}},     {-1, 4, {1, 2, 3, 99}},
                        {INT32_MIN, 4, {1, 2, 3, 99}}};
  for (const auto& c : cases) {
    Ints a = Make({1, 2, 3});
    int32_t v = 99;
    EXPECT_EQ(a.InsertItems(1, c.at, &v), c.expectIndex) << c.at;
    EXPECT_EQ(Contents(a), c.after) << c.at;
  }
  Ints a = Make({1, 2, 3, 4});
  // Only items 3 and 4 exist from index 3 on, so the count of 5 is cut to 2.
  a.RemoveItems(5, 3);
  EXPECT_EQ(Contents(a), (std::vector<int32_t>{1, 2}));
  // Index 0 and an index just past the end remove nothing; unlike in an insertion, they are not
  // moved into range.
  a.RemoveItems(1, 0);
  a.RemoveItems(1, 3);
  EXPECT_EQ(Contents(a), (std::vector<int32_t>{1, 2}));
  a.InsertItems(2, 2, nullptr);  // new slots are zero
  EXPECT_EQ(Contents(a), (std::vector<int32_t>{1, 0, 0, 2}));
  int32_t last = 0;
  EXPECT_TRUE(a.RemoveLast(&last));
  EXPECT_EQ(last, 2);
  // Nothing is inserted, so the result is 0, which is no valid index.
  EXPECT_EQ(a.InsertItems(0, 1, &last), 0);
}

// The index comes from a binary search that returns as soon as a probe is equal. With five items
// the first probe is item (1 + 5) / 2 = 3, so five equal items give 3 and not 1 or 6. Without an
// equal item, the result is where the item belongs.
TEST(LArray, FindInsertIndexStopsAtTheFirstEqualProbe) {
  struct Case {
    std::vector<int32_t> items;
    int32_t item;
    int32_t expect;
  };
  const Case cases[] = {
      {{10, 20, 30}, 25, 3},          {{10, 20, 30}, 5, 1},          {{10, 20, 30}, 40, 4},
      {{10, 20, 30}, 20, 2},          {{}, 7, 1},                    {{20, 20, 20, 20, 20}, 20, 3},
      {{10, 20, 20, 20, 30}, 20, 3},  // not the lower bound (2)
      {{INT32_MIN, -1, 0}, INT32_MAX, 4},
      {{-5, INT32_MAX}, -1, 2},       // a wrapping subtraction would put it last
  };
  for (const auto& c : cases) {
    Ints a;
    for (int32_t v : c.items) a.Append(v);
    // The search needs a sorted array; on an unsorted one, as below, it answers kLastIndex,
    // meaning append.
    a.Sort();
    EXPECT_EQ(a.FindInsertIndex(&c.item), c.expect) << ::testing::PrintToString(c.items) << " " << c.item;
  }
  Ints unsorted = Make({3, 1});
  int32_t x = 2;
  EXPECT_EQ(unsorted.FindInsertIndex(&x), LArray::kLastIndex);
  EXPECT_EQ(unsorted.FindInsertIndex(nullptr), LArray::kLastIndex);
}

TEST(LArray, SearchesFindExtremeValues) {
  const std::vector<int32_t> values = {INT32_MAX, -1, INT32_MIN, 0, 1, INT32_MIN + 1, INT32_MAX - 1};
  Ints a;
  for (int32_t v : values) a.Append(v);
  // The first pass searches the unsorted array item by item, the second the sorted one. Both must
  // find values whose difference does not fit in 32 bits.
  for (bool sorted : {false, true}) {
    if (sorted) a.Sort();
    for (int32_t v : values) {
      int32_t i = a.FindIndexOf(v);
      ASSERT_NE(i, 0) << v;
      EXPECT_EQ(*a.ItemAt(i), v);
    }
    EXPECT_EQ(a.FindIndexOf(5), 0);
  }
  std::vector<int32_t> expect = values;
  std::sort(expect.begin(), expect.end());
  EXPECT_EQ(Contents(a), expect);
}

TEST(LArray, ShellSortGapDependsOnTheCount) {
  // The first comparison of a pass with gap g holds item g + 1 against item 1.
  class FirstCall : public LComparator {
  public:
    // Zero means that nothing is recorded yet, which works because the items start at 1. It is
    // mutable because Compare is const.
    mutable int32_t firstHeld = 0;
    int32_t Compare(const void* a, const void* b, uint32_t, uint32_t) const override {
      if (!firstHeld) firstHeld = *static_cast<const int32_t*>(a);
      return ThreeWay(*static_cast<const int32_t*>(a), *static_cast<const int32_t*>(b));
    }
    LComparator* Clone() const override { return new FirstCall; }
  };
  struct Case {
    int32_t count;
    int32_t gap;
  };
  // The gap grows as 3g + 1 while it is below count / 9 in whole numbers. 17 / 9 = 1 keeps gap 1,
  // 18 / 9 = 2 raises it to 4, 117 / 9 = 13 stops at 13, and 126 / 9 = 14 goes on to 40.
  for (const Case c : {Case{2, 1}, {8, 1}, {17, 1}, {18, 4}, {20, 4}, {116, 13}, {117, 13}, {126, 40}}) {
    auto* cmp = new FirstCall;
    LArray a(4, cmp);
    for (int32_t i = c.count; i >= 1; --i) a.Append(&i);  // value = its item number counted from the end
    a.Sort();
    // Item k holds count + 1 - k, so item gap + 1 holds count - gap: with 18 items and gap 4, item
    // 5 holds 14.
    EXPECT_EQ(cmp->firstHeld, c.count - c.gap) << c.count;
    EXPECT_TRUE(a.IsSorted());
  }
}

// The gap rule decides where equal items end up; a straight Shell sort over a vector is the
// model.
std::vector<Rec> ModelShellSort(std::vector<Rec> v) {
  size_t n = v.size();
  if (n < 2) return v;
  size_t gap = 1;
  while (gap < n / 9) gap = 3 * gap + 1;
  // Whole-number division walks the gaps back down, 40, 13, 4, 1, and ends the loop at 0.
  for (; gap > 0; gap /= 3)
    for (size_t i = gap; i < n; ++i) {
      Rec held = v[i];
      size_t j = i;
      // The strict comparison never moves an item past an equal one in its own chain. Equal items
      // still change order, because steps with a larger gap jump over items of other chains.
      for (; j >= gap && held.key < v[j - gap].key; j -= gap) v[j] = v[j - gap];
      v[j] = held;
    }
  return v;
}

TEST(LArray, SortOrdersEqualItemsLikeTheShellModel) {
  std::mt19937 rng(7);
  bool differsFromStable = false;
  for (int round = 0; round < 60; ++round) {
    size_t n = rng() % 300;
    std::vector<Rec> items(n);
    // Five keys over up to 299 items make many ties, and the tag records where each item started.
    for (size_t i = 0; i < n; ++i) items[i] = {static_cast<int32_t>(rng() % 5), static_cast<int32_t>(i)};
    TArray<Rec> a(new RecComparator);
    for (const Rec& r : items) a.Append(r);
    a.Sort();
    std::vector<Rec> got(a.ItemAt(1), a.ItemAt(1) + n);
    std::vector<Rec> expect = ModelShellSort(items);
    for (size_t i = 0; i < n; ++i) {
      ASSERT_EQ(got[i].key, expect[i].key) << round << " " << i;
      ASSERT_EQ(got[i].tag, expect[i].tag) << round << " " << i;
    }
    std::stable_sort(items.begin(), items.end(), [](Rec x, Rec y) { return x.key < y.key; });
    for (size_t i = 0; i < n; ++i) differsFromStable |= items[i].tag != got[i].tag;
  }
  EXPECT_TRUE(differsFromStable);  // the fixture really exercises the order of equal items
}

TEST(LArray, KeepSortedInsertsInPlaceAndIgnoresReordering) {
  Ints a(nullptr, true);
  // The index 1 given each time has no effect, since a kept-sorted array chooses the place itself.
  for (int32_t v : {30, 10, 20}) a.InsertItems(1, 1, &v);
  a.Append(25);
  EXPECT_EQ(Contents(a), (std::vector<int32_t>{10, 20, 25, 30}));
  // Swapping or moving would break the order, so both calls leave the array as it is.
  a.SwapItems(1, 4);
  a.MoveItem(1, 3);
  EXPECT_EQ(Contents(a), (std::vector<int32_t>{10, 20, 25, 30}));
  // Without a value there is nothing to find the place by, so zeroed slots are refused here,
  // unlike in an unsorted array.
  EXPECT_EQ(a.InsertItems(1, 1, nullptr), 0);
  int32_t big = 40;
  EXPECT_EQ(a.SetItems(1, 1, &big), 4);  // removed, then inserted at its place
  EXPECT_EQ(Contents(a), (std::vector<int32_t>{20, 25, 30, 40}));

  // Appended unsorted, then switched on: inserting sorts first.
  Ints b;
  b.Append(5);
  b.SetAutoSort(true);
  b.Append(3);
  EXPECT_EQ(Contents(b), (std::vector<int32_t>{3, 5}));

  class Reverse : public LLongComparator {
  public:
    int32_t Compare(const void* x, const void* y, uint32_t sx, uint32_t sy) const override {
      // Exchanging the operands, and their sizes with them, turns the order round.
      return LLongComparator::Compare(y, x, sy, sx);
    }
    LComparator* Clone() const override { return new Reverse; }
  };
  a.ChangeComparator(new Reverse, true);
  EXPECT_EQ(Contents(a), (std::vector<int32_t>{40, 30, 25, 20}));
  a.ChangeComparator(nullptr, false);  // refused
  // Item 25 is third in the descending order, so the search shows that the reversed comparator is
  // still in use after the refused change.
  EXPECT_EQ(a.FindIndexOf(25), 3);
}

TEST(LArray, SwapAndMove) {
  struct Case {
    bool swap;
    int32_t a, b;
    std::vector<int32_t> after;
  };
  // A move's target is the item's index after the move: 1 to 3 turns 1 2 3 4 into 2 3 1 4. An
  // invalid index on either side leaves the array alone.
  const Case cases[] = {
      {true, 1, 4, {4, 2, 3, 1}},  {true, LArray::kLastIndex, 2, {1, 4, 3, 2}}, {true, 0, 2, {1, 2, 3, 4}},
      {false, 1, 3, {2, 3, 1, 4}}, {false, 4, 1, {4, 1, 2, 3}},                  {false, 2, 2, {1, 2, 3, 4}},
      {false, 2, 5, {1, 2, 3, 4}},
  };
  for (const auto& c : cases) {
    Ints a = Make({1, 2, 3, 4});
    c.swap ? a.SwapItems(c.a, c.b) : a.MoveItem(c.a, c.b);
    EXPECT_EQ(Contents(a), c.after) << c.swap << " " << c.a << " " << c.b;
  }
}

TEST(LArray, LockRefusesChangesEvenFromInsideAComparator) {
  // A comparator that tries to add to the array it is searching.
  class Meddler : public LLongComparator {
  public:
    // Set only after the array exists, because the array's constructor already takes the
    // comparator. Compare uses it without a check, so nothing may be compared before that.
    LArray* target = nullptr;
    mutable int32_t refused = 0;
    int32_t Compare(const void* a, const void* b, uint32_t sa, uint32_t sb) const override {
      int32_t v = 0;
      // The array is locked while it sorts or searches, so this Append must return 0. If it went
      // through, items would be added during the very operation that is comparing them.
      if (target->Append(&v) == 0) ++refused;
      return LLongComparator::Compare(a, b, sa, sb);
    }
    LComparator* Clone() const override { return new Meddler; }
  };
  auto* meddler = new Meddler;
  LArray a(4, meddler);
  meddler->target = &a;
  for (int32_t v : {3, 1, 2}) a.InsertItems(1, 1, &v);
  // Counts only the refusals from the sort and the search that follow.
  meddler->refused = 0;
  a.Sort();
  int32_t two = 2;
  EXPECT_EQ(a.FindIndexOf(&two), 2);
  EXPECT_GT(meddler->refused, 0);
  EXPECT_EQ(a.GetCount(), 3u);
  // The lock taken during the operation must be given back afterwards.
  EXPECT_FALSE(a.IsLocked());

  Ints b = Make({1, 2});
  b.Lock();
  EXPECT_EQ(b.Append(3), 0);
  EXPECT_EQ(b.InsertItems(1, 1, &two), 0);
  b.RemoveItems(1, 1);
  int32_t out;
  EXPECT_FALSE(b.RemoveLast(&out));
  Ints other = Make({9});
  // Assignment counts as a change too: a locked target silently keeps its contents.
  b = other;
  EXPECT_EQ(Contents(b), (std::vector<int32_t>{1, 2}));
  b.Unlock();
  b = other;
  EXPECT_EQ(Contents(b), (std::vector<int32_t>{9}));
}

TEST(LArray, StorageAtLeastDoublesAndRetriesExactly) {
  Inspect a(4);
  std::vector<uint32_t> sizes;
  for (int32_t i = 0; i < 5; ++i) {
    a.Append(&i);
    sizes.push_back(a.Allocated());
  }
  // The needs are 4, 8, 12, 16 and 20 bytes. Growth goes to at least double, so the third item
  // takes 16, the fourth fits in it, and the fifth takes 32.
  EXPECT_EQ(sizes, (std::vector<uint32_t>{4, 8, 16, 16, 32}));
  a.RemoveItems(2, 1);  // shrinks by exactly the bytes removed
  EXPECT_EQ(a.Allocated(), 24u);

  Inspect big(4000);
  std::vector<uint8_t> item(4000, 7);
  big.Append(item.data());
  big.Append(item.data());
  // The limit is not tied to this array, so it has to be lifted again below or later allocations
  // would meet it.
  SetBlockAllocationLimitForTesting(12000);
  EXPECT_EQ(big.Append(item.data()), 3);  // doubling to 16000 fails; exactly 12000 is taken
  EXPECT_EQ(big.Allocated(), 12000u);
  try {
    // A fourth item needs 16000 bytes, which is over the limit both doubled and exact, so the
    // append throws.
    big.Append(item.data());
    ADD_FAILURE() << "no exception";
  } catch (const LException& e) {
    EXPECT_EQ(e.Code(), ErrCode::kOutOfMemory);
  }
  SetBlockAllocationLimitForTesting(SIZE_MAX);
  // The failed append must leave the count and the items intact; the last byte of item 3 is
  // checked.
  EXPECT_EQ(big.GetCount(), 3u);
  EXPECT_EQ(static_cast<uint8_t*>(big.ItemPtr(3))[3999], 7);
}

TEST(LArray, CopiesAreIndependentAndCloneOwnedComparators) {
  TArray<Rec> a(new RecComparator, true);
  for (int32_t k : {3, 1, 2}) a.Append(Rec{k, k * 10});
  TArray<Rec> b(a);
  // The copy has its own clone of the comparator, so neither array depends on the other's
  // lifetime.
  EXPECT_NE(b.GetComparator(), a.GetComparator());
  EXPECT_TRUE(b.IsKeptSorted());
  b.Append(Rec{0, 0});
  EXPECT_EQ(a.GetCount(), 3u);
  EXPECT_EQ(b.ItemAt(1)->key, 0);
  int32_t key = 2;
  EXPECT_EQ(b.FindIndexOfKey(&key), 3);
  EXPECT_EQ(b.FindInsertIndexOfKey(&key), 3);

  Ints c = Make({1});
  Ints d = Make({2, 3});
  EXPECT_EQ(c.GetComparator(), d.GetComparator());  // shared default
  d = c;
  EXPECT_EQ(d.GetComparator(), c.GetComparator());
  EXPECT_EQ(Contents(d), (std::vector<int32_t>{1}));

  // The byte comparator knows no keys.
  LArray bytes(3);
  // The item size is 3, so the terminator is not stored.
  bytes.Append("abc");
  EXPECT_EQ(bytes.FindIndexOfKey("abc"), 0);

  // An adopted handle becomes the items.
  MemHandle* h = NewMemHandle(12);
  // Twelve bytes at four per item make three items; the count follows from the handle's size.
  for (int32_t i = 0; i < 3; ++i) std::memcpy(h->data + 4 * i, &i, 4);
  LArray adopted(4, h, nullptr, false, false);
  EXPECT_EQ(Contents(adopted), (std::vector<int32_t>{0, 1, 2}));
  // The very same handle comes back, so the items were taken over and not copied.
  EXPECT_EQ(adopted.GetItemsHandle(), h);
}

// Random operation sequences against a std::vector model.
TEST(LArray, RandomOperationsMatchAVectorModel) {
  std::mt19937 rng(12345);
  for (int round = 0; round < 20; ++round) {
    Ints a;
    std::vector<int32_t> model;
    for (int step = 0; step < 400; ++step) {
      int32_t v = static_cast<int32_t>(rng() % 50) - 25;
      auto n = static_cast<int32_t>(model.size());
      // Runs from -1 to n + 1, so each operation also meets a negative index, 0 and one past the
      // end.
      int32_t i = static_cast<int32_t>(rng() % (n + 3)) - 1;  // sometimes out of range
      bool valid = i >= 1 && i <= n;
      switch (rng() % 9) {
        case 0:
        case 1:
          a.Append(v);
          model.push_back(v);
          break;
        case 2: {
          uint32_t count = rng() % 3;
          a.InsertItems(count, i, &v);
          if (count) {
            // Follows the clamping of InsertItems: negative goes to the end and 0 to the front.
            // With n = 4, -1 gives 5 and 0 gives 1.
            int32_t at = i < 0 ? n + 1 : std::max(i, 1);  // negative counts as past the end
            model.insert(model.begin() + at - 1, count, v);
          }
          break;
        }
        case 3: {
          uint32_t count = 1 + rng() % 3;
          a.RemoveItems(count, i);
          // The end is cut to the size: with n = 4, i = 3 and count = 3, only the last two
          // elements go.
          if (valid) model.erase(model.begin() + i - 1, model.begin() + std::min<int32_t>(n, i - 1 + count));
          break;
        }
        case 4: {
          int32_t j = 1 + static_cast<int32_t>(rng() % (n + 1));
          a.SwapItems(i, j);
          if (valid && j <= n) std::swap(model[i - 1], model[j - 1]);
          break;
        }
        case 5: {
          int32_t j = 1 + static_cast<int32_t>(rng() % (n + 1));
          a.MoveItem(i, j);
          if (valid && j <= n && i != j) {
            int32_t x = model[i - 1];
            model.erase(model.begin() + i - 1);
            // Inserting at j - 1 after the erase gives the moved item index j in the shortened
            // list, as MoveItem does.
            model.insert(model.begin() + j - 1, x);
          }
          break;
        }
        case 6:
          a.SetItems(1, i, &v);
          if (valid) model[i - 1] = v;
          break;
        case 7: {
          int32_t found = a.FindIndexOf(v);
          bool present = std::find(model.begin(), model.end(), v) != model.end();
          ASSERT_EQ(found != 0, present);
          // With duplicates a search in a sorted array may land on any equal item, so only the
          // value is compared.
          if (found && a.IsSorted()) {
            ASSERT_EQ(model[found - 1], v);
          } else if (found) {  // a linear search finds the first
            ASSERT_EQ(found - 1, std::find(model.begin(), model.end(), v) - model.begin());
          }
          break;
        }
        case 8:
          if (rng() % 4 == 0) {
            a.Sort();
            // Equal integers cannot be told apart, so std::sort serves as a model although the
            // array orders ties its own way.
            std::sort(model.begin(), model.end());
          }
          break;
      }
      ASSERT_EQ(Contents(a), model) << "round " << round << " step " << step;
    }
  }
}

TEST(LArray, KeptSortedRandomOperationsMatchASortedModel) {
  std::mt19937 rng(99);
  Ints a(nullptr, true);
  std::vector<int32_t> model;
  for (int step = 0; step < 2000; ++step) {
    int32_t v = static_cast<int32_t>(rng()) >> (rng() % 31);  // values of every magnitude and sign
    // Inserts in about two of three steps so that the array grows. An empty model must insert, as
    // the removal below takes a remainder by its size.
    if (rng() % 3 || model.empty()) {
      // The index is random on purpose: a kept-sorted array has to ignore it.
      a.InsertItems(1, static_cast<int32_t>(rng()), &v);
      model.insert(std::upper_bound(model.begin(), model.end(), v), v);
    } else {
      int32_t victim = model[rng() % model.size()];
      a.RemoveItem(&victim);
      // Which of several equal values goes makes no difference to the contents, so the first is
      // erased here.
      model.erase(std::lower_bound(model.begin(), model.end(), victim));
    }
    ASSERT_EQ(Contents(a), model) << step;
  }
}

}  // namespace
