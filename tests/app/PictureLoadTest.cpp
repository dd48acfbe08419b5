// Pictures sized from their file take only the side their use needs: a
// deep-sky picture is decoded off the drawing thread within the bound of the
// view, a picture larger than its use is shown at the use's size (a camera's
// photo in the add-a-picture preview, a wide Milky Way or landscape), a
// picture refused once is not read again while its file is unchanged
// (however often its object comes back into view), every refusal is said
// once with its reason, and nothing is drawn in a refused picture's place.
#include <array>
#include <cmath>
#include <fstream>
#include <iterator>

#include "../../tools/pictures/Image.h"
#include "../support/MadeJpeg.h"
#include "../support/MadePictures.h"
#include "../support/ScanBombJpeg.h"
#include "../render/AllocationWatch.h"
#include "AjouterImage.h"
#include "BodyTextureLoader.h"
#include "BoundedTextures.h"
#include "ViewTestSupport.h"

namespace {

using namespace viewtest;

const fs::path kHostile = fs::path(NUVARINE_TEST_DATA) / "hostile";

std::vector<uint8_t> ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void HorizontalOf(const D3DXVECTOR3& p, double& azimuth, double& altitude) {
  const double r = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
  altitude = std::asin(-p.y / r);
  azimuth = std::atan2(-p.x, p.z);
}

// A PNG header alone, claiming width x height pixels (its check sum made).
std::vector<uint8_t> PngClaiming(uint32_t width, uint32_t height) {
  std::vector<uint8_t> bytes = madepictures::Png(8, 8, madepictures::QuartersOf(8, 8), false);
  for (int i = 0; i < 4; ++i) {
    bytes[16 + i] = static_cast<uint8_t>(width >> (24 - 8 * i));
    bytes[20 + i] = static_cast<uint8_t>(height >> (24 - 8 * i));
  }
  const uLong sum = crc32(crc32(0, nullptr, 0), bytes.data() + 12, 17);
  for (int i = 0; i < 4; ++i) bytes[29 + i] = static_cast<uint8_t>(sum >> (24 - 8 * i));
  return bytes;
}

// A sound picture of one colour.
void WriteGreen(const fs::path& file, int width, int height) {
  pictures::RgbImage image{width, height, {}};
  for (int i = 0; i < width * height; ++i) image.pixels.insert(image.pixels.end(), {0, 200, 0});
  std::string error;
  ASSERT_TRUE(pictures::WriteJpeg(file.string(), image, 90, error)) << error;
}

class PictureView : public SkyView {
 public:
  using SkyView::SkyView;
  void ShowRefusedPicture(const std::string& text) override { told.push_back(text); }
  std::vector<std::string> told;
};

class PictureLoad : public AppView {
 protected:
  void SetUp() override {
    AppView::SetUp();
    view = std::make_unique<PictureView>(folder.root);
    view->Start();
    ASSERT_TRUE(view->libraryLoaded);
    // Paris, 2026 January 15 at 22:00: the Orion nebula some 35 degrees up.
    view->m_observerLatitude = 48.85 * kDeg;
    view->m_observerLongitude = -2.35 * kDeg;
    view->m_utcOffset = 1.0;
    view->m_year = 2026, view->m_month = 1, view->m_day = 15, view->m_hour = 22, view->m_minute = 0;
    view->m_second = 0;
    view->TakePlace();
    catalogues = std::make_unique<TestCatalogues>(std::vector<DeepSkyObject>{Nebula("M 42", kRa, kDec, 0.02f)});
    view->UpdateSkyPositions();
    view->m_showDeepSkyObjects = true;
    view->m_showDeepSkyPictures = true;
    view->m_showDeepSkyNames = false;
    view->m_deepSkyLimitingMagnitude = 12.0;
    view->m_deepSkyMagnitudeLimit = 12.0;
    HorizontalOf(view->DeepSkyScenePoint(kRa, kDec), azimuth, altitude);
    ASSERT_GT(altitude, 20.0 * kDeg);
    fs::create_directories(pictures);
    for (int i = 0; i <= kDeepSkyPictureLimit; ++i) g_deepSkyPictures[i] = DeepSkyPicture{"", -1, 1, 0, 0, 0};
  }
  void TearDown() override {
    view.reset();
    catalogues.reset();
    for (int i = 0; i <= kDeepSkyPictureLimit; ++i) g_deepSkyPictures[i] = DeepSkyPicture{"", -1, 1, 0, 0, 0};
    AppView::TearDown();
  }
  // Frames with the object out of the view, then in it: it comes back.
  void TurnAwayAndBack() {
    view->LookAt(azimuth + viewtest::kPi, altitude, 0.05f);
    view->DrawSky();
    ASSERT_EQ(view->m_pictureCacheObjects[0], -1) << "turned away, the object frees its slot";
    view->LookAt(azimuth, altitude, 0.05f);
    view->DrawSky();
    ASSERT_EQ(view->m_pictureCacheObjects[0], 0);
  }
  int PicturesRead() const {
    return view->m_deepSkyPictureLoader ? view->m_deepSkyPictureLoader->PicturesRead() : 0;
  }

  static constexpr double kRa = 83.82 * kDeg, kDec = -5.39 * kDeg;
  std::unique_ptr<PictureView> view;
  std::unique_ptr<TestCatalogues> catalogues;
  double azimuth = 0.0, altitude = 0.0;
  const fs::path pictures = folder.root / "textures" / "CP";
};

TEST_F(PictureLoad, DeepSkyPicturesAreDecodedOffTheFrameWithinTheViewAndARefusalIsKept) {
  // The view is 256 x 192: its pictures take at most 2048 pixels a side.
  const UINT bound = view->DeepSkyPictureLimit();
  ASSERT_EQ(bound, 2048u);
  const size_t boundBytes = size_t{bound} * bound * 4;
  struct Case {
    const char* file;
    fs::path source;      // a shared hostile file, else a sound picture
    int width, height;    // of the sound picture
    bool taken;
    UINT madeWidth;       // of its texture
    const char* reason = "";  // of its refusal
  } cases[] = {
      {"arithmetic.jpg", kHostile / "picture-arithmetic-100-scans-claims-16384-square.jpg", 0, 0, false, 0,
       "(its 100 JPEG scans would go over its pixels 100 times, more than the 24 times a picture needs)"},
      {"cut.jpg", kHostile / "picture-progressive-cut-claims-16384-square.jpg", 0, 0, false, 0,
       "(decoding its JPEG data (made of several scans) would hold 537 MB at once, more than the 400 MB a picture "
       "may take here)"},
      {"wide.jpg", {}, 4096, 8, true, 2048},  // whole and sound, wider than any view here shows: reduced
      {"shipped.jpg", {}, 1024, 1024, true, 1024},  // the size of the largest shipped pictures
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const fs::path file = pictures / c.file;
    if (c.source.empty())
      WriteGreen(file, c.width, c.height);
    else
      fs::copy_file(c.source, file);
    g_deepSkyPictures[0] = DeepSkyPicture{c.file, 0, 1.0f, 0, 0, 0};
    view->told.clear();
    const int readBefore = PicturesRead();

    view->LookAt(azimuth + viewtest::kPi, altitude, 0.05f);
    view->DrawSky();
    view->LookAt(azimuth, altitude, 0.05f);
    StartAllocationWatch();
    view->DrawSky();
    // The asking frame did not decode it: the picture is on its way.
    EXPECT_EQ(view->PendingDeepSkyPictureCount(), 1);
    EXPECT_EQ(view->m_pictureCacheTextures[0], nullptr);
    view->WaitForDeepSkyPictures();
    const size_t largest = StopAllocationWatch();
    EXPECT_EQ(PicturesRead() - readBefore, 1);
    if (c.taken) {
      ASSERT_NE(view->m_pictureCacheTextures[0], nullptr);
      D3DSURFACE_DESC d{};
      view->m_pictureCacheTextures[0]->GetLevelDesc(0, &d);
      EXPECT_EQ(d.Width, c.madeWidth);
      EXPECT_LE(largest, boundBytes);
      const std::vector<uint8_t> rgb = view->DrawSky();
      EXPECT_GT(CountPixels(rgb, kWidth / 2, kHeight / 2, 2, [](uint8_t r, uint8_t g, uint8_t b) {
                  return g > 60 && r < g / 2 && b < g / 2;
                }),
                20);
      EXPECT_TRUE(view->told.empty());
      continue;
    }
    EXPECT_EQ(view->m_pictureCacheTextures[0], nullptr);
    EXPECT_LE(largest, boundBytes) << "decoded beyond what the view can show";
    ASSERT_EQ(view->told.size(), 1u);
    EXPECT_NE(view->told[0].find(file.string()), std::string::npos) << view->told[0];
    EXPECT_NE(view->told[0].find(c.reason), std::string::npos) << view->told[0];

    // Coming back into view asks nothing more while the file is unchanged.
    for (int i = 0; i < 3; ++i) {
      TurnAwayAndBack();
      EXPECT_EQ(view->PendingDeepSkyPictureCount(), 0);
    }
    EXPECT_EQ(PicturesRead() - readBefore, 1) << "a refused picture was read again";
    EXPECT_EQ(view->told.size(), 1u) << "said once";

    // A changed file is read again: here it is now a sound picture.
    fs::remove(file);
    WriteGreen(file, 64, 64);
    TurnAwayAndBack();
    EXPECT_EQ(view->PendingDeepSkyPictureCount(), 1);
    view->WaitForDeepSkyPictures();
    EXPECT_NE(view->m_pictureCacheTextures[0], nullptr);
    EXPECT_EQ(PicturesRead() - readBefore, 2);
  }
}

TEST_F(PictureLoad, ThePreviewAndTheMilkyWayRefuseAPictureThatWouldHoldMoreMemoryThanAPictureMay) {
  const fs::path hostile = kHostile / "picture-progressive-cut-claims-16384-square.jpg";
  // The picture being placed: decoded when its path changes, within the
  // bound of a deep-sky picture.
  fs::copy_file(hostile, pictures / "placed.jpg");
  WriteGreen(pictures / "sound.jpg", 512, 256);
  view->OnAddPictureForObject(0);
  AjouterImage* window = view->m_pAddPictureDialog;
  ASSERT_NE(window, nullptr);
  struct Case {
    const char* file;
    bool shown;
  } cases[] = {{"placed.jpg", false}, {"sound.jpg", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    window->SetDlgItemText(1020, (pictures / c.file).string().c_str());
    window->SendControlNotify(1020, EN_CHANGE);
    StartAllocationWatch();
    view->UpdatePicturePlacement();
    view->WaitForScenePictures();  // decoded on a worker
    const size_t largest = StopAllocationWatch();
    EXPECT_EQ(view->m_placementPictureTexture != nullptr, c.shown);
    EXPECT_LE(largest, size_t{2048} * 2048 * 4);
    // The window says why, and nothing once the picture shows.
    CString said;
    window->GetDlgItemText(1041, said);
    EXPECT_EQ(said.IsEmpty(), c.shown) << said.c_str();
    if (!c.shown)
      EXPECT_EQ(std::string(said.c_str()),
                "This picture cannot be shown: decoding its JPEG data (made of several scans) would hold 537 MB at "
                "once, more than the 400 MB a picture may take here.");
  }
  window->SendControlNotify(1065, BN_CLICKED);  // Cancel
  view->UpdatePicturePlacement();

  // The Milky Way's picture, made with the scene objects: refused, the
  // others made as before.
  fs::create_directories(folder.root / "Textures");
  fs::copy_file(hostile, folder.root / "Textures" / "VL.jpg");
  view->m_milkyWay = 1;
  StartAllocationWatch();
  view->InitObjects();
  view->WaitForScenePictures();  // decoded on a worker
  const size_t largest = StopAllocationWatch();
  EXPECT_EQ(view->m_milkyWayTexture, nullptr);
  EXPECT_LE(largest, size_t{kMostSkyBandSide} * kMostSkyBandSide * 4);
  ASSERT_EQ(view->told.size(), 1u);
  EXPECT_NE(view->told[0].find("The Milky Way picture"), std::string::npos) << view->told[0];
  fs::remove(folder.root / "Textures" / "VL.jpg");
  WriteGreen(folder.root / "Textures" / "VL.jpg", 2048, 512);  // the shipped size
  view->InitObjects();
  view->WaitForScenePictures();
  ASSERT_NE(view->m_milkyWayTexture, nullptr);
  D3DSURFACE_DESC d{};
  view->m_milkyWayTexture->GetLevelDesc(0, &d);
  EXPECT_EQ(d.Width, 2048u);
  EXPECT_EQ(d.Height, 512u);
}

// The mean of each colour of a texture's first level (red, green, blue).
std::array<double, 3> MeanColour(IDirect3DTexture9* texture) {
  D3DSURFACE_DESC d{};
  texture->GetLevelDesc(0, &d);
  const int bytes = d.Format == D3DFMT_R8G8B8 ? 3 : 4;
  D3DLOCKED_RECT locked{};
  std::array<double, 3> mean{};
  if (FAILED(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY))) return mean;
  for (UINT y = 0; y < d.Height; ++y) {
    const auto* row = static_cast<const uint8_t*>(locked.pBits) + static_cast<size_t>(y) * locked.Pitch;
    for (UINT x = 0; x < d.Width; ++x)
      for (int c = 0; c < 3; ++c) mean[c] += row[x * bytes + 2 - c];
  }
  texture->UnlockRect(0);
  for (double& m : mean) m /= static_cast<double>(d.Width) * d.Height;
  return mean;
}

// Green with a camera's grain, so that the file has a photograph's bytes.
madepictures::Paint GrainyGreen() {
  return [](int x, int y) {
    uint32_t n = static_cast<uint32_t>(x) * 2654435761u ^ static_cast<uint32_t>(y) * 40503u;
    n ^= n >> 13, n *= 0x5bd1e995u, n ^= n >> 15;
    return madepictures::Rgba{0, static_cast<uint8_t>(180 + n % 41), 0, 255};
  };
}

enum class Use {
  Preview,
  DeepSky,
  MilkyWay,
  Landscape,
  BodyLow,      // the Moon's picture at each texture level
  BodyAverage,
  BodyHigh,
  HeightMap,    // the Moon's relief
  SurfaceTile,  // a first-level tile of the Earth's surface
  CloudMap      // the downloaded clouds on the Earth
};

int LevelOf(Use use) { return use == Use::BodyLow ? 1 : use == Use::BodyHigh ? 3 : 2; }

// A body's picture as the solar system loads it, in the slot it loads into.
IDirect3DTexture9* LoadBodyPicture(PictureView& view, Use use, const fs::path& file) {
  view.m_planetariumMode = false;  // where every level applies
  view.m_textureLevel = static_cast<BYTE>(LevelOf(use));
  view.m_textureCompression = false;
  const std::string name = file.stem().string(), extension = file.extension().string().substr(1);
  IDirect3DTexture9** slot = &view.m_bodyTextures[use == Use::HeightMap ? 30 : use == Use::CloudMap ? 2 : 12];
  if (use == Use::CloudMap) {
    view.m_showAtmospheres = true;
    view.m_realTimeCloudMap = true;
    view.LoadEarthCloudTexture(false, false);
    view.LoadEarthCloudTexture(true, false);
  } else {
    const float bump = use == Use::HeightMap ? 0.3f : 0.0f;
    view.LoadBodyTexture(slot, false, D3DFMT_R8G8B8, D3DFMT_DXT1, 1, name.c_str(), extension.c_str(), bump, false);
    view.LoadBodyTexture(slot, true, D3DFMT_R8G8B8, D3DFMT_DXT1, 1, name.c_str(), extension.c_str(), bump, false);
  }
  view.WaitForPendingBodyTextures();
  view.m_planetariumMode = true;
  return *slot;
}

// Shows `file` as the use shows it; the texture made for it.
IDirect3DTexture9* ShowAs(PictureView& view, Use use, const fs::path& file) {
  switch (use) {
    case Use::Preview: {
      AjouterImage* window = view.m_pAddPictureDialog;
      window->SetDlgItemText(1020, file.string().c_str());
      window->SendControlNotify(1020, EN_CHANGE);
      view.UpdatePicturePlacement();
      view.WaitForScenePictures();  // decoded on a worker
      return view.m_placementPictureTexture;
    }
    case Use::DeepSky:
      g_deepSkyPictures[0] = DeepSkyPicture{file.filename().string().c_str(), 0, 1.0f, 0, 0, 0};
      view.DrawSky();
      view.WaitForDeepSkyPictures();
      return view.m_pictureCacheTextures[0];
    case Use::MilkyWay:
      view.m_milkyWay = 1;
      view.InitObjects();
      view.WaitForScenePictures();
      return view.m_milkyWayTexture;
    case Use::Landscape:
      view.m_showLandscape = true;
      view.m_landscapeFile = file.filename().string().c_str();
      view.InitObjects();
      view.WaitForScenePictures();
      return view.m_landscapeTexture;
    case Use::SurfaceTile: {
      // The request the streaming of the first level makes for the tile.
      IDirect3DTexture9*& slot = view.m_tileTexturesLevel0[0];
      if (slot) slot->Release();
      slot = nullptr;
      BodyTextureOutcome outcome;
      PrepareBodyTexture(OneFileRequest(file.string(), D3DFMT_R8G8B8, SurfaceTileSideLimit(0)), outcome);
      if (SUCCEEDED(outcome.result))
        nvd3dx::CreateTextureFromPrepared(view.m_pd3dDevice, std::move(outcome.texture), 0, D3DPOOL_MANAGED, &slot);
      return slot;
    }
    default: return LoadBodyPicture(view, use, file);
  }
}

fs::path FileOf(const fs::path& root, Use use, const char* name) {
  switch (use) {
    case Use::Preview:
    case Use::DeepSky: return root / "textures" / "CP" / name;
    case Use::MilkyWay: return root / "Textures" / "VL.jpg";
    case Use::Landscape: return root / "textures" / "landscapes" / name;
    case Use::BodyLow: return root / "Textures br" / name;
    case Use::BodyAverage:
    case Use::HeightMap: return root / "Textures" / name;
    case Use::BodyHigh: return root / "Textures hr" / name;
    case Use::SurfaceTile: return root / "Textures thr" / "Earth-BlueMarble" / "0" / name;
    case Use::CloudMap: return root / "textures" / "nuagestr.jpg";
  }
  return {};
}

// A person's own photo in the add-a-picture window and as a deep-sky
// picture, a Milky Way and landscapes wider than the sky's bound, the
// bodies' pictures twice the side of their texture level, a height map, a
// surface tile and a downloaded cloud map twice their use's side, in JPEG,
// PNG and BMP: each is shown, at most its use's size, with its colours.
TEST_F(PictureLoad, SoundPicturesLargerThanTheirUseAreShownAtTheUsesSize) {
  view->LookAt(azimuth, altitude, 0.05f);
  view->OnAddPictureForObject(0);
  ASSERT_NE(view->m_pAddPictureDialog, nullptr);
  struct Case {
    const char* name;
    Use use;
    std::vector<uint8_t> bytes;
    UINT width, height;  // of the texture
    bool drawn;          // its green shows at the view's centre
    std::array<double, 3> colour = {0.0, 200.0, 0.0};  // its mean red, green and blue
  } cases[] = {
      {"camera.jpg", Use::Preview, madepictures::Jpeg(4000, 3000, GrainyGreen()), 2048, 1536, true},
      {"interlaced.jpg", Use::Preview, madepictures::Png(4000, 3000, GrainyGreen(), false, true), 2048, 1536, true},
      {"m42.jpg", Use::DeepSky, madepictures::Jpeg(3000, 3000, GrainyGreen()), 2048, 2048, true},
      {"VL.jpg", Use::MilkyWay, madepictures::Jpeg(8192, 2048, GrainyGreen()), 4096, 1024, false},
      {"wide.png", Use::Landscape, madepictures::Png(8192, 1024, GrainyGreen(), true), 4096, 512, false},
      {"wide.bmp", Use::Landscape, madepictures::Bmp(6000, 750, GrainyGreen()), 4096, 512, false},
      {"moon.jpg", Use::BodyLow, madepictures::Jpeg(2048, 1024, GrainyGreen()), 1024, 512, false},
      {"moon.png", Use::BodyLow, madepictures::Png(2048, 1024, GrainyGreen(), false), 1024, 512, false},
      {"moon.jpg", Use::BodyAverage, madepictures::Jpeg(4096, 2048, GrainyGreen()), 2048, 1024, false},
      {"moon.jpg", Use::BodyHigh, madepictures::Jpeg(8192, 2048, GrainyGreen()), 4096, 1024, false},
      // Level heights (no red): a flat relief, every normal straight up.
      {"moonbump1k.jpg", Use::HeightMap, madepictures::Jpeg(8192, 2048, GrainyGreen()), 4096, 1024, false,
       {127.5, 127.5, 255.0}},
      {"tx_0_0.jpg", Use::SurfaceTile, madepictures::Jpeg(1024, 1024, GrainyGreen()), 512, 512, false},
      {"nuagestr.jpg", Use::CloudMap, madepictures::Jpeg(4096, 2048, GrainyGreen()), 2048, 1024, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(static_cast<int>(c.use)));
    if (c.use == Use::DeepSky) {
      // Out of the placement: the sky draws the objects again.
      view->m_pAddPictureDialog->SendControlNotify(1065, BN_CLICKED);
      view->UpdatePicturePlacement();
    }
    const fs::path file = FileOf(folder.root, c.use, c.name);
    ASSERT_TRUE(madepictures::WriteFile(file, c.bytes));
    view->told.clear();
    IDirect3DTexture9* texture = ShowAs(*view, c.use, file);
    ASSERT_NE(texture, nullptr);
    D3DSURFACE_DESC d{};
    texture->GetLevelDesc(0, &d);
    EXPECT_EQ(d.Width, c.width);
    EXPECT_EQ(d.Height, c.height);
    const std::array<double, 3> mean = MeanColour(texture);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(mean[k], c.colour[k], 7.0) << k;
    if (c.drawn) {
      const std::vector<uint8_t> rgb = view->DrawSky();
      EXPECT_EQ(CountPixels(rgb, kWidth / 2, kHeight / 2, 4, [](uint8_t r, uint8_t g, uint8_t b) {
                  return g > 60 && r < g / 2 && b < g / 2;
                }),
                81);
    }
    EXPECT_TRUE(view->told.empty()) << view->told[0];
  }
}

// A DXT1 DDS of one level: green (a 565 colour of 0, 200, 0) with a black
// row of blocks every 64.
std::vector<uint8_t> GreenDxt1(uint32_t width, uint32_t height) {
  std::vector<uint8_t> d(128, 0);
  std::memcpy(d.data(), "DDS ", 4);
  madepictures::Put32(d, 4, 124);
  madepictures::Put32(d, 8, 0x1007);
  madepictures::Put32(d, 12, height);
  madepictures::Put32(d, 16, width);
  madepictures::Put32(d, 28, 1);
  madepictures::Put32(d, 76, 32);
  madepictures::Put32(d, 80, 0x4);
  std::memcpy(d.data() + 84, "DXT1", 4);
  const uint16_t green = 49 << 5;  // 200 of 255 in six bits; black the second colour
  const uint32_t blocksAcross = (width + 3) / 4, blocksDown = (height + 3) / 4;
  d.reserve(128 + size_t{blocksAcross} * blocksDown * 8);
  for (uint32_t by = 0; by < blocksDown; ++by) {
    const uint8_t index = by % 64 == 63 ? 0x55 : 0x00;  // every pixel the second colour, or the first
    for (uint32_t bx = 0; bx < blocksAcross; ++bx)
      d.insert(d.end(), {static_cast<uint8_t>(green), static_cast<uint8_t>(green >> 8), 0, 0, index, index, index,
                         index});
  }
  return d;
}

// Sound pictures of many pixels in few bytes, which a bound on pixels for
// each byte of file once refused as "far more work or memory than a
// picture of its size needs": a drawing of 8,000 x 6,000 saved as PNG,
// mostly flat, in some 200 KB; an interlaced PNG of 8,192 x 8,193; an
// interlaced black PNG of 8,000 x 8,000 in 7,858 bytes; a DXT1 DDS of
// 8,192 x 8,200. Each is shown reduced to the bound of a deep-sky picture,
// in the add-a-picture preview (its reason line empty) and on the sky,
// with its colours, nothing said, and nothing the size of the file's
// picture made on the way.
TEST_F(PictureLoad, SoundPicturesOfManyPixelsInFewBytesAreShownReducedInThePreviewAndOnTheSky) {
  view->LookAt(azimuth, altitude, 0.05f);
  // Green with thin black curves, as a chart or a drawing.
  const madepictures::Paint drawing = [](int x, int y) {
    const double curve = 300.0 * std::sin(x / 700.0);
    const int band = static_cast<int>(std::lround(y - curve)) % 400;
    return band >= 0 && band < 3 ? madepictures::Rgba{0, 0, 0, 255} : madepictures::Rgba{0, 200, 0, 255};
  };
  const madepictures::Paint dense = [](int x, int y) {
    return (x / 512 + y / 512) % 7 == 0 ? madepictures::Rgba{0, 0, 0, 255} : madepictures::Rgba{0, 200, 0, 255};
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    UINT fileWidth, fileHeight;
    UINT width, height;  // of the texture
    double green;        // its mean green, red and blue 0
    bool drawn;          // its green shows at the view's centre
  } cases[] = {
      {"drawing.jpg", madepictures::Png(8000, 6000, drawing, false), 8000, 6000, 2048, 1536, 198.0, true},
      {"interlaced.jpg", madepictures::Png(8192, 8193, dense, false, true), 8192, 8193, 2048, 2048, 171.4, true},
      {"black.jpg", ReadBytes(kHostile / "picture-png-interlaced-8000-square-7858-bytes.png"), 8000, 8000, 2048, 2048,
       0.0, false},
      {"dxt1.jpg", GreenDxt1(8192, 8200), 8192, 8200, 2046, 2048, 198.0 * 63 / 64, true},
  };
  for (Case& c : cases) {
    // Fewer bytes than the pixels such a bound took from them (a
    // decompressed DDS, more than 256 MB).
    if (c.bytes[0] == 0x89) {
      EXPECT_LT(c.bytes.size(), uint64_t{c.fileWidth} * c.fileHeight / 128) << c.name;
    } else {
      EXPECT_GT(uint64_t{c.fileWidth} * c.fileHeight * 4, uint64_t{256} << 20) << c.name;
    }
  }
  for (Use use : {Use::Preview, Use::DeepSky}) {
    if (use == Use::Preview) view->OnAddPictureForObject(0);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (use == Use::Preview ? " in the preview" : " on the sky"));
      const fs::path file = FileOf(folder.root, use, c.name);
      if (!fs::exists(file)) {
        ASSERT_TRUE(madepictures::WriteFile(file, c.bytes));
      }
      view->told.clear();
      if (use == Use::DeepSky) {
        // The object leaves the view and comes back with its new picture.
        view->LookAt(azimuth + viewtest::kPi, altitude, 0.05f);
        view->DrawSky();
        view->LookAt(azimuth, altitude, 0.05f);
      }
      StartAllocationWatch();
      IDirect3DTexture9* texture = ShowAs(*view, use, file);
      const size_t largest = StopAllocationWatch();
      ASSERT_NE(texture, nullptr);
      D3DSURFACE_DESC d{};
      texture->GetLevelDesc(0, &d);
      EXPECT_EQ(d.Width, c.width);
      EXPECT_EQ(d.Height, c.height);
      // The file read whole, and the made picture (an interlaced one's
      // pixels 10 bytes each while its passes come): nothing of the
      // picture's own size.
      EXPECT_LE(largest, std::max(c.bytes.size(), size_t{c.width} * c.height * 10));
      const std::array<double, 3> mean = MeanColour(texture);
      EXPECT_NEAR(mean[0], 0.0, 1.0);
      EXPECT_NEAR(mean[1], c.green, 3.0);
      EXPECT_NEAR(mean[2], 0.0, 1.0);
      if (c.drawn) {
        const std::vector<uint8_t> rgb = view->DrawSky();
        EXPECT_GT(CountPixels(rgb, kWidth / 2, kHeight / 2, 4, [](uint8_t r, uint8_t g, uint8_t b) {
                    return g > 60 && r < g / 2 && b < g / 2;
                  }),
                  40);
      }
      if (use == Use::Preview) {
        CString said;
        view->m_pAddPictureDialog->GetDlgItemText(1041, said);
        EXPECT_TRUE(said.IsEmpty()) << said.c_str();
      }
      EXPECT_TRUE(view->told.empty()) << view->told[0];
    }
    if (use == Use::Preview) {
      view->m_pAddPictureDialog->SendControlNotify(1065, BN_CLICKED);  // Cancel
      view->UpdatePicturePlacement();
    }
  }
}

// A picture each use refuses, for each reason: said once, with the reason,
// and nothing drawn in its place (not the white or grey sheet of a quad
// without its picture).
TEST_F(PictureLoad, RefusalsAreSaidOnceWithTheirReasonAndNothingIsDrawnInTheirPlace) {
  view->LookAt(azimuth, altitude, 0.05f);
  madejpeg::Options cmyk;
  cmyk.components = 4;
  cmyk.width = cmyk.height = 64;
  madejpeg::Options colour;
  colour.components = 3;
  struct Case {
    const char* name;
    Use use;
    std::vector<uint8_t> bytes;
    const char* reason;
  } cases[] = {
      {"cmyk.jpg", Use::MilkyWay, madejpeg::Make(cmyk), "a kind of JPEG that is not supported"},
      {"cmyk.jpg", Use::DeepSky, madejpeg::Make(cmyk),
       "it is a kind of JPEG that is not supported (four colour components, 12-bit samples, lossless or "
       "hierarchical coding)"},
      {"huge.bmp", Use::Landscape, madepictures::Bmp(64, 2, GrainyGreen(), 70000),
       "its picture has 70,000 x 2 pixels, a side longer than the 65,500 pixels this program reads"},
      {"claims.jpg", Use::DeepSky, madejpeg::Claiming(madejpeg::Make(colour), 20000, 20000),
       "its JPEG data is damaged, cut short, or far less than its header claims"},
      {"scans.jpg", Use::Preview, scanbomb::ScanBombJpeg(1024, 1024, 99),
       "its 100 JPEG scans would go over its pixels 100 times, more than the 96 times a picture of its size may take "
       "here"},
      {"scans.jpg", Use::DeepSky, scanbomb::ScanBombJpeg(1024, 1024, 99),
       "its 100 JPEG scans would go over its pixels 100 times, more than the 96 times a picture of its size may take "
       "here"},
      {"huge.png", Use::DeepSky, PngClaiming(20001, 20000),
       "its picture has 20,001 x 20,000 pixels, more than the 400 million this program reads"},
      {"huge.jpg", Use::Preview, PngClaiming(20001, 20000),
       "its picture has 20,001 x 20,000 pixels, more than the 400 million this program reads"},
      {"moon.bmp", Use::BodyAverage, madepictures::Bmp(64, 2, GrainyGreen(), 70000),
       "its picture has 70,000 x 2 pixels, a side longer than the 65,500 pixels this program reads"},
      {"nuagestr.jpg", Use::CloudMap, madejpeg::Claiming(madejpeg::Make(colour), 20000, 20000),
       "far less than its header claims"},
  };
  // The Milky Way first, while the view is as it was without pictures.
  std::vector<Case> all = {{"VL.jpg", Use::MilkyWay, PngClaiming(70000, 20),
                            "its picture has 70,000 x 20 pixels, a side longer than the 65,500 pixels this program "
                            "reads"}};
  all.insert(all.end(), std::begin(cases), std::end(cases));
  // The sky as it is without any picture: the nebula's own drawing.
  view->m_showDeepSkyPictures = false;
  const std::vector<uint8_t> bare = view->DrawSky();
  view->m_showDeepSkyPictures = true;
  for (const Case& c : all) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(static_cast<int>(c.use)));
    const fs::path file = FileOf(folder.root, c.use, c.name);
    fs::remove(file);
    ASSERT_TRUE(madepictures::WriteFile(file, c.bytes));
    view->told.clear();
    if (c.use == Use::Preview) view->OnAddPictureForObject(0);
    if (c.use == Use::DeepSky) {
      // The object leaves the view and comes back with its new picture.
      view->LookAt(azimuth + viewtest::kPi, altitude, 0.05f);
      view->DrawSky();
      view->LookAt(azimuth, altitude, 0.05f);
    }
    EXPECT_EQ(ShowAs(*view, c.use, file), nullptr);
    // Asked for again (a device reset, the object back in view): said once.
    if (c.use == Use::MilkyWay || c.use == Use::Landscape) {
      view->InitObjects();
      EXPECT_EQ(view->PendingScenePictureCount(), 0) << "asked for again";
      view->WaitForScenePictures();
    }
    if (c.use == Use::DeepSky) TurnAwayAndBack();
    if (c.use == Use::Preview) {
      // Said in the window, where the picture is chosen, not in the status bar.
      CString said;
      view->m_pAddPictureDialog->GetDlgItemText(1041, said);
      EXPECT_EQ(std::string(said.c_str()), "This picture cannot be shown: " + std::string(c.reason) + ".");
      EXPECT_TRUE(view->told.empty());
      const std::vector<uint8_t> rgb = view->DrawSky();
      EXPECT_EQ(CountPixels(rgb, kWidth / 2, kHeight / 2, 8, [](uint8_t r, uint8_t g, uint8_t b) {
                  return r > 100 && g > 100 && b > 100;
                }),
                0)
          << "a sheet where the picture would be";
      view->m_pAddPictureDialog->SendControlNotify(1065, BN_CLICKED);
      view->UpdatePicturePlacement();
      continue;
    }
    ASSERT_EQ(view->told.size(), 1u);
    EXPECT_NE(view->told[0].find(file.string()), std::string::npos) << view->told[0];
    EXPECT_NE(view->told[0].find(c.reason), std::string::npos) << view->told[0];
    if (c.use == Use::DeepSky) {
      // In the status bar, where the sky's messages are.
      EXPECT_EQ(view->told[0], "The deep-sky picture " + file.string() + " cannot be used (" + c.reason +
                                   "); it is not read again until the file changes.");
      const std::vector<uint8_t> rgb = view->DrawSky();
      EXPECT_EQ(CountPixels(rgb, kWidth / 2, kHeight / 2, 8, [](uint8_t r, uint8_t g, uint8_t b) {
                  return r > 100 && g > 100 && b > 100;
                }),
                0)
          << "a sheet where the picture would be";
    }
    if (c.use == Use::MilkyWay) {
      // The band without its picture is not drawn at all.
      EXPECT_TRUE(view->DrawSky() == bare);
      view->m_milkyWay = 0;
    }
  }
}

// A picture refused in the add-a-picture window (said in its reason line)
// and then met as a deep-sky picture (its object's entry in the list) is
// said in the status bar as well: the window's word is not the sky's.
TEST_F(PictureLoad, APictureRefusedInThePreviewIsStillSaidInTheStatusBarAsADeepSkyPicture) {
  view->LookAt(azimuth, altitude, 0.05f);
  const fs::path file = FileOf(folder.root, Use::Preview, "huge.jpg");
  ASSERT_TRUE(madepictures::WriteFile(file, PngClaiming(20001, 20000)));
  const std::string reason = "its picture has 20,001 x 20,000 pixels, more than the 400 million this program reads";
  view->OnAddPictureForObject(0);
  EXPECT_EQ(ShowAs(*view, Use::Preview, file), nullptr);
  CString said;
  view->m_pAddPictureDialog->GetDlgItemText(1041, said);
  EXPECT_EQ(std::string(said.c_str()), "This picture cannot be shown: " + reason + ".");
  EXPECT_TRUE(view->told.empty());
  view->m_pAddPictureDialog->SendControlNotify(1065, BN_CLICKED);
  view->UpdatePicturePlacement();

  view->LookAt(azimuth + viewtest::kPi, altitude, 0.05f);
  view->DrawSky();
  view->LookAt(azimuth, altitude, 0.05f);
  EXPECT_EQ(ShowAs(*view, Use::DeepSky, file), nullptr);
  ASSERT_EQ(view->told.size(), 1u);
  EXPECT_EQ(view->told[0], "The deep-sky picture " + file.string() + " cannot be used (" + reason +
                               "); it is not read again until the file changes.");
  TurnAwayAndBack();
  EXPECT_EQ(view->told.size(), 1u) << "said once";
}

TEST(PictureBounds, DeepSkyPicturesTakeTheViewsSideAtLeast2048AndNoMoreThanTheDevice) {
  struct Row {
    UINT width, height, device, side;
  } rows[] = {
      {256, 192, 16384, 2048},  {1920, 1080, 16384, 2048}, {2560, 1440, 16384, 4096},
      {3840, 2160, 16384, 4096}, {7680, 4320, 16384, 8192}, {3840, 2160, 2048, 2048},
      {0, 0, 0, 2048},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.width) + " x " + std::to_string(r.height));
    EXPECT_EQ(DeepSkyPictureSideLimit(r.width, r.height, r.device), r.side);
  }
}

}  // namespace
