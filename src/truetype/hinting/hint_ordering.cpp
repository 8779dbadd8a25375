#include "truetype/hinting/hint_interpreter.h"
#include "truetype/hinting/instruction_sorter.h"

#include "foundation/errors.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <tuple>
#include <utility>

namespace {

// The sixth parameter keeps a command's list position while the list is sorted.
constexpr int32_t kPositionSlot = 5;

// Execution order of the command kinds: x placements, then y, then the final deltas.
constexpr std::array<int32_t, 24> Priorities() {
  constexpr int32_t kOrder[] = {TTH_ALIGNH,       TTH_DOUBLELINKH,  TTH_MIDDLEDELTAH, TTH_SINGLELINKH,
                                TTH_INTERPOLATEH, TTH_ALIGNV,       TTH_ALIGNTOP,     TTH_ALIGNBOTTOM,
                                TTH_DOUBLELINKV,  TTH_MIDDLEDELTAV, TTH_SINGLELINKV,  TTH_INTERPOLATEV,
                                TTH_FINALDELTAH,  TTH_FINALDELTAV};
  std::array<int32_t, 24> p{};
  p[0] = 9;
  for (int32_t i = 0; i < 14; ++i) p[static_cast<size_t>(kOrder[i])] = 10 + i;
  return p;
}

constexpr std::array<int32_t, 24> kPriority = Priorities();

int32_t PriorityOf(const TTH_COMMAND* c) { return c->type < 24 ? kPriority[c->type] : 0; }

bool IsDelta(const TTH_COMMAND* c) { return c->type >= TTH_MIDDLEDELTAH && c->type <= TTH_FINALDELTAV; }


struct DeltaRange {
  int32_t type, point, shift, first, last;
  int32_t seq = 0;  // list position, which orders a group's ranges
  auto Key() const { return std::tie(type, point, shift, first); }
};

struct DeltaEvent {
  int64_t at;
  int32_t shift;
  bool starts;
};

// Scratch lists for JoinGroup, kept with the interpreter's other buffers.
struct JoinScratch {
  std::vector<DeltaEvent> events;
  std::vector<int32_t> active;  // a multiset of shifts, sorted
};

// One group's ranges as the per-size split, merge and join give them: at each size the
// smallest shift when one is negative, else the largest; equal shifts on adjacent sizes join.
void JoinGroup(int32_t type, int32_t point, const std::vector<std::array<int64_t, 3>>& spans,
               std::vector<DeltaRange>& out, JoinScratch& scratch) {
  if (spans.size() == 1) {  // the common case: one range, as it stands
    const auto& [first, last, shift] = spans[0];
    out.push_back({type, point, static_cast<int32_t>(shift), static_cast<int32_t>(first), static_cast<int32_t>(last)});
    return;
  }
  std::vector<DeltaEvent>& events = scratch.events;
  events.clear();
  for (const auto& [first, last, shift] : spans) {
    events.push_back({first, static_cast<int32_t>(shift), true});
    events.push_back({last + 1, static_cast<int32_t>(shift), false});
  }
  // All events at one position apply before its shift is read, so their order there is free.
  std::sort(events.begin(), events.end(), [](const DeltaEvent& a, const DeltaEvent& b) { return a.at < b.at; });
  std::vector<int32_t>& active = scratch.active;
  active.clear();
  bool open = false;
  for (size_t i = 0; i < events.size();) {
    const int64_t at = events[i].at;
    for (; i < events.size() && events[i].at == at; ++i) {
      const int32_t shift = events[i].shift;
      if (events[i].starts)
        active.insert(std::upper_bound(active.begin(), active.end(), shift), shift);
      else
        active.erase(std::lower_bound(active.begin(), active.end(), shift));
    }
    if (active.empty() || i == events.size()) {
      open = false;
      continue;
    }
    const int32_t low = active.front(), high = active.back();
    const int32_t shift = low < 0 ? low : high;
    const auto from = static_cast<int32_t>(at), to = static_cast<int32_t>(events[i].at - 1);
    if (open && out.back().shift == shift) {
      out.back().last = to;
    } else {
      out.push_back({type, point, shift, from, to});
      open = true;
    }
  }
}

}  // namespace

struct TTH_INTERPRETER::OrderingBuffers {
  CTTHInstructionSorter sorter{0};
  std::vector<int32_t> order, unsorted;
  std::vector<uint8_t> priority;
  std::vector<TTH_COMMAND*> sorted, spare;
  std::vector<DeltaRange> deltas, ranges;
  std::vector<std::array<int64_t, 3>> spans;
  JoinScratch join;
  std::vector<uint8_t> saved;
};

// Here, where the buffers' type is complete.
TTH_INTERPRETER::TTH_INTERPRETER() { SetGlyph(nullptr); }

TTH_INTERPRETER::~TTH_INTERPRETER() = default;

TTH_INTERPRETER::OrderingBuffers& TTH_INTERPRETER::Ordering() {
  if (!ordering_) ordering_ = std::make_unique<OrderingBuffers>();
  return *ordering_;
}

void TTH_INTERPRETER::SortCommands() {
  const int32_t n = Count();
  if (n == 0) return;
  TTH_COMMAND** list = commands.Data();
  OrderingBuffers& buffers = Ordering();
  // By priority, each kind in list order (one counting pass); middle deltas then by point
  // and shift, equal ones in stored order, so one list always stores the same bytes.
  std::vector<uint8_t>& priority = buffers.priority;
  priority.resize(static_cast<size_t>(n));
  std::array<int32_t, 25> at{};
  for (int32_t k = 0; k < n; ++k) {
    list[k]->params[kPositionSlot] = k;
    const int32_t p = PriorityOf(list[k]);
    priority[static_cast<size_t>(k)] = static_cast<uint8_t>(p);
    ++at[static_cast<size_t>(p) + 1];
  }
  for (size_t s = 1; s < at.size(); ++s) at[s] += at[s - 1];
  std::vector<TTH_COMMAND*>& sorted = buffers.sorted;
  sorted.resize(static_cast<size_t>(n));
  for (int32_t k = 0; k < n; ++k) sorted[static_cast<size_t>(at[priority[static_cast<size_t>(k)]]++)] = list[k];
  std::copy(sorted.begin(), sorted.end(), list);
  // at[p] now ends priority p's run.
  for (const uint16_t type : {TTH_MIDDLEDELTAH, TTH_MIDDLEDELTAV}) {
    const auto p = static_cast<size_t>(kPriority[type]);
    std::sort(list + at[p - 1], list + at[p], [](const TTH_COMMAND* a, const TTH_COMMAND* b) {
      return std::tie(a->params[0], a->params[1], a->params[kPositionSlot]) <
             std::tie(b->params[0], b->params[1], b->params[kPositionSlot]);
    });
  }
  CTTHInstructionSorter& sorter = buffers.sorter;
  std::vector<int32_t>& order = buffers.order;
  std::vector<int32_t>& unsorted = buffers.unsorted;
  order.resize(static_cast<size_t>(n));
  // Each axis' middle deltas, links and interpolations: adjacent priorities, one run.
  for (const auto& [link, interpolation, delta] : {std::array<uint16_t, 3>{TTH_SINGLELINKH, TTH_INTERPOLATEH, TTH_MIDDLEDELTAH},
                                                   std::array<uint16_t, 3>{TTH_SINGLELINKV, TTH_INTERPOLATEV, TTH_MIDDLEDELTAV}}) {
    const int32_t first = at[static_cast<size_t>(kPriority[delta]) - 1];
    const int32_t end = at[static_cast<size_t>(kPriority[interpolation])];
    if (first == end) continue;
    // The sorter keeps its per-point lists between blocks, so the whole glyph costs no more.
    sorter.Reset(PointCount());
    sorter.order = order.data();
    sorter.first = first;
    sorter.Reserve(end - first);
    unsorted.clear();  // naming points the glyph lacks: kept, after the others
    for (int32_t k = first; k < end; ++k) {
      const TTH_COMMAND* c = list[k];
      if (!PointsInRange(*c))
        unsorted.push_back(k);
      else if (c->type == link)
        sorter.AddLink(k, c->params[1], c->params[0]);
      else if (c->type == interpolation)
        sorter.AddInterpolation(k, c->params[0], c->params[1], c->params[2]);
      else
        sorter.AddDelta(k, c->params[0]);
    }
    sorter.Sort();
    if (sorter.emitted + static_cast<int32_t>(unsorted.size()) != end - first) continue;
    std::copy(unsorted.begin(), unsorted.end(), order.begin() + first + sorter.emitted);
    for (int32_t j = first; j < end; ++j) sorted[static_cast<size_t>(j)] = list[order[static_cast<size_t>(j)]];
    std::copy(sorted.begin() + first, sorted.begin() + end, list + first);
  }
}

// Works on ranges of sizes: splitting a hostile range into one command per size could make
// billions of them.
void TTH_INTERPRETER::NormaliseDeltas() {
  bool any = false;
  for (int32_t k = 0; k < Count() && !any; ++k) any = IsDelta(Command(k));
  if (!any) return;  // the other commands keep their order
  // The other commands close up in place; the old deltas are remade as the new ones, so
  // normalising a list costs no heap traffic for its commands.
  const int32_t n = Count();
  TTH_COMMAND** list = commands.Data();
  OrderingBuffers& buffers = Ordering();
  std::vector<TTH_COMMAND*>& spare = buffers.spare;
  std::vector<DeltaRange>& deltas = buffers.deltas;
  spare.clear();
  deltas.clear();
  int32_t kept = 0;
  for (int32_t k = 0; k < n; ++k) {
    TTH_COMMAND* c = list[k];
    if (!IsDelta(c)) {
      list[kept++] = c;
      continue;
    }
    spare.push_back(c);
    if (c->params[1] == 0) continue;
    deltas.push_back({c->type, c->params[0], c->params[1], c->params[2], std::max(c->params[2], c->params[3]), k});
  }
  commands.RemoveRange(kept, n - kept, 0);
  // Grouped by type and point, each group's ranges in list order.
  std::sort(deltas.begin(), deltas.end(), [](const DeltaRange& a, const DeltaRange& b) {
    return std::tie(a.type, a.point, a.seq) < std::tie(b.type, b.point, b.seq);
  });
  std::vector<DeltaRange>& ranges = buffers.ranges;
  ranges.clear();
  std::vector<std::array<int64_t, 3>>& spans = buffers.spans;
  for (size_t g = 0; g < deltas.size();) {
    spans.clear();
    size_t e = g;
    for (; e < deltas.size() && deltas[e].type == deltas[g].type && deltas[e].point == deltas[g].point; ++e)
      spans.push_back({deltas[e].first, deltas[e].last, deltas[e].shift});
    JoinGroup(deltas[g].type, deltas[g].point, spans, ranges, buffers.join);
    g = e;
  }
  std::sort(ranges.begin(), ranges.end(), [](const DeltaRange& a, const DeltaRange& b) { return a.Key() < b.Key(); });
  // Ranges come by type, so the spares in type order meet them in one walk.
  std::sort(spare.begin(), spare.end(), [](const TTH_COMMAND* a, const TTH_COMMAND* b) { return a->type < b->type; });
  size_t s = 0;
  for (const DeltaRange& r : ranges) {
    for (; s < spare.size() && spare[s]->type < r.type; ++s) delete std::exchange(spare[s], nullptr);
    TTH_COMMAND* c = s < spare.size() && spare[s]->type == r.type ? RemakeCommand(std::exchange(spare[s++], nullptr), r.type)
                                                                  : CreateCommand(r.type);
    c->params[0] = r.point;
    c->params[1] = r.shift;
    c->params[2] = r.first;
    c->params[3] = r.last;
    AppendCommand(c);
  }
  for (; s < spare.size(); ++s) delete spare[s];
}

void TTH_INTERPRETER::StoreCommands(GLYPH* target) {
  if (!target) return;
  NormaliseDeltas();
  SortCommands();
  // Written into a kept buffer: a glyph hinted again mostly stores what it holds.
  std::vector<uint8_t>& saved = Ordering().saved;
  const int32_t length = SaveCommands(saved);
  const bool same = target->hintCommandsLength == length &&
                    (length == 0 || (target->hintCommands && std::memcmp(target->hintCommands, saved.data(), length) == 0));
  // A blended instance lends its commands: they stay as they are.
  if (same || target->layerSwapped) return;
  uint8_t* block = nullptr;
  if (length > 0) {
    block = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(length)));
    if (!block) throw EngineException(ErrCode::kMemFullError, "hinting commands");
    std::memcpy(block, saved.data(), static_cast<size_t>(length));
  }
  target->Reset();
  target->hintCommands = block;
  target->hintCommandsLength = length;
}

void TTH_INTERPRETER::ReplaceCommand(int32_t index, TTH_COMMAND* replacement) {
  delete commands.Data()[index];
  commands.Data()[index] = replacement;
}

void TTH_INTERPRETER::ReassignZones() {
  const int32_t n = PointCount();
  for (int32_t k = 0; k < Count(); ++k) {
    TTH_COMMAND* c = Command(k);
    if (c->type != TTH_ALIGNTOP && c->type != TTH_ALIGNBOTTOM) continue;
    const int32_t point = c->params[0];
    if (point < 0 || point >= n) continue;
    const auto y = point >= n - 2 ? 0
                                  : static_cast<int64_t>(UnitsPerPixel64() * unhintedPoints[point].y / 64);
    const bool top = c->type == TTH_ALIGNTOP;
    const std::vector<TTH_ZONE>& zones = top ? fontTopZones : fontBottomZones;
    int32_t found = -1;
    for (size_t z = 0; z < zones.size() && found < 0; ++z) {
      const int64_t a = zones[z].position, b = top ? a + zones[z].width : a - zones[z].width;
      if (y >= std::min(a, b) && y <= std::max(a, b)) found = static_cast<int32_t>(z);
    }
    if (found >= 0) {
      c->params[1] = found;
    } else {
      TTH_COMMAND* align = CreateCommand(TTH_ALIGNV);
      align->params[0] = point;
      align->params[1] = 0;
      ReplaceCommand(k, align);
    }
  }
}

void TTH_INTERPRETER::RefreshStems() {
  for (int32_t k = 0; k < Count(); ++k) {
    TTH_COMMAND* c = Command(k);
    if (c->type < TTH_SINGLELINKH || c->type > TTH_DOUBLELINKV || c->params[2] < 0) continue;
    c->params[2] = FindStemForLink(c->IsHorizontal(), c->params[0], c->params[1]);
  }
}

template <class Pred>
void TTH_INTERPRETER::DeleteCommandsIf(Pred pred) {
  TTH_COMMAND** list = commands.Data();
  int32_t kept = 0;
  for (int32_t k = 0; k < Count(); ++k) {
    if (pred(list[k]))
      delete list[k];
    else
      list[kept++] = list[k];
  }
  commands.RemoveRange(kept, Count() - kept, 1);
}

void TTH_INTERPRETER::DeleteCommandsOfDirection(int32_t horizontal) {
  DeleteCommandsIf([&](const TTH_COMMAND* c) { return c->IsHorizontal() == horizontal; });
}

void TTH_INTERPRETER::DeleteFinalDeltas() {
  DeleteCommandsIf([](const TTH_COMMAND* c) { return c->type == TTH_FINALDELTAH || c->type == TTH_FINALDELTAV; });
}

void TTH_INTERPRETER::DeleteDeltas() { DeleteCommandsIf(IsDelta); }
