// The dialog dumper's rules on a window of hand-placed controls.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "platform/test/harness.h"
#include "ui/dialogs/dialog_dump.h"

using namespace plat;

namespace {

// A window is filled with controls of the kinds the dumper converts, and the text it writes is
// searched for the expected lines. ReadDialogNames fills the state with names from a header,
// DialogIdName looks ids up there, and DumpDialog writes a 'WIND' resource with one object per
// kept control, followed by a 'RidL' list of their ids. The same state also collects the strings
// of combo boxes. Edges are converted one by one with (v x 10 + 70) / 8 in whole numbers, and most
// of the expected figures follow from that.
class DialogDumpTest : public ::testing::Test {
protected:
  test::Harness h;
  Wnd dialog;
  Static label, right, frameKept, frameDropped;
  Edit edit;
  Button check, radio, ok;
  ListBox list;
  ComboBox combo;
  DialogDumpState state;
  void SetUp() override {
    ASSERT_TRUE(dialog.CreateEx(0, "Fonts & \"sizes\"", WS_OVERLAPPEDWINDOW, {0, 0, 400, 300}, nullptr));
    // The caption holds one of each character with a rule of its own: the ampersand is dropped,
    // quotes and the backslash are escaped, and the line feed comes out as \r. The id 0xFFFF is
    // written as 0 and does not appear in the id list.
    ASSERT_TRUE(label.Create("A&b \"q\" c:\\d\nnext", WS_CHILD | WS_VISIBLE | SS_LEFT, {0, 0, 80, 16}, &dialog, 0xFFFF));
    ASSERT_TRUE(right.Create("R", WS_CHILD | WS_VISIBLE | SS_RIGHT, {0, 20, 80, 36}, &dialog, 10));
    // Top 40 converts to 58 and bottom 41 to 60, two units high. The next frame's bottom 42
    // converts to 61, three units high, and that is enough to leave it out.
    ASSERT_TRUE(frameKept.Create("", WS_CHILD | WS_VISIBLE | SS_ETCHEDFRAME, {0, 40, 80, 41}, &dialog, 11));
    ASSERT_TRUE(frameDropped.Create("", WS_CHILD | WS_VISIBLE | SS_ETCHEDFRAME, {0, 40, 80, 42}, &dialog, 17));
    ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE, {100, 0, 200, 20}, &dialog, 12));
    // This limit comes back as the 30 in the EditText entry.
    edit.LimitText(30);
    ASSERT_TRUE(check.Create("&Bold", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, {100, 30, 200, 46}, &dialog, 13));
    check.EnableWindow(false);
    ASSERT_TRUE(radio.Create("Wide", WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON, {100, 50, 200, 66}, &dialog, 14));
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE, {0, 100, 100, 200}, &dialog, 15));
    ASSERT_TRUE(combo.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, {120, 100, 220, 200}, &dialog, 16));
    combo.AddString("a");
    // Strings of a combo box keep their ampersand, unlike captions.
    combo.AddString("b&c");
    ASSERT_TRUE(ok.Create("OK", WS_CHILD | WS_VISIBLE, {300, 250, 380, 270}, &dialog, 1));
  }
};

// The added line feed means the expected text must run to the end of its line. The start is not
// anchored, so the expected strings carry their own indentation.
bool Has(const std::string& text, const std::string& line) { return text.find(line + "\n") != std::string::npos; }

}  // namespace

TEST_F(DialogDumpTest, ControlsBecomeObjects) {
  // Only two of the five lines give a name: the others have another prefix, a value with a letter
  // in it, or no #define. Spaces and tabs may separate the parts. Both names stand for 300, and
  // the one that comes first in the header is the one returned.
  std::istringstream header(
      "#define IDD_FONTS 300\n#define  IDD_ALSO\t300\n#define IDC_X 5\n#define IDD_BAD 12x\n#undef IDD_NO 1\n");
  ReadDialogNames(header, state);
  ASSERT_EQ(state.names.size(), 2u);
  EXPECT_EQ(DialogIdName(state, 300), "IDD_FONTS");
  EXPECT_EQ(DialogIdName(state, 0), "0");
  EXPECT_EQ(DialogIdName(state, 1), "IDOK");
  EXPECT_EQ(DialogIdName(state, 2), "IDCANCEL");
  // The value 12x was not read as 12, so that id has no name and the answer is empty.
  EXPECT_EQ(DialogIdName(state, 12), "");

  std::ostringstream out;
  DumpDialog(out, 300, dialog, state);
  const std::string text = out.str();
  const Rect c = dialog.GetClientRect();
  // A size is the difference of two converted edges, and edge 0 converts to 70 / 8 = 8. This is
  // not the same as scaling the size: 85 gives 115 - 8 = 107, while 85 x 10 / 8 is 106.
  const int32_t W = (c.right * 10 + 70) / 8 - 8, H = (c.bottom * 10 + 70) / 8 - 8;
  EXPECT_TRUE(Has(text, "resource 'WIND'(IDD_FONTS){")) << text;
  // The window's rectangle is written top, left, bottom, right from a corner at 200, 200, so the
  // height comes first. The object entries put width before height and left before top.
  EXPECT_TRUE(Has(text, "  {200, 200, " + std::to_string(H + 200) + ", " + std::to_string(W + 200) + "},"));
  EXPECT_TRUE(Has(text, "  \"Fonts  \\\"sizes\\\"\","));
  // (v x 10 + 70) / 8: 0 -> 8, 80 -> 108, 16 -> 28.
  EXPECT_TRUE(Has(text, "    ObjectData {StaticText {0, {100, 20}, visible , enabled, unbound, unbound, unbound, unbound, 8, 8, 0,"));
  EXPECT_TRUE(Has(text, "      defaultSuperView, useAppFont, \"Ab \\\"q\\\" c:\\\\d\\rnext\"}},"));
  EXPECT_TRUE(Has(text, "      defaultSuperView, useAppRightFont, \"R\"}},"));
  // The frame two units high after conversion is kept three high; the other is left out.
  EXPECT_TRUE(Has(text, "    ObjectData {SeparatorLine {11, {100, 3}, visible , enabled, unbound, unbound, unbound, unbound, 8, 58, 0,"));
  EXPECT_EQ(text.find("{17,"), std::string::npos);
  // Some heights are fixed and not converted. This field would be 33 - 8 = 25 high but is written
  // as 23, the check box is 16 where its edges give 66 - 46 = 20, and a push button is 20 where
  // they give 346 - 321 = 25.
  EXPECT_TRUE(Has(text, "    ObjectData {EditText {12, {125, 23}, visible , enabled, unbound, unbound, unbound, unbound, 133, 8, 0,"));
  EXPECT_NE(text.find("\"\", 30, hasBox"), std::string::npos);
  EXPECT_TRUE(Has(text, "    ObjectData {CheckBox {13, {125, 16}, visible , disabled, unbound, unbound, unbound, unbound, 133, 46, 0,"));
  EXPECT_TRUE(Has(text, "      defaultSuperView, 13, unchecked, useAppFont, \"Bold\"}},"));
  EXPECT_TRUE(Has(text, "      defaultSuperView, 14, off, useAppFont, \"Wide\"}},"));
  EXPECT_TRUE(Has(text, "      defaultSuperView, noHorizScroll, hasVertScroll, noGrowBox, hasFocusBox, 15, useSystemFont, textList, {}}},"));
  EXPECT_NE(text.find("alignLeft, 700 , 0, noResMenu"), std::string::npos);
  // Only OK: it keeps its own place.
  EXPECT_TRUE(Has(text, "    ObjectData {PushButton {1, {100, 20}, visible , enabled, unbound, unbound, unbound, unbound, 383, 321, 0,"));
  // The ids follow the order in which the controls were created. The label with id 0 and the
  // dropped frame 17 are absent.
  EXPECT_TRUE(Has(text, "resource 'RidL' (IDD_FONTS) {{\n  10,\n  11,\n  12,\n  13,\n  14,\n  15,\n  16,\n  1,\n}};"));
  // Each entry is the index in comboItems where a combo box's strings begin; there is one box, so
  // it begins at 0.
  EXPECT_EQ(state.comboStarts, std::vector<int32_t>{0});
  EXPECT_EQ(state.comboItems, (std::vector<std::string>{"a", "b&c"}));
}

TEST_F(DialogDumpTest, OkAndCancelChangePlaces) {
  Button cancel;
  // Cancel stands on the left here: its left edge 200 converts to 258 and that of OK, 300, to 383.
  // In the dump OK gets 258 and Cancel 383, while the top stays 321 for both.
  ASSERT_TRUE(cancel.Create("Cancel", WS_CHILD | WS_VISIBLE, {200, 250, 280, 270}, &dialog, 2));
  std::ostringstream out;
  DumpDialog(out, 0, dialog, state);
  const std::string text = out.str();
  // A dialog id of 0 is written as a plain number.
  EXPECT_TRUE(Has(text, "resource 'WIND'(0){"));
  EXPECT_TRUE(Has(text, "    ObjectData {PushButton {1, {100, 20}, visible , enabled, unbound, unbound, unbound, unbound, 258, 321, 0,"));
  EXPECT_TRUE(Has(text, "    ObjectData {PushButton {2, {100, 20}, visible , enabled, unbound, unbound, unbound, unbound, 383, 321, 0,"));
  EXPECT_TRUE(Has(text, "      defaultSuperView, 2, 0, textOnly, useSystemFont, \"Cancel\", notDefault}},"));
}
