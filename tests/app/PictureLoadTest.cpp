// Pictures sized from their file take only the side their use needs: a
// deep-sky picture is decoded off the drawing thread within the bound of the
// view, a picture refused once is not read again while its file is
// unchanged (however often its object comes back into view), and the
// add-a-picture preview and the Milky Way are refused from their header.
#include <cmath>
#include <fstream>

#include "../../tools/pictures/Image.h"
#include "../render/AllocationWatch.h"
#include "AjouterImage.h"
#include "BodyTextureLoader.h"
#include "BoundedTextures.h"
#include "ViewTestSupport.h"

namespace {

using namespace viewtest;

const fs::path kHostile = fs::path(NUVARINE_TEST_DATA) / "hostile";

void HorizontalOf(const D3DXVECTOR3& p, double& azimuth, double& altitude) {
  const double r = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
  altitude = std::asin(-p.y / r);
  azimuth = std::atan2(-p.x, p.z);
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
  } cases[] = {
      {"arithmetic.jpg", kHostile / "picture-arithmetic-100-scans-claims-16384-square.jpg", 0, 0, false},
      {"cut.jpg", kHostile / "picture-progressive-cut-claims-16384-square.jpg", 0, 0, false},
      {"wide.jpg", {}, 4096, 8, false},  // whole and sound, wider than any view here shows
      {"shipped.jpg", {}, 1024, 1024, true},  // the size of the largest shipped pictures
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
      EXPECT_EQ(d.Width, static_cast<UINT>(c.width));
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

TEST_F(PictureLoad, ThePreviewAndTheMilkyWayAreRefusedFromTheirHeader) {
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
    const size_t largest = StopAllocationWatch();
    EXPECT_EQ(view->m_placementPictureTexture != nullptr, c.shown);
    EXPECT_LE(largest, size_t{2048} * 2048 * 4);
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
  const size_t largest = StopAllocationWatch();
  EXPECT_EQ(view->m_milkyWayTexture, nullptr);
  EXPECT_LE(largest, size_t{kMostSkyBandSide} * kMostSkyBandSide * 4);
  fs::remove(folder.root / "Textures" / "VL.jpg");
  WriteGreen(folder.root / "Textures" / "VL.jpg", 2048, 512);  // the shipped size
  view->InitObjects();
  ASSERT_NE(view->m_milkyWayTexture, nullptr);
  D3DSURFACE_DESC d{};
  view->m_milkyWayTexture->GetLevelDesc(0, &d);
  EXPECT_EQ(d.Width, 2048u);
  EXPECT_EQ(d.Height, 512u);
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
