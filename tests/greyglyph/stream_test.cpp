/*
 * Exercises the file stream on real files and special files in temporary directories, then the
 * error type on its own. Failures are observed as thrown gg::error objects, whose numeric codes
 * the tests compare. Message texts come from a process-wide registry, so the test that registers a
 * table also resets it.
 */
#include "greyglyph/gg_error.h"
#include "greyglyph/gg_stream.h"

#include "platform/test/support/test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

// Returns 0 when the open succeeds. A failure must carry no line, column or message, which holds
// only while no registered table covers its code.
int32_t OpenCode(const std::string& path) {
  gg::FileStream s;
  try {
    s.Open(path);
  } catch (const gg::error& e) {
    EXPECT_EQ(e.Line(), -1);
    EXPECT_EQ(e.Column(), -1);
    EXPECT_EQ(e.Message(), nullptr);
    return e.Code();
  }
  return 0;
}

TEST(GgFileStream, ReadsWholeAndThrowsOnShortReads) {
  lumitest::TempDir dir;
  const fs::path p = dir / "six";
  lumitest::WriteFileBytes(p, {1, 2, 3, 4, 5, 6});
  gg::FileStream s;
  s.Open(p.string());
  EXPECT_EQ(s.Available(), 6);
  uint8_t buffer[16] = {};
  EXPECT_EQ(s.Read(buffer, 2), 2);
  EXPECT_EQ(buffer[1], 2);
  EXPECT_FALSE(s.AtEnd());
  try {
    s.Read(buffer, 10);
    ADD_FAILURE() << "short read passed";
  } catch (const gg::error& e) {
    EXPECT_EQ(e.Code(), 258);
  }
  // The failed read still advances the position by the full request: 2 + 10 = 12, so 6 - 12 leaves
  // -6 available.
  EXPECT_EQ(s.Position(), 12);
  EXPECT_TRUE(s.AtEnd());
  EXPECT_EQ(s.Available(), -6);
  // Opened for reading: writing goes nowhere and says so.
  EXPECT_THROW(s.Write(buffer, 1), gg::error);
  s.Close();
  EXPECT_THROW(s.Read(buffer, 1), gg::error);
}

TEST(GgFileStream, OpensRegularFilesOnly) {
  lumitest::TempDir dir;
  const fs::path fifo = dir / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(OpenCode((dir / "missing").string()), 261);
  EXPECT_EQ(OpenCode(fifo.string()), 261);  // would measure -1 bytes
  EXPECT_EQ(OpenCode("/dev/zero"), 261);    // would measure 0 bytes and read forever
  EXPECT_EQ(OpenCode(dir.path().string()), 261);
}

TEST(GgFileStream, KeepsLengthsBeyondTwoGigabytesIn64Bits) {
  lumitest::TempDir dir;
  const fs::path p = dir / "sparse";
  lumitest::WriteFileBytes(p, {});
  // Truncating upwards sets the length without writing the data. Cut to 32 bits, this length would
  // read as 5.
  ASSERT_EQ(truncate(p.c_str(), (int64_t{1} << 32) + 5), 0);
  gg::FileStream s;
  s.Open(p.string());
  EXPECT_EQ(s.Available(), (int64_t{1} << 32) + 5);
  uint8_t b[4];
  s.Read(b, 4);
  EXPECT_EQ(s.Available(), (int64_t{1} << 32) + 1);
}

TEST(GgError, TakesItsTextFromTheRegistry) {
  EXPECT_EQ(gg::error(261).Message(), nullptr);
  EXPECT_NE(std::string(gg::error(258, 3, 4).what()).find("258 at line 3, column 4"), std::string::npos);
  // The entry with a null text ends the list. 4114 lies within the table's range of 4112 to 4120
  // but has no entry, so its message stays null.
  static const gg::MessageEntry entries[] = {{4112, "first"}, {4113, "second"}, {0, nullptr}};
  static const gg::MessageTable table = {4112, 4120, entries};
  ASSERT_TRUE(gg::Messages().Register(&table));
  EXPECT_STREQ(gg::error(4113).Message(), "second");
  EXPECT_EQ(gg::error(4114).Message(), nullptr);
  EXPECT_EQ(gg::error(-2).Message(), nullptr);
  gg::Messages().Reset();
  EXPECT_EQ(gg::error(4113).Message(), nullptr);
  // A gg::error is caught as the system's coded error.
  try {
    throw gg::error(-2);
  } catch (const CodedError& e) {
    EXPECT_EQ(e.Code(), -2);
  }
}

}  // namespace
