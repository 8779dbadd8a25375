// Message maps and command routing. Every class that takes messages or commands keeps a static
// table of entries chained to its base class's table; lookups walk from the most derived table
// to the root and the first matching entry wins. A class declares
//
//   static const plat::MessageMap* ThisMap();
//   const plat::MessageMap* GetMessageMap() const override { return ThisMap(); }
//
// and defines ThisMap in its source file (a member, so that the entries reach private handlers):
//
//   const plat::MessageMap* CView::ThisMap() {
//     static constexpr plat::MsgEntry entries[] = {
//         plat::MapCommand<&CView::OnZoomIn>(ID_ZOOM_IN),
//         plat::MapUpdate<&CView::OnUpdateZoomIn>(ID_ZOOM_IN),
//         plat::MapMessage<&CView::OnLButtonDown>(WM_LBUTTONDOWN),
//     };
//     static constexpr plat::MessageMap map{&plat::Wnd::ThisMap, entries};
//     return &map;
//   }
#pragma once

#include <cstddef>
#include <cstdint>
#include <tuple>
#include <type_traits>

#include "platform/core/cmd_ui.h"
#include "platform/core/messages.h"

namespace plat {

class CmdTarget;

// Codes of OnCmdMsg besides control notification codes: a command (menus, accelerators,
// toolbar buttons and BN_CLICKED share code 0) and a command-state query.
inline constexpr int32_t CN_COMMAND = 0;
inline constexpr int32_t CN_UPDATE_COMMAND_UI = -1;
// WM_NOTIFY notifications travel as the code (WM_NOTIFY << 16) | (notify code & 0xFFFF).
constexpr int32_t NotifyCode(int32_t nmCode) {
  return static_cast<int32_t>((WM_NOTIFY << 16) | (static_cast<uint32_t>(nmCode) & 0xFFFF));
}

// Header of every WM_NOTIFY message. `hwndFrom` is the sending window.
struct NMHDR {
  void* hwndFrom = nullptr;
  uintptr_t idFrom = 0;
  int32_t code = 0;
};

// What OnCmdMsg carries in `extra` for a WM_NOTIFY notification: the header and where the
// handler's answer goes.
struct NotifyCall {
  NMHDR* hdr = nullptr;
  LRESULT* result = nullptr;
};

// One call being dispatched through a table.
struct MsgCall {
  uint32_t msg = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  uint32_t id = 0;
  int32_t code = 0;
  void* extra = nullptr;  // CmdUI* for updates, NotifyCall* for notifications
  LRESULT result = 0;
};

using MsgThunk = bool (*)(CmdTarget* self, MsgCall& call);

struct MsgEntry {
  enum class Kind : uint8_t { message, command, update, notify };
  Kind kind;
  uint32_t msg;      // message entries
  int32_t code;      // command entries: CN_COMMAND or a control notification; notify: NotifyCode
  uint32_t firstId;  // commands, updates and notifications: an inclusive id range
  uint32_t lastId;
  MsgThunk thunk;
  bool probeTrue;    // an extended handler: a probe counts it, a call may answer "not handled"
  const uint32_t* registered = nullptr;  // a message registered by name: its number, known at run time
};

struct MessageMap {
  const MessageMap* (*base)();  // null for the root table
  const MsgEntry* entries;
  size_t count;

  constexpr MessageMap(const MessageMap* (*b)(), const MsgEntry* e, size_t n) : base(b), entries(e), count(n) {}
  template <size_t N>
  constexpr MessageMap(const MessageMap* (*b)(), const MsgEntry (&e)[N]) : base(b), entries(e), count(N) {}
};

// Filled instead of calling when OnCmdMsg is only asked whether a handler exists.
struct CmdHandlerInfo {
  CmdTarget* target = nullptr;
  const MsgEntry* entry = nullptr;
};

class CmdTarget {
public:
  CmdTarget() = default;
  virtual ~CmdTarget() = default;
  CmdTarget(const CmdTarget&) = delete;
  CmdTarget& operator=(const CmdTarget&) = delete;

  static const MessageMap* ThisMap();
  virtual const MessageMap* GetMessageMap() const { return ThisMap(); }

  // Offers a command (code CN_COMMAND), a command-state query (CN_UPDATE_COMMAND_UI, `extra`
  // the CmdUI) or a control notification to this object's table. With `info` the handler is
  // only looked up, not called. Routing beyond this object overrides this.
  virtual bool OnCmdMsg(uint32_t id, int32_t code, void* extra, CmdHandlerInfo* info);

  // Looks up a window message in the table; true when a handler took it.
  bool DispatchMapMessage(uint32_t msg, WPARAM wParam, LPARAM lParam, LRESULT* result);

  // The first entry of the chain that takes the message, command or notification.
  static const MsgEntry* FindEntry(const MessageMap* map, MsgEntry::Kind kind, uint32_t msg, int32_t code,
                                   uint32_t id);
};

// Updates a command's state from `target`: its update handler when one sets the enabled
// state; otherwise the command shows enabled when a handler exists, and when none does it is
// disabled if `disableIfNoHandler`, else left as it is.
void UpdateCmdUI(CmdUI& ui, CmdTarget* target, bool disableIfNoHandler = true);

// ---------------------------------------------------------------------------------------------
// Table helpers.

namespace detail {

template <class T>
struct MemberFn;
template <class C, class R, class... A>
struct MemberFn<R (C::*)(A...)> {
  using Class = C;
  using Ret = R;
  static constexpr size_t arity = sizeof...(A);
};

template <class R>
LRESULT ToResult(R r) {
  if constexpr (std::is_pointer_v<R>) return reinterpret_cast<LRESULT>(r);
  else return static_cast<LRESULT>(r);
}

template <class P>
P FromParam(uintptr_t v) {
  if constexpr (std::is_pointer_v<P>) return reinterpret_cast<P>(v);
  else if constexpr (std::is_same_v<P, bool>) return v != 0;
  else return static_cast<P>(v);
}

// Calls a handler and stores what it returned; void handlers answer 0.
template <auto Fn, class... A>
void Invoke(CmdTarget* t, MsgCall& c, A&&... args) {
  using F = MemberFn<decltype(Fn)>;
  auto* self = static_cast<typename F::Class*>(t);
  if constexpr (std::is_void_v<typename F::Ret>) {
    (self->*Fn)(static_cast<A&&>(args)...);
    c.result = 0;
  } else {
    c.result = ToResult((self->*Fn)(static_cast<A&&>(args)...));
  }
}

template <class T, class... A>
inline constexpr bool Sig = false;
template <class C, class R, class... A>
inline constexpr bool Sig<R (C::*)(A...), A...> = true;

template <class T>
struct ArgsOf;
template <class C, class R, class... A>
struct ArgsOf<R (C::*)(A...)> {
  template <size_t I>
  using Arg = std::tuple_element_t<I, std::tuple<A...>>;
};

// Window messages: the handler's parameter list decides how wParam and lParam are taken apart.
template <auto Fn>
bool MessageThunk(CmdTarget* t, MsgCall& c) {
  using FnT = decltype(Fn);
  constexpr size_t n = MemberFn<FnT>::arity;
  const WPARAM w = c.wParam;
  const LPARAM l = c.lParam;
  if constexpr (Sig<FnT, WPARAM, LPARAM>) {
    Invoke<Fn>(t, c, w, l);  // raw
  } else if constexpr (n == 0) {
    Invoke<Fn>(t, c);
  } else if constexpr (Sig<FnT, uint32_t, Point>) {
    Invoke<Fn>(t, c, static_cast<uint32_t>(w), PointFromLParam(l));  // mouse buttons and moves
  } else if constexpr (Sig<FnT, uint32_t, uint32_t, uint32_t>) {
    // keys and characters: key, repeat count, the high word of the key data
    Invoke<Fn>(t, c, static_cast<uint32_t>(w), static_cast<uint32_t>(LOWORD(static_cast<uintptr_t>(l))),
               static_cast<uint32_t>(HIWORD(static_cast<uintptr_t>(l))));
  } else if constexpr (Sig<FnT, uint32_t, int32_t, int32_t>) {
    Invoke<Fn>(t, c, static_cast<uint32_t>(w), static_cast<int32_t>(LOWORD(static_cast<uintptr_t>(l))),
               static_cast<int32_t>(HIWORD(static_cast<uintptr_t>(l))));  // WM_SIZE
  } else if constexpr (Sig<FnT, int32_t, int32_t>) {
    const Point p = PointFromLParam(l);  // WM_MOVE
    Invoke<Fn>(t, c, p.x, p.y);
  } else if constexpr (Sig<FnT, uintptr_t>) {
    Invoke<Fn>(t, c, static_cast<uintptr_t>(w));  // WM_TIMER
  } else if constexpr (Sig<FnT, bool>) {
    Invoke<Fn>(t, c, w != 0);  // WM_ENABLE
  } else if constexpr (Sig<FnT, bool, uint32_t>) {
    Invoke<Fn>(t, c, w != 0, static_cast<uint32_t>(l));  // WM_SHOWWINDOW, WM_ACTIVATEAPP
  } else if constexpr (n == 1 && std::is_pointer_v<typename ArgsOf<FnT>::template Arg<0>>) {
    using P = typename ArgsOf<FnT>::template Arg<0>;
    // WM_CREATE carries its record in lParam; the others (focus, erase) in wParam
    const uintptr_t v = c.msg == WM_CREATE ? static_cast<uintptr_t>(l) : static_cast<uintptr_t>(w);
    Invoke<Fn>(t, c, FromParam<P>(v));
  } else if constexpr (n == 3 && std::is_same_v<typename ArgsOf<FnT>::template Arg<0>, uint32_t> &&
                       std::is_same_v<typename ArgsOf<FnT>::template Arg<1>, uint32_t> &&
                       std::is_pointer_v<typename ArgsOf<FnT>::template Arg<2>>) {
    // WM_HSCROLL, WM_VSCROLL: code, position, the scroll bar (null for a window's own bar)
    using P = typename ArgsOf<FnT>::template Arg<2>;
    Invoke<Fn>(t, c, static_cast<uint32_t>(LOWORD(w)), static_cast<uint32_t>(HIWORD(w)),
               FromParam<P>(static_cast<uintptr_t>(l)));
  } else if constexpr (n == 2 && std::is_pointer_v<typename ArgsOf<FnT>::template Arg<0>> &&
                       std::is_same_v<typename ArgsOf<FnT>::template Arg<1>, Point>) {
    using P = typename ArgsOf<FnT>::template Arg<0>;
    Invoke<Fn>(t, c, FromParam<P>(w), PointFromLParam(l));  // WM_CONTEXTMENU (screen point)
  } else if constexpr (n == 3 && std::is_same_v<typename ArgsOf<FnT>::template Arg<0>, bool> &&
                       std::is_pointer_v<typename ArgsOf<FnT>::template Arg<1>> &&
                       std::is_pointer_v<typename ArgsOf<FnT>::template Arg<2>>) {
    // WM_MDIACTIVATE as a child sees it: wParam the child losing activation, lParam the one
    // gaining it; `activate` tells whether the receiver is the latter.
    using P = typename ArgsOf<FnT>::template Arg<1>;
    P activated = FromParam<P>(static_cast<uintptr_t>(l));
    P deactivated = FromParam<P>(w);
    P self = static_cast<typename MemberFn<FnT>::Class*>(t);
    Invoke<Fn>(t, c, activated == self, activated, deactivated);
  } else if constexpr (n == 3 && std::is_same_v<typename ArgsOf<FnT>::template Arg<0>, uint32_t> &&
                       std::is_pointer_v<typename ArgsOf<FnT>::template Arg<1>> &&
                       std::is_same_v<typename ArgsOf<FnT>::template Arg<2>, bool>) {
    using P = typename ArgsOf<FnT>::template Arg<1>;  // WM_ACTIVATE
    Invoke<Fn>(t, c, static_cast<uint32_t>(LOWORD(w)), FromParam<P>(static_cast<uintptr_t>(l)),
               HIWORD(w) != 0);
  } else if constexpr (Sig<FnT, uint32_t, int16_t, Point>) {
    Invoke<Fn>(t, c, static_cast<uint32_t>(LOWORD(w)), static_cast<int16_t>(HIWORD(w)),
               PointFromLParam(l));  // WM_MOUSEWHEEL
  } else if constexpr (n == 3 && std::is_pointer_v<typename ArgsOf<FnT>::template Arg<0>> &&
                       std::is_same_v<typename ArgsOf<FnT>::template Arg<1>, uint32_t> &&
                       std::is_same_v<typename ArgsOf<FnT>::template Arg<2>, uint32_t>) {
    using P = typename ArgsOf<FnT>::template Arg<0>;  // WM_SETCURSOR: window, hit test, message
    Invoke<Fn>(t, c, FromParam<P>(w), static_cast<uint32_t>(LOWORD(static_cast<uintptr_t>(l))),
               static_cast<uint32_t>(HIWORD(static_cast<uintptr_t>(l))));
  } else {
    static_assert(n == 0 && n != 0, "no message cracker for this handler's parameters");
  }
  return true;
}

template <auto Fn>
bool CommandThunk(CmdTarget* t, MsgCall& c) {
  using FnT = decltype(Fn);
  if constexpr (Sig<FnT>) {
    Invoke<Fn>(t, c);
    return true;
  } else if constexpr (std::is_same_v<typename MemberFn<FnT>::Ret, bool>) {
    Invoke<Fn>(t, c, c.id);  // extended: answers whether it handled the command
    return c.result != 0;
  } else {
    Invoke<Fn>(t, c, c.id);  // a range handler learns the id
    return true;
  }
}

template <auto Fn>
bool UpdateThunk(CmdTarget* t, MsgCall& c) {
  Invoke<Fn>(t, c, static_cast<CmdUI*>(c.extra));
  return true;
}

template <auto Fn>
bool NotifyThunk(CmdTarget* t, MsgCall& c) {
  using FnT = decltype(Fn);
  auto* n = static_cast<NotifyCall*>(c.extra);
  NMHDR* hdr = n ? n->hdr : nullptr;
  LRESULT* res = n && n->result ? n->result : &c.result;
  auto* self = static_cast<typename MemberFn<FnT>::Class*>(t);
  if constexpr (std::is_same_v<typename MemberFn<FnT>::Ret, bool>) {
    return (self->*Fn)(c.id, hdr, res);  // extended
  } else if constexpr (MemberFn<FnT>::arity == 3) {
    (self->*Fn)(c.id, hdr, res);  // a range handler learns the id
    return true;
  } else {
    (self->*Fn)(hdr, res);
    return true;
  }
}

}  // namespace detail

// A window message.
template <auto Fn>
constexpr MsgEntry MapMessage(uint32_t msg) {
  return {MsgEntry::Kind::message, msg, 0, 0, 0, &detail::MessageThunk<Fn>, false};
}
// A message registered by name (RegisterWindowMessage), whose number the variable holds once
// the program registered it.
template <auto Fn>
constexpr MsgEntry MapRegisteredMessage(const uint32_t& number) {
  return {MsgEntry::Kind::message, 0, 0, 0, 0, &detail::MessageThunk<Fn>, false, &number};
}
// A command: void handler().
template <auto Fn>
constexpr MsgEntry MapCommand(uint32_t id) {
  return {MsgEntry::Kind::command, 0, CN_COMMAND, id, id, &detail::CommandThunk<Fn>, false};
}
// Commands first..last: void handler(uint32_t id).
template <auto Fn>
constexpr MsgEntry MapCommandRange(uint32_t first, uint32_t last) {
  return {MsgEntry::Kind::command, 0, CN_COMMAND, first, last, &detail::CommandThunk<Fn>, false};
}
// An extended command: bool handler(uint32_t id) answers whether it handled the command.
template <auto Fn>
constexpr MsgEntry MapCommandEx(uint32_t id) {
  return {MsgEntry::Kind::command, 0, CN_COMMAND, id, id, &detail::CommandThunk<Fn>, true};
}
template <auto Fn>
constexpr MsgEntry MapCommandExRange(uint32_t first, uint32_t last) {
  return {MsgEntry::Kind::command, 0, CN_COMMAND, first, last, &detail::CommandThunk<Fn>, true};
}
// A command-state handler: void handler(CmdUI*).
template <auto Fn>
constexpr MsgEntry MapUpdate(uint32_t id) {
  return {MsgEntry::Kind::update, 0, CN_UPDATE_COMMAND_UI, id, id, &detail::UpdateThunk<Fn>, false};
}
template <auto Fn>
constexpr MsgEntry MapUpdateRange(uint32_t first, uint32_t last) {
  return {MsgEntry::Kind::update, 0, CN_UPDATE_COMMAND_UI, first, last, &detail::UpdateThunk<Fn>, false};
}
// A control notification sent with WM_COMMAND (EN_CHANGE, CBN_SELCHANGE, ...): void handler(),
// or void handler(uint32_t id) for a range.
template <auto Fn>
constexpr MsgEntry MapControl(uint32_t code, uint32_t id) {
  return {MsgEntry::Kind::command, 0, static_cast<int32_t>(code), id, id, &detail::CommandThunk<Fn>, false};
}
template <auto Fn>
constexpr MsgEntry MapControlRange(uint32_t code, uint32_t first, uint32_t last) {
  return {MsgEntry::Kind::command, 0, static_cast<int32_t>(code), first, last, &detail::CommandThunk<Fn>, false};
}
// A WM_NOTIFY notification: void handler(NMHDR*, LRESULT*); for a range
// void handler(uint32_t id, NMHDR*, LRESULT*); the extended form answers whether it handled it:
// bool handler(uint32_t id, NMHDR*, LRESULT*).
template <auto Fn>
constexpr MsgEntry MapNotify(int32_t nmCode, uint32_t id) {
  return {MsgEntry::Kind::notify, 0, NotifyCode(nmCode), id, id, &detail::NotifyThunk<Fn>, false};
}
template <auto Fn>
constexpr MsgEntry MapNotifyRange(int32_t nmCode, uint32_t first, uint32_t last) {
  return {MsgEntry::Kind::notify, 0, NotifyCode(nmCode), first, last, &detail::NotifyThunk<Fn>, false};
}
template <auto Fn>
constexpr MsgEntry MapNotifyEx(int32_t nmCode, uint32_t id) {
  return {MsgEntry::Kind::notify, 0, NotifyCode(nmCode), id, id, &detail::NotifyThunk<Fn>, true};
}

}  // namespace plat
