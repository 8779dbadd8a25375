// A scripted outline editor behind the link's socket, for tests: it listens at a fresh path,
// answers every connection in a thread of its own through a LinkHandler (itself, unless the
// test gives another), records each call, and misbehaves when asked: it stalls, closes in
// the middle of an answer, sends its answers in small pieces, or sends frames that break the
// rules. A busy fake takes no connection at all.
//
//   plat::test::FakeEditor editor;
//   plat::test::FakeEditorProfile profile(editor, 2000);  // the program's link finds it
//   editor.replies.push_back(...);
//   ... run the code under test ...
//   EXPECT_EQ(editor.Ops(), (std::vector<plat::LinkOp>{...}));
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/profile_store.h"
#include "platform/link/link_frames.h"
#include "platform/link/link_server.h"
#include "platform/link/link_socket.h"
#include "test_support.h"

namespace plat::test {

enum class FakeEditorFault {
  none,
  stall,          // answers nothing: the client's time-out
  closeMidFrame,  // half of the answer, then the connection closes
  splitFrames,    // every answer in pieces of 3 bytes, a pause after each
  oversize,       // an answer claiming a payload beyond the limit
  malformed,      // an answer whose length cannot hold its status
};

struct FakeEditorCall {
  LinkOp op;
  std::vector<uint8_t> payload;  // as it came: the request bytes of an exchange
};

class FakeEditor : public LinkHandler {
public:
  struct Options {
    bool busy = false;              // the queue of waiting connections is full
    LinkHandler* handler = nullptr;  // answers the calls instead of the script below
  };

  FakeEditor() : FakeEditor(Options()) {}
  // `path` is where it listens; a fresh folder of its own when empty.
  explicit FakeEditor(Options options, std::string path = {});
  ~FakeEditor() override;
  FakeEditor(const FakeEditor&) = delete;
  FakeEditor& operator=(const FakeEditor&) = delete;

  const std::string& Path() const { return path_; }
  LinkSettings Settings(uint32_t timeoutMs) const { return {path_, timeoutMs}; }

  // The script, set before the calls come.
  int32_t acceptVersion = 1;
  // Replies to the exchanges in order; once they run out, each reply is the status word 9999.
  std::deque<std::vector<uint8_t>> replies;
  // Or the test's own answer to every exchange.
  std::function<int32_t(std::span<const uint8_t> request, std::vector<uint8_t>& reply)> onExchange;
  // How the answers misbehave; `faultAll` extends it from the exchanges to every call.
  FakeEditorFault fault = FakeEditorFault::none;
  bool faultAll = false;

  // What came, over every connection, in order.
  std::vector<FakeEditorCall> Calls() const;
  std::vector<LinkOp> Ops() const;
  std::vector<std::vector<uint8_t>> Requests() const;  // the exchanges' bytes
  int32_t Connections() const { return connections_; }
  // Waits until `n` calls have come (after a client gave up, the fake may still be reading).
  bool WaitForCalls(size_t n, uint32_t ms = 5000) const;

  // LinkHandler: the script.
  int32_t CheckVersion(int32_t version, int32_t& accepted) override;
  int32_t Exchange(std::span<const uint8_t> request, std::vector<uint8_t>& reply) override;

private:
  // Records the call and passes it on to the handler.
  class Recorder;
  void AcceptLoop();
  void Serve(int fd);
  bool WriteAnswer(int fd, std::span<const uint8_t> frame);
  void Record(LinkOp op, std::span<const uint8_t> payload);

  lumitest::TempDir dir_;
  std::string path_;
  Options options_;
  std::unique_ptr<LinkListener> listener_;
  int busyClient_ = -1;
  std::thread acceptThread_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<std::thread> serveThreads_;
  std::vector<int> sockets_;
  std::vector<FakeEditorCall> calls_;
  std::atomic<int32_t> connections_{0};
  std::atomic<bool> stopping_{false};
};

// Points the program's link at the fake (the profile's "KVServer" values "SocketPath" and
// "Timeout"), in the application's profile or, without one, in a profile of its own; puts
// everything back at the end.
class FakeEditorProfile {
public:
  FakeEditorProfile(const FakeEditor& editor, uint32_t timeoutMs);
  FakeEditorProfile(const std::string& socketPath, uint32_t timeoutMs);
  ~FakeEditorProfile();
  FakeEditorProfile(const FakeEditorProfile&) = delete;
  FakeEditorProfile& operator=(const FakeEditorProfile&) = delete;

private:
  std::unique_ptr<ProfileStore> own_;
  Profile* previous_ = nullptr;
  Profile* profile_ = nullptr;
  std::optional<ProfileValue> oldPath_, oldTimeout_;
};

}  // namespace plat::test
