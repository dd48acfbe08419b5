// The target cross after the probe commands of the planetarium: it marks the
// probe chosen last, above or below the horizon, and only where it is.
#include <fstream>

#include "ViewTestSupport.h"

namespace {

using namespace viewtest;

bool Red(uint8_t r, uint8_t g, uint8_t b) { return r > 128 && g < 64 && b < 64; }

TEST_F(AppView, TheTargetCrossGoesWithTheProbeChosenLast) {
  SkyView view(folder.root);
  view.Start();
  ASSERT_TRUE(view.libraryLoaded);
  view.m_suppressObjectInfo = true;  // no information window to close
  TestCatalogues catalogues({});
  view.m_observerLatitude = 48.85 * kDeg;  // Paris, west positive
  view.m_observerLongitude = -2.35 * kDeg;
  view.m_utcOffset = 1.0;
  view.m_year = 2026, view.m_month = 3, view.m_day = 20, view.m_hour = 21, view.m_minute = 30;
  view.TakePlace();
  // Two probes 40 AU from the Sun toward the ecliptic poles: the northern
  // one always up from Paris, the southern one never.
  fs::create_directories(folder.root / "donnees");
  auto trajectory = [&](const char* name, double z) {
    std::ofstream f(folder.root / "donnees" / name);
    f << std::fixed;
    for (int i = 0; i < 5; ++i) f << 2461000.5 + 100 * i << " 0 0 " << z << "\n";
  };
  trajectory("newhorizons.xyz", 6e9);
  trajectory("voyager1.xyz", -6e9);
  const int centreX = kWidth / 2, centreY = kHeight / 2;

  // The probe above the horizon: the view turns to it, its cross in the middle.
  view.ShowProbeCommand(32784);  // New horizons
  const BodyState& up = g_bodies[kBodyNewHorizons];
  ASSERT_GT(up.altitude, 0.0);
  const double upAzimuth = up.azimuth, upAltitude = up.altitude;
  view.LookAt(upAzimuth, upAltitude, 0.8f);
  EXPECT_GE(CountPixels(view.DrawSky(), centreX, centreY, 8, Red), 20);

  // The probe below the horizon: the view stays, and the cross leaves the
  // first probe for the new one, whose place is the target.
  view.ShowProbeCommand(240);  // Voyager 1
  EXPECT_EQ(view.m_lockedObject, kBodyVoyager1);
  const BodyState& down = g_bodies[kBodyVoyager1];
  ASSERT_LT(down.altitude, 0.0);
  EXPECT_TRUE(view.m_targetMarked);
  EXPECT_DOUBLE_EQ(view.m_targetRightAscension, down.rightAscension);
  EXPECT_DOUBLE_EQ(view.m_targetDeclination, down.declination);
  EXPECT_DOUBLE_EQ(view.m_targetAltitude, down.altitude);
  // Behind the camera the new target has no mark, not even mirrored through
  // the middle: the first probe's place is bare.
  EXPECT_EQ(CountPixels(view.DrawSky(), centreX, centreY, 24, Red), 0);
  // Turned toward the new probe, its cross is in the middle.
  view.LookAt(down.azimuth, down.altitude, 0.8f);
  EXPECT_GE(CountPixels(view.DrawSky(), centreX, centreY, 8, Red), 20);
  EXPECT_TRUE(messages.empty());
}

}  // namespace
