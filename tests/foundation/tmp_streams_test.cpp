/*
 * Tests a temporary stream that holds up to 65536 bytes in memory and moves to a file beyond that,
 * and a buffered file stream that reports trouble by codes. A spilled stream enters its file in
 * the profile and removes both file and entry when it is destroyed. RemoveLeftoverTempFiles works
 * from such entries, so the fixture gives each test its own temporary folder and profile. The
 * tests look at the file on disk as well as at the stream.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <random>

#include "foundation/buffered_file_stream.h"
#include "foundation/errors.h"
#include "foundation/tmp_file_stream.h"
#include "platform/core/paths.h"
#include "platform/core/profile_store.h"
#include "test_helpers.h"
#include "test_support.h"

namespace fs = std::filesystem;

using ftest::Pattern;

namespace {

using Bytes = std::vector<uint8_t>;

// A private temporary folder and an in-memory profile for each test.
class TmpStreams : public ::testing::Test {
protected:
  void SetUp() override {
    if (const char* t = std::getenv("TMPDIR")) oldTmp_ = t;
    ::setenv("TMPDIR", dir_.path().c_str(), 1);
    // The reset has to follow the change of TMPDIR, so that the private folder is chosen again
    // inside dir_.
    plat::ResetPrivateTempFolderForTest();
    previous_ = plat::SetAppProfile(&profile_);
  }
  void TearDown() override {
    plat::SetAppProfile(previous_);
    if (oldTmp_.empty()) ::unsetenv("TMPDIR");
    else ::setenv("TMPDIR", oldTmp_.c_str(), 1);
    // Reset again once TMPDIR is restored, so that later code does not keep using a folder that is
    // deleted with dir_.
    plat::ResetPrivateTempFolderForTest();
  }
  size_t TempFiles() {
    size_t n = 0;
    for (auto& e : fs::directory_iterator(plat::PrivateTempFolder())) n += e.is_regular_file();
    return n;
  }

  lumitest::TempDir dir_;
  plat::ProfileStore profile_;
  plat::Profile* previous_ = nullptr;
  std::string oldTmp_;
};

}  // namespace

TEST_F(TmpStreams, StaysInMemoryUpTo64KAndSpillsAtTheNextByte) {
  Bytes data = Pattern(65537, 1);
  std::string path;
  {
    // The inner block ends the life of the stream before the last two checks, which look for what
    // its destructor removed.
    CTmpFileStream s;
    s.WriteRaw(data.data(), 65536);
    EXPECT_FALSE(s.IsSpilled());
    EXPECT_TRUE(profile_.Entries(kTmpFilesSection).empty());
    s.WriteRaw(data.data() + 65536, 1);
    ASSERT_TRUE(s.IsSpilled());
    path = s.FilePath();
    EXPECT_EQ(s.GetPosition(), 65537);
    EXPECT_EQ(s.GetLength(), 65537);
    EXPECT_EQ(fs::path(path).parent_path(), plat::PrivateTempFolder());
    EXPECT_EQ(fs::path(path).filename().string().rfind("~pw", 0), 0u);
    // The path is both the name and the value of the entry; the cleanup of leftovers relies on the
    // two being equal.
    EXPECT_EQ(profile_.GetString(kTmpFilesSection, path), path);
    s.EndWrite(false);
    EXPECT_EQ(lumitest::ReadFileBytes(path), data);
    s.BeginRead();
    Bytes back(65537);
    s.ReadRaw(back.data(), 65537);
    EXPECT_EQ(back, data);
  }
  EXPECT_FALSE(fs::exists(path));  // gone with its record
  EXPECT_TRUE(profile_.Entries(kTmpFilesSection).empty());
}

TEST_F(TmpStreams, LengthsPositionsAndReadsInEitherState) {
  CTmpFileStream s;
  s.SetLength(65536);
  EXPECT_FALSE(s.IsSpilled());
  Bytes zeros(65536);
  Bytes got(65536, 0xEE);
  s.ReadRaw(got.data(), 65536);
  EXPECT_EQ(got, zeros);  // a length set without writing reads as zero
  s.SetLength(64);
  s.SetPosition(60, kStreamFromStart);
  uint8_t buf[8];
  int32_t n = 8;
  // Four of the eight bytes asked for lie before the end at 64. They are delivered and counted in
  // n, but the short read still returns an error.
  EXPECT_EQ(s.GetBytes(buf, n), -19);
  EXPECT_EQ(n, 4);
  s.SetPosition(0, kStreamFromStart);
  s.WriteRaw("abcdefgh", 8);
  s.SetLength(4);
  // Growing again must clear bytes 4 to 7, or the old efgh would come back.
  s.SetLength(8);
  s.SetPosition(0, kStreamFromStart);
  s.ReadRaw(buf, 8);
  EXPECT_EQ(Bytes(buf, buf + 8), (Bytes{'a', 'b', 'c', 'd', 0, 0, 0, 0}));  // no stale bytes

  s.SetLength(65537);
  ASSERT_TRUE(s.IsSpilled());
  EXPECT_EQ(s.GetLength(), 65537);
  s.SetPosition(1000000, kStreamFromStart);  // clamped, and the file agrees
  EXPECT_EQ(s.GetPosition(), 65537);
  s.WriteRaw("Z", 1);
  EXPECT_EQ(s.GetLength(), 65538);
  EXPECT_EQ(fs::file_size(s.FilePath()), 65538u);
  // Ten bytes before the end of 65538 is 65528, and EndWrite(true) cuts the stream at that
  // position.
  s.SetPosition(10, kStreamFromEnd);
  s.EndWrite(true);
  EXPECT_EQ(s.GetLength(), 65528);
  s.BeginRead();
  EXPECT_EQ(s.GetLength(), 65528);
  EXPECT_EQ(s.GetPosition(), 0);
  s.ReadRaw(buf, 4);
  EXPECT_EQ(Bytes(buf, buf + 4), (Bytes{'a', 'b', 'c', 'd'}));
  s.Reset();
  EXPECT_EQ(s.GetLength(), 0);
  s.WriteInt32(7);
  // Reset also emptied the file, which stays in use: it holds just the four bytes of the number.
  EXPECT_EQ(lumitest::ReadFileBytes(s.FilePath()).size(), 4u);
}

TEST_F(TmpStreams, EndWriteTruncatesASpilledStream) {
  CTmpFileStream s;
  Bytes data = Pattern(100, 2);
  // 70000 is over 65536, so the stream spills before it is made short again.
  s.SetLength(70000);
  s.SetLength(100);
  s.SetPosition(0, kStreamFromStart);
  s.WriteRaw(data.data(), 100);
  s.SetPosition(10, kStreamFromStart);
  s.EndWrite(true);
  s.BeginRead();
  EXPECT_EQ(s.GetLength(), 10);
  EXPECT_EQ(s.GetPosition(), 0);
}

TEST_F(TmpStreams, LeftoversAreRemovedOnlyInsideThePrivateFolder) {
  std::string mine = plat::PrivateTempFolder() + "/~pwOLD1";
  lumitest::WriteFileBytes(mine, {1});
  std::string outside = (dir_ / "precious.png").string();
  lumitest::WriteFileBytes(outside, {2});
  fs::create_directory(plat::PrivateTempFolder() + "/sub");
  std::string link = plat::PrivateTempFolder() + "/~pwLINK";
  fs::create_symlink(outside, link);
  // Only the first path is a plain file directly in the private folder. The others are a file
  // outside, a link to it, a folder, and a path that leaves the private folder through its parent.
  for (const std::string& p : {mine, outside, link, plat::PrivateTempFolder() + "/sub",
                               plat::PrivateTempFolder() + "/../precious.png"})
    profile_.WriteString(kTmpFilesSection, p, p);
  profile_.WriteString(kTmpFilesSection, "/elsewhere", mine);  // name and path disagree
  EXPECT_EQ(RemoveLeftoverTempFiles(), 1);
  EXPECT_FALSE(fs::exists(mine));
  EXPECT_TRUE(fs::exists(outside));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_TRUE(fs::is_directory(plat::PrivateTempFolder() + "/sub"));
  // Refused entries are dropped from the profile as well, so they are not tried again.
  EXPECT_TRUE(profile_.Entries(kTmpFilesSection).empty());
}

TEST_F(TmpStreams, SpillFailureLeavesTheStreamInMemory) {
  CTmpFileStream s;
  Bytes data = Pattern(65536, 3);
  s.WriteRaw(data.data(), 65536);
  fs::remove_all(plat::PrivateTempFolder());  // nowhere to spill to
  try {
    // This is byte 65537, the first that needs a file. The failed move must lose nothing: length
    // and contents stay as they were and no profile entry remains.
    s.WriteInt8(1);
    ADD_FAILURE() << "spilled without a folder";
  } catch (const LException& e) {
    EXPECT_EQ(e.Code(), 2);  // the file failure cause: not found
  }
  EXPECT_FALSE(s.IsSpilled());
  EXPECT_TRUE(profile_.Entries(kTmpFilesSection).empty());
  EXPECT_EQ(s.GetLength(), 65536);
  Bytes back(65536);
  s.SetPosition(0, kStreamFromStart);
  s.ReadRaw(back.data(), 65536);
  EXPECT_EQ(back, data);
}

TEST(CBufferedFileStream, CodesInsteadOfExceptions) {
  lumitest::TempDir dir;
  std::string path = (dir / "b.bin").string();
  CBufferedFileStream s(path);
  char buf[16];
  int32_t n = 4;
  // Before Open the call fails with a code and sets n to 0, so the caller does not take buf as
  // filled.
  EXPECT_EQ(s.GetBytes(buf, n), -28);
  EXPECT_EQ(n, 0);
  n = 4;
  EXPECT_EQ(s.PutBytes("abcd", n), -28);
  // Opening for reading fails because the file does not exist, yet the permission asked for is
  // remembered.
  EXPECT_EQ(s.Open(1), -1);  // nothing to read yet
  EXPECT_EQ(s.GetPermission(), 1);
  lumitest::WriteFileBytes(path, Bytes(100, 'x'));
  EXPECT_EQ(s.Open(2), 1);  // empties it
  EXPECT_EQ(s.GetLength(), 0);
  s.WriteRaw("0123456789abcdef", 16);
  s.SetPosition(4, kStreamFromEnd);
  EXPECT_EQ(s.GetPosition(), 12);
  n = 10;
  // Unlike the temporary stream, a read that gets some bytes counts as success: 4 of 10 return 0.
  // The error comes with the next read, which gets none.
  EXPECT_EQ(s.GetBytes(buf, n), 0);
  EXPECT_EQ(n, 4);
  n = 10;
  EXPECT_EQ(s.GetBytes(buf, n), -19);
  EXPECT_EQ(n, 0);
  // Changing the path closes the open file, so the 16 bytes still buffered must be written to the
  // old path first.
  s.SetPath((dir / "other.bin").string());  // writes the first file back
  EXPECT_FALSE(s.IsOpen());
  EXPECT_EQ(lumitest::ReadFileBytes(path).size(), 16u);
  EXPECT_EQ(s.GetPermission(), -1);
}
