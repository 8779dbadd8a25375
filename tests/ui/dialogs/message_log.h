// A window that records the parameters of one message it receives and answers it with a fixed
// result, for tests of controls that talk to their parents.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/ui/wnd.h"

class MessageLog : public plat::Wnd {
public:
  explicit MessageLog(uint32_t message, plat::LRESULT answer = 0) : message_(message), answer_(answer) {}
  std::vector<std::pair<plat::WPARAM, plat::LPARAM>> got;

  std::vector<plat::WPARAM> WParams() const {
    std::vector<plat::WPARAM> out;
    for (const auto& g : got) out.push_back(g.first);
    return out;
  }
  std::vector<int32_t> LParams() const {
    std::vector<int32_t> out;
    for (const auto& g : got) out.push_back(static_cast<int32_t>(g.second));
    return out;
  }
  bool OnWndMsg(uint32_t msg, plat::WPARAM w, plat::LPARAM l, plat::LRESULT* result) override {
    if (msg != message_) return Wnd::OnWndMsg(msg, w, l, result);
    got.emplace_back(w, l);
    *result = answer_;
    return true;
  }

private:
  uint32_t message_;
  plat::LRESULT answer_;
};
