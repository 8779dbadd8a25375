/*
 * Registers the dialogs' compiled resources with the platform and withdraws them again.
 */
#include "imagedoc/dialogs/imagedoc_dialogs_resources.h"

void InstallImagedocDialogsResources() { plat::InstallResources(&ImagedocDialogsResources()); }
void RemoveImagedocDialogsResources() { plat::RemoveResources(&ImagedocDialogsResources()); }
