// The recent-file list: order, repeats, the profile, and the menu it fills.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/core/profile_store.h"
#include "platform/test/harness.h"
#include "platform/ui/frame.h"
#include "platform/ui/recent_files.h"
#include "test_support.h"

using namespace plat;

namespace {

// A frame whose File menu holds the recent-file item between Open and Exit.
class FileFrame : public FrameWnd {
public:
  static const MessageMap* ThisMap() {
    // The update handler sits on the first id alone, the one the placeholder item uses, while the
    // command handler takes eight consecutive ids.
    static constexpr MsgEntry entries[] = {
        MapUpdate<&FileFrame::OnUpdateRecent>(ID_FILE_MRU_FILE1),
        MapCommandRange<&FileFrame::OnOpenRecent>(ID_FILE_MRU_FILE1, ID_FILE_MRU_FILE1 + 7),
    };
    static constexpr MessageMap map{&FrameWnd::ThisMap, entries};
    return &map;
  }
  const MessageMap* GetMessageMap() const override { return ThisMap(); }
  RecentFileList recent;
  std::vector<std::string> opened;

private:
  void OnUpdateRecent(CmdUI* ui) { recent.UpdateMenu(ui); }
  // Turns the command id back into a zero-based place in the list, so what gets recorded is the
  // full path and not the shortened menu text.
  void OnOpenRecent(uint32_t id) { opened.push_back(recent[recent.IndexOf(id)]); }
};

// Flattens a menu into strings for comparison: a separator becomes "-", and a greyed item gets "
// (grey)" after its text.
std::vector<std::string> Texts(Menu& m) {
  std::vector<std::string> out;
  for (int32_t i = 0; i < m.GetMenuItemCount(); ++i) {
    const Menu::Item* it = m.ItemAt(i);
    out.push_back(it->flags & MFT_SEPARATOR ? "-" : it->text + ((it->flags & MFS_GRAYED) ? " (grey)" : ""));
  }
  return out;
}

}  // namespace

TEST(RecentFiles, NewestFirstWithoutRepeatsAndAtMostTheSize) {
  lumitest::TempDir dir;
  RecentFileList list(3);
  // Four names go into a list of three, so the oldest, a.png, drops out and d, c, b remain.
  for (const char* name : {"a.png", "b.png", "c.png", "d.png"}) list.Add((dir / name).string());
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list[0], (dir / "d.png").string());
  EXPECT_EQ(list[2], (dir / "b.png").string());
  // The same file by another spelling moves up.
  list.Add((dir / "." / "b.png").string());
  EXPECT_EQ(list[0], (dir / "b.png").string());
  EXPECT_EQ(list.Count(), 3);
  // The order is now b, d, c, so this removes d.png. Index 2 is then past the end, and its id maps
  // to -1 just like an id outside the recent-file range.
  list.Remove(1);
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(list.IndexOf(ID_FILE_MRU_FILE1 + 1), 1);
  EXPECT_EQ(list.IndexOf(ID_FILE_MRU_FILE1 + 2), -1);
  EXPECT_EQ(list.IndexOf(ID_FILE_OPEN), -1);
}

TEST(RecentFiles, KeptInTheProfileAndShownShortInTheMenu) {
  test::Harness h;
  ProfileStore profile;
  // Installed before the lists are written or read. The previous profile is restored at the end,
  // since this one is local to the test.
  Profile* previous = SetAppProfile(&profile);
  FileFrame frame;
  ASSERT_TRUE(frame.CreateFrame("Frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, {10, 10, 400, 300}));
  auto menu = std::make_unique<Menu>();
  Menu* file = menu->AppendPopup("&File");
  file->AppendItem(ID_FILE_OPEN, "&Open...");
  file->AppendItem(ID_FILE_MRU_FILE1, "Recent File");
  file->AppendSeparator();
  file->AppendItem(ID_APP_EXIT, "E&xit");
  frame.SetMenu(std::move(menu));

  // With an empty list the placeholder keeps its text and is greyed.
  UpdateMenuItems(*file, &frame, false);
  EXPECT_EQ(Texts(*file), (std::vector<std::string>{"&Open...", "Recent File (grey)", "-", "E&xit"}));

  frame.recent.Add("/tmp/short.png");
  frame.recent.Add("/home/designer/projects/sheets/2024/a & b.lt");
  frame.recent.WriteList();
  EXPECT_EQ(profile.GetString("Recent File List", "File1"), "/home/designer/projects/sheets/2024/a & b.lt");
  EXPECT_EQ(profile.GetString("Recent File List", "File2"), "/tmp/short.png");
  EXPECT_FALSE(profile.GetString("Recent File List", "File3"));

  // A separate list object, so its two entries can only have come from the profile.
  RecentFileList again;
  again.ReadList();
  EXPECT_EQ(again.Count(), 2);
  EXPECT_EQ(again.GetDisplayName(1), "/tmp/short.png");

  UpdateMenuItems(*file, &frame, false);
  const auto texts = Texts(*file);
  // The menu had four items; two files in place of the one placeholder make five.
  ASSERT_EQ(texts.size(), 5u);
  // The middle folders shrink to "...", and the ampersand in the name is doubled because a single
  // one would mark an access key, as it does before the 1.
  EXPECT_EQ(texts[1], "&1 /home/.../sheets/2024/a && b.lt");
  EXPECT_EQ(texts[2], "&2 /tmp/short.png");
  // Updating again replaces the items rather than adding more.
  UpdateMenuItems(*file, &frame, false);
  EXPECT_EQ(Texts(*file), texts);

  frame.SendMessage(WM_COMMAND, ID_FILE_MRU_FILE1 + 1, 0);
  EXPECT_EQ(frame.opened, (std::vector<std::string>{"/tmp/short.png"}));
  SetAppProfile(previous);
}
