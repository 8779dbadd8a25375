// KVClient: the program's end of the link to the outline editor. It reaches the editor (the
// installed link connector, normally its socket), checks the protocol version and carries one
// request and its reply at a time; the session layer (link_session.h) builds and reads the
// bytes.
//
//   KVClient client;
//   if (client.Connect(kLinkProtocolVersion) == 0) {
//     LHandleStream request, reply;
//     request.WriteInt32(8);
//     client.Call(request, reply);   // the reply holds the editor's answer from position 0
//   }                                // the destructor disconnects
#pragma once

#include <cstdint>
#include <memory>

#include "platform/link/link_server.h"

class LHandleStream;

// Results of the link: 0 success, or one of these.
inline constexpr int32_t LINK_NO_SERVER = 128;         // nothing answers
inline constexpr int32_t LINK_NO_LAUNCH_MEMORY = 129;  // reported by the export, set by nothing
inline constexpr int32_t LINK_WRONG_VERSION = 130;
inline constexpr int32_t LINK_CANCELLED = 131;  // the user stopped a transfer
inline constexpr int32_t LINK_NO_MEMORY = 132;
inline constexpr int32_t LINK_FAILED = 133;        // bad argument, failed exchange, or a reply that is not what it must be
inline constexpr int32_t LINK_NO_INTERFACE = 134;  // the client has no editor; also the unsupported operations' answer
inline constexpr int32_t LINK_NOT_FOUND = 135;     // reported like 128, set by nothing
inline constexpr int32_t LINK_BUSY = 136;          // the editor is busy, or a command's status refused it
inline constexpr int32_t LINK_REFUSED = 137;       // the editor does not take glyphs in place of others

inline constexpr int32_t kLinkProtocolVersion = 5;
// The reply status of a command that succeeded.
inline constexpr int32_t LINK_STATUS_OK = 9999;

// The event record of KVClient::PostEvent, as packed on the wire.
struct KVEVENT {
  uint16_t code;
  int32_t first;
  int32_t second;
};

class KVClient {
public:
  KVClient() = default;
  // Disconnects a client that reached the editor (also after a refused version).
  virtual ~KVClient();
  KVClient(const KVClient&) = delete;
  KVClient& operator=(const KVClient&) = delete;

  // 0, 128 (nothing answers), 130 (the version is refused) or 136 (the editor is busy).
  int32_t Connect(int32_t version);
  // Appends the int32 0 that ends every request, sends it and hands the reply's bytes to the
  // reply stream (position 0). 0, or 133 when the exchange failed; an empty reply, or a failed
  // one, leaves the reply stream as it was. Without an editor: 0 and nothing is sent.
  int32_t Call(LHandleStream& request, LHandleStream& reply);
  // The version check alone: 136 without an editor, else 0 or 130.
  int32_t CheckVersion(int32_t version);
  // 0, or 134 without an editor.
  int32_t SessionStart();
  int32_t PostEvent(const KVEVENT& event, int32_t* value);
  int32_t IsAvailable() const { return 1; }
  int32_t ReservedWord() const { return reserved_; }
  bool Connected() const { return server_ != nullptr; }

private:
  std::unique_ptr<plat::ILinkServer> server_;
  int32_t reserved_ = 0;
};

// Trace lines of the link, written to standard error when LUMI_LINK_TRACE is set.
void LinkTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));
