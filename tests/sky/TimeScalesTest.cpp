#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include <erfa.h>

#include "SkyModel.h"

namespace {

double JdOf(CSkyModel& m, double y, double mo, double d, double fraction) {
  m.m_year = y;
  m.m_month = mo;
  m.m_day = d;
  m.JulianDayFromCalendar(fraction);
  return m.m_julianDate;
}

}  // namespace

TEST(TimeScales, JulianDatesOfWorkedExamples) {
  CSkyModel m;
  EXPECT_DOUBLE_EQ(JdOf(m, 2000, 1, 1, 0.5), 2451545.0);
  EXPECT_DOUBLE_EQ(JdOf(m, 1582, 10, 15, 0.0), 2299160.5);
  EXPECT_DOUBLE_EQ(JdOf(m, 1582, 10, 4, 0.0), 2299159.5);
  EXPECT_NEAR(JdOf(m, 1957, 10, 4, 0.81), 2436116.31, 1e-9);
  EXPECT_DOUBLE_EQ(JdOf(m, -1000, 7, 12, 0.5), 1356001.0);
  // Large years do not overflow.
  EXPECT_DOUBLE_EQ(JdOf(m, 100000, 1, 1, 0.0), 38245309.5);
}

TEST(TimeScales, ZoneOffsetMovesTheFractionOutOfTheDay) {
  CSkyModel m;
  m.m_year = 2000, m.m_month = 1, m.m_day = 1, m.m_hour = 1, m.m_minute = 0, m.m_second = 0;
  m.m_utcOffset = 2.0;  // 23:00 UT the day before
  m.UpdateTimeContext();
  EXPECT_LT(m.m_utFraction, 0.0);
  EXPECT_NEAR(m.m_julianDate, 2451544.5 - 1.0 / 24.0, 1e-9);
  m.m_hour = 23, m.m_utcOffset = -3.0;  // 02:00 UT the day after
  m.UpdateTimeContext();
  EXPECT_GT(m.m_utFraction, 1.0);
  EXPECT_NEAR(m.m_julianDate, 2451545.5 + 2.0 / 24.0, 1e-9);
  // 15 October 1582 at 01:00 local with zone +2 is still the Julian calendar's 4 October.
  m.m_year = 1582, m.m_month = 10, m.m_day = 15, m.m_hour = 1, m.m_utcOffset = 2.0;
  m.UpdateTimeContext();
  EXPECT_NEAR(m.m_julianDate, 2299160.5 - 1.0 / 24.0 + 10.0, 1e-9);
}

TEST(TimeScales, InverseConversions) {
  CSkyModel m;
  double y, mo, d, h, mi, s;
  m.CalendarFromJulianDay(y, mo, d, h, mi, s, 2451545.0);
  EXPECT_EQ(y, 2000);
  EXPECT_EQ(mo, 1);
  EXPECT_EQ(d, 1);
  EXPECT_EQ(h, 12);
  EXPECT_EQ(mi, 0);
  EXPECT_NEAR(s, 0.0, 1e-4);
  m.CalendarFromJulianDay(y, mo, d, h, mi, s, 2299160.5);
  EXPECT_EQ(y, 1582);
  EXPECT_EQ(mo, 10);
  EXPECT_EQ(d, 15);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(mi, 0);
  // With a zone the civil time moves.
  m.m_utcOffset = 5.5;
  m.CalendarFromJulianDay(y, mo, d, h, mi, s, 2451545.0);
  EXPECT_NEAR(h * 3600 + mi * 60 + s, 17.5 * 3600, 1e-4);
  // Microseconds before midnight: the seconds carry into the next day.
  m.m_utcOffset = 0;
  m.CalendarFromJulianDay(y, mo, d, h, mi, s, 2451545.5 - 1e-10);
  EXPECT_LT(s, 60.0);
  EXPECT_LT(mi, 60.0);
  EXPECT_LT(h, 24.0);
}

// Dates far beyond any calendar (a runaway animation) and dates that are
// no number give finite fields without overflowing the integer steps (the
// sanitizers' build checks the arithmetic).
TEST(TimeScales, ExtremeAndNonFiniteDatesGiveFiniteFields) {
  CSkyModel m;
  const double dates[] = {1e300, -1e300, HUGE_VAL, -HUGE_VAL, std::nan(""), 1e17, -1e17, 9.2e18};
  for (double jd : dates) {
    double y = -1, mo = -1, d = -1, h = -1, mi = -1, s = -1;
    m.CalendarFromJulianDay(y, mo, d, h, mi, s, jd);
    for (double v : {y, mo, d, h, mi, s}) EXPECT_TRUE(std::isfinite(v)) << jd;
  }
  double y, mo, d, h, mi, s;
  m.CalendarFromJulianDay(y, mo, d, h, mi, s, 1e300);
  EXPECT_GT(y, 1e9) << "held at the far end, not wrapped into the past";
  m.CalendarFromJulianDay(y, mo, d, h, mi, s, -1e300);
  EXPECT_LT(y, -1e9);
}

TEST(TimeScales, CalendarRoundTripFromMinus4000To3000) {
  CSkyModel m;
  const double first = JdOf(m, -4000, 1, 1, 0.0);
  const double last = JdOf(m, 3000, 12, 31, 0.0);
  double previousDay = 0, y, mo, d, h, mi, s;
  int checked = 0;
  for (double jd = first; jd <= last; jd += 1.0) {
    const double instant = jd + 0.3;  // 07:12 UT
    m.CalendarFromJulianDay(y, mo, d, h, mi, s, instant);
    ASSERT_GE(mo, 1);
    ASSERT_LE(mo, 12);
    ASSERT_GE(d, 1);
    ASSERT_LE(d, 31);
    // Consecutive days, across months and the Gregorian reform (4 -> 15 October 1582).
    ASSERT_TRUE(d == previousDay + 1 || d == 1 || (d == 15 && previousDay == 4)) << jd;
    previousDay = d;
    m.m_year = y, m.m_month = mo, m.m_day = d;
    m.JulianDayFromCalendar((h + mi / 60 + s / 3600) / 24);
    ASSERT_NEAR(m.m_julianDate, instant, 1e-6) << y << "-" << mo << "-" << d;
    ++checked;
  }
  EXPECT_GT(checked, 2500000);
}

namespace {

// An independent day count: whole days from 1 March of year 0 by the cycles
// of each calendar (4 years of 1461 days; 400 years of 146097 days), with
// months counted from March so that the leap day is the last of the year.
int64_t Below(int64_t a, int64_t b) { return (a - (((a % b) + b) % b)) / b; }

int64_t DaysFromMarch(int64_t m, int64_t d) { return (153 * ((m + 9) % 12) + 2) / 5 + d - 1; }

int64_t JulianCalendarDays(int64_t y, int64_t m, int64_t d) {
  if (m <= 2) --y;
  const int64_t cycle = Below(y, 4);
  return cycle * 1461 + (y - 4 * cycle) * 365 + DaysFromMarch(m, d);
}

int64_t GregorianCalendarDays(int64_t y, int64_t m, int64_t d) {
  if (m <= 2) --y;
  const int64_t era = Below(y, 400);
  const int64_t yoe = y - 400 * era;
  return era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + DaysFromMarch(m, d);
}

// Julian date of civil midnight: the Julian calendar before 15 October 1582,
// anchored on its epoch (-4712-01-01 12:00 is JD 0); the Gregorian calendar
// from then on, anchored on 1970-01-01 (JD 2440587.5).
double ExpectedMidnight(int64_t y, int64_t m, int64_t d) {
  const bool gregorian = y > 1582 || (y == 1582 && (m > 10 || (m == 10 && d >= 15)));
  if (gregorian) return static_cast<double>(GregorianCalendarDays(y, m, d) - GregorianCalendarDays(1970, 1, 1)) + 2440587.5;
  return static_cast<double>(JulianCalendarDays(y, m, d) - JulianCalendarDays(-4712, 1, 1)) - 0.5;
}

int DaysInMonth(int64_t y, int64_t m) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool gregorian = y > 1582;
  const bool leap = gregorian ? (y % 4 == 0 && (y % 100 != 0 || y % 400 == 0)) : Below(y, 4) * 4 == y;
  return m == 2 && leap ? 29 : kDays[m - 1];
}

}  // namespace

// Every day from -10000 to 10000 converts to its Julian date and back
// exactly, with the time of day, by a day count written independently of
// the program's (dates before 4716 BC used to be off by up to a year, with
// negative months, days and hours coming back).
TEST(TimeScales, EveryDayFromMinus10000To10000BothWays) {
  CSkyModel m;
  const double fractions[] = {0.0, 0.25, 0.3, 0.7, 0.999};
  double previous = ExpectedMidnight(-10001, 12, 31);
  int64_t n = 0;
  for (int64_t y = -10000; y <= 10000; ++y)
    for (int64_t mo = 1; mo <= 12; ++mo)
      for (int64_t d = 1; d <= DaysInMonth(y, mo); ++d) {
        if (y == 1582 && mo == 10 && d > 4 && d < 15) continue;  // the reform's missing days
        const double midnight = ExpectedMidnight(y, mo, d);
        ASSERT_EQ(midnight, previous + 1.0) << y << "-" << mo << "-" << d << " (the test's own count)";
        previous = midnight;
        const double f = fractions[n++ % 5];
        ASSERT_EQ(JulianDayOfCivilDate(y, mo, d), midnight) << y << "-" << mo << "-" << d;
        ASSERT_NEAR(JulianDayOfCivilDate(y, mo, d + f), midnight + f, 1e-9) << y << "-" << mo << "-" << d;
        double yy, mm, dd, h, mi, s;
        m.CalendarFromJulianDay(yy, mm, dd, h, mi, s, midnight + f);
        ASSERT_EQ(yy, y) << midnight + f;
        ASSERT_EQ(mm, mo) << midnight + f;
        ASSERT_EQ(dd, d) << midnight + f;
        ASSERT_GE(h, 0.0);
        ASSERT_GE(mi, 0.0);
        ASSERT_GE(s, 0.0);
        ASSERT_NEAR(h * 3600 + mi * 60 + s, f * 86400, 1e-3) << y << "-" << mo << "-" << d;
      }
  EXPECT_EQ(previous, ExpectedMidnight(10000, 12, 31));
}

// ERFA's proleptic Gregorian conversions, where they apply (from the reform to
// the year 9999), agree with the program's and with the test's own count.
TEST(TimeScales, GregorianDatesAgreeWithErfa) {
  CSkyModel m;
  for (int y = 1583; y <= 9999; y += 7)
    for (int mo = 1; mo <= 12; ++mo)
      for (int d : {1, 13, 28}) {
        double jd0 = 0, jd1 = 0;
        ASSERT_EQ(eraCal2jd(y, mo, d, &jd0, &jd1), 0);
        ASSERT_EQ(JulianDayOfCivilDate(y, mo, d), jd0 + jd1);
        ASSERT_EQ(ExpectedMidnight(y, mo, d), jd0 + jd1);
        int ey, em, ed;
        double ef;
        ASSERT_EQ(eraJd2cal(jd0, jd1 + 0.375, &ey, &em, &ed, &ef), 0);
        double yy, mm, dd, h, mi, s;
        m.CalendarFromJulianDay(yy, mm, dd, h, mi, s, jd0 + jd1 + 0.375);
        EXPECT_EQ(yy, ey);
        EXPECT_EQ(mm, em);
        EXPECT_EQ(dd, ed);
        EXPECT_EQ(h, 9.0);
      }
}

// A zone that moves a date far before the Julian-day origin across midnight
// gives the civil fields of the zone, never negative ones.
TEST(TimeScales, DatesBeforeTheOriginWithZones) {
  CSkyModel m;
  const double midnight = ExpectedMidnight(-5000, 3, 1);
  double y, mo, d, h, mi, s;
  m.m_utcOffset = -5.0;  // 1 March 02:00 UT is 28 February 21:00 local
  m.CalendarFromJulianDay(y, mo, d, h, mi, s, midnight + 2.0 / 24.0);
  EXPECT_EQ(y, -5000);
  EXPECT_EQ(mo, 2);
  EXPECT_EQ(d, 29);  // -5000 is a leap year of the Julian calendar
  EXPECT_EQ(h, 21.0);
  EXPECT_EQ(mi, 0.0);
  EXPECT_NEAR(s, 0.0, 1e-4);
  // And back through the time context.
  m.m_year = y, m.m_month = mo, m.m_day = d, m.m_hour = h, m.m_minute = mi, m.m_second = s;
  m.UpdateTimeContext();
  EXPECT_NEAR(m.m_julianDate, midnight + 2.0 / 24.0, 1e-9);
  // Millions of years back (a fast reversed animation): sound fields, and back.
  m.m_utcOffset = 0.0;
  for (double jd : {-1.87e9 + 0.27, -4e8 + 0.999, -1e6 - 0.4}) {
    m.CalendarFromJulianDay(y, mo, d, h, mi, s, jd);
    EXPECT_GE(mo, 1);
    EXPECT_LE(mo, 12);
    EXPECT_GE(d, 1);
    EXPECT_LE(d, 31);
    EXPECT_GE(h, 0.0);
    EXPECT_GE(mi, 0.0);
    EXPECT_GE(s, 0.0);
    m.m_year = y, m.m_month = mo, m.m_day = d, m.m_hour = h, m.m_minute = mi, m.m_second = s;
    m.UpdateTimeContext();
    EXPECT_NEAR(m.m_julianDate, jd, 1e-5) << jd;
  }
}

TEST(TimeScales, PackedDates) {
  EXPECT_NEAR(JulianDayFromPackedDate(19571004.81), 2436116.31, 1e-6);
  EXPECT_NEAR(JulianDayFromPackedDate(20000101.5), 2451545.0, 1e-6);
  EXPECT_NEAR(JulianDayFromPackedDate(15821015.0), 2299160.5, 1e-6);
  EXPECT_NEAR(JulianDayFromPackedDate(15821004.0), 2299159.5, 1e-6);
  // Years before the origin of the count, the sign on the year.
  for (int y : {-1, -100, -4713, -4717, -5000, -9999}) {
    EXPECT_NEAR(JulianDayFromPackedDate(-(-y * 10000.0 + 101.5)), ExpectedMidnight(y, 1, 1) + 0.5, 1e-6) << y;
    EXPECT_NEAR(JulianDayFromPackedDate(-(-y * 10000.0 + 1231.25)), ExpectedMidnight(y, 12, 31) + 0.25, 1e-6) << y;
    EXPECT_NEAR(JulianDayFromPackedDate(-(-y * 10000.0 + 301.0)), ExpectedMidnight(y, 3, 1), 1e-6) << y;
  }
}

TEST(TimeScales, SiderealTime) {
  CSkyModel m;
  m.m_nutationLongitude = 0;
  const double mean = m.LocalSiderealTime(2451545.0, 0.5, 0.0);
  EXPECT_NEAR(mean * kRadToDeg, 280.4603, 1e-4);
  // East of Greenwich (negative west longitude) stays in [0, 2pi).
  for (double lon : {-3.0, -6.0, 3.0, 6.2}) {
    const double t = m.LocalSiderealTime(2451545.0, 0.5, lon);
    EXPECT_GE(t, 0.0);
    EXPECT_LT(t, kTwoPi);
    EXPECT_NEAR(std::remainder(t - (mean - lon), kTwoPi), 0.0, 1e-9);
  }
}

TEST(TimeScales, TimeContextAtJ2000) {
  CSkyModel m;
  m.m_year = 2000, m.m_month = 1, m.m_day = 1, m.m_hour = 12, m.m_minute = 0, m.m_second = 0;
  m.m_utcOffset = 0, m.m_observerLongitude = 0;
  m.UpdateTimeContext();
  EXPECT_DOUBLE_EQ(m.m_julianDate, 2451545.0);
  EXPECT_NEAR(m.m_obliquity * kRadToDeg, 23.4393, 1e-3);
  // Nutation at J2000: about -13.9" in longitude and -5.8" in obliquity.
  EXPECT_NEAR(m.m_nutationLongitude / kArcsecToRad, -13.9, 0.5);
  EXPECT_NEAR(m.m_nutationObliquity / kArcsecToRad, -5.8, 0.5);
  // Apparent = mean + equation of the equinoxes.
  const double nutation = m.m_nutationLongitude;
  m.m_nutationLongitude = 0;
  const double mean = m.LocalSiderealTime(m.m_julianDate, m.m_utFraction, 0.0);
  EXPECT_NEAR(m.m_localSiderealTime - mean, nutation * m.m_cosObliquity, 1e-12);
}

TEST(TimeScales, SystemClockIsToday) {
  const double jd = JulianDayOfSystemClock();
  EXPECT_GT(jd, 2460000.0);  // after 2023
  EXPECT_LT(jd, 2500000.0);
}
