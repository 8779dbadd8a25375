// The link static: what a click does, colours and the opener's failure.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "message_log.h"
#include "platform/gdi/sys_colors.h"
#include "platform/test/harness.h"
#include "platform/ui/url_opener.h"
#include "ui/dialogs/static_ex.h"
#include "ui/dialogs/ui_dialogs_resources.h"

using namespace plat;

namespace {

// Clicks a link static and checks what it opens, which messages and colours it answers with, and
// what the user is told when opening fails. This opener stands in for the installed one: it
// records each target and returns the result chosen in works, so nothing is really opened. The
// fixture installs it before the link is created and puts the previous opener back at the end.
class FakeOpener : public UrlOpener {
public:
  bool works = true;
  std::vector<std::string> opened;
  bool Open(const std::string& target) override {
    opened.push_back(target);
    return works;
  }
};

class StaticExTest : public ::testing::Test {
protected:
  test::Harness h;
  FakeOpener opener;
  UrlOpener* previous = nullptr;
  Wnd top;
  CStaticEx link;
  void SetUp() override {
    InstallUiDialogsResources();
    previous = SetUrlOpener(&opener);
    ASSERT_TRUE(top.CreateEx(0, "links", WS_OVERLAPPEDWINDOW | WS_VISIBLE, {0, 0, 300, 100}, nullptr));
    ASSERT_TRUE(link.Create("Home page", WS_CHILD | WS_VISIBLE, {10, 10, 150, 30}, &top, 7));
  }
  void TearDown() override {
    link.DestroyWindow();
    top.DestroyWindow();
    // The fake is a member of this fixture, so the global pointer to it must be gone before the
    // fixture is.
    SetUrlOpener(previous);
    RemoveResources(&UiDialogsResources());
  }
  // Sends the colour request that a parent reflects to its static. The returned brush is the
  // background; the text and background colours are left in dc, so call this before reading them.
  const Brush* Colours(DC& dc) {
    return reinterpret_cast<const Brush*>(link.SendMessage(WM_REFLECT_BASE + WM_CTLCOLOR, reinterpret_cast<WPARAM>(&dc), CTLCOLOR_STATIC));
  }
};

}  // namespace

TEST_F(StaticExTest, ClicksOpenTheLinkAndMarkItVisited) {
  // Nothing configured: a click does nothing.
  h.Click(link, {5, 5});
  h.Pump();
  EXPECT_TRUE(opener.opened.empty());

  link.SetLink("https://example.org/fonts");
  h.Click(link, {5, 5});
  h.Pump();
  EXPECT_EQ(opener.opened, std::vector<std::string>{"https://example.org/fonts"});
  EXPECT_EQ(link.visited, 1);
  DC dc;
  Colours(dc);
  EXPECT_EQ(dc.GetTextColor(), kVisitedLinkColor);
  // Create was not given this style. A static sends no click notifications without it.
  EXPECT_TRUE(link.GetStyle() & SS_NOTIFY);

  CStaticEx other;
  ASSERT_TRUE(other.Create("x", WS_CHILD | WS_VISIBLE, {10, 40, 150, 60}, &top, 8));
  other.SetLink("/nowhere/file.pdf");
  opener.works = false;
  // The answer is queued first, because OnClicked shows the message box before it returns.
  h.AnswerMessageBox(IDOK);
  EXPECT_EQ(other.OnClicked(), 0);
  EXPECT_EQ(other.visited, 0);
  ASSERT_FALSE(h.AskedSoFar().empty());
  EXPECT_EQ(h.AskedSoFar().back().text, "Unable to open /nowhere/file.pdf.");
  // The mask leaves only the icon bits of the style, so the buttons do not matter here.
  EXPECT_EQ(h.AskedSoFar().back().style & MB_ICONMASK, MB_ICONINFORMATION);
}

TEST_F(StaticExTest, ToggleWindowAndMessage) {
  // Records WM_APP + 7 and answers it with 42, the value OnClicked hands back below.
  MessageLog target(WM_APP + 7, 42);
  ASSERT_TRUE(target.CreateEx(0, "t", WS_OVERLAPPEDWINDOW | WS_VISIBLE, {0, 0, 50, 50}, nullptr));
  link.toggleWindow = &target;
  link.messageTarget = &target;
  link.clickMessage = WM_APP + 7;
  link.clickWParam = 3;
  link.clickLParam = -4;
  link.SetNotify(true);
  EXPECT_EQ(link.OnClicked(), 42);
  // The window started visible, so the first click hides it and the second shows it again.
  EXPECT_FALSE(target.IsWindowVisible());
  h.Click(link, {5, 5});
  h.Pump();
  EXPECT_TRUE(target.IsWindowVisible());
  EXPECT_EQ(target.got, (std::vector<std::pair<WPARAM, LPARAM>>{{3, -4}, {3, -4}}));
  EXPECT_TRUE(opener.opened.empty());

  CStaticEx copy;
  copy.Assign(link);
  EXPECT_EQ(copy.clickMessage, link.clickMessage);
  EXPECT_EQ(copy.toggleWindow, &target);
}

TEST_F(StaticExTest, BackgroundBrushes) {
  DC dc;
  EXPECT_EQ(Colours(dc), GetSysColorBrush(COLOR_BTNFACE));
  EXPECT_EQ(dc.GetTextColor(), GetSysColor(COLOR_WINDOWTEXT));
  // The setters return the colour that was in force before, here the default one.
  EXPECT_EQ(link.SetBackgroundColor(0x00FFEEDD), GetSysColor(COLOR_BTNFACE));
  const Brush* own = Colours(dc);
  EXPECT_EQ(own, link.backgroundBrush.get());
  EXPECT_EQ(own->Color(), 0x00FFEEDDu);
  EXPECT_EQ(dc.GetBkColor(), 0x00FFEEDDu);
  // The link owns its brush, so after a change the test asks for it again and does not read the
  // earlier pointer.
  link.SetBackgroundColor(0x00112233);
  EXPECT_EQ(Colours(dc)->Color(), 0x00112233u);
  EXPECT_EQ(link.SetTextColor(0x000000FF), GetSysColor(COLOR_WINDOWTEXT));
  Colours(dc);
  EXPECT_EQ(dc.GetTextColor(), 0x000000FFu);
  // The cast picks the overload that takes a font description.
  EXPECT_FALSE(link.SetFont(static_cast<const plat::FontDesc*>(nullptr)));
  EXPECT_TRUE(link.SetFont(-14, FW_BOLD, 0, "DejaVu Sans"));
  EXPECT_EQ(link.GetFont(), link.font.get());
}
