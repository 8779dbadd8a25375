// The editable view's tools: the table of tools each tool's code fills, switching by command,
// by letter key and for a while by held modifier keys, and the tool taken after a paste.
#include "editor/views/editable_view.h"

#include <algorithm>
#include <iterator>
#include <map>

#include "editor/editor_res.h"
#include "editor/views/view_tool.h"
#include "platform/core/app_settings.h"
#include "platform/core/key_state.h"

using namespace plat;

namespace {

ToolChangedListener gToolListener = nullptr;

// The ids of the tool table; each row is filled by the tool's own code.
constexpr uint32_t kTableTools[] = {ID_TOOL_ZOOM, ID_TOOL_SELECT, ID_TOOL_SELECT_REGION, ID_TOOL_WAND,
                                    ID_TOOL_PEN,  ID_TOOL_BRUSH,  ID_TOOL_ERASER,        ID_TOOL_FILL,
                                    ID_TOOL_LINE, ID_TOOL_POLYGON, ID_TOOL_RECT,         ID_TOOL_ELLIPSE,
                                    ID_TOOL_TEXT, ID_TOOL_EYEDROPPER};

// Built on first use, so a tool's file may register during its own static initialisation,
// whichever file is initialised first.
std::map<uint32_t, ToolFactory>& ToolTable() {
  static std::map<uint32_t, ToolFactory> table;
  return table;
}

}  // namespace

// Refuses an id that is not in kTableTools. A null factory removes the row, and removing one that
// is not there still returns true.
bool RegisterEditTool(uint32_t id, ToolFactory make) {
  if (std::find(std::begin(kTableTools), std::end(kTableTools), id) == std::end(kTableTools)) return false;
  if (make)
    ToolTable()[id] = make;
  else
    ToolTable().erase(id);
  return true;
}

ToolFactory EditToolFactory(uint32_t id) {
  const auto it = ToolTable().find(id);
  return it == ToolTable().end() ? nullptr : it->second;
}

// One value shared by every view. SwitchTool stores the id asked for, so after a fallback to the
// pen it differs from the view's own GetCurrentToolId.
uint32_t& CurrentToolId() {
  static uint32_t id = 0;
  return id;
}

// Hands back the previous listener so that the caller can restore it; null turns notification off.
ToolChangedListener SetToolChangedListener(ToolChangedListener listener) {
  ToolChangedListener old = gToolListener;
  gToolListener = listener;
  return old;
}

uint32_t CEditableZoomView::GetCurrentToolId() const { return currentTool ? currentTool->GetCommandId() : 0; }

// The order matters: the drag is cancelled while the tool is still attached, and the tool is freed
// last.
void CEditableZoomView::DropCurrentTool() {
  if (!currentTool) return;
  currentTool->OnCancelDrag();
  currentTool->Detach();
  currentTool.reset();
}

// Asking for the tool already in use keeps the object and does not call the listener. Otherwise
// the old tool goes first, then the table's factory is tried, and an id without a row, such as
// ID_TOOL_METRICS, goes to CreateViewTool.
void CEditableZoomView::SwitchTool(uint32_t id) {
  CurrentToolId() = id;
  if (currentTool && currentTool->GetCommandId() == id) return;
  DropCurrentTool();
  if (const ToolFactory make = EditToolFactory(id))
    currentTool = make(this);
  else
    currentTool = CreateViewTool(id);
  // An id that yields no tool falls back to the pen. If the pen has no row either, the view is
  // left without a tool and the listener gets 0.
  if (!currentTool) {
    if (const ToolFactory pen = EditToolFactory(ID_TOOL_PEN)) currentTool = pen(this);
  }
  if (currentTool) {
    RegisterTool(currentTool.get());
    currentTool->Activate(0);
  }
  if (gToolListener) gToolListener(GetCurrentToolId());
}

bool CEditableZoomView::MakesTool(uint32_t id) const { return EditToolFactory(id) != nullptr; }

void CEditableZoomView::OnUpdateToolCommand(CmdUI* ui) {
  ui->Enable(MakesTool(ui->Id()));
  ui->SetCheck(GetCurrentToolId() == ui->Id() ? 1 : 0);
}

// 0 means that the paste leaves the tool as it is, which is also the answer without settings.
uint32_t CEditableZoomView::GetToolAfterPaste() const {
  const SAppSettings* s = AppSettings();
  switch (s ? s->Pasting.Tool : 0) {
    case 1: return ID_TOOL_SELECT;
    case 2: return ID_TOOL_SELECT_REGION;
    case 3: return ID_TOOL_METRICS;
    default: return 0;
  }
}

// The keys are lower-case letters, so 'b' takes the brush while 'B' finds nothing and returns
// false, leaving the key to the caller.
bool CEditableZoomView::ToolForKey(uint32_t character) {
  static const std::map<uint8_t, uint32_t> keys = {
      {'a', ID_TOOL_SELECT_REGION}, {'b', ID_TOOL_BRUSH},   {'e', ID_TOOL_ERASER}, {'f', ID_TOOL_FILL},
      {'g', ID_TOOL_POLYGON},       {'i', ID_TOOL_EYEDROPPER}, {'l', ID_TOOL_LINE}, {'m', ID_TOOL_METRICS},
      {'o', ID_TOOL_ELLIPSE},       {'p', ID_TOOL_PEN},     {'r', ID_TOOL_RECT},   {'s', ID_TOOL_SELECT},
      {'t', ID_TOOL_TEXT},          {'w', ID_TOOL_WAND},    {'z', ID_TOOL_ZOOM}};
  const auto it = keys.find(static_cast<uint8_t>(character & 0xff));
  if (it == keys.end()) return false;
  SwitchTool(it->second);
  return true;
}

// Tools change only between drags. A call that changes the tool returns without the base class's
// tracking.
void CEditableZoomView::TrackTools(Point zoomed, int32_t bits) {
  if (!(currentTool && currentTool->IsDragging())) {
    if (pastePending) {
      pastePending = 0;
      if (const uint32_t id = GetToolAfterPaste()) {
        // While a tool is held by modifier keys, the after-paste tool replaces the saved one and
        // so appears when the keys are released.
        if (savedToolId)
          savedToolId = id;
        else
          SwitchTool(id);
        return;
      }
    }
    uint32_t wanted = 0;
    const bool space = IsKeyDown(VK_SPACE);
    if (space) {
      if (bits & (kModControl | kModOption)) wanted = ID_TOOL_ZOOM;
    } else if (bits & kModControl) {
      wanted = ID_TOOL_SELECT;
    } else if (bits & kModOption) {
      wanted = ID_TOOL_EYEDROPPER;
    }
    const uint32_t current = GetCurrentToolId();
    // A nonzero savedToolId marks a temporary tool. With the pen in use, Control saves the pen and
    // takes the selection tool; releasing Control makes wanted 0 and brings the pen back.
    if (savedToolId) {
      if (!wanted) {
        const uint32_t back = savedToolId;
        savedToolId = 0;
        SwitchTool(back);
        return;
      }
      if (wanted != savedToolId && wanted != current) {
        SwitchTool(wanted);
        return;
      }
    } else if (wanted) {
      // With no tool there is nothing to return to, so the wanted tool is taken for good.
      if (!currentTool) {
        SwitchTool(wanted);
        return;
      }
      // A tool that uses modifiers itself keeps them, except when Space is down as well, which
      // takes the zoom tool regardless.
      if ((space || !currentTool->UsesModifierKeys()) && wanted != current) {
        savedToolId = current;
        SwitchTool(wanted);
        return;
      }
    }
  }
  CZoomView::TrackTools(zoomed, bits);
}
