// The number-coded node section of an outline, the flag pass run after loading it, and the
// selection section.

#include "engine/core/coded_buffer.h"
#include "engine/outline/contour.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Kind byte of each stored kind code.
constexpr uint8_t kKindOfCode[] = {NODE_MOVE,  NODE_LINE,     0x00,
                                   NODE_CURVE, NODE_OFFCURVE, NODE_OFFCURVE_START};
constexpr int32_t kCodes = sizeof kKindOfCode;

// The stored code of a kind; kinds the engine never makes are stored as the pointless
// kind 0x00, so that a saved section always loads.
int32_t CodeOfKind(uint8_t kind) {
  switch (kind) {
    case NODE_MOVE:
      return 0;
    case NODE_LINE:
      return 1;
    case NODE_CURVE:
      return 3;
    case NODE_OFFCURVE:
      return 4;
    case NODE_OFFCURVE_START:
      return 5;
    default:
      return 2;
  }
}

int16_t AddWrapped(int16_t a, int32_t delta) {
  return Wrap16(static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(delta)));
}

}  // namespace

void CONTOUR::SaveNodes(CODEDBUFFER& buffer) const {
  int32_t storedBytes = 0;
  // The section's largest coded form: every number in five bytes.
  uint32_t largest = 0;
  const uint8_t* p = nodes;
  for (int32_t i = 0; i < nodeCount; ++i, p = NODE::Next(p, masters)) {
    const uint8_t kind = kKindOfCode[CodeOfKind(NODE::Kind(p))];
    storedBytes += NODE::SizeOf(kind, masters);
    largest += static_cast<uint32_t>(1 + 10 * (kind & 15) * masters);
  }
  buffer.PutNumber(masters);
  buffer.PutNumber(storedBytes);
  buffer.PutNumber(nodeCount);
  PACKEDPOINT previous[kMasterCapacity] = {};
  // M is the master count when known at compile time (0: masters); one master is the usual case.
  const auto saveNode = [&]<int32_t M>(const uint8_t* node, auto&& putByte, auto&& putNumber) {
    const int32_t mc = M ? M : masters;
    const int32_t code = CodeOfKind(NODE::Kind(node));
    const int32_t points = kKindOfCode[code] & 15;
    putByte(code | ((NODE::Header(node) >> 8) & 0xF0));
    for (int32_t j = 0; j < points; ++j) {
      for (int32_t m = 0; m < mc; ++m) {
        PACKEDPOINT pt = NODE::Point(node, mc, j, m);
        putNumber(int32_t{pt.x} - previous[m].x);
        putNumber(int32_t{pt.y} - previous[m].y);
        previous[m] = pt;
      }
    }
  };
  const auto saveAll = [&]<int32_t M>(uint8_t* out) {
    const auto putByte = [&](int32_t b) { *out++ = static_cast<uint8_t>(b); };
    const auto putNumber = [&](int32_t v) { out = CODEDBUFFER::EncodeNumberAt(out, v); };
    const uint8_t* node = nodes;
    for (int32_t i = 0; i < nodeCount; ++i, node = NODE::Next(node, masters))
      saveNode.template operator()<M>(node, putByte, putNumber);
    buffer.EndWrite(out);
  };
  if (uint8_t* out = buffer.BeginWrite(largest)) {
    if (masters == 1)
      saveAll.template operator()<1>(out);
    else
      saveAll.template operator()<0>(out);
    return;
  }
  // A fixed block without room for the largest form: byte by byte, so that it overflows as usual.
  p = nodes;
  for (int32_t i = 0; i < nodeCount; ++i, p = NODE::Next(p, masters))
    saveNode.template operator()<0>(p, [&](int32_t b) { buffer.PutByte(b); },
                                    [&](int32_t v) { buffer.PutNumber(v); });
}

bool CONTOUR::LoadNodes(CODEDBUFFER& buffer) {
  int32_t oldMasters = masters;
  Clear();
  int32_t m = buffer.GetNumber();
  int32_t bytes = buffer.GetNumber();
  int32_t count = buffer.GetNumber();
  // Every node takes at least its code byte, and no node is larger than a curve.
  bool plausible = m >= 1 && m <= kMasterCapacity && count >= 0 && count <= buffer.Remaining() &&
                   bytes >= 2 * int64_t{count} && bytes <= int64_t{count} * NODE::SizeOf(NODE_CURVE, m);
  if (!plausible) return false;
  masters = m;
  if (bytes > 0) {
    nodes = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(bytes)));
    if (!nodes) {
      error = kOutOfMemory;
      masters = oldMasters;
      return false;
    }
    ownsNodes = 1;
    capacityBytes = bytes;
  }
  PACKEDPOINT previous[kMasterCapacity] = {};
  // M as in SaveNodes.
  const auto loadNode = [&]<int32_t M>(int32_t i, auto&& getByte, auto&& getNumber) {
    const int32_t mc = M ? M : m;
    int32_t code = getByte();
    int32_t size = (code & 15) < kCodes ? NODE::SizeOf(kKindOfCode[code & 15], mc) : 0;
    if (size == 0 || usedBytes + size > bytes) return false;
    uint8_t* node = nodes + usedBytes;
    uint8_t kind = kKindOfCode[code & 15];
    NODE::SetHeader(node, static_cast<uint16_t>(kind | ((code & 0xF0) << 8)));
    for (int32_t j = 0; j < (kind & 15); ++j) {
      for (int32_t k = 0; k < mc; ++k) {
        int32_t dx = getNumber();
        int32_t dy = getNumber();
        previous[k] = {AddWrapped(previous[k].x, dx), AddWrapped(previous[k].y, dy)};
        NODE::SetPoint(node, mc, j, k, previous[k]);
      }
    }
    usedBytes += size;
    nodeCount = i + 1;
    lastNode = node;
    return true;
  };
  // The largest node: its code and a curve's three points in five-byte numbers.
  const auto largest = 1 + 10 * 3 * m;
  // Nodes are read in place while the block surely holds the largest one; near its end they go
  // through the checked calls, which read missing bytes as 0.
  const auto loadAll = [&]<int32_t M>() {
    const uint8_t* in = buffer.BeginRead(0);
    const uint8_t* end = in ? in + buffer.Remaining() : nullptr;
    const auto getByte = [&] { return int32_t{*in++}; };
    const auto getNumber = [&] { return CODEDBUFFER::DecodeNumberAt(in); };
    for (int32_t i = 0; i < count; ++i) {
      if (in && end - in >= largest) {
        if (loadNode.template operator()<M>(i, getByte, getNumber)) continue;
        buffer.EndRead(in);
        return false;
      }
      if (in) buffer.EndRead(in);
      in = nullptr;
      if (!loadNode.template operator()<M>(i, [&] { return int32_t{buffer.GetByte()}; },
                                           [&] { return buffer.GetNumber(); }))
        return false;
    }
    if (in) buffer.EndRead(in);
    return true;
  };
  const bool loaded = m == 1 ? loadAll.template operator()<1>() : loadAll.template operator()<0>();
  if (!loaded || usedBytes != bytes) {
    Clear();
    masters = oldMasters;
    return false;
  }
  NormalizeLoadedFlags();
  return true;
}

void CONTOUR::NormalizeLoadedFlags() {
  if (nodeCount <= 0 || !nodes) return;
  constexpr uint16_t kSmoothBits = NODE_SMOOTH | NODE_SMOOTH_AXIS | NODE_SMOOTH_AUX;
  auto clear = [](uint8_t* node) {
    if (NODE::Kind(node) != NODE_CURVE) NODE::SetHeader(node, NODE::Header(node) & ~kSmoothBits);
  };
  uint8_t* previous = nodes;
  uint8_t* move = nodes;
  // A contour that does not come back to its first point has no smooth join at either end.
  auto endContour = [&](uint8_t* last) {
    if (!NODE::SamePosition(last, move, masters)) {
      clear(last);
      clear(move);
    }
  };
  uint8_t* p = nodes;
  for (int32_t i = 0; i < nodeCount; ++i, p = NODE::Next(p, masters)) {
    switch (NODE::Kind(p)) {
      case NODE_LINE:
        clear(previous);
        break;
      case NODE_MOVE:
        if (i > 0) {
          endContour(previous);
          move = p;
        }
        break;
      case NODE_CURVE:
        // A cubic cannot follow an off-curve point: that point becomes a plain line end.
        if (NODE::Kind(previous) == NODE_OFFCURVE) NODE::SetHeader(previous, NODE_LINE);
        break;
      default:
        break;
    }
    previous = p;
  }
  endContour(previous);
}

int32_t CONTOUR::SaveSelection(CODEDBUFFER& buffer) const {
  uint32_t word = 0;
  const uint8_t* p = nodes;
  for (int32_t i = 0; i < nodeCount && !buffer.Overflowed(); ++i, p = NODE::Next(p, masters)) {
    if (NODE::IsSelected(p)) word |= 1u << (i % 32);
    if (i % 32 == 31 || i == nodeCount - 1) {
      buffer.PutNumber(static_cast<int32_t>(word));
      word = 0;
    }
  }
  return buffer.Overflowed() ? 0 : 1;
}

int32_t CONTOUR::LoadSelection(CODEDBUFFER& buffer) {
  uint8_t* p = nodes;
  for (int32_t i = 0; i < nodeCount; ++i, p = NODE::Next(p, masters)) NODE::Deselect(p);
  p = nodes;
  int32_t words = (nodeCount + 31) / 32;
  for (int32_t k = 0; k < words; ++k) {
    auto word = static_cast<uint32_t>(buffer.GetNumber());
    if (buffer.ReadPastEnd()) break;
    int32_t inWord = std::min(32, nodeCount - 32 * k);
    for (int32_t j = 0; j < inWord; ++j, p = NODE::Next(p, masters))
      if (word & (1u << j)) NODE::Select(p);
  }
  return buffer.ReadPastEnd() || buffer.Overflowed() ? 0 : 1;
}
