// What a user meets around the roads: the splash at start-up and as the About box, the
// products window, the keyboard map, Customize and the user's toolbars across a restart, and a
// font's check shown in the errors console.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/splash_wnd.h"
#include "app_fixture.h"
#include "bitmapfont/actions/font_handlers.h"
#include "foundation/data_folders.h"
#include "foundation/lhandlestream.h"
#include "imagedoc/io/bmp_io.h"
#include "imagedoc/dialogs/imagedoc_dialogs_res.h"
#include "platform/core/key_state.h"
#include "platform/core/paths.h"
#include "platform/gdi/picture.h"
#include "platform/ui/customize.h"
#include "platform/ui/keyboard_map.h"
#include "platform/ui/ui_testing.h"
#include "test_support.h"

using namespace plat;
namespace fs = std::filesystem;

namespace {

// Asks the target's command routing for the state of a command, as a menu does before it opens. A
// command that no handler sets either way counts as disabled, which is why WasEnableSet is tested
// as well.
bool Enabled(CmdTarget& t, uint32_t id) {
  CmdUI ui(id);
  t.OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &ui, nullptr);
  return ui.WasEnableSet() && ui.IsEnabled();
}

// Pixels clearly darker than the splash picture's plain paper in a rectangle.
int32_t InkIn(const Surface& s, const Rect& r) {
  // Looks only at the lowest byte of the pixel, its blue part, and counts values under 0xA0. The
  // right and bottom edges are not included.
  int32_t ink = 0;
  for (int32_t y = r.top; y < r.bottom; ++y)
    for (int32_t x = r.left; x < r.right; ++x)
      if ((s.At(x, y) & 0xFF) < 0xA0) ++ink;
  return ink;
}

// A window that notes the keys it gets.
class KeyCatcher : public Wnd {
public:
  // The map names Wnd's map as its parent, so messages other than WM_KEYDOWN still reach the base
  // class handlers.
  static const MessageMap* ThisMap() {
    static constexpr MsgEntry entries[] = {MapMessage<&KeyCatcher::OnKey>(WM_KEYDOWN)};
    static constexpr MessageMap map{&Wnd::ThisMap, entries};
    return &map;
  }
  const MessageMap* GetMessageMap() const override { return ThisMap(); }
  LRESULT OnKey(WPARAM vk, LPARAM) {
    keys.push_back(static_cast<uint32_t>(vk));
    return 0;
  }
  std::vector<uint32_t> keys;
};

// The program started as a user starts it: with the splash.
class SplashTest : public AppTest {
protected:
  // Passes on the program name alone. Any further argument is dropped, so the program starts with
  // its splash.
  std::unique_ptr<App> Make(int, char** argv) override {
    char* args[] = {argv[0], nullptr};
    return std::make_unique<CPixwright>(1, args);
  }
  // The status text and the splash belong to the class, not to one program object. They are
  // cleared before the base class takes the program down, so nothing carries over to the next
  // test.
  void TearDown() override {
    CSplashWnd::SetSplashStatusText("");
    CloseSplashWindows();
    AppTest::TearDown();
  }
};

}  // namespace

TEST_F(SplashTest, ShowsAtStartWithItsStatusAndGoesAtTheFirstTickAfterStartUp) {
  CSplashWnd::SetSplashStatusText("Reading the encodings");  // before there is a splash
  ASSERT_TRUE(app().InitInstance());
  CSplashWnd* splash = CSplashWnd::Current();
  ASSERT_NE(splash, nullptr);
  EXPECT_TRUE(splash->IsWindowVisible());
  EXPECT_EQ(splash->GetWindowText(), "Lumitrac 5");
  EXPECT_EQ(splash->GetClientRect(), (Rect{0, 0, 500, 300}));
  auto shot = h().Render(*splash);
  ASSERT_TRUE(shot);
  std::cout << "picture: " << test::WriteArtifact(*shot, "splash") << "\n";
  // Version and build above the line, the status in its band.
  EXPECT_GT(InkIn(*shot, Rect{315, 138, 460, 150}), 20);
  EXPECT_GT(InkIn(*shot, Rect{315, 150, 460, 162}), 20);
  EXPECT_GT(InkIn(*shot, CSplashWnd::StatusBand(500)), 20);
  CSplashWnd::SetSplashStatusText("");
  // With the text emptied the band has no dark pixel left, so the ink counted above was the status
  // text and not the picture beneath it.
  EXPECT_EQ(InkIn(*h().Render(*splash), CSplashWnd::StatusBand(500)), 0);
  // Start-up ran without a tick; the first one after it takes the splash away.
  h().Advance(99);
  EXPECT_NE(CSplashWnd::Current(), nullptr);
  // 99 and 1 make 100 on the harness clock, so the splash is pinned to go at exactly that point.
  h().Advance(1);
  EXPECT_EQ(CSplashWnd::Current(), nullptr);
}

TEST_F(SplashTest, APressDismissesItAndReachesItsWindowUnlessAimedAtTheSplash) {
  ASSERT_TRUE(app().InitInstance());
  ASSERT_NE(CSplashWnd::Current(), nullptr);
  KeyCatcher catcher;
  // A child of the main frame, with the focus, so the key press is aimed at a window other than
  // the splash.
  ASSERT_TRUE(catcher.Create("", WS_CHILD | WS_VISIBLE, Rect{0, 0, 40, 40}, app().MainFrame()));
  catcher.SetFocus();
  h().Key(VK_F12, false, false, false, &catcher);
  EXPECT_EQ(CSplashWnd::Current(), nullptr);
  // The press closes the splash and is still delivered: the catcher has exactly one F12.
  EXPECT_EQ(catcher.keys, (std::vector<uint32_t>{VK_F12}));
  // Help > About shows it again, without a timer; a click on it is its own.
  CMainFrame& main = *app().MainFrame();
  EXPECT_TRUE(Enabled(main, ID_HELP_ABOUT_LUMITRAC));
  main.SendMessage(WM_COMMAND, ID_HELP_ABOUT_LUMITRAC);
  CSplashWnd* about = CSplashWnd::Current();
  ASSERT_NE(about, nullptr);
  // Opened from the menu, the splash is owned by the main frame.
  EXPECT_EQ(about->GetOwner(), &main);
  // Ten times the start-up delay passes and the window stays, so here only a press can close it.
  h().Advance(1000);
  EXPECT_EQ(CSplashWnd::Current(), about);
  h().Mouse(*about, WM_LBUTTONDOWN, {20, 20}, MK_LBUTTON);  // the window goes with the press
  EXPECT_EQ(CSplashWnd::Current(), nullptr);
  // The products window goes at the first key.
  main.SendMessage(WM_COMMAND, ID_HELP_ABOUT_PRODUCTS);
  CProductsWnd* products = CProductsWnd::Current();
  ASSERT_NE(products, nullptr);
  // The window holds the mouse capture while it is shown, and must have given it up once it is
  // closed, as checked at the end.
  EXPECT_EQ(Wnd::GetCapture(), products);
  if (auto pic = h().Render(*products)) std::cout << "picture: " << test::WriteArtifact(*pic, "products") << "\n";
  h().Key(VK_SPACE, false, false, false, products);
  EXPECT_EQ(CProductsWnd::Current(), nullptr);
  EXPECT_EQ(Wnd::GetCapture(), nullptr);
  // The catcher is a local object, so its window is taken down here, while the object and the main
  // frame still exist.
  catcher.DestroyWindow();
}

// The plain fixture starts the program without its logo. The About command is then disabled, and
// sending it all the same opens nothing.
TEST_F(AppTest, WithoutTheLogoNeitherStartUpNorAboutShowsTheSplash) {
  ASSERT_TRUE(app().InitInstance());
  EXPECT_EQ(CSplashWnd::Current(), nullptr);
  CMainFrame& main = *app().MainFrame();
  EXPECT_FALSE(Enabled(main, ID_HELP_ABOUT_LUMITRAC));
  main.SendMessage(WM_COMMAND, ID_HELP_ABOUT_LUMITRAC);
  EXPECT_EQ(CSplashWnd::Current(), nullptr);
}

TEST_F(AppTest, TheKeyboardMapListsEveryAcceleratorWithItsCommand) {
  ASSERT_TRUE(app().InitInstance());
  CMainFrame& main = *app().MainFrame();
  ASSERT_NE(main.GetAccelTable(), nullptr);
  // Counted beforehand, so that the dialog must show one row for each accelerator, none missing
  // and none twice over.
  const size_t keys = main.GetAccelTable()->Entries().size();
  std::vector<std::pair<std::string, std::string>> shown;
  h().ScriptDialog([&](Wnd& w) {
    auto* list = dynamic_cast<ListCtrl*>(w.GetDlgItem(KeyboardMapDialog::kList));
    ASSERT_NE(list, nullptr);
    // Column 0 holds the command's name and column 1 its key, the order used by the expected rows
    // below.
    for (int32_t i = 0; i < list->GetItemCount(); ++i) shown.emplace_back(list->GetItemText(i, 0), list->GetItemText(i, 1));
    if (auto pic = h().Render(w)) std::cout << "picture: " << test::WriteArtifact(*pic, "keyboard_map") << "\n";
    static_cast<Dialog&>(w).EndDialog(IDOK);
  }, "Keyboard Map");
  main.SendMessage(WM_COMMAND, ID_HELP_KEYBOARD_MAP);
  ASSERT_EQ(shown.size(), keys);
  using Row = std::pair<std::string, std::string>;
  for (const Row& row : {Row{"New", "Ctrl+N"}, Row{"Open", "Ctrl+O"}, Row{"Delete", "Del"}, Row{"Deselect", "Ctrl+D"}})
    EXPECT_NE(std::find(shown.begin(), shown.end(), row), shown.end()) << row.first;
  for (const Row& row : shown) EXPECT_EQ(row.first.find("Command "), std::string::npos) << row.second;
}

TEST_F(AppTest, CustomizeChangesTheToolsBarAndMakesAUserToolbarKeptAcrossARestart) {
  ASSERT_TRUE(app().InitInstance());
  CMainFrame* main = app().MainFrame();
  main->SendMessage(WM_COMMAND, ID_TOOLS_CUSTOMIZE);
  // The dialog is modeless: SendMessage has returned and the dialog is still open, so the test
  // works it directly instead of through a script.
  CustomizeDialog* dlg = CustomizeDialog::Current();
  ASSERT_NE(dlg, nullptr);
  EXPECT_TRUE(dlg->IsWindowVisible());
  // A choice in a combo box changes what other lists show, so the notification that Win32 leaves
  // out is sent along with it. For a list box the selection alone is enough, as it is read when a
  // button is clicked.
  auto select = [&](uint32_t id, int32_t index) {
    if (auto* combo = dynamic_cast<ComboBox*>(dlg->GetDlgItem(id))) {
      combo->SetCurSel(index);
      dlg->SendMessage(WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
    } else if (auto* list = dynamic_cast<ListBox*>(dlg->GetDlgItem(id))) {
      list->SetCurSel(index);
    }
  };
  auto* categories = dynamic_cast<ComboBox*>(dlg->GetDlgItem(CustomizeDialog::kCategories));
  ASSERT_NE(categories, nullptr);
  ASSERT_EQ(categories->GetCount(), 4);
  EXPECT_EQ(categories->GetLBText(3), "User");
  // Open (Standard Bar) first on the Tools bar, and its first tool taken off.
  select(CustomizeDialog::kCategories, 0);
  select(CustomizeDialog::kCommands, 1);
  select(CustomizeDialog::kToolBars, 1);
  select(CustomizeDialog::kButtons, 0);
  // Add puts the command in front of the selected button. With button 0 selected, Open (57601)
  // lands at index 0.
  h().ClickButton(*dlg, CustomizeDialog::kAdd);
  ToolBarCtrl& tools = main->ToolsBar().GetToolBarCtrl();
  EXPECT_EQ(tools.CommandToIndex(57601), 0);
  // The tool that used to be first now stands at index 1, pushed there by the button just added.
  select(CustomizeDialog::kButtons, 1);
  h().ClickButton(*dlg, CustomizeDialog::kRemove);
  EXPECT_EQ(tools.CommandToIndex(1436), -1);
  // Kept for the comparison after the restart.
  const int32_t toolCount = tools.GetButtonCount();
  // A toolbar of the user's with one button.
  dlg->SetDlgItemText(CustomizeDialog::kName, "Mine");
  h().ClickButton(*dlg, CustomizeDialog::kNew);
  // User toolbars count from 0. The bar is also chosen in the dialog as soon as it is made: the
  // Add below goes to it without another selection.
  ToolBar* mine = main->Customizer().UserToolBar(0);
  ASSERT_NE(mine, nullptr);
  EXPECT_EQ(mine->GetDlgCtrlID(), 59432u);
  select(CustomizeDialog::kCategories, 2);
  select(CustomizeDialog::kCommands, 0);
  h().ClickButton(*dlg, CustomizeDialog::kAdd);
  EXPECT_EQ(mine->GetToolBarCtrl().CommandToIndex(40501), 0);
  h().Pump();
  if (auto pic = h().RenderDesktop()) std::cout << "picture: " << test::WriteArtifact(*pic, "customize") << "\n";
  h().ClickButton(*dlg, IDOK);
  h().Pump();
  EXPECT_EQ(CustomizeDialog::Current(), nullptr);

  // The program is shut down properly first, so the changes made here are there for the second
  // start to read.
  app().ExitInstance();
  // The old harness has to go before the new one is built. A plain assignment would construct the
  // second while the first was still alive.
  harness_.reset();
  harness_ = std::make_unique<test::Harness>([this](int argc, char** argv) { return Make(argc, argv); });
  ASSERT_TRUE(app().InitInstance());
  main = app().MainFrame();
  ToolBarCtrl& again = main->ToolsBar().GetToolBarCtrl();
  EXPECT_EQ(again.GetButtonCount(), toolCount);
  EXPECT_EQ(again.CommandToIndex(57601), 0);
  EXPECT_EQ(again.CommandToIndex(1436), -1);
  mine = main->Customizer().UserToolBar(0);
  ASSERT_NE(mine, nullptr);
  EXPECT_EQ(mine->GetWindowText(), "Mine");
  EXPECT_EQ(mine->GetToolBarCtrl().GetButtonCount(), 1);
  // The Toolbars popup names it; its command hides and shows it.
  EXPECT_TRUE(Enabled(*main, 32501));
  // There is one user toolbar, so the command for a second one has nothing to act on and stays
  // disabled.
  EXPECT_FALSE(Enabled(*main, 32502));
  main->SendMessage(WM_COMMAND, 32501);
  EXPECT_FALSE(mine->IsWindowVisible());
  main->SendMessage(WM_COMMAND, 32501);
  EXPECT_TRUE(mine->IsWindowVisible());
  // The profile outlives the program objects. Without this, the toolbar made here would still be
  // stored after the test.
  fs::remove(ProfilePath());
}

namespace {

Point Centre(const Rect& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

std::vector<uint32_t> Commands(ToolBarCtrl& bar) {
  std::vector<uint32_t> out;
  for (int32_t i = 0; i < bar.GetButtonCount(); ++i) {
    TBBUTTON b;
    bar.GetButton(i, b);
    out.push_back(b.command);
  }
  return out;
}

}  // namespace

TEST_F(AppTest, ButtonsAreDraggedOntoOffAndAlongToolbars) {
  ASSERT_TRUE(app().InitInstance());
  CMainFrame* main = app().MainFrame();
  // A fixed size, so the bars have room to show the buttons that are dragged and the area below
  // them is free.
  main->MoveWindow(Rect{0, 0, 900, 650});
  h().Pump();
  ToolBarCtrl& tools = main->ToolsBar().GetToolBarCtrl();
  ToolBarCtrl& standard = main->StandardBar().GetToolBarCtrl();
  Wnd& elsewhere = *main->GetMDIClient();
  const Point away = Centre(elsewhere.GetClientRect());
  // Press, move and release, each point in the coordinates of the window it is sent to. The
  // release no longer carries MK_LBUTTON, as the button is up by then. The pump lets the bars
  // settle before their positions are read again.
  auto drag = [&](Wnd& from, Point a, Wnd& to, Point b, uint32_t keys) {
    h().Mouse(from, WM_LBUTTONDOWN, a, MK_LBUTTON | keys);
    h().Mouse(to, WM_MOUSEMOVE, b, MK_LBUTTON | keys);
    h().Mouse(to, WM_LBUTTONUP, b, keys);
    h().Pump();
  };
  auto at = [](ToolBarCtrl& bar, uint32_t command) { return Centre(bar.GetItemRect(bar.CommandToIndex(command))); };
  // Just before a button: the first few pixels of it.
  auto before = [](ToolBarCtrl& bar, uint32_t command) {
    // Two pixels in from the left edge is well inside the button's first half, so a drop there
    // means in front of it.
    const Rect r = bar.GetItemRect(bar.CommandToIndex(command));
    return Point{r.left + 2, r.top + 2};
  };
  const std::vector<uint32_t> first = Commands(tools);
  // The expected order further down is built by erasing position 3, so the test stops here if
  // another button stands there.
  ASSERT_EQ(first[3], 3305u);
  ASSERT_FALSE(tools.GetItemRect(3).IsEmpty());

  // Without Alt and without the dialog a press is a press: nothing moves.
  drag(tools, at(tools, 3305), tools, before(tools, 1436), 0);
  EXPECT_EQ(Commands(tools), first);
  // Alt-drag moves a button along its bar, and off the bar takes it away.
  drag(tools, at(tools, 3305), tools, before(tools, 1436), MK_ALT_FLAG);
  std::vector<uint32_t> expect = first;
  // The same move done on the plain list: 3305 is taken out of position 3 and put at the front,
  // and the three buttons before it each move up by one.
  expect.erase(expect.begin() + 3);
  expect.insert(expect.begin(), 3305u);
  EXPECT_EQ(Commands(tools), expect);
  drag(tools, at(tools, 3305), tools, at(tools, 3305), MK_ALT_FLAG);
  EXPECT_EQ(Commands(tools), expect) << "let go where it was";
  drag(tools, at(tools, 3306), elsewhere, away, MK_ALT_FLAG);
  expect.erase(std::find(expect.begin(), expect.end(), 3306u));
  EXPECT_EQ(Commands(tools), expect);

  // With Customize open: a command dragged from its list onto a bar, and a button from one
  // bar to another, no Alt needed.
  main->SendMessage(WM_COMMAND, ID_TOOLS_CUSTOMIZE);
  CustomizeDialog* dlg = CustomizeDialog::Current();
  ASSERT_NE(dlg, nullptr);
  auto* categories = dynamic_cast<ComboBox*>(dlg->GetDlgItem(CustomizeDialog::kCategories));
  auto* commands = dynamic_cast<ListBox*>(dlg->GetDlgItem(CustomizeDialog::kCommands));
  ASSERT_TRUE(categories && commands);
  categories->SetCurSel(2);
  dlg->SendMessage(WM_COMMAND, MAKEWPARAM(CustomizeDialog::kCategories, CBN_SELCHANGE), reinterpret_cast<LPARAM>(categories));
  h().Pump();
  // An empty rectangle would mean the row is not on screen, and the drag would then start from
  // nowhere.
  ASSERT_FALSE(commands->GetItemRect(1).IsEmpty());
  EXPECT_EQ(commands->ItemFromPoint(Centre(commands->GetItemRect(1))), 1);
  drag(*commands, Centre(commands->GetItemRect(1)), tools, before(tools, 3307), 0);
  // The second command of the category is 40502. It goes in front of 3307, and the commands
  // already there keep their order.
  expect.insert(std::find(expect.begin(), expect.end(), 3307u), 40502u);
  EXPECT_EQ(Commands(tools), expect) << "Flip Vertical before the third tool";
  EXPECT_EQ(commands->GetCurSel(), 1) << "the list took the press";
  drag(*commands, Centre(commands->GetItemRect(0)), elsewhere, away, 0);
  EXPECT_EQ(Commands(tools), expect) << "a command let go off the bars goes nowhere";
  const std::vector<uint32_t> standardFirst = Commands(standard);
  drag(tools, at(tools, 3305), standard, before(standard, 57601), 0);
  expect.erase(std::find(expect.begin(), expect.end(), 3305u));
  EXPECT_EQ(Commands(tools), expect);
  // Open stood at index 1 of the standard bar. The button dropped just before it takes that index
  // and moves Open on to 2.
  EXPECT_EQ(standard.CommandToIndex(3305), 1);
  EXPECT_EQ(standard.GetButtonCount(), static_cast<int32_t>(standardFirst.size()) + 1);
  // The dialog shows the bars as they are now.
  auto* buttons = dynamic_cast<ListBox*>(dlg->GetDlgItem(CustomizeDialog::kButtons));
  const std::vector<ToolBar*> bars = main->Customizer().ToolBars();
  // The dialog's list of bars follows the order of ToolBars(), so the position found here is also
  // the index to choose in the combo box.
  const auto shown = std::find(bars.begin(), bars.end(), &main->ToolsBar()) - bars.begin();
  auto* barChoice = dynamic_cast<ComboBox*>(dlg->GetDlgItem(CustomizeDialog::kToolBars));
  barChoice->SetCurSel(static_cast<int32_t>(shown));
  // Choosing the bar again makes the dialog fill its button list afresh, and the count then has to
  // match the bar after all the drags.
  dlg->SendMessage(WM_COMMAND, MAKEWPARAM(CustomizeDialog::kToolBars, CBN_SELCHANGE), reinterpret_cast<LPARAM>(barChoice));
  EXPECT_EQ(buttons->GetCount(), tools.GetButtonCount());
  h().ClickButton(*dlg, IDOK);
  h().Pump();

  // Every change is in the profile for the next start.
  const std::vector<ToolButtonSource> stored =
      ParseToolbarButtons(AppProfile()->GetString("Settings", "ToolbarButtons32878").value_or(""));
  std::vector<uint32_t> storedCommands;
  for (const ToolButtonSource& b : stored) storedCommands.push_back(b.command);
  EXPECT_EQ(storedCommands, expect);
  fs::remove(ProfilePath());
}

TEST_F(AppTest, TheUsersOwnPicturesGoToTheUserCommandsAndAreNotNeededToStart) {
  // Done before the folder is asked for, so the path is the one this test's program will use and
  // not one kept from an earlier test.
  ResetDataFolders();
  const fs::path folder = fs::path(DataFolders().applicationPathUser) / "data";
  fs::create_directories(folder);
  const std::string path = (folder / "UserImages.bmp").string();
  // Two 16 x 15 pictures: pure red and pure blue, each on the see-through button grey.
  CPixMap strip(Rect{0, 0, 32, 15}, 32);
  for (int32_t y = 0; y < 15; ++y)
    for (int32_t x = 0; x < 32; ++x)
      strip.SetPixel(x, y, y < 2 ? 0xFFC0C0C0u : x < 16 ? 0xFFFF0000u : 0xFF0000FFu);
  {
    // The block closes the file, so the whole bitmap is on disk when the program starts.
    std::ofstream out(path, std::ios::binary);
    out << EncodeBmp(strip);
  }
  ASSERT_TRUE(app().InitInstance());
  CMainFrame* main = app().MainFrame();
  const Picture* mine = ToolBarCtrl::UserImages();
  ASSERT_NE(mine, nullptr);
  EXPECT_EQ(mine->AlphaAt(3, 0), 0) << "button grey is see-through";
  // Row 5 lies in the coloured part, so it is fully opaque, while row 0 above is button grey.
  EXPECT_EQ(mine->AlphaAt(3, 5), 255);
  const std::vector<ToolButtonSource> user = main->Customizer().Categories().back().commands;
  // Two commands for the two pictures, and a third to show what a command without a picture gets.
  ASSERT_GE(user.size(), 3u);
  // The command is compared with itself, so only the strip and the picture index are really
  // tested.
  EXPECT_EQ(user[0], (ToolButtonSource{user[0].command, ToolBarCtrl::kUserImages, 0}));
  EXPECT_EQ(user[1].image, 1);
  EXPECT_NE(user[2].strip, ToolBarCtrl::kUserImages) << "only two pictures";
  ToolBar* bar = main->Customizer().NewUserToolBar("Mine");
  ASSERT_NE(bar, nullptr);
  // user[1] carries picture 1, the blue one that is counted below.
  ASSERT_TRUE(main->Customizer().InsertButton(*bar, 0, user[1]));
  h().Pump();
  ToolBarCtrl& ctrl = bar->GetToolBarCtrl();
  // Counts pure blue pixels inside the first button, clipped to the rendered picture; without a
  // picture the count is 0. The picture has 13 blue rows of 16 pixels, 208 in all, so more than
  // 100 shows that it was drawn.
  auto blue = [&] {
    std::unique_ptr<Surface> pic = uitest::RenderWindow(ctrl);
    int32_t n = 0;
    const Rect r = ctrl.GetItemRect(0);
    for (int32_t y = std::max(r.top, 0); pic && y < std::min(r.bottom, pic->Height()); ++y)
      for (int32_t x = std::max(r.left, 0); x < std::min(r.right, pic->Width()); ++x)
        if (pic->At(x, y) == 0x0000FFu) ++n;
    return n;
  };
  EXPECT_GT(blue(), 100) << "the user's blue picture on the button";

  // A start without the file (or with a broken one) says nothing; the button shows its
  // command's own picture.
  app().ExitInstance();
  harness_.reset();
  // The stream is a temporary and closes at the end of the statement, so the broken file is
  // complete before the second start reads it.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << "BM not a bitmap";
  harness_ = std::make_unique<test::Harness>([this](int argc, char** argv) { return Make(argc, argv); });
  ASSERT_TRUE(app().InitInstance());
  fs::remove(path);
  EXPECT_EQ(ToolBarCtrl::UserImages(), nullptr);
  bar = app().MainFrame()->Customizer().UserToolBar(0);
  ASSERT_NE(bar, nullptr);
  TBBUTTON b;
  ASSERT_TRUE(bar->GetToolBarCtrl().GetButton(0, b));
  // The stored button keeps its command, and only the picture is replaced: another strip than the
  // user's, with a valid index.
  EXPECT_EQ(b.command, user[1].command);
  EXPECT_NE(b.strip, ToolBarCtrl::kUserImages);
  EXPECT_GE(b.bitmap, 0);
  fs::remove(ProfilePath());
}

TEST(ToolbarButtons, StoredWordsReadBackAndBrokenOnesAreLeftOut) {
  const std::vector<ToolButtonSource> buttons{{57600, 120, 0}, {}, {3308, 145, 6}};
  // Each button is written as command, strip and picture joined by colons. An empty entry becomes
  // a single 0 and is read back as one.
  EXPECT_EQ(FormatToolbarButtons(buttons), "57600:120:0 0 3308:145:6");
  EXPECT_EQ(ParseToolbarButtons(FormatToolbarButtons(buttons)), buttons);
  // Left out are words that are not numbers, have two or four parts, or have a command of 0 or
  // below in the three-part form. A picture index of -1 is accepted, so the last word is the one
  // that remains.
  EXPECT_EQ(ParseToolbarButtons("x 57600:120 1:2:3:4 0:1:1 12:x:1 -5:1:1 40501:294:-1"),
            (std::vector<ToolButtonSource>{{40501, 294, -1}}));
  std::string many;
  for (int i = 0; i < 500; ++i) many += "0 ";
  // 500 valid entries go in and only the limit comes out, so a long profile line cannot make a bar
  // grow without bounds.
  EXPECT_EQ(ParseToolbarButtons(many).size(), ToolbarCustomizer::kMaxStoredButtons);
}

TEST_F(AppTest, AFontsCheckShowsItsProblemsInTheErrorsConsole) {
  lumitest::TempDir dir;
  ASSERT_TRUE(app().InitInstance());
  SLinkedFile missing;
  missing.Set((dir / "gone.bdf").string().c_str(), -1, 0, 0);
  CFontHandler handler("Sans", missing, kFontFileType, 12, 1, false);
  LHandleStream errors;
  // The program offers to locate the file; skipping it leaves the problem to report.
  h().ScriptDialog([&](Wnd& w) { h().ClickButton(w, IDCANCEL); }, "Locate font file");
  // The check fails and puts its message in the stream, which the console shows afterwards.
  EXPECT_FALSE(handler.CheckFont(&errors));
  std::string shown;
  h().ScriptDialog([&](Wnd& w) {
    shown = w.GetDlgItemText(IDC_CONSOLE_TEXT);
    if (auto pic = h().Render(w)) std::cout << "picture: " << test::WriteArtifact(*pic, "errors_console") << "\n";
    static_cast<Dialog&>(w).EndDialog(IDOK);
  }, "Font Problems");
  CFontHandlersTable::ShowErrorsConsole(errors);
  // The console text ends each problem with a carriage return and line feed, the line break of
  // Windows edit controls.
  EXPECT_EQ(shown, "Cannot find the font file '" + (dir / "gone.bdf").string() + "'\r\n");
}
