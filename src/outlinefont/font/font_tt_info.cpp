// TrueType information derived from the font's own values, and the font members whose coded
// forms the native font file carries.

#include "engine/core/coded_counts.h"
#include "outlinefont/font/font.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// The casts keep the low 16 bits of position and width, and snprintf cuts a name that does not fit
// its field.
NAMEDSPAN Zone(int32_t position, int32_t width, const char* format, int32_t number) {
  NAMEDSPAN z;
  z.position = static_cast<int16_t>(position);
  z.width = static_cast<int16_t>(width);
  std::snprintf(z.name, sizeof z.name, format, number);
  return z;
}

// Blue values come from files; the span is kept in 16 bits, so it wraps rather than overflows.
int32_t Span(int32_t from, int32_t to) { return static_cast<int32_t>(static_cast<uint32_t>(to) - static_cast<uint32_t>(from)); }


}  // namespace

// The first blue pair is the baseline zone, placed at its upper edge; later pairs sit at their
// lower edge. Blues -15 0 500 512 give a bottom zone "b: 0" at 0 with width 15 and a top zone "t:
// 0" at 500 with width 12.
void FONT::MakeZonesFromBlues() {
  ttInfo.topZones.Clear();
  ttInfo.bottomZones.Clear();
  const MASTERINFO& m = masterInfo[0];
  const int32_t pairs = info.BlueValuesCount() / 2;
  for (int32_t i = 0; i < pairs; ++i) {
    const int32_t a = m.blueValues[2 * i], b = m.blueValues[2 * i + 1];
    if (i == 0) {
      NAMEDSPAN z = Zone(b, Span(a, b), "b: %d", 0);
      ttInfo.bottomZones.Append(&z, 1);
    } else {
      NAMEDSPAN z = Zone(a, Span(a, b), "t: %d", ttInfo.topZones.Count());
      ttInfo.topZones.Append(&z, 1);
    }
  }
  for (int32_t i = 0; i < info.OtherBluesCount() / 2; ++i) {
    const int32_t a = m.otherBlues[2 * i], b = m.otherBlues[2 * i + 1];
    NAMEDSPAN z = Zone(b, Span(a, b), "b: %d", ttInfo.bottomZones.Count());
    ttInfo.bottomZones.Append(&z, 1);
  }
}

// Compares, size by size, the pixel a zone's flat edge rounds to with the pixel its overshoot edge
// rounds to. With 1000 units per em, a zone from 500 to 512 at 42 ppem gives c = 21 and t = 22, so
// it gets the delta 8.
void FONT::MakeZoneDeltas() {
  ttInfo.zoneDeltas.Clear();
  const int32_t upm = info.unitsPerEm;
  if (upm == 0) return;
  struct SPAN {
    int32_t position = 0, height = 21;
  };
  // The zone number passed to SetZoneDelta is the place in this list: baseline, other blues, then
  // the rest, which is the order of bottomZones followed by topZones.
  std::vector<SPAN> zones;
  const MASTERINFO& m = masterInfo[0];
  const int32_t pairs = info.BlueValuesCount() / 2;
  if (pairs > 0) zones.push_back({m.blueValues[1], m.blueValues[0] - m.blueValues[1]});
  for (int32_t i = 0; i < info.OtherBluesCount() / 2; ++i)
    zones.push_back({m.otherBlues[2 * i + 1], m.otherBlues[2 * i] - m.otherBlues[2 * i + 1]});
  for (int32_t i = 1; i < pairs; ++i)
    zones.push_back({m.blueValues[2 * i], m.blueValues[2 * i + 1] - m.blueValues[2 * i]});
  for (int32_t ppem = 8; ppem <= 47; ++ppem)
    for (size_t z = 0; z < zones.size(); ++z) {
      const int32_t p = zones[z].position, h = zones[z].height;
      // A zone skipped here still uses up its number.
      if (p < 0) continue;
      const int32_t c = ((p * 64 * ppem + upm / 2) / upm + 32) / 64;
      const int32_t t = ((upm / 2 + ppem * (p + h) * 64) / upm + 32) / 64;
      if (c != t) ttInfo.SetZoneDelta(static_cast<int32_t>(z), ppem, c < t ? 8 : -8);
    }
}

// Names and widths are not in the data but rebuilt from the first master's stem snaps, so the
// snaps, their counts and unitsPerEm must be set before this runs.
bool FONT::LoadStemThresholds(CODEDBUFFER& in) {
  const MASTERINFO& m = masterInfo[0];
  for (int32_t type = 0; type < 2; ++type) {
    GROWARRAY<FONTSTEM>& list = type == 0 ? ttInfo.hStems : ttInfo.vStems;
    const int32_t* snaps = type == 0 ? m.stemSnapH : m.stemSnapV;
    const int32_t snapCount = type == 0 ? info.StemSnapHCount() : info.StemSnapVCount();
    const int32_t n = ReadCount(in, 4);
    if (n < 0) return false;
    list.Clear();
    list.Reserve(n);
    for (int32_t i = 0; i < n; ++i) {
      FONTSTEM stem;
      // The snaps hold as many values as their count says; further stems have no width.
      const int32_t width = i < snapCount ? snaps[i] : 0;
      std::snprintf(stem.name, sizeof stem.name, type == 0 ? "X: %d" : "Y: %d", width);
      for (int32_t k = 0; k < 4; ++k) stem.thresholds[k] = static_cast<uint16_t>(in.GetNumber());
      stem.SetWidth(width, info.unitsPerEm);
      list.Append(&stem, 1);
    }
  }
  return !in.ReadPastEnd();
}

void FONT::SaveInstances(CODEDBUFFER& out) const {
  out.PutNumber(instances.Count());
  for (int32_t i = 0; i < instances.Count(); ++i) {
    const MMINSTANCE& e = instances.Data()[i];
    char name[sizeof e.name + 1] = {};
    // The extra zero byte ends a name that fills its whole field.
    std::memcpy(name, e.name, sizeof e.name);
    out.PutString(name);
    // Coordinates are stored in ten-thousandths with halves going down: 0.03125 becomes 312 and
    // loads as 0.0312.
    for (double v : e.coordinates) {
      // No number for a coordinate that is none (a NaN read from a file).
      const double scaled = std::isnan(v) ? 0.0 : std::ceil(v * 10000 - 0.5);
      // Clamping comes before the cast, which has no defined result for a value outside the 32-bit
      // range, infinities included.
      out.PutNumber(static_cast<int32_t>(std::clamp(scaled, -2147483648.0, 2147483647.0)));
    }
  }
}

bool FONT::LoadInstances(CODEDBUFFER& in) {
  instances.Clear();
  const int32_t n = ReadCount(in, 5);
  if (n < 0) return false;
  instances.Reserve(n);
  for (int32_t i = 0; i < n; ++i) {
    MMINSTANCE e = {};
    // One byte less than the field, so the last byte stays zero from the initialiser and ends the
    // name.
    in.GetBlock(e.name, sizeof e.name - 1);
    for (double& v : e.coordinates) v = in.GetNumber() * 0.0001;
    instances.Append(&e, 1);
  }
  return !in.ReadPastEnd();
}
