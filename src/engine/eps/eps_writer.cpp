/*
 * Prints one master of an outline as EPS text. The outline is first converted into a one-master
 * copy without quadratics, and both the bounding box and the path lines come from that copy with
 * the same factor. The complete text is built in memory before a stream or file is touched, so a
 * failed build writes nothing. The prolog defines the short operators that the path lines use, so
 * the two must change together.
 */
#include "engine/eps/eps_writer.h"

#include "engine/outline/contour.h"
#include "engine/curves/curve_converters.h"
#include "engine/core/engine_prefs.h"
#include "engine/outline/simple_iterator.h"
#include "foundation/errors.h"
#include "platform/core/file.h"

#include <charconv>
#include <new>
#include <ostream>

namespace {

// Stops short of the end of the comments because the bounding box line, known only at run time,
// goes between this and the prolog.
constexpr char kHeader[] =
    "%!PS-Adobe-3.0\n"
    "%%Creator: Korvane\n"
    "%%Title:\n"
    "%%CreationDate: Fri Jun 23 18:43:07 1995\n";

// Here f only closes a subpath; the filling is done once by *U in the trailer, so all subpaths are
// filled together and inner contours can form holes. The setup's begin keeps the dictionary open
// for the path lines.
constexpr char kProlog[] =
    "%%EndComments\n"
    "%%BeginProlog\n"
    "/Korvane 24 dict def Korvane begin\n"
    "/Version 0 def\n"
    "/bd {bind def} def\n"
    "/n {newpath} bd\n"
    "/c {curveto} bd\n"
    "/C {curveto} bd\n"
    "/L {lineto} bd\n"
    "/l {lineto} bd\n"
    "/m {moveto} bd\n"
    "/f {closepath} bd\n"
    "/S {} bd\n"
    "/*u { } bd\n"
    "/*U { fill} bd\n"
    "/A {pop} bd\n"
    "/O {pop} bd\n"
    "/D {pop} bd\n"
    "/g {setgray} bd\n"
    "end\n"
    "%%EndProlog\n"
    "%%BeginSetup\n"
    "Korvane begin\n"
    "n\n"
    "%%EndSetup\n"
    "0 A  *u 0 O 0 g\n"
    "0 D\n";

// The end here balances the begin in the setup section.
constexpr char kTrailer[] =
    "*U\n"
    "%%PageTrailer\n"
    "showpage\n"
    "%%Trailer\n"
    "end\n"
    "%%EOF\n";

// Puts the separating space before a token, not after it, so lines have no trailing blanks.
// Operator and EndLine finish a line and clear the pending space.
class EpsText {
public:
  EpsText(std::string& out, double f) : out_(out), f_(f) {}

  // Coordinates in points with two decimals, whatever the user's locale.
  void Number(int32_t v) {
    char digits[64];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, v * f_, std::chars_format::fixed, 2);
    if (ec != std::errc()) end = digits;
    if (pendingSpace_) out_ += ' ';
    out_.append(digits, end);
    pendingSpace_ = true;
  }
  void Point(PACKEDPOINT p) {
    Number(p.x);
    Number(p.y);
  }
  // A word that numbers follow.
  void Label(const char* word) {
    out_ += word;
    pendingSpace_ = true;
  }
  void EndLine() {
    out_ += '\n';
    pendingSpace_ = false;
  }
  void Operator(const char* op) {
    if (pendingSpace_) out_ += ' ';
    out_ += op;
    EndLine();
  }

private:
  std::string& out_;
  double f_;
  bool pendingSpace_ = false;
};

// One path line per node of an outline that holds only moves, lines and cubics.
void WritePaths(EpsText& text, const CONTOUR& copy) {
  // The header, start and last point and the segment count all belong to the subpath being
  // printed; each move resets them.
  uint16_t moveHeader = NODE_MOVE;
  PACKEDPOINT start = {0, 0}, last = {0, 0};
  int32_t segments = 0;
  auto closeSubpath = [&] {
    if (moveHeader & NODE_OPEN) {
      text.Operator("S");
      return;
    }
    // Draws the closing side explicitly when the outline does not end on its start point.
    if (last != start) {
      text.Point(start);
      text.Operator("l");
    }
    text.Operator("f");
  };
  const uint8_t* node = copy.Nodes();
  for (int32_t i = 0; i < copy.NodeCount(); ++i, node = NODE::Next(node, 1)) {
    const uint16_t header = NODE::Header(node);
    switch (NODE::Kind(node)) {
      case NODE_MOVE:
        // A move that drew nothing gets no closing operator, so consecutive moves print only their
        // m lines.
        if (segments) {
          closeSubpath();
          text.Operator("1 D");
        }
        start = last = NODE::Point(node, 1, 0, 0);
        text.Point(start);
        text.Operator("m");
        moveHeader = header;
        segments = 0;
        break;
      case NODE_LINE:
        last = NODE::Point(node, 1, 0, 0);
        text.Point(last);
        text.Operator("l");
        ++segments;
        break;
      case NODE_CURVE:
        last = NODE::Point(node, 1, 0, 0);
        // curveto wants both control points before the end point, while the node stores the end
        // point first.
        text.Point(NODE::Point(node, 1, 1, 0));
        text.Point(NODE::Point(node, 1, 2, 0));
        text.Point(last);
        // Both names are defined as curveto, so the case only records smoothness and does not
        // alter the printed shape.
        text.Operator(header & NODE_SMOOTH ? "c" : "C");
        ++segments;
        break;
      default:
        break;
    }
  }
  // The last subpath has no following move to close it.
  if (segments) closeSubpath();
}

// The whole text of one master; false when there is nothing to print or the copy fails.
bool BuildEpsText(const EPSFONTVALUES* font, const CONTOUR* contour, int32_t master, std::string& out) {
  if (!contour || contour->NodeCount() == 0 || master < 0 || master >= contour->Masters()) return false;
  CONTOUR copy(1);
  try {
    // Quadratic runs become cubics, so the copy holds only what the operators can say.
    SIMPLE_ITERATOR sink(&copy);
    // The iterators form a chain: the contour feeds the converter, which feeds the sink that
    // appends to copy.
    TO_CURVES_ITERATOR curves(&sink, nullptr);
    contour->Iterate(&curves, master, 0, 0);
  } catch (const CodedError&) {
    return false;
  }
  if (copy.Error() || copy.NodeCount() == 0) return false;

  const double f = EpsScaleFactor(font);
  BOUNDS box;
  copy.GetBounds(&box, 0);
  out = kHeader;
  EpsText text(out, f);
  text.Label("%%BoundingBox:");
  text.Point({box.xMin, box.yMin});
  text.Point({box.xMax, box.yMax});
  text.EndLine();
  out += kProlog;
  WritePaths(text, copy);
  out += kTrailer;
  return true;
}

}  // namespace

// Gives the points per font unit. Without a usable font it assumes an em of 1000 and an ascender
// of 700.
double EpsScaleFactor(const EPSFONTVALUES* font) {
  int64_t upm = 1000, h = 700;
  if (font && font->unitsPerEm > 0) {
    upm = font->unitsPerEm;
    h = font->ascender;
  }
  // An ascender below a quarter of the em is replaced by 70% of it: 100 on an em of 1000 becomes
  // 700.
  if (h < upm / 4) h = upm * 7 / 10;
  if (h < 1) h = 1;  // an em of a few units: keep the factor finite
  // With the option on, the ascender height maps to 400 points (700 units give about 0.571);
  // otherwise the em maps to 1000 points (2048 units give about 0.488).
  return EnginePrefs().epsScaleOption ? 400.0 / static_cast<double>(h) : 1000.0 / static_cast<double>(upm);
}

bool WriteEpsContour(std::streambuf* buffer, const EPSFONTVALUES* font, const CONTOUR* contour, int32_t master) {
  std::ostream stream(buffer);
  // A stream made on a null buffer starts out bad, so this also rejects null.
  if (!stream.good()) return false;
  std::string text;
  if (!BuildEpsText(font, contour, master, text)) return false;
  stream.write(text.data(), static_cast<std::streamsize>(text.size()));
  // Flushed before the test, since an error in buffered output may show only now.
  stream.flush();
  return !stream.fail();
}

bool WriteEpsFile(const std::string& path, const EPSFONTVALUES* font, const CONTOUR* contour, int32_t master) {
  std::string text;
  if (path.empty() || !BuildEpsText(font, contour, master, text)) return false;
  try {
    // Replaces the file in one step, so a failure does not leave a half-written picture under this
    // name.
    plat::ReplaceFileAtomically(path, text);
  } catch (const plat::FileError&) {
    return false;
  }
  return true;
}
