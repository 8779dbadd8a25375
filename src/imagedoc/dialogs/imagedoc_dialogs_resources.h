// The compiled resources of the image documents' dialogs (made at build time from
// imagedoc_dialogs.res). The program installs them beneath its own set; tests install them alone.
#pragma once

#include "platform/core/resources.h"

const plat::ResourceSet& ImagedocDialogsResources();
void InstallImagedocDialogsResources();
void RemoveImagedocDialogsResources();
