// The clipboard for code below the window layer: formats registered by name, opened, emptied,
// filled, tested and read through a service the window layer installs when the application
// starts. Without one nothing is put or found. Tests install a MemoryClipboard.
//
//   if (plat::OpenClipboardForData()) {
//     if (plat::EmptyClipboardData()) plat::PutClipboardData(format, bytes, size);
//     plat::CloseClipboardForData();
//   }
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

class ClipboardService {
public:
  virtual ~ClipboardService() = default;
  // The same number for the same name for the whole run; 0 for an empty name.
  virtual uint32_t RegisterFormat(std::string_view name) = 0;
  // Opening starts a batch of reads or writes; closing publishes what was put.
  virtual bool Open() = 0;
  virtual bool Close() = 0;
  virtual bool Empty() = 0;
  // CF_TEXT takes the bytes up to their terminator; CF_DIB a packed device-independent bitmap
  // (header, palette, rows from the bottom), and Get gives any picture on the clipboard so.
  virtual bool Put(uint32_t format, const uint8_t* data, size_t size) = 0;
  virtual bool IsAvailable(uint32_t format) = 0;
  virtual std::optional<std::vector<uint8_t>> Get(uint32_t format) = 0;
};

ClipboardService* GetClipboardService();
ClipboardService* SetClipboardService(ClipboardService* service);  // returns the previous one

uint32_t RegisterClipboardFormatName(std::string_view name);
bool OpenClipboardForData();
bool CloseClipboardForData();
bool EmptyClipboardData();
// False when no window layer is there or the clipboard refused the data.
bool PutClipboardData(uint32_t format, const uint8_t* data, size_t size);
bool IsClipboardDataAvailable(uint32_t format);
std::optional<std::vector<uint8_t>> GetClipboardDataBytes(uint32_t format);

// A clipboard in memory that installs itself for its lifetime. Open fails while it is open
// (busy can be forced); data put while open reaches the contents at Close, after Empty
// cleared them; data put outside a batch reaches them at once.
class MemoryClipboard : public ClipboardService {
public:
  MemoryClipboard();
  ~MemoryClipboard() override;
  MemoryClipboard(const MemoryClipboard&) = delete;
  MemoryClipboard& operator=(const MemoryClipboard&) = delete;

  uint32_t RegisterFormat(std::string_view name) override;
  bool Open() override;
  bool Close() override;
  bool Empty() override;
  bool Put(uint32_t format, const uint8_t* data, size_t size) override;
  bool IsAvailable(uint32_t format) override;
  std::optional<std::vector<uint8_t>> Get(uint32_t format) override;

  bool busy = false;  // another program holds the clipboard
  std::map<uint32_t, std::vector<uint8_t>> contents;

private:
  ClipboardService* previous_;
  std::map<std::string, uint32_t, std::less<>> formats_;
  std::map<uint32_t, std::vector<uint8_t>> pending_;
  bool open_ = false;
  bool emptied_ = false;
};

}  // namespace plat
