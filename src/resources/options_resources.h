// The Options dialog's compiled resources (made at build time from options.res); the
// program's set installs them beneath its own.
#pragma once

#include "platform/core/resources.h"

const plat::ResourceSet& OptionsResources();
