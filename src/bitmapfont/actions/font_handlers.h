// The fonts of a family as a font project lists them: each a CFontHandler that knows where
// its font lives (a file reference with a Macintosh-style type), a display name, the pixel
// size, depth and grey flag, and the font once loaded (bitmap or outline). Fonts load lazily,
// from the project's saved copy or from the file; a missing file is located by the user. All
// handlers are registered in the one CFontHandlersTable. Beside them: style names from
// Macintosh-style style bits.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "bitmapfont/model/font_storage.h"
#include "foundation/tarray.h"
#include "foundation/tmp_file_stream.h"

class CBmpFont;
class CFamilyDocument;
class CFileConverter;
class CGeneralInfo;
class COutlineFont;
class CStyleInfo;
class LStream;

// Style bits: 1 bold, 2 italic, 4 underline, 8 outline, 0x10 shadow, 0x20 condense,
// 0x40 extend; 0x80 and above the others.
// Long: " Bold Italic" ... or " Plain"; short: " BI" ... or " P" (with plainMark) or "".
std::string StyleName(uint16_t bits, bool longForm, bool plainMark);
// "BolIta" ..., then the other bits as three hexadecimal digits.
std::string StyleSuffix(uint16_t bits);

// Four-character file types.
inline constexpr uint32_t kFamilyFileType = 0x46616D6C;  // 'Faml'
inline constexpr uint32_t kFontFileType = 0x466F6E74;    // 'Font'
inline constexpr uint32_t kTextFileType = 0x54455854;    // 'TEXT'
inline constexpr uint32_t kSuitcaseFileType = 0x6666696C;  // 'ffil'
inline constexpr uint32_t kSfntFileType = 0x73666E74;    // 'sfnt'
inline constexpr uint32_t kScrapFileType = 0x53637270;   // 'Scrp', a new handler's

class CFontHandler {
public:
  // The stream form (name, pixel size, depth, grey flag, font present, is outline, the font);
  // the font is kept in a temporary stream until it is needed.
  explicit CFontHandler(LStream& stream);
  // An empty name becomes the description.
  CFontHandler(const std::string& name, const SLinkedFile& reference, uint32_t type, int16_t pixelSize,
               int16_t depth, bool grey);
  // Takes the font.
  explicit CFontHandler(CBmpFont* font);
  explicit CFontHandler(COutlineFont* font);
  virtual ~CFontHandler();
  CFontHandler(const CFontHandler&) = delete;
  CFontHandler& operator=(const CFontHandler&) = delete;

  bool IsOutline() const;
  std::string GetDescription() const;
  // Family, long style name, description.
  std::string FormatName(const std::string& family, uint16_t bits) const;
  void SetMetrics(int16_t pixelSize, int16_t depth, bool grey);
  // 1 when a font is loaded: already, from the saved copy, or from the file (located by the
  // user when it is missing). With report, failures are shown.
  int32_t LoadFont(bool report);
  // LoadFont with reporting; a failure is described in errors when given.
  bool CheckFont(LStream* errors);
  // A new handler over a copy of the loaded font with the same display name; null when
  // nothing could be loaded.
  CFontHandler* Clone(uint32_t type, int32_t identifier);
  void Write(LStream& stream);
  // The file path for name in directory, and its type.
  std::string GetFileType(uint32_t& type, const std::string& name, const std::string& directory) const;
  void SetInfo(const CGeneralInfo& general, const CStyleInfo& style);

  CBmpFont* DetachBitmapFont();
  COutlineFont* DetachOutlineFont();
  CBmpFont* BitmapFont() const { return bitmap_.get(); }
  COutlineFont* OutlineFont() const { return outline_.get(); }
  bool FileExists();
  // A loaded font, a saved copy, or an existing file other than a whole suitcase.
  bool HasFont();
  std::string ConverterName() const;
  uint32_t ConverterType() const;

  const std::string& DisplayName() const { return name_; }
  SLinkedFile& Reference() { return reference_; }
  const SLinkedFile& Reference() const { return reference_; }
  int16_t PixelSize() const { return pixelSize_; }
  int16_t Depth() const { return depth_; }
  bool Grey() const { return grey_ != 0; }
  uint32_t FileType() const { return fileType_; }

private:
  void FindConverters();
  void ReadFont(LStream& stream, bool outline);

  CFileConverter* converter_ = nullptr;
  CFileConverter* converter2_ = nullptr;
  std::unique_ptr<CTmpFileStream> saved_;
  std::unique_ptr<CBmpFont> bitmap_;
  std::unique_ptr<COutlineFont> outline_;
  SLinkedFile reference_;
  uint32_t fileType_ = kScrapFileType;
  std::string name_;
  int16_t pixelSize_ = 0;
  int16_t depth_ = 0;
  uint8_t grey_ = 0;
};

// The file name of the handler's reference with the style suffix and, for bitmap fonts, the
// size (and count when above 1); the name is cut so that the whole fits maxLength.
std::string FontMenuText(bool outline, int32_t count, int32_t size, const CFontHandler& handler, uint16_t bits,
                         int32_t maxLength);

// The one table of handlers and family documents.
class CFontHandlersTable {
public:
  // Message of the watched window when it goes away.
  static constexpr int32_t kWindowClosing = 202;

  CFontHandlersTable();   // publishes itself
  virtual ~CFontHandlersTable();  // deletes every handler
  CFontHandlersTable(const CFontHandlersTable&) = delete;
  CFontHandlersTable& operator=(const CFontHandlersTable&) = delete;

  // Opens a document file through the converter that takes it; false when none does.
  static bool OpenFile(const std::string& path);

  void Register(CFontHandler* handler);
  void Unregister(CFontHandler* handler);
  int32_t Count() const { return static_cast<int32_t>(handlers_.GetCount()); }
  // 1-based; an index outside 1..Count throws 0x61737274.
  CFontHandler* HandlerAt(int32_t index) const;
  int32_t IndexOf(const CFontHandler* handler) const;
  // The handler of the same file, identifier (-1 or equal) and size field.
  CFontHandler* FindHandler(const SLinkedFile& reference) const;
  CFontHandler* FindHandler(const CBmpFont* font) const;
  CFontHandler* FindOrCreate(const SLinkedFile& reference, uint32_t type);

  void AddDocument(CFamilyDocument* document) { documents_.Append(document); }
  CFamilyDocument* DocumentAt(int32_t index) const;
  int32_t DocumentCount() const { return static_cast<int32_t>(documents_.GetCount()); }

  void WatchWindow(const void* window) { watched_ = window; }
  const void* WatchedWindow() const { return watched_; }
  virtual void ListenToMessage(int32_t message, const void* parameter);

  // Shows the messages written into the stream, from its start: in the console the shell
  // installs, else in a message dialog.
  static void ShowErrorsConsole(LStream& stream);
  static void SetErrorsConsole(std::function<void(LStream&)> console);

private:
  TArray<CFontHandler*> handlers_;
  TArray<CFamilyDocument*> documents_;
  const void* watched_ = nullptr;
};

// The table, or null.
CFontHandlersTable* FontHandlersTable();
