/*
 * Registers and unregisters one and the same resource set by its address.
 */
#include "fontfiles/dialogs/fontfiles_dialogs_resources.h"

void InstallFontfilesDialogsResources() { plat::InstallResources(&FontfilesDialogsResources()); }

void RemoveFontfilesDialogsResources() { plat::RemoveResources(&FontfilesDialogsResources()); }
