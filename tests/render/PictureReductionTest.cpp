// Pictures larger than their use are read at the use's size: a JPEG at the
// decoder's nearest scale then averaged down, other kinds averaged down as
// their rows come. What is made shows the picture (its colours where they
// were, its mean brightness kept, see-through pixels lending no colour), and
// a picture is refused only for a reason it is told with: a kind not read,
// a header its bytes cannot fill, more pixels than any sane picture, or more
// work or memory than a picture of its size needs.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "../support/MadeJpeg.h"
#include "../support/MadePictures.h"
#include "../support/ScanBombJpeg.h"
#include "AllocationWatch.h"
#include "BodyTextureLoader.h"
#include "BoundedTextures.h"
#include "ImageFile.h"
#include "PreparedTexture.h"

namespace {

using namespace madepictures;

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

const uint8_t* PixelAt(const nvd3dx::Image& image, double u, double v) {
  const UINT x = std::min(image.width - 1, static_cast<UINT>(u * image.width));
  const UINT y = std::min(image.height - 1, static_cast<UINT>(v * image.height));
  return image.bgra.data() + (static_cast<size_t>(y) * image.width + x) * 4;
}

void ExpectNear(const uint8_t* bgra, Rgba c, int tolerance, const char* where) {
  SCOPED_TRACE(where);
  EXPECT_NEAR(bgra[2], c.r, tolerance);
  EXPECT_NEAR(bgra[1], c.g, tolerance);
  EXPECT_NEAR(bgra[0], c.b, tolerance);
}

double MeanOf(const nvd3dx::Image& image, int channel) {
  double sum = 0.0;
  for (size_t i = 0; i < image.bgra.size(); i += 4) sum += image.bgra[i + channel];
  return sum / (image.bgra.size() / 4);
}

nvd3dx::DecodeLimits Reducing(UINT side, nvd3dx::PictureProblem* problem = nullptr) {
  nvd3dx::DecodeLimits limits;
  limits.mostSide = side;
  limits.reduce = true;
  limits.problem = problem;
  return limits;
}

}  // namespace

TEST(PictureReduction, PicturesLargerThanTheirUseAreMadeAtItsSizeAndShowThePicture) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    UINT side;             // of the use
    UINT width, height;    // made
    int fileWidth, fileHeight;
    bool lossless;         // the mean of the picture is kept to the unit
    bool wholeFirst = false;  // decoded whole before it is reduced
    bool byPasses = false;    // reduced as its passes come: 10 bytes a pixel of the made picture meanwhile
  };
  const Case cases[] = {
      {"camera JPEG", Jpeg(4000, 3000, GrainyQuartersOf(4000, 3000)), 2048, 2048, 1536, 4000, 3000, false},
      {"progressive camera JPEG", Jpeg(4000, 3000, GrainyQuartersOf(4000, 3000), true), 2048, 2048, 1536, 4000, 3000,
       false},
      {"square JPEG", Jpeg(3000, 3000, GrainyQuartersOf(3000, 3000)), 2048, 2048, 2048, 3000, 3000, false},
      {"JPEG of a band", Jpeg(8192, 2048, QuartersOf(8192, 2048)), 4096, 4096, 1024, 8192, 2048, false},
      {"JPEG larger than 8 times its use", Jpeg(10000, 400, QuartersOf(10000, 400)), 1024, 1024, 41, 10000, 400,
       false},
      {"PNG", Png(8192, 1024, QuartersOf(8192, 1024), false), 4096, 4096, 512, 8192, 1024, true},
      {"interlaced PNG", Png(3000, 600, QuartersOf(3000, 600), true, true), 1024, 1024, 205, 3000, 600, true, false,
       true},
      {"BMP", Bmp(3000, 300, QuartersOf(3000, 300)), 1024, 1024, 102, 3000, 300, true},
      {"run-length TGA", RunLengthTga(2000, 100, QuartersOf(2000, 100)), 1024, 1024, 51, 2000, 100, true},
      {"DDS", Dds(2048, 64, QuartersOf(2048, 64)), 1024, 1024, 32, 2048, 64, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.bytes.empty());
    nvd3dx::Image whole;
    nvd3dx::DecodeLimits asItIs = Reducing(nvd3dx::kMostPictureSide);
    const bool wholeRead = nvd3dx::DecodeImage(c.bytes, whole, asItIs);
    nvd3dx::PictureProblem problem;
    nvd3dx::Image image;
    StartAllocationWatch();
    ASSERT_TRUE(nvd3dx::DecodeImage(c.bytes, image, Reducing(c.side, &problem)));
    const size_t largest = StopAllocationWatch();
    EXPECT_EQ(problem.fault, nvd3dx::PictureFault::None);
    EXPECT_EQ(image.width, c.width);
    EXPECT_EQ(image.height, c.height);
    EXPECT_EQ(image.fileWidth, static_cast<UINT>(c.fileWidth));
    EXPECT_EQ(image.fileHeight, static_cast<UINT>(c.fileHeight));
    // Nothing the size of the file's picture was made on the way.
    if (!c.wholeFirst)
      EXPECT_LE(largest, std::max(size_t{c.width} * c.height * (c.byPasses ? 10 : 4), size_t{1} << 16));
    // Each quarter keeps its colour.
    const int tolerance = c.lossless ? 0 : 24;
    ExpectNear(PixelAt(image, 0.2, 0.2), {255, 0, 0, 255}, tolerance, "red quarter");
    ExpectNear(PixelAt(image, 0.8, 0.2), {0, 255, 0, 255}, tolerance, "green quarter");
    ExpectNear(PixelAt(image, 0.2, 0.8), {0, 0, 255, 255}, tolerance, "blue quarter");
    ExpectNear(PixelAt(image, 0.8, 0.8), {255, 255, 255, 255}, tolerance, "white quarter");
    EXPECT_EQ(PixelAt(image, 0.5, 0.5)[3], 255);
    // Averaged, not picked: the picture's mean is the file's.
    if (c.lossless && wholeRead)
      for (int channel = 0; channel < 3; ++channel) EXPECT_NEAR(MeanOf(image, channel), MeanOf(whole, channel), 0.6);
  }

  // Within its use a picture is made as it is, whether the use reduces or not.
  for (const std::vector<uint8_t>& bytes : {Jpeg(300, 200, QuartersOf(300, 200), true),
                                            Png(300, 200, QuartersOf(300, 200), true, true),
                                            RunLengthTga(300, 200, QuartersOf(300, 200))}) {
    nvd3dx::Image reduced, plain;
    ASSERT_TRUE(nvd3dx::DecodeImage(bytes, reduced, Reducing(300)));
    ASSERT_TRUE(nvd3dx::DecodeImage(bytes, plain));
    EXPECT_EQ(reduced.width, 300u);
    EXPECT_TRUE(reduced.bgra == plain.bgra);
  }
}

// Averaged by opacity: a see-through half lends no colour to the pixels it
// shares with an opaque one, which keep part of their opacity.
TEST(PictureReduction, SeeThroughPixelsLendNoColour) {
  // The border falls inside an output column.
  const Paint half = [](int x, int) { return x <= 1000 ? Rgba{255, 0, 0, 0} : Rgba{0, 0, 255, 255}; };
  for (const std::vector<uint8_t>& bytes : {Png(2000, 10, half, true), RunLengthTga(2000, 10, half)}) {
    nvd3dx::Image image;
    ASSERT_TRUE(nvd3dx::DecodeImage(bytes, image, Reducing(768)));
    ASSERT_EQ(image.width, 768u);
    int partial = 0;
    for (size_t i = 0; i < image.bgra.size(); i += 4) {
      const uint8_t* p = &image.bgra[i];
      if (p[3] == 0) continue;
      EXPECT_EQ(p[2], 0) << "red from a see-through pixel at " << (i / 4) % image.width;
      EXPECT_EQ(p[0], 255);
      if (p[3] < 255) ++partial;
    }
    EXPECT_EQ(partial, static_cast<int>(image.height)) << "the column across the border in every row";
  }
}

TEST(PictureReduction, RefusalsTellTheirReason) {
  using nvd3dx::PictureFault;
  const std::string hostile = NUVARINE_TEST_DATA "/hostile/";
  madejpeg::Options cmyk;
  cmyk.components = 4;
  cmyk.width = cmyk.height = 64;
  madejpeg::Options colour;
  colour.components = 3;
  colour.width = colour.height = 64;
  // A PNG whose header (after the signature and the chunk's length and
  // type) claims 20000 x 20000, its check sum made again.
  std::vector<uint8_t> pngClaim = Png(64, 64, QuartersOf(64, 64), false);
  for (int i = 0; i < 2; ++i) {
    pngClaim[16 + 4 * i] = 0, pngClaim[17 + 4 * i] = 0, pngClaim[18 + 4 * i] = 0x4E, pngClaim[19 + 4 * i] = 0x20;
  }
  const uLong sum = crc32(crc32(0, nullptr, 0), pngClaim.data() + 12, 17);
  for (int i = 0; i < 4; ++i) pngClaim[29 + i] = static_cast<uint8_t>(sum >> (24 - 8 * i));
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    PictureFault fault;
    const char* kind;
  } cases[] = {
      {"CMYK JPEG", madejpeg::Make(cmyk), PictureFault::Unsupported, "JPEG"},
      {"12-bit JPEG", madejpeg::WithPrecision(madejpeg::Make(colour), 12), PictureFault::Unsupported, "JPEG"},
      {"run-length BMP", Bmp(64, 64, QuartersOf(64, 64), 0, 1), PictureFault::Unsupported, "BMP"},
      {"JPEG claiming 20000 x 20000", madejpeg::Claiming(madejpeg::Make(colour), 20000, 20000), PictureFault::Damaged,
       "JPEG"},
      {"progressive JPEG cut short, claiming 16384 x 16384",
       ReadBytes(hostile + "picture-progressive-cut-claims-16384-square.jpg"), PictureFault::TooCostly, "JPEG"},
      {"PNG claiming 20000 x 20000", pngClaim, PictureFault::Damaged, "PNG"},
      {"BMP of 70000 x 2", Bmp(64, 2, QuartersOf(64, 2), 70000), PictureFault::TooLarge, "BMP"},
      {"8000 scans", ReadBytes(hostile + "picture-progressive-8000-scans.jpg"), PictureFault::TooCostly, "JPEG"},
      {"99 refinement scans", scanbomb::ScanBombJpeg(1024, 1024, 99), PictureFault::TooCostly, "JPEG"},
      {"text", std::vector<uint8_t>(100, 'a'), PictureFault::NotPicture, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_GT(c.bytes.size(), 60u);
    nvd3dx::PictureProblem problem;
    nvd3dx::Image image;
    StartAllocationWatch();
    EXPECT_FALSE(nvd3dx::DecodeImage(c.bytes, image, Reducing(1024, &problem)));
    EXPECT_LT(StopAllocationWatch(), size_t{1} << 20);
    EXPECT_EQ(problem.fault, c.fault);
    EXPECT_STREQ(problem.kind, c.kind);
    EXPECT_TRUE(image.bgra.empty());
    if (c.fault == PictureFault::TooLarge) {
      EXPECT_EQ(problem.claimedWidth, 70000u);
      EXPECT_EQ(problem.claimedHeight, 2u);
    }
  }
  // The same picture as its scans' work asks: a usual progressive one.
  madejpeg::Options usual;
  usual.width = usual.height = 2048;
  usual.scans = 10;
  nvd3dx::Image image;
  EXPECT_TRUE(nvd3dx::DecodeImage(madejpeg::Make(usual), image, Reducing(1024)));
  EXPECT_EQ(image.width, 1024u);

  // Through the file reader: the reason, and the error code of its kind.
  const std::string dir = ::testing::TempDir() + "/nvreasons";
  std::filesystem::create_directories(dir);
  const std::string file = dir + "/cmyk.jpg";
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(cases[0].bytes.data()),
                                              static_cast<std::streamsize>(cases[0].bytes.size()));
  nvd3dx::PictureProblem problem;
  EXPECT_EQ(nvd3dx::LoadPicture(file.c_str(), image, Reducing(1024, &problem)), D3DXERR_INVALIDDATA);
  EXPECT_EQ(problem.fault, PictureFault::Unsupported);
  EXPECT_EQ(nvd3dx::LoadPicture((dir + "/missing.jpg").c_str(), image, Reducing(1024, &problem)),
            HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(problem.fault, PictureFault::Unreadable);
  std::filesystem::remove_all(dir);
}

// A tiny interlaced PNG of a huge picture (7,858 bytes: a black 1-bit
// 8000 x 8000 picture, Adam7-interlaced) is a sound picture: in every use
// that reduces a larger picture it is reduced as its passes come, and costs
// no more than its use: nothing the size of the file's picture is made on
// the way, only the reduced picture (its pixels 10 bytes each while the
// passes come) and a few rows. The same picture in a larger file is the
// same picture.
TEST(PictureReduction, ATinyInterlacedPngOfAHugePictureCostsNoMoreThanItsUse) {
  const std::vector<uint8_t> tiny =
      ReadBytes(NUVARINE_TEST_DATA "/hostile/picture-png-interlaced-8000-square-7858-bytes.png");
  ASSERT_EQ(tiny.size(), 7858u);
  const std::vector<uint8_t> photoBytes = PngPadded(tiny, 8000 * 8000 / 128);
  const struct Use {
    const char* name;
    UINT side;
    bool photoBytesToo;  // the same picture in a larger file as well
  } uses[] = {
      {"star picture, halo, lens flares", kMostSpriteSide, true},
      {"deep-sky picture and its preview, a view up to 2048 pixels", 2048, false},
      // (Uses of the same side read it alike.)
      {"deep-sky picture and its preview (a view up to 4096 pixels), Milky Way, landscape, cloudy sky, height "
       "picture of a normal map",
       std::max({4096u, kMostSkyBandSide, kMostNormalMapSide}), false},
      {"surface tile, level 0", SurfaceTileSideLimit(0), false},
      {"surface tile, level 2", SurfaceTileSideLimit(2), false},
  };
  for (const Use& use : uses) {
    SCOPED_TRACE(use.name);
    for (const std::vector<uint8_t>* bytes : {&tiny, &photoBytes}) {
      if (bytes == &photoBytes && !use.photoBytesToo) continue;
      nvd3dx::PictureProblem problem;
      nvd3dx::Image image;
      StartAllocationWatch();
      ASSERT_TRUE(nvd3dx::DecodeImage(*bytes, image, Reducing(use.side, &problem)));
      const size_t largest = StopAllocationWatch();
      EXPECT_EQ(problem.fault, nvd3dx::PictureFault::None);
      EXPECT_EQ(image.width, use.side);
      EXPECT_EQ(image.height, use.side);
      EXPECT_EQ(image.fileWidth, 8000u);
      EXPECT_EQ(image.fileHeight, 8000u);
      EXPECT_LE(largest, std::max(std::max(size_t{use.side} * use.side * 10, bytes->size()), size_t{1} << 20));
      ASSERT_EQ(image.bgra.size(), size_t{use.side} * use.side * 4);
      size_t black = 0;
      for (size_t i = 0; i < image.bgra.size(); i += 4)
        black += image.bgra[i] == 0 && image.bgra[i + 1] == 0 && image.bgra[i + 2] == 0 && image.bgra[i + 3] == 255;
      EXPECT_EQ(black, size_t{use.side} * use.side);
    }
  }
}

// An interlaced picture reduced as its passes come looks as its
// non-interlaced twin reduced row by row: every pixel within rounding,
// whatever the reduction (not a whole factor, one side down to a pixel,
// passes without a pixel in a picture narrower than eight) and see-through
// pixels.
TEST(PictureReduction, AnInterlacedPictureReducesToTheSamePixelsAsItsTwin) {
  const Paint seeThrough = [](int x, int y) {
    const Rgba c = GrainyQuartersOf(999, 601)(x, y);
    return Rgba{c.r, c.g, c.b, static_cast<uint8_t>((x * 7 + y * 3) % 256)};
  };
  const Paint stripes = [](int x, int y) {
    const uint8_t v = static_cast<uint8_t>(((x / 3 + y / 2) % 2) * 255);
    return Rgba{v, static_cast<uint8_t>(x * 13), static_cast<uint8_t>(y * 29), 255};
  };
  const struct Case {
    const char* name;
    int width, height;
    Paint paint;
    bool alpha;
    UINT side;
    bool photograph;
  } cases[] = {
      {"photograph", 3000, 2000, GrainyQuartersOf(3000, 2000), false, 2048, true},
      {"by 2.34", 1200, 900, GrainyQuartersOf(1200, 900), false, 512, true},
      {"see-through", 999, 601, seeThrough, true, 300, true},
      {"stripes by 8 and more", 2000, 1999, stripes, false, 250, false},
      {"five columns", 5, 4000, stripes, true, 100, false},
      {"seven rows", 3000, 7, stripes, false, 1024, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> plain = Png(c.width, c.height, c.paint, c.alpha, false);
    const std::vector<uint8_t> interlaced = Png(c.width, c.height, c.paint, c.alpha, true);
    nvd3dx::Image a, b;
    ASSERT_TRUE(nvd3dx::DecodeImage(plain, a, Reducing(c.side)));
    ASSERT_TRUE(nvd3dx::DecodeImage(interlaced, b, Reducing(c.side)));
    ASSERT_EQ(a.width, b.width);
    ASSERT_EQ(a.height, b.height);
    EXPECT_LT(a.width, static_cast<UINT>(c.width));
    EXPECT_EQ(b.fileWidth, static_cast<UINT>(c.width));
    ASSERT_EQ(a.bgra.size(), b.bgra.size());
    int worst = 0;
    size_t differing = 0;
    for (size_t i = 0; i < a.bgra.size(); ++i) {
      const int difference = std::abs(b.bgra[i] - a.bgra[i]);
      worst = std::max(worst, difference);
      differing += difference != 0;
    }
    EXPECT_LE(worst, 1);
    // A flat pattern reduced by a whole factor averages to many values half
    // way between two levels, which either may take; a photograph to few.
    if (c.photograph) EXPECT_LE(differing, a.bgra.size() / 100);
  }

  // Cut short in its passes: damaged, nothing half made.
  std::vector<uint8_t> cut = Png(1200, 900, GrainyQuartersOf(1200, 900), false, true);
  cut.resize(cut.size() * 2 / 3);
  nvd3dx::PictureProblem problem;
  nvd3dx::Image image;
  EXPECT_FALSE(nvd3dx::DecodeImage(cut, image, Reducing(512, &problem)));
  EXPECT_EQ(problem.fault, nvd3dx::PictureFault::Damaged);
  EXPECT_STREQ(problem.kind, "PNG");
  EXPECT_TRUE(image.bgra.empty());
}
