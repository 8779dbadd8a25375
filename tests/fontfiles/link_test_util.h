// Byte builders and a scripted editor for the link's tests, run in process or over the socket.
#pragma once

#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "fontfiles/link/kv_client.h"
#include "platform/link/link_in_process.h"
#include "platform/test/link/fake_editor.h"

namespace linktest {

// Little-endian bytes, built in order.
struct Bytes {
  std::vector<uint8_t> v;
  Bytes& i32(int32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(static_cast<uint32_t>(x) >> (8 * i)));
    return *this;
  }
  Bytes& i16(int32_t x) {
    v.push_back(static_cast<uint8_t>(x));
    v.push_back(static_cast<uint8_t>(x >> 8));
    return *this;
  }
  Bytes& u8(uint8_t x) {
    v.push_back(x);
    return *this;
  }
  Bytes& str(const std::string& s) {
    i32(static_cast<int32_t>(s.size()));
    v.insert(v.end(), s.begin(), s.end());
    return *this;
  }
  Bytes& raw(const std::vector<uint8_t>& b) {
    v.insert(v.end(), b.begin(), b.end());
    return *this;
  }
  operator std::vector<uint8_t>() const { return v; }
};

inline Bytes Ok() { return Bytes().i32(LINK_STATUS_OK); }

// Answers exchanges from a queue of replies (status 9999 alone once it runs out) and keeps
// the requests; thread-safe, as the socket's fake answers in a thread of its own.
class Script : public plat::LinkHandler {
public:
  int32_t Exchange(std::span<const uint8_t> request, std::vector<uint8_t>& reply) override {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.emplace_back(request.begin(), request.end());
    if (replies_.empty()) {
      reply = Ok();
    } else {
      reply = std::move(replies_.front());
      replies_.pop_front();
    }
    return 0;
  }
  void Reply(std::vector<uint8_t> bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    replies_.push_back(std::move(bytes));
  }
  std::vector<std::vector<uint8_t>> Requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }
  void Reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.clear();
    replies_.clear();
  }

private:
  std::mutex mutex_;
  std::deque<std::vector<uint8_t>> replies_;
  std::vector<std::vector<uint8_t>> requests_;
};

// The link reaches `handler` in process, or over the socket through the fake editor.
class Transport {
public:
  Transport(plat::LinkHandler& handler, bool socket) {
    if (socket) {
      editor_ = std::make_unique<plat::test::FakeEditor>(plat::test::FakeEditor::Options{false, &handler});
      profile_ = std::make_unique<plat::test::FakeEditorProfile>(*editor_, 5000);
    } else {
      connector_ = std::make_unique<plat::InProcessLinkConnector>(&handler);
    }
  }
  plat::test::FakeEditor* Editor() { return editor_.get(); }

private:
  std::unique_ptr<plat::test::FakeEditor> editor_;
  std::unique_ptr<plat::test::FakeEditorProfile> profile_;
  std::unique_ptr<plat::InProcessLinkConnector> connector_;
};

}  // namespace linktest
