/*
 * Keeps a list of installed resource sets by pointer and answers lookups by id from it, newest set
 * first. Installing or removing a set changes the list and then rebuilds the string table from the
 * sets that remain. The sets are not copied, so each must stay alive while it is listed, and found
 * pointers lead straight into its tables.
 */
#include "platform/core/resources.h"

#include <algorithm>
#include <vector>

namespace plat {

namespace {

struct Installed {
  std::vector<const ResourceSet*> sets;  // oldest first
  std::vector<StringResource> strings;
};

Installed& State() {
  static Installed s;
  return s;
}

void RebuildStrings() {
  Installed& s = State();
  s.strings.clear();
  // Appended oldest first: SetStringTable lets later entries win, so the newest set's text
  // prevails, as in Find.
  for (const ResourceSet* set : s.sets) s.strings.insert(s.strings.end(), set->strings.begin(), set->strings.end());
  SetStringTable(s.strings);
}

template <class T, class Pick>
const T* Find(uint32_t id, Pick pick) {
  const auto& sets = State().sets;
  for (auto it = sets.rbegin(); it != sets.rend(); ++it) {
    for (const T& t : pick(**it))
      if (t.id == id) return &t;
  }
  return nullptr;
}

}  // namespace

void InstallResources(const ResourceSet* set) {
  Installed& s = State();
  if (!set) {
    s.sets.clear();
  } else {
    // A set installed again moves to the end: A, B, then A gives B, A.
    std::erase(s.sets, set);
    s.sets.push_back(set);
  }
  RebuildStrings();
}

void RemoveResources(const ResourceSet* set) {
  std::erase(State().sets, set);
  RebuildStrings();
}

const DialogTemplate* FindDialogTemplate(uint32_t id) {
  return Find<DialogTemplate>(id, [](const ResourceSet& r) { return r.dialogs; });
}
const MenuTemplate* FindMenuTemplate(uint32_t id) {
  return Find<MenuTemplate>(id, [](const ResourceSet& r) { return r.menus; });
}
const ToolbarTemplate* FindToolbarTemplate(uint32_t id) {
  return Find<ToolbarTemplate>(id, [](const ResourceSet& r) { return r.toolbars; });
}
const AccelTemplate* FindAccelTemplate(uint32_t id) {
  return Find<AccelTemplate>(id, [](const ResourceSet& r) { return r.accelerators; });
}

const ImageResource* FindImageResource(uint32_t id, ImageKind kind) {
  const auto& sets = State().sets;
  for (auto it = sets.rbegin(); it != sets.rend(); ++it) {
    for (const ImageResource& r : (*it)->images)
      if (r.id == id && r.kind == kind) return &r;
  }
  return nullptr;
}

}  // namespace plat
