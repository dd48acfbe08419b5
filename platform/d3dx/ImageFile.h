#pragma once
// Picture file decoding into 32-bit BGRA (top row first).
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "d3dx9.h"

namespace nvd3dx {

struct Image {
  UINT width = 0, height = 0;
  std::vector<uint8_t> bgra;
  D3DFORMAT fileFormat = D3DFMT_UNKNOWN;
  D3DXIMAGE_FILEFORMAT fileType = D3DXIFF_BMP;
  // DDS files with block compression keep their levels as stored.
  std::vector<std::vector<uint8_t>> compressedLevels;
  UINT fileLevels = 1;
};

// The whole regular file; false when it is missing, not a regular file,
// larger than `limit` (refused before a byte is read), or when `abandon` is
// set while it is read (checked between 64 KiB blocks).
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& data, size_t limit,
                   const std::atomic<bool>* abandon = nullptr);
// The largest side of any picture read here.
constexpr UINT kMostPictureSide = 16384;

// What a decode may cost, and what its use takes.
struct DecodeLimits {
  // The largest side the picture's use takes: a header that claims more is
  // refused before any pixel is made, and `overSize`, when given, is then
  // set (unless the claim is beyond kMostPictureSide: a damaged file).
  UINT mostSide = kMostPictureSide;
  bool* overSize = nullptr;
  // Once set (the program's exit), a decode under way ends soon (a JPEG
  // between rows of blocks of any scan).
  const std::atomic<bool>* abandon = nullptr;
  // Whether the sides are within mostSide; notes overSize when not.
  bool SidesTaken(uint64_t width, uint64_t height) const;
};

// False for unknown or damaged files; every size and offset is checked.
bool DecodeImage(const std::vector<uint8_t>& data, Image& image, const DecodeLimits& limits = {});
bool DecodeBmp(const std::vector<uint8_t>& d, Image& image, const DecodeLimits& limits = {});
bool DecodeTga(const std::vector<uint8_t>& d, Image& image, const DecodeLimits& limits = {});
bool DecodePng(const std::vector<uint8_t>& d, Image& image, const DecodeLimits& limits = {});
bool DecodeJpeg(const std::vector<uint8_t>& d, Image& image, const DecodeLimits& limits = {});
bool DecodeDds(const std::vector<uint8_t>& d, Image& image, const DecodeLimits& limits = {});

}  // namespace nvd3dx
