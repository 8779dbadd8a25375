/*
 * Breaks a reference into public parts plus a list of path segments, and builds text again from
 * them. Parse cuts fragment, scheme, query and authority off a working copy and leaves the rest to
 * SetSegments. The composing methods build on one another, from the bare path up to the full text,
 * and read the segments rather than path. Code that edits the segments therefore has to bring path
 * and directory back in step through SyncPath, as Normalize and Resolve do.
 */
#include "greyglyph/gg_uri.h"

#include <cstring>

namespace gg {

namespace {

const char kSeparators[] = "/\\";

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// On Linux a colon belongs to a file name unless what stands before it can be a scheme:
// /fonts/a:b/font.xml stays a path.
bool IsSchemeName(const std::string& text, size_t length) {
  if (length == 0 || !IsLetter(text[0])) return false;
  for (size_t i = 1; i < length; ++i) {
    const char c = text[i];
    if (!IsLetter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

}  // namespace

int32_t FindFirstOf(const std::string& text, const char* set, int32_t start) {
  for (size_t i = start < 0 ? 0 : static_cast<size_t>(start); i < text.size(); ++i) {
    // strchr also finds the set's terminator, so without the first test a 0 character inside the
    // text would count as a match.
    if (text[i] != 0 && std::strchr(set, text[i]) != nullptr) return static_cast<int32_t>(i);
  }
  return -1;
}

const std::string& ggUri::Segment(int32_t i) const {
  static const std::string empty;
  if (i < 0 || i >= segments_.Count()) return empty;
  return *const_cast<ggArray<std::string>&>(segments_).At(i);
}

void ggUri::ClearParts() {
  scheme.clear();
  authority.clear();
  path.clear();
  directory.clear();
  query.clear();
  fragment.clear();
  opaque.clear();
  absolute = hasScheme = hasAuthority = hasQuery = hasFragment = isOpaque = false;
}

// Leaves the public parts alone: Parse adds ClearParts, and CopyFrom overwrites them one by one.
void ggUri::Clear() {
  text_.clear();
  segments_.Destroy();
}

void ggUri::CopyFrom(const ggUri& other) {
  // Clear would empty the source's own segments before they were copied.
  if (this == &other) return;
  Clear();
  absolute = other.absolute;
  hasScheme = other.hasScheme;
  hasAuthority = other.hasAuthority;
  hasQuery = other.hasQuery;
  hasFragment = other.hasFragment;
  isOpaque = other.isOpaque;
  scheme = other.scheme;
  authority = other.authority;
  path = other.path;
  directory = other.directory;
  query = other.query;
  fragment = other.fragment;
  opaque = other.opaque;
  for (int32_t i = 0; i < other.SegmentCount(); ++i) *segments_.At(segments_.Append(1)) = other.Segment(i);
}

// Appends, so the segments must be empty on entry. "a/b/c.xml" gives three segments and the
// directory "a/b"; "a/" gives "a" and an empty one, which preserves the trailing separator.
void ggUri::SetSegments(const std::string& working) {
  path = working;
  size_t start = 0;
  for (;;) {
    const int32_t end = FindFirstOf(working, kSeparators, static_cast<int32_t>(start));
    const size_t stop = end < 0 ? working.size() : static_cast<size_t>(end);
    *segments_.At(segments_.Append(1)) = working.substr(start, stop - start);
    if (end < 0) break;
    directory = working.substr(0, stop);
    start = stop + 1;
  }
}

void ggUri::Parse(const std::string& text) {
  Clear();
  ClearParts();
  text_ = text;
  std::string working = text;

  // The fragment goes first, so that a colon or question mark inside it is not taken for a
  // scheme's or a query's.
  size_t at = working.find('#');
  if (!working.empty() && at != std::string::npos) {
    fragment = working.substr(at + 1);
    working.resize(at);
    hasFragment = true;
  }
  at = working.find(':');
  if (!working.empty() && at != std::string::npos && IsSchemeName(working, at)) {
    scheme = working.substr(0, at);
    working.erase(0, at + 1);
    hasScheme = true;
  }
  // Without a separator after the colon, as in "mailto:a?b", the rest is kept whole: no query is
  // split off and there are no segments.
  if (hasScheme && !working.empty() && !IsSeparator(working[0])) {
    opaque = working;
    isOpaque = true;
    return;
  }
  at = working.find('?');
  if (!working.empty() && at != std::string::npos) {
    query = working.substr(at + 1);
    working.resize(at);
    hasQuery = true;
  }

  if (working.empty() || (!hasScheme && !IsSeparator(working[0]))) {
    absolute = false;
  } else if (working.size() >= 2 && IsSeparator(working[0]) && working[1] == working[0]) {
    // Both separators must be the same character. In "//host/a/b" the next one is at 6, so the
    // authority is the 4 characters from 2 and "a/b" goes on to SetSegments.
    hasAuthority = true;
    absolute = true;
    const int32_t end = FindFirstOf(working, kSeparators, 2);
    if (end < 0) {
      authority = working.substr(2);
      return;
    }
    authority = working.substr(2, static_cast<size_t>(end) - 2);
    working.erase(0, static_cast<size_t>(end) + 1);
  } else {
    // absolute stands for the separator dropped here; GetAbsolutePath puts it back.
    absolute = true;
    working.erase(0, 1);
  }
  SetSegments(working);
}

void ggUri::SyncPath() {
  path = GetPath();
  directory.clear();
  for (int32_t i = 0; i + 1 < SegmentCount(); ++i) {
    if (i > 0) directory += '/';
    directory += Segment(i);
  }
}

// Edits the segments in place, first ".", then "..". A ".." with nothing ahead of it to cancel
// stays, so "../a" is unchanged.
void ggUri::Normalize() {
  for (int32_t i = 0; i < segments_.Count();) {
    std::string& s = *segments_.At(i);
    if (s != ".") {
      ++i;
    } else if (i + 1 == segments_.Count()) {
      // An emptied last segment keeps the trailing separator: "a/." becomes "a/".
      s.clear();
      break;
    } else {
      segments_.RemoveAt(i, 1);
    }
  }
  // A trailing ".." is left for the end: it keeps the directory's trailing separator.
  for (int32_t i = 0; i + 2 < segments_.Count();) {
    if (Segment(i) != ".." && Segment(i + 1) == "..") {
      segments_.RemoveAt(i, 2);
      // One step back, because the segment before may now stand next to another "..":
      // "a/b/../../c" becomes "a/../c" and then "c".
      if (i > 0) --i;
    } else {
      ++i;
    }
  }
  const int32_t n = segments_.Count();
  if (n >= 2 && Segment(n - 1) == ".." && Segment(n - 2) != "..") {
    // "a/b/.." loses the ".." and has "b" emptied, which leaves "a/".
    segments_.RemoveLast();
    segments_.Last()->clear();
  }
  SyncPath();
}

std::string ggUri::GetPath() const {
  std::string out;
  for (int32_t i = 0; i < SegmentCount(); ++i) {
    if (i > 0) out += '/';
    out += Segment(i);
  }
  return out;
}

std::string ggUri::GetAbsolutePath() const {
  if (!absolute) return GetPath();
  std::string out;
  // Appended piece by piece: a literal + string trips the Release build's restrict check.
  if (hasAuthority) {
    out += "//";
    out += authority;
  }
  // An authority alone has no segments and gets no slash, so "//host" comes back unchanged.
  if (SegmentCount() > 0) {
    out += '/';
    out += GetPath();
  }
  return out;
}

std::string ggUri::GetPathAndQuery() const {
  std::string out = GetAbsolutePath();
  if (hasQuery) {
    out += '?';
    out += query;
  }
  return out;
}

std::string ggUri::GetSchemeSpecific() const { return isOpaque ? opaque : GetPathAndQuery(); }

std::string ggUri::GetWithoutFragment() const {
  if (!hasScheme) return GetPathAndQuery();
  std::string out = scheme;
  out += ':';
  out += GetSchemeSpecific();
  return out;
}

std::string ggUri::GetText() const {
  std::string out = GetWithoutFragment();
  if (hasFragment) {
    out += '#';
    out += fragment;
  }
  return out;
}

void ggUri::TakeTail(const ggUri& reference) {
  for (int32_t i = 0; i < reference.SegmentCount(); ++i) *segments_.At(segments_.Append(1)) = reference.Segment(i);
  hasQuery = reference.hasQuery;
  query = reference.query;
  hasFragment = reference.hasFragment;
  fragment = reference.fragment;
}

ggUri& ggUri::Resolve(ggUri& result, const std::string& reference) const {
  return Resolve(result, ggUri(reference));
}

// built is separate from result, so result may be the base or the reference itself. With the base
// "file:/fonts/a/font.xml", "../b.png" replaces the last segment, giving fonts, a, .., b.png,
// which Normalize reduces to "file:/fonts/b.png".
ggUri& ggUri::Resolve(ggUri& result, const ggUri& reference) const {
  ggUri built;
  // "/" has an empty path but still names the root.
  const bool hasPath = !reference.path.empty() || reference.absolute;
  if (reference.hasScheme) {
    built.CopyFrom(reference);
  } else if (!hasPath && !reference.hasAuthority && !reference.hasQuery) {
    // An empty reference or a fragment alone means the base document itself, so the base's query
    // stays too.
    built.CopyFrom(*this);
    built.hasFragment = reference.hasFragment;
    built.fragment = reference.fragment;
  } else if (reference.absolute) {
    built.hasScheme = hasScheme;
    built.scheme = scheme;
    built.hasAuthority = reference.hasAuthority || hasAuthority;
    built.authority = reference.hasAuthority ? reference.authority : hasAuthority ? authority : std::string();
    built.absolute = true;
    built.TakeTail(reference);
    // TakeTail filled the segments alone; path and directory are still empty here.
    built.SyncPath();
  } else {
    built.CopyFrom(*this);
    // A base of an authority alone ("//host") has no segment to replace: its path is "/".
    if (built.SegmentCount() > 0) built.segments_.RemoveLast();
    if (built.isOpaque) {
      // While the flag is set, GetSchemeSpecific would answer the opaque text instead of the new
      // segments.
      built.isOpaque = false;
      built.opaque.clear();
    }
    built.TakeTail(reference);
    built.Normalize();
  }
  result.CopyFrom(built);
  return result;
}

}  // namespace gg
