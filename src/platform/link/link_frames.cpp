/*
 * Builds and reads the length-prefixed frames of both directions. The Put functions write only the
 * fixed head, so a sender can pass the payload separately, while the Frame functions join both in
 * one buffer. The Parse functions need the whole head in memory and turn its length back into a
 * payload size.
 */
#include "platform/link/link_frames.h"

#include <algorithm>

namespace plat {

// The length counts the op byte too: a payload of 10 gives 11.
void PutLinkRequestHead(uint8_t* out, LinkOp op, uint32_t payload) {
  PutLE32(out, payload + 1);
  out[4] = static_cast<uint8_t>(op);
}

void PutLinkAnswerHead(uint8_t* out, int32_t status, uint32_t payload) {
  PutLE32(out, payload + 4);
  PutLE32(out + 4, static_cast<uint32_t>(status));
}

bool ParseLinkRequestHead(const uint8_t* in, LinkRequestHead& head) {
  const uint32_t length = GetLE32(in);
  // head is written only on success, and op is passed on unchecked, so the caller must handle
  // unknown values.
  if (length < 1 || length - 1 > kLinkMaxPayload) return false;
  head.payload = length - 1;
  head.op = in[4];
  return true;
}

bool ParseLinkAnswerHead(const uint8_t* in, LinkAnswerHead& head) {
  const uint32_t length = GetLE32(in);
  // The status is part of the length, so 4 means an empty payload and 3 is refused.
  if (length < 4 || length - 4 > kLinkMaxPayload) return false;
  head.payload = length - 4;
  head.status = static_cast<int32_t>(GetLE32(in + 4));
  return true;
}

std::vector<uint8_t> LinkRequestFrame(LinkOp op, std::span<const uint8_t> payload) {
  std::vector<uint8_t> frame(kLinkRequestHeadSize + payload.size());
  PutLinkRequestHead(frame.data(), op, static_cast<uint32_t>(payload.size()));
  if (!payload.empty()) std::copy(payload.begin(), payload.end(), frame.begin() + kLinkRequestHeadSize);
  return frame;
}

std::vector<uint8_t> LinkAnswerFrame(int32_t status, std::span<const uint8_t> payload) {
  std::vector<uint8_t> frame(kLinkAnswerHeadSize + payload.size());
  PutLinkAnswerHead(frame.data(), status, static_cast<uint32_t>(payload.size()));
  if (!payload.empty()) std::copy(payload.begin(), payload.end(), frame.begin() + kLinkAnswerHeadSize);
  return frame;
}

}  // namespace plat
