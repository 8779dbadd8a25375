// The program's command line: the framework's flags and the files to open.
#include <algorithm>
#include <cctype>
#include <string_view>

#include "platform/core/text.h"
#include "platform/ui/app.h"

namespace plat {

void App::ParseArguments(const std::vector<std::string>& args, CommandLineInfo& info) {
  // A slash starts a flag only when it names one; otherwise it is an absolute path.
  static constexpr std::string_view kSlashFlags[] = {"p", "pt", "dde", "embedding", "automation", "register",
                                                     "regserver", "unregister", "unregserver", "nologo"};
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool last = i + 1 == args.size();
    bool flag = a.size() > 1 && a[0] == '-';
    if (a.size() > 1 && a[0] == '/') {
      const std::string name = AsciiLowered(a.substr(1));
      flag = std::ranges::find(kSlashFlags, std::string_view(name)) != std::end(kSlashFlags);
    }
    info.ParseParam(flag ? a.substr(1) : a, flag, last);
  }
}

void CommandLineInfo::ParseParam(const std::string& param, bool isFlag, bool) {
  if (!isFlag) {
    if (fileName.empty()) fileName = param;
    files.push_back(param);
    if (shellCommand == FileNew) shellCommand = FileOpen;
    return;
  }
  const std::string f = AsciiLowered(param);
  if (f == "p" || f == "pt") shellCommand = FilePrint;
  else if (f == "dde") shellCommand = FileDDE, showSplash = false;
  else if (f == "embedding") runEmbedded = true, showSplash = false;
  else if (f == "automation") runAutomated = true, showSplash = false;
  else if (f == "nologo") showSplash = false;
}

}  // namespace plat
