// The font combo box: the families it lists, its preview fonts, styles and data exchange.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "platform/test/harness.h"
#include "ui/dialogs/font_preview_combo.h"
#include "ui/dialogs/ui_dialogs_resources.h"

using namespace plat;

namespace {

// The families fontconfig reports, by their first name.
std::set<std::string> FcListFamilies() {
  // Several font files can belong to one family, so a set is used to keep each name once.
  std::set<std::string> out;
  FILE* p = popen("fc-list : family 2>/dev/null", "r");
  // An empty result, whether the pipe could not be opened or the tool printed nothing, makes the
  // caller skip its test.
  if (!p) return out;
  char line[512];
  while (std::fgets(line, sizeof line, p)) {
    std::string s(line);
    // A family may be listed under several names separated by commas. Cutting at the first comma
    // or line feed turns "Foo,Foo Light" into "Foo" and removes the line end as well.
    s = s.substr(0, s.find_first_of(",\n"));
    if (!s.empty()) out.insert(s);
  }
  pclose(p);
  return out;
}

class FontComboTest : public ::testing::Test {
protected:
  test::Harness h;
  Wnd top;
  CFontPreviewCombo combo;
  void SetUp() override {
    InstallUiDialogsResources();
    ASSERT_TRUE(top.CreateEx(0, "fonts", WS_OVERLAPPEDWINDOW | WS_VISIBLE, {0, 0, 300, 300}, nullptr));
    ASSERT_TRUE(combo.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, {10, 10, 250, 200}, &top, 9));
    // The box is filled only once its window exists, because the families become items of that
    // window.
    combo.FillFontList();
  }
  void TearDown() override {
    // The child goes before its parent, and both go before the resources are removed.
    combo.DestroyWindow();
    top.DestroyWindow();
    RemoveResources(&UiDialogsResources());
  }
};

}  // namespace

TEST_F(FontComboTest, ListsTheInstalledFamiliesEachInItsOwnFace) {
  const std::set<std::string> expected = FcListFamilies();
  if (expected.empty()) GTEST_SKIP() << "oracle not installed: fc-list";
  std::set<std::string> listed;
  for (int32_t i = 0; i < combo.GetCount(); ++i) {
    const std::string face = combo.GetLBText(i);
    listed.insert(face);
    // This has to stop the test on failure: fonts[face] below would insert an empty entry for a
    // missing face and then follow a null pointer.
    ASSERT_TRUE(combo.fonts.count(face)) << face;
    EXPECT_EQ(combo.fonts[face]->FamilyName(), face);
    EXPECT_EQ(combo.GetItemData(i), static_cast<uintptr_t>(4)) << face;  // all scalable here
  }
  EXPECT_EQ(listed, expected);
  EXPECT_EQ(combo.GetCurSel(), 0);
  EXPECT_GT(combo.maxNameWidth, 0);
  EXPECT_GT(combo.maxSampleWidth, 0);

  MEASUREITEMSTRUCT mis;
  combo.MeasureItem(&mis);
  EXPECT_EQ(mis.itemHeight, 20u);
  combo.SetFontHeight(30, true);
  combo.MeasureItem(&mis);
  // A font height of 30 gives a row of 34, four more than the font.
  EXPECT_EQ(mis.itemHeight, 34u);

  // The list's width is set in answer to this notification, so it is sent by hand before the width
  // is read. The list must have room for the widest name, the widest sample, the margins and a
  // scroll bar.
  combo.NotifyParent(CBN_DROPDOWN);
  EXPECT_GE(combo.GetDroppedWidth(), GetSystemMetrics(SM_CXVSCROLL) + 15 + combo.maxNameWidth + combo.maxSampleWidth + 20);
  const auto picture = h.Render(top);
  test::WriteArtifact(*picture, "font_preview_combo");
}

TEST_F(FontComboTest, StylesRefillAndDataExchange) {
  // Any entry but the first will do: a refill puts the selection back to 0, so a 2 that survives
  // shows that the style changed without one.
  combo.SetCurSel(2);
  combo.SetDisplayStyle(kFontPreviewName, false);
  EXPECT_EQ(combo.GetCurSel(), 2);
  combo.SetDisplayStyle(kFontPreviewNameInFace, true);
  EXPECT_EQ(combo.GetCurSel(), 0);
  EXPECT_FALSE(combo.fonts.empty());
  EXPECT_EQ(combo.maxNameWidth, 0);  // only the name-and-sample styles measure
  combo.SetDisplayStyle(kFontPreviewName, true);
  // Names in the ordinary face need no preview fonts, so the refill leaves the map empty.
  EXPECT_TRUE(combo.fonts.empty());

  // The template goes to the dialog by pointer, so it needs no id lookup and no installed resource
  // set.
  static constexpr DialogTemplate empty{901, "d", 0, 0, 100, 40, WS_POPUP | WS_CAPTION, 0, "", 8, {}};
  Dialog dialog(&empty);
  ASSERT_TRUE(dialog.CreateModeless(nullptr));
  CFontPreviewCombo inside;
  ASSERT_TRUE(inside.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, {0, 0, 200, 150}, &dialog, 77));
  inside.FillFontList();
  ASSERT_GT(inside.GetCount(), 1);
  struct Case {
    std::string load;
    std::string saved;
  };
  const std::string second = inside.GetLBText(1);
  // An unknown face falls back to the first entry, the first five letters of a name select
  // whatever FindString finds for them, and a full name selects itself.
  const Case cases[] = {{"No Such Face", inside.GetLBText(0)}, {second.substr(0, 5), inside.GetLBText(inside.FindString(-1, second.substr(0, 5)))}, {second, second}};
  for (const Case& c : cases) {
    std::string face = c.load;
    // Loading and saving use the same string: loading selects an entry from it, and saving
    // overwrites it with the name of the entry selected.
    DataExchange load(&dialog, false);
    DDX_FontPreviewCombo(&load, 77, face);
    DataExchange save(&dialog, true);
    DDX_FontPreviewCombo(&save, 77, face);
    EXPECT_EQ(face, c.saved) << c.load;
  }
  // With nothing selected, saving must replace the old "x" with an empty string.
  inside.SetCurSel(-1);
  std::string face = "x";
  DataExchange save(&dialog, true);
  DDX_FontPreviewCombo(&save, 77, face);
  EXPECT_EQ(face, "");
}
