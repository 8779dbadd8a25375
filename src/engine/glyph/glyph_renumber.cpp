// Links, hint-replacement markers, hinting commands, the editor state and a running drag
// name nodes by index; these keep them on their nodes when nodes are inserted, removed or
// reordered.
#include "engine/glyph/glyph.h"
#include "engine/glyph/hint_commands.h"
#include "engine/outline/master_view.h"

#include <cstdlib>
#include <cstring>

namespace {

// Loads the glyph's commands, renumbers each with renumber (1: a point it names is gone) and
// saves them back; the glyph keeps no commands once one fails.
template <typename Renumber>
void RenumberCommands(GLYPH& g, Renumber renumber) {
  if (!g.hintCommands || g.hintCommandsLength <= 0) return;
  TTH_BASIC_INTERPRETER list;
  list.LoadCommands(g.hintCommands, g.hintCommandsLength, 0);
  bool failed = false;
  for (int32_t k = 0; k < list.Count() && !failed; ++k) failed = renumber(*list.Command(k)) != 0;
  int32_t length = 0;
  uint8_t* saved = failed ? nullptr : list.SaveCommands(&length);
  std::free(g.hintCommands);
  g.hintCommands = saved;
  g.hintCommandsLength = length;
}

bool IsNodeItem(int16_t kind) { return kind == 1 || kind == 17 || kind == 18; }

// The new index of an old one; negative when the table has none.
int32_t Mapped(const int32_t* table, int32_t size, int32_t i) {
  return table && i >= 0 && i < size ? table[i] : -1;
}

// Each marker's node index goes through to(); a negative answer drops the marker. The sign,
// which tells the group's kind, stays.
template <typename To>
void RenumberMarkers(GLYPHHINTS& h, To to) {
  GROWARRAY<HINTREPLACE>& list = h.replacement;
  for (int32_t k = list.Count() - 1; k >= 0; --k) {
    HINTREPLACE& r = list.Data()[k];
    if (r.replaceKind != kReplaceMarker) continue;
    const bool negative = r.replaceValue < 0;
    const int32_t m = to(negative ? -r.replaceValue : r.replaceValue);
    if (m < 0)
      list.RemoveRange(k, 1, 0);
    else
      r.replaceValue = negative ? -m : m;
  }
}

// Each link goes through renumber(), which answers false for a link that lost a node: that
// link becomes a stem measured on the outline. An emptied list is freed.
template <typename Renumber>
void RenumberLinks(GLYPH& g, MASTERVIEW* view, Renumber renumber) {
  GLYPHHINTS& h = *g.hints;
  for (int32_t type : {kHorizontal, kVertical}) {
    for (int32_t i = 0; i < h.LinkCount(type);) {
      if (renumber(h.Links(type)->Data()[i])) {
        ++i;
        continue;
      }
      if (view) view->IncludeLink(g, type, i);
      h.LinkToStem(&g, i, type);
    }
    if (h.Links(type) && h.LinkCount(type) == 0) h.LinkSlot(type).reset();
  }
}

}  // namespace

void GLYPH::OnNodesInserted(int32_t index, int32_t count) {
  // Commands are renumbered even without stems: a KGX file stores them with the outline.
  if (layerSwapped || (!hints && !hintCommands) || count <= 0 || index < 0) return;
  ClearData();
  if (hints) {
    RenumberLinks(*this, nullptr, [&](NODEPAIR& pair) {
      pair.ShiftForInsert(index, count);
      return true;
    });
    // A marker names the node that starts its group; it stays on that node.
    RenumberMarkers(*hints, [&](int32_t m) { return m >= index ? m + count : m; });
  }
  RenumberCommands(*this, [&](TTH_COMMAND& c) {
    c.InsertPoints(index, count);
    return 0;
  });
}

void GLYPH::OnNodesRemoved(MASTERVIEW* view, int32_t index, int32_t count) {
  if (count <= 0 || index < 0) return;
  const int32_t end = index + count;
  auto inside = [&](int32_t i) { return i >= index && i < end; };
  auto follow = [&](int32_t& i) {
    if (inside(i))
      i = -1;
    else if (i >= end)
      i -= count;
  };
  follow(currentNode);
  if (currentNode < 0) currentPart = 0;
  if (drag) {
    for (int32_t* i : {&drag->nodeIndex, &drag->prevIndex, &drag->nextIndex})
      if (*i >= index) *i -= count;
    for (int32_t* i : {&drag->follow1, &drag->follow2, &drag->follow3, &drag->follow4}) follow(*i);
    drag->node = drag->nodeIndex >= 0 ? GetNode(drag->nodeIndex) : nullptr;
  }
  if (selectedItem >= 0 && IsNodeItem(selectedKind)) {
    if (inside(selectedItem)) {
      selectedItem = -1;
      selectedKind = 0;
    } else if (selectedItem >= end) {
      selectedItem -= count;
    }
  }
  if (layerSwapped) return;
  ClearData();
  RenumberCommands(*this, [&](TTH_COMMAND& c) { return c.RemovePoints(index, count); });
  if (!hints) return;
  RenumberMarkers(*hints, [&](int32_t m) { return inside(m) ? -1 : m >= end ? m - count : m; });
  RenumberLinks(*this, view, [&](NODEPAIR& pair) { return !pair.ShiftForDelete(index, count); });
}

void GLYPH::RemapNodeIndices(const int32_t* newIndexOf, int32_t tableSize) {
  if (layerSwapped || (nodeCount == 0 && ComponentCount() == 0)) return;
  RenumberCommands(*this, [&](TTH_COMMAND& c) { return c.RemapPoints(newIndexOf, tableSize); });
  if (currentNode >= 0) {
    currentNode = Mapped(newIndexOf, tableSize, currentNode);
    if (currentNode < 0) currentNode = -1;
    currentPart = 0;
  }
  if (selectedItem >= 0 && IsNodeItem(selectedKind)) {
    selectedItem = Mapped(newIndexOf, tableSize, selectedItem);
    if (selectedItem < 0) {
      selectedItem = -1;
      selectedKind = 0;
    }
  }
  ClearData();
  if (!hints) return;
  RenumberMarkers(*hints, [&](int32_t m) { return m >= tableSize ? m : Mapped(newIndexOf, tableSize, m); });
  RenumberLinks(*this, nullptr, [&](NODEPAIR& pair) {
    const int32_t first = Mapped(newIndexOf, tableSize, pair.first);
    const int32_t second = pair.second < 0 ? pair.second : Mapped(newIndexOf, tableSize, pair.second);
    if (first < 0 || (second < 0 && pair.second >= 0)) return false;
    pair = {first, second};
    return true;
  });
}
