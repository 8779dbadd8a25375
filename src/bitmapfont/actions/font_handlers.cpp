/*
 * Keeps fonts as handlers that load their font only when it is needed. A handler owns a bitmap
 * font or an outline font, or holds the means to get one: bytes saved in a temporary stream, or a
 * reference to a file. The size marker in reference_.value3 decides between the two kinds, so it
 * has to be set before a description is made or a font is loaded. Handlers enter the current table
 * when they are built and leave it when destroyed, and the table deletes those that remain.
 * Converters are looked up in the installed registry by file type.
 */
#include "bitmapfont/actions/font_handlers.h"

#include <algorithm>
#include <cstdio>

#include "bitmapfont/model/bmp_font.h"
#include "bitmapfont/tables/color_tables.h"
#include "bitmapfont/actions/converter_hooks.h"
#include "bitmapfont/model/font_errors.h"
#include "bitmapfont/actions/font_parameters.h"
#include "foundation/lhandlestream.h"
#include "outlineview/outline_font.h"
#include "platform/core/user_prompt.h"

namespace {

constexpr uint32_t kCaptionId = 51566;  // "Lumitrac 5"
constexpr uint32_t kStopIcon = 16;
constexpr char kUnknownFormat[] = "Unknown file format.\nLumitrac doesn't know how to handle it.";
constexpr char kUnknownType[] = "Unknown file type.\nLumitrac doesn't know how to handle this type of file.";

// The current table, set by the first CFontHandlersTable built while there is none. Handlers built
// while it is null are not registered anywhere.
CFontHandlersTable*& TheTable() {
  static CFontHandlersTable* table = nullptr;
  return table;
}

std::string Format(const char* format, int32_t a) {
  char text[64];
  std::snprintf(text, sizeof text, format, a);
  return text;
}

// Accepts both separators, so "a/b\c.fon" gives "c.fon"; a path that ends in a separator gives an
// empty name.
std::string FileNameOf(const std::string& path) {
  const size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

void Report(const char* text) { plat::ShowMessageDlg(0, text, kCaptionId, kStopIcon); }

}  // namespace

// ---- style names ----

std::string StyleName(uint16_t bits, bool longForm, bool plainMark) {
  // Bits 0 to 6 index both arrays. Bits 0x03 give " Bold Italic" in the long form and " BI" in the
  // short one; bit 5 has an empty short mark, so 0x20 alone gives a single space there.
  static constexpr const char* kLong[] = {" Bold", " Italic", " Underline", " Outline", " Shadow", " Condense",
                                          " Extend"};
  static constexpr const char* kShort[] = {"B", "I", "U", "O", "S", "", "E"};
  std::string out;
  if (longForm) {
    if (bits == 0) return " Plain";
    for (int i = 0; i < 7; ++i)
      if (bits & (1 << i)) out += kLong[i];
    // Bits 7 to 15 have no names and are shown together as a number: 0x0181 gives " Bold Others
    // (0x180)".
    if (bits & 0xFF80) {
      char others[32];
      std::snprintf(others, sizeof others, " Others (0x%.2x)", bits & 0xFF80);
      out += others;
    }
    return out;
  }
  if (bits == 0) return plainMark ? " P" : "";
  out = " ";
  for (int i = 0; i < 7; ++i)
    if (bits & (1 << i)) out += kShort[i];
  return out;
}

// Joins the parts without spaces: 0x03 gives "BolIta", 0x81 gives "Bol080", and 0 gives an empty
// string.
std::string StyleSuffix(uint16_t bits) {
  static constexpr const char* kParts[] = {"Bol", "Ita", "Und", "Out", "Sha", "Con", "Ext"};
  std::string out;
  for (int i = 0; i < 7; ++i)
    if (bits & (1 << i)) out += kParts[i];
  if (bits & 0xFF80) {
    char others[16];
    std::snprintf(others, sizeof others, "%.3x", bits & 0xFF80);
    out += others;
  }
  return out;
}

// Shortens only the file name, so that style and size stay readable. With maxLength 12, the name
// "LongFontName", bits 1 and size 12, the rest is "Bol 12", which leaves room for 6 characters and
// gives "LongFoBol 12". When the rest leaves no room at all, the name is not cut.
std::string FontMenuText(bool outline, int32_t count, int32_t size, const CFontHandler& handler, uint16_t bits,
                         int32_t maxLength) {
  std::string name = FileNameOf(handler.Reference().path).substr(0, 255);
  std::string rest = StyleSuffix(bits);
  if (!outline) rest += count > 1 ? Format(" %d", size) + Format(" %d", count) : Format(" %d", size);
  const int32_t room = maxLength - static_cast<int32_t>(rest.size());
  if (static_cast<int32_t>(name.size() + rest.size()) > maxLength && room >= 1 && room <= 255)
    name.resize(static_cast<size_t>(room));
  return name + rest;
}

// ---- handlers ----

CFontHandler::CFontHandler(LStream& stream) {
  // Reads the fields in the order in which Write puts them: name, pixel size, depth, grey flag,
  // presence flag and, if that is set, the outline flag and the font. A change to one side must be
  // made on the other.
  stream.ReadSizedString(name_);
  uint8_t present = 0;
  stream.ReadInt16(pixelSize_).ReadInt16(depth_).ReadInt8(grey_).ReadInt8(present);
  if (present) {
    uint8_t outline;
    stream.ReadInt8(outline);
    ReadFont(stream, outline != 0);
  }
  FindConverters();
  if (CFontHandlersTable* table = FontHandlersTable()) table->Register(this);
}

// Only records where the font is; nothing is loaded here. An empty name is replaced by the
// description, which needs the reference and the metrics already in place.
CFontHandler::CFontHandler(const std::string& name, const SLinkedFile& reference, uint32_t type, int16_t pixelSize,
                           int16_t depth, bool grey)
    : reference_(reference), fileType_(type), pixelSize_(pixelSize), depth_(depth), grey_(grey ? 1 : 0) {
  name_ = name.empty() ? GetDescription() : name;
  FindConverters();
  if (CFontHandlersTable* table = FontHandlersTable()) table->Register(this);
}

// Takes ownership of the font, which must not be null, and copies its metrics so that they stay
// known after the font is detached.
CFontHandler::CFontHandler(CBmpFont* font) : bitmap_(font) {
  pixelSize_ = font->PixelSize(false);
  depth_ = static_cast<int16_t>(font->Depth());
  grey_ = !font->OwnsColorTable() && font->IsGreyscale() ? 1 : 0;
  name_ = GetDescription();
  FindConverters();
  if (CFontHandlersTable* table = FontHandlersTable()) table->Register(this);
}

CFontHandler::CFontHandler(COutlineFont* font) : outline_(font) {
  // The marker has to be set before GetDescription, because IsOutline judges by it alone and not
  // by the outline_ pointer.
  reference_.value3 = font->GetSizeMarker();
  name_ = GetDescription();
  FindConverters();
  if (CFontHandlersTable* table = FontHandlersTable()) table->Register(this);
}

CFontHandler::~CFontHandler() {
  if (CFontHandlersTable* table = FontHandlersTable()) table->Unregister(this);
}

// The font's bytes are found by reading it; they are kept, in a temporary stream, until the
// font is needed.
void CFontHandler::ReadFont(LStream& stream, bool outline) {
  auto saved = std::make_unique<CTmpFileStream>();
  if (outline) {
    // Building the font moves the stream just past its data, so the caller can go on reading
    // there. The object itself is dropped and only its bytes are kept.
    const COutlineFont font(stream);
    font.Write(*saved);
    reference_.value3 = font.GetSizeMarker();
    pixelSize_ = depth_ = 0;
    grey_ = 0;
  } else {
    const CBmpFont font(stream);
    font.Write(*saved);
  }
  saved->EndWrite(true);
  saved_ = std::move(saved);
}

// The results depend on fileType_, so this has to run again whenever that changes, as LoadFont
// does after a new file was chosen.
void CFontHandler::FindConverters() {
  CConverterRegistry* registry = GetConverterRegistry();
  converter_ = registry ? registry->FindByType(fileType_, 1) : nullptr;
  converter2_ = registry ? registry->FindByType(fileType_, 2) : nullptr;
}

bool CFontHandler::IsOutline() const { return reference_.value3 >= kTrueTypeSizeMarker; }

// Depth 4 with the grey flag and 12 pixels gives "12 Pixels, 16 Grays", the number being 1 <<
// depth_. Depth 0, as FindOrCreate passes it, is described like depth 1, by size alone.
std::string CFontHandler::GetDescription() const {
  if (IsOutline()) return "Outline";
  char text[96];
  if (depth_ <= 1)
    std::snprintf(text, sizeof text, "%d Pixels", pixelSize_);
  else if (depth_ <= 8)
    std::snprintf(text, sizeof text, "%d Pixels, %d %s", pixelSize_, 1 << depth_, grey_ ? "Grays" : "Colors");
  else if (depth_ == 16)
    std::snprintf(text, sizeof text, "%d Pixels, Thousands Colors", pixelSize_);
  else
    std::snprintf(text, sizeof text, "%d Pixels, Millions Colors", pixelSize_);
  return text;
}

// The style part brings its own leading space: family "Foo" with bits 1 and 12 pixels gives "Foo
// Bold 12 Pixels", and with bits 0 "Foo Plain 12 Pixels".
std::string CFontHandler::FormatName(const std::string& family, uint16_t bits) const {
  return family + StyleName(bits, true, false) + " " + GetDescription();
}

void CFontHandler::SetMetrics(int16_t pixelSize, int16_t depth, bool grey) {
  // Must be tested before the metrics change. A name equal to the old description is taken as
  // generated and follows the new metrics; a different name is kept.
  const bool generated = name_ == GetDescription();
  pixelSize_ = pixelSize;
  depth_ = depth;
  grey_ = grey ? 1 : 0;
  if (generated) name_ = GetDescription();
}

// Tries the font in memory first, then the saved bytes, then the referenced file. Returns 1 when
// the font is in memory afterwards and 0 otherwise; exceptions also end as 0.
int32_t CFontHandler::LoadFont(bool report) {
  try {
    if (IsOutline() ? outline_ != nullptr : bitmap_ != nullptr) return 1;
    if (saved_) {
      saved_->BeginRead();
      if (IsOutline())
        outline_ = std::make_unique<COutlineFont>(*saved_);
      else
        bitmap_ = std::make_unique<CBmpFont>(*saved_);
      // The saved bytes are kept and rewound, so a font that was detached later can be built from
      // them again.
      saved_->SetPosition(0, kStreamFromStart);
      return 1;
    }
    reference_.tested = false;
    CConverterRegistry* registry = GetConverterRegistry();
    // Repeats until the referenced file exists. A cancelled dialog or an empty path ends the load
    // without a message, while a file of an unsuitable type is reported and the user is asked
    // again.
    while (!reference_.Exists()) {
      auto& locate = FontDialogValues().locateFile;
      locate.missingPath = reference_.path;
      locate.chosenPath.clear();
      if (!AskFontDialog(FontDialog::locateFile, nullptr) || locate.chosenPath.empty()) return 0;
      CFileConverter* found = registry ? registry->FindForFile(locate.chosenPath) : nullptr;
      if (found && (found->Type() == kFamilyFileType || found->Type() == kFontFileType)) {
        // Only the path is replaced. The three values stay, so the handler still looks for the
        // same font, and of the same kind, in the new file.
        reference_.Set(locate.chosenPath.c_str(), reference_.value1, reference_.value2, reference_.value3);
        fileType_ = found->Type();
        FindConverters();
      } else {
        Report(kUnknownFormat);
      }
    }
    bool reported = false;
    if (converter_) {
      if (converter_->Type() == kFontFileType && IsOutline())
        outline_ = std::make_unique<COutlineFont>(reference_.path, kOutlineFontNone);
    } else if (IsOutline()) {
      outline_ = std::make_unique<COutlineFont>(reference_.path, kOutlineFontNone);
    } else if (report) {
      Report(kUnknownType);
      reported = true;
    }
    const bool loaded = IsOutline() ? outline_ != nullptr : bitmap_ != nullptr;
    // The reported flag keeps a failure that was already announced as an unknown type from raising
    // a second message box.
    if (!loaded && report && !reported) Report(kUnknownFormat);
    return loaded ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

// May show messages and ask for the file, since it loads with reporting on. On failure the stream,
// if given, gets one line that tells a file that is missing from one that exists but could not be
// loaded.
bool CFontHandler::CheckFont(LStream* errors) {
  if (LoadFont(true)) return true;
  if (errors) {
    char text[1024];
    if (reference_.Exists())
      std::snprintf(text, sizeof text, "Cannot load the font '%s' (ID=%d) from the file '%s'\n", name_.c_str(),
                    reference_.value1, reference_.path.c_str());
    else
      std::snprintf(text, sizeof text, "Cannot find the font file '%s'\n", reference_.path.c_str());
    errors->WriteRaw(text, static_cast<int32_t>(std::char_traits<char>::length(text)));
  }
  return false;
}

// Ignores both arguments. The copy gets its own font object and this handler's name, but neither
// the file path nor the saved bytes. Its constructor registers it, so the current table, if there
// is one, deletes it in the end.
CFontHandler* CFontHandler::Clone(uint32_t, int32_t) {
  if (!LoadFont(true)) return nullptr;
  CFontHandler* copy = nullptr;
  if (IsOutline() && outline_)
    copy = new CFontHandler(new COutlineFont(*outline_));
  else if (bitmap_)
    copy = new CFontHandler(new CBmpFont(*bitmap_));
  if (copy) copy->name_ = name_;
  return copy;
}

void CFontHandler::Write(LStream& stream) {
  stream.WriteSizedString(name_);
  stream.WriteInt16(pixelSize_).WriteInt16(depth_).WriteInt8(grey_);
  // Loads the font if necessary, which can prompt the user. When that fails, the record ends after
  // a 0, and the stream constructor then reads no font.
  const bool present = CheckFont(nullptr);
  stream.WriteInt8(present ? 1 : 0);
  if (!present) return;
  const bool outline = IsOutline();
  stream.WriteInt8(outline ? 1 : 0);
  if (outline)
    outline_->Write(stream);
  else
    bitmap_->Write(stream);
}

// Does not load the font: an outline font that is not in memory gets kSfntFileType and no
// extension. The directory is put in front unchanged, so it must end with its separator.
std::string CFontHandler::GetFileType(uint32_t& type, const std::string& name, const std::string& directory) const {
  std::string extension;
  if (IsOutline()) {
    type = outline_ ? outline_->GetMacType() : kSfntFileType;
    extension = outline_ ? outline_->GetExtension() : "";
  } else {
    type = kTextFileType;
    CConverterRegistry* registry = GetConverterRegistry();
    if (CFileConverter* c = registry ? registry->FindByType(kTextFileType, 1) : nullptr) extension = c->Extension();
  }
  return directory + name + extension;
}

// Does not load the font either; without a bitmap font in memory the call has no effect.
void CFontHandler::SetInfo(const CGeneralInfo& general, const CStyleInfo& style) {
  if (!bitmap_) return;
  bitmap_->generalInfo = general;
  bitmap_->styleInfo = style;
}

// Hands the font over to the caller, who must delete it; null when it is not in memory. The
// handler stays registered, and a later LoadFont looks for the font again.
CBmpFont* CFontHandler::DetachBitmapFont() { return bitmap_.release(); }
COutlineFont* CFontHandler::DetachOutlineFont() { return outline_.release(); }
bool CFontHandler::FileExists() { return reference_.Exists(); }

// Answers without loading. A suitcase file does not count by its mere existence; it needs a font
// in memory or saved bytes.
bool CFontHandler::HasFont() {
  if (bitmap_ || outline_ || saved_) return true;
  return fileType_ != kSuitcaseFileType && reference_.Exists();
}

std::string CFontHandler::ConverterName() const { return converter_ ? converter_->Name() : "Unknown"; }
uint32_t CFontHandler::ConverterType() const { return converter_ ? converter_->Type() : 0; }

// ---- the table ----

CFontHandlersTable* FontHandlersTable() { return TheTable(); }

CFontHandlersTable::CFontHandlersTable() {
  if (!TheTable()) TheTable() = this;
}

// Each deleted handler unregisters itself, which shortens the list until the loop ends. The
// handlers find this table through TheTable(), so that pointer may be cleared only after the loop.
CFontHandlersTable::~CFontHandlersTable() {
  while (handlers_.GetCount() > 0) delete *handlers_.ItemAt(static_cast<int32_t>(handlers_.GetCount()));
  if (TheTable() == this) TheTable() = nullptr;
}

bool CFontHandlersTable::OpenFile(const std::string& path) {
  CConverterRegistry* registry = GetConverterRegistry();
  CFileConverter* converter = registry ? registry->FindForFile(path) : nullptr;
  return converter && converter->Open(path);
}

// Registering a handler twice has no effect, so it sits in the list once and is deleted once.
void CFontHandlersTable::Register(CFontHandler* handler) {
  if (IndexOf(handler) == 0) handlers_.Append(handler);
}

void CFontHandlersTable::Unregister(CFontHandler* handler) {
  if (const int32_t at = IndexOf(handler)) handlers_.RemoveItems(1, at);
}

CFontHandler* CFontHandlersTable::HandlerAt(int32_t index) const {
  if (index < 1 || index > Count()) ThrowFontCheck("no such font handler");
  return *handlers_.ItemAt(index);
}

// Positions start at 1, which leaves 0 free to mean not found; Register and Unregister rely on
// that.
int32_t CFontHandlersTable::IndexOf(const CFontHandler* handler) const {
  for (int32_t i = 1; i <= Count(); ++i)
    if (*handlers_.ItemAt(i) == handler) return i;
  return 0;
}

// A value1 of -1 in the wanted reference matches any value1, while path and value3 must be equal.
// With -1 and value3 12, the first handler of that path with 12 is returned.
CFontHandler* CFontHandlersTable::FindHandler(const SLinkedFile& reference) const {
  for (int32_t i = 1; i <= Count(); ++i) {
    CFontHandler* h = *handlers_.ItemAt(i);
    const SLinkedFile& r = h->Reference();
    if (r.path == reference.path && (reference.value1 == -1 || r.value1 == reference.value1) &&
        r.value3 == reference.value3)
      return h;
  }
  return nullptr;
}

CFontHandler* CFontHandlersTable::FindHandler(const CBmpFont* font) const {
  for (int32_t i = 1; i <= Count(); ++i)
    if ((*handlers_.ItemAt(i))->BitmapFont() == font) return *handlers_.ItemAt(i);
  return nullptr;
}

// The new handler takes value3 as its pixel size and starts with depth 0. Its constructor puts it
// into the current table, so the same reference finds it next time.
CFontHandler* CFontHandlersTable::FindOrCreate(const SLinkedFile& reference, uint32_t type) {
  if (CFontHandler* h = FindHandler(reference)) return h;
  return new CFontHandler(std::string(), reference, type, static_cast<int16_t>(reference.value3), 0, false);
}

CFamilyDocument* CFontHandlersTable::DocumentAt(int32_t index) const {
  if (index < 1 || index > DocumentCount()) ThrowFontCheck("no such family document");
  return *documents_.ItemAt(index);
}

// Forgets the watched object when its closing is announced, so that watched_ does not point to a
// window that is gone.
void CFontHandlersTable::ListenToMessage(int32_t message, const void* parameter) {
  if (message == kWindowClosing && parameter == watched_) watched_ = nullptr;
}

namespace {
std::function<void(LStream&)>& ErrorsConsole() {
  static std::function<void(LStream&)> console;
  return console;
}
}  // namespace

void CFontHandlersTable::SetErrorsConsole(std::function<void(LStream&)> console) { ErrorsConsole() = std::move(console); }

// Rewinds the stream first, since it is usually left at the end of what was written. Without an
// installed console the text goes into a message box, cut to the bytes actually read; an empty
// stream shows nothing.
void CFontHandlersTable::ShowErrorsConsole(LStream& stream) {
  if (ErrorsConsole()) {
    stream.SetPosition(0, kStreamFromStart);
    ErrorsConsole()(stream);
    return;
  }
  const int32_t length = stream.GetLength();
  std::string text(static_cast<size_t>(std::max(length, 0)), '\0');
  stream.SetPosition(0, kStreamFromStart);
  if (length > 0) text.resize(static_cast<size_t>(stream.ReadAvailable(text.data(), length)));
  if (!text.empty()) plat::ShowMessageDlg(0, text, kCaptionId, 0x40);
}
