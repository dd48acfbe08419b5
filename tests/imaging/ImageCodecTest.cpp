// Round trips and edge cases of the BMP, PCX, TGA, GIF and JPEG codecs.
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <thread>

#include "../support/MadeJpeg.h"
#include "../support/ScanBombJpeg.h"
#include "ImageTestUtil.h"
#include "JpegRead.h"

using imaging::Get16;
using imaging::Get32;
using imaging::Put16;
using imaging::Put32;

namespace {

struct Codec {
  const char* name;
  int format;
  int option;
  std::vector<int> depths;
};

const Codec kCodecs[] = {
    {"bmp", CImage::kFormatBmp, 0, {1, 4, 8, 24}},
    {"os2", CImage::kFormatOs2Bmp, 0, {1, 4, 8, 24}},
    {"rle", CImage::kFormatRleBmp, 0, {4, 8}},
    {"pcx", CImage::kFormatPcx, 0, {1, 4, 8, 24}},
    {"tga", CImage::kFormatTga, 0, {8, 24}},
    {"tgarle", CImage::kFormatTga, 1, {8, 24}},
    {"gif", CImage::kFormatGif, 0, {1, 4, 8}},
};

TEST(ImageCodecs, EveryFormatRoundTripsPixelForPixel) {
  ScratchFolder folder;
  for (const Codec& codec : kCodecs)
    for (int bits : codec.depths)
      for (int width : {1, 3, 7, 33}) {
        SCOPED_TRACE(std::string(codec.name) + " bits " + std::to_string(bits) + " width " + std::to_string(width));
        CImage image;
        MakeTestImage(image, bits, width, 9, static_cast<uint32_t>(width * 100 + bits));
        if (codec.format == CImage::kFormatPcx && bits == 1) {
          // Two-colour PCX files are black and white by definition.
          std::vector<uint8_t> dib = image.GetDib();
          std::memset(dib.data() + 40, 0, 4);
          std::memset(dib.data() + 44, 255, 3);
          ASSERT_TRUE(image.Attach(std::move(dib), CImage::kBlackAndWhite));
        }
        const std::string path = folder.File(std::string("round.") + codec.name);
        ASSERT_TRUE(image.Save(path.c_str(), codec.format, codec.option));
        EXPECT_EQ(image.GetFormat(), codec.format);
        CImage back;
        ASSERT_TRUE(back.Load(path.c_str()));
        EXPECT_EQ(back.GetFormat(), codec.format);
        EXPECT_EQ(back.GetBitCount(), bits);
        EXPECT_TRUE(SamePixels(image, back));
      }
}

TEST(ImageCodecs, GifNoiseGrowsCodesAndClearsTheTable) {
  ScratchFolder folder;
  // 256 x 256 noise fills the 4096-code table many times over.
  CImage image;
  MakeTestImage(image, 8, 256, 256, 7);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) image.SetPixel(y, nullptr, x, static_cast<int>((x * 131 + y * 71 + x * y) % 256));
  Lcg rng(3);
  for (int y = 0; y < 256; y += 2)
    for (int x = 0; x < 256; ++x) image.SetPixel(y, nullptr, x, static_cast<int>(rng.Next() % 256));
  const std::string path = folder.File("noise.gif");
  ASSERT_TRUE(image.Save(path.c_str(), CImage::kFormatGif));
  CImage back;
  ASSERT_TRUE(back.Load(path.c_str()));
  EXPECT_TRUE(SamePixels(image, back));

  // A four-colour image (two bits of colour) and a 1-bit image.
  CImage four;
  MakeTestImage(four, 4, 40, 20, 9, 4);
  ASSERT_TRUE(four.Save(path.c_str(), CImage::kFormatGif));
  ASSERT_TRUE(back.Load(path.c_str()));
  EXPECT_TRUE(SamePixels(four, back));
}

TEST(ImageCodecs, GifWritesMinimumCodeSizeTwoForOneBitAndKeepsTransparency) {
  ScratchFolder folder;
  CImage image;
  MakeTestImage(image, 1, 10, 4);
  image.SetTransparentColor(1, true);
  const std::string path = folder.File("t.gif");
  ASSERT_TRUE(image.Save(path.c_str(), CImage::kFormatGif));
  const std::vector<uint8_t> bytes = ReadFileBytes(path);
  // Header, a two-entry table, the graphic control extension, the descriptor.
  ASSERT_GT(bytes.size(), 13u + 6 + 8 + 10 + 1);
  EXPECT_EQ(0, std::memcmp(bytes.data(), "GIF87a", 6));
  EXPECT_EQ(bytes[19], 0x21);
  EXPECT_EQ(bytes[20], 0xF9);
  EXPECT_EQ(bytes[23 + 2], 1);  // the transparent index
  EXPECT_EQ(bytes[27], 0x2C);
  EXPECT_EQ(bytes[37], 2);  // minimum code size
  CImage back;
  ASSERT_TRUE(back.Load(path.c_str()));
  uint32_t t = 0;
  EXPECT_TRUE(back.GetTransparentColor(t));
  EXPECT_EQ(t, 1u);
  ASSERT_TRUE(back.Save(path.c_str(), CImage::kFormatGif));
  CImage again;
  ASSERT_TRUE(again.Load(path.c_str()));
  EXPECT_TRUE(again.GetTransparentColor(t));
  EXPECT_EQ(t, 1u);
}

// A GIF built by hand: screen flags, extensions, one image of 4 x rows with
// the given flags and table, LZW data of uncompressed codes (a clear before
// every code so the code size stays minimum + 1).
std::vector<uint8_t> HandMadeGif(int screenFlags, int tableEntries, const std::vector<uint8_t>& extensions,
                                 int rows, int imageFlags, const std::vector<int>& indices, int minCode = 4) {
  std::vector<uint8_t> g = {'G', 'I', 'F', '8', '9', 'a', 4, 0, static_cast<uint8_t>(rows), 0,
                            static_cast<uint8_t>(screenFlags), 0, 0};
  for (int i = 0; i < tableEntries; ++i) {
    g.push_back(static_cast<uint8_t>(i * 16));
    g.push_back(static_cast<uint8_t>(255 - i * 16));
    g.push_back(static_cast<uint8_t>(i * 7));
  }
  g.insert(g.end(), extensions.begin(), extensions.end());
  const uint8_t desc[10] = {0x2C, 0, 0, 0, 0, 4, 0, static_cast<uint8_t>(rows), 0, static_cast<uint8_t>(imageFlags)};
  g.insert(g.end(), desc, desc + 10);
  if (imageFlags & 0x80) {
    const int local = 1 << ((imageFlags & 7) + 1);
    for (int i = 0; i < local; ++i) {
      g.push_back(static_cast<uint8_t>(200 - i));
      g.push_back(static_cast<uint8_t>(i));
      g.push_back(static_cast<uint8_t>(100));
    }
  }
  g.push_back(static_cast<uint8_t>(minCode));
  const int size = minCode + 1, clear = 1 << minCode;
  std::vector<uint8_t> data;
  uint32_t acc = 0;
  int bits = 0;
  auto put = [&](int code) {
    acc |= static_cast<uint32_t>(code) << bits;
    bits += size;
    while (bits >= 8) {
      data.push_back(static_cast<uint8_t>(acc));
      acc >>= 8;
      bits -= 8;
    }
  };
  for (int v : indices) {
    put(clear);
    put(v);
  }
  put(clear + 1);
  if (bits) data.push_back(static_cast<uint8_t>(acc));
  for (size_t at = 0; at < data.size(); at += 255) {
    const size_t n = std::min<size_t>(255, data.size() - at);
    g.push_back(static_cast<uint8_t>(n));
    g.insert(g.end(), data.begin() + at, data.begin() + at + n);
  }
  g.push_back(0);
  g.push_back(0x3B);
  return g;
}

TEST(ImageCodecs, GifDepthFollowsTheTableAndTheColourResolution) {
  struct Case {
    int resolution, entriesLog2, bits;
  } cases[] = {
      {3, 3, 4},  // 16 colours, resolution 3
      {7, 3, 8},  // 16 colours, resolution 7
      {0, 3, 4},  // 16 colours, resolution 0: still every colour
      {0, 0, 1},  // 2 colours
      {0, 2, 4},  // 8 colours
      {0, 7, 8},  // 256 colours
  };
  std::vector<int> indices(8);
  for (int i = 0; i < 8; ++i) indices[i] = (i * 5) % 16;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.resolution * 10 + c.entriesLog2);
    const int entries = 2 << c.entriesLog2;
    std::vector<int> used = indices;
    for (int& v : used) v %= entries;
    CImage image;
    const std::vector<uint8_t> gif = HandMadeGif(0x80 | (c.resolution << 4) | c.entriesLog2, entries, {}, 2, 0, used);
    ASSERT_TRUE(image.LoadFromMemory(gif.data(), gif.size()));
    EXPECT_EQ(image.GetBitCount(), c.bits);
    // Every pixel shows its table colour.
    for (int k = 0; k < 8; ++k) {
      const int v = image.GetPixel(1 - k / 4, nullptr, k % 4);
      EXPECT_EQ(v, used[k]);
      const uint8_t* pal = image.GetPalette() + 4 * v;
      EXPECT_EQ(pal[2], static_cast<uint8_t>(v * 16));
      EXPECT_EQ(pal[1], static_cast<uint8_t>(255 - v * 16));
    }
  }
}

TEST(ImageCodecs, GifInterlaceLocalTableAndLongExtensions) {
  // 16 rows, interlaced: data row 1 lands on image row 8.
  std::vector<int> indices(64);
  for (int r = 0; r < 16; ++r)
    for (int x = 0; x < 4; ++x) indices[r * 4 + x] = r;
  // A comment of three sub-blocks and an application extension with two
  // data sub-blocks, then a transparent graphic control extension.
  std::vector<uint8_t> ext = {0x21, 0xFE};
  for (int b = 0; b < 3; ++b) {
    ext.push_back(200);
    ext.insert(ext.end(), 200, static_cast<uint8_t>(',' ));  // bytes that look like a descriptor
  }
  ext.push_back(0);
  const uint8_t app[] = {0x21, 0xFF, 11, 'X', 'M', 'P', ' ', 'D', 'a', 't', 'a', 'X', 'M', 'P', 3, 1, 0, 0, 5,
                         0x21, 0x2C, 0x3B, 1, 2, 0};
  ext.insert(ext.end(), app, app + sizeof app);
  const uint8_t gce[] = {0x21, 0xF9, 4, 1, 0, 0, 9, 0};
  ext.insert(ext.end(), gce, gce + sizeof gce);
  const std::vector<uint8_t> gif = HandMadeGif(0x80 | 0x30 | 3, 16, ext, 16, 0x40 | 0x80 | 3, indices);
  CImage image;
  ASSERT_TRUE(image.LoadFromMemory(gif.data(), gif.size()));
  EXPECT_EQ(image.GetFormat(), CImage::kFormatGif);
  uint32_t t = 0;
  EXPECT_TRUE(image.GetTransparentColor(t));
  EXPECT_EQ(t, 9u);
  // Rows from the top: pass 1 rows 0, 8; pass 2 row 4; pass 3 rows 2, 6, 10, 14; pass 4 odd rows.
  const int expectedTopRow[16] = {0, 8, 4, 12, 2, 6, 10, 14, 1, 3, 5, 7, 9, 11, 13, 15};
  for (int data = 0; data < 16; ++data) EXPECT_EQ(image.GetPixel(15 - expectedTopRow[data], nullptr, 0), data);
  // The local table, not the global one.
  const uint8_t* pal = image.GetPalette();
  EXPECT_EQ(pal[4 * 3 + 2], 197);
  EXPECT_EQ(pal[4 * 3 + 1], 3);
  EXPECT_EQ(pal[4 * 3], 100);
}

TEST(ImageCodecs, JpegKeepsAGradientAndSavesGreyAsOneComponent) {
  ScratchFolder folder;
  CImage image;
  ASSERT_TRUE(image.Attach(imaging::NewDib(96, 64, 24, 0), CImage::kColor24Bit));
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 96; ++x) image.SetPixel(y, nullptr, x, ((x * 2) << 16) | ((y * 3) << 8) | (x + y));
  const std::string path = folder.File("g.jpg");
  ASSERT_TRUE(image.Save(path.c_str(), CImage::kFormatJpeg, 75));
  CImage back;
  ASSERT_TRUE(back.Load(path.c_str()));
  EXPECT_EQ(back.GetFormat(), CImage::kFormatJpeg);
  EXPECT_EQ(back.GetBitCount(), 24);
  EXPECT_EQ(back.GetColorType(), CImage::kColor24Bit);
  EXPECT_GT(Psnr(image, back), 35.0);

  CImage grey;
  std::vector<uint8_t> dib = imaging::NewDib(50, 30, 8, 256);
  for (int i = 0; i < 256; ++i) std::memset(dib.data() + 40 + 4 * i, i, 3);
  ASSERT_TRUE(grey.Attach(std::move(dib), CImage::kGrey256));
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 50; ++x) grey.SetPixel(y, nullptr, x, x * 5);
  ASSERT_TRUE(grey.Save(path.c_str(), CImage::kFormatJpeg, 90));
  ASSERT_TRUE(back.Load(path.c_str()));
  EXPECT_EQ(back.GetBitCount(), 8);
  EXPECT_EQ(back.GetColorType(), CImage::kGrey256);
  EXPECT_GT(Psnr(grey, back), 40.0);
  // One component: the frame header's component count.
  const std::vector<uint8_t> bytes = ReadFileBytes(path);
  bool sawFrame = false;
  for (size_t i = 2; i + 9 < bytes.size(); ++i)
    if (bytes[i] == 0xFF && (bytes[i + 1] == 0xC0 || bytes[i + 1] == 0xC1 || bytes[i + 1] == 0xC2)) {
      EXPECT_EQ(bytes[i + 9], 1);
      sawFrame = true;
      break;
    }
  EXPECT_TRUE(sawFrame);
}

TEST(ImageCodecs, JpegEdgeCases) {
  ScratchFolder folder;
  CImage image;
  ASSERT_TRUE(image.Attach(imaging::NewDib(64, 48, 24, 0), CImage::kColor24Bit));
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) image.SetPixel(y, nullptr, x, ((x * 4) << 16) | ((y * 5) << 8) | (255 - x - y));
  const std::string path = folder.File("e.jpg");

  // Quality 0 keeps the library's default (75).
  ASSERT_TRUE(image.Save(path.c_str(), CImage::kFormatJpeg, 0));
  const std::vector<uint8_t> byDefault = ReadFileBytes(path);
  ASSERT_TRUE(image.Save(path.c_str(), CImage::kFormatJpeg, 75));
  EXPECT_EQ(byDefault, ReadFileBytes(path));

  // A file cut short still decodes.
  std::vector<uint8_t> cut = byDefault;
  cut.resize(cut.size() * 2 / 3);
  CImage back;
  ASSERT_TRUE(back.LoadFromMemory(cut.data(), cut.size()));
  EXPECT_EQ(back.GetWidth(), 64);
  EXPECT_EQ(back.GetHeight(), 48);

  // Without its JFIF marker (tables first) it is read too.
  std::vector<uint8_t> bare = byDefault;
  ASSERT_EQ(bare[3], 0xE0);
  const size_t app0 = 2 + 2 + Get16(std::vector<uint8_t>{bare[5], bare[4]}.data());
  bare.erase(bare.begin() + 2, bare.begin() + static_cast<long>(app0));
  ASSERT_TRUE(back.LoadFromMemory(bare.data(), bare.size()));
  EXPECT_EQ(back.GetFormat(), CImage::kFormatJpeg);
  EXPECT_GT(Psnr(image, back), 20.0);

  // A coloured palette cannot be saved as JPEG, and leaves no file.
  CImage colours;
  MakeTestImage(colours, 8, 8, 8);
  const std::string refused = folder.File("refused.jpg");
  EXPECT_FALSE(colours.Save(refused.c_str(), CImage::kFormatJpeg, 75));
  EXPECT_FALSE(FileExists(refused));
}

// A downloaded survey tile is decoded, made grey and written as JPEG (PCX
// has the same 16-bit resolution fields). Resolutions no 16-bit field can
// hold are written as the largest it can; negative ones as unknown.
TEST(ImageCodecs, ResolutionsBeyondTheSixteenBitFieldsAreClamped) {
  ScratchFolder folder;
  struct Case {
    const char* source;  // a fixture, or null for a picture of the test's own
    int setX, setY;      // resolution set on the test's own picture
    int jpegX, jpegY;    // pixels per metre read back from the JPEG
    int pcxX, pcxY;      // and from the PCX
  };
  const int unknown = CImage::kDefaultPixelsPerMetre;
  const Case cases[] = {
      {"tile-density-65535.jpg", 0, 0, 2580118, 2580118, 2580118, 2580118},
      {"tile-huge-ppm.bmp", 0, 0, 2580118, 2835, 2580118, 2835},
      {nullptr, -5, 0x7FFFFFFF, unknown, 2580118, unknown, unknown},  // a 0 field reads as unknown
      {nullptr, 2835, 3779, 2835, 3740, 2835, 3740},  // whole dots per inch: 72 and 95
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source ? c.source : std::to_string(c.setX) + " x " + std::to_string(c.setY));
    CImage image;
    if (c.source) {
      ASSERT_TRUE(image.Load((std::string(NUVARINE_TEST_DATA "/hostile/") + c.source).c_str()));
    } else {
      MakeTestImage(image, 24, 4, 4);
      image.SetResolution(c.setX, c.setY);
    }
    ASSERT_TRUE(image.SetColorType(CImage::kGrey256, true));
    const std::string jpeg = folder.File("tile.jpg"), pcx = folder.File("tile.pcx");
    ASSERT_TRUE(image.Save(jpeg.c_str(), CImage::kFormatJpeg, 75));
    ASSERT_TRUE(image.Save(pcx.c_str(), CImage::kFormatPcx));
    CImage back;
    ASSERT_TRUE(back.Load(jpeg.c_str()));
    EXPECT_EQ(back.GetXResolution(), c.jpegX);
    EXPECT_EQ(back.GetYResolution(), c.jpegY);
    ASSERT_TRUE(back.Load(pcx.c_str()));
    EXPECT_EQ(back.GetXResolution(), c.pcxX);
    EXPECT_EQ(back.GetYResolution(), c.pcxY);
  }
}

// Headers that promise far more picture than their file could ever fill
// are refused before the picture is made, and the image keeps what it held.
TEST(ImageCodecs, HeadersBeyondTheirDataAreRefused) {
  const char* files[] = {"gif-frame-beyond-its-data.gif", "jpeg-progressive-huge.jpg",
                         "tga-header-beyond-its-data.tga"};
  for (const char* name : files) {
    SCOPED_TRACE(name);
    const std::vector<uint8_t> bytes = ReadFileBytes(std::string(NUVARINE_TEST_DATA "/hostile/") + name);
    ASSERT_FALSE(bytes.empty());
    CImage image;
    MakeTestImage(image, 8, 5, 3);
    EXPECT_FALSE(image.LoadFromMemory(bytes.data(), bytes.size()));
    EXPECT_EQ(image.GetWidth(), 5);
    EXPECT_EQ(image.GetHeight(), 3);
  }
}

TEST(ImageCodecs, SaveRefusesWhatItCannotWriteAndLeavesNoFile) {
  ScratchFolder folder;
  CImage image;
  MakeTestImage(image, 24, 8, 8);
  struct Case {
    int format, option;
  } cases[] = {{6, 0}, {8, 0}, {9, 0}, {-1, 0}, {CImage::kFormatRleBmp, 0}, {CImage::kFormatGif, 0},
               {CImage::kFormatTga, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    const std::string path = folder.File("no" + std::to_string(c.format + 1));
    EXPECT_FALSE(image.Save(path.c_str(), c.format, c.option));
    EXPECT_FALSE(FileExists(path));
  }
  CImage empty;
  EXPECT_FALSE(empty.Save(folder.File("empty.bmp").c_str(), CImage::kFormatBmp));
  EXPECT_FALSE(FileExists(folder.File("empty.bmp")));
}

// A picture is saved through a temporary renamed over its name: whatever
// else stands at the name (a link to a person's file, to a folder or to
// nothing, a named pipe) is left as it is and nothing is written through
// it; a second name (hard link) of a person's file is replaced, never
// written into; a save that fails keeps the file that was there.
TEST(ImageCodecs, SaveFollowsNoLinkAndKeepsWhatWasThere) {
  namespace fs = std::filesystem;
  ScratchFolder folder;
  CImage image;
  MakeTestImage(image, 24, 8, 8);
  const std::string outside = folder.File("outside");
  const std::string person = outside + "/notes.txt";
  const std::string kept = "my own notes\n";
  const std::string name = folder.File("Screenshot0.bmp");
  auto bytes = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  struct Row {
    const char* name;
    std::function<void()> plant;
    bool saved;
    std::function<void()> check;
  };
  const Row rows[] = {
      {"link to a person's file", [&] { fs::create_symlink(person, name); }, false,
       [&] { EXPECT_TRUE(fs::is_symlink(name)); }},
      {"link to a folder", [&] { fs::create_symlink(outside, name); }, false,
       [&] { EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1); }},
      {"dangling link", [&] { fs::create_symlink(outside + "/later.bmp", name); }, false,
       [&] { EXPECT_FALSE(fs::exists(fs::symlink_status(outside + "/later.bmp"))); }},
      {"named pipe", [&] { ASSERT_EQ(::mkfifo(name.c_str(), 0600), 0); }, false,
       [&] { EXPECT_TRUE(fs::is_fifo(fs::symlink_status(name))); }},
      {"second name of a person's file", [&] { fs::create_hard_link(person, name); }, true,
       [&] { EXPECT_EQ(fs::hard_link_count(person), 1u); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    fs::remove_all(outside);
    fs::create_directories(outside);
    { std::ofstream(person, std::ios::binary) << kept; }
    fs::remove(name);
    row.plant();
    EXPECT_EQ(image.Save(name.c_str(), CImage::kFormatBmp), row.saved);
    EXPECT_EQ(bytes(person), kept);
    row.check();
    if (row.saved) {
      CImage back;
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(name)));
      EXPECT_TRUE(back.Load(name.c_str()));
    }
    for (const auto& e : fs::directory_iterator(folder.Path()))
      EXPECT_EQ(e.path().filename().string().find(".part-"), std::string::npos) << e.path();
  }
  // A save that cannot be made (a format the picture cannot take) keeps the
  // picture that was saved before.
  fs::remove(name);
  ASSERT_TRUE(image.Save(name.c_str(), CImage::kFormatBmp));
  const std::string before = bytes(name);
  EXPECT_FALSE(image.Save(name.c_str(), CImage::kFormatGif));
  EXPECT_EQ(bytes(name), before);
}

TEST(ImageCodecs, RleBitmapFileSizeIsTheRealSize) {
  ScratchFolder folder;
  for (int bits : {4, 8}) {
    CImage image;
    MakeTestImage(image, bits, 40, 20);
    const std::string path = folder.File("r.bmp");
    ASSERT_TRUE(image.Save(path.c_str(), CImage::kFormatRleBmp));
    const std::vector<uint8_t> bytes = ReadFileBytes(path);
    EXPECT_EQ(Get32(bytes.data() + 2), bytes.size());
    EXPECT_EQ(Get32(bytes.data() + 30), bits == 8 ? 1u : 2u);
    // The image held keeps its uncompressed form.
    EXPECT_EQ(Get32(image.GetDib().data() + 16), 0u);
  }
}

TEST(ImageCodecs, PcxWritesTwentyFourBitsAsRedGreenBluePlanes) {
  ScratchFolder folder;
  CImage image;
  ASSERT_TRUE(image.Attach(imaging::NewDib(2, 1, 24, 0), CImage::kColor24Bit));
  image.SetPixel(0, nullptr, 0, 0x102030);  // blue 0x10, green 0x20, red 0x30
  image.SetPixel(0, nullptr, 1, 0x405060);
  const std::string path = folder.File("p.pcx");
  ASSERT_TRUE(image.Save(path.c_str(), CImage::kFormatPcx));
  const std::vector<uint8_t> b = ReadFileBytes(path);
  ASSERT_EQ(b.size(), 128u + 6);
  EXPECT_EQ(b[3], 8);
  EXPECT_EQ(b[65], 3);
  EXPECT_EQ(Get16(b.data() + 66), 2);
  const std::vector<uint8_t> planes(b.begin() + 128, b.end());
  EXPECT_EQ(planes, (std::vector<uint8_t>{0x30, 0x60, 0x20, 0x50, 0x10, 0x40}));
}

// A Windows bitmap header for hand-made files.
std::vector<uint8_t> BitmapHeader(int width, int height, int bits, int compression, int entries, int ppm = 0) {
  std::vector<uint8_t> b(54 + 4 * entries, 0);
  b[0] = 'B', b[1] = 'M';
  Put32(&b[10], static_cast<uint32_t>(54 + 4 * entries));
  Put32(&b[14], 40);
  Put32(&b[18], static_cast<uint32_t>(width));
  Put32(&b[22], static_cast<uint32_t>(height));
  Put16(&b[26], 1);
  Put16(&b[28], static_cast<uint32_t>(bits));
  Put32(&b[30], static_cast<uint32_t>(compression));
  Put32(&b[38], static_cast<uint32_t>(ppm));
  Put32(&b[42], static_cast<uint32_t>(ppm));
  Put32(&b[46], static_cast<uint32_t>(entries));
  for (int i = 0; i < entries; ++i) b[54 + 4 * i] = static_cast<uint8_t>(i);
  return b;
}

TEST(ImageCodecs, Rle4DeltaMovesThePen) {
  std::vector<uint8_t> b = BitmapHeader(8, 4, 4, 2, 16);
  // Row 0: 3 pixels 1,2,1; delta right 2, up 1; 2 pixels of 5; literal 3,4,5
  // at row 1 columns 5..7; end of line; row 2: end of bitmap.
  const uint8_t stream[] = {3, 0x12, 0, 2, 2, 1, 2, 0x55, 0, 0, 0, 1};
  b.insert(b.end(), stream, stream + sizeof stream);
  CImage image;
  ASSERT_TRUE(image.LoadFromMemory(b.data(), b.size()));
  EXPECT_EQ(image.GetFormat(), CImage::kFormatRleBmp);
  const int row0[8] = {1, 2, 1, 0, 0, 0, 0, 0};
  const int row1[8] = {0, 0, 0, 0, 0, 5, 5, 0};
  for (int x = 0; x < 8; ++x) {
    EXPECT_EQ(image.GetPixel(0, nullptr, x), row0[x]) << x;
    EXPECT_EQ(image.GetPixel(1, nullptr, x), row1[x]) << x;
  }
  // A literal escape: 3 pixels from nibbles.
  std::vector<uint8_t> lit = BitmapHeader(8, 1, 4, 2, 16);
  const uint8_t literal[] = {0, 3, 0x34, 0x50, 0, 1};
  lit.insert(lit.end(), literal, literal + sizeof literal);
  ASSERT_TRUE(image.LoadFromMemory(lit.data(), lit.size()));
  EXPECT_EQ(image.GetPixel(0, nullptr, 0), 3);
  EXPECT_EQ(image.GetPixel(0, nullptr, 1), 4);
  EXPECT_EQ(image.GetPixel(0, nullptr, 2), 5);
}

TEST(ImageCodecs, BitmapHeadersAreCheckedAgainstTheFile) {
  // Top-down rows are read with the first row at the top.
  std::vector<uint8_t> top = BitmapHeader(2, -2, 8, 0, 4);
  const uint8_t rows[] = {1, 2, 0, 0, 3, 0, 0, 0};
  top.insert(top.end(), rows, rows + sizeof rows);
  CImage image;
  ASSERT_TRUE(image.LoadFromMemory(top.data(), top.size()));
  EXPECT_EQ(image.GetHeight(), 2);
  EXPECT_EQ(image.GetPixel(1, nullptr, 0), 1);
  EXPECT_EQ(image.GetPixel(1, nullptr, 1), 2);
  EXPECT_EQ(image.GetPixel(0, nullptr, 0), 3);
  // No resolution in the file: 75 dots per inch.
  EXPECT_EQ(image.GetXResolution(), 2954);
  EXPECT_EQ(image.GetYResolution(), 2954);

  struct Case {
    const char* what;
    std::vector<uint8_t> file;
  };
  std::vector<Case> refused;
  refused.push_back({"palette larger than the file", BitmapHeader(2, 2, 8, 0, 256)});
  refused.back().file.resize(54 + 100);
  {
    std::vector<uint8_t> b = BitmapHeader(2, 2, 8, 0, 4);
    Put32(&b[46], 300);
    refused.push_back({"more colours than the depth holds", b});
  }
  refused.push_back({"pixels missing", BitmapHeader(4, 4, 24, 0, 0)});
  {
    std::vector<uint8_t> b = BitmapHeader(30000, 30000, 8, 1, 0);
    b.push_back(0), b.push_back(1);
    refused.push_back({"huge RLE image", b});
  }
  {
    std::vector<uint8_t> b = BitmapHeader(4, -4, 8, 1, 0);
    b.push_back(0), b.push_back(1);
    refused.push_back({"top-down RLE", b});
  }
  {
    std::vector<uint8_t> b = BitmapHeader(4, 4, 24, 1, 0);
    b.push_back(0), b.push_back(1);
    refused.push_back({"RLE8 on 24 bits", b});
  }
  refused.push_back({"starts with BM but is nothing", {'B', 'M', 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}});
  for (const Case& c : refused) {
    SCOPED_TRACE(c.what);
    CImage kept;
    MakeTestImage(kept, 8, 3, 3);
    const std::vector<uint8_t> before = kept.GetDib();
    const int formatBefore = kept.GetFormat();
    EXPECT_FALSE(kept.LoadFromMemory(c.file.data(), c.file.size()));
    EXPECT_EQ(kept.GetDib(), before);
    EXPECT_EQ(kept.GetFormat(), formatBefore);
  }
}

TEST(ImageCodecs, RleStreamsThatRunPastTheImageStayInside) {
  // Runs, literals and deltas far beyond a 3 x 2 image: pixels past a row's
  // end are dropped, rows change at end-of-line and delta escapes only.
  std::vector<uint8_t> b = BitmapHeader(3, 2, 8, 1, 4);
  const uint8_t stream[] = {255, 7, 0, 0, 2, 9, 0, 200, 1, 2, 3, 0, 0, 2, 255, 255, 255, 5, 0, 0, 255, 9};
  b.insert(b.end(), stream, stream + sizeof stream);
  CImage image;
  ASSERT_TRUE(image.LoadFromMemory(b.data(), b.size()));
  const int rows[2][3] = {{7, 7, 7}, {9, 9, 1}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(image.GetPixel(y, nullptr, x), rows[y][x]) << x << "," << y;
}

// A few bytes whose header claims tens of millions of pixels (a downloaded
// survey tile, a cloud map) are refused from the header, in every format,
// without making the picture; the image keeps what it held.
TEST(ImageCodecs, PicturesClaimingFarMoreThanTheirBytesFillAreRefused) {
  const char* files[] = {"picture-claims-16384-square.jpg", "tile-os2-bitmap-claims-16384-square.bmp",
                         "tile-pcx-1bit-claims-42-megapixels.pcx", "tile-bmp-rle8-claims-64-megapixels.bmp"};
  for (const char* name : files) {
    SCOPED_TRACE(name);
    const std::vector<uint8_t> bytes = ReadFileBytes(std::string(NUVARINE_TEST_DATA "/hostile/") + name);
    ASSERT_FALSE(bytes.empty());
    CImage image;
    MakeTestImage(image, 8, 5, 3);
    EXPECT_FALSE(image.LoadFromMemory(bytes.data(), bytes.size()));
    EXPECT_EQ(image.GetWidth(), 5);
    EXPECT_EQ(image.GetHeight(), 3);
    EXPECT_NE(image.GetLoadProblem(), CImage::kLoadFine);
    // With a caller's bound the claim itself is named.
    CImage bounded;
    bounded.SetLoadLimit(int64_t{4096} * 2048);
    EXPECT_FALSE(bounded.LoadFromMemory(bytes.data(), bytes.size()));
    EXPECT_EQ(bounded.GetLoadProblem(), CImage::kLoadTooLarge);
    EXPECT_GT(int64_t{bounded.GetClaimedWidth()} * bounded.GetClaimedHeight(), int64_t{40} << 20);
    EXPECT_FALSE(bounded.IsValid());
  }
  // An RLE stream that does reach its last row is read, however short its
  // bytes (end-of-line escapes leave the rows blank).
  std::vector<uint8_t> blank = BitmapHeader(600, 600, 8, 1, 2);
  for (int r = 0; r < 600; ++r) blank.push_back(0), blank.push_back(0);
  blank.push_back(0), blank.push_back(1);
  CImage image;
  EXPECT_TRUE(image.LoadFromMemory(blank.data(), blank.size()));
  EXPECT_EQ(image.GetWidth(), 600);
}

// The caller's bound on the pixels of a picture holds for every decoder:
// a picture just over it is refused from its header with the size it
// claims, one at the bound loads.
TEST(ImageCodecs, TheCallersBoundRefusesLargerPictures) {
  ScratchFolder folder;
  struct Case {
    const char* name;
    int format, option, bits;
  };
  const Case cases[] = {{"bmp", CImage::kFormatBmp, 0, 24},   {"os2", CImage::kFormatOs2Bmp, 0, 8},
                        {"rle", CImage::kFormatRleBmp, 0, 8}, {"pcx", CImage::kFormatPcx, 0, 8},
                        {"gif", CImage::kFormatGif, 0, 8},    {"jpg", CImage::kFormatJpeg, 75, 24},
                        {"tga", CImage::kFormatTga, 1, 24}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CImage source;
    MakeTestImage(source, c.bits, 40, 30, 7, c.bits == 8 ? 256 : 0);
    if (c.format == CImage::kFormatJpeg) {
      ASSERT_TRUE(source.SetColorType(CImage::kColor24Bit, false));
    }
    const std::string path = folder.File(std::string("bound.") + c.name);
    ASSERT_TRUE(source.Save(path.c_str(), c.format, c.option));
    CImage image;
    MakeTestImage(image, 8, 5, 3);
    image.SetLoadLimit(40 * 30 - 1);
    EXPECT_FALSE(image.Load(path.c_str()));
    EXPECT_EQ(image.GetWidth(), 5);
    EXPECT_EQ(image.GetLoadProblem(), CImage::kLoadTooLarge);
    EXPECT_EQ(image.GetClaimedWidth(), 40);
    EXPECT_EQ(image.GetClaimedHeight(), 30);
    image.SetLoadLimit(40 * 30);
    EXPECT_TRUE(image.Load(path.c_str()));
    EXPECT_EQ(image.GetLoadProblem(), CImage::kLoadFine);
    EXPECT_EQ(image.GetWidth(), 40);
  }
}

// A file cut short is read with the rest blank, unless a whole picture is
// required (a download): then it is refused as damaged. A JPEG that lacks
// only its end marker is whole.
TEST(ImageCodecs, AWholePictureCanBeRequired) {
  ScratchFolder folder;
  struct Case {
    const char* name;
    int format, bits;
    size_t cut;  // bytes taken off the end
    bool whole;  // still whole without them
  };
  const Case cases[] = {{"cut.jpg", CImage::kFormatJpeg, 24, 0, true},  {"cut.jpg", CImage::kFormatJpeg, 24, 2, true},
                        {"cut.jpg", CImage::kFormatJpeg, 24, 200, false}, {"cut.os2", CImage::kFormatOs2Bmp, 8, 0, true},
                        {"cut.os2", CImage::kFormatOs2Bmp, 8, 40, false}, {"cut.pcx", CImage::kFormatPcx, 24, 0, true},
                        {"cut.pcx", CImage::kFormatPcx, 24, 300, false},  {"cut.rle", CImage::kFormatRleBmp, 8, 0, true},
                        {"cut.rle", CImage::kFormatRleBmp, 8, 300, false}, {"cut.gif", CImage::kFormatGif, 8, 0, true},
                        {"cut.gif", CImage::kFormatGif, 8, 300, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " less " + std::to_string(c.cut));
    CImage source;
    MakeTestImage(source, c.bits, 64, 48, 3, c.bits == 8 ? 256 : 0);
    const std::string path = folder.File(c.name);
    ASSERT_TRUE(source.Save(path.c_str(), c.format, 90));
    std::vector<uint8_t> bytes = ReadFileBytes(path);
    ASSERT_GT(bytes.size(), c.cut + 1000);
    bytes.resize(bytes.size() - c.cut);
    CImage image;
    EXPECT_TRUE(image.LoadFromMemory(bytes.data(), bytes.size()));
    image.Free();
    image.SetWholeRequired(true);
    EXPECT_EQ(image.LoadFromMemory(bytes.data(), bytes.size()), c.whole);
    EXPECT_EQ(image.GetLoadProblem(), c.whole ? CImage::kLoadFine : CImage::kLoadDamaged);
  }
}

// "Whole" means every pixel given: a progressive JPEG whose scans stop
// early (its end marker there), an RLE bitmap that only skips with its
// escapes and a GIF whose codes end early leave most of their picture blank.
// Read as they are when a whole picture is not required; refused as damaged
// when it is. A real progressive file is whole.
TEST(ImageCodecs, APictureWithPixelsNotGivenIsNotWhole) {
  struct Case {
    std::string name;
    std::vector<uint8_t> bytes;
    bool whole;
  };
  std::vector<Case> cases;
  const std::vector<uint8_t> progressive =
      ReadFileBytes(std::string(NUVARINE_TEST_DATA "/../fuzz-corpus/jpeg/im-progressive.jpg"));
  ASSERT_FALSE(progressive.empty());
  cases.push_back({"progressive, every scan", progressive, true});
  {
    // The same with its last scans left out, its end marker after them.
    size_t cut = 0;
    int scans = 0;
    for (size_t i = 0; i + 1 < progressive.size(); ++i)
      if (progressive[i] == 0xFF && progressive[i + 1] == 0xDA && ++scans == 4) cut = i;
    ASSERT_GT(cut, 0u);
    std::vector<uint8_t> early(progressive.begin(), progressive.begin() + static_cast<long>(cut));
    early.push_back(0xFF), early.push_back(0xD9);
    cases.push_back({"progressive, three scans of ten", early, false});
  }
  // Only the DC scan of a progressive file: every block a flat grey.
  cases.push_back({"progressive, DC scan only", scanbomb::ScanBombJpeg(64, 48, 0), false});
  {
    // 4096 x 2048, 8 bits: nothing but delta escapes up to the last row.
    std::vector<uint8_t> b = BitmapHeader(4096, 2048, 8, 1, 256);
    for (int i = 0; i < 9; ++i) b.insert(b.end(), {0, 2, 255, 255});
    b.insert(b.end(), {0, 1});
    cases.push_back({"rle of skips", b, false});
    // Blank rows from end-of-line escapes give no pixel either.
    std::vector<uint8_t> rows = BitmapHeader(600, 600, 8, 1, 2);
    for (int r = 0; r < 600; ++r) rows.push_back(0), rows.push_back(0);
    rows.push_back(0), rows.push_back(1);
    cases.push_back({"rle of empty rows", rows, false});
  }
  {
    // 124 x 14336, 4 colours: a clear code, pixels, and the data ends.
    std::vector<uint8_t> g = {'G', 'I', 'F', '8', '9', 'a', 124, 0, 0, 56, 0x91, 0, 0};
    for (int i = 0; i < 4; ++i) g.insert(g.end(), {static_cast<uint8_t>(i * 60), 0, 0});
    g.insert(g.end(), {0x2C, 0, 0, 0, 0, 124, 0, 0, 56, 0, 2});
    g.push_back(2);    // the minimum code size
    g.push_back(200);  // one sub-block: a clear code, then zeros
    for (int i = 0; i < 200; ++i) g.push_back(i == 0 ? 4 : 0);
    g.insert(g.end(), {0, 0x3B});
    cases.push_back({"gif ending early", g, false});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CImage image;
    EXPECT_TRUE(image.LoadFromMemory(c.bytes.data(), c.bytes.size()));
    CImage whole;
    whole.SetWholeRequired(true);
    MakeTestImage(whole, 8, 5, 3);
    EXPECT_EQ(whole.LoadFromMemory(c.bytes.data(), c.bytes.size()), c.whole);
    EXPECT_EQ(whole.GetLoadProblem(), c.whole ? CImage::kLoadFine : CImage::kLoadDamaged);
    if (!c.whole) EXPECT_EQ(whole.GetWidth(), 5);
  }
}

// A progressive JPEG costs a pass over its picture for each scan: a file of
// more scans than any picture needs is refused, however valid, with its own
// reason; one at the bound is read. The hostile file has 8,000 scans.
TEST(ImageCodecs, JpegScansAreBounded) {
  struct Case {
    std::string name;
    std::vector<uint8_t> bytes;
    bool read;
  };
  const Case cases[] = {
      {"at the bound", scanbomb::ScanBombJpeg(64, 64, imaging::kMostJpegScans - 1), true},
      {"one over", scanbomb::ScanBombJpeg(64, 64, imaging::kMostJpegScans), false},
      {"8000 scans", ReadFileBytes(std::string(NUVARINE_TEST_DATA "/hostile/picture-progressive-8000-scans.jpg")),
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.bytes.empty());
    CImage image;
    MakeTestImage(image, 8, 5, 3);
    EXPECT_EQ(image.LoadFromMemory(c.bytes.data(), c.bytes.size()), c.read);
    EXPECT_EQ(image.GetLoadProblem(), c.read ? CImage::kLoadFine : CImage::kLoadTooMuchWork);
    EXPECT_EQ(image.GetWidth(), c.read ? 64 : 5);
  }
}

// Every hostile picture a download or a local file can bring, through the
// image class as a survey tile, a cloud map or a plain load takes it: each is
// refused with its reason or read within the use's largest picture. The
// arithmetic-coded files are made here as well as kept from the campaign:
// where a whole picture is required (a download) every one of them is
// refused as a kind not taken there, sound or not, since nothing in its data
// shows whether the picture is all there; a plain load reads them.
TEST(ImageCodecs, HostilePicturesAreRefusedOrReadWithinTheirUse) {
  const std::string hostile = NUVARINE_TEST_DATA "/hostile/";
  constexpr int64_t kTile = 4096 * 2048, kCloud = 4096 * 4096;
  madejpeg::Options arith;
  arith.arithmetic = true;
  arith.width = arith.height = 16;
  auto arithScans = [&arith](int scans, int width, int height) {
    madejpeg::Options o = arith;
    o.scans = scans;
    return madejpeg::Claiming(madejpeg::Make(o), width, height);
  };
  madejpeg::Options colour;
  colour.components = 3;
  colour.scanPerComponent = true;
  const std::vector<uint8_t> perComponent = madejpeg::Make(colour);
  madejpeg::Options sound;
  sound.components = 3;
  sound.arithmetic = true;
  const std::vector<uint8_t> arithSound = madejpeg::Make(sound);
  sound.arithmetic = false;
  sound.components = 4;
  const std::vector<uint8_t> cmyk = madejpeg::Make(sound);
  sound.components = 3;
  const std::vector<uint8_t> twelveBit = madejpeg::WithPrecision(madejpeg::Make(sound), 12);
  madejpeg::Options flat = arith;
  flat.components = 3;
  const std::vector<uint8_t> arith389 = madejpeg::Claiming(madejpeg::Make(flat), 4096, 4096);
  const int passes = imaging::kJpegPassesOverLargest;

  struct Case {
    std::string name;
    std::vector<uint8_t> bytes;
    int64_t limit;  // 0: the class's own
    bool whole;
    int problem;  // kLoadFine: read
  };
  const std::vector<Case> cases = {
      // 100 arithmetic scans over a 16384 x 16384 grey picture in 1,907 bytes.
      {"arithmetic 100 scans, 16384 square", ReadFileBytes(hostile + "picture-arithmetic-100-scans-claims-16384-square.jpg"),
       0, false, CImage::kLoadOverWorkBudget},
      {"arithmetic 100 scans, as a tile", ReadFileBytes(hostile + "picture-arithmetic-100-scans-claims-16384-square.jpg"),
       kTile, true, CImage::kLoadArithmeticCoded},
      // As many scans as the budget of a tile's size allows, and one more.
      {"arithmetic at the tile budget", arithScans(passes, 4096, 2048), kTile, false, CImage::kLoadFine},
      {"arithmetic over the tile budget", arithScans(passes + 1, 4096, 2048), kTile, false,
       CImage::kLoadOverWorkBudget},
      {"the same over a larger use's budget", arithScans(passes + 1, 4096, 2048), kCloud, false, CImage::kLoadFine},
      // 16 x 16 of arithmetic data under a 4096 x 4096 header: its data meets
      // its end marker after the first row of blocks.
      {"arithmetic 389 bytes", ReadFileBytes(hostile + "picture-arithmetic-389-bytes-claims-4096-square.jpg"), kCloud,
       false, CImage::kLoadFine},
      {"arithmetic 389 bytes, whole", ReadFileBytes(hostile + "picture-arithmetic-389-bytes-claims-4096-square.jpg"),
       kCloud, true, CImage::kLoadArithmeticCoded},
      {"arithmetic ending early, whole", arith389, kCloud, true, CImage::kLoadArithmeticCoded},
      {"arithmetic sound, whole", arithSound, 0, true, CImage::kLoadArithmeticCoded},
      {"arithmetic sound", arithSound, 0, false, CImage::kLoadFine},
      {"arithmetic without its end marker, whole",
       std::vector<uint8_t>(arithSound.begin(), arithSound.end() - 2), 0, true, CImage::kLoadArithmeticCoded},
      {"arithmetic cut inside, whole", std::vector<uint8_t>(arithSound.begin(), arithSound.end() - 60), 0, true,
       CImage::kLoadArithmeticCoded},
      {"arithmetic cut inside", std::vector<uint8_t>(arithSound.begin(), arithSound.end() - 60), 0, false,
       CImage::kLoadFine},
      // cjpeg -arithmetic, 512 x 512, its last 96 rows black: the encoder
      // codes them in no byte at all.
      {"arithmetic, uniform last rows, whole", ReadFileBytes(hostile + "sound-arithmetic-uniform-last-rows.jpg"), kTile,
       true, CImage::kLoadArithmeticCoded},
      {"arithmetic, uniform last rows", ReadFileBytes(hostile + "sound-arithmetic-uniform-last-rows.jpg"), kTile, false,
       CImage::kLoadFine},
      // 106-110 bytes: one restart interval of 65,535 blocks, nothing but
      // restart markers; and two rows of blocks under 32768 x 64.
      {"arithmetic restart markers, cloud map",
       ReadFileBytes(hostile + "picture-arithmetic-restart-markers-claims-4096-square.jpg"), kCloud, true,
       CImage::kLoadArithmeticCoded},
      {"arithmetic restart markers, tile", ReadFileBytes(hostile + "tile-arithmetic-restart-markers-4096x2048.jpg"),
       kTile, true, CImage::kLoadArithmeticCoded},
      {"arithmetic two block rows, tile", ReadFileBytes(hostile + "tile-arithmetic-two-block-rows-32768x64.jpg"), kTile,
       true, CImage::kLoadArithmeticCoded},
      // 33,000 bytes of a progressive 16384 x 16384 picture.
      {"progressive cut, 16384 square", ReadFileBytes(hostile + "picture-progressive-cut-claims-16384-square.jpg"), kCloud,
       false, CImage::kLoadTooLarge},
      // A sequential colour picture of one scan per component, its colour
      // scans left out.
      {"colour scans missing", madejpeg::FirstScans(perComponent, 1), 0, false, CImage::kLoadFine},
      {"colour scans missing, whole", madejpeg::FirstScans(perComponent, 1), 0, true, CImage::kLoadDamaged},
      {"every colour scan, whole", perComponent, 0, true, CImage::kLoadFine},
      {"cmyk", cmyk, 0, false, CImage::kLoadUnsupported},
      {"12-bit", twelveBit, 0, true, CImage::kLoadUnsupported},
      // 8,146 bytes of a 4096 x 2048 run-length TGA.
      {"tga cut short", ReadFileBytes(hostile + "tile-tga-cut-short.tga"), kTile, false, CImage::kLoadFine},
      {"tga cut short, whole", ReadFileBytes(hostile + "tile-tga-cut-short.tga"), kTile, true, CImage::kLoadDamaged},
      // 32768 x 256 with one byte a line.
      {"pcx lines shorter than the width", ReadFileBytes(hostile + "tile-pcx-line-shorter-than-width.pcx"), 0, false,
       CImage::kLoadDamaged},
      {"pcx lines shorter than the width, whole", ReadFileBytes(hostile + "tile-pcx-line-shorter-than-width.pcx"), kTile,
       true, CImage::kLoadDamaged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_GT(c.bytes.size(), 100u);
    CImage image;
    MakeTestImage(image, 8, 5, 3);
    image.SetLoadLimit(c.limit);
    image.SetWholeRequired(c.whole);
    const bool read = image.LoadFromMemory(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(read, c.problem == CImage::kLoadFine);
    EXPECT_EQ(image.GetLoadProblem(), c.problem);
    if (read) {
      if (c.limit) EXPECT_LE(int64_t{image.GetWidth()} * image.GetHeight(), c.limit);
    } else {
      EXPECT_EQ(image.GetWidth(), 5) << "the image held before stays";
    }
  }
}

// The work a JPEG may cost, counted as the blocks its scans walk, follows
// from the largest picture its use takes, whatever its coding: a file over
// the budget is refused before the library walks a block of it, one at the
// budget is read, and every picture walks no more than its budget.
TEST(ImageCodecs, JpegWorkFollowsTheLargestPictureOfItsUse) {
  class Count : public imaging::JpegSink {
   public:
    bool Takes(int64_t, int64_t, int) override { return true; }
    bool Begin(const imaging::JpegPictureInfo&) override { return true; }
    void Row(int, const uint8_t*) override {}
  };
  const int passes = imaging::kJpegPassesOverLargest;
  madejpeg::Options o;
  o.width = o.height = 16;
  for (bool arithmetic : {true, false})
    for (int side : {512, 1024, 4096}) {
      o.arithmetic = arithmetic;
      for (int scans : {passes, passes + 1}) {
        SCOPED_TRACE((arithmetic ? "arithmetic, " : "huffman, ") + std::to_string(side) + ", " +
                     std::to_string(scans) + " scans");
        o.scans = scans;
        const std::vector<uint8_t> bytes = madejpeg::Claiming(madejpeg::Make(o), side, side);
        Count sink;
        imaging::JpegReadOptions options;
        options.mostPixels = static_cast<uint64_t>(side) * side;
        uint64_t walked = 99;
        options.blocksWalked = &walked;
        int w = 0, h = 0;
        const imaging::JpegEnd end = imaging::ReadJpeg(bytes.data(), bytes.size(), options, sink, w, h);
        const uint64_t budget = imaging::JpegWorkBudget(options.mostPixels);
        // Huffman data spends a bit a block: 16 x 16 of it cannot claim
        // 4096 x 4096, over the budget or not.
        if (!arithmetic && side == 4096) {
          EXPECT_NE(end, imaging::JpegEnd::Fine);
          EXPECT_EQ(walked, 0u);
          continue;
        }
        if (scans == passes) {
          EXPECT_EQ(end, imaging::JpegEnd::Fine);
          EXPECT_EQ(walked, budget);
        } else {
          EXPECT_EQ(end, imaging::JpegEnd::TooMuchWork);
          EXPECT_EQ(walked, 0u);
        }
      }
    }
  // A smaller use spends less on the same file.
  EXPECT_LT(imaging::JpegWorkBudget(1024u * 1024), imaging::JpegWorkBudget(4096u * 4096));
}

// A load under way ends once its abandon flag is set (the program's exit),
// in the middle of a JPEG's scans; a set flag ends the next load at once and
// a cleared one reads again.
TEST(ImageCodecs, AnAbandonedJpegLoadEndsWithNothingRead) {
  const std::vector<uint8_t> heavy = scanbomb::ScanBombJpeg(4096, 4096, imaging::kMostJpegScans - 1);
  std::atomic<bool> abandon{false};
  CImage image;
  image.SetAbandonFlag(&abandon);
  MakeTestImage(image, 8, 5, 3);
  std::thread exit([&abandon] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    abandon = true;
  });
  EXPECT_FALSE(image.LoadFromMemory(heavy.data(), heavy.size()));
  exit.join();
  EXPECT_EQ(image.GetLoadProblem(), CImage::kLoadAbandoned);
  EXPECT_EQ(image.GetWidth(), 5);
  const std::vector<uint8_t> light = scanbomb::ScanBombJpeg(16, 16, 3);
  EXPECT_FALSE(image.LoadFromMemory(light.data(), light.size()));
  EXPECT_EQ(image.GetLoadProblem(), CImage::kLoadAbandoned);
  abandon = false;
  EXPECT_TRUE(image.LoadFromMemory(light.data(), light.size()));
  EXPECT_EQ(image.GetWidth(), 16);
}

TEST(ImageCodecs, TgaOrientationAndColourMapOfATrueColourFile) {
  // 2 x 2, 24 bits, first line at the top (descriptor bit 5), with a
  // two-entry colour map that is not part of the pixels.
  std::vector<uint8_t> t(18, 0);
  t[1] = 1;
  t[2] = 2;
  Put16(&t[5], 2);
  t[7] = 24;
  Put16(&t[12], 2);
  Put16(&t[14], 2);
  t[16] = 24;
  t[17] = 0x20;
  t.insert(t.end(), 6, 0xEE);  // the colour map
  const uint8_t pixels[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  t.insert(t.end(), pixels, pixels + sizeof pixels);
  CImage image;
  ASSERT_TRUE(image.LoadFromMemory(t.data(), t.size()));
  EXPECT_EQ(image.GetFormat(), CImage::kFormatTga);
  EXPECT_EQ(image.GetPixel(1, nullptr, 0), 0x010203);
  EXPECT_EQ(image.GetPixel(1, nullptr, 1), 0x040506);
  EXPECT_EQ(image.GetPixel(0, nullptr, 0), 0x070809);
  // Right to left as well.
  t[17] = 0x30;
  ASSERT_TRUE(image.LoadFromMemory(t.data(), t.size()));
  EXPECT_EQ(image.GetPixel(1, nullptr, 1), 0x010203);
}

TEST(ImageCodecs, PcxPaletteAfterTheDataIsRequired) {
  ScratchFolder folder;
  CImage image;
  MakeTestImage(image, 8, 12, 6);
  const std::string path = folder.File("p.pcx");
  ASSERT_TRUE(image.Save(path.c_str(), CImage::kFormatPcx));
  std::vector<uint8_t> b = ReadFileBytes(path);
  CImage back;
  ASSERT_TRUE(back.LoadFromMemory(b.data(), b.size()));
  EXPECT_TRUE(SamePixels(image, back));
  b.resize(b.size() - 400);  // the table runs past the end
  CImage cut;
  EXPECT_FALSE(cut.LoadFromMemory(b.data(), b.size()));
}

TEST(ImageCodecs, AttachCopyAndFree) {
  CImage image;
  EXPECT_FALSE(image.Attach({}, 0));
  EXPECT_FALSE(image.Attach(std::vector<uint8_t>(40, 0), 0));
  MakeTestImage(image, 8, 5, 5);
  image.SetTransparentColor(3, true);
  CImage copy;
  copy.Copy(image);
  EXPECT_TRUE(SamePixels(image, copy));
  uint32_t t;
  EXPECT_TRUE(copy.GetTransparentColor(t));
  CImage attached;
  attached.AttachCopy(image.GetDib());
  EXPECT_EQ(attached.GetColorType(), CImage::kColor256);
  EXPECT_EQ(attached.GetFormat(), CImage::kFormatNone);
  image.Free();
  EXPECT_FALSE(image.IsValid());
  EXPECT_EQ(image.GetWidth(), 0);
  EXPECT_EQ(image.GetColorType(), CImage::kColorNone);
  EXPECT_FALSE(image.GetTransparentColor(t));
}

// Created from its run-time class, an image is a fresh, empty one that works
// like any other: it loads, saves and is destroyed through its base.
TEST(ImageCodecs, CreatedFromItsRuntimeClass) {
  CRuntimeClass* cls = RUNTIME_CLASS(CImage);
  ASSERT_NE(cls, nullptr);
  EXPECT_STREQ(cls->m_lpszClassName, "CImage");
  std::unique_ptr<CObject> object(cls->CreateObject());
  auto* image = dynamic_cast<CImage*>(object.get());
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->GetRuntimeClass(), cls);
  EXPECT_FALSE(image->IsValid());
  EXPECT_EQ(image->GetFormat(), CImage::kFormatNone);
  EXPECT_EQ(image->GetColorType(), CImage::kColorNone);
  uint32_t t;
  EXPECT_FALSE(image->GetTransparentColor(t));

  CImage source;
  MakeTestImage(source, 8, 6, 4);
  ScratchFolder folder;
  const std::string path = folder.File("dynamic.bmp");
  ASSERT_TRUE(source.Save(path.c_str(), CImage::kFormatBmp));
  ASSERT_TRUE(image->Load(path.c_str()));
  EXPECT_TRUE(SamePixels(source, *image));
  // Two creations give two objects.
  std::unique_ptr<CObject> other(cls->CreateObject());
  EXPECT_NE(other.get(), object.get());
  EXPECT_FALSE(static_cast<CImage*>(other.get())->IsValid());
}

}  // namespace

namespace {

// The fuzzers' seed files and the inputs they found troublesome decode
// through their own decoder without fault.
TEST(ImageCodecs, FuzzCorpusReplays) {
  const std::string root = std::string(NUVARINE_TEST_DATA) + "/../fuzz-corpus";
  const std::pair<const char*, int> kinds[] = {{"bmp", CImage::kFormatBmp}, {"pcx", CImage::kFormatPcx},
                                               {"gif", CImage::kFormatGif}, {"jpeg", CImage::kFormatJpeg},
                                               {"tga", CImage::kFormatTga}};
  int files = 0;
  for (const auto& [kind, format] : kinds)
    for (const auto& entry : std::filesystem::directory_iterator(root + "/" + kind)) {
      const std::vector<uint8_t> data = ReadFileBytes(entry.path().string());
      CImage image;
      const bool loaded = image.LoadFromMemory(data.data(), data.size(), format);
      const std::string name = entry.path().filename().string();
      // Seeds load; files found by fuzzing ("bad-...") are refused.
      if (name.rfind("bad-", 0) == 0) {
        EXPECT_FALSE(loaded) << name;
      } else {
        EXPECT_EQ(loaded, name.find("cmyk") == std::string::npos) << name;
      }
      if (loaded && image.GetWidth() * image.GetHeight() <= 4096) image.SetColorType(data.back() % 6, data.back() & 0x80);
      ++files;
    }
  EXPECT_GT(files, 20);
}

}  // namespace
