// Place Into Font against potrace: a 600 dpi sheet of 80 letters, figures and signs of DejaVu
// Sans Oblique (200 pixels to the em, rendered 1-bit by FreeType) with its cells known. Ours
// imports the cells into a new font (bitmaps, values, optical bearings) and traces every glyph
// with the tracer at its default options; the reference traces the same 80 glyph bitmaps,
// made beforehand, with potrace at its defaults. Two more rows: the import alone, and the
// import taking each glyph's outline from the sheet traced once (that trace included).
// Both traced rows run on the clean sheet (arg 0), on the same sheet as a scan would show it
// (arg 1: a quarter of the edge pixels flipped and paper specks, by a fixed hash: synthetic
// noise on a clean rendering) and on a real-looking scan (arg 2): the 300 dpi sheet of boxed
// handwriting of scripts/make_trace_corpus.py (turned, blurred, noisy, JPEG), without its
// ruled lines, thresholded as the tracer's driver does, with the corpus' 48 cells. Counters,
// outside the timing: DiffPixels, the pixels of every glyph's outline filled back at 1:1 (the
// same 1-bit rasteriser for both) that differ from its cell's bitmap; DiffClean, the same
// against the clean sheet's cell (arg 1 only: the corpus sheet has no clean twin); Segments,
// as drawn on both sides (a potrace corner is two lines, a curve one; ours a line or a curve
// each).

#include <benchmark/benchmark.h>
#include <potracelib.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bitmapfont/model/bmp_font.h"
#include "bitmapfont/actions/picture_import.h"
#include "bitmapfont/actions/trace_actions.h"
#include "font_world.h"
#include "foundation/lfile.h"
#include "glyph_sheet.h"
#include "outlineview/outline_contour.h"
#include "outlineview/rasterizer.h"
#include "pixmap/io/pix_map_png.h"
#include "pixmap/ops/threshold.h"
#include "platform/core/app_settings.h"
#include "platform/core/trace_options.h"
#include "potrace_outline.h"

namespace {

const char32_t* const kRows[] = {U"ABCDEFGHIJ", U"KLMNOPQRST", U"UVWXYZabcd", U"efghijklmn",
                                 U"opqrstuvwx", U"yz01234567", U"89&@%?!$#*", U"()[]{}+=<>"};

// The sheet as a scan shows it: a quarter of the edge pixels flipped and one paper pixel in
// 3,000 inked, chosen by a hash of the position.
std::unique_ptr<CPixMap> Scanned(const CPixMap& clean) {
  auto out = std::make_unique<CPixMap>(clean.GetBounds(), 1);
  const plat::Rect& b = clean.GetBounds();
  auto ink = [&](int32_t x, int32_t y) {
    return x >= b.left && x < b.right && y >= b.top && y < b.bottom && clean.GetPixel(x, y) != 0;
  };
  for (int32_t y = b.top; y < b.bottom; ++y)
    for (int32_t x = b.left; x < b.right; ++x) {
      uint32_t h = static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u;
      h = (h ^ (h >> 13)) * 0x5bd1e995u;
      h ^= h >> 15;
      const bool here = ink(x, y);
      const bool edge = ink(x - 1, y) != here || ink(x + 1, y) != here || ink(x, y - 1) != here || ink(x, y + 1) != here;
      const bool flip = edge ? h % 4 == 0 : !here && h % 3000 == 0;
      if (here != flip) out->SetPixel(x, y, 1);
    }
  return out;
}

// The corpus' 300 dpi boxed sheet without its rules, 1 bit a pixel, and its cells; made on
// first use beside this program (LUMI_TRACE_CORPUS elsewhere), a few seconds.
struct CorpusSheet {
  std::unique_ptr<CPixMap> image;
  std::vector<SCellRecord> cells;
};

CorpusSheet LoadCorpusSheet() {
  CorpusSheet out;
  std::filesystem::path dir;
  if (const char* d = std::getenv("LUMI_TRACE_CORPUS"); d && *d) {
    dir = std::filesystem::path(d) / "place-300";
  } else {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    dir = (ec ? std::filesystem::temp_directory_path() : exe.parent_path()) / "place-corpus-300";
  }
  const std::string command = "/usr/bin/python3 " LUMI_SOURCE_DIR "/scripts/make_trace_corpus.py '" +
                              dir.string() + "' --seed 13 --dpi 300 --kinds boxes > /dev/null";
  if (std::system(command.c_str()) != 0) return out;
  std::ifstream manifest(dir / "manifest.txt");
  std::string line;
  while (std::getline(manifest, line)) {
    std::istringstream in(line);
    std::string what;
    in >> what;
    if (what == "sheet" && !out.image) {
      std::string name, file, nolines;
      in >> name >> name >> file >> nolines;
      LFileStream stream((dir / nolines).string());
      stream.Open(1);
      CPixMap grey;
      if (ReadPixMapPNG(stream, grey) != 0) return {};
      const TRACEOPTIONS options;
      SColorThreshold threshold;
      threshold.Threshold = options.Threshold;
      threshold.ThrMode = options.ThrMode;
      threshold.ThrColor = static_cast<uint32_t>(options.ThrColor);
      out.image = std::make_unique<CPixMap>(grey.GetBounds(), 1);
      grey.ConvertInto(*out.image, threshold);
    } else if (what == "cell" && out.image && out.cells.size() < 48) {
      SCellRecord cell;
      in >> cell.left >> cell.top >> cell.right >> cell.bottom;
      // Handwriting has no baseline to read: three quarters down the box will do.
      cell.baseline = (cell.bottom - cell.top) * 0.75;
      cell.advance = cell.right - cell.left;
      cell.size = cell.bottom - cell.top;
      cell.ordinal = static_cast<uint16_t>(out.cells.size());
      out.cells.push_back(cell);
    }
  }
  return out;
}

constexpr int kSheets = 3;

struct Input {
  FontWorld world;
  plat::ScopedAppSettings settings;
  glyphsheet::Sheet sheet;
  std::unique_ptr<CPixMap> scanned;
  CorpusSheet corpus;
  // Per sheet, the glyph bitmaps as potrace takes them (rows from the bottom, set bit = ink).
  std::vector<std::vector<potrace_word>> words[kSheets];
  std::vector<potrace_bitmap_t> bitmaps[kSheets];

  Input() {
    std::vector<glyphsheet::RowSpec> rows;
    for (const char32_t* r : kRows) rows.push_back({glyphsheet::kObliqueFont, 200, r});
    if (glyphsheet::Available()) sheet = glyphsheet::MakeSheet(rows);
    settings->ImageImport.MetricsGenerationMode = 0;  // optical bearings
    settings->ImageImport.AssignMode = 2;
    // The cell bitmaps, as the import makes them.
    if (!sheet.image) return;
    scanned = Scanned(*sheet.image);
    corpus = LoadCorpusSheet();
    constexpr int kBits = 8 * sizeof(potrace_word);
    for (int which = 0; which < kSheets; ++which) {
      if (!Image(which)) continue;
      auto font = Import(which, nullptr, 0);
      words[which].resize(static_cast<size_t>(font->GlyphCount()));
      for (int32_t i = 0; i < font->GlyphCount(); ++i) {
        const CGlyph& g = *font->GetGlyph(i);
        const int w = g.Width(), h = g.Height(), dy = (w + kBits - 1) / kBits;
        auto& out = words[which][static_cast<size_t>(i)];
        out.assign(static_cast<size_t>(dy) * h, 0);
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x)
            if (g.Bits()[y * g.RowBytes() + x / 8] & (0x80 >> (x % 8)))
              out[static_cast<size_t>(h - 1 - y) * dy + x / kBits] |= potrace_word{1} << (kBits - 1 - x % kBits);
        bitmaps[which].push_back(potrace_bitmap_t{w, h, dy, out.data()});
      }
    }
  }

  const CPixMap* Image(int which) const {
    return which == 2 ? corpus.image.get() : which ? scanned.get() : sheet.image.get();
  }
  const std::vector<SCellRecord>& Cells(int which) const { return which == 2 ? corpus.cells : sheet.cells; }

  std::unique_ptr<CBmpFont> Import(int which, const COutlineContour* outline, int32_t resolution) const {
    auto font = std::make_unique<CBmpFont>(Image(which));
    const int32_t dpi = which == 2 ? 300 : 600;
    font->SetResolution(dpi, dpi);
    font->dimensions.SetPointSize(24, 240);
    const std::vector<SCellRecord>& cells = Cells(which);
    CPictureImport import(1, font.get(), cells.data(), static_cast<int32_t>(cells.size()), nullptr, 0,
                          Image(which), outline, resolution);
    import.Run();
    return font;
  }
};

Input& TheInput() {
  static Input input;
  return input;
}

bool Ready(benchmark::State& state, int which = 0) {
  if (TheInput().sheet.cells.size() != 80) {
    state.SkipWithError("the sheet's fonts are not installed");
    return false;
  }
  if (which == 2 && TheInput().corpus.cells.size() != 48) {
    state.SkipWithError("the trace corpus could not be made");
    return false;
  }
  return true;
}

// Pixels of the outline filled back at 1:1 that differ from the glyph's bitmap, the bitmap's
// pixel (x, y) lying on the raster's (x + dx, y + dy); ink of the raster off the bitmap counts.
int64_t Differences(const CPixMap& bitmap, const CPixMap* raster, int32_t dx, int32_t dy) {
  const plat::Rect& b = bitmap.GetBounds();
  auto inside = [](const plat::Rect& r, int32_t x, int32_t y) {
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
  };
  int64_t n = 0;
  for (int32_t y = b.top; y < b.bottom; ++y)
    for (int32_t x = b.left; x < b.right; ++x) {
      const bool drawn = raster && inside(raster->GetBounds(), x + dx, y + dy) && raster->GetPixel(x + dx, y + dy);
      n += drawn != (bitmap.HasPixels() && bitmap.GetPixel(x, y) != 0);
    }
  if (!raster) return n;
  const plat::Rect& r = raster->GetBounds();
  for (int32_t y = r.top; y < r.bottom; ++y)
    for (int32_t x = r.left; x < r.right; ++x) n += !inside(b, x - dx, y - dy) && raster->GetPixel(x, y);
  return n;
}

// The glyph's own bits seen through a pixmap over its box (y down from the baseline).
void GlyphBitmap(const CBmpFont& font, CGlyph& g, CPixMap& view) {
  font.InitPixMap(&view);
  g.ToPixMap(&view, false);
}

// The clean sheet's cell in the glyph's frame. The import trims each glyph to the ink of its
// cell, so the ink's corner on the sheet it came from lies on the bitmap's corner.
std::unique_ptr<CPixMap> CleanCell(int which, int32_t glyph, const plat::Rect& box) {
  const Input& in = TheInput();
  const SCellRecord& cell = in.sheet.cells[static_cast<size_t>(glyph)];
  const CPixMap& from = *in.Image(which);
  int32_t x0 = INT32_MAX, y0 = INT32_MAX;
  for (int32_t y = cell.top; y < cell.bottom; ++y)
    for (int32_t x = cell.left; x < cell.right; ++x)
      if (from.GetPixel(x, y)) x0 = std::min(x0, x), y0 = std::min(y0, y);
  const int32_t dx = box.left - x0, dy = box.top - y0;
  auto out = std::make_unique<CPixMap>(plat::Rect{cell.left + dx, cell.top + dy, cell.right + dx, cell.bottom + dy}, 1);
  const CPixMap& clean = *in.sheet.image;
  for (int32_t y = cell.top; y < cell.bottom; ++y)
    for (int32_t x = cell.left; x < cell.right; ++x)
      if (clean.GetPixel(x, y)) out->SetPixel(x + dx, y + dy, 1);
  return out;
}

struct Fidelity {
  int64_t differ = 0, clean = 0, ink = 0;
  // The glyph's outline filled back, measured against its own bitmap and the clean sheet's cell.
  void Add(int which, CBmpFont& font, int32_t glyph, const CPixMap* raster, bool potraceFrame) {
    CPixMap bitmap;
    GlyphBitmap(font, *font.GetGlyph(glyph), bitmap);
    const plat::Rect& b = bitmap.GetBounds();
    const int32_t dx = potraceFrame ? -b.left : 0, dy = potraceFrame ? -b.bottom : 0;
    differ += Differences(bitmap, raster, dx, dy);
    if (which == 2) {
      ink += Differences(bitmap, nullptr, 0, 0);
      return;
    }
    const std::unique_ptr<CPixMap> cleanCell = CleanCell(which, glyph, b);
    clean += Differences(*cleanCell, raster, dx, dy);
    ink += Differences(*cleanCell, nullptr, 0, 0);
  }
  // On the clean sheet both measures must agree, or the cells are not where we think.
  bool Report(benchmark::State& state, int which) const {
    if (!which && clean != differ) {
      state.SkipWithError("the clean cells do not lie on the glyph bitmaps");
      return false;
    }
    state.counters["DiffPixels"] = static_cast<double>(differ);
    if (which == 1) state.counters["DiffClean"] = static_cast<double>(clean);
    state.counters["InkPixels"] = static_cast<double>(ink);
    return true;
  }
};

void BM_PlaceIntoFont_Ours(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  if (!Ready(state, which)) return;
  const Input& in = TheInput();
  auto trace = [&] {
    auto font = in.Import(which, nullptr, 0);
    TRACEOPTIONS options;
    int32_t dontAsk = 1;
    CTraceContoursAction action(1, font.get(), &options, &dontAsk);
    action.Run();
    return font;
  };
  for (auto _ : state) benchmark::DoNotOptimize(trace()->GlyphCount());
  auto font = trace();
  int64_t segments = 0;
  Fidelity f;
  CBlackWhiteRasterizer mono;
  const int32_t ppemX = font->PixelSize(true), ppemY = font->PixelSize(false);
  for (int32_t i = 0; i < font->GlyphCount(); ++i) {
    CGlyph& g = *font->GetGlyph(i);
    const COutlineContour* o = g.Outline();
    if (o) segments += potraceoutline::SegmentsDrawn(*o);
    std::unique_ptr<CPixMap> raster(o ? o->Rasterize(ppemX, ppemY, 0, mono, 1, 0) : nullptr);
    f.Add(which, *font, i, raster.get(), false);
  }
  state.counters["glyphs"] = static_cast<double>(font->GlyphCount());
  state.counters["Segments"] = static_cast<double>(segments);
  f.Report(state, which);
}

void BM_PlaceIntoFont_Potrace(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  if (!Ready(state, which)) return;
  const Input& in = TheInput();
  potrace_param_t* param = potrace_param_default();
  for (auto _ : state)
    for (const potrace_bitmap_t& b : in.bitmaps[which]) {
      potrace_state_t* st = potrace_trace(param, &b);
      if (!st || st->status != POTRACE_STATUS_OK) state.SkipWithError("potrace failed");
      benchmark::DoNotOptimize(st);
      potrace_state_free(st);
    }
  // Filled back in the bitmap's own frame: potrace's y runs up from its bottom edge.
  auto font = in.Import(which, nullptr, 0);
  int64_t segments = 0;
  Fidelity f;
  CBlackWhiteRasterizer mono;
  for (int32_t i = 0; i < font->GlyphCount(); ++i) {
    potrace_state_t* st = potrace_trace(param, &in.bitmaps[which][static_cast<size_t>(i)]);
    if (!st) continue;
    int64_t drawn = 0, like = 0;
    const COutlineContour o = potraceoutline::AsOutline(st->plist, drawn, like);
    segments += drawn;
    potrace_state_free(st);
    std::unique_ptr<CPixMap> raster(o.PointCount() ? o.Rasterize(1.0, 1.0, 0, mono, 1, 0) : nullptr);
    f.Add(which, *font, i, raster.get(), true);
  }
  potrace_param_free(param);
  state.counters["glyphs"] = static_cast<double>(in.bitmaps[which].size());
  state.counters["Segments"] = static_cast<double>(segments);
  f.Report(state, which);
}

void BM_PlaceIntoFont_ImportOnly(benchmark::State& state) {
  if (!Ready(state)) return;
  for (auto _ : state) benchmark::DoNotOptimize(TheInput().Import(0, nullptr, 0)->GlyphCount());
}

// The sheet traced once at 10 units to the pixel (its em 1000 at 100 pixels), each glyph's
// outline cut from it.
void BM_PlaceIntoFont_SheetOutline(benchmark::State& state) {
  if (!Ready(state)) return;
  const Input& in = TheInput();
  int32_t withOutline = 0;
  for (auto _ : state) {
    COutlineContour outline;
    outline.TraceContours(*in.sheet.image, 100, 100, 1000, TRACEOPTIONS{}, false);
    auto font = in.Import(0, &outline, 100);
    withOutline = 0;
    for (int32_t i = 0; i < font->GlyphCount(); ++i) withOutline += font->GetGlyph(i)->HasOutline() ? 1 : 0;
  }
  state.counters["withOutline"] = withOutline;
}

BENCHMARK(BM_PlaceIntoFont_Ours)->ArgName("scanned")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlaceIntoFont_Potrace)->ArgName("scanned")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlaceIntoFont_ImportOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlaceIntoFont_SheetOutline)->Unit(benchmark::kMillisecond);

}  // namespace
