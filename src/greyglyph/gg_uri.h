// URI references and file paths of the Greyglyph readers: split into parts, dot segments
// removed, composed again and resolved against a base. Slash and backslash both separate
// segments, so C:\dir\file.xml is a reference whose scheme is the drive letter. Percent-encoding
// is left as it is.
#pragma once

#include "greyglyph/gg_array.h"

#include <cstdint>
#include <string>

namespace gg {

// Index of the first character at or after start that is in set; -1 when the text ends first.
int32_t FindFirstOf(const std::string& text, const char* set, int32_t start);

class ggUri {
public:
  ggUri() = default;
  explicit ggUri(const std::string& text) { Parse(text); }
  ggUri(const ggUri& other) { CopyFrom(other); }
  ggUri& operator=(const ggUri& other) {
    if (this != &other) CopyFrom(other);
    return *this;
  }

  void Parse(const std::string& text);
  void Clear();
  // Everything but the kept text.
  void CopyFrom(const ggUri& other);
  void Normalize();

  std::string GetPath() const;
  std::string GetAbsolutePath() const;
  std::string GetPathAndQuery() const;
  std::string GetSchemeSpecific() const;
  std::string GetWithoutFragment() const;
  std::string GetText() const;

  // This object is the base.
  ggUri& Resolve(ggUri& result, const ggUri& reference) const;
  ggUri& Resolve(ggUri& result, const std::string& reference) const;

  const std::string& Text() const { return text_; }
  int32_t SegmentCount() const { return segments_.Count(); }
  // A missing segment reads as an empty text.
  const std::string& Segment(int32_t i) const;

  std::string scheme;
  std::string authority;
  std::string path;  // without the leading separator
  std::string directory;
  std::string query;
  std::string fragment;
  std::string opaque;
  bool absolute = false;
  bool hasScheme = false;
  bool hasAuthority = false;
  bool hasQuery = false;
  bool hasFragment = false;
  bool isOpaque = false;

private:
  void ClearParts();
  void SetSegments(const std::string& working);
  // path and directory again from the segments, after they were edited.
  void SyncPath();
  // The reference's segments appended, its query and fragment taken.
  void TakeTail(const ggUri& reference);

  std::string text_;
  ggArray<std::string> segments_{1, 16, ggArray<std::string>::kDefaultFlags};
};

}  // namespace gg
