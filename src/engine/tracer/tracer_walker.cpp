// The tracer's first stage: finding boundaries, walking them with a triangle of lattice probes
// and reducing each walk to a polygon of probes.
#include "engine/tracer/tracer.h"

#include <algorithm>
#include <atomic>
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
#if defined(__x86_64__)
#include <immintrin.h>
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
  Detach();  // the bits are borrowed
}

void CONTOURFINDER::Start(const IMAGE& source) {
  Attach(source.width, source.height, source.bits, 0);
  if (!bits) Init();
  const size_t need = std::max<size_t>(static_cast<size_t>(rowBytes) * static_cast<size_t>(height), 1);
  std::memset(marks_.Fit(need, "tracer marks"), 0, need);
  scanX_ = scanY_ = 0;
  scanColour_ = 0;
}

bool CONTOURFINDER::FindStart(int32_t* x, int32_t* y) {
  uint8_t* const markBits = marks_.Data();
  if (!bits || !markBits) return false;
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
    constexpr ptrdiff_t kNearBytes = ptrdiff_t{64} << 10;
    const bool fetchAhead = bitsEnd - bits > kNearBytes;
    while (scanY_ < height) {
      const uint8_t* row = bits + static_cast<size_t>(height - 1 - scanY_) * rowBytes;
      const uint8_t* marks = markBits + static_cast<size_t>(height - 1 - scanY_) * rowBytes;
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
      // A small picture stays near, its marks too.
      constexpr int32_t kAhead = 8;
      if (fetchAhead && scanY_ + kAhead < height) {
        const size_t ahead = static_cast<size_t>(height - 1 - scanY_ - kAhead) * rowBytes;
        for (int32_t i = 0; i < bytes; i += 64) {
          __builtin_prefetch(bits + ahead + i);
          __builtin_prefetch(markBits + ahead + i);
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
  const int32_t over = stepOver.load(std::memory_order_relaxed);
  const bool plain = over < 0 || (over == 0 && 2 * covered < count);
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
    int64_t dx = 0, dy = 0;
    for (; c < count; ++c) {
      dx = w[c].x - px;
      dy = w[c].y - py;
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
      // The probe found inside moves the ray of its colour onto it.
      if (w[c].colour == sc) {
        e.inner = c;
        e.ix = dx;
        e.iy = dy;
      } else {
        e.outer = c;
        e.ox = dx;
        e.oy = dy;
      }
      c = NarrowUpTo(w, c + 1, count, px, py, sc, e);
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
    // Each new point is linked after the one before, kept at hand rather than read back from
    // the list; the list is closed after the last.
    LINKITEM<RECORD>* last = points.prev;
    auto add = [&](const OBPOINT& q) {
      RECORD* r = NewRecord();
      r->x = r->foundX = static_cast<float>(q.x);
      r->y = r->foundY = static_cast<float>(q.y);
      r->colour = q.colour;
      r->walk = q.index;
      r->prev = last;
      last->next = r;
      last = r;
      ++added;
    };
    const OBPOINT* pr = probes.data();
    auto after = [n](int32_t j) { return j + 1 < n ? j + 1 : 0; };
    // Start after a run of probes on one place (the last probe wraps round to the first).
    int32_t k = 0;
    while (k < n && SamePlace(pr[k], pr[after(k)])) ++k;
    if (k == n) {
      add(pr[0]);
    } else {
      for (int32_t j = k; j < n; ++j) {
        const OBPOINT& q = pr[after(j)];
        if (!SamePlace(pr[j], q)) add(q);
      }
    }
    last->next = &points;
    points.prev = last;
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

  // The sums over the side's crossings, range[0] to range[1] and range[2] to range[3]: those
  // whose midpoints lie in [lo, hi] along u, or all of them. first and last bound the walk's
  // crossings, which a wide loop may read beyond a range.
  // They go into m field by field (a copy of the whole would wait on these stores).
  template <bool kInside>
  void Sums(const TRACECRACK* first, const TRACECRACK* last, const TRACECRACK* const range[4],
            MOMENTS<double>& m) const;
  template <bool kInside>
  void AddPlain(const TRACECRACK* k, const TRACECRACK* end, MOMENTS<double>& m) const;
#if defined(__x86_64__)
  template <bool kInside>
  [[gnu::target("avx2")]] void SumsAvx2(const TRACECRACK* first, const TRACECRACK* last,
                                        const TRACECRACK* const range[4], MOMENTS<double>& m) const;
#endif
  static bool Exact(const MOMENTS<double>& m) {
    // No partial sum can have reached 2^53 if these did not: they bound every other.
    constexpr double kWhole = 9007199254740992.0;
    return m.sxx < kWhole && m.syy < kWhole;
  }
};

#if defined(__x86_64__)
bool WideVectorsFound() {
  static const bool found = __builtin_cpu_supports("avx2") != 0;
  return found;
}
std::atomic<bool> g_wideVectorsAllowed{true};
bool WideVectors() { return g_wideVectorsAllowed.load(std::memory_order_relaxed) && WideVectorsFound(); }

// Four crossings at a time, a lane each; a range's last few go in a group of four that
// reaches before or after it, its lanes outside the range masked off.
template <bool kInside>
void SHORTSUMS::SumsAvx2(const TRACECRACK* first, const TRACECRACK* last, const TRACECRACK* const range[4],
                         MOMENTS<double>& m) const {
  const __m256d vcx = _mm256_set1_pd(cx), vcy = _mm256_set1_pd(cy), vux = _mm256_set1_pd(hux),
                vuy = _mm256_set1_pd(huy), vlo = _mm256_set1_pd(lo), vhi = _mm256_set1_pd(hi);
  const __m256i o = _mm256_setr_epi32(ox, ox, oy, oy, ox, ox, oy, oy);
  const __m256i lane = _mm256_setr_epi64x(0, 1, 2, 3);
  __m256d sx = _mm256_setzero_pd(), sy = sx, sxx = sx, sxy = sx, syy = sx;
  __m256i count = _mm256_setzero_si256();
  m = {};
  for (int32_t r = 0; r < 4; r += 2) {
    const TRACECRACK* k = range[r];
    const TRACECRACK* const end = range[r + 1];
    while (k != end) {
      const TRACECRACK* p = k;
      __m256i valid = _mm256_set1_epi64x(-1);
      if (end - k >= 4) {
        k += 4;
      } else {
        if (end - first >= 4) {
          p = end - 4;
        } else if (last - k < 4) {
          AddPlain<kInside>(k, end, m);
          break;
        }
        valid = _mm256_and_si256(_mm256_cmpgt_epi64(lane, _mm256_set1_epi64x(k - p - 1)),
                                 _mm256_cmpgt_epi64(_mm256_set1_epi64x(end - p), lane));
        k = end;
      }
      // The ink and paper probes: inkX, inkY, paperX, paperY of the first and third crossing,
      // and of the second and fourth.
      const __m256i a = _mm256_inserti128_si256(
          _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&p[0].inkX))),
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(&p[2].inkX)), 1);
      const __m256i b = _mm256_inserti128_si256(
          _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&p[1].inkX))),
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(&p[3].inkX)), 1);
      // x of the first two, y of the first two, then of the others; then the four x and four y.
      const __m256i pairs = _mm256_sub_epi32(_mm256_add_epi32(_mm256_unpacklo_epi32(a, b), _mm256_unpackhi_epi32(a, b)), o);
      const __m256i xy = _mm256_permute4x64_epi64(pairs, 0xd8);
      const __m256d x = _mm256_cvtepi32_pd(_mm256_castsi256_si128(xy));
      const __m256d y = _mm256_cvtepi32_pd(_mm256_extracti128_si256(xy, 1));
      __m256d in = _mm256_castsi256_pd(valid);
      if constexpr (kInside) {
        const __m256d t = _mm256_add_pd(_mm256_mul_pd(_mm256_add_pd(x, vcx), vux), _mm256_mul_pd(_mm256_add_pd(y, vcy), vuy));
        in = _mm256_and_pd(in, _mm256_and_pd(_mm256_cmp_pd(t, vlo, _CMP_GE_OQ), _mm256_cmp_pd(t, vhi, _CMP_LE_OQ)));
      }
      const __m256d xi = _mm256_and_pd(x, in), yi = _mm256_and_pd(y, in);
      sx = _mm256_add_pd(sx, xi);
      sy = _mm256_add_pd(sy, yi);
      sxx = _mm256_add_pd(sxx, _mm256_mul_pd(xi, x));
      sxy = _mm256_add_pd(sxy, _mm256_mul_pd(xi, y));
      syy = _mm256_add_pd(syy, _mm256_mul_pd(yi, y));
      count = _mm256_sub_epi64(count, _mm256_castpd_si256(in));
    }
  }
  // Whole numbers: the order of the additions does not matter.
  const __m256d h1 = _mm256_hadd_pd(sx, sy), h2 = _mm256_hadd_pd(sxx, sxy);
  const __m128d s1 = _mm_add_pd(_mm256_castpd256_pd128(h1), _mm256_extractf128_pd(h1, 1));
  const __m128d s2 = _mm_add_pd(_mm256_castpd256_pd128(h2), _mm256_extractf128_pd(h2, 1));
  const __m128d s3 = _mm_add_pd(_mm256_castpd256_pd128(syy), _mm256_extractf128_pd(syy, 1));
  const __m128i c = _mm_add_epi64(_mm256_castsi256_si128(count), _mm256_extracti128_si256(count, 1));
  m.sx += _mm_cvtsd_f64(s1);
  m.sy += _mm_cvtsd_f64(_mm_unpackhi_pd(s1, s1));
  m.sxx += _mm_cvtsd_f64(s2);
  m.sxy += _mm_cvtsd_f64(_mm_unpackhi_pd(s2, s2));
  m.syy += _mm_cvtsd_f64(_mm_add_sd(s3, _mm_unpackhi_pd(s3, s3)));
  m.count += static_cast<int32_t>(_mm_cvtsi128_si64(c) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(c, c)));
}
#else
bool WideVectors() { return false; }
#endif

template <bool kInside>
void SHORTSUMS::AddPlain(const TRACECRACK* k, const TRACECRACK* end, MOMENTS<double>& m) const {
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
    const __m128i xy = _mm_sub_epi32(_mm_add_epi32(_mm_unpacklo_epi32(a, b), _mm_unpackhi_epi32(a, b)), o);
    const __m128d x = _mm_cvtepi32_pd(xy), y = _mm_cvtepi32_pd(_mm_shuffle_epi32(xy, 0xee));
    __m128d in = _mm_castsi128_pd(_mm_set1_epi32(-1));
    if constexpr (kInside) {
      const __m128d t = _mm_add_pd(_mm_mul_pd(_mm_add_pd(x, vcx), vux), _mm_mul_pd(_mm_add_pd(y, vcy), vuy));
      in = _mm_and_pd(_mm_cmpge_pd(t, vlo), _mm_cmple_pd(t, vhi));
    }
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
  m.sx += part[0] + part[1];
  m.sy += part[2] + part[3];
  m.sxx += part[4] + part[5];
  m.sxy += part[6] + part[7];
  m.syy += part[8] + part[9];
  m.count += static_cast<int32_t>(counts[0] + counts[1]);
#endif
  for (; k != end; ++k) {
    const double x = k->inkX + k->paperX - ox, y = k->inkY + k->paperY - oy;
    if (kInside) {
      const double t = (x + cx) * hux + (y + cy) * huy;
      if (!(t >= lo && t <= hi)) continue;
    }
    m.Add(x, y);
  }
}

template <bool kInside>
void SHORTSUMS::Sums(const TRACECRACK* first, const TRACECRACK* last, const TRACECRACK* const range[4],
                     MOMENTS<double>& m) const {
#if defined(__x86_64__)
  if (WideVectors()) return SumsAvx2<kInside>(first, last, range, m);
#else
  (void)first;
  (void)last;
#endif
  m = {};
  AddPlain<kInside>(range[0], range[1], m);
  AddPlain<kInside>(range[2], range[3], m);
}

// Two doubles worked on alike, a lane each: each lane rounds as the same scalar operations
// would, and square roots and divisions go two at a time.
#if defined(__SSE2__)
struct LANES {
  static constexpr int32_t kWidth = 2;
  __m128d v;
  static LANES Of(double a, double b) { return {_mm_set_pd(b, a)}; }
  static LANES Both(double a) { return {_mm_set1_pd(a)}; }
  // Two loads, so that each takes its value straight from a store that just wrote it.
  static LANES Load(const double* p) { return {_mm_loadh_pd(_mm_load_sd(p), p + 1)}; }
  void Store(double* p) const { _mm_storeu_pd(p, v); }
  double First() const { return _mm_cvtsd_f64(v); }
  double Second() const { return _mm_cvtsd_f64(_mm_unpackhi_pd(v, v)); }
  friend LANES operator+(LANES a, LANES b) { return {_mm_add_pd(a.v, b.v)}; }
  friend LANES operator-(LANES a, LANES b) { return {_mm_sub_pd(a.v, b.v)}; }
  friend LANES operator*(LANES a, LANES b) { return {_mm_mul_pd(a.v, b.v)}; }
  friend LANES operator/(LANES a, LANES b) { return {_mm_div_pd(a.v, b.v)}; }
  friend LANES Sqrt(LANES a) { return {_mm_sqrt_pd(a.v)}; }
  friend LANES Abs(LANES a) { return {_mm_andnot_pd(_mm_set1_pd(-0.0), a.v)}; }
  // 1 with a's sign.
  friend LANES UnitWithSign(LANES a) { return {_mm_or_pd(_mm_and_pd(a.v, _mm_set1_pd(-0.0)), _mm_set1_pd(1.0))}; }
};
struct LANEMASK {
  __m128d v;
  friend LANEMASK operator&(LANEMASK a, LANEMASK b) { return {_mm_and_pd(a.v, b.v)}; }
  bool First() const { return (_mm_movemask_pd(v) & 1) != 0; }
  bool Second() const { return (_mm_movemask_pd(v) & 2) != 0; }
};
inline LANEMASK operator>(LANES a, LANES b) { return {_mm_cmpgt_pd(a.v, b.v)}; }
inline LANEMASK operator<(LANES a, LANES b) { return {_mm_cmplt_pd(a.v, b.v)}; }
inline LANEMASK operator>=(LANES a, LANES b) { return {_mm_cmpge_pd(a.v, b.v)}; }
// Where a > b fails (also for no number).
inline LANEMASK NotAbove(LANES a, LANES b) { return {_mm_cmpngt_pd(a.v, b.v)}; }
// a where m is set, else b.
inline LANES Select(LANEMASK m, LANES a, LANES b) { return {_mm_or_pd(_mm_and_pd(m.v, a.v), _mm_andnot_pd(m.v, b.v))}; }
#else
struct LANES {
  static constexpr int32_t kWidth = 2;
  double a, b;
  static LANES Of(double a, double b) { return {a, b}; }
  static LANES Both(double a) { return {a, a}; }
  static LANES Load(const double* p) { return {p[0], p[1]}; }
  void Store(double* p) const {
    p[0] = a;
    p[1] = b;
  }
  double First() const { return a; }
  double Second() const { return b; }
  friend LANES operator+(LANES x, LANES y) { return {x.a + y.a, x.b + y.b}; }
  friend LANES operator-(LANES x, LANES y) { return {x.a - y.a, x.b - y.b}; }
  friend LANES operator*(LANES x, LANES y) { return {x.a * y.a, x.b * y.b}; }
  friend LANES operator/(LANES x, LANES y) { return {x.a / y.a, x.b / y.b}; }
  friend LANES Sqrt(LANES x) { return {std::sqrt(x.a), std::sqrt(x.b)}; }
  friend LANES Abs(LANES x) { return {std::fabs(x.a), std::fabs(x.b)}; }
  friend LANES UnitWithSign(LANES x) { return {std::copysign(1.0, x.a), std::copysign(1.0, x.b)}; }
};
struct LANEMASK {
  bool a, b;
  friend LANEMASK operator&(LANEMASK x, LANEMASK y) { return {x.a && y.a, x.b && y.b}; }
  bool First() const { return a; }
  bool Second() const { return b; }
};
inline LANEMASK operator>(LANES x, LANES y) { return {x.a > y.a, x.b > y.b}; }
inline LANEMASK operator<(LANES x, LANES y) { return {x.a < y.a, x.b < y.b}; }
inline LANEMASK operator>=(LANES x, LANES y) { return {x.a >= y.a, x.b >= y.b}; }
inline LANEMASK NotAbove(LANES x, LANES y) { return {!(x.a > y.a), !(x.b > y.b)}; }
inline LANES Select(LANEMASK m, LANES x, LANES y) { return {m.a ? x.a : y.a, m.b ? x.b : y.b}; }
#endif

// One double with the interface of LANES, for work too short to pair.
struct ONE {
  static constexpr int32_t kWidth = 1;
  double a;
  static ONE Both(double a) { return {a}; }
  static ONE Load(const double* p) { return {*p}; }
  double First() const { return a; }
  double Second() const { return a; }
  friend ONE operator+(ONE x, ONE y) { return {x.a + y.a}; }
  friend ONE operator-(ONE x, ONE y) { return {x.a - y.a}; }
  friend ONE operator*(ONE x, ONE y) { return {x.a * y.a}; }
  friend ONE operator/(ONE x, ONE y) { return {x.a / y.a}; }
  friend ONE Sqrt(ONE x) { return {std::sqrt(x.a)}; }
  friend ONE Abs(ONE x) { return {std::fabs(x.a)}; }
};
struct ONEMASK {
  bool a;
  bool First() const { return a; }
  bool Second() const { return false; }
};
inline ONEMASK operator>(ONE x, ONE y) { return {x.a > y.a}; }
inline ONEMASK NotAbove(ONE x, ONE y) { return {!(x.a > y.a)}; }

// a where c holds, else b, bit for bit and without a branch.
double Pick(bool c, double a, double b) {
  const uint64_t m = uint64_t{0} - static_cast<uint64_t>(c);
  return std::bit_cast<double>((std::bit_cast<uint64_t>(a) & m) | (std::bit_cast<uint64_t>(b) & ~m));
}
inline ONE Select(ONEMASK m, ONE x, ONE y) { return {Pick(m.a, x.a, y.a)}; }

// A side of the polygon on its way to its fitted line.
struct SIDEWORK {
  // Its crossings: from wrapped to the walk's end (when it wraps round) and from `from` to stop.
  const TRACECRACK* wrapped;
  const TRACECRACK* from;
  const TRACECRACK* stop;
  int64_t ox, oy;  // the origin of the doubled midpoints
  // The sums the fit uses, in doubles as it takes them.
  MOMENTS<double> use;
};

// The thread's room for centring polygons and fitting their sides, kept for its next contour
// (up to a limit). The vertices' places, and each side's length and line (a point of it, its
// direction and its move), go in rows of doubles a lane pair can load: vertex i at i (and the
// first two again after the last), side i at i + 1 (and the last again at 0), so that vertex i
// lies between sides i and i + 1.
struct SIDEROOM {
  std::vector<SIDEWORK> work;
  std::vector<int32_t> fitted;
  std::vector<RECORD*> records;
  std::vector<double> rows;
  double *x = nullptr, *y = nullptr, *len = nullptr, *fromX = nullptr, *fromY = nullptr, *ux = nullptr, *uy = nullptr;
  double *shiftX = nullptr, *shiftY = nullptr;
  int32_t sides = 0;
  // Grows to n sides (never shrinks, so that most contours find the room ready).
  void Fit(int32_t n) {
    if (n > sides) Grow(n);
  }
  [[gnu::noinline]] void Grow(int32_t n) {
    sides = n;
    work.resize(static_cast<size_t>(n));
    fitted.resize(static_cast<size_t>(n));
    records.resize(static_cast<size_t>(n));
    // Room for a lane past the last of each row.
    const size_t stride = static_cast<size_t>(n) + 3;
    rows.resize(9 * stride);
    double* r = rows.data();
    x = r;
    y = r + stride;
    len = r + 2 * stride;
    fromX = r + 3 * stride;
    fromY = r + 4 * stride;
    ux = r + 5 * stride;
    uy = r + 6 * stride;
    shiftX = r + 7 * stride;
    shiftY = r + 8 * stride;
  }
  // Takes the first n points of the list: their records and places (vertex i at i, the first
  // two again after the last). False when the list has fewer.
  bool Take(RECORD* first, int32_t n) {
    int32_t i = 0;
    for (RECORD* r = first; r && i < n; r = r->Next(), ++i) {
      records[static_cast<size_t>(i)] = r;
      x[i] = r->x;
      y[i] = r->y;
    }
    if (i < n) return false;
    Close(n);
    return true;
  }
  void Close(int32_t n) {
    x[n] = x[0];
    y[n] = y[0];
    x[n + 1] = x[1];
    y[n + 1] = y[1];
  }
  // Each side's length, start and direction (side i from vertex i to i + 1, at i + 1), two
  // at a time (the last of an odd count twice).
  void Sides(int32_t n) {
    for (int32_t i = 0; i < n; i += 2) {
      const LANES ax = LANES::Load(x + i), ay = LANES::Load(y + i);
      const LANES dx = LANES::Load(x + i + 1) - ax, dy = LANES::Load(y + i + 1) - ay;
      const LANES length = Sqrt(dx * dx + dy * dy);
      const LANES inverse = LANES::Both(1.0) / length;
      const LANEMASK some = length > LANES::Both(0.0);
      length.Store(len + i + 1);
      ax.Store(fromX + i + 1);
      ay.Store(fromY + i + 1);
      Select(some, dx * inverse, LANES::Both(0.0)).Store(ux + i + 1);
      Select(some, dy * inverse, LANES::Both(0.0)).Store(uy + i + 1);
    }
  }
};
thread_local SIDEROOM g_sideRoom;
constexpr size_t kKeptSides = size_t{1} << 15;
// Polygons with fewer vertices move them one at a time.
constexpr int32_t kPairedVertices = 8;

// Fits the lines of sides i and j (side k at k + 1 in the rows), a lane each: through the mean
// of their points, along their principal axis unless that leans far from the side.
void FitLines(SIDEROOM& room, int32_t i, int32_t j) {
  const MOMENTS<double>&m0 = room.work[static_cast<size_t>(i)].use, &m1 = room.work[static_cast<size_t>(j)].use;
  const SIDEWORK &w0 = room.work[static_cast<size_t>(i)], &w1 = room.work[static_cast<size_t>(j)];
  const LANES n = LANES::Of(m0.count, m1.count), sx = LANES::Of(m0.sx, m1.sx), sy = LANES::Of(m0.sy, m1.sy);
  const LANES half = LANES::Both(0.5), zero = LANES::Both(0.0);
  const LANES fx = (LANES::Of(static_cast<double>(w0.ox), static_cast<double>(w1.ox)) + sx / n) * half;
  const LANES fy = (LANES::Of(static_cast<double>(w0.oy), static_cast<double>(w1.oy)) + sy / n) * half;
  // The principal axis of the points: half the angle of (cxx - cyy, 2 cxy).
  const LANES cxx = n * LANES::Of(m0.sxx, m1.sxx) - sx * sx;
  const LANES cyy = n * LANES::Of(m0.syy, m1.syy) - sy * sy;
  const LANES cxy = n * LANES::Of(m0.sxy, m1.sxy) - sx * sy;
  const LANES ea = cxx - cyy, eb = LANES::Both(2.0) * cxy;
  const LANES r = Sqrt(ea * ea + eb * eb);
  // Along (r + ea, eb), or where that would cancel, along (|eb|, r - ea) with eb's sign.
  const LANEMASK plain = ea >= zero;
  LANES dx = Select(plain, r + ea, Abs(eb));
  LANES dy = Select(plain, eb, Select(eb < zero, ea - r, r - ea));
  const LANES scale = LANES::Both(1.0) / Sqrt(dx * dx + dy * dy);
  dx = dx * scale;
  dy = dy * scale;
  // Turned round where the product with u is below nought; taken where it leans little (for
  // a nought or none, the test fails either way).
  const size_t a = static_cast<size_t>(i) + 1, b = static_cast<size_t>(j) + 1;
  const LANES ux = LANES::Of(room.ux[a], room.ux[b]), uy = LANES::Of(room.uy[a], room.uy[b]);
  const LANES dot = dx * ux + dy * uy;
  const LANEMASK take = (r > zero) & (Abs(dot) > LANES::Both(0.87));
  const LANES turn = UnitWithSign(dot);
  dx = Select(take, dx * turn, ux);
  dy = Select(take, dy * turn, uy);
  // The second side first: it may be the first again.
  room.fromX[b] = fx.Second();
  room.fromY[b] = fy.Second();
  room.ux[b] = dx.Second();
  room.uy[b] = dy.Second();
  room.fromX[a] = fx.First();
  room.fromY[a] = fy.First();
  room.ux[a] = dx.First();
  room.uy[a] = dy.First();
}

// The sums over the crossings well inside the side if there are enough, else over all of them.
template <class T>
MOMENTS<double> Usable(const MOMENTS<T>& all, const MOMENTS<T>& outside) {
  constexpr int32_t kEnough = 4;
  const MOMENTS<T> inside = all.Minus(outside);
  const MOMENTS<T>& use = inside.count >= kEnough ? inside : all;
  return {static_cast<double>(use.sx),  static_cast<double>(use.sy),  static_cast<double>(use.sxx),
          static_cast<double>(use.sxy), static_cast<double>(use.syy), use.count};
}

// Moves each vertex to where the lines of its sides meet, L::kWidth at a time (the last of an
// odd count twice): vertex i lies between sides i and i + 1 in the rows. Each vertex reads
// only its own place and the lines, so it moves at once.
template <class L>
void MoveVertices(const SIDEROOM& room, RECORD* const* rec, int32_t n, double tolerance) {
  const L limit = L::Both(0.5 * tolerance), half = L::Both(0.5);
  for (int32_t i = 0; i < n; i += L::kWidth) {
    const L afx = L::Load(room.fromX + i), afy = L::Load(room.fromY + i);
    const L aux = L::Load(room.ux + i), auy = L::Load(room.uy + i);
    const L bfx = L::Load(room.fromX + i + 1), bfy = L::Load(room.fromY + i + 1);
    const L bux = L::Load(room.ux + i + 1), buy = L::Load(room.uy + i + 1);
    const L vx = L::Load(room.x + i), vy = L::Load(room.y + i);
    const L den = aux * buy - auy * bux;
    // At a sharp turn both lines lean on the crossings of the turn itself: the vertex stays.
    const auto moves = NotAbove(Abs(den), L::Both(0.9));
    if (!moves.First() && (L::kWidth == 1 || !moves.Second())) continue;
    // Where the lines meet, or where they are near parallel, half way between the vertex's
    // feet on them. Both are worked out: either is as likely.
    const L wx = bfx - afx, wy = bfy - afy;
    const L t = (wx * buy - wy * bux) / den;
    const L mx = afx + aux * t, my = afy + auy * t;
    const L ta = (vx - afx) * aux + (vy - afy) * auy, tb = (vx - bfx) * bux + (vy - bfy) * buy;
    const L px = ((afx + aux * ta) + (bfx + bux * tb)) * half, py = ((afy + auy * ta) + (bfy + buy * tb)) * half;
    const auto meet = Abs(den) > L::Both(0.2);
    const L x = Select(meet, mx, px), y = Select(meet, my, py);
    const L dvx = x - vx, dvy = y - vy;
    // No vertex leaves the pixel it stands for.
    const L q = dvx * dvx + dvy * dvy;
    const L hold = limit / Sqrt(q);
    const auto far = q > limit * limit;
    const L nx = Select(far, vx + dvx * hold, x), ny = Select(far, vy + dvy * hold, y);
    if (moves.First()) {
      rec[i]->x = static_cast<float>(nx.First());
      rec[i]->y = static_cast<float>(ny.First());
    }
    if (L::kWidth == 2 && i + 1 < n && moves.Second()) {
      rec[i + 1]->x = static_cast<float>(nx.Second());
      rec[i + 1]->y = static_cast<float>(ny.Second());
    }
  }
}

}  // namespace

bool TracerWideVectors() { return WideVectors(); }

void AllowTracerWideVectors(bool allowed) {
#if defined(__x86_64__)
  g_wideVectorsAllowed.store(allowed, std::memory_order_relaxed);
#else
  (void)allowed;
#endif
}

void TRACER::FitSidesToBoundary() {
  const int32_t n = pointCount;
  const TRACECRACKS& cracks = walker.cracks;
  if (n < 3 || cracks.empty()) {
    for (RECORD* r = points.First(); r; r = r->Next()) {
      r->foundX = r->x;
      r->foundY = r->y;
    }
    return;
  }
  SIDEROOM& room = g_sideRoom;
  room.Fit(n);
  RECORD** const rec = room.records.data();
  bool walked = true;
  int32_t count = 0;
  for (RECORD* r = points.First(); r; r = r->Next(), ++count) {
    r->foundX = r->x;
    r->foundY = r->y;
    walked &= r->walk >= 0;
    if (count < n) {
      rec[count] = r;
      room.x[count] = r->x;
      room.y[count] = r->y;
    }
  }
  if (count < n || !walked) return;
  room.Close(n);
  // The sides first, then their sums, then their fits: the square roots and divisions of
  // one side need not wait for those of the one before.
  room.Sides(n);
  // The vertices come in walk order (the last side wraps round to the first vertex), so one
  // pass over the crossings serves every side.
  const TRACECRACK* c = cracks.From(rec[0]->walk);
  const TRACECRACK* const begin = cracks.data();
  const TRACECRACK* const end = begin + cracks.size();
  for (int32_t i = 0; i < n; ++i) {
    const int32_t from = rec[i]->walk, to = rec[i + 1 < n ? i + 1 : 0]->walk;
    SIDEWORK& w = room.work[static_cast<size_t>(i)];
    w.ox = static_cast<int64_t>(2 * room.x[i]);
    w.oy = static_cast<int64_t>(2 * room.y[i]);
    // The crossings up to the side's end, wrapping round the end of the walk.
    w.from = c;
    w.wrapped = nullptr;
    if (to < from) {
      w.wrapped = c;
      w.from = begin;
    }
    c = w.stop = cracks.From(to);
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
  int32_t* const fitted = room.fitted.data();
  int32_t fits = 0;
  for (int32_t i = 0; i < n; ++i) {
    SIDEWORK& w = room.work[static_cast<size_t>(i)];
    const DPOINT from = {room.fromX[i + 1], room.fromY[i + 1]}, u = {room.ux[i + 1], room.uy[i + 1]};
    const double len = room.len[i + 1];
    // Sums over the crossings well inside the side, and over all of them. The crossings of
    // the turn at either end belong to both sides; a short side has too few without them.
    const double lo = margin, hi = len - margin;
    // Too few crossings for a fit, whichever are used.
    const auto bytes = [](const TRACECRACK* a, const TRACECRACK* b) {
      return reinterpret_cast<uintptr_t>(b) - reinterpret_cast<uintptr_t>(a);
    };
    const uintptr_t crossingBytes = (w.wrapped ? bytes(w.wrapped, end) : 0) + bytes(w.from, w.stop);
    if (crossingBytes < kEnough * sizeof(TRACECRACK)) continue;
    fitted[fits] = i;
    auto sums = [&](auto& all, auto& outside) {
      if (w.wrapped) AddCracks(w.wrapped, end, from, u, lo, hi, reach, w.ox, w.oy, all, outside);
      AddCracks(w.from, w.stop, from, u, lo, hi, reach, w.ox, w.oy, all, outside);
    };
    if (exact) {
      if (small && std::abs(w.ox) < kNear && std::abs(w.oy) < kNear) {
        const int32_t ox = static_cast<int32_t>(w.ox), oy = static_cast<int32_t>(w.oy);
        const SHORTSUMS s{ox, oy, ox - 2 * from.x, oy - 2 * from.y, 0.5 * u.x, 0.5 * u.y, lo, hi};
        const TRACECRACK* const range[4] = {w.wrapped ? w.wrapped : end, end, w.from, w.stop};
        // With just enough crossings, those inside are enough only if they are all of them.
        if (crossingBytes == kEnough * sizeof(TRACECRACK)) {
          s.Sums<false>(begin, end, range, w.use);
        } else {
          s.Sums<true>(begin, end, range, w.use);
          if (w.use.count < kEnough) s.Sums<false>(begin, end, range, w.use);
        }
        if (SHORTSUMS::Exact(w.use)) {
          fits += len > 0 && w.use.count >= kEnough;
          continue;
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
    fits += len > 0 && w.use.count >= kEnough;
  }
  // The sides with enough crossings, two at a time.
  for (int32_t f = 0; f < fits; f += 2) FitLines(room, fitted[f], fitted[f + 1 < fits ? f + 1 : f]);
  // The last side before the first vertex too.
  room.fromX[0] = room.fromX[n];
  room.fromY[0] = room.fromY[n];
  room.ux[0] = room.ux[n];
  room.uy[0] = room.uy[n];
  if (n < kPairedVertices)
    MoveVertices<ONE>(room, rec, n, tolerance);
  else
    MoveVertices<LANES>(room, rec, n, tolerance);
  if (room.sides > static_cast<int32_t>(kKeptSides)) room = SIDEROOM();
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
  SIDEROOM& room = g_sideRoom;
  room.Fit(n);
  if (!room.Take(points.First(), n)) return;
  RECORD* const* const rec = room.records.data();
  const double lattice = tolerance;  // the walk's step
  // Dividing by a power of two is multiplying by its inverse, exactly (for powers whose
  // inverse is no subnormal).
  const uint64_t bits = std::bit_cast<uint64_t>(lattice), biased = bits >> 52;
  const bool twoPower = (bits & ((uint64_t{1} << 52) - 1)) == 0 && biased > 22 && biased < 2022;
  const double inverse = 1.0 / lattice;
  // Half a step over the spacing of the lattice lines along the short steps there are most of.
  LINESPACING* const spacing = std::isfinite(lattice) && lattice > 0 ? g_lineSpacing : nullptr;
  room.Sides(n);
  double *const ux = room.ux, *const uy = room.uy, *const fromX = room.fromX, *const fromY = room.fromY;
  double *const shiftX = room.shiftX, *const shiftY = room.shiftY;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t k = i + 1;  // the side's place in the rows
    const DPOINT p = {room.x[i], room.y[i]};
    const DPOINT d = DPOINT{room.x[i + 1], room.y[i + 1]} - p;
    const int32_t same = (rec[i]->colour == startColour) + (rec[i + 1 < n ? i + 1 : 0]->colour == startColour);
    DPOINT shift;
    if (same == 1) {
      if (cornerCos <= 1.0 && room.len[k] >= 3 * tolerance) {
        // A long side from one colour to the other that leans by less than a step is the
        // boundary along an axis: it goes half way between its ends, as the edges that
        // straighten later do.
        const double lim = 1.05 * tolerance;
        if (std::fabs(d.x) < lim && d.x != 0) {
          ux[k] = 0;
          uy[k] = d.y > 0 ? 1.0 : -1.0;
          shiftX[k] = d.x * 0.5;
          shiftY[k] = 0;
          fromX[k] = p.x + shiftX[k];
          fromY[k] = p.y + shiftY[k];
          continue;
        }
        if (std::fabs(d.y) < lim && d.y != 0) {
          ux[k] = d.x > 0 ? 1.0 : -1.0;
          uy[k] = 0;
          shiftX[k] = 0;
          shiftY[k] = d.y * 0.5;
          fromX[k] = p.x + shiftX[k];
          fromY[k] = p.y + shiftY[k];
          continue;
        }
      }
      // It runs across the boundary and stays: nought over any spacing of the lines.
      shift = DPOINT{-uy[k], ux[k]} * (0 * 0.5 * lattice);
    } else {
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
      shift = DPOINT{-uy[k], ux[k]} * (same == 2 ? half : -half);
    }
    shiftX[k] = shift.x;
    shiftY[k] = shift.y;
    fromX[k] = p.x + shift.x;
    fromY[k] = p.y + shift.y;
  }
  // The last side before the first vertex too.
  ux[0] = ux[n];
  uy[0] = uy[n];
  fromX[0] = fromX[n];
  fromY[0] = fromY[n];
  shiftX[0] = shiftX[n];
  shiftY[0] = shiftY[n];
  // A vertex where the polygon turns back on itself is the tip of a line one step wide (or of
  // a slit as narrow): its two sides run on parallel lines, and the pixel there ends half a
  // step beyond its centre. It becomes the two corners of that end.
  auto tip = [&](int32_t i) {
    RECORD* r = rec[i];
    const DPOINT p = {room.x[i], room.y[i]};
    const DPOINT af = {fromX[i], fromY[i]}, au = {ux[i], uy[i]}, bf = {fromX[i + 1], fromY[i + 1]}, bu = {ux[i + 1], uy[i + 1]};
    const DPOINT first = af + au * ((p - af).Dot(au) + 0.5 * lattice);
    const DPOINT second = bf + bu * ((p - bf).Dot(bu) - 0.5 * lattice);
    r->x = static_cast<float>(first.x);
    r->y = static_cast<float>(first.y);
    RECORD* t = NewRecord();
    t->x = static_cast<float>(second.x);
    t->y = static_cast<float>(second.y);
    t->colour = r->colour;
    t->walk = r->walk;
    t->InsertAfter(r);
    ++pointCount;
  };
  // Each vertex reads only its own place and the sides, so it moves at once: two at a time
  // (the last of an odd count twice), between sides i and i + 1 in the rows.
  const LANES one = LANES::Both(1.0), half = LANES::Both(0.5);
  for (int32_t i = 0; i < n; i += 2) {
    const LANES afx = LANES::Load(fromX + i), afy = LANES::Load(fromY + i);
    const LANES aux = LANES::Load(ux + i), auy = LANES::Load(uy + i);
    const LANES bfx = LANES::Load(fromX + i + 1), bfy = LANES::Load(fromY + i + 1);
    const LANES bux = LANES::Load(ux + i + 1), buy = LANES::Load(uy + i + 1);
    const LANES px = LANES::Load(room.x + i), py = LANES::Load(room.y + i);
    const LANES den = aux * buy - auy * bux;
    const LANEMASK tips = (aux * bux + auy * buy < LANES::Both(-0.9)) & (Abs(den) < LANES::Both(0.1));
    // Where the sides are parallel, half way between their moves; else where they meet.
    const LANEMASK parallel = Abs(den) < LANES::Both(1e-9);
    const LANES wx = bfx - afx, wy = bfy - afy;
    const LANES t = (wx * buy - wy * bux) / den;
    const LANES vx = Select(parallel, px + (LANES::Load(shiftX + i) + LANES::Load(shiftX + i + 1)) * half, afx + aux * t);
    const LANES vy = Select(parallel, py + (LANES::Load(shiftY + i) + LANES::Load(shiftY + i + 1)) * half, afy + auy * t);
    // A sharp spike would send the meeting point far out: no vertex moves more than a pixel.
    // About a quarter would, too many for a branch to guess: both ways are worked out.
    const LANES dvx = vx - px, dvy = vy - py;
    const LANES m = Sqrt(dvx * dvx + dvy * dvy);
    const LANES inverseM = one / m;
    const LANEMASK far = m > one;
    const LANES nx = Select(far, px + dvx * inverseM, vx), ny = Select(far, py + dvy * inverseM, vy);
    if (tips.First()) {
      tip(i);
    } else {
      rec[i]->x = static_cast<float>(nx.First());
      rec[i]->y = static_cast<float>(ny.First());
    }
    if (i + 1 < n) {
      if (tips.Second()) {
        tip(i + 1);
      } else {
        rec[i + 1]->x = static_cast<float>(nx.Second());
        rec[i + 1]->y = static_cast<float>(ny.Second());
      }
    }
  }
}
