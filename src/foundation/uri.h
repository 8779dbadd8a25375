// A URI split into scheme, host, absolute path, relative path and fragment; made from URI text
// or from a local file path, resolved against a base, and turned back into text or a path.
// Beside it the escaping helpers. The path separator of this system is "/", so escaping keeps
// "/" and unescaping does not turn it into anything else; a backslash is an ordinary character.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Escape classes: the characters kept besides letters, digits and * - . @ _
namespace UriMask {
inline constexpr uint32_t kBasic = 1;     // nothing more
inline constexpr uint32_t kPlus = 2;      // +
inline constexpr uint32_t kPath = 4;      // + /
inline constexpr uint32_t kPathColon = 8;  // + / :
}  // namespace UriMask

class StURI {
public:
  StURI() = default;
  StURI(const std::string& text, bool isFilePath) { Set(text, isFilePath); }
  virtual ~StURI() = default;
  StURI(const StURI&) = default;
  StURI& operator=(const StURI&) = default;

  // A file path is escaped and prefixed with "file://".
  void Set(const std::string& text, bool isFilePath);
  void Resolve(const StURI& base);
  void ResolveText(const char* base, bool isFilePath);  // null means the empty text
  void ResolveFilePath(const std::string& basePath);

  // The local path of a URI without a scheme or with the scheme "file"; false for others and
  // for an empty path. The buffer form also needs room for the URI's length + 10.
  bool GetFilePath(std::string& out) const;
  bool GetFilePath(char* buffer, int32_t size) const;
  // The URI without its fragment.
  void ToString(std::string& out) const;

  const std::optional<std::string>& Scheme() const { return scheme_; }
  const std::optional<std::string>& Host() const { return host_; }
  const std::optional<std::string>& AbsolutePath() const { return absPath_; }
  const std::optional<std::string>& RelativePath() const { return relPath_; }
  const std::optional<std::string>& Fragment() const { return fragment_; }

private:
  void Parse(std::string text);

  std::optional<std::string> scheme_, host_, absPath_, relPath_, fragment_;
  int32_t length_ = 0;
};

// Escapes the text by the mask; the result replaces the text, cut to size - 1 characters.
void EscapeURLText(char* text, int32_t size, uint32_t mask);
std::string EscapeURL(const std::string& text, uint32_t mask);
// "%" and two hexadecimal digits become that byte (another character counts as digit 0).
void UnescapeURLText(char* text);
std::string UnescapeURL(const std::string& text);
// Removes "." and ".." segments and repeated slashes from the path part.
void SimplifyURLPath(std::string& text);
// ":a:b::c" -> "a/b/../c", escaped by the mask, at most size - 3 characters; answers the end
// of the output (the terminator's place).
char* ColonPathToURL(const char* colonPath, char* out, int32_t size, uint32_t mask);
// A reference from the folder of base to target: "../" for each folder to climb, then the
// rest of target; "file://" and the escaped target when the two share no folder.
std::string MakeRelativeURL(const std::string& basePath, const std::string& targetPath);
