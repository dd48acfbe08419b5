// The view's internet commands: element downloads with their progress
// window, the update options, the weekly question and the proxy setting.
// The progress window lives on the main thread and pumps messages while a
// worker downloads, so frames keep coming; one foreground download at a time.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "Dialog.h"
#include "BodyTextureLoader.h"
#include "CloudMap.h"
#include "ElementDownloads.h"
#include "Endpoints.h"
#include "InstallPath.h"
#include "InternetServices.h"
#include "MainFrame.h"
#include "Nuvarine2View.h"
#include "NumberFormat.h"
#include "App.h"
#include "Registry.h"
#include "RunStatus.h"
#include "Schedules.h"
#include "SolarSystemTypes.h"
#include "UiDefs.h"

namespace {

// Template ids of the four dialogs registered below, and the two command ids mapped in
// MapInternetCommands.
constexpr UINT IDD_DOWNLOAD_PROGRESS = 277;
constexpr UINT IDD_PROXY = 312;
constexpr UINT IDD_UPDATE_OPTIONS = 345;
constexpr UINT IDD_UPDATE_QUESTION = 346;
constexpr UINT kCommandUpdateOrbitalElements = 32819;
constexpr UINT kCommandSettingProxy = 313;

// Edit 1019 is the text the progress window rewrites on each timer tick. Stop carries IDCANCEL, so
// it reaches CDownloadProgressDialog::OnCancel rather than closing the window.
const DialogControl kProgressControls[] = {
    {ControlKind::Edit, 1019, "", ES_READONLY | ES_MULTILINE | WS_BORDER, 7, 7, 200, 30},
    {ControlKind::PushButton, IDCANCEL, "Stop", WS_TABSTOP, 82, 42, 50, 14},
};
// The Proxy dialog reads and writes the name through 1019 and the on/off box through 1030, so a
// changed id must change there too.
const DialogControl kProxyControls[] = {
    {ControlKind::CheckBox, 1030, "Use a proxy server", WS_TABSTOP, 7, 7, 150, 10},
    {ControlKind::Static, -1, "Proxy name :", 0, 7, 24, 50, 10},
    {ControlKind::Edit, 1019, "", WS_BORDER | ES_AUTOHSCROLL | WS_TABSTOP, 60, 22, 140, 13},
    {ControlKind::DefPushButton, IDOK, "OK", WS_TABSTOP, 50, 44, 50, 14},
    {ControlKind::PushButton, IDCANCEL, "Cancel", WS_TABSTOP, 110, 44, 50, 14},
};
// UpdateOptions sets and reads 1061, 1062, 1059 and 1060 as automatic, comets, asteroids and
// satellites. 1007 is the Update now button, mapped in its constructor.
const DialogControl kUpdateOptionsControls[] = {
    {ControlKind::CheckBox, 1061, "Update comet, asteroid and artificial satellite data", WS_TABSTOP, 7, 7, 200, 10},
    {ControlKind::Static, -1, "elements automatically...", 0, 19, 18, 150, 10},
    {ControlKind::GroupBox, -1, "Choose data elements to update", 0, 7, 32, 200, 52},
    {ControlKind::CheckBox, 1062, "Comets", WS_TABSTOP, 15, 44, 120, 10},
    {ControlKind::CheckBox, 1059, "Asteroids", WS_TABSTOP, 15, 56, 120, 10},
    {ControlKind::CheckBox, 1060, "Artificial satellites", WS_TABSTOP, 15, 68, 120, 10},
    {ControlKind::PushButton, 1007, "Update now !", WS_TABSTOP, 7, 90, 60, 14},
    {ControlKind::DefPushButton, IDOK, "OK", WS_TABSTOP, 90, 90, 50, 14},
    {ControlKind::PushButton, IDCANCEL, "Cancel", WS_TABSTOP, 150, 90, 50, 14},
};
// 1063 is the box that majon reads whichever of Yes or No ends the dialog.
const DialogControl kQuestionControls[] = {
    {ControlKind::Static, -1, "Do you want to update orbital elements now ?", 0, 7, 7, 200, 10},
    {ControlKind::DefPushButton, IDOK, "Yes", WS_TABSTOP, 40, 24, 50, 14},
    {ControlKind::PushButton, IDCANCEL, "No", WS_TABSTOP, 110, 24, 50, 14},
    {ControlKind::CheckBox, 1063, "Disable the automatic update function", WS_TABSTOP, 7, 44, 200, 10},
};
constexpr DWORD kDialogStyle = WS_CAPTION | DS_CENTER;
// One template per id above, each with its control table and that table's count. All four are
// registered together.
const DialogTemplate kInternetDialogs[] = {
    {IDD_DOWNLOAD_PROGRESS, "Downloading in progress...", kDialogStyle, 0, 0, 214, 62, kProgressControls,
     sizeof kProgressControls / sizeof kProgressControls[0]},
    {IDD_PROXY, "Setting a proxy....", kDialogStyle, 0, 0, 210, 64, kProxyControls,
     sizeof kProxyControls / sizeof kProxyControls[0]},
    {IDD_UPDATE_OPTIONS, "Automatic update", kDialogStyle, 0, 0, 214, 110, kUpdateOptionsControls,
     sizeof kUpdateOptionsControls / sizeof kUpdateOptionsControls[0]},
    {IDD_UPDATE_QUESTION, "Update function", kDialogStyle, 0, 0, 214, 60, kQuestionControls,
     sizeof kQuestionControls / sizeof kQuestionControls[0]},
};

// Registers the templates on the first call only. Every function here that opens one of these
// dialogs calls it first, so the order in which the commands run does not matter.
void RegisterInternetDialogs() {
  static bool done = false;
  if (done) return;
  done = true;
  AfxRegisterDialogs(kInternetDialogs, sizeof kInternetDialogs / sizeof kInternetDialogs[0]);
}

// The configured test host is split at its last colon: "name:8080" is tried on port 8080, and a
// host without a colon uses port 80. The test is given 5000 as its limit.
bool ConnectionAvailable() {
  std::string host = g_endpoints().testHost;
  INTERNET_PORT port = 80;
  const size_t colon = host.rfind(':');
  if (colon != std::string::npos) {
    port = static_cast<INTERNET_PORT>(std::atoi(host.c_str() + colon + 1));
    host.resize(colon);
  }
  return TestInternetConnection(host.c_str(), port, 5000);
}

// Modeless window sharing one DownloadProgress with the worker thread. A timer redraws the shared
// counters, and Stop only sets stopRequested; RunForegroundDownload, not the window, decides when
// it closes.
class CDownloadProgressDialog : public CDialog {
 public:
  explicit CDownloadProgressDialog(DownloadProgress& progress) : CDialog(IDD_DOWNLOAD_PROGRESS), m_progress(progress) {}
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    SetTimer(1, 100);
    Refresh();
    return TRUE;
  }
  // Each tick marks the shared progress as running, then redraws the kilobyte count and the label.
  void OnTimer(UINT_PTR) override {
    m_progress.running = true;
    Refresh();
  }
  // Stop: the transfer ends at once; the window closes when the worker is done.
  void OnCancel() override { m_progress.stopRequested = true; }
  // Left empty so that Enter cannot end the window. Only RunForegroundDownload destroys it.
  void OnOK() override {}

 private:
  void Refresh() {
    CString text;
    text.Format("kilobytes retrieved = %i ko    ", m_progress.Kilobytes());
    text += "\r\n" + m_progress.Label() + "\r\n";
    SetDlgItemText(1019, text.c_str());
  }
  // This is a reference, not a copy: the window reads the object the worker writes, so it must not
  // outlive the DownloadProgress in RunForegroundDownload.
  DownloadProgress& m_progress;
};

// The caller fills the four flags, OnInitDialog shows them as check boxes, and OnOK copies the
// boxes back. Update now does the same and also sets m_updateNow, so the caller downloads after
// the dialog has closed.
class UpdateOptions : public CDialog {
 public:
  UpdateOptions() : CDialog(IDD_UPDATE_OPTIONS) {
    MapNotify(1007, BN_CLICKED, [this](int) { OnUpdateNow(); });
  }
  // Check states are kept as ints. The caller takes only the value 1 as ticked.
  int m_automatic = 0, m_updateComets = 0, m_updateAsteroids = 0, m_updateSatellites = 0;
  bool m_updateNow = false;
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    CheckDlgButton(1061, m_automatic);
    CheckDlgButton(1062, m_updateComets);
    CheckDlgButton(1059, m_updateAsteroids);
    CheckDlgButton(1060, m_updateSatellites);
    return TRUE;
  }
  void OnOK() override {
    m_automatic = IsDlgButtonChecked(1061);
    m_updateComets = IsDlgButtonChecked(1062);
    m_updateAsteroids = IsDlgButtonChecked(1059);
    m_updateSatellites = IsDlgButtonChecked(1060);
    CDialog::OnOK();
  }
  // Goes through OnOK so the ticks are saved and DoModal returns IDOK. Without that, the caller's
  // IDOK test would drop the request.
  void OnUpdateNow() {
    m_updateNow = true;
    OnOK();
  }
};

// The update question. Both buttons record the disable box, so a request to turn the automatic
// update off is kept whether the user answers Yes or No.
class majon : public CDialog {
 public:
  majon() : CDialog(IDD_UPDATE_QUESTION) {}
  int m_disableAutomatic = 0;
  void OnOK() override {
    m_disableAutomatic = IsDlgButtonChecked(1063);
    CDialog::OnOK();
  }
  void OnCancel() override {
    m_disableAutomatic = IsDlgButtonChecked(1063);
    CDialog::OnCancel();
  }
};

// The proxy fields are shown as the caller set them and are written back only on OK; Cancel leaves
// them untouched.
class Proxy : public CDialog {
 public:
  Proxy() : CDialog(IDD_PROXY) {}
  CString m_proxyName;
  bool m_useProxy = false;
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    SetDlgItemText(1019, m_proxyName.c_str());
    CheckDlgButton(1030, m_useProxy ? 1 : 0);
    return TRUE;
  }
  void OnOK() override {
    GetDlgItemText(1019, m_proxyName);
    m_useProxy = IsDlgButtonChecked(1030) == 1;
    CDialog::OnOK();
  }
};

// True while a foreground download runs. BeginForegroundDownload tests and sets it in one atomic
// exchange, so two callers cannot both start.
std::atomic<bool> g_foregroundDownloadBusy{false};

}  // namespace

// Raised at shutdown. PumpWhileDownloading reads it, and the download functions receive its
// address so their transfers can end.
std::atomic<bool> g_internetShutdown{false};

// The endpoints file of the install folder replaces the built-in hosts.
void LoadInstallEndpoints(const CString& installFolder) {
  // Runs once per process, so a later edit to the endpoints file is not read until the next run.
  static bool done = false;
  if (done) return;
  done = true;
  LoadEndpoints(ResolveInstallPath(installFolder, "\\endpoints.ini"));
  // The tile threads test the same host as the other downloads.
  ConnectionTestTarget target;
  // Same host:port split as ConnectionAvailable. Without a colon, target.port keeps the value
  // ConnectionTestTarget gives it.
  target.host = g_endpoints().testHost;
  const size_t colon = target.host.rfind(':');
  if (colon != std::string::npos) {
    target.port = static_cast<INTERNET_PORT>(std::atoi(target.host.c_str() + colon + 1));
    target.host.resize(colon);
  }
  SetDssConnectionTest(target);
}

// exchange returns the previous value: false means the flag was free and is now taken by this
// caller.
bool BeginForegroundDownload() { return !g_foregroundDownloadBusy.exchange(true); }
void EndForegroundDownload() { g_foregroundDownloadBusy = false; }

// Binds the two menu commands to their handlers and adds the program-update commands.
void CNuvarine2View::MapInternetCommands() {
  MapCommand(kCommandUpdateOrbitalElements, [this] { OnUpdateOrbitalElements(); });
  MapCommand(kCommandSettingProxy, [this] { OnSettingProxy(); });
  MapProgramUpdateCommands();
}

// One turn of the wait loop. It asks the main window to repaint unless a frame is already being
// drawn, pumps pending messages so the progress window and view stay live, reports run status,
// then sleeps 10 ms so the loop does not spin. It returns true once the view is closing, the
// program shuts down or termination is requested.
bool CNuvarine2View::PumpWhileDownloading() {
  if (!IsDrawingFrame())
    if (CWnd* main = AfxGetMainWnd()) main->Invalidate(FALSE);
  PumpMessages();
  ReportRunStatus();
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return m_closeRequested || g_internetShutdown || TerminationRequested();
}

// Returns false without running work when another foreground download holds the flag. Otherwise it
// runs work on a worker thread while this thread pumps messages behind the progress window. The
// inner block destroys the window before the flag is released.
bool CNuvarine2View::RunForegroundDownload(const std::function<void(DownloadProgress&)>& work) {
  if (!BeginForegroundDownload()) return false;
  RegisterInternetDialogs();
  DownloadProgress progress;
  progress.SetLabel(kTextInitialisationConnection);
  {
    CDownloadProgressDialog window(progress);
    window.Create(IDD_DOWNLOAD_PROGRESS, this);
    window.ShowWindow(SW_SHOW);
    // Written by the worker and read by the pump loop on this thread, hence atomic.
    std::atomic<bool> done{false};
    std::thread worker([&] {
      work(progress);
      done = true;
    });
    // Raised only for the span of the pump loop and lowered before the join.
    ++m_downloadDepth;
    while (!done)
      if (PumpWhileDownloading()) progress.stopRequested = true;
    --m_downloadDepth;
    worker.join();
    progress.stopRequested = true;
    window.KillTimer(1);
    window.DestroyWindow();
  }
  EndForegroundDownload();
  return true;
}

// kind is an ElementKind passed as an int. Nothing is downloaded when the connection test fails or
// another foreground download is running.
void CNuvarine2View::DownloadElements(int kind, bool showMessage) {
  LoadInstallEndpoints(m_installFolder);
  if (!ConnectionAvailable()) {
    ::MessageBox(nullptr, kTextNotConnected, kTextErrorCaption, MB_OK);
    return;
  }
  const ElementKind elementKind = static_cast<ElementKind>(kind);
  const ProxySettings proxy{m_useProxy, m_proxyName};
  const std::string folder = m_installFolder;
  ElementDownloadOutcome outcome;
  if (!RunForegroundDownload([&](DownloadProgress& progress) {
        outcome = DownloadElementFiles(elementKind, folder, g_endpoints(), proxy, progress, &g_internetShutdown);
      }))
    return;
  // Each file's result is reported in its own box. Complete and Stopped are silent, a refused
  // reply and a file that could not be written each have their own text, and every other result is
  // reported as no connection.
  for (DownloadResult result : outcome.results)
    if (result == DownloadResult::Rejected)
      ::MessageBox(nullptr, ElementRejectedMessage(elementKind).c_str(), kTextErrorCaption, MB_OK);
    else if (result == DownloadResult::CannotCreate || result == DownloadResult::CannotSave)
      ::MessageBox(nullptr, ElementSaveFailedMessage(outcome.unsavedFile, outcome.saveProblem).c_str(),
                   kTextErrorCaption, MB_OK);
    else if (result != DownloadResult::Complete && result != DownloadResult::Stopped)
      ::MessageBox(nullptr, kTextImpossibleToConnect, kTextErrorCaption, MB_OK);
  // When nothing was replaced, the elements already loaded stay in use and no success message is
  // shown.
  if (!outcome.replaced) return;
  int count = 0, leftOut = 0;
  bool moreLeftOut = false;
  switch (elementKind) {
    case ElementKind::Comets:
      // The count is cleared before the load, and its value afterwards is the count the success
      // message gives.
      g_cometCount = 0;
      LoadComets(m_installFolder);
      count = g_cometCount;
      leftOut = m_cometsLeftOut;
      break;
    case ElementKind::Asteroids:
      g_asteroidCount = 0;
      LoadAsteroids(m_installFolder);
      count = g_asteroidCount;
      leftOut = m_asteroidsLeftOut;
      moreLeftOut = m_asteroidsLeftOutUncounted;
      break;
    // Satellites report no count. Sky positions are recomputed from the new elements instead.
    case ElementKind::Satellites:
      LoadSatellites(m_installFolder);
      UpdateSkyPositions();
      break;
  }
  // The records moved: the comets and asteroids chosen for display are
  // found again by name, and a name no longer there is kept for the file.
  if (elementKind != ElementKind::Satellites) MatchDisplayedLists(true);
  if (showMessage)
    ::MessageBox(nullptr, ElementSuccessMessage(elementKind, count, leftOut, moreLeftOut).c_str(), "Nuvarine 2.0",
                 MB_OK);
}

void CNuvarine2View::DownloadCometElements(bool showMessage) {
  DownloadElements(static_cast<int>(ElementKind::Comets), showMessage);
}
void CNuvarine2View::DownloadAsteroidElements(bool showMessage) {
  DownloadElements(static_cast<int>(ElementKind::Asteroids), showMessage);
}
void CNuvarine2View::DownloadSatelliteElements(bool showMessage) {
  DownloadElements(static_cast<int>(ElementKind::Satellites), showMessage);
}

// The stored options go into the dialog and come back only when it returns IDOK, through OK or
// Update now; Cancel changes nothing. For Update now, one connection test comes before any
// download, and each ticked kind is then downloaded with its own message.
void CNuvarine2View::OnUpdateOrbitalElements() {
  RegisterInternetDialogs();
  LoadInstallEndpoints(m_installFolder);
  UpdateOptions dialog;
  dialog.m_automatic = m_autoUpdateElements;
  dialog.m_updateComets = m_autoUpdateComets;
  dialog.m_updateAsteroids = m_autoUpdateAsteroids;
  dialog.m_updateSatellites = m_autoUpdateSatellites;
  if (dialog.DoModal() != IDOK) return;
  m_autoUpdateElements = dialog.m_automatic == 1;
  m_autoUpdateComets = dialog.m_updateComets == 1;
  m_autoUpdateAsteroids = dialog.m_updateAsteroids == 1;
  m_autoUpdateSatellites = dialog.m_updateSatellites == 1;
  if (!dialog.m_updateNow || !ElementUpdateConnected()) return;
  if (m_autoUpdateComets) DownloadCometElements(true);
  if (m_autoUpdateAsteroids) DownloadAsteroidElements(true);
  if (m_autoUpdateSatellites) DownloadSatelliteElements(true);
}

bool AskElementUpdate(const CString& installFolder, bool& disableAutomatic) {
  RegisterInternetDialogs();
  LoadInstallEndpoints(installFolder);
  majon question;
  question.m_disableAutomatic = 0;
  const bool yes = question.DoModal() == IDOK;
  // Read for either button, since majon records the box in both OnOK and OnCancel. Because of &&,
  // the connection test runs only after Yes.
  disableAutomatic = question.m_disableAutomatic != 0;
  return yes && ElementUpdateConnected();
}

bool ElementUpdateConnected() {
  if (ConnectionAvailable()) return true;
  const std::string text = std::string(kTextNotConnected) + "\r\nThe orbital elements were not updated.";
  ::MessageBox(nullptr, text.c_str(), kTextErrorCaption, MB_OK);
  return false;
}

// Silent but for an address that cannot be used and a reply that is refused:
// no connection or a server error keep the previous cloud map without a
// word; a reply that is no whole picture the Earth's texture can take keeps
// it too, and what was wrong with it is said: in a box when the user asked
// for the map, else (the refresh every three hours, which a server answering
// badly would otherwise interrupt each time) on standard error and in the
// status bar. With no address at all the user hears it at once, once a run,
// and where to give one.
void CNuvarine2View::DownloadCloudMap(bool userAsked) {
  LoadInstallEndpoints(m_installFolder);
  bool anyAddress = false;
  // One non-empty address among the configured ones is enough to try a download.
  for (const std::string& url : g_endpoints().cloudMapUrl) anyAddress = anyAddress || !url.empty();
  if (!anyAddress) {
    // The flag is set on each missing-address call, so only the first call of a run shows the box
    // and the timed refreshes stay silent.
    if (!m_cloudMapAddressMissingTold)
      ::MessageBox(nullptr,
                   "No address is known for the real-time cloud map.\r\nIt can be given in the file endpoints.ini "
                   "of the install folder (cloudMapUrl1= to cloudMapUrl4=).",
                   "Nuvarine 2.0", MB_OK | MB_ICONINFORMATION);
    m_cloudMapAddressMissingTold = true;
    return;
  }
  const ProxySettings proxy{m_useProxy, m_proxyName};
  const std::string folder = m_installFolder;
  bool connected = false;
  DownloadResult result = DownloadResult::NoReply;
  // The map becomes the Earth's cloud texture at the level in use (a larger
  // one is reduced to it).
  const int shownSide = static_cast<int>(BodyTextureSizeLimit(std::min<int>(m_textureLevel, 3)));
  std::string refusal;
  if (!RunForegroundDownload([&](DownloadProgress& progress) {
        progress.SetLabel(kTextCloudSession);
        // The connection test runs on the worker thread, so the progress window stays up showing
        // the cloud label while it waits.
        connected = ConnectionAvailable();
        if (connected)
          result = DownloadCloudMapFile(folder, g_endpoints(), proxy, progress, &g_internetShutdown, InternetLimits(),
                                        nullptr, shownSide, &refusal);
      }))
    return;
  // Only BadUrl and Rejected are told. Every other result leaves the previous map in place without
  // a word.
  if (connected && result == DownloadResult::BadUrl)
    ::MessageBox(nullptr, kTextImpossibleToConnect, kTextErrorCaption, MB_OK);
  if (connected && result == DownloadResult::Rejected) {
    std::fprintf(stderr, "nuvarine2: the downloaded cloud map was not used: %s\n", refusal.c_str());
    const std::string refused = "The downloaded cloud map was not used: " + refusal;
    if (userAsked)
      ::MessageBox(nullptr, (refused + ".\r\nThe Earth keeps its previous clouds.").c_str(), "Nuvarine 2.0",
                   MB_OK | MB_ICONWARNING);
    else
      SetStatusText(0, (refused + "; the Earth keeps its previous clouds.").c_str());
  }
}

// Both dates come from the same user key, which is created when absent. If it cannot be opened,
// the dates keep their current values.
void CNuvarine2View::ReadRegistryDates() {
  CRegKey key;
  if (key.Create(HKEY_CURRENT_USER, "Software\\Nuvarine2") != ERROR_SUCCESS) return;
  std::string clouds, elements;
  key.QueryStringValue("ChargementNuages", clouds);
  key.QueryStringValue("ActualisationPO", elements);
  // A date that is no finite number ("inf", "1e999") would hold the refresh
  // off for good: it counts as none.
  auto date = [](const std::string& text) {
    const double value = AtofC(text);
    return std::isfinite(value) ? value : 0.0;
  };
  m_lastCloudMapDate = date(clouds);
  m_lastElementsUpdateDate = date(elements);
}

// The dialog starts from the stored proxy settings, which are replaced only when it returns IDOK.
void CNuvarine2View::OnSettingProxy() {
  RegisterInternetDialogs();
  Proxy dialog;
  dialog.m_useProxy = m_useProxy;
  dialog.m_proxyName = m_proxyName;
  if (dialog.DoModal() != IDOK) return;
  m_useProxy = dialog.m_useProxy;
  m_proxyName = dialog.m_proxyName;
}
