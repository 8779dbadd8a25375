// The editor in process: the link's calls go straight to a LinkHandler, with the same
// results the socket gives. Tests install the connector for their lifetime.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/link/link_server.h"

namespace plat {

class InProcessLinkServer : public ILinkServer {
public:
  explicit InProcessLinkServer(LinkHandler& handler) : handler_(handler) {}
  int32_t SessionStart() override { return handler_.SessionStart(); }
  int32_t CheckVersion(int32_t version, int32_t* accepted) override;
  int32_t PostEvent(uint16_t code, int32_t first, int32_t second, int32_t* value) override {
    return handler_.PostEvent(code, first, second, value ? *value : 0);
  }
  int32_t Exchange(std::span<const uint8_t> request, const LinkReplySink& sink) override;
  int32_t Disconnect() override {
    handler_.Disconnect();
    return 0;
  }

private:
  LinkHandler& handler_;
};

// Connects to the handler, or answers `result` (128, 136) without one; installs itself.
class InProcessLinkConnector : public LinkConnector {
public:
  explicit InProcessLinkConnector(LinkHandler* handler, int32_t result = 0);
  ~InProcessLinkConnector() override;
  InProcessLinkConnector(const InProcessLinkConnector&) = delete;
  InProcessLinkConnector& operator=(const InProcessLinkConnector&) = delete;

  int32_t Connect(std::unique_ptr<ILinkServer>& server) override;
  void SetResult(int32_t result) { result_ = result; }
  int32_t Connections() const { return connections_; }

private:
  LinkHandler* handler_;
  int32_t result_;
  int32_t connections_ = 0;
  LinkConnector* previous_;
};

}  // namespace plat
