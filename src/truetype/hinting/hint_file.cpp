/*
 * Turns an interpreter's hinting state into plain text and back. The sections run in one fixed
 * order: points, bottom zones, top zones, horizontal stems, vertical stems, commands. Saving and
 * loading must agree on that order and on the counts, because whitespace is the only separator.
 * Saving builds the whole text in memory before it touches the disk, while loading fills the
 * interpreter section by section.
 */
#include "truetype/hinting/hint_interpreter.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <locale>
#include <sstream>
#include <system_error>

namespace {

// Indexed by type code; "rgh" and "rgv" stand twice and read as their first codes.
constexpr std::array<const char*, 24> kKeywords = {
    "null", "at", "ab", "slh", "slv", "dlh", "dlv", "ah", "av",  "pgh", "pgv", "rgh",
    "rgv",  "ih", "iv", "pgxy", "rgh", "rgv", "rih", "riv", "mdh", "mdv", "dh",  "dv"};

// Halves round down: 2.5 gives 2 and -2.5 gives -3. The clamp comes before the cast, which is
// undefined for a double outside the 32-bit range.
int32_t Nearest(double v) { return static_cast<int32_t>(std::clamp(std::ceil(v - 0.5), -2147483648.0, 2147483647.0)); }

std::string Upper(std::string s) {
  // toupper takes unsigned char values, so a negative char has to be converted first.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

int32_t KeywordType(const std::string& word) {
  const std::string lower = Lower(word);
  for (size_t t = 0; t < kKeywords.size(); ++t)
    if (lower == kKeywords[t]) return static_cast<int32_t>(t);
  return -1;
}

void WriteZones(std::ostream& out, const std::vector<TTH_ZONE>& zones, const char* label) {
  out << zones.size() << ' ' << label << '\n';
  for (const TTH_ZONE& z : zones) out << z.position << ' ' << z.width << '\n';
}

void WriteStems(std::ostream& out, const std::vector<int32_t>& stems, const char* label) {
  out << stems.size() << ' ' << label << '\n';
  for (int32_t w : stems) out << w << '\n';
}

// A section header: the count and its label, which is read and not compared.
bool ReadHeader(std::istream& in, int32_t* count) {
  std::string label;
  return static_cast<bool>(in >> *count >> label);
}

// Parses into a local list, so a failed read leaves zones as it was. A zero or negative count
// gives an empty list.
bool ReadZones(std::istream& in, std::vector<TTH_ZONE>& zones) {
  int32_t count = 0;
  if (!ReadHeader(in, &count)) return false;
  std::vector<TTH_ZONE> read;
  for (int32_t i = 0; i < count; ++i) {
    // Extraction into 16 bits fails on a number such as 40000, which rejects the section.
    int16_t position, width;
    if (!(in >> position >> width)) return false;
    read.push_back({position, width});
  }
  zones = std::move(read);
  return true;
}

bool ReadStems(std::istream& in, std::vector<int32_t>& stems) {
  int32_t count = 0;
  if (!ReadHeader(in, &count)) return false;
  std::vector<int32_t> read;
  for (int32_t i = 0; i < count; ++i) {
    int32_t w;
    if (!(in >> w)) return false;
    read.push_back(w);
  }
  stems = std::move(read);
  return true;
}

}  // namespace

bool TTH_INTERPRETER::SaveHintFile(const std::string& path) const {
  std::ostringstream out;
  // The global locale could group digits, as in 1,000, which would not read back.
  out.imbue(std::locale::classic());
  // Points go out in whole pixels at the current size, turned back into font units.
  const double ratio = UnitsPerPixel64();
  out << unhintedPoints.size() << " POINTS\n";
  for (const TTH_POINT& p : unhintedPoints) {
    // At 1000 units per em and ppem 20 the ratio is 50, so x = 650 becomes pixel 10 and is written
    // as 500.
    const int32_t x = Nearest(p.x / 64.0), y = Nearest(p.y / 64.0);
    // Unsigned, so a negative kind still falls in the 0 to 65535 that loading accepts.
    out << Nearest(ratio * x) << ' ' << Nearest(y * ratio) << ' ' << static_cast<uint16_t>(p.kind) << '\n';
  }
  out << '\n';
  // The font lists are saved, since the working lists may hold values already scaled to a size.
  WriteZones(out, fontBottomZones, "BOTTOMZONES");
  out << '\n';
  WriteZones(out, fontTopZones, "TOPZONES");
  out << '\n';
  WriteStems(out, fontHStems, "HSTEMS");
  out << '\n';
  WriteStems(out, fontVStems, "VSTEMS");
  out << '\n';
  out << Count() << " PROGRAM\n";
  for (int32_t k = 0; k < Count(); ++k) {
    const TTH_COMMAND* c = Command(k);
    out << Upper(c->type < kKeywords.size() ? kKeywords[c->type] : "null");
    for (int32_t i = 0; i < c->paramCount && i < TTH_COMMAND::kMaxParams; ++i) out << ' ' << c->params[i];
    out << '\n';
  }
  // Written beside the file and renamed into place: a failed write leaves the old file.
  const std::string temp = path + ".tmp";
  {
    std::ofstream file(temp, std::ios::binary | std::ios::trunc);
    const std::string text = out.str();
    // The flush makes a full disk show up here, before the rename.
    if (!file || !file.write(text.data(), static_cast<std::streamsize>(text.size())) || !file.flush()) {
      file.close();
      std::error_code ignored;
      std::filesystem::remove(temp, ignored);
      return false;
    }
  }
  std::error_code error;
  std::filesystem::rename(temp, path, error);
  if (error) std::filesystem::remove(temp, error);
  return !error;
}

// Returns 0 on success, -1 for an unreadable or malformed file, -2 for an unknown keyword and -3
// when CreateCommand makes nothing for the type. After a failure, sections already read stay
// replaced.
int32_t TTH_INTERPRETER::LoadHintFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return -1;
  in.imbue(std::locale::classic());

  int32_t count = 0;
  if (!ReadHeader(in, &count)) return -1;
  std::vector<TTH_POINT> read;
  for (int32_t i = 0; i < count; ++i) {
    int32_t x, y, kind;
    if (!(in >> x >> y >> kind) || kind < 0 || kind > 0xFFFF) return -1;
    // Multiplied in 64 bits: 40000000 * 64 would overflow 32 bits and is held at 2147483647.
    const auto scale = [](int32_t v) { return static_cast<int32_t>(std::clamp<int64_t>(int64_t{v} * 64, INT32_MIN, INT32_MAX)); };
    read.push_back({scale(x), scale(y), static_cast<int16_t>(kind), 0});
  }
  unhintedPoints = std::move(read);
  // Commands index both lists with the same numbers, so their sizes must match.
  points = unhintedPoints;

  if (!ReadZones(in, fontBottomZones)) return -1;
  bottomZones = fontBottomZones;
  if (!ReadZones(in, fontTopZones)) return -1;
  topZones = fontTopZones;
  if (!ReadStems(in, fontHStems)) return -1;
  hStems = fontHStems;
  if (!ReadStems(in, fontVStems)) return -1;
  vStems = fontVStems;

  DeleteCommands();
  if (!ReadHeader(in, &count)) return -1;
  for (int32_t k = 0; k < count; ++k) {
    std::string word;
    if (!(in >> word)) return -1;
    const int32_t type = KeywordType(word);
    if (type < 0) return -2;
    // Owns the command until it is appended, so a bad parameter frees it on return.
    std::unique_ptr<TTH_COMMAND> c(CreateCommand(type));
    if (!c) return -3;
    // The type sets how many numbers are read, not the line end. With one missing, the next
    // keyword fails to parse as a number.
    for (int32_t i = 0; i < c->paramCount && i < TTH_COMMAND::kMaxParams; ++i)
      if (!(in >> c->params[i])) return -1;
    AppendCommand(c.release());
  }
  return 0;
}
