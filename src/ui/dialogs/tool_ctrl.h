// Command states for a plain toolbar control inside a panel, as frame toolbars get them: at
// idle each button asks the panel whether its command is enabled or checked, and a command no
// one handles is greyed. LoadToolBarResource fills such a control from a toolbar resource.
#pragma once

#include <cstdint>

#include "platform/ui/controls.h"

using plat::CToolCtrlCmdUI;

void UpdateToolCtrlCmdUI(plat::ToolBarCtrl& bar, plat::CmdTarget* target);
// 0 when the toolbar or its bitmap is missing, else 1.
int32_t LoadToolBarResource(plat::ToolBarCtrl& bar, uint32_t resourceId);
