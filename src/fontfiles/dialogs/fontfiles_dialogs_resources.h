// The compiled resources of the outline editor export's dialogs (made at build time from
// fontfiles_dialogs.res). The program installs them beneath its own set; tests install them
// alone.
#pragma once

#include "platform/core/resources.h"

const plat::ResourceSet& FontfilesDialogsResources();
void InstallFontfilesDialogsResources();
void RemoveFontfilesDialogsResources();
