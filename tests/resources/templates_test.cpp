// Every dialog template the program's code names, found by reading the sources, is in the
// resources the program installs. A missing one makes its dialog fail to build, which the user
// sees as nothing at all or as a "No" they never gave.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/resources.h"
#include "resources/lumitrac_resources.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Words and single marks of C++ text, without comments, strings and preprocessor lines.
std::vector<std::string> Tokens(const std::string& text) {
  std::vector<std::string> out;
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    const char c = text[i];
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
    } else if (text.compare(i, 2, "//") == 0 || c == '#') {
      i = text.find('\n', i);
      if (i == std::string::npos) i = n;
    } else if (text.compare(i, 2, "/*") == 0) {
      i = text.find("*/", i + 2);
      i = i == std::string::npos ? n : i + 2;
    } else if (c == '"' || c == '\'') {
      for (++i; i < n && text[i] != c; ++i)
        if (text[i] == '\\') ++i;
      ++i;
    } else if (IsWordChar(c)) {
      const size_t start = i;
      while (i < n && IsWordChar(text[i])) ++i;
      out.push_back(text.substr(start, i - start));
    } else {
      out.emplace_back(1, c);
      ++i;
    }
  }
  return out;
}

bool EndsWith(const std::string& s, std::string_view tail) { return s.size() >= tail.size() && s.ends_with(tail); }

// A template named in code: where, and the id it comes to.
struct Use {
  std::string where;
  std::string name;
  int64_t id = -1;
};

class TemplateScan {
public:
  explicit TemplateScan(const fs::path& src) {
    for (const auto& e : fs::recursive_directory_iterator(src))
      if (e.is_regular_file() && EndsWith(e.path().filename().string(), "_res.h")) ReadDefines(ReadText(e.path()));
    for (const auto& e : fs::recursive_directory_iterator(src)) {
      const fs::path& p = e.path();
      const std::string ext = p.extension().string();
      // The window layer passes template ids through; it names none of its own.
      if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h") || EndsWith(p.filename().string(), "_res.h") ||
          fs::relative(p, src).string().starts_with("platform"))
        continue;
      ScanFile(p, fs::relative(p, src).string());
    }
  }

  const std::vector<Use>& Uses() const { return uses_; }

private:
  void ReadDefines(const std::string& text) {
    std::istringstream lines(text);
    std::string line, directive, name;
    while (std::getline(lines, line)) {
      std::istringstream words(line);
      int64_t value;
      if (words >> directive >> name >> value && directive == "#define") ids_[name] = value;
    }
  }

  // A name or number as an id: a resource id, a literal, or a constant of the file or its
  // header ("name = value;").
  int64_t Resolve(const std::string& token, const std::vector<std::string>& t, int depth = 0) const {
    if (std::isdigit(static_cast<unsigned char>(token[0]))) return std::stoll(token);
    if (auto it = ids_.find(token); it != ids_.end()) return it->second;
    for (size_t i = 0; depth < 4 && i + 3 < t.size(); ++i)
      if (t[i] == token && t[i + 1] == "=" && t[i + 3] == ";") return Resolve(t[i + 2], t, depth + 1);
    return -1;
  }

  void ScanFile(const fs::path& p, const std::string& where) {
    const std::vector<std::string> t = Tokens(ReadText(p));
    fs::path header = p;
    header.replace_extension(".h");
    // Constants of a class are often in its header.
    std::vector<std::string> known = t;
    if (p.extension() == ".cpp" && fs::exists(header)) {
      const std::vector<std::string> h = Tokens(ReadText(header));
      known.insert(known.end(), h.begin(), h.end());
    }
    auto add = [&](const std::string& token) {
      if (token == "0") return;  // the message dialog's default template
      uses_.push_back({where, token, Resolve(token, known)});
    };
    auto argument = [&](size_t i) -> const std::string* {
      // t[i] is a call's name: its first argument when that is one word.
      if (i + 3 >= t.size() || t[i + 1] != "(" || (t[i + 3] != "," && t[i + 3] != ")")) return nullptr;
      return &t[i + 2];
    };
    for (size_t i = 0; i < t.size(); ++i) {
      const std::string& w = t[i];
      if (w.starts_with("IDD_")) {
        add(w);
      } else if (w == "ShowMessageDlg" || w == "ShowMessageDlgById") {
        if (const std::string* a = argument(i)) add(*a);
      } else if (EndsWith(w, "Dialog") || EndsWith(w, "Dlg") || EndsWith(w, "Bar")) {
        // Dialog classes built on a number or a constant.
        if (const std::string* a = argument(i);
            a && ((a->size() >= 3 && std::isdigit(static_cast<unsigned char>((*a)[0]))) ||
                  (a->size() > 1 && (*a)[0] == 'k' && std::isupper(static_cast<unsigned char>((*a)[1])))))
          add(*a);
      }
    }
  }

  std::map<std::string, int64_t> ids_;
  std::vector<Use> uses_;
};

}  // namespace

TEST(Templates, EveryTemplateTheCodeNamesIsInTheProgramsResources) {
  const TemplateScan scan(lumitest::SourceDir() / "src");
  InstallLumitracResources();
  std::set<int64_t> ids;
  for (const Use& use : scan.Uses()) {
    SCOPED_TRACE(use.where + ": " + use.name);
    ASSERT_GT(use.id, 0) << "the id cannot be worked out from the sources";
    ids.insert(use.id);
    const plat::DialogTemplate* t = plat::FindDialogTemplate(static_cast<uint32_t>(use.id));
    ASSERT_NE(t, nullptr) << "template " << use.id << " is not in the resources";
    EXPECT_FALSE(t->items.empty());
  }
  plat::InstallResources(nullptr);
  // The scan sees templates named each way: by name, by a constant, and a message's own.
  for (const int64_t known : {555, 27439, 27484, 346}) EXPECT_EQ(ids.count(known), 1u) << known;
}
