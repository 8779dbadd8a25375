/*
 * Carries link calls to a LinkHandler by direct calls and installs itself as the connector while
 * it lives. The handler is borrowed, so it must outlive the connector's use and the servers handed
 * out.
 */
#include "platform/link/link_in_process.h"

#include <algorithm>
#include <vector>

#include "platform/link/link_frames.h"

namespace plat {

int32_t InProcessLinkServer::CheckVersion(int32_t version, int32_t* accepted) {
  int32_t answer = 0;
  const int32_t status = handler_.CheckVersion(version, answer);
  if (accepted) *accepted = answer;
  return status;
}

int32_t InProcessLinkServer::Exchange(std::span<const uint8_t> request, const LinkReplySink& sink) {
  std::vector<uint8_t> reply;
  const int32_t status = handler_.Exchange(request, reply);
  // Any negative status becomes 133 without asking the sink for room; a positive one counts as
  // success.
  if (status < 0) return kLinkExchangeFailed;
  if (reply.empty()) return 0;
  if (reply.size() > kLinkMaxPayload) return kLinkExchangeFailed;
  uint8_t* room = sink(static_cast<uint32_t>(reply.size()));
  if (!room) return kLinkExchangeFailed;
  std::copy(reply.begin(), reply.end(), room);
  return 0;
}

// Initialising previous_ also does the installing, so nested connectors must be destroyed in
// reverse order to restore the right one.
InProcessLinkConnector::InProcessLinkConnector(LinkHandler* handler, int32_t result)
    : handler_(handler), result_(result), previous_(SetLinkConnector(this)) {}

InProcessLinkConnector::~InProcessLinkConnector() { SetLinkConnector(previous_); }

int32_t InProcessLinkConnector::Connect(std::unique_ptr<ILinkServer>& server) {
  // A non-zero result wins even when there is a handler, and only successful connects are counted.
  if (result_ != 0) return result_;
  if (!handler_) return kLinkNoServer;
  ++connections_;
  server = std::make_unique<InProcessLinkServer>(*handler_);
  return 0;
}

}  // namespace plat
