// An outline editor for the program as built: listens where the program looks for its editor
// ($XDG_RUNTIME_DIR/korvane/link.sock), keeps the fonts it is sent and, after every call,
// rewrites REPORT with what it holds. Runs until SIGTERM or SIGINT.
//
//   lumi_fake_editor REPORT
//
// REPORT lines: "commands N...", then per font "font F string KEY VALUE", "font F number KEY
// VALUE" and "font F glyph NAME NODES U+XXXX..." in the order the glyphs came, NODES being the
// number of nodes of the glyph's outline.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>

#include "platform/test/link/fake_editor.h"
#include "fake_font_editor.h"

namespace {

class ReportingEditor : public plat::LinkHandler {
public:
  explicit ReportingEditor(std::string report) : report_(std::move(report)) { Write(); }

  int32_t SessionStart() override {
    std::lock_guard<std::mutex> lock(mutex_);
    return inner_.SessionStart();
  }
  int32_t CheckVersion(int32_t version, int32_t& accepted) override {
    std::lock_guard<std::mutex> lock(mutex_);
    return inner_.CheckVersion(version, accepted);
  }
  int32_t Exchange(std::span<const uint8_t> request, std::vector<uint8_t>& reply) override {
    std::lock_guard<std::mutex> lock(mutex_);
    const int32_t status = inner_.Exchange(request, reply);
    Write();
    return status;
  }

private:
  // Whole or not at all: the reader polls the file while calls come.
  void Write() {
    const std::string part = report_ + ".part";
    {
      std::ofstream out(part, std::ios::trunc);
      out << "commands";
      for (int32_t c : inner_.commands) out << ' ' << c;
      out << '\n';
      for (size_t f = 0; f < inner_.fonts.size(); ++f) {
        const linktest::FakeFont& font = inner_.fonts[f];
        for (const auto& [key, value] : font.strings) out << "font " << f << " string " << key << ' ' << value << '\n';
        for (const auto& [key, value] : font.numbers) out << "font " << f << " number " << key << ' ' << value << '\n';
        for (const auto& g : font.glyphs) {
          if (!g) continue;
          out << "font " << f << " glyph " << (g->Name() && *g->Name() ? g->Name() : "-") << ' ' << g->NodeCount();
          for (int32_t i = 0; i < g->UnicodeCount(); ++i) {
            char code[16];
            std::snprintf(code, sizeof code, " U+%04X", static_cast<unsigned>(g->GetUnicode(i)));
            out << code;
          }
          out << '\n';
        }
      }
    }
    std::filesystem::rename(part, report_);
  }

  std::mutex mutex_;
  linktest::FakeFontEditor inner_;
  std::string report_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: lumi_fake_editor REPORT\n");
    return 2;
  }
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime) {
    std::fprintf(stderr, "XDG_RUNTIME_DIR is not set\n");
    return 2;
  }
  const std::filesystem::path folder = std::filesystem::path(runtime) / "korvane";
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all, error);

  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  // Blocked before the serving threads start, so that they inherit the mask and sigwait gets it.
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);
  try {
    ReportingEditor editor(argv[1]);
    plat::test::FakeEditor socket(plat::test::FakeEditor::Options{false, &editor}, (folder / "link.sock").string());
    std::printf("listening at %s\n", socket.Path().c_str());
    std::fflush(stdout);
    int signal = 0;
    sigwait(&stop, &signal);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "lumi_fake_editor: %s\n", e.what());
    return 1;
  }
  return 0;
}
