// A popup menu described without a toolkit: the window layer turns it into a real menu.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SMenuItem {
  std::string popup;  // title of the submenu holding the item; empty at the top level
  std::string text;
  int32_t command = 0;
};

using CMenuItems = std::vector<SMenuItem>;

// Command ids of list menus count up from this.
inline constexpr int32_t kFirstListCommand = 52001;
