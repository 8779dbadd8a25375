// Toolbars the user arranges: buttons added from categories of commands and taken off again,
// and toolbars of the user's own. Every change is kept in the profile at once, so that the
// next start shows the bars as the user left them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/dialog.h"
#include "platform/ui/frame.h"

namespace plat {

// What a button shows and sends: its command and its picture in a strip.
struct ToolButtonSource {
  uint32_t command = 0;  // 0: a separator
  uint32_t strip = 0;
  int32_t image = -1;
  bool operator==(const ToolButtonSource&) const = default;
};

struct CustomizeCategory {
  std::string name;
  std::vector<ToolButtonSource> commands;
};

// The buttons of a toolbar resource (separators left out), pictures from its strip.
std::vector<ToolButtonSource> ToolbarResourceCommands(uint32_t toolbarResource);

// Stored as "command:strip:image" words, "0" for a separator. Words that do not read are left
// out; at most kMaxStoredButtons are read.
std::string FormatToolbarButtons(const std::vector<ToolButtonSource>& buttons);
std::vector<ToolButtonSource> ParseToolbarButtons(std::string_view text);

class ToolbarCustomizer {
public:
  static constexpr size_t kMaxStoredButtons = 200;

  // User toolbars take the ids first .. first + count - 1.
  ToolbarCustomizer(FrameWnd* frame, std::string section, uint32_t firstUserId, int32_t userCount);
  ~ToolbarCustomizer();
  ToolbarCustomizer(const ToolbarCustomizer&) = delete;
  ToolbarCustomizer& operator=(const ToolbarCustomizer&) = delete;

  void AddCategory(CustomizeCategory category) { categories_.push_back(std::move(category)); }
  const std::vector<CustomizeCategory>& Categories() const { return categories_; }
  // A bar of the frame the user may change; its stored buttons, if any, replace its own.
  void AddToolBar(ToolBar* bar);
  // Makes the user toolbars the profile names, with their buttons.
  void LoadUserToolBars();

  // Every bar the user may change, the user's own last.
  std::vector<ToolBar*> ToolBars() const;
  std::vector<ToolButtonSource> Buttons(ToolBar& bar) const;
  bool InsertButton(ToolBar& bar, int32_t index, const ToolButtonSource& source);
  bool RemoveButton(ToolBar& bar, int32_t index);
  // A toolbar of the user's, docked at the top; null when all ids are taken.
  ToolBar* NewUserToolBar(std::string_view name);
  bool DeleteUserToolBar(ToolBar* bar);
  // The user toolbar with that index (0 ..), or null.
  ToolBar* UserToolBar(int32_t index) const;
  int32_t UserToolBarCount() const { return static_cast<int32_t>(user_.size()); }
  bool IsUserToolBar(const ToolBar* bar) const;

  // Quick customisation: with Alt held, a bar's button is dragged while the dialog is closed.
  void EnableQuickCustomize(bool on) { quick_ = on; }

  // Dragging with the mouse: a command from the dialog, or a bar's button (`from`, `fromIndex`).
  // Let go over a toolbar, it goes in before the button there (a bar's button moves); let go
  // elsewhere, a bar's button is taken off and a command from the dialog is dropped.
  void BeginDrag(const ToolButtonSource& source, ToolBar* from, int32_t fromIndex);
  bool IsDragging() const { return dragging_; }
  void Drop(Point screen);
  void CancelDrag();
  // The bar under a screen point and the place a button dropped there would take.
  ToolBar* DropTarget(Point screen, int32_t& index) const;

private:
  struct UserBar {
    uint32_t id;
    std::unique_ptr<ToolBar> bar;
  };
  void Store(ToolBar& bar) const;
  void StoreUserList() const;
  ToolBar* MakeUserToolBar(uint32_t id, std::string_view name);
  void Apply(ToolBar& bar, const std::vector<ToolButtonSource>& buttons) const;
  void Watch(ToolBar& bar);
  bool OnBarPress(ToolBar& bar, const Msg& press);
  // A button that names a user picture the user's strip does not hold shows its command's
  // picture from the categories instead.
  ToolButtonSource Shown(const ToolButtonSource& s, int32_t pictureWidth) const;

  FrameWnd* frame_;
  std::string section_;
  uint32_t firstUserId_;
  int32_t userCount_;
  std::vector<CustomizeCategory> categories_;
  std::vector<uint64_t> bars_;  // by serial: a bar that went is skipped
  std::vector<UserBar> user_;
  bool quick_ = false;
  bool dragging_ = false;
  ToolButtonSource dragged_;
  uint64_t dragFrom_ = 0;  // the bar's serial; 0 from the dialog
  int32_t dragIndex_ = -1;
  std::unique_ptr<Wnd> tracker_;  // holds the capture while a drag runs
};

// The modeless Customize dialog over a customizer: categories and their commands, the
// toolbars and their buttons; Add puts the chosen command before the chosen button, Remove
// takes the chosen button off, New makes a user toolbar and Delete removes one.
class CustomizeDialog : public Dialog {
public:
  static constexpr uint32_t kCategories = 1001, kCommands = 1002, kToolBars = 1003, kButtons = 1004, kAdd = 1005,
                            kRemove = 1006, kNew = 1007, kDelete = 1008, kName = 1009;

  explicit CustomizeDialog(ToolbarCustomizer& customizer, Wnd* parent);
  static const MessageMap* ThisMap();
  const MessageMap* GetMessageMap() const override { return ThisMap(); }
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  void PostNcDestroy() override;

  // The dialog open over the frame, or null.
  static CustomizeDialog* Current();
  // Shows the toolbars' buttons again after they changed outside the dialog.
  void Refresh() { FillToolBars(); }
  // A press on a command starts dragging it.
  bool PreTranslateMessage(Msg& msg) override;

private:
  void FillCommands();
  void FillToolBars();
  void FillButtons();
  ToolBar* ChosenBar();
  void OnCategory();
  void OnToolBar();
  void OnAdd();
  void OnRemove();
  void OnNew();
  void OnDelete();

  ToolbarCustomizer& customizer_;
  bool deleteSelf_ = false;
};

}  // namespace plat
