// The handlers of a node drag: each writes the new positions of the grabbed point and of the
// points that follow it, in the drag's master. The dispatcher picks them by mode.
#pragma once

#include "engine/glyph/glyph.h"

#include <cstdint>

// Writes the grabbed point for the mouse position and returns where it went.
PACKEDPOINT DragPlace(DRAGCONTEXT& drag, PACKEDPOINT position);
// After a first control was written: the handle on the other side of its node turns to stay
// opposite, at its stored length (when that side is a cubic).
void DragFollowFirst(DRAGCONTEXT& drag);
// The same after a second control was written.
void DragFollowSecond(DRAGCONTEXT& drag);
// DragPlace, then the follower of the side whose control was written.
void DragPlaceWithFollow(DRAGCONTEXT& drag, PACKEDPOINT position);
// The handler of a mode (1 to 38 but 29) for the mouse position; a handler that constrains
// the point (a projection or a slide) hands the point it reached back in position. Modes
// outside the range move nothing.
void DragHandle(DRAGCONTEXT& drag, int32_t mode, PACKEDPOINT* position);
// The mirroring variant of the smooth-handle modes: the opposite handle becomes the placed
// one's mirror image through the node (every master with option bit 13).
void DragMirrorHandle(DRAGCONTEXT& drag, PACKEDPOINT position);
