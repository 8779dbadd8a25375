/*
 * Tests files and streams against real files in temporary folders: open modes, error codes,
 * whole-file transfers, path comparison and stream positions. Mode 1 reads, 2 creates and writes,
 * and 3 reads and writes an existing file. CodeOf runs a failing call and gives its error code for
 * comparison.
 */
#include "foundation/lfile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/errors.h"
#include "test_helpers.h"
#include "test_support.h"

using ftest::CodeOf;

namespace {

using Bytes = std::vector<uint8_t>;
Bytes B(const std::string& s) { return {s.begin(), s.end()}; }

}  // namespace

TEST(LFile, OpenPermissionsAndCauses) {
  lumitest::TempDir dir;
  std::string path = (dir / "f.bin").string();
  LFile f(path);
  // Both failing opens have to come before the file is written, as they depend on its absence.
  EXPECT_EQ(CodeOf([&] { f.Open(1); }), 2);  // not found
  EXPECT_EQ(CodeOf([&] { f.Open(3); }), 2);  // read-write needs the file
  lumitest::WriteFileBytes(path, B("0123456789"));
  f.Open(2);  // create and write: empties it
  EXPECT_TRUE(f.IsOpen());
  f.Close();
  EXPECT_EQ(lumitest::ReadFileBytes(path), Bytes{});
  LFile missingFolder((dir / "no/f").string());
  EXPECT_EQ(CodeOf([&] { missingFolder.CreateFile(); }), 2);
  LFile folder(dir.path().string());
  // The folder exists, so the cause is 5 and not 2; it can still be read from the object after the
  // throw.
  EXPECT_EQ(CodeOf([&] { folder.Open(1); }), 5);  // access denied
  EXPECT_EQ(folder.GetOpenError().causeCode(), 5);
}

TEST(LFile, ReadOnlyFileOpensForReadingOnly) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  lumitest::TempDir dir;
  std::string path = (dir / "ro").string();
  lumitest::WriteFileBytes(path, B("x"));
  ::chmod(path.c_str(), 0444);
  LFile f(path);
  // Succeeds first, which shows that the failure below comes from the missing write permission and
  // not from the path.
  f.Open(1);
  EXPECT_EQ(CodeOf([&] { f.Open(3); }), 5);
}

TEST(LFile, WholeFileTransfersReplaceTheContents) {
  lumitest::TempDir dir;
  std::string path = (dir / "f.bin").string();
  // Longer than the new text, so that leftover bytes would show if the write did not cut the file.
  lumitest::WriteFileBytes(path, B("a much longer earlier file"));
  LFile f(path);
  f.Open(3);
  EXPECT_EQ(f.WriteWhole("short", 5), 5);
  MemHandle* h = f.ReadWhole();
  EXPECT_EQ(std::string(reinterpret_cast<char*>(h->data), h->size), "short");  // nothing trails
  // The handle returned by ReadWhole is the caller's to dispose of.
  DisposeMemHandle(h);
  f.Close();
  EXPECT_EQ(lumitest::ReadFileBytes(path), B("short"));
  LFile closed(path);
  EXPECT_EQ(CodeOf([&] { closed.ReadWhole(); }), -19);
  EXPECT_EQ(CodeOf([&] { closed.WriteWhole("x", 1); }), -19);
  f.Open(1);
  EXPECT_EQ(CodeOf([&] { f.WriteWhole("x", 1); }), -19);  // opened for reading
}

TEST(LFile, SamePathByIdentityAndExactCase) {
  lumitest::TempDir dir;
  std::string a = (dir / "Sheet.png").string(), b = (dir / "sheet.png").string();
  lumitest::WriteFileBytes(a, B("1"));
  lumitest::WriteFileBytes(b, B("2"));
  EXPECT_FALSE(SamePath(a, b));  // two files on this system
  // No folder x exists, so the ".." has to be resolved from the text of the path.
  EXPECT_TRUE(SamePath(a, (dir / "./x/../Sheet.png").string()));
  EXPECT_TRUE(LFile(a).IsSamePath(a));
  EXPECT_FALSE(SamePath("dir/x", "dir\\x"));
  EXPECT_FALSE(SamePath("dir/x", "/dir/x"));
}

TEST(LFileStream, PositionsAndShortReads) {
  lumitest::TempDir dir;
  std::string path = (dir / "s.bin").string();
  lumitest::WriteFileBytes(path, B("0123456789"));
  LFileStream s(path);
  s.Open(3);
  EXPECT_EQ(s.GetLength(), 10);
  s.SetPosition(4, kStreamFromEnd);
  EXPECT_EQ(s.GetPosition(), 6);
  s.SetPosition(-4, kStreamFromEnd);  // the sign does not matter
  EXPECT_EQ(s.GetPosition(), 6);
  char buf[8];
  int32_t n = 8;
  // n goes in as the wanted count and comes back as the count read: from position 6 of 10, asking
  // for 8 gives 4.
  EXPECT_EQ(s.GetBytes(buf, n), 0);  // short at the end, no error
  EXPECT_EQ(n, 4);
  s.SetPosition(6, kStreamFromStart);
  EXPECT_EQ(CodeOf([&] { s.ReadRaw(buf, 8); }), -19);  // the typed readers want every byte
  // The failed read still consumed the last four bytes, leaving the position at 10, so going back
  // 2 gives 8.
  s.SetPosition(-2, kStreamFromMarker);
  EXPECT_EQ(s.GetPosition(), 8);
  EXPECT_EQ(CodeOf([&] { s.SetPosition(-1, kStreamFromStart); }), -19);
  s.SetPosition(12, kStreamFromStart);  // past the end
  // Four bytes written at 12 stretch the file to 16.
  s.WriteInt32(0x01020304);
  EXPECT_EQ(s.GetLength(), 16);
  // Shortening the file pulls the position back from 16 to the new end.
  s.SetLength(5);
  EXPECT_EQ(s.GetPosition(), 5);
  s.SetSwapBytes(true);
  s.SetPosition(0, kStreamFromStart);
  // With swapping on, the high byte is stored first, giving 1, 4, 0x20, 3. The fifth byte is the
  // '4' left from the original digits.
  s.WriteInt32(0x01042003);
  s.Close();
  EXPECT_EQ(lumitest::ReadFileBytes(path), (Bytes{1, 4, 0x20, 3, '4'}));
  EXPECT_EQ(CodeOf([&] { s.GetLength(); }), -19);
  n = 1;
  // On a closed stream PutBytes returns its error and sets n to 0, whereas GetLength throws.
  EXPECT_EQ(s.PutBytes("x", n), -20);
  EXPECT_EQ(n, 0);
}
