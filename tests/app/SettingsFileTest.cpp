/*
 * Tests how the view writes and reads its settings file, an INI text with CR LF line ends, against
 * golden fixtures byte for byte. Most tests take the golden text of the defaults, change one line
 * with ReplaceLine or drop a section with RemoveSection, write it into a ScratchFolder and read it
 * into a new TestView. They then check the view's members and the shared g_ globals that hold the
 * display lists, the sky-survey choice and the telescope's serial settings. The rules pinned down
 * here are these: the observation block stops at its first gap, switches read false when absent,
 * out-of-range values are refused one at a time while the rest is read, and display lists are
 * matched against the loaded names.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <sstream>

#include "SettingsTestView.h"
#include "TestFiles.h"

namespace {

// Radians per degree: the file holds degrees, the members radians, as the range case that expects
// Latitude=-90 to read as -M_PI / 2 shows.
constexpr double kDeg = 0.017453292519943295;

// Read afresh on every call, so each change starts from unaltered text; it equals what a default
// TestView writes, as the first test checks.
std::string Golden() { return ReadBytes(Fixture("nuvarine-defaults.ini")); }

// Replaces the first occurrence of `from` (a whole line, CR LF included).
std::string ReplaceLine(std::string text, const std::string& from, const std::string& to) {
  // The CR LF in the search makes a whole line match, so "Server=3" cannot hit a longer value.
  // Keys such as Speed and Parity appear in more than one section, and the value given picks the
  // section: "Speed=4800" is the GPS line and "Speed=9600" the telescope's.
  const size_t at = text.find(from + "\r\n");
  // EXPECT rather than ASSERT: a line that is not found fails the test with its text, and the text
  // is returned unchanged.
  EXPECT_NE(at, std::string::npos) << from;
  // An empty `to` deletes the line with its CR LF. A `to` that holds CR LF itself inserts several
  // lines, as the list tests do. For example, "Methode=1" replaces 9 + 2 = 11 characters.
  if (at != std::string::npos) text.replace(at, from.size() + 2, to.empty() ? std::string() : to + "\r\n");
  return text;
}

// Removes a section and its keys (up to the next section).
std::string RemoveSection(std::string text, const std::string& name) {
  // The header is searched with its line end, so a section whose name only starts with `name` does
  // not match.
  const size_t at = text.find("[" + name + "]\r\n");
  EXPECT_NE(at, std::string::npos) << name;
  if (at == std::string::npos) return text;
  // The search starts past the header's "[" so the header itself is not found again. Taking end +
  // 2 stops just before the next "[", so for "[A]\r\nk=1\r\n\r\n\r\n[B]" the blank lines go with A
  // and "[B]" is kept. The last section runs to the end of the text.
  size_t end = text.find("\r\n[", at + 1);
  end = end == std::string::npos ? text.size() : end + 2;
  text.erase(at, end - at);
  return text;
}

// With the device keys left out, the writer produces a second fixture; both must match byte for
// byte.
TEST(SettingsFile, DefaultsWriteTheGoldenFileWithAndWithoutDeviceKeys) {
  ScratchFolder dir;
  TestView view;
  ASSERT_TRUE(view.SaveSettings(dir.File("a.ini")));
  EXPECT_EQ(ReadBytes(dir.File("a.ini")), Golden());

  // Clearing the flag makes the writer leave out the device keys, per the fixture name.
  view.m_videoConfigValid = false;
  ASSERT_TRUE(view.SaveSettings(dir.File("b.ini")));
  EXPECT_EQ(ReadBytes(dir.File("b.ini")), ReadBytes(Fixture("nuvarine-defaults-no-device.ini")));
}

// An empty path stands for nuvarine.ini in m_installFolder, for the save and for the load alike.
TEST(SettingsFile, EmptyPathMeansTheInstallFolderFile) {
  ScratchFolder dir;
  TestView view;
  view.m_installFolder = dir.Path();
  ASSERT_TRUE(view.SaveSettings(""));
  EXPECT_EQ(ReadBytes(dir.File("nuvarine.ini")), Golden());
  // Star names are off in the golden file, so turning them on first proves that the load really
  // read that file.
  view.m_showStarNames = true;
  EXPECT_TRUE(view.LoadSettings(""));
  EXPECT_FALSE(view.m_showStarNames);
}

TEST(SettingsFile, DecimalCommaLocaleChangesNothing) {
  // The name is copied into a std::string because the pointer setlocale returns may be overwritten
  // by the next setlocale call.
  const std::string previous = std::setlocale(LC_ALL, nullptr);
  // Skipped rather than failed where the system has no such locale.
  if (!std::setlocale(LC_ALL, "fr_FR.UTF-8")) GTEST_SKIP() << "no French locale here";
  ScratchFolder dir;
  TestView view;
  const bool saved = view.SaveSettings(dir.File("a.ini"));
  WriteBytes(dir.File("b.ini"), ReplaceLine(Golden(), "Pressure=1013.0000000000", "Pressure=990.2500000000"));
  const bool loaded = view.LoadSettings(dir.File("b.ini"));
  // The results are kept in locals and the locale is put back before any check runs, so a failing
  // expectation never leaves the process in a decimal-comma locale.
  std::setlocale(LC_ALL, previous.c_str());
  EXPECT_TRUE(saved);
  EXPECT_EQ(ReadBytes(dir.File("a.ini")), Golden());
  EXPECT_TRUE(loaded);
  EXPECT_EQ(view.m_pressure, 990.25);
}

// An absent file returns false and leaves every value as it was: the next save still equals the
// golden file.
TEST(SettingsFile, MissingFileKeepsEverything) {
  ScratchFolder dir;
  TestView view;
  EXPECT_FALSE(view.LoadSettings(dir.File("absent.ini")));
  ASSERT_TRUE(view.SaveSettings(dir.File("a.ini")));
  EXPECT_EQ(ReadBytes(dir.File("a.ini")), Golden());
}

// Latitude, Longitude, UTCP, Pressure, Temperature and Elevation are read in turn; deleting the
// Elevation line makes the gap. Planet names come after it in the file, so turning them off there
// must have no effect.
TEST(SettingsFile, ObservationBlockStopsAtItsFirstGap) {
  ScratchFolder dir;
  std::string text = Golden();
  text = ReplaceLine(text, "Latitude=44.8333333333", "Latitude=-33.5000000000");
  text = ReplaceLine(text, "Longitude=0.5666666667", "Longitude=-151.2500000000");
  text = ReplaceLine(text, "UTCP=0.0000000000", "UTCP=10.0000000000");
  text = ReplaceLine(text, "Pressure=1013.0000000000", "Pressure=1001.0000000000");
  text = ReplaceLine(text, "Temperature=10.0000000000", "Temperature=25.0000000000");
  text = ReplaceLine(text, "Elevation=0.0000000000", "");
  text = ReplaceLine(text, "Planets Names=True", "Planets Names=False");
  WriteBytes(dir.File("gap.ini"), text);

  TestView view;
  // A load stopped by a gap reports false even though the keys before it were taken.
  EXPECT_FALSE(view.LoadSettings(dir.File("gap.ini")));
  // -33.5 degrees in the file arrives in radians.
  EXPECT_NEAR(view.m_observerLatitude, -33.5 * kDeg, 1e-15);
  EXPECT_NEAR(view.m_observerLongitude, -151.25 * kDeg, 1e-15);
  EXPECT_EQ(view.m_utcOffset, 10.0);
  EXPECT_EQ(view.m_pressure, 1001.0);
  EXPECT_EQ(view.m_temperature, 25.0);
  // Elevation was absent, so it keeps its default of 0.
  EXPECT_EQ(view.m_observerElevation, 0.0);
  EXPECT_TRUE(view.m_showPlanetNames);  // nothing after the gap is read

  // A value holding an upper-case F counts as missing: the block stops there.
  TestView other;
  // Stopping at Pressure means UTCP (10) is taken, while Pressure and Temperature keep their
  // defaults of 1013 and 10 even though the file holds 1001 and 25.
  WriteBytes(dir.File("f.ini"), ReplaceLine(text, "Pressure=1001.0000000000", "Pressure=1001F"));
  EXPECT_FALSE(other.LoadSettings(dir.File("f.ini")));
  EXPECT_EQ(other.m_utcOffset, 10.0);
  EXPECT_EQ(other.m_pressure, 1013.0);
  EXPECT_EQ(other.m_temperature, 10.0);

  // A value that is no number costs that value alone: the reading goes on
  // to the gap.
  TestView third;
  // 1e999 overflows a double: Pressure keeps 1013, but Temperature (25) after it is still read,
  // and planet names stay on because the Elevation gap still stops the block.
  WriteBytes(dir.File("inf.ini"), ReplaceLine(text, "Pressure=1001.0000000000", "Pressure=1e999"));
  EXPECT_FALSE(third.LoadSettings(dir.File("inf.ini")));
  EXPECT_EQ(third.m_utcOffset, 10.0);
  EXPECT_EQ(third.m_pressure, 1013.0);
  EXPECT_EQ(third.m_temperature, 25.0);
  EXPECT_TRUE(third.m_showPlanetNames);
}

// The file holds only the observation block, so every other key is absent; the absent switches,
// numbers, texts and device keys each fall into their own case.
TEST(SettingsFile, ObservationOnlyTurnsEverySwitchOffAndKeepsNumbers) {
  ScratchFolder dir;
  const std::string golden = Golden();
  // The first "\r\n\r\n\r\n" ends the first section, the observation block; adding 2 keeps its
  // last line's CR LF and drops the blank lines and everything after.
  WriteBytes(dir.File("obs.ini"), golden.substr(0, golden.find("\r\n\r\n\r\n") + 2));
  TestView view;
  // Values unlike the defaults, so a kept value cannot pass because a default happens to equal it.
  view.m_landscapeOrientation = 7;
  view.m_depthStencilFormat = 75;
  view.m_vertexProcessing = 2;
  EXPECT_TRUE(view.LoadSettings(dir.File("obs.ini")));
  // Switches read as false when missing, planet names included.
  EXPECT_FALSE(view.m_showPlanetNames);
  EXPECT_FALSE(view.m_showLandscape);
  EXPECT_FALSE(view.m_useProxy);
  EXPECT_FALSE(view.m_lensFlare);
  EXPECT_FALSE(view.m_useLx200Driver);
  EXPECT_EQ(view.m_milkyWay, 0);
  // Numbers and texts keep their values.
  EXPECT_EQ(view.m_magnitudeZero, 17.0f);
  EXPECT_EQ(view.m_landscapeOrientation, 7);
  EXPECT_EQ(view.m_animationMethod, 1);
  EXPECT_EQ(view.m_landscapeFile, "landscape.tga");
  EXPECT_EQ(g_telescopePort, "COM1");
  EXPECT_EQ(g_telescopeParity, 'N');
  EXPECT_EQ(view.m_gpsBaudRate, 4800);
  EXPECT_EQ(view.m_borderColor, 4276545u);
  EXPECT_STREQ(view.m_labelLogFonts[2].lfFaceName, "Georgia");
  // The sky-survey indices and the device's interval take the missing
  // marker's value; the device's other keys keep theirs.
  EXPECT_FALSE(g_dssEnabled);
  EXPECT_EQ(g_dssServer, 0);
  EXPECT_EQ(g_dssMode, 0);
  EXPECT_EQ(g_dssOptions, 0);
  // 0x80000000 is -2147483648 taken as unsigned, the value the file writes for that interval (see
  // the round trip).
  EXPECT_EQ(view.m_presentInterval, 0x80000000u);
  EXPECT_EQ(view.m_depthStencilFormat, 75);
  EXPECT_EQ(view.m_vertexProcessing, 2);
  EXPECT_FALSE(view.m_mipMapping);
  EXPECT_FALSE(view.m_textureCompression);
}

// One line changed in the golden file, and what the members hold after reading it.
TEST(SettingsFile, ReadCases) {
  // One changed line and the check of the view read from it.
  struct Case {
    const char* from;
    // An empty string deletes the line, so the key is absent.
    const char* to;
    // Checks the view after reading; cases on the telescope settings look at the globals directly.
    std::function<void(const TestView&)> check;
  };
  // A few cases show the reading rules. An empty path or an empty parity keeps the old value. A
  // "False" in a number key keeps it too. Sky color -1 becomes 255 in an unsigned byte, and an
  // empty one becomes 0. "6,5" stops at the comma and reads as 6. "Methode=2.9" truncates to 2.
  // The parity takes the first letter of "Even". "Use Proxy" matches "Use proxy", so key names are
  // compared without case.
  const Case cases[] = {
      {"Landscape path=landscape.tga", "Landscape path=", [](const TestView& v) { EXPECT_EQ(v.m_landscapeFile, "landscape.tga"); }},
      {"Landscape path=landscape.tga", "Landscape path=hills.tga", [](const TestView& v) { EXPECT_EQ(v.m_landscapeFile, "hills.tga"); }},
      {"Show Milk Way=True", "Show Milk Way=False", [](const TestView& v) { EXPECT_EQ(v.m_milkyWay, 0); }},
      {"Sky color (red)=5", "Sky color (red)=-1", [](const TestView& v) { EXPECT_EQ(v.m_skyColorRed, 255); }},
      {"Sky color (red)=5", "Sky color (red)=255", [](const TestView& v) { EXPECT_EQ(v.m_skyColorRed, 255); }},
      {"Sky color (red)=5", "Sky color (red)=", [](const TestView& v) { EXPECT_EQ(v.m_skyColorRed, 0); }},
      {"Sky color (red)=5", "Sky color (red)=False", [](const TestView& v) { EXPECT_EQ(v.m_skyColorRed, 5); }},
      {"Magnitude0=17.0000000000", "Magnitude0=6,5", [](const TestView& v) { EXPECT_EQ(v.m_magnitudeZero, 6.0f); }},
      // A zoom step must zoom: one that does not (or explodes the field) goes back to the default.
      {"Zoom Value=1.0700000525", "Zoom Value=-2.5", [](const TestView& v) { EXPECT_EQ(v.m_zoomStep, 1.07f); }},
      {"Zoom Value=1.0700000525", "Zoom Value=0", [](const TestView& v) { EXPECT_EQ(v.m_zoomStep, 1.07f); }},
      {"Zoom Value=1.0700000525", "Zoom Value=1e-30", [](const TestView& v) { EXPECT_EQ(v.m_zoomStep, 1.07f); }},
      {"Zoom Value=1.0700000525", "Zoom Value=1", [](const TestView& v) { EXPECT_EQ(v.m_zoomStep, 1.07f); }},
      {"Zoom Value=1.0700000525", "Zoom Value=1e30", [](const TestView& v) { EXPECT_EQ(v.m_zoomStep, 1.07f); }},
      {"Zoom Value=1.0700000525", "Zoom Value=1.25", [](const TestView& v) { EXPECT_EQ(v.m_zoomStep, 1.25f); }},
      {"Zoom Value=1.0700000525", "Zoom Value=2", [](const TestView& v) { EXPECT_EQ(v.m_zoomStep, 2.0f); }},
      // A number beyond any double is refused: the value stays as it was;
      // "inf" (no digits, read as 0) is no speed either.
      {"Animation X=3000.0000000000", "Animation X=1e999", [](const TestView& v) { EXPECT_EQ(v.m_animationSpeedFactor, 3000.0); }},
      {"Animation X=3000.0000000000", "Animation X=-1e999", [](const TestView& v) { EXPECT_EQ(v.m_animationSpeedFactor, 3000.0); }},
      {"Animation X=3000.0000000000", "Animation X=inf", [](const TestView& v) { EXPECT_EQ(v.m_animationSpeedFactor, 3000.0); }},
      // Beyond what the animation dialog accepts: the default.
      {"Animation X=3000.0000000000", "Animation X=1e300", [](const TestView& v) { EXPECT_EQ(v.m_animationSpeedFactor, 3000.0); }},
      {"Animation X=3000.0000000000", "Animation X=-5", [](const TestView& v) { EXPECT_EQ(v.m_animationSpeedFactor, 3000.0); }},
      {"Animation X=3000.0000000000", "Animation X=0", [](const TestView& v) { EXPECT_EQ(v.m_animationSpeedFactor, 3000.0); }},
      {"Animation X=3000.0000000000", "Animation X=1e13", [](const TestView& v) { EXPECT_EQ(v.m_animationSpeedFactor, 1e13); }},
      {"Animation X=3000.0000000000", "Animation X=86400", [](const TestView& v) { EXPECT_EQ(v.m_animationSpeedFactor, 86400.0); }},
      {"Magnitude0=17.0000000000", "Magnitude0=1e999", [](const TestView& v) { EXPECT_EQ(v.m_magnitudeZero, 17.0f); }},
      {"FPS=30.0000000000", "FPS=-1e999", [](const TestView& v) { EXPECT_EQ(v.m_animationFps, 30.0); }},
      {"Use proxy=False", "Use Proxy=True", [](const TestView& v) { EXPECT_TRUE(v.m_useProxy); }},
      {"Parity=N", "Parity=Even", [](const TestView&) { EXPECT_EQ(g_telescopeParity, 'E'); }},
      {"Parity=N", "Parity=", [](const TestView&) { EXPECT_EQ(g_telescopeParity, 'N'); }},
      {"Methode=1", "Methode=2.9", [](const TestView& v) { EXPECT_EQ(v.m_animationMethod, 2); }},
      // No method of the animation dialog: as if missing.
      {"Methode=1", "Methode=-3.7", [](const TestView& v) { EXPECT_EQ(v.m_animationMethod, 1); }},
      {"Methode=1", "Methode=1e300", [](const TestView& v) { EXPECT_EQ(v.m_animationMethod, 1); }},
      {"Methode=1", "", [](const TestView& v) { EXPECT_EQ(v.m_animationMethod, 1); }},
      {"Server=3", "", [](const TestView&) { EXPECT_EQ(g_dssServer, 0); }},
      {"Server=3", "Server=258", [](const TestView&) { EXPECT_EQ(g_dssServer, 0); }},  // no byte: as if missing
      {"Interval=0", "Interval=-2147483648", [](const TestView& v) { EXPECT_EQ(v.m_presentInterval, 0x80000000u); }},
      {"Interval=0", "Interval=1", [](const TestView& v) { EXPECT_EQ(v.m_presentInterval, 1u); }},
      {"Back Buffer=80", "", [](const TestView& v) { EXPECT_EQ(v.m_depthStencilFormat, 80); }},
      {"Back Buffer=80", "Back Buffer=75", [](const TestView& v) { EXPECT_EQ(v.m_depthStencilFormat, 75); }},
      {"Serial port=1", "Serial port=200", [](const TestView& v) { EXPECT_EQ(v.m_gpsPort, 1); }},  // low byte -56: no port
      {"Serial port=1", "Serial port=259", [](const TestView& v) { EXPECT_EQ(v.m_gpsPort, 1); }},  // 259 is not 3
      {"Serial port=1", "Serial port=3", [](const TestView& v) { EXPECT_EQ(v.m_gpsPort, 3); }},
      {"Speed=4800", "Speed=115200", [](const TestView& v) { EXPECT_EQ(v.m_gpsBaudRate, 115200); }},
      {"Parity=1", "Parity=258", [](const TestView& v) { EXPECT_EQ(v.m_gpsParity, 1); }},
      {"Speed=9600", "Speed=19200", [](const TestView&) { EXPECT_EQ(g_telescopeBaudRate, 19200); }},
      {"Borders color=4276545", "Borders color=16777215", [](const TestView& v) { EXPECT_EQ(v.m_borderColor, 0xFFFFFFu); }},
      {"Borders color=4276545", "", [](const TestView& v) { EXPECT_EQ(v.m_borderColor, 4276545u); }},
      {"Stars names font=Verdana", "Stars names font=Arial", [](const TestView& v) {
         // The array is zero-filled past "Arial", so comparing all LF_FACESIZE bytes checks that
         // nothing of the longer old face is left behind the new terminator.
         const char expected[LF_FACESIZE] = "Arial";
         EXPECT_EQ(std::memcmp(v.m_labelLogFonts[0].lfFaceName, expected, LF_FACESIZE), 0);
       }},
      {"Stars names font=Verdana", "", [](const TestView& v) { EXPECT_STREQ(v.m_labelLogFonts[0].lfFaceName, "Verdana"); }},
      {"Stars names font=Verdana", "Stars names font=ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghij", [](const TestView& v) {
         // A 36-letter face is cut to 31 letters so that it fits LF_FACESIZE (32) with its
         // terminator.
         EXPECT_STREQ(v.m_labelLogFonts[0].lfFaceName, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcde");
       }},
      {"Planets names font size=-15", "Planets names font size=-20", [](const TestView& v) { EXPECT_EQ(v.m_labelLogFonts[2].lfHeight, -20); }},
      {"Planets names font bold=200", "Planets names font bold=700", [](const TestView& v) { EXPECT_EQ(v.m_labelLogFonts[2].lfWeight, 700); }},
      {"Planets names font italic=1", "Planets names font italic=256", [](const TestView& v) { EXPECT_EQ(v.m_labelLogFonts[2].lfItalic, 1); }},
      {"Planets names font italic=1", "", [](const TestView& v) { EXPECT_EQ(v.m_labelLogFonts[2].lfItalic, 1); }},
      {"Probes font=Quartz", "Probes font=Symbol", [](const TestView& v) {
         // The "Probes font" key fills label font kind 11.
         EXPECT_STREQ(v.m_labelLogFonts[11].lfFaceName, "Symbol");
         EXPECT_STREQ(v.m_labelLogFonts[9].lfFaceName, "Symbol");  // kind 9 is not in the file
       }},
  };
  ScratchFolder dir;
  // A new TestView for each case, so the members start at their defaults.
  for (const Case& c : cases) {
    // Failures name the change that caused them.
    SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
    WriteBytes(dir.File("case.ini"), ReplaceLine(Golden(), c.from, c.to));
    TestView view;
    // Every change here leaves the file read as a whole: each value is taken, kept or set to its
    // absent value without the load failing.
    EXPECT_TRUE(view.LoadSettings(dir.File("case.ini")));
    c.check(view);
  }
}

// A value outside what its dialog allows (or, where no dialog bounds it,
// what its use can take) costs that value alone: the member keeps its value
// (the keys whose missing value the file format defines take that value),
// every other key is still read, and the file counts as not read whole,
// naming the key, so that it is kept before it is written again.
TEST(SettingsFile, ValuesOutOfRangeCostThatValueAlone) {
  struct Case {
    const char* from;
    const char* to;
    bool refused;  // the value is not taken
    std::function<void(const TestView&)> check;
  };
  // Built before any reading, so the lambdas can compare the radian defaults without spelling them
  // out; they capture it by reference.
  const TestView d;  // the values before reading
  // The landscape elevation lies in -20..20 and is held in an unsigned byte, so -20 reads as 256 -
  // 20 = 236. Longitudes are brought into -180..180: -359 becomes 1, 359.5 becomes -0.5 and 180.5
  // becomes -179.5. -1000000 is 2777 turns of 360 (999720) plus 280 west, which is 80 degrees.
  const Case cases[] = {
      {"Latitude=44.8333333333", "Latitude=1.8e308", true, [&](const TestView& v) { EXPECT_EQ(v.m_observerLatitude, d.m_observerLatitude); }},
      {"Latitude=44.8333333333", "Latitude=-90.5", true, [&](const TestView& v) { EXPECT_EQ(v.m_observerLatitude, d.m_observerLatitude); }},
      {"Latitude=44.8333333333", "Latitude=90.5", true, [&](const TestView& v) { EXPECT_EQ(v.m_observerLatitude, d.m_observerLatitude); }},
      {"Longitude=0.5666666667", "Longitude=1e999", true, [&](const TestView& v) { EXPECT_EQ(v.m_observerLongitude, d.m_observerLongitude); }},
      {"UTCP=0.0000000000", "UTCP=1.8e308", true, [](const TestView& v) { EXPECT_EQ(v.m_utcOffset, 0.0); }},
      {"UTCP=0.0000000000", "UTCP=-25", true, [](const TestView& v) { EXPECT_EQ(v.m_utcOffset, 0.0); }},
      {"Pressure=1013.0000000000", "Pressure=-1.8e308", true, [](const TestView& v) { EXPECT_EQ(v.m_pressure, 1013.0); }},
      {"Pressure=1013.0000000000", "Pressure=-1", true, [](const TestView& v) { EXPECT_EQ(v.m_pressure, 1013.0); }},
      {"Temperature=10.0000000000", "Temperature=1.8e308", true, [](const TestView& v) { EXPECT_EQ(v.m_temperature, 10.0); }},
      {"Temperature=10.0000000000", "Temperature=-300", true, [](const TestView& v) { EXPECT_EQ(v.m_temperature, 10.0); }},
      // Air colder or denser than any at the surface would throw the sky apart through the refraction.
      {"Temperature=10.0000000000", "Temperature=-273", true, [](const TestView& v) { EXPECT_EQ(v.m_temperature, 10.0); }},
      {"Pressure=1013.0000000000", "Pressure=10000", true, [](const TestView& v) { EXPECT_EQ(v.m_pressure, 1013.0); }},
      {"Elevation=0.0000000000", "Elevation=1.8e308", true, [](const TestView& v) { EXPECT_EQ(v.m_observerElevation, 0.0); }},
      {"Elevation=0.0000000000", "Elevation=-3e9", true, [](const TestView& v) { EXPECT_EQ(v.m_observerElevation, 0.0); }},
      {"Magnitude0=17.0000000000", "Magnitude0=1e30", true, [](const TestView& v) { EXPECT_EQ(v.m_magnitudeZero, 17.0f); }},
      {"Star magnitude limit=13.0000000000", "Star magnitude limit=16", true, [](const TestView& v) { EXPECT_EQ(v.m_starMagnitudeLimit, 13.0f); }},
      {"Milk Way luminosity=2", "Milk Way luminosity=7", true, [](const TestView& v) { EXPECT_EQ(v.m_milkyWayLuminosity, 2); }},
      {"Constellations Language=3", "Constellations Language=51", true, [](const TestView& v) { EXPECT_EQ(v.m_constellationNameLanguage, 3); }},
      {"Stars names Language=1", "Stars names Language=4", true, [](const TestView& v) { EXPECT_EQ(v.m_starNameStyle, 1); }},
      {"Landscape elevation=0", "Landscape elevation=21", true, [](const TestView& v) { EXPECT_EQ(v.m_landscapeElevation, 0); }},
      {"Landscape elevation=0", "Landscape elevation=-21", true, [](const TestView& v) { EXPECT_EQ(v.m_landscapeElevation, 0); }},
      {"Landscape orientation=0", "Landscape orientation=360", true, [](const TestView& v) { EXPECT_EQ(v.m_landscapeOrientation, 0); }},
      {"Moon scale factor=1.0000000000", "Moon scale factor=1e38", true, [](const TestView& v) { EXPECT_EQ(v.m_moonScaleFactor, 1.0f); }},
      {"Sun scale factor=1.0000000000", "Sun scale factor=-2", true, [](const TestView& v) { EXPECT_EQ(v.m_sunScaleFactor, 1.0f); }},
      {"Server=3", "Server=4", true, [](const TestView&) { EXPECT_EQ(g_dssServer, 0); }},  // as if missing: no server
      {"Mode=1", "Mode=3", true, [](const TestView&) { EXPECT_EQ(g_dssMode, 0); }},
      {"Minutes span=5.0000000000", "Minutes span=-1", true, [](const TestView& v) { EXPECT_EQ(v.m_animationStepMinutes, 5.0); }},
      {"Days span=0.0000000000", "Days span=1e300", true, [](const TestView& v) { EXPECT_EQ(v.m_animationStepDays, 0.0); }},
      {"FPS=30.0000000000", "FPS=501", true, [](const TestView& v) { EXPECT_EQ(v.m_animationFps, 30.0); }},
      {"Borders color=4276545", "Borders color=-1", true, [](const TestView& v) { EXPECT_EQ(v.m_borderColor, 4276545u); }},
      {"Borders color=4276545", "Borders color=16777216", true, [](const TestView& v) { EXPECT_EQ(v.m_borderColor, 4276545u); }},
      {"Stars names font size=-11", "Stars names font size=-1610612736", true, [](const TestView& v) { EXPECT_EQ(v.m_labelLogFonts[0].lfHeight, -11); }},
      {"Stars names font size=-11", "Stars names font size=2147483647", true, [](const TestView& v) { EXPECT_EQ(v.m_labelLogFonts[0].lfHeight, -11); }},
      {"Stars names font size=-11", "Stars names font size=-1001", true, [](const TestView& v) { EXPECT_EQ(v.m_labelLogFonts[0].lfHeight, -11); }},
      {"Stars names font bold=400", "Stars names font bold=-700", true, [](const TestView& v) { EXPECT_EQ(v.m_labelLogFonts[0].lfWeight, 400); }},
      {"Texture level=2", "Texture level=5", true, [](const TestView& v) { EXPECT_EQ(v.m_textureLevel, 2); }},
      {"Antialiasing=0", "Antialiasing=3", true, [](const TestView& v) { EXPECT_EQ(v.m_antialiasing, 0); }},
      {"Bump mapping=0", "Bump mapping=16", true, [](const TestView& v) { EXPECT_EQ(v.m_bumpMapping, 0); }},
      {"VProcessing=0", "VProcessing=3", true, [](const TestView& v) { EXPECT_EQ(v.m_vertexProcessing, 0); }},
      {"Speed=4800", "Speed=4801", true, [](const TestView& v) { EXPECT_EQ(v.m_gpsBaudRate, 4800); }},
      {"Parity=1", "Parity=4", true, [](const TestView& v) { EXPECT_EQ(v.m_gpsParity, 1); }},
      {"Serial port=1", "Serial port=21", true, [](const TestView& v) { EXPECT_EQ(v.m_gpsPort, 1); }},
      // A byte key's value is out of range even when its low byte is not.
      {"Milk Way luminosity=2", "Milk Way luminosity=262", true, [](const TestView& v) { EXPECT_EQ(v.m_milkyWayLuminosity, 2); }},
      {"Texture level=2", "Texture level=258", true, [](const TestView& v) { EXPECT_EQ(v.m_textureLevel, 2); }},
      {"Antialiasing=0", "Antialiasing=260", true, [](const TestView& v) { EXPECT_EQ(v.m_antialiasing, 0); }},
      {"Parity=1", "Parity=259", true, [](const TestView& v) { EXPECT_EQ(v.m_gpsParity, 1); }},
      {"Sky color (red)=5", "Sky color (red)=-129", true, [](const TestView& v) { EXPECT_EQ(v.m_skyColorRed, 5); }},
      {"Sky color (red)=5", "Sky color (red)=256", true, [](const TestView& v) { EXPECT_EQ(v.m_skyColorRed, 5); }},
      {"Mode=1", "Mode=257", true, [](const TestView&) { EXPECT_EQ(g_dssMode, 0); }},
      {"Magnitude0=17.0000000000", "Magnitude0=16777218", true, [](const TestView& v) { EXPECT_EQ(v.m_magnitudeZero, 17.0f); }},
      {"Magnitude0=17.0000000000", "Magnitude0=0.5", true, [](const TestView& v) { EXPECT_EQ(v.m_magnitudeZero, 17.0f); }},
      // A longitude names a meridian whatever its number of turns (west
      // positive): 359 degrees east is 1 degree west; but a million degrees
      // and more is no longitude anyone gave.
      {"Longitude=0.5666666667", "Longitude=-359", false, [](const TestView& v) { EXPECT_NEAR(v.m_observerLongitude, 1.0 * kDeg, 1e-15); }},
      {"Longitude=0.5666666667", "Longitude=359.5", false, [](const TestView& v) { EXPECT_NEAR(v.m_observerLongitude, -0.5 * kDeg, 1e-15); }},
      {"Longitude=0.5666666667", "Longitude=180.5", false, [](const TestView& v) { EXPECT_NEAR(v.m_observerLongitude, -179.5 * kDeg, 1e-15); }},
      {"Longitude=0.5666666667", "Longitude=-1000000", false, [](const TestView& v) { EXPECT_NEAR(v.m_observerLongitude, 80.0 * kDeg, 1e-12); }},
      {"Longitude=0.5666666667", "Longitude=-1000000.5", true, [&](const TestView& v) { EXPECT_EQ(v.m_observerLongitude, d.m_observerLongitude); }},
      {"Longitude=0.5666666667", "Longitude=-1.7e308", true, [&](const TestView& v) { EXPECT_EQ(v.m_observerLongitude, d.m_observerLongitude); }},
      // Floats are judged as the floats they become: what the program wrote
      // for a zoom step of 1.01 and scales of 0.01 (just below as doubles).
      {"Zoom Value=1.0700000525", "Zoom Value=1.0099999905", false, [](const TestView& v) { EXPECT_EQ(v.m_zoomStep, 1.01f); }},
      {"Moon scale factor=1.0000000000", "Moon scale factor=0.0099999998", false, [](const TestView& v) { EXPECT_EQ(v.m_moonScaleFactor, 0.01f); }},
      {"Sun scale factor=1.0000000000", "Sun scale factor=0.0099999998", false, [](const TestView& v) { EXPECT_EQ(v.m_sunScaleFactor, 0.01f); }},
      // The Stars page's up arrow goes past the old limit of 100, up to 255.
      {"Magnitude0=17.0000000000", "Magnitude0=107", false, [](const TestView& v) { EXPECT_EQ(v.m_magnitudeZero, 107.0f); }},
      {"Magnitude0=17.0000000000", "Magnitude0=255", false, [](const TestView& v) { EXPECT_EQ(v.m_magnitudeZero, 255.0f); }},
      {"Magnitude0=17.0000000000", "Magnitude0=256", true, [](const TestView& v) { EXPECT_EQ(v.m_magnitudeZero, 17.0f); }},
      // The ends of the ranges are values like any other.
      {"Latitude=44.8333333333", "Latitude=-90", false, [](const TestView& v) { EXPECT_NEAR(v.m_observerLatitude, -M_PI / 2, 1e-15); }},
      {"Longitude=0.5666666667", "Longitude=180", false, [](const TestView& v) { EXPECT_NEAR(v.m_observerLongitude, M_PI, 1e-15); }},
      {"UTCP=0.0000000000", "UTCP=-24", false, [](const TestView& v) { EXPECT_EQ(v.m_utcOffset, -24.0); }},
      {"Temperature=10.0000000000", "Temperature=-90", false, [](const TestView& v) { EXPECT_EQ(v.m_temperature, -90.0); }},
      {"Elevation=0.0000000000", "Elevation=-430", false, [](const TestView& v) { EXPECT_EQ(v.m_observerElevation, -430.0); }},
      {"Landscape elevation=0", "Landscape elevation=-20", false, [](const TestView& v) { EXPECT_EQ(v.m_landscapeElevation, 236); }},
      {"Stars names font size=-11", "Stars names font size=-1000", false, [](const TestView& v) { EXPECT_EQ(v.m_labelLogFonts[0].lfHeight, -1000); }},
      {"Antialiasing=0", "Antialiasing=4", false, [](const TestView& v) { EXPECT_EQ(v.m_antialiasing, 4); }},
      // The telescope's serial numbers are kept as typed; the connection
      // names a speed the line cannot take.
      {"Speed=9600", "Speed=-9600", false, [](const TestView&) { EXPECT_EQ(g_telescopeBaudRate, -9600); }},
      {"Data bits=8", "Data bits=2147483647", false, [](const TestView&) { EXPECT_EQ(g_telescopeDataBits, 2147483647); }},
      {"Stop bits=1", "Stop bits=3", false, [](const TestView&) { EXPECT_EQ(g_telescopeStopBits, 3); }},
  };
  // One folder for all cases; each case overwrites case.ini.
  ScratchFolder dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
    // The last key of the file and one of the first section after the
    // observation block changed too: both are read whatever came before.
    std::string text = ReplaceLine(Golden(), c.from, c.to);
    // Planet names sit in the first section after the observation block and Device is the last
    // key; both are changed to show the reading went on after the refused value.
    text = ReplaceLine(text, "Planets Names=True", "Planets Names=False");
    // The golden file's Device line is empty, so this is the only line that matches "Device=" with
    // its CR LF.
    text = ReplaceLine(text, "Device=", "Device=/dev/gps0");
    WriteBytes(dir.File("case.ini"), text);
    TestView view;
    // A refused value does not make the load fail; it shows only in m_unreadSettingsFile and
    // m_unreadSettingsReason.
    EXPECT_TRUE(view.LoadSettings(dir.File("case.ini")));
    c.check(view);
    EXPECT_FALSE(view.m_showPlanetNames);
    EXPECT_EQ(view.m_gpsDevice, "/dev/gps0");
    // The key is the text before '=' in the new line, for example "Latitude" from
    // "Latitude=1.8e308"; the reason must name it in double quotes.
    const std::string key = std::string(c.to).substr(0, std::string(c.to).find('='));
    if (c.refused) {
      EXPECT_EQ(view.m_unreadSettingsFile, dir.File("case.ini"));
      EXPECT_NE(view.m_unreadSettingsReason.find("\"" + key + "\""), std::string::npos) << view.m_unreadSettingsReason;
    } else {
      // A value that is taken leaves no record, and the reason is printed if one appears.
      EXPECT_TRUE(view.m_unreadSettingsFile.IsEmpty()) << view.m_unreadSettingsReason;
    }
  }
}

// Label font sizes of -2^31 / 4 * 3 (the pixel size -2^31 at 96 dots per
// inch): the sizes keep their values, the rest of the file is read, and the
// file written next holds sizes a font can be made of. File > Open reads the
// same way.
TEST(SettingsFile, HugeFontSizesKeepTheFontsAndAreNotWrittenBack) {
  ScratchFolder dir;
  // The defaults' heights are the ones every refused size keeps.
  const TestView defaults;
  auto check = [&](const TestView& view) {
    for (int kind = 0; kind < kLabelFontCount; ++kind) {
      SCOPED_TRACE(kind);
      // Each kind's height is the default's: a size of -1610612736 (-2147483648 / 4 * 3) is
      // refused.
      EXPECT_EQ(view.m_labelLogFonts[kind].lfHeight, defaults.m_labelLogFonts[kind].lfHeight);
    }
    // The latitude in the same fixture is still read with the fonts refused.
    EXPECT_NEAR(view.m_observerLatitude, 48.8566268528 * kDeg, 1e-12);
  };
  TestView view;
  EXPECT_TRUE(view.LoadSettings(Fixture("settings-font-size-int-min.ini")));
  check(view);
  ASSERT_TRUE(view.SaveSettings(dir.File("after.ini")));
  const std::string written = ReadBytes(dir.File("after.ini"));
  // Only heights that were kept get written, so the huge size never returns, and the star names
  // font goes out as its default -11.
  EXPECT_EQ(written.find("-1610612736"), std::string::npos);
  EXPECT_NE(written.find("Stars names font size=-11\r\n"), std::string::npos);

  TestView opened;
  // OpenConfigurationFile reads through the same rules and reports success in `done`.
  ASSERT_TRUE(opened.OpenConfigurationFile(Fixture("settings-font-size-int-min.ini")).done);
  check(opened);
}

TEST(SettingsFile, DeviceKeysLeftOutSelectTheImmediateIntervalAndSwitchOff) {
  ScratchFolder dir;
  TestView writer;
  // The file written has no device keys.
  writer.m_videoConfigValid = false;
  ASSERT_TRUE(writer.SaveSettings(dir.File("a.ini")));
  TestView view;
  // Values unlike the defaults: the format and processing stay as they were, while the interval
  // and both switches take their absent values.
  view.m_depthStencilFormat = 77;
  view.m_vertexProcessing = 1;
  view.m_presentInterval = 1;
  EXPECT_TRUE(view.LoadSettings(dir.File("a.ini")));
  EXPECT_EQ(view.m_depthStencilFormat, 77);
  EXPECT_EQ(view.m_vertexProcessing, 1);
  EXPECT_EQ(view.m_presentInterval, 0x80000000u);
  EXPECT_FALSE(view.m_mipMapping);
  EXPECT_FALSE(view.m_textureCompression);
}

TEST(SettingsFile, MissingSkySurveySectionSelectsNothingAndSwitchesOff) {
  ScratchFolder dir;
  // The switch is turned on first, inside the section that is then removed; had the removal
  // failed, the read would turn the survey on and the check would catch it.
  WriteBytes(dir.File("a.ini"), RemoveSection(ReplaceLine(Golden(), "On=False", "On=True"), "DSS Settings"));
  TestView view;
  // Set on beforehand, so the read must turn it off.
  g_dssEnabled = true;
  EXPECT_TRUE(view.LoadSettings(dir.File("a.ini")));
  EXPECT_FALSE(g_dssEnabled);
  EXPECT_EQ(g_dssServer, 0);
  EXPECT_EQ(g_dssMode, 0);
  EXPECT_EQ(g_dssOptions, 0);
}

// The comet list against loaded records: unknown names and names differing
// in case are dropped, the order is kept.
TEST(SettingsFile, DisplayListsKeepOnlyLoadedNamesInOrder) {
  ScratchFolder dir;
  std::string text = Golden();
  // Four names: "Unknown" is not loaded, and the lower-case Hale-Bopp differs only in case, so
  // both are dropped.
  text = ReplaceLine(text, "Number of comets=0",
                     "Number of comets=4\r\nComets nb 0=2P/Encke\r\nComets nb 1=Unknown\r\nComets nb 2=1P/Halley\r\n"
                     "Comets nb 3=c/1995 o1 (hale-bopp)");
  WriteBytes(dir.File("a.ini"), text);
  TestView view;
  // The indices checked below are positions in this list: Encke 2, Halley 1.
  view.comets = {"C/1995 O1 (Hale-Bopp)", "1P/Halley", "2P/Encke"};
  EXPECT_TRUE(view.LoadSettings(dir.File("a.ini")));
  ASSERT_EQ(g_displayedCometCount, 2);
  EXPECT_EQ(g_displayedCometNames[0], "2P/Encke");
  EXPECT_EQ(g_displayedCometIndices[0], 2);
  EXPECT_EQ(g_displayedCometNames[1], "1P/Halley");
  EXPECT_EQ(g_displayedCometIndices[1], 1);
  EXPECT_EQ(g_displayedAsteroidCount, 0);

  // Written back: the count and the kept names only.
  ASSERT_TRUE(view.SaveSettings(dir.File("b.ini")));
  const std::string written = ReadBytes(dir.File("b.ini"));
  // The count written is the kept count, 2, and the list runs straight into the three blank lines
  // and the asteroid section.
  EXPECT_NE(written.find("[Comets]\r\nNumber of comets=2\r\nComets nb 0=2P/Encke\r\nComets nb 1=1P/Halley\r\n\r\n\r\n"
                         "[Asteroids]\r\nNumber of asteroids=0\r\n"),
            std::string::npos);
}

// The names of a list whose element files could not all be read are held
// aside: not shown (there is no record to show), but written back, so one
// start without the file does not lose the user's choice. A later start with
// the files shows them again.
TEST(SettingsFile, ListsAreKeptWhileTheirElementFileIsMissingOrDamaged) {
  ScratchFolder dir;
  std::string text = Golden();
  text = ReplaceLine(text, "Number of comets=0", "Number of comets=2\r\nComets nb 0=2P/Encke\r\nComets nb 1=1P/Halley");
  text = ReplaceLine(text, "Number of asteroids=0",
                     "Number of asteroids=3\r\nAsteroids nb 0=4 Vesta\r\nAsteroids nb 1=1 Ceres\r\nAsteroids nb 2=433 Eros");
  WriteBytes(dir.File("a.ini"), text);
  {
    TestView view;
    // A comet problem text with an empty comet list: no name can be matched, so both comet names
    // are held aside rather than dropped.
    view.m_cometFileProblems = "/x/donnees/cometes.dat: the file is missing\r\n";
    view.asteroids = {"1 Ceres", "433 Eros"};
    // Two of the three asteroid names are loaded and shown; "4 Vesta" is held.
    view.m_asteroidFileProblems = "/x/donnees/asteroides2.dat: no line of the file describes an asteroid\r\n";
    EXPECT_TRUE(view.LoadSettings(dir.File("a.ini")));
    EXPECT_EQ(g_displayedCometCount, 0);
    ASSERT_EQ(g_displayedAsteroidCount, 2);
    EXPECT_EQ(g_displayedAsteroidNames[0], "1 Ceres");
    EXPECT_EQ(g_displayedAsteroidIndices[0], 0);
    EXPECT_EQ(g_displayedAsteroidNames[1], "433 Eros");
    ASSERT_TRUE(view.SaveSettings(dir.File("b.ini")));
  }
  const std::string written = ReadBytes(dir.File("b.ini"));
  EXPECT_NE(written.find("[Comets]\r\nNumber of comets=2\r\nComets nb 0=2P/Encke\r\nComets nb 1=1P/Halley\r\n"),
            std::string::npos);
  // Shown names come first and held ones after them, so the order changes from Vesta, Ceres, Eros
  // to Ceres, Eros, Vesta.
  EXPECT_NE(written.find("[Asteroids]\r\nNumber of asteroids=3\r\nAsteroids nb 0=1 Ceres\r\nAsteroids nb 1=433 Eros\r\n"
                         "Asteroids nb 2=4 Vesta\r\n"),
            std::string::npos);

  // The files are back: every name is shown again, and nothing is held.
  TestView back;
  // The files are back: indices follow these lists, so Ceres and Eros shown from b.ini are 0 and
  // 2, and Halley is 0.
  back.comets = {"1P/Halley", "2P/Encke"};
  back.asteroids = {"1 Ceres", "4 Vesta", "433 Eros"};
  EXPECT_TRUE(back.LoadSettings(dir.File("b.ini")));
  ASSERT_EQ(g_displayedCometCount, 2);
  // Encke comes first in b.ini and is position 1 in back.comets.
  EXPECT_EQ(g_displayedCometIndices[0], 1);
  EXPECT_EQ(g_displayedCometIndices[1], 0);
  EXPECT_EQ(g_displayedAsteroidCount, 3);
  EXPECT_TRUE(back.m_heldCometNames.empty());
  EXPECT_TRUE(back.m_heldAsteroidNames.empty());
}

// The same through the element loader itself: a start whose comet file is
// missing reads the settings and writes them back with the list whole.
TEST(SettingsFile, AStartWithoutTheCometFileKeepsTheCometList) {
  ScratchFolder dir;
  // The data folder exists but holds no comet file, so LoadComets reports it as missing.
  std::filesystem::create_directories(dir.File("donnees"));
  WriteBytes(dir.File("nuvarine.ini"),
             ReplaceLine(Golden(), "Number of comets=0", "Number of comets=1\r\nComets nb 0=2P/Encke"));
  CViewSettings view;  // matches against the loaded records themselves
  view.m_installFolder = dir.Path();
  // Defaults and fonts are set before any load, as for the test view.
  view.SetDefaultSettings();
  view.SetDefaultFonts();
  // A failed comet load leaves its problem text, which is what makes LoadSettings hold the names
  // aside.
  EXPECT_FALSE(view.LoadComets(view.m_installFolder));
  EXPECT_NE(view.m_cometFileProblems.find("cometes.dat: the file is missing"), std::string::npos);
  EXPECT_TRUE(view.LoadSettings(""));
  EXPECT_EQ(g_displayedCometCount, 0);
  // The empty path writes nuvarine.ini in the install folder again, with the held name kept.
  ASSERT_TRUE(view.SaveSettings(""));
  EXPECT_NE(ReadBytes(dir.File("nuvarine.ini")).find("[Comets]\r\nNumber of comets=1\r\nComets nb 0=2P/Encke\r\n"),
            std::string::npos);
}

TEST(SettingsFile, DisplayListCountIsHeldAtTheListSize) {
  ScratchFolder dir;
  std::string entries = "Number of asteroids=500";
  TestView view;
  // 150 loaded names and 150 entries, while the file claims 500.
  for (int i = 0; i < 150; ++i) {
    const std::string name = "(" + std::to_string(i) + ") Rock";
    view.asteroids.push_back(name);
    entries += "\r\nAsteroids nb " + std::to_string(i) + "=" + name;
  }
  WriteBytes(dir.File("a.ini"), ReplaceLine(Golden(), "Number of asteroids=0", entries));
  EXPECT_TRUE(view.LoadSettings(dir.File("a.ini")));
  // The count is cut to kDisplayListSize, not to 500 or 150; entry 100 shows that entries are
  // taken in file order with their own indices.
  ASSERT_EQ(g_displayedAsteroidCount, kDisplayListSize);
  EXPECT_EQ(g_displayedAsteroidNames[100], "(100) Rock");
  EXPECT_EQ(g_displayedAsteroidIndices[100], 100);

  // A negative count is an empty list.
  WriteBytes(dir.File("b.ini"), ReplaceLine(Golden(), "Number of asteroids=0", "Number of asteroids=-5"));
  EXPECT_TRUE(view.LoadSettings(dir.File("b.ini")));
  EXPECT_EQ(g_displayedAsteroidCount, 0);
}

TEST(SettingsFile, MatchingRunsOnTheCurrentListsWhenTheCountIsMissing) {
  ScratchFolder dir;
  // Without the asteroid section there is no count, so the names already in the display list are
  // matched instead.
  WriteBytes(dir.File("a.ini"), RemoveSection(Golden(), "Asteroids"));
  TestView view;
  view.asteroids = {"Ceres", "Vesta"};
  // Pallas is not in view.asteroids and is dropped; Vesta and Ceres keep their order and get
  // indices 1 and 0.
  g_displayedAsteroidCount = 3;
  g_displayedAsteroidNames[0] = "Vesta";
  g_displayedAsteroidNames[1] = "Pallas";
  g_displayedAsteroidNames[2] = "Ceres";
  EXPECT_TRUE(view.LoadSettings(dir.File("a.ini")));
  ASSERT_EQ(g_displayedAsteroidCount, 2);
  EXPECT_EQ(g_displayedAsteroidNames[0], "Vesta");
  EXPECT_EQ(g_displayedAsteroidIndices[0], 1);
  EXPECT_EQ(g_displayedAsteroidNames[1], "Ceres");
  EXPECT_EQ(g_displayedAsteroidIndices[1], 0);
}

// Every key set away from its default survives a save and a read.
TEST(SettingsFile, RoundTripKeepsEveryValue) {
  ScratchFolder dir;
  TestView a;
  a.m_observerLatitude = -0.5;
  a.m_observerLongitude = 2.25;
  a.m_utcOffset = -3.5;
  a.m_pressure = 0.0;
  a.m_temperature = -12.75;
  a.m_observerElevation = 2250.5;
  a.m_magnitudeZero = 16.5f;
  a.m_starMagnitudeLimit = 9.25f;
  a.m_deepSkyMagnitudeLimit = 14.125;
  a.m_milkyWayLuminosity = 6;
  a.m_cometMagnitudeLimit = 8.5;
  a.m_asteroidMagnitudeLimit = 12.5;
  a.m_constellationNameLanguage = 1;
  a.m_starNameStyle = 3;
  // Written as a signed byte: 250 - 256 = -6, as checked below.
  a.m_landscapeElevation = 250;
  a.m_landscapeOrientation = 270;
  a.m_showCloudySky = a.m_realTimeCloudMap = a.m_showRule = true;
  a.m_showPlanetNames = false;
  a.m_showConstellationNames = a.m_showStarNames = a.m_showConstellationBorders = true;
  a.m_showDeepSkyObjects = false;
  a.m_showDeepSkyNames = a.m_showConstellationFigures = true;
  a.m_showLandscape = a.m_showStatusLine = false;
  a.m_showEquator = a.m_showEcliptic = true;
  a.m_useSky2000 = a.m_useTycho2 = a.m_showDeepSkyPictures = false;
  a.m_showComets = a.m_showAsteroids = true;
  a.m_computeSatellitePositions = a.m_showSatelliteNames = a.m_naturalSkyColor = false;
  a.m_showEquatorialGrid = a.m_showHorizontalGrid = a.m_showOrbits = true;
  a.m_milkyWay = 0;
  a.m_showSetiWorkUnits = a.m_planetariumMode = true;
  a.m_landscapeFile = "desert.tga";
  a.m_setiClientStatePath = "/home/user/boinc/client_state.xml";
  a.m_zoomStep = 1.25f;
  a.m_showTipsAtStartup = a.m_showAlertsAtStartup = a.m_showTimeZoneAlert = false;
  a.m_moonScaleFactor = 4.0f;
  a.m_sunScaleFactor = 0.5f;
  // 255 is written sign-extended as -1.
  a.m_skyColorRed = 255;
  a.m_skyColorGreen = 128;
  a.m_skyColorBlue = 0;
  a.m_autoUpdateElements = a.m_autoUpdateComets = a.m_autoUpdateAsteroids = a.m_autoUpdateSatellites = false;
  g_dssEnabled = true;
  g_dssServer = 2;
  g_dssMode = 2;
  g_dssOptions = 3;
  a.m_animationMethod = 2;
  a.m_animationStepDays = 1.0;
  a.m_animationStepHours = 2.0;
  a.m_animationStepMinutes = 3.0;
  a.m_animationStepSeconds = 4.5;
  a.m_animationFps = 25.0;
  a.m_animationSpeedFactor = 86400.0;
  a.m_animationAutomatic = false;
  a.m_realTime = true;
  a.m_useLx200Driver = false;
  g_telescopePort = "/dev/ttyUSB0";
  g_telescopeBaudRate = 19200;
  g_telescopeParity = 'O';
  g_telescopeDataBits = 7;
  g_telescopeStopBits = 2;
  // Every colour member, each given a different value below.
  COLORREF* colours[] = {&a.m_borderColor,     &a.m_figureColor,      &a.m_starNameColor,  &a.m_deepSkyNameColor,
                         &a.m_constellationNameColor, &a.m_planetNameColor, &a.m_ruleColor, &a.m_eclipticColor,
                         &a.m_equatorColor,    &a.m_cometNameColor,   &a.m_asteroidNameColor, &a.m_gridColor,
                         &a.m_probeNameColor,  &a.m_horizonLineColor, &a.m_orbitLineColor};
  // RGB(10 * i + 1, 255, i) differs for each i, so no two colours share a value.
  for (size_t i = 0; i < std::size(colours); ++i) *colours[i] = RGB(static_cast<BYTE>(10 * i + 1), 255, static_cast<BYTE>(i));
  for (int kind = 0; kind < kLabelFontCount; ++kind) {
    LOGFONT& f = a.m_labelLogFonts[kind];
    std::snprintf(f.lfFaceName, sizeof f.lfFaceName, "Face %d", kind);
    f.lfHeight = -20 - kind;
    // Weights run from 150 to 950 as kind % 9 goes from 0 to 8.
    f.lfWeight = 100 * (kind % 9 + 1) + 50;
    // Kind 3 gets an italic flag of 200, which is written as it is ("Rule font italic=200"); every
    // other kind flips its default flag.
    f.lfItalic = kind == 3 ? 200 : (f.lfItalic ? 0 : 1);
  }
  a.m_textureLevel = 4;
  a.m_antialiasing = 4;
  a.m_bumpMapping = 1;
  a.m_lensFlare = false;
  a.m_reflection = a.m_cloudShadows = a.m_wireframe = true;
  a.m_showAtmospheres = false;
  a.m_starPictureFile = "etoile1.tga";
  a.m_depthStencilFormat = 75;
  // Written as -2147483648.
  a.m_presentInterval = 0x80000000u;
  a.m_mipMapping = false;
  a.m_textureCompression = true;
  a.m_vertexProcessing = 2;
  a.m_useProxy = true;
  a.m_proxyName = "proxy.example:3128";
  a.m_gpsPort = 4;
  a.m_gpsDevice = "/dev/serial/by-id/usb-u-blox_AG_GNSS_receiver-if00";
  a.m_gpsBaudRate = 9600;
  a.m_gpsParity = 3;
  a.m_gpsDataBits = 7;
  a.m_gpsStopBits = 2;
  a.comets = {"1P/Halley"};
  // One shown comet, so the comet section also differs from the golden file's.
  g_displayedCometCount = 1;
  g_displayedCometNames[0] = "1P/Halley";
  ASSERT_TRUE(a.SaveSettings(dir.File("a.ini")));

  // Every key line differs from the defaults' (so every key was exercised).
  const std::string written = ReadBytes(dir.File("a.ini"));
  std::istringstream mine(written), base(Golden());
  std::string l1, l2;
  // Lines are compared pairwise with the golden file; headers and blank lines, which have no '=',
  // and the list counts are skipped.
  while (std::getline(mine, l1) && std::getline(base, l2)) {
    if (l1.find('=') == std::string::npos || l1.rfind("Number of", 0) == 0) continue;
    EXPECT_NE(l1, l2);
  }
  // Signed bytes are written sign-extended, italic flags as they are.
  EXPECT_NE(written.find("Sky color (red)=-1\r\n"), std::string::npos);
  EXPECT_NE(written.find("Landscape elevation=-6\r\n"), std::string::npos);
  EXPECT_NE(written.find("Rule font italic=200\r\n"), std::string::npos);
  EXPECT_NE(written.find("Interval=-2147483648\r\n"), std::string::npos);

  // The globals are set away from the written values, so only the read can bring them back.
  g_dssEnabled = false;
  g_dssServer = g_dssMode = g_dssOptions = 1;
  g_telescopePort = "COM1";
  g_telescopeParity = 'N';
  TestView b;  // resets the lists and the serial globals
  b.comets = {"1P/Halley"};
  ASSERT_TRUE(b.LoadSettings(dir.File("a.ini")));
  // Saving what was read reproduces the first file byte for byte, so no key changes on a read
  // followed by a write.
  ASSERT_TRUE(b.SaveSettings(dir.File("b.ini")));
  EXPECT_EQ(ReadBytes(dir.File("b.ini")), written);

  EXPECT_NEAR(b.m_observerLatitude, -0.5, 1e-12);
  EXPECT_NEAR(b.m_observerLongitude, 2.25, 1e-12);
  EXPECT_EQ(b.m_temperature, -12.75);
  EXPECT_EQ(b.m_magnitudeZero, 16.5f);
  EXPECT_EQ(b.m_milkyWayLuminosity, 6);
  EXPECT_EQ(b.m_landscapeElevation, 250);
  EXPECT_EQ(b.m_skyColorRed, 255);
  EXPECT_EQ(b.m_textureLevel, 4);
  EXPECT_EQ(b.m_milkyWay, 0);
  EXPECT_EQ(b.m_landscapeOrientation, 270);
  EXPECT_EQ(b.m_setiClientStatePath, "/home/user/boinc/client_state.xml");
  EXPECT_EQ(b.m_zoomStep, 1.25f);
  EXPECT_TRUE(g_dssEnabled);
  EXPECT_EQ(g_dssOptions, 3);
  EXPECT_EQ(b.m_animationMethod, 2);
  EXPECT_EQ(b.m_animationStepSeconds, 4.5);
  EXPECT_EQ(g_telescopePort, "/dev/ttyUSB0");
  EXPECT_EQ(g_telescopeParity, 'O');
  EXPECT_EQ(b.m_presentInterval, 0x80000000u);
  EXPECT_EQ(b.m_vertexProcessing, 2);
  EXPECT_EQ(b.m_proxyName, "proxy.example:3128");
  EXPECT_EQ(b.m_gpsParity, 3);
  EXPECT_EQ(b.m_gpsDevice, "/dev/serial/by-id/usb-u-blox_AG_GNSS_receiver-if00");
  EXPECT_EQ(b.m_orbitLineColor, a.m_orbitLineColor);
  for (int kind = 0; kind < kLabelFontCount; ++kind) {
    if (kind == 9) continue;  // not kept in the file
    SCOPED_TRACE(kind);
    EXPECT_STREQ(b.m_labelLogFonts[kind].lfFaceName, a.m_labelLogFonts[kind].lfFaceName);
    EXPECT_EQ(b.m_labelLogFonts[kind].lfHeight, a.m_labelLogFonts[kind].lfHeight);
    EXPECT_EQ(b.m_labelLogFonts[kind].lfWeight, a.m_labelLogFonts[kind].lfWeight);
    EXPECT_EQ(b.m_labelLogFonts[kind].lfItalic, a.m_labelLogFonts[kind].lfItalic);
  }
  // Kind 9 keeps "Symbol" even though `a` set it to "Face 9".
  EXPECT_STREQ(b.m_labelLogFonts[9].lfFaceName, "Symbol");
  ASSERT_EQ(g_displayedCometCount, 1);
  EXPECT_EQ(g_displayedCometIndices[0], 0);
}

// The golden file, written from this default level of 2, holds "Show Milk Way=True", which reads
// back as 1.
TEST(SettingsFile, MilkyWayLevelBecomesOneAfterASaveAndARead) {
  ScratchFolder dir;
  TestView view;
  EXPECT_EQ(view.m_milkyWay, 2);
  ASSERT_TRUE(view.SaveSettings(dir.File("a.ini")));
  ASSERT_TRUE(view.LoadSettings(dir.File("a.ini")));
  EXPECT_EQ(view.m_milkyWay, 1);
}

// SetDefaultSettings resets switches such as star names and the Milky Way level (back to 2), but
// leaves the place, the planetarium mode, the zoom step, the landscape file, the display lists and
// the sky-survey server as they were.
TEST(SettingsFile, DefaultsLeaveListsAndPlaceAlone) {
  TestView view;
  view.m_observerLatitude = 0.1;
  view.m_planetariumMode = true;
  view.m_zoomStep = 2.0f;
  view.m_landscapeFile = "x.tga";
  g_displayedCometCount = 1;
  g_displayedCometNames[0] = "1P/Halley";
  g_dssServer = 2;
  view.m_showStarNames = true;
  view.m_milkyWay = 0;
  view.SetDefaultSettings();
  EXPECT_EQ(view.m_observerLatitude, 0.1);
  EXPECT_TRUE(view.m_planetariumMode);
  EXPECT_EQ(view.m_zoomStep, 2.0f);
  EXPECT_EQ(view.m_landscapeFile, "x.tga");
  EXPECT_EQ(g_displayedCometCount, 1);
  EXPECT_EQ(g_dssServer, 2);
  EXPECT_FALSE(view.m_showStarNames);
  EXPECT_EQ(view.m_milkyWay, 2);
}

}  // namespace
