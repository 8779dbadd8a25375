/*
 * Adds or removes the one shared resource set that both calls refer to.
 */
#include "bitmapfont/dialogs/bitmapfont_dialogs_resources.h"

void InstallBitmapfontDialogsResources() { plat::InstallResources(&BitmapfontDialogsResources()); }
void RemoveBitmapfontDialogsResources() { plat::RemoveResources(&BitmapfontDialogsResources()); }
