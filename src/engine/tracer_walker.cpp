// The tracer's first stage: finding boundaries, walking them with a triangle of lattice probes
// and reducing each walk to a polygon of probes.
#include "engine/tracer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

bool SamePlace(const OBPOINT& a, const OBPOINT& b) { return a.x == b.x && a.y == b.y; }

// The greatest common divisor by halving (0 when both are 0).
uint64_t CommonDivisor(uint64_t a, uint64_t b) {
  if (a == 0 || b == 0) return a | b;
  const int shift = std::countr_zero(a | b);
  a >>= std::countr_zero(a);
  do {
    b >>= std::countr_zero(b);
    if (a > b) std::swap(a, b);
    b -= a;
  } while (b != 0);
  return a << shift;
}

// The mark bits of the thread's last trace, kept for its next one (up to a limit).
struct MarkSpare {
  uint8_t* bits = nullptr;
  size_t capacity = 0;
  ~MarkSpare() { std::free(bits); }
};
thread_local MarkSpare g_markSpare;
constexpr size_t kKeptMarkBytes = size_t{32} << 20;

// The walk's arrays of the thread's last trace, kept for its next one (up to a limit).
struct WalkSpare {
  std::vector<OBPOINT> walk, probes;
  std::vector<TRACECRACK> crackRoom;
  std::vector<int32_t> vertices;
  std::vector<uint64_t> spans;
};
thread_local WalkSpare g_walkSpare;
constexpr size_t kKeptWalkBytes = size_t{64} << 20;

// The walk's triangle keeps one of six shapes: its probes are the newest n, n + a and n - b,
// and the next probe is n + (a + b) when the newest has the colour of the probe left behind,
// n - (a + b) when it has the colour of the probe kept. The first triangle has shape 0.
struct TURN {
  int32_t ax, ay, bx, by;
  int32_t toOther, toSame;  // the shape after either move
};
constexpr TURN kTurns[6] = {{0, -1, 1, 1, 2, 1},  {1, 0, 0, 1, 0, 3},  {-1, -1, 1, 0, 4, 0},
                            {1, 1, -1, 0, 1, 5}, {-1, 0, 0, -1, 5, 2}, {0, 1, -1, -1, 3, 4}};
// The walk closes when the probes' sum comes back to the first triangle's, 3 n + a - b. With
// unit steps that can happen in a shape only where 3 divides the difference of a - b from the
// first shape's.
constexpr bool CanClose(int32_t turn) {
  const TURN& t = kTurns[turn];
  const int32_t dx = (kTurns[0].ax - kTurns[0].bx) - (t.ax - t.bx), dy = (kTurns[0].ay - kTurns[0].by) - (t.ay - t.by);
  return dx % 3 == 0 && dy % 3 == 0;
}

// A shape and the colour of its newest probe (the same as or other than the probe's left
// behind) lead to a shape and colour that lead back to them where the next probe has the
// colour it had the step before: a straight boundary makes the walk alternate between the
// two, each move repeating every second step. A step that leads elsewhere breaks such a
// stretch.
constexpr bool GoesBack(int32_t turn, int32_t next, int32_t on) {
  return (on ? kTurns[next].toOther : kTurns[next].toSame) == turn;
}
// Stretches shorter than this are not kept: the polygon would not gain by stepping over them.
constexpr int32_t kLongSpan = 24;

// A probe's x and y as they lie in an OBPOINT or a TRACECRACK, so that one store writes both;
// inside the image a move adds to it.
uint64_t PackPlace(int32_t x, int32_t y) {
  return uint64_t{static_cast<uint32_t>(x)} | uint64_t{static_cast<uint32_t>(y)} << 32;
}
constexpr uint64_t PackMove(int32_t dx, int32_t dy) {
  return static_cast<uint64_t>(int64_t{dx} + int64_t{dy} * (int64_t{1} << 32));
}
static_assert(offsetof(OBPOINT, y) == offsetof(OBPOINT, x) + 4);
static_assert(offsetof(OBPOINT, index) == offsetof(OBPOINT, colour) + 4);
static_assert(offsetof(TRACECRACK, inkY) == offsetof(TRACECRACK, inkX) + 4);
static_assert(offsetof(TRACECRACK, paperY) == offsetof(TRACECRACK, paperX) + 4);

// A stretch of a unit-step walk inside the image: the state it starts from and leaves.
struct WALKRUN {
  const uint8_t* bits;
  uint8_t* marks;
  OBPOINT* walk;
  TRACECRACK* cracks;
  uint64_t* spans;     // the next long stretch goes here
  int32_t lastBreak;   // where the current stretch began
  int64_t rowBits;     // a step down the image in bits
  uint32_t lastX;      // width - 1
  uint64_t lastRow;    // the packed place of (0, height - 1)
  uint64_t close[6];   // per shape, where the newest probe closes the walk
  uint64_t place;      // of the newest probe, packed
  int64_t bit;         // of the newest probe in the image (and in the marks)
  int32_t n;           // the next probe's place in the walk
  size_t m;            // crossings so far
  int32_t turn;        // the triangle's shape
  bool onOther;        // the newest probe has the colour of the probe left behind
  bool closed;
};

// Makes probes until the walk closes, `steps` of them are made, or the next would lie outside
// the image. Each shape and colour of the newest probe is a place in the code, where the move,
// the next shape and whether the walk crosses are known: the walk goes on by branches the
// processor predicts, not by a chain of loads and selects.
template <int32_t kOtherColour>
[[gnu::noinline]] void WalkInside(WALKRUN& r, int32_t steps) {
  const int64_t rowBits = r.rowBits;
  const uint32_t lastX = r.lastX;
  const uint64_t lastRow = r.lastRow;
  uint64_t place = r.place;
  // The probe's bit as an address in bits (the image's byte address times eight plus the bit;
  // user addresses leave the three top bits free), so that one shift gives its byte; its mark
  // lies as far on as the marks are from the bits.
  uintptr_t bit = reinterpret_cast<uintptr_t>(r.bits) * 8 + static_cast<uintptr_t>(r.bit);
  const uintptr_t toMarks = reinterpret_cast<uintptr_t>(r.marks) - reinterpret_cast<uintptr_t>(r.bits);
  // The newest probe's place in the walk, and the count of crossings before it in the upper
  // half of what its record's colour and count are written from.
  int64_t last = r.n - 1;
  uint64_t crossed = static_cast<uint64_t>(r.m) << 32;
  OBPOINT* o = r.walk + r.n;
  OBPOINT* const end = o + steps;
  TRACECRACK* k = r.cracks + r.m;
  int64_t lastBreak = r.lastBreak;
  // The probe's bit in every byte, so that a move along x rotates it.
  uint32_t mask = std::rotr(0x80808080u, static_cast<int32_t>(r.bit & 7));

#define LUMI_WALK_LEAVE(TURN, ON) \
  {                               \
    r.turn = TURN;                \
    r.onOther = ON;               \
    goto done;                    \
  }
  // The probe at place has the colour of the probe left behind (ON) or not; T tells the same
  // of the probe before it, so whether the step crosses is known here.
#define LUMI_WALK_WRITE(TURN, T, ON, NEXT)                             \
  {                                                                    \
    constexpr int32_t c = ON ? kOtherColour : 1 - kOtherColour;        \
    if constexpr (!GoesBack(TURN, NEXT, ON)) {                         \
      /* Rare on straight boundaries, and long stretches are rarer. */ \
      const int64_t n = last + 1;                                      \
      if (n - lastBreak >= kLongSpan) [[unlikely]]                     \
        *r.spans++ = static_cast<uint64_t>(lastBreak) | static_cast<uint64_t>(n) << 32; \
      lastBreak = n;                                                   \
    }                                                                  \
    if constexpr (T != ON) {                                           \
      const uint64_t from = place - PackMove(dx, dy);                  \
      const uint64_t ink = c ? place : from, paper = c ? from : place; \
      k->index = static_cast<int32_t>(last);                           \
      std::memcpy(&k->inkX, &ink, sizeof ink);                         \
      std::memcpy(&k->paperX, &paper, sizeof paper);                   \
      ++k;                                                             \
      crossed += uint64_t{1} << 32;                                    \
    }                                                                  \
    std::memcpy(&o->x, &place, sizeof place);                          \
    const uint64_t tag = crossed | c;                                  \
    std::memcpy(&o->colour, &tag, sizeof tag);                         \
    ++o;                                                               \
    ++last;                                                            \
    if constexpr (CanClose(NEXT)) {                                    \
      if (place == r.close[NEXT]) [[unlikely]] {                       \
        r.closed = true;                                               \
        LUMI_WALK_LEAVE(NEXT, ON)                                      \
      }                                                                \
    }                                                                  \
    if (o == end) [[unlikely]]                                         \
      LUMI_WALK_LEAVE(NEXT, ON)                                        \
    goto turn##NEXT##_##ON;                                            \
  }
#define LUMI_WALK_STEP(TURN, T, NEXT)                                                        \
  turn##TURN##_##T : {                                                                       \
    static_assert(NEXT == (T ? kTurns[TURN].toOther : kTurns[TURN].toSame));                 \
    constexpr int32_t dx = (T ? 1 : -1) * (kTurns[TURN].ax + kTurns[TURN].bx);               \
    constexpr int32_t dy = (T ? 1 : -1) * (kTurns[TURN].ay + kTurns[TURN].by);               \
    if constexpr (dx > 0) {                                                                  \
      if (static_cast<uint32_t>(place) == lastX) [[unlikely]]                                \
        LUMI_WALK_LEAVE(TURN, T)                                                             \
    }                                                                                        \
    if constexpr (dx < 0) {                                                                  \
      if (static_cast<uint32_t>(place) == 0) [[unlikely]]                                    \
        LUMI_WALK_LEAVE(TURN, T)                                                             \
    }                                                                                        \
    if constexpr (dy > 0) {                                                                  \
      if (place >= lastRow) [[unlikely]]                                                     \
        LUMI_WALK_LEAVE(TURN, T)                                                             \
    }                                                                                        \
    if constexpr (dy < 0) {                                                                  \
      if (place < (uint64_t{1} << 32)) [[unlikely]]                                          \
        LUMI_WALK_LEAVE(TURN, T)                                                             \
    }                                                                                        \
    place += PackMove(dx, dy);                                                               \
    bit += static_cast<uintptr_t>(dx - dy * rowBits);                                        \
    if constexpr (dx > 0) mask = std::rotr(mask, 1);                                         \
    if constexpr (dx < 0) mask = std::rotl(mask, 1);                                         \
    const uintptr_t at = bit >> 3;                                                           \
    *reinterpret_cast<uint8_t*>(at + toMarks) |= static_cast<uint8_t>(mask);                 \
    const bool paper = (*reinterpret_cast<const uint8_t*>(at) & static_cast<uint8_t>(mask)) != 0; \
    if (paper != (kOtherColour == 1)) LUMI_WALK_WRITE(TURN, T, 1, NEXT)                      \
    else LUMI_WALK_WRITE(TURN, T, 0, NEXT)                                                         \
  }

  switch (2 * r.turn + (r.onOther ? 1 : 0)) {
    case 0: goto turn0_0;
    case 1: goto turn0_1;
    case 2: goto turn1_0;
    case 3: goto turn1_1;
    case 4: goto turn2_0;
    case 5: goto turn2_1;
    case 6: goto turn3_0;
    case 7: goto turn3_1;
    case 8: goto turn4_0;
    case 9: goto turn4_1;
    case 10: goto turn5_0;
    default: goto turn5_1;
  }
  LUMI_WALK_STEP(0, 0, 1)
  LUMI_WALK_STEP(0, 1, 2)
  LUMI_WALK_STEP(1, 0, 3)
  LUMI_WALK_STEP(1, 1, 0)
  LUMI_WALK_STEP(2, 0, 0)
  LUMI_WALK_STEP(2, 1, 4)
  LUMI_WALK_STEP(3, 0, 5)
  LUMI_WALK_STEP(3, 1, 1)
  LUMI_WALK_STEP(4, 0, 2)
  LUMI_WALK_STEP(4, 1, 5)
  LUMI_WALK_STEP(5, 0, 4)
  LUMI_WALK_STEP(5, 1, 3)
#undef LUMI_WALK_STEP
#undef LUMI_WALK_WRITE
#undef LUMI_WALK_LEAVE
done:
  r.lastBreak = static_cast<int32_t>(lastBreak);
  r.place = place;
  r.n = static_cast<int32_t>(last + 1);
  r.m = static_cast<size_t>(crossed >> 32);
}

}  // namespace

int32_t OrientationSign(const OBPOINT& a, const OBPOINT& b, const OBPOINT& c) {
  const int64_t v = (int64_t{b.y} - a.y) * (int64_t{c.x} - a.x) - (int64_t{c.y} - a.y) * (int64_t{b.x} - a.x);
  return (v > 0) - (v < 0);
}

CONTOURFINDER::~CONTOURFINDER() {
  ReleaseMarkBits();
  Detach();  // the bits are borrowed
}

void CONTOURFINDER::ReleaseMarkBits() {
  if (!markBits_) return;
  if (markCapacity_ <= kKeptMarkBytes && markCapacity_ > g_markSpare.capacity) {
    std::swap(markBits_, g_markSpare.bits);
    std::swap(markCapacity_, g_markSpare.capacity);
  }
  std::free(markBits_);
  markBits_ = nullptr;
  markCapacity_ = 0;
}

void CONTOURFINDER::Start(const IMAGE& source) {
  Attach(source.width, source.height, source.bits, 0);
  if (!bits) Init();
  const size_t need = std::max<size_t>(static_cast<size_t>(rowBytes) * static_cast<size_t>(height), 1);
  if (markCapacity_ < need) {
    ReleaseMarkBits();
    std::swap(markBits_, g_markSpare.bits);
    std::swap(markCapacity_, g_markSpare.capacity);
    if (markCapacity_ < need) {
      std::free(markBits_);
      markCapacity_ = 0;
      markBits_ = static_cast<uint8_t*>(std::malloc(need));
      if (!markBits_) throw EngineException(ErrCode::kMemFullError, "tracer marks");
      markCapacity_ = need;
    }
  }
  std::memset(markBits_, 0, need);
  scanX_ = scanY_ = 0;
  scanColour_ = 0;
}

bool CONTOURFINDER::FindStart(int32_t* x, int32_t* y) {
  if (!bits || !markBits_) return false;
  if (step_ == 1) {
    // Sixty-four pixels at a time: the places where a pixel differs from the one on its left
    // (paper left of the row) that no walk has marked.
    const int32_t bytes = (width + 7) >> 3;
    // Eight bytes from a row; the row's spare bytes may be read, never the next row's.
    const int32_t stride = rowBytes;
    auto load = [stride](const uint8_t* row, int32_t at) {
      uint64_t v = 0;
      if (at + 8 <= stride) {
        std::memcpy(&v, row + at, 8);
        return std::endian::native == std::endian::little ? __builtin_bswap64(v) : v;
      }
      for (int32_t i = 0; i < 8; ++i) v = (v << 8) | (at + i < stride ? row[at + i] : 0);
      return v;
    };
    // Words wholly inside the width; the one after them, if any, holds the row's end.
    const int32_t whole = width >> 6;
    // The marks lie as the bits do, in a buffer at least as long.
    const uint8_t* const bitsEnd = bits + static_cast<size_t>(rowBytes) * static_cast<size_t>(height);
    while (scanY_ < height) {
      const uint8_t* row = bits + static_cast<size_t>(height - 1 - scanY_) * rowBytes;
      const uint8_t* marks = markBits_ + static_cast<size_t>(height - 1 - scanY_) * rowBytes;
      int32_t word = scanX_ >> 6;
      uint64_t carry = word > 0 ? ((row[(64 * word - 1) >> 3] & 1) ^ 1) : 0;
      uint64_t from = ~uint64_t{0} >> (scanX_ & 63);
      // Every word is looked at whole, paper too: a branch on paper would be mispredicted
      // wherever ink begins or ends.
      auto edgesOf = [&carry](uint64_t ink, uint64_t keep) {
        const uint64_t edges = (ink ^ ((ink >> 1) | (carry << 63))) & keep;
        carry = ink & 1;
        return edges;
      };
      auto big = [](const uint8_t* at) {
        uint64_t v;
        std::memcpy(&v, at, 8);
        return std::endian::native == std::endian::little ? __builtin_bswap64(v) : v;
      };
      auto wholeWord = [&]() {
        uint64_t edges = edgesOf(~big(row + 8 * word), from);
        from = ~uint64_t{0};
        edges &= ~big(marks + 8 * word);
        if (edges) [[unlikely]] {
          const int32_t at = 64 * word + std::countl_zero(edges);
          scanX_ = at + 1;
          *x = at;
          *y = scanY_;
          return true;
        }
        ++word;
        return false;
      };
#if defined(__SSE2__)
      // Past the first word (which may start part way), two words at a time: a pixel's bit
      // against the bit before it, which is the next higher one in its byte or the lowest of
      // the byte before.
      if (word < whole && wholeWord()) return true;
      if (word + 2 <= whole) {
        const __m128i low7 = _mm_set1_epi8(0x7f), high = _mm_set1_epi8(static_cast<char>(0x80));
        __m128i before = _mm_cvtsi32_si128(static_cast<int32_t>(carry ^ 1));
        for (; word + 2 <= whole; word += 2) {
          const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 8 * word));
          const __m128i left = _mm_or_si128(_mm_and_si128(_mm_srli_epi16(v, 1), low7),
                                            _mm_and_si128(_mm_slli_epi16(_mm_or_si128(_mm_slli_si128(v, 1), before), 7), high));
          const __m128i edges = _mm_andnot_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(marks + 8 * word)),
                                                 _mm_xor_si128(v, left));
          before = _mm_srli_si128(v, 15);
          const int found = _mm_movemask_epi8(_mm_cmpeq_epi8(edges, _mm_setzero_si128())) ^ 0xffff;
          if (found) [[unlikely]] {
            alignas(16) uint8_t lanes[16];
            _mm_store_si128(reinterpret_cast<__m128i*>(lanes), edges);
            const int32_t byte = std::countr_zero(static_cast<uint32_t>(found));
            const int32_t at = 64 * word + 8 * byte + std::countl_zero(lanes[byte]);
            scanX_ = at + 1;
            *x = at;
            *y = scanY_;
            return true;
          }
        }
        carry = (row[8 * word - 1] & 1) ^ 1;
      }
#endif
      while (word < whole)
        if (wholeWord()) return true;
      if (64 * word < width) {
        // Past the width only masked bits are read, so eight bytes may be taken whole where
        // the buffer goes on (every row but the last in memory).
        const bool whole8 = row + 8 * word + 8 <= bitsEnd;
        uint64_t edges = edgesOf(~(whole8 ? big(row + 8 * word) : load(row, 8 * word)),
                                 from & ~(~uint64_t{0} >> (width - 64 * word)));
        edges &= ~(whole8 ? big(marks + 8 * word) : load(marks, 8 * word));
        if (edges) {
          const int32_t at = 64 * word + std::countl_zero(edges);
          scanX_ = at + 1;
          *x = at;
          *y = scanY_;
          return true;
        }
      }
      scanX_ = 0;
      ++scanY_;
      // The walks between the calls leave the processor no steady stream to fetch ahead on,
      // and a page does not stay in the nearer caches: the rows a few on are asked for now.
      constexpr int32_t kAhead = 8;
      if (scanY_ + kAhead < height) {
        const size_t ahead = static_cast<size_t>(height - 1 - scanY_ - kAhead) * rowBytes;
        for (int32_t i = 0; i < bytes; i += 64) {
          __builtin_prefetch(bits + ahead + i);
          __builtin_prefetch(markBits_ + ahead + i);
        }
      }
    }
    return false;
  }
  while (scanY_ < height) {
    if (GetPixelFlipped(scanX_, scanY_) == scanColour_) {
      scanColour_ ^= 1;
      if (!IsMarked(scanX_, scanY_)) {
        *x = scanX_;
        *y = scanY_;
        return true;
      }
    }
    scanX_ += step_;
    if (scanX_ >= width) {
      scanX_ = 0;
      scanY_ += step_;
      scanColour_ = 0;
    }
  }
  return false;
}

BOUNDARYWALKER::BOUNDARYWALKER() {
  walk_.swap(g_walkSpare.walk);
  probes.swap(g_walkSpare.probes);
  crackRoom_.swap(g_walkSpare.crackRoom);
  vertices_.swap(g_walkSpare.vertices);
  spanRoom_.swap(g_walkSpare.spans);
  probes.clear();
}

BOUNDARYWALKER::~BOUNDARYWALKER() {
  const size_t bytes = walk_.capacity() * sizeof(OBPOINT) + probes.capacity() * sizeof(OBPOINT) +
                       crackRoom_.capacity() * sizeof(TRACECRACK) +
                       vertices_.capacity() * sizeof(int32_t) + spanRoom_.capacity() * sizeof(uint64_t);
  if (bytes > kKeptWalkBytes) return;
  walk_.swap(g_walkSpare.walk);
  probes.swap(g_walkSpare.probes);
  crackRoom_.swap(g_walkSpare.crackRoom);
  vertices_.swap(g_walkSpare.vertices);
  spanRoom_.swap(g_walkSpare.spans);
}

bool BOUNDARYWALKER::NextContour() {
  probes.clear();
  int32_t x = 0, y = 0;
  if (!finder.FindStart(&x, &y)) return false;
  Follow(x, y);
  if (count_ <= 3)
    SimplifySmall();
  else
    SimplifyPolygon();
  return true;
}

void BOUNDARYWALKER::Follow(int32_t x0, int32_t y0) {
  const int32_t s = step_;
  const int32_t width = finder.width, height = finder.height, rowBytes = finder.rowBytes;
  // The image's rows run top down, the walk's y up; the marks lie as the bits do.
  const uint8_t* const bits = finder.bits;
  uint8_t* const marks = finder.MarkBits();
  // Room for every probe and for a crossing at every step: a crossing is written at each step
  // and kept (the count moves on) only where the colour changes.
  if (walk_.size() < 256) walk_.resize(256);
  if (crackRoom_.size() < walk_.size()) crackRoom_.resize(walk_.size());
  // Long stretches are at least kLongSpan probes each, and one more is written than kept.
  auto spanRoomFor = [](size_t probes) { return probes / kLongSpan + 2; };
  if (spanRoom_.size() < spanRoomFor(walk_.size())) spanRoom_.resize(spanRoomFor(walk_.size()));
  OBPOINT* w = walk_.data();
  TRACECRACK* k = crackRoom_.data();
  size_t room = std::min(walk_.size(), crackRoom_.size());
  // 1 for ink, 0 for paper and outside; a probe inside the image is marked as walked.
  auto probe = [=](int32_t x, int32_t y) -> int32_t {
    if (static_cast<uint32_t>(x) >= static_cast<uint32_t>(width) || static_cast<uint32_t>(y) >= static_cast<uint32_t>(height))
      return 0;
    const ptrdiff_t at = static_cast<ptrdiff_t>(height - 1 - y) * rowBytes + (x >> 3);
    marks[at] |= static_cast<uint8_t>(0x80 >> (x & 7));
    return !((bits[at] >> (7 - (x & 7))) & 1);
  };
  // The triangle: the last probe of the start colour, the last of the other colour and the
  // newest. It keeps a probe of each colour: a new probe replaces the one of its colour.
  int32_t sx = x0, sy = y0, ox = x0 - s, oy = y0, nx = x0, ny = y0 + s;
  const int32_t startColour = probe(sx, sy);
  const int32_t oc = probe(ox, oy);
  int32_t nc = probe(nx, ny);
  // The first two steps: from the start to the probe left of it, which always crosses, and on
  // to the third probe.
  size_t m = 0;
  auto crack = [&](int32_t i, const OBPOINT& a, int32_t x, int32_t y, int32_t c) {
    k[m] = c ? TRACECRACK{i, x, y, a.x, a.y} : TRACECRACK{i, a.x, a.y, x, y};
    m += a.colour != c;
    w[i + 1] = {x, y, c, static_cast<int32_t>(m)};
  };
  w[0] = {sx, sy, startColour, 0};
  crack(0, w[0], ox, oy, oc);
  crack(1, w[1], nx, ny, nc);
  int32_t n = 3;
  // Only runs know the shapes: every probe made here breaks a stretch.
  uint64_t* span = spanRoom_.data();
  int32_t lastBreak = 2;
  auto breakAt = [&](int32_t at) {
    *span = static_cast<uint64_t>(lastBreak) | static_cast<uint64_t>(at) << 32;
    span += at - lastBreak >= kLongSpan;
    lastBreak = at;
  };
  const int64_t sumX = int64_t{sx} + ox + nx, sumY = int64_t{sy} + oy + ny;
  // A walk returns to its first triangle; the bound only guards against a walk that cannot.
  const int64_t lattice = (int64_t{width / s} + 4) * (int64_t{height / s} + 4);
  const int64_t most = 8 * lattice + 18;
  // The bound is looked at only where the room runs out, which is looked at on every probe.
  auto roomUpTo = [most](size_t r) { return static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(r), most + 1)); };
  int32_t full = roomUpTo(room);
  int32_t turn = 0;
  // Unit steps inside the image short of the end of the room go by the shapes of the triangle.
  const bool runs = s == 1 && oc != startColour && std::endian::native == std::endian::little;
  WALKRUN run;
  if (runs) {
    run.closed = false;
    run.bits = bits;
    run.marks = marks;
    run.rowBits = int64_t{rowBytes} * 8;
    run.lastX = static_cast<uint32_t>(width - 1);
    run.lastRow = PackPlace(0, height - 1);
    for (int32_t t = 0; t < 6; ++t) {
      const int64_t ex = sumX - (kTurns[t].ax - kTurns[t].bx), ey = sumY - (kTurns[t].ay - kTurns[t].by);
      run.close[t] = CanClose(t) ? PackPlace(static_cast<int32_t>(ex / 3), static_cast<int32_t>(ey / 3)) : 0;
    }
  }
  do {
    if (runs && n < full && static_cast<uint32_t>(nx) < static_cast<uint32_t>(width) &&
        static_cast<uint32_t>(ny) < static_cast<uint32_t>(height)) {
      run.walk = w;
      run.cracks = k;
      run.spans = span;
      run.lastBreak = lastBreak;
      run.place = PackPlace(nx, ny);
      run.bit = int64_t{height - 1 - ny} * run.rowBits + nx;
      run.n = n;
      run.m = m;
      run.turn = turn;
      run.onOther = nc == oc;
      if (oc)
        WalkInside<1>(run, full - n);
      else
        WalkInside<0>(run, full - n);
      n = run.n;
      m = run.m;
      span = run.spans;
      lastBreak = run.lastBreak;
      turn = run.turn;
      const OBPOINT& last = w[n - 1];
      nx = last.x;
      ny = last.y;
      nc = last.colour;
      const TURN& t = kTurns[turn];
      sx = nx + t.ax;
      sy = ny + t.ay;
      ox = nx - t.bx;
      oy = ny - t.by;
      if (run.closed) break;
      // Otherwise the run stopped short of the image's side or of the end of the room: the
      // next probe is made below.
    }
    // The newest probe turns the triangle about the side it shares with the probe of the
    // other colour than its own.
    const bool toOther = nc == oc;
    turn = toOther ? kTurns[turn].toOther : kTurns[turn].toSame;
    const int32_t dx = sx - ox, dy = sy - oy;
    const int32_t x = toOther ? nx + dx : nx - dx;
    const int32_t y = toOther ? ny + dy : ny - dy;
    ox = toOther ? nx : ox;
    oy = toOther ? ny : oy;
    sx = toOther ? sx : nx;
    sy = toOther ? sy : ny;
    const int32_t c = probe(x, y);
    if (n == full) [[unlikely]] {
      if (n > most) throw EngineException(ErrCode::kInternalCheck, "boundary walk does not close");
      walk_.resize(2 * room);
      crackRoom_.resize(2 * room);
      const ptrdiff_t spans = span - spanRoom_.data();
      spanRoom_.resize(spanRoomFor(2 * room));
      span = spanRoom_.data() + spans;
      w = walk_.data();
      k = crackRoom_.data();
      room = 2 * room;
      full = roomUpTo(room);
    }
    k[m] = c ? TRACECRACK{n - 1, x, y, nx, ny} : TRACECRACK{n - 1, nx, ny, x, y};
    m += nc != c;
    w[n] = {x, y, c, static_cast<int32_t>(m)};
    breakAt(n);
    ++n;
    nx = x;
    ny = y;
    nc = c;
  } while (int64_t{sx} + ox + nx != sumX || int64_t{sy} + oy + ny != sumY);
  // New probes of the start colour (the small shapes need to know whether more than three).
  count_ = 0;
  for (int32_t i = 3; i < n && count_ <= 3; ++i) count_ += w[i].colour == startColour;
  // The last probe stands where the first did: it and the crossing to it go, and the walk
  // closes from the probe before it back to the first.
  walkLength = n - 1;
  // The walk's length ends the last stretch.
  if (walkLength > lastBreak) breakAt(walkLength);
  spans_ = static_cast<size_t>(span - spanRoom_.data());
  if (m > 0 && k[m - 1].index >= walkLength - 1) --m;
  const OBPOINT& last = w[walkLength - 1];
  if (walkLength >= 2 && last.colour != w[0].colour) {
    const OBPOINT& first = w[0];
    k[m++] = last.colour ? TRACECRACK{walkLength - 1, last.x, last.y, first.x, first.y}
                         : TRACECRACK{walkLength - 1, first.x, first.y, last.x, last.y};
  }
  w[walkLength].index = static_cast<int32_t>(m);
  cracks.Set(k, m, w);
}

void BOUNDARYWALKER::SimplifySmall() {
  if (walkLength <= 0) return;
  const OBPOINT& first = walk_.front();
  probes.push_back(first);
  probes.back().index = 0;
  for (size_t i = 1; i < static_cast<size_t>(walkLength); ++i) {
    const OBPOINT& p = walk_[i];
    bool drop = p.colour != first.colour;
    for (size_t k = 0; !drop && k < probes.size(); ++k) drop = SamePlace(probes[k], p);
    if (!drop) {
      probes.push_back(p);
      probes.back().index = static_cast<int32_t>(i);
    }
  }
  if (count_ == 3 && probes.size() >= 3 && OrientationSign(probes[0], probes[1], probes[2]) < 0) {
    const OBPOINT second = probes[1];
    probes.erase(probes.begin() + 1);
    probes.push_back(second);
  }
}

namespace {

// The wedge the polygon narrows from its newest vertex: the inner ray through a probe of the
// start colour and the outer ray through one of the other, as places in the walk and as
// vectors from the vertex.
struct WEDGE {
  int64_t ix, iy, ox, oy;
  int32_t inner, outer;
  int32_t found;  // where a probe left it, the ray on that side
};

// What a probe at place `at`, (dx, dy) from the vertex, does to the wedge: nothing (0), moves
// the inner ray (1) or the outer (2) onto it, or leaves the wedge (3), where the ray on the
// side it leaves by is the next vertex.
inline int32_t Narrow(WEDGE& e, int32_t at, int64_t dx, int64_t dy, bool onStart) {
  const int64_t a = dx * e.iy - dy * e.ix, b = dx * e.oy - dy * e.ox;
  if (onStart) {
    if (a > 0) return 0;
    if (b < 0) {
      e.found = e.outer;
      return 3;
    }
    e.inner = at;
    e.ix = dx;
    e.iy = dy;
    return 1;
  }
  if (b < 0) return 0;
  if (a > 0) {
    e.found = e.inner;
    return 3;
  }
  e.outer = at;
  e.ox = dx;
  e.oy = dy;
  return 2;
}

// Narrows the wedge at (px, py) by the probes from `from` up to `stop`: the place of the first
// that leaves it, or stop.
[[gnu::always_inline]] inline int32_t NarrowUpTo(const OBPOINT* w, int32_t from, int32_t stop, int64_t px,
                                                 int64_t py, int32_t sc, WEDGE& wedge) {
  WEDGE e = wedge;
  int32_t c = from;
  for (; c < stop; ++c) {
    const OBPOINT& q = w[c];
    if (Narrow(e, c, q.x - px, q.y - py, q.colour == sc) == 3) break;
  }
  wedge = e;
  return c;
}

}  // namespace

// The polygon is found on the walk as it stands: the vertices found so far (the first probe
// and the vertices after it, the current one last) followed by every probe after the current
// vertex. The probes between two vertices drop out when the second is found.
void BOUNDARYWALKER::SimplifyPolygon() {
  const OBPOINT* const w = walk_.data();
  const int32_t count = walkLength;
  if (count <= 0) return;
  const int32_t sc = w[0].colour;
  std::vector<int32_t>& kept = vertices_;
  kept.assign(1, 0);
  constexpr int32_t kNone = -1;
  int32_t v = 0;
  // The probe after i on the polygon as it stands, without wrapping (kNone at the end) and
  // wrapping round to the first probe.
  auto next = [&](int32_t i) -> int32_t {
    if (i >= v) return i + 1 < count ? i + 1 : kNone;
    return *std::upper_bound(kept.begin(), kept.end(), i);
  };
  auto nextWrap = [&](int32_t i) {
    const int32_t j = next(i);
    return j == kNone ? 0 : j;
  };
  const TRACECRACK* const crossings = cracks.data();
  const int32_t crackCount = static_cast<int32_t>(cracks.size());
  // The rest of a stretch is stepped over where at least this much of it is left.
  constexpr int32_t kMinSkip = kLongSpan;
  const uint64_t* const spans = spanRoom_.data();
  // Stepping over costs more on the way than it saves where the stretches are few.
  int64_t covered = 0;
  for (size_t i = 0; i < spans_; ++i) covered += static_cast<int64_t>(spans[i] >> 32) - static_cast<int32_t>(spans[i]);
  const bool plain = stepOver < 0 || (stepOver == 0 && 2 * covered < count);
  const uint64_t* const spansEnd = spans + (plain ? 0 : spans_);
  auto from = [](uint64_t s) { return static_cast<int32_t>(s); };
  auto to = [](uint64_t s) { return static_cast<int32_t>(s >> 32); };
  const uint64_t* span = spans;
  stepped = 0;
  for (;;) {
    const int32_t n = v + 1;
    if (n >= count) break;
    // The wedge at v: the inner ray through a probe of the start colour, the outer ray
    // through the last of a run of probes of the other colour.
    int32_t inner = n, outer = n;
    // The colour changes after the first crossing from n on, and again after the next: where
    // the first is short of the walk's end, neither search below wraps round, and the
    // crossings tell where they end.
    const int32_t j = w[n].index;
    const int32_t change = j < crackCount ? crossings[j].index : count;
    if (change + 1 < count) {
      const int32_t again = j + 1 < crackCount ? crossings[j + 1].index : count - 1;
      const bool onStart = w[n].colour == sc;
      inner = onStart ? n : change + 1;
      outer = onStart ? again : change;
    } else {
      if (w[n].colour == sc) {
        do outer = nextWrap(outer);
        while (outer != n && w[outer].colour == sc);
        if (outer == n) outer = kNone;
      } else {
        do inner = nextWrap(inner);
        while (inner != n && w[inner].colour != sc);
        if (inner == n) inner = kNone;
      }
      // Without both rays there is no wedge, and the polygon ends at v.
      if (inner == kNone || outer == kNone) break;
      for (int32_t o = next(outer); o != kNone && w[o].colour != sc; o = next(o)) outer = o;
    }
    // The rays as vectors from v; cross(c - v, r - v) tells the side of c. Past v every probe is
    // on the polygon as it stands, one after another up to the last.
    const int64_t px = w[v].x, py = w[v].y;
    WEDGE e{w[inner].x - px, w[inner].y - py, w[outer].x - px, w[outer].y - py, inner, outer, kNone};
    int32_t c = n;
    for (; c < count; ++c) {
      const int64_t dx = w[c].x - px, dy = w[c].y - py;
      if (dx * e.iy - dy * e.ix <= 0 && dx * e.oy - dy * e.ox >= 0) break;
    }
    if (c == count) break;
    // Narrow the wedge until a probe leaves it; the ray on that side is the next vertex.
    auto step = [&](int32_t at) {
      const OBPOINT& q = w[at];
      return Narrow(e, at, q.x - px, q.y - py, q.colour == sc);
    };
    if (!plain) {
      // A probe of a long stretch stands a whole number of periods (of two probes) on from
      // one of the stretch's first two, so each cross product above, taken at the same phase
      // of a later period, changes linearly with the number of periods while every period
      // moves the rays alike. Where the first two periods move them alike and the last one
      // would as well, every period between does: the wedge steps over them at once.
      while (span != spans && to(span[-1]) - c >= kMinSkip) --span;
      for (;;) {
        while (span != spansEnd && to(*span) - c < kMinSkip) ++span;
        const int32_t stop = span != spansEnd ? std::max(from(*span), c) : count;
        c = NarrowUpTo(w, c, stop, px, py, sc, e);
        if (c < stop || span == spansEnd) break;
        // How each probe of a period moves the rays, in the period before and in this one.
        int32_t before0 = step(c), before1 = 3;
        if (before0 == 3 || (before1 = step(c + 1)) == 3) {
          c += before0 == 3 ? 0 : 1;
          break;
        }
        c += 2;
        int32_t moves0 = 0, moves1 = 0, last = 0;
        bool left = false;
        // Period by period until two in a row move the rays alike, while at least four are
        // left from the first of the two.
        while ((last = (to(*span) - c + 2) / 2 - 1) >= 3) {
          moves0 = step(c);
          moves1 = moves0 == 3 ? 3 : step(c + 1);
          if (moves1 == 3) {
            c += moves0 == 3 ? 0 : 1;
            left = true;
            break;
          }
          c += 2;
          if (moves0 == before0 && moves1 == before1) break;
          before0 = moves0;
          before1 = moves1;
        }
        if (left) break;
        if (last < 3) continue;
        const int32_t moves[2] = {moves0, moves1};
        const int64_t dx = w[c - 2].x - w[c - 4].x, dy = w[c - 2].y - w[c - 4].y;
        const WEDGE kept = e;
        // The rays as the period before the last would leave them.
        const int32_t ahead = last - 2;
        const int32_t moved = moves[0] | moves[1];
        if (moved & 1) {
          e.inner += 2 * ahead;
          e.ix += ahead * dx;
          e.iy += ahead * dy;
        }
        if (moved & 2) {
          e.outer += 2 * ahead;
          e.ox += ahead * dx;
          e.oy += ahead * dy;
        }
        const int32_t at = c - 4 + 2 * last;
        if (step(at) == moves[0] && step(at + 1) == moves[1]) {
          stepped += at - c;
          c = at + 2;
          continue;
        }
        // Some period on the way differs: back to the rays the second period left, probe by
        // probe to the end of the stretch.
        e = kept;
        c = NarrowUpTo(w, c, to(*span), px, py, sc, e);
        if (c < to(*span)) break;
      }
    } else {
      c = NarrowUpTo(w, c, count, px, py, sc, e);
    }
    // The one after the last is the first.
    if (c == count) step(0);
    const int32_t found = e.found;
    // A vertex behind v (or none) ends the polygon at v.
    if (found == kNone || found <= v) break;
    kept.push_back(found);
    v = found;
  }
  probes.reserve(kept.size());
  for (int32_t i : kept) probes.push_back({w[i].x, w[i].y, w[i].colour, i});
}

RECORD* TRACER::AddPoint(float x, float y, int32_t colour) {
  RECORD* r = NewRecord();
  r->x = r->foundX = x;
  r->y = r->foundY = y;
  r->type = kPointNew;
  r->colour = colour;
  points.Append(r);
  return r;
}

RECORD* TRACER::AddPoint(const OBPOINT& probe) {
  RECORD* r = AddPoint(static_cast<float>(probe.x), static_cast<float>(probe.y), probe.colour);
  r->walk = probe.index;
  return r;
}

void TRACER::BuildPoints() {
  const std::vector<OBPOINT>& probes = walker.probes;
  const int32_t n = static_cast<int32_t>(probes.size());
  // Points already in the list are counted by walking it; the new ones as they come.
  int32_t added = 0;
  const bool wasEmpty = points.Empty();
  if (n > 0) {
    const OBPOINT* pr = probes.data();
    auto after = [n](int32_t j) { return j + 1 < n ? j + 1 : 0; };
    // Start after a run of probes on one place (the last probe wraps round to the first).
    int32_t k = 0;
    while (k < n && SamePlace(pr[k], pr[after(k)])) ++k;
    if (k == n) {
      AddPoint(pr[0]);
      added = 1;
    } else {
      for (int32_t j = k; j < n; ++j) {
        const OBPOINT& q = pr[after(j)];
        if (!SamePlace(pr[j], q)) {
          AddPoint(q);
          ++added;
        }
      }
    }
  }
  walker.ClearPoints();
  pointCount = wasEmpty ? added : points.Count();
}

void TRACER::RemovePoint(RECORD* p) {
  DeleteRecord(p);
  if (pointCount > 0) --pointCount;
}

// The lists are emptied at once rather than unlinked element by element.
void TRACER::DeleteAllPoints() {
  for (LINKITEM<RECORD>* r = points.next; r != &points;) {
    LINKITEM<RECORD>* next = r->next;
    records_.Delete(static_cast<RECORD*>(r));
    r = next;
  }
  points.Reset();
}

void TRACER::DeleteAllEdges() {
  for (LINKITEM<EDGE>* e = edges.next; e != &edges;) {
    LINKITEM<EDGE>* next = e->next;
    edges_.Delete(static_cast<EDGE*>(e));
    e = next;
  }
  edges.Reset();
}

void TRACER::ClearLists() {
  DeleteAllPoints();
  DeleteAllEdges();
  output.clear();
  pointCount = 0;
}

void TRACER::TraceAll(const IMAGE& source) {
  walker.finder.Start(source);
  while (walker.NextContour()) {
    if (abortCheck) {
      const int32_t answer = abortCheck(0, 0);
      if (answer != 0) throw EngineException(answer, "trace stopped");
    }
    TraceOne();
  }
}

void TRACER::TraceOne() {
  if (!walker.probes.empty()) hole = walker.probes.front().colour == 0 ? 1 : 0;
  BuildPoints();
  CentreOnBoundary();
  FitSidesToBoundary();
  FitContour();
}

namespace {

// Sums over crack midpoints (doubled, so that they are whole numbers) about a whole-numbered
// origin near them. Whole numbers add up exactly in 64 bits for every walk short enough;
// longer ones sum in doubles.
template <class T>
struct MOMENTS {
  T sx = 0, sy = 0, sxx = 0, sxy = 0, syy = 0;
  int32_t count = 0;
  void Add(T x, T y) {
    sx += x;
    sy += y;
    sxx += x * x;
    sxy += x * y;
    syy += y * y;
    ++count;
  }
  MOMENTS Minus(const MOMENTS& o) const {
    return {sx - o.sx, sy - o.sy, sxx - o.sxx, sxy - o.sxy, syy - o.syy, count - o.count};
  }
};

// Adds the crossings from k to end: all of them, and those whose midpoint lies outside
// [lo, hi] along u from `from` as well. (ox, oy) is the origin of the doubled midpoints. A
// probe moves at most `reach` (a diagonal step) from one to the next, so a crossing's midpoint
// moves along u at most reach for each probe the walk makes: after one crossing well inside
// [lo, hi] the next few need not be measured.
template <class T>
void AddCracks(const TRACECRACK* k, const TRACECRACK* end, const DPOINT& from, const DPOINT& u, double lo, double hi,
               double reach, int64_t ox, int64_t oy, MOMENTS<T>& all, MOMENTS<T>& outside) {
  const double fx = from.x, fy = from.y, ux = u.x, uy = u.y;
  T sx = 0, sy = 0, sxx = 0, sxy = 0, syy = 0;
  all.count += static_cast<int32_t>(end - k);
  // Crossings before this place in the walk are known to lie inside.
  int64_t measureAt = INT64_MIN;
  for (; k != end; ++k) {
    const int32_t mx = k->inkX + k->paperX, my = k->inkY + k->paperY;
    const T x = static_cast<T>(mx - ox), y = static_cast<T>(my - oy);
    sx += x;
    sy += y;
    sxx += x * x;
    sxy += x * y;
    syy += y * y;
    if (k->index < measureAt) continue;
    const double t = (mx * 0.5 - fx) * ux + (my * 0.5 - fy) * uy;
    if (!(t >= lo && t <= hi)) [[unlikely]] {
      outside.Add(x, y);
      continue;
    }
    // A hair less room than there is, against the rounding of t.
    const double room = std::min(t - lo, hi - t) - 1e-6;
    if (room > reach) measureAt = int64_t{k->index} + static_cast<int64_t>(room / reach);
  }
  all.sx += sx;
  all.sy += sy;
  all.sxx += sxx;
  all.sxy += sxy;
  all.syy += syy;
}

// What AddCracks works out for a side, for short walks: every crossing is measured, which
// costs less than skipping the ones known to lie inside, and the sums are taken in doubles,
// which add whole numbers up exactly in any order while they stay below 2^53. The doubled
// midpoints are taken about (ox, oy) in 32-bit integers; the caller sees that they fit.
struct SHORTSUMS {
  int32_t ox, oy;
  // The measure along the side, (m * 0.5 - from) . u for a doubled midpoint m, is worked out
  // as ((m - o) + c) . (u * 0.5) with c = o - 2 from. c is exact, as o is 2 from truncated,
  // and halving is exact, so each step rounds the same number as before.
  double cx, cy, hux, huy, lo, hi;
  MOMENTS<double> inside;

  // Adds the crossings from k to end whose midpoints lie in [lo, hi] along u.
  void AddInside(const TRACECRACK* k, const TRACECRACK* end);
  // The sums over all of them.
  void AddAll(const TRACECRACK* k, const TRACECRACK* end, MOMENTS<double>& all) const;
  static bool Exact(const MOMENTS<double>& m) {
    // No partial sum can have reached 2^53 if these did not: they bound every other.
    constexpr double kWhole = 9007199254740992.0;
    return m.sxx < kWhole && m.syy < kWhole;
  }
};

void SHORTSUMS::AddInside(const TRACECRACK* k, const TRACECRACK* end) {
#if defined(__SSE2__)
  // Two crossings at a time, one in each half of a register; those outside add noughts.
  const __m128d vcx = _mm_set1_pd(cx), vcy = _mm_set1_pd(cy), vux = _mm_set1_pd(hux), vuy = _mm_set1_pd(huy),
                vlo = _mm_set1_pd(lo), vhi = _mm_set1_pd(hi);
  const __m128i o = _mm_set_epi32(oy, oy, ox, ox);
  __m128d sx = _mm_setzero_pd(), sy = sx, sxx = sx, sxy = sx, syy = sx;
  __m128i count = _mm_setzero_si128();
  for (; end - k >= 2; k += 2) {
    // The ink and paper probes of each: inkX, inkY, paperX, paperY.
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&k[0].inkX));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&k[1].inkX));
    // Ink and paper, each x of both and y of both.
    const __m128i m = _mm_sub_epi32(_mm_add_epi32(_mm_unpacklo_epi32(a, b), _mm_unpackhi_epi32(a, b)), o);
    const __m128d x = _mm_cvtepi32_pd(m), y = _mm_cvtepi32_pd(_mm_shuffle_epi32(m, 0xee));
    const __m128d t = _mm_add_pd(_mm_mul_pd(_mm_add_pd(x, vcx), vux), _mm_mul_pd(_mm_add_pd(y, vcy), vuy));
    const __m128d in = _mm_and_pd(_mm_cmpge_pd(t, vlo), _mm_cmple_pd(t, vhi));
    const __m128d xi = _mm_and_pd(x, in), yi = _mm_and_pd(y, in);
    sx = _mm_add_pd(sx, xi);
    sy = _mm_add_pd(sy, yi);
    sxx = _mm_add_pd(sxx, _mm_mul_pd(xi, x));
    sxy = _mm_add_pd(sxy, _mm_mul_pd(xi, y));
    syy = _mm_add_pd(syy, _mm_mul_pd(yi, y));
    count = _mm_sub_epi64(count, _mm_castpd_si128(in));
  }
  alignas(16) double part[10];
  alignas(16) int64_t counts[2];
  _mm_store_pd(part, sx);
  _mm_store_pd(part + 2, sy);
  _mm_store_pd(part + 4, sxx);
  _mm_store_pd(part + 6, sxy);
  _mm_store_pd(part + 8, syy);
  _mm_store_si128(reinterpret_cast<__m128i*>(counts), count);
  inside.sx += part[0] + part[1];
  inside.sy += part[2] + part[3];
  inside.sxx += part[4] + part[5];
  inside.sxy += part[6] + part[7];
  inside.syy += part[8] + part[9];
  inside.count += static_cast<int32_t>(counts[0] + counts[1]);
#endif
  for (; k != end; ++k) {
    const double x = k->inkX + k->paperX - ox, y = k->inkY + k->paperY - oy;
    const double t = (x + cx) * hux + (y + cy) * huy;
    if (t >= lo && t <= hi) inside.Add(x, y);
  }
}

void SHORTSUMS::AddAll(const TRACECRACK* k, const TRACECRACK* end, MOMENTS<double>& all) const {
  for (; k != end; ++k) all.Add(k->inkX + k->paperX - ox, k->inkY + k->paperY - oy);
}

// The principal axis of the points about their mean, as (cxx - cyy, 2 cxy) up to a positive
// factor.
template <class T>
DPOINT Spread(const MOMENTS<T>& m) {
  const double n = m.count, sx = static_cast<double>(m.sx), sy = static_cast<double>(m.sy);
  const double cxx = n * static_cast<double>(m.sxx) - sx * sx;
  const double cyy = n * static_cast<double>(m.syy) - sy * sy;
  const double cxy = n * static_cast<double>(m.sxy) - sx * sy;
  return {cxx - cyy, 2 * cxy};
}

// a where c holds, else b, bit for bit and without a branch.
double Pick(bool c, double a, double b) {
  const uint64_t m = uint64_t{0} - static_cast<uint64_t>(c);
  return std::bit_cast<double>((std::bit_cast<uint64_t>(a) & m) | (std::bit_cast<uint64_t>(b) & ~m));
}

// A side of the polygon on its way to its fitted line.
struct SIDEWORK {
  // Its crossings: from wrapped to the walk's end (when it wraps round) and from `from` to stop.
  const TRACECRACK* wrapped;
  const TRACECRACK* from;
  const TRACECRACK* stop;
  double len;
  int64_t ox, oy;  // the origin of the doubled midpoints
  // The sums the fit uses, in doubles as it takes them.
  MOMENTS<double> use;
};
// Kept for the thread's next contour, up to a limit.
thread_local std::vector<SIDEWORK> g_sideWork;
constexpr size_t kKeptSides = size_t{1} << 15;

// The sums over the crossings well inside the side if there are enough, else over all of them.
template <class T>
MOMENTS<double> Usable(const MOMENTS<T>& all, const MOMENTS<T>& outside) {
  constexpr int32_t kEnough = 4;
  const MOMENTS<T> inside = all.Minus(outside);
  const MOMENTS<T>& use = inside.count >= kEnough ? inside : all;
  return {static_cast<double>(use.sx),  static_cast<double>(use.sy),  static_cast<double>(use.sxx),
          static_cast<double>(use.sxy), static_cast<double>(use.syy), use.count};
}

}  // namespace

void TRACER::FitSidesToBoundary() {
  const int32_t n = pointCount;
  const TRACECRACKS& cracks = walker.cracks;
  scratchRecords_.clear();
  bool walked = true;
  for (RECORD* r = points.First(); r; r = r->Next()) {
    r->foundX = r->x;
    r->foundY = r->y;
    walked &= r->walk >= 0;
    scratchRecords_.push_back(r);
  }
  if (n < 3 || cracks.empty() || !walked) return;
  // Each side's line: a point of it (from) and its direction.
  std::vector<TRACESIDE>& lines = scratchSides_;
  lines.resize(static_cast<size_t>(n));
  std::vector<SIDEWORK>& work = g_sideWork;
  work.resize(static_cast<size_t>(n));
  // The vertices come in walk order (the last side wraps round to the first vertex), so one
  // pass over the crossings serves every side.
  const TRACECRACK* c = cracks.From(scratchRecords_[0]->walk);
  const TRACECRACK* const begin = cracks.data();
  const TRACECRACK* const end = begin + cracks.size();
  // The sides first, then their sums, then their fits: the square roots and divisions of
  // one side need not wait for those of the one before.
  for (int32_t i = 0; i < n; ++i) {
    const RECORD* a = scratchRecords_[static_cast<size_t>(i)];
    const RECORD* b = scratchRecords_[static_cast<size_t>(i + 1 < n ? i + 1 : 0)];
    const DPOINT d = b->Pos() - a->Pos();
    const double len = std::sqrt(d.Dot(d));
    TRACESIDE& l = lines[static_cast<size_t>(i)];
    SIDEWORK& w = work[static_cast<size_t>(i)];
    l.from = a->Pos();
    l.u = len > 0 ? d * (1.0 / len) : DPOINT{0, 0};
    w.len = len;
    w.ox = static_cast<int64_t>(2 * l.from.x);
    w.oy = static_cast<int64_t>(2 * l.from.y);
    // The crossings up to b, wrapping round the end of the walk.
    w.from = c;
    w.wrapped = nullptr;
    if (b->walk < a->walk) {
      w.wrapped = c;
      w.from = begin;
    }
    c = w.stop = cracks.From(b->walk);
  }
  // A walk's midpoints lie within a step a probe of one another: short walks sum exactly.
  const bool exact = int64_t{walker.walkLength} * static_cast<int64_t>(tolerance) < (int64_t{1} << 19);
  const double margin = 0.25 * tolerance;
  // The farthest a probe goes in one step of the walk.
  const double reach = std::sqrt(2.0) * tolerance;
  // Doubled midpoints and origins this near nought differ by less than 2^31.
  constexpr int64_t kNear = int64_t{1} << 29;
  const bool small = 2 * (int64_t{std::max(walker.finder.width, walker.finder.height)} + walker.finder.Step()) < kNear;
  constexpr int32_t kEnough = 4;
  for (int32_t i = 0; i < n; ++i) {
    const TRACESIDE& l = lines[static_cast<size_t>(i)];
    SIDEWORK& w = work[static_cast<size_t>(i)];
    // Sums over the crossings well inside the side, and over all of them. The crossings of
    // the turn at either end belong to both sides; a short side has too few without them.
    const double lo = margin, hi = w.len - margin;
    auto sums = [&](auto& all, auto& outside) {
      if (w.wrapped) AddCracks(w.wrapped, end, l.from, l.u, lo, hi, reach, w.ox, w.oy, all, outside);
      AddCracks(w.from, w.stop, l.from, l.u, lo, hi, reach, w.ox, w.oy, all, outside);
    };
    if (exact) {
      if (small && std::abs(w.ox) < kNear && std::abs(w.oy) < kNear) {
        const int32_t ox = static_cast<int32_t>(w.ox), oy = static_cast<int32_t>(w.oy);
        SHORTSUMS s{ox, oy, ox - 2 * l.from.x, oy - 2 * l.from.y, 0.5 * l.u.x, 0.5 * l.u.y, lo, hi, {}};
        if (w.wrapped) s.AddInside(w.wrapped, end);
        s.AddInside(w.from, w.stop);
        if (s.inside.count >= kEnough) {
          if (SHORTSUMS::Exact(s.inside)) {
            w.use = s.inside;
            continue;
          }
        } else {
          MOMENTS<double> all;
          if (w.wrapped) s.AddAll(w.wrapped, end, all);
          s.AddAll(w.from, w.stop, all);
          if (SHORTSUMS::Exact(all)) {
            w.use = all;
            continue;
          }
        }
      }
      MOMENTS<int64_t> all, outside;
      sums(all, outside);
      w.use = Usable(all, outside);
    } else {
      MOMENTS<double> all, outside;
      sums(all, outside);
      w.use = Usable(all, outside);
    }
  }
  for (int32_t i = 0; i < n; ++i) {
    TRACESIDE& l = lines[static_cast<size_t>(i)];
    const SIDEWORK& w = work[static_cast<size_t>(i)];
    const MOMENTS<double>& use = w.use;
    if (!(w.len > 0) || use.count < kEnough) continue;
    const double count = use.count;
    l.from = {(static_cast<double>(w.ox) + use.sx / count) * 0.5, (static_cast<double>(w.oy) + use.sy / count) * 0.5};
    // The principal axis of the points: half the angle of (cxx - cyy, 2 cxy).
    const DPOINT e = Spread(use);
    const double ea = e.x, eb = e.y, r = std::sqrt(ea * ea + eb * eb);
    if (r > 0) {
      // Along (r + ea, eb), or where that would cancel, along (|eb|, r - ea) with eb's sign.
      // Either way is as likely, and so is the turn round below: no branches to miss.
      const bool plain = ea >= 0;
      DPOINT dir = {Pick(plain, r + ea, std::fabs(eb)), Pick(plain, eb, Pick(eb < 0, ea - r, r - ea))};
      dir = dir * (1.0 / std::sqrt(dir.Dot(dir)));
      // Turned round where the product with u is below nought (for a nought or none, the
      // test below fails either way).
      dir = dir * std::copysign(1.0, dir.Dot(l.u));
      if (dir.Dot(l.u) > 0.87) l.u = dir;
    }
  }
  // Each vertex reads only its own place and the lines, so it moves at once.
  const double limit = 0.5 * tolerance;
  for (int32_t i = 0; i < n; ++i) {
    const TRACESIDE& a = lines[static_cast<size_t>(i > 0 ? i - 1 : n - 1)];
    const TRACESIDE& b = lines[static_cast<size_t>(i)];
    RECORD* r = scratchRecords_[static_cast<size_t>(i)];
    const DPOINT v = r->Pos();
    const double den = a.u.x * b.u.y - a.u.y * b.u.x;
    // At a sharp turn both lines lean on the crossings of the turn itself: the vertex stays.
    if (std::fabs(den) > 0.9) continue;
    DPOINT x;
    if (std::fabs(den) > 0.2) {
      const DPOINT w = b.from - a.from;
      x = a.from + a.u * ((w.x * b.u.y - w.y * b.u.x) / den);
    } else {
      auto project = [&](const TRACESIDE& l) { return l.from + l.u * (v - l.from).Dot(l.u); };
      x = (project(a) + project(b)) * 0.5;
    }
    const DPOINT dv = x - v;
    // No vertex leaves the pixel it stands for. A sixth would, too many for a branch to
    // guess: both ways are worked out.
    const double q = dv.Dot(dv);
    const DPOINT held = v + dv * (limit / std::sqrt(q));
    const bool far = q > limit * limit;
    r->x = static_cast<float>(Pick(far, held.x, x.x));
    r->y = static_cast<float>(Pick(far, held.y, x.y));
  }
  if (work.capacity() > kKeptSides) std::vector<SIDEWORK>().swap(work);
}

namespace {

// Half a step over the spacing of the lattice lines along a side of (qx, qy) steps: lines
// along the primitive step (a, b) lie 1 / |(a, b)| steps apart. The vertices are lattice
// points here, whole steps apart, so the quotients by the common divisor are whole numbers.
double HalfStepOverSpacing(double qx, double qy, double lattice) {
  const uint64_t ax = static_cast<uint64_t>(std::llabs(static_cast<int64_t>(qx)));
  const uint64_t ay = static_cast<uint64_t>(std::llabs(static_cast<int64_t>(qy)));
  const uint64_t g = CommonDivisor(ax, ay);
  const double gx = g ? static_cast<double>(ax) / static_cast<double>(g) : 0.0;
  const double gy = g ? static_cast<double>(ay) / static_cast<double>(g) : 0.0;
  const double step = g ? std::sqrt(gx * gx + gy * gy) : 1.0;
  return 1 * 0.5 * lattice / step;
}

// The value above for the short steps, for the lattice it was worked out for (none yet
// where that is 0).
struct LINESPACING {
  double lattice;
  double half;
};
constexpr int32_t kSpacings = 16;
thread_local LINESPACING g_lineSpacing[kSpacings * kSpacings];

}  // namespace

// The polygon's vertices are pixel centres: where an edge runs between two centres of one
// colour, the boundary lies half the distance to the next parallel line of pixel centres
// further out (or in). Each such edge moves by that much, and each vertex goes to where its
// two moved edges meet; an edge between the two colours already runs across the boundary.
void TRACER::CentreOnBoundary() {
  const int32_t n = pointCount;
  if (n == 2) {
    // A straight line one step wide along an axis: the bar its pixels make, not a lens
    // between their centres, which would lose the end pixels.
    RECORD* p = points.First();
    RECORD* q = p->Next();
    if (p->colour != q->colour || (p->x != q->x && p->y != q->y)) return;
    const DPOINT d = q->Pos() - p->Pos();
    const DPOINT u = d * (1.0 / std::sqrt(d.Dot(d)));
    const DPOINT h = u * (0.5 * tolerance);
    // The start colour lies right of the walk: the bar runs round it that way.
    const DPOINT side = DPOINT{u.y, -u.x} * (0.5 * tolerance * (p->colour == (hole ? 0 : 1) ? 1.0 : -1.0));
    const DPOINT a = p->Pos(), b = q->Pos();
    const DPOINT corners[4] = {a - h - side, b + h - side, b + h + side, a - h + side};
    RECORD* r[4] = {p, q, nullptr, nullptr};
    for (int32_t i = 2; i < 4; ++i) {
      r[i] = NewRecord();
      r[i]->colour = p->colour;
      r[i]->walk = i == 2 ? q->walk : p->walk;
      r[i]->InsertAfter(r[i - 1]);
    }
    for (int32_t i = 0; i < 4; ++i) {
      r[i]->x = static_cast<float>(corners[i].x);
      r[i]->y = static_cast<float>(corners[i].y);
    }
    pointCount = 4;
    return;
  }
  if (n < 3) return;
  const int32_t startColour = hole ? 0 : 1;
  scratchRecords_.clear();
  for (RECORD* r = points.First(); r; r = r->Next()) scratchRecords_.push_back(r);
  std::vector<TRACESIDE>& sides = scratchSides_;
  sides.resize(static_cast<size_t>(n));
  const double lattice = tolerance;  // the walk's step
  // Dividing by a power of two is multiplying by its inverse, exactly.
  int exponent = 0;
  const bool twoPower = std::frexp(lattice, &exponent) == 0.5 && exponent > -1000 && exponent < 1000;
  const double inverse = 1.0 / lattice;
  // Half a step over the spacing of the lattice lines along the short steps there are most of.
  LINESPACING* const spacing = std::isfinite(lattice) && lattice > 0 ? g_lineSpacing : nullptr;
  for (int32_t i = 0; i < n; ++i) {
    const RECORD* p = scratchRecords_[static_cast<size_t>(i)];
    const RECORD* q = scratchRecords_[static_cast<size_t>(i + 1 < n ? i + 1 : 0)];
    const DPOINT d = q->Pos() - p->Pos();
    const double len = std::sqrt(d.x * d.x + d.y * d.y);
    TRACESIDE& s = sides[static_cast<size_t>(i)];
    s.u = len > 0 ? d * (1.0 / len) : DPOINT{0, 0};
    const int32_t same = (p->colour == startColour) + (q->colour == startColour);
    if (same == 1) {
      if (cornerCos <= 1.0 && len >= 3 * tolerance) {
        // A long side from one colour to the other that leans by less than a step is the
        // boundary along an axis: it goes half way between its ends, as the edges that
        // straighten later do.
        const double lim = 1.05 * tolerance;
        if (std::fabs(d.x) < lim && d.x != 0) {
          s.u = {0, d.y > 0 ? 1.0 : -1.0};
          s.shift = {d.x * 0.5, 0};
          s.from = p->Pos() + s.shift;
          continue;
        }
        if (std::fabs(d.y) < lim && d.y != 0) {
          s.u = {d.x > 0 ? 1.0 : -1.0, 0};
          s.shift = {0, d.y * 0.5};
          s.from = p->Pos() + s.shift;
          continue;
        }
      }
      // It runs across the boundary and stays: nought over any spacing of the lines.
      s.shift = DPOINT{-s.u.y, s.u.x} * (0 * 0.5 * lattice);
      s.from = p->Pos() + s.shift;
      continue;
    }
    const double qx = twoPower ? d.x * inverse : d.x / lattice;
    const double qy = twoPower ? d.y * inverse : d.y / lattice;
    double half;
    if (spacing && std::fabs(qx) < kSpacings && std::fabs(qy) < kSpacings) {
      LINESPACING& e = spacing[static_cast<int32_t>(std::fabs(qx)) * kSpacings + static_cast<int32_t>(std::fabs(qy))];
      if (e.lattice != lattice) e = {lattice, HalfStepOverSpacing(std::fabs(qx), std::fabs(qy), lattice)};
      half = e.half;
    } else {
      half = HalfStepOverSpacing(qx, qy, lattice);
    }
    // The start colour is on the right of the walk.
    s.shift = DPOINT{-s.u.y, s.u.x} * (same == 2 ? half : -half);
    s.from = p->Pos() + s.shift;
  }
  // A vertex where the polygon turns back on itself is the tip of a line one step wide (or of
  // a slit as narrow): its two sides run on parallel lines, and the pixel there ends half a
  // step beyond its centre. It becomes the two corners of that end. Each vertex reads only
  // its own place and the sides, so it moves at once.
  for (int32_t i = 0; i < n; ++i) {
    const TRACESIDE& a = sides[static_cast<size_t>(i > 0 ? i - 1 : n - 1)];
    const TRACESIDE& b = sides[static_cast<size_t>(i)];
    RECORD* r = scratchRecords_[static_cast<size_t>(i)];
    const DPOINT p = r->Pos();
    const double den = a.u.x * b.u.y - a.u.y * b.u.x;
    DPOINT v;
    if (a.u.Dot(b.u) < -0.9 && std::fabs(den) < 0.1) {
      const DPOINT first = a.from + a.u * ((p - a.from).Dot(a.u) + 0.5 * lattice);
      const DPOINT second = b.from + b.u * ((p - b.from).Dot(b.u) - 0.5 * lattice);
      r->x = static_cast<float>(first.x);
      r->y = static_cast<float>(first.y);
      RECORD* t = NewRecord();
      t->x = static_cast<float>(second.x);
      t->y = static_cast<float>(second.y);
      t->colour = r->colour;
      t->walk = r->walk;
      t->InsertAfter(r);
      ++pointCount;
      continue;
    }
    if (std::fabs(den) < 1e-9) {
      v = p + (a.shift + b.shift) * 0.5;
    } else {
      const DPOINT w = b.from - a.from;
      v = a.from + a.u * ((w.x * b.u.y - w.y * b.u.x) / den);
    }
    // A sharp spike would send the meeting point far out: no vertex moves more than a pixel.
    const DPOINT dv = v - p;
    // About a quarter would, too many for a branch to guess: both ways are worked out.
    const double m = std::sqrt(dv.x * dv.x + dv.y * dv.y);
    const DPOINT near = p + dv * (1.0 / m);
    const bool far = m > 1.0;
    r->x = static_cast<float>(Pick(far, near.x, v.x));
    r->y = static_cast<float>(Pick(far, near.y, v.y));
  }
}
