#include "truetype/hinting/hint_interpreter.h"

#include "outlinefont/font/font.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <typeinfo>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

int32_t Clamp32(int64_t v) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

int32_t Clamp32(double v) {
  if (!(v == v)) return 0;
  return static_cast<int32_t>(std::clamp(v, -2147483648.0, 2147483647.0));
}

[[gnu::noinline]] int32_t CeilFar(double v) { return Clamp32(std::ceil(v)); }

// NearestHalfDown of a value known to lie far inside the 64-bit range. A truncation stands in
// for std::ceil, which is a library call on the baseline x86-64 and runs for every point at
// every size; the step up is added, not branched on: it is taken about half the time.
inline int32_t NearestHalfDownNear(double v) {
  v -= 0.5;
  const auto t = static_cast<int64_t>(v);
  return Clamp32(t + (static_cast<double>(t) < v));
}

inline int32_t NearestHalfDown(double v) {
  if (const double d = v - 0.5; !(d > -4e15 && d < 4e15)) return CeilFar(d);
  return NearestHalfDownNear(v);
}

// Both coordinates of p times f, rounded as NearestHalfDown rounds each; it runs for every
// point at every size.
inline void ScalePoint(TTH_POINT& p, double f) {
#if defined(__SSE2__)
  static_assert(offsetof(TTH_POINT, y) == offsetof(TTH_POINT, x) + 4);
  // Truncation then one up where it fell below: the rounding, as long as neither coordinate
  // truncates to a 32-bit end, where the scalar path clamps.
  const __m128i xy = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&p.x));
  const __m128d v = _mm_sub_pd(_mm_mul_pd(_mm_cvtepi32_pd(xy), _mm_set1_pd(f)), _mm_set1_pd(0.5));
  const __m128i t = _mm_cvttpd_epi32(v);
  const __m128i ends = _mm_or_si128(_mm_cmpeq_epi32(t, _mm_set1_epi32(std::numeric_limits<int32_t>::min())),
                                    _mm_cmpeq_epi32(t, _mm_set1_epi32(std::numeric_limits<int32_t>::max())));
  if ((_mm_movemask_epi8(ends) & 0xFF) == 0) {
    const __m128i below = _mm_shuffle_epi32(_mm_castpd_si128(_mm_cmplt_pd(_mm_cvtepi32_pd(t), v)), _MM_SHUFFLE(3, 1, 2, 0));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(&p.x), _mm_sub_epi32(t, below));
    return;
  }
#endif
  p.x = NearestHalfDown(p.x * f);
  p.y = NearestHalfDown(p.y * f);
}

int32_t TTH_POINT::*Axis(bool horizontal) { return horizontal ? &TTH_POINT::x : &TTH_POINT::y; }

uint16_t Touched(bool horizontal) { return horizontal ? TTH_TOUCHED_X : TTH_TOUCHED_Y; }

// Interpolation between references with unhinted oA, oB and current cA, cB; no clamping.
int32_t InterpolateBetween(int64_t c, int64_t oA, int64_t oB, int64_t cA, int64_t cB) {
  if (oA == oB) return Clamp32(c < oA ? c + cA - oA : c + cB - oB);
  return NearestHalfDown(static_cast<double>(c - oA) / static_cast<double>(oB - oA) * static_cast<double>(cB - cA) +
                         static_cast<double>(cA));
}

}  // namespace

int32_t TthRound(int64_t v, int32_t type) {
  if (type < 0) return Clamp32(v);
  const int64_t a = v < 0 ? -v : v;
  int64_t r;
  switch (type) {
    case 1:
      r = a / 64 * 64;
      break;
    case 2:
      r = (a + 63) / 64 * 64;
      break;
    case 3:
      r = a / 64 * 64 + 32;
      break;
    case 4:
      r = (a + 16) / 32 * 32;
      break;
    default:
      r = (a + 32) / 64 * 64;
      break;
  }
  return Clamp32(v < 0 ? -r : r);
}

// ---- commands

namespace {

template <bool Horizontal>
void ApplyOnAxis(TTH_INTERPRETER& in, const TTH_COMMAND& c);

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kKeepFreed = false;  // a kept command would hide a use after free
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kKeepFreed = false;
#else
constexpr bool kKeepFreed = true;
#endif
#else
constexpr bool kKeepFreed = true;
#endif

// Every concrete command has this size. Trivially destructible, so a command freed after the
// thread's cleanup still finds it; blocks are kept only while a cleanup will free them.
struct FreedCommands {
  static constexpr int32_t kKeep = 256;
  void* blocks[kKeep];
  int32_t count;
  bool open;
};
thread_local FreedCommands freed{};

struct FreedCommandsCleanup {
  FreedCommandsCleanup() { freed.open = true; }
  FreedCommandsCleanup(const FreedCommandsCleanup&) = delete;
  FreedCommandsCleanup& operator=(const FreedCommandsCleanup&) = delete;
  ~FreedCommandsCleanup() {
    while (freed.count > 0) ::operator delete(freed.blocks[--freed.count]);
    freed.open = false;
  }
};

}  // namespace

void* TTH_BASIC_COMMAND::operator new(size_t size) {
  if (kKeepFreed && size == sizeof(TTH_COMMAND_ALIGNTOP)) {
    thread_local FreedCommandsCleanup cleanup;  // made on first use, so it runs before freed is gone
    if (freed.count > 0) return freed.blocks[--freed.count];
  }
  return ::operator new(size);
}

void TTH_BASIC_COMMAND::operator delete(void* p, size_t size) noexcept {
  if (kKeepFreed && p && size == sizeof(TTH_COMMAND_ALIGNTOP) && freed.open && freed.count < FreedCommands::kKeep) {
    freed.blocks[freed.count++] = p;
    return;
  }
  ::operator delete(p);
}

TTH_INTERPRETER* TTH_BASIC_COMMAND::Hinting(TTH_BASIC_INTERPRETER& interpreter) {
  // Asked for every command a run applies: the exact type first, the cast for the rest.
  if (typeid(interpreter) == typeid(TTH_INTERPRETER)) return static_cast<TTH_INTERPRETER*>(&interpreter);
  return dynamic_cast<TTH_INTERPRETER*>(&interpreter);
}

void TTH_BASIC_COMMAND::CheckStemH(TTH_INTERPRETER& in) {
  if (paramCount < 3 || !in.PointsInRange(*this)) return;
  const int64_t d = int64_t{in.unhintedPoints[params[1]].x} - in.unhintedPoints[params[0]].x;
  params[2] = in.DropUnfitStemH(params[2], NearestHalfDown(in.UnitsPerPixel64() * static_cast<double>(d)));
}

void TTH_BASIC_COMMAND::CheckStemV(TTH_INTERPRETER& in) {
  if (paramCount < 3 || !in.PointsInRange(*this)) return;
  const int64_t d = int64_t{in.unhintedPoints[params[1]].y} - in.unhintedPoints[params[0]].y;
  params[2] = in.DropUnfitStemV(params[2], NearestHalfDown(in.UnitsPerPixel64() * static_cast<double>(d)));
}

template <uint16_t Code>
void TTH_TYPED_COMMAND<Code>::Apply(TTH_BASIC_INTERPRETER& interpreter) {
  if (TTH_INTERPRETER* in = Hinting(interpreter)) ApplyOnAxis<kHorizontal>(*in, *this);
}

template <uint16_t Code>
void TTH_TYPED_COMMAND<Code>::Prepare(TTH_BASIC_INTERPRETER& interpreter) {
  constexpr bool kSingle = Code == TTH_SINGLELINKH || Code == TTH_SINGLELINKV;
  constexpr bool kDouble = Code == TTH_DOUBLELINKH || Code == TTH_DOUBLELINKV;
  if constexpr (kSingle || kDouble) {
    TTH_INTERPRETER* in = Hinting(interpreter);
    if (!in) return;
    if constexpr (kHorizontal)
      CheckStemH(*in);
    else
      CheckStemV(*in);
    if constexpr (kSingle) {
      if (!in->PointsInRange(*this) || params[2] != -2) return;
      const auto axis = Axis(kHorizontal);
      const int64_t d = int64_t{in->unhintedPoints[params[1]].*axis} - in->unhintedPoints[params[0]].*axis;
      if (d >= -2 && d <= 2) params[2] = -1;
    }
  }
}

template class TTH_TYPED_COMMAND<TTH_ALIGNTOP>;
template class TTH_TYPED_COMMAND<TTH_ALIGNBOTTOM>;
template class TTH_TYPED_COMMAND<TTH_SINGLELINKH>;
template class TTH_TYPED_COMMAND<TTH_SINGLELINKV>;
template class TTH_TYPED_COMMAND<TTH_DOUBLELINKH>;
template class TTH_TYPED_COMMAND<TTH_DOUBLELINKV>;
template class TTH_TYPED_COMMAND<TTH_ALIGNH>;
template class TTH_TYPED_COMMAND<TTH_ALIGNV>;
template class TTH_TYPED_COMMAND<TTH_INTERPOLATEH>;
template class TTH_TYPED_COMMAND<TTH_INTERPOLATEV>;
template class TTH_TYPED_COMMAND<TTH_MIDDLEDELTAH>;
template class TTH_TYPED_COMMAND<TTH_MIDDLEDELTAV>;
template class TTH_TYPED_COMMAND<TTH_FINALDELTAH>;
template class TTH_TYPED_COMMAND<TTH_FINALDELTAV>;

// ---- interpreter setup

namespace {

template <uint16_t Code>
TTH_BASIC_COMMAND* Make() {
  return new TTH_TYPED_COMMAND<Code>;
}

struct CommandClass {
  TTH_BASIC_COMMAND* (*make)() = nullptr;
  const std::type_info* id = nullptr;
  // The engine factory's counts, so both kinds of list agree on every entry.
  uint16_t type = 0;
  int32_t paramCount = 0, pointCount = 0, stemParam = 0;
};

template <uint16_t Code>
void Register(std::array<CommandClass, TTH_FINALDELTAV + 1>& classes) {
  classes[Code].make = &Make<Code>;
  classes[Code].id = &typeid(TTH_TYPED_COMMAND<Code>);
}

using CommandClasses = std::array<CommandClass, TTH_FINALDELTAV + 1>;

// Out of line, so asking for a class stays a few instructions.
[[gnu::noinline]] CommandClasses MakeCommandClasses() {
  CommandClasses classes{};
  Register<TTH_ALIGNTOP>(classes);
  Register<TTH_ALIGNBOTTOM>(classes);
  Register<TTH_SINGLELINKH>(classes);
  Register<TTH_SINGLELINKV>(classes);
  Register<TTH_DOUBLELINKH>(classes);
  Register<TTH_DOUBLELINKV>(classes);
  Register<TTH_ALIGNH>(classes);
  Register<TTH_ALIGNV>(classes);
  Register<TTH_INTERPOLATEH>(classes);
  Register<TTH_INTERPOLATEV>(classes);
  Register<TTH_MIDDLEDELTAH>(classes);
  Register<TTH_MIDDLEDELTAV>(classes);
  Register<TTH_FINALDELTAH>(classes);
  Register<TTH_FINALDELTAV>(classes);
  TTH_BASIC_INTERPRETER factory;
  for (int32_t t = 0; t <= TTH_FINALDELTAV; ++t) {
    std::unique_ptr<TTH_COMMAND> made(factory.TTH_BASIC_INTERPRETER::CreateCommand(t));
    if (!made || !classes[static_cast<size_t>(t)].make) continue;
    const auto& empty = static_cast<const TTH_EMPTY_COMMAND&>(*made);
    CommandClass& c = classes[static_cast<size_t>(t)];
    c.type = empty.type;
    c.paramCount = empty.paramCount;
    c.pointCount = empty.pointCount;
    c.stemParam = empty.stemParam;
  }
  return classes;
}

// Asked once per type, as the hinter makes commands by the thousand.
const CommandClass* ClassOf(int32_t type) {
  static const CommandClasses kClasses = MakeCommandClasses();
  if (type < 0 || type > TTH_FINALDELTAV || !kClasses[static_cast<size_t>(type)].make) return nullptr;
  return &kClasses[static_cast<size_t>(type)];
}

void SetUp(TTH_BASIC_COMMAND& c, const CommandClass& shape) {
  std::fill(std::begin(c.params), std::end(c.params), 0);
  c.Init(shape.type, shape.paramCount);
  c.pointCount = shape.pointCount;
  c.stemParam = shape.stemParam;
}

}  // namespace

TTH_COMMAND* TTH_INTERPRETER::CreateCommand(int32_t type) {
  const CommandClass* shape = ClassOf(type);
  if (!shape) return nullptr;
  TTH_BASIC_COMMAND* c = shape->make();
  SetUp(*c, *shape);
  return c;
}

TTH_COMMAND* TTH_INTERPRETER::RemakeCommand(TTH_COMMAND* spare, int32_t type) {
  const CommandClass* shape = ClassOf(type);
  if (!spare || !shape || typeid(*spare) != *shape->id) {
    delete spare;
    return CreateCommand(type);
  }
  SetUp(static_cast<TTH_BASIC_COMMAND&>(*spare), *shape);
  return spare;
}

void TTH_INTERPRETER::SetFont(FONT* newFont) {
  font = newFont;
  ReadFont();
  if (!font) return;
  topZones = fontTopZones;
  bottomZones = fontBottomZones;
  hStems = fontHStems;
  vStems = fontVStems;
}

void TTH_INTERPRETER::ReadFont() {
  if (!font) {
    unitsPerEm = 1000;
    return;
  }
  unitsPerEm = font->info.unitsPerEm;
  const TTFONTINFO& tt = font->ttInfo;
  // Every run reads these again; the lists mostly keep their size, so they are overwritten.
  auto zones = [](const GROWARRAY<NAMEDSPAN>& from, std::vector<TTH_ZONE>& to) {
    const int32_t n = std::max(from.Count(), 0);
    to.resize(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) to[static_cast<size_t>(i)] = {from.Data()[i].position, from.Data()[i].width};
  };
  auto stems = [](const GROWARRAY<FONTSTEM>& from, std::vector<int32_t>& to) {
    const int32_t n = std::max(from.Count(), 0);
    to.resize(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) to[static_cast<size_t>(i)] = from.Data()[i].width;
  };
  zones(tt.topZones, fontTopZones);
  zones(tt.bottomZones, fontBottomZones);
  stems(tt.hStems, fontHStems);
  stems(tt.vStems, fontVStems);
}

void TTH_INTERPRETER::SetGlyph(GLYPH* newGlyph, const GLYPHARRAY* glyphs) {
  ReadGlyph(newGlyph, glyphs);
  points = unhintedPoints;
}

void TTH_INTERPRETER::ReadGlyph(GLYPH* newGlyph, const GLYPHARRAY* glyphs) {
  const std::vector<TTH_POINT>* read = ReadGlyphPoints(newGlyph, glyphs);
  if (read)
    unhintedPoints = *read;
  else
    unhintedPoints.clear();
}

const std::vector<TTH_POINT>* TTH_INTERPRETER::ReadGlyphPoints(GLYPH* newGlyph, const GLYPHARRAY* glyphs) {
  if (newGlyph) glyph = newGlyph;
  if (!glyph) return nullptr;
  if (!glyphs && font) glyphs = font->glyphs.get();
  if (glyph->ComponentCount() > 0) {
    GLYPH* original = glyph;
    GLYPH copy(original, 0, nullptr);
    if (glyphs) copy.Decompose(glyphs, 7);
    if (copy.HasCubicNodes()) copy.ConvertToSplines(0);
    if (copy.ComponentCount() > 0) copy.components.reset();  // no glyph list: the nodes alone
    const std::vector<TTH_POINT>* read = ReadGlyphPoints(&copy, glyphs);
    glyph = original;
    return read;
  }
  const int32_t b = (font ? unitsPerEm : 1000) / 50;
  const int32_t advance = glyph->GetAdvance(0, nullptr).x;
  std::vector<TTH_POINT>& read = lastRead_.points;
  if (ReuseLastRead(*glyph, advance, b)) return &read;
  const int32_t n = glyph->NodeCount();
  const int32_t masters = glyph->Masters();
  read.clear();
  read.reserve(static_cast<size_t>(n) + 2);
  auto pointOf = [&](const uint8_t* node) {
    const PACKEDPOINT p = NODE::Point(node, masters, 0, 0);
    TTH_POINT t;
    // The origin is subtracted in 16 bits, as the node's own coordinates are kept.
    t.x = int32_t{static_cast<int16_t>(p.x - originX)} * 64;
    t.y = int32_t{static_cast<int16_t>(p.y - originY)} * 64;
    const uint8_t kind = NODE::Kind(node);
    t.kind = kind == NODE_MOVE ? TTH_CONTOUR_START : kind == NODE_OFFCURVE ? 2 : 1;
    return t;
  };
  const uint8_t* node = glyph->GetNode(0);
  // Each node's size is in its header, so a walk waits on every header in turn. Nodes of one
  // point each, as a glyph of lines and quadratic curves has, lie at one stride: when every
  // header there says so, the nodes are read side by side.
  const int32_t stride = NODE::SizeOf(NODE_LINE, masters);
  bool even = node && masters >= 1 && n > 0 && int64_t{n} * stride <= glyph->UsedBytes();
  if (even) {
    int32_t other = 0;
    for (int32_t i = 0; i < n; ++i) other |= NODE::PointCount(node + static_cast<size_t>(i) * stride) ^ 1;
    even = other == 0;
  }
  if (even) {
    read.resize(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
      read[static_cast<size_t>(i)] = pointOf(node + static_cast<size_t>(i) * stride);
  } else {
    for (int32_t i = 0; i < n && node; ++i, node = NODE::Next(node, masters)) read.push_back(pointOf(node));
  }
  const int32_t phantomY = (-b - originY) * 64;
  read.push_back({-originX * 64, phantomY, TTH_CONTOUR_START, 0});
  read.push_back({(advance - originX) * 64, phantomY, TTH_CONTOUR_START, 0});
  return &read;
}

bool TTH_INTERPRETER::ReuseLastRead(const GLYPH& g, int32_t advance, int32_t below) {
  GlyphRead& r = lastRead_;
  const int32_t origin = int32_t{static_cast<uint16_t>(originX)} << 16 | static_cast<uint16_t>(originY);
  const uint8_t* bytes = g.NodeCount() > 0 ? g.Nodes() : nullptr;
  const auto used = static_cast<size_t>(bytes ? std::max(g.UsedBytes(), 0) : 0);
  if (r.masters == g.Masters() && r.nodes == g.NodeCount() && r.advance == advance && r.origin == origin &&
      r.below == below && r.bytes.size() == used && (used == 0 || std::memcmp(r.bytes.data(), bytes, used) == 0))
    return true;
  r.masters = g.Masters();
  r.nodes = g.NodeCount();
  r.advance = advance;
  r.origin = origin;
  r.below = below;
  r.bytes.assign(bytes, bytes + used);
  return false;
}

void TTH_INTERPRETER::SetFontAndGlyph(GLYPH* newGlyph, FONT* newFont) {
  SetFont(newFont);
  glyph = newGlyph;
  SetGlyph(nullptr, font ? font->glyphs.get() : nullptr);
}

void TTH_INTERPRETER::BeginGlyph(GLYPH* newGlyph, FONT* newFont) {
  // The new glyph's record is cold: its first lines (outline, metrics, components) are asked
  // for now, so the misses overlap with freeing the last glyph's commands. So are its last
  // line, which holds the metrics count the advance is read by, the metrics and the nodes.
  if (newGlyph) {
    const auto* record = reinterpret_cast<const char*>(newGlyph);
    for (size_t at = 0; at < 256; at += 64) __builtin_prefetch(record + at);
    __builtin_prefetch(record + sizeof(GLYPH) - 1);
    __builtin_prefetch(newGlyph->metrics);
    __builtin_prefetch(newGlyph->Nodes());
  }
  DeleteCommands();
  ppem = 0;
  hintGlyph = nullptr;
  referenceX = referenceY = 0;
  hintNodesOf_ = nullptr;
  hintNodesCount_ = -1;
  SetFontAndGlyph(newGlyph, newFont);
}

double TTH_INTERPRETER::UnitsPerPixel64() const {
  return ppem > 0 ? static_cast<double>(unitsPerEm) / ppem : 1.0;
}

TTH_ZONE TTH_INTERPRETER::ZoneAt(const std::vector<TTH_ZONE>& zones, int64_t index) {
  return index >= 0 && index < static_cast<int64_t>(zones.size()) ? zones[static_cast<size_t>(index)] : TTH_ZONE{};
}

int32_t TTH_INTERPRETER::StemAt(const std::vector<int32_t>& stems, int64_t index) {
  return index >= 0 && index < static_cast<int64_t>(stems.size()) ? stems[static_cast<size_t>(index)] : 0;
}

void TTH_INTERPRETER::ScaleZones(std::vector<TTH_ZONE>& zones, int32_t firstNumber) const {
  for (size_t i = 0; i < zones.size(); ++i) {
    TTH_ZONE& z = zones[i];
    int64_t delta = 0;
    if (font) {
      const int32_t at = font->ttInfo.FindZoneDelta(firstNumber + static_cast<int32_t>(i), ppem);
      if (at >= 0) delta = font->ttInfo.zoneDeltas.Data()[at].third;
    }
    const int64_t position = z.position;
    const int64_t s = (int64_t{ppem} * std::abs(position * 64) + unitsPerEm / 2) / unitsPerEm;
    const int64_t pixels = (s + 32) / 64 * (position < 0 ? -1 : 1);
    z.position = TthRound(delta * 64 / 8 + pixels * 64, 0);
    z.width = Clamp32(std::abs(int64_t{z.width}) * ppem / unitsPerEm);
  }
}

void TTH_INTERPRETER::ScaleStems(std::vector<int32_t>& stems, bool horizontal) const {
  const GROWARRAY<FONTSTEM>* records = font ? (horizontal ? &font->ttInfo.hStems : &font->ttInfo.vStems) : nullptr;
  for (size_t j = 0; j < stems.size(); ++j) {
    const int64_t w = stems[j];
    const int64_t rounded = (unitsPerEm + 2 * w * ppem) / (2 * int64_t{unitsPerEm});
    const FONTSTEM* record =
        records && static_cast<int32_t>(j) < records->Count() ? records->Data() + j : nullptr;
    const uint16_t* t = record ? record->thresholds : nullptr;
    int64_t pixels;
    if (!t || (t[0] == 0 && t[1] == 0))
      pixels = std::max<int64_t>(1, rounded);
    else if (ppem < t[0])
      pixels = 1;
    else if (ppem < t[1])
      pixels = 2;
    else if (ppem < t[2])
      pixels = 3;
    else if (ppem < t[3])
      pixels = 4;
    else
      pixels = std::max<int64_t>(5, rounded);
    stems[j] = Clamp32(pixels);
  }
}

// Scaled straight from the kept read, without a copy of it first.
void TTH_INTERPRETER::ScaleRead(const std::vector<TTH_POINT>* read) {
  const double f = static_cast<double>(ppem) / unitsPerEm;
  const size_t n = read ? read->size() : 0;
  unhintedPoints.resize(n);
  points.resize(n);
  for (size_t i = 0; i < n; ++i) {
    TTH_POINT p = (*read)[i];
    ScalePoint(p, f);
    unhintedPoints[i] = p;
    points[i] = p;
  }
}

void TTH_INTERPRETER::SetPpem(int32_t size) {
  if (size >= 0) ppem = size;
  if (unitsPerEm == 0) return;
  const std::vector<TTH_POINT>* read = ReadGlyphPoints(nullptr, nullptr);
  ReadFont();
  ScaleRead(read);
  topZones = fontTopZones;
  bottomZones = fontBottomZones;
  ScaleZones(bottomZones, 0);
  ScaleZones(topZones, static_cast<int32_t>(bottomZones.size()));
  hStems = fontHStems;
  vStems = fontVStems;
  ScaleStems(hStems, true);
  ScaleStems(vStems, false);
}

namespace {

// Untouched points [from, to) between touched p and q on one axis; beyond them they move
// with the nearer.
template <bool Horizontal>
void MoveGap(TTH_POINT* at, const TTH_POINT* was, int32_t from, int32_t to, int32_t p, int32_t q) {
  if (from >= to) return;
  auto coordinate = [](auto& point) -> auto& {
    if constexpr (Horizontal)
      return point.x;
    else
      return point.y;
  };
  const int64_t oP = coordinate(was[p]), oQ = coordinate(was[q]), cP = coordinate(at[p]), cQ = coordinate(at[q]);
  const int64_t lo = std::min(oP, oQ), hi = std::max(oP, oQ);
  const auto span = static_cast<double>(oQ - oP), movedBy = static_cast<double>(cQ - cP), base = static_cast<double>(cP);
  for (int32_t k = from; k < to; ++k) {
    const int64_t c = coordinate(at[k]);
    int32_t moved;
    if (oP == oQ)
      moved = Clamp32(c >= oP ? c + cQ - oQ : c + cP - oP);
    else if (c >= lo && c <= hi)  // InterpolateBetween; between the ends the value stays below 2^34
      moved = NearestHalfDownNear(static_cast<double>(c - oP) / span * movedBy + base);
    else
      moved = Clamp32((oP < oQ ? c > oQ : c < oQ) ? c + cQ - oQ : c + cP - oP);
    coordinate(at[k]) = moved;
  }
}

// The untouched points of each contour on the axes asked, fixed at compile time, as this runs
// over every point of every run. Axes are independent, so one walk serves both. The walk
// lists each axis' touched points without a branch per point (whether a point is touched
// is hard to predict), then moves the gaps between them. scratch: room for twice the points.
template <bool X, bool Y>
void InterpolateContours(TTH_POINT* at, const TTH_POINT* was, int32_t n, int32_t* scratch) {
  int32_t* touchedX = scratch;
  int32_t* touchedY = scratch + n;
  for (int32_t start = 0; start < n;) {
    int32_t nx = 0, ny = 0;
    int32_t k = start;
    do {
      const uint16_t flags = at[k].flags;
      if (X) {
        touchedX[nx] = k;
        nx += (flags & TTH_TOUCHED_X) != 0;
      }
      if (Y) {
        touchedY[ny] = k;
        ny += (flags & TTH_TOUCHED_Y) != 0;
      }
      ++k;
    } while (k < n && !(at[k].kind & 0x10));
    // Each gap as it lies between two touched points, then the wrap from the last touched
    // point round to the first. Moves leave touched points alone, so the order of the gaps
    // does not matter.
    if (X && nx > 0) {
      for (int32_t i = 1; i < nx; ++i)
        MoveGap<true>(at, was, touchedX[i - 1] + 1, touchedX[i], touchedX[i - 1], touchedX[i]);
      MoveGap<true>(at, was, start, touchedX[0], touchedX[nx - 1], touchedX[0]);
      MoveGap<true>(at, was, touchedX[nx - 1] + 1, k, touchedX[nx - 1], touchedX[0]);
    }
    if (Y && ny > 0) {
      for (int32_t i = 1; i < ny; ++i)
        MoveGap<false>(at, was, touchedY[i - 1] + 1, touchedY[i], touchedY[i - 1], touchedY[i]);
      MoveGap<false>(at, was, start, touchedY[0], touchedY[ny - 1], touchedY[0]);
      MoveGap<false>(at, was, touchedY[ny - 1] + 1, k, touchedY[ny - 1], touchedY[0]);
    }
    start = k;
  }
}

}  // namespace

// ---- execution

void TTH_INTERPRETER::Run(int32_t size, int32_t sortFirst) {
  if (sortFirst) SortCommands();
  SetPpem(size < 0 ? ppem : size);
  for (int32_t k = 0; k < Count(); ++k)
    if (Command(k)->type < TTH_FINALDELTAH) Command(k)->Apply(*this);
  InterpolateContours<true, true>(points.data(), unhintedPoints.data(), PointCount(), ContourScratch());
  for (int32_t k = 0; k < Count(); ++k)
    if (Command(k)->type == TTH_FINALDELTAH || Command(k)->type == TTH_FINALDELTAV) Command(k)->Apply(*this);
}

// Coordinates on one axis depend only on that axis' commands, and the untouched-point
// interpolation leaves touched points alone, so the rest of a run can be skipped.
int32_t TTH_INTERPRETER::RunAxisFor(int32_t size, int32_t point, bool horizontal) {
  SetPpem(size < 0 ? ppem : size);
  if (point < 0 || point >= PointCount()) return 0;
  const int32_t n = Count();
  for (int32_t k = 0; k < n; ++k) {
    TTH_COMMAND* c = Command(k);
    if (c->type < TTH_FINALDELTAH && (c->IsHorizontal() != 0) == horizontal) c->Apply(*this);
  }
  if (!(points[static_cast<size_t>(point)].flags & Touched(horizontal))) InterpolateUntouched(horizontal);
  const uint16_t finalDelta = horizontal ? TTH_FINALDELTAH : TTH_FINALDELTAV;
  for (int32_t k = 0; k < n; ++k)
    if (Command(k)->type == finalDelta) Command(k)->Apply(*this);
  return points[static_cast<size_t>(point)].*Axis(horizontal);
}

void TTH_INTERPRETER::RoundX(int32_t point, int32_t type) {
  if (type < 0 || point < 0 || point >= PointCount()) return;
  points[point].x = TthRound(points[point].x, type);
  points[point].flags |= TTH_TOUCHED_X;
}

void TTH_INTERPRETER::RoundY(int32_t point, int32_t type) {
  if (type < 0 || point < 0 || point >= PointCount()) return;
  points[point].y = TthRound(points[point].y, type);
  points[point].flags |= TTH_TOUCHED_Y;
}

namespace {

int32_t LinkDistance(const std::vector<int32_t>& stems, int32_t stem, int64_t distance) {
  const int64_t d = distance < 0 ? -distance : distance;
  if (stem >= 0) {
    const int64_t w = int64_t{TTH_INTERPRETER::StemAt(stems, stem)} * 64;
    const int64_t off = d - w;
    if (off >= -68 && off <= 68) return Clamp32(w);
  } else if (stem != -2) {
    return Clamp32(d);
  }
  return std::max(TthRound(d, 0), 64);
}

}  // namespace

int32_t TTH_INTERPRETER::LinkDistanceH(const TTH_COMMAND& command, int64_t distance) const {
  return LinkDistance(vStems, command.params[2], distance);
}

int32_t TTH_INTERPRETER::LinkDistanceV(const TTH_COMMAND& command, int64_t distance) const {
  return LinkDistance(hStems, command.params[2], distance);
}

namespace {

// ApplyCommand on the command's axis, fixed at compile time: a command of a known class
// comes here straight, as every run applies each of them.
template <bool Horizontal>
void ApplyOnAxis(TTH_INTERPRETER& in, const TTH_COMMAND& c) {
  if (!in.PointsInRange(c)) return;
  const int32_t* p = c.params;
  constexpr auto axis = Horizontal ? &TTH_POINT::x : &TTH_POINT::y;
  constexpr uint16_t touched = Horizontal ? TTH_TOUCHED_X : TTH_TOUCHED_Y;
  std::vector<TTH_POINT>& points = in.points;
  const std::vector<TTH_POINT>& unhintedPoints = in.unhintedPoints;
  // RoundX or RoundY, on a point already known to be in range.
  auto round = [&](int32_t point, int32_t type) {
    if (type < 0) return;
    points[point].*axis = TthRound(points[point].*axis, type);
    points[point].flags |= touched;
  };
  switch (c.type) {
    case TTH_ALIGNTOP:
    case TTH_ALIGNBOTTOM: {
      const TTH_ZONE z = TTH_INTERPRETER::ZoneAt(c.type == TTH_ALIGNTOP ? in.topZones : in.bottomZones, p[1]);
      points[p[0]].y = z.width != 0 ? TthRound(points[p[0]].y, 0) : z.position;
      points[p[0]].flags |= TTH_TOUCHED_Y;
      break;
    }
    case TTH_SINGLELINKH:
    case TTH_SINGLELINKV: {
      const int64_t d = int64_t{unhintedPoints[p[1]].*axis} - unhintedPoints[p[0]].*axis;
      const int64_t length = Horizontal ? in.LinkDistanceH(c, d) : in.LinkDistanceV(c, d);
      points[p[1]].*axis = Clamp32(points[p[0]].*axis + (d < 0 ? -length : length));
      round(p[1], p[3]);
      points[p[1]].flags |= touched;
      break;
    }
    case TTH_DOUBLELINKH:
    case TTH_DOUBLELINKV: {
      const int32_t a = points[p[0]].*axis, b = points[p[1]].*axis;
      const int32_t ra = TthRound(a, 0), rb = TthRound(b, 0);
      const int64_t ea = std::abs(int64_t{ra} - a), eb = std::abs(int64_t{rb} - b);
      const int64_t d = int64_t{unhintedPoints[p[1]].*axis} - unhintedPoints[p[0]].*axis;
      int64_t length = Horizontal ? in.LinkDistanceH(c, d) : in.LinkDistanceV(c, d);
      if (p[2] < 0) length = std::max<int64_t>((length + 32) / 64, 1) * 64;
      if (d < 0) length = -length;
      if (ea < eb || (ea == eb && a < b)) {
        points[p[0]].*axis = ra;
        points[p[1]].*axis = Clamp32(ra + length);
      } else {
        points[p[1]].*axis = rb;
        points[p[0]].*axis = Clamp32(rb - length);
      }
      points[p[0]].flags |= touched;
      points[p[1]].flags |= touched;
      break;
    }
    case TTH_ALIGNH:
    case TTH_ALIGNV:
      round(p[0], p[1]);
      points[p[0]].flags |= touched;
      break;
    case TTH_INTERPOLATEH:
    case TTH_INTERPOLATEV:
      points[p[0]].*axis = InterpolateBetween(points[p[0]].*axis, unhintedPoints[p[1]].*axis,
                                              unhintedPoints[p[2]].*axis, points[p[1]].*axis, points[p[2]].*axis);
      round(p[0], p[3]);
      points[p[0]].flags |= touched;
      break;
    case TTH_MIDDLEDELTAH:
    case TTH_MIDDLEDELTAV:
    case TTH_FINALDELTAH:
    case TTH_FINALDELTAV:
      if (p[2] <= in.ppem && in.ppem <= p[3]) {
        points[p[0]].*axis = Clamp32(points[p[0]].*axis + int64_t{p[1]} * 8);
        if (c.type <= TTH_MIDDLEDELTAV) points[p[0]].flags |= touched;
      }
      break;
    default:
      break;
  }
}

}  // namespace

void TTH_INTERPRETER::ApplyCommand(const TTH_COMMAND& c) {
  if (c.IsHorizontal())
    ApplyOnAxis<true>(*this, c);
  else
    ApplyOnAxis<false>(*this, c);
}

int32_t* TTH_INTERPRETER::ContourScratch() {
  const size_t room = 2 * points.size();
  if (contourScratch_.size() < room) contourScratch_.resize(room);
  return contourScratch_.data();
}

void TTH_INTERPRETER::InterpolateUntouchedX() { InterpolateUntouched(true); }

void TTH_INTERPRETER::InterpolateUntouchedY() { InterpolateUntouched(false); }

void TTH_INTERPRETER::InterpolateUntouched(bool horizontal) {
  if (horizontal)
    InterpolateContours<true, false>(points.data(), unhintedPoints.data(), PointCount(), ContourScratch());
  else
    InterpolateContours<false, true>(points.data(), unhintedPoints.data(), PointCount(), ContourScratch());
}

void TTH_INTERPRETER::RunAxisMoves(int32_t first, int32_t last, int32_t point, bool horizontal, int64_t* out) {
  const auto axis = Axis(horizontal);
  // Without a scale every size reads afresh.
  if (unitsPerEm == 0 || (font && font->info.unitsPerEm == 0)) {
    for (int32_t size = first; size <= last; ++size) {
      const int64_t hinted = RunAxisFor(size, point, horizontal);
      out[size - first] = point >= 0 && point < PointCount() ? hinted - unhintedPoints[static_cast<size_t>(point)].*axis : 0;
    }
    return;
  }
  // Kept in lastRead_: nothing below reads the glyph again.
  const std::vector<TTH_POINT>* read = ReadGlyphPoints(nullptr, nullptr);
  ReadFont();
  std::vector<TTH_COMMAND*> moves, finals;
  const uint16_t finalDelta = horizontal ? TTH_FINALDELTAH : TTH_FINALDELTAV;
  for (int32_t k = 0; k < Count(); ++k) {
    TTH_COMMAND* c = Command(k);
    if (c->type < TTH_FINALDELTAH && (c->IsHorizontal() != 0) == horizontal) moves.push_back(c);
    if (c->type == finalDelta) finals.push_back(c);
  }
  for (int32_t size = first; size <= last; ++size) {
    ppem = size;
    ScaleRead(read);
    if (horizontal) {
      vStems = fontVStems;
      ScaleStems(vStems, false);
    } else {
      bottomZones = fontBottomZones;
      topZones = fontTopZones;
      ScaleZones(bottomZones, 0);
      ScaleZones(topZones, static_cast<int32_t>(bottomZones.size()));
      hStems = fontHStems;
      ScaleStems(hStems, true);
    }
    int64_t& moved = out[size - first];
    moved = 0;
    if (point < 0 || point >= PointCount()) continue;
    for (TTH_COMMAND* c : moves) c->Apply(*this);
    if (!(points[static_cast<size_t>(point)].flags & Touched(horizontal))) InterpolateUntouched(horizontal);
    for (TTH_COMMAND* c : finals) c->Apply(*this);
    moved = int64_t{points[static_cast<size_t>(point)].*axis} - unhintedPoints[static_cast<size_t>(point)].*axis;
  }
}
