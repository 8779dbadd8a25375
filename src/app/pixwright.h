// The application object: start-up and shut-down, the application's commands, opening files
// from the command line, the shell and the file dialogs, and the services the lower layers
// call (settings, messages, progress, image windows).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/main_frame.h"
#include "app/message_dialogs.h"
#include "app/progress.h"
#include "bitmapfont/tables/color_tables.h"
#include "editor/dialogs/font_parameter_dialogs.h"
#include "imagedoc/dialogs/scanner_link.h"
#include "imagedoc/document/document_storage.h"
#include "imagedoc/io/font_converter_hooks.h"
#include "imagedoc/document/image_doc.h"
#include "imagedoc/io/pixmap_palettes.h"
#include "platform/core/app_settings.h"
#include "platform/core/options_file.h"
#include "platform/core/profile_store.h"
#include "platform/ui/app.h"
#include "platform/ui/recent_files.h"
#include "platform/ui/single_instance.h"

class CNameTable;
class CodePageArray;
class CEncodingArray;
class CUnicodeRangeArray;

class CImageDocFrame;
class CPixMap;
class LDocument;

// The clipboard formats the program registers, in the order it registers them.
struct SClipboardFormats {
  uint32_t pixMapData = 0;
  uint32_t glyphsStream = 0;
  uint32_t relativeOffset = 0;
  uint32_t classId = 0;
  uint32_t fontItems = 0;
  uint32_t encapsulatedPostScript = 0;
  uint32_t adobeAI3 = 0;
  uint32_t separatedCells = 0;
};
const SClipboardFormats& ClipboardFormats();

class CMetricsFileReader;
class CPixwright : public plat::App, public CImageDocHost {
public:
  CPixwright(int argc, char** argv);
  ~CPixwright() override;
  static const plat::MessageMap* ThisMap();
  const plat::MessageMap* GetMessageMap() const override { return ThisMap(); }

  bool InitInstance() override;
  int ExitInstance() override;
  bool PreTranslateMessage(plat::Msg& msg) override;
  // While the main frame is busy (a progress level is open).
  bool HoldsCommands() const override;
  // Also keeps the Palette panel in step with the active view.
  bool OnIdle(int32_t count) override;

  // Opens an existing file; false (after telling the user) for anything else.
  bool OpenDocumentFile(const std::string& path);
  // 1 when handled (opened, queued or already open), 0 when no converter took the file.
  int32_t OpenWorker(const std::string& path);
  // The shell's open command: [open("path")].
  bool OnDDECommand(const std::string& command);
  // A path a second start of the program forwarded: as the shell's open command, or straight
  // to the open worker when a quote in it would end the command early.
  void OpenForwardedPath(const std::string& path);
  // Saves the settings, hands the fit values to the engine and tells every window.
  void ApplySettings();
  bool NewImageFromScan(std::unique_ptr<CPixMap>& image);
  // An editable view's new tool, shown on the main frame's Tool Options panel.
  void ForwardToolCommand(uint32_t command);

  // CImageDocHost
  CImageDocViewBase* CreateImageFrame(CImgImportDocument& document) override;
  void FrameCreated(void* frame) override;
  void AddToRecentFileList(const std::string& path) override;
  void BeginWaitCursor() override { plat::App::BeginWaitCursor(); }
  void EndWaitCursor() override { plat::App::EndWaitCursor(); }
  bool AskNewImage(SNewImageChoice& choice) override;
  bool AskImageSize(int32_t& width, int32_t& height, double proportion) override;

  SAppSettings& Settings() { return settings_; }
  // The profile every settings read and write goes through: the user's store, diverted while
  // options are exported or imported.
  plat::OptionsProfile& Options() { return *options_; }
  CStorageManager& FontFileConverters() { return fontFiles_; }
  CStorageManager& ImageFileConverters() { return imageConverters_; }
  CPaletteArray& Palettes() { return palettes_; }
  ColorTableArray& ColorTables() { return colorTables_; }
  CMainFrame* MainFrame() const { return mainFrame_; }
  CTWAIN& Twain() { return twain_; }
  void MainFrameGone() { mainFrame_ = nullptr; }
  bool StartupFinished() const { return startupFinished_ != 0; }
  // True when start-up handed the command line's files to a program already running and this
  // start ends without touching the settings.
  bool Forwarded() const { return forwarded_; }
  // The flag a progress level's Stop button sets.
  int32_t& StopFlag() { return stopFlag_; }
  const std::vector<std::string>& PendingPaths() const { return pendingPaths_; }
  // The eight files last opened, newest first; kept in the profile between runs.
  const plat::RecentFileList& RecentFiles() const { return recentFiles_; }
  // What start-up did, step by step, in order.
  const std::vector<std::string>& StartupTrace() const { return trace_; }
  // The filters of the Open and Import dialogs.
  std::string OpenDialogFilter() const;
  std::string ImportDialogFilter() const;
  // Context menus by name, for the image views.
  uint32_t ContextMenu(const std::string& name) const;

  // The program's stop message for an exception a command left: the document stays as the
  // command's own clean-up left it.
  void ReportUncaught(std::exception_ptr error) override;

protected:
  // The frame an image document gets; the view holder is made after it.
  virtual CImageDocFrame* MakeImageFrame();

private:
  void Step(const char* step) { trace_.emplace_back(step); }
  void InitApplication();
  void LoadFontLists();
  void RegisterImageConverters();
  void ShowCannotRead(const std::string& path);

  void OnAppAbout();
  void OnAppOptions();
  void OnFileNew();
  void OnFileOpen();
  void OnFileImport();
  void OnCloseAll();
  void OnUpdateCloseAll(plat::CmdUI* ui);
  void OnSelectSource() { twain_.SelectSource(); }
  void OnAcquire() { twain_.Acquire(); }
  void OnUpdateSelectSource(plat::CmdUI* ui) { ui->Enable(twain_.CanSelectSource()); }
  void OnUpdateAcquire(plat::CmdUI* ui) { ui->Enable(twain_.CanAcquire()); }
  void OnAppExit();
  void OnUpdateRecentFiles(plat::CmdUI* ui) { recentFiles_.UpdateMenu(ui); }
  void OnOpenRecentFile(uint32_t id);

  // Members in the order of the settings record's owner: the main frame, the start-up flag,
  // the stop flag, the settings, both registries, colour tables and palettes. The imported
  // options are held by the profile's diversion.
  CMainFrame* mainFrame_ = nullptr;
  int32_t startupFinished_ = 0;
  int32_t stopFlag_ = 0;
  std::unique_ptr<plat::ProfileStore> profile_;
  std::unique_ptr<plat::OptionsProfile> options_;
  SAppSettings settings_;
  CStorageManager fontFiles_;
  CStorageManager imageConverters_;
  ColorTableArray colorTables_;
  CPaletteArray palettes_;
  // The bitmap font's shared lists; glyph naming and Unicode values go through them.
  std::unique_ptr<CNameTable> nameTable_;
  std::unique_ptr<CodePageArray> codePages_;
  std::unique_ptr<CEncodingArray> encodings_;
  std::unique_ptr<CUnicodeRangeArray> unicodeRanges_;

  CAppPrompter prompter_;
  std::unique_ptr<CProgressDisplay> statusDisplay_;
  std::vector<std::string> pendingPaths_;
  plat::RecentFileList recentFiles_{8};
  std::vector<std::string> trace_;
  std::unique_ptr<plat::SingleInstance> instance_;
  // The font actions (Place Into Font's export among them) ask through the views' dialogs.
  std::unique_ptr<CFontParameterDialogs> fontDialogs_;
  // The bitmap font's pictures and font files go through both registries.
  std::unique_ptr<CRegistryConverterHooks> converterHooks_;
  std::unique_ptr<CMetricsFileReader> metricsReader_;
  bool forwarded_ = false;
  CTWAIN twain_;
};

// The running application object, or null.
CPixwright* ThePixwright();
