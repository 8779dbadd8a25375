// CDlgToolOptions: the floating panel that shows the current tool's options. Its title names
// the tool and only the tool's controls show; its buttons go to the main window first, so that
// they reach the active image view like menu commands, and the panel then shows the choice.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/ui/dialog.h"
#include "ui/dialogs/check_button.h"

// The frame title for a tool ("Tool Options" for a tool without one).
std::string_view ToolOptionsTitle(uint32_t toolId);

class CDlgToolOptions : public plat::Dialog {
public:
  explicit CDlgToolOptions(plat::Wnd* parent = nullptr);
  ~CDlgToolOptions() override;
  static const plat::MessageMap* ThisMap();
  const plat::MessageMap* GetMessageMap() const override { return ThisMap(); }

  // Refreshes the values; for another tool than the one shown, also the title and the groups.
  void ShowToolOptions(uint32_t toolId);
  // Controls into the shared settings, then the fields rewritten from them.
  void SyncToolOptions();
  // Shared settings into the controls.
  void UpdateToolOptions();
  // Selection combine mode (0 new, 1 add, 2 subtract, 4 intersect) and paste mode (0
  // transparent, 1 opaque), each shown as the pressed button.
  void SetSelectionMode(int32_t mode);
  int32_t GetSelectionMode() const { return selectionMode; }
  void SetTransparency(int32_t opaque);
  int32_t GetTransparency() const { return transparency; }
  uint32_t CurrentToolId() const { return currentTool; }
  // Whether the controls of a group's first id show.
  bool IsGroupShown(uint32_t controlId) const;
  // Whether a picture button (paste and selection modes) shows pressed.
  bool IsPressed(uint32_t id) const;

  bool OnInitDialog() override;
  bool OnCommand(plat::WPARAM wParam, plat::LPARAM lParam) override;
  bool OnNotify(plat::WPARAM wParam, plat::LPARAM lParam, plat::LRESULT* result) override;
  // Enter and Escape never close a panel.
  void OnOK() override {}
  void OnCancel() override {}

  static constexpr uintptr_t kCommitTimer = 555;
  // Paste modes, selection modes, zoom and Auto Scale.
  static constexpr size_t kPictureButtonCount = 11;

  int32_t transparency = 0;
  int32_t selectionMode = 0;
  uint32_t currentTool = 0;
  std::string toleranceText;
  std::string scaleText;
  int32_t setUp = 0;
  uintptr_t pendingTimer = 0;

private:
  void SetUp();
  CCheckButton* PictureButton(uint32_t id);
  void Press(uint32_t id, bool pressed);
  void ShowSelectionButtons();
  void ShowTransparencyButtons();
  void ShowSpinPositions();
  // The Tablet button follows the command's update rule at the main window.
  void UpdateCommandStates();
  void OnScaleChanged();
  void OnShowWindowMsg(bool show, uint32_t status);
  void OnTimerMsg(uintptr_t id);
  plat::LRESULT OnIdleUpdate(plat::WPARAM, plat::LPARAM);

  CCheckButton buttons_[kPictureButtonCount];
  bool syncing_ = false;
};
