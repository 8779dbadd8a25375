#include "truetype/raster/scan_convert.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstring>
#include <utility>
#include <vector>

namespace {

constexpr int32_t kMaxBands = 8;
// Halvings of one arc; beyond it the piece is taken as straight. At 6 bits it still splits
// arcs of 30,000 pixels down to half a pixel.
constexpr int32_t kArcDepth = 16;
// Coordinates are clamped so that shifted values and their differences fit in 32 bits.
constexpr int32_t kCoordLimit = 1 << 23;
constexpr int32_t kMaxPixels = 1 << 16;

// Profile header in the pool, followed by one x per scanline from the start up.
enum : int32_t {
  kFlow,
  kHeight,
  kStart,
  kFirstX,
  kLink,
  kFirstLine,  // first scanline recorded while building
  kClipped,    // bit 0: continues below the band, bit 1: above
  kNext,       // next profile of the same contour
  kHeaderSize
};

struct Context {
  bool ready = false;
  int32_t* pool = nullptr;
  int32_t poolSize = 0;
  uint8_t* grey = nullptr;
  int32_t greyWidth = 0;
  uint16_t counts[256] = {};
  int32_t bits = 6;
  bool horizontal = false;
  int32_t dropMode = 2;
  int32_t error = kScanErrNone;
  SCANBITMAP bitmap{};
  uint8_t palette[5] = {0, 64, 128, 192, 255};
  int32_t sweepWidth = 0;  // pixels (subpixels in grey) a span may reach
  std::vector<int32_t> profiles;
  struct Active {
    int32_t p, last;   // profile, its last scanline
    const int32_t* x;  // its x on this scanline
  };
  std::vector<Active> left, right;
  struct Drop {
    int32_t l, r, x1, x2;
  };
  std::vector<Drop> drops;
};

Context& Ctx() {
  static Context c;
  return c;
}

// n / d for n >= 0, d > 0; 32-bit division where both fit, as they do in nearly every line.
inline int64_t Divide(int64_t n, int64_t d) {
  if ((static_cast<uint64_t>(n) | static_cast<uint64_t>(d)) <= UINT32_MAX)
    return static_cast<uint32_t>(n) / static_cast<uint32_t>(d);
  return n / d;
}

struct Pt {
  int32_t x, y;
};

// Quotients by a rise below a pixel, the one division of an arc's crossing, by multiplying:
// with m = ceil(2^36 / d), (n m) >> 36 = n / d for every n with n (m d - 2^36) < 2^36, so for
// every n below 2^26 as m d - 2^36 < d < 2^10.
template <int32_t kBits>
struct Reciprocals {
  uint64_t m[1 << kBits] = {};
  constexpr Reciprocals() {
    for (uint64_t d = 1; d < (uint64_t{1} << kBits); ++d) m[d] = ((uint64_t{1} << 36) + d - 1) / d;
  }
  uint32_t Divide(uint32_t n, int32_t d) const { return static_cast<uint32_t>((n * m[d]) >> 36); }
};
template <int32_t kBits>
constexpr Reciprocals<kBits> kReciprocals{};

// The geometry of one pass: which target the spans land in.
enum class Target { kRows, kColumns, kGrey };

// kBits: the precision, 6 or 10 bits of a pixel, fixed so that its steps cost nothing.
template <int32_t kBits>
class Pass {
public:
  Pass(Context& c, const SCANOUTLINE& o, Target t)
      : c_(c), o_(o), t_(t), xs_(t == Target::kColumns ? o.y : o.x), ys_(t == Target::kColumns ? o.x : o.y),
        scale_(1 << (kBits - 6 + (t == Target::kGrey ? 1 : 0))) {}
  bool Run(int32_t lastLine);

private:
  static constexpr int32_t kPrec = 1 << kBits, kHalf = kPrec / 2;
  // Arcs are cut till a piece spans less than this.
  static constexpr int32_t kMinCut = kBits >= 10 ? 4 : 32;
  static int32_t Floor(int32_t v) { return v & -kPrec; }
  static int32_t Ceil(int32_t v) { return (v + kPrec - 1) & -kPrec; }
  static int32_t Pix(int32_t v) { return v >> kBits; }
  int32_t* H(int32_t p) const { return c_.pool + p; }

  bool Build();
  bool Contour(int32_t first, int32_t last);
  Pt Load(int32_t i) const;
  void Curve(Pt s, Pt ctl, Pt e);
  void Arc(Pt s, Pt ctl, Pt e);
  template <int32_t kDir>
  [[gnu::noinline]] void MonotoneArc(Pt a0, Pt a1, Pt a2, int32_t depth);
  void Line(Pt a, Pt b) {
    if (a.y != b.y && !c_.error) Crossings(a, b);  // flat lines make nothing
  }
  [[gnu::noinline]] void Crossings(Pt a, Pt b);
  bool Step(Pt a, Pt b);
  [[gnu::noinline]] bool NewProfile(int32_t flow);  // rare: kept out of Line's way
  void EndProfile();
  void Sweep();
  // The target fixed, so that the loop over the scanlines carries no test of it.
  template <Target kT>
  void SweepInto();
  template <Target kT>
  void Span(int32_t y, int32_t x1, int32_t x2, uint8_t* line);
  [[gnu::noinline]] void DropOut(int32_t y, const Context::Drop& d);  // rare: out of the sweep's way
  bool Get(int32_t y, int32_t px) const;
  void Set(int32_t y, int32_t px);
  void FlushGrey(int32_t row);

  Context& c_;
  const SCANOUTLINE& o_;
  Target t_;
  const int32_t* xs_;  // the outline's coordinates across and along the scanlines
  const int32_t* ys_;
  int32_t scale_;
  int32_t width_ = 0;  // the sweep's, kept here as bitmap writes make the context's reread
  bool clamp_ = true;  // some coordinate lies beyond the limit
  int32_t bandMin_ = 0, bandMax_ = 0;
  int32_t top_ = 0;             // pool cursor
  int32_t cur_ = -1;            // profile being built
  int32_t lastLine_ = 0;        // last scanline it recorded
  int32_t contourFirst_ = -1;   // first profile kept of the contour
  int32_t contourPrev_ = -1;
  int32_t firstCreated_ = -1;   // first profile started in the contour
  Pt pen_{};
  int32_t greyLo_ = 0, greyHi_ = -1;
};

template <int32_t kBits>
Pt Pass<kBits>::Load(int32_t i) const {
  int32_t x = xs_[i], y = ys_[i];
  if (clamp_) x = std::clamp(x, -kCoordLimit, kCoordLimit), y = std::clamp(y, -kCoordLimit, kCoordLimit);
  // Scanline k sits at pixel centre k + 1/2: shift by half a pixel so it lands on k * p.
  return {x * scale_ - kHalf, y * scale_ - kHalf};
}

template <int32_t kBits>
bool Pass<kBits>::NewProfile(int32_t flow) {
  EndProfile();
  if (top_ + kHeaderSize + 1 > c_.poolSize) {
    c_.error = kScanErrOverflow;
    return false;
  }
  cur_ = top_;
  int32_t* h = H(cur_);
  h[kFlow] = flow;
  h[kHeight] = 0;
  h[kStart] = 0;
  h[kFirstX] = cur_ + kHeaderSize;
  h[kLink] = -1;
  h[kFirstLine] = 0;
  h[kClipped] = 0;
  h[kNext] = -1;
  if (firstCreated_ < 0) firstCreated_ = cur_;
  return true;
}

template <int32_t kBits>
void Pass<kBits>::EndProfile() {
  if (cur_ < 0) return;
  int32_t* h = H(cur_);
  const int32_t p = cur_;
  cur_ = -1;
  if (h[kHeight] <= 0) return;  // nothing in the band: its space is reused
  if (h[kFlow] < 0) {
    // A descending profile was built from the top, and its crossings stay in that order (the
    // sweep reads them backwards); its clip bits swap ends.
    h[kStart] = lastLine_;
    const int32_t cl = h[kClipped];
    h[kClipped] = ((cl & 1) << 1) | ((cl >> 1) & 1);
  } else {
    h[kStart] = h[kFirstLine];
  }
  top_ = h[kFirstX] + h[kHeight];
  if (contourFirst_ < 0) contourFirst_ = p;
  else H(contourPrev_)[kNext] = p;
  contourPrev_ = p;
  c_.profiles.push_back(p);
}

template <int32_t kBits>
void Pass<kBits>::Crossings(Pt a, Pt b) {
  const int32_t flow = b.y > a.y ? 1 : -1;
  if (cur_ < 0 || H(cur_)[kFlow] != flow) {
    if (!NewProfile(flow)) return;
  }
  int32_t* h = H(cur_);
  const int32_t p = kPrec;
  int32_t k0, k1;  // scanlines in the order they are recorded
  int32_t kFrom;   // the line's first scanline, inside the band or not
  if (flow > 0) {
    k0 = kFrom = Ceil(a.y) >> kBits;
    k1 = Floor(b.y) >> kBits;
    if (k0 > k1) return;
    if (k0 < bandMin_) h[kClipped] |= 1, k0 = bandMin_;
    if (k1 > bandMax_) h[kClipped] |= 2, k1 = bandMax_;
    if (k0 > k1) return;
    // A segment starting on the scanline the last one ended on takes that crossing over.
    if (h[kHeight] > 0 && k0 <= lastLine_) h[kHeight] -= lastLine_ - k0 + 1;
  } else {
    k0 = kFrom = Floor(a.y) >> kBits;
    k1 = Ceil(b.y) >> kBits;
    // Built top down: bit 0 marks the top end here, swapped when the profile ends.
    if (k0 < k1) return;
    if (k0 > bandMax_) h[kClipped] |= 1, k0 = bandMax_;
    if (k1 < bandMin_) h[kClipped] |= 2, k1 = bandMin_;
    if (k0 < k1) return;
    if (h[kHeight] > 0 && k0 >= lastLine_) h[kHeight] -= k0 - lastLine_ + 1;
  }
  const int32_t n = (flow > 0 ? k1 - k0 : k0 - k1) + 1;
  if (h[kHeight] <= 0) h[kHeight] = 0, h[kFirstLine] = k0;
  if (h[kFirstX] + h[kHeight] + n > c_.poolSize) {
    c_.error = kScanErrOverflow;
    return;
  }
  int32_t* out = c_.pool + h[kFirstX] + h[kHeight];
  // The first crossing is rounded; later ones step by p * dx / dy from it, truncated toward
  // the line's start. Bands start the steps at the line's own first scanline, so a split does
  // not move a crossing. All in 64 bits: p * dx exceeds 32 at 10 bits.
  const int64_t dy = flow > 0 ? int64_t{b.y} - a.y : int64_t{a.y} - b.y;
  const int64_t dx = int64_t{b.x} - a.x;
  const int64_t adx = dx < 0 ? -dx : dx;
  const int64_t t0 = flow > 0 ? int64_t{kFrom} * p - a.y : a.y - int64_t{kFrom} * p;
  const int64_t first = Divide(adx * t0 + dy / 2, dy);
  const int64_t x0 = dx < 0 ? a.x - first : a.x + first;
  const int64_t step = adx * p;
  const int64_t skipped = flow > 0 ? k0 - kFrom : kFrom - k0;
  int64_t q = 0, r = 0, iq = 0, ir = 0;
  if (skipped > 0) q = skipped * step / dy, r = skipped * step % dy;
  if (n > 1) iq = Divide(step, dy), ir = step - iq * dy;
  for (int32_t i = 0; i < n; ++i) {
    out[i] = static_cast<int32_t>(dx < 0 ? x0 - q : x0 + q);
    q += iq;
    r += ir;
    // r >= dy without a branch, as slanted lines take the carry unpredictably: -1 or 0.
    const int64_t carry = (dy - 1 - r) >> 63;
    q -= carry;
    r -= dy & carry;
  }
  h[kHeight] += n;
  lastLine_ = k1;
}

// The common end of an arc: a short piece continuing the profile across one scanline inside
// the band, recorded as Line would. False leaves the piece to Line.
template <int32_t kBits>
inline bool Pass<kBits>::Step(Pt a, Pt b) {
  if (cur_ < 0) return false;
  int32_t* h = H(cur_);
  const int32_t flow = h[kFlow];
  if (flow > 0 ? b.y <= a.y : b.y >= a.y) return false;
  const int32_t k = (flow > 0 ? Ceil(a.y) : Floor(a.y)) >> kBits;
  const int32_t y = k * kPrec;
  if (flow > 0 ? y > b.y : y < b.y) return true;  // no scanline in it
  if (k < bandMin_ || k > bandMax_ || h[kHeight] <= 0) return false;
  const int32_t dy = flow > 0 ? b.y - a.y : a.y - b.y;
  const int32_t t0 = flow > 0 ? y - a.y : a.y - y;
  const int32_t dx = b.x - a.x, adx = dx < 0 ? -dx : dx;
  if (adx >= (1 << 15) || dy >= kPrec) return false;  // one scanline at most, 32-bit products
  // A piece starting on the scanline the last one ended on takes that crossing over.
  if (k == lastLine_) --h[kHeight];
  else if (h[kFirstX] + h[kHeight] + 1 > c_.poolSize) return false;
  const int32_t first = (adx * t0 + dy / 2) / dy;
  c_.pool[h[kFirstX] + h[kHeight]] = dx < 0 ? a.x - first : a.x + first;
  ++h[kHeight];
  lastLine_ = k;
  return true;
}

template <int32_t kBits>
void Pass<kBits>::Arc(Pt s, Pt ctl, Pt e) {
  // The arc being cut stays in hand; the second halves wait on the stack.
  struct Piece {
    Pt a0, a1, a2;
  } stack[kArcDepth];
  int32_t depth = 0;
  Pt a0 = s, a1 = ctl, a2 = e;
  const int32_t bandLo = bandMin_ * kPrec, bandHi = bandMax_ * kPrec;
  for (;;) {
    const int32_t yLo = std::min({a0.y, a1.y, a2.y}), yHi = std::max({a0.y, a1.y, a2.y});
    const bool bulges = a1.y == yLo ? a1.y < a0.y && a1.y < a2.y : a1.y == yHi && a1.y > a0.y && a1.y > a2.y;
    bool cut = false;
    if (!bulges && yLo != yHi && yLo >= bandLo && yHi <= bandHi) {
      if (a2.y > a0.y) MonotoneArc<1>(a0, a1, a2, depth);
      else MonotoneArc<-1>(a0, a1, a2, depth);
    } else if (yLo == yHi) {
      // flat: nothing to record, no direction
    } else if (yHi < bandLo || yLo > bandHi || Ceil(yLo) > yHi) {
      // Without a scanline inside the hull (outside the band, or between two scanlines) only
      // the directions count: the hull will do, however long the arc.
      if (bulges) Line(a0, a1), Line(a1, a2);
      else if (!Step(a0, a2)) Line(a0, a2);
    } else if (depth < kArcDepth && (bulges || (a2.y > a0.y ? a2.y - a0.y : a0.y - a2.y) >= kMinCut)) {
      cut = true;
    } else if (!Step(a0, a2)) {
      Line(a0, a2);
    }
    if (cut) {
      const Pt m1{(a0.x + a1.x) >> 1, (a0.y + a1.y) >> 1};
      const Pt m2{(a1.x + a2.x) >> 1, (a1.y + a2.y) >> 1};
      const Pt mid{(m1.x + m2.x) >> 1, (m1.y + m2.y) >> 1};
      stack[depth++] = {mid, m2, a2};
      a1 = m1;
      a2 = mid;
      continue;
    }
    if (depth == 0 || c_.error) return;
    const Piece& next = stack[--depth];
    a0 = next.a0;
    a1 = next.a1;
    a2 = next.a2;
  }
}

// Arc for a piece monotone in y inside the band, with the same cuts and crossings: its halves
// stay monotone and inside, so only the length and the scanlines need testing, and a profile
// already running its way takes the crossings directly.
template <int32_t kBits>
template <int32_t kDir>
void Pass<kBits>::MonotoneArc(Pt a0, Pt a1, Pt a2, int32_t depth) {
  // A second half starts where the first ended: only its control and end wait. Kept apart by
  // coordinate, as packing x with y costs more shuffling than it saves.
  int32_t waitX1[kArcDepth], waitY1[kArcDepth], waitX2[kArcDepth], waitY2[kArcDepth];
  int32_t x0 = a0.x, y0 = a0.y, x1 = a1.x, y1 = a1.y, x2 = a2.x, y2 = a2.y;
  const int32_t entry = depth;
  const int32_t p = kPrec, bits = kBits, minCut = kMinCut;
  int32_t* const poolEnd = c_.pool + c_.poolSize;
  // running: the profile goes this way. out: where its next crossing goes while it has some,
  // so that crossings go straight in; its height and the last scanline are kept here till then.
  bool running = false;
  int32_t* out = nullptr;
  int32_t last = lastLine_;
  const auto look = [&] {
    running = cur_ >= 0 && H(cur_)[kFlow] == kDir;
    out = running && H(cur_)[kHeight] > 0 ? c_.pool + H(cur_)[kFirstX] + H(cur_)[kHeight] : nullptr;
    last = lastLine_;
  };
  const auto keep = [&] {
    if (out) H(cur_)[kHeight] = static_cast<int32_t>(out - (c_.pool + H(cur_)[kFirstX]));
    lastLine_ = last;
  };
  look();
  for (;;) {
    const int32_t lo = kDir > 0 ? y0 : y2, hi = kDir > 0 ? y2 : y0;
    if (((lo + p - 1) & -p) > hi) {
      // No scanline: only the direction counts (Line passes flat pieces by).
      if (!running) {
        keep();
        Line({x0, y0}, {x2, y2});
        if (c_.error) return;
        look();
      }
    } else if (depth < kArcDepth && hi - lo >= minCut) {
      const int32_t mx1 = (x0 + x1) >> 1, my1 = (y0 + y1) >> 1;
      const int32_t mx2 = (x1 + x2) >> 1, my2 = (y1 + y2) >> 1;
      waitX1[depth] = mx2, waitY1[depth] = my2, waitX2[depth] = x2, waitY2[depth] = y2;
      ++depth;
      x1 = mx1, y1 = my1;
      x2 = (mx1 + mx2) >> 1, y2 = (my1 + my2) >> 1;
      continue;
    } else if (lo == hi) {
      // flat on a scanline: nothing to record, no direction
    } else {
      const int32_t dy = hi - lo;
      const int32_t k = (kDir > 0 ? y0 + p - 1 : y0) >> bits;
      const int32_t dx = x2 - x0, adx = dx < 0 ? -dx : dx;
      if (out && adx < (1 << 15) && dy < p && (k == last || out < poolEnd)) {
        // As Step records it.
        const int32_t t0 = kDir > 0 ? k * p - y0 : y0 - k * p;
        // adx below 2^15, t0 and dy below a pixel: below 2^26.
        const uint32_t n = static_cast<uint32_t>(adx * t0 + dy / 2);
        const int32_t first = static_cast<int32_t>(kReciprocals<kBits>.Divide(n, dy));
        if (k == last) --out;
        *out++ = dx < 0 ? x0 - first : x0 + first;
        last = k;
      } else {
        keep();
        if (!Step({x0, y0}, {x2, y2})) Line({x0, y0}, {x2, y2});
        if (c_.error) return;
        look();
      }
    }
    if (depth == entry) break;
    --depth;
    x0 = x2, y0 = y2;
    x1 = waitX1[depth], y1 = waitY1[depth], x2 = waitX2[depth], y2 = waitY2[depth];
  }
  keep();
}

// Most arcs run one way in y inside the band: they go straight to the monotone cutting.
template <int32_t kBits>
inline void Pass<kBits>::Curve(Pt s, Pt ctl, Pt e) {
  const int32_t bandLo = bandMin_ * kPrec, bandHi = bandMax_ * kPrec;
  if (s.y < e.y && s.y <= ctl.y && ctl.y <= e.y && s.y >= bandLo && e.y <= bandHi)
    MonotoneArc<1>(s, ctl, e, 0);
  else if (s.y > e.y && s.y >= ctl.y && ctl.y >= e.y && e.y >= bandLo && s.y <= bandHi)
    MonotoneArc<-1>(s, ctl, e, 0);
  else
    Arc(s, ctl, e);
}

template <int32_t kBits>
bool Pass<kBits>::Contour(int32_t first, int32_t last) {
  contourFirst_ = -1;
  contourPrev_ = -1;
  firstCreated_ = -1;
  const Pt start = Load(first);
  pen_ = start;
  bool haveCtl = false;
  Pt ctl{};
  for (int32_t i = first + 1; i <= last + 1 && !c_.error; ++i) {
    const bool closing = i > last;
    const Pt q = closing ? start : Load(i);
    const bool on = closing || (o_.flags[i] & 1);
    if (on) {
      if (haveCtl) Curve(pen_, ctl, q);
      else Line(pen_, q);
      pen_ = q;
      haveCtl = false;
    } else if (haveCtl) {
      const Pt mid{(ctl.x + q.x) >> 1, (ctl.y + q.y) >> 1};
      Curve(pen_, ctl, mid);
      pen_ = mid;
      ctl = q;
    } else {
      ctl = q;
      haveCtl = true;
    }
  }
  if (c_.error) return false;
  // The contour's end and start may meet on a scanline inside one continuing profile; the
  // first profile already holds that crossing.
  if (cur_ >= 0 && H(cur_)[kHeight] > 0 && contourFirst_ >= 0 && contourFirst_ == firstCreated_) {
    const int32_t* f = H(contourFirst_);
    int32_t* h = H(cur_);
    if (f[kFlow] == h[kFlow] && f[kFirstLine] == lastLine_) {
      h[kHeight] -= 1;
      lastLine_ -= h[kFlow];
    }
  }
  EndProfile();
  if (contourPrev_ >= 0) H(contourPrev_)[kNext] = contourFirst_;
  return true;
}

template <int32_t kBits>
bool Pass<kBits>::Build() {
  top_ = 0;
  cur_ = -1;
  c_.error = kScanErrNone;
  c_.profiles.clear();
  int32_t first = 0;
  for (int32_t i = 0; i < o_.contours && !c_.error; ++i) {
    const int32_t last = o_.ends[i];
    Contour(first, last);
    first = last + 1;
  }
  if (c_.error) return false;
  for (size_t i = 0; i + 1 < c_.profiles.size(); ++i) H(c_.profiles[i])[kLink] = c_.profiles[i + 1];
  return true;
}

template <int32_t kBits>
bool Pass<kBits>::Run(int32_t lastLine) {
  // One look at every point spares clamping each as it loads. Offset by the limit, a coordinate
  // inside is at most 2^24 and one outside more, so the ored bits reach 2^24 if any is outside
  // (or on the upper limit, where clamping changes nothing).
  const int32_t points = o_.contours > 0 ? o_.ends[o_.contours - 1] + 1 : 0;
  uint32_t far = 0;
  for (int32_t i = 0; i < points; ++i)
    far |= (static_cast<uint32_t>(xs_[i]) + kCoordLimit) | (static_cast<uint32_t>(ys_[i]) + kCoordLimit);
  clamp_ = far >= 2 * static_cast<uint32_t>(kCoordLimit);
  struct Band {
    int32_t lo, hi;
  } bands[kMaxBands];
  int32_t n = 1;
  bands[0] = {0, lastLine};
  // Grey rows take two scanlines each, and a row must come whole from one band.
  const int32_t grain = t_ == Target::kGrey ? 2 : 1;
  while (n > 0) {
    bandMin_ = bands[n - 1].lo;
    bandMax_ = bands[n - 1].hi;
    if (Build()) {
      Sweep();
      --n;
      continue;
    }
    if (c_.error != kScanErrOverflow) return false;
    int32_t mid = (bandMin_ + bandMax_) / 2;
    mid -= mid % grain;
    // A middle on the minimum would push the same band again.
    mid = std::max(mid, bandMin_ + grain);
    if (n >= kMaxBands || mid > bandMax_) {
      c_.error = kScanErrInvalid;
      return false;
    }
    bands[n - 1].hi = mid - 1;
    bands[n++] = {mid, bandMax_};
  }
  return true;
}

template <int32_t kBits>
bool Pass<kBits>::Get(int32_t y, int32_t px) const {
  const SCANBITMAP& bm = c_.bitmap;
  switch (t_) {
    case Target::kRows:
      if (px < 0 || px >= c_.sweepWidth) return false;
      return bm.bits[static_cast<ptrdiff_t>(y) * bm.rowBytes + (px >> 3)] & (0x80 >> (px & 7));
    case Target::kColumns:
      if (px < 0 || px >= bm.rows) return false;
      return bm.bits[static_cast<ptrdiff_t>(px) * bm.rowBytes + (y >> 3)] & (0x80 >> (y & 7));
    case Target::kGrey:
      if (px < 0 || px >= c_.sweepWidth) return false;
      return c_.grey[(y & 1) * c_.greyWidth + (px >> 3)] & (0x80 >> (px & 7));
  }
  return false;
}

template <int32_t kBits>
void Pass<kBits>::Set(int32_t y, int32_t px) {
  const SCANBITMAP& bm = c_.bitmap;
  switch (t_) {
    case Target::kRows:
      if (px >= 0 && px < c_.sweepWidth)
        bm.bits[static_cast<ptrdiff_t>(y) * bm.rowBytes + (px >> 3)] |= static_cast<uint8_t>(0x80 >> (px & 7));
      break;
    case Target::kColumns:
      if (px >= 0 && px < bm.rows)
        bm.bits[static_cast<ptrdiff_t>(px) * bm.rowBytes + (y >> 3)] |= static_cast<uint8_t>(0x80 >> (y & 7));
      break;
    case Target::kGrey:
      if (px >= 0 && px < c_.sweepWidth) {
        c_.grey[(y & 1) * c_.greyWidth + (px >> 3)] |= static_cast<uint8_t>(0x80 >> (px & 7));
        greyLo_ = std::min(greyLo_, px >> 3);
        greyHi_ = std::max(greyHi_, px >> 3);
      }
      break;
  }
}

// line: the row or grey line of scanline y (unused for columns).
template <int32_t kBits>
template <Target kT>
void Pass<kBits>::Span(int32_t y, int32_t x1, int32_t x2, uint8_t* line) {
  int32_t e1 = Pix(Ceil(x1)), e2 = Pix(Floor(x2));
  if constexpr (kT == Target::kColumns) {
    Set(y, e1);
    Set(y, e2);
    return;
  }
  e1 = std::max(e1, 0);
  e2 = std::min(e2, width_ - 1);
  if (e1 > e2) return;
  const int32_t b1 = e1 >> 3, b2 = e2 >> 3;
  const uint8_t m1 = static_cast<uint8_t>(0xFF >> (e1 & 7));
  const uint8_t m2 = static_cast<uint8_t>(0xFF << (7 - (e2 & 7)));
  if (b1 == b2) {
    line[b1] |= m1 & m2;
  } else {
    line[b1] |= m1;
    for (int32_t i = b1 + 1; i < b2; ++i) line[i] = 0xFF;  // glyph rows are short
    line[b2] |= m2;
  }
  if constexpr (kT == Target::kGrey) {
    greyLo_ = std::min(greyLo_, b1);
    greyHi_ = std::max(greyHi_, b2);
  }
}

template <int32_t kBits>
void Pass<kBits>::DropOut(int32_t y, const Context::Drop& d) {
  const int32_t p = kPrec;
  const int32_t e1 = Ceil(d.x1), e2 = Floor(d.x2);
  int32_t pix = e1;
  if (e1 > e2) {
    if (e1 != e2 + p) return;
    // The pixel whose centre is nearest the middle of the gap, the left one on a tie.
    const int32_t mid = Floor(((d.x1 + d.x2 - 1) >> 1) + kHalf);
    switch (c_.dropMode) {
      case 1: pix = e2; break;
      case 4: pix = mid; break;
      case 2:
      case 5: {
        const int32_t* l = H(d.l);
        const int32_t* r = H(d.r);
        const bool endsHere = y == l[kStart] + l[kHeight] - 1 && !(l[kClipped] & 2);
        const bool startsHere = y == l[kStart] && !(l[kClipped] & 1);
        if ((l[kNext] == d.r && endsHere) || (r[kNext] == d.l && startsHere)) return;
        if (Get(y, Pix(e1))) return;
        pix = c_.dropMode == 2 ? e2 : mid;
        break;
      }
      default: return;
    }
  }
  Set(y, Pix(pix));
}

template <int32_t kBits>
void Pass<kBits>::FlushGrey(int32_t row) {
  if (greyHi_ >= greyLo_) {
    const SCANBITMAP& bm = c_.bitmap;
    uint8_t* l0 = c_.grey;
    uint8_t* l1 = c_.grey + c_.greyWidth;
    uint8_t* out = bm.bits + static_cast<ptrdiff_t>(row) * bm.rowBytes;
    const int32_t lo = std::max(0, greyLo_), hi = std::min(greyHi_, bm.width - 1);
    for (int32_t i = lo; i <= hi; ++i) {
      const int32_t sum = c_.counts[l0[i]] + c_.counts[l1[i]];
      if (sum == 0) continue;
      for (int32_t k = 0; k < 4; ++k) out[4 * i + k] = c_.palette[(sum >> (12 - 4 * k)) & 15];
    }
    std::memset(l0 + greyLo_, 0, static_cast<size_t>(greyHi_ - greyLo_ + 1));
    std::memset(l1 + greyLo_, 0, static_cast<size_t>(greyHi_ - greyLo_ + 1));
  }
  greyLo_ = c_.greyWidth;
  greyHi_ = -1;
}

template <int32_t kBits>
void Pass<kBits>::Sweep() {
  switch (t_) {
    case Target::kRows: return SweepInto<Target::kRows>();
    case Target::kColumns: return SweepInto<Target::kColumns>();
    case Target::kGrey: return SweepInto<Target::kGrey>();
  }
}

template <int32_t kBits>
template <Target kT>
void Pass<kBits>::SweepInto() {
  auto& profiles = c_.profiles;
  if (profiles.empty()) return;
  std::sort(profiles.begin(), profiles.end(), [this](int32_t a, int32_t b) {
    return H(a)[kStart] != H(b)[kStart] ? H(a)[kStart] < H(b)[kStart] : a < b;
  });
  int32_t yMin = H(profiles.front())[kStart], yMax = yMin;
  for (int32_t p : profiles) yMax = std::max(yMax, H(p)[kStart] + H(p)[kHeight] - 1);
  constexpr bool grey = kT == Target::kGrey;
  if constexpr (grey) {
    yMin &= ~1;
    yMax |= 1;
    greyLo_ = c_.greyWidth;
    greyHi_ = -1;
  }
  width_ = c_.sweepWidth;
  // Fixed room for every profile: no list grows inside the sweep.
  const size_t count = profiles.size();
  if (c_.left.size() < count) c_.left.resize(count), c_.right.resize(count), c_.drops.resize(count);
  Context::Active* const left = c_.left.data();
  Context::Active* const right = c_.right.data();
  Context::Drop* const drops = c_.drops.data();
  size_t nLeft = 0, nRight = 0;
  const auto sortByX = [](Context::Active* v, size_t n) {
    for (size_t i = 1; i < n; ++i) {
      const Context::Active a = v[i];
      size_t j = i;
      for (; j > 0 && *a.x < *v[j - 1].x; --j) v[j] = v[j - 1];
      v[j] = a;
    }
  };
  const auto step = [](Context::Active* v, size_t n, ptrdiff_t by) {
    for (size_t i = 0; i < n; ++i) v[i].x += by;
  };
  const auto exhausted = [](Context::Active* v, size_t& n, int32_t y) {
    size_t keep = 0;
    for (size_t i = 0; i < n; ++i)
      if (v[i].last > y) v[keep++] = v[i];
    n = keep;
  };
  // Bitmap writes may alias anything: the values the loop reads stay in locals.
  const int32_t p = kPrec;
  uint8_t* const rows = c_.bitmap.bits;
  const ptrdiff_t rowBytes = c_.bitmap.rowBytes;
  uint8_t* const greyLines[2] = {c_.grey, c_.grey + c_.greyWidth};
  size_t next = 0;
  int32_t nextStart = H(profiles[0])[kStart];  // of the next profile to come in
  int32_t nextEnd = INT32_MAX;                 // the lowest last scanline among the active profiles
  for (int32_t y = yMin; y <= yMax; ++y) {
    while (nextStart <= y) {
      const int32_t q = profiles[next++];
      const int32_t* h = H(q);
      const int32_t last = h[kStart] + h[kHeight] - 1;
      nextEnd = std::min(nextEnd, last);
      // Ascending profiles hold their crossings from the bottom, descending ones from the top.
      if (h[kFlow] > 0) left[nLeft++] = {q, last, c_.pool + h[kFirstX] + (y - h[kStart])};
      else right[nRight++] = {q, last, c_.pool + h[kFirstX] + (last - y)};
      nextStart = next < count ? H(profiles[next])[kStart] : INT32_MAX;
    }
    sortByX(left, nLeft);
    sortByX(right, nRight);
    uint8_t* const line = grey ? greyLines[y & 1] : kT == Target::kRows ? rows + y * rowBytes : nullptr;
    size_t nDrops = 0;
    const size_t pairs = std::min(nLeft, nRight);
    for (size_t i = 0; i < pairs; ++i) {
      Context::Drop d{left[i].p, right[i].p, *left[i].x, *right[i].x};
      if (d.x1 > d.x2) std::swap(d.x1, d.x2), std::swap(d.l, d.r);
      if (d.x2 - d.x1 > p || ((d.x2 + p - 1) & -p) != (d.x1 & -p) + p) Span<kT>(y, d.x1, d.x2, line);
      else drops[nDrops++] = d;
    }
    for (size_t i = 0; i < nDrops; ++i) DropOut(y, drops[i]);
    if (nextEnd == y) {
      exhausted(left, nLeft, y);
      exhausted(right, nRight, y);
      nextEnd = INT32_MAX;
      for (size_t i = 0; i < nLeft; ++i) nextEnd = std::min(nextEnd, left[i].last);
      for (size_t i = 0; i < nRight; ++i) nextEnd = std::min(nextEnd, right[i].last);
    }
    step(left, nLeft, 1);
    step(right, nRight, -1);
    if constexpr (grey) {
      if (y & 1) FlushGrey(y >> 1);
    }
  }
}

bool OutlineValid(const SCANOUTLINE& o) {
  if (o.contours < 0) return false;
  if (o.contours == 0) return true;
  if (!o.ends || !o.x || !o.y || !o.flags) return false;
  int32_t prev = -1;
  for (int32_t i = 0; i < o.contours; ++i) {
    if (o.ends[i] <= prev) return false;
    prev = o.ends[i];
  }
  return true;
}

bool BitmapValid(const SCANBITMAP& b) {
  return b.rows >= 0 && b.width >= 0 && b.rowBytes >= 0 && b.rows <= kMaxPixels &&
         b.width <= kMaxPixels && b.rowBytes <= kMaxPixels && (b.bits || b.rows == 0 || b.rowBytes == 0);
}

// Common checks of both renderings; false with the error set when nothing may be drawn.
bool Prepare(Context& c, const SCANOUTLINE* outline, const SCANBITMAP* bitmap, int32_t dropMode) {
  if (!c.ready) {
    c.error = kScanErrNotReady;
    return false;
  }
  if (bitmap) c.bitmap = *bitmap;
  c.dropMode = dropMode;
  c.error = kScanErrNone;
  if (!outline || !OutlineValid(*outline) || !BitmapValid(c.bitmap)) {
    c.error = kScanErrInvalid;
    return false;
  }
  return true;
}

void SetPrecision(Context& c, bool high) {
  c.horizontal = high;
  c.bits = high ? 10 : 6;
}

// The rows, then the columns up to lastColumn when it is not negative.
template <int32_t kBits>
bool PassesAt(Context& c, const SCANOUTLINE& o, int32_t lastRow, int32_t lastColumn) {
  if (!Pass<kBits>(c, o, Target::kRows).Run(lastRow)) return false;
  return lastColumn < 0 || Pass<kBits>(c, o, Target::kColumns).Run(lastColumn);
}

bool Passes(Context& c, const SCANOUTLINE& o, int32_t lastRow, int32_t lastColumn) {
  return c.bits >= 10 ? PassesAt<10>(c, o, lastRow, lastColumn) : PassesAt<6>(c, o, lastRow, lastColumn);
}

}  // namespace

int32_t ScanConvInit(int32_t* pool, int32_t poolBytes, uint8_t* grey, int32_t greyBytes) {
  if (!pool || poolBytes < 0) return 0;
  Context& c = Ctx();
  c.pool = pool;
  c.poolSize = std::max(0, poolBytes / 4 - 8);
  c.grey = grey;
  c.greyWidth = grey && greyBytes > 0 ? greyBytes / 2 : 0;
  if (c.grey) std::memset(c.grey, 0, static_cast<size_t>(c.greyWidth) * 2);
  for (int32_t v = 0; v < 256; ++v) {
    int32_t e = 0;
    for (int32_t j = 0; j < 4; ++j) {
      const int32_t pair = (v >> (6 - 2 * j)) & 3;
      e |= ((pair & 1) + (pair >> 1)) << (12 - 4 * j);
    }
    c.counts[v] = static_cast<uint16_t>(e);
  }
  SetPrecision(c, false);
  c.dropMode = 2;
  c.error = kScanErrNone;
  c.bitmap = SCANBITMAP{};
  c.ready = true;
  return 1;
}

void ScanConvSetHighPrecision(bool on) { SetPrecision(Ctx(), on); }

int32_t ScanConvRender(const SCANOUTLINE* outline, const SCANBITMAP* bitmap, int32_t dropMode) {
  Context& c = Ctx();
  if (!Prepare(c, outline, bitmap, dropMode)) return 0;
  const SCANBITMAP& bm = c.bitmap;
  c.sweepWidth = std::min(bm.width, bm.rowBytes * 8);
  if (bm.rows == 0 || c.sweepWidth == 0 || outline->contours == 0) return 1;
  if (!Passes(c, *outline, bm.rows - 1, c.horizontal ? c.sweepWidth - 1 : -1)) return 0;
  return 1;
}

int32_t ScanConvRenderGray(const SCANOUTLINE* outline, const SCANBITMAP* bitmap, int32_t dropMode,
                           const uint8_t* palette) {
  Context& c = Ctx();
  if (!Prepare(c, outline, bitmap, dropMode)) return 0;
  if (palette) std::memcpy(c.palette, palette, sizeof c.palette);
  const SCANBITMAP& bm = c.bitmap;
  c.sweepWidth = std::min(bm.rowBytes / 4, c.greyWidth) * 8;
  if (bm.rows == 0 || bm.width == 0 || c.sweepWidth == 0 || outline->contours == 0) return 1;
  return (c.bits >= 10 ? Pass<10>(c, *outline, Target::kGrey).Run(2 * bm.rows - 1)
                       : Pass<6>(c, *outline, Target::kGrey).Run(2 * bm.rows - 1))
             ? 1
             : 0;
}

int32_t ScanConvError() { return Ctx().error; }
