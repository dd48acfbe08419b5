// A configuration file with another place and time zone, opened or
// imported: the next frame shows the sky of that place and instant, with
// its names, without going through the time-and-place dialog.
#include <charconv>
#include <cmath>
#include <fstream>

#include "ScreenLabel.h"
#include "ViewTestSupport.h"

namespace {

using namespace viewtest;

struct Place {
  double latitude, longitude;  // degrees, longitude positive west
  double utcOffset;            // hours
};
const Place kParis{48.85, -2.35, 1.0};
const Place kSydney{-33.87, -151.21, 11.0};

void SetPlace(SkyView& view, const Place& p) {
  view.m_observerLatitude = p.latitude * kDeg;
  view.m_observerLongitude = p.longitude * kDeg;
  view.m_utcOffset = p.utcOffset;
}

// The deep-sky names the sky pass would print inside the view.
std::vector<std::string> NamesOnScreen(SkyView& view) {
  ScreenLabelQueue labels;
  view.m_screenLabels = &labels;
  view.m_pd3dDevice->BeginScene();
  view.DrawDeepSkyObjects();
  view.m_pd3dDevice->EndScene();
  view.m_screenLabels = nullptr;
  std::vector<std::string> names;
  for (int i = 0; i < labels.Count(); ++i)
    if (labels[i].x >= 0 && labels[i].x < kWidth && labels[i].y >= 0 && labels[i].y < kHeight)
      names.emplace_back(labels[i].text.c_str());
  return names;
}

// A first version's configuration file that ends after the place and the
// time zone (radians, hours).
void WriteVersion1File(const fs::path& path, const Place& p) {
  char data[96] = {};
  // Written with a decimal point whatever the locale.
  std::to_chars(data + 6, data + 35, p.latitude * kDeg);
  std::to_chars(data + 36, data + 65, p.longitude * kDeg);
  std::to_chars(data + 66, data + 95, p.utcOffset);
  std::ofstream(path, std::ios::binary).write(data, sizeof data);
}

TEST_F(AppView, AnOpenedPlaceAndTimeZoneShowAtOnceWithTheirNames) {
  SkyView view(folder.root);
  view.Start();
  ASSERT_TRUE(view.libraryLoaded);
  view.m_year = 2026, view.m_month = 1, view.m_day = 15, view.m_hour = 22, view.m_minute = 0, view.m_second = 0;
  // The sidereal times of both places at 22:00 of their own clocks: a
  // nebula is put at each zenith.
  SetPlace(view, kSydney);
  view.UpdateTimeContext();
  const double sydneySiderealTime = view.m_localSiderealTime;
  SetPlace(view, kParis);
  view.UpdateTimeContext();
  const double parisSiderealTime = view.m_localSiderealTime;
  TestCatalogues catalogues({Nebula("Over Sydney", sydneySiderealTime, kSydney.latitude * kDeg, 0.001f),
                             Nebula("Over Paris", parisSiderealTime, kParis.latitude * kDeg, 0.001f)});

  // The configuration kept for Sydney, with the names shown.
  view.m_showDeepSkyObjects = true;
  view.m_showDeepSkyNames = true;
  SetPlace(view, kSydney);
  view.m_observerElevation = 50.0;
  const fs::path ini = folder.root / "sydney.ini";
  ASSERT_TRUE(view.SaveConfigurationFileAs(ini.string().c_str()).done);
  const fs::path cfg = folder.root / "sydney.cfg";
  WriteVersion1File(cfg, kSydney);
  struct Case {
    const char* what;
    fs::path file;
    void (CNuvarine2View::*command)();
  } cases[] = {{"File > Open", ini, &CNuvarine2View::OnFileOpen},
               {"import of a first version's file", cfg, &CNuvarine2View::OnImportConfigurationV1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Paris as the time-and-place dialog leaves it, looking up.
    SetPlace(view, kParis);
    view.m_observerElevation = 35.0;
    view.TakePlace();
    view.LookAt(0.0, 80.0 * kDeg, 1.2f);
    ASSERT_EQ(NamesOnScreen(view), std::vector<std::string>{"Over Paris"});

    SetFileChooserHandler([&c](CString& path) {
      path = c.file.string().c_str();
      return TRUE;
    });
    (view.*c.command)();
    SetFileChooserHandler(nullptr);
    view.Frames();
    EXPECT_TRUE(messages.empty());
    EXPECT_NEAR(view.m_observerLatitude, kSydney.latitude * kDeg, 1e-9);
    // Looking up at once: the sky of Sydney and its name.
    view.LookAt(0.0, 80.0 * kDeg, 1.2f);
    EXPECT_EQ(NamesOnScreen(view), std::vector<std::string>{"Over Sydney"});
    EXPECT_NEAR(view.m_localSiderealTime, sydneySiderealTime, 1e-9);
    // The parallax of the Moon is that of the new place.
    double rhoSinPhi = 0.0, rhoCosPhi = 0.0;
    DialogParallaxTerms(view.m_observerLatitude, view.m_observerElevation, rhoSinPhi, rhoCosPhi);
    EXPECT_DOUBLE_EQ(view.m_rhoSinPhi, rhoSinPhi);
    EXPECT_DOUBLE_EQ(view.m_rhoCosPhi, rhoCosPhi);
    // The Sun and the Moon already stand where the dialog's Apply would put them.
    const double sun = g_bodies[kBodySun].altitude, moon = g_bodies[kBodyMoon].altitude;
    view.UpdateSkyPositions();
    EXPECT_DOUBLE_EQ(g_bodies[kBodySun].altitude, sun);
    EXPECT_DOUBLE_EQ(g_bodies[kBodyMoon].altitude, moon);
  }
}

}  // namespace

