#include "bitmapfont/dialogs/font_texts.h"

#include <algorithm>
#include <fstream>

#include "foundation/data_folders.h"

namespace {

// Cuts bytes, given in pieces, into lines ended by LF or CR LF: each line's text up to its
// first NUL and at most `maxLength` characters, at most `maxLines` lines.
class LineCutter {
public:
  LineCutter(int32_t maxLines, size_t maxLength) : maxLines_(maxLines), maxLength_(maxLength) {}

  template <class F>
  void Feed(std::string_view bytes, F&& line) {
    while (!bytes.empty() && !Done()) {
      const size_t end = bytes.find('\n');
      Take(bytes.substr(0, end));
      if (end == std::string_view::npos) return;
      Emit(line);
      bytes.remove_prefix(end + 1);
    }
  }
  template <class F>
  void Finish(F&& line) {
    if (pending_ && !Done()) Emit(line);
  }
  bool Done() const { return lines_ >= maxLines_; }

private:
  void Take(std::string_view part) {
    if (part.empty()) return;
    pending_ = true;
    if (cut_) return;
    if (const size_t nul = part.find('\0'); nul != std::string_view::npos) {
      part = part.substr(0, nul);
      cut_ = true;
    }
    // At most one character past the cut (see Emit).
    const size_t room = text_.size() <= maxLength_ ? maxLength_ + 1 - text_.size() : 0;
    text_.append(part.substr(0, room));
  }
  template <class F>
  void Emit(F&& line) {
    // One character past the cut shows whether a CR ended the line or fell past the cut.
    if (!text_.empty() && text_.back() == '\r') text_.pop_back();
    if (text_.size() > maxLength_) text_.resize(maxLength_);
    line(std::string_view(text_));
    ++lines_;
    text_.clear();
    cut_ = pending_ = false;
  }

  int32_t maxLines_;
  size_t maxLength_;
  int32_t lines_ = 0;
  std::string text_;
  bool cut_ = false;
  bool pending_ = false;
};

// Reads at most `limit` bytes of the file.
std::optional<std::string> ReadHead(const std::string& path, size_t limit) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes(limit, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(limit));
  if (in.bad()) return std::nullopt;
  bytes.resize(static_cast<size_t>(in.gcount()));
  return bytes;
}

}  // namespace

std::string PreviewTextFromBytes(std::string_view bytes) {
  std::string out;
  auto add = [&](std::string_view text) {
    if (!text.empty()) out.append(text).append("\r\n");
  };
  LineCutter cutter(kPreviewMaxLines, kPreviewMaxLineLength);
  cutter.Feed(bytes, add);
  cutter.Finish(add);
  return out;
}

std::optional<std::string> LoadPreviewText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string out;
  auto add = [&](std::string_view text) {
    if (!text.empty()) out.append(text).append("\r\n");
  };
  LineCutter cutter(kPreviewMaxLines, kPreviewMaxLineLength);
  // In pieces, so that a file of long lines is never held whole.
  std::string piece(65536, '\0');
  while (!cutter.Done() && in) {
    in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
    cutter.Feed(std::string_view(piece.data(), static_cast<size_t>(in.gcount())), add);
  }
  if (in.bad()) return std::nullopt;
  cutter.Finish(add);
  return out;
}

std::optional<std::string> KerningNameFromBytes(std::string_view bytes) {
  std::optional<std::string> name;
  auto take = [&](std::string_view text) {
    if (!text.empty()) name = std::string(text);
  };
  LineCutter cutter(1, kKerningNameMaxLength);
  cutter.Feed(bytes, take);
  cutter.Finish(take);
  return name;
}

std::vector<SKerningFile> ScanKerningFiles(const std::vector<std::string>& folders) {
  std::vector<SKerningFile> files;
  for (const std::string& folder : folders) {
    const std::string dir = folder + "kerning/";
    for (const FOLDERENTRY& e : ListFolder(dir, "*.txt", true)) {
      if (e.isFolder) continue;
      const std::string path = dir + e.name;
      // The name line and its line end; the rest of the file is the pairs.
      const std::optional<std::string> head = ReadHead(path, kKerningNameMaxLength + 2);
      if (!head) continue;
      const std::optional<std::string> name = KerningNameFromBytes(*head);
      if (!name) continue;
      auto same = std::find_if(files.begin(), files.end(), [&](const SKerningFile& f) { return f.name == *name; });
      if (same != files.end())
        same->path = path;
      else
        files.push_back({*name, path});
    }
  }
  return files;
}
