// The view's setup commands: each copies the view's values into its dialog,
// runs it and takes the results back only on OK.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "AboutDialog.h"
#include "App.h"
#include "Endpoints.h"
#include "InternetServices.h"
#include "PathText.h"
#include "InstallPath.h"
#include "NumberFormat.h"
#include "IniFile.h"
#include "Nuvarine2View.h"
#include "OpticsDialogs.h"
#include "RichTextCtrl.h"
#include "RunStatus.h"
#include "Shell.h"
#include "SystemReport.h"
#include "WebLinks.h"
#include "UiDefs.h"
#include "SkyMath.h"
#include "TimeLocationDialog.h"
#include "TimePlace.h"
#include "TipsDialog.h"

namespace {
constexpr double kDegree = 3.14159265358979323846 / 180.0;

// The system report's window: the whole text in one scrolling edit.
class ParametresVideo : public CDialog {
 public:
  explicit ParametresVideo(CWnd* parent) : CDialog(247, parent) {}
  CString m_reportText;
  void DoDataExchange(CDataExchange* pDX) override { DDX_Text(pDX, 1019, m_reportText); }
};
}

void CNuvarine2View::MapSetupCommands() {
  MapCommand(32771, [this] { OnTimeAndLocation(); });
  MapCommand(32772, [this] { OnTimeAndLocation(); });
  MapCommand(32867, [this] { OnEyepieceField(); });
  MapUpdateCommandUI(32867, [this](CCmdUI* ui) { ui->Enable(m_planetariumMode); });
  MapCommand(248, [this] { OnSystemDiagnostic(); });
  MapCommand(291, [this] { OnPrintChart(); });
  MapCommand(32885, [this] { OnWeatherReports(); });
  MapCommand(32841, [this] { OnVisitHomepage(); });
  MapCommand(32887, [this] { OnSendMessage(); });
  MapCommand(ID_APP_ABOUT, [this] { OnAbout(); });
}

int CNuvarine2View::RunStartupBox(const CString& alertText, int& choice) {
  // Unattended runs have nobody to close the box: it counts as closed with
  // its first entry, which changes nothing.
  if (RunningUnattended()) {
    choice = 0;
    return IDCANCEL;
  }
  CTipsDialog box;
  box.m_english = m_englishUi;
  box.m_text = alertText;
  const INT_PTR result = RunDialog(box);
  choice = box.m_choice;
  return static_cast<int>(result);
}

void CNuvarine2View::OnAbout() {
  CAboutDialog box(this);
  box.m_english = m_englishUi;
  box.m_textVariant = false;
  box.m_version = m_programVersion;
  box.m_privateBuild = m_privateBuildText;
  box.m_specialBuild = m_specialBuildText;
  RunDialog(box);
}

void CNuvarine2View::OnSystemDiagnostic() {
  SystemReportInput in;
  in.programVersion = m_programVersion.c_str();
  in.facts = ReadSystemFacts();
  in.caps = m_pDeviceCaps;
  in.adapter = m_pAdapterIdentifier;
  D3DDISPLAYMODE mode{};
  if (m_pd3dDevice && SUCCEEDED(m_pd3dDevice->GetDisplayMode(0, &mode))) {
    in.displayWidth = mode.Width;
    in.displayHeight = mode.Height;
  }
  in.framesPerSecondMax = m_framesPerSecondMax;
  in.availableTextureMemory = m_availableTextureMemory;
  in.rgbTexture = m_rgbTextureAccepted;
  in.argbTexture = m_argbTextureAccepted;
  in.multisample2 = m_multisample2Accepted;
  in.multisample4 = m_multisample4Accepted;
  in.savedTrace.assign(m_savedTraceCodes, m_savedTraceCodes + std::clamp(m_savedTraceCount, 0, kTraceCapacity));
  in.currentTrace.assign(m_traceCodes, m_traceCodes + std::clamp(m_traceCount, 0, kTraceCapacity));
  const std::string report = BuildSystemReport(in);
  // Unattended runs record message boxes, never wait on a window.
  const char* status = std::getenv("NUVARINE_STATUS_FILE");
  if (status && *status) {
    ::MessageBox(GetSafeHwnd(), report.c_str(), "Diagnostic...", MB_OK);
    return;
  }
  ParametresVideo dialog(this);
  dialog.m_reportText = report.c_str();
  RunDialog(dialog);
}

// The picture just taken is printed, from the install folder where it was
// written; when it cannot be taken, nothing older is printed.
void CNuvarine2View::OnPrintChart() {
  const std::string path = ResolveInstallPath(m_installFolder.c_str(), "print.bmp");
  std::remove(path.c_str());
  if (!SaveViewPicture(path.c_str())) {
    ::MessageBox(GetSafeHwnd(), "The chart could not be copied for printing.", "Nuvarine 2.0", MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  AfxPrintImageFile(this, path.c_str());
}

void CNuvarine2View::OnWeatherReports() {
  if (!m_planetariumMode) return;
  AfxOpenWebPage(GetSafeHwnd(), TheWebLinks().weather, "Nuvarine 2.0");
}

// The maker's addresses are known only from endpoints.ini; without one the
// user is told where it can be given.
void CNuvarine2View::OnVisitHomepage() {
  LoadInstallEndpoints(m_installFolder);
  const std::string& url = g_endpoints().homepageUrl;
  if (url.empty()) {
    ::MessageBox(GetSafeHwnd(),
                 "No address is known for the home page.\r\nIt can be given in the file endpoints.ini of the install "
                 "folder (homepageUrl=).",
                 "Nuvarine 2.0", MB_OK | MB_ICONINFORMATION);
    return;
  }
  AfxOpenWebPage(GetSafeHwnd(), url, "Nuvarine 2.0");
}

void CNuvarine2View::OnSendMessage() {
  LoadInstallEndpoints(m_installFolder);
  std::string address = g_endpoints().contactMail;
  if (address.empty()) {
    ::MessageBox(GetSafeHwnd(),
                 "No contact address is known.\r\nIt can be given in the file endpoints.ini of the install folder "
                 "(contactMail=).",
                 "Nuvarine 2.0", MB_OK | MB_ICONINFORMATION);
    return;
  }
  if (address.compare(0, 7, "mailto:") != 0) address = "mailto:" + address;
  AfxOpenWebPage(GetSafeHwnd(), address, "Nuvarine 2.0");
}

void CNuvarine2View::LoadOpticsFile() {
  m_opticsReadProblem.clear();
  m_opticsReadWhole =
      ReadOpticsFile(ResolveInstallPath(m_installFolder.c_str(), "oculaires.ini"), m_optics, &m_opticsReadProblem);
}

std::string CNuvarine2View::KeepUnreadOpticsFile() {
  if (m_opticsReadWhole) return std::string();
  const std::string path = ResolveInstallPath(m_installFolder.c_str(), "oculaires.ini");
  const std::string text =
      "The optics file " + ShownPath(path) + " could not be read whole (" + ShownText(m_opticsReadProblem) + ").";
  std::string copy, problem;
  if (!KeepCopyBeside(path.c_str(), copy, problem))
    // The save tries again, and leaves the file alone when it cannot.
    return text + " No copy of it can be kept (" + ShownText(problem) +
           "), so it is not written over when the program ends.";
  // Kept (or nothing there to keep): the save may write the file.
  m_opticsReadWhole = true;
  if (copy.empty()) return text + " The lists hold what could be read.";
  return text + " The lists hold what could be read; the file as it was is kept in " + copy +
         ", and the lists in use replace it when the program ends.";
}

void CNuvarine2View::SaveOpticsFile() {
  const std::string path = ResolveInstallPath(m_installFolder.c_str(), "oculaires.ini");
  m_opticsSaveProblem.clear();
  m_opticsKeptCopy.clear();
  // A file read in part keeps a copy beside it before it is written again.
  if (!m_opticsReadWhole && !KeepCopyBeside(path.c_str(), m_opticsKeptCopy, m_opticsSaveProblem)) {
    m_opticsSaveProblem = "the file was not read whole at start and " + m_opticsSaveProblem;
    return;
  }
  std::string problem;
  if (!WriteOpticsFile(path, m_optics, &problem)) {
    m_opticsSaveProblem = problem.empty() ? std::string("it cannot be written") : problem;
    return;
  }
  m_opticsReadWhole = true;
}

void CNuvarine2View::OnEyepieceField() {
  if (!m_planetariumMode) return;
  SelectOculaires dialog(this);
  dialog.m_lists = m_optics;
  if (RunDialog(dialog) != IDOK) return;
  m_optics = dialog.m_lists;
  m_eyepieceFieldSize = dialog.m_fieldOfView;
  // The frame is drawn with its first size across the screen: the width.
  m_selectedCcdSize1 = dialog.m_ccdWidth;
  m_selectedCcdSize2 = dialog.m_ccdHeight;
  m_selectedCcdType = dialog.m_ccdMountType;
  if (dialog.m_magnification != 0.0f && dialog.m_fieldOfView != 0.0f)
    ::MessageBox(GetSafeHwnd(),
                 FormatC(AfxString(1049).c_str(), static_cast<double>(dialog.m_fieldOfView),
                         static_cast<double>(dialog.m_magnification)).c_str(),
                 "Nuvarine 2.0", MB_OK);
}

void CNuvarine2View::OnTimeAndLocation() {
  CTimeLocationDialog dialog(this);
  dialog.m_latitude = m_observerLatitude / kDegree;
  dialog.m_longitude = m_observerLongitude / kDegree;
  dialog.m_year = m_year;
  dialog.m_month = m_month;
  dialog.m_day = m_day;
  dialog.m_hour = m_hour;
  dialog.m_minute = m_minute;
  dialog.m_second = m_second;
  dialog.m_timeZone = m_utcOffset;
  dialog.m_temperature = m_temperature;
  dialog.m_pressure = m_pressure;
  dialog.m_altitude = m_observerElevation;
  dialog.m_warnTimeZone = m_englishUi && m_showTimeZoneAlert;
  // The date and time as the dialog shows them (whole seconds): what it
  // gives back when they were left alone.
  const double shown[6] = {std::trunc(m_year),   std::trunc(m_month),  std::trunc(m_day),
                           std::trunc(m_hour),   std::trunc(m_minute), std::trunc(m_second)};
  if (RunDialog(dialog) != IDOK) return;

  m_observerLatitude = dialog.m_latitude * kDegree;
  m_observerLongitude = dialog.m_longitude * kDegree;
  const double given[6] = {dialog.m_year, dialog.m_month, dialog.m_day, dialog.m_hour, dialog.m_minute, dialog.m_second};
  const bool dateApplied = !std::equal(std::begin(given), std::end(given), std::begin(shown));
  // A date left alone is not put back: a running animation has moved on
  // while the dialog was open, and the seconds keep their fraction.
  if (dateApplied) {
    m_year = dialog.m_year;
    m_month = dialog.m_month;
    m_day = dialog.m_day;
    m_hour = dialog.m_hour;
    m_minute = dialog.m_minute;
    m_second = dialog.m_second;
  }
  m_utcOffset = dialog.m_timeZone;
  m_temperature = dialog.m_temperature;
  m_pressure = dialog.m_pressure;
  m_observerElevation = dialog.m_altitude;
  if (m_englishUi) m_showTimeZoneAlert = dialog.m_warnTimeZone;
  TakeNewPlaceAndTime();
  // The animation carries on from a date or time applied while it runs,
  // instead of computing the next one from its start again.
  if (dateApplied) CarryOnAnimationFromAppliedInstant();
}

// Shared by the time-and-place dialog and the configuration files: the view
// shows the new place and instant at once, not after some later change.
void CNuvarine2View::TakeNewPlaceAndTime() {
  m_cosLatitude = std::cos(m_observerLatitude);
  m_sinLatitude = std::sin(m_observerLatitude);
  UpdateRefractionFactor();
  DialogParallaxTerms(m_observerLatitude, m_observerElevation, m_rhoSinPhi, m_rhoCosPhi);

  // Following an object in the solar system: the camera keeps its offset
  // from the object across the change of date.
  Vector3d before;
  double distance = 0.0;
  if (!m_planetariumMode && m_lockedObject != -1 && LockedObjectPlace(before, distance)) {
    Vector3d offset;
    SubtractVector3d(offset, m_cameraPosition, before);
    UpdateSkyPositions();
    Vector3d after;
    if (LockedObjectPlace(after, distance)) AddVector3d(m_cameraPosition, after, offset);
  }
  UpdateSkyPositions();
}
