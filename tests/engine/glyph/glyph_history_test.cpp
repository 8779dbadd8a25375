// The glyph history: snapshot bytes that survive a round trip, the font state with what it
// reports, the list's capacity, undo, redo and key upkeep, and random sequences against a
// model of the list.

#include "engine/core/coded_buffer.h"
#include "engine/glyph/glyph.h"
#include "engine/glyph/glyph_history.h"
#include "fake_history_font.h"
#include "glyph_fixtures.h"
#include "../outline/outline_fixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <vector>

using namespace enginetest;
using historytest::FakeFont;
using historytest::Restore;
using historytest::Snapshot;

namespace {

// A glyph whose advance names its state.
std::unique_ptr<GLYPH> StateGlyph(int32_t state) {
  auto g = std::make_unique<GLYPH>(1);
  // The int16_t casts limit a state to 32767; the random test keeps below that by wrapping its
  // counter at 30000.
  Add(*g, NODE_MOVE, {{static_cast<int16_t>(state), 0}});
  g->metrics[0] = {static_cast<int16_t>(state), 0};
  return g;
}

}  // namespace

TEST(GlyphHistory, SnapshotRoundTripKeepsEveryField) {
  FakeFont font(2);
  GLYPH g(2);
  Populate(g);
  g.SetName("history", false);
  g.text1 = static_cast<char*>(std::malloc(6));
  std::memcpy(g.text1, "first", 6);
  g.block1 = static_cast<uint8_t*>(std::malloc(3));
  // The zero byte in the middle means the block cannot be handled as a string; its size travels in
  // block1Length, and memcmp below compares all three bytes.
  std::memcpy(g.block1, "\x01\x00\x02", 3);
  g.block1Length = 3;
  GROWARRAY<int32_t> triples(3, 1);
  // 600000 here and 70000 below do not fit in 16 bits, and the negative values would show a lost
  // sign.
  const int32_t triple[3] = {4, -5, 600000};
  triples.Append(triple, 1);
  g.SetTripleList(triples);
  for (int32_t v : {9, -1, 70000}) g.intList.Append(&v, 1);
  g.tag = 245;
  g.referencePoint = {-3, 4};
  g.vertical[0] = 700;
  g.vertical[1] = 710;
  g.sourceIndex1 = 12;
  g.sourceIndex2 = -1;
  g.modified = 1;
  g.layer = std::make_unique<CONTOUR>(2);
  Square(*g.layer, 5, 5, 50);
  NODE::Select(g.layer->GetNode(1));
  g.layerWeights.Init(2);
  g.layerWeights.SetEqual();
  g.layerMetrics[1] = {444, 0};
  NODE::Select(g.GetNode(2));
  font.CreateGuides();
  const GUIDE guide[2] = {{100, 0}, {110, 0}};
  font.Guides()->AddGuide(1, guide);

  const auto first = Snapshot(&font, g);
  std::unique_ptr<GLYPH> back = Restore(&font, first);
  ASSERT_TRUE(back);
  ExpectSameGlyph(*back, g);
  ExpectSameExtras(*back, g);
  EXPECT_STREQ(back->text1, "first");
  EXPECT_EQ(back->text2, nullptr);
  ASSERT_EQ(back->block1Length, 3);
  EXPECT_EQ(std::memcmp(back->block1, g.block1, 3), 0);
  GROWARRAY<int32_t> triplesBack(3, 1);
  back->GetTripleList(triplesBack);
  ASSERT_EQ(triplesBack.Count(), 1);
  EXPECT_EQ(triplesBack.Data()[2], 600000);
  EXPECT_EQ(back->intList.Count(), 3);
  EXPECT_EQ(back->tag, 245);
  EXPECT_EQ(back->referencePoint, g.referencePoint);
  EXPECT_EQ(back->vertical[1], 710);
  EXPECT_EQ(back->sourceIndex1, 12);
  EXPECT_EQ(back->modified, 1);
  EXPECT_EQ(back->flags, g.flags);
  ASSERT_TRUE(back->layer);
  EXPECT_EQ(NodeBytesOf(*back->layer), NodeBytesOf(*g.layer));
  EXPECT_EQ(back->layerMetrics[1].x, 444);
  EXPECT_TRUE(NODE::IsSelected(back->GetNode(2)));
  // Snapshot, restore and snapshot again: the same bytes.
  const auto second = Snapshot(&font, *back);
  EXPECT_EQ(Snapshot(&font, *Restore(&font, second)), second);

  // A swapped-in layer comes back swapped in.
  back->SwapLayer(0);
  std::unique_ptr<GLYPH> swapped = Restore(&font, Snapshot(&font, *back));
  EXPECT_EQ(swapped->layerSwapped, 1);
  EXPECT_EQ(NodeBytesOf(*swapped), NodeBytesOf(*back));

  // Short or broken data gives no glyph.
  std::vector<uint8_t> cut(second.begin(), second.begin() + static_cast<long>(second.size() / 2));
  EXPECT_FALSE(Restore(&font, cut));
  EXPECT_EQ(GlyphFromSnapshot(&font, nullptr, 0, nullptr), nullptr);
  // The length starts at 5 so that the 0 below can only come from the call, which clears it even
  // when there is no glyph to save.
  int32_t length = 5;
  EXPECT_EQ(SnapshotGlyph(&font, nullptr, &length), nullptr);
  EXPECT_EQ(length, 0);
}

TEST(GlyphHistory, FontStateAndWhatChanged) {
  FakeFont font(2);
  font.SetBlueCount(0, 2);
  font.SetBlue(0, 1, 1, 500);
  GLYPH g(2);
  Square(g, 0, 0, 10);
  // This snapshot holds a blue count of 2, the blue value 500, the editor value 300 and no guides;
  // each case below must bring the font back to that.
  const auto bytes = Snapshot(&font, g);

  struct Case {
    const char* name;
    void (*change)(FakeFont&);
    uint16_t flags;
  };
  const Case cases[] = {
      {"nothing", [](FakeFont&) {}, 0},
      {"a blue value", [](FakeFont& f) { f.SetBlue(0, 1, 1, 510); }, kHistoryValuesChanged},
      {"the blue count", [](FakeFont& f) { f.SetBlueCount(0, 3); }, kHistoryValuesChanged},
      {"a master value", [](FakeFont& f) { f.SetMasterValue(1, 3, 7); }, kHistoryValuesChanged},
      {"the editor value", [](FakeFont& f) { f.SetEditorValue(250); }, kHistoryEditorValueChanged},
      {"guides made", [](FakeFont& f) {
         const GUIDE guide[2] = {{1, 0}, {2, 0}};
         f.CreateGuides()->AddGuide(2, guide);
       },
       kHistoryGuidesChanged},
      {"empty guides made", [](FakeFont& f) { f.CreateGuides(); }, 0},
  };
  for (const Case& c : cases) {
    // The cases share one font and nothing else resets it between them: Restore puts the saved
    // state back, so a case that failed to do so would also upset the ones after it.
    c.change(font);
    // Starting from all bits set shows that Restore writes the flags even when nothing changed and
    // the result is 0.
    uint16_t flags = 0xFFFF;
    EXPECT_TRUE(Restore(&font, bytes, &flags)) << c.name;
    EXPECT_EQ(flags, c.flags) << c.name;
    EXPECT_EQ(font.Blue(0, 1, 1), 500) << c.name;
    EXPECT_EQ(font.BlueCount(0), 2) << c.name;
    EXPECT_EQ(font.EditorValue(), 300) << c.name;
    EXPECT_EQ(font.Guides(), nullptr) << c.name;
  }
  // Saved guides come back; a font of another master count is left alone.
  const GUIDE guide[2] = {{1, 0}, {2, 0}};
  font.CreateGuides()->AddGuide(2, guide);
  const auto withGuides = Snapshot(&font, g);
  font.DeleteGuides();
  uint16_t flags = 0;
  Restore(&font, withGuides, &flags);
  EXPECT_EQ(flags, kHistoryGuidesChanged);
  ASSERT_TRUE(font.Guides());
  EXPECT_EQ(font.Guides()->vGuides.Count(), 1);

  FakeFont other(1);
  other.SetEditorValue(1);
  flags = 0xFF;
  // The snapshot was taken with two masters and this font has one: the glyph still comes back, but
  // the font keeps editor value 1 instead of 300 and the flags are cleared.
  EXPECT_TRUE(Restore(&other, bytes, &flags));
  EXPECT_EQ(flags, 0);
  EXPECT_EQ(other.EditorValue(), 1);
}

TEST(GlyphHistory, CapacityKeysAndRanges) {
  GLYPHHISTORY h;
  // Each key is new, so each Record adds an entry, and the 257th pushes out the entry with key 0.
  for (int32_t k = 0; k < 257; ++k) h.Record(nullptr, StateGlyph(k).get(), k, kSnapshotEdit);
  EXPECT_EQ(h.Count(), 256);
  EXPECT_EQ(h.Entry(0).key, 1) << "the oldest went, its block freed";
  EXPECT_EQ(h.FindLast(0), -1);

  GLYPHHISTORY r;
  for (int32_t k : {3, 4, 5, 9, 2}) r.Push(nullptr, StateGlyph(k).get(), k, kSnapshotEdit);
  r.AddEmpty();
  r.Push(nullptr, StateGlyph(1).get(), -3, kSnapshotEdit);
  // Keys 3, 4 and 5 are dropped and larger keys move down by the three removed: 9 becomes 6. Key 2
  // lies below the range and stays, as do the negative keys, -2 from AddEmpty and the wildcard -3.
  r.DeleteRange(3, 5);
  std::vector<int32_t> keys;
  for (int32_t i = 0; i < r.Count(); ++i) keys.push_back(r.Entry(i).key);
  EXPECT_EQ(keys, (std::vector<int32_t>{6, 2, -2, -3}));
  // -3 matches every key.
  EXPECT_EQ(r.FindLast(42), 3);
  r.SwapKeys(2, 6);
  EXPECT_EQ(r.Entry(0).key, 2);
  EXPECT_EQ(r.Entry(1).key, 6);
  // Remapping keeps only entries of glyphs that still exist: the empty and the wildcard
  // entries go with the one mapped away.
  const int32_t table[7] = {0, 1, -1, 3, 4, 5, 0};
  // After the swap the keys are 2, 6, -2, -3. table[2] is -1, so that entry goes, and table[6] is
  // 0, so the other becomes key 0.
  r.RemapAndDrop(table, 7);
  keys.clear();
  for (int32_t i = 0; i < r.Count(); ++i) keys.push_back(r.Entry(i).key);
  EXPECT_EQ(keys, (std::vector<int32_t>{0}));
  EXPECT_EQ(r.FindLast(42), -1);
}

TEST(GlyphHistory, UndoRedoAndRecordAfterUndo) {
  GLYPHHISTORY h;
  auto state = [](const GLYPH* g) { return g ? g->metrics[0].x : -1; };
  h.Record(nullptr, StateGlyph(10).get(), 4, kSnapshotEdit);  // before the edit to 11
  EXPECT_TRUE(h.CanUndo(4));
  EXPECT_FALSE(h.CanRedo(4));
  int32_t key = 4;
  // No undo is under way, so the current state 11 is pushed behind 10 and the last entry's counter
  // goes to 1, one step back from the end. Without that push Redo would have nothing to return to.
  std::unique_ptr<GLYPH> undone(h.Undo(nullptr, StateGlyph(11).get(), &key, nullptr));
  EXPECT_EQ(state(undone.get()), 10);
  EXPECT_EQ(undone->snapshotKind, kSnapshotEdit);
  ASSERT_EQ(h.Count(), 2) << "the current state was pushed first";
  EXPECT_EQ(h.Entry(1).counter, 1);
  EXPECT_TRUE(h.CanRedo(4));
  std::unique_ptr<GLYPH> redone(h.Redo(nullptr, &key, nullptr));
  EXPECT_EQ(state(redone.get()), 11);
  EXPECT_EQ(h.Entry(1).counter, 0);
  EXPECT_FALSE(h.Redo(nullptr, &key, nullptr));

  // Undo, then a new edit: the redo branch goes and nothing is pushed.
  undone.reset(h.Undo(nullptr, StateGlyph(11).get(), &key, nullptr));
  EXPECT_EQ(state(undone.get()), 10);
  // The list is 10, 11 with counter 1. Entry 11 lies past the reached state and is dropped, while
  // 10 already is the state before the new edit; the counter returns to -1.
  h.Record(nullptr, undone.get(), 4, kSnapshotEdit);
  EXPECT_EQ(h.Count(), 1);
  EXPECT_EQ(h.Entry(0).counter, -1);
  EXPECT_EQ(undone->modified, 1);
  EXPECT_FALSE(h.CanRedo(4));
  // A quiet snapshot leaves the glyph's mark alone.
  auto quiet = StateGlyph(20);
  h.Record(nullptr, quiet.get(), 7, kSnapshotQuiet);
  EXPECT_EQ(quiet->modified, 0);

  // Key -2: the most recently edited glyph.
  GLYPHHISTORY recent;
  recent.Record(nullptr, StateGlyph(1).get(), 3, kSnapshotEdit);
  recent.Record(nullptr, StateGlyph(2).get(), 8, kSnapshotEdit);
  key = -2;
  EXPECT_TRUE(recent.CanUndo(-2));
  // The call replaces -2 in key by the glyph it chose, so key has to be set to -2 again before
  // Redo.
  undone.reset(recent.Undo(nullptr, StateGlyph(3).get(), &key, nullptr));
  EXPECT_EQ(key, 8);
  EXPECT_EQ(state(undone.get()), 2);
  key = -2;
  EXPECT_TRUE(recent.CanRedo(-2));
  redone.reset(recent.Redo(nullptr, &key, nullptr));
  EXPECT_EQ(key, 8);
  EXPECT_EQ(state(redone.get()), 3);
  GLYPHHISTORY empty;
  key = -2;
  EXPECT_FALSE(empty.CanUndo(-2));
  EXPECT_EQ(empty.Undo(nullptr, nullptr, &key, nullptr), nullptr);
}

namespace {

// The history as a list of (key, kind, counter, state), kept by the rules the list follows.
struct Model {
  // Only the counter of a key's last entry matters: -1 means no undo is under way, n >= 0 means
  // the glyph stands n entries before that last one.
  struct E {
    int32_t key, kind, counter, state;
  };
  std::vector<E> list;

  int32_t Last(int32_t key) const {
    for (int32_t i = static_cast<int32_t>(list.size()) - 1; i >= 0; --i)
      if (list[i].key == key) return i;
    return -1;
  }
  // Counts back from the newest entry of the key, n = 0 being the last one. n drops only on
  // matching entries, as && stops before n-- otherwise.
  int32_t Nth(int32_t key, int32_t n, bool onlyEdits = false) const {
    for (int32_t i = static_cast<int32_t>(list.size()) - 1; i >= 0; --i)
      if (list[i].key == key && (!onlyEdits || list[i].kind == kSnapshotEdit) && n-- == 0) return i;
    return -1;
  }
  // A full list loses its oldest entry whatever its key. Indices found before a push may be off by
  // one afterwards, so Undo looks them up again.
  void Push(E e) {
    if (list.size() == 256) list.erase(list.begin());
    list.push_back(e);
  }
  // Takes the state before an edit. With no undo under way it is appended; otherwise the list
  // already holds it, and the key's entries after it are cut off while those of other keys stay.
  void Record(int32_t key, int32_t state) {
    const int32_t last = Last(key);
    if (last < 0 || list[last].counter < 0) {
      Push({key, kSnapshotEdit, -1, state});
      return;
    }
    // Only edits count here, while Undo counts entries of any kind. Example: in a non-empty list,
    // an Undo on a key without entries leaves one of kind -1; Record, Undo, Undo then give kinds
    // -1, edit, edit with counter 2. There is no third edit, so reached is -1 and all three
    // entries go.
    const int32_t reached = Nth(key, list[last].counter, true);
    std::vector<E> kept;
    for (int32_t i = 0; i < static_cast<int32_t>(list.size()); ++i)
      if (list[i].key != key || i <= reached) kept.push_back(list[i]);
    list = kept;
    if (Last(key) >= 0) list[Last(key)].counter = -1;
  }
  // An empty list is left alone, but in a non-empty one the current state is pushed before it is
  // known whether there is a state to go back to, so a failed undo can still add an entry.
  int32_t Undo(int32_t key, int32_t current) {
    if (list.empty()) return -1;
    int32_t last = Last(key);
    int32_t c = 0;
    if (last < 0 || list[last].counter < 0)
      Push({key, last < 0 ? -1 : list[last].kind, -1, current});
    else
      c = list[last].counter;
    const int32_t target = Nth(key, c + 1);
    if (target < 0) return -1;
    list[Last(key)].counter = c + 1;
    return list[target].state;
  }
  // Never pushes: from counter b it moves to b - 1, and at b = 1 that is the last entry, the state
  // Undo saved when it started.
  int32_t Redo(int32_t key) {
    const int32_t last = Last(key);
    if (last < 0 || list[last].counter <= 0) return -1;
    const int32_t b = list[last].counter;
    const int32_t target = Nth(key, b - 1);
    if (target < 0) return -1;
    list[last].counter = b - 1;
    return list[target].state;
  }
  void DeleteRange(int32_t a, int32_t b) {
    std::vector<E> kept;
    for (E e : list) {
      if (e.key >= a && e.key <= b) continue;
      // Keys above the range close the gap: with a = 2 and b = 3, key 5 becomes 3.
      if (e.key > b) e.key -= b - a + 1;
      kept.push_back(e);
    }
    list = kept;
  }
  void Swap(int32_t a, int32_t b) {
    for (E& e : list) e.key = e.key == a ? b : (e.key == b ? a : e.key);
  }
};

}  // namespace

TEST(GlyphHistory, RandomSequencesAgreeWithTheModel) {
  std::mt19937 rng(2113);
  for (int32_t run = 0; run < 12; ++run) {
    GLYPHHISTORY h;
    Model model;
    std::map<int32_t, int32_t> current;  // key -> state of the glyph
    int32_t next = 1;
    // A step adds at most one entry, so runs of 150 steps cannot reach the limit of 256; only the
    // first run is long enough for entries to be pushed out.
    const int32_t steps = run == 0 ? 700 : 150;
    for (int32_t step = 0; step < steps; ++step) {
      const int32_t key = std::uniform_int_distribution<int32_t>(0, 5)(rng);
      const int32_t op = std::uniform_int_distribution<int32_t>(0, 19)(rng);
      if (op < 9) {
        auto g = StateGlyph(current[key]);
        h.Record(nullptr, g.get(), key, kSnapshotEdit);
        // The glyph is recorded as it was before the edit; only then does it take a new state. A
        // key not seen yet reads as state 0 from the map.
        model.Record(key, current[key]);
        current[key] = next++ % 30000;
      } else if (op < 14) {
        int32_t k = key;
        std::unique_ptr<GLYPH> g(h.Undo(nullptr, StateGlyph(current[key]).get(), &k, nullptr));
        const int32_t expected = model.Undo(key, current[key]);
        ASSERT_EQ(g ? g->metrics[0].x : -1, expected) << "run " << run << " step " << step;
        if (g) current[key] = g->metrics[0].x;
      } else if (op < 18) {
        int32_t k = key;
        std::unique_ptr<GLYPH> g(h.Redo(nullptr, &k, nullptr));
        const int32_t expected = model.Redo(key);
        ASSERT_EQ(g ? g->metrics[0].x : -1, expected) << "run " << run << " step " << step;
        if (g) current[key] = g->metrics[0].x;
      } else if (op == 18) {
        const int32_t b = std::min(key + 1, 5);
        h.DeleteRange(key, b);
        model.DeleteRange(key, b);
        // The glyph states are renumbered by the same rule as the entries; keys freed at the top
        // read as state 0 afterwards.
        std::map<int32_t, int32_t> moved;
        for (auto [k, s] : current) {
          if (k >= key && k <= b) continue;
          moved[k > b ? k - (b - key + 1) : k] = s;
        }
        current = moved;
      } else {
        const int32_t other = (key + 2) % 6;
        h.SwapKeys(key, other);
        model.Swap(key, other);
        std::swap(current[key], current[other]);
      }
      // Comparing after each step stops the test at the step where list and model part. The stored
      // states need a restore and are checked once at the end of the run.
      ASSERT_EQ(h.Count(), static_cast<int32_t>(model.list.size())) << "run " << run << " step " << step;
      for (int32_t i = 0; i < h.Count(); ++i) {
        ASSERT_EQ(h.Entry(i).key, model.list[i].key);
        ASSERT_EQ(h.Entry(i).kind, model.list[i].kind);
        ASSERT_EQ(h.Entry(i).counter, model.list[i].counter);
      }
    }
    // Every block holds the state the model says.
    for (int32_t i = 0; i < h.Count(); ++i) {
      std::unique_ptr<GLYPH> g(h.Entry(i).Restore(nullptr, nullptr));
      ASSERT_TRUE(g);
      EXPECT_EQ(g->metrics[0].x, model.list[i].state);
    }
  }
}
