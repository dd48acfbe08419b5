// libFuzzer target: arbitrary bytes as a downloaded survey tile, taken the
// way the tile download does: decoded (any format) within the bound of a
// tile, made grey or kept in colour, written as JPEG and decoded again.
// Built in a fuzz build only.
#include <cstdint>
#include <cstdio>
#include <string>

#include "FuzzScratch.h"
#include "Image.h"
#include "SurveyTiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = FuzzScratchFolder() + "/tile.jpg";
  CImage image;
  const bool colour = size && (data[size - 1] & 1);
  if (!PrepareSurveyTile(image, data, size, colour)) return 0;
  if (static_cast<int64_t>(image.GetWidth()) * image.GetHeight() > kMostSurveyTilePixels) __builtin_trap();
  if (!image.Save(path.c_str(), CImage::kFormatJpeg, 75)) return 0;
  CImage back;
  if (!back.Load(path.c_str()) || back.GetWidth() != image.GetWidth() || back.GetHeight() != image.GetHeight())
    __builtin_trap();
  std::remove(path.c_str());
  return 0;
}
