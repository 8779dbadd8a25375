// Stable 16-bit numbers ("shorts") for 32-bit keys: a key gets the next free short the first
// time it is asked for, keeps it while it lives and gives it back when removed; keys can be
// shifted or renumbered while every short stays the same. Short 0 is never given out, so
// at most 65,535 keys are held; GetShort refuses a further key with 0.
#pragma once

#include <cstdint>

#include "foundation/bit_array.h"
#include "foundation/lcomparator.h"
#include "foundation/tarray.h"

class CShortIndex {
public:
#pragma pack(push, 1)
  struct SLongIdx {
    int32_t key;
    uint16_t shortIndex;
  };
  struct SShortIdx {
    uint16_t shortIndex;
    int32_t key;
  };
#pragma pack(pop)

  class SLongIdxComparator : public LComparator {
  public:
    int32_t Compare(const void* a, const void* b, uint32_t, uint32_t) const override;
    int32_t CompareToKey(const void* item, uint32_t, const void* key) const override;  // key: int32
    LComparator* Clone() const override { return new SLongIdxComparator; }
  };
  class SShortIdxComparator : public LComparator {
  public:
    int32_t Compare(const void* a, const void* b, uint32_t, uint32_t) const override;
    int32_t CompareToKey(const void* item, uint32_t, const void* key) const override;  // key: uint16
    LComparator* Clone() const override { return new SShortIdxComparator; }
  };

  CShortIndex();
  void Reset(int32_t reserve = 0);

  uint16_t GetShort(int32_t key);  // 0 when every short is in use
  uint16_t FindShort(int32_t key) const;
  int32_t FindKey(uint16_t shortIndex) const;  // -1 when absent
  uint16_t Remove(int32_t key);
  void ShiftKeysUp(int32_t k);    // keys >= k grow by 1
  void ShiftKeysDown(int32_t k);  // keys > k shrink by 1
  // Every key 0 <= k < count becomes table[k].
  void Renumber(const int32_t* table, int32_t count);
  int32_t Count() const { return static_cast<int32_t>(longs_.GetCount()); }

private:
  template <typename T>
  class SortedArray : public TArray<T> {
  public:
    explicit SortedArray(LComparator* comparator) : TArray<T>(comparator, true) {}
    void Resort() {
      this->isSorted_ = false;
      this->Sort();
    }
  };
  template <typename Fn>
  void ForEachKey(Fn&& change);

  SortedArray<SLongIdx> longs_;
  SortedArray<SShortIdx> shorts_;
  CBitArray used_;
  uint16_t lastShort_ = 0;
};
