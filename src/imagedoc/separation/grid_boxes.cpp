// Where a grid's lines end.
#include "imagedoc/separation/grid_boxes.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "foundation/numbers.h"
#include "imagedoc/separation/shapes_list.h"
#include "pixmap/core/pix_map.h"

namespace gridsep {

int32_t LinesEnd(const std::vector<const CLine*>& upright, const CLine& last, int32_t limit) {
  std::vector<int32_t> ends;
  for (const CLine* l : upright) {
    const int32_t at = l->Middle(), start = last.High(at);
    ends.push_back(l->EndFrom(start, limit) - last.Lay(at));
  }
  const size_t need = std::max<size_t>(2, (ends.size() + 1) / 2);
  if (ends.size() < need) return last.end;
  std::nth_element(ends.begin(), ends.begin() + static_cast<ptrdiff_t>(need - 1), ends.end(), std::greater<>());
  return ends[need - 1];
}

}  // namespace gridsep
