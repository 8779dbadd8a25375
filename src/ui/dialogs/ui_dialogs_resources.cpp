#include "ui/dialogs/ui_dialogs_resources.h"

void InstallUiDialogsResources() { plat::InstallResources(&UiDialogsResources()); }
