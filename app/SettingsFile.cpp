#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "IniFile.h"
#include "InstallPath.h"
#include "NumberFormat.h"
#include "PathText.h"
#include "SettingsKeys.h"
#include "ViewSettings.h"

const char* const kObservationSection = "Observation Settings";

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr double kRadiansPerDegree = 0.017453292519943295;

const char* const kApplication = "Application Settings";
const char* const kUpdate = "Update Settings";
const char* const kDss = "DSS Settings";
const char* const kAnimation = "Animation Settings";
const char* const kTelescope = "Telescope";
const char* const kFonts = "Fonts and colors";
const char* const k3D = "3D Settings";
const char* const kInternet = "Internet";
const char* const kGps = "GPS";
const char* const kComets = "Comets";
const char* const kAsteroids = "Asteroids";

// Label font kinds kept in the file, in writer order, with their key prefixes.
struct FontKeys {
  int kind;
  const char* prefix;
};
const FontKeys kFontKeys[] = {
    {0, "Stars names"}, {1, "Deep Sky names"}, {4, "Constellation name"}, {2, "Planets names"},
    {3, "Rule"},        {5, "Ecliptic"},       {6, "Equator"},            {7, "Comets"},
    {8, "Asteroids"},   {10, "Grids"},         {11, "Probes"},
};

CString SettingsFilePath(const CViewSettings& view, const CString& path) {
  const CString designed = path.IsEmpty() ? CString(view.m_installFolder + "\\nuvarine.ini") : path;
  return CString(ResolveInstallPath("", designed));
}

void WriteKey(CIniFile& ini, const SettingKey& k) {
  const char* key = k.key.c_str();
  const char* s = k.section;
  switch (k.kind) {
    case SettingKind::Degrees:
      // Ten decimals of a degree: the conversion from radians is inexact in
      // any case, and this is far finer than any place is given.
      ini.SetDecimals(key, "", s, *static_cast<double*>(k.member) * kDegreesPerRadian);
      break;
    case SettingKind::Double:
      ini.SetDouble(key, "", s, *static_cast<double*>(k.member));
      break;
    case SettingKind::Float:
      ini.SetFloat(key, "", s, *static_cast<float*>(k.member));
      break;
    case SettingKind::Int:
    case SettingKind::SignedLowByte:
    case SettingKind::IntReadAsDouble:
      ini.SetInt(key, *static_cast<int*>(k.member), "", s);
      break;
    case SettingKind::Byte:
    case SettingKind::ByteAnyValue:
      ini.SetInt(key, static_cast<signed char>(*static_cast<BYTE*>(k.member)), "", s);
      break;
    case SettingKind::ItalicByte:
      ini.SetInt(key, *static_cast<BYTE*>(k.member), "", s);
      break;
    case SettingKind::UIntAnyValue:
    case SettingKind::Colour:
      ini.SetInt(key, static_cast<int32_t>(*static_cast<uint32_t*>(k.member)), "", s);
      break;
    case SettingKind::Bool:
      ini.SetBool(key, *static_cast<bool*>(k.member), "", s);
      break;
    case SettingKind::LevelAsBool:
      ini.SetBool(key, *static_cast<BYTE*>(k.member) > 0, "", s);
      break;
    case SettingKind::String:
      ini.SetString(key, static_cast<CString*>(k.member)->c_str(), "", s);
      break;
    case SettingKind::Char: {
      const char text[2] = {*static_cast<char*>(k.member), '\0'};
      ini.SetString(key, text, "", s);
      break;
    }
    case SettingKind::FaceName: {
      const char* face = static_cast<const char*>(k.member);
      ini.SetString(key, CString(face, strnlen(face, LF_FACESIZE - 1)).c_str(), "", s);
      break;
    }
  }
}

enum class KeyRead : uint8_t {
  Taken,       // the member holds the file's value (or the key's rule for a missing one)
  Missing,     // a number key without a value: the member keeps its own
  OutOfRange,  // a value the member cannot hold: the member keeps its own
};

// A byte is written either sign-extended or as its unsigned value, so -128 to
// 255 are the values that spell one; anything else is no byte at all (262 is
// not 6).
bool SpellsAByte(long n) { return n >= -128 && n <= 255; }

// A number key's value: NaN for a text that spells no finite number ("inf",
// "-Infinity", "nan", as a writer of such a value leaves it), which the file's
// rules would otherwise read as 0 or, for "INF", as missing.
double GetNumber(const CIniFile& ini, const char* key, const char* section) {
  const CString text = ini.GetValue(key, section);
  if (SpellsNonFiniteNumber(text.c_str(), text.size())) return std::numeric_limits<double>::quiet_NaN();
  return ini.GetDouble(key, section);
}

// Reads one key into its member.
KeyRead ReadKey(const CIniFile& ini, const SettingKey& k) {
  const char* key = k.key.c_str();
  const char* s = k.section;
  switch (k.kind) {
    case SettingKind::Degrees:
    case SettingKind::Double:
    case SettingKind::Float: {
      double d = GetNumber(ini, key, s);
      if (d == kIniMissingDouble) return KeyRead::Missing;
      // "inf", "nan", "1e999" or a value out of range: the member keeps what it had.
      if (!k.Admit(d)) return KeyRead::OutOfRange;
      if (k.kind == SettingKind::Degrees)
        *static_cast<double*>(k.member) = d * kRadiansPerDegree;
      else if (k.kind == SettingKind::Double)
        *static_cast<double*>(k.member) = d;
      else
        *static_cast<float*>(k.member) = static_cast<float>(d);
      return KeyRead::Taken;
    }
    case SettingKind::IntReadAsDouble: {
      const double d = GetNumber(ini, key, s);
      if (d == kIniMissingDouble) return KeyRead::Missing;
      // Cut toward zero; a number beyond the int range is out of any range.
      if (!(d > -2147483649.0 && d < 2147483648.0)) return KeyRead::OutOfRange;
      const int v = static_cast<int>(d);
      if (!k.Accepts(v)) return KeyRead::OutOfRange;
      *static_cast<int*>(k.member) = v;
      return KeyRead::Taken;
    }
    case SettingKind::Int:
    case SettingKind::Colour: {
      // "inf", "nan", "1e999": no whole number, though leading digits would make one.
      long n;
      if (!ini.GetWholeNumber(key, s, n)) return KeyRead::OutOfRange;
      if (n == kIniMissingInt) return KeyRead::Missing;
      if (!k.Accepts(static_cast<double>(n))) return KeyRead::OutOfRange;
      if (k.kind == SettingKind::Int)
        *static_cast<int*>(k.member) = static_cast<int>(n);
      else
        *static_cast<uint32_t*>(k.member) = static_cast<uint32_t>(n);
      return KeyRead::Taken;
    }
    case SettingKind::SignedLowByte:
    case SettingKind::Byte:
    case SettingKind::ItalicByte: {
      long n;
      if (!ini.GetWholeNumber(key, s, n)) return KeyRead::OutOfRange;
      if (n == kIniMissingInt) return KeyRead::Missing;
      if (!SpellsAByte(n)) return KeyRead::OutOfRange;
      const int byte = static_cast<int>(static_cast<unsigned long>(n) & 0xFF);
      if (k.kind == SettingKind::SignedLowByte) {
        const int v = static_cast<signed char>(byte);
        if (!k.Accepts(v)) return KeyRead::OutOfRange;
        *static_cast<int*>(k.member) = v;
      } else {
        if (!k.Accepts(byte)) return KeyRead::OutOfRange;
        *static_cast<BYTE*>(k.member) = static_cast<BYTE>(byte);
      }
      return KeyRead::Taken;
    }
    case SettingKind::ByteAnyValue: {
      // Missing or out of range: the marker's low byte, 0.
      long n = 0;
      const bool number = ini.GetWholeNumber(key, s, n);
      const int byte = static_cast<int>(static_cast<unsigned long>(n) & 0xFF);
      const bool held = number && n != kIniMissingInt && SpellsAByte(n) && k.Accepts(byte);
      *static_cast<BYTE*>(k.member) = held ? static_cast<BYTE>(byte) : 0;
      return held || (number && n == kIniMissingInt) ? KeyRead::Taken : KeyRead::OutOfRange;
    }
    case SettingKind::UIntAnyValue: {
      long n;
      if (!ini.GetWholeNumber(key, s, n)) return KeyRead::OutOfRange;
      *static_cast<uint32_t*>(k.member) = static_cast<uint32_t>(n);
      return KeyRead::Taken;
    }
    case SettingKind::Bool:
      *static_cast<bool*>(k.member) = ini.GetBool(key, s);
      return KeyRead::Taken;
    case SettingKind::LevelAsBool:
      *static_cast<BYTE*>(k.member) = ini.GetBool(key, s) ? 1 : 0;
      return KeyRead::Taken;
    case SettingKind::String: {
      const CString v = ini.GetString(key, s);
      if (!v.IsEmpty()) *static_cast<CString*>(k.member) = v;
      return KeyRead::Taken;
    }
    case SettingKind::Char: {
      const CString v = ini.GetString(key, s);
      if (!v.IsEmpty()) *static_cast<char*>(k.member) = v[0];
      return KeyRead::Taken;
    }
    case SettingKind::FaceName: {
      const CString v = ini.GetString(key, s);
      if (!v.IsEmpty()) {
        // Longer names are cut to the field's 31 characters.
        char* face = static_cast<char*>(k.member);
        std::memset(face, 0, LF_FACESIZE);
        std::memcpy(face, v.data(), v.size() < LF_FACESIZE - 1 ? v.size() : LF_FACESIZE - 1);
      }
      return KeyRead::Taken;
    }
  }
  return KeyRead::Taken;
}

// Value sets of the keys whose dialogs offer a list of choices.
bool SignedWithinTwenty(double lowByte) {
  const int v = static_cast<signed char>(static_cast<int>(lowByte));
  return v >= -20 && v <= 20;
}
bool AntialiasingChoice(double v) { return v == 0 || v == 2 || v == 4; }
bool SerialRate(double v) {
  for (int rate : {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200})
    if (v == rate) return true;
  return false;
}

int BoundedCount(int count) { return count < 0 ? 0 : (count > kDisplayListSize ? kDisplayListSize : count); }

// The shown names, then the held ones not shown, within the list's capacity.
void WriteList(CIniFile& ini, const char* section, const char* countKey, const char* entryFormat, int count,
               const CString* names, const std::vector<CString>& held) {
  std::vector<CString> all(names, names + BoundedCount(count));
  for (const CString& name : held)
    if (all.size() < static_cast<size_t>(kDisplayListSize) && std::find(all.begin(), all.end(), name) == all.end())
      all.push_back(name);
  ini.SetInt(countKey, static_cast<long>(all.size()), "", section);
  for (size_t i = 0; i < all.size(); ++i)
    ini.SetString(FormatC(entryFormat, static_cast<int>(i)).c_str(), all[i].c_str(), "", section);
}

// Missing when the file has no count, OutOfRange when its count is no whole
// number ("inf"): the list stays as it was.
KeyRead ReadList(const CIniFile& ini, const char* section, const char* countKey, const char* entryFormat, int& count,
                 CString* names) {
  long n;
  if (!ini.GetWholeNumber(countKey, section, n)) return KeyRead::OutOfRange;
  if (n == kIniMissingInt) return KeyRead::Missing;
  // A count beyond the list's capacity is held at the capacity.
  count = BoundedCount(static_cast<int>(n));
  for (int i = 0; i < count; ++i) {
    const CString v = ini.GetString(FormatC(entryFormat, i).c_str(), section);
    if (!v.IsEmpty()) names[i] = v;
  }
  return KeyRead::Taken;
}

// Names the keys whose values were not taken (the first few of them).
CString RefusedValuesReason(const std::vector<CString>& keys) {
  return CString(RefusedValuesText(std::vector<std::string>(keys.begin(), keys.end())));
}

}  // namespace

bool SettingKey::Admit(double& value) const {
  if (!std::isfinite(value)) return false;
  if (wrapsAround && std::fabs(value) > 180.0) {
    // Turns beyond a few thousand are no direction anyone gave: refused, not
    // reduced to whatever their last digits happen to make.
    if (std::fabs(value) > kLargestWrappedAngle) return false;
    value = std::remainder(value, 360.0);
  }
  if (kind != SettingKind::Float) return Accepts(value);
  // No float holds a value beyond the float range (narrowing it would be
  // undefined); the ends of the range are judged as floats too.
  constexpr double kLargestFloat = std::numeric_limits<float>::max();
  if (std::fabs(value) > kLargestFloat) return false;
  auto asFloat = [](double v) { return std::fabs(v) <= kLargestFloat ? static_cast<double>(static_cast<float>(v)) : v; };
  const double held = asFloat(value);
  if (!(held >= asFloat(low) && held <= asFloat(high)) || (accepts != nullptr && !accepts(held))) return false;
  value = held;
  return true;
}

std::vector<SettingKey> SettingsKeyTable(CViewSettings& v) {
  using K = SettingKind;
  std::vector<SettingKey> t;
  t.reserve(190);
  auto add = [&t](const char* section, const char* key, K kind, void* member, bool deviceKey = false) -> SettingKey& {
    t.push_back(SettingKey{section, CString(key), kind, member, deviceKey});
    return t.back();
  };
  // The ranges are those the dialogs that edit the values allow, or where no
  // dialog bounds a value, those its use can take.

  add(kObservationSection, "Latitude", K::Degrees, &v.m_observerLatitude).Within(-90.0, 90.0);
  add(kObservationSection, "Longitude", K::Degrees, &v.m_observerLongitude).Within(-180.0, 180.0).WrapsAround();
  add(kObservationSection, "UTCP", K::Double, &v.m_utcOffset).Within(-24.0, 24.0);
  add(kObservationSection, "Pressure", K::Double, &v.m_pressure).Within(0.0, kHighestAirPressure);
  add(kObservationSection, "Temperature", K::Double, &v.m_temperature).Within(kColdestAirTemperature, kHottestAirTemperature);
  add(kObservationSection, "Elevation", K::Double, &v.m_observerElevation).Within(-2147483648.0, 2147483647.0);

  add(kApplication, "Magnitude0", K::Float, &v.m_magnitudeZero).Within(1.0, CViewSettings::kLargestMagnitudeZero);
  add(kApplication, "Star magnitude limit", K::Float, &v.m_starMagnitudeLimit).Within(-50.0, 15.0);
  add(kApplication, "Deep Sky magnitude limit", K::Double, &v.m_deepSkyMagnitudeLimit);
  add(kApplication, "Milk Way luminosity", K::Byte, &v.m_milkyWayLuminosity).Within(0, 6);
  add(kApplication, "Comets magnitude limit", K::Double, &v.m_cometMagnitudeLimit);
  add(kApplication, "Asteroids magnitude limit", K::Double, &v.m_asteroidMagnitudeLimit);
  add(kApplication, "Constellations Language", K::Byte, &v.m_constellationNameLanguage).Within(0, 3);
  add(kApplication, "Stars names Language", K::Byte, &v.m_starNameStyle).Within(0, 3);
  add(kApplication, "Landscape elevation", K::Byte, &v.m_landscapeElevation).OneOf(SignedWithinTwenty);
  add(kApplication, "Landscape orientation", K::Int, &v.m_landscapeOrientation).Within(0, 359);
  add(kApplication, "Cloudy sky", K::Bool, &v.m_showCloudySky);
  add(kApplication, "Real time cloud map", K::Bool, &v.m_realTimeCloudMap);
  add(kApplication, "Coordinates", K::Bool, &v.m_showRule);
  add(kApplication, "Planets Names", K::Bool, &v.m_showPlanetNames);
  add(kApplication, "Constellations Names", K::Bool, &v.m_showConstellationNames);
  add(kApplication, "Stars Names", K::Bool, &v.m_showStarNames);
  add(kApplication, "Constellation Borders", K::Bool, &v.m_showConstellationBorders);
  add(kApplication, "Deep Sky Objects", K::Bool, &v.m_showDeepSkyObjects);
  add(kApplication, "Deep Sky Objects Names", K::Bool, &v.m_showDeepSkyNames);
  add(kApplication, "Constellations Figures", K::Bool, &v.m_showConstellationFigures);
  add(kApplication, "Landscape", K::Bool, &v.m_showLandscape);
  add(kApplication, "Status line", K::Bool, &v.m_showStatusLine);
  add(kApplication, "Equator", K::Bool, &v.m_showEquator);
  add(kApplication, "Ecliptic", K::Bool, &v.m_showEcliptic);
  add(kApplication, "Sky2000", K::Bool, &v.m_useSky2000);
  add(kApplication, "Tycho2", K::Bool, &v.m_useTycho2);
  add(kApplication, "Deep Sky Objects pictures", K::Bool, &v.m_showDeepSkyPictures);
  add(kApplication, "Show Comets", K::Bool, &v.m_showComets);
  add(kApplication, "Show asteroids", K::Bool, &v.m_showAsteroids);
  add(kApplication, "Compute satellites positions", K::Bool, &v.m_computeSatellitePositions);
  add(kApplication, "Show satellites names", K::Bool, &v.m_showSatelliteNames);
  add(kApplication, "Sky", K::Bool, &v.m_naturalSkyColor);
  add(kApplication, "Show AR Grid", K::Bool, &v.m_showEquatorialGrid);
  add(kApplication, "Show AZ Grid", K::Bool, &v.m_showHorizontalGrid);
  add(kApplication, "Show orbits", K::Bool, &v.m_showOrbits);
  add(kApplication, "Show Milk Way", K::LevelAsBool, &v.m_milkyWay);
  add(kApplication, "Seti", K::Bool, &v.m_showSetiWorkUnits);
  add(kApplication, "Planetarium", K::Bool, &v.m_planetariumMode);
  add(kApplication, "Landscape path", K::String, &v.m_landscapeFile);
  add(kApplication, "Seti path", K::String, &v.m_setiClientStatePath);
  add(kApplication, "Zoom Value", K::Float, &v.m_zoomStep).Within(1.01, 10.0);
  add(kApplication, "Edit tips at startup", K::Bool, &v.m_showTipsAtStartup);
  add(kApplication, "Edit alerts at startup", K::Bool, &v.m_showAlertsAtStartup);
  add(kApplication, "Show alert about time zone", K::Bool, &v.m_showTimeZoneAlert);
  add(kApplication, "Moon scale factor", K::Float, &v.m_moonScaleFactor).Within(0.01, 100.0);
  add(kApplication, "Sun scale factor", K::Float, &v.m_sunScaleFactor).Within(0.01, 100.0);
  add(kApplication, "Sky color (red)", K::Byte, &v.m_skyColorRed);
  add(kApplication, "Sky color (green)", K::Byte, &v.m_skyColorGreen);
  add(kApplication, "Sky color (blue)", K::Byte, &v.m_skyColorBlue);

  add(kUpdate, "Automatic", K::Bool, &v.m_autoUpdateElements);
  add(kUpdate, "Comets", K::Bool, &v.m_autoUpdateComets);
  add(kUpdate, "Asteroids", K::Bool, &v.m_autoUpdateAsteroids);
  add(kUpdate, "Satellites", K::Bool, &v.m_autoUpdateSatellites);

  add(kDss, "On", K::Bool, &g_dssEnabled);
  // 0 is what a missing key gives (nothing chosen), and so what the file
  // holds after a start without these keys.
  add(kDss, "Server", K::ByteAnyValue, &g_dssServer).Within(0, 3);
  add(kDss, "Mode", K::ByteAnyValue, &g_dssMode).Within(0, 2);
  add(kDss, "Options", K::ByteAnyValue, &g_dssOptions).Within(0, 3);

  add(kAnimation, "Methode", K::IntReadAsDouble, &v.m_animationMethod).Within(1, 3);
  add(kAnimation, "Days span", K::Double, &v.m_animationStepDays).Within(0.0, 1e19);
  add(kAnimation, "Hours span", K::Double, &v.m_animationStepHours).Within(0.0, 1e17);
  add(kAnimation, "Minutes span", K::Double, &v.m_animationStepMinutes).Within(0.0, 1e17);
  add(kAnimation, "Secondes span", K::Double, &v.m_animationStepSeconds).Within(0.0, 1e17);
  add(kAnimation, "FPS", K::Double, &v.m_animationFps).Within(0.0, 500.0);
  add(kAnimation, "Animation X", K::Double, &v.m_animationSpeedFactor).Within(CViewSettings::kMinAnimationSpeed, CViewSettings::kMaxAnimationSpeed);
  add(kAnimation, "Automatique", K::Bool, &v.m_animationAutomatic);
  add(kAnimation, "Real time", K::Bool, &v.m_realTime);

  add(kTelescope, "Drivers type LX200", K::Bool, &v.m_useLx200Driver);
  add(kTelescope, "Serial port", K::String, &g_telescopePort);
  // The serial dialog keeps any number typed (a text that is none as 0); the
  // connection names a speed the line cannot take, and the bits never reach
  // the line.
  add(kTelescope, "Speed", K::Int, &g_telescopeBaudRate);
  add(kTelescope, "Parity", K::Char, &g_telescopeParity);
  add(kTelescope, "Data bits", K::Int, &g_telescopeDataBits);
  add(kTelescope, "Stop bits", K::Int, &g_telescopeStopBits);

  add(kFonts, "Borders color", K::Colour, &v.m_borderColor);
  add(kFonts, "Figures color", K::Colour, &v.m_figureColor);
  add(kFonts, "Stars names color", K::Colour, &v.m_starNameColor);
  add(kFonts, "Deek Sky names color", K::Colour, &v.m_deepSkyNameColor);
  add(kFonts, "Constellations names color", K::Colour, &v.m_constellationNameColor);
  add(kFonts, "Planets names color", K::Colour, &v.m_planetNameColor);
  add(kFonts, "Rule color", K::Colour, &v.m_ruleColor);
  add(kFonts, "Ecliptic color", K::Colour, &v.m_eclipticColor);
  add(kFonts, "Equateur color", K::Colour, &v.m_equatorColor);
  add(kFonts, "Comets names color", K::Colour, &v.m_cometNameColor);
  add(kFonts, "Asteroids names color", K::Colour, &v.m_asteroidNameColor);
  add(kFonts, "Grids color", K::Colour, &v.m_gridColor);
  add(kFonts, "Probes names color", K::Colour, &v.m_probeNameColor);
  add(kFonts, "Horizon line color", K::Colour, &v.m_horizonLineColor);
  add(kFonts, "Orbits line color", K::Colour, &v.m_orbitLineColor);
  // A colour is red, green and blue bytes with the top byte zero.
  for (size_t i = t.size() - 15; i < t.size(); ++i) t[i].Within(0, 0xFFFFFF);
  for (const FontKeys& f : kFontKeys)
    add(kFonts, (CString(f.prefix) + " font").c_str(), K::FaceName, v.m_labelLogFonts[f.kind].lfFaceName);
  for (const FontKeys& f : kFontKeys)
    add(kFonts, (CString(f.prefix) + " font size").c_str(), K::Int, &v.m_labelLogFonts[f.kind].lfHeight)
        .Within(-kLargestLabelFontSize, kLargestLabelFontSize);
  for (const FontKeys& f : kFontKeys)
    add(kFonts, (CString(f.prefix) + " font bold").c_str(), K::Int, &v.m_labelLogFonts[f.kind].lfWeight)
        .Within(0, 1000);
  for (const FontKeys& f : kFontKeys)
    add(kFonts, (CString(f.prefix) + " font italic").c_str(), K::ItalicByte, &v.m_labelLogFonts[f.kind].lfItalic);

  add(k3D, "Texture level", K::Byte, &v.m_textureLevel).Within(1, 4);
  add(k3D, "Antialiasing", K::Byte, &v.m_antialiasing).OneOf(AntialiasingChoice);
  add(k3D, "Bump mapping", K::Byte, &v.m_bumpMapping).Within(0, 15);
  add(k3D, "LensFlare", K::Bool, &v.m_lensFlare);
  add(k3D, "Reflection", K::Bool, &v.m_reflection);
  add(k3D, "Atmospheres", K::Bool, &v.m_showAtmospheres);
  add(k3D, "Cloud shadows", K::Bool, &v.m_cloudShadows);
  add(k3D, "Wire", K::Bool, &v.m_wireframe);
  add(k3D, "Star picture", K::String, &v.m_starPictureFile);
  // The depth format and the interval are checked against what the adapter
  // gives when the device is made, which names the values it drops.
  add(k3D, "Back Buffer", K::Int, &v.m_depthStencilFormat, true);
  add(k3D, "Interval", K::UIntAnyValue, &v.m_presentInterval, true);
  add(k3D, "MipMapping", K::Bool, &v.m_mipMapping, true);
  add(k3D, "Compression", K::Bool, &v.m_textureCompression, true);
  add(k3D, "VProcessing", K::Byte, &v.m_vertexProcessing, true).Within(0, 2);

  add(kInternet, "Use proxy", K::Bool, &v.m_useProxy);
  add(kInternet, "Proxy name", K::String, &v.m_proxyName);

  add(kGps, "Serial port", K::SignedLowByte, &v.m_gpsPort).Within(1, 20);
  add(kGps, "Speed", K::Int, &v.m_gpsBaudRate).OneOf(SerialRate);
  add(kGps, "Parity", K::SignedLowByte, &v.m_gpsParity).Within(1, 3);
  add(kGps, "Data bits", K::SignedLowByte, &v.m_gpsDataBits).Within(4, 8);
  add(kGps, "Stop bits", K::SignedLowByte, &v.m_gpsStopBits).Within(1, 2);
  add(kGps, "Device", K::String, &v.m_gpsDevice);
  return t;
}

const SettingKey* KeyOfMember(const std::vector<SettingKey>& table, const void* member) {
  for (const SettingKey& k : table)
    if (k.member == member) return &k;
  return nullptr;
}

bool CViewSettings::SaveSettings(const CString& path) {
  const CString file = SettingsFilePath(*this, path);
  m_settingsSaveProblem.Empty();
  m_settingsKeptCopy.Empty();
  m_settingsKeptCopyReason.Empty();
  // What the file holds beyond what was read would be lost: a copy is kept
  // beside it first, or the file is left alone.
  const auto unread = m_filesReadInPart.find(file);
  if (unread != m_filesReadInPart.end()) {
    std::string copy, problem;
    if (!KeepCopyBeside(file.c_str(), copy, problem)) {
      m_settingsSaveProblem = "the file was not read whole and " + problem;
      return false;
    }
    m_settingsKeptCopy = copy;
    m_settingsKeptCopyReason = unread->second;
  }
  CIniFile ini;
  ini.Create();
  for (const SettingKey& k : SettingsKeyTable(*this)) {
    if (k.deviceKey && !m_videoConfigValid) continue;
    WriteKey(ini, k);
  }
  WriteList(ini, kComets, "Number of comets", "Comets nb %i", g_displayedCometCount, g_displayedCometNames,
            m_heldCometNames);
  WriteList(ini, kAsteroids, "Number of asteroids", "Asteroids nb %i", g_displayedAsteroidCount,
            g_displayedAsteroidNames, m_heldAsteroidNames);
  if (!ini.Save(file.c_str())) {
    m_settingsSaveProblem = ini.GetProblem();
    return false;
  }
  if (unread != m_filesReadInPart.end()) {
    m_filesReadInPart.erase(unread);
    if (file == m_unreadSettingsFile) m_unreadSettingsFile.Empty();
  }
  return true;
}

bool CViewSettings::LoadSettings(const CString& path) {
  const CString file = SettingsFilePath(*this, path);
  CIniFile ini;
  // A missing file reads like one without keys; one that is there but
  // cannot be read, whose observation block stops the reading, or that holds
  // values out of their ranges is noted, so that the save keeps a copy of it.
  const bool loaded = ini.Load(file.c_str());
  auto unread = [&](const CString& reason) {
    m_unreadSettingsFile = file;
    m_unreadSettingsReason = reason;
    m_filesReadInPart[file] = reason;
  };
  // Read again: what this reading leaves out is what counts now.
  if (file == m_unreadSettingsFile) m_unreadSettingsFile.Empty();
  m_filesReadInPart.erase(file);
  if (!loaded && !ini.LoadFoundNoFile()) unread("it cannot be read: " + ini.GetProblem());
  std::vector<CString> refused;
  const std::vector<SettingKey> table = SettingsKeyTable(*this);
  for (const SettingKey& k : table) {
    const KeyRead read = ReadKey(ini, k);
    // A value out of range costs that value alone; a missing observation key
    // ends the reading there.
    if (read == KeyRead::OutOfRange) refused.push_back(k.key);
    if (read == KeyRead::Missing && k.section == kObservationSection) {
      if (loaded) unread("its observation block lacks \"" + k.key + "\", so nothing after it was read");
      ini.Close();
      return false;
    }
  }
  // A list read replaces the names held aside from an earlier one.
  const KeyRead comets =
      ReadList(ini, kComets, "Number of comets", "Comets nb %i", g_displayedCometCount, g_displayedCometNames);
  if (comets == KeyRead::Taken) m_heldCometNames.clear();
  if (comets == KeyRead::OutOfRange) refused.push_back("Number of comets");
  const KeyRead asteroids = ReadList(ini, kAsteroids, "Number of asteroids", "Asteroids nb %i",
                                     g_displayedAsteroidCount, g_displayedAsteroidNames);
  if (asteroids == KeyRead::Taken) m_heldAsteroidNames.clear();
  if (asteroids == KeyRead::OutOfRange) refused.push_back("Number of asteroids");
  if (!refused.empty()) unread(RefusedValuesReason(refused));
  MatchDisplayedLists();
  ini.Close();
  return true;
}

CString CViewSettings::KeepUnreadSettingsFile(const CString& path) {
  const CString file = SettingsFilePath(*this, path);
  const auto unread = m_filesReadInPart.find(file);
  if (unread == m_filesReadInPart.end()) return CString();
  std::string copy, problem;
  // The file is named as the system names it; the text is the window's.
  CString text = "The settings file " + ShownPath(file) + " could not be read whole (" + unread->second + ").";
  if (!KeepCopyBeside(file.c_str(), copy, problem)) {
    // The save tries again, and leaves the file alone when it cannot.
    return text + " No copy of it can be kept (" + CString(problem) +
           "), so it is not written over when the program ends.";
  }
  // Kept (or nothing there to keep): the save may write the file.
  m_filesReadInPart.erase(unread);
  if (file == m_unreadSettingsFile) m_unreadSettingsFile.Empty();
  if (copy.empty()) return text + " The settings not read keep their default values.";
  return text + " The settings not read keep their default values; the file as it was is kept in " + ShownPath(copy) +
         ", and the settings in use replace it when the program ends.";
}
