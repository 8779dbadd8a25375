// How the commands of the link send a request and read its reply, each check giving the link's
// code. Internal to the link.
#pragma once

#include <algorithm>
#include <cstdint>
#include <new>
#include <string>

#include "fontfiles/link/kv_client.h"
#include "fontfiles/link/link_session.h"
#include "foundation/errors.h"
#include "foundation/lhandlestream.h"

namespace linkreply {

// A reply that cannot be what it must be.
[[noreturn]] inline void Refuse() { throw LException(ErrCode::kReadError, "link reply"); }

inline int32_t Left(const LStream& s) { return s.GetLength() - s.GetPosition(); }

inline void Skip(LStream& s, int32_t n) { s.SetPosition(s.GetPosition() + n, kStreamFromStart); }

// Raw request bytes; a request that cannot grow fails the command.
inline void PutRaw(LStream& s, const void* data, int32_t n) {
  if (n > 0 && s.WriteRaw(data, n) != 0) throw LException(ErrCode::kWriteError, "link request");
}

inline bool StatusOk(LStream& reply) {
  int32_t status;
  reply.ReadInt32(status);
  return status == LINK_STATUS_OK;
}

// A count of items of `each` bytes that the rest of the reply can hold.
inline int32_t ReadCount(LStream& s, int64_t each) {
  int32_t n;
  s.ReadInt32(n);
  if (n < 0 || int64_t{n} * each > Left(s)) Refuse();
  return n;
}

// A sized string into a buffer of `size` bytes: cut to fit, always terminated.
inline void ReadText(LStream& s, char* out, int32_t size) {
  const int32_t n = ReadCount(s, 1);
  const int32_t keep = std::min(n, size - 1);
  s.ReadRaw(out, keep);
  out[keep] = 0;
  Skip(s, n - keep);
}

inline std::string ReadText(LStream& s) {
  const int32_t n = ReadCount(s, 1);
  std::string text(static_cast<size_t>(n), '\0');
  s.ReadRaw(text.data(), n);
  return text.substr(0, text.find('\0'));
}

// Sends command `command` with the arguments `write` puts after it and answers what `read`
// makes of the reply, or the exchange's code; a short reply gives 133, memory 132.
template <class Write, class Read>
int32_t Run(LinkSession* s, int32_t command, Write&& write, Read&& read) {
  if (!s || !s->client) return LINK_FAILED;
  try {
    LHandleStream request, reply;
    request.WriteInt32(command);
    write(static_cast<LStream&>(request));
    if (const int32_t r = s->client->Call(request, reply)) return r;
    return read(static_cast<LStream&>(reply));
  } catch (const CodedError& e) {
    const int32_t c = e.Code();
    return c == ErrCode::kOutOfMemory || c == ErrCode::kMemFullError || c == ErrCode::kWriteError
               ? LINK_NO_MEMORY
               : LINK_FAILED;
  } catch (const std::bad_alloc&) {
    return LINK_NO_MEMORY;
  }
}

inline int32_t NotRead(LStream&) { return 0; }

}  // namespace linkreply
