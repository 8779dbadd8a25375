// The autotracer against potrace on the same 1-bit pictures. Clean pictures: glyph cells of 64
// to 512 pixels and a whole 600 dpi sheet, rendered here with FreeType from fonts in Debian
// packages. Scanned pictures: the corpus of scripts/make_trace_corpus.py (handwriting on ruled
// boxes and printed grids, turned, blurred, noisy, JPEG-compressed) at 200, 300 and 600 dpi,
// made on first use into LUMI_TRACE_CORPUS (default: trace-corpus beside this program) and
// thresholded as the program does; per resolution the whole sheets, the same sheets without
// their ruled lines, and every cell of the sheets. The corpus' hand pages (pen strokes of
// uneven pressure on faint rules, at 300 dpi and upscaled 2x) come with their truth, the strokes
// as drawn, and are traced with and without their rules.
//
// Ours traces at the default options (tolerance 1, curve fit 1.0, straighten angle 3, cubic
// curves with extreme points), potrace at its defaults and, as _PotraceTurd0, keeping every
// speck as ours does (turdsize 0). _Ours times TraceImage alone; _OursContours times the
// program's driver, COutlineContour::TraceContours, the road of Trace Bitmap and Place Into
// Font: from a 1-bit picture for the glyph cells and sheets, and from the page as the program
// holds an opened JPEG (32 bits, thresholded by the driver) for the hand pages. potrace is
// given its bitmap ready. Our outline for the counters comes through the driver (font units,
// y down). Counters: DiffPixels, the pixels of the outline rasterised at 1:1 that differ from
// the source (the same 1-bit rasteriser for both); DiffTruth, the same against the strokes as
// drawn (hand pages only); DiffCairo, DiffPixels through cairo (no anti-aliasing, non-zero
// winding) as a cross-check; SegmentsDrawn, the segments as drawn (a potrace corner
// is two lines), and SegmentsLike, counted like for like (a potrace corner is one segment, as
// potrace counts it; ours traced without extreme points, which potrace does not put in, and
// without the contours of two pixels or less, which potrace drops as specks). The Tight cases
// trace ours with the curve fit of the "Tight" preset (0.5).

#include "engine/outline/contour.h"
#include "engine/image/image.h"
#include "engine/tracer/trace_request.h"
#include "foundation/lfile.h"
#include "outlineview/outline_contour.h"
#include "outlineview/rasterizer.h"
#include "outlineview/scan_converter.h"
#include "pixmap/core/pix_map.h"
#include "pixmap/io/pix_map_png.h"
#include "pixmap/ops/threshold.h"
#include "platform/core/trace_options.h"
#include "potrace_outline.h"

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_BITMAP_H
#include <potracelib.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A 1-bit picture, one byte per pixel (1 = ink), rows top first.
struct Picture {
  int32_t w = 0, h = 0;
  std::vector<uint8_t> ink;
  uint8_t At(int32_t x, int32_t y) const { return ink[static_cast<size_t>(y) * w + x]; }
};

const char* const kFonts[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf",
    "/usr/share/fonts/opentype/urw-base35/NimbusRoman-Italic.otf",
    "/usr/share/fonts/opentype/urw-base35/URWBookman-Light.otf",
};
const char kGlyphs[] = "AaBgQRS&@e8%kWy?";

class Renderer {
public:
  Renderer() { FT_Init_FreeType(&lib_); }
  ~Renderer() {
    for (FT_Face f : faces_) FT_Done_Face(f);
    FT_Done_FreeType(lib_);
  }
  const std::vector<FT_Face>& Faces() {
    if (faces_.empty())
      for (const char* path : kFonts) {
        FT_Face f;
        if (std::filesystem::exists(path) && FT_New_Face(lib_, path, 0, &f) == 0) faces_.push_back(f);
      }
    return faces_;
  }
  FT_Library Library() const { return lib_; }
  // Draws the glyph with its em at `em` pixels, its origin at (x, baseline).
  void Draw(Picture& p, FT_Face face, char ch, int32_t em, int32_t x, int32_t baseline) {
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(em));
    if (FT_Load_Char(face, static_cast<FT_ULong>(static_cast<unsigned char>(ch)),
                     FT_LOAD_RENDER | FT_LOAD_TARGET_MONO))
      return;
    const FT_Bitmap& bm = face->glyph->bitmap;
    for (unsigned r = 0; r < bm.rows; ++r)
      for (unsigned c = 0; c < bm.width; ++c)
        if (bm.buffer[r * bm.pitch + (c >> 3)] & (0x80 >> (c & 7))) {
          const int32_t px = x + face->glyph->bitmap_left + static_cast<int32_t>(c);
          const int32_t py = baseline - face->glyph->bitmap_top + static_cast<int32_t>(r);
          if (px >= 0 && px < p.w && py >= 0 && py < p.h) p.ink[static_cast<size_t>(py) * p.w + px] = 1;
        }
  }

private:
  FT_Library lib_ = nullptr;
  std::vector<FT_Face> faces_;
};

Renderer& SharedRenderer() {
  static Renderer r;
  return r;
}

// Every glyph of every font in a cell of size x size pixels (em 0.7 of the cell).
std::vector<Picture> GlyphCells(int32_t size) {
  std::vector<Picture> cells;
  Renderer& r = SharedRenderer();
  for (FT_Face face : r.Faces())
    for (const char* g = kGlyphs; *g; ++g) {
      Picture p{size, size, std::vector<uint8_t>(static_cast<size_t>(size) * size, 0)};
      r.Draw(p, face, *g, size * 7 / 10, size / 8, size * 3 / 4);
      cells.push_back(std::move(p));
    }
  return cells;
}

// An A4 sheet at 600 dpi: rows of glyphs of a 0.4 inch em from every font.
Picture Sheet() {
  Picture p{4960, 7016, std::vector<uint8_t>(size_t{4960} * 7016, 0)};
  Renderer& r = SharedRenderer();
  const int32_t em = 240, pitch = 300;
  int32_t i = 0;
  for (int32_t base = 300; base + 100 < p.h; base += pitch)
    for (int32_t x = 200; x + pitch < p.w; x += pitch, ++i) {
      const auto& faces = r.Faces();
      r.Draw(p, faces[static_cast<size_t>(i) % faces.size()], kGlyphs[i % (sizeof kGlyphs - 1)], em, x, base);
    }
  return p;
}

// The scanned corpus, made by the script on first use.
std::filesystem::path CorpusDir() {
  if (const char* d = std::getenv("LUMI_TRACE_CORPUS"); d && *d) return d;
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return (ec ? std::filesystem::temp_directory_path() : exe.parent_path()) / "trace-corpus";
}

bool MakeCorpus(const std::filesystem::path& dir) {
  const std::string command = "/usr/bin/python3 " LUMI_SOURCE_DIR "/scripts/make_trace_corpus.py '" +
                              dir.string() + "' --seed 13";
  return std::system(command.c_str()) == 0;
}

// A grey scan thresholded as the tracing driver does it, with the default tracer options (the
// same as Separate Shapes'); `opened`, when given, gets the page as the program holds an opened
// JPEG, 32 bits a pixel, and the bits are that page's as the driver thresholds it: the bits
// potrace is given and every tracer is measured against are the very bits ours traces.
bool LoadThresholded(const std::filesystem::path& file, Picture& out, std::unique_ptr<CPixMap>* opened = nullptr) {
  LFileStream stream(file.string());
  stream.Open(1);
  CPixMap grey;
  if (ReadPixMapPNG(stream, grey) != 0) return false;
  if (opened) {
    *opened = std::make_unique<CPixMap>(grey.GetBounds(), 32);
    std::vector<SColorRGBA> row(static_cast<size_t>(grey.Width()));
    for (int32_t y = 0; y < grey.Height(); ++y) {
      grey.GetRowRGBA(0, y, grey.Width(), row.data());
      (*opened)->PutRowRGBA(0, y, grey.Width(), row.data());
    }
  }
  const TRACEOPTIONS options;
  SColorThreshold settings;
  settings.Threshold = options.Threshold;
  settings.ThrMode = options.ThrMode;
  settings.ThrColor = static_cast<uint32_t>(options.ThrColor);
  CPixMap bits(grey.GetBounds(), 1);
  (opened ? **opened : grey).ConvertInto(bits, settings);
  out = {grey.Width(), grey.Height(), std::vector<uint8_t>(static_cast<size_t>(grey.Width()) * grey.Height())};
  const plat::Rect& b = bits.GetBounds();
  for (int32_t y = 0; y < out.h; ++y)
    for (int32_t x = 0; x < out.w; ++x) out.ink[static_cast<size_t>(y) * out.w + x] = bits.GetPixel(b.left + x, b.top + y) != 0;
  return true;
}

Picture Crop(const Picture& p, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  x0 = std::clamp(x0, 0, p.w);
  x1 = std::clamp(x1, x0, p.w);
  y0 = std::clamp(y0, 0, p.h);
  y1 = std::clamp(y1, y0, p.h);
  Picture c{x1 - x0, y1 - y0, std::vector<uint8_t>(static_cast<size_t>(x1 - x0) * (y1 - y0))};
  for (int32_t y = y0; y < y1; ++y)
    std::copy_n(p.ink.begin() + static_cast<ptrdiff_t>(y) * p.w + x0, x1 - x0,
                c.ink.begin() + static_cast<ptrdiff_t>(y - y0) * c.w);
  return c;
}

enum class CorpusPart { kSheets, kHandwriting, kCells, kHandPages, kHandGlyphs };

// The pictures of one part of the corpus at one resolution.
std::vector<Picture> CorpusPictures(CorpusPart part, int32_t dpi) {
  std::vector<Picture> out;
  const std::filesystem::path dir = CorpusDir();
  if (!MakeCorpus(dir)) return out;
  std::ifstream manifest(dir / "manifest.txt");
  std::string line;
  bool wanted = false;
  Picture sheet;
  while (std::getline(manifest, line)) {
    std::istringstream in(line);
    std::string what;
    in >> what;
    if (what == "sheet") {
      std::string name, file, nolines;
      int32_t d = 0;
      in >> name >> d >> file >> nolines;
      wanted = d == dpi;
      if (!wanted) continue;
      if (!LoadThresholded(dir / (part == CorpusPart::kHandwriting ? nolines : file), sheet)) return {};
      if (part != CorpusPart::kCells) out.push_back(std::move(sheet));
    } else if (what == "cell" && wanted && part == CorpusPart::kCells) {
      int32_t x0, y0, x1, y1;
      in >> x0 >> y0 >> x1 >> y1;
      out.push_back(Crop(sheet, x0, y0, x1, y1));
    }
  }
  return out;
}

// The hand pages at one resolution (300, or 600 for the 2x ones), with or without their rules:
// the thresholded pages, the pages as opened and their truths.
struct HandPages {
  std::vector<Picture> pictures, truths;
  std::vector<std::unique_ptr<CPixMap>> opened;
};

HandPages LoadHandPages(bool withRules, int32_t dpi) {
  HandPages out;
  const std::filesystem::path dir = CorpusDir();
  if (!MakeCorpus(dir)) return out;
  std::ifstream manifest(dir / "manifest.txt");
  std::string line;
  while (std::getline(manifest, line)) {
    std::istringstream in(line);
    std::string what, name, lined, bare, truthFile;
    int32_t d = 0;
    in >> what >> name >> d >> lined >> bare >> truthFile;
    if (what != "scan" || d != dpi) continue;
    Picture page, truth;
    std::unique_ptr<CPixMap> opened;
    if (!LoadThresholded(dir / (withRules ? lined : bare), page, &opened) || !LoadThresholded(dir / truthFile, truth) ||
        truth.w != page.w || truth.h != page.h)
      return {};
    out.pictures.push_back(std::move(page));
    out.truths.push_back(std::move(truth));
    out.opened.push_back(std::move(opened));
  }
  return out;
}

// The inputs of both tracers, made once per picture outside the timing.
struct Prepared {
  const Picture* picture;
  const Picture* truth = nullptr;
  const CPixMap* opened = nullptr;  // what the driver is given
  std::unique_ptr<CPixMap> bits;    // 1 = ink, when nothing else is
  IMAGE image;  // set bit = paper
  std::vector<potrace_word> words;
  potrace_bitmap_t bitmap{};
};

void Prepare(const Picture& p, Prepared& out) {
  out.picture = &p;
  out.image.Allocate(p.w, p.h);
  out.image.Fill(1);
  for (int32_t y = 0; y < p.h; ++y)
    for (int32_t x = 0; x < p.w; ++x)
      if (p.At(x, y)) out.image.SetPixel(x, y, 0);
  constexpr int kBits = 8 * sizeof(potrace_word);
  const int dy = (p.w + kBits - 1) / kBits;
  out.words.assign(static_cast<size_t>(dy) * p.h, 0);
  for (int32_t y = 0; y < p.h; ++y)
    for (int32_t x = 0; x < p.w; ++x)
      if (p.At(x, y))
        out.words[static_cast<size_t>(p.h - 1 - y) * dy + x / kBits] |= potrace_word{1}
                                                                        << (kBits - 1 - x % kBits);
  out.bitmap = {p.w, p.h, dy, out.words.data()};
  if (!out.opened) {
    out.bits = std::make_unique<CPixMap>(plat::Rect{0, 0, p.w, p.h}, 1);
    for (int32_t y = 0; y < p.h; ++y)
      for (int32_t x = 0; x < p.w; ++x)
        if (p.At(x, y)) out.bits->SetPixel(x, y, 1);
    out.opened = out.bits.get();
  }
}

// Units per pixel of the traced contour and its origin, as the driver chooses them: tenths
// of a pixel from the corner unless the picture is too large for 16 bits, then as many as fit
// about its centre.
void TraceFrame(const IMAGE& image, TRACEREQUEST& r) {
  const double across = std::max(image.width, image.height);
  if (32767.0 / (across + 16) >= 10) return;
  r.scale = static_cast<float>(std::min(10.0, 32767.0 / (across / 2 + 16)));
  r.originX = (image.width - 1) / 2.0;
  r.originY = (image.height - 1) / 2.0;
}

TRACEREQUEST DefaultRequest(const IMAGE& image, float curveFit) {
  TRACEREQUEST r;
  r.tolerance = 1;
  r.curveFit = curveFit;
  r.straightenAngle = 3;
  r.mode = kTraceCubic;
  r.extremePoints = 1;
  TraceFrame(image, r);
  r.source = &image;
  return r;
}

// Pixels of the outline rendered at 1:1 that differ from the picture. The outline has em
// units per pixel; with yUp its y runs up from the picture's bottom edge, else down from its
// top edge like the rows.
int64_t Differences(const COutlineContour& o, const Picture& p, bool yUp) {
  CBlackWhiteRasterizer mono;
  const double ppem = 1.0;
  std::unique_ptr<CPixMap> raster(o.Rasterize(ppem, ppem, 0, mono, yUp ? 1 : 0, 0));
  int64_t n = 0;
  for (int32_t y = 0; y < p.h; ++y)
    for (int32_t x = 0; x < p.w; ++x) {
      bool drawn = false;
      if (raster) {
        const plat::Rect& b = raster->GetBounds();
        const int32_t ry = yUp ? y - p.h : y;
        drawn = x >= b.left && x < b.right && ry >= b.top && ry < b.bottom && raster->GetPixel(x, ry);
      }
      n += drawn != (p.At(x, y) != 0);
    }
  return n;
}

// The same through cairo: the outline as a cairo path (units per pixel, y up from the bottom
// edge or down from the top edge), filled without anti-aliasing by the non-zero rule.
int64_t CairoDifferences(const COutlineContour& o, double units, bool yUp, const Picture& p) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, p.w, p.h);
  cairo_t* cr = cairo_create(surface);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
  auto x = [&](int32_t v) { return v / units; };
  auto y = [&](int32_t v) { return yUp ? p.h - v / units : v / units; };
  const auto& pts = o.Points();
  for (int32_t i = 0; i < pts.Count();) {
    const SOutlinePoint& q = pts[i];
    if (q.kind == kOutlineMove) {
      cairo_close_path(cr);
      cairo_move_to(cr, x(q.x), y(q.y));
      ++i;
    } else if (q.kind == kOutlineCubic && i + 2 < pts.Count()) {
      const SOutlinePoint &c1 = pts[i + 1], &c2 = pts[i + 2];
      cairo_curve_to(cr, x(c1.x), y(c1.y), x(c2.x), y(c2.y), x(q.x), y(q.y));
      i += 3;
    } else {
      cairo_line_to(cr, x(q.x), y(q.y));
      ++i;
    }
  }
  cairo_close_path(cr);
  cairo_fill(cr);
  cairo_surface_flush(surface);
  const uint8_t* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  int64_t n = 0;
  for (int32_t r = 0; r < p.h; ++r)
    for (int32_t c = 0; c < p.w; ++c) n += (data[static_cast<size_t>(r) * stride + c] >= 128) != (p.At(c, r) != 0);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return n;
}

// Our outline through the driver the program uses, at 10 font units per pixel with y down.
COutlineContour OursAsOutline(const CPixMap& pixmap, float curveFit) {
  TRACEOPTIONS options;
  options.CurveFit = curveFit;
  COutlineContour o;
  o.TraceContours(pixmap, 1, 1, 10.0, options, false);
  return o;
}

int64_t SegmentsOf(const CONTOUR& c) {
  int64_t n = 0;
  const uint8_t* node = c.Nodes();
  for (int32_t i = 0; i < c.NodeCount(); ++i, node = NODE::Next(node, 1)) n += NODE::Kind(node) != NODE_MOVE;
  return n;
}

// Like for like: traced without extreme points (which potrace does not put in), leaving out
// the contours of two pixels or less (which potrace at its defaults drops as specks).
int64_t SegmentsLikePotrace(const IMAGE& image, float curveFit) {
  TRACEREQUEST r = DefaultRequest(image, curveFit);
  r.extremePoints = 0;
  if (TraceImage(&r) != 0) return 0;
  std::unique_ptr<CONTOUR> c(r.result);
  if (!c) return 0;
  const double unitsPerPixel2 = double{r.scale} * r.scale;
  int64_t n = 0, segments = 0;
  double area = 0;
  PACKEDPOINT first{0, 0}, previous{0, 0};
  auto close = [&] {
    area += static_cast<double>(previous.x) * first.y - static_cast<double>(first.x) * previous.y;
    // Pixel areas are whole numbers; the traced outline's is near its pixels' count.
    if (std::fabs(area) / 2 / unitsPerPixel2 > 2.5) n += segments;
  };
  const uint8_t* node = c->Nodes();
  for (int32_t i = 0; i < c->NodeCount(); ++i, node = NODE::Next(node, 1)) {
    const PACKEDPOINT p = NODE::Point(node, 1, 0, 0);
    if (NODE::Kind(node) == NODE_MOVE) {
      if (i > 0) close();
      first = previous = p;
      area = 0;
      segments = 0;
      continue;
    }
    area += static_cast<double>(previous.x) * p.y - static_cast<double>(p.x) * previous.y;
    previous = p;
    ++segments;
  }
  if (c->NodeCount() > 0) close();
  return n;
}

struct Case {
  std::vector<Picture> pictures, truths;
  std::vector<std::unique_ptr<CPixMap>> opened;
  std::vector<std::unique_ptr<Prepared>> prepared;
  int64_t ink = 0;
};

// Sizes above 0 are glyph cells, 0 the clean sheet, and -dpi - 1000 * part the corpus.
Case& CaseFor(int32_t size) {
  static std::vector<std::pair<int32_t, std::unique_ptr<Case>>> cases;
  for (auto& [s, c] : cases)
    if (s == size) return *c;
  auto c = std::make_unique<Case>();
  if (size > 0)
    c->pictures = GlyphCells(size);
  else if (size == 0)
    c->pictures.push_back(Sheet());
  else if (const auto part = static_cast<CorpusPart>(-size / 1000); part >= CorpusPart::kHandPages) {
    HandPages pages = LoadHandPages(part == CorpusPart::kHandPages, -size % 1000);
    c->pictures = std::move(pages.pictures);
    c->truths = std::move(pages.truths);
    c->opened = std::move(pages.opened);
  } else {
    c->pictures = CorpusPictures(part, -size % 1000);
  }
  for (size_t i = 0; i < c->pictures.size(); ++i) {
    const Picture& p = c->pictures[i];
    c->prepared.push_back(std::make_unique<Prepared>());
    if (i < c->truths.size()) {
      c->prepared.back()->truth = &c->truths[i];
      c->prepared.back()->opened = c->opened[i].get();
    }
    Prepare(p, *c->prepared.back());
    for (uint8_t v : p.ink) c->ink += v;
  }
  cases.emplace_back(size, std::move(c));
  return *cases.back().second;
}

struct Measures {
  int64_t diff = 0, truth = 0, cairo = 0, drawn = 0, like = 0;  // like < 0: not counted
};

void Report(benchmark::State& state, const Case& c, const Measures& m) {
  state.counters["DiffPixels"] = static_cast<double>(m.diff);
  if (!c.truths.empty()) state.counters["DiffTruth"] = static_cast<double>(m.truth);
  state.counters["DiffCairo"] = static_cast<double>(m.cairo);
  state.counters["SegmentsDrawn"] = static_cast<double>(m.drawn);
  if (m.like >= 0) state.counters["SegmentsLike"] = static_cast<double>(m.like);
  state.counters["InkPixels"] = static_cast<double>(c.ink);
  state.counters["Pictures"] = static_cast<double>(c.pictures.size());
}

void TraceOurs(benchmark::State& state, int32_t size, float curveFit = 1.0f) {
  InitRasterPools();
  Case& c = CaseFor(size);
  if (c.pictures.empty()) {
    state.SkipWithError("no pictures (the corpus could not be made)");
    return;
  }
  for (auto _ : state)
    for (auto& p : c.prepared) {
      TRACEREQUEST r = DefaultRequest(p->image, curveFit);
      if (TraceImage(&r) != 0) state.SkipWithError("trace failed");
      benchmark::DoNotOptimize(r.result);
      delete r.result;
    }
  Measures m;
  for (auto& p : c.prepared) {
    TRACEREQUEST r = DefaultRequest(p->image, curveFit);
    TraceImage(&r);
    std::unique_ptr<CONTOUR> contour(r.result);
    if (!contour) continue;
    m.drawn += SegmentsOf(*contour);
    m.like += SegmentsLikePotrace(p->image, curveFit);
    const COutlineContour o = OursAsOutline(*p->opened, curveFit);
    m.diff += Differences(o, *p->picture, false);
    if (p->truth) m.truth += Differences(o, *p->truth, false);
    m.cairo += CairoDifferences(o, 10.0, false, *p->picture);
  }
  Report(state, c, m);
}

// The program's road: the driver thresholds the picture it is given, traces and puts the
// outline into font units. The answer must be the one the counters of _Ours measure.
void TraceOursContours(benchmark::State& state, int32_t size) {
  InitRasterPools();
  Case& c = CaseFor(size);
  if (c.pictures.empty()) {
    state.SkipWithError("no pictures (the corpus could not be made)");
    return;
  }
  const TRACEOPTIONS options;
  for (auto _ : state)
    for (auto& p : c.prepared) {
      COutlineContour o;
      if (o.TraceContours(*p->opened, 1, 1, 10.0, options, false) != 0) state.SkipWithError("trace failed");
      benchmark::DoNotOptimize(o.PointCount());
    }
  Measures m;
  m.like = -1;
  for (auto& p : c.prepared) {
    COutlineContour o;
    o.TraceContours(*p->opened, 1, 1, 10.0, options, false);
    m.diff += Differences(o, *p->picture, false);
    if (p->truth) m.truth += Differences(o, *p->truth, false);
    m.cairo += CairoDifferences(o, 10.0, false, *p->picture);
    m.drawn += potraceoutline::SegmentsDrawn(o);
  }
  Report(state, c, m);
}

void TracePotrace(benchmark::State& state, int32_t size, int turdsize = -1) {
  InitRasterPools();
  Case& c = CaseFor(size);
  if (c.pictures.empty()) {
    state.SkipWithError("no pictures (the corpus could not be made)");
    return;
  }
  potrace_param_t* param = potrace_param_default();
  if (turdsize >= 0) param->turdsize = turdsize;
  for (auto _ : state)
    for (auto& p : c.prepared) {
      potrace_state_t* st = potrace_trace(param, &p->bitmap);
      if (!st || st->status != POTRACE_STATUS_OK) state.SkipWithError("potrace failed");
      benchmark::DoNotOptimize(st);
      potrace_state_free(st);
    }
  Measures m;
  for (auto& p : c.prepared) {
    potrace_state_t* st = potrace_trace(param, &p->bitmap);
    int64_t drawn = 0, like = 0;
    const COutlineContour o = potraceoutline::AsOutline(st->plist, drawn, like);
    m.diff += Differences(o, *p->picture, true);
    if (p->truth) m.truth += Differences(o, *p->truth, true);
    m.cairo += CairoDifferences(o, 256.0, true, *p->picture);
    m.drawn += drawn;
    m.like += like;
    potrace_state_free(st);
  }
  potrace_param_free(param);
  Report(state, c, m);
}

// Each case as a pair, ours through the driver and potrace keeping specks beside them, and
// ours once more with the "Tight" preset's curve fit of 0.5.
#define TRACE_CASE(name, size)                                                               \
  void BM_Trace##name##_Ours(benchmark::State& s) { TraceOurs(s, size); }                    \
  void BM_Trace##name##_OursContours(benchmark::State& s) { TraceOursContours(s, size); }    \
  void BM_Trace##name##_Potrace(benchmark::State& s) { TracePotrace(s, size); }              \
  void BM_Trace##name##_PotraceTurd0(benchmark::State& s) { TracePotrace(s, size, 0); }      \
  void BM_Trace##name##Tight_Ours(benchmark::State& s) { TraceOurs(s, size, 0.5f); }         \
  BENCHMARK(BM_Trace##name##_Ours)->Unit(benchmark::kMillisecond)->MinTime(0.5);             \
  BENCHMARK(BM_Trace##name##_OursContours)->Unit(benchmark::kMillisecond)->MinTime(0.5);     \
  BENCHMARK(BM_Trace##name##_Potrace)->Unit(benchmark::kMillisecond)->MinTime(0.5);          \
  BENCHMARK(BM_Trace##name##_PotraceTurd0)->Unit(benchmark::kMillisecond)->MinTime(0.5);     \
  BENCHMARK(BM_Trace##name##Tight_Ours)->Unit(benchmark::kMillisecond)->MinTime(0.5);

TRACE_CASE(Cell64, 64)
TRACE_CASE(Cell128, 128)
TRACE_CASE(Cell256, 256)
TRACE_CASE(Cell512, 512)
TRACE_CASE(Sheet600dpi, 0)
TRACE_CASE(ScanSheets200, -200)
TRACE_CASE(ScanSheets300, -300)
TRACE_CASE(ScanSheets600, -600)
TRACE_CASE(ScanHandwriting200, -1200)
TRACE_CASE(ScanHandwriting300, -1300)
TRACE_CASE(ScanHandwriting600, -1600)
TRACE_CASE(ScanCells200, -2200)
TRACE_CASE(ScanCells300, -2300)
TRACE_CASE(ScanCells600, -2600)
TRACE_CASE(HandPages300, -3300)
TRACE_CASE(HandPages600x2, -3600)
TRACE_CASE(HandGlyphs300, -4300)
TRACE_CASE(HandGlyphs600x2, -4600)

// Whole traced pages filled back into pixels, mono and grey: our scan converter, which takes
// the pages FreeType refuses, against FreeType's rasters on the pages FreeType still takes.
// Both fill the same outline in 26.6, y up, into a cleared page-sized buffer, rows top
// first; ours builds its edges from the outline inside the timing, as the program does.
struct PageOutline {
  int32_t w = 0, h = 0;
  std::vector<FT_Vector> points;
  std::vector<char> tags;
  std::vector<short> ends;
  FT_Outline Outline() {
    FT_Outline o{};
    o.n_contours = static_cast<short>(ends.size());
    o.n_points = static_cast<short>(points.size());
    o.points = points.data();
    o.tags = tags.data();
    o.contours = ends.data();
    return o;
  }
};

// The driver's outline (10 units a pixel, y down) on a page of w x h pixels; false when it
// is more than one FreeType outline holds.
bool ToPageOutline(const COutlineContour& o, int32_t w, int32_t h, PageOutline& out) {
  out = {w, h, {}, {}, {}};
  std::vector<int32_t> ends;
  auto add = [&](const SOutlinePoint& q, char tag) {
    out.points.push_back({std::lround(q.x * 6.4), std::lround((h - q.y / 10.0) * 64.0)});
    out.tags.push_back(tag);
  };
  const auto& pts = o.Points();
  for (int32_t i = 0; i < pts.Count(); ++i) {
    const SOutlinePoint& q = pts[i];
    if (q.kind == kOutlineMove) {
      if (!out.points.empty()) ends.push_back(static_cast<int32_t>(out.points.size()) - 1);
      add(q, FT_CURVE_TAG_ON);
    } else if (q.kind == kOutlineCubic && i + 2 < pts.Count()) {
      add(pts[i + 1], FT_CURVE_TAG_CUBIC);
      add(pts[i + 2], FT_CURVE_TAG_CUBIC);
      add(q, FT_CURVE_TAG_ON);
      i += 2;
    } else {
      add(q, FT_CURVE_TAG_ON);
    }
  }
  if (!out.points.empty()) ends.push_back(static_cast<int32_t>(out.points.size()) - 1);
  if (out.points.size() > FT_OUTLINE_POINTS_MAX || ends.size() > FT_OUTLINE_CONTOURS_MAX) return false;
  out.ends.assign(ends.begin(), ends.end());
  return true;
}

size_t RowBytes(const PageOutline& p, bool grey) { return grey ? static_cast<size_t>(p.w) : (p.w + 7u) / 8; }

void RasterOurs(PageOutline& p, bool grey, std::vector<uint8_t>& bits) {
  std::memset(bits.data(), 0, bits.size());
  auto px = [](FT_Pos v) { return static_cast<double>(v) / 64.0; };
  CScanConverter scan;
  size_t first = 0;
  for (short end : p.ends) {
    const size_t last = static_cast<size_t>(end);
    const FT_Vector start = p.points[first];
    scan.MoveTo(px(start.x), px(start.y));
    for (size_t i = first + 1; i <= last; ++i) {
      const FT_Vector v = p.points[i];
      if (p.tags[i] == FT_CURVE_TAG_CUBIC && i + 1 <= last) {
        const FT_Vector c2 = p.points[i + 1], e = i + 2 <= last ? p.points[i + 2] : start;
        scan.CubicTo(px(v.x), px(v.y), px(c2.x), px(c2.y), px(e.x), px(e.y));
        i += 2;
      } else {
        scan.LineTo(px(v.x), px(v.y));
      }
    }
    scan.Close();
    first = last + 1;
  }
  const auto rowBytes = static_cast<int32_t>(RowBytes(p, grey));
  if (grey)
    scan.FillCoverage(bits.data(), rowBytes, p.w, p.h);
  else
    scan.FillCentres(bits.data(), rowBytes, p.w, p.h);
}

// FreeType's rows run top-down with a positive pitch, as ours do.
void RasterFreeType(PageOutline& p, bool grey, std::vector<uint8_t>& bits) {
  std::memset(bits.data(), 0, bits.size());
  FT_Outline o = p.Outline();
  FT_Bitmap bm;
  FT_Bitmap_Init(&bm);
  bm.rows = static_cast<unsigned>(p.h);
  bm.width = static_cast<unsigned>(p.w);
  bm.pitch = static_cast<int>(RowBytes(p, grey));
  bm.buffer = bits.data();
  bm.pixel_mode = grey ? FT_PIXEL_MODE_GRAY : FT_PIXEL_MODE_MONO;
  bm.num_grays = grey ? 256 : 2;
  if (FT_Outline_Get_Bitmap(SharedRenderer().Library(), &o, &bm) != 0) bits.clear();
}

struct RasterPages {
  std::vector<PageOutline> pages;
  int64_t refused = 0, points = 0;
};

// Every whole page of the scanned corpus at 200 and 300 dpi, traced through the driver.
RasterPages& PagesFreeTypeTakes() {
  static RasterPages out;
  static bool made = false;
  if (made) return out;
  made = true;
  for (int32_t size : {-200, -300, -1200, -1300, -3300, -4300})
    for (auto& p : CaseFor(size).prepared) {
      COutlineContour o;
      if (o.TraceContours(*p->opened, 1, 1, 10.0, TRACEOPTIONS{}, false) != 0) continue;
      PageOutline page;
      std::vector<uint8_t> bits(static_cast<size_t>(p->picture->w) * p->picture->h);
      if (ToPageOutline(o, p->picture->w, p->picture->h, page) && (RasterFreeType(page, true, bits), !bits.empty())) {
        out.points += static_cast<int64_t>(page.points.size());
        out.pages.push_back(std::move(page));
      } else {
        ++out.refused;
      }
    }
  return out;
}

template <void (*Raster)(PageOutline&, bool, std::vector<uint8_t>&)>
void BM_RasterizePage(benchmark::State& state) {
  const bool grey = state.range(0) != 0;
  RasterPages& set = PagesFreeTypeTakes();
  if (set.pages.empty()) return state.SkipWithError("no page FreeType takes (the corpus could not be made)");
  std::vector<std::vector<uint8_t>> bits;
  for (PageOutline& p : set.pages) bits.emplace_back(RowBytes(p, grey) * p.h);
  // The answers first. Mono: differing pixels against the ink; FreeType's mono raster adds
  // drop-out pixels, ours fills centres only. Grey: pixels whose levels differ by more than 4,
  // and the summed level difference against the summed coverage; FreeType flattens small
  // curves coarsely (a traced one-pixel speck, two half-pixel bulges, covers 0.6 of a pixel
  // but FreeType fills the diamond of its first split, 0.375), ours to under a tenth of a pixel.
  int64_t differ = 0, ink = 0, worst = 0, levels = 0, coverage = 0;
  for (size_t i = 0; i < set.pages.size(); ++i) {
    std::vector<uint8_t> a = bits[i], b = bits[i];
    RasterOurs(set.pages[i], grey, a);
    RasterFreeType(set.pages[i], grey, b);
    if (b.empty()) return state.SkipWithError("FreeType refused a page it took before");
    for (size_t k = 0; k < a.size(); ++k) {
      if (grey) {
        const int64_t d = std::abs(a[k] - b[k]);
        worst = std::max(worst, d);
        differ += d > 4;
        levels += d;
        coverage += b[k];
      } else {
        differ += __builtin_popcount(a[k] ^ b[k]);
        ink += __builtin_popcount(b[k]);
      }
    }
  }
  if (grey ? levels * 100 > coverage : differ * 100 > ink)
    return state.SkipWithError("the pages differ from FreeType's by over 1%");
  for (auto _ : state)
    for (size_t i = 0; i < set.pages.size(); ++i) {
      Raster(set.pages[i], grey, bits[i]);
      benchmark::ClobberMemory();
    }
  state.counters["Pages"] = static_cast<double>(set.pages.size());
  state.counters["PagesRefused"] = static_cast<double>(set.refused);
  state.counters["Points"] = static_cast<double>(set.points);
  state.counters["DiffPixels"] = static_cast<double>(differ);
  if (grey) {
    state.counters["MaxLevelDiff"] = static_cast<double>(worst);
    state.counters["LevelDiffPct"] = 100.0 * static_cast<double>(levels) / static_cast<double>(coverage);
  } else {
    state.counters["InkPixels"] = static_cast<double>(ink);
  }
}

void BM_RasterizePage_Ours(benchmark::State& s) { BM_RasterizePage<RasterOurs>(s); }
void BM_RasterizePage_FreeType(benchmark::State& s) { BM_RasterizePage<RasterFreeType>(s); }
BENCHMARK(BM_RasterizePage_Ours)->ArgName("grey")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_RasterizePage_FreeType)->ArgName("grey")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(0.5);

}  // namespace
