/*
 * Keeps the axes and corner masters of a design space in step and converts between design
 * coordinates and master weights. Going forward, a design coordinate is normalized by the axis's
 * design map, passed through its axis map, and multiplied into a weight for each master;
 * BlendDesignVector goes back from weights to design coordinates. AddAxis doubles the masters,
 * while removal takes two calls, RemoveAxis and then RemoveMastersAtOne. Master names are built
 * from axis tags and coordinates, so they are remade whenever either changes the set of corners.
 */
#include "outlinefont/records/mm_design.h"

#include "engine/outline/master_weights.h"
#include "foundation/text_utils.h"
#include "platform/core/text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

void CopyCut(char* field, size_t size, const char* text) { CopyToField(field, size, text ? text : ""); }

}  // namespace

std::string FormatRounded(double value) {
  // glibc rounds exact halves to even; the names want them away from zero.
  char text[64];
  std::snprintf(text, sizeof text, "%.0f", std::round(value));
  return text;
}

// Clearing all six bytes first supplies the terminator after the two copied letters. A null name
// leaves the tag empty, and an unlisted name such as "Slant" gives "Sl".
void AxisTagFromName(char tag[6], const char* name) {
  std::memset(tag, 0, 6);
  if (!name) return;
  static constexpr const char* kKnown[][2] = {{"width", "Wd"}, {"weight", "Wt"}, {"opticalsize", "Op"}, {"serif", "Sr"}};
  for (const auto& known : kKnown) {
    if (plat::EqualNoCase(name, known[0])) {
      std::memcpy(tag, known[1], 2);
      return;
    }
  }
  CopyToField(tag, 3, name);
}

MMAXIS::MMAXIS(const char* axisName) {
  std::memset(name, 0, sizeof name);
  std::memset(tag, 0, sizeof tag);
  std::memset(label, 0, sizeof label);
  if (axisName) {
    CopyCut(name, sizeof name, axisName);
    CopyCut(label, sizeof label, name);
    AxisTagFromName(tag, name);
  }
  // Two points make the identity map, so a new axis passes normalized values through unchanged.
  AddMapPoint(0, 0);
  AddMapPoint(1000, 1000);
}

// One element of the array is a pair, so Count gives points, not integers. The order is not
// checked here; AxisMap relies on ascending input.
void MMAXIS::AddMapPoint(int32_t input, int32_t output) {
  const int32_t point[2] = {input, output};
  map.Append(point, 1);
}

MMDESIGN::MMDESIGN() {
  CopyCut(masters[0].name, sizeof masters[0].name, "Untitled");
  masters[0].number = 1;
}

MMDESIGN::~MMDESIGN() = default;

int32_t MMDESIGN::FindAxis(const char* name) const {
  if (!name) return -1;
  for (int32_t i = 0; i < axisCount; ++i)
    if (axes[i] && plat::EqualNoCase(axes[i]->name, name)) return i;
  return -1;
}

// Fills only an empty tag, so one already set is kept.
void MMDESIGN::EnsureAxisTag(int32_t i) {
  MMAXIS* axis = Axis(i);
  if (axis && !axis->tag[0]) AxisTagFromName(axis->tag, axis->name);
}

// The count is raised before the name is made, so number is the new master's position counted from
// 1.
bool MMDESIGN::AddMaster(const double coordinates[4]) {
  if (masterCount >= kMasterCapacity) return false;
  MMMASTER& m = masters[masterCount++];
  std::memcpy(m.coordinates, coordinates, sizeof m.coordinates);
  m.number = masterCount;
  MakeMasterName(masterCount - 1);
  return true;
}

void MMDESIGN::AddAxis(const char* name) {
  if (axisCount >= kMaxAxes) return;
  // Checked before anything changes, so a refused axis leaves the design as it was.
  if (masterCount > 1 && masterCount * 2 > kMasterCapacity) return;
  const int32_t a = axisCount++;
  axes[a] = std::make_unique<MMAXIS>(name);
  designMapCounts[a] = 2;
  designMaps[a][0] = {0.0, 0.0};
  designMaps[a][1] = {1000.0, 1.0};
  // On the first axis the existing master stays at 0 and one new master is added at 1; for
  // "weight" they are named "Wt0 " and "Wt1 ".
  if (masterCount <= 1) {
    const double corner[4] = {1.0, 0, 0, 0};
    AddMaster(corner);
    MakeMasterName(0);
    return;
  }
  // AddMaster raises masterCount inside the loop, so the old count is kept as its bound. With
  // masters at 0 and 1 on the first axis, a second axis gives (0,0), (1,0), (0,1) and (1,1).
  const int32_t before = masterCount;
  for (int32_t j = 0; j < before; ++j) {
    masters[j].coordinates[a] = 0.0;
    double copy[4];
    std::memcpy(copy, masters[j].coordinates, sizeof copy);
    copy[a] = 1.0;
    AddMaster(copy);
    MakeMasterName(j);
  }
}

// Closes the gap in the axes and their design maps but leaves the masters' coordinates in place.
// Column i therefore still belongs to the removed axis, both for the count below and for
// RemoveMastersAtOne, which must get the same i.
int32_t MMDESIGN::RemoveAxis(int32_t i) {
  if (axisCount <= 0 || i < 0 || i >= axisCount) return 0;
  axes[i].reset();
  for (int32_t k = i; k + 1 < axisCount; ++k) {
    axes[k] = std::move(axes[k + 1]);
    designMapCounts[k] = designMapCounts[k + 1];
    std::memcpy(designMaps[k], designMaps[k + 1], sizeof designMaps[k]);
  }
  --axisCount;
  axes[axisCount].reset();
  designMapCounts[axisCount] = 0;
  std::memset(designMaps[axisCount], 0, sizeof designMaps[axisCount]);
  int32_t atZero = 0;
  for (int32_t j = 0; j < masterCount; ++j)
    if (masters[j].coordinates[i] == 0.0) ++atZero;
  return atZero;
}

// Removing the first of two axes turns (0,0), (1,0), (0,1), (1,1) into (0,0), (0,1), and dropping
// that column leaves 0 and 1 on the remaining axis.
void MMDESIGN::RemoveMastersAtOne(int32_t i) {
  if (i < 0 || i >= kMaxAxes) return;
  for (int32_t j = 0; j < masterCount;) {
    // After a deletion j stays put, because the next master has moved into its place.
    if (masters[j].coordinates[i] == 1.0) {
      for (int32_t k = j; k + 1 < masterCount; ++k) masters[k] = masters[k + 1];
      --masterCount;
    } else {
      ++j;
    }
  }
  for (int32_t j = 0; j < masterCount; ++j) {
    for (int32_t k = i; k + 1 < kMaxAxes; ++k) masters[j].coordinates[k] = masters[j].coordinates[k + 1];
    MakeMasterName(j);
  }
  if (masterCount == 1) CopyCut(masters[0].name, sizeof masters[0].name, "Untitled");
}

// Coordinates are compared exactly, so only masters at precisely 0 or 1 on the axis take part. The
// first match becomes the partner.
int32_t MMDESIGN::MasterPairsAlongAxis(int32_t i, std::vector<std::pair<int32_t, int32_t>>& pairs) const {
  pairs.clear();
  if (i < 0 || i >= kMaxAxes) return 0;
  for (int32_t j = 0; j < masterCount; ++j) {
    if (masters[j].coordinates[i] != 0.0) continue;
    int32_t partner = j;
    for (int32_t k = 0; k < masterCount && partner == j; ++k) {
      if (masters[k].coordinates[i] != 1.0) continue;
      bool same = true;
      for (int32_t a = 0; a < kMaxAxes && same; ++a)
        same = a == i || masters[k].coordinates[a] == masters[j].coordinates[a];
      if (same) partner = k;
    }
    pairs.emplace_back(j, partner);
  }
  return static_cast<int32_t>(pairs.size());
}

bool MMDESIGN::SetDesignMap(int32_t i, const DESIGNPOINT* points, int32_t count) {
  if (!Axis(i) || count < 2 || count > kMaxDesignPoints) return false;
  // Written as a negated greater-than so that NaN is refused along with equal or descending
  // coordinates. Nothing has been copied yet at this point.
  for (int32_t k = 1; k < count; ++k)
    if (!(points[k].design > points[k - 1].design)) return false;
  std::memcpy(designMaps[i], points, sizeof(DESIGNPOINT) * static_cast<size_t>(count));
  designMapCounts[i] = count;
  return true;
}

// Interpolates linearly between the two map points around v. Values outside the map continue the
// first or last segment and are not clamped: with the map 0..1000 to 0..1, 250 gives 0.25 and 1200
// gives 1.2. An empty map returns v itself.
double MMDESIGN::DesignToNormal(int32_t i, double v) const {
  if (i < 0 || i >= kMaxAxes) return 0.0;
  const int32_t n = std::min(designMapCounts[i], kMaxDesignPoints);
  const DESIGNPOINT* p = designMaps[i];
  if (n <= 0) return v;
  if (n == 1) return p[0].normal;
  int32_t k = 1;
  while (k < n - 1 && v > p[k].design) ++k;
  double width = p[k].design - p[k - 1].design;
  if (width == 0) return p[k].normal;
  return p[k - 1].normal + (p[k].normal - p[k - 1].normal) * (v - p[k - 1].design) / width;
}

double MMDESIGN::NormalToDesign(int32_t i, double v) const {
  if (i < 0 || i >= kMaxAxes) return 0.0;
  const int32_t n = std::min(designMapCounts[i], kMaxDesignPoints);
  const DESIGNPOINT* p = designMaps[i];
  if (n <= 0) return v;
  if (n == 1) return p[0].design;
  int32_t k = 1;
  while (k < n - 1 && v > p[k].normal) ++k;
  // A flat segment has no single inverse, and dividing by its height would be a division by zero;
  // its starting design value is taken.
  if (p[k].normal == p[k - 1].normal) return p[k - 1].design;
  return p[k - 1].design + (p[k].design - p[k - 1].design) * (v - p[k - 1].normal) / (p[k].normal - p[k - 1].normal);
}

// Works in whole thousandths, with 64-bit products to avoid overflow. With points (0,0),
// (500,300), (1000,1000), 0.75 becomes 750 and gives 300 + 700 * 250 / 500 = 650, so 0.65.
double MMDESIGN::AxisMap(int32_t i, double v) const {
  const MMAXIS* axis = Axis(i);
  if (!axis) return 0.0;
  const int32_t n = axis->map.Count();
  const int32_t* m = axis->map.Data();  // input, output, input, output, ...
  if (n <= 0) return 0.0;
  if (n == 1) return m[1] * 0.001;
  const int64_t t = static_cast<int64_t>(std::ceil(v * 1000.0 - 0.5));
  int32_t k = 1;
  while (k < n - 1 && m[2 * k] < t) ++k;
  const int64_t in0 = m[2 * k - 2], out0 = m[2 * k - 1], in1 = m[2 * k], out1 = m[2 * k + 1];
  if (in1 == in0) return out1 * 0.001;
  return static_cast<double>(out0 + (out1 - out0) * (t - in0) / (in1 - in0)) * 0.001;
}

void MMDESIGN::WeightVectorFromDesign(const double design[4], MASTERWEIGHTS& w) const {
  w.count = masterCount;
  for (int32_t j = 0; j < masterCount; ++j) w.x[j] = w.y[j] = 1.0;
  for (int32_t a = 0; a < axisCount; ++a) {
    const double c = DesignToNormal(a, design[a]);
    const double d = AxisMap(a, c);
    for (int32_t j = 0; j < masterCount; ++j) {
      const double t = masters[j].coordinates[a];
      // For a master at 1 this factor is c, for one at 0 it is 1 - c. With c of 0.25 and 0.5 on
      // two axes, the corners (0,0), (1,0), (0,1), (1,1) get 0.375, 0.125, 0.375 and 0.125, which
      // add up to 1. The y weights use the axis-mapped d instead.
      w.x[j] *= (2 * t - 1) * c + (1 - t);
      w.y[j] *= t != 0 ? d : 1 - d;
    }
  }
}

int32_t MMDESIGN::BlendDesignVector(const MASTERWEIGHTS& w, double design[4]) const {
  for (int32_t a = 0; a < kMaxAxes; ++a) design[a] = 0.0;
  for (int32_t a = 0; a < axisCount; ++a) {
    for (int32_t j = 0; j < masterCount; ++j)
      design[a] += masters[j].coordinates[a] * (j < w.count ? w.x[j] : 0.0);
    design[a] = NormalToDesign(a, design[a]);
  }
  return axisCount;
}

void MMDESIGN::MakeMasterName(int32_t j) {
  if (j < 0 || j >= kMasterCapacity) return;
  std::string name;
  for (int32_t a = 0; a < axisCount; ++a) {
    EnsureAxisTag(a);
    std::string piece = std::string(axes[a]->tag) + FormatRounded(masters[j].coordinates[a]) + " ";
    name += piece.substr(0, 40);
  }
  CopyCut(masters[j].name, sizeof masters[j].name, name.c_str());
}

// With base "Demo", a space as separator and design values 250 and 500 on weight and width, the
// result is "Demo_250 wt 500 wd". A design with a single master returns the base alone.
std::string MMDESIGN::MakeInstanceName(const char* base, const MASTERWEIGHTS& weights, const char* separator) {
  std::string out = base ? base : "";
  if (masterCount == 1) return out;
  double design[4];
  BlendDesignVector(weights, design);
  const std::string sep = separator ? separator : "";
  for (int32_t a = 0; a < axisCount; ++a) {
    EnsureAxisTag(a);
    if (a > 0) out += sep;
    else if (!out.empty()) out += "_";
    out += FormatRounded(design[a]);
    out += sep;
    out += plat::AsciiLowered(axes[a]->tag);
  }
  return out;
}

void MMDESIGN::CopyFrom(const MMDESIGN& other) {
  // The axes are freed before copying, so a self-copy would lose them.
  if (&other == this) return;
  for (auto& axis : axes) axis.reset();
  masterCount = other.masterCount;
  std::memcpy(masters, other.masters, sizeof masters);
  axisCount = other.axisCount;
  std::memcpy(designMapCounts, other.designMapCounts, sizeof designMapCounts);
  std::memcpy(designMaps, other.designMaps, sizeof designMaps);
  for (int32_t a = 0; a < axisCount && a < kMaxAxes; ++a) {
    if (!other.axes[a]) continue;
    // The constructor derives tag and label from the name again, and its two default map points
    // then give way to the source's map.
    axes[a] = std::make_unique<MMAXIS>(other.axes[a]->name);
    axes[a]->map.Assign(other.axes[a]->map);
  }
}
