/*
 * Exercises the file layer against the real file system: opening, reading, seeking, path
 * comparison, folders and atomic replacement. Tests that need files work in a TempDir of their
 * own, prepare them with WriteFileBytes and look at the outcome with ReadFileBytes or stat, apart
 * from the code under test. Failures show up in three ways: Open returns false and fills a
 * FileError, the other File methods throw one, and the runtime functions return a negative
 * descriptor.
 */
#include "platform/core/file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "test_support.h"

using namespace plat;
using lumitest::ReadFileBytes;
using lumitest::TempDir;
using lumitest::WriteFileBytes;

namespace {

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

}  // namespace

TEST(PlatFile, OpenModesCreateTruncateAndReportCauses) {
  TempDir dir;
  std::string path = (dir / "f.bin").string();
  File f;
  FileError err;
  EXPECT_FALSE(f.Open(path, FileMode::modeRead, &err));
  EXPECT_EQ(err.cause(), FileCause::fileNotFound);
  EXPECT_EQ(err.fileName(), path);
  EXPECT_FALSE(f.Open((dir / "no/such/f").string(), FileMode::modeCreate | FileMode::modeWrite, &err));
  EXPECT_EQ(err.cause(), FileCause::fileNotFound);
  EXPECT_FALSE(f.Open(dir.path().string(), FileMode::modeRead, &err));  // a folder is no file
  EXPECT_EQ(err.cause(), FileCause::accessDenied);

  WriteFileBytes(path, Bytes("0123456789"));
  // modeNoTruncate keeps the ten bytes that modeCreate by itself would cut off.
  ASSERT_TRUE(f.Open(path, FileMode::modeCreate | FileMode::modeNoTruncate | FileMode::modeReadWrite));
  EXPECT_EQ(f.GetLength(), 10);
  // f is still open from the call before, so Open has to accept an object that already holds a
  // file.
  ASSERT_TRUE(f.Open(path, FileMode::modeCreate | FileMode::modeWrite | FileMode::shareDenyWrite));
  EXPECT_EQ(f.GetLength(), 0);  // create truncates; share flags have no effect
  f.Write("abcdef", 6);
  char c;
  EXPECT_THROW(f.Read(&c, 1), FileError);  // write-only
  f.Close();
  EXPECT_FALSE(f.IsOpen());
  EXPECT_EQ(ReadFileBytes(path), Bytes("abcdef"));
}

TEST(PlatFile, ReadSeekAndLength) {
  TempDir dir;
  std::string path = (dir / "f.bin").string();
  WriteFileBytes(path, Bytes("0123456789"));
  File f;
  ASSERT_TRUE(f.Open(path, FileMode::modeReadWrite));
  char buf[8];
  // Seek returns the new position counted from the start: 10 - 4 = 6.
  EXPECT_EQ(f.Seek(-4, File::end), 6);
  EXPECT_EQ(f.Read(buf, 8), 4u);  // short at the end, no error
  EXPECT_EQ(std::string(buf, 4), "6789");
  EXPECT_THROW(f.Seek(-1, File::begin), FileError);
  EXPECT_EQ(f.Seek(20, File::begin), 20);  // past the end is allowed
  // One byte written at 20 makes the length 21 and leaves the position at 21. SetLength(3) then
  // shortens the file without moving the position.
  f.Write("x", 1);
  EXPECT_EQ(f.GetLength(), 21);
  f.SetLength(3);
  EXPECT_EQ(f.GetLength(), 3);
  EXPECT_EQ(f.GetPosition(), 21);
  File closed;
  EXPECT_THROW(closed.GetLength(), FileError);
}

TEST(PlatFile, ReadOnlyFileRefusesWriting) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  TempDir dir;
  std::string path = (dir / "ro.bin").string();
  WriteFileBytes(path, Bytes("x"));
  ::chmod(path.c_str(), 0444);
  File f;
  FileError err;
  EXPECT_TRUE(f.Open(path, FileMode::modeRead | FileMode::shareDenyWrite));
  EXPECT_FALSE(f.Open(path, FileMode::modeReadWrite, &err));
  EXPECT_EQ(err.cause(), FileCause::accessDenied);
}

TEST(PlatFile, CausesFromErrno) {
  struct Case { int err; FileCause cause; };
  // EXDEV has no cause of its own and falls to genericException.
  const Case cases[] = {{ENOENT, FileCause::fileNotFound}, {EACCES, FileCause::accessDenied},
                        {EROFS, FileCause::accessDenied},  {ENOSPC, FileCause::diskFull},
                        {EMFILE, FileCause::tooManyOpenFiles}, {ENOTDIR, FileCause::badPath},
                        {EIO, FileCause::hardIO},          {EXDEV, FileCause::genericException}};
  for (const auto& c : cases) EXPECT_EQ(CauseFromErrno(c.err), c.cause) << c.err;
}

TEST(PlatFile, RuntimeOpenFlagsMapToTheSystem) {
  TempDir dir;
  std::string path = (dir / "rt.bin").string();
  // Without a write flag the file is opened for reading, and without kCreate a missing one is not
  // made.
  EXPECT_LT(OpenRuntimeFile(path, RtOpen::kBinary), 0);  // read of a missing file
  int fd = OpenRuntimeFile(path, RtOpen::kBinary | RtOpen::kTruncate | RtOpen::kCreate | RtOpen::kReadWrite);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(WriteAt(fd, "hello", 5, 0), 5u);
  // Zero filled because ReadAt adds no terminator: from offset 1 of "hello" four bytes arrive, and
  // EXPECT_STREQ needs the zero after them.
  char buf[8] = {};
  EXPECT_EQ(ReadAt(fd, buf, 8, 1), 4u);
  EXPECT_STREQ(buf, "ello");
  ::close(fd);
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The bits for group and others depend on the umask of the process, so just the owner's are
  // compared.
  EXPECT_EQ(st.st_mode & 0600, 0600u);
  // The file exists by now, which kExclusive does not accept.
  EXPECT_LT(OpenRuntimeFile(path, RtOpen::kCreate | RtOpen::kExclusive | RtOpen::kWriteOnly), 0);
  // The system itself lets a folder be opened for reading, so the refusal has to come from
  // OpenRuntimeFile.
  EXPECT_LT(OpenRuntimeFile(dir.path().string(), RtOpen::kReadOnly), 0);
}

TEST(PlatFile, SameFileByIdentityElseByNormalisedText) {
  TempDir dir;
  std::string a = (dir / "Doc.png").string(), b = (dir / "doc.png").string();
  WriteFileBytes(a, Bytes("A"));
  WriteFileBytes(b, Bytes("B"));
  ASSERT_EQ(::link(a.c_str(), (dir / "hard.png").c_str()), 0);
  EXPECT_FALSE(SameFile(a, b));  // letter case tells files apart here
  // There is no folder "sub", so the system cannot resolve this path; the match comes from
  // dropping "sub/.." in the text.
  EXPECT_TRUE(SameFile(a, (dir / "sub/../Doc.png").string()));
  // Another name for the same file: here identity decides, not text.
  EXPECT_TRUE(SameFile(a, (dir / "hard.png").string()));
  EXPECT_TRUE(SameFile("x/./y//z/../w", "x/y/w"));
  EXPECT_FALSE(SameFile("x/y", "X/y"));
  EXPECT_FALSE(SameFile("x/y", "/x/y"));
  EXPECT_EQ(NormalizePathLexically("/a/b/"), "/a/b");
  EXPECT_EQ(NormalizePathLexically("/"), "/");
}

TEST(PlatFile, AtomicReplacementLeavesOldFileWhenStoppedBeforeRename) {
  TempDir dir;
  std::string path = (dir / "settings.conf").string();
  WriteFileBytes(path, Bytes("old"));
  for (AtomicStage stage : {AtomicStage::written, AtomicStage::synced}) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {  // the child dies at the stage, as a crash would
      // Set after the fork, so the hook exists in the child alone and the parent's own replacement
      // below runs to its end.
      SetAtomicStageHookForTest([stage](AtomicStage s) {
        // _exit runs no destructors or exit handlers, so the dying child leaves the parent's
        // TempDir alone.
        if (s == stage) ::_exit(3);
      });
      ReplaceFileAtomically(path, "new contents");
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    // 3 proves that the stage was reached; a hook that was not called would end in 0.
    EXPECT_EQ(WEXITSTATUS(status), 3);
    EXPECT_EQ(ReadFileBytes(path), Bytes("old"));
  }
  ReplaceFileAtomically(path, "new contents", 0600);
  EXPECT_EQ(ReadFileBytes(path), Bytes("new contents"));
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_THROW(ReplaceFileAtomically((dir / "missing/x").string(), "x"), FileError);
}

TEST(PlatFile, AtomicReplacementGivesTheModeOfAPlainWrite) {
  TempDir dir;
  // 07777 stands for a failed stat and equals none of the modes expected below.
  const auto modeOf = [](const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 07777u;
  };
  // The umask belongs to the whole process, so the old one is kept and put back at the end.
  const mode_t kept = ::umask(022);
  for (mode_t mask : {mode_t{022}, mode_t{077}, mode_t{002}}) {
    ::umask(mask);
    // A new name for each mask, since an existing file would pass on its own mode.
    const std::string fresh = (dir / ("new" + std::to_string(mask))).string();
    ReplaceFileAtomically(fresh, "x");
    // For example 0666 with mask 022 gives 0644, and with 077 gives 0600.
    EXPECT_EQ(modeOf(fresh), 0666u & ~mask) << std::oct << mask;
  }
  ::umask(022);
  // A file replaced keeps its mode, through a link too; a mode given is taken as it is.
  const std::string old = (dir / "old").string(), link = (dir / "link").string();
  WriteFileBytes(old, Bytes("old"));
  ASSERT_EQ(::chmod(old.c_str(), 0640), 0);
  ASSERT_EQ(::symlink("old", link.c_str()), 0);
  ReplaceFileAtomically(old, "new");
  EXPECT_EQ(modeOf(old), 0640u);
  // The new contents turn up in old, so the link was followed and not replaced by a file.
  ReplaceFileAtomically(link, "newer");
  EXPECT_EQ(modeOf(old), 0640u);
  EXPECT_EQ(ReadFileBytes(old), Bytes("newer"));
  ReplaceFileAtomically(old, "private", 0600);
  EXPECT_EQ(modeOf(old), 0600u);
  ::umask(kept);
}

TEST(PlatFile, MakeFoldersAndPathTests) {
  TempDir dir;
  std::string deep = (dir / "a/b/c").string();
  EXPECT_TRUE(MakeFolders(deep, 0700));
  EXPECT_TRUE(IsDirectory(deep));
  EXPECT_FALSE(IsRegularFile(deep));
  WriteFileBytes(dir / "f", Bytes("x"));
  // f is a regular file, so no folder can be made beneath it.
  EXPECT_FALSE(MakeFolders((dir / "f/sub").string()));
  EXPECT_TRUE(IsRegularFile((dir / "f").string()));
  EXPECT_TRUE(PathExists((dir / "f").string()));
  // The star is taken as a plain name, not as a pattern that would match f.
  EXPECT_FALSE(PathExists((dir / "*").string()));
  EXPECT_FALSE(PathExists(""));
}
