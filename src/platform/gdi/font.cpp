/*
 * Turns a font description into a scaled FreeType face, then measures, renders and lays out text
 * with it. Construction maps the requested name to an installed family, asks fontconfig for a
 * file, opens or reuses its face and derives the cell metrics. Fonts made from one file share the
 * face but own separate sizes, so a font activates its size under the common lock before loading
 * glyphs. Rendered glyphs are cached in the font, and layouts point into that cache, so a layout
 * must not outlive its font. Outline export and family listing take the same lock.
 */
#include "platform/gdi/font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_SIZES_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <map>
#include <mutex>
#include <unordered_map>

#include "platform/core/text.h"

namespace plat {

namespace {

// FreeType objects are not thread-safe; every use of the library, a face or a size goes
// through this lock.
std::mutex& FtMutex() {
  // This mutex is not recursive: code that holds it must not call Glyph, Layout or TextExtent, nor
  // destroy a Font, since these lock it themselves.
  static std::mutex m;
  return m;
}

FT_Library Library() {
  // Initialised once, on first use. A failure is remembered as null and not retried.
  static FT_Library lib = [] {
    FT_Library l = nullptr;
    if (FT_Init_FreeType(&l) != 0) l = nullptr;
    return l;
  }();
  return lib;
}

// A face file opened once and shared by every font made from it.
struct SharedFace {
  FT_Face face = nullptr;
  // Closing a face is a FreeType call too, so the last reference has to be dropped with the lock
  // held.
  ~SharedFace() {
    if (face) FT_Done_Face(face);
  }
};

// One file can hold several faces, so the index is part of the identity.
struct FaceKey {
  std::string file;
  int index;
  bool operator<(const FaceKey& o) const { return file != o.file ? file < o.file : index < o.index; }
};

std::shared_ptr<SharedFace> OpenFace(const std::string& file, int index) {
  // Weak references let a face close with its last font; an expired entry is replaced when the
  // file is opened again. The map has no lock of its own, so callers must hold FtMutex.
  static std::map<FaceKey, std::weak_ptr<SharedFace>> open;
  FaceKey key{file, index};
  if (auto it = open.find(key); it != open.end())
    if (auto f = it->second.lock()) return f;
  if (!Library()) return nullptr;
  auto f = std::make_shared<SharedFace>();
  if (FT_New_Face(Library(), file.c_str(), index, &f->face) != 0) {
    // Keeps the destructor from releasing a face that was never opened.
    f->face = nullptr;
    return nullptr;
  }
  open[key] = f;
  return f;
}

// The program names the faces of the desktop it was written for; these are the faces that
// take their place here (metric-compatible where one exists).
std::string SubstituteFace(std::string_view face, uint8_t pitchAndFamily) {
  // Keys must be in lower case, because the lookup lowers the requested name first.
  static const std::map<std::string, std::string> subst = {
      {"arial", "Liberation Sans"},
      {"helvetica", "Liberation Sans"},
      {"microsoft sans serif", "Liberation Sans"},
      {"ms sans serif", "Liberation Sans"},
      {"ms shell dlg", "Liberation Sans"},
      {"ms shell dlg 2", "Liberation Sans"},
      {"tahoma", "Liberation Sans"},
      {"segoe ui", "Liberation Sans"},
      {"system", "Liberation Sans"},
      {"times new roman", "Liberation Serif"},
      {"times", "Liberation Serif"},
      {"ms serif", "Liberation Serif"},
      {"courier new", "Liberation Mono"},
      {"courier", "Liberation Mono"},
      {"fixedsys", "Liberation Mono"},
      {"terminal", "Liberation Mono"},
      {"lucida console", "Liberation Mono"},
      {"verdana", "DejaVu Sans"},
      {"small fonts", "DejaVu Sans Condensed"},
  };
  if (auto it = subst.find(AsciiLowered(face)); it != subst.end()) return it->second;
  // Unlisted names go to fontconfig unchanged. The pitch and family bits below count only when no
  // name was given.
  if (!face.empty()) return std::string(face);
  if ((pitchAndFamily & 0x3) == FIXED_PITCH || (pitchAndFamily & 0xF0) == FF_MODERN) return "Liberation Mono";
  if ((pitchAndFamily & 0xF0) == FF_ROMAN) return "Liberation Serif";
  return "Liberation Sans";
}

// An empty file means that no face was found.
struct Match {
  std::string file;
  int index = 0;
  std::string family;
};

bool FontconfigReady() {
  static bool ready = [] {
    if (FcInit() != FcTrue) return false;
    // Releases fontconfig's caches at exit, so that leak checks see only our own memory.
    std::atexit([] { FcFini(); });
    return true;
  }();
  return ready;
}

// Fontconfig returns its closest match rather than failing on an unknown name, so the family
// reported back can differ from the one requested. Callers hold FtMutex.
Match FindFace(const std::string& family, int32_t weight, bool italic) {
  Match m;
  if (!FontconfigReady()) return m;
  FcPattern* pat = FcPatternCreate();
  if (!pat) return m;
  FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  // A weight of zero or less means no preference and is taken as normal; others are held to the
  // 1..1000 range of OpenType weights.
  const int w = weight <= 0 ? FW_NORMAL : std::clamp(weight, 1, 1000);
  FcPatternAddInteger(pat, FC_WEIGHT, FcWeightFromOpenType(w));
  FcPatternAddInteger(pat, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
  // Both substitutions have to run before FcFontMatch, which expects a pattern already completed
  // by the configuration and the defaults.
  FcConfigSubstitute(nullptr, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult res = FcResultNoMatch;
  FcPattern* found = FcFontMatch(nullptr, pat, &res);
  if (found) {
    FcChar8* file = nullptr;
    FcChar8* fam = nullptr;
    int index = 0;
    if (FcPatternGetString(found, FC_FILE, 0, &file) == FcResultMatch && file) {
      // The strings belong to the found pattern, so they are copied before it is destroyed.
      m.file = reinterpret_cast<const char*>(file);
      if (FcPatternGetInteger(found, FC_INDEX, 0, &index) == FcResultMatch) m.index = index;
      if (FcPatternGetString(found, FC_FAMILY, 0, &fam) == FcResultMatch && fam)
        m.family = reinterpret_cast<const char*>(fam);
    }
    FcPatternDestroy(found);
  }
  FcPatternDestroy(pat);
  return m;
}

// Font units to pixels, rounded up so that a cell edge does not cut into ink: 1900 units of 2048
// at 12 pixels per em are 11.13 and give 12. Zero and negative values give 0.
int32_t CeilScale(int64_t v, int64_t ppem, int64_t upem) {
  if (v <= 0) return 0;
  return static_cast<int32_t>((v * ppem + upem - 1) / upem);
}

// Rounds halves away from zero on both sides, so -256 units of 2048 at 12 pixels per em, exactly
// -1.5, give -2.
int32_t RoundScale(int64_t v, int64_t ppem, int64_t upem) {
  const int64_t n = v * ppem;
  return static_cast<int32_t>(n >= 0 ? (n + upem / 2) / upem : -((-n + upem / 2) / upem));
}

// The printable characters of code page 1252.
std::string Cp1252Printable() {
  std::string s;
  for (int c = 0x20; c < 0x100; ++c)
    if (c != 0x7F) s.push_back(static_cast<char>(c));
  return s;
}

}  // namespace

// A null face marks a font that could not be opened: its glyph lookups return null and its layouts
// are empty, while the metrics keep the requested style.
struct Font::Impl {
  std::shared_ptr<SharedFace> face;
  FT_Size size = nullptr;
  std::string family;
  int32_t ppem = 0;
  TextMetrics metrics;
  // Counted down from the baseline, whereas strikeOffset is counted up from it.
  int32_t underlineOffset = 1;
  int32_t strikeOffset = 1;
  int32_t lineThickness = 1;
  // Node-based maps, because Glyph hands out pointers to the values and these must survive later
  // insertions.
  mutable std::unordered_map<char32_t, GlyphImage> grey;
  mutable std::unordered_map<char32_t, GlyphImage> mono;

  // The size goes first, since closing a face also frees the sizes that belong to it. The face is
  // reset here explicitly so that it is released inside the lock, not during member destruction
  // afterwards.
  ~Impl() {
    std::lock_guard lock(FtMutex());
    if (size) FT_Done_Size(size);
    size = nullptr;
    face.reset();
  }
};

Font::Font(const FontDesc& desc) : desc_(desc), impl_(std::make_unique<Impl>()) {
  Impl& im = *impl_;
  const std::string family = SubstituteFace(desc.faceName, desc.pitchAndFamily);
  std::lock_guard lock(FtMutex());
  const Match m = FindFace(family, desc.weight, desc.italic != 0);
  if (!m.file.empty()) im.face = OpenFace(m.file, m.index);
  // Set before the first early return, so that a font without a face still reports the requested
  // style.
  im.metrics.weight = desc.weight <= 0 ? FW_NORMAL : desc.weight;
  im.metrics.italic = desc.italic;
  im.metrics.underlined = desc.underline;
  im.metrics.struckOut = desc.strikeOut;
  if (!im.face) return;
  FT_Face f = im.face->face;
  // A size of its own keeps this font's scaling apart from other fonts on the shared face.
  if (FT_New_Size(f, &im.size) != 0) {
    im.size = nullptr;
    im.face.reset();
    return;
  }
  im.family = m.family;
  // FT_Set_Pixel_Sizes below acts on the face's active size; without this call it would rescale
  // another font.
  FT_Activate_Size(im.size);

  // Faces without scalable outlines can report zero units, which would otherwise be a divisor
  // below.
  const int64_t upem = f->units_per_EM > 0 ? f->units_per_EM : 2048;
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(f, FT_SFNT_OS2));
  const auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(f, FT_SFNT_HHEA));
  // FreeType marks a missing OS/2 table with version 0xFFFF. Line metrics then come from the
  // face's ascender and descender, whose descender is negative below the baseline, and failing
  // that from a 4:1 split of the em.
  int64_t winAscent = os2 && os2->version != 0xFFFF ? os2->usWinAscent : 0;
  int64_t winDescent = os2 && os2->version != 0xFFFF ? os2->usWinDescent : 0;
  if (winAscent + winDescent <= 0) {
    winAscent = f->ascender;
    winDescent = -f->descender;
  }
  if (winAscent + winDescent <= 0) {
    winAscent = upem * 4 / 5;
    winDescent = upem / 5;
  }

  // A negative height asks for an em size, a positive one for a whole cell, and zero keeps this
  // default.
  int64_t ppem = 12;
  if (desc.height < 0) ppem = -static_cast<int64_t>(desc.height);
  if (desc.height > 0) {
    // The largest em whose cell fits the asked height; the descent takes up what is left.
    ppem = std::clamp<int64_t>(desc.height * upem / (winAscent + winDescent) + 1, 1, 2048);
    while (ppem > 1 && CeilScale(winAscent, ppem, upem) + CeilScale(winDescent, ppem, upem) > desc.height)
      --ppem;
  }
  ppem = std::clamp<int64_t>(ppem, 1, 2048);
  // Width is asked as an average character width and scales the horizontal axis alone: 8 pixels
  // with an average of 1024 units in 2048 give 16 pixels per em.
  int64_t xppem = ppem;
  if (desc.width > 0 && os2 && os2->xAvgCharWidth > 0)
    xppem = std::clamp<int64_t>((desc.width * upem + os2->xAvgCharWidth / 2) / os2->xAvgCharWidth, 1, 2048);
  FT_Set_Pixel_Sizes(f, static_cast<FT_UInt>(xppem), static_cast<FT_UInt>(ppem));
  im.ppem = static_cast<int32_t>(ppem);

  TextMetrics& tm = im.metrics;
  tm.ascent = CeilScale(winAscent, ppem, upem);
  tm.descent = CeilScale(winDescent, ppem, upem);
  // Hinting can lift an accent or drop a tail past the face's line metrics at small sizes;
  // the cell grows to hold every glyph of the program's code page.
  for (char32_t c : DecodeCp1252(Cp1252Printable())) {
    // Uses the load flags of Glyph, so the boxes measured here are those of the hinted outlines
    // drawn later.
    if (FT_Load_Char(f, c, FT_LOAD_DEFAULT | FT_LOAD_TARGET_NORMAL) != 0) continue;
    const FT_GlyphSlot slot = f->glyph;
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
      FT_BBox box;
      FT_Outline_Get_CBox(&slot->outline, &box);
      if (box.yMax <= box.yMin) continue;
      // Coordinates are in 1/64 pixel; the top is rounded up and the bottom down. A yMax of 650
      // gives ascent 11, and a yMin of -130 gives descent 3.
      tm.ascent = std::max<int32_t>(tm.ascent, static_cast<int32_t>((box.yMax + 63) >> 6));
      tm.descent = std::max<int32_t>(tm.descent, static_cast<int32_t>(-(box.yMin >> 6)));
    } else if (slot->format == FT_GLYPH_FORMAT_BITMAP && slot->bitmap.rows > 0) {
      tm.ascent = std::max<int32_t>(tm.ascent, slot->bitmap_top);
      tm.descent = std::max<int32_t>(tm.descent, static_cast<int32_t>(slot->bitmap.rows) - slot->bitmap_top);
    }
  }
  // Comes after the cell has grown, so a positive requested height is a minimum: the final height
  // can exceed it but not fall below it.
  if (desc.height > tm.ascent + tm.descent) tm.descent = desc.height - tm.ascent;
  tm.height = tm.ascent + tm.descent;
  tm.internalLeading = std::max<int32_t>(0, tm.height - static_cast<int32_t>(ppem));
  if (hhea) {
    // The line gap counts only as far as the cell's ascent and descent have not already used it
    // up. With equal line heights, a gap of 67 units in 2048 at 16 pixels per em rounds from 0.52
    // to 1.
    const int64_t gap = hhea->Line_Gap - ((winAscent + winDescent) - (hhea->Ascender - hhea->Descender));
    tm.externalLeading = std::max<int32_t>(0, RoundScale(gap, ppem, upem));
  }
  tm.aveCharWidth = os2 && os2->xAvgCharWidth > 0 ? RoundScale(os2->xAvgCharWidth, xppem, upem)
                                                  : static_cast<int32_t>(xppem / 2);
  tm.maxCharWidth = CeilScale(f->max_advance_width, xppem, upem);

  im.lineThickness = std::max<int32_t>(1, RoundScale(f->underline_thickness, ppem, upem));
  // FreeType gives the underline position as negative below the baseline, hence the sign change.
  im.underlineOffset = std::max<int32_t>(1, RoundScale(-f->underline_position, ppem, upem));
  if (os2 && os2->version != 0xFFFF && os2->yStrikeoutPosition > 0)
    im.strikeOffset = std::max<int32_t>(1, RoundScale(os2->yStrikeoutPosition, ppem, upem));
  else
    im.strikeOffset = std::max<int32_t>(1, tm.ascent / 3);
}

Font::~Font() = default;

std::unique_ptr<Font> Font::CreatePointFont(int32_t tenthsOfPoint, std::string_view face) {
  FontDesc d;
  // Rounded as the program's integer scaling rounds: halves away from zero.
  const int64_t n = int64_t{tenthsOfPoint} * 96;
  // There are 720 tenths of a point to an inch of 96 pixels: 90 tenths give (8640 + 360) / 720 =
  // 12.
  const int64_t px = n >= 0 ? (n + 360) / 720 : -((-n + 360) / 720);
  // The sign selects em height in the constructor, whichever sign the argument had. A size that
  // rounds to zero gets the constructor's default.
  d.height = -static_cast<int32_t>(px < 0 ? -px : px);
  d.faceName = std::string(face);
  return std::make_unique<Font>(d);
}

const TextMetrics& Font::Metrics() const { return impl_->metrics; }
const std::string& Font::FamilyName() const { return impl_->family; }
int32_t Font::PixelsPerEm() const { return impl_->ppem; }
int32_t Font::UnderlineOffset() const { return impl_->underlineOffset; }
int32_t Font::StrikeOutOffset() const { return impl_->strikeOffset; }
int32_t Font::LineThickness() const { return impl_->lineThickness; }

// Renders on first request and serves the cache afterwards. The result is null only when the font
// has no face, and it stays valid as long as the font does.
const GlyphImage* Font::Glyph(char32_t c, bool mono) const {
  Impl& im = *impl_;
  if (!im.face) return nullptr;
  std::lock_guard lock(FtMutex());
  auto& cache = mono ? im.mono : im.grey;
  if (auto it = cache.find(c); it != cache.end()) return &it->second;
  GlyphImage g;
  FT_Face f = im.face->face;
  // Another font on the same face may have activated its own size since the last call.
  FT_Activate_Size(im.size);
  // Both renderings come from the same hinted outline, so a mono glyph's pixels lie inside the
  // grey glyph's box and both advance alike.
  if (FT_Load_Char(f, c, FT_LOAD_DEFAULT | FT_LOAD_TARGET_NORMAL) == 0 &&
      FT_Render_Glyph(f->glyph, mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) == 0) {
    const FT_GlyphSlot slot = f->glyph;
    const FT_Bitmap& bm = slot->bitmap;
    // From 1/64 pixel to the nearest whole pixel: 430 gives 462 >> 6 = 7.
    g.advance = static_cast<int32_t>((slot->advance.x + 32) >> 6);
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    g.width = static_cast<int32_t>(bm.width);
    g.rows = static_cast<int32_t>(bm.rows);
    g.coverage.assign(static_cast<size_t>(g.width) * g.rows, 0);
    for (int32_t y = 0; y < g.rows; ++y) {
      // Rows are stepped by pitch, not width, because they can carry padding and mono rows pack
      // eight pixels to a byte.
      const unsigned char* src = bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch;
      uint8_t* dst = g.coverage.data() + static_cast<size_t>(y) * g.width;
      if (bm.pixel_mode == FT_PIXEL_MODE_MONO) {
        // The leftmost pixel is the highest bit: x = 10 reads bit 5 of byte 1.
        for (int32_t x = 0; x < g.width; ++x) dst[x] = (src[x >> 3] >> (7 - (x & 7))) & 1 ? 255 : 0;
      } else if (bm.pixel_mode == FT_PIXEL_MODE_GRAY) {
        // Stretches the bitmap's own number of grey levels to 0..255.
        const int levels = bm.num_grays > 1 ? bm.num_grays - 1 : 255;
        for (int32_t x = 0; x < g.width; ++x) dst[x] = static_cast<uint8_t>(src[x] * 255 / levels);
      }
    }
    // A blank such as a space keeps its advance but has no pixels, so callers can test the width
    // alone.
    if (g.width == 0 || g.rows == 0) {
      g.width = g.rows = 0;
      g.coverage.clear();
    }
  }
  // A glyph that failed to load is cached as well, in its empty state, so it is not tried again.
  return &cache.emplace(c, std::move(g)).first->second;
}

namespace {

// Builds the native outline records from FreeType's decomposition.
class NativeOutline {
public:
  std::vector<uint8_t> bytes;

  // These static functions have the C signatures FreeType calls back; self is the builder given to
  // FT_Outline_Decompose. Returning zero lets the walk continue.
  static int MoveTo(const FT_Vector* to, void* self) { return static_cast<NativeOutline*>(self)->Start(*to); }
  static int LineTo(const FT_Vector* to, void* self) {
    static_cast<NativeOutline*>(self)->Add(TT_PRIM_LINE, {*to});
    return 0;
  }
  static int ConicTo(const FT_Vector* c, const FT_Vector* to, void* self) {
    static_cast<NativeOutline*>(self)->Add(TT_PRIM_QSPLINE, {*c, *to});
    return 0;
  }
  // A cubic as two quadratics: split at its middle, each half's control where a quadratic best
  // follows it, (3 (C1 + C2) - (P0 + P3)) / 4.
  static int CubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* self) {
    auto* me = static_cast<NativeOutline*>(self);
    // FreeType does not pass the start of a segment, so the builder remembers the last point
    // written.
    const FT_Vector p0 = me->last_;
    auto mid = [](FT_Vector a, FT_Vector b) { return FT_Vector{(a.x + b.x) / 2, (a.y + b.y) / 2}; };
    auto control = [](FT_Vector s, FT_Vector k1, FT_Vector k2, FT_Vector e) {
      return FT_Vector{(3 * (k1.x + k2.x) - (s.x + e.x)) / 4, (3 * (k1.y + k2.y) - (s.y + e.y)) / 4};
    };
    // Repeated midpoints split the curve at m into p0, a, ab, m and m, bc, c, to. On one axis, 0,
    // 40, 80, 120 gives a = 20, ab = 40, m = 60, and the first control is (3 * 60 - 60) / 4 = 30.
    const FT_Vector a = mid(p0, *c1), b = mid(*c1, *c2), c = mid(*c2, *to);
    const FT_Vector ab = mid(a, b), bc = mid(b, c), m = mid(ab, bc);
    me->Add(TT_PRIM_QSPLINE, {control(p0, a, ab, m), m});
    me->Add(TT_PRIM_QSPLINE, {control(m, bc, c, *to), *to});
    return 0;
  }
  void Finish() { Close(); }

private:
  // FreeType reports no end of a contour, so each new start closes the one before, and Finish
  // closes the last.
  int Start(FT_Vector p) {
    Close();
    header_ = bytes.size();
    Put32(0);  // the byte count, filled in at the close
    Put32(TT_POLYGON_TYPE);
    PutPoint(p);
    last_ = p;
    curveAt_ = SIZE_MAX;
    return 0;
  }
  void Add(uint16_t type, std::initializer_list<FT_Vector> points) {
    if (header_ == SIZE_MAX) return;
    // Runs of lines share one record, as the system's outlines have them.
    if (type != TT_PRIM_LINE || curveType_ != TT_PRIM_LINE || curveAt_ == SIZE_MAX) {
      curveAt_ = bytes.size();
      curveType_ = type;
      // A record is its type, a point count and then the points. The count starts at zero and is
      // raised in place as points arrive, so two joined lines take 4 + 16 = 20 bytes.
      Put16(type);
      Put16(0);
    }
    for (const FT_Vector& p : points) {
      PutPoint(p);
      const uint16_t n = static_cast<uint16_t>(bytes[curveAt_ + 2] | (bytes[curveAt_ + 3] << 8)) + 1;
      bytes[curveAt_ + 2] = static_cast<uint8_t>(n);
      bytes[curveAt_ + 3] = static_cast<uint8_t>(n >> 8);
    }
    last_ = *(points.end() - 1);
    // A spline gets a record of its own; forgetting its position makes the next segment open a new
    // one.
    if (type != TT_PRIM_LINE) curveAt_ = SIZE_MAX;
  }
  void Close() {
    if (header_ == SIZE_MAX) return;
    // The count covers the 16 byte header as well: a start point and three lines give 16 + 4 + 24
    // = 44.
    const uint32_t n = static_cast<uint32_t>(bytes.size() - header_);
    for (int i = 0; i < 4; ++i) bytes[header_ + i] = static_cast<uint8_t>(n >> (8 * i));
    // Marks that no contour is open, which makes a second Close harmless and lets Add ignore
    // points before a start.
    header_ = SIZE_MAX;
  }
  void Put16(uint16_t v) {
    // Written byte by byte, low byte first, whatever the byte order or alignment of the host.
    bytes.push_back(static_cast<uint8_t>(v));
    bytes.push_back(static_cast<uint8_t>(v >> 8));
  }
  void Put32(uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  // 26.6 to 16.16.
  void PutPoint(FT_Vector p) {
    // Going from 6 to 16 fraction bits is a factor of 1024, so one pixel, 64, becomes 65536.
    Put32(static_cast<uint32_t>(static_cast<int32_t>(p.x) * 1024));
    Put32(static_cast<uint32_t>(static_cast<int32_t>(p.y) * 1024));
  }

  // Positions are kept as offsets, not pointers, because the byte vector may move as it grows.
  // SIZE_MAX stands for none.
  size_t header_ = SIZE_MAX;
  size_t curveAt_ = SIZE_MAX;
  uint16_t curveType_ = 0;
  FT_Vector last_{0, 0};
};

}  // namespace

// Callers can ask twice: a null buffer or zero size returns the bytes needed, and a second call
// fills the buffer. One that is too small gets GDI_ERROR and is left untouched. Metrics, when
// asked for, are filled in either format and before the outline is built.
uint32_t Font::GetGlyphOutline(char32_t c, uint32_t format, GlyphMetrics* metrics, uint32_t bufferSize,
                               void* buffer) const {
  Impl& im = *impl_;
  if (!im.face || (format != GGO_METRICS && format != GGO_NATIVE)) return GDI_ERROR;
  std::lock_guard lock(FtMutex());
  FT_Face f = im.face->face;
  FT_Activate_Size(im.size);
  const FT_UInt index = FT_Get_Char_Index(f, c);
  // Index 0 is the face's missing-glyph shape, so an unmapped character is an error instead of an
  // outline of that box.
  if (index == 0 && c != 0) return GDI_ERROR;
  // Embedded bitmaps are refused because only an outline can be decomposed below.
  if (FT_Load_Glyph(f, index, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_NORMAL) != 0 ||
      f->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
    return GDI_ERROR;
  FT_Outline& outline = f->glyph->outline;
  if (metrics) {
    FT_BBox box;
    FT_Outline_Get_CBox(&outline, &box);
    *metrics = {};
    if (outline.n_points > 0) {
      // The box is widened to whole pixels: xMin 70 and xMax 450 give left 1, right 8 and a width
      // of 7.
      const FT_Pos left = box.xMin >> 6, bottom = box.yMin >> 6, right = (box.xMax + 63) >> 6, top = (box.yMax + 63) >> 6;
      metrics->blackBoxX = static_cast<uint32_t>(std::max<FT_Pos>(right - left, 1));
      metrics->blackBoxY = static_cast<uint32_t>(std::max<FT_Pos>(top - bottom, 1));
      metrics->glyphOrigin = {static_cast<int32_t>(left), static_cast<int32_t>(top)};
    } else {
      metrics->blackBoxX = metrics->blackBoxY = 1;
    }
    metrics->cellIncX = static_cast<int16_t>((f->glyph->advance.x + 32) >> 6);
  }
  if (format == GGO_METRICS) return 0;
  NativeOutline native;
  const FT_Outline_Funcs funcs{&NativeOutline::MoveTo, &NativeOutline::LineTo, &NativeOutline::ConicTo,
                               &NativeOutline::CubicTo, 0, 0};
  if (FT_Outline_Decompose(&outline, &funcs, &native) != 0) return GDI_ERROR;
  native.Finish();
  const uint32_t size = static_cast<uint32_t>(native.bytes.size());
  if (!buffer || bufferSize == 0) return size;
  if (bufferSize < size) return GDI_ERROR;
  std::copy(native.bytes.begin(), native.bytes.end(), static_cast<uint8_t*>(buffer));
  return size;
}

std::vector<FontFamilyInfo> EnumFontFamilies() {
  // The case-blind order merges spellings that differ only in case under the first one met, and
  // leaves the result sorted by name.
  std::map<std::string, FontFamilyInfo, bool (*)(const std::string&, const std::string&)> found(
      [](const std::string& a, const std::string& b) { return CompareNoCase(a, b) < 0; });
  // Fontconfig calls here and in the font constructor are serialised by the FreeType lock.
  std::lock_guard lock(FtMutex());
  if (!FontconfigReady()) return {};
  FcPattern* pat = FcPatternCreate();
  FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, FC_FONTFORMAT, FC_SCALABLE, nullptr);
  // If either object could not be made the set stays null, the loop is skipped and the result is
  // empty.
  FcFontSet* set = pat && os ? FcFontList(nullptr, pat, os) : nullptr;
  for (int i = 0; set && i < set->nfont; ++i) {
    FcChar8* family = nullptr;
    if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &family) != FcResultMatch || !family || !*family) continue;
    FcBool scalable = FcFalse;
    FcPatternGetBool(set->fonts[i], FC_SCALABLE, 0, &scalable);
    FcChar8* fmt = nullptr;
    FcPatternGetString(set->fonts[i], FC_FONTFORMAT, 0, &fmt);
    const std::string format = fmt ? reinterpret_cast<const char*>(fmt) : "";
    const uint32_t type = !scalable ? RASTER_FONTTYPE
                          : (format == "TrueType" || format == "CFF") ? TRUETYPE_FONTTYPE
                                                                      : DEVICE_FONTTYPE;
    auto [it, added] = found.emplace(reinterpret_cast<const char*>(family),
                                     FontFamilyInfo{reinterpret_cast<const char*>(family), type});
    // A family with TrueType members counts as TrueType.
    if (!added && type == TRUETYPE_FONTTYPE) it->second.fontType = type;
  }
  if (set) FcFontSetDestroy(set);
  if (os) FcObjectSetDestroy(os);
  if (pat) FcPatternDestroy(pat);
  std::vector<FontFamilyInfo> out;
  out.reserve(found.size());
  for (auto& [name, info] : found) out.push_back(std::move(info));
  return out;
}

// Places glyphs on a line whose left edge is 0, widened where ink reaches past the pen's path on
// either side. Glyph takes the lock for each lookup, so callers must not hold it.
TextLayout Font::Layout(std::u32string_view text, bool mono) const {
  TextLayout l;
  l.glyphs.reserve(text.size());
  l.penX.reserve(text.size());
  int32_t pen = 0;
  int32_t inkLeft = 0;
  int32_t inkRight = 0;
  for (char32_t c : text) {
    // The grey glyph's box holds the mono glyph's pixels, so both renderings place alike.
    const GlyphImage* box = Glyph(c, false);
    const GlyphImage* g = mono ? Glyph(c, true) : box;
    if (!g) continue;
    l.glyphs.push_back(g);
    l.penX.push_back(pen);
    if (box->width > 0) {
      inkLeft = std::min(inkLeft, pen + box->left);
      inkRight = std::max(inkRight, pen + box->left + box->width);
    }
    pen += g->advance;
  }
  // inkLeft starts at 0 and only falls, so the shift is never negative and no glyph box begins
  // left of the cell.
  l.shift = -inkLeft;
  for (int32_t& x : l.penX) x += l.shift;
  // A single glyph with left -2, width 11 and advance 8 has ink from -2 to 9, so the shift is 2
  // and the width 11. Using the pen as well keeps trailing spaces in the width.
  l.width = l.shift + std::max(pen, inkRight);
  return l;
}

Size Font::TextExtent(std::u32string_view text) const {
  return {Layout(text, false).width, impl_->metrics.height};
}


std::u32string DecodeUtf16(std::u16string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      // Each half of a surrogate pair carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
      // 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c < 0xE000) {
      // A surrogate without its partner becomes the replacement character, so the unit still takes
      // one place in the text.
      c = 0xFFFD;
    }
    out.push_back(c);
  }
  return out;
}

}  // namespace plat
