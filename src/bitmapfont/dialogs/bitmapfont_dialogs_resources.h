// The compiled resources of the bitmap font commands' dialogs (made at build time from
// bitmapfont_dialogs.res). The program installs them beneath its own set; tests install them
// alone.
#pragma once

#include "platform/core/resources.h"

const plat::ResourceSet& BitmapfontDialogsResources();
void InstallBitmapfontDialogsResources();
void RemoveBitmapfontDialogsResources();
