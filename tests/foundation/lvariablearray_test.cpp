/*
 * Tests an array whose items differ in size, stored back to back in one memory handle with a
 * second handle of offsets. Item numbers start at 1, and 0 from a search means not found. The
 * helpers read the contents and the offset table back as vectors, so a test can compare the whole
 * state after a change. Fixed cases pin down the offsets, others cover sorting and ownership, and
 * a random run compares the array with a plain vector of strings.
 */
#include "foundation/lvariablearray.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

void Add(LVariableArray& a, const std::string& s) { a.Append(s.data(), static_cast<uint32_t>(s.size())); }

LVariableArray Make(std::initializer_list<const char*> items) {
  LVariableArray a;
  for (const char* s : items) Add(a, s);
  return a;
}

// Reads the item in two ways, by copying and by address, and requires them to agree. The size
// passed to GetItemSized goes in as the room available and comes back as the bytes copied.
std::string ItemText(const LVariableArray& a, int32_t i) {
  uint32_t size = a.GetItemSize(i);
  std::string s(size, '\0');
  uint32_t got = size;
  EXPECT_TRUE(a.GetItemSized(i, s.data(), got));
  EXPECT_EQ(got, size);
  EXPECT_EQ(std::memcmp(a.ItemAddress(i), s.data(), size), 0);
  return s;
}

std::vector<std::string> Contents(const LVariableArray& a) {
  std::vector<std::string> out;
  for (int32_t i = 1; i <= static_cast<int32_t>(a.GetCount()); ++i) out.push_back(ItemText(a, i));
  return out;
}

// The table has one entry more than there are items: each item's start, then the total size. "bb",
// "a", "ccc" give 0, 2, 3, 6, so an item's size is the next entry minus its own.
std::vector<uint32_t> OffsetsOf(LVariableArray& a) {
  MemHandle* t = a.GetOffsetTable();
  std::vector<uint32_t> out(t->size / 4);
  std::memcpy(out.data(), t->data, t->size);
  return out;
}

TEST(LVariableArray, OffsetTableFollowsEveryChange) {
  using Change = void (*)(LVariableArray&);
  struct Case {
    const char* name;
    Change change;
    std::vector<uint32_t> offsets;
    std::vector<std::string> items;
  };
  // Calls that take a count take it before the index: RemoveItems(1, 2) removes one item at
  // position 2. Resizing an item shifts the later offsets by the difference, so growing item 1
  // from 2 to 4 bytes turns 2, 3, 6 into 4, 5, 8.
  const Case cases[] = {
      {"appended 2, 1, 3 bytes", [](LVariableArray&) {}, {0, 2, 3, 6}, {"bb", "a", "ccc"}},
      {"item 1 grows", [](LVariableArray& a) { a.SetItems(1, 1, "WXYZ", 4); }, {0, 4, 5, 8}, {"WXYZ", "a", "ccc"}},
      {"item 1 grows, then shrinks",
       [](LVariableArray& a) {
         a.SetItems(1, 1, "WXYZ", 4);
         a.SetItems(1, 1, "q", 1);
       },
       {0, 1, 2, 5}, {"q", "a", "ccc"}},
      {"item 2 removed", [](LVariableArray& a) { a.RemoveItems(1, 2); }, {0, 2, 5}, {"bb", "ccc"}},
      {"2 bytes inserted at 1", [](LVariableArray& a) { a.InsertItems(1, 1, "dd", 2); }, {0, 2, 4, 5, 8},
       {"dd", "bb", "a", "ccc"}},
      {"two copies inserted in the middle", [](LVariableArray& a) { a.InsertItems(2, 2, "ee", 2); },
       {0, 2, 4, 6, 7, 10}, {"bb", "ee", "ee", "a", "ccc"}},
      {"last swapped with first", [](LVariableArray& a) { a.SwapItems(LArray::kLastIndex, 1); }, {0, 3, 4, 6},
       {"ccc", "a", "bb"}},
      {"first moved to the end", [](LVariableArray& a) { a.MoveItem(1, 3); }, {0, 1, 4, 6}, {"a", "ccc", "bb"}},
      {"last moved to the front", [](LVariableArray& a) { a.MoveItem(3, 1); }, {0, 3, 5, 6}, {"ccc", "bb", "a"}},
      {"sorted by bytes", [](LVariableArray& a) { a.Sort(); }, {0, 1, 3, 6}, {"a", "bb", "ccc"}},
      {"empty item appended", [](LVariableArray& a) { a.Append("", 0); }, {0, 2, 3, 6, 6}, {"bb", "a", "ccc", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LVariableArray a = Make({"bb", "a", "ccc"});
    c.change(a);
    EXPECT_EQ(Contents(a), c.items);
    EXPECT_EQ(OffsetsOf(a), c.offsets);
    EXPECT_EQ(a.GetItemsHandle()->size, c.offsets.back());
  }
  LVariableArray a = Make({"bb", "a", "ccc"});
  EXPECT_EQ(a.GetItemSize(2), 1u);
  EXPECT_EQ(a.GetItemSize(LArray::kLastIndex), 3u);
  // An index past the end yields size 0 rather than an error.
  EXPECT_EQ(a.GetItemSize(4), 0u);
  EXPECT_EQ(static_cast<uint8_t*>(a.ItemAddress(3)) - a.GetItemsHandle()->data, 3);
  EXPECT_EQ(a.FindIndexOf("ccc", 3), 3);
  // The whole item must match, so the beginning of "ccc" is not found.
  EXPECT_EQ(a.FindIndexOf("cc", 2), 0);
}

TEST(LVariableArray, KeepSortedPlacesItemsOfAnySize) {
  LVariableArray a;
  Add(a, "m");
  a.SetAutoSort(true);
  Add(a, "b");
  Add(a, "zz");
  Add(a, "");
  // The requested index 1 is overruled by the sort order, and "mm" lands at position 4.
  a.InsertItems(1, 1, "mm", 2);
  EXPECT_EQ(Contents(a), (std::vector<std::string>{"", "b", "m", "mm", "zz"}));
  // Replaces "b" at position 2; the new value does not stay there but moves to its sorted place at
  // the end.
  a.SetItems(1, 2, "zzz", 3);
  EXPECT_EQ(Contents(a), (std::vector<std::string>{"", "m", "mm", "zz", "zzz"}));
  EXPECT_EQ(a.FindIndexOf("mm", 2), 3);
}

TEST(LVariableArray, CopiesAndAdoptedHandles) {
  LVariableArray a = Make({"one", "", "three"});
  LVariableArray b(a);
  Add(b, "four");
  EXPECT_EQ(a.GetCount(), 3u);
  LVariableArray c;
  c = b;
  c.RemoveItems(1, 1);
  EXPECT_EQ(Contents(b), (std::vector<std::string>{"one", "", "three", "four"}));
  EXPECT_EQ(Contents(c), (std::vector<std::string>{"", "three", "four"}));
  c.Lock();
  // Assigning to a locked array changes nothing. Both arrays have three items, so the count alone
  // cannot show it, but the first item is still "" and not "one" as in a.
  c = a;
  EXPECT_EQ(c.GetCount(), 3u);
  EXPECT_EQ(ItemText(c, 1), "");
  c.Unlock();

  // Handles taken out of one array make another.
  MemHandle* storage = a.GetItemsHandle();
  MemHandle* table = a.GetOffsetTable();
  MemHandle* s2 = storage;
  MemHandle* t2 = table;
  // Replaces the pointer with a copy of the handle. The originals still belong to a, and the
  // constructor below takes over what it is given.
  DuplicateMemHandle(&s2);
  DuplicateMemHandle(&t2);
  LVariableArray d(s2, t2, nullptr, false, false);
  EXPECT_EQ(Contents(d), Contents(a));

  // A table that does not describe the storage is refused, and nothing is adopted.
  MemHandle* bad = t2;
  DuplicateMemHandle(&bad);
  uint32_t wrong = 99;
  // Overwrites the second table entry, where item 2 starts, with an offset far beyond the 8 bytes
  // of storage.
  std::memcpy(bad->data + 4, &wrong, 4);
  MemHandle* s3 = storage;
  DuplicateMemHandle(&s3);
  try {
    LVariableArray e(s3, bad, nullptr, false, false);
    ADD_FAILURE() << "accepted";
  } catch (const LException& ex) {
    EXPECT_EQ(ex.Code(), ErrCode::kBadFormat);
  }
  // The refused constructor left both handles with the caller, so they are disposed here.
  DisposeMemHandle(bad);
  DisposeMemHandle(s3);
}

// Random operation sequences against a vector of strings.
TEST(LVariableArray, RandomOperationsMatchAStringVectorModel) {
  // The fixed seed makes a failure repeatable.
  std::mt19937 rng(4242);
  auto randomText = [&] {
    std::string s(rng() % 7, '\0');
    // Few letters and short lengths make duplicates and search hits likely. The two bytes above
    // 0x7F would sort before "a" if bytes were compared as signed.
    for (char& ch : s) ch = static_cast<char>("ab\x80\xff"[rng() % 4]);
    return s;
  };
  for (int round = 0; round < 20; ++round) {
    LVariableArray a;
    std::vector<std::string> model;
    for (int step = 0; step < 300; ++step) {
      std::string v = randomText();
      auto size = static_cast<uint32_t>(v.size());
      auto n = static_cast<int32_t>(model.size());
      int32_t i = static_cast<int32_t>(rng() % (n + 2));  // 0 and n + 1 are out of range
      bool valid = i >= 1 && i <= n;
      uint32_t count = 1 + rng() % 3;
      switch (rng() % 8) {
        case 0:
        case 1:
          a.Append(v.data(), size);
          model.push_back(v);
          break;
        case 2:
          a.InsertItems(count, i, v.data(), size);
          // An index of 0 inserts at the front, and n + 1 inserts at the end.
          model.insert(model.begin() + std::max(i, 1) - 1, count, v);
          break;
        case 3:
          a.RemoveItems(count, i);
          // The count is cut off at the end of the array: with n = 3, i = 3 and count = 3, one
          // item goes. An index out of range removes nothing.
          if (valid) model.erase(model.begin() + i - 1, model.begin() + std::min<int32_t>(n, i - 1 + count));
          break;
        case 4:
          a.SetItems(count, i, v.data(), size);
          if (valid) {
            // Setting replaces what exists and adds the rest: with n = 3, i = 3 and count = 2, one
            // item is erased and two are inserted, leaving four.
            model.erase(model.begin() + i - 1, model.begin() + std::min<int32_t>(n, i - 1 + count));
            model.insert(model.begin() + std::min<size_t>(i - 1, model.size()), count, v);
          }
          break;
        case 5: {
          int32_t j = 1 + static_cast<int32_t>(rng() % (n + 1));
          if (rng() % 2) {
            a.SwapItems(i, j);
            if (valid && j <= n) std::swap(model[i - 1], model[j - 1]);
          } else {
            a.MoveItem(i, j);
            if (valid && j <= n && i != j) {
              std::string x = model[i - 1];
              model.erase(model.begin() + i - 1);
              // j is the position after the move, so it is applied once the item has been taken
              // out.
              model.insert(model.begin() + j - 1, x);
            }
          }
          break;
        }
        case 6: {
          int32_t found = a.FindIndexOf(v.data(), size);
          auto it = std::find(model.begin(), model.end(), v);
          // Duplicates may exist, so only whether a match was found is compared, and then that the
          // reported position holds the value.
          ASSERT_EQ(found != 0, it != model.end());
          if (found) {
            ASSERT_EQ(model[found - 1], v);
          }
          break;
        }
        case 7:
          if (rng() % 3 == 0) {
            a.Sort();
            std::sort(model.begin(), model.end());  // bytes compare unsigned, shorter first
          }
          break;
      }
      // Comparing after each step names the operation that broke the array.
      ASSERT_EQ(Contents(a), model) << "round " << round << " step " << step;
    }
  }
}

}  // namespace
