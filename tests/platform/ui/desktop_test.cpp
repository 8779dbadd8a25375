// What the window layer takes from the desktop and hands to the program: the system colours
// from the toolkit's palette.
#include <gtest/gtest.h>

#include <vector>

#include "platform/gdi/gdi_objects.h"
#include "platform/test/harness.h"
#include "platform/ui/ui_testing.h"
#include "platform/ui/wnd.h"

using namespace plat;

namespace {

class Listener : public Wnd {
public:
  static const MessageMap* ThisMap() {
    static constexpr MsgEntry entries[] = {MapMessage<&Listener::OnSysColorChange>(WM_SYSCOLORCHANGE)};
    static constexpr MessageMap map{&Wnd::ThisMap, entries};
    return &map;
  }
  const MessageMap* GetMessageMap() const override { return ThisMap(); }
  std::vector<ColorRef> faces;  // the button face each notice found

private:
  LRESULT OnSysColorChange(WPARAM, LPARAM) {
    faces.push_back(GetSysColor(COLOR_BTNFACE));
    return 0;
  }
};

}  // namespace

TEST(Desktop, SystemColoursFollowTheToolkitsPaletteAndWindowsHearOfIt) {
  test::Harness h;
  Listener top, child;
  ASSERT_TRUE(top.CreateEx(0, "Top", WS_POPUP | WS_VISIBLE, {10, 10, 200, 200}, nullptr));
  ASSERT_TRUE(child.CreateEx(0, "", WS_CHILD | WS_VISIBLE, {0, 0, 50, 50}, &top, 3));
  const Brush* face = GetSysColorBrush(COLOR_BTNFACE);
  const ColorRef fixed = GetSysColor(COLOR_BTNFACE);

  uitest::UseFaceColour(Rgb(60, 70, 80));
  h.Pump();
  EXPECT_EQ(GetSysColor(COLOR_BTNFACE), Rgb(60, 70, 80));
  EXPECT_EQ(face->Color(), Rgb(60, 70, 80));  // held brushes follow
  EXPECT_EQ(top.faces, (std::vector<ColorRef>{Rgb(60, 70, 80)}));
  EXPECT_EQ(child.faces, top.faces);

  uitest::UseFixedLook();
  h.Pump();
  EXPECT_EQ(GetSysColor(COLOR_BTNFACE), fixed);
  EXPECT_EQ(top.faces.size(), 2u);
}
