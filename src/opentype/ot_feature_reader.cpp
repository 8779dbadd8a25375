// A feature file cut into its class part and one text block per feature.
#include "opentype/ot_data.h"
#include "foundation/text_utils.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <string>
#include <vector>

namespace {

// The closing brace is not among these, so it stays a token or part of one, while an opening brace
// splits: "liga{" yields the token "liga".
constexpr const char* kSeparators = " \t\n\r[];,'\\-={";

struct Token {
  size_t start = 0;
  size_t length = 0;
};

// Tokens are offsets into the caller's string, which is held by reference: it must outlive this
// object and stay unchanged while tokens are in use.
class FeatureTokens {
public:
  explicit FeatureTokens(const std::string& text) : text_(text) {}

  // The first token at or after from; a token opening with '#' comments out the rest of its
  // line. False at the end of the text.
  bool Next(size_t from, Token* token) const {
    size_t p = from;
    const size_t n = text_.size();
    for (;;) {
      while (p < n && IsSeparator(text_[p])) ++p;
      if (p >= n) return false;
      const size_t start = p;
      while (p < n && !IsSeparator(text_[p])) ++p;
      // A '#' counts only at the start of a token, so "a#b" is one word. The line break left at p
      // is a separator, which the next round skips.
      if (text_[start] == '#') {
        while (p < n && text_[p] != '\r' && text_[p] != '\n') ++p;
        continue;
      }
      *token = {start, p - start};
      return true;
    }
  }

  // Matches whole tokens with exact case, and since Next skips comments, a commented-out word is
  // not found.
  bool Find(size_t from, const char* word, size_t wordLength, Token* token) const {
    for (Token t; Next(from, &t); from = t.start + t.length) {
      if (t.length == wordLength && text_.compare(t.start, t.length, word, wordLength) == 0) {
        *token = t;
        return true;
      }
    }
    return false;
  }

private:
  // strchr also matches the terminator of kSeparators, so a zero character has to be excluded
  // first.
  static bool IsSeparator(char c) { return c != 0 && std::strchr(kSeparators, c) != nullptr; }

  const std::string& text_;
};

bool HasVisibleCharacter(const std::string& text, size_t end) {
  for (size_t i = 0; i < end; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 33 && c <= 127) return true;
  }
  return false;
}

}  // namespace

void OT_DATA::ReadFeatureFileText(std::istream& in, int32_t length) {
  if (length <= 0) return;
  // The extra zero byte ends the text even when the stream fills the whole buffer or delivers less
  // than length.
  std::vector<char> raw(static_cast<size_t>(length) + 1, 0);
  in.read(raw.data(), length);
  // Like a C string, the text ends at its first zero byte.
  std::string text(raw.data());
  if (auto converted = ConvertLineSeparators(text, "\r\n")) text = std::move(*converted);

  const FeatureTokens tokens(text);
  static constexpr char kFeature[] = "feature";
  constexpr size_t kFeatureLength = sizeof kFeature - 1;
  Token feature;
  const bool any = tokens.Find(0, kFeature, kFeatureLength, &feature);
  const size_t classEnd = any ? feature.start : text.size();
  if (classEnd > 0) {
    if (HasVisibleCharacter(text, classEnd)) {
      std::free(classText);
      classText = OT_CopyText(text.substr(0, classEnd).c_str());
    }
  }
  while (any) {
    Token tag;
    if (!tokens.Next(feature.start + feature.length, &tag)) break;  // a lone last "feature"
    Token next;
    bool hasNext = false;
    // Looking for the closing tag first lets a block contain the word "feature": in "feature aalt
    // { feature liga; } aalt;" the inner one lies before the second "aalt" and does not cut the
    // block. Without a closing tag the block runs to the end of the text. A longer tag is not
    // looked for again; its block ends at the next "feature".
    if (tag.length <= 4) {
      Token closing;
      if (tokens.Find(tag.start + tag.length, text.data() + tag.start, tag.length, &closing))
        hasNext = tokens.Find(closing.start + closing.length, kFeature, kFeatureLength, &next);
    } else {
      hasNext = tokens.Find(feature.start + feature.length, kFeature, kFeatureLength, &next);
    }
    const size_t end = hasNext ? next.start : text.size();
    auto* info = new OT_FEATURE_INFO(OT_TAG(text.substr(tag.start, std::min<size_t>(tag.length, 4)).c_str()),
                                     text.substr(feature.start, end - feature.start).c_str());
    AddFeatureInfo(info);
    if (!hasNext) break;
    feature = next;
  }
}
