// Links, replacement markers, hinting commands and the editor state follow node insertions,
// removals and reorderings: the documented cases, and random edit sequences against a model
// that names every node by a label of its own.

#include "engine/glyph/glyph.h"
#include "engine/glyph/hint_commands.h"
#include "glyph_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <numeric>
#include <random>
#include <vector>

namespace {

using enginetest::Add;

// n nodes: a move, then lines, each at a place of its own.
void Nodes(GLYPH& g, int32_t n) {
  Add(g, NODE_MOVE, {{0, 0}});
  // The x values all differ and y varies with the index, so a stem made from a node shows which
  // node it came from.
  for (int32_t i = 1; i < n; ++i) Add(g, NODE_LINE, {{int16_t(i * 10), int16_t(i * i % 97)}});
}

std::vector<NODEPAIR> Links(const GLYPH& g, int32_t type) {
  // The glyph must already have its hints, since they are used without a test.
  std::vector<NODEPAIR> out;
  for (int32_t i = 0; i < g.hints->LinkCount(type); ++i) out.push_back(g.hints->Links(type)->Data()[i]);
  return out;
}


// Decodes the stored bytes and returns each command as its type followed by its parameters, so
// tests compare values and not the encoding.
std::vector<std::vector<int32_t>> Commands(const GLYPH& g) {
  TTH_BASIC_INTERPRETER list;
  list.LoadCommands(g.hintCommands, g.hintCommandsLength, 0);
  std::vector<std::vector<int32_t>> out;
  for (int32_t k = 0; k < list.Count(); ++k) {
    std::vector<int32_t> c = {list.Command(k)->type};
    for (int32_t i = 0; i < list.Command(k)->paramCount; ++i) c.push_back(list.Command(k)->params[i]);
    out.push_back(c);
  }
  return out;
}

std::vector<int32_t> Markers(const GLYPH& g) {
  std::vector<int32_t> out;
  for (int32_t k = 0; k < g.hints->replacement.Count(); ++k) {
    const HINTREPLACE& r = g.hints->replacement.Data()[k];
    // Records other than markers are told apart by adding 10000 times their kind: a horizontal
    // stem record with value 3 reads 10003.
    out.push_back(r.replaceKind == kReplaceMarker ? r.replaceValue : 10000 * r.replaceKind + r.replaceValue);
  }
  return out;
}

TEST(NodeRenumbering, InsertionMovesLinksAndCommands) {
  GLYPH g(1);
  Nodes(g, 10);
  // Two nodes inserted at 5 push the second end to 7, while node 4 lies before the insertion and
  // stays.
  g.EnsureHints()->AddLink(kHorizontal, {4, 5});
  // A negative second end marks a ghost link, not a node, so only the 6 moves.
  g.hints->AddLink(kVertical, {6, -1});
  // The sign of a marker is kept while the node number behind it moves: -6 becomes -8.
  g.hints->AddReplacement(kReplaceMarker, -6);
  g.hints->AddReplacement(kReplaceMarker, 4);
  enginetest::SetHintCommands(g, {{TTH_SINGLELINKV, 4, 5, 2, 0}, {TTH_ALIGNH, 10, 1}});  // 10: the first phantom point
  g.ttSource = std::make_unique<TTSOURCE>();
  // This only announces the insertion. No node is added here, and the glyph still has its 10 nodes
  // while the indices are moved.
  g.OnNodesInserted(5, 2);
  EXPECT_EQ(Links(g, kHorizontal), (std::vector<NODEPAIR>{{4, 7}}));
  EXPECT_EQ(Links(g, kVertical), (std::vector<NODEPAIR>{{8, -1}}));
  EXPECT_EQ(Markers(g), (std::vector<int32_t>{-8, 4}));
  EXPECT_EQ(Commands(g), (std::vector<std::vector<int32_t>>{{TTH_SINGLELINKV, 4, 7, 2, 0}, {TTH_ALIGNH, 12, 1}}));
  EXPECT_FALSE(g.ttSource);
}

TEST(NodeRenumbering, CommandsFollowEvenWithoutHints) {
  GLYPH g(1);
  Nodes(g, 6);
  // No hints are created in this glyph, so moving the commands must not depend on them.
  enginetest::SetHintCommands(g, {{TTH_ALIGNV, 3, 0}});
  g.OnNodesInserted(1, 1);
  EXPECT_EQ(Commands(g), (std::vector<std::vector<int32_t>>{{TTH_ALIGNV, 4, 0}}));
}

TEST(NodeRenumbering, RemovalTurnsLinksIntoStemsAndMovesMarkers) {
  GLYPH g(1);
  Nodes(g, 12);
  GLYPHHINTS* h = g.EnsureHints();
  h->AddLink(kHorizontal, {5, 9});
  h->AddLink(kHorizontal, {8, 9});
  // 7 and -7 move down by two with their signs, and 6 goes with its node. The record below names a
  // stem, not a node, and keeps its 3.
  for (int32_t v : {7, -7, 6}) h->AddReplacement(kReplaceMarker, v);
  h->AddReplacement(kReplaceHStem, 3);
  // With 12 nodes, index 12 is the first phantom point. It has to become 10, the first index after
  // the nodes that remain, while the -1 stays.
  enginetest::SetHintCommands(g, {{TTH_ALIGNV, 9, 0}, {TTH_DOUBLELINKH, 2, 12, -1}});
  g.currentNode = 10;
  g.selectedItem = 6;
  g.selectedKind = 1;

  // Removes nodes 5 and 6. The link {5, 9} loses an end and becomes a stem, and {8, 9} becomes {6,
  // 7}.
  g.OnNodesRemoved(nullptr, 5, 2);
  EXPECT_EQ(Links(g, kHorizontal), (std::vector<NODEPAIR>{{6, 7}}));
  EXPECT_EQ(h->Stems(kHorizontal).Count(), 1);
  // The position is read from node 5, so the removal has to be announced while that node still
  // exists. Deleting the nodes first would lose it.
  EXPECT_EQ(h->Stem(kHorizontal, 0)->position, NODE::Point(g.GetNode(5), 1, 0, 0).y);
  EXPECT_EQ(Markers(g), (std::vector<int32_t>{5, -5, 10003}));
  EXPECT_EQ(Commands(g), (std::vector<std::vector<int32_t>>{{TTH_ALIGNV, 7, 0}, {TTH_DOUBLELINKH, 2, 10, -1}}));
  EXPECT_EQ(g.currentNode, 8);
  EXPECT_EQ(g.selectedItem, -1);
  EXPECT_EQ(g.selectedKind, 0);

  // A removed point named by a command drops the whole list; a current node that goes is
  // no current node.
  g.currentNode = 2;
  g.currentPart = 1;
  // The double link still names node 2, which goes now, so no command survives, not even the one
  // for another point.
  g.OnNodesRemoved(nullptr, 2, 1);
  EXPECT_EQ(g.currentNode, -1);
  EXPECT_EQ(g.currentPart, 0);
  EXPECT_EQ(g.hintCommands, nullptr);
  EXPECT_EQ(g.hintCommandsLength, 0);
}

TEST(NodeRenumbering, SwappedLayerKeepsHintsAndCommands) {
  GLYPH g(1);
  Nodes(g, 10);
  g.EnsureHints()->AddLink(kHorizontal, {4, 8});
  enginetest::SetHintCommands(g, {{TTH_ALIGNV, 8, 0}});
  g.layerSwapped = 1;
  g.currentNode = 9;
  g.OnNodesInserted(2, 3);
  EXPECT_EQ(Links(g, kHorizontal), (std::vector<NODEPAIR>{{4, 8}}));
  g.OnNodesRemoved(nullptr, 4, 1);
  // While the layer is swapped in, links and commands stay as they are, even though node 4 is an
  // end of the link.
  EXPECT_EQ(Links(g, kHorizontal), (std::vector<NODEPAIR>{{4, 8}}));
  EXPECT_EQ(Commands(g), (std::vector<std::vector<int32_t>>{{TTH_ALIGNV, 8, 0}}));
  // The current node still follows the removal, from 9 to 8. The insertion before it did not move
  // it; otherwise it would be 9 + 3 - 1 = 11.
  EXPECT_EQ(g.currentNode, 8);
  g.layerSwapped = 0;
}

TEST(NodeRenumbering, RemapDropsAndMovesEveryIndex) {
  GLYPH g(1);
  Nodes(g, 10);
  GLYPHHINTS* h = g.EnsureHints();
  h->AddLink(kVertical, {3, 8});
  h->AddLink(kVertical, {2, -2});
  h->AddReplacement(kReplaceMarker, -3);
  h->AddReplacement(kReplaceMarker, -4);
  enginetest::SetHintCommands(g, {{TTH_INTERPOLATEH, 1, 2, 11, 0}});
  g.currentNode = 4;
  g.currentPart = 2;
  // Reversed, node 3 gone, phantoms kept.
  const int32_t table[12] = {8, 7, 6, -1, 5, 4, 3, 2, 1, 0, 9, 10};
  g.RemapNodeIndices(table, 12);
  // {3, 8} loses node 3 and turns into a stem. In {2, -2} only the 2 is looked up, giving 6.
  EXPECT_EQ(Links(g, kVertical), (std::vector<NODEPAIR>{{6, -2}}));
  EXPECT_EQ(h->Stems(kVertical).Count(), 1);
  EXPECT_EQ(Markers(g), (std::vector<int32_t>{-5}));
  // 1, 2 and 11 are points and become 7, 6 and 10. The final 0 is not a point, or it would have
  // turned into 8.
  EXPECT_EQ(Commands(g), (std::vector<std::vector<int32_t>>{{TTH_INTERPOLATEH, 7, 6, 10, 0}}));
  EXPECT_EQ(g.currentNode, 5);
  EXPECT_EQ(g.currentPart, 0);
  // A command naming the dropped node takes the list with it.
  enginetest::SetHintCommands(g, {{TTH_ALIGNH, 3, 0}});
  g.RemapNodeIndices(table, 12);
  EXPECT_EQ(g.hintCommands, nullptr);
}

// Random insertions, removals and reorderings against a model of labelled nodes.
TEST(NodeRenumbering, RandomEditsMatchALabelModel) {
  // The seed is fixed so that a failure can be repeated; the round and step in the messages say
  // where it happened.
  std::mt19937 rng(135);
  for (int32_t round = 0; round < 150; ++round) {
    GLYPH g(1);
    int32_t n = 8 + int32_t(rng() % 12);
    Nodes(g, n);
    std::vector<int32_t> label(n);  // label of each node, in order
    std::iota(label.begin(), label.end(), 0);
    // Labels are not reused, so a node inserted later cannot be mistaken for one that was removed.
    int32_t nextLabel = n;
    const int32_t phantom0 = -100, phantom1 = -101;  // labels of the two phantom points
    // The two indices just past the last node are the phantom points. Both helpers read the
    // current size of label, so they are right only when label matches the outline being checked.
    auto labelAt = [&](int32_t i) { return i == int32_t(label.size()) ? phantom0 : i == int32_t(label.size()) + 1 ? phantom1 : label[i]; };
    auto indexOf = [&](int32_t l) {
      if (l == phantom0) return int32_t(label.size());
      if (l == phantom1) return int32_t(label.size()) + 1;
      auto it = std::find(label.begin(), label.end(), l);
      return it == label.end() ? -1 : int32_t(it - label.begin());
    };

    // Model: links as label pairs (ghosts keep their negative second), markers as signed
    // labels of nodes other than node 0, commands as label lists.
    std::vector<std::pair<int32_t, int32_t>> links;
    std::vector<std::pair<int32_t, int32_t>> markers;  // (sign, label)
    std::vector<std::vector<int32_t>> commands;       // type, then labels of the points, then the rest
    bool commandsDropped = false;
    GLYPHHINTS* h = g.EnsureHints();
    for (int32_t k = 0; k < 4; ++k) {
      // Drawn from 1 up because a marker carries its sign on the index and 0 has none. About a
      // third of the links are ghosts.
      int32_t a = 1 + int32_t(rng() % (n - 1)), b = rng() % 3 == 0 ? -1 : 1 + int32_t(rng() % (n - 1));
      h->AddLink(kHorizontal, {a, b});
      // A ghost's -1 is stored as it is. Node labels start at 0, so the two cannot be confused.
      links.push_back({label[a], b < 0 ? b : label[b]});
      int32_t m = 1 + int32_t(rng() % (n - 1)), sign = rng() % 2 ? 1 : -1;
      h->AddReplacement(kReplaceMarker, sign * m);
      markers.push_back({sign, label[m]});
    }
    std::vector<std::vector<int32_t>> raw;
    for (int32_t k = 0; k < 3; ++k) {
      // The range goes two past the nodes, so commands name phantom points as well.
      int32_t p = int32_t(rng() % (n + 2)), q = int32_t(rng() % (n + 2));
      // The 5 and the 1 are not points, and the model expects them to stay unchanged through every
      // edit.
      raw.push_back({TTH_SINGLELINKH, p, q, 5, 1});
      commands.push_back({TTH_SINGLELINKH, labelAt(p), labelAt(q), 5, 1});
    }
    enginetest::SetHintCommands(g, raw);

    for (int32_t step = 0; step < 12; ++step) {
      const int32_t count = g.NodeCount();
      const int32_t op = int32_t(rng() % 3);
      // With fewer than four nodes an insertion is forced, so the other two operations have enough
      // to work on.
      if (op == 0 || count < 4) {
        // The place runs from 1 to count. Node 0 therefore stays first, and an insertion at the
        // very end is tried as well.
        int32_t at = 1 + int32_t(rng() % count), k = 1 + int32_t(rng() % 3);
        // Announced before the nodes are added: the count has to be the old one for the phantom
        // points to be told from nodes.
        g.OnNodesInserted(at, k);
        for (int32_t j = 0; j < k; ++j) {
          // Each node goes in at the same index and pushes the earlier ones back. The label is
          // inserted the same way, so both orders agree.
          g.InsertNode(enginetest::NodeBytes(1, NODE_LINE, {{int16_t(nextLabel * 3), int16_t(nextLabel)}}).data(), at);
          label.insert(label.begin() + at, nextLabel++);
        }
      } else if (op == 1) {
        // The range starts after node 0 and is cut at the last node, so the removal cannot run
        // past the end.
        int32_t at = 1 + int32_t(rng() % (count - 1)), k = 1 + int32_t(rng() % std::min(3, count - at));
        std::vector<int32_t> gone(label.begin() + at, label.begin() + at + k);
        // Comes before DeleteNodes, because links that lose an end take their stem position from
        // nodes that must still be there.
        g.OnNodesRemoved(nullptr, at, k);
        g.DeleteNodes(at, k);
        label.erase(label.begin() + at, label.begin() + at + k);
        auto removed = [&](int32_t l) { return std::find(gone.begin(), gone.end(), l) != gone.end(); };
        // A link is gone when either end is. The stem it turns into is not part of the model.
        std::erase_if(links, [&](auto& l) { return removed(l.first) || removed(l.second); });
        std::erase_if(markers, [&](auto& m) { return removed(m.second); });
        for (auto& c : commands)
          if (removed(c[1]) || removed(c[2])) commandsDropped = true;
      } else {
        // Keep node 0, shuffle and thin out the rest.
        std::vector<int32_t> order(count - 1);
        std::iota(order.begin(), order.end(), 1);
        std::shuffle(order.begin(), order.end(), rng);
        // Drops one node at most, and in about half of the cases none, so pure reorderings are
        // tested too.
        order.resize(order.size() - rng() % 2);
        // Entries left at -1 are dropped nodes. The two extra places are for the phantom points.
        std::vector<int32_t> table(count + 2, -1);
        table[0] = 0;
        std::vector<int32_t> newLabel = {label[0]};
        for (size_t k = 0; k < order.size(); ++k) {
          // The new index is one more than k, because node 0 keeps the first place.
          table[order[k]] = int32_t(k) + 1;
          newLabel.push_back(label[order[k]]);
        }
        // The phantom points follow the new number of nodes, not the old one.
        table[count] = int32_t(newLabel.size());
        table[count + 1] = int32_t(newLabel.size()) + 1;
        std::vector<int32_t> gone;
        for (int32_t i = 1; i < count; ++i)
          if (table[i] < 0) gone.push_back(label[i]);
        // The indices are remapped first, and then the outline is exchanged for one with the new
        // number of nodes. The positions there do not matter, as no stems are compared.
        g.RemapNodeIndices(table.data(), count + 2);
        GLYPH rebuilt(1);
        Nodes(rebuilt, int32_t(newLabel.size()));
        // h was fetched at the start of the round and is used below, so taking over the outline
        // must leave the hints object of g in place.
        g.Adopt(&rebuilt);
        label = newLabel;
        auto removed = [&](int32_t l) { return std::find(gone.begin(), gone.end(), l) != gone.end(); };
        std::erase_if(links, [&](auto& l) { return removed(l.first) || removed(l.second); });
        std::erase_if(markers, [&](auto& m) { return removed(m.second); });
        for (auto& c : commands)
          if (removed(c[1]) || removed(c[2])) commandsDropped = true;
      }

      // Compare.
      std::vector<std::pair<int32_t, int32_t>> haveLinks;
      for (int32_t i = 0; i < h->LinkCount(kHorizontal); ++i) {
        NODEPAIR p = h->Links(kHorizontal)->Data()[i];
        // Indices are turned into labels with the updated list, so a link that points at the wrong
        // node shows a different label.
        haveLinks.push_back({labelAt(p.first), p.second < 0 ? p.second : labelAt(p.second)});
      }
      ASSERT_EQ(haveLinks, links) << "round " << round << " step " << step;
      std::vector<std::pair<int32_t, int32_t>> haveMarkers;
      for (int32_t k = 0; k < h->replacement.Count(); ++k) {
        int32_t v = h->replacement.Data()[k].replaceValue;
        haveMarkers.push_back({v < 0 ? -1 : 1, labelAt(std::abs(v))});
      }
      // Adjusted in a copy, so the model keeps the original signs for the steps to come.
      std::vector<std::pair<int32_t, int32_t>> expectMarkers = markers;
      for (auto& m : expectMarkers)
        if (indexOf(m.second) == 0) m.first = 1;  // node 0 has no sign
      ASSERT_EQ(haveMarkers, expectMarkers) << "round " << round << " step " << step;
      // Once a named point was removed the list stays gone for the rest of the round, since no
      // step writes commands again.
      if (commandsDropped) {
        ASSERT_EQ(g.hintCommands, nullptr) << "round " << round << " step " << step;
      } else {
        std::vector<std::vector<int32_t>> have = Commands(g);
        for (auto& c : have) {
          // Only these two parameters are points; the others are compared as stored.
          c[1] = labelAt(c[1]);
          c[2] = labelAt(c[2]);
        }
        ASSERT_EQ(have, commands) << "round " << round << " step " << step;
      }
    }
  }
}

}  // namespace
