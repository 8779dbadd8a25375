/*
 * Reads and writes kerning pairs and Unicode map entries as XML elements, and converts height
 * lists between text and ranges. A Read first checks that the next element is its own; if not, it
 * hands the start back to the reader and answers false, so the caller can try another kind.
 * Attributes then go through one shared loop that also demands the element's end. Malformed
 * numbers and height lists surface as thrown errors.
 */
#include "greyglyph/kerning.h"

#include "foundation/text_utils.h"
#include "greyglyph/gg_error.h"
#include "greyglyph/photo_glyph.h"
#include "greyglyph/xml_reader.h"
#include "greyglyph/xml_writer.h"

#include <algorithm>
#include <climits>

namespace gg {

namespace {

// Fifteen decimal digits fit in 64 bits, so an overlong token is refused before its value could
// overflow there.
constexpr size_t kMaxToken = 15;

bool ConvertToken(const std::string& token, int32_t& out) {
  if (token.empty() || token.size() > kMaxToken) return false;
  const char* p = token.c_str();
  int64_t v = 0;
  // The scan must end at the terminator: "12a" is refused rather than read as 12.
  if (!ScanInteger(p, 0, v) || *p != 0) return false;
  // Numbers too big for 32 bits are pinned: 9999999999 becomes 2147483647.
  out = static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
  return true;
}

// Attributes up to the element's end, which must follow them.
template <typename Handle>
void ReadAttributes(ggXmlReader& reader, Handle handle) {
  for (;;) {
    const int32_t e = reader.Next();
    if (e != ggXmlReader::kAttribute) {
      // The event that ended the loop goes back, since RequireEnd has to meet it.
      reader.PushBack();
      break;
    }
    handle(reader.Name());
  }
  RequireEnd(reader, ErrCode::kBadEnd);
}

int32_t IntAttribute(ggXmlReader& reader) {
  int32_t v = 0;
  if (!ReadIntValue(reader, &v)) throw error(ErrCode::kNotInteger);
  return v;
}

bool StartsOwn(ggXmlReader& reader, const char* name) {
  if (!SkipToStart(reader)) return false;
  if (reader.Name().Equals(name)) return true;
  reader.PushBack();
  return false;
}

}  // namespace

// A state machine: 0 waits for an item, 1 collects the first number, 2 follows it, 3 follows the
// dash, 4 collects the second number and 5 follows a finished range. Break moves on to the next
// character; continue looks at the same one again in the new state. An empty text gives 0 ranges
// and a trailing comma is accepted, but "10,,20" fails on the empty token.
int32_t ParseRanges(const ggString32& text, std::vector<ggRange>& ranges) {
  ranges.clear();
  int state = 0;
  std::string token;
  ggRange item;
  const int32_t n = text.Length();
  auto fail = [&]() {
    ranges.clear();
    return -1;
  };
  for (int32_t i = 0; i <= n;) {
    // One extra round past the last character, with -1 as its code, lets the current state finish
    // its item.
    const int32_t c = i < n ? text.Data()[i] : -1;
    const bool end = c == -1;
    const bool blank = c == ' ' || c == '\t';
    switch (state) {
      case 0:
        if (end) return static_cast<int32_t>(ranges.size());
        if (blank) break;
        if (c == '-') {
          // No first number: "- 9" gives {-1, 9} and a lone "-" gives {-1, -1}.
          item.first = -1;
          state = 3;
          break;
        }
        token.clear();
        state = 1;
        continue;
      case 1:
        if (end || blank || c == ',' || c == '-') {
          if (!ConvertToken(token, item.first)) return fail();
          // A number alone is a range of itself, such as {30, 30}, unless a dash follows and the
          // last bound is replaced.
          item.last = item.first;
          state = 2;
          continue;
        }
        // Checked before the cast, which would fold a larger code point into some other byte.
        if (c < 0 || c > 255) return fail();
        token += static_cast<char>(c);
        if (token.size() > kMaxToken) return fail();
        break;
      case 2:
        if (end) {
          ranges.push_back(item);
          return static_cast<int32_t>(ranges.size());
        }
        if (blank) break;
        if (c == ',') {
          ranges.push_back(item);
          state = 0;
          break;
        }
        if (c == '-') {
          state = 3;
          break;
        }
        return fail();
      case 3:
        if (end || c == ',') {
          item.last = -1;
          ranges.push_back(item);
          if (end) return static_cast<int32_t>(ranges.size());
          state = 0;
          break;
        }
        if (blank) break;
        token.clear();
        state = 4;
        continue;
      case 4:
        // A dash does not end this token, so "10-20-30" hands "20-30" to ConvertToken, which
        // refuses it.
        if (end || blank || c == ',') {
          if (!ConvertToken(token, item.last)) return fail();
          ranges.push_back(item);
          state = 5;
          continue;
        }
        if (c < 0 || c > 255) return fail();
        token += static_cast<char>(c);
        if (token.size() > kMaxToken) return fail();
        break;
      default:
        if (end) return static_cast<int32_t>(ranges.size());
        if (blank) break;
        if (c == ',') {
          state = 0;
          break;
        }
        return fail();
    }
    ++i;
  }
  return static_cast<int32_t>(ranges.size());
}

// On false, text still holds the ranges before the refused one.
bool FormatRanges(const std::vector<ggRange>& ranges, std::string& text) {
  text.clear();
  for (const ggRange& r : ranges) {
    // "-5" would read as the range from an open start to 5.
    if (r.first < -1) return false;
    if (!text.empty()) text += ", ";
    if (r.first == -1) {
      // An open start is written the way the parser reads it: "- 9", or "-" for no bound at all.
      text += "-";
      if (r.last != -1) {
        text += ' ';
        text += std::to_string(r.last);
      }
    } else {
      text += std::to_string(r.first);
      // {30, 30} becomes "30". {40, -1} becomes "40 - -1": the parser's state 3 passes the second
      // dash on to state 4, whose token is then "-1".
      if (r.first != r.last) {
        text += " - ";
        text += std::to_string(r.last);
      }
    }
  }
  return true;
}

ggDataObject* ggKerningPair::Create(ggFont&, int32_t) { return new ggKerningPair; }
ggDataObject* ggUnicodeMap::Create(ggFont&, int32_t) { return new ggUnicodeMap; }

// Optional attributes are left out at the values Read resets to, so a pair comes back the same
// without them.
void ggKerningPair::Write(ggXmlWriter& w, ggFont&) const {
  w.BeginElement("pair");
  if (!heights.empty()) {
    std::string text;
    if (!FormatRanges(heights, text)) throw error(ErrCode::kBadValue);
    w.AddAttribute("height", text.c_str());
  }
  w.AddAttribute("left", left.c_str());
  if (!leftImage.empty()) w.AddAttribute("left_image", leftImage.c_str());
  w.AddAttribute("right", right.c_str());
  if (!rightImage.empty()) w.AddAttribute("right_image", rightImage.c_str());
  if (x != 0) w.AddIntAttribute("x", x);
  if (y != 0) w.AddIntAttribute("y", y);
  w.EndElement();
  w.NewLine();
}

// The fields are reset once the element is known to be a pair, so a false answer leaves the object
// as it was. Attributes with other names are passed over.
bool ggKerningPair::Read(ggXmlReader& reader, ggFont&) {
  if (!StartsOwn(reader, "pair")) return false;
  left.clear();
  leftImage.clear();
  right.clear();
  rightImage.clear();
  x = 0;
  y = 0;
  heights.clear();
  ReadAttributes(reader, [&](const ggString32& name) {
    if (name.Equals("left")) left = To8Bit(reader.Value());
    if (name.Equals("left_image")) leftImage = To8Bit(reader.Value());
    if (name.Equals("right")) right = To8Bit(reader.Value());
    if (name.Equals("right_image")) rightImage = To8Bit(reader.Value());
    if (name.Equals("x")) x = IntAttribute(reader);
    if (name.Equals("y")) y = IntAttribute(reader);
    if (name.Equals("height") && ParseRanges(reader.Value(), heights) < 0) throw error(ErrCode::kBadValue);
  });
  return true;
}

void ggUnicodeMap::Write(ggXmlWriter& w, ggFont&) const {
  w.BeginElement("map");
  w.AddAttribute("id", id.c_str());
  w.AddIntAttribute("unc", unicode);
  w.EndElement();
  w.NewLine();
}

bool ggUnicodeMap::Read(ggXmlReader& reader, ggFont&) {
  if (!StartsOwn(reader, "map")) return false;
  id.clear();
  ReadAttributes(reader, [&](const ggString32& name) {
    if (name.Equals("id")) id = To8Bit(reader.Value());
    if (name.Equals("unc")) unicode = IntAttribute(reader);
  });
  return true;
}

// The object names repeat what each TypeName answers and have to stay equal to it.
void RegisterStandardKinds(ggFont& font, ggPhotoGlyphManager& photo) {
  font.RegisterGlyphManager("photo", &photo);
  font.RegisterObjectType("kerning_pair", &kKerningPairCreator);
  font.RegisterObjectType("map_unicode", &kUnicodeMapCreator);
}

}  // namespace gg
