// Decoders for BMP, TGA and DDS files, written for untrusted input: every
// field is read byte by byte and checked against the file size.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "../d3d9/DeviceImpl.h"
#include "ImageFile.h"
#include "PictureRows.h"
#include "PictureRules.h"
#include "RegularFile.h"

namespace nvd3dx {
// Every reader refuses past the same size (the downloads' checks read JPEG
// through the codec alone).
static_assert(kMostReducedSourceSide == imaging::kMostSaneSide &&
              kMostReducedSourcePixels == imaging::kMostSanePixels);

namespace {

uint32_t U16(const std::vector<uint8_t>& d, size_t o) { return d[o] | (d[o + 1] << 8); }
bool Abandoned(const DecodeLimits& limits) {
  return limits.abandon && limits.abandon->load(std::memory_order_relaxed);
}
uint32_t U32(const std::vector<uint8_t>& d, size_t o) {
  return d[o] | (d[o + 1] << 8) | (d[o + 2] << 16) | (static_cast<uint32_t>(d[o + 3]) << 24);
}

}  // namespace

namespace {
std::atomic<PictureFileRead> g_pictureFileRead{nullptr};
}  // namespace

void SetPictureFileRead(PictureFileRead read) { g_pictureFileRead = read; }

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& data, size_t limit,
                   const std::atomic<bool>* abandon) {
  // Only a regular file: a named pipe would hold the reader for ever. One
  // larger than the limit is refused before a byte of it is read.
  const int64_t size = RegularFileSize(path);
  if (size < 0 || static_cast<uint64_t>(size) > limit) return false;
  // A descriptor, not a stream: a reader left blocked in a stalled read
  // holds no lock of the C library, which the process's exit would wait on
  // when it flushes the streams.
  const int fd = OpenRegularFileDescriptor(path);
  if (fd < 0) return false;
  const PictureFileRead read = g_pictureFileRead.load();
  data.clear();
  data.reserve(static_cast<size_t>(size));
  std::vector<uint8_t> buffer(65536);
  bool ok = true;
  for (off_t offset = 0;;) {
    const ssize_t n = read ? read(fd, buffer.data(), buffer.size(), offset)
                           : ::pread(fd, buffer.data(), buffer.size(), offset);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ok = false;
      break;
    }
    if (n == 0) break;
    if (data.size() + static_cast<size_t>(n) > limit || (abandon && abandon->load(std::memory_order_relaxed))) {
      ok = false;
      break;
    }
    data.insert(data.end(), buffer.begin(), buffer.begin() + n);
    offset += n;
  }
  ::close(fd);
  if (!ok) data.clear();
  return ok;
}

std::string GroupedNumber(uint64_t n) {
  std::string digits = std::to_string(n), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

bool DecodeLimits::SidesTaken(uint64_t width, uint64_t height, const char* kind) const {
  // A use that reduces takes any sane picture; one that does not, none
  // beyond its side. Without reduction a side beyond the largest texture
  // is the mark of a damaged file.
  if (reduce) {
    if (width <= kMostReducedSourceSide && height <= kMostReducedSourceSide &&
        width * height <= kMostReducedSourcePixels)
      return true;
  } else {
    if (width > kMostPictureSide || height > kMostPictureSide) {
      Fail(PictureFault::Damaged, kind);
      return false;
    }
    if (width <= mostSide && height <= mostSide) return true;
  }
  if (problem && problem->fault == PictureFault::None) {
    problem->fault = PictureFault::TooLarge;
    problem->kind = kind;
    problem->claimedWidth = width;
    problem->claimedHeight = height;
    const std::string size = "its picture has " + GroupedNumber(width) + " x " + GroupedNumber(height) + " pixels, ";
    if (!reduce)
      problem->words = size + "more than the " + GroupedNumber(mostSide) + " pixels a side its use takes";
    else if (width > kMostReducedSourceSide || height > kMostReducedSourceSide)
      problem->words = size + "a side longer than the " + GroupedNumber(kMostReducedSourceSide) +
                       " pixels this program reads";
    else
      problem->words = size + "more than the " + GroupedNumber(kMostReducedSourcePixels / 1000000) +
                       " million this program reads";
  }
  return false;
}

void DecodeLimits::TakenSize(uint64_t width, uint64_t height, UINT& takenWidth, UINT& takenHeight) const {
  if (!reduce) {
    takenWidth = static_cast<UINT>(width);
    takenHeight = static_cast<UINT>(height);
    return;
  }
  FitWithin(width, height, std::min(mostSide, kMostPictureSide), takenWidth, takenHeight);
}

void DecodeLimits::Fail(PictureFault fault, const char* kind) const {
  if (!problem || problem->fault != PictureFault::None) return;
  problem->fault = fault;
  problem->kind = kind;
}

namespace {
bool DecodeAny(const std::vector<uint8_t>& d, Image& image, const DecodeLimits& limits) {
  if (d.size() >= 4 && std::memcmp(d.data(), "DDS ", 4) == 0) return DecodeDds(d, image, limits);
  if (d.size() >= 8 && d[0] == 0x89 && d[1] == 'P' && d[2] == 'N' && d[3] == 'G') return DecodePng(d, image, limits);
  if (d.size() >= 3 && d[0] == 0xFF && d[1] == 0xD8) return DecodeJpeg(d, image, limits);
  if (d.size() >= 2 && d[0] == 'B' && d[1] == 'M') return DecodeBmp(d, image, limits);
  return DecodeTga(d, image, limits);  // TGA has no signature
}
}  // namespace

bool DecodeImage(const std::vector<uint8_t>& d, Image& image, const DecodeLimits& limits) {
  image = Image();
  if (limits.problem) *limits.problem = PictureProblem{};
  if (DecodeAny(d, image, limits)) {
    if (limits.problem) *limits.problem = PictureProblem{};
    if (image.fileWidth == 0) image.fileWidth = image.width, image.fileHeight = image.height;
    return true;
  }
  image = Image();  // a refused file leaves nothing half decoded
  if (limits.abandon && limits.abandon->load()) {
    if (limits.problem) {
      *limits.problem = PictureProblem{};
      limits.problem->fault = PictureFault::Abandoned;
    }
  }
  limits.Fail(PictureFault::Damaged, "");
  return false;
}

bool DecodeBmp(const std::vector<uint8_t>& d, Image& image, const DecodeLimits& limits) {
  const char* kind = "BMP";
  auto fail = [&](PictureFault fault) {
    limits.Fail(fault, kind);
    return false;
  };
  if (d.size() < 54) return fail(PictureFault::Damaged);
  uint32_t dataOffset = U32(d, 10), headerSize = U32(d, 14);
  if (headerSize == 12) return fail(PictureFault::Unsupported);  // the old OS/2 header
  if (headerSize < 40 || 14 + static_cast<size_t>(headerSize) > d.size()) return fail(PictureFault::Damaged);
  int32_t width = static_cast<int32_t>(U32(d, 18)), height = static_cast<int32_t>(U32(d, 22));
  uint32_t bits = U16(d, 28), compression = U32(d, 30), colors = U32(d, 46);
  bool topDown = height < 0;
  if (height == INT32_MIN) return fail(PictureFault::Damaged);  // no positive height to turn it into
  if (height < 0) height = -height;
  if (width <= 0 || height <= 0) return fail(PictureFault::Damaged);
  if (!limits.SidesTaken(static_cast<uint64_t>(width), static_cast<uint64_t>(height), kind)) return false;
  // Run-length coding, embedded JPEG or PNG, 16-bit pixels: sound kinds not read here.
  if (compression != 0 && !(compression == 3 && (bits == 32 || bits == 16))) return fail(PictureFault::Unsupported);
  if (bits != 8 && bits != 24 && bits != 32 && bits != 4 && bits != 1) return fail(PictureFault::Unsupported);
  size_t stride = ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
  if (dataOffset > d.size() || stride * height > d.size() - dataOffset) return fail(PictureFault::Damaged);
  std::vector<uint8_t> palette(256 * 4, 0);
  if (bits <= 8) {
    uint32_t count = colors ? colors : (1u << bits);
    if (count > 256) return fail(PictureFault::Damaged);
    size_t paletteOffset = 14 + headerSize;
    if (paletteOffset + count * 4 > d.size()) return fail(PictureFault::Damaged);
    std::memcpy(palette.data(), d.data() + paletteOffset, count * 4);
  }
  UINT takenWidth = 0, takenHeight = 0;
  limits.TakenSize(static_cast<uint64_t>(width), static_cast<uint64_t>(height), takenWidth, takenHeight);
  PictureRows rows;
  if (!rows.Begin(image, static_cast<UINT>(width), static_cast<UINT>(height), takenWidth, takenHeight, false))
    return fail(PictureFault::TooCostly);
  image.fileFormat = bits == 32 ? D3DFMT_X8R8G8B8 : bits == 24 ? D3DFMT_R8G8B8 : D3DFMT_P8;
  image.fileType = D3DXIFF_BMP;
  for (int y = 0; y < height; ++y) {
    if (Abandoned(limits)) return fail(PictureFault::Abandoned);
    const uint8_t* row = d.data() + dataOffset + stride * (topDown ? y : height - 1 - y);
    uint8_t* out = rows.RowBuffer();
    for (int x = 0; x < width; ++x, out += 4) {
      if (bits == 32) {
        std::memcpy(out, row + x * 4, 3);
      } else if (bits == 24) {
        std::memcpy(out, row + x * 3, 3);
      } else {
        unsigned index = bits == 8 ? row[x] : bits == 4 ? (row[x / 2] >> ((x & 1) ? 0 : 4)) & 15
                                                         : (row[x / 8] >> (7 - (x & 7))) & 1;
        std::memcpy(out, palette.data() + index * 4, 3);
      }
      out[3] = 255;
    }
    rows.Row(rows.RowBuffer());
  }
  return true;
}

bool DecodeTga(const std::vector<uint8_t>& d, Image& image, const DecodeLimits& limits) {
  // TGA has no signature: bytes whose header is no TGA's are not a picture.
  const char* kind = "TGA";
  auto fail = [&](PictureFault fault) {
    limits.Fail(fault, fault == PictureFault::NotPicture ? "" : kind);
    return false;
  };
  if (d.size() < 18) return fail(PictureFault::NotPicture);
  unsigned idLength = d[0], colorMapType = d[1], type = d[2];
  unsigned width = U16(d, 12), height = U16(d, 14), bits = d[16], descriptor = d[17];
  const bool knownType = type == 1 || type == 2 || type == 3 || type == 9 || type == 10 || type == 11;
  if (colorMapType > 1 || !knownType) return fail(PictureFault::NotPicture);
  // Colour-mapped pictures are a kind not read here.
  if (colorMapType != 0 || type == 1 || type == 9) return fail(PictureFault::Unsupported);
  bool grey = type == 3 || type == 11;
  if ((grey && bits != 8) || (!grey && bits != 24 && bits != 32))
    return fail((grey && bits == 16) || (!grey && (bits == 15 || bits == 16)) ? PictureFault::Unsupported
                                                                                : PictureFault::NotPicture);
  if (width == 0 || height == 0) return fail(PictureFault::NotPicture);
  if (!limits.SidesTaken(width, height, kind)) return false;
  unsigned bytes = bits / 8;
  size_t pos = 18 + idLength;
  if (pos > d.size()) return fail(PictureFault::Damaged);
  size_t count = static_cast<size_t>(width) * height;
  // The header alone says nothing true about the size: measure it against
  // what the rest of the file can hold before allocating anything. A raw
  // picture stores every pixel; a run-length packet of 1 + bytes bytes gives
  // at most 128 pixels.
  size_t available = d.size() - pos;
  if (type == 2 || type == 3) {
    if (count * bytes > available) return fail(PictureFault::Damaged);
  } else if (count > (available / (1 + bytes) + 1) * 128) {
    return fail(PictureFault::Damaged);
  }
  UINT takenWidth = 0, takenHeight = 0;
  limits.TakenSize(width, height, takenWidth, takenHeight);
  // The file's rows, bottom first unless its descriptor says otherwise, are
  // made into the picture one by one as they are read.
  const bool topDown = (descriptor & 0x20) != 0;
  PictureRows rows;
  if (!rows.Begin(image, width, height, takenWidth, takenHeight, !topDown)) return fail(PictureFault::TooCostly);
  image.fileFormat = grey ? D3DFMT_L8 : bits == 32 ? D3DFMT_A8R8G8B8 : D3DFMT_R8G8B8;
  image.fileType = D3DXIFF_TGA;
  auto put = [&](const uint8_t* from) {
    uint8_t* out = rows.RowBuffer();
    for (unsigned x = 0; x < width; ++x, out += 4) {
      if (grey) {
        out[0] = out[1] = out[2] = from[x];
        out[3] = 255;
      } else {
        std::memcpy(out, from + x * bytes, 3);
        out[3] = bytes == 4 ? from[x * 4 + 3] : 255;
      }
    }
    rows.Row(rows.RowBuffer());
  };
  const size_t rowBytes = static_cast<size_t>(width) * bytes;
  if (type == 2 || type == 3) {
    for (unsigned y = 0; y < height; ++y) {
      if (Abandoned(limits)) return fail(PictureFault::Abandoned);
      put(d.data() + pos + y * rowBytes);
    }
    return true;
  }
  // Packets may run on from one row to the next.
  std::vector<uint8_t> row(rowBytes);
  size_t inRow = 0, done = 0, rowsMade = 0, rowsLookedAt = 0;
  auto take = [&](const uint8_t* pixel) {
    std::memcpy(row.data() + inRow, pixel, bytes);
    inRow += bytes;
    if (inRow == rowBytes) {
      put(row.data());
      inRow = 0;
      ++rowsMade;
    }
  };
  while (done < count) {
    // Looked at once a row.
    if (rowsMade != rowsLookedAt) {
      rowsLookedAt = rowsMade;
      if (Abandoned(limits)) return fail(PictureFault::Abandoned);
    }
    if (pos >= d.size()) return fail(PictureFault::Damaged);
    unsigned header = d[pos++];
    size_t run = (header & 127) + 1;
    if (done + run > count) return fail(PictureFault::Damaged);
    if (header & 128) {
      if (pos + bytes > d.size()) return fail(PictureFault::Damaged);
      for (size_t i = 0; i < run; ++i) take(d.data() + pos);
      pos += bytes;
    } else {
      if (pos + run * bytes > d.size()) return fail(PictureFault::Damaged);
      for (size_t i = 0; i < run; ++i) take(d.data() + pos + i * bytes);
      pos += run * bytes;
    }
    done += run;
  }
  return true;
}

bool DecodeDds(const std::vector<uint8_t>& d, Image& image, const DecodeLimits& limits) {
  const char* kind = "DDS";
  auto fail = [&](PictureFault fault) {
    limits.Fail(fault, kind);
    return false;
  };
  if (d.size() < 128 || U32(d, 4) != 124) return fail(PictureFault::Damaged);
  uint32_t height = U32(d, 12), width = U32(d, 16), mips = U32(d, 28);
  uint32_t pfFlags = U32(d, 80), fourCC = U32(d, 84), rgbBits = U32(d, 88);
  uint32_t rMask = U32(d, 92), aMask = U32(d, 104);
  if (width == 0 || height == 0) return fail(PictureFault::Damaged);
  if (!limits.SidesTaken(width, height, kind)) return false;
  if (mips == 0) mips = 1;
  if (mips > 15) return fail(PictureFault::Damaged);
  D3DFORMAT format = D3DFMT_UNKNOWN;
  if (pfFlags & 0x4) {
    if (fourCC == MakeFourCC('D', 'X', 'T', '1')) format = D3DFMT_DXT1;
    if (fourCC == MakeFourCC('D', 'X', 'T', '3')) format = D3DFMT_DXT3;
    if (fourCC == MakeFourCC('D', 'X', 'T', '5')) format = D3DFMT_DXT5;
  } else if (rgbBits == 32 && rMask == 0x00FF0000) {
    format = (pfFlags & 0x1) && aMask ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
  } else if (rgbBits == 24 && rMask == 0xFF0000) {
    format = D3DFMT_R8G8B8;
  }
  if (format == D3DFMT_UNKNOWN) return fail(PictureFault::Unsupported);
  UINT takenWidth = 0, takenHeight = 0;
  limits.TakenSize(width, height, takenWidth, takenHeight);
  const bool reduced = takenWidth != width || takenHeight != height;
  size_t pos = 128;
  image.fileFormat = format;
  image.fileType = D3DXIFF_DDS;
  image.compressedLevels.clear();
  if (reduced) {
    // Reduced from the first level as its rows are read, a row of blocks
    // (four rows of pixels) at a time: only the made picture and a few rows
    // are held, whatever the picture's size.
    UINT pitch = 0, blockRows = 0;
    nvd3d::LevelLayout(format, width, height, pitch, blockRows);
    if (static_cast<uint64_t>(pitch) * blockRows > d.size() - pos) return fail(PictureFault::Damaged);
    const bool blocks = nvd3d::IsCompressed(format);
    const UINT rowsPerStrip = blocks ? 4 : 1;
    PictureRows rows;
    if (!rows.Begin(image, width, height, takenWidth, takenHeight, false)) return fail(PictureFault::TooCostly);
    std::vector<uint8_t> strip(static_cast<size_t>(width) * 4 * rowsPerStrip);
    for (UINT y = 0, stripRow = 0; y < height; y += rowsPerStrip, ++stripRow) {
      if (Abandoned(limits)) return fail(PictureFault::Abandoned);
      const UINT count = std::min(rowsPerStrip, height - y);
      // A compressed level's pitch is a row of blocks; an other one's a row.
      const uint8_t* from = d.data() + pos + static_cast<size_t>(pitch) * (blocks ? stripRow : y);
      nvd3d::ConvertToBgra(format, from, pitch, width, count, strip.data());
      for (UINT r = 0; r < count; ++r) rows.Row(strip.data() + static_cast<size_t>(r) * width * 4);
    }
    image.fileLevels = 1;
    return true;
  }
  image.width = width;
  image.height = height;
  UINT w = width, h = height;
  for (uint32_t level = 0; level < mips; ++level) {
    if (Abandoned(limits)) return fail(PictureFault::Abandoned);
    UINT pitch = 0, rows = 0;
    nvd3d::LevelLayout(format, w, h, pitch, rows);
    size_t bytes = static_cast<size_t>(pitch) * rows;
    if (bytes > d.size() - pos) {
      if (level == 0) return fail(PictureFault::Damaged);
      break;
    }
    std::vector<uint8_t> levelData(d.begin() + static_cast<long>(pos), d.begin() + static_cast<long>(pos + bytes));
    if (level == 0) {
      image.bgra.resize(static_cast<size_t>(w) * h * 4);
      nvd3d::ConvertToBgra(format, levelData.data(), pitch, w, h, image.bgra.data());
    }
    image.compressedLevels.push_back(std::move(levelData));
    pos += bytes;
    w = std::max(1u, w / 2);
    h = std::max(1u, h / 2);
  }
  image.fileLevels = static_cast<UINT>(image.compressedLevels.size());
  return true;
}

}  // namespace nvd3dx
