/*
 * Owns the connection to the editor and passes requests and replies through it as plain bytes.
 * Connect obtains server_ and checks the version, and the other operations test server_ first
 * because it may be null. Call finishes the request, exchanges it and hands over the reply.
 */
#include "fontfiles/link/kv_client.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "foundation/lhandlestream.h"
#include "foundation/memhandle.h"

void LinkTrace(const char* format, ...) {
  // The environment is read once, at the first trace, so setting the variable later has no effect.
  static const bool enabled = [] {
    const char* v = std::getenv("LUMI_LINK_TRACE");
    return v && *v;
  }();
  if (!enabled) return;
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
}

KVClient::~KVClient() {
  if (server_) server_->Disconnect();
}

int32_t KVClient::Connect(int32_t version) {
  LinkTrace("Preparing to connect to server\n");
  if (server_) return CheckVersion(version);
  const int32_t result = plat::ConnectLinkServer(server_);
  LinkTrace("Connect result: %X\n", static_cast<unsigned>(result));
  // Busy is let through to the check below, which gives 136 when there is no server object.
  if (result != 0 && result != plat::kLinkBusy) {
    LinkTrace("Connect unsuccsessful\n");
    server_.reset();
    return LINK_NO_SERVER;
  }
  LinkTrace("Connect SUCCSESSFUL\n");
  // Reached without an editor to talk to: it is busy.
  const int32_t checked = server_ ? CheckVersion(version) : LINK_BUSY;
  LinkTrace("Connect version check result: %d\n", checked);
  return checked;
}

int32_t KVClient::CheckVersion(int32_t version) {
  if (!server_) return LINK_BUSY;
  int32_t accepted = 0;
  server_->CheckVersion(version, &accepted);
  return accepted == 1 ? 0 : LINK_WRONG_VERSION;
}

int32_t KVClient::SessionStart() {
  if (!server_) return LINK_NO_INTERFACE;
  server_->SessionStart();
  return 0;
}

int32_t KVClient::PostEvent(const KVEVENT& event, int32_t* value) {
  if (!server_) return LINK_NO_INTERFACE;
  server_->PostEvent(event.code, event.first, event.second, value);
  return 0;
}

int32_t KVClient::Call(LHandleStream& request, LHandleStream& reply) {
  if (!server_) return 0;
  request.WriteInt32(0);
  const MemHandle* bytes = request.GetDataHandle();
  LHandleHolder received;
  const int32_t result =
      server_->Exchange({bytes ? bytes->data : nullptr, bytes ? bytes->size : 0u}, [&](uint32_t n) {
        // The buffer is made once the reply's length is known, and the reply stream adopts it only
        // after the exchange has succeeded.
        received.Adopt(NewMemHandleOrThrow(n));
        return received.Get()->data;
      });
  if (result != 0) return LINK_FAILED;
  if (received.Get()) reply.AdoptHandle(received.Release());
  return 0;
}
