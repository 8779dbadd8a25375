/*
 * Exercises four file classes that share one set of calls for reading, writing, seeking and
 * reporting errors, backed by a memory block, a growable handle, a file descriptor and a buffered
 * disk file. Reads and writes move a single position, and a short or refused transfer shows in the
 * returned byte count. Seek takes 0 for the start, 1 for the current position and 2 for the end.
 * The disk tests close the file, usually by leaving a scope, before they compare its bytes on
 * disk.
 */
#include "foundation/ttf_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "platform/core/file.h"
#include "test_helpers.h"
#include "test_support.h"


using ftest::Pattern;

namespace {

using namespace plat::RtOpen;
using Bytes = std::vector<uint8_t>;

}  // namespace

TEST(TtfFileRam, GrowsOwnedBlocksAndRefusesForeignOnes) {
  TTF_FILE_RAM f(100);
  Bytes data = Pattern(150, 1);
  EXPECT_EQ(f.Write(data.data(), 150), 150);
  // 150 bytes do not fit in 100, so the block grows by a 4096-byte step to 4196. Length still
  // counts only the 150 bytes written.
  EXPECT_EQ(f.Capacity(), 100 + 4096);
  EXPECT_EQ(f.Length(), 150);
  EXPECT_TRUE(f.Ok());

  uint8_t block[10] = {};
  TTF_FILE_RAM wrap(block, 10);
  // A block owned by the caller cannot grow, so 11 bytes into 10 are refused whole rather than cut
  // to fit.
  EXPECT_EQ(wrap.Write(data.data(), 11), 0);
  EXPECT_EQ(wrap.Error(), -1);
  // The refused write left its error in wrap, so the exact fit of 10 bytes needs a fresh object.
  TTF_FILE_RAM wrap2(block, 10);
  EXPECT_EQ(wrap2.Write(data.data(), 10), 10);
  EXPECT_TRUE(wrap2.Ok());
  EXPECT_EQ(block[9], data[9]);

  TTF_FILE_RAM none;
  EXPECT_EQ(none.Write(data.data(), 5), 0);
  EXPECT_EQ(none.Tell(), 0);
  EXPECT_EQ(TTF_FILE_RAM(nullptr, 5).Error(), -1);
}

TEST(TtfFileRam, SeeksFromTheLengthAndReadsOnlyWhatIsThere) {
  uint8_t block[64];
  for (int i = 0; i < 64; ++i) block[i] = static_cast<uint8_t>(i);
  TTF_FILE_RAM f(block, 64);
  EXPECT_EQ(f.Seek(0, 2), 64);  // at the end, not on the last byte
  // With origin 2 the offset counts back from the end: 64 - 4 = 60. Targets outside the block are
  // clamped to 0 or 64.
  EXPECT_EQ(f.Seek(4, 2), 60);
  EXPECT_EQ(f.Seek(-5, 0), 0);
  EXPECT_EQ(f.Seek(100, 0), 64);
  EXPECT_EQ(f.Seek(-4, 1), 60);
  EXPECT_EQ(f.Seek(3, 7), 60);  // unknown origin keeps the position
  uint8_t out[10];
  // Only bytes 60 to 63 remain after position 60, so 4 of the 10 requested arrive and out[3] is
  // 63.
  EXPECT_EQ(f.Read(out, 10), 4);
  EXPECT_EQ(out[3], 63);
  EXPECT_EQ(f.Read(out, 10), 0);

  TTF_FILE_RAM owned(100);
  EXPECT_EQ(owned.Read(out, 10), 0);  // nothing written yet
  EXPECT_EQ(owned.Length(), 0);
  EXPECT_EQ(owned.Seek(0, 2), 0);
  // Appending at the end keeps every byte; a gap left by seeking is zero.
  owned.Write("ab", 2);
  owned.Seek(0, 2);
  owned.Write("cd", 2);
  // Position 10 lies past the 4 bytes written but inside the 100-byte block, so the seek stands.
  // Writing one byte there makes the length 11.
  owned.Seek(10, 0);
  owned.Write("e", 1);
  EXPECT_EQ(Bytes(owned.GetData(), owned.GetData() + owned.Length()),
            (Bytes{'a', 'b', 'c', 'd', 0, 0, 0, 0, 0, 0, 'e'}));
}

TEST(TtfFileHandle, GrowsItsHandleAndFailsAnEmptyRead) {
  TTF_FILE_HANDLE f(10);
  uint8_t out[10];
  EXPECT_EQ(f.Read(out, 10), 0);  // nothing written yet
  EXPECT_EQ(f.Error(), 1);
  // A second object is used because the empty read has left error 1 in f.
  TTF_FILE_HANDLE g(100);
  Bytes data = Pattern(150, 5);
  EXPECT_EQ(g.Write(data.data(), 150), 150);
  EXPECT_EQ(g.Capacity(), 100 + 4096);
  // The handle's own size is the grown capacity, not the 150 bytes written, so code that takes the
  // handle must get the data length from Length.
  EXPECT_EQ(g.GetHandle()->size, static_cast<uint32_t>(100 + 4096));
  EXPECT_EQ(g.Seek(0, 2), 150);
  EXPECT_EQ(g.Seek(-10, 1), 140);
  EXPECT_EQ(g.Read(out, 10), 10);
  EXPECT_EQ(out[9], data[149]);
  EXPECT_TRUE(g.Ok());

  MemHandle* h = NewMemHandle(4);
  std::memcpy(h->data, "abcd", 4);
  {
    // Passing false leaves the handle with the caller: h must outlive wrap and is still readable
    // after the scope ends.
    TTF_FILE_HANDLE wrap(h, false);
    EXPECT_EQ(wrap.Length(), 4);
    wrap.Seek(0, 2);
    wrap.Write("ef", 2);  // the caller's handle grows in place
  }
  EXPECT_EQ(std::string(reinterpret_cast<char*>(h->data), 6), "abcdef");
  // Passing true hands h over, and DisposeHandle then clears it, so h must not be used from here
  // on.
  TTF_FILE_HANDLE owner(h, true);
  owner.DisposeHandle();
  EXPECT_EQ(owner.GetHandle(), nullptr);
  EXPECT_EQ(owner.Write("x", 1), 0);
  EXPECT_EQ(TTF_FILE_HANDLE(nullptr, false).Error(), -1);
  // A size of zero is a valid start that grows on the first write, unlike the null handle above,
  // which is an error.
  TTF_FILE_HANDLE empty(0);
  EXPECT_EQ(empty.Write("xyz", 3), 3);
}

TEST(TtfFilePc, ReadsAndWritesThroughTheDescriptor) {
  lumitest::TempDir dir;
  std::string path = (dir / "f").string();
  // Without kCreate a missing file is not made, so the open fails and later writes return 0.
  TTF_FILE_PC missing(path, kBinary, 0x180);
  EXPECT_EQ(missing.Error(), -1);
  EXPECT_EQ(missing.Write("x", 1), 0);
  {
    TTF_FILE_PC f(path, kBinary | kTruncate | kCreate | kReadWrite, 0x180);
    ASSERT_TRUE(f.Ok());
    EXPECT_EQ(f.Write("hello", 5), 5);
    EXPECT_EQ(f.Length(), 5);
    // Here the offset is added to the end, 5 - 2 = 3, whereas the memory and handle classes
    // subtract it.
    EXPECT_EQ(f.Seek(-2, 2), 3);
    // The zeroed buffer supplies the terminator that the string comparison needs after a 2-byte
    // read.
    char buf[4] = {};
    EXPECT_EQ(f.Read(buf, 4), 2);
    EXPECT_STREQ(buf, "lo");
    EXPECT_EQ(f.Tell(), 5);
  }
  EXPECT_EQ(lumitest::ReadFileBytes(path), (Bytes{'h', 'e', 'l', 'l', 'o'}));
}

// Random writes, reads and seeks of every size against a byte vector.
TEST(TtfFileBuffered, AgreesWithAModelOverRandomOperations) {
  lumitest::TempDir dir;
  std::string path = (dir / "f").string();
  Bytes model = Pattern(150000, 2);
  lumitest::WriteFileBytes(path, model);
  // The fixed seed repeats the same sequence, so the step number printed by a failure is enough to
  // reach it again.
  std::mt19937 rng(3);
  {
    TTF_FILE_BUFFERED f(path, kBinary | kReadWrite);
    ASSERT_TRUE(f.Ok());
    int32_t pos = 0;
    for (int step = 0; step < 3000; ++step) {
      int op = static_cast<int>(rng() % 10);
      // About one size in eight may reach 139999 bytes, to cross the buffer; the others stay below
      // 700, to work inside it.
      int32_t n = rng() % 8 == 0 ? static_cast<int32_t>(rng() % 140000) : static_cast<int32_t>(rng() % 700);
      if (op < 4) {
        Bytes buf(static_cast<size_t>(n) + 1, 0xEE);
        int32_t got = f.Read(buf.data(), n);
        // pos never exceeds the model's size, because seeks are clamped and writes extend the
        // model, so this is never negative.
        int32_t expect = std::min<int32_t>(n, static_cast<int32_t>(model.size()) - pos);
        ASSERT_EQ(got, expect) << step;
        ASSERT_TRUE(std::equal(buf.begin(), buf.begin() + got, model.begin() + pos)) << step;
        pos += got;
      } else if (op < 7) {
        Bytes buf = Pattern(static_cast<size_t>(n), static_cast<uint32_t>(step));
        ASSERT_EQ(f.Write(buf.data(), n), n) << step;
        if (pos + n > static_cast<int32_t>(model.size())) model.resize(static_cast<size_t>(pos + n));
        std::copy(buf.begin(), buf.end(), model.begin() + pos);
        pos += n;
      } else {
        int origin = static_cast<int>(rng() % 3);
        auto off = static_cast<int32_t>(rng() % (model.size() + 2000)) - 1000;
        // Origin 2 subtracts the offset. The sum is kept in 64 bits so that targets before the
        // start or past the end reach the clamp unchanged.
        int64_t target = origin == 0 ? off : origin == 1 ? int64_t{pos} + off : int64_t(model.size()) - off;
        pos = static_cast<int32_t>(std::clamp<int64_t>(target, 0, static_cast<int64_t>(model.size())));
        ASSERT_EQ(f.Seek(off, origin), pos) << step;
      }
      ASSERT_EQ(f.Tell(), pos);
      ASSERT_EQ(f.Length(), static_cast<int32_t>(model.size()));
    }
  }
  EXPECT_EQ(lumitest::ReadFileBytes(path), model);
}

TEST(TtfFileBuffered, KeepsAMarginAtTheEndOfItsBuffer) {
  lumitest::TempDir dir;
  std::string path = (dir / "f").string();
  lumitest::WriteFileBytes(path, Bytes(100000, 'a'));
  TTF_FILE_BUFFERED f(path, kBinary);
  ASSERT_TRUE(f.Ok());
  // Change the disk under the buffer: a reload shows 'b', a position served from it 'a'.
  lumitest::WriteFileBytes(path, Bytes(100000, 'b'));
  uint8_t c = 0;
  f.Seek(65536 - 600, 0);
  f.Read(&c, 1);
  EXPECT_EQ(c, 'a');
  // Position 65236 is below 65536 yet forces a reload, while 64936 did not, so the margin is
  // between 300 and 600 bytes.
  f.Seek(65536 - 300, 0);
  f.Read(&c, 1);
  EXPECT_EQ(c, 'b');
}

TEST(TtfFileBuffered, WriteOnlyFileFlushesInsteadOfOverrunning) {
  lumitest::TempDir dir;
  std::string path = (dir / "w").string();
  Bytes expect;
  {
    TTF_FILE_BUFFERED f(path, kBinary | kTruncate | kCreate | kWriteOnly);
    ASSERT_TRUE(f.Ok());
    // 300 pieces of 1000 bytes come to 300000, several times 65536, so the buffer has to be
    // flushed repeatedly along the way.
    for (int i = 0; i < 300; ++i) {
      Bytes piece = Pattern(1000, static_cast<uint32_t>(i));
      ASSERT_EQ(f.Write(piece.data(), 1000), 1000);
      expect.insert(expect.end(), piece.begin(), piece.end());
    }
    uint8_t c;
    EXPECT_EQ(f.Read(&c, 1), 0);  // write-only
    EXPECT_EQ(f.Seek(10, 0), 10);
    f.Write("XY", 2);
    expect[10] = 'X';
    expect[11] = 'Y';
    // The two bytes written at position 10 replaced old ones, so the end is still 300000 and Z is
    // appended there.
    EXPECT_EQ(f.Seek(0, 2), 300000);
    f.Write("Z", 1);
    expect.push_back('Z');
  }
  EXPECT_EQ(lumitest::ReadFileBytes(path), expect);
}

TEST(TtfFileBuffered, FailedOpenAndClosedFile) {
  lumitest::TempDir dir;
  TTF_FILE_BUFFERED f((dir / "missing").string(), kBinary);
  EXPECT_EQ(f.Error(), 1);
  uint8_t c;
  EXPECT_EQ(f.Read(&c, 1), 0);
  EXPECT_EQ(f.Seek(5, 0), 0);
  EXPECT_EQ(f.Length(), 0);
  TTF_FILE_BUFFERED g((dir / "new").string(), kBinary | kTruncate | kCreate | kReadWrite);
  g.Write("abc", 3);
  // g is still alive when the disk is compared, so Close itself must have written the buffered
  // bytes.
  g.Close();
  EXPECT_EQ(g.Write("d", 1), 0);
  EXPECT_EQ(lumitest::ReadFileBytes(dir / "new"), (Bytes{'a', 'b', 'c'}));
}
