/*
 * Shows an information dialog that names a data file the program needs but could not find.
 */
#include "bitmapfont/tables/data_files.h"

#include "platform/core/user_prompt.h"

namespace {
constexpr uint32_t kProgramTitleId = 51566;
}

void ReportMissingDataFile(const std::string& path) {
  plat::ShowMessageDlg(0, "File '" + path + "' needed by Lumitrac not found.", kProgramTitleId,
                       plat::MB_ICONINFORMATION);
}
