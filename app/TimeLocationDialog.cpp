/*
 * Implements a modal dialog that edits a date, time, time zone, place and air conditions, plus
 * three helper dialogs: a clickable world map, a month calendar and a time-zone notice. The main
 * dialog keeps two sets of state. The public doubles are exchanged with the opener, and the
 * edit-side members (degree/minute/second ints, the *Edit fields, m_monthIndex and the hemisphere
 * words) are bound to controls by DoDataExchange. Recompute reads the controls into the edit
 * members and then into the doubles, and Refresh pushes the doubles back out, so most buttons call
 * Recompute first to keep what was typed. The cities list lives in g_cities/g_cityCount; adding,
 * changing and deleting edit that array, save the file, and undo the in-memory change when saving
 * fails.
 */
#include "TimeLocationDialog.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <strings.h>
#include <string>
#include <vector>

#include "App.h"
#include "Cities.h"
#include "NumberFormat.h"
#include "RichTextCtrl.h"
#include "Shell.h"
#include "SkyModel.h"
#include "TimePlace.h"
#include "UiDefs.h"
#include "WebLinks.h"

// Starts true so that the first Refresh looks up whatever name is already in the location box.
bool g_locationChanged = true;
// The constructor, OnNow and OnTimeZoneConfiguration all read the time through this, so replacing
// it changes all three together.
std::function<std::time_t()> CTimeLocationDialog::s_clock = [] { return std::time(nullptr); };

// A function-local static, built on the first call and shared by every caller after it.
WebLinks& TheWebLinks() {
  static WebLinks links;
  return links;
}

namespace {

constexpr int IDC_TIME = 1002;
constexpr int IDC_LAT_DEGREES = 1004, IDC_LAT_MINUTES = 1008, IDC_LAT_SECONDS = 1010;
constexpr int IDC_LON_DEGREES = 1005, IDC_LON_MINUTES = 1009, IDC_LON_SECONDS = 1011;
constexpr int IDC_NOW = 1007;
constexpr int IDC_TIME_ZONE = 1018;
constexpr int IDC_ALTITUDE = 1019;
constexpr int IDC_NORTH_SOUTH = 1023, IDC_WEST_EAST = 1024, IDC_LOCATION = 1025;
constexpr int IDC_USE_CALENDAR = 1034, IDC_DAY = 1035, IDC_MONTH = 1036, IDC_YEAR = 1037;
constexpr int IDC_TZ_CONFIGURATION = 1038;
constexpr int IDC_PRESSURE = 1044, IDC_TEMPERATURE = 1045;
constexpr int IDC_RECOMPUTE = 1063, IDC_APPLY = 1064, IDC_MAP = 1065, IDC_ADD_CHANGE = 1066, IDC_DELETE = 1067;
constexpr int IDC_COORDINATES = 1068;
constexpr int IDC_HELP_BUTTON = 1186;
constexpr int IDC_CALENDAR = 1050;
// These ids belong to the map and warning dialogs, so they may repeat values used by the main
// dialog's controls.
constexpr int IDC_MAP_LATITUDE = 1019, IDC_MAP_LONGITUDE = 1020, IDC_MAP_PICTURE = 1042;
constexpr int IDC_ALERT_TEXT = 1019, IDC_DONT_SHOW = 1030;
constexpr UINT IDB_EARTH_MAP = 293;

// Index i is month i + 1; MonthIndexOf, the month combo's order and m_monthIndex all rely on this
// order.
const char* const kMonths[12] = {"January", "February", "March",     "April",   "May",      "June",
                                 "July",    "August",   "September", "October", "November", "December"};
const char* const kCaption = "Nuvarine 2.0";

// Loads the string resource id as the text and returns the button pressed, which OnAddChange
// compares with IDYES.
int Message(CWnd* owner, UINT id, const char* caption, UINT type = MB_OK) {
  return owner->MessageBox(AfxString(id).c_str(), caption, type);
}

// A typed month must be one of the twelve names (any case); the list's own
// entries always are.
int MonthIndexOf(const CString& text) {
  for (int i = 0; i < 12; ++i)
    if (CityNamesEqual(text.c_str(), kMonths[i])) return i;
  // -1 makes DoDataExchange refuse the typed text.
  return -1;
}

// A hemisphere typed in any case, whole or begun ("n", "Nor", "NORTH"), is
// that hemisphere; any other text is the other one.
bool NamesHemisphere(const CString& text, const char* word) {
  CString typed = text;
  typed.Trim();
  // Text longer than the word cannot be a prefix of it: "Northern" (8 > 5 characters) gives false,
  // so it counts as the other hemisphere.
  if (typed.empty() || typed.size() > std::strlen(word)) return false;
  // Only typed.size() characters are compared: "nor" matches the first 3 letters of "North".
  return strncasecmp(typed.c_str(), word, typed.size()) == 0;
}

// The controls that hold a place: the angles, their hemispheres and the altitude.
constexpr int kPlaceControls[] = {IDC_LAT_DEGREES, IDC_LAT_MINUTES, IDC_LAT_SECONDS, IDC_NORTH_SOUTH, IDC_LON_DEGREES,
                                  IDC_LON_MINUTES, IDC_LON_SECONDS, IDC_WEST_EAST,   IDC_ALTITUDE};

}  // namespace

// ---- Earth map -------------------------------------------------------------------------------

BOOL CEarthMapDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  // The picture gets a fixed 512×256 rectangle before its bitmap is set.
  if (CWnd* picture = GetDlgItem(IDC_MAP_PICTURE)) {
    picture->MoveWindow(kEarthMapLeft, kEarthMapTop, 512, 256);
    AfxSetDlgItemBitmap(this, IDC_MAP_PICTURE, IDB_EARTH_MAP);
  }
  return TRUE;
}

void CEarthMapDialog::DoDataExchange(CDataExchange* pDX) {
  DDX_Text(pDX, IDC_MAP_LATITUDE, m_latitudeText);
  DDX_Text(pDX, IDC_MAP_LONGITUDE, m_longitudeText);
}

void CEarthMapDialog::OnMouseMove(UINT, CPoint point) {
  // A point that EarthMapPosition rejects leaves the last angles and texts as they were.
  if (!EarthMapPosition(point.x, point.y, m_longitude, m_latitude)) return;
  m_latitudeText = EarthMapAngleText(m_latitude, true).c_str();
  m_longitudeText = EarthMapAngleText(m_longitude, false).c_str();
  // Pushes the two texts to their controls on every accepted move.
  UpdateData(FALSE);
}

void CEarthMapDialog::OnLButtonDown(UINT, CPoint point) {
  // A click the map rejects keeps the dialog open; an accepted one leaves m_latitude/m_longitude
  // holding the clicked point, which OnMap reads.
  if (!EarthMapPosition(point.x, point.y, m_longitude, m_latitude)) return;
  EndDialog(IDOK);
}

// ---- Month calendar --------------------------------------------------------------------------

BOOL CCalendrier::OnInitDialog() {
  CDialog::OnInitDialog();
  // Zeroes every field, including day of week and milliseconds, before the date is set.
  m_rangeStart = SYSTEMTIME();
  // Clamping keeps negative or huge doubles from wrapping in the WORD cast: m_month = -1 becomes
  // 0.
  m_rangeStart.wYear = static_cast<WORD>(std::clamp(m_year, 0.0, 65535.0));
  m_rangeStart.wMonth = static_cast<WORD>(std::clamp(m_month, 0.0, 12.0));
  m_rangeStart.wDay = static_cast<WORD>(std::clamp(m_day, 0.0, 31.0));
  m_rangeStart.wHour = m_rangeStart.wMinute = m_rangeStart.wSecond = 0;
  // Start and end are the same day.
  m_rangeEnd = m_rangeStart;
  UpdateData(FALSE);
  return TRUE;
}

void CCalendrier::DoDataExchange(CDataExchange* pDX) { DDX_MonthCalCtrl(pDX, IDC_CALENDAR, m_rangeStart); }

void CCalendrier::OnOK() {
  UpdateData(TRUE);
  m_rangeEnd = m_rangeStart;
  // A zero year, month or day is reported as -1 in all three fields.
  const bool valid = m_rangeStart.wYear > 0 && m_rangeStart.wMonth >= 1 && m_rangeStart.wDay >= 1;
  m_day = valid ? m_rangeStart.wDay : -1;
  m_month = valid ? m_rangeStart.wMonth : -1;
  m_year = valid ? m_rangeStart.wYear : -1;
  EndDialog(IDOK);
}

// ---- Time-zone warning -----------------------------------------------------------------------

BOOL AlertTZ::OnInitDialog() {
  m_text =
      "Attention : if the time zone indicated by the user is wrong, all of Nuvarine\x92 calculations will be "
      "affected by this error... By definition, the time zone is the difference between the current time and "
      "GMT..\r\nIf you have difficulty in determining this value, click on the \xAB time zone configuration \xBB "
      "button.";
  // Reset on every opening, so a tick from an earlier showing does not carry over.
  m_dismissed = false;
  m_dontShowAgain = 0;
  UpdateData(FALSE);
  return TRUE;
}

void AlertTZ::DoDataExchange(CDataExchange* pDX) {
  DDX_Text(pDX, IDC_ALERT_TEXT, m_text);
  DDX_Check(pDX, IDC_DONT_SHOW, m_dontShowAgain);
}

void AlertTZ::OnOK() {
  UpdateData(TRUE);
  // Only OK with the box ticked sets this; Cancel leaves it false, so CloseAsOk keeps the warning
  // on.
  if (m_dontShowAgain) m_dismissed = true;
  EndDialog(IDOK);
}

// ---- Time and place --------------------------------------------------------------------------

CTimeLocationDialog::CTimeLocationDialog(CWnd* parent) : CDialog(130, parent) {
  // m_time starts at the clock's local time; OnInitDialog later replaces it with a fixed date and
  // the opener's hour, minute and second.
  const std::time_t now = s_clock();
  std::tm local{};
  localtime_r(&now, &local);
  m_time.wYear = static_cast<WORD>(local.tm_year + 1900);
  m_time.wMonth = static_cast<WORD>(local.tm_mon + 1);
  m_time.wDay = static_cast<WORD>(local.tm_mday);
  m_time.wHour = static_cast<WORD>(local.tm_hour);
  m_time.wMinute = static_cast<WORD>(local.tm_min);
  m_time.wSecond = static_cast<WORD>(local.tm_sec);
}

void CTimeLocationDialog::DoDataExchange(CDataExchange* pDX) {
  DDX_DateTimeCtrl(pDX, IDC_TIME, m_time);
  DDX_Text(pDX, IDC_LAT_DEGREES, m_latitudeDegrees);
  // Only magnitudes are entered; the sign comes from the hemisphere box.
  DDV_MinMaxInt(pDX, m_latitudeDegrees, 0, 90);
  DDX_Text(pDX, IDC_LAT_MINUTES, m_latitudeMinutes);
  DDV_MinMaxInt(pDX, m_latitudeMinutes, 0, 59);
  DDX_Text(pDX, IDC_LAT_SECONDS, m_latitudeSeconds);
  DDV_MinMaxInt(pDX, m_latitudeSeconds, 0, 60);
  // The edits alone would take up to 90 deg 59 min 60 s; no place lies there.
  if (pDX->m_bSaveAndValidate && !pDX->m_failed &&
      !DialogAngleInRange(m_latitudeDegrees, m_latitudeMinutes, m_latitudeSeconds, true)) {
    // Points the failure at the degrees edit.
    pDX->PrepareCtrl(IDC_LAT_DEGREES);
    pDX->Fail("Please enter a latitude of at most 90\xB0 00' 00\".");
  }
  DDX_Text(pDX, IDC_LON_DEGREES, m_longitudeDegrees);
  DDV_MinMaxInt(pDX, m_longitudeDegrees, 0, 180);
  DDX_Text(pDX, IDC_LON_MINUTES, m_longitudeMinutes);
  DDV_MinMaxInt(pDX, m_longitudeMinutes, 0, 59);
  DDX_Text(pDX, IDC_LON_SECONDS, m_longitudeSeconds);
  DDV_MinMaxInt(pDX, m_longitudeSeconds, 0, 60);
  if (pDX->m_bSaveAndValidate && !pDX->m_failed &&
      !DialogAngleInRange(m_longitudeDegrees, m_longitudeMinutes, m_longitudeSeconds, false)) {
    pDX->PrepareCtrl(IDC_LON_DEGREES);
    pDX->Fail("Please enter a longitude of at most 180\xB0 00' 00\".");
  }
  DDX_Text(pDX, IDC_TIME_ZONE, m_timeZoneEdit);
  // The time zone is accepted within ±24 hours.
  DDV_MinMaxDouble(pDX, m_timeZoneEdit, -24.0, 24.0);
  DDX_Text(pDX, IDC_PRESSURE, m_pressureEdit);
  // The air that refraction can be computed for; the message names the range.
  DDV_MinMaxDouble(pDX, m_pressureEdit, 0.0, kHighestAirPressure);
  DDX_Text(pDX, IDC_TEMPERATURE, m_temperatureEdit);
  DDV_MinMaxDouble(pDX, m_temperatureEdit, kColdestAirTemperature, kHottestAirTemperature);
  DDX_Text(pDX, IDC_ALTITUDE, m_altitudeEdit);
  DDX_Text(pDX, IDC_DAY, m_dayEdit);
  DDX_Text(pDX, IDC_YEAR, m_yearEdit);
  DDX_CBString(pDX, IDC_NORTH_SOUTH, m_northSouth);
  DDX_CBString(pDX, IDC_WEST_EAST, m_westEast);
  // The month box can be typed into: a text that names no month is refused
  // like any value out of range, instead of becoming month 0.
  CString monthText = m_monthIndex >= 0 && m_monthIndex < 12 ? kMonths[m_monthIndex] : "";
  // Makes the month combo the control that this exchange refers to.
  pDX->PrepareCtrl(IDC_MONTH);
  DDX_CBString(pDX, IDC_MONTH, monthText);
  if (pDX->m_bSaveAndValidate && !pDX->m_failed) {
    // For example, "march" gives 2, which later becomes m_month 3.
    const int index = MonthIndexOf(monthText);
    if (index < 0) {
      pDX->PrepareCtrl(IDC_MONTH);
      pDX->Fail("Please choose a month from January to December.");
    } else {
      // m_monthIndex changes only when the text names a month.
      m_monthIndex = index;
    }
  }
}

CString CTimeLocationDialog::LocationText() {
  CString text;
  // Reads the combo's edit text rather than its selection, so a typed name counts too.
  GetDlgItemText(IDC_LOCATION, text);
  return text;
}

void CTimeLocationDialog::FillLocations() {
  std::vector<std::string> names;
  names.reserve(static_cast<size_t>(g_cityCount));
  // Each name is copied up to its terminator or 19 characters, whichever comes first.
  for (int i = 0; i < g_cityCount; ++i) names.emplace_back(g_cities[i].name, strnlen(g_cities[i].name, 19));
  // Sorted ignoring case, so the list order differs from g_cities; the handlers map names back
  // with FindCity, never by list index.
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return CityNameUpper(a) < CityNameUpper(b); });
  // Emptied before refilling, so calls after an add or delete do not duplicate entries.
  AfxResetComboContent(this, IDC_LOCATION);
  for (const std::string& name : names) AfxAddComboString(this, IDC_LOCATION, name.c_str());
}

void CTimeLocationDialog::SetHemisphereBoxes() {
  // Turns the signed angles into hemisphere words plus magnitudes: -33.9 gives "South" and 33.9.
  // Zero counts as North or West. Calling it again on a magnitude would give North/West, so it
  // must run once per signed value.
  m_northSouth = m_latitude < 0.0 ? "South" : "North";
  m_westEast = m_longitude < 0.0 ? "East" : "West";
  m_latitude = std::fabs(m_latitude);
  m_longitude = std::fabs(m_longitude);
}

BOOL CTimeLocationDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  // Apply goes through OnOK, and help is routed as ID_HELP.
  MapCommand(IDC_RECOMPUTE, [this] { Recompute(); });
  MapCommand(IDC_APPLY, [this] { OnOK(); });
  MapCommand(IDC_ADD_CHANGE, [this] { OnAddChange(); });
  MapCommand(IDC_DELETE, [this] { OnDelete(); });
  MapCommand(IDC_MAP, [this] { OnMap(); });
  MapCommand(IDC_USE_CALENDAR, [this] { OnUseCalendar(); });
  MapCommand(IDC_NOW, [this] { OnNow(); });
  MapCommand(IDC_TZ_CONFIGURATION, [this] { OnTimeZoneConfiguration(); });
  MapCommand(IDC_COORDINATES, [this] { OnCoordinates(); });
  MapCommand(IDC_HELP_BUTTON, [this] { OnCmdMsg(ID_HELP, nullptr); });
  // Typing changes only what is typed: the other controls keep what the
  // user put there, and a hemisphere is read when the values are taken.
  MapNotify(IDC_LOCATION, CBN_EDITCHANGE, [this](int) { OnLocationTyped(); });
  MapNotify(IDC_LOCATION, CBN_SELCHANGE, [this](int) { OnLocationPicked(); });
  // Changing a hemisphere recomputes at once, so the signed values follow the box.
  for (int box : {IDC_NORTH_SOUTH, IDC_WEST_EAST}) MapNotify(box, CBN_SELCHANGE, [this](int) { Recompute(); });

  // Entries are added in kMonths order, so each combo position matches m_monthIndex.
  for (const char* month : kMonths) AfxAddComboString(this, IDC_MONTH, month);
  AfxAddComboString(this, IDC_NORTH_SOUTH, "North");
  AfxAddComboString(this, IDC_NORTH_SOUTH, "South");
  AfxAddComboString(this, IDC_WEST_EAST, "East");
  AfxAddComboString(this, IDC_WEST_EAST, "West");
  AfxSetDateTimeFormat(this, IDC_TIME, "HH:mm:ss");

  LoadCities();
  if (g_citiesTruncated)
    MessageBox(FormatC("The cities file holds more than %d places: only the first %d are shown, and the file "
                       "will not be changed, so that none of its places is lost.",
                       kCityCapacity, kCityCapacity).c_str(),
               kCaption, MB_OK | MB_ICONEXCLAMATION);
  FillLocations();
  // The first city within 1e-6 degrees of the opener's place names the box. m_latitude is still
  // signed here because SetHemisphereBoxes only runs after this loop.
  for (int i = 0; i < g_cityCount; ++i)
    if (std::fabs(g_cities[i].Latitude() - m_latitude) < 0.000001 &&
        std::fabs(g_cities[i].Longitude() - m_longitude) < 0.000001) {
      SetDlgItemText(IDC_LOCATION, CityNameUpper(std::string(g_cities[i].name, strnlen(g_cities[i].name, 19))).c_str());
      break;
    }
  // Runs after the city match, which needs the signed values.
  SetHemisphereBoxes();
  m_altitudeEdit = static_cast<int>(m_altitude);
  m_time = SYSTEMTIME();
  // The time control shows only "HH:mm:ss", so the date part is fixed; the real date lives in the
  // day, month and year controls.
  m_time.wYear = 1899, m_time.wMonth = 12, m_time.wDay = 30;
  m_time.wHour = static_cast<WORD>(std::clamp(m_hour, 0.0, 23.0));
  m_time.wMinute = static_cast<WORD>(std::clamp(m_minute, 0.0, 59.0));
  m_time.wSecond = static_cast<WORD>(std::clamp(m_second, 0.0, 59.0));
  m_dayEdit = static_cast<int>(m_day);
  m_yearEdit = static_cast<int>(m_year);
  // m_month 1..12 becomes 0..11; an m_month of 0 gives -1, which shows an empty box and is refused
  // on validation.
  m_monthIndex = static_cast<int>(m_month) - 1;
  Refresh();
  return TRUE;
}

std::vector<CString> CTimeLocationDialog::PlaceTexts() {
  std::vector<CString> texts;
  // Texts are kept in kPlaceControls order, and SetPlaceTexts writes them back in the same order.
  for (int id : kPlaceControls) {
    texts.emplace_back();
    GetDlgItemText(id, texts.back());
  }
  return texts;
}

void CTimeLocationDialog::SetPlaceTexts(const std::vector<CString>& texts) {
  // A shorter vector leaves the remaining controls untouched.
  for (size_t i = 0; i < texts.size() && i < std::size(kPlaceControls); ++i)
    SetDlgItemText(kPlaceControls[i], texts[i].c_str());
}

// Shows a place in the place's controls alone: a time, temperature or
// anything else typed meanwhile stays as typed. Without an altitude (a point
// of the map) the altitude typed stays too.
void CTimeLocationDialog::ShowPlace(double latitude, double longitude, const double* altitude) {
  // Takes signed angles; after SetHemisphereBoxes the members hold magnitudes.
  m_latitude = latitude;
  m_longitude = longitude;
  SetHemisphereBoxes();
  SplitDegrees(m_latitude, m_latitudeDegrees, m_latitudeMinutes, m_latitudeSeconds);
  SplitDegrees(m_longitude, m_longitudeDegrees, m_longitudeMinutes, m_longitudeSeconds);
  const int numbers[] = {m_latitudeDegrees, m_latitudeMinutes, m_latitudeSeconds, m_longitudeDegrees,
                         m_longitudeMinutes, m_longitudeSeconds};
  const int edits[] = {IDC_LAT_DEGREES, IDC_LAT_MINUTES, IDC_LAT_SECONDS,
                       IDC_LON_DEGREES, IDC_LON_MINUTES, IDC_LON_SECONDS};
  // Written with SetDlgItemText rather than UpdateData(FALSE), so only these controls change.
  for (size_t i = 0; i < std::size(edits); ++i) SetDlgItemText(edits[i], std::to_string(numbers[i]).c_str());
  SetDlgItemText(IDC_NORTH_SOUTH, m_northSouth.c_str());
  SetDlgItemText(IDC_WEST_EAST, m_westEast.c_str());
  // A null altitude keeps both the typed altitude and m_altitude.
  if (altitude) {
    m_altitude = *altitude;
    m_altitudeEdit = static_cast<int>(m_altitude);
    SetDlgItemText(IDC_ALTITUDE, std::to_string(m_altitudeEdit).c_str());
  }
}

void CTimeLocationDialog::ShowCity(int city) {
  const double altitude = g_cities[city].altitude;
  ShowPlace(g_cities[city].Latitude(), g_cities[city].Longitude(), &altitude);
  // The controls now match the name, so the next Refresh does not look it up again.
  g_locationChanged = false;
}

void CTimeLocationDialog::OnLocationTyped() {
  // Set first; ShowCity clears it again when the text names a city.
  g_locationChanged = true;
  const int city = FindCity(LocationText().c_str());
  if (city >= 0) {
    // Saved only on the first match of a run, so passing through several known names keeps the
    // place from before the first one.
    if (!m_placeBeforeNameSaved) {
      m_placeBeforeName = PlaceTexts();
      m_latitudeBeforeName = m_latitude, m_longitudeBeforeName = m_longitude, m_altitudeBeforeName = m_altitude;
      m_placeBeforeNameSaved = true;
    }
    ShowCity(city);
    // Records what the city put in the controls, to tell later whether the user edited them.
    m_placeOfName = PlaceTexts();
    return;
  }
  // Nothing was saved, so there is nothing to put back.
  if (!m_placeBeforeNameSaved) return;
  m_placeBeforeNameSaved = false;
  // Put back what was there, unless the user has typed over the place since.
  if (PlaceTexts() != m_placeOfName) return;
  SetPlaceTexts(m_placeBeforeName);
  // The members are restored too, so a later Recompute or Refresh does not use the city's values.
  m_latitude = m_latitudeBeforeName, m_longitude = m_longitudeBeforeName, m_altitude = m_altitudeBeforeName;
}

void CTimeLocationDialog::OnLocationPicked() {
  // A pick from the list is final: dropping the saved place keeps later typing from restoring it.
  m_placeBeforeNameSaved = false;
  g_locationChanged = true;
  const int city = FindCity(LocationText().c_str());
  if (city >= 0) ShowCity(city);
}

// What the dialog does on each repaint: load a newly chosen place, then show
// the members in the controls.
void CTimeLocationDialog::Refresh() {
  // Ends the typing run that OnLocationTyped tracks.
  m_placeBeforeNameSaved = false;
  const CString location = LocationText();
  // Only a box changed since the last lookup is looked up; an unknown name leaves the flag set and
  // the members unchanged.
  if (!location.empty() && g_locationChanged) {
    const int city = FindCity(location.c_str());
    if (city >= 0) {
      m_latitude = g_cities[city].Latitude();
      m_longitude = g_cities[city].Longitude();
      m_altitude = g_cities[city].altitude;
      SetHemisphereBoxes();
      g_locationChanged = false;
    }
  }
  // The angle edits are rebuilt from the members each time, overwriting typed text, which is why
  // the buttons call Recompute first.
  SplitDegrees(m_latitude, m_latitudeDegrees, m_latitudeMinutes, m_latitudeSeconds);
  SplitDegrees(m_longitude, m_longitudeDegrees, m_longitudeMinutes, m_longitudeSeconds);
  m_altitudeEdit = static_cast<int>(m_altitude);
  m_time.wHour = static_cast<WORD>(std::clamp(m_hour, 0.0, 23.0));
  m_time.wMinute = static_cast<WORD>(std::clamp(m_minute, 0.0, 59.0));
  m_time.wSecond = static_cast<WORD>(std::clamp(m_second, 0.0, 59.0));
  m_timeZoneEdit = m_timeZone;
  m_pressureEdit = m_pressure;
  m_temperatureEdit = m_temperature;
  // The date flows from the edits to the members here, the opposite way to the other fields, so
  // dates set by OnNow or OnUseCalendar reach m_day/m_month/m_year: index 2 gives m_month 3.
  m_day = m_dayEdit;
  m_year = m_yearEdit;
  m_month = m_monthIndex + 1;
  UpdateData(FALSE);
}

bool CTimeLocationDialog::Recompute() {
  // Returns false when validation failed, and the callers then stop.
  if (!UpdateData(TRUE)) return false;
  // For example, 48° 51' 24" gives 48 + 0.85 + 0.00667 = 48.8567.
  const double latitude = std::fabs(m_latitudeDegrees + m_latitudeMinutes / 60.0 + m_latitudeSeconds / 3600.0);
  const double longitude =
      std::fabs(m_longitudeDegrees + m_longitudeMinutes / 60.0 + m_longitudeSeconds / 3600.0);
  // Any text not naming North, such as "s", makes the latitude negative.
  m_latitude = NamesHemisphere(m_northSouth, "North") ? latitude : -latitude;
  m_longitude = NamesHemisphere(m_westEast, "West") ? longitude : -longitude;
  // Turns the signs back into words and magnitudes, so a typed "n" is shown as "North".
  SetHemisphereBoxes();
  m_hour = m_time.wHour;
  m_minute = m_time.wMinute;
  m_second = m_time.wSecond;
  m_timeZone = m_timeZoneEdit;
  m_day = m_dayEdit;
  m_month = m_monthIndex + 1;
  m_year = m_yearEdit;
  m_altitude = m_altitudeEdit;
  m_pressure = m_pressureEdit;
  m_temperature = m_temperatureEdit;
  Refresh();
  return true;
}

void CTimeLocationDialog::OnAddChange() {
  // Bad input stops here, before anything is saved.
  if (!UpdateData(TRUE)) return;
  CString name = LocationText();
  name.Trim();
  // A blank or whitespace-only name is refused with a resource message.
  if (name.empty()) {
    MessageBox(AfxString(608).c_str(), "Erreur Nuvarine 2.0", MB_OK);
    return;
  }
  // Makes the next Refresh load the place stored under this name.
  g_locationChanged = true;
  CityRecord record;
  record.SetName(name.c_str());
  record.latitudeDegrees = m_latitudeDegrees;
  record.latitudeMinutes = m_latitudeMinutes;
  record.latitudeSeconds = m_latitudeSeconds;
  record.longitudeDegrees = m_longitudeDegrees;
  record.longitudeMinutes = m_longitudeMinutes;
  record.longitudeSeconds = m_longitudeSeconds;
  // Stored as 1/0 by the same prefix rule that Recompute uses.
  record.north = NamesHemisphere(m_northSouth, "North") ? 1 : 0;
  record.west = NamesHemisphere(m_westEast, "West") ? 1 : 0;
  record.altitude = m_altitudeEdit;
  const int found = FindCity(name.c_str());
  if (found >= 0) {
    // An existing name is overwritten only after a Yes; any other answer leaves everything
    // unchanged.
    if (Message(this, 606, kCaption, MB_YESNO | MB_ICONQUESTION) != IDYES) return;
    const CityRecord before = g_cities[found];
    // Keeps the stored name's spelling, so only the place changes.
    std::memcpy(record.name, before.name, sizeof record.name);
    g_cities[found] = record;
    // Restores the old record so memory matches the file.
    if (!SaveCities()) {
      g_cities[found] = before;
      MessageBox("The location could not be saved in the file \"villes.dat\": it has not been modified.",
                 kCaption, MB_OK | MB_ICONEXCLAMATION);
      return;
    }
    Message(this, 610, kCaption);
  } else {
    if (g_cityCount >= kCityCapacity) {
      MessageBox(FormatC("The list of locations is full (%d places): delete a location before adding one.",
                         kCityCapacity).c_str(),
                 kCaption, MB_OK | MB_ICONEXCLAMATION);
      return;
    }
    g_cities[g_cityCount++] = record;
    if (!SaveCities()) {
      // Undoes the append.
      --g_cityCount;
      MessageBox("The location could not be saved in the file \"villes.dat\": it has not been added.", kCaption,
                 MB_OK | MB_ICONEXCLAMATION);
      return;
    }
    Message(this, 607, kCaption);
    // Refills the list so the new name appears, then shows the name as stored in the record.
    FillLocations();
    SetDlgItemText(IDC_LOCATION, record.name);
  }
  // Pushes the validated values into the members and repaints.
  Recompute();
}

void CTimeLocationDialog::OnDelete() {
  const CString name = LocationText();
  // Does nothing when the list is empty, the box is blank or the name is unknown.
  if (g_cityCount <= 0 || name.empty()) return;
  const int found = FindCity(name.c_str());
  if (found < 0) return;
  const CityRecord removed = g_cities[found];
  // Shifts later entries down one: with 5 cities and found = 1, entries 2..4 move to 1..3 and the
  // count becomes 4.
  std::move(g_cities.begin() + found + 1, g_cities.begin() + g_cityCount, g_cities.begin() + found);
  --g_cityCount;
  if (!SaveCities()) {
    // The reverse shift moves entries found..count-1 up one; the removed record goes back at found
    // and the count is restored.
    std::move_backward(g_cities.begin() + found, g_cities.begin() + g_cityCount, g_cities.begin() + g_cityCount + 1);
    g_cities[found] = removed;
    ++g_cityCount;
    MessageBox("The location could not be saved in the file \"villes.dat\": it has not been deleted.", kCaption,
               MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  Message(this, 609, kCaption);
  FillLocations();
  // The box is cleared, so Refresh skips the lookup and the place stays in the members.
  SetDlgItemText(IDC_LOCATION, "");
  Refresh();
}

void CTimeLocationDialog::OnMap() {
  CEarthMapDialog map(this);
  if (map.DoModal() != IDOK) return;
  // The place no longer belongs to a name, so the saved place is dropped and the box is cleared,
  // keeping later typing from overwriting the map point.
  m_placeBeforeNameSaved = false;
  SetDlgItemText(IDC_LOCATION, "");
  ShowPlace(map.m_latitude, map.m_longitude, nullptr);
}

void CTimeLocationDialog::OnUseCalendar() {
  // Takes the typed date first, so the calendar opens on it.
  if (!Recompute()) return;
  CCalendrier calendar(this);
  calendar.m_day = m_day;
  calendar.m_month = m_month;
  calendar.m_year = m_year;
  if (calendar.DoModal() != IDOK) return;
  // An invalid calendar date comes back as -1 in all three fields: the day and year become -1 and
  // the month index -2, which shows an empty box.
  m_dayEdit = static_cast<int>(calendar.m_day);
  m_monthIndex = static_cast<int>(calendar.m_month) - 1;
  m_yearEdit = static_cast<int>(calendar.m_year);
  // Refresh copies the edits into m_day, m_month and m_year.
  Refresh();
}

void CTimeLocationDialog::OnNow() {
  // Takes what was typed first, so the other fields keep it.
  if (!Recompute()) return;
  const std::time_t now = s_clock();
  std::tm local{};
  localtime_r(&now, &local);
  // tm_year counts from 1900 and tm_mon is 0-based, like m_monthIndex.
  m_yearEdit = local.tm_year + 1900;
  m_monthIndex = local.tm_mon;
  m_dayEdit = local.tm_mday;
  // The time goes straight to the members; Refresh copies it into m_time.
  m_hour = local.tm_hour;
  m_minute = local.tm_min;
  m_second = local.tm_sec;
  Refresh();
}

void CTimeLocationDialog::OnTimeZoneConfiguration() {
  // What was typed is taken first, as "Now" does, so that the repaint below
  // shows it rather than the values before.
  if (!Recompute()) return;
  Message(this, 200, kCaption);
  double hours = 0.0;
  // On failure a message is shown and m_timeZone is left as it was.
  if (!UtcOffsetAt(s_clock(), hours)) {
    Message(this, 353, kCaption);
    return;
  }
  m_timeZone = hours;
  // The resource string is used as a printf pattern with the offset as a double.
  MessageBox(FormatC(AfxString(354).c_str(), m_timeZone).c_str(), kCaption, MB_OK);
  Refresh();
}

// The page opens in the browser; the user hears when none could be started.
void CTimeLocationDialog::OnCoordinates() { AfxOpenWebPage(GetSafeHwnd(), TheWebLinks().placeNames, kCaption); }

// "Apply": a place name the list does not know is refused, once.
void CTimeLocationDialog::OnOK() {
  if (!Recompute()) return;
  // Pending window messages are handled before the location text is read.
  PumpMessages();
  const CString location = LocationText();
  // A blank or known name closes the dialog; an unknown one shows a message and clears the box, so
  // the next Apply closes.
  if (location.empty() || FindCity(location.c_str()) >= 0) {
    CloseAsOk();
    return;
  }
  MessageBox(AfxString(605).c_str(), AfxString(57344).c_str(), MB_OK);
  SetDlgItemText(IDC_LOCATION, "");
}

void CTimeLocationDialog::CloseAsOk() {
  // The controls hold the words that Recompute's Refresh just wrote.
  if (!UpdateData(TRUE)) return;
  m_latitude = ClosingAngle(m_latitudeDegrees, m_latitudeMinutes, m_latitudeSeconds, true);
  m_longitude = ClosingAngle(m_longitudeDegrees, m_longitudeMinutes, m_longitudeSeconds, false);
  // The exact match works because SetHemisphereBoxes wrote exactly "South" or "East" into these
  // boxes just before.
  if (m_northSouth == "South") m_latitude = -m_latitude;
  if (m_westEast == "East") m_longitude = -m_longitude;
  m_hour = m_time.wHour;
  m_minute = m_time.wMinute;
  m_second = m_time.wSecond;
  m_timeZone = m_timeZoneEdit;
  m_day = m_dayEdit;
  m_month = m_monthIndex + 1;
  m_year = m_yearEdit;
  m_altitude = m_altitudeEdit;
  m_pressure = m_pressureEdit;
  m_temperature = m_temperatureEdit;
  // The warning is shown on every close while the flag is set; only OK with the tick clears it for
  // the opener.
  if (m_warnTimeZone) {
    AlertTZ alert(this);
    if (alert.DoModal() == IDOK && alert.m_dismissed) m_warnTimeZone = false;
  }
  if (YearNeedsPrecisionWarning(m_year)) MessageBox(AfxString(60).c_str(), "Nuvarine 2", MB_OK);
  EndDialog(IDOK);
}

// Closes without reading the controls; the public members keep whatever the last Recompute or
// Refresh left in them.
void CTimeLocationDialog::OnCancel() { EndDialog(IDCANCEL); }
