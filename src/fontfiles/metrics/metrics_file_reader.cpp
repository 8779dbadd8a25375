/*
 * Lets the bitmap font import use the outline readers: an AFM or PFM file is read into a local
 * FONTMETRICS, then copied character by character into the plain structure the caller passed.
 */
#include "fontfiles/metrics/metrics_file_reader.h"

#include "fontfiles/metrics/afm_reader.h"
#include "fontfiles/metrics/pfm.h"
#include "outlinefont/font/font_metrics.h"

int32_t CMetricsFileReader::Read(const std::string& path, int32_t kind, SMetricsFileData& out) {
  if (kind != kMetricsAfm && kind != kMetricsPfm) return 1;
  FONTMETRICS metrics;
  // Both readers give 0 on success, and out has not been touched yet when a failure returns here.
  if (const int32_t result = kind == kMetricsAfm ? ReadAfm(metrics, path) : ReadPfm(metrics, path)) return result;
  out.unitsPerEm = metrics.info.unitsPerEm ? metrics.info.unitsPerEm : 1000;
  out.characters.clear();
  out.characters.reserve(static_cast<size_t>(metrics.CharacterCount()));
  for (int32_t i = 0; i < metrics.CharacterCount(); ++i) {
    SCharMetricsData c;
    if (const POINTGROUP* g = metrics.Character(i)) {
      if (g->name) c.name = g->name;
      c.width = g->width;
      if (!g->HasEmptyBox()) {
        c.left = g->bounds.xMin;
        c.bottom = g->bounds.yMin;
        c.right = g->bounds.xMax;
        c.top = g->bounds.yMax;
      } else {
        c.right = -1;  // no box: the import takes no side bearing from it
      }
      for (int32_t k = 0; k < g->kerning.Count(); ++k)
        c.kerning.emplace_back(g->kerning.Data()[k].key, g->kerning.Data()[k].value);
    }
    // Added even when Character(i) gave null, so index i means the same character in out as in
    // metrics.
    out.characters.push_back(std::move(c));
  }
  return 0;
}
