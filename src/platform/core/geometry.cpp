// The geometry types are header-only; this unit gives plat_core a translation unit of its own.
#include "platform/core/geometry.h"
