// The process's heap, counted block by block from a moment on: what it holds now and the most
// it held at once since. Every allocation of the process counts, the libraries' as well as
// new's. Under the address sanitizer the sanitizer's hooks count; elsewhere malloc and its
// family are replaced by counting ones that hand on to the C library's.
#pragma once

#include <cstdint>

namespace lumitest {

// Counting starts from 0; blocks freed that were made before count as negative.
void StartHeapCount();
int64_t HeapNow();
int64_t HeapPeak();

}  // namespace lumitest
