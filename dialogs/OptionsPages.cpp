// The nine pages of the configuration dialog. Each keeps plain members bound
// to its controls; Load and Store carry them from and to the dialog's
// settings.
#include <algorithm>
#include <filesystem>
#include <initializer_list>

#include "NumberFormat.h"
#include "OptionsDialog.h"
#include "PathText.h"

namespace {

// Name choices shown as texts: string ids of values 1, 2 and 3.
constexpr UINT kLanguageStrings[3] = {1042, 1043, 1044};
// Name choices work by their text, not their position: each page fills its combo with these three
// strings, and Load and Store carry the chosen text.
constexpr UINT kStarLabelStrings[3] = {1045, 1046, 1047};

// The file chosen for a path edit: kept only when its extension is the one
// asked for.
bool ChooseFileWithExtension(const char* extension, const char* initialName, const char* filter, CString& path) {
  // Filled only when the user confirms a file, so a failed or cancelled choice leaves `path` as it
  // was.
  CString chosen;
  if (!AfxChooseFile(TRUE, extension, initialName, filter, nullptr, chosen, true)) return false;
  // A confirmed file with another extension is dropped quietly, and the edit keeps its old text.
  if (!PathHasExtension(chosen, extension)) return false;
  path = chosen;
  return true;
}

// A picture chosen for a field whose file name alone is kept (the star
// picture, the landscape). One inside the install folder is judged by that
// name: the folder's own name, which code page 1252 may not hold, is never
// stored, and the field shows it for showing only. One elsewhere is judged
// whole, as every chosen name is.
bool ChooseNameKeptFile(const char* extension, const char* filter, const std::string& installFolder, CString& path) {
  // Works on the file system's own name rather than a CString, so the install-folder test sees
  // letters that code page 1252 lacks.
  std::string chosen;
  if (!AfxChooseFileSystemFile(TRUE, extension, nullptr, filter, nullptr, chosen)) return false;
  namespace fs = std::filesystem;
  // A file is inside only if it is longer than the folder and a '/' follows the folder's name. The
  // folder itself is never inside, and "C:/AppData/x" is not inside "C:/App". An empty install
  // folder matches nothing.
  auto inside = [](const std::string& file, const std::string& folder) {
    if (folder.empty()) return false;
    const std::string prefix = folder.back() == '/' ? folder : folder + "/";
    return file.size() > prefix.size() && file.compare(0, prefix.size(), prefix) == 0;
  };
  // For example, with install folder "C:/App", the file "C:/App/sky.tga" is inside at once by this
  // text comparison.
  bool within = inside(chosen, installFolder);
  // Runs only when the text test failed and there is a folder to compare with. Nothing is resolved
  // in the common case.
  if (!within && !installFolder.empty()) {
    // Reached another way (a link to the folder): its folders compared as
    // the system resolves them, the file's own name as chosen.
    std::error_code error;
    // If resolving the folder fails, `parent` stays empty and the error is kept, so `within` ends
    // false. If resolving the folder works but resolving the parent fails, `within` is also false,
    // and the whole name is judged.
    const std::string folder = fs::weakly_canonical(installFolder, error).string();
    const std::string parent = error ? std::string() : fs::weakly_canonical(fs::path(chosen).parent_path(), error).string();
    // Takes both the file lying directly in the resolved folder and one lying deeper below it.
    within = !error && (parent == folder || inside(parent, folder));
  }
  // Only '/' is looked for, so this relies on the chooser giving '/' as the separator, as the
  // prefix test does.
  const size_t cut = chosen.find_last_of('/');
  // Inside the folder, only the text after the last '/' is judged: "C:/App/sky.tga" gives
  // "sky.tga". Outside it, or with no '/', the whole chosen name is judged.
  const std::string kept = within && cut != std::string::npos ? chosen.substr(cut + 1) : chosen;
  // An empty text means the name can be kept. Any other text is the reason shown to the user, and
  // nothing is written to the field.
  const std::string refusal = PathRefusal(kept, true);
  if (!refusal.empty()) {
    ::MessageBox(nullptr, refusal.c_str(), nullptr, MB_OK | MB_ICONEXCLAMATION);
    return false;
  }
  // The field shows the whole chosen name even when only the file name was judged. The extension
  // is then checked on that shown form.
  const CString shown = ShownPath(chosen);
  if (!PathHasExtension(shown, extension)) return false;
  path = shown;
  return true;
}

// A path typed into an edit. One with a letter that the settings cannot keep
// is refused with that reason (the field keeps what was typed): as a '?' it
// would name another file, or none.
void DDX_PathText(CDataExchange* pDX, int id, CString& value) {
  // Filling the control needs no check. Only reading it back is validated.
  if (!pDX->m_bSaveAndValidate) return DDX_Text(pDX, id, value);
  // Read into a temporary so that a refused path leaves `value` as it was, while the edit keeps
  // the typed text.
  CString typed;
  DDX_Text(pDX, id, typed);
  // When the framework has already failed on this control, there is no text to judge.
  if (pDX->m_failed) return;
  // The control's own text is judged as UTF-8, not the CString. Judged after conversion, a letter
  // code page 1252 lacks would already be a '?'.
  const std::string refusal = PathRefusal(AfxGetDlgItemUtf8(pDX->m_pDlgWnd, id), true);
  if (!refusal.empty())
    pDX->Fail(refusal.c_str());
  else
    value = typed;
}

class Options2 : public OptionsPage {
 public:
  Options2() : OptionsPage(IDD_OPTIONS_CONSTELLATIONS) {}
  BOOL OnInitDialog() override {
    // The strings are added before the base initialization, which in MFC exchanges data. The combo
    // then already holds them when its text is set.
    for (UINT id : kLanguageStrings) AfxAddComboString(this, 1131, AfxString(id).c_str());
    return CDialog::OnInitDialog();
  }
  void DoDataExchange(CDataExchange* pDX) override {
    DDX_Check(pDX, 1132, m_showConstellationBorders);
    DDX_Check(pDX, 1130, m_showConstellationNames);
    DDX_Check(pDX, 1133, m_showConstellationFigures);
    // Saving reads the combo's text, and loading selects by text. A stored text that matches none
    // of the three strings is handled by AfxSetComboText.
    if (pDX->m_bSaveAndValidate) m_languageText = AfxGetComboText(this, 1131);
    else AfxSetComboText(this, 1131, m_languageText.c_str());
  }
  void Load(const OptionsSettings& s) override {
    m_showConstellationBorders = s.showConstellationBorders;
    m_showConstellationNames = s.showConstellationNames;
    m_showConstellationFigures = s.showConstellationFigures;
    m_languageText = s.constellationLanguageText;
    // The settings are copied into members first, then pushed to the controls in one exchange.
    UpdateData(FALSE);
  }
  void Store(OptionsSettings& s) const override {
    s.showConstellationBorders = m_showConstellationBorders;
    s.showConstellationNames = m_showConstellationNames;
    s.showConstellationFigures = m_showConstellationFigures;
    s.constellationLanguageText = m_languageText;
  }
  bool m_showConstellationBorders = false, m_showConstellationNames = false, m_showConstellationFigures = false;
  // The chosen language is kept as its displayed text, and the settings receive that same text.
  CString m_languageText;
};

class Options3 : public OptionsPage {
 public:
  Options3() : OptionsPage(IDD_OPTIONS_STARS) {
    // Ticking Tycho-2 ticks Sky2000 too (its stars come first); only the two
    // boxes change, whatever else was typed stays.
    MapCommand(1139, [this] {
      // Only ticking Tycho-2 acts. Unticking it leaves Sky2000 as it is.
      if (IsDlgButtonChecked(1139)) CheckDlgButton(1138, 1);
    });
    // One pixel a click. The size never goes below one pixel (from 1.5 the
    // down arrow gives 1, not 0.5), and it stops at 255 pixels, the settings
    // file's limit too: larger stars cover the view and the sky crawls.
    MapNotify(1141, UDN_DELTAPOS, [this](int delta) {
      // A negative delta grows the size by one, and a positive one shrinks it. For example, 254.5
      // goes up to 255 and then stops; 1.5 goes down to 1, and 1 goes no lower.
      constexpr double kLargest = 255.0;
      if (delta < 0 && m_magnitudeZero < kLargest) m_magnitudeZero = std::min(m_magnitudeZero + 1.0, kLargest);
      else if (delta > 0 && m_magnitudeZero > 1.0) m_magnitudeZero = std::max(m_magnitudeZero - 1.0, 1.0);
      // The spinner changes the number at once, and the read-only text follows. The exchange on
      // Apply carries only the text, so Store takes the number from `m_magnitudeZero`.
      ShowMagnitudeZero();
    });
    MapCommand(1182, [this] {
      CString path;
      // The chosen name goes into the edit only, not the member. It reaches `m_starPicturePath`
      // when Apply's exchange passes DDX_PathText.
      if (ChooseNameKeptFile(".tga", ".tga files| *.tga|", m_installFolder, path)) SetDlgItemText(1019, path.c_str());
    });
  }
  BOOL OnInitDialog() override {
    for (UINT id : kStarLabelStrings) AfxAddComboString(this, 1135, AfxString(id).c_str());
    return CDialog::OnInitDialog();
  }
  void DoDataExchange(CDataExchange* pDX) override {
    DDX_Check(pDX, 1134, m_showStarNames);
    DDX_Check(pDX, 1138, m_useSky2000);
    DDX_Check(pDX, 1139, m_useTycho2);
    DDX_Text(pDX, 1140, m_magnitudeZeroText);
    DDX_Text(pDX, 1143, m_starMagnitudeLimit);
    // A limit outside -50 to 15 fails the exchange.
    DDV_MinMaxDouble(pDX, m_starMagnitudeLimit, -50.0, 15.0);
    // After a failed check, the combo and the path are not exchanged, so their members keep their
    // previous values.
    if (pDX->m_failed) return;
    if (pDX->m_bSaveAndValidate) m_starNameStyleText = AfxGetComboText(this, 1135);
    else AfxSetComboText(this, 1135, m_starNameStyleText.c_str());
    DDX_PathText(pDX, 1019, m_starPicturePath);
  }
  void Load(const OptionsSettings& s) override {
    m_showStarNames = s.showStarNames;
    m_useSky2000 = s.useSky2000;
    m_useTycho2 = s.useTycho2;
    m_magnitudeZero = s.magnitudeZero;
    m_starMagnitudeLimit = s.starMagnitudeLimit;
    m_starNameStyleText = s.starNameStyleText;
    m_starPicturePath = s.starPicturePath;
    // The install folder is only read by the picture chooser. Store never writes it back.
    m_installFolder = s.installFolder;
    // Formatted before the exchange so that the edit shows the loaded size in the page's wording.
    m_magnitudeZeroText = MagnitudeZeroText();
    UpdateData(FALSE);
  }
  void Store(OptionsSettings& s) const override {
    s.showStarNames = m_showStarNames;
    s.useSky2000 = m_useSky2000;
    s.useTycho2 = m_useTycho2;
    s.magnitudeZero = m_magnitudeZero;
    s.starMagnitudeLimit = m_starMagnitudeLimit;
    s.starNameStyleText = m_starNameStyleText;
    s.starPicturePath = m_starPicturePath;
  }
  // The size goes into a localised format string, so the edit shows a sentence, not a bare number.
  CString MagnitudeZeroText() const { return FormatC(AfxString(568).c_str(), m_magnitudeZero).c_str(); }
  void ShowMagnitudeZero() {
    m_magnitudeZeroText = MagnitudeZeroText();
    SetDlgItemText(1140, m_magnitudeZeroText.c_str());
  }
  bool m_showStarNames = false, m_useSky2000 = false, m_useTycho2 = false;
  CString m_magnitudeZeroText;
  double m_magnitudeZero = 0.0, m_starMagnitudeLimit = 0.0;
  CString m_starNameStyleText, m_starPicturePath;
  std::string m_installFolder;
};

class Options4 : public OptionsPage {
 public:
  Options4() : OptionsPage(IDD_OPTIONS_DEEP_SKY) {}
  BOOL OnInitDialog() override {
    // The slider range matches the luminosity range, -3 to 3, before the first exchange places the
    // thumb.
    AfxSetSliderRange(this, 1153, -3, 3);
    return CDialog::OnInitDialog();
  }
  void DoDataExchange(CDataExchange* pDX) override {
    DDX_Check(pDX, 1144, m_showDeepSkyObjects);
    DDX_Check(pDX, 1145, m_showDeepSkyNames);
    DDX_Check(pDX, 1146, m_showDeepSkyPictures);
    DDX_Text(pDX, 1148, m_deepSkyMagnitudeLimit);
    DDX_Check(pDX, 1149, m_showMilkyWay);
    DDX_Slider(pDX, 1153, m_luminosity);
  }
  void Load(const OptionsSettings& s) override {
    m_showDeepSkyObjects = s.showDeepSkyObjects;
    m_showDeepSkyNames = s.showDeepSkyNames;
    m_showDeepSkyPictures = s.showDeepSkyPictures;
    m_deepSkyMagnitudeLimit = s.deepSkyMagnitudeLimit;
    // Any positive level ticks the box.
    m_showMilkyWay = s.milkyWay > 0;
    m_luminosity = s.milkyWayLuminosity;
    UpdateData(FALSE);
  }
  void Store(OptionsSettings& s) const override {
    s.showDeepSkyObjects = m_showDeepSkyObjects;
    s.showDeepSkyNames = m_showDeepSkyNames;
    s.showDeepSkyPictures = m_showDeepSkyPictures;
    s.deepSkyMagnitudeLimit = m_deepSkyMagnitudeLimit;
    // Store writes only 0 or 1. A loaded level of 2 or more therefore comes back as 1 after Apply.
    s.milkyWay = m_showMilkyWay ? 1 : 0;
    s.milkyWayLuminosity = m_luminosity;
  }
  bool m_showDeepSkyObjects = false, m_showDeepSkyNames = false, m_showDeepSkyPictures = false;
  double m_deepSkyMagnitudeLimit = 0.0;
  bool m_showMilkyWay = false;
  int m_luminosity = 0;
};

class Options5 : public OptionsPage {
 public:
  Options5() : OptionsPage(IDD_OPTIONS_PLANETS) {
    // Each button edits its own list and count. The page's copies change only when the selection
    // dialog ends with OK.
    MapCommand(1007, [this] { Select(m_cometNames, m_selectedComets, m_selectedCometCount); });
    MapCommand(1008, [this] { Select(m_asteroidNames, m_selectedAsteroids, m_selectedAsteroidCount); });
  }
  void DoDataExchange(CDataExchange* pDX) override {
    DDX_Check(pDX, 1154, m_showPlanetNames);
    DDX_Check(pDX, 1155, m_showComets);
    DDX_Check(pDX, 1046, m_showOrbits);
    DDX_Check(pDX, 1156, m_showAsteroids);
  }
  void Load(const OptionsSettings& s) override {
    m_showPlanetNames = s.showPlanetNames;
    m_showComets = s.showComets;
    m_showOrbits = s.showOrbits;
    m_showAsteroids = s.showAsteroids;
    // The names are copied into the page, so the selection dialog points at data that lives as
    // long as the page.
    m_cometNames = s.cometNames;
    m_asteroidNames = s.asteroidNames;
    m_selectedCometCount = s.selectedCometCount;
    m_selectedAsteroidCount = s.selectedAsteroidCount;
    // All 100 slots are copied whatever the count is, so the slots beyond it travel unchanged
    // through Load and Store.
    std::copy(s.selectedComets, s.selectedComets + kSelectionCapacity, m_selectedComets);
    std::copy(s.selectedAsteroids, s.selectedAsteroids + kSelectionCapacity, m_selectedAsteroids);
    UpdateData(FALSE);
  }
  // The name lists are not stored back; only the picks and their counts change on this page.
  void Store(OptionsSettings& s) const override {
    s.showPlanetNames = m_showPlanetNames;
    s.showComets = m_showComets;
    s.showOrbits = m_showOrbits;
    s.showAsteroids = m_showAsteroids;
    s.selectedCometCount = m_selectedCometCount;
    s.selectedAsteroidCount = m_selectedAsteroidCount;
    std::copy(m_selectedComets, m_selectedComets + kSelectionCapacity, s.selectedComets);
    std::copy(m_selectedAsteroids, m_selectedAsteroids + kSelectionCapacity, s.selectedAsteroids);
  }
  void Select(const std::vector<CString>& names, int* selection, int& count) {
    SelectionObjets dialog;
    dialog.m_names = &names;
    // Unused slots start at -1, so the dialog can tell them apart from index 0.
    std::fill(dialog.m_selection, dialog.m_selection + kSelectionCapacity, -1);
    // A stored count below 0 or above 100 is clamped before copying, so it cannot read past the
    // arrays. For example, 150 gives 100 and -4 gives 0.
    dialog.m_selectionCount = std::max(0, std::min(count, kSelectionCapacity));
    std::copy(selection, selection + dialog.m_selectionCount, dialog.m_selection);
    // Cancel leaves both the picks and the count untouched.
    if (Run(dialog) != IDOK) return;
    count = std::max(0, std::min(dialog.m_selectionCount, kSelectionCapacity));
    // All 100 slots are taken back, including the -1 fill beyond the new count.
    std::copy(dialog.m_selection, dialog.m_selection + kSelectionCapacity, selection);
  }
  bool m_showPlanetNames = false, m_showComets = false, m_showOrbits = false, m_showAsteroids = false;
  std::vector<CString> m_cometNames, m_asteroidNames;
  int m_selectedComets[kSelectionCapacity] = {};
  int m_selectedAsteroids[kSelectionCapacity] = {};
  int m_selectedCometCount = 0, m_selectedAsteroidCount = 0;
};

class Options6 : public OptionsPage {
 public:
  Options6() : OptionsPage(IDD_OPTIONS_COORDINATES) {}
  void DoDataExchange(CDataExchange* pDX) override {
    DDX_Check(pDX, 1157, m_showRule);
    DDX_Check(pDX, 1158, m_showEquatorialGrid);
    DDX_Check(pDX, 1159, m_showHorizontalGrid);
    DDX_Check(pDX, 1160, m_showEquator);
    DDX_Check(pDX, 1161, m_showEcliptic);
  }
  void Load(const OptionsSettings& s) override {
    m_showRule = s.showRule;
    m_showEquatorialGrid = s.showEquatorialGrid;
    m_showHorizontalGrid = s.showHorizontalGrid;
    m_showEquator = s.showEquator;
    m_showEcliptic = s.showEcliptic;
    UpdateData(FALSE);
  }
  void Store(OptionsSettings& s) const override {
    s.showRule = m_showRule;
    s.showEquatorialGrid = m_showEquatorialGrid;
    s.showHorizontalGrid = m_showHorizontalGrid;
    s.showEquator = m_showEquator;
    s.showEcliptic = m_showEcliptic;
  }
  bool m_showRule = false, m_showEquatorialGrid = false, m_showHorizontalGrid = false, m_showEquator = false,
       m_showEcliptic = false;
};

class Options7 : public OptionsPage {
 public:
  Options7() : OptionsPage(IDD_OPTIONS_PLANETARIUM) {
    // As on the stars page, the chosen landscape fills edit 1019. It is validated and stored only
    // through the exchange on Apply.
    MapCommand(1174, [this] {
      CString path;
      if (ChooseNameKeptFile(".tga", ".tga files| *.tga|", m_installFolder, path)) SetDlgItemText(1019, path.c_str());
    });
  }
  BOOL OnInitDialog() override {
    // Elevation runs from -20 to 20 and orientation from 0 to 359. The ranges are set before the
    // base initialization places the thumbs.
    AfxSetSliderRange(this, 1183, -20, 20);
    AfxSetSliderRange(this, 1048, 0, 359);
    return CDialog::OnInitDialog();
  }
  void DoDataExchange(CDataExchange* pDX) override {
    DDX_Check(pDX, 1041, m_showStatusLine);
    DDX_Check(pDX, 1098, m_naturalSkyColor);
    DDX_Check(pDX, 1162, m_showLandscape);
    DDX_Check(pDX, 1043, m_showCloudySky);
    DDX_Slider(pDX, 1183, m_elevation);
    // The landscape path is validated between the two sliders. If it is refused, the exchange
    // fails there.
    DDX_PathText(pDX, 1019, m_landscapePath);
    DDX_Slider(pDX, 1048, m_orientation);
  }
  void Load(const OptionsSettings& s) override {
    m_showStatusLine = s.showStatusLine;
    m_naturalSkyColor = s.naturalSkyColor;
    m_showLandscape = s.showLandscape;
    m_showCloudySky = s.showCloudySky;
    m_elevation = s.landscapeElevation;
    m_landscapePath = s.landscapePath;
    // Kept only for the chooser's install-folder test.
    m_installFolder = s.installFolder;
    m_orientation = s.landscapeOrientation;
    UpdateData(FALSE);
  }
  void Store(OptionsSettings& s) const override {
    s.showStatusLine = m_showStatusLine;
    s.naturalSkyColor = m_naturalSkyColor;
    s.showLandscape = m_showLandscape;
    s.showCloudySky = m_showCloudySky;
    s.landscapeElevation = m_elevation;
    s.landscapePath = m_landscapePath;
    s.landscapeOrientation = m_orientation;
  }
  bool m_showStatusLine = false, m_naturalSkyColor = false, m_showLandscape = false, m_showCloudySky = false;
  int m_elevation = 0, m_orientation = 0;
  CString m_landscapePath;
  std::string m_installFolder;
};

class Options8 : public OptionsPage {
 public:
  Options8() : OptionsPage(IDD_OPTIONS_WORK_UNIT) {
    MapCommand(1166, [this] {
      CString path;
      // The chosen name is only checked for ".xml" here. Letters the settings cannot keep are
      // refused on Apply by DDX_PathText.
      if (ChooseFileWithExtension(".xml", "client_state.xml", "client_state.xml file| *.xml|", path))
        SetDlgItemText(1165, path.c_str());
    });
  }
  void DoDataExchange(CDataExchange* pDX) override {
    DDX_PathText(pDX, 1165, m_setiClientStatePath);
    DDX_Check(pDX, 1167, m_showSetiWorkUnits);
  }
  void Load(const OptionsSettings& s) override {
    m_setiClientStatePath = s.setiClientStatePath;
    m_showSetiWorkUnits = s.showSetiWorkUnits;
    UpdateData(FALSE);
  }
  void Store(OptionsSettings& s) const override {
    s.setiClientStatePath = m_setiClientStatePath;
    s.showSetiWorkUnits = m_showSetiWorkUnits;
  }
  CString m_setiClientStatePath;
  bool m_showSetiWorkUnits = false;
};

class Options9 : public OptionsPage {
 public:
  Options9() : OptionsPage(IDD_OPTIONS_3D) {
    // Each group is a set of exclusive check boxes: antialiasing none, 2x and 4x; and textures
    // low, normal, high and very high.
    const int antialias[3] = {1007, 1005, 1011};
    const int textures[4] = {1012, 1009, 1010, 1055};
    // `id` is captured by value, so each handler knows which box was clicked.
    for (int id : antialias) MapCommand(id, [this, id] { Exclusive(id, {1007, 1005, 1011}); });
    for (int id : textures) MapCommand(id, [this, id] { Exclusive(id, {1012, 1009, 1010, 1055}); });
    MapCommand(1063, [this] {
      // The box works on copies. Only OK writes its four values back to the page, and a cancelled
      // box changes nothing.
      Options10 box;
      box.m_depthStencilFormat = m_depthStencilFormat;
      box.m_presentInterval = m_presentInterval;
      box.m_mipMapping = m_mipMapping;
      box.m_vertexProcessing = m_vertexProcessing;
      if (Run(box) != IDOK) return;
      m_depthStencilFormat = box.m_depthStencilFormat;
      m_presentInterval = box.m_presentInterval;
      m_mipMapping = box.m_mipMapping;
      m_vertexProcessing = box.m_vertexProcessing;
    });
  }
  BOOL OnInitDialog() override {
    // The bump mapping slider runs from 0 to 15.
    AfxSetSliderRange(this, 1015, 0, 15);
    return CDialog::OnInitDialog();
  }
  // One box of a group ticked: the others of the group are cleared. Very
  // high resolution textures need compression.
  void Exclusive(int clicked, std::initializer_list<int> group) {
    // Unticking a box leaves the group with nothing ticked. Store then falls back to its defaults.
    if (!IsDlgButtonChecked(clicked)) return;
    for (int id : group)
      if (id != clicked) CheckDlgButton(id, 0);
    // Ticking very high also ticks compression. Unticking very high later leaves compression on.
    if (clicked == 1055) CheckDlgButton(1040, 1);
  }
  void DoDataExchange(CDataExchange* pDX) override {
    DDX_Check(pDX, 1007, m_antialiasNone);
    DDX_Check(pDX, 1005, m_antialias2x);
    DDX_Check(pDX, 1011, m_antialias4x);
    DDX_Check(pDX, 1012, m_textureLow);
    DDX_Check(pDX, 1009, m_textureNormal);
    DDX_Check(pDX, 1010, m_textureHigh);
    DDX_Check(pDX, 1055, m_textureVeryHigh);
    DDX_Check(pDX, 1017, m_showAtmospheres);
    DDX_Check(pDX, 1016, m_reflection);
    DDX_Check(pDX, 1018, m_lensFlare);
    DDX_Check(pDX, 1030, m_wireframe);
    DDX_Check(pDX, 1040, m_textureCompression);
    DDX_Slider(pDX, 1015, m_bumpMapping);
    DDX_Check(pDX, 1056, m_cloudShadows);
    DDX_Check(pDX, 1058, m_realTimeCloudMap);
  }
  void Load(const OptionsSettings& s) override {
    // A stored antialiasing value other than 0, 2 or 4 ticks no box. Store then writes 0.
    m_antialiasNone = s.antialiasing == 0;
    m_antialias2x = s.antialiasing == 2;
    m_antialias4x = s.antialiasing == 4;
    // A texture level outside 1 to 4 ticks no box. Store then writes 1.
    m_textureLow = s.textureLevel == 1;
    m_textureNormal = s.textureLevel == 2;
    m_textureHigh = s.textureLevel == 3;
    m_textureVeryHigh = s.textureLevel == 4;
    m_showAtmospheres = s.showAtmospheres;
    m_reflection = s.reflection;
    m_lensFlare = s.lensFlare;
    m_wireframe = s.wireframe;
    m_textureCompression = s.textureCompression;
    m_bumpMapping = s.bumpMapping;
    m_cloudShadows = s.cloudShadows;
    m_realTimeCloudMap = s.realTimeCloudMap;
    m_depthStencilFormat = s.depthStencilFormat;
    m_presentInterval = s.presentInterval;
    m_mipMapping = s.mipMapping;
    m_vertexProcessing = s.vertexProcessing;
    UpdateData(FALSE);
    // What the adapter cannot do is greyed, yet a stored choice still shows.
    if (CWnd* box = GetDlgItem(1005)) box->EnableWindow(s.multisample2Supported);
    if (CWnd* box = GetDlgItem(1011)) box->EnableWindow(s.multisample4Supported);
  }
  void Store(OptionsSettings& s) const override {
    int antialiasing = 0;
    // When several boxes are ticked, the later test wins: 4x over 2x over none.
    if (m_antialiasNone) antialiasing = 0;
    if (m_antialias2x) antialiasing = 2;
    if (m_antialias4x) antialiasing = 4;
    s.antialiasing = antialiasing;
    // With no texture box ticked, the level is 1, the low setting.
    int level = 1;
    if (m_textureLow) level = 1;
    if (m_textureNormal) level = 2;
    if (m_textureHigh) level = 3;
    if (m_textureVeryHigh) level = 4;
    s.textureLevel = level;
    s.showAtmospheres = m_showAtmospheres;
    s.reflection = m_reflection;
    s.lensFlare = m_lensFlare;
    s.wireframe = m_wireframe;
    s.textureCompression = m_textureCompression;
    s.bumpMapping = m_bumpMapping;
    s.cloudShadows = m_cloudShadows;
    s.realTimeCloudMap = m_realTimeCloudMap;
    // The four Direct 3D box values are passed through as the box last left them.
    s.depthStencilFormat = m_depthStencilFormat;
    s.presentInterval = m_presentInterval;
    s.mipMapping = m_mipMapping;
    s.vertexProcessing = m_vertexProcessing;
  }
  bool m_antialiasNone = false, m_antialias2x = false, m_antialias4x = false;
  bool m_textureLow = false, m_textureNormal = false, m_textureHigh = false, m_textureVeryHigh = false;
  bool m_showAtmospheres = false, m_reflection = false, m_lensFlare = false, m_wireframe = false,
       m_textureCompression = false, m_cloudShadows = false, m_realTimeCloudMap = false;
  int m_bumpMapping = 0;
  int m_depthStencilFormat = 0;
  unsigned m_presentInterval = 0;
  int m_mipMapping = 0, m_vertexProcessing = 0;
};

class Options11 : public OptionsPage {
 public:
  Options11() : OptionsPage(IDD_OPTIONS_SATELLITES) {}
  void DoDataExchange(CDataExchange* pDX) override {
    // These control ids are only looked up inside this page, so the same numbers on the 3D page do
    // not clash.
    DDX_Check(pDX, 1030, m_computeSatellitePositions);
    DDX_Check(pDX, 1031, m_showSatelliteNames);
  }
  void Load(const OptionsSettings& s) override {
    m_computeSatellitePositions = s.computeSatellitePositions;
    m_showSatelliteNames = s.showSatelliteNames;
    UpdateData(FALSE);
  }
  void Store(OptionsSettings& s) const override {
    s.computeSatellitePositions = m_computeSatellitePositions;
    s.showSatelliteNames = m_showSatelliteNames;
  }
  bool m_computeSatellitePositions = false, m_showSatelliteNames = false;
};

}  // namespace

// Pages are created in tab order, from constellations to satellites. Any index other than 0 to 7,
// including a negative one, gives the satellites page. The returned page is new, and the tab
// control keeps it.
OptionsPage* CreateOptionsPage(int index) {
  switch (index) {
    case 0: return new Options2;
    case 1: return new Options3;
    case 2: return new Options4;
    case 3: return new Options5;
    case 4: return new Options6;
    case 5: return new Options7;
    case 6: return new Options8;
    case 7: return new Options9;
    default: return new Options11;
  }
}
