// Feeds bytes to the readers of the font and window-placement records the settings keep: a
// record of the right size reads and writes back to the same bytes (bar a face name's forced
// terminator), any other size is refused, and a face name always ends inside its field.

#include "platform/core/stored_records.h"

#include <cstdint>
#include <cstring>
#include <span>

#include "../fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  if (auto f = plat::FontRecord::FromBytes(bytes)) {
    Check(size == plat::FontRecord::kSize);
    // The face name's last byte is its terminator, whatever was stored there.
    const auto back = f->ToBytes();
    Check(std::memcmp(back.data(), data, size - 1) == 0 && back[size - 1] == 0);
    Check(f->FaceName().size() < f->faceName.size());
    plat::FontRecord copy = *f;
    copy.SetFaceName(f->FaceName());
    Check(copy.FaceName() == f->FaceName());
  } else {
    Check(size != plat::FontRecord::kSize);
  }
  if (auto p = plat::PlacementRecord::FromBytes(bytes)) {
    Check(size == plat::PlacementRecord::kSize);
    const auto back = p->ToBytes();
    Check(std::memcmp(back.data(), data, size) == 0);
  } else {
    Check(size != plat::PlacementRecord::kSize);
  }
  // The part of longer inputs that has the record's size reads as well.
  if (size > plat::FontRecord::kSize) Check(plat::FontRecord::FromBytes(bytes.first(plat::FontRecord::kSize)).has_value());
  if (size > plat::PlacementRecord::kSize)
    Check(plat::PlacementRecord::FromBytes(bytes.first(plat::PlacementRecord::kSize)).has_value());
  return 0;
}
