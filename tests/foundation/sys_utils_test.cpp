/*
 * Tests helpers for profile values, stored fonts and window placements, error texts, dates and the
 * error log. The fixture installs an in-memory profile and a fixed clock, which the helpers reach
 * through global settings, so whole log entries can be compared as text. The log takes its size
 * limit and path from the same profile; UseLog sets both and LogText reads the file back.
 */
#include "foundation/sys_utils.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>

#include "foundation/low_level.h"
#include "platform/core/clock.h"
#include "platform/core/profile_store.h"
#include "platform/core/string_table.h"
#include "platform/core/user_prompt.h"
#include "test_support.h"

namespace {

// A fresh in-memory profile installed for one test, and a fixed clock.
class SysUtils : public ::testing::Test {
protected:
  void SetUp() override {
    // SetAppProfile hands back the profile it replaces, which TearDown needs to restore the global
    // state.
    previous_ = plat::SetAppProfile(&profile_);
    plat::SetLocalNowForTest([] { return plat::LocalDateTime{2005, 1, 17, 12, 34, 56}; });
  }
  void TearDown() override {
    plat::SetAppProfile(previous_);
    plat::SetLocalNowForTest({});
  }
  std::string LogText() {
    auto b = lumitest::ReadFileBytes(dir_ / "err.log");
    return {b.begin(), b.end()};
  }
  void UseLog(int32_t kb) {
    profile_.WriteInt("Log", "ErrFileSize", kb);
    profile_.WriteString("Log", "ErrLogPath", (dir_ / "err.log").string());
  }

  plat::ProfileStore profile_;
  plat::Profile* previous_ = nullptr;
  lumitest::TempDir dir_;
};

}  // namespace

TEST_F(SysUtils, ProfileFunctionsDoNothingWithoutAProfile) {
  plat::SetAppProfile(nullptr);
  // Without a profile the answer is 0 or an empty text, not the caller's default; the default
  // counts only once a profile is installed.
  EXPECT_EQ(GetProfileIntValue("S", "v", 5), 0);
  EXPECT_EQ(GetProfileStringValue("S", "v", "d"), "");
  EXPECT_FALSE(WriteProfileIntValue("S", "v", 1));
  std::vector<int32_t> values{1, 2};
  EXPECT_EQ(LoadLongArray("x", values), 0);
  plat::SetAppProfile(&profile_);
  EXPECT_EQ(GetProfileIntValue("S", "v", 5), 5);
  EXPECT_EQ(GetProfileStringValue("S", "v", "d"), "d");
  EXPECT_TRUE(WriteProfileIntValue("S", "v", -3));
  // The section was written as S and is found as s, so its case does not matter.
  EXPECT_EQ(GetProfileIntValue("s", "v", 5), -3);
  EXPECT_TRUE(WriteProfileValue("TmpFiles", "/t/x", "/t/x"));
  EXPECT_TRUE(DeleteProfileValue("tmpfiles", "/t/x"));
  EXPECT_FALSE(DeleteProfileValue("tmpfiles", "/t/x"));
}

TEST_F(SysUtils, LongArraysFontsAndPlacements) {
  std::vector<int32_t> values{1, -2, 0x7fffffff};
  EXPECT_TRUE(SaveLongArray("Cols", values));
  // Byte 4 begins the second number, and -2 is stored as fe ff ff ff.
  EXPECT_EQ(profile_.GetBinary("TempLongArrays", "Cols")->at(4), 0xfe);  // little-endian
  std::vector<int32_t> back{9};
  EXPECT_EQ(LoadLongArray("Cols", back), 1);
  EXPECT_EQ(back, values);
  const uint8_t odd[] = {1, 2, 3, 4, 5};
  profile_.WriteBinary("TempLongArrays", "Odd", odd, sizeof odd);
  // Five bytes are not a whole number of 32-bit values. The call still answers 1 but empties the
  // vector, so old contents are not mistaken for loaded ones.
  EXPECT_EQ(LoadLongArray("Odd", back), 1);
  EXPECT_TRUE(back.empty());

  plat::FontRecord f;
  EXPECT_EQ(LoadFont("Missing", f, false), 1);
  EXPECT_EQ(f, plat::SystemFontRecord());
  plat::FontRecord mine;
  mine.height = -20;
  mine.SetFaceName("DejaVu Sans");
  SaveFont("View", mine);
  EXPECT_EQ(LoadFont("View", f, true), 1);
  EXPECT_EQ(f.FaceName(), "DejaVu Sans");
  EXPECT_EQ(f.pitchAndFamily, 0x30);
  // A record of the wrong size counts as missing and gives the system font.
  profile_.WriteBinary("Fonts", "Short", odd, sizeof odd);
  LoadFont("Short", f, false);
  EXPECT_EQ(f, plat::SystemFontRecord());

  plat::PlacementRecord p;
  p.minPosition = {5, 6};
  p.normalPosition = {1, 2, 3, 4};
  WriteWindowPlacement("Frame", p);
  auto q = ReadWindowPlacement("Frame");
  ASSERT_TRUE(q);
  EXPECT_EQ(q->minPosition.x, 0);
  EXPECT_EQ(q->minPosition.y, 6);
  EXPECT_EQ(q->normalPosition, p.normalPosition);
  profile_.WriteBinary("WindowPos", "Bad", odd, sizeof odd);
  EXPECT_FALSE(ReadWindowPlacement("Bad"));
  EXPECT_FALSE(ReadWindowPlacement("None"));
}

TEST_F(SysUtils, ErrorTextAndDateFormat) {
  std::string s;
  GetErrorText(s, ENOENT);
  EXPECT_EQ(s.rfind("Error: 2 (0x2) ", 0), 0u);
  EXPECT_GT(s.size(), 15u);
  // A code of 0 means the current errno, so errno must be set just before the call; if it is 0
  // too, the text is empty.
  errno = 0;
  GetErrorText(s, 0);
  EXPECT_EQ(s, "");
  errno = EACCES;
  GetErrorText(s, 0);
  EXPECT_EQ(s.rfind("Error: 13 (0xd) ", 0), 0u);

  // The 24-character form is accepted, while the 14 digits alone give an empty text.
  FormatDateTime("20050117123456" + std::string(10, '0'), s);
  EXPECT_EQ(s, "17.01.2005  12:34:56");
  FormatDateTime("20050117123456", s);
  EXPECT_EQ(s, "");
}

TEST_F(SysUtils, ErrorLogFormatLimitAndRestart) {
  WriteErrorLog("off by default");
  UseLog(0);
  WriteErrorLog("still off");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "err.log"));

  UseLog(1);
  WriteErrorLog("first");
  WriteErrorLog("second");
  EXPECT_EQ(LogText(), "\r\n17.01.05 12:34:56  first\r\n17.01.05 12:34:56  second");
  // An entry is a line break, 17 characters of time, two spaces and the text. The three entries
  // take 26, 27 and 1021 bytes, 1074 in all and over 1024, so the next write starts the file
  // afresh.
  WriteErrorLog(std::string(1000, 'x'));  // now past 1 KB
  WriteErrorLog("fresh");
  EXPECT_EQ(LogText(), "\r\n17.01.05 12:34:56  fresh");

  const plat::StringResource table[] = {{100, "from the table"}};
  plat::SetStringTable(table);
  LogResourceString(100);
  // A missing string is logged as a message with its number, so the failure itself leaves a trace.
  LogResourceString(101);
  plat::SetStringTable({});
  EXPECT_EQ(LogText(),
            "\r\n17.01.05 12:34:56  fresh\r\n17.01.05 12:34:56  from the table"
            "\r\n17.01.05 12:34:56  Can't load string from resource: 101");
}

TEST_F(SysUtils, RelativeLogPathLivesInTheStateFolder) {
  // The variable belongs to the whole process, so its value is kept and put back for later tests.
  std::string old = std::getenv("XDG_STATE_HOME") ? std::getenv("XDG_STATE_HOME") : "";
  ::setenv("XDG_STATE_HOME", dir_.path().c_str(), 1);
  profile_.WriteInt("Log", "ErrFileSize", 102401);  // clamped, still on
  WriteErrorLog("x");
  EXPECT_TRUE(std::filesystem::exists(dir_ / "lumitrac/DUZAR.log"));
  if (old.empty()) ::unsetenv("XDG_STATE_HOME");
  else ::setenv("XDG_STATE_HOME", old.c_str(), 1);
}

TEST_F(SysUtils, ShowErrorMessageLogsAndAsks) {
  UseLog(10);
  plat::ScriptedPrompter prompts;
  // The answer is prepared before the call, because ShowErrorMessage asks its question before it
  // returns.
  prompts.Answer(plat::IDOK);
  ShowErrorMessage(ENOSPC);
  ASSERT_EQ(prompts.Asked().size(), 1u);
  EXPECT_EQ(prompts.Asked()[0].caption, "Error message");
  EXPECT_EQ(prompts.Asked()[0].style, plat::MB_ICONSTOP);
  EXPECT_EQ(prompts.Asked()[0].text.rfind("Error: 28 (0x1c) ", 0), 0u);
  EXPECT_NE(LogText().find("Error: 28 (0x1c) "), std::string::npos);
}
