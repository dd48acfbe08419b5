// The image class: DIB bookkeeping, load and save dispatch, the buffered
// writer and pixel access.
#include "Image.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "RegularFile.h"

using namespace imaging;

namespace imaging {
// Refuses (an empty vector) a side outside 1..kMaxImageSide, a palette outside 0..256 or more than
// kMaxImageBytes of pixels. Example: 10 x 5 at 24 bits has stride (240 + 31) / 32 * 4 = 32, so 160
// pixel bytes and, without palette, a 200-byte DIB.
std::vector<uint8_t> NewDib(int width, int height, int bits, int paletteEntries, int xPpm, int yPpm) {
  if (width <= 0 || height <= 0 || width > CImage::kMaxImageSide || height > CImage::kMaxImageSide) return {};
  if (paletteEntries < 0 || paletteEntries > 256) return {};
  const size_t stride = StrideOf(bits, width);
  const size_t pixels = stride * static_cast<size_t>(height);
  if (pixels > CImage::kMaxImageBytes) return {};
  // Zero-filled, so the palette entries, pixels, compression (offset 16) and important-colour
  // count start at 0.
  std::vector<uint8_t> dib(40 + 4 * static_cast<size_t>(paletteEntries) + pixels, 0);
  uint8_t* h = dib.data();
  Put32(h, 40);
  Put32(h + 4, static_cast<uint32_t>(width));
  Put32(h + 8, static_cast<uint32_t>(height));
  Put16(h + 12, 1);
  Put16(h + 14, static_cast<uint32_t>(bits));
  Put32(h + 16, 0);
  Put32(h + 20, static_cast<uint32_t>(pixels));
  Put32(h + 24, static_cast<uint32_t>(xPpm));
  Put32(h + 28, static_cast<uint32_t>(yPpm));
  Put32(h + 32, static_cast<uint32_t>(paletteEntries));
  Put32(h + 36, 0);
  return dib;
}
}  // namespace imaging

IMPLEMENT_DYNCREATE(CImage)

CImage::CImage() = default;
CImage::~CImage() = default;

int CImage::ColorTypeFromBitCount(int bits) {
  switch (bits) {
    case 24: return kColor24Bit;
    case 8: return kColor256;
    case 4: return kColor16;
    case 1: return kBlackAndWhite;
    default: return kColorNone;
  }
}

// Each getter reads the header at its fixed offset, little-endian, and gives 0 while no image is
// held.
int CImage::GetBitCount() const { return m_dib.empty() ? 0 : Get16(m_dib.data() + 14); }
int CImage::GetWidth() const { return m_dib.empty() ? 0 : static_cast<int>(Get32(m_dib.data() + 4)); }
int CImage::GetHeight() const { return m_dib.empty() ? 0 : static_cast<int>(Get32(m_dib.data() + 8)); }
int CImage::GetXResolution() const { return m_dib.empty() ? 0 : static_cast<int>(Get32(m_dib.data() + 24)); }
int CImage::GetYResolution() const { return m_dib.empty() ? 0 : static_cast<int>(Get32(m_dib.data() + 28)); }

void CImage::SetResolution(int x, int y) {
  if (m_dib.empty()) return;
  // A zero argument keeps that axis's value, so one axis can be set alone.
  if (x) Put32(m_dib.data() + 24, static_cast<uint32_t>(x));
  if (y) Put32(m_dib.data() + 28, static_cast<uint32_t>(y));
}

bool CImage::GetTransparentColor(uint32_t& color) const {
  // The top bit marks a defined colour and is stripped from what is given.
  color = m_transparentColor & ~kTransparentDefined;
  return (m_transparentColor & kTransparentDefined) != 0;
}

void CImage::SetTransparentColor(uint32_t color, bool on) {
  m_transparentColor = on ? ((color & ~kTransparentDefined) | kTransparentDefined) : 0;
}

int CImage::GetPaletteEntries() const {
  if (m_dib.empty()) return 0;
  const uint32_t used = Get32(m_dib.data() + 32);
  if (used) return static_cast<int>(used);
  const int bits = GetBitCount();
  // A count of 0 means the full palette of the depth: 1 bit gives 2, 4 bits 16, 8 bits 256; deeper
  // pictures have none.
  return bits <= 8 ? 1 << bits : 0;
}

int CImage::GetStride() const { return static_cast<int>(StrideOf(GetBitCount(), GetWidth())); }
const uint8_t* CImage::GetPalette() const { return m_dib.empty() ? nullptr : m_dib.data() + 40; }
// Pixels follow the 40-byte header and 4 bytes per palette entry: 256 entries put them at offset
// 1064.
const uint8_t* CImage::GetBits() const { return m_dib.empty() ? nullptr : m_dib.data() + 40 + 4 * GetPaletteEntries(); }
uint8_t* CImage::GetBits() { return m_dib.empty() ? nullptr : m_dib.data() + 40 + 4 * GetPaletteEntries(); }

// A DIB is well formed when its header is ours and its block holds every row.
static bool DibIsSound(const std::vector<uint8_t>& dib) {
  if (dib.size() < 40 || Get32(dib.data()) != 40) return false;
  const int32_t w = static_cast<int32_t>(Get32(dib.data() + 4));
  const int32_t h = static_cast<int32_t>(Get32(dib.data() + 8));
  const int bits = Get16(dib.data() + 14);
  if (w <= 0 || h <= 0 || w > CImage::kMaxImageSide || h > CImage::kMaxImageSide) return false;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
  uint32_t entries = Get32(dib.data() + 32);
  // The same default as GetPaletteEntries, so the size checked is where GetBits puts the rows.
  // Example: 8 bits, 10 x 2 needs 40 + 1024 + 12 * 2 = 1088 bytes at least.
  if (!entries && bits <= 8) entries = 1u << bits;
  if (entries > 256) return false;
  return dib.size() >= 40 + 4 * entries + StrideOf(bits, w) * static_cast<size_t>(h);
}

bool CImage::Attach(std::vector<uint8_t> dib, int colorType) {
  // Checked before Free, so a refused DIB leaves the held image as it was.
  if (!DibIsSound(dib)) return false;
  Free();
  m_dib = std::move(dib);
  m_colorType = colorType;
  return true;
}

CImage& CImage::AttachCopy(const std::vector<uint8_t>& dib) {
  // Unlike Attach, the image is freed first: a refused copy leaves it empty.
  Free();
  if (DibIsSound(dib)) {
    m_dib = dib;
    // Depths without a code (16 and 32 bits) give kColorNone.
    m_colorType = ColorTypeFromBitCount(GetBitCount());
  }
  return *this;
}

CImage& CImage::Copy(const CImage& other) {
  // Without this, Free would clear the source as well.
  if (&other == this) return *this;
  Free();
  m_dib = other.m_dib;
  m_colorType = other.m_colorType;
  m_format = other.m_format;
  m_transparentColor = other.m_transparentColor;
  return *this;
}

void CImage::Free() {
  m_dib.clear();
  // clear keeps the capacity; shrink_to_fit gives the memory back.
  m_dib.shrink_to_fit();
  m_colorType = kColorNone;
  m_format = kFormatNone;
  m_transparentColor = 0;
}

int CImage::GetPixel(int row, const uint8_t* bits, int column, int paletteEntries, int stride) const {
  const int depth = GetBitCount();
  if (!bits) bits = GetBits();
  // Bounds come from this image's own size even when other bits are given, so those must hold at
  // least as many rows and columns at the stride used.
  if (!bits || row < 0 || column < 0 || row >= GetHeight() || column >= GetWidth()) return 0;
  (void)paletteEntries;
  if (!stride) stride = GetStride();
  const uint8_t* line = bits + static_cast<size_t>(row) * stride;
  switch (depth) {
    // At 1 bit the leftmost pixel is the high bit, so column 10 is bit 5 of byte 1; at 4 bits even
    // columns take the high nibble, so column 3 is the low nibble of byte 1.
    case 1: return (line[column >> 3] >> (7 - (column & 7))) & 1;
    case 4: return (line[column >> 1] >> ((column & 1) ? 0 : 4)) & 15;
    case 8: return line[column];
    case 24: {
      const uint8_t* p = line + 3 * static_cast<size_t>(column);
      // Bytes in stored order: bytes 10, 20, 30 give 0x0A141E.
      return (p[0] << 16) | (p[1] << 8) | p[2];
    }
    default: return 0;
  }
}

void CImage::SetPixel(int row, uint8_t* bits, int column, int value, int paletteEntries, int stride) {
  const int depth = GetBitCount();
  if (!bits) bits = GetBits();
  if (!bits || row < 0 || column < 0 || row >= GetHeight() || column >= GetWidth()) return;
  (void)paletteEntries;
  if (!stride) stride = GetStride();
  uint8_t* line = bits + static_cast<size_t>(row) * stride;
  switch (depth) {
    case 1: {
      const int shift = 7 - (column & 7);
      // Only the bits of that pixel change; value is masked to 1 bit here and to 4 bits below.
      line[column >> 3] = static_cast<uint8_t>((line[column >> 3] & ~(1 << shift)) | ((value & 1) << shift));
      break;
    }
    case 4: {
      const int shift = (column & 1) ? 0 : 4;
      line[column >> 1] = static_cast<uint8_t>((line[column >> 1] & ~(15 << shift)) | ((value & 15) << shift));
      break;
    }
    case 8: line[column] = static_cast<uint8_t>(value); break;
    case 24: {
      uint8_t* p = line + 3 * static_cast<size_t>(column);
      p[0] = static_cast<uint8_t>(value >> 16);
      p[1] = static_cast<uint8_t>(value >> 8);
      p[2] = static_cast<uint8_t>(value);
      break;
    }
    default: break;
  }
}

// ---- Load and save ------------------------------------------------------------

bool CImage::Load(const char* name) {
  // Set first so every early return reports kLoadUnreadable; LoadFromMemory replaces it once bytes
  // are read.
  m_loadProblem = kLoadUnreadable;
  if (!name || !*name) return false;
  FILE* f = std::fopen(name, "rb");
  if (!f) return false;
  std::vector<uint8_t> data;
  bool ok = std::fseek(f, 0, SEEK_END) == 0;
  const long size = ok ? std::ftell(f) : -1;
  // An empty file, or one whose size cannot be told, counts as unreadable.
  if (size <= 0 || std::fseek(f, 0, SEEK_SET) != 0) ok = false;
  if (ok) {
    data.resize(static_cast<size_t>(size));
    // The whole file is read into memory; a short read fails.
    ok = std::fread(data.data(), 1, data.size(), f) == data.size();
  }
  std::fclose(f);
  return ok && LoadFromMemory(data.data(), data.size());
}

bool CImage::SizeTaken(int64_t width, int64_t height) {
  // 64-bit sizes keep width * height from overflowing. Example: with a limit of 1,000,000, 2000 x
  // 600 = 1,200,000 is refused with kLoadTooLarge and the claimed size noted.
  if (width > 0 && height > 0 && width <= kMaxImageSide && height <= kMaxImageSide &&
      (m_loadLimit == 0 || width * height <= m_loadLimit))
    return true;
  // A zero or negative side is refused without being noted as too large.
  if (width > 0 && height > 0) {
    m_loadProblem = kLoadTooLarge;
    // Clamped so the int fields hold any claimed 64-bit size.
    m_claimedWidth = static_cast<int>(std::min<int64_t>(width, INT32_MAX));
    m_claimedHeight = static_cast<int>(std::min<int64_t>(height, INT32_MAX));
  }
  return false;
}

void CImage::NoteDamaged() {
  // A more telling reason noted by the decoder stays.
  if (m_loadProblem == kLoadNotPicture || m_loadProblem == kLoadFine) m_loadProblem = kLoadDamaged;
}

bool CImage::LoadFromMemory(const uint8_t* data, size_t size, int format) {
  m_loadProblem = kLoadNotPicture;
  m_claimedWidth = m_claimedHeight = 0;
  if (!data || !size) return false;
  // Format and transparent colour are put back after a failed decode, so a failure does not change
  // them.
  const int keptFormat = m_format;
  const uint32_t keptTransparent = m_transparentColor;
  m_format = kFormatNone;
  m_transparentColor = 0;
  if (Decode(data, size, format)) {
    // A file without a resolution gets kDefaultPixelsPerMetre on both axes.
    if (!GetXResolution() || !GetYResolution()) {
      Put32(m_dib.data() + 24, kDefaultPixelsPerMetre);
      Put32(m_dib.data() + 28, kDefaultPixelsPerMetre);
    }
    m_loadProblem = kLoadFine;
    return true;
  }
  // Bytes that carry a format's signature are a damaged picture of it.
  const bool signed_ = (size >= 2 && data[0] == 'B' && data[1] == 'M') ||
                       (size >= 4 && std::memcmp(data, "GIF8", 4) == 0) ||
                       (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF);
  // Only BMP, GIF and JPEG signatures are looked at; other failures keep kLoadNotPicture or a
  // reason a decoder noted.
  if (signed_) NoteDamaged();
  m_format = keptFormat;
  m_transparentColor = keptTransparent;
  return false;
}

bool CImage::Decode(const uint8_t* data, size_t size, int format) {
  // A known code tries that decoder alone, the three BMP kinds sharing one; any other code, -1
  // among them, tries all in the order below and the first to accept wins.
  switch (format) {
    case kFormatBmp:
    case kFormatOs2Bmp:
    case kFormatRleBmp: return DecodeBmp(data, size);
    case kFormatPcx: return DecodePcx(data, size);
    case kFormatGif: return DecodeGif(data, size);
    case kFormatJpeg: return DecodeJpeg(data, size);
    case kFormatTga: return DecodeTga(data, size);
    default: break;
  }
  return DecodeBmp(data, size) || DecodePcx(data, size) || DecodeGif(data, size) || DecodeJpeg(data, size) ||
         DecodeTga(data, size);
}

bool CImage::EncodeTo(FILE* f, int format, int option) {
  bool written = false;
  // Codes without an encoder (6 and 8) give false.
  switch (format) {
    case kFormatBmp: written = EncodeBmp(f); break;
    case kFormatOs2Bmp: written = EncodeOs2Bmp(f); break;
    case kFormatRleBmp: written = EncodeRleBmp(f); break;
    case kFormatPcx: written = EncodePcx(f); break;
    case kFormatGif: written = EncodeGif(f); break;
    case kFormatJpeg: written = EncodeJpeg(f, option); break;
    case kFormatTga: written = EncodeTga(f, option); break;
    default: written = false; break;
  }
  // EndWrite runs on failure too: it drops the buffer and flushes only after success.
  return EndWrite(f, written);
}

bool CImage::Save(const char* name, int format, int option) {
  if (!name || !*name || m_dib.empty() || format < 0 || format >= kFormatNone) return false;
  // BeginWrite refuses while a write buffer is held, so a save inside another save fails.
  if (!BeginWrite()) return false;
  // The picture goes to a temporary renamed over the name: a link, a pipe or
  // a folder standing there is left as it is (nothing is written through
  // it), and a save that fails leaves what was there.
  std::string problem;
  const bool ok = ReplaceRegularFile(
      name,
      [&](int fd) {
        // A duplicate descriptor lets fclose close its own copy and leave fd open for its owner.
        const int own = ::dup(fd);
        FILE* f = own >= 0 ? ::fdopen(own, "wb") : nullptr;
        if (!f) {
          if (own >= 0) ::close(own);
          return false;
        }
        bool written = EncodeTo(f, format, option);
        if (std::fclose(f) != 0) written = false;
        // A failed encode that set no errno reports EIO.
        if (!written && errno == 0) errno = EIO;
        return written;
      },
      problem);
  // Refused before any byte was written: the write buffer goes all the same.
  m_buffer.clear();
  m_buffer.shrink_to_fit();
  m_bufferPos = 0;
  // The format changes only after a successful write.
  if (ok) m_format = format;
  return ok;
}

bool CImage::Encode(int format, int option, std::vector<uint8_t>& bytes) {
  bytes.clear();
  if (m_dib.empty() || format < 0 || format >= kFormatNone) return false;
  if (!BeginWrite()) return false;
  char* data = nullptr;
  size_t size = 0;
  // open_memstream grows its own buffer; data and size are valid after fclose, and data is freed
  // with free on failure as well.
  FILE* f = ::open_memstream(&data, &size);
  bool ok = f && EncodeTo(f, format, option);
  if (f && std::fclose(f) != 0) ok = false;
  if (ok) bytes.assign(reinterpret_cast<const uint8_t*>(data), reinterpret_cast<const uint8_t*>(data) + size);
  std::free(data);
  m_buffer.clear();
  m_buffer.shrink_to_fit();
  m_bufferPos = 0;
  if (ok) m_format = format;
  return ok;
}

bool CImage::BeginWrite() {
  if (!m_buffer.empty()) return false;
  // The buffer's presence is the flag that a write is under way; WriteBytes refuses without it.
  m_buffer.assign(kWriteBufferSize, 0);
  m_bufferPos = 0;
  return true;
}

bool CImage::WriteBytes(FILE* file, const void* bytes, size_t count) {
  if (m_buffer.empty()) return false;
  const uint8_t* p = static_cast<const uint8_t*>(bytes);
  while (count) {
    // Fills the buffer and flushes it whole each time it reaches 10240 bytes. Example: at position
    // 10000, 500 bytes copy 240, flush, then copy 260 to position 260.
    const size_t n = std::min(count, static_cast<size_t>(kWriteBufferSize - m_bufferPos));
    std::memcpy(m_buffer.data() + m_bufferPos, p, n);
    m_bufferPos += static_cast<int>(n);
    p += n;
    count -= n;
    if (m_bufferPos == kWriteBufferSize) {
      // A failed flush returns false at once and leaves the position as it was.
      if (std::fwrite(m_buffer.data(), 1, kWriteBufferSize, file) != static_cast<size_t>(kWriteBufferSize)) return false;
      std::fill(m_buffer.begin(), m_buffer.end(), 0);
      m_bufferPos = 0;
    }
  }
  return true;
}

bool CImage::EndWrite(FILE* file, bool success) {
  bool ok = success;
  // Only the tail of a successful write is flushed; on failure the buffered bytes are dropped.
  if (success && m_bufferPos > 0 && !m_buffer.empty())
    ok = std::fwrite(m_buffer.data(), 1, static_cast<size_t>(m_bufferPos), file) == static_cast<size_t>(m_bufferPos);
  m_buffer.clear();
  m_buffer.shrink_to_fit();
  m_bufferPos = 0;
  return ok;
}
