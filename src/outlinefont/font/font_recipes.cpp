// New glyphs from recipes: a base with accents placed by anchors or boxes ("A+grave"),
// glyphs set side by side ("f_i"), copies under another name and suffixed variants ("a.sc").

#include "engine/glyph/glyph.h"
#include "engine/glyph/named_points.h"
#include "outlinefont/font/font.h"
#include "outlinefont/tables/glyph_lists.h"
#include "outlinefont/records/mm_design.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Builds a new glyph from a short text by copying an existing glyph, taking the outline of the
// name without its suffix, or assembling parts, with alias recipes standing in for unknown names.
// For assembly, the reader splits the text into names and separators, and the builder adds
// components or outlines while it sums the advance per master. Base comes first, accents and
// ligature parts follow, and Finish writes the widths. The result is not in the font yet;
// AddMissingGlyphs adds what it builds. Recipe text beyond this limit is cut off.
constexpr size_t kMaxRecipe = 255;
constexpr std::string_view kSeparators = "+_=%";

using PERMASTER = std::array<int32_t, kMasterCapacity>;

int16_t Clamp16(int32_t v) { return static_cast<int16_t>(std::clamp(v, -32768, 32767)); }

// Reads a recipe token by token.
class RECIPEREADER {
public:
  explicit RECIPEREADER(std::string_view text) : text_(text) {}

  bool AtEnd() const { return at_ >= text_.size(); }
  char Peek() const { return AtEnd() ? '\0' : text_[at_]; }
  char Take() { return AtEnd() ? '\0' : text_[at_++]; }
  std::string Rest() const { return std::string(AtEnd() ? std::string_view() : text_.substr(at_)); }

  // A name up to the next separator; a quoted name may hold separators.
  std::string Name() {
    // In quotes, 'f_i' is one name instead of two parts; a missing closing quote takes the rest of
    // the text.
    if (Peek() == '\'') {
      ++at_;
      size_t end = text_.find('\'', at_);
      if (end == std::string_view::npos) end = text_.size();
      std::string name(text_.substr(at_, end - at_));
      at_ = std::min(end + 1, text_.size());
      return name;
    }
    size_t end = text_.find_first_of(kSeparators, at_);
    if (end == std::string_view::npos) end = text_.size();
    std::string name(text_.substr(at_, end - at_));
    at_ = end;
    return name;
  }

  // An optional decimal number with an optional leading '-'.
  int32_t Number() {
    // A '-' counts as a sign when a digit follows; otherwise it stays for the name. No digits give
    // 0, and the value stops growing at 1000000, so a long run cannot overflow.
    bool negative = Peek() == '-' && at_ + 1 < text_.size() && std::isdigit(static_cast<unsigned char>(text_[at_ + 1]));
    if (negative) ++at_;
    int64_t v = 0;
    while (std::isdigit(static_cast<unsigned char>(Peek()))) v = std::min<int64_t>(v * 10 + (Take() - '0'), 1000000);
    return static_cast<int32_t>(negative ? -v : v);
  }

private:
  // A view of the caller's string, which must outlive the reader unchanged.
  std::string_view text_;
  size_t at_ = 0;
};

// How an accent is placed.
struct ACCENTOPTIONS {
  // ':' centres, '<' aligns the left edges, '>' the right edges, '|' moves by the offset alone.
  char horizontal = ':';
  char vertical = 0;  // '^', '~' or automatic
  int32_t offset = 0;  // thousandths of the em
  int32_t scale = 100;
  bool decompose = false;
};

// Options may come in different orders, and a repeated one replaces the earlier value.
// "*80>30^grave" gives scale 80, right alignment with offset 30 and a forced raise, and leaves the
// reader at "grave".
ACCENTOPTIONS ReadAccentOptions(RECIPEREADER& r) {
  ACCENTOPTIONS o;
  for (;;) {
    const char c = r.Peek();
    if (c == '*') {
      r.Take();
      o.scale = r.Number();
    } else if (c == ':' || c == '<' || c == '>' || c == '|') {
      r.Take();
      o.horizontal = c;
      o.offset = r.Number();
    } else if (c == '^' || c == '~') {
      r.Take();
      o.vertical = c;
    } else if (c == '%') {
      r.Take();
      o.decompose = true;
    } else {
      return o;
    }
  }
}

// Holds references to the font and the glyph under construction, so both must outlive it. first_
// is what accents are placed against, previous_ what the next ligature part is kerned with.
class RECIPEBUILDER {
public:
  RECIPEBUILDER(FONT& font, GLYPH& glyph) : font_(font), glyph_(glyph), masters_(glyph.Masters()) {
    advance_.fill(0);
  }
  ~RECIPEBUILDER() = default;

  // The glyph of the name, the placeholder the first time one is missing, else null.
  const GLYPH* Find(const std::string& name, int32_t* index) {
    *index = -1;
    for (int32_t i = 0; i < font_.GlyphCount(); ++i)
      if (const GLYPH* g = font_.GetGlyph(i); g && g->Name() && name == g->Name()) {
        *index = i;
        return g;
      }
    // The placeholder lets a recipe go on without one of its parts: its index is -1, so nothing is
    // placed for it. A second missing name gives null and the caller skips that part.
    if (placeholder_) return nullptr;
    placeholder_ = std::make_unique<GLYPH>(masters_);
    return placeholder_.get();
  }

  void Base(const GLYPH* g, int32_t index) {
    first_ = previous_ = g;
    if (index >= 0) Place(index, nullptr, 100);
    for (int32_t m = 0; m < masters_; ++m) advance_[static_cast<size_t>(m)] += Advance(g, m);
  }

  void Accent(const GLYPH* accent, int32_t index, const ACCENTOPTIONS& o) {
    // An accent normally leaves the width alone. With a missing base and nothing placed yet it
    // supplies the width: 300 at scale 80 gives 240.
    if (first_ == placeholder_.get() && glyph_.ComponentCount() == 0)
      for (int32_t m = 0; m < masters_; ++m) advance_[static_cast<size_t>(m)] = Advance(accent, m) * o.scale / 100;
    PACKEDPOINT offsets[kMasterCapacity] = {};
    if (!AnchorOffsets(accent, offsets)) BoxOffsets(accent, o, offsets);
    if (index >= 0) Place(index, offsets, o.scale);
  }

  void Ligature(const GLYPH* g, int32_t index, int32_t rightToLeft, bool asComponents) {
    PERMASTER kern{};
    const int32_t pair = previous_ && index >= 0 ? previous_->FindKerning(index) : -1;
    for (int32_t m = 0; m < masters_ && pair >= 0; ++m)
      kern[static_cast<size_t>(m)] = previous_->GetKerningValue(pair, std::min(m, previous_->Masters() - 1), nullptr);
    PACKEDPOINT at[kMasterCapacity] = {};
    // Left to right, the part goes to the end of the kerned advance: 500 with kerning -20 places
    // it at 480. Right to left, it stays at 0 and the parts already built move right by its
    // advance plus the kerning: 300 and -20 make 280.
    if (!rightToLeft) {
      for (int32_t m = 0; m < masters_; ++m) {
        advance_[static_cast<size_t>(m)] += kern[static_cast<size_t>(m)];
        at[m] = {Clamp16(advance_[static_cast<size_t>(m)]), 0};
      }
    } else {
      PACKEDPOINT shift[kMasterCapacity] = {};
      for (int32_t m = 0; m < masters_; ++m) shift[m] = {Clamp16(Advance(g, m) + kern[static_cast<size_t>(m)]), 0};
      MoveBuilt(shift, asComponents);
    }
    if (index >= 0) {
      if (asComponents) {
        Place(index, at, 100);
      } else {
        glyph_.Decompose(font_.glyphs.get(), 1);
        AppendOutline(g, at);
      }
    }
    for (int32_t m = 0; m < masters_; ++m) advance_[static_cast<size_t>(m)] += Advance(g, m);
    previous_ = g;
  }

  void Finish(bool decompose) {
    if (decompose) glyph_.Decompose(font_.glyphs.get(), 1);
    for (int32_t m = 0; m < masters_; ++m) glyph_.metrics[m].x = Clamp16(advance_[static_cast<size_t>(m)]);
  }

private:
  // A glyph with fewer masters lends its last one: master 3 of a two-master glyph reads index 1.
  static int32_t Advance(const GLYPH* g, int32_t m) { return g ? g->metrics[std::min(m, g->Masters() - 1)].x : 0; }

  BOUNDS Box(const GLYPH* g, int32_t m) const {
    BOUNDS box;
    box.SetEmpty();
    if (g) g->GetMasterBounds(std::min(m, g->Masters() - 1), &box, font_.glyphs.get(), 0, 0);
    return box;
  }

  int32_t MetricOf(int32_t MASTERINFO::*field, int32_t m) const {
    const MASTERINFO* mi = font_.MasterInfoAt(m);
    return mi ? mi->*field : 0;
  }

  // Offsets from a base anchor and the accent's matching one ("top" and "_top", or any X
  // and "_X"); false when the glyphs do not carry a matching pair.
  bool AnchorOffsets(const GLYPH* accent, PACKEDPOINT* offsets) const {
    const GLYPH* base = first_;
    if (glyph_.ComponentCount() == 0 || !base || !accent || !base->namedPoints || !accent->namedPoints ||
        base->namedPoints->Count() == 0 || accent->namedPoints->Count() == 0)
      return false;
    const BOUNDS box = Box(accent, 0);
    // The sum is twice the middle height, so an accent counts as top from an eighth of the em
    // upward. At 1000 units, a box from 500 to 700 sums to 1200 against 250 and is top; -200 to
    // -20 is bottom.
    const bool top = !box.IsEmpty() && box.yMin + box.yMax >= static_cast<int32_t>(font_.info.unitsPerEm) / 4.0;
    const NAMEDPOINTSET& b = *base->namedPoints;
    const NAMEDPOINTSET& a = *accent->namedPoints;
    int32_t pb = b.FindPoint(top ? "top" : "bottom", false);
    int32_t pa = -1;
    if (pb >= 0) {
      pa = a.FindPoint(top ? "_top" : "_bottom", false);
    } else {
      // Without the preferred anchor on the base, its points are tried in order and the first X
      // with an "_X" on the accent is taken. A base that has the preferred one gets no such second
      // try.
      for (int32_t k = 0; k < b.Count() && pa < 0; ++k) {
        std::string matching = "_";
        matching += b.Point(k)->pointName;
        pa = a.FindPoint(matching.c_str(), false);
        if (pa >= 0) pb = k;
      }
    }
    if (pa < 0 || pb < 0) return false;
    for (int32_t m = 0; m < masters_; ++m) {
      const IPOINT& p = b.Point(pb)->at[std::min(m, base->Masters() - 1)];
      const IPOINT& q = a.Point(pa)->at[std::min(m, accent->Masters() - 1)];
      // Brings the two anchors together: base (250, 700) and accent (100, 500) give (150, 200).
      offsets[m] = {Clamp16(p.x - q.x), Clamp16(p.y - q.y)};
    }
    return true;
  }

  void BoxOffsets(const GLYPH* accent, const ACCENTOPTIONS& o, PACKEDPOINT* offsets) const {
    const int32_t offset = static_cast<int32_t>(font_.info.unitsPerEm) * o.offset / 1000;
    const bool caseRaise = first_ && accent && first_->IsUppercase() && accent->IsLowercase();
    for (int32_t m = 0; m < masters_; ++m) {
      const BOUNDS a = Box(accent, m);
      if (a.IsEmpty()) {
        offsets[m] = {Clamp16(offset), 0};
        continue;
      }
      const BOUNDS b = first_ == placeholder_.get() ? a : Box(first_, m);
      int32_t dx;
      // A positive offset pushes outward for '<' and '>'. With a base box from 50 to 600, an
      // accent box from 10 to 210 and offset 20, '<' gives 20 and '>' gives 410. Centring uses the
      // base advance, not its box: 600 with an accent from 50 to 250 gives 150.
      switch (o.horizontal) {
        case '<': dx = b.xMin - a.xMin - offset; break;
        case '>': dx = b.xMax + offset - a.xMax; break;
        case '|': dx = offset; break;
        // Without a base the accent is centred in its own advance.
        default: dx = ((first_ == placeholder_.get() ? advance_[static_cast<size_t>(m)] : Advance(first_, m)) - a.xMax - a.xMin) / 2; break;
      }
      const int32_t raise = MetricOf(&MASTERINFO::capHeight, m) - MetricOf(&MASTERINFO::xHeight, m);
      int32_t dy = 0;
      // '^' forces the lift from x-height to cap height and '~' forbids it. Otherwise a lowercase
      // accent on an uppercase base is lifted if its bottom lies above half the x-height, so marks
      // below the letter stay where they are.
      if (o.vertical == '^') dy = raise;
      else if (o.vertical != '~' && caseRaise && MetricOf(&MASTERINFO::xHeight, m) / 2 < a.yMin) dy = raise;
      offsets[m] = {Clamp16(dx), Clamp16(dy)};
    }
  }

  // Adds the glyph as a component (scaled, moved by the offsets), or its outline when it
  // cannot be one.
  void Place(int32_t index, const PACKEDPOINT* offsets, int32_t scale) {
    // Remembered so that the scaling below reaches the components this call adds and leaves
    // earlier ones alone.
    const int32_t before = glyph_.ComponentCount();
    PACKEDPOINT zero[kMasterCapacity] = {};
    if (!glyph_.AddComponent(nullptr, index, font_.glyphs.get(), offsets ? offsets : zero, 0)) {
      AppendOutline(font_.GetGlyph(index), offsets ? offsets : zero);
      return;
    }
    for (int32_t c = before; c < glyph_.ComponentCount() && scale != 100; ++c)
      for (int32_t m = 0; m < masters_; ++m) {
        glyph_.Component(c)->perMaster[m].xScale = scale / 100.0;
        glyph_.Component(c)->perMaster[m].yScale = scale / 100.0;
      }
  }

  void AppendOutline(const GLYPH* g, const PACKEDPOINT* at) {
    if (!g) return;
    // Decomposing a copy keeps the font's own glyph as it is.
    GLYPH copy(g);
    copy.Decompose(font_.glyphs.get(), 1);
    CONTOUR outline(masters_);
    if (copy.Masters() == masters_) outline.Assign(copy);
    else outline.CopyMaster(copy, 0);
    for (int32_t m = 0; m < masters_; ++m)
      if (at[m].x || at[m].y) outline.OffsetNodes(m, at[m], 0, -1);
    glyph_.AppendNodes(&outline, 0, outline.NodeCount());
  }

  void MoveBuilt(const PACKEDPOINT* shift, bool asComponents) {
    if (asComponents) {
      for (int32_t c = 0; c < glyph_.ComponentCount(); ++c)
        for (int32_t m = 0; m < masters_; ++m) {
          COMPONENTMASTER& p = glyph_.Component(c)->perMaster[m];
          p.dx = Clamp16(p.dx + shift[m].x);
        }
      return;
    }
    glyph_.Decompose(font_.glyphs.get(), 1);
    for (int32_t m = 0; m < masters_; ++m) glyph_.OffsetNodes(m, shift[m], 0, -1);
  }

  FONT& font_;
  GLYPH& glyph_;
  int32_t masters_;
  PERMASTER advance_;
  // Owned here because first_ and previous_ may point to it.
  std::unique_ptr<GLYPH> placeholder_;
  const GLYPH* first_ = nullptr;
  const GLYPH* previous_ = nullptr;
};

// The recipe of the first alias entry of the name whose glyphs all exist, else of the first
// entry; none leaves the text.
std::string AliasRecipe(const FONT& font, const std::string& text) {
  const GLYPHALIASES& aliases = GetGlyphAliases();
  int32_t first = aliases.Find(text.c_str(), 0);
  if (first < 0) return text;
  for (int32_t i = first; i >= 0; i = aliases.Find(text.c_str(), i + 1))
    if (font.AllGlyphsExist(aliases.pairs[static_cast<size_t>(i)].second.c_str()))
      return aliases.pairs[static_cast<size_t>(i)].second;
  return aliases.pairs[static_cast<size_t>(first)].second;
}

}  // namespace

// Returns a glyph the caller owns, or null when there is no recipe or when a recipe without '+'
// names a glyph that exists under the requested name.
GLYPH* FONT::BuildGlyphFromRecipe(const char* recipe, const char* newName, int32_t rightToLeft, int32_t flags) {
  if (!recipe) return nullptr;
  std::string text(recipe, strnlen(recipe, kMaxRecipe));
  std::string name;
  if (newName) {
    name = newName;
  } else if (size_t eq = text.find('='); eq != std::string::npos) {
    name = text.substr(eq + 1);
    text.resize(eq);
  } else {
    name = text;
  }
  auto glyph = std::make_unique<GLYPH>(design->MasterCount());
  glyph->SetName(name.c_str(), false);
  AssignUnicodesFromName(glyph.get());
  FreeNameIndex();

  // The whole text is tried as a glyph name first, so an existing "f_i" is copied under the new
  // name instead of being assembled from f and i.
  if (text.find('+') == std::string::npos) {
    int32_t index;
    if (FindGlyphByName(text.c_str(), &index, true)) {
      if (text == name) return nullptr;
      glyph->CopyFrom(GetGlyph(index));
      glyph->SetName(name.c_str(), false);
      AssignUnicodesFromName(glyph.get());
      return glyph.release();
    }
    text = AliasRecipe(*this, text).substr(0, kMaxRecipe);
  }
  // "a.sc" takes the outline and advances of a, while the new glyph keeps the full name set above.
  // The last dot counts, so "a.sc.alt" looks for "a.sc".
  if (size_t dot = text.rfind('.'); dot != std::string::npos && text.find_first_of("+_") == std::string::npos) {
    text.resize(dot);
    int32_t index;
    if (FindGlyphByName(text.c_str(), &index, true)) {
      const GLYPH* base = GetGlyph(index);
      if (base->Masters() == glyph->Masters()) glyph->AppendNodes(base, 0, base->NodeCount());
      for (int32_t m = 0; m < glyph->Masters(); ++m) glyph->metrics[m].x = base->metrics[std::min(m, base->Masters() - 1)].x;
      return glyph.release();
    }
  }

  RECIPEBUILDER builder(*this, *glyph);
  RECIPEREADER reader(text);
  int32_t index;
  const GLYPH* base = builder.Find(reader.Name(), &index);
  builder.Base(base, index);
  bool decompose = false;
  while (!reader.AtEnd()) {
    const char separator = reader.Take();
    // Reached when the '=' was left in the text because newName was given, or when an alias recipe
    // brings one; what follows becomes the name.
    if (separator == '=') {
      glyph->SetName(reader.Rest().c_str(), false);
      AssignUnicodesFromName(glyph.get());
      break;
    }
    if (separator == '%') {
      decompose = true;
      break;
    }
    ACCENTOPTIONS options;
    if (separator == '+') options = ReadAccentOptions(reader);
    // A '%' among the options of one accent turns the whole glyph into outlines.
    decompose = decompose || options.decompose;
    const GLYPH* part = builder.Find(reader.Name(), &index);
    if (!part) continue;
    if (separator == '+') builder.Accent(part, index, options);
    else builder.Ligature(part, index, rightToLeft, (flags & 2) != 0);
  }
  builder.Finish(decompose);
  AssignUnicodesFromName(glyph.get());
  return glyph.release();
}

void FONT::AddMissingGlyphs(const std::vector<std::string>& names) {
  // Marks from earlier runs are cleared so that the tag singles out the glyphs added now.
  for (int32_t i = 0; i < GlyphCount(); ++i)
    if (GLYPH* g = GetGlyph(i); g && g->tag == kMissingMemberMark) g->tag = 0;
  for (const std::string& name : names) {
    // A plain name that the font already has gives null and is passed over.
    GLYPH* g = BuildGlyphFromRecipe(name.c_str(), nullptr, 0, 0);
    if (!g) continue;
    g->tag = kMissingMemberMark;
    AddGlyph(g, 0);
    SetModified(1);
  }
}
