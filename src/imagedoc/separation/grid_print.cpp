// What is printed inside a grid's boxes: what repeats in the same place of every box.
#include "imagedoc/separation/grid_print.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "imagedoc/separation/grid_lines.h"

namespace gridsep {

namespace {

// Each 8-connected piece of the set places of a w x h mask: take(its places, its bounds
// u0, u1, v0, v1 inclusive).
template <class Mask, class Take>
void EachPiece(const std::vector<Mask>& mask, int32_t w, int32_t h, const Take& take) {
  std::vector<char> seen(mask.size(), 0);
  std::vector<size_t> piece, todo;
  for (size_t start = 0; start < mask.size(); ++start) {
    if (!mask[start] || seen[start]) continue;
    piece.clear(), todo.assign(1, start), seen[start] = 1;
    int32_t u0 = w, u1 = -1, v0 = h, v1 = -1;
    while (!todo.empty()) {
      const size_t i = todo.back();
      todo.pop_back();
      piece.push_back(i);
      const auto u = static_cast<int32_t>(i % static_cast<size_t>(w)), v = static_cast<int32_t>(i / static_cast<size_t>(w));
      u0 = std::min(u0, u), u1 = std::max(u1, u), v0 = std::min(v0, v), v1 = std::max(v1, v);
      for (int32_t dv = -1; dv <= 1; ++dv)
        for (int32_t du = -1; du <= 1; ++du) {
          const int32_t a = u + du, b = v + dv;
          if (a < 0 || b < 0 || a >= w || b >= h) continue;
          const size_t j = static_cast<size_t>(b) * w + a;
          if (mask[j] && !seen[j]) seen[j] = 1, todo.push_back(j);
        }
    }
    take(piece, u0, u1, v0, v1);
  }
}

// `mask` (w x h) widened two pixels every way: the grain along blurred print reaches that far.
std::vector<uint8_t> WidenedTwice(std::vector<uint8_t> mask, int32_t w, int32_t h) {
  std::vector<uint8_t> across(mask.size());
  for (int pass = 0; pass < 2; ++pass) {
    for (int32_t v = 0; v < h; ++v)
      for (int32_t u = 0; u < w; ++u) {
        const size_t i = static_cast<size_t>(v) * w + u;
        across[i] = mask[i] | (u > 0 ? mask[i - 1] : 0) | (u + 1 < w ? mask[i + 1] : 0);
      }
    for (int32_t v = 0; v < h; ++v)
      for (int32_t u = 0; u < w; ++u) {
        const size_t i = static_cast<size_t>(v) * w + u;
        mask[i] = across[i] | (v > 0 ? across[i - static_cast<size_t>(w)] : 0) |
                  (v + 1 < h ? across[i + static_cast<size_t>(w)] : 0);
      }
  }
  return mask;
}

// How long the run of set places each place of a w x h mask lies in is, along its row
// (`across`) or its column.
std::vector<int32_t> Runs(const std::vector<uint8_t>& mask, int32_t w, int32_t h, bool across) {
  const auto wide = static_cast<size_t>(w), tall = static_cast<size_t>(h);
  const size_t lines = across ? tall : wide, length = across ? wide : tall;
  const size_t apart = across ? wide : 1, step = across ? 1 : wide;
  std::vector<int32_t> run(mask.size(), 0);
  for (size_t k = 0; k < lines; ++k)
    for (size_t t = 0; t < length;) {
      size_t e = t;
      while (e < length && mask[k * apart + e * step]) ++e;
      for (size_t j = t; j < e; ++j) run[k * apart + j * step] = static_cast<int32_t>(e - t);
      t = e + 1;
    }
  return run;
}

}  // namespace

CPrintInside::CPrintInside(const CPixMap& image, const std::vector<plat::Rect>& frames, bool bridged) {
  if (frames.size() < 4) return;
  std::vector<int32_t> widths, heights;
  for (const plat::Rect& f : frames) widths.push_back(f.Width()), heights.push_back(f.Height());
  const int32_t wide = Median(widths), tall = Median(heights);
  // Boxes of another size are not compared.
  const auto alike = [&](const plat::Rect& f) {
    return 10 * std::abs(f.Width() - wide) <= wide && 10 * std::abs(f.Height() - tall) <= tall;
  };
  w_ = INT32_MAX, h_ = INT32_MAX;
  size_t n = 0;
  for (const plat::Rect& f : frames)
    if (alike(f)) ++n, w_ = std::min(w_, f.Width()), h_ = std::min(h_, f.Height());
  if (n < 4 || w_ < 8 || h_ < 8) {
    w_ = h_ = 0;
    return;
  }
  w_ += 2 * kOut, h_ += 2 * kOut;
  const auto size = static_cast<size_t>(w_) * static_cast<size_t>(h_);
  const auto w = static_cast<size_t>(w_);
  // A band may hold more boxes than a byte counts (fine squared paper).
  std::vector<uint16_t> count(size, 0);
  const plat::Rect& b = image.GetBounds();
  // The picture is read 64 pixels at a time: pooling is paid for every box of a band, for
  // several groupings of boxes.
  const auto words = static_cast<size_t>((w_ + 63) / 64);
  std::array<std::vector<uint64_t>, 3> bits;
  for (std::vector<uint64_t>& r : bits) r.assign(words, 0);
  const uint64_t lastMask = w_ % 64 ? ~uint64_t{0} << (64 - w_ % 64) : ~uint64_t{0};
  const auto widenedBits = [&](const plat::Rect& f, int32_t v, std::vector<uint64_t>& to) {
    std::fill(to.begin(), to.end(), 0);
    const int32_t x = f.left - kOut, y = f.top - kOut + v;
    if (v >= h_ || y < b.top || y >= b.bottom || x < b.left || x + w_ > b.right) return;
    const uint8_t* p = image.RowAddress(y);
    const auto rowBytes = static_cast<int64_t>(image.GetRowBytes());
    const int64_t first = x - b.left;
    for (size_t k = 0; k < words; ++k) {
      // Pixels first + 64k on, the leftmost in the top bit; bytes past the row read as none.
      const int64_t at = first + static_cast<int64_t>(64 * k), byte = at >> 3;
      uint64_t word = 0;
      if (byte + 8 <= rowBytes) {
        std::memcpy(&word, p + byte, 8);
        if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
      } else {
        for (int64_t i = 0; i < 8; ++i) word = word << 8 | (byte + i < rowBytes ? p[byte + i] : 0);
      }
      const auto shift = static_cast<unsigned>(at & 7);
      if (shift) word = word << shift | (byte + 8 < rowBytes ? p[byte + 8] : 0) >> (8 - shift);
      to[k] = word;
    }
    to[words - 1] &= lastMask;
    uint64_t carry = 0;  // the pixel left of this word
    for (size_t k = 0; k < words; ++k) {
      const uint64_t word = to[k], next = k + 1 < words ? to[k + 1] : 0;
      to[k] = word | (word >> 1) | (carry << 63) | (word << 1) | (next >> 63);
      carry = word & 1;
    }
    to[words - 1] &= lastMask;
  };
  // The counts are kept in bit planes, 64 pixels added at once.
  std::vector<std::vector<uint64_t>> planes;
  const size_t planeWords = words * static_cast<size_t>(h_);
  for (const plat::Rect& f : frames) {
    if (!alike(f)) continue;
    std::fill(bits[0].begin(), bits[0].end(), 0);
    widenedBits(f, 0, bits[1]);
    for (int32_t v = 0; v < h_; ++v) {
      widenedBits(f, v + 1, bits[2]);
      const size_t row = static_cast<size_t>(v) * words;
      for (size_t k = 0; k < words; ++k) {
        uint64_t carry = bits[0][k] | bits[1][k] | bits[2][k];
        for (size_t j = 0; carry; ++j) {
          if (j == planes.size()) planes.emplace_back(planeWords, 0);
          uint64_t& plane = planes[j][row + k];
          const uint64_t both = plane & carry;
          plane ^= carry, carry = both;
        }
      }
      std::rotate(bits.begin(), bits.begin() + 1, bits.end());
    }
  }
  for (size_t j = 0; j < planes.size(); ++j)
    for (int32_t v = 0; v < h_; ++v) {
      uint16_t* c = count.data() + static_cast<size_t>(v) * w;
      const uint64_t* plane = planes[j].data() + static_cast<size_t>(v) * words;
      for (size_t k = 0; k < words; ++k)
        for (uint64_t m = plane[k]; m; m &= m - 1)
          c[64 * k + static_cast<size_t>(63 - std::countr_zero(m))] += static_cast<uint16_t>(1u << j);
    }
  const size_t need = n - std::max<size_t>(1, n / 6);
  // An upright line through the box that the threshold broke in a box or two, at places of
  // their own, is held by most of the boxes all along it. (Not a line across: letters written
  // on one baseline, as wide as their boxes, share their feet.)
  const size_t most = n / 2 + 1;
  std::vector<int32_t> inColumn(w, 0);
  print_.assign(size, 0);
  for (int32_t v = 0; v < h_; ++v) {
    const uint16_t* c = count.data() + static_cast<size_t>(v) * w;
    uint8_t* p = print_.data() + static_cast<size_t>(v) * w;
    for (size_t u = 0; u < w; ++u) p[u] = c[u] >= need, inColumn[u] += c[u] >= most;
  }
  for (size_t u = 0; u < w; ++u)
    if (4 * inColumn[u] >= 3 * h_)
      for (int32_t v = 0; v < h_; ++v)
        if (const size_t i = static_cast<size_t>(v) * w + u; count[i] >= most) print_[i] = 1;
  if (bridged) BridgeGaps(count, most);
  LeaveOutWritingAgainstTheSides();
  // Too little print clear of the lines for any to stay: no pieces to weigh.
  size_t clear = 0;
  for (int32_t v = 2 * kOut; v < h_ - 2 * kOut; ++v)
    for (int32_t u = 2 * kOut; u < w_ - 2 * kOut; ++u) clear += print_[static_cast<size_t>(v) * w + static_cast<size_t>(u)];
  if (4 * clear < static_cast<size_t>(w_ + h_) * 3) {
    if (bridged && FaintFigure(count, n)) return;
    if (clear > 0) KeepAsMark();
    w_ = h_ = 0, print_.clear();
    return;
  }
  // Letters written alike (on one baseline, against one side) meet over a stroke or so; print
  // reaches across half the box at least: each piece that does not is left out.
  size_t printed = 0;
  // What that leaves out in thin pieces reaching a quarter of the box: print the threshold
  // broke in a box or two, which the other bands' print is weighed against too.
  pooled_.assign(size, 0);
  // And all it leaves out in thin pieces, of any length: a figure the threshold broke.
  std::vector<uint8_t> broken(size, 0);
  // A line through the box that the threshold broke in a box or two stays a line: its pieces
  // are print however short.
  FindLinesThrough();
  // All the boxes hold, kept in case too little of it is print.
  std::vector<uint8_t> held = print_;
  const auto alongALine = [&](const std::vector<size_t>& piece) {
    size_t on = 0;
    for (const size_t i : piece) on += lineColumn_[i % w] || lineRow_[i / w];
    return 2 * on >= piece.size();
  };
  EachPiece(print_, w_, h_, [&](const std::vector<size_t>& piece, int32_t u0, int32_t u1, int32_t v0, int32_t v1) {
    if (2 * (u1 - u0 + 1) < w_ - 2 * kOut && 2 * (v1 - v0 + 1) < h_ - 2 * kOut && !alongALine(piece)) {
      const bool quarter = 4 * (u1 - u0 + 1) >= w_ - 2 * kOut || 4 * (v1 - v0 + 1) >= h_ - 2 * kOut;
      const bool thin = piece.size() <= static_cast<size_t>(kThin) * static_cast<size_t>(std::max(u1 - u0 + 1, v1 - v0 + 1));
      for (const size_t i : piece) print_[i] = 0, pooled_[i] = quarter && thin, broken[i] = thin;
      return;
    }
    for (const size_t i : piece) {
      const auto u = static_cast<int32_t>(i % static_cast<size_t>(w_)),
                 v = static_cast<int32_t>(i / static_cast<size_t>(w_));
      printed += u >= 2 * kOut && v >= 2 * kOut && u < w_ - 2 * kOut && v < h_ - 2 * kOut;
    }
  });
  // Print inside the box runs along it, clear of its lines.
  if (4 * printed < static_cast<size_t>(w_ + h_) * 3) {
    // But for a figure the threshold broke into thin pieces (a light square), which together
    // run along every side of a rectangle half the box across and down.
    if (!BrokenFigure(broken)) {
      if (bridged && FaintFigure(count, n)) return;
      print_ = std::move(held);
      KeepAsMark();
      w_ = h_ = 0, print_.clear(), pooled_.clear(), lineRow_.clear(), lineColumn_.clear();
      return;
    }
    for (size_t i = 0; i < size; ++i) print_[i] |= broken[i];
    broken_ = true;
  }
  FindLinesThrough();
}

void CPrintInside::BridgeGaps(const std::vector<uint16_t>& count, size_t most) {
  // Pooled over many boxes, print must be held by nearly all; the threshold breaks a light
  // figure in a few of them at places of their own, and where two broke it at one place, the
  // pool loses a stretch that the unwritten boxes hold whole. Most boxes hold it still.
  const auto w = static_cast<size_t>(w_), size = print_.size();
  // The places next to place i.
  const auto around = [&](size_t i, const auto& take) {
    const auto u = static_cast<int32_t>(i % w), v = static_cast<int32_t>(i / w);
    for (int32_t b = std::max(v - 1, 0); b <= std::min(v + 1, h_ - 1); ++b)
      for (int32_t a = std::max(u - 1, 0); a <= std::min(u + 1, w_ - 1); ++a) take(static_cast<size_t>(b) * w + a);
  };
  // What most boxes hold but not nearly all, inside the frames (the boxes' lines are no print
  // inside them): next to the print, its blur, a pixel or two of the boxes laid apart; clear of
  // it, a gap, or writing alike. Most pools have none clear of it: they are left at that.
  std::vector<size_t> heldAt, gapAt;
  for (int32_t v = kOut; v < h_ - kOut; ++v) {
    const size_t row = static_cast<size_t>(v) * w;
    for (size_t i = row + kOut; i < row + w - kOut; ++i)
      if (count[i] >= most && !print_[i]) heldAt.push_back(i);
  }
  for (const size_t i : heldAt) {
    bool next = false;
    around(i, [&](size_t j) { next |= print_[j] != 0; });
    if (!next) gapAt.push_back(i);
  }
  if (gapAt.empty()) return;
  // 1: held, 2: clear of the print too, 4: looked at, 8: reached from the piece at hand.
  std::vector<uint8_t> at(size, 0);
  for (const size_t i : heldAt) at[i] = 1;
  for (const size_t i : gapAt) at[i] |= 2;
  std::vector<size_t> piece, reach, ends, bridges;
  for (const size_t start : gapAt) {
    if (at[start] & 4) continue;
    piece.assign(1, start), at[start] |= 4;
    int32_t u0 = w_, u1 = -1, v0 = h_, v1 = -1;
    for (size_t k = 0; k < piece.size(); ++k) {
      const size_t i = piece[k];
      const auto u = static_cast<int32_t>(i % w), v = static_cast<int32_t>(i / w);
      u0 = std::min(u0, u), u1 = std::max(u1, u), v0 = std::min(v0, v), v1 = std::max(v1, v);
      around(i, [&](size_t j) {
        if ((at[j] & 6) == 2) at[j] |= 4, piece.push_back(j);
      });
    }
    // A stretch of a printed line, as thin, not a stroke's blot.
    const auto length = static_cast<size_t>(std::max(u1 - u0 + 1, v1 - v0 + 1));
    if (piece.size() > static_cast<size_t>(kThin) * length) continue;
    // With what most boxes hold about it, it meets the print at two ends apart: a stroke that
    // touches the print meets it at one place.
    reach = piece;
    for (const size_t i : piece) at[i] |= 8;
    for (const size_t i : piece)
      around(i, [&](size_t j) {
        if ((at[j] & 9) == 1) at[j] |= 8, reach.push_back(j);
      });
    ends.clear();
    for (const size_t i : reach)
      around(i, [&](size_t j) {
        if (print_[j]) ends.push_back(j);
      });
    bool apart = false;
    for (const size_t j : ends) {
      const auto du = static_cast<int32_t>(j % w) - static_cast<int32_t>(ends[0] % w);
      const auto dv = static_cast<int32_t>(j / w) - static_cast<int32_t>(ends[0] / w);
      apart |= std::max(std::abs(du), std::abs(dv)) > kThin;
    }
    for (const size_t i : reach) at[i] &= static_cast<uint8_t>(~8);
    if (apart) bridges.insert(bridges.end(), reach.begin(), reach.end());
  }
  for (const size_t i : bridges) print_[i] = 1;
}

bool CPrintInside::FaintFigure(const std::vector<uint16_t>& count, size_t n) {
  const size_t need = std::max<size_t>(3, (n + 3) / 4);
  const auto w = static_cast<size_t>(w_);
  std::vector<uint8_t> kept = std::move(print_);
  print_.assign(count.size(), 0);
  for (size_t i = 0; i < count.size(); ++i) print_[i] = count[i] >= need;
  LeaveOutWritingAgainstTheSides();
  // Clear of the box's lines only what is as thin as a printed line, across or down, in pieces a
  // quarter of the box long: strokes of letters written alike are a pen wide, and meet in specks.
  const std::vector<int32_t> across = Runs(print_, w_, h_, true), down = Runs(print_, w_, h_, false);
  std::vector<uint8_t> thin(count.size(), 0);
  for (size_t i = 0; i < thin.size(); ++i) thin[i] = print_[i] && std::min(across[i], down[i]) <= kThin;
  EachPiece(thin, w_, h_, [&](const std::vector<size_t>& piece, int32_t u0, int32_t u1, int32_t v0, int32_t v1) {
    if (4 * (u1 - u0 + 1) < w_ - 2 * kOut && 4 * (v1 - v0 + 1) < h_ - 2 * kOut)
      for (const size_t i : piece) thin[i] = 0;
  });
  // The figure stands clear of the box's lines (guides and helper lines run to them). Its print
  // is what any box holds along the sides of the rectangle the pieces span, as each box's pieces
  // lie a pixel or two off the others' on a page photographed; letters inside it are none of it.
  const plat::Rect span = ClearSpan(thin);
  const int32_t u0 = span.left, u1 = span.right - 1, v0 = span.top, v1 = span.bottom - 1;
  const int32_t off = 2 * kOut + kThin;
  if (u0 < off || v0 < off || u1 >= w_ - off || v1 >= h_ - off || !BrokenFigure(thin)) {
    print_ = std::move(kept);
    return false;
  }
  for (int32_t v = 0; v < h_; ++v)
    for (int32_t u = 0; u < w_; ++u) {
      const size_t i = static_cast<size_t>(v) * w + static_cast<size_t>(u);
      const bool clear = u >= 2 * kOut && v >= 2 * kOut && u < w_ - 2 * kOut && v < h_ - 2 * kOut;
      const bool within = u > u0 - kThin && u < u1 + kThin && v > v0 - kThin && v < v1 + kThin;
      const bool side = within && (u < u0 + kThin || u > u1 - kThin || v < v0 + kThin || v > v1 - kThin);
      print_[i] = clear ? side && count[i] > 0 : print_[i];
    }
  pooled_.assign(count.size(), 0);
  broken_ = true;
  FindLinesThrough();
  return true;
}

plat::Rect CPrintInside::ClearSpan(const std::vector<uint8_t>& pieces) const {
  int32_t u0 = w_, u1 = -1, v0 = h_, v1 = -1;
  for (int32_t v = 2 * kOut; v < h_ - 2 * kOut; ++v)
    for (int32_t u = 2 * kOut; u < w_ - 2 * kOut; ++u)
      if (pieces[static_cast<size_t>(v) * w_ + u]) u0 = std::min(u0, u), u1 = std::max(u1, u), v0 = std::min(v0, v), v1 = std::max(v1, v);
  return {u0, v0, u1 + 1, v1 + 1};
}

bool CPrintInside::BrokenFigure(const std::vector<uint8_t>& pieces) const {
  const plat::Rect span = ClearSpan(pieces);
  const int32_t u0 = span.left, u1 = span.right - 1, v0 = span.top, v1 = span.bottom - 1;
  if (2 * (u1 - u0 + 1) < w_ - 2 * kOut || 2 * (v1 - v0 + 1) < h_ - 2 * kOut) return false;
  // How much of each side of the rectangle the pieces run along, within a line's breadth.
  const auto across = static_cast<size_t>(u1 - u0 + 1), down = static_cast<size_t>(v1 - v0 + 1);
  std::vector<char> left(down, 0), right(down, 0), top(across, 0), bottom(across, 0);
  for (int32_t v = v0; v <= v1; ++v)
    for (int32_t u = u0; u <= u1; ++u) {
      if (!pieces[static_cast<size_t>(v) * w_ + u]) continue;
      const auto i = static_cast<size_t>(v - v0), j = static_cast<size_t>(u - u0);
      left[i] |= u < u0 + kThin, right[i] |= u > u1 - kThin, top[j] |= v < v0 + kThin, bottom[j] |= v > v1 - kThin;
    }
  const auto runsAlong = [](const std::vector<char>& side) {
    return 4 * static_cast<size_t>(std::count(side.begin(), side.end(), 1)) >= side.size();
  };
  return runsAlong(left) && runsAlong(right) && runsAlong(top) && runsAlong(bottom);
}

void CPrintInside::KeepWhatOthersHold(const std::vector<const CPrintInside*>& others) {
  if (print_.empty() || others.empty()) return;
  // The print open to the test: lines through the box are print wherever letters stand on them
  // or cross them.
  std::vector<std::pair<int32_t, int32_t>> open;
  for (int32_t v = 0; v < h_; ++v)
    for (int32_t u = 0; u < w_; ++u)
      if (print_[static_cast<size_t>(v) * w_ + u] && !lineRow_[static_cast<size_t>(v)] &&
          !lineColumn_[static_cast<size_t>(u)])
        open.emplace_back(u, v);
  if (open.empty()) return;
  std::vector<char> held(open.size(), 0);
  for (const CPrintInside* o : others) {
    const std::pair<int32_t, int32_t> move = MoveOnto(*o, open);
    const int32_t bu = move.first, bv = move.second;
    const auto place = [&](int32_t u, int32_t v, int32_t du, int32_t dv) { return o->Place(*this, u, v, du, dv); };
    const std::vector<uint8_t>& wider = o->Wider();
    const auto pooled = [&](int32_t u, int32_t v) {
      for (int32_t dv = -1; dv <= 1; ++dv)
        for (int32_t du = -1; du <= 1; ++du)
          if (const size_t i = place(u, v, bu + du, bv + dv); i != SIZE_MAX && o->pooled_[i]) return true;
      return false;
    };
    for (size_t k = 0; k < open.size(); ++k)
      if (const size_t i = place(open[k].first, open[k].second, bu, bv);
          i != SIZE_MAX && (wider[i] || pooled(open[k].first, open[k].second)))
        held[k] = 1;
  }
  // What no other band holds goes where it reaches a quarter of the box across or down: letters
  // written alike meet in specks, which weigh little either way.
  std::vector<char> lone(print_.size(), 0);
  for (size_t k = 0; k < open.size(); ++k)
    if (!held[k]) lone[static_cast<size_t>(open[k].second) * w_ + open[k].first] = 1;
  EachPiece(lone, w_, h_, [&](const std::vector<size_t>& piece, int32_t u0, int32_t u1, int32_t v0, int32_t v1) {
    if (4 * (u1 - u0 + 1) >= w_ - 2 * kOut || 4 * (v1 - v0 + 1) >= h_ - 2 * kOut)
      for (const size_t i : piece) print_[i] = 0;
  });
  wider_.clear();
  if (std::find(print_.begin(), print_.end(), 1) == print_.end()) {
    w_ = h_ = 0, print_.clear(), pooled_.clear(), lineRow_.clear(), lineColumn_.clear();
    return;
  }
  FindLinesThrough();
}

size_t CPrintInside::Place(const CPrintInside& from, int32_t u, int32_t v, int32_t du, int32_t dv) const {
  const auto ou = static_cast<int32_t>(int64_t{u} * w_ / from.w_) + du, ov = static_cast<int32_t>(int64_t{v} * h_ / from.h_) + dv;
  return ou >= 0 && ov >= 0 && ou < w_ && ov < h_ ? static_cast<size_t>(ov) * w_ + ou : SIZE_MAX;
}

std::pair<int32_t, int32_t> CPrintInside::MoveOnto(const CPrintInside& o,
                                                   const std::vector<std::pair<int32_t, int32_t>>& at) const {
  // A page photographed lies at a slant or bowed: its boxes' print lies a few pixels apart.
  constexpr int32_t kMove = 4;
  size_t most = 0;
  int32_t bu = 0, bv = 0;
  for (int32_t dv = -kMove; dv <= kMove; ++dv)
    for (int32_t du = -kMove; du <= kMove; ++du) {
      size_t n = 0;
      for (const auto& [u, v] : at)
        if (const size_t i = o.Place(*this, u, v, du, dv); i != SIZE_MAX) n += o.print_[i];
      if (n > most || (n == most && std::abs(du) + std::abs(dv) < std::abs(bu) + std::abs(bv))) most = n, bu = du, bv = dv;
    }
  return {bu, bv};
}

std::vector<uint16_t> CPrintInside::HeldByOthers(const std::vector<const CPrintInside*>& others, bool thin) const {
  std::vector<std::pair<int32_t, int32_t>> at;
  for (int32_t v = 0; v < h_; ++v)
    for (int32_t u = 0; u < w_; ++u)
      if (print_[static_cast<size_t>(v) * w_ + u]) at.emplace_back(u, v);
  std::vector<uint16_t> held(print_.size(), 0);
  for (const CPrintInside* o : others) {
    const std::pair<int32_t, int32_t> move = MoveOnto(*o, at);
    const std::vector<uint8_t> theirs = thin ? o->Thin() : o->print_;
    for (int32_t v = 0; v < h_; ++v)
      for (int32_t u = 0; u < w_; ++u)
        if (const size_t i = o->Place(*this, u, v, move.first, move.second); i != SIZE_MAX && theirs[i])
          ++held[static_cast<size_t>(v) * w_ + u];
  }
  return held;
}

void CPrintInside::TakeWhatOthersHold(const std::vector<const CPrintInside*>& others) {
  if (print_.empty()) return;
  const std::vector<uint16_t> held = HeldByOthers(others, true);
  for (size_t i = 0; i < print_.size(); ++i) print_[i] |= held[i] > 0;
  wider_.clear();
  FindLinesThrough();
}

void CPrintInside::TakeWhatMostOthersHold(const std::vector<const CPrintInside*>& others) {
  if (print_.empty() || others.empty()) return;
  const std::vector<uint16_t> held = HeldByOthers(others, false);
  for (size_t i = 0; i < print_.size(); ++i) print_[i] |= 2 * static_cast<size_t>(held[i]) > others.size();
  wider_.clear();
  FindLinesThrough();
}

std::vector<uint8_t> CPrintInside::Thin() const {
  const auto w = static_cast<size_t>(w_);
  const std::vector<int32_t> across = Runs(print_, w_, h_, true), down = Runs(print_, w_, h_, false);
  // Print inside the box is printed as broad as its lines through the box, which a scan blurs.
  std::array<size_t, 2 * kThin> breadth{};
  for (int32_t v = 0; v < h_; ++v)
    for (int32_t u = 0; u < w_; ++u) {
      const size_t i = static_cast<size_t>(v) * w + static_cast<size_t>(u);
      if (!print_[i]) continue;
      if (lineColumn_[static_cast<size_t>(u)] && across[i] < 2 * kThin) ++breadth[static_cast<size_t>(across[i])];
      if (lineRow_[static_cast<size_t>(v)] && down[i] < 2 * kThin) ++breadth[static_cast<size_t>(down[i])];
    }
  const auto usual = static_cast<int32_t>(std::max_element(breadth.begin(), breadth.end()) - breadth.begin());
  const int32_t bound = std::max(kThin, usual + 1);
  std::vector<uint8_t> thin(print_.size(), 0);
  for (size_t i = 0; i < print_.size(); ++i) thin[i] = print_[i] && std::min(across[i], down[i]) <= bound;
  return thin;
}

void CPrintInside::FindLinesThrough() {
  lineRow_.assign(static_cast<size_t>(h_), 0), lineColumn_.assign(static_cast<size_t>(w_), 0);
  std::vector<int32_t> inColumn(static_cast<size_t>(w_), 0);
  for (int32_t v = 0; v < h_; ++v) {
    int32_t inRow = 0;
    for (int32_t u = 0; u < w_; ++u) {
      const bool p = print_[static_cast<size_t>(v) * w_ + u] != 0;
      inRow += p, inColumn[static_cast<size_t>(u)] += p;
    }
    lineRow_[static_cast<size_t>(v)] = 4 * inRow >= 3 * w_;
  }
  for (int32_t u = 0; u < w_; ++u)
    lineColumn_[static_cast<size_t>(u)] = 4 * inColumn[static_cast<size_t>(u)] >= 3 * h_;
}

const std::vector<uint8_t>& CPrintInside::Wider() const {
  if (!wider_.empty() || print_.empty()) return wider_;
  wider_ = WidenedTwice(print_, w_, h_);
  return wider_;
}

void CPrintInside::LeaveOutWritingAgainstTheSides() {
  // What runs on from a side into the box broader than a printed line and its blur, along a
  // quarter of the side or more, is the strokes of letters as wide (or as tall) as their boxes,
  // alike in most of them: print meets a side across it, or touches it in passing (a circle).
  constexpr int32_t kBroad = 6;
  const auto w = static_cast<size_t>(w_);
  const auto at = [&](bool upright, int32_t along, int32_t in) -> uint8_t& {
    return upright ? print_[static_cast<size_t>(along) * w + static_cast<size_t>(in)]
                   : print_[static_cast<size_t>(in) * w + static_cast<size_t>(along)];
  };
  for (const bool upright : {true, false}) {
    const int32_t length = upright ? h_ : w_, across = upright ? w_ : h_;
    for (const bool far : {false, true}) {
      // How far the print runs in from the side at each place along it.
      const auto inward = [&](int32_t along) {
        int32_t d = 0;
        while (d < across / 2 && at(upright, along, far ? across - 1 - kOut - d : kOut + d)) ++d;
        return d;
      };
      std::vector<char> broad(static_cast<size_t>(length), 0);
      int32_t count = 0;
      for (int32_t a = 2 * kOut; a < length - 2 * kOut; ++a)
        count += broad[static_cast<size_t>(a)] = inward(a) >= kBroad;
      if (4 * count < length - 4 * kOut) continue;
      for (int32_t a = 2 * kOut; a < length - 2 * kOut; ++a) {
        if (!broad[static_cast<size_t>(a)]) continue;
        const int32_t d = inward(a);
        for (int32_t k = 0; k < d; ++k) at(upright, a, far ? across - 1 - kOut - k : kOut + k) = 0;
      }
    }
  }
}

plat::Rect CPrintInside::Registered(const CPixMap& image, const plat::Rect& frame) const {
  constexpr int32_t kMove = 2;
  if (print_.empty()) return frame;
  const plat::Rect& b = image.GetBounds();
  std::array<std::array<int64_t, 2 * kMove + 1>, 2 * kMove + 1> on{};
  for (int32_t v = 0; v < h_; ++v)
    for (int32_t u = 0; u < w_; ++u) {
      if (!print_[static_cast<size_t>(v) * static_cast<size_t>(w_) + static_cast<size_t>(u)]) continue;
      const int32_t x = frame.left - kOut + u, y = frame.top - kOut + v;
      for (int32_t dy = -kMove; dy <= kMove; ++dy)
        for (int32_t dx = -kMove; dx <= kMove; ++dx)
          if (x + dx >= b.left && x + dx < b.right && y + dy >= b.top && y + dy < b.bottom &&
              IsSet(image, x + dx, y + dy))
            ++on[static_cast<size_t>(dy + kMove)][static_cast<size_t>(dx + kMove)];
    }
  // The least move among the best.
  int32_t bestX = 0, bestY = 0;
  int64_t best = on[kMove][kMove];
  for (int32_t dy = -kMove; dy <= kMove; ++dy)
    for (int32_t dx = -kMove; dx <= kMove; ++dx) {
      const int64_t n = on[static_cast<size_t>(dy + kMove)][static_cast<size_t>(dx + kMove)];
      if (n > best || (n == best && std::abs(dx) + std::abs(dy) < std::abs(bestX) + std::abs(bestY)))
        best = n, bestX = dx, bestY = dy;
    }
  plat::Rect moved = frame;
  moved.Offset(bestX, bestY);
  return moved;
}

int64_t CPrintInside::Inside(int32_t from, int32_t to, bool upright) const {
  int64_t n = 0;
  for (int32_t v = 2 * kOut; v < h_ - 2 * kOut; ++v)
    for (int32_t u = 2 * kOut; u < w_ - 2 * kOut; ++u) {
      const int32_t at = upright ? u : v;
      n += print_[static_cast<size_t>(v) * w_ + u] && (at < from + kOut || at >= to + kOut);
    }
  return n;
}

bool CPrintInside::Print(const plat::Rect& frame, int32_t x, int32_t y, bool wider) const {
  int32_t u = x - frame.left + kOut, v = y - frame.top + kOut;
  if (print_.empty()) return false;
  // Frames differ by a pixel or two: what lies past the compared rectangle by its edge goes
  // with the edge.
  if (wider) u = std::clamp(u, 0, w_ - 1), v = std::clamp(v, 0, h_ - 1);
  if (u < 0 || v < 0 || u >= w_ || v >= h_) return false;
  return (wider ? Wider() : print_)[static_cast<size_t>(v) * w_ + u] != 0;
}

bool CPrintInside::LeftOut(const CPixMap& image, const plat::Rect& frame, int32_t x, int32_t y) const {
  // A stroke that crosses a line across it runs on a few pixels past it; print that runs on
  // further is upright or slanting, crossed along its length.
  constexpr int32_t kThrough = 8;
  const int32_t u = x - frame.left + kOut, v = y - frame.top + kOut;
  if (print_.empty() || u < 0 || v < 0 || u >= w_ || v >= h_) return false;
  // The box's own lines where the frame cuts them are print like any other; a guide across the
  // box is held to by the baselines.
  const bool edge = v < 2 * kOut || v >= h_ - 2 * kOut;
  if (lineRow_[static_cast<size_t>(v)] && !edge) return false;
  if (lineColumn_[static_cast<size_t>(u)]) {
    // An upright line holds what crosses it, as a line across does: a stroke set on both sides.
    const auto line = [&](int32_t column) { return lineColumn_[static_cast<size_t>(column)] != 0; };
    int32_t a = u, e = u;
    while (a > 0 && line(a - 1)) --a;
    while (e + 1 < w_ && line(e + 1)) ++e;
    return !(IsSet(image, x - (u - a) - 1, y) && IsSet(image, x + (e - u) + 1, y));
  }
  const auto at = [&](int32_t row) { return print_[static_cast<size_t>(row) * w_ + u] != 0; };
  if (!at(v)) return false;
  int32_t a = v, e = v;
  while (a > 0 && v - a < kThrough && at(a - 1)) --a;
  while (e + 1 < h_ && e - v < kThrough && at(e + 1)) ++e;
  if (e - a >= kThrough) return true;
  return !(IsSet(image, x, y - (v - a) - 1) && IsSet(image, x, y + (e - v) + 1));
}

int64_t CPrintInside::Writing(const CPixMap& image, const plat::Rect& frame, const plat::Rect& r, bool wider) const {
  int64_t n = 0;
  for (int32_t y = r.top; y < r.bottom; ++y) EachSetPixel(image, r, y, [&](int32_t x) { n += !Print(frame, x, y, wider); });
  return n;
}

void CPrintInside::KeepAsMark() {
  mark_ = std::move(print_), markW_ = w_, markH_ = h_;
}

CPrintInside CPrintInside::Lent() const {
  CPrintInside p = *this;
  p.borrowed_ = Any();
  if (!p.mark_.empty()) p.mark_ = WidenedTwice(std::move(p.mark_), markW_, markH_);
  return p;
}

int64_t CPrintInside::OffTheMark(const CPixMap& image, const plat::Rect& frame, const plat::Rect& r, int64_t enough) const {
  int64_t n = 0;
  for (int32_t y = r.top; y < r.bottom && n < enough; ++y)
    EachSetPixel(image, r, y, [&](int32_t x) {
      const int32_t u = std::clamp(x - frame.left + kOut, 0, markW_ - 1), v = std::clamp(y - frame.top + kOut, 0, markH_ - 1);
      n += !mark_[static_cast<size_t>(v) * static_cast<size_t>(markW_) + static_cast<size_t>(u)];
    });
  return n;
}

int64_t CPrintInside::MarkOn(const CPixMap& image, const plat::Rect& frame, const plat::Rect& r, int32_t side,
                             bool apart, const std::vector<plat::Rect>& labels) const {
  // Counted in bins of half the square; the square is any two by two of them.
  const int32_t bin = std::max(side / 2, 1);
  const int32_t across = r.Width() / bin + 2, down = r.Height() / bin + 2;
  std::vector<int64_t> bins(static_cast<size_t>(across) * down, 0);
  for (int32_t y = r.top; y < r.bottom; ++y)
    EachSetPixel(image, r, y, [&](int32_t x) {
      if (Print(frame, x, y, false)) return;
      for (const plat::Rect& l : labels)
        if (x >= l.left && x < l.right && y >= l.top && y < l.bottom) return;
      if (apart)
        for (int32_t dy = -1; dy <= 1; ++dy)
          for (int32_t dx = -1; dx <= 1; ++dx)
            if (Print(frame, x + dx, y + dy, false)) return;
      ++bins[static_cast<size_t>((y - r.top) / bin) * across + (x - r.left) / bin];
    });
  int64_t most = 0;
  for (int32_t v = 0; v + 1 < down; ++v)
    for (int32_t u = 0; u + 1 < across; ++u) {
      const size_t i = static_cast<size_t>(v) * across + u;
      most = std::max(most, bins[i] + bins[i + 1] + bins[i + across] + bins[i + across + 1]);
    }
  return most;
}

std::vector<std::vector<plat::Rect>> LabelsIn(const CPixMap& image, const std::vector<plat::Rect>& frames,
                                              int32_t least) {
  std::vector<std::vector<plat::Rect>> labels(frames.size());
  if (frames.size() < 4) return labels;
  std::vector<int64_t> all(frames.size(), -1);  // each box's ink, counted when first asked for
  // A top corner of the box, a third of it across and a quarter down, where a label is printed
  // (the bottom is where points and commas are written). What lies wholly in it, clear of the
  // rest of the box, is too small for a letter written in the box and apart from it.
  const auto zoneOf = [](const plat::Rect& f, int corner) {
    const int32_t w = f.Width() / 3, h = f.Height() / 4, x = corner ? f.right - w : f.left;
    return plat::Rect{x, f.top, x + w, f.top + h};
  };
  std::vector<std::vector<plat::Rect>> pieces(frames.size());
  std::vector<char> mask;
  std::vector<plat::Rect> zones(frames.size());
  std::vector<char> inkedZone(frames.size());
  for (int corner = 0; corner < 2; ++corner) {
    size_t inkedZones = 0;
    for (size_t k = 0; k < frames.size(); ++k) {
      pieces[k].clear();
      const plat::Rect z = zones[k] = plat::Intersect(zoneOf(frames[k], corner), image.GetBounds());
      bool any = false;
      if (z.Width() >= 4 && z.Height() >= 4)
        for (int32_t y = z.top; y < z.bottom && !any; ++y) any = image.CountRowPixels(z.left, z.right - 1, y) > 0;
      inkedZones += inkedZone[k] = any;
    }
    // A corner some quarter of whose inked boxes hold no label is none: the rest go unread (a
    // guide through every box's corner).
    const size_t misses = inkedZones - (3 * inkedZones + 3) / 4;
    size_t holding = 0, besideWriting = 0, missed = 0;
    for (size_t k = 0; k < frames.size() && missed <= misses; ++k) {
      if (!inkedZone[k]) continue;
      const plat::Rect& z = zones[k];
      const int32_t w = z.Width(), h = z.Height();
      mask.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
      for (int32_t y = z.top; y < z.bottom; ++y)
        for (int32_t x = z.left; x < z.right; ++x)
          mask[static_cast<size_t>(y - z.top) * static_cast<size_t>(w) + static_cast<size_t>(x - z.left)] =
              IsSet(image, x, y);
      int64_t ink = 0;
      EachPiece(mask, w, h, [&](const std::vector<size_t>& piece, int32_t u0, int32_t u1, int32_t v0, int32_t v1) {
        // A piece that reaches the edges towards the box's middle runs on into the box.
        if ((corner ? u0 == 0 : u1 == w - 1) || v1 == h - 1) return;
        ink += static_cast<int64_t>(piece.size());
        pieces[k].push_back({z.left + u0, z.top + v0, z.left + u1 + 1, z.top + v1 + 1});
      });
      // Grain leaves a speck or two in a corner; a printed name is a few strokes.
      if (ink < 6) {
        ++missed;
        continue;
      }
      ++holding;
      if (all[k] < 0) {
        int32_t emptyColumns = 0, emptyRows = 0;
        all[k] = image.CountPixelsInRect(frames[k], emptyColumns, emptyRows);
      }
      if (all[k] - ink >= least) ++besideWriting;
    }
    // Nearly every box whose corner holds anything holds it apart there (a label printed light
    // may not reach the picture), and some hold a letter besides: small marks written alone in
    // their boxes (quotes) are no labels.
    if (missed > misses || holding < 4 || besideWriting < 2) continue;
    for (size_t k = 0; k < frames.size(); ++k) labels[k].insert(labels[k].end(), pieces[k].begin(), pieces[k].end());
  }
  return labels;
}

}  // namespace gridsep
