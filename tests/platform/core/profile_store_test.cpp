/*
 * These tests check the settings store in memory, as text and on disk. Fill and ExpectFilled form
 * a pair: one writes a set of awkward values, the other expects them back, either from the same
 * store or from a second one that read the saved file. The file tests work in a scratch folder and
 * open a new store for each simulated program start, because opening is what loads the file and
 * clears leftovers of interrupted saves. Damaged text, a crash in mid-save, a blocked folder and a
 * linked file each have their own test.
 */
#include "platform/core/profile_store.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>

#include <filesystem>
#include <unistd.h>

#include "platform/core/file.h"
#include "test_support.h"

using namespace plat;
using lumitest::TempDir;

namespace {

void Fill(Profile& p) {
  p.WriteInt("Log", "ErrFileSize", 12);
  p.WriteInt("Log", "Min", INT32_MIN);
  p.WriteString("Log", "ErrLogPath", "DUZAR.log");
  // The names contain characters that the file format itself uses ([ ] = ;), and the value needs
  // escaping for line breaks, a tab, a backslash and a control byte. Any of them written raw could
  // split or end the line on reload.
  p.WriteString("Odd [names]", "a=b;c", "line1\nline2\t\\x=\"q\" \x01 caf\xc3\xa9");
  p.WriteString("Empty", "", "");
  const uint8_t blob[] = {0, 1, 0x7f, 0x80, 0xff, 0};
  // The zero bytes at the start and the end show that the length is kept and nothing stops at a
  // terminator.
  p.WriteBinary("WindowPos", "Main", blob, sizeof blob);
  // A null pointer is allowed with size 0 and stores an empty value, which ExpectFilled tells
  // apart from a missing one.
  p.WriteBinary("WindowPos", "None", nullptr, 0);
}

// Looks sections up in other spellings than Fill used, while value names are repeated exactly, as
// their case counts.
void ExpectFilled(const Profile& p) {
  EXPECT_EQ(p.GetInt("log", "ErrFileSize"), 12);
  EXPECT_EQ(p.GetInt("LOG", "Min"), INT32_MIN);
  EXPECT_EQ(p.GetString("Log", "ErrLogPath"), "DUZAR.log");
  EXPECT_EQ(p.GetString("odd [NAMES]", "a=b;c"), "line1\nline2\t\\x=\"q\" \x01 caf\xc3\xa9");
  EXPECT_EQ(p.GetString("Empty", ""), "");
  EXPECT_EQ(p.GetBinary("windowpos", "Main"), (ProfileBinary{0, 1, 0x7f, 0x80, 0xff, 0}));
  EXPECT_EQ(p.GetBinary("windowpos", "None"), ProfileBinary{});
}

}  // namespace

TEST(ProfileStore, TypedValuesWithCaseInsensitiveSections) {
  ProfileStore p;
  Fill(p);
  ExpectFilled(p);
  EXPECT_FALSE(p.GetString("Log", "ErrFileSize"));  // typed: an integer is no string
  EXPECT_FALSE(p.GetInt("Log", "errfilesize"));      // value names keep their case
  EXPECT_FALSE(p.GetInt("Nope", "x"));
  p.WriteInt("LOG", "ErrFileSize", 7);  // the same section under another spelling
  EXPECT_EQ(p.GetInt("Log", "ErrFileSize"), 7);
  // Sections come back sorted and under their first spelling: writing to "LOG" above did not
  // rename "Log".
  EXPECT_EQ(p.Sections(), (std::vector<std::string>{"Empty", "Log", "Odd [names]", "WindowPos"}));
  EXPECT_EQ(p.Entries("log"), (std::vector<std::string>{"ErrFileSize", "ErrLogPath", "Min"}));
  EXPECT_TRUE(p.DeleteValue("log", "Min"));
  EXPECT_FALSE(p.DeleteValue("log", "Min"));
  EXPECT_TRUE(p.DeleteSection("EMPTY"));
  EXPECT_EQ(p.Sections().size(), 3u);
}

TEST(ProfileStore, SurvivesSaveAndReload) {
  TempDir dir;
  // Neither cfg nor Korvane exists yet, so Save has to create the folders on the way.
  std::string path = (dir / "cfg/Korvane/Lumitrac5.conf").string();
  {
    ProfileStore p(path);  // no file yet
    EXPECT_FALSE(p.IsDirty());
    Fill(p);
    EXPECT_TRUE(p.IsDirty());
    p.Save();
    EXPECT_FALSE(p.IsDirty());
  }
  ProfileStore q(path);
  ExpectFilled(q);
  EXPECT_EQ(q.SkippedLines(), 0);
  EXPECT_EQ(q.Entries("WindowPos").size(), 2u);
  q.WriteInt("Log", "ErrFileSize", 12);  // unchanged value: nothing to save
  EXPECT_FALSE(q.IsDirty());
}

TEST(ProfileStore, DamagedLinesAreSkippedAndTheRestKept) {
  ProfileStore p;
  // Ten lines fail: orphan has no section yet, b has a stray letter, c overflows 32 bits, d has an
  // unknown escape, e has half a byte, f has an unknown type, one lacks its equals sign, the
  // header [broken is not closed, lost follows that header, and h ends inside an escape. lost must
  // not fall into Good, the last valid section.
  p.Parse(
      "orphan=i:1\n"
      "[Good]\r\n"
      "a=i:42\n"
      "b=i:4x\n"
      "c=i:99999999999\n"
      "d=s:bad\\q escape\n"
      "e=b:0\n"
      "f=z:1\n"
      "no equals sign\n"
      "g=i:4294967295\n"
      "[broken\n"
      "lost=i:1\n"
      "[good]\n"
      "h=s:trailing\\x4\n"
      "i=b:00ff\n");
  EXPECT_EQ(p.GetInt("Good", "a"), 42);
  EXPECT_EQ(p.GetInt("Good", "g"), -1);  // an unsigned 32-bit value keeps its bits
  EXPECT_EQ(p.GetBinary("Good", "i"), (ProfileBinary{0, 0xff}));
  EXPECT_EQ(p.Entries("good"), (std::vector<std::string>{"a", "g", "i"}));
  EXPECT_EQ(p.SkippedLines(), 10);
}

TEST(ProfileStore, CrashBetweenWriteAndRenameKeepsTheOldFile) {
  TempDir dir;
  std::string path = (dir / "p.conf").string();
  {
    ProfileStore p(path);
    p.WriteInt("S", "v", 1);
    p.Save();
  }
  // The crash has to end a whole process, so a child does the second save. The hook is set after
  // the fork and thus stays out of the test process.
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    SetAtomicStageHookForTest([](AtomicStage s) {
      // _exit runs no destructors or exit handlers, so the temporary file is left behind as in a
      // real crash.
      if (s == AtomicStage::synced) ::_exit(3);
    });
    ProfileStore p(path);
    p.WriteInt("S", "v", 2);
    p.Save();
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  // Exit code 3 proves that the child died in the hook; 0 would mean that the save went through.
  ASSERT_EQ(WEXITSTATUS(status), 3);
  ProfileStore after(path);
  EXPECT_EQ(after.GetInt("s", "v"), 1);
  EXPECT_EQ(after.SkippedLines(), 0);
  // The temporary file the crash left is gone once the settings are read again.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(ProfileStore, FailedSaveIsReportedAndStaysDirty) {
  TempDir dir;
  // The store is opened while its folder is merely missing, which is no error. The file written
  // next then makes it impossible to create that folder.
  ProfileStore p((dir / "file/p.conf").string());
  lumitest::WriteFileBytes(dir / "file", {'x'});  // its folder's place is taken
  p.WriteString("S", "v", "x");
  EXPECT_THROW(p.Save(), FileError);
  // The store stays dirty, so the change is still known to be unsaved and a later Save can try
  // again.
  EXPECT_TRUE(p.IsDirty());
  EXPECT_THROW(ProfileStore(dir.path().string()), FileError);  // a folder cannot be read
}

TEST(ProfileStore, AppProfileAccessorSwaps) {
  ProfileStore p;
  Profile* old = SetAppProfile(&p);
  EXPECT_EQ(AppProfile(), &p);
  // Puts the former profile back before p goes out of scope; otherwise the global accessor would
  // point to a dead object.
  EXPECT_EQ(SetAppProfile(old), &p);
}

TEST(ProfileStore, HandEditsAndCommentsStayInTheirSections) {
  const std::string text =
      "; my settings\n"
      "[General]\n"
      "; keep the grid\n"
      "ShowGrid=i:1\n"
      "Grid = 5\r\r\n"  // edited on another system
      "[Broken\n"
      "x=i:1\n";
  ProfileStore p;
  p.Parse(text);
  // The three are "Grid = 5", which has no type mark, the unclosed header and the line after it.
  // Comments do not count as skipped.
  EXPECT_EQ(p.SkippedLines(), 3);
  p.WriteInt("general", "UndoLevels", 10);
  p.WriteInt("Other", "v", 2);
  const std::string saved = p.Serialize();
  ProfileStore again;
  again.Parse(saved);
  EXPECT_EQ(again.Serialize(), saved);  // stable
  EXPECT_EQ(again.GetInt("General", "UndoLevels"), 10);
  // Each kept line comes back once, the section's under its header.
  const size_t general = saved.find("[General]"), other = saved.find("[Other]");
  ASSERT_NE(general, std::string::npos);
  ASSERT_NE(other, std::string::npos);
  for (const char* line : {"; keep the grid\n", "Grid = 5\n"}) {
    const size_t at = saved.find(line);
    EXPECT_GT(at, general) << line;
    // A line that was not found gives npos, which passes the check above but fails this one.
    EXPECT_LT(at, other) << line;
    EXPECT_EQ(saved.find(line, at + 1), std::string::npos) << line;
  }
  EXPECT_LT(saved.find("; my settings\n"), general);
  EXPECT_GT(saved.find("[Broken\nx=i:1\n"), other);  // a broken header keeps its lines, after all
  again.DeleteSection("general");
  EXPECT_EQ(again.Serialize().find("Grid = 5"), std::string::npos);  // they go with their section
}

// Replacing the file by a rename onto the link's own path would turn the link into a plain file
// and leave the target stale. The first save has to create the target, the second to replace it,
// and the link must outlast both.
TEST(ProfileStore, ALinkedSettingsFileIsWrittenThroughItsLink) {
  TempDir dir;
  std::filesystem::create_directories(dir / "dotfiles");
  const std::string target = (dir / "dotfiles" / "lumitrac.conf").string();
  const std::string link = (dir / "p.conf").string();
  std::filesystem::create_symlink("dotfiles/lumitrac.conf", link);  // relative, and dangling at first
  {
    ProfileStore p(link);
    p.WriteInt("S", "v", 1);
    p.Save();
  }
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(ProfileStore(target).GetInt("S", "v"), 1);
  {
    ProfileStore p(link);
    p.WriteInt("S", "v", 2);
    p.Save();
  }
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(ProfileStore(target).GetInt("S", "v"), 2);
}

TEST(ProfileStore, TemporariesOfAnInterruptedSaveGoAtTheNextStart) {
  TempDir dir;
  const std::string path = (dir / "p.conf").string();
  // A temporary is named by a dot, the file name, another dot and six characters. "keep" has four,
  // and "Folder" has six but is a folder, so both must stay.
  lumitest::WriteFileBytes(dir / ".p.conf.Ab12Cd", {'h', 'a', 'l', 'f'});
  lumitest::WriteFileBytes(dir / ".p.conf.keep", {'k'});    // not a temporary's name
  lumitest::WriteFileBytes(dir / ".q.conf.Ab12Cd", {'k'});  // another file's
  std::filesystem::create_directories(dir / ".p.conf.Folder");
  // One that a running program is writing (it holds it locked) is no leftover.
  lumitest::WriteFileBytes(dir / ".p.conf.Ef34Gh", {'b', 'u', 's', 'y'});
  const int busy = ::open((dir / ".p.conf.Ef34Gh").c_str(), O_RDONLY);
  ASSERT_GE(busy, 0);
  // flock belongs to the open file, not to the process, so the store's own attempt to lock this
  // file fails even though both are in one process.
  ASSERT_EQ(::flock(busy, LOCK_EX), 0);
  ProfileStore p(path);
  EXPECT_TRUE(std::filesystem::exists(dir / ".p.conf.Ef34Gh"));
  ::close(busy);
  ProfileStore next(path);  // the next start
  EXPECT_FALSE(std::filesystem::exists(dir / ".p.conf.Ef34Gh"));
  EXPECT_FALSE(std::filesystem::exists(dir / ".p.conf.Ab12Cd"));
  EXPECT_TRUE(std::filesystem::exists(dir / ".p.conf.keep"));
  EXPECT_TRUE(std::filesystem::exists(dir / ".q.conf.Ab12Cd"));
  EXPECT_TRUE(std::filesystem::exists(dir / ".p.conf.Folder"));
}
