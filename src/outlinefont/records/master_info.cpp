/*
 * Fills a master's record with defaults and turns it into its stored bytes and back. Walk names
 * the fields once in stored order, and the Writer or Reader passed to it decides the direction, so
 * ToBytes and FromBytes share one layout. Equality goes through the same bytes.
 */
#include "outlinefont/records/master_info.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

namespace {

// Scales a value given per 1000 units to upm and rounds to the nearest integer, halves downward:
// 750 at 2048 units gives 1536, while a product of 2.5 gives 2 and -2.5 gives -3.
int32_t Scaled(int32_t upm, double factor) { return static_cast<int32_t>(std::ceil(upm * 0.001 * factor - 0.5)); }

// Field by field in stored order, little-endian, whatever the host.
template <typename Io, typename Record>
void Walk(Io& io, Record& m) {
  // Seven doubles, 84 ints and 4 shorts make 56 + 336 + 8 = 400 bytes, which must stay equal to
  // kStoredBytes. Adding or moving a field here changes the stored format.
  for (auto& v : m.fontMatrix) io.Double(v);
  io.Int(m.forceBold);
  for (auto& v : m.blueValues) io.Int(v);
  for (auto& v : m.otherBlues) io.Int(v);
  for (auto& v : m.familyBlues) io.Int(v);
  for (auto& v : m.familyOtherBlues) io.Int(v);
  io.Double(m.blueScale);
  io.Int(m.blueShift);
  io.Int(m.blueFuzz);
  io.Int(m.stemWidthH);
  io.Int(m.stemWidthV);
  for (auto& v : m.stemSnapH) io.Int(v);
  for (auto& v : m.stemSnapV) io.Int(v);
  io.Short(m.bbox.xMin);
  io.Short(m.bbox.yMin);
  io.Short(m.bbox.xMax);
  io.Short(m.bbox.yMax);
  for (auto* v : {&m.avgWidth, &m.maxWidth, &m.halfEm, &m.ascender, &m.descender, &m.xHeight, &m.capHeight})
    io.Int(*v);
}

struct Writer {
  uint8_t* p;
  void Bytes(uint64_t v, int n) {
    for (int i = 0; i < n; ++i) *p++ = static_cast<uint8_t>(v >> (8 * i));
  }
  void Double(const double& v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    Bytes(bits, 8);
  }
  void Int(const int32_t& v) { Bytes(static_cast<uint32_t>(v), 4); }
  void Short(const int16_t& v) { Bytes(static_cast<uint16_t>(v), 2); }
};

struct Reader {
  const uint8_t* p;
  uint64_t Bytes(int n) {
    uint64_t v = 0;
    for (int i = 0; i < n; ++i) v |= uint64_t{*p++} << (8 * i);
    return v;
  }
  void Double(double& v) {
    uint64_t bits = Bytes(8);
    std::memcpy(&v, &bits, sizeof v);
  }
  void Int(int32_t& v) { v = static_cast<int32_t>(static_cast<uint32_t>(Bytes(4))); }
  void Short(int16_t& v) { v = static_cast<int16_t>(static_cast<uint16_t>(Bytes(2))); }
};

}  // namespace

MASTERINFO::MASTERINFO() {
  bbox.SetEmpty();
  Init(1000);
}

// The matrix and the blue constants are the same for every upm. The box is left as it was, which
// is why the constructor empties it first.
void MASTERINFO::Init(int32_t upm) {
  static constexpr double kMatrix[6] = {0.001, 0, 0, 0.001, 0, 0};
  std::memcpy(fontMatrix, kMatrix, sizeof fontMatrix);
  forceBold = 0;
  std::memset(blueValues, 0, sizeof blueValues);
  std::memset(otherBlues, 0, sizeof otherBlues);
  std::memset(familyBlues, 0, sizeof familyBlues);
  std::memset(familyOtherBlues, 0, sizeof familyOtherBlues);
  blueScale = 0.039625;
  blueShift = 7;
  blueFuzz = 1;
  stemWidthH = Scaled(upm, 100);
  stemWidthV = Scaled(upm, 50);
  std::memset(stemSnapH, 0, sizeof stemSnapH);
  std::memset(stemSnapV, 0, sizeof stemSnapV);
  avgWidth = 0;
  maxWidth = 0;
  halfEm = Scaled(upm, 500);
  ascender = Scaled(upm, 750);
  descender = Scaled(upm, -250);
  xHeight = Scaled(upm, 500);
  capHeight = Scaled(upm, 700);
}

void MASTERINFO::ToBytes(uint8_t out[kStoredBytes]) const {
  Writer w{out};
  Walk(w, *this);
}

void MASTERINFO::FromBytes(const uint8_t in[kStoredBytes]) {
  Reader r{in};
  Walk(r, *this);
}

// Comparing stored bytes keeps struct padding out of the result. Doubles are compared by their
// bits, so 0.0 and -0.0 differ.
bool MASTERINFO::operator==(const MASTERINFO& other) const {
  uint8_t a[kStoredBytes], b[kStoredBytes];
  ToBytes(a);
  other.ToBytes(b);
  return std::memcmp(a, b, sizeof a) == 0;
}
