// The message of the single-instance socket, apart from the toolkit so that it can be fuzzed.
#include "platform/ui/single_instance.h"

namespace plat {

namespace {
constexpr uint32_t kMaxPaths = 1024;
constexpr uint32_t kMaxPathBytes = 64 * 1024;

void PutU32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// The caller must have checked that 4 bytes exist at this offset. The cast through uint8_t keeps
// bytes above 0x7F from being sign-extended into the higher bits.
uint32_t GetU32(std::string_view b, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(b[at + i])) << (8 * i);
  return v;
}
}  // namespace

std::string EncodeForwardedPaths(const std::vector<std::string>& paths) {
  std::string out;
  const size_t n = std::min<size_t>(paths.size(), kMaxPaths);
  PutU32(out, static_cast<uint32_t>(n));
  for (size_t i = 0; i < n; ++i) {
    // A longer path is cut to the limit, as the decoder rejects any greater length.
    const std::string_view p = std::string_view(paths[i]).substr(0, kMaxPathBytes);
    PutU32(out, static_cast<uint32_t>(p.size()));
    out.append(p);
  }
  return out;
}

// Parses from the start on each call, so it suits a buffer that grows between calls. One path "/a"
// takes 4 + 4 + 2 = 10 bytes; with 9 of them neither flag is set. Paths may already hold entries
// then, so check complete first.
ForwardedPaths DecodeForwardedPaths(std::string_view bytes) {
  ForwardedPaths r;
  if (bytes.size() < 4) return r;
  const uint32_t count = GetU32(bytes, 0);
  if (count > kMaxPaths) {
    r.bad = true;
    return r;
  }
  size_t at = 4;
  for (uint32_t i = 0; i < count; ++i) {
    // The offset never passes the end of the bytes, so this subtraction can't wrap around.
    if (bytes.size() - at < 4) return r;
    const uint32_t len = GetU32(bytes, at);
    if (len == 0 || len > kMaxPathBytes) {
      r.bad = true;
      return r;
    }
    at += 4;
    if (bytes.size() - at < len) return r;
    const std::string_view p = bytes.substr(at, len);
    if (p.find('\0') != std::string_view::npos) {
      r.bad = true;
      return r;
    }
    r.paths.emplace_back(p);
    at += len;
  }
  if (at != bytes.size()) {
    r.bad = true;
    r.paths.clear();
    return r;
  }
  r.complete = true;
  return r;
}

}  // namespace plat
