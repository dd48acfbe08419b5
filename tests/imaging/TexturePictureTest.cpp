// The drawing layer's picture decoder (textures sized from their file): a
// PNG is read with its rows and colours right whatever its depth and
// interlacing, on the path that reduces it as on the one that takes it as
// it is; a reduced picture with transparency is the area's average of its
// colours weighted by their opacity, interlaced or not; a sound picture is
// read whatever the ratio of its pixels to its bytes, and a refusal says its
// true reason with its figures.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "../support/MadeJpeg.h"
#include "../support/MadePictures.h"
#include "../support/ScanBombJpeg.h"
#include "ImageFile.h"
#include "JpegRead.h"

namespace {

// A sample of channel c (of the colour type's channels) at (x, y), at the
// file's depth.
using Sample = std::function<uint16_t(int x, int y, int c)>;

extern "C" void WriteToVector(png_structp png, png_bytep data, png_size_t n) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}
extern "C" void FlushNothing(png_structp) {}

int ChannelsOf(int colourType) {
  switch (colourType) {
    case PNG_COLOR_TYPE_GRAY: return 1;
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB: return 3;
    default: return 4;
  }
}

std::vector<uint8_t> WritePng(int width, int height, int depth, int colourType, bool interlaced, const Sample& sample,
                              int level = 6) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, WriteToVector, FlushNothing);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), depth, colourType,
               interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, level);
  const int channels = ChannelsOf(colourType);
  const size_t bytes = depth == 16 ? 2 : 1;
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * channels * bytes);
  std::vector<png_bytep> rows(height);
  for (int y = 0; y < height; ++y) {
    rows[y] = pixels.data() + static_cast<size_t>(y) * width * channels * bytes;
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < channels; ++c) {
        const uint16_t v = sample(x, y, c);
        uint8_t* at = rows[y] + (static_cast<size_t>(x) * channels + c) * bytes;
        if (bytes == 2) {
          at[0] = static_cast<uint8_t>(v >> 8), at[1] = static_cast<uint8_t>(v);
        } else {
          at[0] = static_cast<uint8_t>(v);
        }
      }
  }
  png_set_rows(png, info, rows.data());
  png_write_png(png, info, depth < 8 ? PNG_TRANSFORM_PACKING : PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

nvd3dx::DecodeLimits Reducing(UINT side, nvd3dx::PictureProblem* problem = nullptr) {
  nvd3dx::DecodeLimits limits;
  limits.mostSide = side;
  limits.reduce = true;
  limits.problem = problem;
  return limits;
}

uint32_t Mix(uint32_t n) {
  n ^= n >> 13, n *= 0x5bd1e995u, n ^= n >> 15;
  return n;
}

// 8-bit blue, green, red, alpha of a pixel of `sample` as a BGRA decode
// gives it: grey spread to the three colours, no alpha opaque.
void Expected(const Sample& sample, int colourType, int depth, int x, int y, uint8_t bgra[4]) {
  auto eight = [depth](uint16_t v) { return static_cast<uint8_t>(depth == 16 ? (v * 255u + 32767u) / 65535u : v); };
  const int channels = ChannelsOf(colourType);
  if (channels <= 2) {
    bgra[0] = bgra[1] = bgra[2] = eight(sample(x, y, 0));
    bgra[3] = channels == 2 ? eight(sample(x, y, 1)) : 255;
  } else {
    bgra[2] = eight(sample(x, y, 0)), bgra[1] = eight(sample(x, y, 1)), bgra[0] = eight(sample(x, y, 2));
    bgra[3] = channels == 4 ? eight(sample(x, y, 3)) : 255;
  }
}

}  // namespace

// Every 16-bit kind (grey, grey with alpha, colour, colour with alpha), of
// one to a few rows and columns, interlaced or not, is read with each pixel
// in its place and its samples scaled to 8 bits: as it is (a use that does
// not reduce, and one that reduces but takes the picture whole) and reduced
// (against its non-interlaced twin). A 1 x 3 grey picture of 165, 146, 248
// is 165, 146, 248, not 248, 146, 146.
TEST(TexturePicture, SixteenBitPngsAreReadWithTheirRowsInPlaceInterlacedOrNot) {
  {
    const uint16_t column[3] = {165 * 257, 146 * 257, 248 * 257};
    const std::vector<uint8_t> bytes =
        WritePng(1, 3, 16, PNG_COLOR_TYPE_GRAY, true, [&](int, int y, int) { return column[y]; });
    nvd3dx::Image image;
    ASSERT_TRUE(nvd3dx::DecodeImage(bytes, image));
    ASSERT_EQ(image.bgra.size(), 12u);
    EXPECT_EQ(image.bgra[0], 165);
    EXPECT_EQ(image.bgra[4], 146);
    EXPECT_EQ(image.bgra[8], 248);
  }
  const struct Size {
    int width, height;
  } sizes[] = {{1, 3}, {3, 1}, {2, 5}, {5, 4}, {9, 9}, {17, 11}};
  for (int colourType : {PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB, PNG_COLOR_TYPE_RGBA})
    for (const Size& size : sizes) {
      SCOPED_TRACE("colour type " + std::to_string(colourType) + ", " + std::to_string(size.width) + " x " +
                   std::to_string(size.height));
      const Sample sample = [&](int x, int y, int c) {
        return static_cast<uint16_t>(Mix(static_cast<uint32_t>(x * 131 + y * 7919 + c * 104729 + colourType)));
      };
      const std::vector<uint8_t> plain = WritePng(size.width, size.height, 16, colourType, false, sample);
      const std::vector<uint8_t> interlaced = WritePng(size.width, size.height, 16, colourType, true, sample);
      for (const nvd3dx::DecodeLimits& limits : {nvd3dx::DecodeLimits{}, Reducing(64)}) {
        for (const std::vector<uint8_t>* bytes : {&plain, &interlaced}) {
          SCOPED_TRACE(bytes == &plain ? "not interlaced" : "interlaced");
          nvd3dx::Image image;
          ASSERT_TRUE(nvd3dx::DecodeImage(*bytes, image, limits));
          ASSERT_EQ(image.width, static_cast<UINT>(size.width));
          ASSERT_EQ(image.height, static_cast<UINT>(size.height));
          int wrong = 0;
          for (int y = 0; y < size.height; ++y)
            for (int x = 0; x < size.width; ++x) {
              uint8_t want[4];
              Expected(sample, colourType, 16, x, y, want);
              const uint8_t* got = image.bgra.data() + (static_cast<size_t>(y) * size.width + x) * 4;
              for (int k = 0; k < 4; ++k) wrong += std::abs(got[k] - want[k]) > 1;
            }
          EXPECT_EQ(wrong, 0);
        }
      }
      // Reduced, the twins make the same picture.
      if (size.width < 4 || size.height < 4) continue;
      nvd3dx::Image a, b;
      ASSERT_TRUE(nvd3dx::DecodeImage(plain, a, Reducing(3)));
      ASSERT_TRUE(nvd3dx::DecodeImage(interlaced, b, Reducing(3)));
      ASSERT_EQ(a.bgra.size(), b.bgra.size());
      for (size_t i = 0; i < a.bgra.size(); ++i) EXPECT_LE(std::abs(a.bgra[i] - b.bgra[i]), 1) << i;
    }
}

// 8-bit PNGs of every kind read as they are: each pixel as the file gives
// it (grey of 1 to 8 bits spread to 8, a palette, a transparent colour).
TEST(TexturePicture, EightBitPngsOfEveryKindKeepTheirPixels) {
  for (bool interlaced : {false, true})
    for (int colourType : {PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB, PNG_COLOR_TYPE_RGBA}) {
      SCOPED_TRACE(std::to_string(colourType) + (interlaced ? " interlaced" : ""));
      const Sample sample = [&](int x, int y, int c) {
        return static_cast<uint16_t>(Mix(static_cast<uint32_t>(x * 31 + y * 977 + c * 7 + colourType)) & 255);
      };
      const std::vector<uint8_t> bytes = WritePng(13, 10, 8, colourType, interlaced, sample);
      nvd3dx::Image image;
      ASSERT_TRUE(nvd3dx::DecodeImage(bytes, image));
      EXPECT_EQ(image.fileFormat, colourType & PNG_COLOR_MASK_ALPHA ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8);
      for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 13; ++x) {
          uint8_t want[4];
          Expected(sample, colourType, 8, x, y, want);
          const uint8_t* got = image.bgra.data() + (static_cast<size_t>(y) * 13 + x) * 4;
          for (int k = 0; k < 4; ++k) ASSERT_EQ(got[k], want[k]) << x << "," << y << " " << k;
        }
    }
  // Two-bit grey: 0..3 spread to 0, 85, 170, 255.
  const std::vector<uint8_t> grey =
      WritePng(4, 2, 2, PNG_COLOR_TYPE_GRAY, true, [](int x, int, int) { return static_cast<uint16_t>(x); });
  nvd3dx::Image image;
  ASSERT_TRUE(nvd3dx::DecodeImage(grey, image));
  for (int x = 0; x < 4; ++x) EXPECT_EQ(image.bgra[x * 4 + 4 * 4], 85 * x);
}

// A reduced picture with transparency: each pixel is the average of the
// area of the file's picture it covers, its colours weighted by their
// opacity, its opacity the area's mean, to a level, interlaced or not:
// pixels of little opacity too (the passes of an interlaced one each lend a
// little of it).
TEST(TexturePicture, AReducedInterlacedPngWithTransparencyIsItsAreasAverage) {
  const int width = 997, height = 601;
  // Grainy colours; in the left half little opacity (1 to 6), in the right
  // any, and a band with none.
  const Sample sample = [](int x, int y, int c) -> uint16_t {
    const uint32_t n = Mix(static_cast<uint32_t>(x) * 2654435761u ^ static_cast<uint32_t>(y) * 40503u);
    if (c < 3) return static_cast<uint16_t>((n >> (8 * c)) & 255);
    if (y >= 300 && y < 320) return 0;
    return static_cast<uint16_t>(x < width / 2 ? 1 + (n >> 24) % 6 : (n >> 24));
  };
  const struct Use {
    UINT side;
  } uses[] = {{300}, {100}, {7}};
  for (const Use& use : uses) {
    SCOPED_TRACE(use.side);
    for (bool interlaced : {false, true}) {
      SCOPED_TRACE(interlaced ? "interlaced" : "not interlaced");
      const std::vector<uint8_t> bytes = WritePng(width, height, 8, PNG_COLOR_TYPE_RGBA, interlaced, sample);
      nvd3dx::Image image;
      ASSERT_TRUE(nvd3dx::DecodeImage(bytes, image, Reducing(use.side)));
      ASSERT_EQ(image.width, use.side);
      const UINT w = image.width, h = image.height;
      int worstColour = 0, worstOpacity = 0, seeThrough = 0;
      for (UINT Y = 0; Y < h; ++Y)
        for (UINT X = 0; X < w; ++X) {
          // The area [X W / w, (X + 1) W / w) x [Y H / h, (Y + 1) H / h).
          const double x0 = static_cast<double>(X) * width / w, x1 = static_cast<double>(X + 1) * width / w;
          const double y0 = static_cast<double>(Y) * height / h, y1 = static_cast<double>(Y + 1) * height / h;
          double sums[3] = {0, 0, 0}, opacity = 0;
          for (int y = static_cast<int>(y0); y < height && y < y1; ++y)
            for (int x = static_cast<int>(x0); x < width && x < x1; ++x) {
              const double share = (std::min<double>(x + 1, x1) - std::max<double>(x, x0)) *
                                   (std::min<double>(y + 1, y1) - std::max<double>(y, y0));
              const double a = sample(x, y, 3) * share;
              for (int c = 0; c < 3; ++c) sums[c] += sample(x, y, c) * a;
              opacity += a;
            }
          const uint8_t* got = image.bgra.data() + (static_cast<size_t>(Y) * w + X) * 4;
          const double area = (x1 - x0) * (y1 - y0);
          worstOpacity = std::max(worstOpacity, static_cast<int>(std::abs(got[3] - opacity / area)));
          if (opacity == 0) continue;
          seeThrough += opacity / area < 8;
          // Red, green, blue against blue, green, red.
          for (int c = 0; c < 3; ++c)
            worstColour = std::max(worstColour, static_cast<int>(std::ceil(std::abs(got[2 - c] - sums[c] / opacity) - 0.5)));
        }
      EXPECT_LE(worstColour, 1);
      EXPECT_LE(worstOpacity, 1);
      EXPECT_GT(seeThrough, static_cast<int>(w * h / 4)) << "pixels of little opacity were tried";
    }
  }
}

// Refusals, each with its true reason in a person's words and its figures:
// more pixels than any picture read here, a side too long, scans far more
// than a picture has, passes over its pixels far more than a picture needs,
// coefficients of a picture of several scans beyond what a picture may hold.
// A header its bytes could never fill is damaged, said by its fault alone.
TEST(TexturePicture, RefusalsSayTheirTrueReasonWithTheirFigures) {
  const std::string hostile = NUVARINE_TEST_DATA "/hostile/";
  auto read = [](const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    std::vector<uint8_t> bytes;
    if (!f) return bytes;
    int c;
    while ((c = std::fgetc(f)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
    std::fclose(f);
    return bytes;
  };
  // A PNG header alone (the first chunk, its check sum made).
  auto pngClaiming = [](uint32_t width, uint32_t height) {
    std::vector<uint8_t> bytes = WritePng(8, 8, 8, PNG_COLOR_TYPE_GRAY, false, [](int, int, int) { return 0; });
    for (int i = 0; i < 4; ++i) {
      bytes[16 + i] = static_cast<uint8_t>(width >> (24 - 8 * i));
      bytes[20 + i] = static_cast<uint8_t>(height >> (24 - 8 * i));
    }
    const uLong sum = crc32(crc32(0, nullptr, 0), bytes.data() + 12, 17);
    for (int i = 0; i < 4; ++i) bytes[29 + i] = static_cast<uint8_t>(sum >> (24 - 8 * i));
    return bytes;
  };
  madejpeg::Options grey;
  const struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    UINT side;
    nvd3dx::PictureFault fault;
    std::string words;  // empty: the fault's own words
  } cases[] = {
      {"PNG of 20,001 x 20,000", pngClaiming(20001, 20000), 2048, nvd3dx::PictureFault::TooLarge,
       "its picture has 20,001 x 20,000 pixels, more than the 400 million this program reads"},
      {"PNG of 70,000 x 20", pngClaiming(70000, 20), 2048, nvd3dx::PictureFault::TooLarge,
       "its picture has 70,000 x 20 pixels, a side longer than the 65,500 pixels this program reads"},
      {"JPEG of 30,000 x 20,000", madejpeg::Claiming(madejpeg::Make(grey), 30000, 20000), 4096,
       nvd3dx::PictureFault::TooLarge,
       "its picture has 30,000 x 20,000 pixels, more than the 400 million this program reads"},
      {"8,000 scans", read(hostile + "picture-progressive-8000-scans.jpg"), 2048, nvd3dx::PictureFault::TooCostly,
       "its JPEG data is made of 8,000 scans, more than the 100 this program reads (a picture has a handful, some "
       "ten when progressive)"},
      {"99 refinement scans", scanbomb::ScanBombJpeg(1024, 1024, 99), 1024, nvd3dx::PictureFault::TooCostly,
       "its 100 JPEG scans would go over its pixels 100 times, more than the 24 times a picture needs"},
      {"arithmetic-coded, 100 scans, 16384 x 16384",
       read(hostile + "picture-arithmetic-100-scans-claims-16384-square.jpg"), 2048, nvd3dx::PictureFault::TooCostly,
       "its 100 JPEG scans would go over its pixels 100 times, more than the 24 times a picture needs"},
      {"progressive 16384 x 16384 cut short", read(hostile + "picture-progressive-cut-claims-16384-square.jpg"), 2048,
       nvd3dx::PictureFault::TooCostly,
       "decoding its JPEG data (made of several scans) would hold 537 MB at once, more than the 400 MB a picture "
       "may take here"},
      {"PNG claiming 16384 x 16384 in a few bytes", pngClaiming(16384, 16384), 2048, nvd3dx::PictureFault::Damaged, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_GT(c.bytes.size(), 32u);
    nvd3dx::PictureProblem problem;
    nvd3dx::Image image;
    EXPECT_FALSE(nvd3dx::DecodeImage(c.bytes, image, Reducing(c.side, &problem)));
    EXPECT_EQ(problem.fault, c.fault);
    EXPECT_EQ(problem.words, c.words);
    EXPECT_TRUE(image.bgra.empty());
  }
  // A use that takes a picture as it is names its own bound.
  nvd3dx::DecodeLimits asItIs;
  asItIs.mostSide = 1024;
  nvd3dx::PictureProblem problem;
  asItIs.problem = &problem;
  nvd3dx::Image image;
  EXPECT_FALSE(nvd3dx::DecodeImage(
      WritePng(2000, 10, 8, PNG_COLOR_TYPE_GRAY, false, [](int, int, int) { return 7; }), image, asItIs));
  EXPECT_EQ(problem.fault, nvd3dx::PictureFault::TooLarge);
  EXPECT_EQ(problem.words, "its picture has 2,000 x 10 pixels, more than the 1,024 pixels a side its use takes");
}

// A decode given up (the picture no longer wanted, the program's exit) ends
// between its rows whatever the kind, nothing half made kept.
TEST(TexturePicture, AGivenUpDecodeEndsAndKeepsNothing) {
  using namespace madepictures;
  const struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"PNG", Png(900, 700, GrainyQuartersOf(900, 700), false)},
      {"interlaced PNG", Png(900, 700, GrainyQuartersOf(900, 700), true, true)},
      {"JPEG", Jpeg(900, 700, GrainyQuartersOf(900, 700))},
      {"BMP", Bmp(900, 700, GrainyQuartersOf(900, 700))},
      {"TGA", RunLengthTga(900, 700, GrainyQuartersOf(900, 700))},
      {"DDS", Dds(900, 700, GrainyQuartersOf(900, 700))},
  };
  std::atomic<bool> givenUp{true};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (UINT side : {256u, 1024u}) {  // reduced, and as it is
      nvd3dx::PictureProblem problem;
      nvd3dx::DecodeLimits limits = Reducing(side, &problem);
      limits.abandon = &givenUp;
      nvd3dx::Image image;
      EXPECT_FALSE(nvd3dx::DecodeImage(c.bytes, image, limits));
      EXPECT_EQ(problem.fault, nvd3dx::PictureFault::Abandoned);
      EXPECT_TRUE(image.bgra.empty());
    }
  }
}
