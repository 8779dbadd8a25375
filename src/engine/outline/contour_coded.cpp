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
  const uint8_t* p = nodes;
  for (int32_t i = 0; i < nodeCount; ++i, p = NODE::Next(p, masters))
    storedBytes += NODE::SizeOf(kKindOfCode[CodeOfKind(NODE::Kind(p))], masters);
  buffer.PutNumber(masters);
  buffer.PutNumber(storedBytes);
  buffer.PutNumber(nodeCount);
  PACKEDPOINT previous[kMasterCapacity] = {};
  p = nodes;
  for (int32_t i = 0; i < nodeCount; ++i, p = NODE::Next(p, masters)) {
    const int32_t code = CodeOfKind(NODE::Kind(p));
    const int32_t points = kKindOfCode[code] & 15;
    auto save = [&](auto&& putByte, auto&& putNumber) {
      putByte(code | ((NODE::Header(p) >> 8) & 0xF0));
      for (int32_t j = 0; j < points; ++j) {
        for (int32_t m = 0; m < masters; ++m) {
          PACKEDPOINT pt = NODE::Point(p, masters, j, m);
          putNumber(int32_t{pt.x} - previous[m].x);
          putNumber(int32_t{pt.y} - previous[m].y);
          previous[m] = pt;
        }
      }
    };
    if (uint8_t* out = buffer.BeginWrite(static_cast<uint32_t>(1 + 10 * points * masters))) {
      save([&](int32_t b) { *out++ = static_cast<uint8_t>(b); },
           [&](int32_t v) { out = CODEDBUFFER::EncodeNumberAt(out, v); });
      buffer.EndWrite(out);
    } else {
      save([&](int32_t b) { buffer.PutByte(b); }, [&](int32_t v) { buffer.PutNumber(v); });
    }
  }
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
  // The largest node: its code and a curve's three points in five-byte numbers.
  const auto largest = static_cast<uint32_t>(1 + 10 * 3 * m);
  for (int32_t i = 0; i < count; ++i) {
    auto load = [&](auto&& getByte, auto&& getNumber) {
      int32_t code = getByte();
      int32_t size = (code & 15) < kCodes ? NODE::SizeOf(kKindOfCode[code & 15], m) : 0;
      if (size == 0 || usedBytes + size > bytes) return false;
      uint8_t* node = nodes + usedBytes;
      uint8_t kind = kKindOfCode[code & 15];
      NODE::SetHeader(node, static_cast<uint16_t>(kind | ((code & 0xF0) << 8)));
      for (int32_t j = 0; j < (kind & 15); ++j) {
        for (int32_t k = 0; k < m; ++k) {
          int32_t dx = getNumber();
          int32_t dy = getNumber();
          previous[k] = {AddWrapped(previous[k].x, dx), AddWrapped(previous[k].y, dy)};
          NODE::SetPoint(node, m, j, k, previous[k]);
        }
      }
      usedBytes += size;
      nodeCount = i + 1;
      lastNode = node;
      return true;
    };
    bool loaded;
    if (const uint8_t* in = buffer.BeginRead(largest)) {
      loaded = load([&] { return int32_t{*in++}; }, [&] { return CODEDBUFFER::DecodeNumberAt(in); });
      buffer.EndRead(in);
    } else {
      loaded = load([&] { return int32_t{buffer.GetByte()}; }, [&] { return buffer.GetNumber(); });
    }
    if (!loaded) {
      Clear();
      masters = oldMasters;
      return false;
    }
  }
  if (usedBytes != bytes) {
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
