/*
 * Joins a panel's plain toolbar to the platform's button updating and builds its buttons from a
 * resource template, stopping before the bar is touched if the template or picture is unusable.
 */
#include "ui/dialogs/tool_ctrl.h"

#include <vector>

#include "platform/core/resources.h"
#include "platform/gdi/picture.h"

using namespace plat;

void UpdateToolCtrlCmdUI(ToolBarCtrl& bar, CmdTarget* target) { bar.UpdateButtons(target, true); }

int32_t LoadToolBarResource(ToolBarCtrl& bar, uint32_t resourceId) {
  const ToolbarTemplate* t = FindToolbarTemplate(resourceId);
  if (!t || t->buttonWidth <= 0 || t->buttonHeight <= 0) return 0;
  if (!LoadResourcePicture(resourceId, ImageKind::bitmap)) return 0;
  bar.SetBitmap(resourceId, t->buttonWidth, t->buttonHeight);
  // The button is 7 larger than its picture each way: a 16x15 picture gives a 23x22 button.
  bar.SetButtonSize(t->buttonWidth + 7, t->buttonHeight + 7);
  const bool flat = (bar.GetStyle() & TBSTYLE_FLAT) != 0;
  std::vector<TBBUTTON> buttons;
  int32_t image = 0;
  for (const uint32_t id : t->commands) {
    TBBUTTON b;
    b.command = id;
    b.state = TBSTATE_ENABLED;
    if (id == 0) {
      // A separator's width rides where a button keeps its image.
      b.style = TBSTYLE_SEP;
      b.bitmap = flat ? 6 : 8;
    } else {
      b.style = TBSTYLE_BUTTON;
      // Separators use up no picture, so commands 5, 0, 9 get pictures 0 and 1.
      b.bitmap = image++;
    }
    buttons.push_back(b);
  }
  bar.AddButtons(buttons);
  return 1;
}
