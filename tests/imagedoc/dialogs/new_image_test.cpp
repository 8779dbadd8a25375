// The New Image and Open Image dialogs answered by control id: the width limit of the depth,
// linked sizes, the mode's depths, the size checks with their messages, and the 2048 rule.
#include <gtest/gtest.h>

#include "imagedoc/dialogs/imagedoc_dialogs_res.h"
#include "imagedoc/dialogs/imagedoc_dialogs_resources.h"
#include "imagedoc/dialogs/new_image_dialogs.h"
#include "font_world.h"
#include "imagedoc/document/new_image_limits.h"
#include "platform/core/app_settings.h"
#include "platform/core/resources.h"
#include "platform/test/harness.h"

using namespace plat;

namespace {

class NewImage : public ::testing::Test {
protected:
  test::Harness h;
  ScopedAppSettings settings;
  void SetUp() override { InstallImagedocDialogsResources(); }
  void TearDown() override { RemoveImagedocDialogsResources(); }

  // Does what a user's choice does. SetCurSel sends no notification of its own, so CBN_SELCHANGE
  // is sent by hand, or the dialog would not react. A missing control ends only this helper, and
  // the calling test goes on with a recorded failure.
  static void Select(Wnd& dlg, uint32_t id, int32_t index) {
    auto* combo = dynamic_cast<ComboBox*>(dlg.GetDlgItem(id));
    ASSERT_NE(combo, nullptr) << id;
    combo->SetCurSel(index);
    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
  }
  static std::vector<std::string> Entries(Wnd& dlg, uint32_t id) {
    std::vector<std::string> out;
    // A missing combo box gives an empty list, so the comparison in the test fails instead of the
    // loop crashing.
    auto* combo = dynamic_cast<ComboBox*>(dlg.GetDlgItem(id));
    for (int32_t i = 0; combo && i < combo->GetCount(); ++i) out.push_back(combo->GetLBText(i));
    return out;
  }
};

}  // namespace

TEST_F(NewImage, TheWidthLimitFollowsTheDepthAndLinkedSizesKeepTheirProportion) {
  settings->General.ColorMode = 3;  // colour at 32 bits
  CNewImageDlg dlg;
  h.ScriptDialog([&](Wnd& w) {
    EXPECT_EQ(Entries(w, IDC_COLOR_MODE), (std::vector<std::string>{"Black & White", "Grayscale", "Color"}));
    EXPECT_EQ(Entries(w, IDC_COLOR_DEPTH).size(), 5u);
    EXPECT_FALSE(w.GetDlgItem(IDC_COLOR_TABLE)->IsWindowVisible());  // no table above 8 bits
    EXPECT_FALSE(w.GetDlgItem(IDC_NEW_CLIPBOARD)->IsWindowEnabled());
    w.SetDlgItemText(IDC_NEW_WIDTH, "40000");
    // At four bytes a pixel, 8191 pixels take 32764 bytes a row. The typed value is corrected in
    // the field at once, without waiting for OK.
    EXPECT_EQ(w.GetDlgItemText(IDC_NEW_WIDTH), "8191");
    // Colour at 32 bits to grey gives 8 bits, whose padded rows reach 32766 pixels.
    Select(w, IDC_COLOR_MODE, 1);
    EXPECT_EQ(dlg.Depth(), 8);
    EXPECT_EQ(w.GetDlgItemText(IDC_COLOR_DEPTH_LABEL), "Grays:");
    EXPECT_TRUE(w.GetDlgItem(IDC_COLOR_TABLE)->IsWindowVisible());
    w.SetDlgItemText(IDC_NEW_WIDTH, "40000");
    EXPECT_EQ(w.GetDlgItemText(IDC_NEW_WIDTH), "32766");
    // The lower bound is 1, so no image without columns can be typed.
    w.SetDlgItemText(IDC_NEW_WIDTH, "0");
    EXPECT_EQ(w.GetDlgItemText(IDC_NEW_WIDTH), "1");
    // Linked: 400 x 300 keeps 3:4.
    w.SetDlgItemText(IDC_NEW_WIDTH, "400");
    // Both sizes are typed before the link is switched on, so 400 x 300 is the proportion it
    // keeps.
    w.SetDlgItemText(IDC_NEW_HEIGHT, "300");
    auto* linked = dynamic_cast<Button*>(w.GetDlgItem(IDC_NEW_LINKED));
    linked->SetCheck(1);
    // SetCheck only changes the mark; the dialog learns of the click from this message.
    w.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_NEW_LINKED, BN_CLICKED), reinterpret_cast<LPARAM>(linked));
    // 800 * 300 / 400 = 600. The link works in the other direction too: a height of 150 then gives
    // a width of 150 * 400 / 300 = 200.
    w.SetDlgItemText(IDC_NEW_WIDTH, "800");
    EXPECT_EQ(w.GetDlgItemText(IDC_NEW_HEIGHT), "600");
    w.SetDlgItemText(IDC_NEW_HEIGHT, "150");
    EXPECT_EQ(w.GetDlgItemText(IDC_NEW_WIDTH), "200");
    // Black and white hides the depth.
    Select(w, IDC_COLOR_MODE, 0);
    EXPECT_EQ(dlg.Depth(), 1);
    EXPECT_FALSE(w.GetDlgItem(IDC_COLOR_DEPTH)->IsWindowVisible());
    h.ClickButton(w, IDOK);
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  // The members hold the last linked pair, including the width that was worked out and never
  // typed.
  EXPECT_EQ(dlg.width, 200);
  EXPECT_EQ(dlg.height, 150);
  // File > New leaves the settings' colour mode alone.
  EXPECT_EQ(settings->General.ColorMode, 3);
}

TEST_F(NewImage, TooLargeImagesAreRefusedWithTheirMessage) {
  // The depth counts towards the overall size: 3000 x 2000 is 24,000,000 bytes at 32 bits and is
  // refused, but 6,000,000 at 8 bits and accepted. The 9000 x 10 image is small and fails on its
  // width alone. The grey flag picks the mode named in the message, and a null message marks an
  // accepted size that must open no message box.
  struct Case {
    int32_t depth, width, height;
    bool grey;
    int32_t accepted;
    const char* message;  // its start
  } cases[] = {
      {32, 3000, 2000, false, 0, "Overall size of the image is too big."},
      {8, 3000, 2000, false, 1, nullptr},
      {32, 9000, 10, false, 0, "The image width exceeded the limit for the selected color mode (for the Million Colors image the width limit is 8191 pixels)."},
      {8, 33000, 10, true, 0, "The image width exceeded the limit for the selected color mode (for the 256 Grays image the width limit is 32766 pixels)."},
      {1, 32767, 4000, false, 1, nullptr},
  };
  for (const Case& c : cases) {
    // The answer has to be waiting before the call, because the message box opens and closes
    // inside CheckNewImageSize.
    if (c.message) h.AnswerDialog(IDOK);
    EXPECT_EQ(CheckNewImageSize(c.depth, c.width, c.height, c.grey), c.accepted) << c.depth << " " << c.width;
    if (c.message) {
      ASSERT_FALSE(h.AskedSoFar().empty());
      // rfind with position 0 can match only at the start, so this asks whether the text begins
      // with the expected message.
      EXPECT_EQ(h.AskedSoFar().back().text.rfind(c.message, 0), 0u) << h.AskedSoFar().back().text;
    }
  }
  // One answer was queued for each refusal, so none left over means that each refusal did ask.
  EXPECT_EQ(h.PendingAnswers(), 0u);

  // The dialog stays open on a refused size.
  settings->General.ColorMode = 3;
  CNewImageDlg dlg;
  h.ScriptDialog([&](Wnd& w) {
    w.SetDlgItemText(IDC_NEW_WIDTH, "3000");
    w.SetDlgItemText(IDC_NEW_HEIGHT, "2000");
    // Queued inside the script, just ahead of the click that brings up the message box on top of
    // the open dialog.
    h.AnswerDialog(IDOK);
    h.ClickButton(w, IDOK);
    EXPECT_TRUE(w.IsWindow());
    // The refused OK has not ended the dialog, so the script has to, or DoModal would not return.
    h.ClickButton(w, IDCANCEL);
  });
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

TEST_F(NewImage, SizesFromOutsideFollowThe2048Rule) {
  struct Case {
    int32_t w, h, fitW, fitH;
  } cases[] = {{5000, 100, 5000, 100}, {5000, 3000, 2048, 1229}, {3000, 5000, 1229, 2048},
               {100, 5000, 100, 5000}, {2048, 2048, 2048, 2048}, {640, 480, 640, 480}};
  for (const Case& c : cases) {
    int32_t w = c.w, hh = c.h;
    // Changes both arguments in place, hence the copies of the row's values.
    FitSizeTo2048(w, hh);
    EXPECT_EQ(w, c.fitW) << c.w << "x" << c.h;
    EXPECT_EQ(hh, c.fitH) << c.w << "x" << c.h;
  }
}

TEST_F(NewImage, OpenImageLimitsTheWidthTo8191AndSharesLinked) {
  // The link state is static and outlives a dialog, so it is set here rather than taken over from
  // whatever ran before. Being off, it also keeps the width and height checks below from changing
  // each other.
  CNewImageDimDlg::Linked() = 0;
  CNewImageDimDlg dlg;
  h.ScriptDialog([&](Wnd& w) {
    w.SetDlgItemText(IDC_NEW_WIDTH, "20000");
    EXPECT_EQ(w.GetDlgItemText(IDC_NEW_WIDTH), "8191");
    w.SetDlgItemText(IDC_NEW_HEIGHT, "0");
    EXPECT_EQ(w.GetDlgItemText(IDC_NEW_HEIGHT), "1");
    w.SetDlgItemText(IDC_NEW_HEIGHT, "50000");
    EXPECT_EQ(w.GetDlgItemText(IDC_NEW_HEIGHT), "32767");
    auto* linked = dynamic_cast<Button*>(w.GetDlgItem(IDC_NEW_LINKED));
    // No click message follows, so the new state has to be picked up from the button itself by the
    // time OK has closed the dialog.
    linked->SetCheck(1);
    h.ClickButton(w, IDOK);
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(CNewImageDimDlg::Linked(), 1);
}

namespace {

// A colour-mode dialog that carries the black-and-white conversion, as Change Color Mode does.
constexpr uint32_t IDD_CONVERSION_TEST = 9400;
constexpr uint32_t kChild = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
// Carries the control ids the tests below look up, the conversion controls among them.
constexpr DlgItemTemplate kConversionItems[] = {
    {CtlClass::comboBox, IDC_COLOR_MODE, "", 7, 7, 100, 60, kChild | CBS_DROPDOWNLIST, 0, 0, ""},
    {CtlClass::staticText, IDC_COLOR_DEPTH_LABEL, "Colors:", 7, 24, 40, 8, WS_CHILD | WS_VISIBLE, 0, 0, ""},
    {CtlClass::comboBox, IDC_COLOR_DEPTH, "", 50, 22, 100, 60, kChild | CBS_DROPDOWNLIST, 0, 0, ""},
    {CtlClass::staticText, IDC_COLOR_TABLE_LABEL, "Color table:", 7, 40, 40, 8, WS_CHILD | WS_VISIBLE, 0, 0, ""},
    {CtlClass::comboBox, IDC_COLOR_TABLE, "", 50, 38, 100, 60, kChild | CBS_DROPDOWNLIST, 0, 0, ""},
    {CtlClass::comboBox, IDC_COLOR_METHOD, "", 7, 56, 100, 60, kChild | CBS_DROPDOWNLIST, 0, 0, ""},
    {CtlClass::staticText, IDC_COLOR_QUALITY_LABEL, "Threshold:", 7, 74, 40, 8, WS_CHILD | WS_VISIBLE, 0, 0, ""},
    {CtlClass::trackbar, IDC_COLOR_QUALITY_SLIDER, "", 50, 72, 100, 15, kChild | TBS_NOTICKS, 0, 0, ""},
    {CtlClass::edit, IDC_COLOR_QUALITY, "", 155, 72, 30, 12, kChild | WS_BORDER, 0, 0, ""},
    {CtlClass::button, IDC_COLOR_THRESHOLD_COLOR, "", 7, 90, 30, 14, kChild, 0, 0, ""},
    {CtlClass::button, IDC_COLOR_THRESHOLD_PICKER, "", 40, 90, 14, 14, kChild, 0, 0, ""},
    {CtlClass::button, IDOK, "OK", 140, 90, 50, 14, kChild | BS_DEFPUSHBUTTON, 0, 0, ""},
};
constexpr DialogTemplate kConversionDialogs[] = {{IDD_CONVERSION_TEST, "Color Mode", 0, 0, 200, 110,
                                                   WS_POPUP | WS_CAPTION, 0, "MS Shell Dlg", 8, kConversionItems}};
constexpr ResourceSet kConversionSet{kConversionDialogs, {}, {}, {}, {}, {}};

// Opens the color mode dialog on the template above, with the conversion switched on before the
// window exists. The overrides let a test hide the conversion controls and count how often the
// threshold colour is set up.
class ConversionDialog : public CFontColorModeDialog {
public:
  ConversionDialog() : CFontColorModeDialog(IDD_CONVERSION_TEST) { hasConversion = 1; }
  // True makes the base class keep its conversion controls hidden, as the second dialog of the
  // test below shows.
  bool HasOwnThresholdColor() override { return hidden; }
  void SetUpThresholdColour() override { ++colourSetUps; }
  bool hidden = false;
  int32_t colourSetUps = 0;
};

// The control must exist, as the pointer is used without a check.
bool Shown(Wnd& w, uint32_t id) { return w.GetDlgItem(id)->IsWindowVisible(); }

}  // namespace

TEST_F(NewImage, TheConversionControlsShowForBlackAndWhiteAndAdaptivePalettesForColour) {
  FontWorld world;  // the standard colour tables
  // Comes on top of the set installed by SetUp and is removed at the end of the test.
  InstallResources(&kConversionSet);
  settings->General.ColorMode = 1;
  ConversionDialog dlg;
  h.ScriptDialog([&](Wnd& w) {
    // The script runs once the dialog is open, so the single set-up belongs to the opening.
    EXPECT_EQ(dlg.colourSetUps, 1);
    for (uint32_t id : {IDC_COLOR_METHOD, IDC_COLOR_QUALITY_SLIDER, IDC_COLOR_QUALITY, IDC_COLOR_QUALITY_LABEL})
      EXPECT_TRUE(Shown(w, id)) << id;
    EXPECT_EQ(Entries(w, IDC_COLOR_METHOD), (std::vector<std::string>{"Luminosity", "Opacity", "Color"}));
    EXPECT_EQ(w.GetDlgItemText(IDC_COLOR_QUALITY), "50");
    EXPECT_FALSE(Shown(w, IDC_COLOR_THRESHOLD_COLOR)) << "the colour only for the colour method";
    Select(w, IDC_COLOR_METHOD, 2);
    // Methods count from 1 while the list counts from 0, so entry 2 is method 3.
    EXPECT_EQ(dlg.values.method, 3);
    EXPECT_TRUE(Shown(w, IDC_COLOR_THRESHOLD_COLOR));
    EXPECT_TRUE(Shown(w, IDC_COLOR_THRESHOLD_PICKER));
    // The field clamps into the slider; the slider writes the field.
    auto* slider = dynamic_cast<SliderCtrl*>(w.GetDlgItem(IDC_COLOR_QUALITY_SLIDER));
    ASSERT_NE(slider, nullptr);
    // The order of the rows matters: "x" is no number and leaves the level of the row before it,
    // which is 30. Out of range values go to the nearest end, 150 to 100 and -4 to 0.
    struct Typed {
      const char* text;
      int32_t level;
    } typed[] = {{"150", 100}, {"-4", 0}, {"30", 30}, {"x", 30}};
    for (const Typed& t : typed) {
      w.SetDlgItemText(IDC_COLOR_QUALITY, t.text);
      EXPECT_EQ(slider->GetPos(), t.level) << t.text;
      EXPECT_EQ(dlg.values.quality, t.level) << t.text;
    }
    slider->SetPos(70);
    // A slider reports to its parent through WM_HSCROLL, and SetPos alone sends nothing, so the
    // field would keep its old text.
    w.SendMessage(WM_HSCROLL, TB_THUMBPOSITION, reinterpret_cast<LPARAM>(slider));
    EXPECT_EQ(w.GetDlgItemText(IDC_COLOR_QUALITY), "70");

    // Colour at 8 bits lists the adaptive palettes after the standard tables; grey does not.
    Select(w, IDC_COLOR_MODE, 2);
    EXPECT_FALSE(Shown(w, IDC_COLOR_QUALITY_SLIDER));
    EXPECT_FALSE(Shown(w, IDC_COLOR_THRESHOLD_COLOR));
    Select(w, IDC_COLOR_DEPTH, 2);
    ASSERT_EQ(dlg.Depth(), 8);
    const std::vector<std::string> tables = Entries(w, IDC_COLOR_TABLE);
    // The three adaptive palettes come last, so an index below standardTables is a standard table
    // and the rest are adaptive.
    ASSERT_EQ(tables.size(), static_cast<size_t>(dlg.standardTables) + 3);
    EXPECT_EQ(tables.back(), "Adaptive (fine quality)");
    Select(w, IDC_COLOR_TABLE, dlg.standardTables + 1);
    // Entry standardTables + 1 is the second adaptive palette and gives level 2. No standard table
    // is chosen then, which colorTable shows as 0; standard tables count from 1.
    EXPECT_EQ(dlg.values.colorTable, 0);
    EXPECT_EQ(dlg.values.adaptive, 1);
    EXPECT_EQ(dlg.values.adaptiveLevel, 2);
    // With no standard tables, entry 0 would be an adaptive palette and the checks below would
    // test the wrong thing.
    ASSERT_GT(dlg.standardTables, 0);
    Select(w, IDC_COLOR_TABLE, 0);
    EXPECT_EQ(dlg.values.adaptive, 0);
    EXPECT_GE(dlg.values.colorTable, 1);
    Select(w, IDC_COLOR_MODE, 1);
    EXPECT_EQ(Entries(w, IDC_COLOR_TABLE).size(), static_cast<size_t>(dlg.standardTables));
    h.ClickButton(w, IDOK);
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);

  // A dialog that keeps them hidden.
  ConversionDialog hiding;
  // Set before DoModal, because the controls are already hidden when the script first sees them.
  hiding.hidden = true;
  h.ScriptDialog([&](Wnd& w) {
    EXPECT_FALSE(Shown(w, IDC_COLOR_QUALITY_SLIDER));
    EXPECT_FALSE(Shown(w, IDC_COLOR_METHOD));
    h.ClickButton(w, IDOK);
  });
  hiding.DoModal();
  RemoveResources(&kConversionSet);
}
