/*
 * Checks that a cursor over a one-based TArray keeps its place while the array changes under it,
 * and that it is cut off once the array is destroyed or assigned. The table test makes a change
 * and takes one step in either direction. The random test applies the same edits to an array and
 * to a plain vector of unique ids, and steps three cursors beside three models that remember an
 * item by its id instead of its index. A step whose result differs between the two therefore
 * points at how the cursor adjusted its position.
 */
#include "foundation/larraycursor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "foundation/tarray.h"
#include "test_helpers.h"

namespace {

using Ints = TArray<int32_t>;
using Cursor = TArrayCursor<int32_t>;

constexpr auto Make = ftest::MakeInts;

// Folds the bool result and the out parameter into one value, so that running off the end compares
// as nullopt; v is uninitialised and is read only after a true result.
std::optional<int32_t> Next(Cursor& c) {
  int32_t v;
  return c.Next(v) ? std::optional<int32_t>(v) : std::nullopt;
}
std::optional<int32_t> Previous(Cursor& c) {
  int32_t v;
  return c.Previous(v) ? std::optional<int32_t>(v) : std::nullopt;
}

TEST(LArrayCursor, WalksAndRepositions) {
  Ints empty;
  Cursor e(empty);
  EXPECT_EQ(Next(e), std::nullopt);
  EXPECT_EQ(e.GetCurrentIndex(), LArrayCursor::kAfterLast);

  Ints a = Make({1, 2, 3});
  Cursor c(a);
  EXPECT_EQ(Next(c), 1);
  EXPECT_EQ(Next(c), 2);
  int32_t v;
  EXPECT_TRUE(c.Current(v));
  EXPECT_EQ(v, 2);
  EXPECT_EQ(Previous(c), 1);
  EXPECT_EQ(Previous(c), std::nullopt);  // before the first
  EXPECT_EQ(Previous(c), std::nullopt);
  EXPECT_EQ(Next(c), 1);
  // With three items, 4 is one too high and -1 is below zero; both put the cursor after the last
  // item, so stepping back yields 3.
  for (int32_t pos : {4, -1}) {
    c.ResetTo(pos);
    EXPECT_EQ(c.GetCurrentIndex(), LArrayCursor::kAfterLast) << pos;
    EXPECT_EQ(Previous(c), 3);
  }
  c.ResetTo(2);
  EXPECT_EQ(Next(c), 3);
  EXPECT_EQ(Next(c), std::nullopt);

  uint32_t size = 0;
  // Standing on item 1, the sized call moves to item 2 and reports the 4 bytes of an int32_t.
  // Comparing NextPtr with ItemAt(3) shows that the cursor hands out the address inside the array,
  // not that of a copy.
  c.ResetTo(1);
  ASSERT_NE(c.NextPtrSized(size), nullptr);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(*static_cast<int32_t*>(c.CurrentPtr()), 2);
  EXPECT_EQ(c.NextPtr(), a.ItemAt(3));
  EXPECT_EQ(c.NextPtrSized(size), nullptr);
  EXPECT_EQ(size, 0u);
}

TEST(LArrayCursor, FollowsInsertionsAndRemovals) {
  using Change = std::function<void(Ints&)>;
  struct Case {
    const char* name;
    int32_t standOn;  // position to reset to
    Change change;
    // Results of a single step in each direction, taken from separate fresh arrays; nullopt means
    // there is no item on that side.
    std::optional<int32_t> next, previous;
  };
  // The calls take the count first and the one-based index second: RemoveItems(1, 2) turns {1, 2,
  // 3, 4} into {1, 3, 4}, while RemoveItems(2, 1) leaves {3, 4}. Inserting 9 where 2 was removed
  // gives {1, 9, 3, 4} with the cursor's place between 9 and 3, hence next 3 and previous 9.
  const Case cases[] = {
      {"current removed: next is the follower", 2, [](Ints& a) { a.RemoveItems(1, 2); }, 3, 1},
      {"last removed while on it", 4, [](Ints& a) { a.RemoveItems(1, 4); }, std::nullopt, 3},
      {"range around the current removed", 2, [](Ints& a) { a.RemoveItems(2, 1); }, 3, std::nullopt},
      {"inserted before the current", 2, [](Ints& a) { int32_t x = 9; a.InsertItems(2, 1, &x); }, 3, 1},
      {"inserted right after the current", 2, [](Ints& a) { int32_t x = 9; a.InsertItems(1, 3, &x); }, 9, 1},
      {"appended while on the last", 4, [](Ints& a) { a.Append(9); }, 9, 3},
      {"removed before the current", 3, [](Ints& a) { a.RemoveItems(1, 1); }, 4, 2},
      {"removed after the current", 1, [](Ints& a) { a.RemoveItems(2, 2); }, 4, std::nullopt},
      // The current item went, then more changes around its place: nothing skipped or repeated.
      {"hole, then removed before it", 2, [](Ints& a) { a.RemoveItems(1, 2); a.RemoveItems(1, 1); }, 3, std::nullopt},
      {"hole, then its follower removed", 2, [](Ints& a) { a.RemoveItems(1, 2); a.RemoveItems(1, 2); }, 4, 1},
      {"hole, then inserted at its place", 2, [](Ints& a) { int32_t x = 9; a.RemoveItems(1, 2); a.InsertItems(1, 2, &x); }, 3, 9},
      {"hole at the end, then appended", 4, [](Ints& a) { a.RemoveItems(1, 4); a.Append(9); }, std::nullopt, 9},
  };
  for (const auto& c : cases) {
    for (bool forward : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (forward ? " / next" : " / previous"));
      // A step moves the cursor, so both directions need their own array. The cursor has to be
      // placed before the change, or it would have nothing to follow.
      Ints a = Make({1, 2, 3, 4});
      Cursor cur(a, c.standOn);
      c.change(a);
      EXPECT_EQ(forward ? Next(cur) : Previous(cur), forward ? c.next : c.previous);
    }
  }
}

TEST(LArrayCursor, OutlivesItsArray) {
  auto a = std::make_unique<Ints>(Make({1, 2}));
  Cursor c(*a);
  // Held by pointer so that its destructor can be run after the array has gone.
  auto other = std::make_unique<Cursor>(*a, 1);
  EXPECT_EQ(Next(c), 1);
  a.reset();
  EXPECT_TRUE(c.ArrayIsGone());
  EXPECT_EQ(Next(c), std::nullopt);
  EXPECT_EQ(Previous(c), std::nullopt);
  c.ResetTo(1);
  EXPECT_EQ(c.CurrentPtr(), nullptr);
  other.reset();  // must not touch the freed array

  Ints b = Make({1});
  Cursor d(b);
  b = Make({5, 6});  // assignment cuts the cursor off as well
  EXPECT_EQ(Next(d), std::nullopt);
}

// Model of a cursor by item identity: on an item, before all, after all, or at the place of a
// removed item (hole = index of the item that followed it).
struct ModelCursor {
  // The id counts only in kOn and the hole only in kHole. The hole is a zero-based index into ids
  // and equals ids.size() when the removed item was the last one.
  enum State { kBefore, kOn, kHole, kAfter } state = kBefore;
  int32_t id = 0;
  size_t hole = 0;
};

// Gives ids.size() for an absent id. The models ask only in state kOn, where the id is present
// because removing it turns the state into kHole.
size_t IndexOf(const std::vector<int32_t>& ids, int32_t id) {
  return static_cast<size_t>(std::find(ids.begin(), ids.end(), id) - ids.begin());
}

// From an item the target is one above it, but from a hole the follower already sits at the hole's
// index, so nothing is added. Once in kAfter the model stays there for further forward steps, even
// if items are appended later.
std::optional<int32_t> ModelNext(ModelCursor& m, const std::vector<int32_t>& ids) {
  size_t at = 0;
  switch (m.state) {
    case ModelCursor::kBefore: at = 0; break;
    case ModelCursor::kOn: at = IndexOf(ids, m.id) + 1; break;
    case ModelCursor::kHole: at = m.hole; break;
    case ModelCursor::kAfter: return std::nullopt;
  }
  if (at >= ids.size()) {
    m.state = ModelCursor::kAfter;
    return std::nullopt;
  }
  m = {ModelCursor::kOn, ids[at], 0};
  return ids[at];
}

std::optional<int32_t> ModelPrevious(ModelCursor& m, const std::vector<int32_t>& ids) {
  // An item at index i and a hole at index i share the same predecessor, i - 1. From kAfter in an
  // empty list this is 0, which moves the model to kBefore.
  size_t above = 0;  // index just above the target
  switch (m.state) {
    case ModelCursor::kBefore: return std::nullopt;
    case ModelCursor::kOn: above = IndexOf(ids, m.id); break;
    case ModelCursor::kHole: above = m.hole; break;
    case ModelCursor::kAfter: above = ids.size(); break;
  }
  if (above == 0) {
    m.state = ModelCursor::kBefore;
    return std::nullopt;
  }
  m = {ModelCursor::kOn, ids[above - 1], 0};
  return ids[above - 1];
}

TEST(LArrayCursor, RandomChangesDuringWalksMatchAnIdentityModel) {
  // The fixed seed repeats the same sequence in each run, so the round and step in the trace lead
  // back to a failure.
  std::mt19937 rng(2024);
  for (int round = 0; round < 30; ++round) {
    Ints a;
    std::vector<int32_t> ids;
    int32_t nextId = 1;
    for (int k = 0; k < 8; ++k) {
      a.Append(nextId);
      ids.push_back(nextId++);
    }
    std::vector<std::unique_ptr<Cursor>> cursors;
    // models[k] shadows cursors[k]; both start before the first item.
    std::vector<ModelCursor> models(3);
    for (int k = 0; k < 3; ++k) cursors.push_back(std::make_unique<Cursor>(a));
    for (int step = 0; step < 300; ++step) {
      auto n = static_cast<int32_t>(ids.size());
      size_t k = rng() % cursors.size();
      SCOPED_TRACE("round " + std::to_string(round) + " step " + std::to_string(step));
      switch (rng() % 6) {
        case 0: {  // insert a few fresh items
          uint32_t count = 1 + rng() % 3;
          // Ranges from 1 to n + 1, where n + 1 appends; an empty array gives 1.
          int32_t index = 1 + static_cast<int32_t>(rng() % (n + 1));
          a.InsertItems(count, index, nullptr);
          for (uint32_t j = 0; j < count; ++j) {
            // Fills the slots just opened with unique ids. The array has to read nextId before the
            // next line increments it.
            a.SetItems(1, index + static_cast<int32_t>(j), &nextId);
            ids.insert(ids.begin() + index - 1 + j, nextId++);
          }
          // Items inserted exactly at a hole land before it, so the hole moves up in that case
          // too: hole 1 with two items inserted at position 2 becomes 3. Models on an item need no
          // change, as they are found by id.
          for (auto& m : models)
            if (m.state == ModelCursor::kHole && static_cast<size_t>(index - 1) <= m.hole) m.hole += count;
          break;
        }
        case 1: {  // remove a range
          if (n == 0) break;
          uint32_t count = 1 + rng() % 3;
          int32_t index = 1 + static_cast<int32_t>(rng() % n);
          a.RemoveItems(count, index);
          size_t from = static_cast<size_t>(index - 1);
          // The count may reach past the end and is cut there: with 5 items, index 5 and count 3,
          // only the range from 4 up to 5 goes.
          size_t to = std::min(ids.size(), from + count);
          // The models must be adjusted before ids is erased, because IndexOf still has to find
          // the removed items.
          for (auto& m : models) {
            if (m.state == ModelCursor::kOn) {
              size_t at = IndexOf(ids, m.id);
              if (at >= from && at < to) m = {ModelCursor::kHole, 0, from};
            } else if (m.state == ModelCursor::kHole && from <= m.hole) {
              // Subtracts the removed length but never goes below from. Hole 3 with range 1 to 3
              // removed becomes 1; hole 2 with range 1 to 4 removed also becomes 1. The inner min
              // keeps the unsigned subtraction from wrapping, as 2 - 3 would.
              m.hole = std::max(from, m.hole - std::min(m.hole, to - from));
            }
          }
          ids.erase(ids.begin() + from, ids.begin() + to);
          break;
        }
        case 2: {
          // Yields -1 to n + 1, so both out-of-range sides come up as well as 0, which stands
          // before the first item.
          int32_t pos = static_cast<int32_t>(rng() % (n + 3)) - 1;
          cursors[k]->ResetTo(pos);
          if (pos < 0 || pos > n)
            models[k] = {ModelCursor::kAfter, 0, 0};
          else if (pos == 0)
            models[k] = {ModelCursor::kBefore, 0, 0};
          else
            models[k] = {ModelCursor::kOn, ids[pos - 1], 0};
          break;
        }
        case 3:
        case 4:
          ASSERT_EQ(Next(*cursors[k]), ModelNext(models[k], ids)) << "cursor " << k;
          break;
        case 5:
          ASSERT_EQ(Previous(*cursors[k]), ModelPrevious(models[k], ids)) << "cursor " << k;
          break;
      }
    }
  }
}

}  // namespace
