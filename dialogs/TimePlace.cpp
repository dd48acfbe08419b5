/*
 * Arithmetic behind the time and place dialog: angles split into and joined from degrees, minutes
 * and seconds, a point on the Earth map turned into longitude and latitude and into text, the
 * zone's offset from UT, and an observer's parallax terms. The functions are independent and keep
 * no state of their own; UtcOffsetAt reads the process's time-zone settings.
 */
#include "TimePlace.h"

#include <cmath>
#include <cstdio>

// Seconds are rounded and then carried: 10.9999 gives 10 degrees and 59.994 minutes, so 59 minutes
// and lround(59.64) = 60 seconds, which carries to 0 seconds and 60 minutes, then to 11 deg 0 min
// 0 s.
void SplitDegrees(double value, int& degrees, int& minutes, int& seconds) {
  degrees = static_cast<int>(std::floor(value));
  const double minutesExact = (value - degrees) * 60.0;
  minutes = static_cast<int>(std::floor(minutesExact));
  seconds = static_cast<int>(std::lround((minutesExact - minutes) * 60.0));
  if (seconds >= 60) {
    seconds = 0;
    ++minutes;
  }
  if (minutes >= 60) {
    minutes = 0;
    ++degrees;
  }
}

bool EarthMapPosition(int x, int y, double& longitudeWest, double& latitudeNorth) {
  if (x < kEarthMapLeft || x > kEarthMapLeft + 511 || y < kEarthMapTop || y > kEarthMapTop + 256) return false;
  // West and north are positive: the map's left edge is 180, its right edge (x offset 511) -180,
  // its top row 90 and its bottom row (y offset 256) -90.
  longitudeWest = (0.5 - (x - kEarthMapLeft) / 511.0) * 360.0;
  latitudeNorth = (0.5 - (y - kEarthMapTop) / 256.0) * 180.0;
  return true;
}

std::string EarthMapAngleText(double angle, bool latitude) {
  const double t = std::fabs(angle) * 3600.0;
  double seconds = std::round(std::fmod(t, 60.0) * 10.0) / 10.0;
  double wholeMinutes = std::floor(t / 60.0);
  int minutes = static_cast<int>(std::fmod(wholeMinutes, 60.0));
  int degrees = static_cast<int>(std::floor(wholeMinutes / 60.0));
  // Seconds only decide a carry, since the text shows degrees and minutes: 59.96 s rounds to 60.0
  // and adds a minute.
  if (seconds >= 60.0) {
    ++minutes;
    if (minutes >= 60) {
      minutes = 0;
      ++degrees;
    }
  }
  const char* hemisphere = latitude ? (angle >= 0.0 ? "  N" : "  S") : (angle >= 0.0 ? "  W" : "  E");
  char text[64];
  std::snprintf(text, sizeof text, "%3i \xB0  %2i '  %s", degrees, minutes, hemisphere);
  return text;
}

bool UtcOffsetAt(std::time_t when, double& hours) {
  tzset();
  std::tm local{};
  if (!localtime_r(&when, &local)) return false;
  // tm_gmtoff counts seconds east of UT, so 3600 gives 1.0 hours.
  hours = static_cast<double>(local.tm_gmtoff) / 3600.0;
  return true;
}

void DialogParallaxTerms(double latitude, double elevation, double& rhoSinPhi, double& rhoCosPhi) {
  const double halfPi = std::acos(-1.0) / 2.0;
  if (std::fabs(latitude) == halfPi || latitude == 0.0) {
    rhoSinPhi = std::sin(latitude);
    rhoCosPhi = std::cos(latitude);
    return;
  }
  const double u = std::atan(0.99664719 * std::tan(latitude));
  rhoSinPhi = 0.99664719 * std::sin(u) + elevation / 6378140.0 * std::sin(latitude);
  rhoCosPhi = std::cos(u) + elevation / 6378140.0 * std::cos(latitude);
}

bool YearNeedsPrecisionWarning(double year) { return year < -3000.0 || year > 3000.0; }

double ClosingAngle(int degrees, int minutes, int seconds, bool latitude) {
  double value = std::fabs(degrees + minutes / 60.0 + seconds / 3600.0);
  if (latitude && value == 90.0) value = 90.0 - 1.0 / 3600.0;
  return value;
}

bool DialogAngleInRange(int degrees, int minutes, int seconds, bool latitude) {
  // Whole seconds, so that 89 deg 59 min 60 s is exactly 90.
  const long long total = 3600LL * degrees + 60LL * minutes + seconds;
  // Example: 89 59 60 totals 324000 and passes as a latitude; 90 0 1 totals 324001 and fails; a
  // negative total always fails.
  return total >= 0 && total <= (latitude ? 90LL : 180LL) * 3600;
}
