// The Options dialog: a tree of option pages beside the page shown. Each page moves values
// between its controls and a working copy of the settings; OK and Apply copy that copy into
// the program's settings and apply them, Cancel after an Apply puts back the settings the
// dialog opened with. Reset gives every option its default, and the options go to and come
// from an options file.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/core/app_settings.h"
#include "platform/gdi/font.h"
#include "platform/ui/controls.h"
#include "ui/dialogs/check_button.h"
#include "ui/dialogs/color_button.h"
#include "ui/dialogs/panel_dlg.h"

class COptionsBaseDlg;

// One page: a child dialog over the working settings.
class COptionsPage : public CPanelDlg {
public:
  explicit COptionsPage(uint32_t templateId) : CPanelDlg(templateId) {}
  bool OnInitDialog() override;
  bool OnCommand(plat::WPARAM wParam, plat::LPARAM lParam) override;
  // Ctrl+Tab goes on to the dialog, which steps the pages.
  bool PreTranslateMessage(plat::Msg& msg) override;
  // Enter and Esc inside a page act on the dialog.
  void OnOK() override;
  void OnCancel() override;

  // Called after the page stored its values when the user leaves it.
  virtual void OnPageLeave() {}
  virtual void OnPageHook() {}
  // The page's members from the working settings.
  virtual void LoadFromSettings() { Exchange(false); }
  // Called on every created page before the settings are committed.
  virtual void OnCommit() {}
  // The page's members into the working settings.
  virtual void StoreToSettings() { Exchange(true); }
  // Both ways at once: each page names its fields once.
  virtual void Exchange(bool /*store*/) {}

  // Before the first exchange: the drop lists' entries. After it: what the template leaves
  // otherwise.
  virtual void FillLists() {}
  virtual void PrepareControls() {}
  // The members into the controls, without counting as the user's change.
  void ShowValues();
  // What the control just did; the default tells the dialog that the page changed.
  virtual void ControlChanged(uint32_t id, uint32_t code);

  uint32_t templateId() const { return TemplateId(); }
  SAppSettings* settings = nullptr;
  COptionsBaseDlg* owner = nullptr;

protected:
  int32_t loading_ = 0;
};

// The page the factory makes for a tree string id, or null.
std::unique_ptr<COptionsPage> MakeOptionsPage(uint32_t stringId);

class COptionsBaseDlg : public CPanelDlg {
public:
  // `working` is the copy the dialog edits; it outlives the dialog.
  explicit COptionsBaseDlg(SAppSettings* working, plat::Wnd* parent = nullptr);
  ~COptionsBaseDlg() override;

  bool OnInitDialog() override;
  bool OnCommand(plat::WPARAM wParam, plat::LPARAM lParam) override;
  bool OnNotify(plat::WPARAM wParam, plat::LPARAM lParam, plat::LRESULT* result) override;
  bool PreTranslateMessage(plat::Msg& msg) override;
  void OnOK() override;
  void OnCancel() override;

  // Selects the page (leaving the current one) when it is another.
  void SelectPage(int32_t index);
  void Apply();
  void Reset();
  void LoadFromFile();
  void SaveToFile();
  // A page's control changed: Apply becomes possible.
  void PageChanged();

  // Kept for the program's run: the page last shown, and which top-level items were expanded.
  static int32_t& CurrentPage();
  static std::array<int32_t, 64>& ExpandedFlags();

  SAppSettings* settings;
  SAppSettings backup;
  int32_t applied = 0;
  // When set to a page's string id, that page is shown first.
  int32_t initialPageId = -1;
  std::vector<std::unique_ptr<COptionsPage>> pages;
  std::vector<plat::HTREEITEM> items;
  std::string title;

  COptionsPage* Page(int32_t index) const;
  plat::TreeCtrl* Tree() const;
  bool IsItemExpanded(plat::HTREEITEM item) const { return expanded_.count(item) != 0; }

private:
  void ShowPage(int32_t index);
  void LeavePage();
  void StoreCurrentPage();
  void Commit();
  void RefreshPages();
  void ApplyToProgram();

  std::set<plat::HTREEITEM> expanded_;  // as the tree reported them
  bool building_ = false;               // the tree's own selection changes are not the user's
  std::unique_ptr<plat::Font> titleFont_;
  CCheckButton buttons_[5];
};
