/*
 * Chooses how the program reaches its editor: through the installed connector if there is one,
 * else through a socket whose settings are gathered anew for each connect.
 */
#include "platform/link/link_server.h"

#include "platform/core/paths.h"
#include "platform/core/profile_store.h"
#include "platform/link/link_socket.h"

namespace plat {

namespace {
// Not owned: whoever installs a connector must replace it here before destroying it.
LinkConnector* gConnector = nullptr;
constexpr const char* kSection = "KVServer";
}  // namespace

LinkSettings LinkSettingsFromProfile() {
  LinkSettings settings;
  const Profile* profile = AppProfile();
  if (auto path = profile ? profile->GetString(kSection, "SocketPath") : std::nullopt; path && !path->empty()) {
    settings.socketPath = *path;
  } else {
    const std::string folder = UserRuntimeFolder();
    // Without a folder the path stays empty, and the socket connect then answers 128.
    if (!folder.empty()) settings.socketPath = folder + "/link.sock";
  }
  // A zero or negative entry keeps the default of 120000.
  if (auto ms = profile ? profile->GetInt(kSection, "Timeout") : std::nullopt; ms && *ms > 0)
    settings.timeoutMs = static_cast<uint32_t>(*ms);
  return settings;
}

int32_t ConnectLinkServer(std::unique_ptr<ILinkServer>& server) {
  if (gConnector) return gConnector->Connect(server);
  return LinkSocketServer::Connect(LinkSettingsFromProfile(), server);
}

LinkConnector* SetLinkConnector(LinkConnector* connector) {
  LinkConnector* previous = gConnector;
  gConnector = connector;
  return previous;
}

}  // namespace plat
