#include "foundation/text_utils.h"

#include <algorithm>
#include <limits>

#include "platform/core/file.h"

void ReadTextLine(std::istream& in, char* buffer, int32_t maxCount) {
  int32_t stored = 0;
  int lineEnd = 0;
  while (in.good() && stored < maxCount) {
    int c = in.get();
    if (c == std::char_traits<char>::eof()) break;
    if (c == '\r' || c == '\n') {
      lineEnd = c;
      break;
    }
    buffer[stored++] = static_cast<char>(c);
  }
  buffer[std::max(stored, 0)] = 0;
  if (!lineEnd) return;
  const int other = lineEnd == '\r' ? '\n' : '\r';
  while (in.good()) {
    int c = in.get();
    if (c == std::char_traits<char>::eof()) break;
    if (c != other) {
      in.unget();
      break;
    }
  }
}

bool DirectoryExists(const std::string& path) {
  if (path.empty()) return false;
  std::string p = path;
  if (p.size() > 1 && p.back() == '/') p.pop_back();
  return plat::IsDirectory(p);
}

bool FileExists(const std::string& path) { return plat::PathExists(path) && !plat::IsDirectory(path); }

namespace {
int64_t ZoomStep(int64_t r, int64_t s) {
  if (r == 0 || s == 0 || r == s) return 1;
  if (s > r) return s / r;
  return -(2 * r) / s;
}
}  // namespace

int32_t RectZoomStep(const plat::Rect& r, const plat::Rect& s) {
  int64_t w = ZoomStep(int64_t{r.right} - r.left, int64_t{s.right} - s.left);
  int64_t h = ZoomStep(int64_t{r.bottom} - r.top, int64_t{s.bottom} - s.top);
  int64_t step = std::min(w, h);
  return static_cast<int32_t>(std::clamp<int64_t>(step, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}
