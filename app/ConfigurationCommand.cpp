// "Nuvarine configuration...": the view's settings go into the options
// dialog, and after "Apply" come back, with whatever depends on them redone:
// star tiles, the work unit, the sky positions and, when a 3D setting
// changed, the device.
#include <strings.h>
#include <unistd.h>

#include <algorithm>

#include "Catalogues.h"
#include "InstallPath.h"
#include "Nuvarine2View.h"
#include "OptionsDialog.h"
#include "PathText.h"
#include "Resource.h"
#include "SolarSystemTypes.h"

// Remembers the page the options dialog was left on. It is saved after every run of the dialog,
// Cancel included, and shown first the next time.
int g_lastOptionsPage = 0;

namespace {

// Texts of values 1 to 3 of the constellation-name and star-label choices.
constexpr UINT kLanguageStrings[3] = {1042, 1043, 1044};
// Entry i holds the text for choice value i + 1, so valid values are 1 to 3.
constexpr UINT kStarLabelStrings[3] = {1045, 1046, 1047};

// A value outside 1 to 3 gives empty text. ChoiceValue then returns 0 for it, and OptionsToView
// keeps the view's value unchanged.
CString ChoiceText(const UINT (&strings)[3], int value) {
  return value >= 1 && value <= 3 ? AfxString(strings[value - 1]) : CString();
}

// The value whose text is exactly `text`; 0 when none is.
int ChoiceValue(const UINT (&strings)[3], const CString& text) {
  // Texts are compared exactly, case included, and the first equal entry wins.
  for (int i = 0; i < 3; ++i)
    if (text == AfxString(strings[i])) return i + 1;
  return 0;
}

// The file name of a path (either separator).
CString FileNamePart(const CString& path) {
  // Either separator counts. For example, "a\\b/c.png" gives "c.png", a path with no separator is
  // returned whole, and one ending in a separator gives an empty name.
  const size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : CString(path.substr(cut + 1));
}

// Compares with strcasecmp, so file names differing only in case count as the same.
bool SameIgnoringCase(const CString& a, const CString& b) { return ::strcasecmp(a.c_str(), b.c_str()) == 0; }

// Record indices of the listed names (first record of each name, any case);
// names without a record are dropped. Returns how many were found.
template <typename NameOf>
int MatchNames(const CString* names, int nameCount, int recordCount, NameOf nameOf, int* indices) {
  int found = 0;
  // The count is clamped to 0..kSelectionCapacity, so `indices` is never written past that many
  // entries. Results keep the order of `names`, and a name listed twice yields its index twice.
  nameCount = std::max(0, std::min(nameCount, kSelectionCapacity));
  for (int j = 0; j < nameCount; ++j) {
    for (int i = 0; i < recordCount; ++i) {
      if (SameIgnoringCase(names[j], nameOf(i))) {
        // Breaking here keeps the first record of a name when several records share it.
        indices[found++] = i;
        break;
      }
    }
  }
  return found;
}

}  // namespace

// Copies the view's settings into the dialog's form, converting them on the way. Choices become
// their texts, file names become full paths, luminosity is shifted by 3, and mip mapping becomes 0
// or 1. OptionsToView reverses each of these conversions.
OptionsSettings CNuvarine2View::OptionsFromView() const {
  OptionsSettings s;
  s.installFolder = m_installFolder.c_str();
  s.showConstellationNames = m_showConstellationNames;
  s.showConstellationBorders = m_showConstellationBorders;
  s.showConstellationFigures = m_showConstellationFigures;
  s.constellationLanguageText = ChoiceText(kLanguageStrings, m_constellationNameLanguage);
  s.showStarNames = m_showStarNames;
  s.useSky2000 = m_useSky2000;
  s.useTycho2 = m_useTycho2;
  s.starMagnitudeLimit = m_starMagnitudeLimit;
  s.magnitudeZero = m_magnitudeZero;
  s.starNameStyleText = ChoiceText(kStarLabelStrings, m_starNameStyle);
  // The install folder as the system names it, shown as the window's text.
  s.starPicturePath = ShownPath(m_installFolder) + "\\textures\\stars\\" + m_starPictureFile;
  s.showDeepSkyObjects = m_showDeepSkyObjects;
  s.showDeepSkyNames = m_showDeepSkyNames;
  s.showDeepSkyPictures = m_showDeepSkyPictures;
  s.deepSkyMagnitudeLimit = m_deepSkyMagnitudeLimit;
  s.milkyWay = m_milkyWay;
  // The view stores luminosity 3 higher than the dialog shows it; for example, a stored 3 appears
  // as 0. OptionsToView adds the 3 back.
  s.milkyWayLuminosity = m_milkyWayLuminosity - 3;
  s.showPlanetNames = m_showPlanetNames;
  s.showComets = m_showComets;
  s.showAsteroids = m_showAsteroids;
  s.showOrbits = m_showOrbits;
  s.cometMagnitudeLimit = m_cometMagnitudeLimit;
  s.asteroidMagnitudeLimit = m_asteroidMagnitudeLimit;
  // Every loaded comet and asteroid name is offered. The selections below are indices into these
  // same lists.
  for (int i = 0; i < g_cometCount; ++i) s.cometNames.push_back(g_comets[i].name);
  for (int i = 0; i < g_asteroidCount; ++i) s.asteroidNames.push_back(g_asteroids[i].name);
  // Unused selection slots hold -1, which take() in OptionsToView skips.
  std::fill(std::begin(s.selectedComets), std::end(s.selectedComets), -1);
  std::fill(std::begin(s.selectedAsteroids), std::end(s.selectedAsteroids), -1);
  // Displayed names that no longer match a loaded record are dropped, so the selected count can be
  // smaller than the displayed count.
  s.selectedCometCount = MatchNames(
      g_displayedCometNames, g_displayedCometCount, g_cometCount, [](int i) { return CString(g_comets[i].name); },
      s.selectedComets);
  s.selectedAsteroidCount = MatchNames(
      g_displayedAsteroidNames, g_displayedAsteroidCount, g_asteroidCount,
      [](int i) { return CString(g_asteroids[i].name); }, s.selectedAsteroids);
  s.showRule = m_showRule;
  s.showEquatorialGrid = m_showEquatorialGrid;
  s.showHorizontalGrid = m_showHorizontalGrid;
  s.showEquator = m_showEquator;
  s.showEcliptic = m_showEcliptic;
  s.showStatusLine = m_showStatusLine;
  s.naturalSkyColor = m_naturalSkyColor;
  s.showLandscape = m_showLandscape;
  s.showCloudySky = m_showCloudySky;
  // The stored byte is read as signed, so 250 becomes -6. OptionsToView casts it back the same
  // way.
  s.landscapeElevation = static_cast<signed char>(m_landscapeElevation);
  s.landscapeOrientation = m_landscapeOrientation;
  s.landscapePath = ShownPath(m_installFolder) + "\\textures\\landscapes\\" + m_landscapeFile;
  s.setiClientStatePath = m_setiClientStatePath;
  s.showSetiWorkUnits = m_showSetiWorkUnits;
  s.antialiasing = m_antialiasing;
  s.textureLevel = m_textureLevel;
  s.bumpMapping = m_bumpMapping;
  s.showAtmospheres = m_showAtmospheres;
  s.reflection = m_reflection;
  s.lensFlare = m_lensFlare;
  s.wireframe = m_wireframe;
  s.textureCompression = m_textureCompression;
  s.cloudShadows = m_cloudShadows;
  s.realTimeCloudMap = m_realTimeCloudMap;
  s.depthStencilFormat = m_depthStencilFormat;
  s.presentInterval = m_presentInterval;
  // The view's boolean mip mapping becomes 1 or 0. OptionsToView treats only exactly 1 as on.
  s.mipMapping = m_mipMapping ? 1 : 0;
  s.vertexProcessing = m_vertexProcessing;
  // The dialog is told which multisample levels the device accepted.
  s.multisample2Supported = m_multisample2Accepted;
  s.multisample4Supported = m_multisample4Accepted;
  s.computeSatellitePositions = m_computeSatellitePositions;
  s.showSatelliteNames = m_showSatelliteNames;
  return s;
}

void CNuvarine2View::OptionsToView(const OptionsSettings& s) {
  // Text matching no choice yields 0, which leaves the current language, and below the current
  // label style, as they were.
  if (const int language = ChoiceValue(kLanguageStrings, s.constellationLanguageText))
    m_constellationNameLanguage = static_cast<BYTE>(language);
  if (const int style = ChoiceValue(kStarLabelStrings, s.starNameStyleText)) m_starNameStyle = static_cast<BYTE>(style);
  m_showConstellationNames = s.showConstellationNames;
  m_showConstellationBorders = s.showConstellationBorders;
  m_showConstellationFigures = s.showConstellationFigures;
  m_showStarNames = s.showStarNames;
  m_useSky2000 = s.useSky2000;
  m_useTycho2 = s.useTycho2;
  m_starMagnitudeLimit = static_cast<float>(s.starMagnitudeLimit);
  m_magnitudeZero = static_cast<float>(s.magnitudeZero);
  // Only the file name is kept, and any folder in the dialog's path is dropped. OptionsFromView
  // rebuilds the path under the install folder's textures\\stars, and the landscape path below is
  // handled the same way.
  m_starPictureFile = FileNamePart(s.starPicturePath);
  m_showDeepSkyObjects = s.showDeepSkyObjects;
  m_showDeepSkyNames = s.showDeepSkyNames;
  m_showDeepSkyPictures = s.showDeepSkyPictures;
  m_deepSkyMagnitudeLimit = s.deepSkyMagnitudeLimit;
  m_milkyWay = static_cast<BYTE>(s.milkyWay);
  m_milkyWayLuminosity = static_cast<BYTE>(s.milkyWayLuminosity + 3);
  m_showPlanetNames = s.showPlanetNames;
  m_showComets = s.showComets;
  m_showAsteroids = s.showAsteroids;
  m_showOrbits = s.showOrbits;
  m_cometMagnitudeLimit = s.cometMagnitudeLimit;
  m_asteroidMagnitudeLimit = s.asteroidMagnitudeLimit;
  // The picks become the displayed lists (never more than a list holds, and
  // only indices of loaded records).
  auto take = [](const int* picks, int count, int recordCount, auto nameOf, CString* names, int* indices) {
    // Picks outside 0..recordCount-1 (the -1 fillers included) are skipped, and the kept ones are
    // packed to the front. For example, picks {4, -1, 9} with 5 records keep only 4 and return 1.
    int kept = 0;
    count = std::max(0, std::min(count, kSelectionCapacity));
    for (int i = 0; i < count; ++i) {
      if (picks[i] < 0 || picks[i] >= recordCount) continue;
      names[kept] = nameOf(picks[i]);
      indices[kept++] = picks[i];
    }
    return kept;
  };
  // The global displayed lists and their counts are replaced wholesale by the dialog's picks.
  g_displayedCometCount = take(
      s.selectedComets, s.selectedCometCount, g_cometCount, [](int i) { return CString(g_comets[i].name); },
      g_displayedCometNames, g_displayedCometIndices);
  g_displayedAsteroidCount = take(
      s.selectedAsteroids, s.selectedAsteroidCount, g_asteroidCount, [](int i) { return CString(g_asteroids[i].name); },
      g_displayedAsteroidNames, g_displayedAsteroidIndices);
  m_showRule = s.showRule;
  m_showEquatorialGrid = s.showEquatorialGrid;
  m_showHorizontalGrid = s.showHorizontalGrid;
  m_showEquator = s.showEquator;
  m_showEcliptic = s.showEcliptic;
  m_showStatusLine = s.showStatusLine;
  m_naturalSkyColor = s.naturalSkyColor;
  m_showLandscape = s.showLandscape;
  m_showCloudySky = s.showCloudySky;
  // Casting through signed char restores a negative elevation as the same byte OptionsFromView
  // read; for example, -6 is stored as 250.
  m_landscapeElevation = static_cast<BYTE>(static_cast<signed char>(s.landscapeElevation));
  m_landscapeOrientation = s.landscapeOrientation;
  m_landscapeFile = FileNamePart(s.landscapePath);
  m_setiClientStatePath = s.setiClientStatePath;
  m_showSetiWorkUnits = s.showSetiWorkUnits;
  m_antialiasing = static_cast<BYTE>(s.antialiasing);
  m_textureLevel = static_cast<BYTE>(s.textureLevel);
  m_bumpMapping = static_cast<BYTE>(s.bumpMapping);
  m_showAtmospheres = s.showAtmospheres;
  m_reflection = s.reflection;
  m_lensFlare = s.lensFlare;
  m_wireframe = s.wireframe;
  m_textureCompression = s.textureCompression;
  m_cloudShadows = s.cloudShadows;
  m_realTimeCloudMap = s.realTimeCloudMap;
  m_depthStencilFormat = s.depthStencilFormat;
  m_presentInterval = s.presentInterval;
  // Any value other than 1 turns mip mapping off.
  m_mipMapping = s.mipMapping == 1;
  m_vertexProcessing = static_cast<BYTE>(s.vertexProcessing);
  m_computeSatellitePositions = s.computeSatellitePositions;
  m_showSatelliteNames = s.showSatelliteNames;
  // The live cloud map is drawn on the atmospheres.
  if (m_realTimeCloudMap) m_showAtmospheres = true;
}

// Takes a snapshot of the settings whose change calls for a device reset in OnConfiguration.
// Vertex processing is not among them and is checked separately there.
CNuvarine2View::DeviceSettings CNuvarine2View::CurrentDeviceSettings() const {
  DeviceSettings d;
  d.showAtmospheres = m_showAtmospheres;
  d.antialiasing = m_antialiasing;
  d.textureLevel = m_textureLevel;
  d.bumpMapping = m_bumpMapping;
  // The drawing reads only whether the Milky Way is shown.
  d.milkyWayShown = m_milkyWay > 0;
  // The file names are compared without regard to case in operator== below.
  d.lensFlare = m_lensFlare;
  d.starPictureFile = m_starPictureFile;
  d.landscapeFile = m_landscapeFile;
  d.wireframe = m_wireframe;
  d.depthStencilFormat = m_depthStencilFormat;
  d.presentInterval = m_presentInterval;
  d.textureCompression = m_textureCompression;
  d.showCloudySky = m_showCloudySky;
  d.mipMapping = m_mipMapping;
  d.reflection = m_reflection;
  d.realTimeCloudMap = m_realTimeCloudMap;
  return d;
}

// Because file names are compared case-insensitively, renaming "Stars.png" to "stars.png" does not
// count as a change and so does not reset the device.
bool CNuvarine2View::DeviceSettings::operator==(const DeviceSettings& o) const {
  return showAtmospheres == o.showAtmospheres && antialiasing == o.antialiasing && textureLevel == o.textureLevel &&
         bumpMapping == o.bumpMapping && milkyWayShown == o.milkyWayShown && lensFlare == o.lensFlare &&
         SameIgnoringCase(starPictureFile, o.starPictureFile) && SameIgnoringCase(landscapeFile, o.landscapeFile) &&
         wireframe == o.wireframe && depthStencilFormat == o.depthStencilFormat &&
         presentInterval == o.presentInterval && textureCompression == o.textureCompression &&
         showCloudySky == o.showCloudySky && mipMapping == o.mipMapping && reflection == o.reflection &&
         realTimeCloudMap == o.realTimeCloudMap;
}

INT_PTR CNuvarine2View::RunOptionsDialog(Options& dialog) { return RunDialog(dialog); }

void CNuvarine2View::OnConfiguration() {
  // Both snapshots are taken before the dialog runs, so they are compared with the settings as
  // they stood before "Apply".
  const DeviceSettings before = CurrentDeviceSettings();
  const BYTE vertexProcessingBefore = m_vertexProcessing;

  Options dialog;
  dialog.m_settings = OptionsFromView();
  dialog.m_currentPage = g_lastOptionsPage;
  dialog.m_restoreDefaults = false;
  const INT_PTR result = RunOptionsDialog(dialog);
  // Saved before the result check, so Cancel also remembers the page.
  g_lastOptionsPage = dialog.m_currentPage;
  // On anything but OK the view is left untouched.
  if (result != IDOK) return;

  // "By default" ends without reading the pages: the values copied in go
  // back unchanged, then the defaults replace what they cover.
  OptionsToView(dialog.m_settings);
  // When the work unit cannot be loaded from the new path, showing work units is switched off
  // instead.
  if (m_showSetiWorkUnits && !LoadSetiWorkUnit(m_setiClientStatePath)) m_showSetiWorkUnits = false;
  // The star tiles the new settings call for load at the next frame.
  g_sky2000StarCount = 0;
  // Clearing the star counts and every tile slot empties the loaded stars.
  g_tycho2StarCount = 0;
  g_tycho2Part2StarCount = 0;
  std::fill(std::begin(m_sky2000TileSlots), std::end(m_sky2000TileSlots), 0);
  std::fill(std::begin(m_tycho2TileSlots), std::end(m_tycho2TileSlots), 0);
  // A failed change of folder is deliberately ignored.
  if (::chdir(ResolveInstallPath(m_installFolder, ".").c_str()) != 0) {
    // Paths used later are absolute: nothing depends on the current folder.
  }
  // Defaults are applied after the dialog's values, so they replace what they cover. This happens
  // before the sky positions and the device comparison, so both see the final settings.
  if (dialog.m_restoreDefaults) SetDefaultSettings();
  UpdateSkyPositions();

  // A change of vertex processing only shows a message here and does not itself reset the device.
  if (m_vertexProcessing != vertexProcessingBefore)
    ::MessageBox(GetSafeHwnd(), AfxString(304).c_str(), "Nuvarine 2.0", MB_OK);
  // The device objects are reset only when some compared 3D setting differs from the snapshot,
  // with the loading message shown first.
  if (!(CurrentDeviceSettings() == before)) {
    ShowLoadingMessage(2, IDS_INITIALIZING_3D, "");
    m_loadingWindow = 2;
    ResetObjectsForSwitch();
  }
}
