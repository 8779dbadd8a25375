// List and combo boxes whose find and select messages respect letter case, for name lists
// where "a" and "A" are different entries. Owner code keeps sending the standard messages.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/ui/controls.h"

// The find and select messages of list and combo boxes: wParam is the index after which the
// search starts (-1: from the first item), lParam a NUL-terminated text.
inline constexpr uint32_t LB_SELECTSTRING = 0x018C, LB_FINDSTRING = 0x018F, LB_FINDSTRINGEXACT = 0x01A2,
                          CB_FINDSTRING = 0x014C, CB_SELECTSTRING = 0x014D, CB_FINDSTRINGEXACT = 0x0158;
// Sent to the main window for a Tab pressed in a case-sensitive combo box.
inline constexpr uint32_t kComboTabCommand = 33078;

// Whether boxes made from now on search with case respected; 0 until the application sets it.
void SetCaseSensitiveDefault(int32_t on);
int32_t GetCaseSensitiveDefault();

// Searches the items after start, wrapping round to start itself; -1 when none matches. A
// prefix search needs a non-empty text; without caseSensitive both sides compare upper-cased.
int32_t SearchBoxItems(int32_t count, const std::function<std::string(int32_t)>& textOf, int32_t start,
                       const char* text, bool exact, bool caseSensitive);

// A box's setting, taken from the default when the box is made.
struct CaseSensitiveSetting {
  void SetCaseSensitive(int32_t on) { caseSensitive = on ? 1 : 0; }
  int32_t GetCaseSensitive() const { return caseSensitive; }
  int32_t caseSensitive = GetCaseSensitiveDefault();
};

// The find and select messages and the calls of the same name search alike, so owner code and
// the data exchange follow the box's setting.
class CListBoxCS : public plat::ListBox, public CaseSensitiveSetting {
public:
  plat::LRESULT WindowProc(uint32_t msg, plat::WPARAM wParam, plat::LPARAM lParam) override;
  int32_t FindString(int32_t start, std::string_view text) const override;
  int32_t FindStringExact(int32_t start, std::string_view text) const override;
  int32_t SelectString(int32_t start, std::string_view text) override;
  std::string ItemText(int32_t i) const { return GetText(i); }
};

class CComboBoxCS : public plat::ComboBox, public CaseSensitiveSetting {
public:
  plat::LRESULT WindowProc(uint32_t msg, plat::WPARAM wParam, plat::LPARAM lParam) override;
  bool PreTranslateMessage(plat::Msg& msg) override;
  int32_t FindString(int32_t start, std::string_view text) const override;
  int32_t FindStringExact(int32_t start, std::string_view text) const override;
  int32_t SelectString(int32_t start, std::string_view text) override;
  std::string ItemText(int32_t i) const { return GetLBText(i); }

  int32_t completing = 0;  // guards the edit-change handler against its own changes

private:
  // Selects the item the typed text names exactly, keeping the typed text.
  void OnEditChange();
};
