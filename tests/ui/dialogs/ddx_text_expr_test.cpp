// Expression-aware numeric fields in a real dialog.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/core/resources.h"
#include "platform/test/harness.h"
#include "ui/dialogs/ddx_text_expr.h"

using namespace plat;

namespace {

// Five edit fields, one for each numeric type that DDX_TextExpr is used with here, are driven
// through a real dialog in both directions. Creating the dialog or calling UpdateData(false)
// writes the variables into the fields; UpdateData(true) reads the typed text, works it out if it
// is an expression and may rewrite the field as well as the variable. The fixture installs the
// template before it creates the dialog, because the dialog knows its template only by id. The
// tables pair a typed text with what is left in the field and in the variable afterwards.
enum : uint32_t { ID_SHORT = 201, ID_INT, ID_UINT, ID_FLOAT, ID_DOUBLE };
constexpr uint32_t IDD_FIELDS = 9100;
constexpr uint32_t kEdit = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER;
constexpr DlgItemTemplate kItems[] = {
    {CtlClass::edit, ID_SHORT, "", 7, 7, 80, 12, kEdit, 0, 0, ""},
    {CtlClass::edit, ID_INT, "", 7, 23, 80, 12, kEdit, 0, 0, ""},
    {CtlClass::edit, ID_UINT, "", 7, 39, 80, 12, kEdit, 0, 0, ""},
    {CtlClass::edit, ID_FLOAT, "", 7, 55, 80, 12, kEdit, 0, 0, ""},
    {CtlClass::edit, ID_DOUBLE, "", 7, 71, 80, 12, kEdit, 0, 0, ""},
};
constexpr DialogTemplate kDialogs[] = {
    {IDD_FIELDS, "Fields", 0, 0, 100, 90, WS_POPUP | WS_CAPTION, 0, "MS Shell Dlg", 8, kItems}};
constexpr ResourceSet kSet{kDialogs, {}, {}, {}, {}, {}};

class Fields : public Dialog {
public:
  Fields() : Dialog(IDD_FIELDS) {}
  int16_t s = -5;
  int32_t i = 42;
  uint32_t u = 7;
  // 0.1f is really about 0.100000001, so a field that shows "0.1" proves that the text is rounded
  // and not printed with all its digits.
  float f = 0.1f;
  double d = 0.1;
  // One exchange visits all five fields, so saving one typed field also reads the four others
  // again from the text they hold.
  void DoDataExchange(DataExchange* dx) override {
    DDX_TextExpr(dx, ID_SHORT, s);
    DDX_TextExpr(dx, ID_INT, i);
    DDX_TextExpr(dx, ID_UINT, u);
    DDX_TextExpr(dx, ID_FLOAT, f);
    DDX_TextExpr(dx, ID_DOUBLE, d);
  }
};

class TextExpr : public ::testing::Test {
protected:
  test::Harness h;
  Fields dlg;
  void SetUp() override {
    InstallResources(&kSet);
    ASSERT_TRUE(dlg.CreateModeless(nullptr));
  }
  void TearDown() override { RemoveResources(&kSet); }
};

}  // namespace

TEST_F(TextExpr, LoadingFormatsEachType) {
  EXPECT_EQ(dlg.GetDlgItemText(ID_SHORT), "-5");
  EXPECT_EQ(dlg.GetDlgItemText(ID_INT), "42");
  EXPECT_EQ(dlg.GetDlgItemText(ID_UINT), "7");
  EXPECT_EQ(dlg.GetDlgItemText(ID_FLOAT), "0.1");
  EXPECT_EQ(dlg.GetDlgItemText(ID_DOUBLE), "0.1");
}

// Field and variable can part ways: 10/4 writes 2.5 to the field but an int32_t cannot hold it, so
// the variable stays 42. Likewise 3-5 shows -2 while the unsigned variable stays 7. A plain number
// too large for int32_t is stored as INT32_MAX, whereas 40000 leaves the int16_t untouched.
TEST_F(TextExpr, IntegerFieldsEvaluateAndKeepTheirValueOnFailure) {
  struct Case {
    uint32_t field;
    const char* typed;
    const char* shown;  // the field after saving
    int64_t value;      // the variable after saving
  } cases[] = {
      {ID_INT, "12*3+4", "40", 40},          {ID_INT, "(100-20)/4", "20", 20},
      {ID_INT, "1,5*2", "3", 3},             {ID_INT, " 17 ", " 17 ", 17},
      {ID_INT, "-7", "-7", -7},              {ID_INT, "10/4", "2.5", 42},
      {ID_INT, "(1+2)-3", "(1+2)-3", 42},    {ID_INT, "8/0", "8/0", 42},
      {ID_INT, "1.2.3+1", "1.2.3+1", 42},    {ID_INT, "1+2=", "1+2=", 42},
      {ID_INT, "", "", 42},                  {ID_INT, "0", "0", 0},
      {ID_INT, "99999999999", "99999999999", INT32_MAX},
      {ID_UINT, "2^10", "1024", 1024},       {ID_UINT, "-7", "-7", 7},
      {ID_UINT, "3-5", "-2", 7},             {ID_SHORT, "2^10", "1024", 1024},
      {ID_SHORT, "40000", "40000", -5},      {ID_SHORT, "-200*100", "-20000", -20000},
      // The field reads 31 characters: the rest is never seen.
      {ID_INT, "1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1", "16", 16},
  };
  for (const Case& c : cases) {
    // The variables are reset and loaded again for each case, otherwise a value or a text left by
    // the case before could pass for this one's result.
    dlg.s = -5;
    dlg.i = 42;
    dlg.u = 7;
    dlg.UpdateData(false);
    // In the last case the 31 characters that are read hold sixteen ones and fifteen plus signs,
    // hence 16.
    dlg.SetDlgItemText(c.field, c.typed);
    EXPECT_TRUE(dlg.UpdateData(true)) << c.typed;  // no failure ever stops the exchange
    EXPECT_EQ(dlg.GetDlgItemText(c.field), c.shown) << c.typed;
    // The cast makes the whole conditional an int64_t. Without it the short would turn unsigned
    // beside dlg.u, and -5 would be compared as 4294967291.
    const int64_t got = c.field == ID_INT ? dlg.i : c.field == ID_UINT ? static_cast<int64_t>(dlg.u) : dlg.s;
    EXPECT_EQ(got, c.value) << c.typed;
  }
  EXPECT_TRUE(h.AskedSoFar().empty());  // the calculator never reports to the user here
}

// Unlike the integers, a float or double is overwritten even by text that does not parse: "1.5 x"
// stores the leading 1.5, 8/0 stores 8, and "abc" stores 0. A computed result is stored as rounded
// for display, so 2^0.5 gives exactly 1.414214.
TEST_F(TextExpr, FloatFieldsTakeWhatConvertedEvenWhenTheParseFailed) {
  struct Case {
    const char* typed;
    const char* shown;
    double value;
  } cases[] = {
      {"2^0.5", "1.414214", 1.414214}, {"1/3", "0.333333", 0.333333}, {"1,5*2", "3", 3.0},
      {"2.5", "2.5", 2.5},             {"1.5 x", "1.5 x", 1.5},       {"abc", "abc", 0.0},
      {"8/0", "8/0", 8.0},             {"0x10", "0x10", 0.0},         {"-0.25", "-0.25", -0.25},
  };
  // Nothing is reset between these cases; "abc" follows 1.5, so a variable that kept its value
  // would be noticed.
  for (const Case& c : cases) {
    dlg.SetDlgItemText(ID_DOUBLE, c.typed);
    dlg.SetDlgItemText(ID_FLOAT, c.typed);
    dlg.UpdateData(true);
    EXPECT_EQ(dlg.GetDlgItemText(ID_DOUBLE), c.shown) << c.typed;
    EXPECT_DOUBLE_EQ(dlg.d, c.value) << c.typed;
    // The expected value is narrowed first, because 0.333333 as a float differs from 0.333333 as a
    // double.
    EXPECT_FLOAT_EQ(dlg.f, static_cast<float>(c.value)) << c.typed;
  }
}

TEST_F(TextExpr, ARefusedLongFactorialLeavesTheField) {
  // The answer has to be queued before the exchange, since the question comes up inside
  // UpdateData. IDNO then ends like a failed integer parse: text and variable both stay.
  h.AnswerMessageBox(IDNO, "Confirm operation");
  dlg.SetDlgItemText(ID_INT, "1000!");
  dlg.UpdateData(true);
  EXPECT_EQ(dlg.i, 42);
  EXPECT_EQ(dlg.GetDlgItemText(ID_INT), "1000!");
}
