/*
 * Opens, closes and queries sessions, each of which owns one KVClient. A caller's session comes
 * from LinkOpenSession, is passed to the other calls and ends in LinkCloseSession. The
 * availability, font count and version checks build a short-lived client of their own instead and
 * need no session.
 */
#include "fontfiles/link/link_session.h"

#include <algorithm>
#include <new>

#include "fontfiles/link/link_glyph.h"
#include "fontfiles/link/link_reply.h"
#include "foundation/errors.h"
#include "foundation/lhandlestream.h"

// ---- sessions ----

int32_t LinkOpenSession(int32_t userValue, LinkSession** session) {
  if (!session) return LINK_FAILED;
  *session = new (std::nothrow) LinkSession;
  if (!*session) return LINK_NO_MEMORY;
  (*session)->userValue = userValue;
  (*session)->client.reset(new (std::nothrow) KVClient);
  // The session without a client stays in *session here, so the caller still has to close it;
  // until then the calls that need a client answer LINK_FAILED.
  if (!(*session)->client) return LINK_NO_MEMORY;
  return (*session)->client->Connect(kLinkProtocolVersion);
}

int32_t LinkCloseSession(LinkSession* session) {
  if (!session) return LINK_FAILED;
  delete session;
  return 0;
}

int32_t LinkSessionStart(LinkSession* session) {
  if (!session || !session->client) return LINK_FAILED;
  return session->client->SessionStart();
}

int32_t LinkReservedWord(LinkSession* session, int32_t* value) {
  if (!session || !session->client || !value) return LINK_FAILED;
  *value = session->client->ReservedWord();
  return 0;
}

int32_t LinkIsAvailable() {
  KVClient client;
  return client.IsAvailable();
}

int32_t LinkCountFonts() {
  LinkSession session;
  session.client = std::make_unique<KVClient>();
  int32_t count = -1;
  // An unavailable client gives -1, while a failed connect or count gives 0, the same answer as an
  // editor with no open fonts.
  if (!session.client->IsAvailable()) return count;
  if (session.client->Connect(kLinkProtocolVersion) != 0 || LinkCommand8(&session, &count) != 0) return 0;
  return count;
}

int32_t LinkCheckServer() {
  KVClient client;
  if (!client.IsAvailable()) return 1;
  return client.CheckVersion(kLinkProtocolVersion) == 0 ? 0 : 2;
}

int32_t LinkUnsupported(LinkSession* session, int32_t) { return session ? LINK_NO_INTERFACE : LINK_FAILED; }

int32_t LinkUnsupported(LinkSession* session, int32_t, int32_t* out) {
  return session && out ? LINK_NO_INTERFACE : LINK_FAILED;
}

int32_t LinkPostEvent0809(LinkSession* session, int32_t value) {
  if (!session || !session->client) return LINK_FAILED;
  int32_t zero = 0;
  return session->client->PostEvent({0x0809, value, 0}, &zero);
}
