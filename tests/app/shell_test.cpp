// What a user meets around the roads: the splash at start-up and as the About box, the
// products window, the keyboard map, Customize and the user's toolbars across a restart, and a
// font's check shown in the errors console.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/splash_wnd.h"
#include "app_fixture.h"
#include "bitmapfont/actions/font_handlers.h"
#include "foundation/lhandlestream.h"
#include "imagedoc/dialogs/imagedoc_dialogs_res.h"
#include "platform/core/paths.h"
#include "platform/ui/customize.h"
#include "platform/ui/keyboard_map.h"
#include "test_support.h"

using namespace plat;
namespace fs = std::filesystem;

namespace {

bool Enabled(CmdTarget& t, uint32_t id) {
  CmdUI ui(id);
  t.OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &ui, nullptr);
  return ui.WasEnableSet() && ui.IsEnabled();
}

// Pixels clearly darker than the splash picture's plain paper in a rectangle.
int32_t InkIn(const Surface& s, const Rect& r) {
  int32_t ink = 0;
  for (int32_t y = r.top; y < r.bottom; ++y)
    for (int32_t x = r.left; x < r.right; ++x)
      if ((s.At(x, y) & 0xFF) < 0xA0) ++ink;
  return ink;
}

// A window that notes the keys it gets.
class KeyCatcher : public Wnd {
public:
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
  std::unique_ptr<App> Make(int, char** argv) override {
    char* args[] = {argv[0], nullptr};
    return std::make_unique<CPixwright>(1, args);
  }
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
  EXPECT_EQ(InkIn(*h().Render(*splash), CSplashWnd::StatusBand(500)), 0);
  // Start-up ran without a tick; the first one after it takes the splash away.
  h().Advance(99);
  EXPECT_NE(CSplashWnd::Current(), nullptr);
  h().Advance(1);
  EXPECT_EQ(CSplashWnd::Current(), nullptr);
}

TEST_F(SplashTest, APressDismissesItAndReachesItsWindowUnlessAimedAtTheSplash) {
  ASSERT_TRUE(app().InitInstance());
  ASSERT_NE(CSplashWnd::Current(), nullptr);
  KeyCatcher catcher;
  ASSERT_TRUE(catcher.Create("", WS_CHILD | WS_VISIBLE, Rect{0, 0, 40, 40}, app().MainFrame()));
  catcher.SetFocus();
  h().Key(VK_F12, false, false, false, &catcher);
  EXPECT_EQ(CSplashWnd::Current(), nullptr);
  EXPECT_EQ(catcher.keys, (std::vector<uint32_t>{VK_F12}));
  // Help > About shows it again, without a timer; a click on it is its own.
  CMainFrame& main = *app().MainFrame();
  EXPECT_TRUE(Enabled(main, ID_HELP_ABOUT_LUMITRAC));
  main.SendMessage(WM_COMMAND, ID_HELP_ABOUT_LUMITRAC);
  CSplashWnd* about = CSplashWnd::Current();
  ASSERT_NE(about, nullptr);
  EXPECT_EQ(about->GetOwner(), &main);
  h().Advance(1000);
  EXPECT_EQ(CSplashWnd::Current(), about);
  h().Mouse(*about, WM_LBUTTONDOWN, {20, 20}, MK_LBUTTON);  // the window goes with the press
  EXPECT_EQ(CSplashWnd::Current(), nullptr);
  // The products window goes at the first key.
  main.SendMessage(WM_COMMAND, ID_HELP_ABOUT_PRODUCTS);
  CProductsWnd* products = CProductsWnd::Current();
  ASSERT_NE(products, nullptr);
  EXPECT_EQ(Wnd::GetCapture(), products);
  if (auto pic = h().Render(*products)) std::cout << "picture: " << test::WriteArtifact(*pic, "products") << "\n";
  h().Key(VK_SPACE, false, false, false, products);
  EXPECT_EQ(CProductsWnd::Current(), nullptr);
  EXPECT_EQ(Wnd::GetCapture(), nullptr);
  catcher.DestroyWindow();
}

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
  const size_t keys = main.GetAccelTable()->Entries().size();
  std::vector<std::pair<std::string, std::string>> shown;
  h().ScriptDialog([&](Wnd& w) {
    auto* list = dynamic_cast<ListCtrl*>(w.GetDlgItem(KeyboardMapDialog::kList));
    ASSERT_NE(list, nullptr);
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
  CustomizeDialog* dlg = CustomizeDialog::Current();
  ASSERT_NE(dlg, nullptr);
  EXPECT_TRUE(dlg->IsWindowVisible());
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
  h().ClickButton(*dlg, CustomizeDialog::kAdd);
  ToolBarCtrl& tools = main->ToolsBar().GetToolBarCtrl();
  EXPECT_EQ(tools.CommandToIndex(57601), 0);
  select(CustomizeDialog::kButtons, 1);
  h().ClickButton(*dlg, CustomizeDialog::kRemove);
  EXPECT_EQ(tools.CommandToIndex(1436), -1);
  const int32_t toolCount = tools.GetButtonCount();
  // A toolbar of the user's with one button.
  dlg->SetDlgItemText(CustomizeDialog::kName, "Mine");
  h().ClickButton(*dlg, CustomizeDialog::kNew);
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

  app().ExitInstance();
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
  EXPECT_FALSE(Enabled(*main, 32502));
  main->SendMessage(WM_COMMAND, 32501);
  EXPECT_FALSE(mine->IsWindowVisible());
  main->SendMessage(WM_COMMAND, 32501);
  EXPECT_TRUE(mine->IsWindowVisible());
  fs::remove(ProfilePath());
}

TEST(ToolbarButtons, StoredWordsReadBackAndBrokenOnesAreLeftOut) {
  const std::vector<ToolButtonSource> buttons{{57600, 120, 0}, {}, {3308, 145, 6}};
  EXPECT_EQ(FormatToolbarButtons(buttons), "57600:120:0 0 3308:145:6");
  EXPECT_EQ(ParseToolbarButtons(FormatToolbarButtons(buttons)), buttons);
  EXPECT_EQ(ParseToolbarButtons("x 57600:120 1:2:3:4 0:1:1 12:x:1 -5:1:1 40501:294:-1"),
            (std::vector<ToolButtonSource>{{40501, 294, -1}}));
  std::string many;
  for (int i = 0; i < 500; ++i) many += "0 ";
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
  EXPECT_FALSE(handler.CheckFont(&errors));
  std::string shown;
  h().ScriptDialog([&](Wnd& w) {
    shown = w.GetDlgItemText(IDC_CONSOLE_TEXT);
    if (auto pic = h().Render(w)) std::cout << "picture: " << test::WriteArtifact(*pic, "errors_console") << "\n";
    static_cast<Dialog&>(w).EndDialog(IDOK);
  }, "Font Problems");
  CFontHandlersTable::ShowErrorsConsole(errors);
  EXPECT_EQ(shown, "Cannot find the font file '" + (dir / "gone.bdf").string() + "'\r\n");
}
