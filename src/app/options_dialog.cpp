/*
 * Edits a working set of the program's settings through a tree of option pages. Values travel in
 * two steps: Exchange moves them between the settings and a page's members, DoDataExchange between
 * those members and the controls. A page's window is made when the page is first shown, and its
 * values are stored when it is left, committed or exported. OK and Apply copy the working set to
 * the program, and Cancel after an Apply puts back the copy taken when the dialog opened. The
 * current page and the expanded branches are static, so they outlast the dialog.
 */
#include "app/options_dialog.h"

#include <algorithm>
#include <iterator>
#include <optional>

#include "app/pixwright.h"
#include "platform/core/options_file.h"
#include "platform/core/string_table.h"
#include "platform/core/user_prompt.h"
#include "platform/ui/common_dialogs.h"
#include "resources/kv_res.h"
#include "resources/options_res.h"
#include "ui/folder_ranges.h"

using namespace plat;

namespace {

// The pages in tree order; the Transparency page is known to the factory but not listed.
constexpr uint32_t kPageTable[] = {IDS_PAGE_GENERAL, IDS_PAGE_OTHER, IDS_PAGE_IMAGE_WINDOW, IDS_PAGE_IMAGE_IMPORT,
                                   IDS_PAGE_OUTLINE_EDITOR};

// Pairs of description and pattern separated by bars; the double bar ends the list.
constexpr char kFilter[] = "Reg files (*.reg)|*.reg|All files (*.*)|*.*||";
constexpr char kFolderKey[] = "Preferences";

// One value between the settings and a page's member, the way `store` says.
void Move(bool store, int32_t& field, int32_t& member) {
  // One call serves both directions, so each setting is named once in a page's Exchange and
  // loading and storing cannot drift apart.
  if (store) field = member;
  else member = field;
}

// The order of the texts matters: pages exchange the selected index, so moving an entry changes
// the meaning of settings already stored. A control that is absent or no combo box is passed over.
void FillComboBox(Wnd& page, uint32_t id, std::initializer_list<const char*> texts) {
  if (auto* box = dynamic_cast<ComboBox*>(page.GetDlgItem(id))) {
    box->ResetContent();
    for (const char* t : texts) box->AddString(t);
  }
}

class CGeneralInterfaceOptionsPage : public COptionsPage {
public:
  CGeneralInterfaceOptionsPage() : COptionsPage(IDD_PAGE_GENERAL) {}
  void Exchange(bool store) override {
    Move(store, settings->General.CreateAtStartup, createAtStartup);
    Move(store, settings->General.EnableToolTips, enableToolTips);
  }
  void DoDataExchange(DataExchange* dx) override {
    DDX_Check(dx, IDC_CREATE_AT_STARTUP, createAtStartup);
    DDX_Check(dx, IDC_SHOW_TOOLTIPS, enableToolTips);
  }
  // These initial values last until the dialog calls LoadFromSettings, which it does before the
  // page has a window.
  int32_t createAtStartup = 0;
  int32_t enableToolTips = 1;
};

class CGeneralOptionsPage : public COptionsPage {
public:
  CGeneralOptionsPage() : COptionsPage(IDD_PAGE_OTHER) {}
  void FillLists() override {
    FillComboBox(*this, IDC_CONVERTERS_MODE,
                 {"Use internal PNG/TIFF converters", "Always use QuickTime converters", "Never use QuickTime converters"});
  }
  void PrepareControls() override {
    if (Wnd* tec = GetDlgItem(IDC_TEC_ENCODINGS)) tec->ShowWindow(SW_HIDE);
  }
  void Exchange(bool store) override {
    Move(store, settings->General.UndoLevels, undoLevels);
    Move(store, settings->General.VerticalScaleBar, verticalScaleBar);
    Move(store, settings->General.ImgConvertersMode, convertersMode);
  }
  void DoDataExchange(DataExchange* dx) override {
    DDX_Text(dx, IDC_UNDO_LEVELS, undoLevels);
    DDX_Check(dx, IDC_VERTICAL_SCALE_BAR, verticalScaleBar);
    DDX_CBIndex(dx, IDC_CONVERTERS_MODE, convertersMode);
  }
  void ControlChanged(uint32_t id, uint32_t code) override {
    // Undo levels stay within 1..999 while the user types.
    if (id == IDC_UNDO_LEVELS && code == EN_CHANGE && !loading_) {
      int32_t value = 0;
      // Text that does not scan as a number leaves both the member and the field alone, so the
      // user can go on typing.
      if (SimpleScanf(GetDlgItemText(id).c_str(), "%d", &value)) {
        const int32_t kept = std::clamp(value, 1, 999);
        undoLevels = kept;
        if (kept != value) {
          // Rewriting the field raises EN_CHANGE again, and the raised counter keeps that nested
          // notification out of this branch. Typing 1500 thus stores 999 and rewrites the field
          // once; 0 becomes 1.
          ++loading_;
          SetDlgItemText(id, std::to_string(kept));
          --loading_;
        }
      }
    }
    COptionsPage::ControlChanged(id, code);
  }
  int32_t undoLevels = 101;
  int32_t verticalScaleBar = 0;
  int32_t convertersMode = 0;
};

// Besides the values it shows, this page moves grid, outline, cell and mask switches that have no
// control here, so storing the page writes back what was loaded.
class CEditorOptionsPage : public COptionsPage {
public:
  CEditorOptionsPage() : COptionsPage(IDD_PAGE_IMAGE_WINDOW) {}
  void FillLists() override {
    FillComboBox(*this, IDC_GRID_ZOOM, {"1 : 1", "2 : 1", "3 : 1", "4 : 1", "5 : 1", "6 : 1", "7 : 1", "8 : 1"});
    FillComboBox(*this, IDC_OUTLINE_STYLE, {"Thin", "Thick"});
  }
  void PrepareControls() override {
    for (Colour& c : colours_) {
      c.button.ShowWindow(SW_SHOW);
      c.button.EnableOtherButton("Other...");
    }
  }
  void Exchange(bool store) override {
    for (Colour& k : colours_) Move(store, settings->Colors.*k.field, k.value);
    SEditorOptions& e = settings->Editor;
    // The lists show the zoom and the outline style by index, from 1.
    int32_t zoom = gridZoom + 1, style = outlineStyle + 1;
    // The shift by one works in both directions without a branch. Loading a GridZoom of 5 gives
    // gridZoom 4, the entry "5 : 1"; storing makes zoom 4 + 1 = 5 first, and the lines below then
    // set gridZoom to 4 again.
    Move(store, e.GridZoom, zoom);
    Move(store, e.OutlineStyle, style);
    gridZoom = zoom - 1;
    outlineStyle = style - 1;
    Move(store, e.ShowNodes, showNodes);
    Move(store, e.OnePixelWideLine, onePixelWideLine);
    Move(store, e.ShowGrid, showGrid);
    Move(store, e.ShowOutline, showOutline);
    Move(store, settings->ImageImport.ShowCells, showCells);
    Move(store, settings->ImageImport.ShowMask, showMask);
  }
  void DoDataExchange(DataExchange* dx) override {
    for (Colour& c : colours_) {
      // The button object has to be attached to its control before its colour is read or set, so
      // this comes first in both directions.
      DDX_Control(dx, c.id, c.button);
      if (dx->saveAndValidate) c.value = static_cast<int32_t>(c.button.GetColor());
      else c.button.SetColor(static_cast<ColorRef>(c.value));
    }
    DDX_CBIndex(dx, IDC_GRID_ZOOM, gridZoom);
    DDX_CBIndex(dx, IDC_OUTLINE_STYLE, outlineStyle);
    DDX_Check(dx, IDC_SHOW_NODES, showNodes);
    DDX_Check(dx, IDC_ONE_PIXEL_LINE, onePixelWideLine);
  }
  int32_t gridZoom = 4;
  int32_t outlineStyle = 0;
  int32_t showNodes = 0;
  int32_t onePixelWideLine = 1;
  // Carried through unchanged.
  int32_t showGrid = 1, showOutline = 1, showCells = 1, showMask = 1;

private:
  // Ties a colour button to its settings field through a member pointer, so one loop each handles
  // preparing, loading and storing. Another colour needs just a row in the table and a larger
  // array size.
  struct Colour {
    uint32_t id;
    int32_t SColorsOptions::*field;
    int32_t value = 0;
    CColorButton button;
  };
  Colour colours_[5] = {{IDC_GRID_COLOR, &SColorsOptions::Grids, 0, {}},
                        {IDC_CONTOUR_COLOR, &SColorsOptions::Contour, 0, {}},
                        {IDC_CELL_COLOR, &SColorsOptions::Cell, 0, {}},
                        {IDC_SEL_CELL_COLOR, &SColorsOptions::SelCell, 0, {}},
                        {IDC_CELL_MASK_COLOR, &SColorsOptions::CellMask, 0, {}}};
};

class CImageImportOptionsPage : public COptionsPage {
public:
  CImageImportOptionsPage() : COptionsPage(IDD_PAGE_IMAGE_IMPORT) {}
  void Exchange(bool store) override {
    SImageImportOptions& i = settings->ImageImport;
    Move(store, i.AutoAssign, autoAssign);
    Move(store, i.Replace, replace);
    Move(store, i.MetricsDontScaleBitmaps, dontScale);
    Move(store, i.MetricsGenerationMode, metricsMode);
    Move(store, i.MetricsLSB, lsb);
    Move(store, i.MetricsRSB, rsb);
  }
  void DoDataExchange(DataExchange* dx) override {
    // A radio group is exchanged as the index of the chosen button, so autoAssign and metricsMode
    // are positions in their groups and the button order in the template matters.
    DDX_Radio(dx, IDC_ORDER_COLUMNS, autoAssign);
    DDX_Check(dx, IDC_REPLACE_GLYPHS, replace);
    DDX_Check(dx, IDC_DONT_SCALE, dontScale);
    DDX_Radio(dx, IDC_METRICS_AUTO, metricsMode);
    DDX_Text(dx, IDC_METRICS_LSB, lsb);
    DDX_Text(dx, IDC_METRICS_RSB, rsb);
  }
  int32_t autoAssign = 1, replace = 0, dontScale = 0, metricsMode = 0, lsb = 0, rsb = 0;
};

class CKVServerOptionsPage : public COptionsPage {
public:
  CKVServerOptionsPage() : COptionsPage(IDD_PAGE_OUTLINE_EDITOR) {}
  void FillLists() override { FillComboBox(*this, IDC_OUTLINE_MODE, {"If no outlines", "Always", "Never"}); }
  void PrepareControls() override { SetDlgItemText(IDC_SERVER_PATH, ""); }
  void Exchange(bool store) override {
    Move(store, settings->ImageImport.OutlineMode, outlineMode);
    Move(store, settings->ImageImport.AskEachTime, askEachTime);
    Move(store, settings->KVServer.ActivateKV, activateKV);
    Move(store, settings->KVServer.SaveKGX, saveKGX);
    Move(store, settings->KVServer.ServerMode, serverMode);
  }
  void DoDataExchange(DataExchange* dx) override {
    DDX_CBIndex(dx, IDC_OUTLINE_MODE, outlineMode);
    DDX_Check(dx, IDC_ASK_EACH_TIME, askEachTime);
    DDX_Check(dx, IDC_ACTIVATE_KV, activateKV);
    DDX_Check(dx, IDC_SAVE_KGX, saveKGX);
    DDX_Radio(dx, IDC_SERVER_SEARCH, serverMode);
  }
  void ControlChanged(uint32_t id, uint32_t code) override {
    if (code == BN_CLICKED && (id == IDC_SERVER_SEARCH || id == IDC_SERVER_USE)) {
      // Uses the numbering DDX_Radio gives the group that starts at IDC_SERVER_SEARCH: 0 for
      // search, 1 for use.
      serverMode = id == IDC_SERVER_USE ? 1 : 0;
      ShowValues();
    }
    COptionsPage::ControlChanged(id, code);
  }
  int32_t outlineMode = 0, askEachTime = 1, activateKV = 1, saveKGX = 0, serverMode = 0;
};

}  // namespace

// Pages are keyed by the string id that also supplies their tree label. An unknown id gives null,
// which OnInitDialog skips, so a new page needs an entry both here and in kPageTable.
std::unique_ptr<COptionsPage> MakeOptionsPage(uint32_t stringId) {
  switch (stringId) {
    case IDS_PAGE_GENERAL: return std::make_unique<CGeneralInterfaceOptionsPage>();
    case IDS_PAGE_OTHER: return std::make_unique<CGeneralOptionsPage>();
    case IDS_PAGE_IMAGE_WINDOW: return std::make_unique<CEditorOptionsPage>();
    case IDS_PAGE_IMAGE_IMPORT: return std::make_unique<CImageImportOptionsPage>();
    case IDS_PAGE_OUTLINE_EDITOR: return std::make_unique<CKVServerOptionsPage>();
    default: return nullptr;  // the Transparency page is not shown, so not built
  }
}

// ---- the page base ----

bool COptionsPage::OnInitDialog() {
  // The lists are filled before the base initialisation, so that an index put into a combo box
  // finds its entry.
  FillLists();
  // While the counter is above zero, notifications from controls being filled do not count as user
  // changes. It is a counter and not a flag so that guarded sections can nest.
  ++loading_;
  const bool r = CPanelDlg::OnInitDialog();
  // Comes after the base initialisation because CEditorOptionsPage works here on colour buttons
  // that DDX_Control attaches.
  PrepareControls();
  --loading_;
  return r;
}

void COptionsPage::ShowValues() {
  ++loading_;
  UpdateData(false);
  --loading_;
}

bool COptionsPage::OnCommand(WPARAM wParam, LPARAM lParam) {
  const uint32_t id = LOWORD(wParam), code = HIWORD(wParam);
  // Control notifications carry the control in lParam, while menu and accelerator commands have 0
  // there. OK and Cancel are left out because they change no value.
  if (lParam != 0 && id != IDOK && id != IDCANCEL) ControlChanged(id, code);
  return CPanelDlg::OnCommand(wParam, lParam);
}

bool COptionsPage::PreTranslateMessage(Msg& msg) {
  // Ctrl+Tab is refused here so that it reaches the options dialog, which switches pages with it;
  // otherwise the page's own keyboard handling would get it first.
  if (msg.message == WM_KEYDOWN && msg.wParam == VK_TAB && GetKeyState(VK_CONTROL) < 0) return false;
  return CPanelDlg::PreTranslateMessage(msg);
}

void COptionsPage::ControlChanged(uint32_t, uint32_t) {
  // Apply is enabled for changes the user makes: filling is excluded by the counter, and controls
  // set up before the page is shown by the visibility test.
  if (!loading_ && owner && IsWindowVisible()) owner->PageChanged();
}

void COptionsPage::OnOK() {
  // The page is a child dialog, so ending it here would leave the options dialog open. The command
  // goes to the parent, whose OnOK commits the settings and closes.
  if (Wnd* parent = GetParent()) parent->SendMessage(WM_COMMAND, IDOK, 0);
}

void COptionsPage::OnCancel() {
  if (Wnd* parent = GetParent()) parent->SendMessage(WM_COMMAND, IDCANCEL, 0);
}

// ---- the dialog ----

int32_t& COptionsBaseDlg::CurrentPage() {
  // Lives as long as the program, so the dialog reopens on the page last shown. The index may not
  // fit the pages built next time, which OnInitDialog checks.
  static int32_t page = 0;
  return page;
}

std::array<int32_t, 64>& COptionsBaseDlg::ExpandedFlags() {
  // One flag per top-level tree item, by position; items beyond the 64th are not remembered.
  static std::array<int32_t, 64> flags{};
  return flags;
}

// The dialog and its pages keep a plain pointer to the working settings and do not own them, so
// they must outlive the dialog.
COptionsBaseDlg::COptionsBaseDlg(SAppSettings* working, Wnd* parent)
    : CPanelDlg(IDD_OPTIONS, parent), settings(working) {
  pages.reserve(16);
}

COptionsBaseDlg::~COptionsBaseDlg() {
  // Windows go before the objects behind them: first the pages, then the picture buttons, and the
  // dialog that contains them last.
  for (auto& page : pages)
    if (page->IsWindow()) page->DestroyWindow();
  pages.clear();
  for (CCheckButton& b : buttons_)
    if (b.IsWindow()) b.DestroyWindow();
  if (IsWindow()) DestroyWindow();
}

// Any index may be passed, and null also serves the callers as the test for whether a page exists.
COptionsPage* COptionsBaseDlg::Page(int32_t index) const {
  return index >= 0 && index < static_cast<int32_t>(pages.size()) ? pages[static_cast<size_t>(index)].get()
                                                                     : nullptr;
}

TreeCtrl* COptionsBaseDlg::Tree() const { return dynamic_cast<TreeCtrl*>(GetDlgItem(IDC_OPTIONS_TREE)); }

bool COptionsBaseDlg::OnInitDialog() {
  CPanelDlg::OnInitDialog();
  // Taken before any page can store into the working settings, since this copy is what Cancel
  // returns to after an Apply.
  backup = *settings;
  applied = 0;
  static constexpr struct {
    uint32_t id, picture;
  } kButtons[] = {{IDC_OPTIONS_PREVIOUS, IDB_OPTIONS_PREVIOUS},
                  {IDC_OPTIONS_NEXT, IDB_OPTIONS_NEXT},
                  {IDC_OPTIONS_RESET, IDB_OPTIONS_RESET},
                  {IDC_OPTIONS_LOAD, IDB_OPTIONS_LOAD},
                  {IDC_OPTIONS_SAVE, IDB_OPTIONS_SAVE}};
  for (size_t i = 0; i < std::size(kButtons); ++i) {
    buttons_[i].SubclassDlgItem(kButtons[i].id, this);
    buttons_[i].SetBitmap(kButtons[i].picture);
  }
  EnableToolTips(true);
  titleFont_ = MakeBold({IDC_OPTIONS_TITLE});

  TreeCtrl* tree = Tree();
  // Selecting an item below sends TVN_SELCHANGED; while this is set, OnNotify does not answer it
  // by switching pages.
  building_ = true;
  HTREEITEM lastTop = TVI_ROOT;
  for (uint32_t id : kPageTable) {
    std::unique_ptr<COptionsPage> page = MakeOptionsPage(id);
    if (!page || !tree) continue;
    page->settings = settings;
    page->owner = this;
    page->LoadFromSettings();
    const std::string label = LoadStringResource(id).value_or("0");
    // The first character of the string gives the tree level and is cut from the label. "0Alpha"
    // becomes a top-level item "Alpha", and a following "1Beta" becomes "Beta" beneath it. With no
    // top-level item yet, a "1" entry goes to the root as well.
    const bool child = !label.empty() && label[0] == '1' && lastTop != TVI_ROOT;
    const HTREEITEM item = tree->InsertItem(label.empty() ? label : label.substr(1), child ? lastTop : TVI_ROOT);
    if (!child) lastTop = item;
    // The index is taken before the page is added, so pages, items and the item data agree even
    // when an earlier table entry was skipped.
    const auto index = static_cast<int32_t>(pages.size());
    tree->SetItemData(item, static_cast<uintptr_t>(index));
    // A requested page overrides the remembered one; a negative id requests none.
    if (initialPageId >= 0 && static_cast<uint32_t>(initialPageId) == id) CurrentPage() = index;
    pages.push_back(std::move(page));
    items.push_back(item);
  }
  if (!Page(CurrentPage())) CurrentPage() = 0;
  ShowPage(CurrentPage());
  if (tree && Page(CurrentPage())) tree->SelectItem(items[static_cast<size_t>(CurrentPage())]);
  building_ = false;
  if (tree) {
    size_t top = 0;
    for (HTREEITEM item = tree->GetRootItem(); item && top < ExpandedFlags().size();
         item = tree->GetNextSiblingItem(item), ++top)
      if (ExpandedFlags()[top]) tree->Expand(item, TVE_EXPAND);
  }
  // Done last, because building and showing the first page may have enabled the button.
  if (Wnd* apply = GetDlgItem(IDC_OPTIONS_APPLY)) apply->EnableWindow(false);
  // False tells the dialog manager that the focus is already set: ShowPage gave it to the tree.
  return false;
}

void COptionsBaseDlg::ShowPage(int32_t index) {
  Rect place;
  if (Wnd* placeholder = GetDlgItem(IDC_OPTIONS_PLACE)) {
    // The placeholder's rectangle comes in screen coordinates, while a child window is placed in
    // its parent's client coordinates.
    place = placeholder->GetWindowRect();
    ScreenToClient(place);
  }
  if (COptionsPage* page = Page(index)) {
    if (!page->IsWindow()) {
      page->CreateModeless(this, WS_CHILD);
      page->MoveWindow(place);
    } else {
      // The page's members may be out of date, as another page can have changed the shared
      // settings since it was last shown.
      page->LoadFromSettings();
      page->ShowValues();
    }
    page->ShowWindow(SW_SHOW);
    title = page->GetDlgItemText(IDC_PAGE_TITLE);
  } else {
    title.clear();
  }
  SetDlgItemText(IDC_OPTIONS_TITLE, title);
  if (TreeCtrl* tree = Tree()) tree->SetFocus();
}

void COptionsBaseDlg::StoreCurrentPage() {
  COptionsPage* page = Page(CurrentPage());
  // A page that was never shown has no controls to read, and the working settings already hold its
  // values.
  if (!page || !page->IsWindow()) return;
  // A field that does not read was shown to the user; the rest is stored regardless.
  page->UpdateData(true);
  page->StoreToSettings();
}

void COptionsBaseDlg::LeavePage() {
  COptionsPage* page = Page(CurrentPage());
  if (!page || !page->IsWindow()) return;
  StoreCurrentPage();
  page->OnPageLeave();
  page->ShowWindow(SW_HIDE);
}

void COptionsBaseDlg::SelectPage(int32_t index) {
  // The test for the current page also ends a loop: selecting the tree item below sends a
  // notification that calls SelectPage again, and by then CurrentPage already equals the index.
  if (index == CurrentPage() || !Page(index)) return;
  LeavePage();
  CurrentPage() = index;
  ShowPage(index);
  TreeCtrl* tree = Tree();
  const HTREEITEM item = items[static_cast<size_t>(index)];
  if (tree && tree->GetSelectedItem() != item) tree->SelectItem(item);
}

void COptionsBaseDlg::PageChanged() {
  if (Wnd* apply = GetDlgItem(IDC_OPTIONS_APPLY)) apply->EnableWindow(true);
}

void COptionsBaseDlg::Commit() {
  StoreCurrentPage();
  // Pages that were never opened have no window and are not told of the commit.
  for (auto& page : pages)
    if (page->IsWindow()) page->OnCommit();
  // Without an application object the global settings take the values, unless the dialog is
  // editing those very settings.
  if (CPixwright* app = ThePixwright()) app->Settings() = *settings;
  else if (SAppSettings* global = AppSettings(); global && global != settings) *global = *settings;
}

void COptionsBaseDlg::ApplyToProgram() {
  if (CPixwright* app = ThePixwright()) app->ApplySettings();
}

// The branch states are remembered on OK alone. They are saved by position because item handles
// end with the tree, and they must be read before the dialog closes.
void COptionsBaseDlg::OnOK() {
  Commit();
  if (TreeCtrl* tree = Tree()) {
    size_t top = 0;
    for (HTREEITEM item = tree->GetRootItem(); item && top < ExpandedFlags().size();
         item = tree->GetNextSiblingItem(item), ++top)
      ExpandedFlags()[top] = expanded_.count(item) ? 1 : 0;
  }
  ApplyToProgram();
  EndDialog(IDOK);
}

void COptionsBaseDlg::Apply() {
  if (!Page(CurrentPage())) return;
  Commit();
  // Tells OnCancel that the program has already taken values from this dialog.
  applied = 1;
  ApplyToProgram();
  if (Wnd* apply = GetDlgItem(IDC_OPTIONS_APPLY)) apply->EnableWindow(false);
}

void COptionsBaseDlg::OnCancel() {
  // Without an Apply the program's settings were never touched, so closing is enough. After one or
  // more, the copy from the opening goes back and is applied again.
  if (applied) {
    if (CPixwright* app = ThePixwright()) app->Settings() = backup;
    ApplyToProgram();
  }
  EndDialog(IDCANCEL);
}

void COptionsBaseDlg::RefreshPages() {
  for (auto& page : pages) {
    // Pages without a window are reloaded too, so their members match the settings when they are
    // first shown.
    page->settings = settings;
    page->LoadFromSettings();
    if (page->IsWindow()) page->ShowValues();
  }
}

void COptionsBaseDlg::Reset() {
  // The question has Yes and No buttons, but the message dialog reports Yes as IDOK.
  if (ShowMessageDlgById(0, IDS_RESET_OPTIONS, IDS_PROGRAM_TITLE, MB_YESNO | MB_ICONEXCLAMATION) != IDOK) return;
  // Changes the working settings; the program gets the defaults with the next commit.
  settings->SetDefaults();
  RefreshPages();
}

namespace {

// The options file the user chooses (its folder remembered), or nothing.
std::optional<std::string> AskOptionsFile(bool open) {
  FileDialogRequest request;
  request.open = open;
  request.filter = kFilter;
  request.defaultExt = "reg";
  if (!open) request.fileName = "PixwrightOptions.reg";
  // Opening insists on an existing file, while saving asks before replacing one.
  request.flags = OFN_HIDEREADONLY | OFN_ENABLESIZING | (open ? OFN_FILEMUSTEXIST : OFN_OVERWRITEPROMPT);
  request.initialDir = GetProfileDirectory(kFolderKey).value_or(std::string());
  request.owner = App::Get() ? App::Get()->GetMainWnd() : nullptr;
  const FileDialogResult result = GetFileName(request);
  if (!result.ok || result.paths.empty()) return std::nullopt;
  // Remembered under the same key that supplied the starting folder, so loading and saving share
  // one folder.
  SaveProfileDirectory(result.paths[0].c_str(), kFolderKey);
  return result.paths[0];
}

}  // namespace

void COptionsBaseDlg::LoadFromFile() {
  const std::optional<std::string> path = AskOptionsFile(true);
  if (!path) return;
  auto* options = dynamic_cast<OptionsProfile*>(AppProfile());
  if (!options || !options->ImportOptions(*path)) {
    // Drops whatever a failed import may have left, so that later reads do not pick it up.
    if (options) options->ClearImportedOptions();
    ShowMessageDlgById(0, IDS_IMPORT_FAILED, IDS_PROGRAM_TITLE, MB_ICONSTOP);
    return;
  }
  // Must stand between the import and the clearing: the imported values are available to Load just
  // for that span.
  settings->Load();
  options->ClearImportedOptions();
  RefreshPages();
}

void COptionsBaseDlg::SaveToFile() {
  const std::optional<std::string> chosen = AskOptionsFile(false);
  if (!chosen) return;
  const std::string& path = *chosen;
  auto* options = dynamic_cast<OptionsProfile*>(AppProfile());
  if (!options) return;
  bool written = options->BeginOptionsExport(path);
  if (written) {
    // Brings edits still in the visible controls into the settings, so the file holds what the
    // user sees. This and the Save have to fall between the begin and end of the export.
    StoreCurrentPage();
    settings->Save();
    written = options->EndOptionsExport();
  }
  if (!written)
    ShowMessageDlg(0, "The options could not be saved to '" + path + "': " + options->ExportError() + ".",
                   IDS_PROGRAM_TITLE, MB_ICONSTOP);
}

bool COptionsBaseDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  const int32_t count = static_cast<int32_t>(pages.size());
  switch (LOWORD(wParam)) {
    case IDC_OPTIONS_PREVIOUS:
      // Adding count before the subtraction keeps the sum from going negative: with 5 pages, page
      // 0 leads to (0 + 5 - 1) % 5 = 4. The test for count avoids a division by zero.
      if (count) SelectPage((CurrentPage() + count - 1) % count);
      return true;
    case IDC_OPTIONS_NEXT:
      if (count) SelectPage((CurrentPage() + 1) % count);
      return true;
    case IDC_OPTIONS_RESET: Reset(); return true;
    case IDC_OPTIONS_LOAD: LoadFromFile(); return true;
    case IDC_OPTIONS_SAVE: SaveToFile(); return true;
    case IDC_OPTIONS_APPLY: Apply(); return true;
    default: return CPanelDlg::OnCommand(wParam, lParam);
  }
}

bool COptionsBaseDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  auto* hdr = reinterpret_cast<NMHDR*>(lParam);
  if (hdr && hdr->idFrom == IDC_OPTIONS_TREE && hdr->code == TVN_SELCHANGED) {
    const auto* nm = reinterpret_cast<NMTREEVIEW*>(hdr);
    // A null item means nothing is selected now, so the current page stays.
    if (TreeCtrl* tree = Tree(); tree && nm->itemNew && !building_)
      SelectPage(static_cast<int32_t>(tree->GetItemData(nm->itemNew)));
    return true;
  }
  if (hdr && hdr->idFrom == IDC_OPTIONS_TREE && hdr->code == TVN_ITEMEXPANDED) {
    const auto* nm = reinterpret_cast<NMTREEVIEW*>(hdr);
    // Keeps the set in step with the tree as branches open and close; OnOK turns it into the
    // remembered flags.
    if (nm->action == TVE_EXPAND) expanded_.insert(nm->itemNew);
    else expanded_.erase(nm->itemNew);
    return true;
  }
  return CPanelDlg::OnNotify(wParam, lParam, result);
}

bool COptionsBaseDlg::PreTranslateMessage(Msg& msg) {
  if (msg.message == WM_KEYDOWN && msg.wParam == VK_TAB) {
    const bool ctrl = GetKeyState(VK_CONTROL) < 0, shift = GetKeyState(VK_SHIFT) < 0;
    const int32_t count = static_cast<int32_t>(pages.size());
    if (ctrl && count) {
      // Shift steps back by adding count - 1: with 5 pages, page 2 leads to (2 + 4) % 5 = 1, and
      // without Shift to 3.
      SelectPage((CurrentPage() + (shift ? count - 1 : 1)) % count);
      return true;
    }
    TreeCtrl* tree = Tree();
    COptionsPage* page = Page(CurrentPage());
    // A plain Tab on the tree moves into the shown page, which is a separate child dialog. Other
    // Tab presses take the base's usual path.
    if (!shift && tree && page && page->IsWindow() && GetFocus() == tree) {
      page->NextDlgCtrl();
      return true;
    }
  }
  return CPanelDlg::PreTranslateMessage(msg);
}
