// The clipboard on the toolkit's: registered formats travel under a MIME type of their own.
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/core/clipboard_hook.h"
#include "platform/core/messages.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/qt/qt_host.h"

namespace plat {

namespace {

// Puts text, pictures and registered byte formats on the Qt clipboard and reads them back. Writers
// fill one pending QMimeData, which CloseClipboard hands to Qt in one go; a write made while the
// clipboard is not open is published at once. Readers go through Current, so they see pending data
// before what Qt holds. Pictures reach callers as packed bitmaps or as surfaces, converted on the
// way. The state is one process-wide object used without a lock, so calls belong on the GUI
// thread.
struct ClipState {
  std::map<std::string, uint32_t, std::less<>> byName;
  std::map<uint32_t, std::string> byNumber;
  // Registered numbers count up from here and no entry is removed, so a number keeps its name for
  // the whole run.
  uint32_t next = 0xC000;
  bool open = false;
  std::unique_ptr<QMimeData> pending;
};

ClipState& C() {
  static ClipState c;
  return c;
}

// Builds the MIME type from the format's name, not its number, because numbers depend on the order
// of registration in this run. A number that was not registered gives an empty string, which
// callers take as failure.
QString MimeOf(uint32_t format) {
  auto it = C().byNumber.find(format);
  if (it == C().byNumber.end()) return {};
  QString out = "application/x-lumitrac-format.";
  // Letters and digits stay and other bytes become a percent sign and two hex digits: "My Format"
  // ends as "My%20Format". The unsigned type matters, since isalnum is undefined for negative
  // values.
  for (unsigned char ch : it->second) {
    if (std::isalnum(ch)) out += QChar(ch);
    else out += QString("%%1").arg(ch, 2, 16, QChar('0'));
  }
  return out;
}

const QMimeData* Current() {
  if (C().pending) return C().pending.get();
  QClipboard* cb = QGuiApplication::clipboard();
  return cb ? cb->mimeData() : nullptr;
}

QMimeData& Pending() {
  if (!C().pending) {
    C().pending = std::make_unique<QMimeData>();
    if (const QMimeData* now = Current(); now && now != C().pending.get())
      for (const QString& f : now->formats()) C().pending->setData(f, now->data(f));
  }
  return *C().pending;
}

// The Qt clipboard takes ownership of the data, hence release(). Without a clipboard object the
// pending data is dropped. Either way nothing is pending afterwards and readers go back to what Qt
// holds.
void Publish() {
  if (!C().pending) return;
  if (QClipboard* cb = QGuiApplication::clipboard()) cb->setMimeData(C().pending.release());
  C().pending.reset();
}

}  // namespace

uint32_t RegisterClipboardFormat(std::string_view name) {
  if (name.empty()) return 0;
  ClipState& c = C();
  auto it = c.byName.find(name);
  if (it != c.byName.end()) return it->second;
  const uint32_t n = c.next++;
  c.byName.emplace(std::string(name), n);
  c.byNumber.emplace(n, std::string(name));
  return n;
}

std::string GetClipboardFormatName(uint32_t format) {
  auto it = C().byNumber.find(format);
  return it == C().byNumber.end() ? std::string() : it->second;
}

bool OpenClipboard() {
  if (C().open) return false;
  C().open = true;
  return true;
}

bool CloseClipboard() {
  if (!C().open) return false;
  // The flag only delays publishing; the batch gathered since OpenClipboard goes out here as one
  // change.
  C().open = false;
  Publish();
  return true;
}

bool EmptyClipboard() {
  // Fresh, empty data replaces the batch, so formats set earlier in the same open session vanish
  // too.
  C().pending = std::make_unique<QMimeData>();
  if (!C().open) Publish();
  return true;
}

bool SetClipboardData(uint32_t format, const std::vector<uint8_t>& bytes) {
  const QString mime = MimeOf(format);
  if (mime.isEmpty()) return false;
  Pending().setData(mime, QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
  if (!C().open) Publish();
  return true;
}

bool SetClipboardText(std::string_view cp1252) {
  Pending().setText(qtl::ToQ(cp1252));
  if (!C().open) Publish();
  return true;
}

namespace {

int32_t LoadInt32(const uint8_t* p) {
  // The top byte is widened to unsigned before the shift, as shifting it into the sign bit of an
  // int could overflow. FF FF FF FF loads as -1.
  return static_cast<int32_t>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24);
}

// Whether the pixel bytes can hold the rows the header declares; the toolkit makes the whole
// image before it finds the rows missing, so a few bytes could ask for a huge one.
bool RowsFitTheData(const uint8_t* header, uint64_t pixelBytes) {
  const int64_t width = LoadInt32(header + 4);
  // Height may be negative for rows stored from the top. Widening to 64 bits first keeps abs
  // defined for the smallest 32-bit value.
  const int64_t height = std::abs(int64_t{LoadInt32(header + 8)});
  const uint32_t bits = header[14] | header[15] << 8;
  const int32_t compression = LoadInt32(header + 16);
  if (width <= 0 || height == 0 || bits == 0 || bits > 32) return false;
  switch (compression) {
    case 0:  // plain rows
    case 3:  // rows with colour masks
    case 6:
      // Rows are padded to four bytes: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 = 3 words,
      // 12 bytes. Even the largest width and height stay within 64 bits here.
      return uint64_t((width * bits + 31) / 32 * 4) * uint64_t(height) <= pixelBytes;
    case 1:  // run-length coded: two bytes give at most 255 pixels
    case 2:
      // 255 pixels from two bytes is 127.5 a byte, rounded up to 128.
      return uint64_t(width) * uint64_t(height) <= 128 * pixelBytes;
    default:
      return false;
  }
}

// A packed device-independent bitmap as an image: the toolkit reads it behind a file header.
QImage ImageOfPackedDib(const uint8_t* data, size_t size) {
  // 40 bytes is the smallest header read here, and the fixed offsets below rely on it. The upper
  // limit keeps the size plus the 14-byte file header within a signed 32-bit number.
  if (size < 40 || size > 0x7FFFFFF0u) return {};
  const uint32_t headerSize = data[0] | data[1] << 8 | data[2] << 16 | static_cast<uint32_t>(data[3]) << 24;
  const uint32_t bits = data[14] | data[15] << 8;
  const uint32_t used = data[32] | data[33] << 8 | data[34] << 16 | static_cast<uint32_t>(data[35]) << 24;
  // A zero count means the full palette for that depth. With 8 bits that is 256 entries of 4
  // bytes, so the pixels start at 14 + 40 + 1024 = 1078.
  const uint64_t colours = bits <= 8 ? (used ? used : 1u << bits) : 0;
  const uint64_t offset = 14 + uint64_t{headerSize} + 4 * colours;
  // This must come before the subtraction below, which would wrap round if the offset lay past the
  // end.
  if (headerSize < 40 || offset > 14 + size) return {};
  if (!RowsFitTheData(data, 14 + size - offset)) return {};
  QByteArray file(static_cast<qsizetype>(14 + size), '\0');
  auto* f = reinterpret_cast<uint8_t*>(file.data());
  const uint64_t total = 14 + size;
  f[0] = 'B';
  f[1] = 'M';
  for (int i = 0; i < 4; ++i) {
    f[2 + i] = static_cast<uint8_t>(total >> (8 * i));
    f[10 + i] = static_cast<uint8_t>(offset >> (8 * i));
  }
  std::memcpy(f + 14, data, size);
  QImage img;
  img.loadFromData(file, "BMP");
  return img;
}

// The picture as a packed device-independent bitmap: 32 bits, rows from the bottom, over
// white where it is not opaque (the readers take such bitmaps as opaque). None when it is
// too big for one.
std::optional<std::vector<uint8_t>> PackedDibOfImage(const QImage& picture) {
  // ARGB32 holds colours not multiplied by alpha, which the blend below expects.
  const QImage img = picture.convertToFormat(QImage::Format_ARGB32);
  const int64_t width = img.width(), height = img.height();
  const uint64_t pixelBytes = uint64_t(width) * uint64_t(height) * 4;
  if (width <= 0 || height <= 0 || pixelBytes > 0x7FFFFFF0u - 40) return std::nullopt;
  std::vector<uint8_t> dib(40 + pixelBytes, 0);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) dib[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  put32(0, 40);
  put32(4, static_cast<uint32_t>(width));
  // A positive height declares rows from the bottom, matching the loop that starts at the last
  // one.
  put32(8, static_cast<uint32_t>(height));
  dib[12] = 1;   // planes
  dib[14] = 32;  // bits per pixel
  put32(20, static_cast<uint32_t>(pixelBytes));
  uint8_t* out = dib.data() + 40;
  for (int64_t y = height - 1; y >= 0; --y) {
    const auto* row = reinterpret_cast<const uint32_t*>(img.constScanLine(static_cast<int>(y)));
    for (int64_t x = 0; x < width; ++x, out += 4) {
      const uint32_t p = row[x], a = p >> 24;
      // Blends each channel over white, with 127 added to round: black at alpha 128 gives (0 + 255
      // * 127 + 127) / 255 = 127. Shifts 0, 8 and 16 yield blue, green and red, the order a bitmap
      // stores.
      for (int c = 0; c < 3; ++c) out[c] = static_cast<uint8_t>(((p >> (8 * c) & 0xFF) * a + 255 * (255 - a) + 127) / 255);
      out[3] = 0xFF;
    }
  }
  return dib;
}

}  // namespace

std::unique_ptr<Surface> DecodePackedDib(const uint8_t* data, size_t size) {
  const QImage img = data ? ImageOfPackedDib(data, size) : QImage();
  if (img.isNull()) return nullptr;
  return qtl::SurfaceOf(img);
}

// The service behind the clipboard hook of the lower layers: text formats take the bytes up
// to their terminator, bitmaps come as packed device-independent bitmaps.
class qtl::LowerLayerClipboard : public ClipboardService {
public:
  uint32_t RegisterFormat(std::string_view name) override { return RegisterClipboardFormat(name); }
  bool Open() override { return OpenClipboard(); }
  bool Close() override { return CloseClipboard(); }
  bool Empty() override { return EmptyClipboard(); }
  bool Put(uint32_t format, const uint8_t* data, size_t size) override {
    if (format == CF_TEXT) {
      std::string_view text(reinterpret_cast<const char*>(data), size);
      // With no terminator find gives npos, and substr then keeps the whole text.
      return SetClipboardText(text.substr(0, text.find('\0')));
    }
    if (format == CF_DIB || format == CF_BITMAP) {
      const QImage img = ImageOfPackedDib(data, size);
      if (img.isNull()) return false;
      Pending().setImageData(img);
      if (!C().open) Publish();
      return true;
    }
    return SetClipboardData(format, std::vector<uint8_t>(data, data + size));
  }
  bool IsAvailable(uint32_t format) override { return IsClipboardFormatAvailable(format); }
  std::optional<std::vector<uint8_t>> Get(uint32_t format) override { return GetClipboardData(format); }
};

ClipboardService* qtl::LowerLayerClipboardService() {
  static LowerLayerClipboard service;
  return &service;
}

bool SetClipboardBitmap(const Surface& s) {
  // The deep copy gives the clipboard pixels of its own, so later drawing on the surface cannot
  // alter them.
  Pending().setImageData(qtl::ImageOf(s).copy());
  if (!C().open) Publish();
  return true;
}

bool IsClipboardFormatAvailable(uint32_t format) {
  const QMimeData* m = Current();
  if (!m) return false;
  switch (format) {
    case CF_TEXT:
    case CF_UNICODETEXT: return m->hasText();
    case CF_BITMAP:
    case CF_DIB: return m->hasImage();
    default: {
      const QString mime = MimeOf(format);
      return !mime.isEmpty() && m->hasFormat(mime);
    }
  }
}

std::optional<std::vector<uint8_t>> GetClipboardData(uint32_t format) {
  const QMimeData* m = Current();
  if (format == CF_DIB || format == CF_BITMAP) {
    if (!m || !m->hasImage()) return std::nullopt;
    // If the variant holds nothing that converts to an image, the QImage is null, its width is 0
    // and the result is nullopt.
    return PackedDibOfImage(qvariant_cast<QImage>(m->imageData()));
  }
  const QString mime = MimeOf(format);
  if (!m || mime.isEmpty() || !m->hasFormat(mime)) return std::nullopt;
  const QByteArray d = m->data(mime);
  return std::vector<uint8_t>(d.begin(), d.end());
}

std::optional<std::string> GetClipboardText() {
  const QMimeData* m = Current();
  if (!m || !m->hasText()) return std::nullopt;
  return qtl::FromQ(m->text());
}

std::unique_ptr<Surface> GetClipboardBitmap() {
  const QMimeData* m = Current();
  if (!m || !m->hasImage()) return nullptr;
  const QImage img = qvariant_cast<QImage>(m->imageData());
  if (img.isNull()) return nullptr;
  return qtl::SurfaceOf(img);
}

}  // namespace plat
