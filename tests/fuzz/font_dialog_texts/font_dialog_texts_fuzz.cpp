// Feeds bytes to the font dialogs' text readers: the preview's sample lines (from memory and
// from a file, which must agree) and a kerning file's display name, alone and found in a data
// folder. An input that starts with "#repeat\n" has the rest repeated to a megabyte, so that
// lines far longer than any cut are read too; those stay in memory (the unit tests read a file
// of long lines), so that a run writes only small files.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "bitmapfont/dialogs/font_texts.h"
#include "fuzz_check.h"
#include "fuzz_scratch.h"

namespace fs = std::filesystem;

namespace {

void CheckPreview(const std::string& text) {
  if (text.empty()) return;
  Check(text.ends_with("\r\n"));
  Check(text.find('\0') == std::string::npos);
  size_t lines = 0;
  for (size_t at = 0; at < text.size();) {
    const size_t end = text.find("\r\n", at);
    Check(end != std::string::npos);
    Check(end > at);
    Check(end - at <= kPreviewMaxLineLength);
    at = end + 2;
    ++lines;
  }
  Check(lines <= static_cast<size_t>(kPreviewMaxLines));
}

const fs::path& Folder() {
  static const bool made = fs::create_directories(FuzzScratchFolder("font_dialog_texts_fuzz") / "kerning");
  (void)made;
  return FuzzScratchFolder("font_dialog_texts_fuzz");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  constexpr std::string_view kRepeat = "#repeat\n";
  if (bytes.starts_with(kRepeat) && bytes.size() > kRepeat.size()) {
    const std::string unit = bytes.substr(kRepeat.size());
    bytes.clear();
    while (bytes.size() < (1u << 20)) bytes += unit;
  }

  const std::string preview = PreviewTextFromBytes(bytes);
  CheckPreview(preview);

  const std::optional<std::string> name = KerningNameFromBytes(bytes);
  if (name) {
    Check(!name->empty() && name->size() <= kKerningNameMaxLength);
    Check(name->find_first_of(std::string_view("\n\0", 2)) == std::string::npos);
  }
  if (bytes.size() > (1u << 16)) return 0;

  const fs::path file = Folder() / "kerning" / "pairs.txt";
  std::ofstream(file, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  const std::optional<std::string> loaded = LoadPreviewText(file.string());
  Check(loaded && *loaded == preview);
  const std::vector<SKerningFile> files = ScanKerningFiles({Folder().string() + "/"});
  Check(files.size() == (name ? 1u : 0u));
  if (name) Check(files[0].name == *name);
  return 0;
}
