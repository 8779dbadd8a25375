// Message maps: lookups through the base chain, ranges, extended commands, notifications and
// the command-state probe.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/cmd_target.h"

using namespace plat;

namespace {

// Root of the test chain. Its handlers append to log, so a test can tell which handler ran and in
// what order.
class Base : public CmdTarget {
public:
  static const MessageMap* ThisMap();
  const MessageMap* GetMessageMap() const override { return ThisMap(); }
  std::vector<std::string> log;

protected:
  void OnOpen() { log.push_back("base open"); }
  void OnSave() { log.push_back("base save"); }
  void OnZoom(uint32_t id) { log.push_back("zoom " + std::to_string(id)); }
  // Adding 1 shows that wParam arrived and that the return value travels back: 41 in gives 42 out.
  LRESULT OnPing(WPARAM w, LPARAM) { return static_cast<LRESULT>(w + 1); }
};

class Derived : public Base {
public:
  static const MessageMap* ThisMap();
  const MessageMap* GetMessageMap() const override { return ThisMap(); }
  // The answer OnTool gives. With false, the command counts as not handled although the handler
  // has run and logged.
  bool takeTool = true;
  int lastNotify = 0;

private:
  // Hides Base::OnSave instead of overriding it, as neither is virtual. Which of the two runs for
  // 57603 is decided by the map lookup.
  void OnSave() { log.push_back("derived save"); }
  void OnUpdateSave(CmdUI* ui) {
    ui->Enable(false);
    ui->SetCheck(1);
    ui->SetText("Save now");
  }
  // Leaves the enable state untouched, so that a test can see what UpdateCmdUI makes of it.
  void OnUpdateCheckOnly(CmdUI* ui) { ui->SetCheck(1); }
  bool OnTool(uint32_t id) {
    log.push_back("tool " + std::to_string(id));
    return takeTool;
  }
  void OnEditChange() { log.push_back("edit changed"); }
  void OnItemChanged(NMHDR* hdr, LRESULT* result) {
    lastNotify = hdr->code;
    *result = 77;
  }
};

const MessageMap* Base::ThisMap() {
  static constexpr MsgEntry entries[] = {
      MapCommand<&Base::OnOpen>(57601),
      MapCommand<&Base::OnSave>(57603),
      MapCommandRange<&Base::OnZoom>(100, 110),
      MapMessage<&Base::OnPing>(WM_USER + 1),
  };
  // The first member leads to the parent's map, where a lookup goes on when entries has no match.
  // Both objects are static because the caller keeps a pointer to them after the return.
  static constexpr MessageMap map{&CmdTarget::ThisMap, entries};
  return &map;
}

const MessageMap* Derived::ThisMap() {
  // 57603 has a command and an update entry here and a command entry in Base too. 57601 has just
  // an update entry here, so its command still falls through to Base::OnOpen.
  static constexpr MsgEntry entries[] = {
      MapCommand<&Derived::OnSave>(57603),
      MapUpdate<&Derived::OnUpdateSave>(57603),
      MapUpdate<&Derived::OnUpdateCheckOnly>(57601),
      MapCommandEx<&Derived::OnTool>(3361),
      MapControl<&Derived::OnEditChange>(EN_CHANGE, 1292),
      MapNotify<&Derived::OnItemChanged>(-101, 1500),
  };
  static constexpr MessageMap map{&Base::ThisMap, entries};
  return &map;
}

}  // namespace

TEST(MessageMaps, TheMostDerivedEntryWinsAndTheBaseChainAnswersTheRest) {
  Derived d;
  EXPECT_TRUE(d.OnCmdMsg(57603, CN_COMMAND, nullptr, nullptr));
  EXPECT_TRUE(d.OnCmdMsg(57601, CN_COMMAND, nullptr, nullptr));
  EXPECT_TRUE(d.OnCmdMsg(105, CN_COMMAND, nullptr, nullptr));
  // One past the end of the range 100 to 110.
  EXPECT_FALSE(d.OnCmdMsg(111, CN_COMMAND, nullptr, nullptr));
  // "base save" is missing, so the search stopped at the first match instead of running both
  // handlers.
  EXPECT_EQ(d.log, (std::vector<std::string>{"derived save", "base open", "zoom 105"}));
  LRESULT r = 0;
  EXPECT_TRUE(d.DispatchMapMessage(WM_USER + 1, 41, 0, &r));
  EXPECT_EQ(r, 42);
  EXPECT_FALSE(d.DispatchMapMessage(WM_USER + 2, 0, 0, &r));
}

TEST(MessageMaps, ControlNotificationsMatchCodeAndId) {
  Derived d;
  // Right id with the wrong code, then the right code with the wrong id: both must match.
  EXPECT_FALSE(d.OnCmdMsg(1292, EN_KILLFOCUS, nullptr, nullptr));
  EXPECT_FALSE(d.OnCmdMsg(1293, EN_CHANGE, nullptr, nullptr));
  EXPECT_TRUE(d.OnCmdMsg(1292, EN_CHANGE, nullptr, nullptr));
  NMHDR hdr{nullptr, 1500, -101};
  LRESULT answer = 0;
  // Carries the header and the place for the handler's answer through OnCmdMsg's one pointer
  // argument.
  NotifyCall call{&hdr, &answer};
  EXPECT_TRUE(d.OnCmdMsg(1500, NotifyCode(-101), &call, nullptr));
  EXPECT_EQ(d.lastNotify, -101);
  EXPECT_EQ(answer, 77);
  // The header in call still says -101, so the match is made on the code argument and not on
  // hdr.code.
  EXPECT_FALSE(d.OnCmdMsg(1500, NotifyCode(-102), &call, nullptr));
}

TEST(MessageMaps, AnExtendedCommandMayDeclineAndAProbeDoesNotCall) {
  Derived d;
  EXPECT_TRUE(d.OnCmdMsg(3361, CN_COMMAND, nullptr, nullptr));
  d.takeTool = false;
  EXPECT_FALSE(d.OnCmdMsg(3361, CN_COMMAND, nullptr, nullptr));
  // Two entries: the declined command ran its handler as well.
  EXPECT_EQ(d.log.size(), 2u);
  CmdHandlerInfo info;
  // takeTool is still false, yet the answer is true: with an info to fill, the lookup reports the
  // target and does not ask the handler.
  EXPECT_TRUE(d.OnCmdMsg(3361, CN_COMMAND, nullptr, &info));
  EXPECT_EQ(info.target, &d);
  EXPECT_EQ(d.log.size(), 2u);
}

TEST(MessageMaps, CommandStateComesFromTheUpdateHandlerOrTheProbe) {
  Derived d;
  struct Case {
    uint32_t id;
    bool disableIfNoHandler;
    bool enabled;
    // An empty optional means that nothing set the check or the text.
    std::optional<int> check;
    std::optional<std::string> text;
  } cases[] = {
      {57603, true, false, 1, "Save now"},  // the update handler decides
      {57601, true, true, 1, {}},           // it only checks: the handler makes it enabled
      {105, true, true, {}, {}},            // a handler without update handler
      {200, true, false, {}, {}},           // no handler at all
  };
  for (const Case& c : cases) {
    CmdUI ui(c.id);
    UpdateCmdUI(ui, &d, c.disableIfNoHandler);
    EXPECT_EQ(ui.IsEnabled(), c.enabled) << c.id;
    EXPECT_EQ(ui.Check(), c.check) << c.id;
    EXPECT_EQ(ui.Text(), c.text) << c.id;
  }
  // Without disabling, a command nobody handles is left as it was.
  CmdUI untouched(200);
  UpdateCmdUI(untouched, &d, false);
  EXPECT_FALSE(untouched.WasEnableSet());
  // 57601 and 105 have command handlers that log, so an empty log shows that finding their state
  // ran neither.
  EXPECT_TRUE(d.log.empty());
}

namespace {

uint32_t gNemSetPos = 0;

class Registered : public CmdTarget {
public:
  static const MessageMap* ThisMap() {
    // gNemSetPos is no constant, so a constexpr entry can refer to the variable but not hold its
    // value. The number is read at dispatch, and a registration made after this map exists still
    // takes effect.
    static constexpr MsgEntry entries[] = {MapRegisteredMessage<&Registered::OnSetPos>(gNemSetPos)};
    static constexpr MessageMap map{&CmdTarget::ThisMap, entries};
    return &map;
  }
  const MessageMap* GetMessageMap() const override { return ThisMap(); }
  WPARAM got = 0;

private:
  LRESULT OnSetPos(WPARAM w, LPARAM) {
    got = w;
    return 1;
  }
};

}  // namespace

TEST(MessageMaps, MessagesRegisteredByNameKeepOneNumberAndReachTheirHandler) {
  Registered r;
  LRESULT result = 0;
  // Before the program registers it, the entry takes no message at all.
  EXPECT_FALSE(r.DispatchMapMessage(0, 5, 0, &result));
  gNemSetPos = RegisterWindowMessage("NEM_SETPOS-{C513E47E}");
  // Registered messages are numbered from 0xC000 up, clear of the WM_USER range.
  EXPECT_GE(gNemSetPos, 0xC000u);
  EXPECT_EQ(RegisterWindowMessage("nem_setpos-{c513e47e}"), gNemSetPos);  // letter case aside
  const uint32_t other = RegisterWindowMessage("NEM_GETPOS-{C513E47E}");
  EXPECT_NE(other, gNemSetPos);
  EXPECT_GE(other, 0xC000u);
  EXPECT_EQ(RegisterWindowMessage(""), 0u);

  EXPECT_TRUE(r.DispatchMapMessage(gNemSetPos, 42, 0, &result));
  EXPECT_EQ(r.got, 42u);
  EXPECT_EQ(result, 1);
  // A registered number without an entry in the map finds no handler.
  EXPECT_FALSE(r.DispatchMapMessage(other, 7, 0, &result));
}
