/*
 * Ties the application's life together: the constructor puts pointers to its own members into the
 * global slots that the lower layers read, InitInstance fills the tables and makes the main frame,
 * ExitInstance saves and detaches, and the destructor clears the slots. Paths from the command
 * line, a second start, the shell's command, the file dialogs and the recent list all end in
 * OpenWorker. That method queues them until startupFinished_ is set, then asks the font registry
 * before the image registry. Listeners carry tool, selection and brush changes from the views to
 * the main frame's panels.
 */
#include "app/pixwright.h"

#include <algorithm>

#include "app/brushes_panel.h"
#include "app/image_frame.h"
#include "app/options_dialog.h"
#include "app/palette_panel.h"
#include "app/splash_wnd.h"
#include "bitmapfont/actions/font_handlers.h"
#include "bitmapfont/tables/code_pages.h"
#include "bitmapfont/tables/encodings.h"
#include "bitmapfont/tables/name_table.h"
#include "bitmapfont/tables/unicode_ranges.h"
#include "editor/panels/tool_options.h"
#include "editor/views/editable_view.h"
#include "editor/views/image_undo.h"
#include "editor/actions/outline_actions.h"
#include "editor/actions/filter_actions.h"
#include "editor/actions/transform_actions.h"
#include "editor/tools/brushes_file.h"
#include "editor/tools/paint_tools.h"
#include "editor/tools/selection_tools.h"
#include "imagedoc/dialogs/console_dialogs.h"
#include "imagedoc/dialogs/imagedoc_dialogs_res.h"
#include "imagedoc/dialogs/new_image_dialogs.h"
#include "engine/core/engine_prefs.h"
#include "fontfiles/metrics/metrics_file_reader.h"
#include "foundation/data_folders.h"
#include "foundation/errors.h"
#include "foundation/keyword_table.h"
#include "foundation/name_range.h"
#include "foundation/tmp_file_stream.h"
#include "imagedoc/document/document_file.h"
#include "imagedoc/io/eps_converter.h"
#include "imagedoc/io/raster_converters.h"
#include "imagedoc/separation/shapes_list.h"
#include "outlinefont/tables/code_page.h"
#include "outlinefont/tables/encoding.h"
#include "outlinefont/tables/glyph_lists.h"
#include "outlinefont/tables/glyph_name_table.h"
#include "outlineview/rasterizer.h"
#include "platform/core/file.h"
#include "platform/core/key_state.h"
#include "platform/core/paths.h"
#include "platform/core/string_table.h"
#include "platform/core/text.h"
#include "platform/core/user_prompt.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/common_dialogs.h"
#include "resources/kv_res.h"
#include "ui/dialogs/case_lists.h"
#include "ui/dialogs/service_button.h"
#include "ui/gdi_resources.h"
#include "ui/small_digits.h"

using namespace plat;

namespace {

// All ids stay 0 until InitApplication has registered the names, so a reader that asks earlier
// gets zeros.
SClipboardFormats gClipboardFormats;

// Carries no data: ApplySettings sends it with both parameters 0 after the settings have changed,
// so a receiver has to read the new values for itself.
constexpr uint32_t WM_SETTINGS_CHANGED = 0x40C;

struct ContextMenuEntry {
  const char* name;
  uint32_t menu;
};
constexpr ContextMenuEntry kContextMenus[] = {{"Image Selection Menu", IDR_IMAGE_SELECTION_MENU},
                                              {"Image Context Menu", IDR_IMAGE_CONTEXT_MENU}};

// Puts at most cut bytes of path in place of the first %s. The text is replaced and not run
// through printf, so a percent sign in a path does no harm. With "Cannot read %s." and "/a/b.png",
// a cut of 4 gives "Cannot read /a/b.". A missing string resource leaves the bare path; a text
// without %s comes back unchanged.
std::string FormatPathMessage(uint32_t id, const std::string& path, size_t cut) {
  std::string text = LoadStringResource(id).value_or("%s");
  const size_t at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, path.substr(0, cut));
  return text;
}

// The settings' colour mode as the depth of a new image.
}  // namespace

const SClipboardFormats& ClipboardFormats() { return gClipboardFormats; }

// Null both when no application object exists and when the running one is of another class, so
// callers test the result before use.
CPixwright* ThePixwright() { return dynamic_cast<CPixwright*>(App::Get()); }

CPixwright::CPixwright(int argc, char** argv) : App(argc, argv, "Lumitrac5") {
  try {
    profile_ = std::make_unique<ProfileStore>(ProfilePath());
  } catch (const FileError&) {
    // An unreadable settings file: the program runs on defaults and leaves the file alone.
    profile_ = std::make_unique<ProfileStore>();
  }
  // Takes the raw profile_ pointer, so the store has to be made first. options_ is declared after
  // profile_ in the class and is therefore also destroyed before it.
  options_ = std::make_unique<OptionsProfile>(profile_.get(), "Korvane", AppName());
  SetAppProfile(options_.get());
  SetAutoSaveProfile(profile_.get());
  // Hands over the address alone; the values are read later, by settings_.Load() in
  // InitApplication.
  SetAppSettings(&settings_);
  SetKeyStateSource([](uint32_t vk) { return GetKeyState(vk); });
  SetImageConverters(&imageConverters_);
  SetImageDocHost(this);
  metricsReader_ = std::make_unique<CMetricsFileReader>();
  SetMetricsReader(metricsReader_.get());
  // Translates between the dialog layer's request and the platform's file dialog. The owner window
  // is looked up at each call because no main window exists when the hook is set. A result marked
  // ok but without a path counts as cancelled, and just the first path is passed on.
  SetSaveDialogHook([](const SSaveDialogRequest& r) {
    FileDialogRequest request;
    request.open = false;
    request.title = r.title;
    request.filter = r.filter;
    request.defaultExt = r.defaultExt;
    request.fileName = r.fileName;
    request.flags = r.flags;
    request.owner = App::Get() ? App::Get()->GetMainWnd() : nullptr;
    FileDialogResult result = GetFileName(request);
    SSaveDialogAnswer answer;
    answer.ok = result.ok && !result.paths.empty();
    if (answer.ok) answer.path = result.paths[0];
    answer.filterIndex = result.filterIndex;
    return answer;
  });
}

// The loop asks for item 1 each time round, so it ends only because Destroy takes the document off
// the list.
CPixwright::~CPixwright() {
  // Documents left open (the loop ended without asking) go before the registries and windows.
  auto& docs = LDocument::DocumentList();
  while (docs.GetCount() > 0) (*docs.ItemAt(1))->Destroy();
  SetSaveDialogHook({});
  // This slot and the ones below are cleared only while they still point at this object's own
  // member; a replacement set by other code stays in place.
  if (GetMetricsReader() == metricsReader_.get()) SetMetricsReader(nullptr);
  if (ImageDocHost() == this) SetImageDocHost(nullptr);
  if (ImageConverters() == &imageConverters_) SetImageConverters(nullptr);
  if (ApplicationPalettes() == &palettes_) SetApplicationPalettes(nullptr);
  if (AppSettings() == &settings_) SetAppSettings(nullptr);
  if (AppProfile() == options_.get()) SetAppProfile(nullptr);
  SetKeyStateSource({});
  // Shared tables made in start-up go with the application.
  if (EnginePrefsExist()) ReleaseEnginePrefs();
  // Taken down in the reverse of the order InitApplication makes them in. The explicit resets also
  // make them go before the shared tables freed below, which member destruction would do too late.
  unicodeRanges_.reset();
  codePages_.reset();
  encodings_.reset();
  nameTable_.reset();
  FreeCodePages();
  DestroyGlyphNameTable();
  ResetGlyphAliases();
  DoneRasterPools();
}

const MessageMap* CPixwright::ThisMap() {
  // Both New commands share one handler. The recent files have a command range over all their ids
  // but a single update entry, on the first id, whose handler passes the item to
  // recentFiles_.UpdateMenu.
  static constexpr MsgEntry entries[] = {
      MapCommand<&CPixwright::OnAppAbout>(ID_APP_ABOUT),
      MapCommand<&CPixwright::OnAppOptions>(ID_APP_OPTIONS),
      MapCommand<&CPixwright::OnFileNew>(ID_FILE_NEW),
      MapCommand<&CPixwright::OnFileNew>(ID_FILE_NEW_IMAGE),
      MapCommand<&CPixwright::OnFileOpen>(ID_FILE_OPEN),
      MapCommand<&CPixwright::OnFileImport>(ID_FILE_IMPORT),
      MapCommand<&CPixwright::OnSelectSource>(ID_TWAIN_SELECT_SOURCE),
      MapCommand<&CPixwright::OnAcquire>(ID_TWAIN_ACQUIRE),
      MapUpdate<&CPixwright::OnUpdateSelectSource>(ID_TWAIN_SELECT_SOURCE),
      MapUpdate<&CPixwright::OnUpdateAcquire>(ID_TWAIN_ACQUIRE),
      MapCommand<&CPixwright::OnCloseAll>(ID_WINDOW_CLOSE_ALL),
      MapUpdate<&CPixwright::OnUpdateCloseAll>(ID_WINDOW_CLOSE_ALL),
      MapCommand<&CPixwright::OnAppExit>(ID_APP_EXIT),
      MapUpdate<&CPixwright::OnUpdateRecentFiles>(ID_FILE_MRU_FILE1),
      MapCommandRange<&CPixwright::OnOpenRecentFile>(ID_FILE_MRU_FILE1, ID_FILE_MRU_LAST),
  };
  static constexpr MessageMap map{&App::ThisMap, entries};
  return &map;
}

// Start-up.

namespace {

// The views tell the shell; the shell tells the panel.
void ToolChanged(uint32_t toolId) {
  if (CPixwright* app = ThePixwright()) app->ForwardToolCommand(toolId);
}

// Null while the application, its frame or the panel is missing; the listeners below then do
// nothing.
CDlgToolOptions* ToolOptions() {
  CPixwright* app = ThePixwright();
  CMainFrame* frame = app ? app->MainFrame() : nullptr;
  return frame ? frame->ToolOptionsPanel() : nullptr;
}

void SelectionModeChanged(int32_t mode) {
  if (CDlgToolOptions* panel = ToolOptions()) panel->SetSelectionMode(mode);
}

// The new scale is not used: the panel is told to update and gets no value.
void CellToolsScaleChanged(double) {
  if (CDlgToolOptions* panel = ToolOptions()) panel->UpdateToolOptions();
}

void BrushChanged() {
  CPixwright* app = ThePixwright();
  CMainFrame* frame = app ? app->MainFrame() : nullptr;
  if (CBrushesPanel* panel = frame ? frame->BrushesPanel() : nullptr) panel->RefreshFromBrush();
}

}  // namespace

void CPixwright::ForwardToolCommand(uint32_t command) {
  if (mainFrame_) mainFrame_->ForwardToolCommand(command);
}

// False comes back in two cases: the files went to a running program, or the main frame could not
// be loaded. Only the first sets forwarded_, which ExitInstance tests before it writes anything.
bool CPixwright::InitInstance() {
  trace_.clear();
  // Controls and the system's version need no set-up on this platform; name lists search with
  // letter case respected.
  SetCaseSensitiveDefault(1);
  Step("command line");
  CommandLineInfo cmd;
  ParseCommandLine(cmd);
  // Files for a program that runs already go there; this start then ends. Otherwise this one
  // becomes the program that later starts hand their files to.
  instance_ = std::make_unique<SingleInstance>();
  // A start without files does not try to forward, so a second start with an empty command line
  // goes on as a program of its own.
  if (!cmd.files.empty() && instance_->ForwardToRunning(cmd.files)) {
    forwarded_ = true;
    return false;
  }
  // The callback holds this, which is why ExitInstance drops instance_ early. A path that arrives
  // during start-up is queued by OpenWorker like the others.
  instance_->Listen([this](const std::string& path) { OpenForwardedPath(path); });
  CSplashWnd::EnableSplashScreen(cmd.showSplash);
  CSplashWnd::ShowSplashScreen(nullptr, true);
  // Files named on the command line take the road of every open request; they wait until
  // start-up has finished.
  for (const std::string& file : cmd.files) OpenWorker(file);
  // The profile's place is fixed (the XDG config folder).
  // The image views' context menus: see ContextMenu.
  Step("recent files");
  recentFiles_.ReadList();
  Step("application set-up");
  InitApplication();
  RegisterOutlineActions();
  RegisterFilterActions();
  RegisterTransformActions();
  RegisterPaintingTools();
  RegisterSelectionTools();
  fontDialogs_ = std::make_unique<CFontParameterDialogs>();
  // This desktop counts as themed: the owner-drawn buttons take the flat themed look.
  SetServiceButtonTheme(true);
  Step("main frame");
  // The unique_ptr frees the frame if LoadFrame fails. Once auto delete is on, the frame owns
  // itself, so the pointer is released and mainFrame_ is a plain reference that MainFrameGone sets
  // back to null.
  auto frame = std::make_unique<CMainFrame>();
  if (!frame->LoadFrame(IDR_MAINFRAME, WS_OVERLAPPEDWINDOW)) return false;
  frame->SetAutoDelete(true);
  mainFrame_ = frame.release();
  SetMainWnd(mainFrame_);
  twain_.SetParent(mainFrame_);
  // The listeners are plain functions that look up the frame and its panels again on each call, so
  // they keep no pointer to a frame that may have gone. ExitInstance takes them out.
  SetToolChangedListener(&ToolChanged);
  SetSelectionModeListener(&SelectionModeChanged);
  SetCellToolsScaleListener(&CellToolsScaleChanged);
  SetBrushChangedListener(&BrushChanged);
  CFontHandlersTable::SetErrorsConsole([](LStream& stream) {
    CErrorsConsoleDialog console(stream, IDD_ERRORS_CONSOLE, ThePixwright() ? ThePixwright()->MainFrame() : nullptr);
    console.DoModal();
  });
  ErrorConsole().parent = mainFrame_;
  CreateGdiResources();
  statusDisplay_ = std::make_unique<CProgressDisplay>();
  Step("file drops");
  mainFrame_->DragAcceptFiles();
  // File types are registered at install time (the .desktop and MIME files).
  Step("leftover temporary files");
  RemoveLeftoverTempFiles();
  Step("main window shown");
  mainFrame_->ShowWindow(SW_SHOW);
  mainFrame_->UpdateWindow();
  Step("start-up finished");
  // Has to be set before the loop below: until then OpenWorker would put each path straight back
  // into pendingPaths_.
  startupFinished_ = 1;
  CSplashWnd::StartAutoHide();
  // Requests that came before now open, in the order they came.
  std::vector<std::string> pending;
  // The loop walks a local vector, apart from the member that OpenWorker appends to, and
  // pendingPaths_ is left empty once start-up is over.
  pending.swap(pendingPaths_);
  for (const std::string& path : pending) OpenWorker(path);
  // Runs after the waiting files, so the new image comes in addition to them. Going through the
  // menu command means OnFileNew's own error message covers a failure here too.
  if (settings_.General.CreateAtStartup != 0) {
    Step("new image at start");
    mainFrame_->SendMessage(WM_COMMAND, ID_FILE_NEW);
  }
  return true;
}

// The steps depend on one another: the settings are loaded before the fit values are copied from
// them, the data folders are made before the scans and loads that read them, and the scans come
// before LoadFontLists.
void CPixwright::InitApplication() {
  Step("settings");
  if (EnginePrefsExist()) ReleaseEnginePrefs();
  settings_.Load();
  Step("engine preferences");
  ENGINEPREFS& prefs = EnginePrefs();
  // The settings keep the fit values at a tenth of what the engine takes: 75 becomes 750.
  // ApplySettings makes the same conversion, so a change of factor belongs in both places.
  prefs.value1 = settings_.Editor.FitAscender * 10;
  prefs.value2 = settings_.Editor.FitDescender * 10;
  stopFlag_ = 0;
  Step("clipboard formats");
  SClipboardFormats& f = gClipboardFormats;
  // The system matches clipboard formats by name: programs that register the same string get the
  // same id. Changing one of these strings ends the exchange with programs that use the old one.
  f.pixMapData = RegisterClipboardFormat("CPixMap Data");
  f.glyphsStream = RegisterClipboardFormat("Pixwright Glyphs Stream");
  f.relativeOffset = RegisterClipboardFormat("Pixwright Relative Offset");
  f.classId = RegisterClipboardFormat("Pixwright Class ID");
  f.fontItems = RegisterClipboardFormat("Pixwright Font Items");
  f.encapsulatedPostScript = RegisterClipboardFormat("Encapsulated PostScript");
  f.adobeAI3 = RegisterClipboardFormat("Adobe AI3");
  f.separatedCells = RegisterClipboardFormat("Pixwright Separated Cells");
  Step("data folders");
  ResetDataFolders();
  // Called for its effect and not its result: the folder record is made anew after the reset,
  // ahead of the steps below that use it.
  DataFolders();
  Step("keyword table");
  NormalizeKeywordTable(Type1KeywordTable());
  Step("render pools");
  InitRasterPools();
  Step("glyph names");
  CreateGlyphNameTable();
  LoadGlyphAliases();
  // Assigning alone would build the new table while the old one still exists. The reset makes the
  // old one go first; the other tables and the converter hooks are replaced in the same way.
  nameTable_.reset();
  nameTable_ = std::make_unique<CNameTable>();
  Step("encodings and code pages");
  // Fills the list that LoadFontLists reads through GetEncodingList, so it has to come first.
  ScanEncodingFolders();
  ScanCodePageFolders();
  LoadFontLists();
  Step("palettes");
  std::string palettesFolder;
  GetAppFolderPath("Palettes", palettesFolder);
  palettes_.LoadPalettes(palettesFolder + "*");
  SetApplicationPalettes(&palettes_);
  Step("colour tables and name ranges");
  colorTables_.Load(DataFolders().applicationPathPC);
  LoadNameRanges(DataFolders().applicationPathPC);
  Step("scanner link");
  // The service itself is made by each scanner command.
  twain_.CloseAll();
  twain_.LoadChoices();
  Step("image converters");
  RegisterImageConverters();
  converterHooks_.reset();
  // The hooks get pointers to both registries, font files first as in OpenWorker. Both registries
  // are declared before converterHooks_ in the class and so outlive it.
  converterHooks_ = std::make_unique<CRegistryConverterHooks>(
      std::vector<CStorageManager*>{&fontFiles_, &imageConverters_}, &imageConverters_);
  Step("brushes");
  LoadBrushPresets();
}

void CPixwright::LoadFontLists() {
  // The bitmap font's lists come from the same data folders as the outline font's, each read
  // by its own rules.
  encodings_.reset();
  encodings_ = std::make_unique<CEncodingArray>();
  std::vector<std::string> files;
  // Scanned entries that are null or have no path are passed over, so files may be shorter than
  // the scanned list.
  const ENCODINGLIST& scanned = GetEncodingList();
  for (int32_t i = 0; i < scanned.Count(); ++i)
    if (const ENCODINGINFO* e = scanned.At(i); e && e->path) files.emplace_back(e->path);
  encodings_->Load(files);
  encodings_->LoadAllTables();
  codePages_.reset();
  codePages_ = std::make_unique<CodePageArray>();
  for (const std::string& folder : DataFoldersForScanning()) codePages_->LoadFolder(folder);
  codePages_->AddBuiltInScriptTables();
  codePages_->AddImportedEncoding();
  // Comes last, when the tables from the folders, the built-in ones and the imported encoding are
  // all in the list.
  codePages_->AssignScripts();
  // No ranges file ships; the list exists for the dialogs that fill from it.
  unicodeRanges_.reset();
  unicodeRanges_ = std::make_unique<CUnicodeRangeArray>();
}

// A converter added earlier gets the first chance at a file that several would accept, so a new
// one must be placed with care.
void CPixwright::RegisterImageConverters() {
  // In the order files are tried: PNG, JPEG, GIF, TIFF, EPS, the older document, the newer
  // document, BMP.
  imageConverters_.AddStorage(new CPNGFileConverter);
  imageConverters_.AddStorage(new CJPEGFileConverter);
  imageConverters_.AddStorage(new CGIFFileConverter);
  imageConverters_.AddStorage(new CTIFFFileConverter);
  imageConverters_.AddStorage(new CEPSConverter);
  imageConverters_.AddStorage(new CLMDConverter);
  imageConverters_.AddStorage(new CNewLMDConverter);
  imageConverters_.AddStorage(new CPictFileConverter);
}

// Takes the callbacks out first, so that nothing calls into panels and dialogs that are going
// away, then saves, then frees the drawing resources.
int CPixwright::ExitInstance() {
  CloseSplashWindows();
  CFontHandlersTable::SetErrorsConsole({});
  // The console goes before its parent is cleared, since the parent is the main frame.
  if (CAutoCorrectMsg* console = ErrorConsole().Window()) console->DestroyWindow();
  ErrorConsole().parent = nullptr;
  instance_.reset();
  SetToolChangedListener(nullptr);
  SetSelectionModeListener(nullptr);
  SetCellToolsScaleListener(nullptr);
  SetBrushChangedListener(nullptr);
  fontDialogs_.reset();
  // The settings were never read: saving them would put defaults over the user's.
  if (forwarded_) return App::ExitInstance();
  // The settings and the recent list go to the profile first, so that profile_->Save() below
  // writes them out with the rest. A failure there is shown to the user, and the shut-down goes
  // on.
  settings_.Save();
  recentFiles_.WriteList();
  // A preset file that cannot be written is left as it was, without a word.
  SaveBrushPresets();
  if (profile_) {
    try {
      profile_->Save();
    } catch (const FileError& e) {
      ShowMessageBox("The settings could not be saved to '" + profile_->Path() + "': " + e.what(),
                     LoadStringResource(IDS_PROGRAM_TITLE).value_or("Lumitrac 5"), MB_ICONSTOP);
    }
  }
  statusDisplay_.reset();
  DeleteSmallDigits();
  DeleteGdiResources();
  return App::ExitInstance();
}

// The base class's answer is returned unchanged, so the panel's update does not ask for more idle
// time. It runs on count 0 alone, the first call of an idle period, and skips a hidden panel.
bool CPixwright::OnIdle(int32_t count) {
  const bool more = App::OnIdle(count);
  // The panels' frames are not on the focus chain, so the framework's idle update misses them.
  if (count == 0 && mainFrame_)
    if (CPalettePanel* palette = mainFrame_->PalettePanel(); palette && palette->IsWindow() && palette->IsWindowVisible())
      palette->SendMessage(WM_IDLEUPDATECMDUI, 1, 0);
  return more;
}

bool CPixwright::HoldsCommands() const { return mainFrame_ && mainFrame_->IsBusy(); }

// True means the message has been used up and goes no further. The order is the shell's execute
// message, the scanner, the splash window, then the framework. An execute message that comes
// before the main frame exists falls through to the later steps.
bool CPixwright::PreTranslateMessage(Msg& msg) {
  if (msg.message == WM_DDE_EXECUTE && mainFrame_) {
    mainFrame_->SendMessage(WM_DDE_EXECUTE, msg.wParam, msg.lParam);
    return true;
  }
  if (twain_.ProcessEvent(msg)) return true;
  if (CSplashWnd::FilterMessage(msg)) return true;
  return App::PreTranslateMessage(msg);
}

// Names are compared exactly, letter case included; an unknown name gives 0.
uint32_t CPixwright::ContextMenu(const std::string& name) const {
  for (const ContextMenuEntry& e : kContextMenus)
    if (name == e.name) return e.menu;
  return 0;
}

// Opening files.

void CPixwright::ShowCannotRead(const std::string& path) {
  // A path of 300 bytes is shown by its first 259.
  ShowMessageDlg(0, FormatPathMessage(IDS_CANNOT_READ_FILE, path, 259), IDS_PROGRAM_TITLE, MB_ICONSTOP);
}

// Unlike OpenWorker, this tests for a regular file first, so a missing path is reported at once
// and never queued.
bool CPixwright::OpenDocumentFile(const std::string& path) {
  if (!IsRegularFile(path)) {
    ShowCannotRead(path);
    return false;
  }
  return OpenWorker(path) != 0;
}

// The result says whether the path was taken, not whether a document opened: 0 comes back only
// when neither registry has a converter for it. An open that throws shows the message and still
// gives 1.
int32_t CPixwright::OpenWorker(const std::string& path) {
  if (!startupFinished_) {
    pendingPaths_.push_back(path);
    return 1;
  }
  // A document that is already open has its window brought to the front and is not read again; the
  // recent list stays as it is.
  if (auto* doc = dynamic_cast<CImgImportDocument*>(FindDocumentByPath(path))) {
    if (doc->GetView()) doc->GetView()->BringFrameToTop();
    return 1;
  }
  try {
    // A font converter that recognises the file but whose Open returns false does not end the
    // search: the image registry is tried next. The path joins the recent list only after Open has
    // returned true.
    if (CDocumentStorage* s = fontFiles_.FindStorageForFile(path); s && s->Open(&fontFiles_, path)) {
      AddToRecentFileList(path);
      return 1;
    }
    CDocumentStorage* s = imageConverters_.FindStorageForFile(path);
    if (!s) {
      ShowCannotRead(path);
      return 0;
    }
    if (s->Open(&imageConverters_, path)) AddToRecentFileList(path);
  } catch (const CodedError&) {
    ShowCannotRead(path);
  } catch (const std::bad_alloc&) {
    ShowCannotRead(path);
  }
  return 1;
}

// Takes the text between the seven-character opening and the next quote. For [open("/a/b.png")]
// the closing quote is at index 15, so eight characters from index 7 are the path. What follows
// that quote is not checked. Another command or a missing quote gives false; otherwise the answer
// is true, whatever OpenWorker returned.
bool CPixwright::OnDDECommand(const std::string& command) {
  static constexpr std::string_view kOpen = "[open(\"";
  if (command.compare(0, kOpen.size(), kOpen) != 0) return false;
  const size_t quote = command.find('"', kOpen.size());
  if (quote == std::string::npos) return false;
  if (mainFrame_) mainFrame_->ShowWindow(SW_SHOW);
  OpenWorker(command.substr(kOpen.size(), quote - kOpen.size()));
  return true;
}

// Wrapped in the command, a path such as /a/x"y.png would be cut to /a/x.
void CPixwright::OpenForwardedPath(const std::string& path) {
  if (path.find('"') != std::string::npos) OpenWorker(path);
  else OnDDECommand("[open(\"" + path + "\")]");
}

void CPixwright::AddToRecentFileList(const std::string& path) { recentFiles_.Add(path); }

void CPixwright::OnOpenRecentFile(uint32_t id) {
  const int32_t index = recentFiles_.IndexOf(id);
  if (index < 0) return;
  // A file that no longer opens (gone, or no converter takes it) leaves the list once the
  // user has been told.
  const std::string path = recentFiles_[index];
  // path has to be a copy: a successful open calls recentFiles_.Add, which changes the list while
  // the path is still in use.
  if (OpenDocumentFile(path)) return;
  // The message's loop may have opened other files meanwhile: find the entry again.
  for (int32_t i = 0; i < recentFiles_.Count(); ++i)
    if (recentFiles_[i] == path) {
      recentFiles_.Remove(i);
      break;
    }
}

// Image windows.

CImageDocFrame* CPixwright::MakeImageFrame() { return new CImageDocFrame; }

// Fails in two ways: null when there is no main frame or the window cannot be created, an
// exception when the window has no view. A new window opens maximized if the active one is.
CImageDocViewBase* CPixwright::CreateImageFrame(CImgImportDocument& document) {
  if (!mainFrame_) return nullptr;
  const std::string caption = LoadStringResource(IDS_IMAGE_FRAME_CAPTION).value_or(" ");
  bool maximized = false;
  mainFrame_->MDIGetActive(&maximized);
  uint32_t style = WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW;
  if (maximized) style |= WS_MAXIMIZE;
  CImageDocFrame* frame = MakeImageFrame();
  if (!frame->Create(caption, style, {}, mainFrame_)) {
    delete frame;
    return nullptr;
  }
  // Up to here a failed frame is deleted by hand. From here it deletes itself with its window, so
  // the failure below calls DestroyWindow and must not delete as well. The document is detached
  // before that, as it is still being constructed.
  frame->SetAutoDelete(true);
  frame->SetDocument(&document);
  if (auto accel = AccelTable::Load(425)) frame->SetAccelTable(std::move(accel));
  if (!frame->CreateViewHolder() || !frame->GetViewHolder()) {
    // No view, no document: the document's construction fails with this code.
    frame->SetDocument(nullptr);
    frame->DestroyWindow();
    throw PixMapException(ErrCode::kNoPixels, "the image window has no view");
  }
  CImageDocView* view = frame->GetViewHolder();
  view->SetFocus();
  frame->SetActiveView(view);
  return view;
}

// Sent and not posted, so the main frame has dealt with the pointer by the time this returns.
void CPixwright::FrameCreated(void* frame) {
  if (mainFrame_) mainFrame_->SendMessage(WM_PW_FRAME_ACTIVATED, 0, reinterpret_cast<LPARAM>(frame));
}

bool CPixwright::AskNewImage(SNewImageChoice& choice) {
  CNewImageDlg dlg(mainFrame_);
  dlg.width = choice.width;
  dlg.height = choice.height;
  dlg.clipboardSizeAvailable = choice.clipboardSizeAvailable ? 1 : 0;
  dlg.clipboardWidth = choice.clipboardWidth;
  dlg.clipboardHeight = choice.clipboardHeight;
  // Cancel leaves choice just as the caller filled it.
  if (dlg.DoModal() != IDOK) return false;
  choice.width = dlg.width;
  choice.height = dlg.height;
  choice.depth = dlg.Depth();
  choice.colorTable = dlg.values.colorTable;
  choice.grey = dlg.values.mode == 2;
  choice.useClipboard = dlg.useClipboard != 0;
  return true;
}

bool CPixwright::AskImageSize(int32_t& width, int32_t& height, double proportion) {
  CNewImageDimDlg dlg(mainFrame_);
  dlg.width = width;
  dlg.height = height;
  dlg.proportion = proportion;
  // The link setting is shared by all uses of the dialog, so it is switched on again each time,
  // whatever the last use left.
  CNewImageDimDlg::Linked() = 1;
  if (dlg.DoModal() != IDOK) return false;
  width = dlg.width;
  height = dlg.height;
  return true;
}

// The leading colons pick the free function; without them the method would call itself. Any result
// other than 1 counts as no image.
bool CPixwright::NewImageFromScan(std::unique_ptr<CPixMap>& image) { return ::NewImageFromScan(image) == 1; }

// The windows are told last, when the saved settings, the undo limit and the engine values are all
// new. The undo limit is at least 1: a setting of 0 gives 1, while 50 stays 50.
void CPixwright::ApplySettings() {
  settings_.Save();
  // The undo lists take the new length at their next record.
  UndoLimit() = std::max(1, settings_.General.UndoLevels);
  ENGINEPREFS& prefs = EnginePrefs();
  prefs.value1 = settings_.Editor.FitAscender * 10;
  prefs.value2 = settings_.Editor.FitDescender * 10;
  if (mainFrame_) mainFrame_->SendMessageToDescendants(WM_SETTINGS_CHANGED, 0, 0, true);
}

// Commands.

void CPixwright::OnAppAbout() {
  CAboutDlg dlg(mainFrame_);
  dlg.DoModal();
}

void CPixwright::OnAppOptions() {
  // The dialog edits a copy and writes back what the user accepts.
  SAppSettings working = settings_;
  COptionsBaseDlg dlg(&working);
  dlg.DoModal();
}

// Only coded errors end here; other exceptions leave the command.
void CPixwright::OnFileNew() {
  try {
    NewImageDocument();
  } catch (const CodedError&) {
    ShowMessageDlg(0, "There is not enough memory for a new image.", IDS_PROGRAM_TITLE, MB_ICONSTOP);
  }
}

std::string CPixwright::OpenDialogFilter() const {
  std::string filter;
  CStorageManager::BuildOpenFilter(filter);
  return filter + "All files (*.*)|*.*||";
}

// The combined entry comes first, and only if some converter gave a pattern. With the pattern
// *.png the filter starts "All readable files|*.png|", then come the converters' own entries and
// the All files entry, whose double bar ends the list.
std::string CPixwright::ImportDialogFilter() const {
  std::string filters, patterns, filter;
  imageConverters_.BuildFilter(filters, patterns);
  if (!patterns.empty())
    filter = LoadStringResource(IDS_ALL_READABLE_FILES).value_or("All readable files") + "|" + patterns + "|";
  return filter + filters + "All files (*.*)|*.*||";
}

// The chosen files open one after another; one that cannot be read shows its message and the loop
// goes on to the next.
void CPixwright::OnFileOpen() {
  FileDialogRequest r;
  r.open = true;
  r.title = "Open";
  r.filter = OpenDialogFilter();
  r.flags = OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY | OFN_ENABLESIZING;
  r.owner = mainFrame_;
  FileDialogResult result = GetFileName(r);
  if (!result.ok) return;
  for (const std::string& path : result.paths)
    if (!path.empty()) OpenWorker(path);
}

// Differs from Open in its filter and in taking a single file. The path still goes through
// OpenWorker, so the font registry is asked first here too.
void CPixwright::OnFileImport() {
  FileDialogRequest r;
  r.open = true;
  r.title = "Open";
  r.filter = ImportDialogFilter();
  r.flags = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY | OFN_ENABLESIZING;
  r.owner = mainFrame_;
  FileDialogResult result = GetFileName(r);
  if (result.ok && !result.paths.empty() && !result.paths[0].empty()) OpenWorker(result.paths[0]);
}

void CPixwright::OnCloseAll() {
  if (mainFrame_) mainFrame_->CloseAllDocuments(false);
}

void CPixwright::OnUpdateCloseAll(CmdUI* ui) {
  ui->Enable(LDocument::DocumentList().GetCount() > 0 && !(mainFrame_ && mainFrame_->IsBusy()));
}


// Goes through the frame's own close handling, as when the user closes the window.
void CPixwright::OnAppExit() {
  if (mainFrame_) mainFrame_->SendMessage(WM_CLOSE);
}

// Throws the exception again to learn its type, so that the two memory codes get a plainer text;
// others keep the one from UncaughtText. The empty catch keeps the rethrown exception from leaving
// the handler, and a null pointer is tested because rethrowing one is undefined.
void CPixwright::ReportUncaught(std::exception_ptr error) {
  std::string text = UncaughtText(error);
  try {
    if (error) std::rethrow_exception(error);
  } catch (const CodedError& e) {
    if (e.Code() == ErrCode::kOutOfMemory || e.Code() == ErrCode::kMemFullError) text = "Not enough memory.";
  } catch (...) {
  }
  ShowMessageDlg(0, text, IDS_PROGRAM_TITLE, MB_ICONSTOP);
}
