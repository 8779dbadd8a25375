// List and combo boxes whose searches respect letter case.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/test/harness.h"
#include "platform/ui/dialog.h"
#include "ui/dialogs/case_lists.h"

using namespace plat;

namespace {

// Searches report positions in this list, so its order is part of the expected results: Alpha 0,
// beta 1, Beta 2, alpha 3, gamma 4. The names differ partly by case alone, so a search that
// ignores case stops at another item than one that respects it.
const std::vector<std::string> kNames = {"Alpha", "beta", "Beta", "alpha", "gamma"};

class CaseListTest : public ::testing::Test {
protected:
  // Declared before the window so that it is destroyed after it, members going in reverse order.
  test::Harness h;
  Wnd top;
  void SetUp() override {
    ASSERT_TRUE(top.CreateEx(0, "lists", WS_OVERLAPPEDWINDOW | WS_VISIBLE, {0, 0, 300, 300}, nullptr));
  }
  // The default is shared state outside the boxes, so it is put back to 0 for the tests that run
  // next.
  void TearDown() override { SetCaseSensitiveDefault(0); }
  // Both boxes made and filled with the names (the list id 1, the combo 2).
  void Make(CListBoxCS& list, CComboBoxCS& combo, uint32_t comboStyle, Wnd* parent = nullptr) {
    // ASSERT_TRUE needs a function returning void, so the boxes come in by reference and stay
    // owned by the caller. No sort style is given, which keeps the items in the order of kNames.
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE, {0, 0, 100, 100}, parent ? parent : &top, 1));
    ASSERT_TRUE(combo.Create(WS_CHILD | WS_VISIBLE | comboStyle, {110, 0, 200, 100}, parent ? parent : &top, 2));
    for (const std::string& n : kNames) {
      list.AddString(n);
      combo.AddString(n);
    }
  }
};

// Sends the raw message, with the item before the first one searched in WPARAM and the text
// pointer in LPARAM. A start of -1 therefore begins at item 0.
LRESULT Find(Wnd& box, uint32_t msg, int32_t start, const char* text) {
  return box.SendMessage(msg, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(text));
}

}  // namespace

TEST_F(CaseListTest, SearchesWithAndWithoutCase) {
  struct Case {
    int32_t caseSensitive;
    uint32_t listMsg, comboMsg;
    int32_t start;
    const char* text;
    LRESULT found;
  };
  // Each search begins after the start item and goes round. From 3, "B" with case passes gamma,
  // Alpha and beta and ends at Beta, 2. Empty and null texts match nothing, and the exact form
  // refuses "Alph" because the whole name must agree.
  const Case cases[] = {
      {1, LB_FINDSTRING, CB_FINDSTRING, -1, "a", 3},        // skips "Alpha"
      {0, LB_FINDSTRING, CB_FINDSTRING, -1, "a", 0},
      {1, LB_FINDSTRING, CB_FINDSTRING, 3, "B", 2},         // wraps past the end
      {1, LB_FINDSTRING, CB_FINDSTRING, 4, "Al", 0},        // from the last item to the first
      {0, LB_FINDSTRING, CB_FINDSTRING, 0, "alpha", 3},     // the start item comes last
      {1, LB_FINDSTRINGEXACT, CB_FINDSTRINGEXACT, -1, "beta", 1},
      {1, LB_FINDSTRINGEXACT, CB_FINDSTRINGEXACT, -1, "BETA", -1},
      {0, LB_FINDSTRINGEXACT, CB_FINDSTRINGEXACT, 1, "BETA", 2},
      {1, LB_FINDSTRINGEXACT, CB_FINDSTRINGEXACT, -1, "Alph", -1},
      {1, LB_FINDSTRING, CB_FINDSTRING, -1, "", -1},
      {0, LB_FINDSTRING, CB_FINDSTRING, -1, nullptr, -1},
      {1, LB_FINDSTRING, CB_FINDSTRING, 99, "g", 4},        // a start past the end searches all
  };
  for (const Case& c : cases) {
    // Set before the boxes are made, so that they are built under the mode being tested.
    SetCaseSensitiveDefault(c.caseSensitive);
    CListBoxCS list;
    CComboBoxCS combo;
    Make(list, combo, CBS_DROPDOWN);
    // The null case needs its own word, since a std::string can't be built from a null pointer.
    const std::string what = std::to_string(c.caseSensitive) + " " + (c.text ? c.text : "null") + " from " + std::to_string(c.start);
    EXPECT_EQ(Find(list, c.listMsg, c.start, c.text), c.found) << what;
    EXPECT_EQ(Find(combo, c.comboMsg, c.start, c.text), c.found) << what;
  }
}

TEST_F(CaseListTest, SelectStringSelectsWhatItFinds) {
  SetCaseSensitiveDefault(1);
  CListBoxCS list;
  CComboBoxCS combo;
  Make(list, combo, CBS_DROPDOWNLIST);
  EXPECT_EQ(Find(list, LB_SELECTSTRING, -1, "be"), 1);
  EXPECT_EQ(list.GetCurSel(), 1);
  // A miss answers -1 and leaves the earlier selection, item 1, in place.
  EXPECT_EQ(Find(list, LB_SELECTSTRING, -1, "zz"), -1);
  EXPECT_EQ(list.GetCurSel(), 1);
  EXPECT_EQ(Find(combo, CB_SELECTSTRING, -1, "al"), 3);
  EXPECT_EQ(combo.GetCurSel(), 3);

  // Changes this one box while the default stays 1. From item 1 the search starts at 2, where "BE"
  // now matches "Beta".
  list.SetCaseSensitive(0);
  EXPECT_EQ(list.GetCaseSensitive(), 0);
  EXPECT_EQ(Find(list, LB_SELECTSTRING, 1, "BE"), 2);
}

// Checks that member calls, messages and the DDX functions agree on one item in both modes. "Be",
// for example, gives 2 with case and 1 without, as "beta" comes earlier.
TEST_F(CaseListTest, TheCallsAndTheDataExchangeSearchAsTheMessagesDo) {
  // The template holds no controls; Make adds the boxes as children of the dialog, where the
  // exchange below reaches them by their ids 1 and 2.
  static constexpr DialogTemplate empty{900, "d", 0, 0, 220, 120, WS_POPUP | WS_CAPTION, 0, "", 8, {}};
  struct Case {
    const char* text;
    bool exact;
    int32_t withCase, withoutCase;
  } cases[] = {{"a", false, 3, 0}, {"alpha", true, 3, 0}, {"BETA", true, -1, 1}, {"Be", false, 2, 1}};
  for (const int32_t caseSensitive : {1, 0}) {
    SetCaseSensitiveDefault(caseSensitive);
    Dialog dialog(&empty);
    ASSERT_TRUE(dialog.CreateModeless(nullptr));
    CListBoxCS list;
    CComboBoxCS combo;
    Make(list, combo, CBS_DROPDOWN, &dialog);
    for (const Case& c : cases) {
      const int32_t want = caseSensitive ? c.withCase : c.withoutCase;
      const std::string what = std::to_string(caseSensitive) + " " + c.text;
      EXPECT_EQ(c.exact ? list.FindStringExact(-1, c.text) : list.FindString(-1, c.text), want) << what;
      EXPECT_EQ(c.exact ? combo.FindStringExact(-1, c.text) : combo.FindString(-1, c.text), want) << what;
      EXPECT_EQ(Find(list, c.exact ? LB_FINDSTRINGEXACT : LB_FINDSTRING, -1, c.text), want) << what;
    }
    EXPECT_EQ(combo.SelectString(-1, "Be"), caseSensitive ? 2 : 1);
    EXPECT_EQ(combo.GetCurSel(), caseSensitive ? 2 : 1);
    // The data exchange loads "alpha" into the item of that spelling.
    std::string value = "alpha";
    DataExchange load(&dialog, false);
    DDX_LBString(&load, 1, value);
    EXPECT_EQ(list.GetCurSel(), caseSensitive ? 3 : 0);
    DDX_CBString(&load, 2, value);
    EXPECT_EQ(combo.GetCurSel(), caseSensitive ? 3 : 0);
    // Clears the selection, otherwise the result of DDX_CBString would still stand and the exact
    // form could pass without doing anything.
    combo.SetCurSel(-1);
    DDX_CBStringExact(&load, 2, value);
    EXPECT_EQ(combo.GetCurSel(), caseSensitive ? 3 : 0);
    // Destroys the window while the box objects still exist; they were declared after the dialog
    // and would otherwise go first at the end of the scope.
    dialog.DestroyWindow();
  }
}

// A main window that records the commands it gets.
class CommandLog : public Wnd {
public:
  std::vector<uint32_t> commands;
  bool OnCommand(WPARAM wParam, LPARAM) override {
    // The low word is the command id; the high word can carry a notification code and is dropped.
    commands.push_back(LOWORD(wParam));
    return true;
  }
};

TEST_F(CaseListTest, TabGoesToTheMainWindowAndTypingSelectsTheExactName) {
  SetCaseSensitiveDefault(1);
  CommandLog main;
  ASSERT_TRUE(main.CreateEx(0, "main", WS_OVERLAPPEDWINDOW, {0, 0, 100, 100}, nullptr));
  // Kept for the end of the test, because the window put in its place is a local that dies with
  // it.
  Wnd* previousMain = h.app().GetMainWnd();
  h.app().SetMainWnd(&main);
  CComboBoxCS combo;
  ASSERT_TRUE(combo.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWN, {10, 10, 200, 100}, &top, 2));
  CComboBoxCS other;
  // A second tab stop gives Tab somewhere to go, so the focus check below shows that the key did
  // not move it.
  ASSERT_TRUE(other.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWN, {10, 50, 200, 140}, &top, 3));
  for (const std::string& n : kNames) combo.AddString(n);
  combo.SetFocus();
  h.Key(VK_TAB);
  h.Pump();
  // Comparing the whole vector also proves that Tab sent one command and no other.
  EXPECT_EQ(main.commands, std::vector<uint32_t>{kComboTabCommand});
  EXPECT_EQ(Wnd::GetFocus(), &combo);

  h.Type("beta", &combo);
  h.Pump();
  // Typing "beta" settles on item 1 and not on "Beta" at 2, as case is respected.
  EXPECT_EQ(combo.GetCurSel(), 1);
  EXPECT_EQ(combo.GetWindowText(), "beta");
  h.Type("x", &combo);
  h.Pump();
  // "betax" equals no name, so the selection is dropped while the typed text stays.
  EXPECT_EQ(combo.GetCurSel(), -1);
  EXPECT_EQ(combo.GetWindowText(), "betax");
  h.app().SetMainWnd(previousMain);
}
