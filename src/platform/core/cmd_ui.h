// The state of one command as its update handler sets it: enabled, checked, text. Menus,
// toolbars and status panes pass their own kind; the base records what was set, which is
// also what tests look at.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace plat {

class CmdUI {
public:
  explicit CmdUI(uint32_t id) : id_(id) {}
  virtual ~CmdUI() = default;

  uint32_t Id() const { return id_; }

  virtual void Enable(bool on = true) {
    enabled_ = on;
    enableSet_ = true;
  }
  virtual void SetCheck(int state = 1) { check_ = state; }  // 0 clear, 1 checked, 2 indeterminate
  virtual void SetRadio(bool on = true) { SetCheck(on ? 1 : 0); }
  virtual void SetText(const std::string& text) { text_ = text; }

  bool IsEnabled() const { return enabled_; }
  bool WasEnableSet() const { return enableSet_; }  // a handler answered for the command
  std::optional<int> Check() const { return check_; }
  const std::optional<std::string>& Text() const { return text_; }

protected:
  // A state object whose other answers count as the handler's.
  void MarkAnswered() { enableSet_ = true; }

private:
  uint32_t id_;
  bool enabled_ = false;
  bool enableSet_ = false;
  std::optional<int> check_;
  std::optional<std::string> text_;
};

}  // namespace plat
