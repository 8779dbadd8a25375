// The autotracer against potrace on the same 1-bit pictures: glyph cells of 64 to 512 pixels
// and a whole 600 dpi sheet, rendered here with FreeType from fonts in Debian packages. Ours
// traces at the default options (tolerance 1, curve fit 1.0, straighten angle 3, cubic curves
// with extreme points), potrace at its defaults. Our outline for the counters comes through the
// program's driver (font units, y down). Both outlines are rasterised at 1:1 with the same
// 1-bit rasteriser; the counters give the pixels that differ from the source picture and
// the segments drawn (a potrace corner is two lines). The Tight cases trace ours with the curve
// fit of the "Tight" preset (0.5).

#include "engine/contour.h"
#include "engine/image.h"
#include "engine/trace_request.h"
#include "outlineview/outline_contour.h"
#include "outlineview/rasterizer.h"
#include "pixmap/pix_map.h"

#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <potracelib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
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

// The inputs of both tracers, made once per picture outside the timing.
struct Prepared {
  const Picture* picture;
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
}

// Units per pixel of the traced contour: 10 unless the picture is too large for 16 bits, as
// the driver chooses it.
float TraceScale(const IMAGE& image) {
  return static_cast<float>(std::min(10.0, 32767.0 / (std::max(image.width, image.height) + 16)));
}

TRACEREQUEST DefaultRequest(const IMAGE& image, float curveFit) {
  TRACEREQUEST r;
  r.tolerance = 1;
  r.curveFit = curveFit;
  r.straightenAngle = 3;
  r.mode = kTraceCubic;
  r.extremePoints = 1;
  r.scale = TraceScale(image);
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

// Our outline through the driver the program uses, at 10 font units per pixel with y down.
COutlineContour OursAsOutline(const Picture& p, float curveFit) {
  CPixMap pixmap(plat::Rect{0, 0, p.w, p.h}, 1);
  for (int32_t y = 0; y < p.h; ++y)
    for (int32_t x = 0; x < p.w; ++x)
      if (p.At(x, y)) pixmap.SetPixel(x, y, 1);
  TRACEOPTIONS options;
  options.CurveFit = curveFit;
  COutlineContour o;
  o.TraceContours(pixmap, 1, 1, 10.0, options, false);
  return o;
}

COutlineContour PotraceAsOutline(const potrace_path_t* paths, int64_t& segments) {
  constexpr double kUnits = 256.0;
  COutlineContour o(kUnits);
  auto pt = [](const potrace_dpoint_t& d) {
    return IPOINT{static_cast<int32_t>(std::lround(d.x * kUnits)),
                  static_cast<int32_t>(std::lround(d.y * kUnits))};
  };
  segments = 0;
  for (const potrace_path_t* p = paths; p; p = p->next) {
    const potrace_curve_t& c = p->curve;
    if (c.n == 0) continue;
    const IPOINT start = pt(c.c[c.n - 1][2]);
    o.AddPoints(kOutlineMove, &start);
    for (int i = 0; i < c.n; ++i) {
      if (c.tag[i] == POTRACE_CORNER) {
        const IPOINT a = pt(c.c[i][1]), b = pt(c.c[i][2]);
        o.AddPoints(kOutlineLine, &a);
        o.AddPoints(kOutlineLine, &b);
        segments += 2;
      } else {
        const IPOINT cubic[3] = {pt(c.c[i][2]), pt(c.c[i][0]), pt(c.c[i][1])};
        o.AddPoints(kOutlineCubic, cubic);
        segments += 1;
      }
    }
  }
  return o;
}

int64_t SegmentsOf(const CONTOUR& c) {
  int64_t n = 0;
  const uint8_t* node = c.Nodes();
  for (int32_t i = 0; i < c.NodeCount(); ++i, node = NODE::Next(node, 1)) n += NODE::Kind(node) != NODE_MOVE;
  return n;
}

struct Case {
  std::vector<Picture> pictures;
  std::vector<std::unique_ptr<Prepared>> prepared;
  int64_t ink = 0;
};

Case& CaseFor(int32_t size) {
  static std::vector<std::pair<int32_t, std::unique_ptr<Case>>> cases;
  for (auto& [s, c] : cases)
    if (s == size) return *c;
  auto c = std::make_unique<Case>();
  if (size > 0)
    c->pictures = GlyphCells(size);
  else
    c->pictures.push_back(Sheet());
  for (const Picture& p : c->pictures) {
    c->prepared.push_back(std::make_unique<Prepared>());
    Prepare(p, *c->prepared.back());
    for (uint8_t v : p.ink) c->ink += v;
  }
  cases.emplace_back(size, std::move(c));
  return *cases.back().second;
}

void Report(benchmark::State& state, const Case& c, int64_t diff, int64_t segments) {
  state.counters["DiffPixels"] = static_cast<double>(diff);
  state.counters["Segments"] = static_cast<double>(segments);
  state.counters["InkPixels"] = static_cast<double>(c.ink);
  state.counters["Pictures"] = static_cast<double>(c.pictures.size());
}

void TraceOurs(benchmark::State& state, int32_t size, float curveFit = 1.0f) {
  InitRasterPools();
  Case& c = CaseFor(size);
  for (auto _ : state)
    for (auto& p : c.prepared) {
      TRACEREQUEST r = DefaultRequest(p->image, curveFit);
      if (TraceImage(&r) != 0) state.SkipWithError("trace failed");
      benchmark::DoNotOptimize(r.result);
      delete r.result;
    }
  int64_t diff = 0, segments = 0;
  for (auto& p : c.prepared) {
    TRACEREQUEST r = DefaultRequest(p->image, curveFit);
    TraceImage(&r);
    std::unique_ptr<CONTOUR> contour(r.result);
    if (!contour) continue;
    segments += SegmentsOf(*contour);
    diff += Differences(OursAsOutline(*p->picture, curveFit), *p->picture, false);
  }
  Report(state, c, diff, segments);
}

void TracePotrace(benchmark::State& state, int32_t size) {
  InitRasterPools();
  Case& c = CaseFor(size);
  potrace_param_t* param = potrace_param_default();
  for (auto _ : state)
    for (auto& p : c.prepared) {
      potrace_state_t* st = potrace_trace(param, &p->bitmap);
      if (!st || st->status != POTRACE_STATUS_OK) state.SkipWithError("potrace failed");
      benchmark::DoNotOptimize(st);
      potrace_state_free(st);
    }
  int64_t diff = 0, segments = 0;
  for (auto& p : c.prepared) {
    potrace_state_t* st = potrace_trace(param, &p->bitmap);
    int64_t s = 0;
    diff += Differences(PotraceAsOutline(st->plist, s), *p->picture, true);
    segments += s;
    potrace_state_free(st);
  }
  potrace_param_free(param);
  Report(state, c, diff, segments);
}

// Each case as a pair, and ours once more with the "Tight" preset's curve fit of 0.5.
#define TRACE_CASE(name, size)                                                       \
  void BM_Trace##name##_Ours(benchmark::State& s) { TraceOurs(s, size); }            \
  void BM_Trace##name##_Potrace(benchmark::State& s) { TracePotrace(s, size); }      \
  void BM_Trace##name##Tight_Ours(benchmark::State& s) { TraceOurs(s, size, 0.5f); } \
  BENCHMARK(BM_Trace##name##_Ours)->Unit(benchmark::kMillisecond)->MinTime(0.5);     \
  BENCHMARK(BM_Trace##name##_Potrace)->Unit(benchmark::kMillisecond)->MinTime(0.5);  \
  BENCHMARK(BM_Trace##name##Tight_Ours)->Unit(benchmark::kMillisecond)->MinTime(0.5);

TRACE_CASE(Cell64, 64)
TRACE_CASE(Cell128, 128)
TRACE_CASE(Cell256, 256)
TRACE_CASE(Cell512, 512)
TRACE_CASE(Sheet600dpi, 0)

}  // namespace
