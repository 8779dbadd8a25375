/*
 * Checks small helpers for bounded string copies, string resources, file deletion and moves, XOR
 * and the clipboard. The file test works in a temporary folder, and its steps build on one
 * another. The string table and the clipboard are shared state: one test empties the table when
 * done, the other limits its clipboard to an inner scope.
 */
#include "foundation/low_level.h"
#include "foundation/memhandle.h"
#include "platform/core/clipboard_hook.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <utility>
#include <vector>

#include "platform/core/string_table.h"
#include "test_support.h"

namespace fs = std::filesystem;

TEST(LowLevel, BoundedCopies) {
  struct Case { int32_t size; const char* expected; };
  // The size counts the terminator: 4 leaves "abc" plus a zero, and 1 leaves just the zero.
  const Case cases[] = {{4, "abc"}, {1, ""}, {7, "abcdef"}, {100, "abcdef"}};
  for (const auto& c : cases) {
    char buf[100];
    // The filler makes a missing terminator visible, as the comparison would run on into the Z's.
    std::memset(buf, 'Z', sizeof buf);
    EXPECT_EQ(SafeStrCopy(buf, "abcdef", c.size), buf);
    EXPECT_STREQ(buf, c.expected);
  }
  char keep[4] = {'Z', 'Z', 'Z', 0};
  SafeStrCopy(keep, "abc", 0);
  EXPECT_STREQ(keep, "ZZZ");
  char path[260];
  // 260 bytes hold 259 characters and the zero, so 300 are cut to 259.
  CopyStringToPathBuffer(std::string(300, 'p'), path);
  EXPECT_EQ(std::string(path), std::string(259, 'p'));
}

TEST(LowLevel, SharedResourceString) {
  const plat::StringResource table[] = {{5, "five"}, {6, "six"}};
  plat::SetStringTable(table);
  const std::string& s = LoadResourceString(5);
  EXPECT_EQ(s, "five");
  LoadResourceString(6);
  EXPECT_EQ(s, "six");  // one shared string, replaced by the next call
  EXPECT_EQ(LoadResourceString(-1), "");
  EXPECT_EQ(LoadResourceString(7), "");
  plat::SetStringTable({});
}

TEST(LowLevel, CheckedDeleteAndMove) {
  lumitest::TempDir dir;
  std::string a = (dir / "a").string(), b = (dir / "b").string();
  lumitest::WriteFileBytes(a, {1, 2});
  EXPECT_EQ(DeleteFileChecked(a), 0);
  EXPECT_FALSE(fs::exists(a));
  EXPECT_EQ(DeleteFileChecked(a), 0);  // nothing there
  fs::create_directory(dir / "folder");
  EXPECT_EQ(DeleteFileChecked((dir / "folder").string()), -20);  // could not delete: said so

  lumitest::WriteFileBytes(a, {1});
  lumitest::WriteFileBytes(b, {2});
  // Both files are read back afterwards to show that the refusal changed neither.
  EXPECT_EQ(MoveFileChecked(a, b), -20);  // never replaces
  EXPECT_EQ(lumitest::ReadFileBytes(a), std::vector<uint8_t>{1});
  EXPECT_EQ(lumitest::ReadFileBytes(b), std::vector<uint8_t>{2});
  std::string c = (dir / "c").string();
  EXPECT_EQ(MoveFileChecked(a, c), 0);
  EXPECT_FALSE(fs::exists(a));
  EXPECT_EQ(lumitest::ReadFileBytes(c), std::vector<uint8_t>{1});
  EXPECT_EQ(MoveFileChecked(a, (dir / "d").string()), -20);  // no source
}

TEST(LowLevel, XorInto) {
  uint8_t a[7] = {1, 2, 3, 4, 5, 6, 7}, b[7] = {1, 2, 3, 4, 5, 6, 7};
  EXPECT_EQ(XorInto(7, a, b), 0u);
  for (uint8_t x : b) EXPECT_EQ(x, 0);
  // Only the last byte differs: 7 ^ 0 leaves 7 in c[6], and that alone must make the result
  // nonzero.
  uint8_t c[7] = {1, 2, 3, 4, 5, 6, 0};
  EXPECT_NE(XorInto(7, a, c), 0u);
  EXPECT_EQ(c[6], 7);
  EXPECT_EQ(c[0], 0);
  EXPECT_EQ(XorInto(0, a, c), 0u);
}

namespace {
}  // namespace

TEST(LowLevel, ClipboardCopiesGoThroughTheWindowLayersHook) {
  MemHandle* h = NewMemHandle(3);
  // The zero in the middle shows that the copy goes by the handle's size.
  std::memcpy(h->data, "\x01\x00\xff", 3);
  // Without a window layer nothing is put.
  EXPECT_FALSE(CopyHandleToClipboard(0xC001, h));

  {
    plat::MemoryClipboard clipboard;
    EXPECT_TRUE(CopyHandleToClipboard(0xC001, h));
    EXPECT_FALSE(CopyHandleToClipboard(0xC001, nullptr));
    EXPECT_TRUE(SetClipboardText("ab", 1));
    EXPECT_FALSE(SetClipboardText("", 1));
    ASSERT_EQ(clipboard.contents.size(), 2u);
    EXPECT_EQ(clipboard.contents[0xC001], (std::vector<uint8_t>{1, 0, 0xff}));
    // Text is stored with its terminator, so "ab" takes three bytes.
    EXPECT_EQ(clipboard.contents[1], (std::vector<uint8_t>{'a', 'b', 0}));
  }
  DisposeMemHandle(h);
}
