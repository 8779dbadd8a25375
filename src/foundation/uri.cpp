#include "foundation/uri.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>

#include "platform/core/text.h"

namespace {

bool Acceptable(unsigned char c, uint32_t mask) {
  if (c < 32 || c >= 128) return false;
  // "%" is not in this set, so text that is already escaped is escaped again: "%20" becomes
  // "%2520".
  if (std::isalnum(c) || c == '*' || c == '-' || c == '.' || c == '@' || c == '_') return true;
  if (c == '+') return mask & (UriMask::kPlus | UriMask::kPath | UriMask::kPathColon);
  if (c == '/') return mask & (UriMask::kPath | UriMask::kPathColon);
  if (c == ':') return mask & UriMask::kPathColon;
  return false;
}

void AppendEscaped(std::string& out, unsigned char c, uint32_t mask) {
  static const char kHex[] = "0123456789ABCDEF";
  // A slash passes whatever the mask says. Other refused bytes become three characters, a blank
  // "%20" and byte 0xE9 "%E9"; the unsigned type keeps both table indexes within 0 to 15.
  if (c == '/' || Acceptable(c, mask)) {
    out += static_cast<char>(c);
  } else {
    out += '%';
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  // A character that is no hexadecimal digit counts as 0, so "%4G" unescapes to "@".
  return 0;
}

void LowerRange(std::string& s, size_t from, size_t to) {
  for (size_t i = from; i < to && i < s.size(); ++i) s[i] = plat::AsciiLower(s[i]);
}

}  // namespace

std::string EscapeURL(const std::string& text, uint32_t mask) {
  std::string out;
  out.reserve(text.size() * 3);
  for (char c : text) AppendEscaped(out, static_cast<unsigned char>(c), mask);
  return out;
}

void EscapeURLText(char* text, int32_t size, uint32_t mask) {
  if (!text || size <= 0) return;
  std::string out = EscapeURL(text, mask);
  size_t n = std::min(out.size(), static_cast<size_t>(size) - 1);
  std::memcpy(text, out.data(), n);
  text[n] = 0;
}

std::string UnescapeURL(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // A "%" with fewer than two characters after it is copied as it stands, as in "50%".
    if (text[i] == '%' && i + 2 < text.size()) {
      out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

void UnescapeURLText(char* text) {
  if (!text) return;
  std::string out = UnescapeURL(text);
  std::memcpy(text, out.c_str(), out.size() + 1);  // never longer than the input
}

void SimplifyURLPath(std::string& t) {
  size_t start = 0;
  if (size_t p = t.find("://"); p != std::string::npos) {
    LowerRange(t, 0, p);
    // The host is no path segment: ".." stops at the slash after it.
    start = t.rfind("://") + 3;
    size_t slash = t.find('/', start);
    start = slash == std::string::npos ? t.size() : slash;
  } else if (size_t q = t.find(":/"); q != std::string::npos) {
    start = q + 2;
  }
  // Keeps a leading double slash: the scan begins at the second one, so the first is not counted
  // as part of a run.
  if (t.compare(start, 2, "//") == 0) ++start;
  if (t.compare(start, 5, "news:") == 0) {
    size_t at = t.find('@', start);
    // With an "@" only what follows it is lowered: "news:Ab@Host" gives "news:Ab@host". Without
    // one the whole name is, so "news:Comp.Lang" gives "news:comp.lang".
    LowerRange(t, at == std::string::npos ? start + 5 : at + 1, t.size());
    return;
  }
  // The path ends at the first ";", failing that at the first "?", then at the first "#". Dots and
  // slashes from there on are left alone.
  size_t end = t.find(';', start);
  if (end == std::string::npos) end = t.find('?', start);
  if (end == std::string::npos) end = t.find('#', start);
  if (end == std::string::npos) end = t.size();

  auto at = [&](size_t i, const char* s) {
    size_t n = std::strlen(s);
    return i + n <= end && t.compare(i, n, s) == 0;
  };
  auto erase = [&](size_t from, size_t n) {
    t.erase(from, n);
    // end moves along with the text, so it keeps marking the same character after each removal.
    end -= n;
  };
  size_t i = start;
  while (i < end) {
    if (t[i] != '/') {
      ++i;
      continue;
    }
    if (i != 0 && (at(i + 1, "./") || (i + 2 == end && t[i + 1] == '.'))) {
      erase(i + 1, i + 2 == end ? 1 : 2);
      continue;
    }
    bool dots = at(i + 1, "../");
    if (dots || (i + 3 == end && at(i + 1, ".."))) {
      size_t prev = i > start ? t.rfind('/', i - 1) : std::string::npos;
      bool slashBefore = prev != std::string::npos && prev >= start;
      size_t from = slashBefore ? prev : start;
      std::string_view segment(t.data() + from + (slashBefore ? 1 : 0), i - from - (slashBefore ? 1 : 0));
      // A ".." cannot cancel another "..", so "../../x" stays whole. One directly at start has
      // nothing before it to remove and is left to the loop at the end, which turns "/../x" into
      // "/x".
      if (i > start && segment != "..") {
        // "/seg/.." goes; without a slash before it, "seg/../" goes (a relative path).
        erase(from, i + 3 - from + (slashBefore || !dots ? 0 : 1));
        i = from;
        continue;
      }
      ++i;
      continue;
    }
    if (i + 1 < end && t[i + 1] == '/') {
      size_t n = 1;
      while (i + 1 + n < end && t[i + 1 + n] == '/') ++n;
      // The index stays on the slash, which is then tested against its new neighbour: "/a//../b"
      // first becomes "/a/../b" and then "/b".
      erase(i + 1, n);
      continue;
    }
    ++i;
  }
  while (at(start, "/..") && (start + 3 == end || t[start + 3] == '/')) erase(start, 3);
}

// Single colons become slashes, and each further colon in a run climbs one folder: "a:b" gives
// "a/b", "a::b" gives "a/../b". A leading colon is dropped but counts as the first of a run, so
// "::a" gives "../a". Returns the address of the terminating zero, where a caller can append.
char* ColonPathToURL(const char* colonPath, char* out, int32_t size, uint32_t mask) {
  if (!out) return out;
  if (size <= 0) return out;
  const size_t limit = size >= 3 ? static_cast<size_t>(size - 3) : 0;
  std::string s;
  const char* p = colonPath ? colonPath : "";
  bool afterColon = false;
  if (*p == ':') {
    ++p;
    afterColon = true;
  }
  for (; *p; ++p) {
    std::string piece;
    if (*p == ':') {
      piece = afterColon ? "../" : "/";
      afterColon = true;
    } else {
      AppendEscaped(piece, static_cast<unsigned char>(*p), mask);
      if (piece == "/") piece = "%2F";  // a slash inside a name is no separator here
      afterColon = false;
    }
    // Stops at whole pieces, so an escape is never cut in two. A size of 20 allows 17 characters
    // before the terminator.
    if (s.size() + piece.size() > limit) break;
    s += piece;
  }
  std::memcpy(out, s.c_str(), s.size() + 1);
  return out + s.size();
}

// Steps up from the base's folder to the last one both share, then down to the target.
// "/a/b/c.htm" and "/a/d/e.htm" share "/a/"; the one slash left in "b/" gives "../d/e.htm".
std::string MakeRelativeURL(const std::string& basePath, const std::string& targetPath) {
  std::string base = EscapeURL(basePath, UriMask::kBasic);
  std::string target = EscapeURL(targetPath, UriMask::kBasic);
  if (size_t slash = base.rfind('/'); slash != std::string::npos) base.resize(slash + 1);
  else base.clear();
  size_t common = 0;
  while (common < base.size() && common < target.size() && base[common] == target[common]) ++common;
  // Back to a place where both have a slash.
  size_t p = common;
  while (p > 0 && !(base[p - 1] == '/' && target[p - 1] == '/')) --p;
  // Without a shared folder no relative form exists, so the answer is the full URL.
  if (base.empty() || p == 0) return "file://" + target;
  std::string out;
  for (size_t i = p; i < base.size(); ++i)
    if (base[i] == '/') out += "../";
  return out + target.substr(p);
}

// Takes the fragment off first, so a blank inside it does not cut it. The rest ends at its first
// blank, while other white space is dropped up to the scheme's colon or the first slash.
void StURI::Parse(std::string t) {
  scheme_.reset();
  host_.reset();
  absPath_.reset();
  relPath_.reset();
  fragment_.reset();
  length_ = static_cast<int32_t>(t.size());
  if (size_t hash = t.find('#'); hash != std::string::npos) {
    fragment_ = t.substr(hash + 1);
    t.resize(hash);
  }
  if (size_t blank = t.find(' '); blank != std::string::npos) t.resize(blank);
  size_t start = 0;
  for (size_t i = 0; i < t.size();) {
    unsigned char c = static_cast<unsigned char>(t[i]);
    if (std::isspace(c)) {
      t.erase(i, 1);
      continue;
    }
    if (c == '/' || c == '#' || c == '?') break;
    if (c == ':') {
      std::string scheme = t.substr(start, i - start);
      start = i + 1;
      ++i;
      if (plat::EqualNoCase(scheme, "URL")) continue;
      scheme_ = scheme;
      break;
    }
    ++i;
  }
  std::string rest = t.substr(start);
  if (rest.compare(0, 2, "//") == 0) {
    size_t slash = rest.find('/', 2);
    host_ = rest.substr(2, slash == std::string::npos ? std::string::npos : slash - 2);
    // The path is stored without its leading slash; Resolve and GetFilePath put it back.
    if (slash != std::string::npos) absPath_ = rest.substr(slash + 1);
  } else if (!rest.empty() && rest[0] == '/') {
    absPath_ = rest.substr(1);
  } else if (!rest.empty()) {
    relPath_ = rest;
  }
}

void StURI::Set(const std::string& text, bool isFilePath) {
  Parse(isFilePath ? "file://" + EscapeURL(text, UriMask::kBasic) : text);
}

void StURI::Resolve(const StURI& base) {
  // The base lends its host only if the schemes agree, and its path only if the hosts agree too. A
  // part missing on either side counts as agreement.
  bool baseRest = !(scheme_ && base.scheme_ && !plat::EqualNoCase(*scheme_, *base.scheme_));
  bool basePath = baseRest && !(host_ && base.host_ && *host_ != *base.host_);
  const auto& scheme = scheme_ ? scheme_ : base.scheme_;
  const auto& host = host_ ? host_ : (baseRest ? base.host_ : std::nullopt);

  std::string out;
  if (scheme) out = *scheme + ":";
  if (host) out += "//" + *host;
  bool simplify = false;
  if (absPath_) {
    out += "/" + *absPath_;
  } else if (basePath && base.absPath_) {
    std::string t = *base.absPath_;
    if (relPath_) {
      size_t q = t.find('?');
      // The last slash is sought before any "?", so a slash in the query is not taken for a
      // folder's. For "a/b?x/y" the base is cut to "a/".
      size_t slash = t.rfind('/', q == std::string::npos ? std::string::npos : q);
      t.resize(slash == std::string::npos ? 0 : slash + 1);
      t += *relPath_;
      simplify = true;
    }
    out += "/" + t;
  } else if (relPath_ || (basePath && base.relPath_)) {
    out += (host ? "/" : "") + (relPath_ ? *relPath_ : *base.relPath_);
  }
  if (simplify) SimplifyURLPath(out);
  if (fragment_) out += "#" + *fragment_;
  else if (absPath_ && basePath && base.fragment_) out += "#" + *base.fragment_;
  // Parse clears the parts, so it comes after the last use of them.
  Parse(out);
}

void StURI::ResolveText(const char* base, bool isFilePath) { Resolve(StURI(base ? base : "", isFilePath)); }

void StURI::ResolveFilePath(const std::string& basePath) { Resolve(StURI(basePath, true)); }

bool StURI::GetFilePath(std::string& out) const {
  if (scheme_ && !plat::EqualNoCase(*scheme_, "file")) return false;
  std::string path;
  if (host_) path = *host_ + "/";
  if (absPath_) path += *absPath_;
  else if (relPath_) path += *relPath_;
  if (path.empty()) return false;
  out = UnescapeURL(path);
  return true;
}

bool StURI::GetFilePath(char* buffer, int32_t size) const {
  std::string path;
  // The buffer must have room for the whole parsed text plus 10, even if the path is shorter: a
  // text of 40 characters needs 50 bytes.
  if (!buffer || size < length_ + 10 || !GetFilePath(path) || path.size() + 1 > static_cast<size_t>(size))
    return false;
  std::memcpy(buffer, path.c_str(), path.size() + 1);
  return true;
}

void StURI::ToString(std::string& out) const {
  out.clear();
  // A "file" scheme is left out, so a file URI comes out as a plain path, still escaped and
  // without its fragment.
  if (scheme_ && !plat::EqualNoCase(*scheme_, "file")) out = *scheme_ + "://";
  if (host_) out += *host_ + "/";
  if (absPath_) out += *absPath_;
  else if (relPath_) out += *relPath_;
}
