// rescomp: compiles the program's resource description (dialogs, menus, toolbars,
// accelerators, strings and PNG pictures) into C++ tables, after checking it: ids resolve,
// control ids are unique per dialog, every menu and toolbar command has a string, and every
// picture exists as a PNG of its declared size and depth (a toolbar's strip holds its buttons).
//
//   rescomp [--set <function> <header>] <ids header> <description> <output .cpp>
// The tables are reached through `const plat::ResourceSet& <function>()`, declared in <header>
// (by default LumitracResources in resources/lumitrac_resources.h).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/core/file.h"
#include "platform/core/text.h"
#include "platform/core/messages.h"
#include "platform/core/resources.h"

namespace fs = std::filesystem;
using namespace plat;

namespace {

struct Failure {
  std::string message;
};

// ---------------------------------------------------------------------------------------------
// Names of ids and flags.

std::map<std::string, int64_t> gIds;

const std::map<std::string, uint32_t>& FlagNames() {
  static const std::map<std::string, uint32_t> names = {
      {"WS_OVERLAPPED", WS_OVERLAPPED}, {"WS_POPUP", WS_POPUP}, {"WS_CHILD", WS_CHILD},
      {"WS_VISIBLE", WS_VISIBLE}, {"WS_DISABLED", WS_DISABLED}, {"WS_CAPTION", WS_CAPTION},
      {"WS_BORDER", WS_BORDER}, {"WS_DLGFRAME", WS_DLGFRAME}, {"WS_SYSMENU", WS_SYSMENU},
      {"WS_THICKFRAME", WS_THICKFRAME}, {"WS_GROUP", WS_GROUP}, {"WS_TABSTOP", WS_TABSTOP},
      {"WS_HSCROLL", WS_HSCROLL}, {"WS_VSCROLL", WS_VSCROLL}, {"WS_MINIMIZEBOX", WS_MINIMIZEBOX},
      {"WS_MAXIMIZEBOX", WS_MAXIMIZEBOX}, {"WS_CLIPCHILDREN", WS_CLIPCHILDREN},
      {"WS_CLIPSIBLINGS", WS_CLIPSIBLINGS}, {"WS_EX_DLGMODALFRAME", WS_EX_DLGMODALFRAME},
      {"WS_EX_TOOLWINDOW", WS_EX_TOOLWINDOW}, {"WS_EX_CLIENTEDGE", WS_EX_CLIENTEDGE},
      {"WS_EX_STATICEDGE", WS_EX_STATICEDGE}, {"WS_EX_TOPMOST", WS_EX_TOPMOST},
      {"DS_MODALFRAME", DS_MODALFRAME}, {"DS_SETFONT", DS_SETFONT}, {"DS_CENTER", DS_CENTER},
      {"DS_CONTROL", DS_CONTROL},
      {"BS_PUSHBUTTON", BS_PUSHBUTTON}, {"BS_DEFPUSHBUTTON", BS_DEFPUSHBUTTON}, {"BS_CHECKBOX", BS_CHECKBOX},
      {"BS_AUTOCHECKBOX", BS_AUTOCHECKBOX}, {"BS_RADIOBUTTON", BS_RADIOBUTTON}, {"BS_3STATE", BS_3STATE},
      {"BS_AUTO3STATE", BS_AUTO3STATE}, {"BS_GROUPBOX", BS_GROUPBOX}, {"BS_AUTORADIOBUTTON", BS_AUTORADIOBUTTON},
      {"BS_OWNERDRAW", BS_OWNERDRAW}, {"BS_LEFTTEXT", BS_LEFTTEXT}, {"BS_ICON", BS_ICON},
      {"BS_BITMAP", BS_BITMAP}, {"BS_PUSHLIKE", BS_PUSHLIKE}, {"BS_MULTILINE", BS_MULTILINE},
      {"BS_NOTIFY", BS_NOTIFY}, {"BS_FLAT", BS_FLAT},
      {"ES_LEFT", ES_LEFT}, {"ES_CENTER", ES_CENTER}, {"ES_RIGHT", ES_RIGHT}, {"ES_MULTILINE", ES_MULTILINE},
      {"ES_UPPERCASE", ES_UPPERCASE}, {"ES_LOWERCASE", ES_LOWERCASE}, {"ES_PASSWORD", ES_PASSWORD},
      {"ES_AUTOVSCROLL", ES_AUTOVSCROLL}, {"ES_AUTOHSCROLL", ES_AUTOHSCROLL}, {"ES_NOHIDESEL", ES_NOHIDESEL},
      {"ES_READONLY", ES_READONLY}, {"ES_WANTRETURN", ES_WANTRETURN}, {"ES_NUMBER", ES_NUMBER},
      {"SS_LEFT", SS_LEFT}, {"SS_CENTER", SS_CENTER}, {"SS_RIGHT", SS_RIGHT}, {"SS_ICON", SS_ICON},
      {"SS_BLACKRECT", SS_BLACKRECT}, {"SS_GRAYRECT", SS_GRAYRECT}, {"SS_WHITERECT", SS_WHITERECT},
      {"SS_BLACKFRAME", SS_BLACKFRAME}, {"SS_GRAYFRAME", SS_GRAYFRAME}, {"SS_WHITEFRAME", SS_WHITEFRAME},
      {"SS_SIMPLE", SS_SIMPLE}, {"SS_LEFTNOWORDWRAP", SS_LEFTNOWORDWRAP}, {"SS_OWNERDRAW", SS_OWNERDRAW},
      {"SS_BITMAP", SS_BITMAP}, {"SS_ETCHEDHORZ", SS_ETCHEDHORZ}, {"SS_ETCHEDVERT", SS_ETCHEDVERT},
      {"SS_ETCHEDFRAME", SS_ETCHEDFRAME}, {"SS_NOPREFIX", SS_NOPREFIX}, {"SS_NOTIFY", SS_NOTIFY},
      {"SS_CENTERIMAGE", SS_CENTERIMAGE}, {"SS_SUNKEN", SS_SUNKEN},
      {"CBS_SIMPLE", CBS_SIMPLE}, {"CBS_DROPDOWN", CBS_DROPDOWN}, {"CBS_DROPDOWNLIST", CBS_DROPDOWNLIST},
      {"CBS_OWNERDRAWFIXED", CBS_OWNERDRAWFIXED}, {"CBS_AUTOHSCROLL", CBS_AUTOHSCROLL}, {"CBS_SORT", CBS_SORT},
      {"CBS_HASSTRINGS", CBS_HASSTRINGS},
      {"LBS_NOTIFY", LBS_NOTIFY}, {"LBS_SORT", LBS_SORT}, {"LBS_MULTIPLESEL", LBS_MULTIPLESEL},
      {"LBS_OWNERDRAWFIXED", LBS_OWNERDRAWFIXED}, {"LBS_HASSTRINGS", LBS_HASSTRINGS},
      {"LBS_NOINTEGRALHEIGHT", LBS_NOINTEGRALHEIGHT}, {"LBS_EXTENDEDSEL", LBS_EXTENDEDSEL},
      {"SBS_HORZ", SBS_HORZ}, {"SBS_VERT", SBS_VERT},
      {"TBS_AUTOTICKS", TBS_AUTOTICKS}, {"TBS_VERT", TBS_VERT}, {"TBS_HORZ", TBS_HORZ}, {"TBS_TOP", TBS_TOP},
      {"TBS_BOTTOM", TBS_BOTTOM}, {"TBS_BOTH", TBS_BOTH}, {"TBS_NOTICKS", TBS_NOTICKS},
      {"TVS_HASBUTTONS", TVS_HASBUTTONS}, {"TVS_HASLINES", TVS_HASLINES}, {"TVS_LINESATROOT", TVS_LINESATROOT},
      {"TVS_EDITLABELS", TVS_EDITLABELS}, {"TVS_SHOWSELALWAYS", TVS_SHOWSELALWAYS},
      {"LVS_REPORT", LVS_REPORT}, {"LVS_SINGLESEL", LVS_SINGLESEL}, {"LVS_SHOWSELALWAYS", LVS_SHOWSELALWAYS},
      {"LVS_EDITLABELS", LVS_EDITLABELS}, {"LVS_NOCOLUMNHEADER", LVS_NOCOLUMNHEADER},
      {"UDS_WRAP", UDS_WRAP}, {"UDS_SETBUDDYINT", UDS_SETBUDDYINT}, {"UDS_ALIGNRIGHT", UDS_ALIGNRIGHT},
      {"UDS_ALIGNLEFT", UDS_ALIGNLEFT}, {"UDS_AUTOBUDDY", UDS_AUTOBUDDY}, {"UDS_ARROWKEYS", UDS_ARROWKEYS},
      {"UDS_HORZ", UDS_HORZ}, {"UDS_NOTHOUSANDS", UDS_NOTHOUSANDS},
  };
  return names;
}

const std::map<std::string, uint32_t>& KeyNames() {
  static const std::map<std::string, uint32_t> names = {
      {"VK_BACK", VK_BACK}, {"VK_TAB", VK_TAB}, {"VK_RETURN", VK_RETURN}, {"VK_ESCAPE", VK_ESCAPE},
      {"VK_SPACE", VK_SPACE}, {"VK_PRIOR", VK_PRIOR}, {"VK_NEXT", VK_NEXT}, {"VK_END", VK_END},
      {"VK_HOME", VK_HOME}, {"VK_LEFT", VK_LEFT}, {"VK_UP", VK_UP}, {"VK_RIGHT", VK_RIGHT}, {"VK_DOWN", VK_DOWN},
      {"VK_INSERT", VK_INSERT}, {"VK_DELETE", VK_DELETE}, {"VK_ADD", VK_ADD}, {"VK_SUBTRACT", VK_SUBTRACT},
      {"VK_F1", VK_F1}, {"VK_F2", VK_F1 + 1}, {"VK_F3", VK_F1 + 2}, {"VK_F4", VK_F1 + 3}, {"VK_F5", VK_F1 + 4},
      {"VK_F6", VK_F1 + 5}, {"VK_F7", VK_F1 + 6}, {"VK_F8", VK_F1 + 7}, {"VK_F9", VK_F1 + 8},
      {"VK_F10", VK_F1 + 9}, {"VK_F11", VK_F1 + 10}, {"VK_F12", VK_F1 + 11},
      {"VK_OEM_PLUS", VK_OEM_PLUS}, {"VK_OEM_MINUS", VK_OEM_MINUS},
  };
  return names;
}

// ---------------------------------------------------------------------------------------------
// Tokens.

struct Line {
  int number = 0;
  std::vector<std::string> words;   // quoted words keep their quotes
};

std::string Unquote(const std::string& w, const std::string& where) {
  if (w.size() < 2 || w.front() != '"' || w.back() != '"') throw Failure{where + ": expected a quoted text, got " + w};
  std::string out;
  for (size_t i = 1; i + 1 < w.size(); ++i) {
    if (w[i] == '\\' && i + 2 < w.size()) {
      const char c = w[++i];
      out += c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
    } else {
      out += w[i];
    }
  }
  return out;
}

std::vector<Line> Tokenise(const std::string& text, const std::string& file) {
  std::vector<Line> lines;
  std::istringstream in(text);
  std::string raw;
  int n = 0;
  while (std::getline(in, raw)) {
    ++n;
    Line l{n, {}};
    for (size_t i = 0; i < raw.size();) {
      const char c = raw[i];
      if (c == ' ' || c == '\t' || c == '\r' || c == ',') {
        ++i;
      } else if (c == '#') {
        break;
      } else if (c == '"') {
        size_t j = i + 1;
        while (j < raw.size() && raw[j] != '"') j += raw[j] == '\\' ? 2 : 1;
        if (j >= raw.size()) throw Failure{file + ":" + std::to_string(n) + ": unterminated text"};
        l.words.push_back(raw.substr(i, j + 1 - i));
        i = j + 1;
      } else if (c == '|') {
        l.words.emplace_back("|");
        ++i;
      } else {
        size_t j = i;
        while (j < raw.size() && raw[j] != ' ' && raw[j] != '\t' && raw[j] != ',' && raw[j] != '|' && raw[j] != '\r')
          ++j;
        l.words.push_back(raw.substr(i, j - i));
        i = j;
      }
    }
    if (!l.words.empty()) lines.push_back(std::move(l));
  }
  return lines;
}

int64_t Number(const std::string& w, const std::string& where) {
  if (w.empty()) throw Failure{where + ": missing number"};
  if (auto it = gIds.find(w); it != gIds.end()) return it->second;
  char* end = nullptr;
  const long long v = std::strtoll(w.c_str(), &end, 0);
  if (*end != '\0') throw Failure{where + ": unknown id or number " + w};
  return v;
}

uint32_t Flags(const std::vector<std::string>& words, size_t from, size_t to, uint32_t start, const std::string& where) {
  uint32_t v = start;
  bool negate = false;
  for (size_t i = from; i < to; ++i) {
    const std::string& w = words[i];
    if (w == "|") continue;
    if (w == "NOT") {
      negate = true;
      continue;
    }
    uint32_t f;
    if (auto it = FlagNames().find(w); it != FlagNames().end()) f = it->second;
    else f = static_cast<uint32_t>(Number(w, where));
    v = negate ? (v & ~f) : (v | f);
    negate = false;
  }
  return v;
}

// ---------------------------------------------------------------------------------------------
// The description.

struct Item {
  CtlClass cls;
  int64_t id;
  std::string text;
  int64_t x, y, cx, cy;
  uint32_t style;
  uint32_t exStyle = 0;
  int64_t image = 0;
  std::string className;
  int line;
};

struct DialogRes {
  int64_t id;
  std::string caption;
  int64_t x, y, cx, cy;
  uint32_t style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  uint32_t exStyle = 0;
  std::string fontFace = "MS Shell Dlg";
  int64_t fontPoints = 8;
  std::vector<Item> items;
  int line;
};

struct MenuItemRes {
  int depth;
  uint8_t flags;
  int64_t id;
  std::string text;
  int line;
};

struct MenuRes {
  int64_t id;
  std::vector<MenuItemRes> items;
};

struct ToolbarRes {
  int64_t id;
  int64_t w, h;
  std::vector<int64_t> commands;
  int line;
};

struct AccelRes {
  int64_t id;
  std::vector<AccelEntry> entries;
};

struct ImageRes {
  int64_t id;
  ImageKind kind;
  std::string file;
  int64_t w, h, depth;
  int64_t hotX = 0, hotY = 0;
  std::vector<uint8_t> bytes;
  int line;
};

struct Description {
  std::vector<DialogRes> dialogs;
  std::vector<MenuRes> menus;
  std::vector<ToolbarRes> toolbars;
  std::vector<AccelRes> accels;
  std::vector<ImageRes> images;
  std::map<int64_t, std::string> strings;
  std::vector<ImageRes> usedImages;  // of the sets this one is installed over
};

struct ControlKind {
  CtlClass cls;
  uint32_t style;
  bool hasText;
};

const std::map<std::string, ControlKind>& Kinds() {
  static const std::map<std::string, ControlKind> kinds = {
      {"ltext", {CtlClass::staticText, SS_LEFT | WS_GROUP, true}},
      {"ctext", {CtlClass::staticText, SS_CENTER | WS_GROUP, true}},
      {"rtext", {CtlClass::staticText, SS_RIGHT | WS_GROUP, true}},
      {"pushbutton", {CtlClass::button, BS_PUSHBUTTON | WS_TABSTOP, true}},
      {"defpushbutton", {CtlClass::button, BS_DEFPUSHBUTTON | WS_TABSTOP, true}},
      {"checkbox", {CtlClass::button, BS_CHECKBOX | WS_TABSTOP, true}},
      {"autocheckbox", {CtlClass::button, BS_AUTOCHECKBOX | WS_TABSTOP, true}},
      {"state3", {CtlClass::button, BS_3STATE | WS_TABSTOP, true}},
      {"auto3state", {CtlClass::button, BS_AUTO3STATE | WS_TABSTOP, true}},
      {"radiobutton", {CtlClass::button, BS_RADIOBUTTON, true}},
      {"autoradiobutton", {CtlClass::button, BS_AUTORADIOBUTTON, true}},
      {"groupbox", {CtlClass::button, BS_GROUPBOX, true}},
      {"edittext", {CtlClass::edit, ES_LEFT | WS_BORDER | WS_TABSTOP, false}},
      {"combobox", {CtlClass::comboBox, WS_TABSTOP, false}},
      {"listbox", {CtlClass::listBox, LBS_NOTIFY | WS_BORDER, false}},
      {"scrollbar", {CtlClass::scrollBar, SBS_HORZ, false}},
  };
  return kinds;
}

CtlClass ClassOf(const std::string& name, std::string& custom) {
  const std::string lower = plat::AsciiLowered(name);
  if (lower == "button") return CtlClass::button;
  if (lower == "edit") return CtlClass::edit;
  if (lower == "static") return CtlClass::staticText;
  if (lower == "combobox") return CtlClass::comboBox;
  if (lower == "listbox") return CtlClass::listBox;
  if (lower == "scrollbar") return CtlClass::scrollBar;
  if (lower == "msctls_trackbar32") return CtlClass::trackbar;
  if (lower == "systreeview32") return CtlClass::treeView;
  if (lower == "syslistview32") return CtlClass::listView;
  if (lower == "sysheader32") return CtlClass::header;
  if (lower == "toolbarwindow32") return CtlClass::toolbar;
  if (lower == "msctls_progress32") return CtlClass::progress;
  if (lower == "msctls_updown32") return CtlClass::upDown;
  custom = name;
  return CtlClass::custom;
}

std::vector<uint8_t> ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return {};
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The #define lines of an ids header and of the headers it includes ("..." paths are looked
// for beside it and then in each folder above it, as the project's include root lies there).
void ParseIds(const fs::path& header, int depth = 0) {
  if (depth == 0)
    gIds = {{"IDOK", IDOK}, {"IDCANCEL", IDCANCEL}, {"IDABORT", IDABORT}, {"IDRETRY", IDRETRY},
            {"IDIGNORE", IDIGNORE}, {"IDYES", IDYES}, {"IDNO", IDNO}, {"IDC_STATIC", IDC_STATIC}};
  if (depth > 8) throw Failure{header.string() + ": ids headers include each other too deeply"};
  const std::vector<uint8_t> bytes = ReadAll(header);
  if (bytes.empty()) throw Failure{header.string() + ": cannot read"};
  std::istringstream in(std::string(bytes.begin(), bytes.end()));
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream l(line);
    std::string def, name, value;
    if (!(l >> def >> name) || def.empty() || def[0] != '#') continue;
    if (def == "#include" && name.size() > 2 && name.front() == '"' && name.back() == '"') {
      const std::string inc = name.substr(1, name.size() - 2);
      fs::path found;
      for (fs::path dir = header.parent_path(); found.empty(); dir = dir.parent_path()) {
        if (fs::exists(dir / inc)) found = dir / inc;
        if (dir == dir.parent_path() || dir.empty()) break;
      }
      if (found.empty()) throw Failure{header.string() + ": cannot find the included " + inc};
      ParseIds(found, depth + 1);
      continue;
    }
    if (def != "#define" || !(l >> value)) continue;
    char* end = nullptr;
    const long long v = std::strtoll(value.c_str(), &end, 0);
    if (*end == '\0') gIds[name] = v;
  }
}

void CheckPng(ImageRes& img, const fs::path& base, const std::string& where) {
  const fs::path p = base / img.file;
  img.bytes = ReadAll(p);
  static const uint8_t sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (img.bytes.size() < 33 || !std::equal(sig, sig + 8, img.bytes.begin()))
    throw Failure{where + ": " + p.string() + " is missing or not a PNG picture"};
  auto be32 = [&](size_t at) {
    return (uint32_t{img.bytes[at]} << 24) | (uint32_t{img.bytes[at + 1]} << 16) | (uint32_t{img.bytes[at + 2]} << 8) |
           img.bytes[at + 3];
  };
  const uint32_t w = be32(16), h = be32(20);
  const int bitDepth = img.bytes[24], colourType = img.bytes[25];
  const int channels = colourType == 2 ? 3 : colourType == 4 ? 2 : colourType == 6 ? 4 : 1;
  const int depth = bitDepth * channels;
  if (w != img.w || h != img.h)
    throw Failure{where + ": " + img.file + " is " + std::to_string(w) + "x" + std::to_string(h) + ", declared " +
                  std::to_string(img.w) + "x" + std::to_string(img.h)};
  if (depth != img.depth)
    throw Failure{where + ": " + img.file + " has depth " + std::to_string(depth) + ", declared " +
                  std::to_string(img.depth)};
}

void Size(const std::string& w, int64_t& x, int64_t& y, const std::string& where) {
  const size_t at = w.find('x');
  if (at == std::string::npos) throw Failure{where + ": expected a size like 16x15, got " + w};
  x = Number(w.substr(0, at), where);
  y = Number(w.substr(at + 1), where);
}

// Reads one description, a resource at a time; each kind has its own reader below, which
// starts at the resource's first line and leaves `i` on its last.
class Parser {
public:
  Parser(const std::vector<Line>& lines, std::string file, fs::path base)
      : lines_(lines), file_(std::move(file)), base_(std::move(base)) {}

  Description Run(int depth = 0) {
    depth_ = depth;
    for (i_ = 0; i_ < lines_.size(); ++i_) {
      const std::string& kw = lines_[i_].words[0];
      if (kw == "string") String();
      else if (kw == "strings") Strings();
      else if (kw == "bitmap" || kw == "icon" || kw == "cursor") Image();
      else if (kw == "dialog") Dialog();
      else if (kw == "menu") Menu();
      else if (kw == "toolbar") Toolbar();
      else if (kw == "accelerators") Accelerators();
      else if (kw == "uses") Uses();
      else throw Failure{Where() + ": unknown resource kind " + kw};
    }
    return std::move(d_);
  }

private:
  const std::vector<std::string>& Words() const { return lines_[i_].words; }
  std::string Where(size_t at) const { return file_ + ":" + std::to_string(lines_[at].number); }
  std::string Where() const { return Where(i_); }
  void Need(size_t n) const {
    if (Words().size() < n) throw Failure{Where() + ": too few words for " + Words()[0]};
  }
  void Unique(int kind, int64_t id, const char* what) {
    if (!seen_.insert({kind, id}).second) throw Failure{Where() + ": " + what + " " + std::to_string(id) + " defined twice"};
  }
  // Hands every line up to the matching "end" to `body` and moves `i` onto the end.
  template <class Body>
  void Block(Body body) {
    const size_t start = i_;
    size_t j = i_ + 1;
    for (; j < lines_.size() && lines_[j].words[0] != "end"; ++j) body(lines_[j], Where(j));
    if (j >= lines_.size()) throw Failure{Where(start) + ": " + lines_[start].words[0] + " without end"};
    i_ = j;
  }
  void AddString(const std::string& idWord, const std::string& text, const std::string& at) {
    if (!d_.strings.emplace(Number(idWord, at), Unquote(text, at)).second)
      throw Failure{at + ": string " + idWord + " defined twice"};
  }

  // string ID "text"
  void String() {
    Need(3);
    AddString(Words()[1], Words()[2], Where());
  }

  // strings / ID "text" ... / end
  void Strings() {
    Block([&](const Line& s, const std::string& at) {
      if (s.words.size() < 2) throw Failure{at + ": a string needs an id and a text"};
      AddString(s.words[0], s.words[1], at);
    });
  }

  // bitmap|icon|cursor ID "file.png" WxH DEPTH [hotspot X Y]
  void Image() {
    Need(5);
    const auto& w = Words();
    ImageRes img;
    img.kind = w[0] == "bitmap" ? ImageKind::bitmap : w[0] == "icon" ? ImageKind::icon : ImageKind::cursor;
    img.id = Number(w[1], Where());
    img.file = Unquote(w[2], Where());
    Size(w[3], img.w, img.h, Where());
    img.depth = Number(w[4], Where());
    if (img.kind == ImageKind::cursor) {
      if (w.size() < 8 || w[5] != "hotspot") throw Failure{Where() + ": a cursor needs: hotspot X Y"};
      img.hotX = Number(w[6], Where());
      img.hotY = Number(w[7], Where());
    }
    img.line = lines_[i_].number;
    Unique(static_cast<int>(img.kind), img.id, w[0].c_str());
    CheckPng(img, base_, Where());
    d_.images.push_back(std::move(img));
  }

  // One control line of a dialog.
  static Item Control(const std::vector<std::string>& v, const std::string& at, int line) {
    Item it{};
    it.line = line;
    size_t k = 1;
    if (v[0] == "icon") {
      // icon CONTROL-ID IMAGE-ID X Y CX CY [flags]
      if (v.size() < 7) throw Failure{at + ": icon needs a control id, an icon id and a rectangle"};
      it.cls = CtlClass::staticText;
      it.id = Number(v[1], at);
      it.image = Number(v[2], at);
      it.style = SS_ICON;
      k = 3;
    } else if (v[0] == "control") {
      // control ID "text" "class" X Y CX CY [flags]
      if (v.size() < 8) throw Failure{at + ": control needs an id, a text, a class and a rectangle"};
      it.id = Number(v[1], at);
      it.text = Unquote(v[2], at);
      it.cls = ClassOf(Unquote(v[3], at), it.className);
      it.style = 0;
      k = 4;
    } else {
      auto kind = Kinds().find(v[0]);
      if (kind == Kinds().end()) throw Failure{at + ": unknown control kind " + v[0]};
      it.cls = kind->second.cls;
      it.style = kind->second.style;
      it.id = Number(v.size() > 1 ? v[1] : "", at);
      k = 2;
      if (kind->second.hasText) {
        if (v.size() < 3) throw Failure{at + ": " + v[0] + " needs a text"};
        it.text = Unquote(v[2], at);
        k = 3;
      }
    }
    if (v.size() < k + 4) throw Failure{at + ": missing rectangle"};
    it.x = Number(v[k], at);
    it.y = Number(v[k + 1], at);
    it.cx = Number(v[k + 2], at);
    it.cy = Number(v[k + 3], at);
    it.style = Flags(v, k + 4, v.size(), it.style | WS_CHILD | WS_VISIBLE, at);
    if (it.id == -1) it.id = static_cast<int64_t>(IDC_STATIC);  // ids are 16 bits in a template
    return it;
  }

  // dialog ID X Y CX CY "caption" / style, exstyle, font and control lines / end
  void Dialog() {
    Need(7);
    const auto& w = Words();
    DialogRes dlg;
    dlg.id = Number(w[1], Where());
    dlg.x = Number(w[2], Where());
    dlg.y = Number(w[3], Where());
    dlg.cx = Number(w[4], Where());
    dlg.cy = Number(w[5], Where());
    dlg.caption = Unquote(w[6], Where());
    dlg.line = lines_[i_].number;
    Unique(10, dlg.id, "dialog");
    std::set<int64_t> ids;
    Block([&](const Line& s, const std::string& at) {
      const auto& v = s.words;
      if (v[0] == "style") {
        dlg.style = Flags(v, 1, v.size(), 0, at);
      } else if (v[0] == "exstyle") {
        dlg.exStyle = Flags(v, 1, v.size(), 0, at);
      } else if (v[0] == "font") {
        if (v.size() < 3) throw Failure{at + ": font needs a size and a face"};
        dlg.fontPoints = Number(v[1], at);
        dlg.fontFace = Unquote(v[2], at);
      } else {
        Item it = Control(v, at, s.number);
        if (it.id != static_cast<int64_t>(IDC_STATIC) && !ids.insert(it.id).second)
          throw Failure{at + ": control id " + std::to_string(it.id) + " used twice in dialog " + std::to_string(dlg.id)};
        dlg.items.push_back(std::move(it));
      }
    });
    d_.dialogs.push_back(std::move(dlg));
  }

  // menu ID / popup "text" ... end, item ID "text" [grayed] [checked], separator / end
  void Menu() {
    Need(2);
    MenuRes m;
    m.id = Number(Words()[1], Where());
    Unique(11, m.id, "menu");
    const size_t start = i_;
    int depth = 0;
    size_t j = i_ + 1;
    for (; j < lines_.size(); ++j) {
      const auto& v = lines_[j].words;
      const std::string at = Where(j);
      if (v[0] == "end") {
        if (depth == 0) break;
        --depth;
        continue;
      }
      MenuItemRes it{depth, 0, 0, {}, lines_[j].number};
      if (v[0] == "popup") {
        if (v.size() < 2) throw Failure{at + ": popup needs a text"};
        it.flags = MFT_POPUP;
        it.text = Unquote(v[1], at);
        ++depth;
      } else if (v[0] == "separator") {
        it.flags = MFT_SEPARATOR;
      } else if (v[0] == "item") {
        if (v.size() < 3) throw Failure{at + ": item needs an id and a text"};
        it.id = Number(v[1], at);
        it.text = Unquote(v[2], at);
        for (size_t k = 3; k < v.size(); ++k) {
          if (v[k] == "grayed") it.flags |= MFS_GRAYED;
          else if (v[k] == "checked") it.flags |= MFS_CHECKED;
          else throw Failure{at + ": unknown item option " + v[k]};
        }
      } else {
        throw Failure{at + ": unknown menu entry " + v[0]};
      }
      m.items.push_back(it);
    }
    if (j >= lines_.size()) throw Failure{Where(start) + ": menu without end"};
    i_ = j;
    d_.menus.push_back(std::move(m));
  }

  // toolbar ID WxH / button ID, separator / end
  void Toolbar() {
    Need(3);
    ToolbarRes t;
    t.id = Number(Words()[1], Where());
    Size(Words()[2], t.w, t.h, Where());
    t.line = lines_[i_].number;
    Unique(12, t.id, "toolbar");
    Block([&](const Line& s, const std::string& at) {
      if (s.words[0] == "separator") t.commands.push_back(0);
      else if (s.words[0] == "button" && s.words.size() > 1) t.commands.push_back(Number(s.words[1], at));
      else throw Failure{at + ": expected button ID or separator"};
    });
    d_.toolbars.push_back(std::move(t));
  }

  // accelerators ID / KEY COMMAND [ctrl] [shift] [alt] / end; KEY is "c" or a VK_ name
  void Accelerators() {
    Need(2);
    AccelRes a;
    a.id = Number(Words()[1], Where());
    Unique(13, a.id, "accelerator table");
    Block([&](const Line& s, const std::string& at) {
      const auto& v = s.words;
      if (v.size() < 2) throw Failure{at + ": an accelerator needs a key and a command"};
      AccelEntry e{FVIRTKEY, 0, 0};
      if (v[0].front() == '"') {
        const std::string k = Unquote(v[0], at);
        if (k.size() != 1) throw Failure{at + ": a key text is one character"};
        e.key = static_cast<uint32_t>(std::toupper(static_cast<unsigned char>(k[0])));
      } else if (auto it = KeyNames().find(v[0]); it != KeyNames().end()) {
        e.key = it->second;
      } else {
        throw Failure{at + ": unknown key " + v[0]};
      }
      e.command = static_cast<uint32_t>(Number(v[1], at));
      for (size_t k = 2; k < v.size(); ++k) {
        if (v[k] == "ctrl") e.flags |= FCONTROL;
        else if (v[k] == "shift") e.flags |= FSHIFT;
        else if (v[k] == "alt") e.flags |= FALT;
        else throw Failure{at + ": unknown modifier " + v[k]};
      }
      a.entries.push_back(e);
    });
    d_.accels.push_back(std::move(a));
  }

  // uses "other.res": another set the program installs beneath this one. Its pictures count
  // as there for this set's checks; nothing of it is emitted here.
  void Uses() {
    Need(2);
    if (depth_ > 8) throw Failure{Where() + ": descriptions use each other too deeply"};
    const fs::path other = base_ / Unquote(Words()[1], Where());
    const std::vector<uint8_t> text = ReadAll(other);
    if (text.empty()) throw Failure{Where() + ": cannot read " + other.string()};
    Description used =
        Parser(Tokenise(std::string(text.begin(), text.end()), other.string()), other.string(), other.parent_path())
            .Run(depth_ + 1);
    for (auto* images : {&used.images, &used.usedImages})
      for (ImageRes& img : *images) d_.usedImages.push_back(std::move(img));
  }

  const std::vector<Line>& lines_;
  std::string file_;
  fs::path base_;
  size_t i_ = 0;
  int depth_ = 0;
  Description d_;
  std::set<std::pair<int, int64_t>> seen_;  // (kind, id)
};

void Check(const Description& d, const std::string& file) {
  auto hasString = [&](int64_t id) { return d.strings.count(id) != 0; };
  for (const MenuRes& m : d.menus)
    for (const MenuItemRes& it : m.items)
      if (!(it.flags & (MFT_POPUP | MFT_SEPARATOR)) && !hasString(it.id))
        throw Failure{file + ":" + std::to_string(it.line) + ": command " + std::to_string(it.id) + " has no string"};
  for (const ToolbarRes& t : d.toolbars) {
    int64_t buttons = 0;
    for (int64_t c : t.commands) {
      if (!c) continue;
      ++buttons;
      if (!hasString(c))
        throw Failure{file + ":" + std::to_string(t.line) + ": toolbar command " + std::to_string(c) + " has no string"};
    }
    const ImageRes* strip = nullptr;
    for (const ImageRes& img : d.images)
      if (img.kind == ImageKind::bitmap && img.id == t.id) strip = &img;
    if (!strip) throw Failure{file + ":" + std::to_string(t.line) + ": toolbar " + std::to_string(t.id) + " has no bitmap"};
    if (strip->w != buttons * t.w || strip->h != t.h)
      throw Failure{file + ":" + std::to_string(t.line) + ": the bitmap of toolbar " + std::to_string(t.id) + " is not " +
                    std::to_string(buttons) + " buttons of " + std::to_string(t.w) + "x" + std::to_string(t.h)};
  }
  for (const DialogRes& dlg : d.dialogs)
    for (const Item& it : dlg.items)
      if (it.image) {
        bool found = false;
        for (const auto* images : {&d.images, &d.usedImages})
          for (const ImageRes& img : *images) found = found || (img.id == it.image && img.kind != ImageKind::cursor);
        if (!found)
          throw Failure{file + ":" + std::to_string(it.line) + ": picture " + std::to_string(it.image) + " does not exist"};
      }
}

// ---------------------------------------------------------------------------------------------
// Output.

std::string Literal(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') out += '\\', out += static_cast<char>(c);
    else if (c == '\n') out += "\\n";
    else if (c == '\t') out += "\\t";
    else if (c == '\r') out += "\\r";
    else if (c < 0x20 || c >= 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

const char* ClassName(CtlClass c) {
  switch (c) {
    case CtlClass::button: return "button";
    case CtlClass::edit: return "edit";
    case CtlClass::staticText: return "staticText";
    case CtlClass::comboBox: return "comboBox";
    case CtlClass::listBox: return "listBox";
    case CtlClass::scrollBar: return "scrollBar";
    case CtlClass::trackbar: return "trackbar";
    case CtlClass::treeView: return "treeView";
    case CtlClass::listView: return "listView";
    case CtlClass::header: return "header";
    case CtlClass::toolbar: return "toolbar";
    case CtlClass::progress: return "progress";
    case CtlClass::upDown: return "upDown";
    case CtlClass::custom: return "custom";
  }
  return "custom";
}

struct SetName {
  std::string function = "LumitracResources";
  std::string header = "resources/lumitrac_resources.h";
};

std::string Emit(const Description& d, const SetName& name) {
  std::ostringstream o;
  o << "// Made by rescomp from the resource description; do not edit.\n"
    << "#include \"platform/core/messages.h\"\n#include \"" << name.header << "\"\n\n"
    << "namespace {\nusing namespace plat;\n\n";
  for (const ImageRes& img : d.images) {
    o << "constexpr uint8_t png_" << static_cast<int>(img.kind) << "_" << img.id << "[] = {";
    for (size_t i = 0; i < img.bytes.size(); ++i) o << (i % 24 == 0 ? "\n  " : "") << static_cast<int>(img.bytes[i]) << ",";
    o << "\n};\n";
  }
  for (const DialogRes& dlg : d.dialogs) {
    if (dlg.items.empty()) continue;
    o << "constexpr DlgItemTemplate dlg_" << dlg.id << "[] = {\n";
    for (const Item& it : dlg.items)
      o << "  {CtlClass::" << ClassName(it.cls) << ", " << static_cast<uint32_t>(it.id) << "u, " << Literal(it.text)
        << ", " << it.x << ", " << it.y << ", " << it.cx << ", " << it.cy << ", 0x" << std::hex << it.style << "u, 0x"
        << it.exStyle << std::dec << "u, " << it.image << "u, " << Literal(it.className) << "},\n";
    o << "};\n";
  }
  for (const MenuRes& m : d.menus) {
    o << "constexpr MenuItemTemplate menu_" << m.id << "[] = {\n";
    for (const MenuItemRes& it : m.items)
      o << "  {" << it.depth << ", " << static_cast<int>(it.flags) << ", " << it.id << "u, " << Literal(it.text) << "},\n";
    o << "};\n";
  }
  for (const ToolbarRes& t : d.toolbars) {
    o << "constexpr uint32_t toolbar_" << t.id << "[] = {";
    for (int64_t c : t.commands) o << c << "u, ";
    o << "};\n";
  }
  for (const AccelRes& a : d.accels) {
    o << "constexpr AccelEntry accel_" << a.id << "[] = {\n";
    for (const AccelEntry& e : a.entries)
      o << "  {" << static_cast<int>(e.flags) << ", " << e.key << "u, " << e.command << "u},\n";
    o << "};\n";
  }
  auto table = [&](const char* type, const char* name, size_t n, auto row) {
    if (n == 0) return;
    o << "constexpr " << type << " " << name << "[] = {\n";
    for (size_t i = 0; i < n; ++i) row(i);
    o << "};\n";
  };
  table("DialogTemplate", "dialogs", d.dialogs.size(), [&](size_t i) {
    const DialogRes& g = d.dialogs[i];
    o << "  {" << g.id << "u, " << Literal(g.caption) << ", " << g.x << ", " << g.y << ", " << g.cx << ", " << g.cy
      << ", 0x" << std::hex << g.style << "u, 0x" << g.exStyle << std::dec << "u, " << Literal(g.fontFace) << ", "
      << g.fontPoints << ", ";
    if (g.items.empty()) o << "{}";
    else o << "dlg_" << g.id;
    o << "},\n";
  });
  table("MenuTemplate", "menus", d.menus.size(),
        [&](size_t i) { o << "  {" << d.menus[i].id << "u, menu_" << d.menus[i].id << "},\n"; });
  table("ToolbarTemplate", "toolbars", d.toolbars.size(), [&](size_t i) {
    const ToolbarRes& t = d.toolbars[i];
    o << "  {" << t.id << "u, " << t.w << ", " << t.h << ", toolbar_" << t.id << "},\n";
  });
  table("AccelTemplate", "accels", d.accels.size(),
        [&](size_t i) { o << "  {" << d.accels[i].id << "u, accel_" << d.accels[i].id << "},\n"; });
  table("ImageResource", "images", d.images.size(), [&](size_t i) {
    const ImageRes& g = d.images[i];
    const char* kind = g.kind == ImageKind::bitmap ? "bitmap" : g.kind == ImageKind::icon ? "icon" : "cursor";
    o << "  {" << g.id << "u, ImageKind::" << kind << ", " << g.w << ", " << g.h << ", " << g.depth << ", " << g.hotX
      << ", " << g.hotY << ", png_" << static_cast<int>(g.kind) << "_" << g.id << "},\n";
  });
  table("StringResource", "strings", d.strings.size(), [&](size_t i) {
    auto it = std::next(d.strings.begin(), static_cast<ptrdiff_t>(i));
    o << "  {" << it->first << "u, " << Literal(it->second) << "},\n";
  });
  o << "\n}  // namespace\n\n"
    << "const plat::ResourceSet& " << name.function << "() {\n  static constexpr plat::ResourceSet set{\n"
    << "      " << (d.dialogs.empty() ? "{}" : "dialogs") << ",\n"
    << "      " << (d.menus.empty() ? "{}" : "menus") << ",\n"
    << "      " << (d.toolbars.empty() ? "{}" : "toolbars") << ",\n"
    << "      " << (d.accels.empty() ? "{}" : "accels") << ",\n"
    << "      " << (d.images.empty() ? "{}" : "images") << ",\n"
    << "      " << (d.strings.empty() ? "{}" : "strings") << "};\n  return set;\n}\n";
  return o.str();
}

}  // namespace

int main(int argc, char** argv) {
  SetName name;
  if (argc == 7 && std::string(argv[1]) == "--set") {
    name = {argv[2], argv[3]};
    argv += 3;
    argc -= 3;
  }
  if (argc != 4) {
    std::cerr << "usage: rescomp [--set <function> <header>] <ids header> <description> <output .cpp>\n";
    return 2;
  }
  try {
    ParseIds(argv[1]);
    const std::vector<uint8_t> text = ReadAll(argv[2]);
    if (text.empty()) throw Failure{std::string(argv[2]) + ": cannot read"};
    const Description d =
        Parser(Tokenise(std::string(text.begin(), text.end()), argv[2]), argv[2], fs::path(argv[2]).parent_path()).Run();
    Check(d, argv[2]);
    // A failed run leaves no half-made source behind.
    ReplaceFileAtomically(argv[3], Emit(d, name), 0644);
  } catch (const Failure& f) {
    std::cerr << f.message << "\n";
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "rescomp: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
