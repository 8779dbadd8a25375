// The texts the font dialogs read from files: the preview's sample lines and the display
// names of the kerning-pair files in the data folders. Both take hostile bytes: NULs end a
// line's text, and long lines and files are cut, never read whole into one line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr int32_t kPreviewMaxLines = 10000;
inline constexpr size_t kPreviewMaxLineLength = 1024;
inline constexpr size_t kKerningNameMaxLength = 2048;

// The sample text of the bytes: of the first 10,000 lines (ended by LF or CR LF), each cut
// to 1,024 characters, every non-empty one followed by "\r\n".
std::string PreviewTextFromBytes(std::string_view bytes);
// The same from a file; nothing when it cannot be read.
std::optional<std::string> LoadPreviewText(const std::string& path);

// A kerning file's display name: its first line, cut to 2,048 characters; nothing for a file
// without one.
std::optional<std::string> KerningNameFromBytes(std::string_view bytes);

struct SKerningFile {
  std::string name;
  std::string path;
};
// The files "kerning/*.txt" of each folder in turn, each folder's in byte order of their
// names; a later file replaces the path of an earlier one of the same name (exact case).
// Files that cannot be read, or have no name, are passed over.
std::vector<SKerningFile> ScanKerningFiles(const std::vector<std::string>& folders);
