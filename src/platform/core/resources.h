// The program's resources as the resource compiler emits them: dialog templates, menus,
// toolbars, accelerator tables, pictures (bitmaps, icons and cursors as embedded PNG bytes)
// and strings. All tables are constant data; the program installs its set at start-up and tests
// install their own. Lookups search the most recently installed set first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/core/string_table.h"

namespace plat {

// The window class a template control is made of.
enum class CtlClass : uint8_t {
  button, edit, staticText, comboBox, listBox, scrollBar, trackbar, treeView, listView, header, toolbar,
  progress, upDown, custom
};

struct DlgItemTemplate {
  CtlClass cls;
  uint32_t id;
  std::string_view text;
  int16_t x, y, cx, cy;  // dialog units
  uint32_t style;        // WS_ and the class's own style bits
  uint32_t exStyle;
  uint32_t imageId;            // icon or bitmap of a picture static or button, 0 for none
  std::string_view className;  // custom controls
};

struct DialogTemplate {
  uint32_t id;
  std::string_view caption;
  int16_t x, y, cx, cy;  // dialog units
  uint32_t style;
  uint32_t exStyle;
  std::string_view fontFace;  // as written; every dialog uses the one fixed dialog font
  int16_t fontPoints;
  std::span<const DlgItemTemplate> items;
};

// Menus are flattened: each item carries its depth below the menu bar (0 = top level), popups
// open a level that the following deeper items fill.
inline constexpr uint8_t MFT_POPUP = 0x1, MFT_SEPARATOR = 0x2, MFS_GRAYED = 0x4, MFS_CHECKED = 0x8;
struct MenuItemTemplate {
  uint8_t depth;
  uint8_t flags;
  uint32_t id;
  std::string_view text;  // "&Open...\tCtrl+O": the part after a tab is the shortcut shown
};
struct MenuTemplate {
  uint32_t id;
  std::span<const MenuItemTemplate> items;
};

// A toolbar: buttons of one size cut from the bitmap with the same id, command 0 a separator.
struct ToolbarTemplate {
  uint32_t id;
  int16_t buttonWidth;
  int16_t buttonHeight;
  std::span<const uint32_t> commands;
};

inline constexpr uint8_t FVIRTKEY = 0x01, FSHIFT = 0x04, FCONTROL = 0x08, FALT = 0x10;
struct AccelEntry {
  uint8_t flags;  // FVIRTKEY: `key` is a virtual key; else a character
  uint32_t key;
  uint32_t command;
};
struct AccelTemplate {
  uint32_t id;
  std::span<const AccelEntry> entries;
};

enum class ImageKind : uint8_t { bitmap, icon, cursor };
struct ImageResource {
  uint32_t id;
  ImageKind kind;
  int16_t width, height;
  int16_t depth;             // the depth the picture is declared with
  int16_t hotX, hotY;        // cursors
  std::span<const uint8_t> png;
};

struct ResourceSet {
  std::span<const DialogTemplate> dialogs;
  std::span<const MenuTemplate> menus;
  std::span<const ToolbarTemplate> toolbars;
  std::span<const AccelTemplate> accelerators;
  std::span<const ImageResource> images;
  std::span<const StringResource> strings;
};

// Installs a set over the ones installed before (its strings too); null removes every set.
void InstallResources(const ResourceSet* set);
void RemoveResources(const ResourceSet* set);

const DialogTemplate* FindDialogTemplate(uint32_t id);
const MenuTemplate* FindMenuTemplate(uint32_t id);
const ToolbarTemplate* FindToolbarTemplate(uint32_t id);
const AccelTemplate* FindAccelTemplate(uint32_t id);
const ImageResource* FindImageResource(uint32_t id, ImageKind kind);

}  // namespace plat
