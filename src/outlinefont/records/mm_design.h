// The design space of a multiple-master font: up to four axes with their design maps and
// axis maps, the corner masters with their coordinates, and master and instance names.
#pragma once

#include "engine/core/engine_limits.h"
#include "engine/core/grow_array.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct MASTERWEIGHTS;

// "Wd", "Wt", "Op" or "Sr" for width, weight, opticalsize and serif (any case), else the
// name's first two characters.
void AxisTagFromName(char tag[6], const char* name);

struct MMAXIS {
  char name[32];
  char tag[6];
  char label[32];
  GROWARRAY<int32_t> map{2, 1};  // (input, output) pairs in thousandths, ascending input

  explicit MMAXIS(const char* axisName = nullptr);
  int32_t MapCount() const { return map.Count(); }
  void AddMapPoint(int32_t input, int32_t output);
};

struct MMMASTER {
  char name[40];
  int32_t number;
  double coordinates[4];
};

struct DESIGNPOINT {
  double design;
  double normal;
};

class MMDESIGN {
public:
  static constexpr int32_t kMaxAxes = 4;
  static constexpr int32_t kMaxDesignPoints = 10;

  MMDESIGN();
  ~MMDESIGN();
  MMDESIGN(const MMDESIGN&) = delete;
  MMDESIGN& operator=(const MMDESIGN&) = delete;

  int32_t AxisCount() const { return axisCount; }
  int32_t MasterCount() const { return masterCount; }
  MMAXIS* Axis(int32_t i) const { return i >= 0 && i < axisCount ? axes[i].get() : nullptr; }

  int32_t FindAxis(const char* name) const;
  void EnsureAxisTag(int32_t i);
  // A new axis with the design map 0..1000 and the masters doubled to its corners; nothing
  // with four axes or when the doubled masters would not fit.
  void AddAxis(const char* name);
  // Frees axis i; returns the number of masters at 0 on it. RemoveMastersAtOne follows.
  int32_t RemoveAxis(int32_t i);
  // False, with nothing added, when the master table is full.
  bool AddMaster(const double coordinates[4]);
  void RemoveMastersAtOne(int32_t i);
  // (master at 0 on the axis, its partner at 1 elsewhere equal); (j, j) without a partner.
  int32_t MasterPairsAlongAxis(int32_t i, std::vector<std::pair<int32_t, int32_t>>& pairs) const;

  double DesignToNormal(int32_t i, double value) const;
  double NormalToDesign(int32_t i, double value) const;
  double AxisMap(int32_t i, double value) const;
  // Replaces axis i's design map (2 to 10 points by ascending design coordinate).
  bool SetDesignMap(int32_t i, const DESIGNPOINT* points, int32_t count);

  void WeightVectorFromDesign(const double design[4], MASTERWEIGHTS& weights) const;
  int32_t BlendDesignVector(const MASTERWEIGHTS& weights, double design[4]) const;
  void MakeMasterName(int32_t j);
  std::string MakeInstanceName(const char* base, const MASTERWEIGHTS& weights, const char* separator);
  void CopyFrom(const MMDESIGN& other);

  int32_t axisCount = 0;
  std::unique_ptr<MMAXIS> axes[kMaxAxes];
  int32_t designMapCounts[kMaxAxes] = {};
  DESIGNPOINT designMaps[kMaxAxes][kMaxDesignPoints] = {};
  MMMASTER masters[kMasterCapacity] = {};
  int32_t masterCount = 1;
};

// "%.0f" with halves away from zero, as a whole number.
std::string FormatRounded(double value);
