// Tablet options: which properties of the brush follow the pen's pressure.
#pragma once

#include <cstdint>

#include "platform/ui/dialog.h"

class CWacomSetupDialog : public plat::Dialog {
public:
  // Takes the three choices from the settings; OK puts them back.
  explicit CWacomSetupDialog(plat::Wnd* parent = nullptr);
  void DoDataExchange(plat::DataExchange* dx) override;
  void OnOK() override;

  // In the settings' order.
  int32_t transparency = 0, hardness = 0, diameter = 0;
};

// The Tablet button's command: the dialog, modal over `owner`.
void RunWacomSetupDialog(plat::Wnd* owner);
