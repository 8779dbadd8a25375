// The download payload's reader as the commands use it. Internal to the link.
#pragma once

#include <cstdint>

class GLYPH;
class LStream;

enum class LinkPayload { ok, empty, bad };

// ok with a new glyph; empty when the payload has none (its box read when there); bad when it
// claims more than it holds or does not agree with itself. A reply that ends early throws
// the stream's read error.
LinkPayload ReadGlyphPayload(LStream& stream, GLYPH** glyph, int16_t box[4]);
