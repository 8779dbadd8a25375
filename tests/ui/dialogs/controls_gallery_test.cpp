// Every control of the dialog layer's lists, fields and links in one window, written as a
// picture for people to look at (also under the virtual X server).
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/gdi/sys_colors.h"
#include "platform/test/harness.h"
#include "ui/dialogs/case_lists.h"
#include "ui/dialogs/font_preview_combo.h"
#include "ui/dialogs/list_ex.h"
#include "ui/dialogs/numeric_edit.h"
#include "ui/dialogs/splitter_bar.h"
#include "ui/dialogs/static_ex.h"
#include "ui/dialogs/ui_dialogs_resources.h"

using namespace plat;

// Builds the controls under one top window, renders it once and saves the picture, then counts
// coloured pixels in that same picture to check the selection, the out-of-range field and the
// value bar. Resources are installed before any window exists and removed after the inner scope
// has destroyed them all.
TEST(ControlsGallery, EveryControlInOneWindow) {
  test::Harness h;
  InstallUiDialogsResources();
  {
    Wnd top;
    top.SetBackgroundBrush(GetSysColorBrush(COLOR_BTNFACE));
    ASSERT_TRUE(top.CreateEx(0, "controls", WS_OVERLAPPEDWINDOW | WS_VISIBLE, {0, 0, 640, 420}, nullptr));
    // Comes before the list box is made, and is put back to 0 at the end because there is no
    // fixture to do it.
    SetCaseSensitiveDefault(1);
    CListBoxCS names;
    ASSERT_TRUE(names.Create(WS_CHILD | WS_VISIBLE | WS_BORDER, {10, 10, 150, 110}, &top, 1));
    for (const char* n : {"Alpha", "alpha", "beta", "Beta"}) names.AddString(n);
    names.SendMessage(LB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("al"));
    CComboBoxCS combo;
    ASSERT_TRUE(combo.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWN, {10, 120, 150, 240}, &top, 2));
    combo.AddString("gamma");
    combo.SetCurSel(0);
    CNumericEdit field;
    ASSERT_TRUE(field.Create("", WS_CHILD | WS_VISIBLE | NES_SPIN | NES_POPUP | NES_BAR, {10, 160, 200, 190}, &top, 3));
    field.SetValue(60);
    CNumericEdit red;
    ASSERT_TRUE(red.Create("", WS_CHILD | WS_VISIBLE | NES_BAR, {10, 200, 200, 230}, &top, 4));
    // Writes the text straight into the inner edit instead of calling SetValue as the field above
    // does.
    red.edit.SetWindowText("250");
    CFontPreviewCombo fonts;
    ASSERT_TRUE(fonts.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, {220, 10, 620, 200}, &top, 5));
    fonts.FillFontList();
    CListCtrlEx list;
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT, {220, 50, 620, 200}, &top, 6));
    list.GetHeader();
    for (int32_t i = 0; i < 4; ++i) list.InsertColumn(i, std::string("Metric ") + char('A' + i), LVCFMT_LEFT, 90);
    for (int32_t r = 0; r < 4; ++r) {
      // Column 0 is the item's own text, so the cells start at 1. Each holds row * 10 + column, so
      // row 2, column 3 reads 23.
      list.InsertItem(r, "glyph " + std::to_string(r));
      for (int32_t c = 1; c < 4; ++c) list.SetItemText(r, c, std::to_string(r * 10 + c));
    }
    // Hides the second column, "Metric B", so the picture shows three of the four.
    list.header.ShowColumn(1, false);
    CStaticEx link;
    ASSERT_TRUE(link.Create("Open the font folder", WS_CHILD | WS_VISIBLE, {10, 250, 200, 270}, &top, 7));
    link.SetLink("/tmp");
    // Set by hand, so the link counts as visited without being opened.
    link.visited = 1;
    Wnd upper, lower;
    upper.SetBackgroundBrush(GetSysColorBrush(COLOR_WINDOW));
    lower.SetBackgroundBrush(GetSysColorBrush(COLOR_WINDOW));
    ASSERT_TRUE(upper.Create("", WS_CHILD | WS_VISIBLE | WS_BORDER, {220, 220, 620, 300}, &top));
    ASSERT_TRUE(lower.Create("", WS_CHILD | WS_VISIBLE | WS_BORDER, {220, 300, 620, 400}, &top));
    CSmartSplitterBar bar;
    // The rectangle is only a placeholder at creation; the panes handed over next meet at y 300.
    ASSERT_TRUE(bar.Create(WS_VISIBLE, {0, 0, 1, 1}, &top, 8));
    bar.SetPanes(&upper, &lower);
    // Lets waiting messages be handled before the picture is taken.
    h.Pump();
    const auto picture = h.Render(top);
    // Has to stop the test on null, as the picture is dereferenced from here on.
    ASSERT_NE(picture, nullptr);
    const auto path = test::WriteArtifact(*picture, "controls_gallery");
    EXPECT_TRUE(std::filesystem::exists(path));
    // What the window shows: pixels of a colour within a rectangle of a child's client area.
    auto pixels = [&](Wnd& child, Rect part, ColorRef colour) {
      // Goes through screen coordinates to bring the child's rectangle into those of the top
      // window, which the picture uses.
      Rect r = part;
      child.ClientToScreen(r);
      top.ScreenToClient(r);
      int32_t n = 0;
      // Clipped to the picture, so a child reaching past its edge never reads outside it. The
      // comparison ignores the top byte of each pixel.
      for (int32_t y = std::max(r.top, 0); y < std::min(r.bottom, picture->Height()); ++y)
        for (int32_t x = std::max(r.left, 0); x < std::min(r.right, picture->Width()); ++x)
          n += (picture->At(x, y) & 0xFFFFFF) == Surface::WordOf(colour);
      return n;
    };
    // "al" selects "alpha", the second name, only with case respected.
    const ColorRef highlight = GetSysColor(COLOR_HIGHLIGHT);
    // Only some highlight is asked for, since the item's text covers part of it.
    EXPECT_GT(pixels(names, names.GetItemRect(1), highlight), 0);
    EXPECT_EQ(pixels(names, names.GetItemRect(0), highlight), 0);
    // 250 lies outside 0..100: the field is red.
    EXPECT_GT(pixels(red.edit, red.edit.GetClientRect(), kOutOfRangeColor), 20);
    // The value bar of 60 is filled a little over half its width.
    const Rect& strip = field.bar;
    // The two parts leave a gap around the expected end at 60 percent. On a strip 100 pixels wide,
    // 0 to 54 must be filled and 65 to 99 empty, while the ten between are not checked, which
    // leaves room for rounding and edges.
    const Rect filled{strip.left, strip.top, strip.left + strip.Width() * 55 / 100, strip.bottom};
    const Rect rest{strip.left + strip.Width() * 65 / 100, strip.top, strip.right, strip.bottom};
    const ColorRef caption = GetSysColor(COLOR_ACTIVECAPTION);
    // Every pixel of this part must have the caption colour, so the count equals its area.
    EXPECT_EQ(pixels(field, filled, caption), filled.Width() * filled.Height());
    EXPECT_EQ(pixels(field, rest, caption), 0);
  }
  SetCaseSensitiveDefault(0);
  RemoveResources(&UiDialogsResources());
}
