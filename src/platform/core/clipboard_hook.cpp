/*
 * Keeps one process-wide service pointer and forwards the free clipboard functions to it; with
 * none installed they answer 0, false or no value. MemoryClipboard is such a service: it collects
 * a batch between Open and Close and changes its contents only at Close.
 */
#include "platform/core/clipboard_hook.h"

namespace plat {
namespace {
ClipboardService* gService = nullptr;
}

ClipboardService* GetClipboardService() { return gService; }

ClipboardService* SetClipboardService(ClipboardService* service) {
  ClipboardService* previous = gService;
  gService = service;
  return previous;
}

uint32_t RegisterClipboardFormatName(std::string_view name) { return gService ? gService->RegisterFormat(name) : 0; }
bool OpenClipboardForData() { return gService && gService->Open(); }
bool CloseClipboardForData() { return gService && gService->Close(); }
bool EmptyClipboardData() { return gService && gService->Empty(); }

bool PutClipboardData(uint32_t format, const uint8_t* data, size_t size) {
  return gService && gService->Put(format, data, size);
}

bool IsClipboardDataAvailable(uint32_t format) { return gService && gService->IsAvailable(format); }

std::optional<std::vector<uint8_t>> GetClipboardDataBytes(uint32_t format) {
  if (!gService) return std::nullopt;
  return gService->Get(format);
}

// ---- in memory ----

MemoryClipboard::MemoryClipboard() : previous_(SetClipboardService(this)) {}

// Restores what the constructor found, so nested instances must be destroyed in the reverse order
// of their creation.
MemoryClipboard::~MemoryClipboard() { SetClipboardService(previous_); }

uint32_t MemoryClipboard::RegisterFormat(std::string_view name) {
  if (name.empty()) return 0;
  auto it = formats_.find(name);
  if (it != formats_.end()) return it->second;
  // Names are not removed, so the map's size gives the next unused number: 0xC000 first, then
  // 0xC001.
  const uint32_t n = 0xC000 + static_cast<uint32_t>(formats_.size());
  formats_.emplace(std::string(name), n);
  return n;
}

bool MemoryClipboard::Open() {
  if (busy || open_) return false;
  open_ = true;
  emptied_ = false;
  pending_.clear();
  return true;
}

bool MemoryClipboard::Close() {
  if (!open_) return false;
  open_ = false;
  // Clearing comes before the merge. Without a call to Empty the old formats stay and only those
  // put again are replaced.
  if (emptied_) contents.clear();
  for (auto& [format, bytes] : pending_) contents[format] = std::move(bytes);
  pending_.clear();
  return true;
}

bool MemoryClipboard::Empty() {
  if (!open_) return false;
  emptied_ = true;
  // Drops what this batch has put so far; the published contents stay until Close.
  pending_.clear();
  return true;
}

bool MemoryClipboard::Put(uint32_t format, const uint8_t* data, size_t size) {
  // Outside a batch the data goes on the clipboard at once.
  (open_ ? pending_ : contents)[format].assign(data, data + size);
  return true;
}

// Looks at published contents only, so data put in an open batch is not found before Close.
bool MemoryClipboard::IsAvailable(uint32_t format) { return contents.count(format) != 0; }

std::optional<std::vector<uint8_t>> MemoryClipboard::Get(uint32_t format) {
  auto it = contents.find(format);
  if (it == contents.end()) return std::nullopt;
  return it->second;
}

}  // namespace plat
