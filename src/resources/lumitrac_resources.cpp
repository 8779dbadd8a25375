#include "resources/lumitrac_resources.h"

#include "editor/editor_resources.h"
#include "imagedoc/dialogs/imagedoc_dialogs_resources.h"
#include "resources/options_resources.h"
#include "ui/dialogs/ui_dialogs_resources.h"

void InstallLumitracResources() {
  // The program's set goes over the library dialogs' own, so that it may replace any of them.
  InstallEditorResources();
  InstallImagedocDialogsResources();
  plat::InstallResources(&OptionsResources());
  plat::InstallResources(&LumitracResources());
}
