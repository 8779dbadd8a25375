/*
 * Turns PostScript text into outline nodes without a full interpreter: numbers go onto an operand
 * stack and recognised words use them up. Path operators build nodes in a working path; a painting
 * operator appends that path to the result, and a few other words throw it away. The scale is
 * settled from the bounding box before the first operator runs, and is kept in a global that
 * carries over to the next read. Failures deep in the operators are thrown as ReadFailed and
 * become null at the public entry point.
 */
#include "engine/eps/eps_reader.h"

#include "engine/eps/ipsstream.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>

namespace {

constexpr double kDefaultScale = 10.0;
double g_readerScale = kDefaultScale;

constexpr int32_t kStackSize = 100;
constexpr uint16_t kLowerCase = 0x1000;

int16_t ToCoordinate(double v) {
  const double r = std::ceil(v - 0.5);
  if (!(r > -32767)) return -32767;  // NaN too
  if (r > 32767) return 32767;
  return static_cast<int16_t>(r);
}

// Folds only ASCII letters, whatever the locale. The loop stops at the shorter string's end, and
// the final test then rejects a mere prefix.
bool EqualIgnoringCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (lower(*a) != lower(*b)) return false;
  }
  return *a == *b;
}

// Why a read gives up: the caller returns null.
struct ReadFailed {};

// Holds the state of a single read. Nothing resets the stack, the transform or the paths, so each
// picture needs a new reader.
class EpsReader {
public:
  EpsReader(ipsstream& in, int32_t masters) : in_(in), masters_(masters), path_(masters), result_(masters) {}

  std::unique_ptr<CONTOUR> Read(double targetSize);

private:
  struct Point {
    double x, y;
  };

  void Push(double v) {
    // When the stack is full, further numbers are dropped and the first 100 stay.
    if (count_ < kStackSize) stack_[count_++] = v;
  }
  // Fails the read unless n operands are there.
  void Need(int32_t n) const {
    if (count_ < n) throw ReadFailed{};
  }
  // Operand i counted from the bottom of the top n.
  double Arg(int32_t n, int32_t i) const { return stack_[count_ - n + i]; }
  // Applies the picture's own scale and translation, then moves the box origin to zero, then
  // converts to outline units: x = 150 with x0_ = 100, scale_ = 10 and no transform gives 500.
  Point Mapped(double x, double y) const {
    return {(sx_ * x + tx_ - x0_) * scale_, (sy_ * y + ty_ - y0_) * scale_};
  }
  // The operand pair at i of the top n, mapped; it becomes the current point.
  Point TakePoint(int32_t n, int32_t i) {
    current_ = Mapped(Arg(n, i), Arg(n, i + 1));
    return current_;
  }
  void Append(CONTOUR& to, uint16_t header, std::initializer_list<Point> points);
  void Operator(const char* name);
  void PathOperator(char op);
  void SetMoveOpen(bool open);
  void Paint(bool open);
  void Discard() {
    path_.Clear();
    lastMove_ = -1;
  }

  ipsstream& in_;
  int32_t masters_;
  CONTOUR path_;
  CONTOUR result_;
  double stack_[kStackSize] = {};
  int32_t count_ = 0;
  double sx_ = 1, sy_ = 1, tx_ = 0, ty_ = 0, x0_ = 0, y0_ = 0, scale_ = kDefaultScale;
  Point current_ = {0, 0};
  // Index in path_ of the latest move, or -1; it must be reset whenever path_ is emptied.
  int32_t lastMove_ = -1;
  // Set once cv, mo or li is seen; it changes what the operator s does.
  bool dialect_ = false;
};

// Writes the same points into every master. Callers pass the end point first and the control
// points after it, the order in which a node stores them.
void EpsReader::Append(CONTOUR& to, uint16_t header, std::initializer_list<Point> points) {
  NODE node;
  node.Init();
  NODE::SetHeader(node.bytes, header);
  int32_t j = 0;
  for (const Point& p : points) {
    const PACKEDPOINT packed = {ToCoordinate(p.x), ToCoordinate(p.y)};
    for (int32_t m = 0; m < masters_; ++m) NODE::SetPoint(node.bytes, masters_, j, m, packed);
    ++j;
  }
  if (!to.AppendNode(node.bytes)) throw ReadFailed{};
}

// Changes the latest subpath only; earlier moves in the path keep their flag.
void EpsReader::SetMoveOpen(bool open) {
  if (lastMove_ < 0 || lastMove_ >= path_.NodeCount()) return;
  uint8_t* move = path_.GetNode(lastMove_);
  const uint16_t header = NODE::Header(move);
  NODE::SetHeader(move, open ? header | NODE_OPEN : header & ~NODE_OPEN);
}

void EpsReader::Paint(bool open) {
  SetMoveOpen(open);
  if (path_.NodeCount() > 0) {
    result_.AppendNodes(&path_, 0, path_.NodeCount());
    if (result_.Error()) throw ReadFailed{};
  }
  Discard();
}

void EpsReader::PathOperator(char op) {
  const uint16_t lower = op >= 'a' && op <= 'z' ? kLowerCase : 0;
  switch (op) {
    case 'm': {
      Need(2);
      const Point p = TakePoint(2, 0);
      // Taken before the append, when the count equals the index the new move will get.
      lastMove_ = path_.NodeCount();
      Append(path_, 0x8000 | NODE_MOVE, {p});
      count_ -= 2;
      return;
    }
    case 'L':
    case 'l': {
      Need(2);
      const Point p = TakePoint(2, 0);
      Append(path_, lower | NODE_LINE, {p});
      count_ -= 2;
      return;
    }
    case 'C':
    case 'c': {
      Need(6);
      // The control points use Mapped, not TakePoint, so that only the end becomes the current
      // point.
      const Point c1 = Mapped(Arg(6, 0), Arg(6, 1)), c2 = Mapped(Arg(6, 2), Arg(6, 3));
      const Point end = TakePoint(6, 4);
      Append(path_, lower | NODE_CURVE, {end, c1, c2});
      count_ -= 6;
      return;
    }
    case 'V':
    case 'v': {
      Need(4);
      // The first control point is the current point, so it must be copied before TakePoint
      // replaces current_.
      const Point c1 = current_, c2 = Mapped(Arg(4, 0), Arg(4, 1));
      const Point end = TakePoint(4, 2);
      Append(path_, lower | NODE_CURVE, {end, c1, c2});
      count_ -= 4;
      return;
    }
    case 'Y':
    case 'y': {
      Need(4);
      const Point c1 = Mapped(Arg(4, 0), Arg(4, 1));
      const Point end = TakePoint(4, 2);
      // The second control point coincides with the end point.
      Append(path_, lower | NODE_CURVE, {end, c1, end});
      count_ -= 4;
      return;
    }
    case 'B':
    case 'F':
    case 'S':
      Paint(true);
      return;
    case 'b':
    case 'f':
    case 'h':
      Paint(false);
      return;
    case 's':
      if (dialect_) {
        // Passes the move's existing flag back to Paint, so the subpath stays open or closed as it
        // was, for example after cp; with no move it counts as closed.
        Paint(lastMove_ >= 0 && lastMove_ < path_.NodeCount() &&
              (NODE::Header(path_.GetNode(lastMove_)) & NODE_OPEN));
      } else {
        Paint(false);
      }
      return;
    case '*':
    case 'N':
    case 'n':
      Discard();
      return;
    default:
      count_ = 0;
      return;
  }
}

void EpsReader::Operator(const char* name) {
  if (!name[0]) return;
  if (!name[1]) {
    PathOperator(name[0]);
    return;
  }
  if (!std::strcmp(name, "cv") || !std::strcmp(name, "mo") || !std::strcmp(name, "li")) {
    dialect_ = true;
    PathOperator(name[0] == 'c' ? 'c' : name[0] == 'm' ? 'm' : 'l');
    return;
  }
  if (!std::strcmp(name, "scale")) {
    if (count_ >= 2) {
      sx_ = Arg(2, 0);
      sy_ = Arg(2, 1);
    }
  } else if (!std::strcmp(name, "translate")) {
    if (count_ >= 2) {
      // The offset is multiplied by the scale in force now, so order matters: 2 2 scale followed
      // by 10 0 translate gives tx_ = 20.
      tx_ = sx_ * Arg(2, 0);
      ty_ = sy_ * Arg(2, 1);
    }
  } else if (!std::strcmp(name, "clp")) {
    Discard();
  } else if (!std::strcmp(name, "cp")) {
    SetMoveOpen(false);
  } else if (!std::strcmp(name, "ef")) {
    Paint(false);
  }
  // Words without a meaning here still clear the stack, so their operands cannot reach a later
  // path operator.
  count_ = 0;
}

std::unique_ptr<CONTOUR> EpsReader::Read(double targetSize) {
  char word[512];
  if (!in_.FindText("%!PS", 64)) return nullptr;
  // The length is tested before the string is built, because that constructor reads ten characters
  // regardless of a terminator.
  if (in_.NextToken(word, sizeof word) != ipsstream::kComment || std::strlen(word) < 10 ||
      !EqualIgnoringCase(std::string(word, 10).c_str(), "!PS-Adobe-"))
    return nullptr;
  if (!in_.FindToken(ipsstream::kStructure, "BoundingBox:")) return nullptr;
  double box[4];
  for (double& v : box) {
    const int32_t kind = in_.NextToken(word, sizeof word);
    if (kind != ipsstream::kInteger && kind != ipsstream::kReal) return nullptr;
    v = in_.number;
  }
  double largest = 0;
  for (int32_t i = 0; i < 4; ++i) {
    // Rounds the box outward, so largest is not underestimated.
    const double whole = i < 2 ? std::floor(box[i]) : std::ceil(box[i]);
    largest = std::max(largest, std::fabs(whole));
  }
  double scale = EpsReaderScale();
  if (targetSize != 0) {
    x0_ = box[0];
    y0_ = box[1];
    // A box 50 points high with a target of 700 gives 14; a box without height keeps the shared
    // scale.
    if (box[3] - box[1] > 0) scale = targetSize / (box[3] - box[1]);
  } else if (largest * scale > 30000) {
    // With largest = 5000 and a scale of 10 the picture would reach 50000 units, so the scale
    // drops to 6; it never goes below 1 here.
    scale = std::max(1.0, std::trunc(30000 / largest));
  }
  if (!std::isfinite(scale)) scale = kDefaultScale;
  // Stored before the body is parsed, so the new scale remains even if the read fails later.
  SetEpsReaderScale(scale);
  scale_ = scale;

  // Skips the prolog, whose definitions would otherwise be run as operators.
  if (!in_.FindToken(ipsstream::kStructure, "EndProlog")) return nullptr;
  for (;;) {
    const int32_t kind = in_.NextToken(word, sizeof word);
    if (kind == ipsstream::kEnd || !in_.good()) break;
    if (kind == ipsstream::kInteger || kind == ipsstream::kReal) {
      Push(in_.number);
    } else if (kind == ipsstream::kName || kind == ipsstream::kLiteral) {
      Operator(word);
    } else if (kind == ipsstream::kStructure) {
      if (EqualIgnoringCase(word, "BeginSetup")) {
        if (!in_.FindToken(ipsstream::kStructure, "EndSetup")) return nullptr;
      } else if (EqualIgnoringCase(word, "Trailer")) {
        break;
      } else {
        // Drops the rest of the comment line so that its words and numbers are not parsed as
        // picture content.
        in_.ReadLine(word, sizeof word);
      }
    }
  }
  // Only painted paths are returned; a path still pending in path_ is lost, and the outline may be
  // empty without being null.
  auto out = std::make_unique<CONTOUR>(masters_);
  out->Adopt(&result_);
  return out;
}

}  // namespace

double EpsReaderScale() { return g_readerScale; }
void SetEpsReaderScale(double scale) { g_readerScale = scale; }
void ResetEpsReaderScale() { g_readerScale = kDefaultScale; }

int32_t MaxIntReal(int32_t a, double b) {
  // Written as a negation so that a NaN b returns a.
  if (!(b > a)) return a;
  // Saturates before the cast, which is undefined for values outside the range. No lower check is
  // needed, since b is above a by now.
  if (b >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(b);
}

std::unique_ptr<CONTOUR> ReadEpsContour(std::streambuf* buffer, int32_t masters, double targetSize) {
  if (!buffer || masters < 1 || masters > kMasterCapacity) return nullptr;
  ipsstream in(buffer);
  try {
    EpsReader reader(in, masters);
    return reader.Read(targetSize);
  } catch (const ReadFailed&) {
    return nullptr;
  }
}

std::unique_ptr<CONTOUR> ReadEpsFile(const std::string& path, int32_t masters, double targetSize) {
  std::filebuf file;
  if (!file.open(path, std::ios_base::in | std::ios_base::binary)) return nullptr;
  return ReadEpsContour(&file, masters, targetSize);
}
