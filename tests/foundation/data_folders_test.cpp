/*
 * Tests the lookup of the program's folders, the walk through a directory tree, the listing of one
 * folder and the global list of name ranges. The file tests build small trees in a temporary
 * folder and compare names relative to its root. The folder defaults and the name ranges are
 * shared state, so their tests clear or reset it first, and the profile test puts the earlier
 * profile back at the end.
 */
#include "foundation/data_folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "foundation/name_range.h"
#include "platform/core/paths.h"
#include "platform/core/profile_store.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

// Collects each file the walker gives, cutting off the root and the slash after it. One more call
// after the end must fail again and leave the path empty.
std::vector<std::string> Walk(const std::string& pattern, const std::string& root) {
  CDirectoryWalker w(pattern);
  std::vector<std::string> out;
  std::string path;
  while (w.NextFile(path)) out.push_back(path.substr(root.size() + 1));
  EXPECT_FALSE(w.NextFile(path));  // and it stays ended
  EXPECT_TRUE(path.empty());
  return out;
}

using V = std::vector<std::string>;

}  // namespace

TEST(DataFolders, AppFolderPath) {
  std::string folder = plat::ProgramFolder() + "/";
  std::string out;
  GetAppFolderPath(nullptr, out);
  EXPECT_EQ(out, folder);
  GetAppFolderPath("Data", out);
  EXPECT_EQ(out, folder + "Data/");

  // The path needs size + 1 chars with its terminator. One char short, the buffer is left wholly
  // untouched rather than filled with a cut path.
  std::vector<char> exact(out.size(), 'x');  // no room for the terminator
  GetAppFolderPathInto("Data", static_cast<int32_t>(exact.size()), exact.data());
  EXPECT_EQ(std::string(exact.begin(), exact.end()), std::string(out.size(), 'x'));
  std::vector<char> room(out.size() + 1, 'x');
  GetAppFolderPathInto("Data", static_cast<int32_t>(room.size()), room.data());
  EXPECT_EQ(std::string(room.data()), out);
}

TEST(DirectoryWalker, WalksTheTreeInAFixedOrder) {
  lumitest::TempDir dir;
  std::string root = dir.path().string();
  for (const char* f : {"b.pal", "a.txt", "sub.pal/x", "sub/z", "sub/deep/y", "c.pal", "sub/a"})
    fs::create_directories((dir / f).parent_path()), lumitest::WriteFileBytes(dir / f, {1});
  fs::create_directory(dir / "empty");
  fs::create_directory_symlink(dir.path(), dir / "sub/loop");  // not entered
  fs::create_symlink(dir / "a.txt", dir / "sub/link.txt");     // a file through a link counts

  // Entries come in name order with folders entered where their names fall, so deep/y stands
  // between a and link.txt. Names are compared folder by folder: sub precedes sub.pal, although
  // '.' sorts before '/' in a comparison of whole paths.
  EXPECT_EQ(Walk(root + "/*", root),
            (V{"a.txt", "b.pal", "c.pal", "sub/a", "sub/deep/y", "sub/link.txt", "sub/z", "sub.pal/x"}));
  // A folder whose name matches the pattern gives its files whatever they are called, here x.
  EXPECT_EQ(Walk(root + "/*.pal", root), (V{"b.pal", "c.pal", "sub.pal/x"}));
  EXPECT_EQ(Walk(root + "/empty/*", root), V{});
  EXPECT_EQ(Walk(root + "/missing/*", root), V{});
  EXPECT_EQ(Walk("no-slash", root), V{});
}

TEST(DirectoryWalker, SkipsUnreadableFolders) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  lumitest::TempDir dir;
  std::string root = dir.path().string();
  fs::create_directories(dir / "locked");
  lumitest::WriteFileBytes(dir / "locked/f", {1});
  lumitest::WriteFileBytes(dir / "z", {1});
  ::chmod((dir / "locked").c_str(), 0);
  // The locked folder costs only its own file, and the walk goes on to z. A failed expectation
  // does not leave the test, so the mode is still restored below.
  EXPECT_EQ(Walk(root + "/*", root), V{"z"});
  ::chmod((dir / "locked").c_str(), 0700);
}

TEST(NameRanges, FindAndFree) {
  // The first call drops whatever the list already holds; the second then has nothing to count.
  FreeNameRanges();
  EXPECT_EQ(FreeNameRanges(), 0);
  auto add = [](const std::string& name) {
    auto r = std::make_unique<NAMERANGE>();
    r->SetName(name);
    r->names = {"a", "b"};
    NameRangeList().push_back(std::move(r));
  };
  add("");
  add("Latin");
  // These two entries, at 2 and 3, differ only after character 255, so a search for the second
  // stops at the first.
  add(std::string(255, 'n') + "first");
  add(std::string(255, 'n') + "second");
  EXPECT_EQ(FindNameRange(""), -1);  // even though an empty name exists
  EXPECT_EQ(FindNameRange(nullptr), -1);
  EXPECT_EQ(FindNameRange("Latin"), 1);
  EXPECT_EQ(FindNameRange("Greek"), -1);
  EXPECT_EQ(FindNameRange((std::string(255, 'n') + "second").c_str()), 2);  // alike in 255
  // Frees the names inside the entry but keeps the entry, which is why four are still counted
  // below.
  NameRangeList()[1]->FreeNames();
  EXPECT_TRUE(NameRangeList()[1]->names.empty());
  EXPECT_EQ(FreeNameRanges(), 4);
  EXPECT_TRUE(NameRangeList().empty());
}

TEST(DataFolders, DefaultsAndProfileOverrides) {
  plat::ProfileStore profile;
  // The profile is a local object, so the previous one must be set again before it goes out of
  // scope.
  plat::Profile* previous = plat::SetAppProfile(&profile);
  lumitest::TempDir dir;
  std::string user = (dir / "user").string();
  fs::create_directories(user);

  ResetDataFolders();
  DATAFOLDERS d = DataFolders();
  EXPECT_EQ(d.applicationPathPC, plat::SharedDataFolder() + "/");
  EXPECT_EQ(d.applicationPathUser, plat::UserDataFolder() + "/");
  EXPECT_EQ(d.sharedPathUser, plat::XdgDataHome() + "/Korvane/Shared/");
  EXPECT_TRUE(d.sharedPathPC.ends_with("/share/korvane/"));

  profile.WriteString("Options", "ApplicationPathPC", "/opt/pc");
  profile.WriteString("Options", "ApplicationPathUser", user);
  profile.WriteString("Options", "SharedPathUser", "/srv/shared/");
  profile.WriteString("Options", "SharedPathPC", "/srv/pc");
  // The folders are reset after each change to the profile, before they are asked for again.
  ResetDataFolders();
  d = DataFolders();
  // A missing final slash is added, while "/srv/shared/", which has one, stays as it is.
  EXPECT_EQ(d.applicationPathPC, "/opt/pc/");
  EXPECT_EQ(d.applicationPathUser, user + "/");
  EXPECT_EQ(d.sharedPathUser, "/srv/shared/");
  EXPECT_EQ(d.sharedPathPC, "/srv/pc/");
  // User folders come before PC folders, and within each pair the shared one comes first.
  EXPECT_EQ(DataFoldersForReading(),
            (std::vector<std::string>{"/srv/shared/", user + "/", "/srv/pc/", "/opt/pc/"}));

  // A user folder that does not exist sends both application folders back to their defaults.
  profile.WriteString("Options", "ApplicationPathUser", user + "/missing");
  ResetDataFolders();
  d = DataFolders();
  EXPECT_EQ(d.applicationPathPC, plat::SharedDataFolder() + "/");
  EXPECT_EQ(d.applicationPathUser, plat::UserDataFolder() + "/");
  // The fallback covers the application pair only; the shared override holds.
  EXPECT_EQ(d.sharedPathUser, "/srv/shared/");

  plat::SetAppProfile(previous);
  ResetDataFolders();
}

TEST(ListFolder, MatchesSortsAndTellsFolders) {
  lumitest::TempDir dir;
  for (const char* f : {"b.ENC", "a.enc", "c.txt", "sub.enc/x"})
    fs::create_directories((dir / f).parent_path()), lumitest::WriteFileBytes(dir / f, {1});
  fs::create_directory(dir / "Zfolder");
  // The link's name matches "*.enc", but its target is missing, so no listing below contains it.
  fs::create_symlink(dir / "missing", dir / "dangling.enc");
  auto names = [](const std::vector<FOLDERENTRY>& entries) {
    std::vector<std::string> out;
    for (const FOLDERENTRY& e : entries) out.push_back(e.name + (e.isFolder ? "/" : ""));
    return out;
  };
  EXPECT_EQ(names(ListFolder(dir.path().string(), "*.enc", true)), (V{"a.enc", "b.ENC", "sub.enc/"}));
  // The last argument makes matching ignore case; without it b.ENC drops out.
  EXPECT_EQ(names(ListFolder(dir.path().string(), "*.enc", false)), (V{"a.enc", "sub.enc/"}));
  // Byte order puts "Z" (0x5A) before "a" (0x61), and folders are not grouped apart from files.
  EXPECT_EQ(names(ListFolder(dir.path().string(), "*", false)),
            (V{"Zfolder/", "a.enc", "b.ENC", "c.txt", "sub.enc/"}));
  EXPECT_TRUE(ListFolder((dir / "missing").string(), "*", true).empty());
}
