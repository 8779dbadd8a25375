/*
 * Turns font and window placement records into fixed-size byte arrays and back, field by field, so
 * the result depends on neither struct padding nor the machine's byte order. Writer and Reader
 * advance a bare pointer without knowing the size, which their callers settle first. ToBytes and
 * FromBytes must list the fields in the same order, as nothing in the bytes names them.
 */
#include "platform/core/stored_records.h"

#include <algorithm>
#include <cstring>

namespace plat {

namespace {

class Writer {
public:
  explicit Writer(uint8_t* p) : p_(p) {}
  void U8(uint8_t v) { *p_++ = v; }
  void I32(int32_t v) {
    auto u = static_cast<uint32_t>(v);
    // Lowest byte first: -11 is 0xFFFFFFF5 and goes out as F5 FF FF FF.
    for (int i = 0; i < 4; ++i) *p_++ = static_cast<uint8_t>(u >> (8 * i));
  }

private:
  uint8_t* p_;
};

class Reader {
public:
  explicit Reader(const uint8_t* p) : p_(p) {}
  uint8_t U8() { return *p_++; }
  int32_t I32() {
    uint32_t u = 0;
    // Widened before the shift, since a byte of 0x80 or more shifted by 24 would not fit a signed
    // int.
    for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(*p_++) << (8 * i);
    return static_cast<int32_t>(u);
  }

private:
  const uint8_t* p_;
};

}  // namespace

std::string FontRecord::FaceName() const {
  // The bound ends the scan after 32 bytes should the public array have been filled without a
  // zero.
  return std::string(faceName.data(), strnlen(faceName.data(), faceName.size()));
}

void FontRecord::SetFaceName(const std::string& name) {
  faceName.fill(0);
  // The fill and the 31-byte limit together leave a final zero; a 40-byte name keeps its first 31.
  std::memcpy(faceName.data(), name.data(), std::min(name.size(), faceName.size() - 1));
}

std::array<uint8_t, FontRecord::kSize> FontRecord::ToBytes() const {
  std::array<uint8_t, kSize> out{};
  Writer w(out.data());
  // Five 4-byte numbers, eight single bytes and the 32-byte name make up the 60.
  for (int32_t v : {height, width, escapement, orientation, weight}) w.I32(v);
  for (uint8_t v : {italic, underline, strikeOut, charSet, outPrecision, clipPrecision, quality, pitchAndFamily})
    w.U8(v);
  for (char c : faceName) w.U8(static_cast<uint8_t>(c));
  return out;
}

std::optional<FontRecord> FontRecord::FromBytes(std::span<const uint8_t> bytes) {
  if (bytes.size() != kSize) return std::nullopt;
  FontRecord f;
  Reader r(bytes.data());
  for (int32_t* v : {&f.height, &f.width, &f.escapement, &f.orientation, &f.weight}) *v = r.I32();
  for (uint8_t* v : {&f.italic, &f.underline, &f.strikeOut, &f.charSet, &f.outPrecision, &f.clipPrecision,
                     &f.quality, &f.pitchAndFamily})
    *v = r.U8();
  for (char& c : f.faceName) c = static_cast<char>(r.U8());
  f.faceName.back() = 0;  // a stored name always ends
  return f;
}

FontRecord SystemFontRecord() {
  FontRecord f;
  f.height = -11;
  f.weight = 400;
  f.SetFaceName("Liberation Sans");
  return f;
}

std::array<uint8_t, PlacementRecord::kSize> PlacementRecord::ToBytes() const {
  std::array<uint8_t, kSize> out{};
  Writer w(out.data());
  // Eleven 4-byte numbers make up the 44 bytes.
  for (int32_t v : {static_cast<int32_t>(length), static_cast<int32_t>(flags), static_cast<int32_t>(showCmd),
                    minPosition.x, minPosition.y, maxPosition.x, maxPosition.y, normalPosition.left,
                    normalPosition.top, normalPosition.right, normalPosition.bottom})
    w.I32(v);
  return out;
}

std::optional<PlacementRecord> PlacementRecord::FromBytes(std::span<const uint8_t> bytes) {
  if (bytes.size() != kSize) return std::nullopt;
  PlacementRecord p;
  Reader r(bytes.data());
  p.length = static_cast<uint32_t>(r.I32());
  p.flags = static_cast<uint32_t>(r.I32());
  p.showCmd = static_cast<uint32_t>(r.I32());
  for (int32_t* v : {&p.minPosition.x, &p.minPosition.y, &p.maxPosition.x, &p.maxPosition.y,
                     &p.normalPosition.left, &p.normalPosition.top, &p.normalPosition.right,
                     &p.normalPosition.bottom})
    *v = r.I32();
  return p;
}

}  // namespace plat
