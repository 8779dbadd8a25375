/*
 * Finds the handler for a message or command by walking a chain of static tables, then calls it
 * through the entry's thunk. OnCmdMsg and DispatchMapMessage pack their arguments into a MsgCall
 * for that; UpdateCmdUI uses OnCmdMsg twice, first to run an update handler and then to probe for
 * a command handler.
 */
#include "platform/core/cmd_target.h"

namespace plat {

const MessageMap* CmdTarget::ThisMap() {
  // The null base ends every walk that reaches this root.
  static constexpr MessageMap map{nullptr, nullptr, 0};
  return &map;
}

const MsgEntry* CmdTarget::FindEntry(const MessageMap* map, MsgEntry::Kind kind, uint32_t msg, int32_t code,
                                     uint32_t id) {
  for (; map; map = map->base ? map->base() : nullptr) {
    for (size_t i = 0; i < map->count; ++i) {
      const MsgEntry& e = map->entries[i];
      if (e.kind != kind) continue;
      if (kind == MsgEntry::Kind::message) {
        // A registered number of 0 means not registered yet and must not match message 0.
        if (e.registered ? (*e.registered != 0 && *e.registered == msg) : e.msg == msg) return &e;
      } else if (e.code == code && id >= e.firstId && id <= e.lastId) {
        return &e;
      }
    }
  }
  return nullptr;
}

bool CmdTarget::OnCmdMsg(uint32_t id, int32_t code, void* extra, CmdHandlerInfo* info) {
  MsgEntry::Kind kind = MsgEntry::Kind::command;
  // The upper half tells notifications apart: NotifyCode(-2) is (WM_NOTIFY << 16) | 0xFFFE, and
  // the shift gives WM_NOTIFY back.
  if (code == CN_UPDATE_COMMAND_UI) kind = MsgEntry::Kind::update;
  else if ((static_cast<uint32_t>(code) >> 16) == WM_NOTIFY) kind = MsgEntry::Kind::notify;

  const MsgEntry* e = FindEntry(GetMessageMap(), kind, 0, code, id);
  if (!e) return false;
  if (info) {
    info->target = this;
    info->entry = e;
    return true;
  }
  MsgCall call;
  call.msg = kind == MsgEntry::Kind::notify ? WM_NOTIFY : WM_COMMAND;
  call.id = id;
  call.code = code;
  call.extra = extra;
  return e->thunk(this, call);
}

bool CmdTarget::DispatchMapMessage(uint32_t msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  const MsgEntry* e = FindEntry(GetMessageMap(), MsgEntry::Kind::message, msg, 0, 0);
  if (!e) return false;
  MsgCall call;
  call.msg = msg;
  call.wParam = wParam;
  call.lParam = lParam;
  const bool handled = e->thunk(this, call);
  if (result) *result = call.result;
  return handled;
}

void UpdateCmdUI(CmdUI& ui, CmdTarget* target, bool disableIfNoHandler) {
  if (!target) return;
  target->OnCmdMsg(ui.Id(), CN_UPDATE_COMMAND_UI, &ui, nullptr);
  // An update handler that set only text or a check mark leaves this false, so the probe below
  // still decides the enabled state.
  if (ui.WasEnableSet()) return;
  CmdHandlerInfo info;
  const bool hasHandler = target->OnCmdMsg(ui.Id(), CN_COMMAND, nullptr, &info);
  if (hasHandler || disableIfNoHandler) ui.Enable(hasHandler);
}

}  // namespace plat
