/*
 * Makes list and combo boxes search by their own case setting, whether the request arrives as a
 * window message or as a direct call. WindowProc hands find and select messages to AnswerSearch,
 * which calls the box's method of the same purpose; those methods go through SearchItems to
 * SearchBoxItems, where the comparing is done. The combo box also matches its selection to the
 * text being typed and turns Tab into a command for the main window.
 */
#include "ui/dialogs/case_lists.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/ui/app.h"

using namespace plat;

namespace {

int32_t gCaseSensitiveDefault = 0;

std::string Upper(std::string_view text) {
  std::string out(text);
  // toupper is undefined for negative values other than EOF, so bytes above 127 must pass through
  // unsigned char first.
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

void SetCaseSensitiveDefault(int32_t on) { gCaseSensitiveDefault = on ? 1 : 0; }
int32_t GetCaseSensitiveDefault() { return gCaseSensitiveDefault; }

int32_t SearchBoxItems(int32_t count, const std::function<std::string(int32_t)>& textOf, int32_t start,
                       const char* text, bool exact, bool caseSensitive) {
  if (!text || count <= 0) return -1;
  // An empty prefix would match every item, while an empty exact text may still find an empty
  // item.
  if (!exact && !*text) return -1;
  const std::string wanted = caseSensitive ? std::string(text) : Upper(text);
  // With 3 items and start 1 the order is 2, 0, 1. A start on the last item gives first = 3, which
  // the modulo below brings back to 0.
  const int32_t first = start < 0 || start >= count ? 0 : start + 1;
  for (int32_t n = 0; n < count; ++n) {
    const int32_t i = (first + n) % count;
    const std::string item = caseSensitive ? textOf(i) : Upper(textOf(i));
    // compare clips to the item's length, so an item shorter than the prefix is unequal rather
    // than an error.
    if (exact ? item == wanted : item.compare(0, wanted.size(), wanted) == 0) return i;
  }
  return -1;
}

namespace {

// A find or select message answered by the box's call of the same name.
template <class Box>
LRESULT AnswerSearch(Box& box, uint32_t msg, uint32_t prefix, uint32_t exact, WPARAM wParam, LPARAM lParam) {
  const auto* text = reinterpret_cast<const char*>(lParam);
  // Must come before the calls below, since a string_view cannot be built from a null pointer.
  if (!text) return -1;
  const auto start = static_cast<int32_t>(wParam);
  if (msg == prefix) return box.FindString(start, text);
  if (msg == exact) return box.FindStringExact(start, text);
  return box.SelectString(start, text);
}

template <class Box>
int32_t SearchItems(const Box& box, int32_t start, std::string_view text, bool exact) {
  // The text is copied because a string_view need not end in NUL; the temporary lives until the
  // search returns.
  return SearchBoxItems(
      box.GetCount(), [&box](int32_t i) { return box.ItemText(i); }, start, std::string(text).c_str(), exact,
      box.caseSensitive != 0);
}

template <class Box>
int32_t SelectFound(Box& box, int32_t found) {
  // A failed search leaves the current selection as it was.
  if (found >= 0) box.SetCurSel(found);
  return found;
}

}  // namespace

LRESULT CListBoxCS::WindowProc(uint32_t msg, WPARAM wParam, LPARAM lParam) {
  if (msg == LB_FINDSTRING || msg == LB_FINDSTRINGEXACT || msg == LB_SELECTSTRING)
    return AnswerSearch(*this, msg, LB_FINDSTRING, LB_FINDSTRINGEXACT, wParam, lParam);
  return ListBox::WindowProc(msg, wParam, lParam);
}

int32_t CListBoxCS::FindString(int32_t start, std::string_view text) const { return SearchItems(*this, start, text, false); }
int32_t CListBoxCS::FindStringExact(int32_t start, std::string_view text) const {
  return SearchItems(*this, start, text, true);
}
int32_t CListBoxCS::SelectString(int32_t start, std::string_view text) { return SelectFound(*this, FindString(start, text)); }

LRESULT CComboBoxCS::WindowProc(uint32_t msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case CB_FINDSTRING:
    case CB_FINDSTRINGEXACT:
    case CB_SELECTSTRING:
      return AnswerSearch(*this, msg, CB_FINDSTRING, CB_FINDSTRINGEXACT, wParam, lParam);
    // Reflected commands stop here with 0 whatever their notification code, and do not reach the
    // base class.
    case WM_REFLECT_BASE + WM_COMMAND:
      if (HIWORD(wParam) == CBN_EDITCHANGE) OnEditChange();
      return 0;
    default:
      return ComboBox::WindowProc(msg, wParam, lParam);
  }
}

int32_t CComboBoxCS::FindString(int32_t start, std::string_view text) const { return SearchItems(*this, start, text, false); }
int32_t CComboBoxCS::FindStringExact(int32_t start, std::string_view text) const {
  return SearchItems(*this, start, text, true);
}
int32_t CComboBoxCS::SelectString(int32_t start, std::string_view text) { return SelectFound(*this, FindString(start, text)); }

bool CComboBoxCS::PreTranslateMessage(Msg& msg) {
  if (msg.message == WM_KEYDOWN && msg.wParam == VK_TAB) {
    App* app = GetApp();
    if (Wnd* main = app ? app->GetMainWnd() : nullptr) main->SendMessage(WM_COMMAND, kComboTabCommand, 0);
    // The key counts as handled even when there is no main window to tell.
    return true;
  }
  return ComboBox::PreTranslateMessage(msg);
}

void CComboBoxCS::OnEditChange() {
  if (completing) return;
  completing = 1;
  const std::string typed = GetWindowText();
  // No match gives -1, which clears the selection. Selecting an item can replace the edit text, so
  // the typed text was saved above and is put back afterwards.
  SetCurSel(FindStringExact(-1, typed));
  SetWindowText(typed);
  completing = 0;
}
