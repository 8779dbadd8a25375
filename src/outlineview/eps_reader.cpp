// The path of an Illustrator-style EPS file read into an outline: the header is checked, the
// prolog skipped, and the path construction and painting operators interpreted with a small
// operand stack; every painted path joins the outline.
#include <strings.h>

#include <cmath>
#include <cstring>
#include <streambuf>
#include <string_view>

#include "engine/eps/ipsstream.h"
#include "outlineview/outline_contour.h"

namespace {

// The file's bytes as a read-only stream buffer, without a copy.
class MemoryBuffer : public std::streambuf {
public:
  // setg takes a writable pointer, hence the cast; with just a get area set, nothing is written
  // through it. The bytes stay the caller's and must outlive the buffer.
  MemoryBuffer(const char* data, size_t size) {
    char* p = const_cast<char*>(data);
    setg(p, p, p + size);
  }

protected:
  // Moves the read position alone, anywhere from 0 to the size inclusive. A request outside that
  // range, or for output only, gives -1 and leaves the position where it was.
  pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override {
    if (!(which & std::ios_base::in)) return pos_type(off_type(-1));
    const off_type base = dir == std::ios_base::beg ? 0 : dir == std::ios_base::cur ? gptr() - eback() : egptr() - eback();
    const off_type at = base + off;
    if (at < 0 || at > egptr() - eback()) return pos_type(off_type(-1));
    setg(eback(), eback() + at, egptr());
    return pos_type(at);
  }
  pos_type seekpos(pos_type pos, std::ios_base::openmode which) override {
    return seekoff(off_type(pos), std::ios_base::beg, which);
  }
};

class EpsReader {
public:
  // Holds references to the target and the stream, so both must outlive the reader.
  EpsReader(COutlineContour& target, ipsstream& in, int32_t em) : target_(target), in_(in), em_(em), path_(em) {}

  // 0 read to the end or the trailer, -1 a setup section without end, -2 an operator short
  // of operands, -3 a coordinate beyond 32 bits.
  int32_t Body() {
    char word[ipsstream::kMaxText + 1];
    for (;;) {
      const int32_t kind = in_.NextToken(word, sizeof word);
      if (kind == ipsstream::kEnd || !in_) return 0;
      if (kind == ipsstream::kInteger || kind == ipsstream::kReal) {
        // Operands beyond the hundredth are dropped; the first hundred stay on the stack.
        if (count_ < kStack) stack_[count_++] = in_.number;
      } else if (kind == ipsstream::kStructure) {
        if (std::strcmp(word, "BeginSetup") == 0 && !in_.FindToken(ipsstream::kStructure, "EndSetup")) return -1;
        if (std::strcmp(word, "Trailer") == 0) return 0;
      } else if (kind == ipsstream::kName || kind == ipsstream::kLiteral) {
        // Any state but 0 ends the reading at once, and ReadEps then empties the outline.
        if (const int32_t state = Operator(word)) return state;
      }
    }
  }

private:
  static constexpr int32_t kStack = 100;

  // Gives the top n operands in the order they were pushed: with 1 2 3 on the stack, n = 2 gives
  // 2, 3 and leaves 1. With fewer than n, the stack stays as it is.
  bool Pop(int n, double* out) {
    if (count_ < n) return false;
    count_ -= n;
    for (int i = 0; i < n; ++i) out[i] = stack_[count_ + i];
    return true;
  }

  bool Map(double x, double y, IPOINT& p) const {
    // Rounds to the nearest unit, halves downwards: 2.5 becomes 2 and -2.5 becomes -3. With a
    // scale of 0.001 and em 1000, x = 500 maps to 500.
    const double px = std::ceil((sx_ * x + tx_) * em_ - 0.5), py = std::ceil((sy_ * y + ty_) * em_ - 0.5);
    // Written as a negated test so that NaN, which fails each comparison, is refused too.
    if (!(std::fabs(px) <= INT32_MAX && std::fabs(py) <= INT32_MAX)) return false;
    p = IPOINT{static_cast<int32_t>(px), static_cast<int32_t>(py)};
    return true;
  }

  int32_t Operator(const char* word) {
    const std::string_view w = word;
    // A later scale or translate replaces the earlier one instead of combining with it. With fewer
    // than two operands nothing changes, but the stack is still emptied.
    if (w == "scale" || w == "translate") {
      double v[2];
      if (count_ >= 2) {
        Pop(2, v);
        if (w == "scale") {
          sx_ = v[0];
          sy_ = v[1];
        } else {
          tx_ = -v[0];
          ty_ = -v[1];
        }
      }
      count_ = 0;
      return 0;
    }
    if (w == "clp") {
      path_.Clear();
      return 0;
    }
    if (w == "cp") return 0;
    char op = w.size() == 1 ? w[0] : 0;
    if (w == "cv") op = 'c';
    if (w == "mo") op = 'm';
    if (w == "li") op = 'l';
    if (w == "ef") op = 'f';
    // Unknown words drop their operands, so that a later path operator can't take them for its
    // own.
    if (op == 0) {
      count_ = 0;
      return 0;
    }
    double v[6];
    IPOINT p[3];
    switch (op) {
      case 'm':
      case 'l':
      case 'L':
        if (!Pop(2, v)) return -2;
        if (!Map(v[0], v[1], p[0])) return -3;
        path_.AddPoints(op == 'm' ? kOutlineMove : kOutlineLine, p);
        current_ = p[0];
        return 0;
      case 'c':
      case 'C':
        if (!Pop(6, v)) return -2;
        // AddPoints gets the end point first, then the two control points, whereas the operands
        // have the end point last.
        if (!Map(v[4], v[5], p[0]) || !Map(v[0], v[1], p[1]) || !Map(v[2], v[3], p[2])) return -3;
        break;
      case 'v':
      case 'V':
        if (!Pop(4, v)) return -2;
        if (!Map(v[2], v[3], p[0]) || !Map(v[0], v[1], p[2])) return -3;
        // The first control point is the current point, so current_ has to follow every move, line
        // and curve.
        p[1] = current_;
        break;
      case 'y':
      case 'Y':
        if (!Pop(4, v)) return -2;
        if (!Map(v[2], v[3], p[0]) || !Map(v[0], v[1], p[1])) return -3;
        p[2] = p[0];
        break;
      case 'h':
      case 'f':
      case 'F':
      case 's':
      case 'S':
      case 'b':
      case 'B':
        // Filling and stroking alike add the path to the target; clearing it keeps the next
        // painting operator from adding it again.
        target_.AppendPoints(path_);
        path_.Clear();
        return 0;
      case 'n':
      case 'N':
      case '*':
        path_.Clear();
        return 0;
      default:
        count_ = 0;
        return 0;
    }
    path_.AddPoints(kOutlineCubic, p);
    current_ = p[0];
    return 0;
  }

  COutlineContour& target_;
  ipsstream& in_;
  int32_t em_;
  COutlineContour path_;
  double stack_[kStack] = {};
  int32_t count_ = 0;
  double sx_ = 1.0, sy_ = 1.0, tx_ = 0.0, ty_ = 0.0;
  IPOINT current_{0, 0};
};

bool IsNumber(int32_t kind) { return kind == ipsstream::kInteger || kind == ipsstream::kReal; }

// The steps read on from one another, so the parts must come in this order. The bounding box has
// to hold four numbers, but their values are not used.
bool ReadHeader(ipsstream& in) {
  char word[ipsstream::kMaxText + 1];
  if (!in.FindText("%!PS", 0)) return false;
  if (in.NextToken(word, sizeof word) != ipsstream::kComment || strncasecmp(word, "!PS-Adobe-", 10) != 0)
    return false;
  if (!in.FindToken(ipsstream::kStructure, "BoundingBox:")) return false;
  for (int i = 0; i < 4; ++i)
    if (!IsNumber(in.NextToken(word, sizeof word))) return false;
  return in.FindToken(ipsstream::kStructure, "EndProlog");
}

}  // namespace

// The outline is emptied and given its em before anything is read, so null data or a refused
// header leaves an empty outline of that em.
void COutlineContour::ReadEps(const char* data, size_t size, int32_t em) {
  Clear();
  SetUnitsPerEm(em);
  if (!data) return;
  MemoryBuffer buffer(data, size);
  ipsstream in(&buffer);
  if (!ReadHeader(in)) return;
  EpsReader reader(*this, in, em);
  // A damaged body leaves nothing: not the paths read before the damage either.
  if (reader.Body() < 0) Clear();
}
