// The outline editor as the link's client sees it: five calls (start a session, check the
// protocol version, post an event, exchange request and reply bytes, disconnect), reached
// through a connector. The program's connector opens the editor's socket; tests install one
// that answers in process.
//
//   std::unique_ptr<plat::ILinkServer> server;
//   if (plat::ConnectLinkServer(server) == 0) {
//     int32_t accepted = 0;
//     server->CheckVersion(5, &accepted);
//     ...
//     server->Disconnect();
//   }
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace plat {

// Results of the transport; the same numbers as the link's own failure codes.
inline constexpr int32_t kLinkNoServer = 128;        // nothing listens
inline constexpr int32_t kLinkExchangeFailed = 133;  // time-out, closed peer, malformed frame
inline constexpr int32_t kLinkBusy = 136;            // reached, but it takes no connection

// Gives room for a reply of n bytes (n > 0); may throw to refuse it.
using LinkReplySink = std::function<uint8_t*(uint32_t n)>;

class ILinkServer {
public:
  virtual ~ILinkServer() = default;
  // Answers what the editor answered; a call that could not be carried answers 133.
  virtual int32_t SessionStart() = 0;
  // *accepted is 1 when the editor takes the version (left alone when no answer came).
  virtual int32_t CheckVersion(int32_t version, int32_t* accepted) = 0;
  virtual int32_t PostEvent(uint16_t code, int32_t first, int32_t second, int32_t* value) = 0;
  // 0, or 133 when the editor failed the exchange (a negative status) or it could not be
  // carried. The reply's bytes go into the room the sink gives; an empty reply asks for none.
  virtual int32_t Exchange(std::span<const uint8_t> request, const LinkReplySink& sink) = 0;
  virtual int32_t Disconnect() = 0;
};

// The editor's side of the same calls: what an editor, a fake or a stand-in answers.
class LinkHandler {
public:
  virtual ~LinkHandler() = default;
  virtual int32_t SessionStart() { return 0; }
  virtual int32_t CheckVersion(int32_t version, int32_t& accepted) {
    accepted = version == 5 ? 1 : 0;
    return 0;
  }
  virtual int32_t PostEvent(uint16_t /*code*/, int32_t /*first*/, int32_t /*second*/, int32_t /*value*/) { return 0; }
  // Status 0 with the reply's bytes, or a negative status.
  virtual int32_t Exchange(std::span<const uint8_t> request, std::vector<uint8_t>& reply) = 0;
  virtual void Disconnect() {}
};

// Where the program finds its editor, from the profile (section "KVServer"): "SocketPath"
// (default link.sock in the user's runtime folder) and "Timeout" in milliseconds that each
// call may take (default two minutes).
struct LinkSettings {
  static constexpr uint32_t kDefaultTimeoutMs = 120000;

  std::string socketPath;
  uint32_t timeoutMs = kDefaultTimeoutMs;
};
LinkSettings LinkSettingsFromProfile();

class LinkConnector {
public:
  virtual ~LinkConnector() = default;
  // 0 with the editor in `server`, 128 or 136.
  virtual int32_t Connect(std::unique_ptr<ILinkServer>& server) = 0;
};

// The installed connector, or the socket of LinkSettingsFromProfile() without one.
int32_t ConnectLinkServer(std::unique_ptr<ILinkServer>& server);
LinkConnector* SetLinkConnector(LinkConnector* connector);  // returns the previous one

}  // namespace plat
