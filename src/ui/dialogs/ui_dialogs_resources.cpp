#include "ui/dialogs/ui_dialogs_resources.h"

#include "ui/ui_resources.h"

// The drawing helpers' bitmaps come with the dialogs, beneath them.
void InstallUiDialogsResources() {
  InstallUiResources();
  plat::InstallResources(&UiDialogsResources());
}
