/*
 * Plays the far end of the link for tests. An accept thread hands each connection to a serving
 * thread, which runs the link's server loop over a recorder; the recorder logs a call and then
 * forwards it to the script or the test's handler. Answers leave through one writer, and that is
 * where faults are injected. The call log, the socket list and the reply queue are shared between
 * threads under one mutex. The profile class points the program at the socket and undoes that when
 * it is destroyed.
 */
#include "fake_editor.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace plat::test {

// Each connection gets its own recorder, while the log it writes to belongs to the editor. Every
// method records before forwarding, so a call is already in the log while its handler runs or if
// the handler fails.
class FakeEditor::Recorder : public LinkHandler {
public:
  Recorder(FakeEditor& editor, LinkHandler& handler) : editor_(editor), handler_(handler) {}
  int32_t SessionStart() override {
    editor_.Record(LinkOp::sessionStart, {});
    return handler_.SessionStart();
  }
  // Only the version is logged, as four little-endian bytes; `accepted` is an output that the
  // handler fills in afterwards.
  int32_t CheckVersion(int32_t version, int32_t& accepted) override {
    uint8_t bytes[4];
    PutLE32(bytes, static_cast<uint32_t>(version));
    editor_.Record(LinkOp::checkVersion, bytes);
    return handler_.CheckVersion(version, accepted);
  }
  int32_t PostEvent(uint16_t code, int32_t first, int32_t second, int32_t value) override {
    // Lays the event out as 14 bytes, low byte first: the code at 0, then the three 32-bit values
    // at 2, 6 and 10. A code of 0x0102 is logged as 02 01.
    uint8_t bytes[14] = {static_cast<uint8_t>(code), static_cast<uint8_t>(code >> 8)};
    PutLE32(bytes + 2, static_cast<uint32_t>(first));
    PutLE32(bytes + 6, static_cast<uint32_t>(second));
    PutLE32(bytes + 10, static_cast<uint32_t>(value));
    editor_.Record(LinkOp::postEvent, bytes);
    return handler_.PostEvent(code, first, second, value);
  }
  int32_t Exchange(std::span<const uint8_t> request, std::vector<uint8_t>& reply) override {
    editor_.Record(LinkOp::exchange, request);
    return handler_.Exchange(request, reply);
  }
  void Disconnect() override {
    editor_.Record(LinkOp::disconnect, {});
    handler_.Disconnect();
  }

private:
  FakeEditor& editor_;
  LinkHandler& handler_;
};

// `dir_` is declared before `path_`, so the folder already exists when the default socket path is
// built from it.
FakeEditor::FakeEditor(Options options, std::string path)
    : path_(path.empty() ? (dir_.path() / "link.sock").string() : std::move(path)), options_(options) {
  listener_ = std::make_unique<LinkListener>(path_, options_.busy ? 0 : 8);
  if (!listener_->Ok()) throw std::runtime_error("the fake editor cannot listen at " + path_);
  if (options_.busy) {
    // A connection that is never accepted fills a queue of length 0.
    busyClient_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path_.data(), path_.size());
    ::connect(busyClient_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    // No accept thread runs in this mode, which is why the destructor tests joinable() before
    // joining.
    return;
  }
  acceptThread_ = std::thread([this] { AcceptLoop(); });
}

// The order matters. The flag goes up before the listener closes, so the accept loop leaves
// however its wait ends. Once that thread is joined, nothing can add to the thread or socket
// lists. Shutting the sockets down wakes serving threads blocked on them, and the descriptors are
// closed only after those threads are joined, so no thread can touch a number the system has
// reused.
FakeEditor::~FakeEditor() {
  stopping_ = true;
  listener_->Close();
  if (acceptThread_.joinable()) acceptThread_.join();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (int fd : sockets_) ::shutdown(fd, SHUT_RDWR);
  }
  for (std::thread& t : serveThreads_) t.join();
  for (int fd : sockets_) ::close(fd);
  if (busyClient_ >= 0) ::close(busyClient_);
}

void FakeEditor::AcceptLoop() {
  for (;;) {
    const int fd = listener_->Accept();
    // A connection that arrives while the fake is stopping is closed here, because it never enters
    // `sockets_` for the destructor to close.
    if (fd < 0 || stopping_) {
      if (fd >= 0) ::close(fd);
      return;
    }
    ++connections_;
    std::lock_guard<std::mutex> lock(mutex_);
    sockets_.push_back(fd);
    serveThreads_.emplace_back([this, fd] { Serve(fd); });
  }
}

// The recorder lives on this thread's stack for as long as the connection is served. The
// descriptor is shut down but stays open, since the destructor still holds it in `sockets_` and
// closes it there.
void FakeEditor::Serve(int fd) {
  Recorder recorder(*this, options_.handler ? *options_.handler : *this);
  ServeLinkConnection(fd, recorder, [this](int s, std::span<const uint8_t> frame) { return WriteAnswer(s, frame); });
  // The client sees the end of the connection.
  ::shutdown(fd, SHUT_RDWR);
}

bool FakeEditor::WriteAnswer(int fd, std::span<const uint8_t> frame) {
  LinkOp op;
  {
    // The frame is not parsed for its operation; the newest log entry supplies it, as the recorder
    // logs a call before its answer is written. This pairing relies on clients taking turns.
    std::lock_guard<std::mutex> lock(mutex_);
    op = calls_.empty() ? LinkOp::exchange : calls_.back().op;
  }
  const FakeEditorFault f = faultAll || op == LinkOp::exchange ? fault : FakeEditorFault::none;
  switch (f) {
    case FakeEditorFault::none:
      return WriteLinkBytes(fd, frame);
    case FakeEditorFault::stall: {
      // Until the client gives up or the fake goes.
      pollfd p{fd, POLLIN, 0};
      // poll() returns 0 when 50 ms pass quietly, so the stop flag is looked at about twenty times
      // a second. Data or a hang-up from the client ends the wait as well.
      while (!stopping_ && ::poll(&p, 1, 50) == 0) {
      }
      return false;
    }
    case FakeEditorFault::closeMidFrame:
      WriteLinkBytes(fd, frame.first(frame.size() / 2));
      return false;
    case FakeEditorFault::splitFrames:
      // An 8-byte frame goes out as 3, 3 and 2 bytes; the min() keeps the last piece inside the
      // frame.
      for (size_t at = 0; at < frame.size(); at += 3) {
        if (!WriteLinkBytes(fd, frame.subspan(at, std::min<size_t>(3, frame.size() - at)))) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      return true;
    case FakeEditorFault::oversize: {
      // Only the head is sent, announcing one byte more than the limit, so a client has to refuse
      // on the length alone.
      uint8_t head[kLinkAnswerHeadSize];
      PutLinkAnswerHead(head, 0, kLinkMaxPayload + 1);
      return WriteLinkBytes(fd, head);
    }
    case FakeEditorFault::malformed: {
      uint8_t head[kLinkAnswerHeadSize] = {3, 0, 0, 0, 0, 0, 0, 0};
      return WriteLinkBytes(fd, head);
    }
  }
  return false;
}

// The payload is copied because the span only borrows the caller's bytes, while the log outlives
// the call.
void FakeEditor::Record(LinkOp op, std::span<const uint8_t> payload) {
  std::lock_guard<std::mutex> lock(mutex_);
  calls_.push_back({op, std::vector<uint8_t>(payload.begin(), payload.end())});
  changed_.notify_all();
}

std::vector<FakeEditorCall> FakeEditor::Calls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return calls_;
}

std::vector<LinkOp> FakeEditor::Ops() const {
  std::vector<LinkOp> ops;
  for (const FakeEditorCall& c : Calls()) ops.push_back(c.op);
  return ops;
}

std::vector<std::vector<uint8_t>> FakeEditor::Requests() const {
  std::vector<std::vector<uint8_t>> out;
  for (const FakeEditorCall& c : Calls())
    if (c.op == LinkOp::exchange) out.push_back(c.payload);
  return out;
}

// Counts calls since the fake was built, not since the wait began, so it returns true at once if
// `n` have already come. False means the time ran out.
bool FakeEditor::WaitForCalls(size_t n, uint32_t ms) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return calls_.size() >= n; });
}

int32_t FakeEditor::CheckVersion(int32_t, int32_t& accepted) {
  accepted = acceptVersion;
  return 0;
}

int32_t FakeEditor::Exchange(std::span<const uint8_t> request, std::vector<uint8_t>& reply) {
  // The test's function runs without the mutex held, so it may call Calls() or Ops() itself. While
  // it is set, `replies` is left untouched.
  if (onExchange) return onExchange(request, reply);
  std::lock_guard<std::mutex> lock(mutex_);
  if (!replies.empty()) {
    reply = std::move(replies.front());
    replies.pop_front();
  } else {
    reply = {0x0F, 0x27, 0, 0};  // 9999
  }
  return 0;
}

FakeEditorProfile::FakeEditorProfile(const FakeEditor& editor, uint32_t timeoutMs)
    : FakeEditorProfile(editor.Path(), timeoutMs) {}

// The old values are read before being overwritten. An entry that did not exist is kept as an
// empty optional, which the destructor turns back into a deletion rather than an empty value.
FakeEditorProfile::FakeEditorProfile(const std::string& socketPath, uint32_t timeoutMs) {
  profile_ = AppProfile();
  if (!profile_) {
    own_ = std::make_unique<ProfileStore>();
    profile_ = own_.get();
    previous_ = SetAppProfile(profile_);
  }
  oldPath_ = profile_->Get("KVServer", "SocketPath");
  oldTimeout_ = profile_->Get("KVServer", "Timeout");
  profile_->WriteString("KVServer", "SocketPath", socketPath);
  profile_->WriteInt("KVServer", "Timeout", static_cast<int32_t>(timeoutMs));
}

FakeEditorProfile::~FakeEditorProfile() {
  // A profile made here disappears with its values, so only the application's pointer is put back,
  // and that happens before `own_` is destroyed.
  if (own_) {
    SetAppProfile(previous_);
    return;
  }
  auto restore = [&](const char* entry, const std::optional<ProfileValue>& old) {
    if (old)
      profile_->Set("KVServer", entry, *old);
    else
      profile_->DeleteValue("KVServer", entry);
  };
  restore("SocketPath", oldPath_);
  restore("Timeout", oldTimeout_);
}

}  // namespace plat::test
