// Deep-sky pictures decoded off the frame, as the sky shows them: a picture
// on its way, refused or missing draws nothing (the sky shows where it will
// be, not a flat square), and one asked for ahead of the turn or the zoom
// that brings its object in, or kept while its object stood just outside
// the view, is there in the first frame that shows the object.
#include <cmath>
#include <fstream>

#include "../../tools/pictures/Image.h"
#include "ViewTestSupport.h"

namespace {

using namespace viewtest;

void HorizontalOf(const D3DXVECTOR3& p, double& azimuth, double& altitude) {
  const double r = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
  altitude = std::asin(-p.y / r);
  azimuth = std::atan2(-p.x, p.z);
}

bool Green(uint8_t r, uint8_t g, uint8_t b) { return g > 60 && r < g / 2 && b < g / 2; }

// Pixels that differ between two frames.
int Differing(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  int n = 0;
  for (size_t i = 0; i + 2 < a.size() && i + 2 < b.size(); i += 3)
    n += a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2] ? 1 : 0;
  return n;
}

class DeepSkyPictureDraw : public AppView {
 protected:
  void SetUp() override {
    AppView::SetUp();
    view = std::make_unique<SkyView>(folder.root);
    view->Start();
    ASSERT_TRUE(view->libraryLoaded);
    // Paris, 2026 January 15 at 22:00: the Orion nebula some 35 degrees up.
    view->m_observerLatitude = 48.85 * kDeg;
    view->m_observerLongitude = -2.35 * kDeg;
    view->m_utcOffset = 1.0;
    view->m_year = 2026, view->m_month = 1, view->m_day = 15, view->m_hour = 22, view->m_minute = 0;
    view->m_second = 0;
    view->TakePlace();
    view->m_showDeepSkyPictures = true;
    view->m_showDeepSkyNames = false;
    view->m_deepSkyLimitingMagnitude = 12.0;
    view->m_deepSkyMagnitudeLimit = 12.0;
    fs::create_directories(pictures);
    for (int i = 0; i <= kDeepSkyPictureLimit; ++i) g_deepSkyPictures[i] = DeepSkyPicture{"", -1, 1, 0, 0, 0};
  }
  void TearDown() override {
    view.reset();
    catalogues.reset();
    for (int i = 0; i <= kDeepSkyPictureLimit; ++i) g_deepSkyPictures[i] = DeepSkyPicture{"", -1, 1, 0, 0, 0};
    AppView::TearDown();
  }
  // The nebula at the place of M 42 with the given size, its picture
  // `file` at `scale` times that size.
  void Place(float size, const char* file, float scale) {
    catalogues.reset();
    catalogues = std::make_unique<TestCatalogues>(std::vector<DeepSkyObject>{Nebula("M 42", kRa, kDec, size)});
    view->UpdateSkyPositions();
    HorizontalOf(view->DeepSkyScenePoint(kRa, kDec), azimuth, altitude);
    ASSERT_GT(altitude, 20.0 * kDeg);
    g_deepSkyPictures[0] = DeepSkyPicture{file, 0, scale, 0, 0, 0};
  }
  void WriteGreen(const char* name) {
    pictures::RgbImage image{64, 64, {}};
    for (int i = 0; i < 64 * 64; ++i) image.pixels.insert(image.pixels.end(), {0, 200, 0});
    std::string error;
    ASSERT_TRUE(pictures::WriteJpeg((pictures / name).string(), image, 90, error)) << error;
  }
  // The sky as it is without the deep-sky objects.
  std::vector<uint8_t> BareSky() {
    view->m_showDeepSkyObjects = false;
    std::vector<uint8_t> bare = view->DrawSky();
    view->m_showDeepSkyObjects = true;
    return bare;
  }
  int GreenInTheMiddle(const std::vector<uint8_t>& rgb) const {
    return CountPixels(rgb, kWidth / 2, kHeight / 2, 4, Green);
  }

  static constexpr double kRa = 83.82 * kDeg, kDec = -5.39 * kDeg;
  std::unique_ptr<SkyView> view;
  std::unique_ptr<TestCatalogues> catalogues;
  double azimuth = 0.0, altitude = 0.0;
  const fs::path pictures = folder.root / "textures" / "CP";
};

// The frame that asks for a picture, and every frame while it is decoded,
// shows the sky where the picture will be; so does a refused or missing
// picture for good. The decoded picture then shows.
TEST_F(DeepSkyPictureDraw, APictureNotThereDrawsNothingAndTheDecodedOneShows) {
  WriteGreen("sound.jpg");
  std::ofstream(pictures / "refused.jpg") << "no picture at all";
  struct Case {
    const char* file;
    bool shown;
  } cases[] = {{"sound.jpg", true}, {"refused.jpg", false}, {"missing.jpg", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Place(0.02f, c.file, 1.0f);
    view->ReleasePictureCache();
    view->LookAt(azimuth, altitude, 0.05f);
    const std::vector<uint8_t> bare = BareSky();
    const std::vector<uint8_t> asking = view->DrawSky();
    EXPECT_EQ(view->PendingDeepSkyPictureCount(), c.file == std::string("missing.jpg") ? 0 : 1);
    EXPECT_EQ(Differing(asking, bare), 0) << "a square where the picture will be";
    view->WaitForDeepSkyPictures();
    const std::vector<uint8_t> after = view->DrawSky();
    if (c.shown)
      EXPECT_EQ(GreenInTheMiddle(after), 81);
    else
      EXPECT_EQ(Differing(after, bare), 0) << "a square in place of a picture that is not there";
  }
}

// Asked for ahead: an object just outside the view (within the hold cone)
// and one that a zoom of two would make large enough to show have their
// picture decoded before they are drawn, so the first frame that draws them
// shows it; an object that stood just outside the view keeps its picture.
TEST_F(DeepSkyPictureDraw, APictureAskedForAheadIsThereInTheFirstFrameThatShowsIt) {
  WriteGreen("m42.jpg");
  const float field = 0.05f;
  // Beside the view: 1.3 fields above the object (its cone is 1.1 fields).
  Place(0.02f, "m42.jpg", 1.0f);
  view->LookAt(azimuth, altitude + 1.3 * field, field);
  EXPECT_EQ(Differing(view->DrawSky(), BareSky()), 0);
  EXPECT_EQ(view->PendingDeepSkyPictureCount(), 1) << "not asked for ahead of the turn";
  view->WaitForDeepSkyPictures();
  view->LookAt(azimuth, altitude, field);
  EXPECT_EQ(GreenInTheMiddle(view->DrawSky()), 81);
  // Turned just off it and back: still there, nothing asked for again.
  view->LookAt(azimuth, altitude + 1.3 * field, field);
  view->DrawSky();
  view->LookAt(azimuth, altitude, field);
  EXPECT_EQ(GreenInTheMiddle(view->DrawSky()), 81);
  EXPECT_EQ(view->PendingDeepSkyPictureCount(), 0);
  // Far off, it goes (and comes back as any picture does).
  view->LookAt(azimuth + viewtest::kPi, altitude, field);
  view->DrawSky();
  EXPECT_EQ(view->m_pictureCacheObjects[0], -1);

  // A small object with a large picture: at 0.08 it is too small to show
  // (60 times its size under 2 tan(0.3 f)), at 0.04 it shows.
  view->ReleasePictureCache();
  Place(0.0005f, "m42.jpg", 40.0f);
  view->LookAt(azimuth, altitude, 0.08f);
  EXPECT_EQ(Differing(view->DrawSky(), BareSky()), 0);
  EXPECT_EQ(view->PendingDeepSkyPictureCount(), 1) << "not asked for ahead of the zoom";
  view->WaitForDeepSkyPictures();
  view->LookAt(azimuth, altitude, 0.04f);
  EXPECT_EQ(GreenInTheMiddle(view->DrawSky()), 81);
}

}  // namespace
