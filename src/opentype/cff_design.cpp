// The multiple-master design of a CFF font: axes and named instances from 'fvar', masters and
// the default position from the Top DICT's MultipleMaster, axis names from BlendAxisTypes.
#include "opentype/cff_reader.h"

#include "engine/outline/master_weights.h"
#include "foundation/ttf_file.h"
#include "outlinefont/font/font.h"
#include "outlinefont/records/mm_design.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Reads n bytes as one big-endian number, so 0x01 0xF4 gives 500. The caller must already hold n
// bytes at p, and n above 4 would push the leading bytes out of the result.
uint32_t Big(const uint8_t* p, int32_t n) {
  uint32_t v = 0;
  for (int32_t i = 0; i < n; ++i) v = v << 8 | p[i];
  return v;
}

// A 16.16 value through its high half: rounded down to an integer.
double FixedFloor(const uint8_t* p) { return static_cast<int16_t>(Big(p, 2)); }

}  // namespace

// Sets font and tableOffset for the methods that run later, then builds a new design from the axes
// and one instance per named record. MultipleMaster and BlendAxisTypes use font->design without a
// null test, so a design must exist before they run.
int32_t CFF_READER::ReadFvar(TTF_FILE* file, int32_t offset, FONT* target, int32_t tableLength) {
  if (!target) return kCffNoFont;
  if (!file) return kCffBadData;
  font = target;
  tableOffset = offset;
  const int64_t fileLength = file->Length();
  // The sum is taken in 64 bits so that a large offset plus length cannot wrap. A negative
  // tableLength means the window runs to the end of the file.
  const int64_t end = tableLength < 0 ? fileLength : std::min<int64_t>(fileLength, int64_t{offset} + tableLength);
  cursor = CFF_CURSOR(file, offset, end);
  uint8_t header[16];
  if (!cursor.Seek(tableOffset) || !cursor.Read(header, 16)) return kCffBadData;
  const uint32_t axesOffset = Big(header + 4, 2), axisCount = Big(header + 8, 2);
  const uint32_t instanceCount = Big(header + 12, 2), instanceSize = Big(header + 14, 2);
  font->design = std::make_unique<MMDESIGN>();
  MMDESIGN& design = *font->design;
  // Axes beyond kMaxAxes are dropped from the design, but axisCount keeps the file's number
  // because the position of the instances depends on it.
  const int32_t axes = static_cast<int32_t>(std::min<uint32_t>(axisCount, MMDESIGN::kMaxAxes));
  if (!cursor.Seek(tableOffset + axesOffset)) return kCffBadData;
  for (int32_t a = 0; a < axes; ++a) {
    uint8_t record[20];
    if (!cursor.Read(record, 20)) return kCffBadData;
    design.AddAxis("");
    // Two map points join the axis minimum to 0 and its maximum to 1: a 200 to 900 axis maps 200
    // to 0.0 and 900 to 1.0. The default value between them in the record is not used.
    design.designMapCounts[a] = 2;
    design.designMaps[a][0] = {FixedFloor(record + 4), 0.0};
    design.designMaps[a][1] = {FixedFloor(record + 12), 1.0};
  }
  font->instances.Clear();
  // Records shorter than their coordinates would all read the same bytes: no real table.
  if (instanceCount && instanceSize < 4 + 4 * axisCount) return kCffBadData;
  for (uint32_t j = 0; j < instanceCount; ++j) {
    // Instances follow all the 20-byte axis records, and the final 4 skips the fields before the
    // coordinates. With axesOffset 16, two axes and instanceSize 12, instance 1 is read at 16 + 40
    // + 12 + 4 = 72.
    const int64_t at = tableOffset + axesOffset + int64_t{axisCount} * 20 + int64_t{j} * instanceSize + 4;
    // Sixteen bytes hold four axes, so kMaxAxes must not grow past four without enlarging this
    // buffer.
    uint8_t coordinates[16];
    if (!cursor.Seek(at) || !cursor.Read(coordinates, 4 * axes)) return kCffBadData;
    MMINSTANCE instance{};
    for (int32_t a = 0; a < axes; ++a) instance.coordinates[a] = FixedFloor(coordinates + 4 * a);
    MASTERWEIGHTS weights;
    weights.Reset();
    design.WeightVectorFromDesign(instance.coordinates, weights);
    const std::string name = design.MakeInstanceName(nullptr, weights, " ");
    std::snprintf(instance.name, sizeof instance.name, "%s", name.c_str());
    font->instances.Append(&instance, 1);
  }
  return 0;
}

int32_t CFF_READER::ReadMMFX(TTF_FILE*, int32_t, int32_t, FONT* target) { return target ? 0 : kCffNoFont; }

// The operands are the master count, one position per axis and three more that are not read, hence
// depth - 4 axes: a depth of 6 means two, at stack[1] and stack[2].
int32_t CFF_READER::MultipleMaster() {
  if (depth < 5) return kCffMasterCount;
  const int32_t count = stack[0].i;
  // Every operand keeps one value per master, and the stack holds sixteen.
  if (count < 1 || count > kMasterCapacity) return kCffMasterCount;
  MMDESIGN& design = *font->design;
  const int32_t axes = std::min(depth - 4, MMDESIGN::kMaxAxes);
  if (axes != design.axisCount) return kCffAxisCount;
  masters = count;
  design.masterCount = count;
  // Bit a of the master's index picks its end of axis a: master 2 sits at 0 on axis 0 and at 1 on
  // axis 1.
  for (int32_t j = 0; j < count; ++j)
    for (int32_t a = 0; a < MMDESIGN::kMaxAxes; ++a) design.masters[j].coordinates[a] = a < axes && (j >> a & 1) ? 1.0 : 0.0;
  double position[4] = {};
  for (int32_t a = 0; a < axes; ++a) {
    position[a] = stack[1 + a].r;
    // Ranges already read from 'fvar' stay; an axis without a map gets 0 to 1000 before the
    // weights are computed.
    if (design.designMapCounts[a] == 0) {
      design.designMapCounts[a] = 2;
      design.designMaps[a][0] = {0.0, 0.0};
      design.designMaps[a][1] = {1000.0, 1.0};
    }
  }
  design.WeightVectorFromDesign(position, font->info.weights);
  return 0;
}

void CFF_READER::BlendAxisTypes() {
  MMDESIGN& design = *font->design;
  for (int32_t k = 0; k < depth && k < MMDESIGN::kMaxAxes; ++k) {
    const char* text = StringForSID(stack[k].i);
    char name[32] = {};
    std::snprintf(name, sizeof name, "%s", text ? text : "");
    // An existing axis only has its name replaced. An unknown string gives an empty name, and a
    // long one is cut to 31 characters.
    if (k < design.axisCount && design.axes[k]) {
      std::memcpy(design.axes[k]->name, name, sizeof name);
    } else {
      design.axes[k] = std::make_unique<MMAXIS>(name);
    }
  }
}

void CFF_READER::NameMasters() {
  if (masters == 1) return;
  MMDESIGN& design = *font->design;
  for (int32_t j = 0; j < masters; ++j) {
    design.MakeMasterName(j);
    design.masters[j].number = j + 1;
  }
}
