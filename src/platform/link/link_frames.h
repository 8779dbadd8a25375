// The frames of the link's socket. A call goes out as `u32 length | u8 op | payload` and comes
// back as `u32 length | i32 status | payload`, integers little-endian, each length counting
// the bytes after it. One answer follows each call, in order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace plat {

// The calls, numbered as the slots of the editor's interface.
enum class LinkOp : uint8_t { sessionStart = 7, checkVersion = 8, postEvent = 9, exchange = 10, disconnect = 11 };

// The longest payload either side sends or takes.
inline constexpr uint32_t kLinkMaxPayload = 64u << 20;
inline constexpr size_t kLinkRequestHeadSize = 5;
inline constexpr size_t kLinkAnswerHeadSize = 8;

struct LinkRequestHead {
  uint8_t op = 0;
  uint32_t payload = 0;
};
struct LinkAnswerHead {
  int32_t status = 0;
  uint32_t payload = 0;
};

void PutLinkRequestHead(uint8_t* out, LinkOp op, uint32_t payload);
void PutLinkAnswerHead(uint8_t* out, int32_t status, uint32_t payload);
// False for a length that cannot hold its fixed part, or a payload beyond the limit.
bool ParseLinkRequestHead(const uint8_t* in, LinkRequestHead& head);
bool ParseLinkAnswerHead(const uint8_t* in, LinkAnswerHead& head);

std::vector<uint8_t> LinkRequestFrame(LinkOp op, std::span<const uint8_t> payload);
std::vector<uint8_t> LinkAnswerFrame(int32_t status, std::span<const uint8_t> payload);

inline void PutLE32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}
inline uint32_t GetLE32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

}  // namespace plat
