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
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

void SetCaseSensitiveDefault(int32_t on) { gCaseSensitiveDefault = on ? 1 : 0; }
int32_t GetCaseSensitiveDefault() { return gCaseSensitiveDefault; }

int32_t SearchBoxItems(int32_t count, const std::function<std::string(int32_t)>& textOf, int32_t start,
                       const char* text, bool exact, bool caseSensitive) {
  if (!text || count <= 0) return -1;
  if (!exact && !*text) return -1;
  const std::string wanted = caseSensitive ? std::string(text) : Upper(text);
  const int32_t first = start < 0 || start >= count ? 0 : start + 1;
  for (int32_t n = 0; n < count; ++n) {
    const int32_t i = (first + n) % count;
    const std::string item = caseSensitive ? textOf(i) : Upper(textOf(i));
    if (exact ? item == wanted : item.compare(0, wanted.size(), wanted) == 0) return i;
  }
  return -1;
}

LRESULT CListBoxCS::WindowProc(uint32_t msg, WPARAM wParam, LPARAM lParam) {
  if (msg == LB_FINDSTRING || msg == LB_FINDSTRINGEXACT || msg == LB_SELECTSTRING) {
    const int32_t found = SearchBoxItems(
        GetCount(), [this](int32_t i) { return GetText(i); }, static_cast<int32_t>(wParam),
        reinterpret_cast<const char*>(lParam), msg == LB_FINDSTRINGEXACT, caseSensitive != 0);
    if (msg == LB_SELECTSTRING && found >= 0) SetCurSel(found);
    return found;
  }
  return ListBox::WindowProc(msg, wParam, lParam);
}

LRESULT CComboBoxCS::WindowProc(uint32_t msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case CB_FINDSTRING:
    case CB_FINDSTRINGEXACT:
    case CB_SELECTSTRING: {
      const int32_t found = SearchBoxItems(
          GetCount(), [this](int32_t i) { return GetLBText(i); }, static_cast<int32_t>(wParam),
          reinterpret_cast<const char*>(lParam), msg == CB_FINDSTRINGEXACT, caseSensitive != 0);
      if (msg == CB_SELECTSTRING && found >= 0) SetCurSel(found);
      return found;
    }
    case WM_REFLECT_BASE + WM_COMMAND:
      if (HIWORD(wParam) == CBN_EDITCHANGE) OnEditChange();
      return 0;
    default:
      return ComboBox::WindowProc(msg, wParam, lParam);
  }
}

bool CComboBoxCS::PreTranslateMessage(Msg& msg) {
  if (msg.message == WM_KEYDOWN && msg.wParam == VK_TAB) {
    App* app = GetApp();
    if (Wnd* main = app ? app->GetMainWnd() : nullptr) main->SendMessage(WM_COMMAND, kComboTabCommand, 0);
    return true;
  }
  return ComboBox::PreTranslateMessage(msg);
}

void CComboBoxCS::OnEditChange() {
  if (completing) return;
  completing = 1;
  const std::string typed = GetWindowText();
  SetCurSel(static_cast<int32_t>(SendMessage(CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                             reinterpret_cast<LPARAM>(typed.c_str()))));
  SetWindowText(typed);
  completing = 0;
}
