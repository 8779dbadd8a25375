// The folder picker over the desktop's folder browser.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/test/harness.h"
#include "test_support.h"
#include "ui/dialogs/dir_dialog.h"

using namespace plat;
namespace fs = std::filesystem;

namespace {

// Answers folder requests from a queue and remembers what each request showed.
class FolderBrowser : public DialogProvider {
public:
  std::deque<std::optional<std::string>> answers;
  // The title is kept as shown, including a status line after a line feed, so the tests can see
  // what the user would have read.
  std::vector<std::pair<std::string, std::string>> asked;  // title, initial folder

  std::optional<std::string> BrowseForFolder(const std::string& title, const std::string& initial, Wnd*) override {
    asked.emplace_back(title, initial);
    // An empty queue answers like a user who cancels, so a dialog that asks once too often comes
    // to an end and does not loop.
    if (answers.empty()) return std::nullopt;
    std::optional<std::string> a = answers.front();
    answers.pop_front();
    return a;
  }
  FileDialogResult FileDialog(const FileDialogRequest&) override { return {}; }
  std::optional<ColorRef> ChooseColor(ColorRef, Wnd*) override { return std::nullopt; }
  std::optional<FontChoice> ChooseFont(const FontChoice&, Wnd*) override { return std::nullopt; }
  int32_t MessageBox(Wnd*, const std::string&, const std::string&, uint32_t) override { return IDCANCEL; }
  uint32_t PopupMenu(Menu&, Point, Wnd*) override { return 0; }
};

// Refuses folders whose name starts with "no", saying why.
class PickyDialog : public CDirDialog {
public:
  // Only the last part of the path counts, and rfind with position 0 can match only at its start:
  // "nope" is refused, "yes" is accepted. A path ending in a slash has an empty last part and
  // would be accepted.
  bool IsSelectionValid(const std::string& folder, std::string& status) override {
    const bool ok = fs::path(folder).filename().string().rfind("no", 0) != 0;
    status = ok ? "fine" : "not this one";
    return ok;
  }
};

class DirDialogTest : public ::testing::Test {
protected:
  test::Harness h;
  FolderBrowser browser;
  DialogProvider* previous = nullptr;
  lumitest::TempDir dir;
  void SetUp() override {
    // The provider is shared by the whole program, and browser dies with the fixture, so TearDown
    // has to put the earlier one back.
    previous = SetDialogProvider(&browser);
    fs::create_directories(dir / "root/yes");
    fs::create_directories(dir / "root/nope");
    fs::create_directories(dir / "outside");
  }
  void TearDown() override { SetDialogProvider(previous); }
  // The browser's paths are compared as text, so links in the temporary directory's path are
  // resolved first. The last part is added afterwards because canonical fails on a folder that
  // does not exist, such as "gone".
  std::string At(const std::string& sub) { return fs::canonical(dir.path()).string() + "/" + sub; }
};

}  // namespace

TEST_F(DirDialogTest, InitialFolderTitleAndCancel) {
  CDirDialog d;
  // The trailing slash and blanks must be gone by the time the browser is asked.
  d.initialFolder = At("root/yes") + "/  ";
  browser.answers = {At("root/yes")};
  ASSERT_TRUE(d.DoBrowse(nullptr));
  EXPECT_EQ(d.path, At("root/yes"));
  ASSERT_EQ(browser.asked.size(), 1u);
  EXPECT_EQ(browser.asked[0], std::make_pair(std::string("Open"), At("root/yes")));

  d.title = "Fonts";
  d.caption = "Export";
  // Cleared so that the check below shows a cancelled dialog writes nothing to path.
  d.path.clear();
  browser.answers = {std::nullopt};
  EXPECT_FALSE(d.DoBrowse(nullptr));
  EXPECT_EQ(d.path, "");
  // Caption and title are joined with a dash; with neither set the title was "Open".
  EXPECT_EQ(browser.asked.back().first, "Export - Fonts");
}

TEST_F(DirDialogTest, RefusedOrOutsideFoldersReopenWithTheStatus) {
  PickyDialog d;
  d.statusText = 1;
  d.rootFolder = At("root") + "/";
  // The three answers take three ways through the loop: "nope" is refused by IsSelectionValid,
  // "outside" passes that test but lies beyond the root, and "yes" is accepted. The reason for
  // each refusal appears in the title of the next request.
  browser.answers = {At("root/nope"), At("outside"), At("root/yes")};
  ASSERT_TRUE(d.DoBrowse(nullptr));
  EXPECT_EQ(d.path, At("root/yes"));
  ASSERT_EQ(browser.asked.size(), 3u);
  EXPECT_EQ(browser.asked[0], std::make_pair(std::string("Open"), At("root")));
  // The browser reopens at the refused folder, not at the root.
  EXPECT_EQ(browser.asked[1], std::make_pair(std::string("Open\nnot this one"), At("root/nope")));
  EXPECT_EQ(browser.asked[2].first, "Open\nChoose a folder inside " + At("root") + ".");

  // Without the status line the refusal still reopens, silently.
  PickyDialog quiet;
  browser.asked.clear();
  browser.answers = {At("root/nope"), std::nullopt};
  EXPECT_FALSE(quiet.DoBrowse(nullptr));
  ASSERT_EQ(browser.asked.size(), 2u);
  EXPECT_EQ(browser.asked[1].first, "Open");

  CDirDialog missingRoot;
  missingRoot.rootFolder = At("gone");
  EXPECT_FALSE(missingRoot.DoBrowse(nullptr));
}
