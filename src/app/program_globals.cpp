/*
 * Builds the run-long objects one by one and takes them down in reverse. The constructor hands
 * each step to Add, which runs it and stores its destroyer; the destructor walks that list
 * backwards, so the application object, registered first, is released last.
 */
#include "app/program_globals.h"

#include "foundation/keyword_table.h"
#include "foundation/ldocument.h"
#include "foundation/name_range.h"
#include "pixmap/colour/inv_color_table.h"
#include "platform/core/runnable.h"
#include "platform/ui/app.h"

std::vector<std::string>& CProgramGlobals::Log() {
  static std::vector<std::string> log;
  return log;
}

// Either function may be null: the step is still logged. The build runs before anything is
// recorded, so a build that throws leaves no log entry and no destroyer.
void CProgramGlobals::Add(const char* name, const std::function<void()>& build, std::function<void()> destroy) {
  if (build) build();
  Log().push_back(std::string("built ") + name);
  destroyers_.emplace_back(name, std::move(destroy));
}

CProgramGlobals::CProgramGlobals(const AppFactory& makeApp) {
  Add("application object", [&] { app_ = makeApp(); }, [this] { app_.reset(); });
  Add("thread creator", [] { plat::SetThreadCreator({}); }, nullptr);
  Add("name-range list", [] { FreeNameRanges(); }, [] { FreeNameRanges(); });
  Add("Type 1 keyword table", [] { Type1KeywordTable(); }, nullptr);
  Add("inverse colour-table cache", [] { InvColorTableStorage(); }, [] { ResetInvColorTableStorage(); });
  Add("document list", [] { LDocument::DocumentList(); }, [] {
    // Documents still open when the program ends go without being saved.
    auto& docs = LDocument::DocumentList();
    while (docs.GetCount() > 0) (*docs.ItemAt(1))->Destroy();
  });
}

CProgramGlobals::~CProgramGlobals() {
  for (auto it = destroyers_.rbegin(); it != destroyers_.rend(); ++it) {
    if (it->second) it->second();
    Log().push_back(std::string("destroyed ") + it->first);
  }
}
