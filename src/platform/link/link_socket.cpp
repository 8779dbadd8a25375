/*
 * Carries link calls over a Unix stream socket, with the client's side first and the editor's side
 * after it. Each client call sets one deadline, sends its request, reads the answer's head through
 * Call and then has to consume the whole answer payload, because the next answer follows directly
 * in the stream. A call that breaks off closes the socket, and later calls on that object fail. On
 * the editor's side LinkListener hands out accepted descriptors, and ServeLinkConnection answers
 * requests on one of them, one at a time, until a disconnect or an error.
 */
#include "platform/link/link_socket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

namespace plat {

namespace {

// The steady clock keeps deadlines unaffected when the system's time is changed.
int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Waits for the socket to become ready until the deadline; false on time-out or error.
bool WaitFor(int fd, short events, int64_t deadline) {
  for (;;) {
    const int64_t left = deadline - NowMs();
    if (left <= 0) return false;
    pollfd p{fd, events, 0};
    // One poll waits at most a minute, which keeps the value within int; when it runs out with
    // time left, the loop polls again.
    const int r = ::poll(&p, 1, static_cast<int>(left > 60000 ? 60000 : left));
    // poll also reports errors and hang-ups this way, so the caller must still check the socket
    // itself.
    if (r > 0) return true;
    if (r < 0 && errno != EINTR) return false;
  }
}

bool FillAddress(const std::string& path, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  // The path must leave room for a terminating zero, which the memset has already put there.
  if (path.empty() || path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.data(), path.size());
  return true;
}

// Has no deadline of its own: it blocks until n bytes are in, the peer closes or an error comes.
// For n = 0 it answers true without touching the socket.
bool ReadBlocking(int fd, uint8_t* out, size_t n) {
  size_t got = 0;
  while (got < n) {
    const ssize_t r = ::recv(fd, out + got, n - got, 0);
    if (r > 0) {
      got += static_cast<size_t>(r);
    } else if (r == 0 || errno != EINTR) {
      return false;
    }
  }
  return true;
}

}  // namespace

// ---- the client's side ----

int32_t LinkSocketServer::Connect(const LinkSettings& settings, std::unique_ptr<ILinkServer>& server) {
  sockaddr_un addr;
  if (!FillAddress(settings.socketPath, addr)) return kLinkNoServer;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return kLinkNoServer;
  int r;
  do {
    r = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  } while (r != 0 && errno == EINTR);
  if (r != 0 && errno == EINPROGRESS) {
    int error = 0;
    socklen_t size = sizeof error;
    // Being writable only says that the attempt has ended; SO_ERROR tells how. A time-out leaves
    // error at 0 and is recorded as ECONNREFUSED, so it answers 128 and not 136.
    if (WaitFor(fd, POLLOUT, NowMs() + settings.timeoutMs) &&
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0)
      r = 0;
    else
      errno = error ? error : ECONNREFUSED;
  }
  if (r != 0) {
    // A full queue of waiting connections is an editor too busy to take one more.
    const int32_t code = errno == EAGAIN ? kLinkBusy : kLinkNoServer;
    ::close(fd);
    return code;
  }
  server = std::make_unique<LinkSocketServer>(fd, settings.timeoutMs);
  return 0;
}

// Takes ownership of fd, which is closed by Fail or the destructor.
LinkSocketServer::LinkSocketServer(int fd, uint32_t timeoutMs)
    : fd_(fd), timeoutMs_(timeoutMs ? timeoutMs : LinkSettings::kDefaultTimeoutMs) {
  // Blocking calls bounded by the socket's own time-outs: a megabyte moves with the fewest
  // wake-ups.
  if (fd_ >= 0) ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
}

// Gives both socket time-outs the time left until deadline_: 1500 ms become 1 s and 500000 µs. It
// must return early when nothing is left, since a zero timeval would mean waiting without limit.
bool LinkSocketServer::Bound() {
  const int64_t left = deadline_ - NowMs();
  if (left <= 0) return false;
  timeval tv{static_cast<time_t>(left / 1000), static_cast<suseconds_t>(left % 1000 * 1000)};
  return ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) == 0 &&
         ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) == 0;
}

LinkSocketServer::~LinkSocketServer() {
  if (fd_ >= 0) ::close(fd_);
}

// After a broken call the position in the stream is unknown, and a late answer could be taken for
// that of the next call. With fd_ at -1, Call refuses at its first test.
int32_t LinkSocketServer::Fail() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  return kLinkExchangeFailed;
}

// Reads exactly n bytes; a null out discards them through scratch, which keeps the stream in step
// when the caller has no use for them.
bool LinkSocketServer::Read(uint8_t* out, uint32_t n) {
  uint8_t scratch[16384];
  uint32_t got = 0;
  while (got < n) {
    uint8_t* to = out ? out + got : scratch;
    const size_t want = out ? n - got : std::min<size_t>(n - got, sizeof scratch);
    const ssize_t r = ::recv(fd_, to, want, 0);
    if (r > 0) {
      got += static_cast<uint32_t>(r);
      // A peer that sends a few bytes at a time never trips the socket's time-out, so the deadline
      // is also tested here. Once all n bytes are in, they count even if it has passed.
      if (got < n && NowMs() >= deadline_) return false;
    } else if (r == 0) {
      return false;
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      // The time-out set earlier may have run out before the deadline, so the wait resumes with
      // what is left.
      if (!Bound()) return false;
    } else if (errno != EINTR) {
      return false;
    }
  }
  return true;
}

// Sends one request and reads only the head of its answer. On true the caller must read exactly
// head.payload bytes before the next Call; on false it must call Fail.
bool LinkSocketServer::Call(LinkOp op, std::span<const uint8_t> payload, LinkAnswerHead& head) {
  if (fd_ < 0 || payload.size() > kLinkMaxPayload) return false;
  deadline_ = NowMs() + timeoutMs_;
  if (!Bound()) return false;
  uint8_t start[kLinkRequestHeadSize];
  PutLinkRequestHead(start, op, static_cast<uint32_t>(payload.size()));
  iovec parts[2] = {{start, sizeof start}, {const_cast<uint8_t*>(payload.data()), payload.size()}};
  int count = payload.empty() ? 1 : 2;
  iovec* at = parts;
  while (count > 0) {
    msghdr message{};
    message.msg_iov = at;
    message.msg_iovlen = static_cast<size_t>(count);
    // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that could end
    // the process.
    const ssize_t r = ::sendmsg(fd_, &message, MSG_NOSIGNAL);
    if (r < 0) {
      if (errno == EINTR) continue;
      if ((errno != EAGAIN && errno != EWOULDBLOCK) || !Bound()) return false;
      continue;
    }
    if (NowMs() >= deadline_) return false;
    size_t sent = static_cast<size_t>(r);
    // Steps over what was sent. With a 5-byte head, a payload of 10 and 8 bytes sent, the head is
    // dropped, 3 remain, and the payload part moves on by 3 with 7 to go.
    while (count > 0 && sent >= at->iov_len) {
      sent -= at->iov_len;
      ++at;
      --count;
    }
    if (count > 0) {
      at->iov_base = static_cast<uint8_t*>(at->iov_base) + sent;
      at->iov_len -= sent;
    }
  }
  uint8_t answer[kLinkAnswerHeadSize];
  return Read(answer, sizeof answer) && ParseLinkAnswerHead(answer, head);
}

int32_t LinkSocketServer::SessionStart() {
  LinkAnswerHead head;
  if (!Call(LinkOp::sessionStart, {}, head) || !Read(nullptr, head.payload)) return Fail();
  return head.status;
}

int32_t LinkSocketServer::CheckVersion(int32_t version, int32_t* accepted) {
  uint8_t payload[4];
  PutLE32(payload, static_cast<uint32_t>(version));
  LinkAnswerHead head;
  if (!Call(LinkOp::checkVersion, payload, head)) return Fail();
  uint8_t value[4];
  // An answer without a value leaves *accepted alone; bytes beyond the first 4 are discarded
  // below.
  if (head.payload >= 4) {
    if (!Read(value, 4)) return Fail();
    if (accepted) *accepted = static_cast<int32_t>(GetLE32(value));
    head.payload -= 4;
  }
  if (!Read(nullptr, head.payload)) return Fail();
  return head.status;
}

int32_t LinkSocketServer::PostEvent(uint16_t code, int32_t first, int32_t second, int32_t* value) {
  // Two bytes of code and three 32-bit integers, the layout ServeLinkConnection takes apart at
  // offsets 0, 2, 6 and 10.
  uint8_t payload[14];
  payload[0] = static_cast<uint8_t>(code);
  payload[1] = static_cast<uint8_t>(code >> 8);
  PutLE32(payload + 2, static_cast<uint32_t>(first));
  PutLE32(payload + 6, static_cast<uint32_t>(second));
  PutLE32(payload + 10, static_cast<uint32_t>(value ? *value : 0));
  LinkAnswerHead head;
  if (!Call(LinkOp::postEvent, payload, head) || !Read(nullptr, head.payload)) return Fail();
  return head.status;
}

int32_t LinkSocketServer::Exchange(std::span<const uint8_t> request, const LinkReplySink& sink) {
  LinkAnswerHead head;
  if (!Call(LinkOp::exchange, request, head)) return Fail();
  // A failed exchange leaves the caller's reply as it was.
  if (head.status < 0 || head.payload == 0) {
    if (!Read(nullptr, head.payload)) return Fail();
    return head.status < 0 ? kLinkExchangeFailed : 0;
  }
  uint8_t* room = nullptr;
  try {
    room = sink(head.payload);
  } catch (...) {
    // The payload is still unread, so the connection cannot be used for another call.
    Fail();
    throw;
  }
  // When the sink gives no room, the payload is read and dropped: the call answers 133 but the
  // connection stays usable.
  if (!Read(room, head.payload)) return Fail();
  return room ? 0 : kLinkExchangeFailed;
}

int32_t LinkSocketServer::Disconnect() {
  LinkAnswerHead head;
  const bool ok = Call(LinkOp::disconnect, {}, head) && Read(nullptr, head.payload);
  // Called for its closing of the socket, whether or not the call succeeded; its code is ignored.
  Fail();
  return ok ? head.status : kLinkExchangeFailed;
}

// ---- the editor's side ----

LinkListener::LinkListener(const std::string& path, int backlog) : path_(path) {
  sockaddr_un addr;
  if (!FillAddress(path, addr)) return;
  struct stat st;
  // A socket left at the path would make bind fail, so it is removed first. Anything else there is
  // left in place and the listener stays unopened.
  if (::lstat(path.c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode)) return;
    ::unlink(path.c_str());
  }
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  // The mode is narrowed before listen, so no client can connect while wider permissions are in
  // force.
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
      ::chmod(path.c_str(), 0600) != 0 || ::listen(fd, backlog) != 0) {
    ::close(fd);
    return;
  }
  // Set only after every step has succeeded, so the destructor removes the path only for a
  // listener that opened.
  fd_ = fd;
}

LinkListener::~LinkListener() {
  Close();
  if (fd_ >= 0) {
    ::close(fd_);
    ::unlink(path_.c_str());
  }
}

// Answers a descriptor the caller must close, or -1. A timeoutMs of 0 waits without limit.
int LinkListener::Accept(uint32_t timeoutMs) {
  if (fd_ < 0) return -1;
  const int64_t deadline = timeoutMs ? NowMs() + timeoutMs : INT64_MAX;
  for (;;) {
    if (timeoutMs && !WaitFor(fd_, POLLIN, deadline)) return -1;
    const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (c >= 0) return c;
    // A client that gave up before being accepted is no reason to stop, so the wait goes on under
    // the same deadline.
    if (errno != EINTR && errno != EAGAIN && errno != ECONNABORTED) return -1;
  }
}

// The descriptor stays open until the destructor, so its number cannot be reused while Accept
// still holds it.
void LinkListener::Close() {
  // Wakes an Accept waiting in another thread.
  if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}

bool WriteLinkBytes(int fd, std::span<const uint8_t> bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t r = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (r > 0)
      sent += static_cast<size_t>(r);
    else if (r < 0 && errno != EINTR)
      return false;
  }
  return true;
}

// The head and the payload in one gathered write where the socket takes them.
static bool WriteLinkParts(int fd, std::span<const uint8_t> head, std::span<const uint8_t> payload) {
  iovec parts[2] = {{const_cast<uint8_t*>(head.data()), head.size()},
                    {const_cast<uint8_t*>(payload.data()), payload.size()}};
  msghdr message{};
  message.msg_iov = parts;
  message.msg_iovlen = payload.empty() ? 1 : 2;
  ssize_t r;
  do {
    r = ::sendmsg(fd, &message, MSG_NOSIGNAL);
  } while (r < 0 && errno == EINTR);
  if (r < 0) return false;
  const size_t sent = static_cast<size_t>(r);
  // With a head of 8 and 6 bytes sent, 2 head bytes and then the payload follow; with 20 sent, the
  // payload goes on from byte 12.
  if (sent < head.size()) return WriteLinkBytes(fd, head.subspan(sent)) && WriteLinkBytes(fd, payload);
  return WriteLinkBytes(fd, payload.subspan(sent - head.size()));
}

// Returns when a read or write fails, a head is refused or a disconnect has been answered. It does
// not close fd.
void ServeLinkConnection(int fd, LinkHandler& handler, const LinkAnswerWriter& writer) {
  std::vector<uint8_t> payload, reply;
  for (;;) {
    uint8_t start[kLinkRequestHeadSize];
    LinkRequestHead head;
    if (!ReadBlocking(fd, start, sizeof start) || !ParseLinkRequestHead(start, head)) return;
    payload.resize(head.payload);
    if (!ReadBlocking(fd, payload.data(), payload.size())) return;
    reply.clear();
    int32_t status = 0;
    switch (static_cast<LinkOp>(head.op)) {
      case LinkOp::sessionStart:
        status = handler.SessionStart();
        break;
      case LinkOp::checkVersion: {
        int32_t accepted = 0;
        // A payload too short for a version is passed to the handler as version 0.
        status = handler.CheckVersion(payload.size() >= 4 ? static_cast<int32_t>(GetLE32(payload.data())) : 0,
                                      accepted);
        reply.resize(4);
        PutLE32(reply.data(), static_cast<uint32_t>(accepted));
        break;
      }
      case LinkOp::postEvent:
        if (payload.size() < 14) {
          status = -1;
          break;
        }
        status = handler.PostEvent(
            static_cast<uint16_t>(payload[0] | payload[1] << 8), static_cast<int32_t>(GetLE32(&payload[2])),
            static_cast<int32_t>(GetLE32(&payload[6])), static_cast<int32_t>(GetLE32(&payload[10])));
        break;
      case LinkOp::exchange:
        status = handler.Exchange(payload, reply);
        if (status < 0 || reply.size() > kLinkMaxPayload) {
          // The handler's own negative status is kept, while an oversized reply becomes -1; both
          // go out without a payload.
          status = status < 0 ? status : -1;
          reply.clear();
        }
        break;
      case LinkOp::disconnect:
        handler.Disconnect();
        break;
      // The payload has already been read, so an unknown op gets -1 and the next request is still
      // found at its start.
      default:
        status = -1;
        break;
    }
    bool written;
    if (writer) {
      // A writer receives head and reply as one complete frame.
      written = writer(fd, LinkAnswerFrame(status, reply));
    } else {
      uint8_t answer[kLinkAnswerHeadSize];
      PutLinkAnswerHead(answer, status, static_cast<uint32_t>(reply.size()));
      written = WriteLinkParts(fd, answer, reply);
    }
    if (!written) return;
    // Tested after the write, so the client gets its answer before the connection ends.
    if (static_cast<LinkOp>(head.op) == LinkOp::disconnect) return;
  }
}

}  // namespace plat
