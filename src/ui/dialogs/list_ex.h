// A report list for metric tables: columns can be hidden from a menu on its header, a double
// clicked divider sizes its column to the widest entry, and column count, widths and
// visibility are kept in the profile. CLCtrlEdit is the edit box such a list puts over a cell.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ui/controls.h"
#include "ui/dialogs/header_ex.h"

// Posted by the in-place edit to its parent: wParam says how editing ended.
inline constexpr uint32_t kCellEditEndMessage = plat::WM_USER + 25;
inline constexpr int32_t kCellEditTab = 9, kCellEditEnter = 13, kCellEditEscape = 27, kCellEditFocusLost = 0;

class CListCtrlEx : public plat::ListCtrl {
public:
  CListCtrlEx() = default;
  ~CListCtrlEx() override;

  // The list's own header, put in place on the first call; call it before inserting columns.
  CHeaderCtrlEx& GetHeader();
  // Columns get a state record once the header is in place.
  int32_t InsertColumn(int32_t index, std::string_view heading, uint32_t format = plat::LVCFMT_LEFT, int32_t width = -1);
  bool DeleteColumn(int32_t index);
  void SetProfileSection(std::string_view section) { profileSection = std::string(section); }
  // Kerning mode keeps widths only. false without a section.
  bool SaveColumnState(bool kerningMode);
  // Changes nothing unless the stored count and sizes match the list as it is.
  bool LoadColumnState(bool kerningMode);
  virtual bool CanHideColumns() { return true; }

  bool OnNotify(plat::WPARAM wParam, plat::LPARAM lParam, plat::LRESULT* result) override;

  std::string profileSection;
  CHeaderCtrlEx header;

private:
  void ShowHeaderMenu();
  void SizeColumnToContents(int32_t column);
  bool headerInPlace_ = false;
};

class CLCtrlEdit : public plat::Edit {
public:
  ~CLCtrlEdit() override;
  static const plat::MessageMap* ThisMap();
  const plat::MessageMap* GetMessageMap() const override { return ThisMap(); }
  bool PreTranslateMessage(plat::Msg& msg) override;

protected:
  void FocusChanged(bool gained) override;

private:
  void OnLButtonDown(uint32_t flags, plat::Point p);
  void OnRButtonDown(uint32_t flags, plat::Point p);
  void Report(int32_t reason);
};
