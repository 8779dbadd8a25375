// The link over a Unix-domain stream socket: the client's side (the editor as an ILinkServer)
// and the editor's side (a listening socket, and a loop that answers one connection's calls
// through a LinkHandler). Every call of the client must be answered whole within the time-out;
// a time-out, a peer that closes, or a frame that breaks the rules ends the connection, and
// that call and every later one answer 133.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "platform/link/link_frames.h"
#include "platform/link/link_server.h"

namespace plat {

class LinkSocketServer : public ILinkServer {
public:
  // 0 with the editor, 128 when nothing listens at the path, 136 when the editor's queue of
  // waiting connections is full.
  static int32_t Connect(const LinkSettings& settings, std::unique_ptr<ILinkServer>& server);
  // Over a connected socket, which it then owns.
  LinkSocketServer(int fd, uint32_t timeoutMs);
  ~LinkSocketServer() override;
  LinkSocketServer(const LinkSocketServer&) = delete;
  LinkSocketServer& operator=(const LinkSocketServer&) = delete;

  int32_t SessionStart() override;
  int32_t CheckVersion(int32_t version, int32_t* accepted) override;
  int32_t PostEvent(uint16_t code, int32_t first, int32_t second, int32_t* value) override;
  int32_t Exchange(std::span<const uint8_t> request, const LinkReplySink& sink) override;
  int32_t Disconnect() override;

  bool Broken() const { return fd_ < 0; }

private:
  // Sends a call and reads its answer's head; false ends the connection.
  bool Call(LinkOp op, std::span<const uint8_t> payload, LinkAnswerHead& head);
  // Reads n bytes of the answer into out, or passes over them for null.
  bool Read(uint8_t* out, uint32_t n);
  int32_t Fail();
  // Bounds the socket's next waits by what is left of the call's time; false when nothing is.
  bool Bound();

  int fd_;
  uint32_t timeoutMs_;
  int64_t deadline_ = 0;  // of the call under way, in steady-clock milliseconds
};

// A listening socket at a path (a socket or nothing there is replaced), readable and
// writable by the user only; the path goes with it.
class LinkListener {
public:
  explicit LinkListener(const std::string& path, int backlog = 8);
  ~LinkListener();
  LinkListener(const LinkListener&) = delete;
  LinkListener& operator=(const LinkListener&) = delete;

  bool Ok() const { return fd_ >= 0; }
  int Fd() const { return fd_; }
  const std::string& Path() const { return path_; }
  // The next connection, blocking; -1 after `timeoutMs` (0: no limit) or when the listener
  // was closed.
  int Accept(uint32_t timeoutMs = 0);
  void Close();

private:
  std::string path_;
  int fd_ = -1;
};

// Sends an answer frame; false drops the connection. Tests replace it to misbehave.
using LinkAnswerWriter = std::function<bool(int fd, std::span<const uint8_t> frame)>;

// Answers the calls of one connection through the handler until the client disconnects,
// closes, or sends a frame that breaks the rules; the socket is the caller's.
void ServeLinkConnection(int fd, LinkHandler& handler, const LinkAnswerWriter& writer = {});
// Writes every byte to a blocking socket; false when the peer has gone.
bool WriteLinkBytes(int fd, std::span<const uint8_t> bytes);

}  // namespace plat
