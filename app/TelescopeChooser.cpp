/*
 * Shows a dialog that lists the telescope drivers of INDI's driver list and the devices found on a
 * typed server, and returns the chosen ProgID through a dispatch object that the provider creates
 * for "DriverHelper.Chooser". Choose runs the function given at registration if there is one, else
 * the dialog modally. OnLookForDevices starts an IndiTelescopeSearch and a 50 ms timer, and
 * OnTimer polls it, adding new telescopes and updating the status line. EndSearch drops the
 * search, stops the timer and turns the button back on; OK and Cancel call it before closing.
 * m_progIds runs parallel to the list's entries, so m_choice indexes both.
 */
#include "TelescopeChooser.h"

#include <algorithm>

#include "Automation.h"
#include "IndiDriver.h"
#include "NumberFormat.h"
#include "PathText.h"

namespace {

// Control ids in the dialog's resource: the driver list, the address field, the look button and
// the status text.
constexpr int IDC_CHOICES = 1001;
constexpr int IDC_ADDRESS = 1002;
constexpr int IDC_LOOK = 1003;
constexpr int IDC_SEARCH_STATE = 1004;
// How often the dialog asks whether the look's answer is in.
constexpr UINT_PTR kSearchTimer = 1;
constexpr UINT kSearchPollMs = 50;

// "host" or "host:port", the port a whole number from 1 to 65535 in digits
// alone ("7624x", "inf" or "1e4" name no port).
bool SplitAddress(const std::string& typed, std::string& host, int& port) {
  // Worked case: "  myhost:7625 " trims to "myhost:7625", the last colon is at 6, so host is
  // "myhost" and port is 7625. With no colon, substr(0, npos) keeps the whole text and the port is
  // 7624. "host:" has no digits and is refused.
  const size_t first = typed.find_first_not_of(" \t");
  std::string address;
  if (first != std::string::npos) address = typed.substr(first, typed.find_last_not_of(" \t") + 1 - first);
  const size_t colon = address.rfind(':');
  host = address.substr(0, colon);
  if (colon == std::string::npos) {
    port = 7624;
  } else {
    const std::string digits = address.substr(colon + 1);
    // Five digits at most keeps AtoiC from overflowing; "99999" passes here and is refused by the
    // range check below.
    if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos)
      return false;
    port = AtoiC(digits.c_str());
  }
  return !host.empty() && port > 0 && port < 65536;
}

// Replaced on every registration; when it is empty, Invoke shows the dialog itself.
std::function<std::string(const std::string&)> g_runChooser;

// The chooser object: one method, Choose(previous ProgID) -> ProgID.
class ChooserObject : public IDispatch {
 public:
  HRESULT GetIDsOfNames(const std::string& name, DISPID* id) override {
    if (name != "Choose") return DISP_E_UNKNOWNNAME;
    *id = 1;
    return S_OK;
  }
  HRESULT Invoke(DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*) override {
    if (id != 1 || !(flags & DISPATCH_METHOD)) return DISP_E_MEMBERNOTFOUND;
    std::string previous;
    // Only a single string argument counts as the previous ProgID; any other arguments give an
    // empty previous.
    if (params && params->cArgs == 1 && params->rgvarg[0].vt == VT_BSTR) previous = params->rgvarg[0].bstrVal;
    std::string chosen;
    if (g_runChooser) {
      chosen = g_runChooser(previous);
    } else {
      CTelescopeChooserDialog dialog;
      dialog.m_previous = previous;
      if (dialog.DoModal() == IDOK) chosen = dialog.m_chosen;
    }
    // Cancel still returns S_OK, with an empty string.
    if (result) *result = VARIANT::String(chosen);
    return S_OK;
  }
};

class ChooserProvider : public IDriverClassProvider {
 public:
  bool HasClass(const std::string& progId) override { return progId == "DriverHelper.Chooser"; }
  HRESULT CreateInstance(const std::string&, IDispatch** object) override {
    *object = new ChooserObject;
    return S_OK;
  }
};

}  // namespace

void RegisterTelescopeDriverClasses(std::function<std::string(const std::string&)> run) {
  g_runChooser = std::move(run);
  // The static runs the registrations once per process, while the chooser function is replaced on
  // each call.
  static bool registered = [] {
    RegisterIndiDriverClasses();
    RegisterDriverClassProvider(std::make_shared<ChooserProvider>());
    return true;
  }();
  (void)registered;
}

BOOL CTelescopeChooserDialog::OnInitDialog() {
  MapCommand(IDC_LOOK, [this]() { OnLookForDevices(); });
  IndiDriverId previous;
  // A previous INDI ProgID puts its own host:port in the field in place of the default address.
  if (ParseIndiProgId(m_previous, previous)) m_address = CString(previous.host + ":" + std::to_string(previous.port));
  std::string host;
  int port = 7624;
  // The result is ignored: a refused port leaves port at 7624, and host is whatever precedes the
  // last colon. The driver-list ProgIDs are built from these either way.
  SplitAddress(m_address, host, port);
  for (const IndiDriverEntry& e : ReadIndiTelescopeDrivers()) {
    IndiDriverId id;
    id.driver = e.driver, id.device = e.label, id.host = host, id.port = port;
    Add(ShownText(e.label + " (" + e.driver + ")"), MakeIndiProgId(id));
  }
  // If nothing equals m_previous the first entry stays chosen; with duplicates, the last match
  // wins.
  m_choice = 0;
  for (size_t i = 0; i < m_progIds.size(); ++i)
    if (m_progIds[i] == m_previous) m_choice = static_cast<int>(i);
  UpdateData(FALSE);
  return TRUE;
}

void CTelescopeChooserDialog::DoDataExchange(CDataExchange* pDX) {
  DDX_CBIndex(pDX, IDC_CHOICES, m_choice);
  DDX_Text(pDX, IDC_ADDRESS, m_address);
}

void CTelescopeChooserDialog::Add(const std::string& label, const std::string& progId) {
  AfxAddComboString(this, IDC_CHOICES, label.c_str());
  m_progIds.push_back(progId);
}

CTelescopeChooserDialog::~CTelescopeChooserDialog() = default;

void CTelescopeChooserDialog::OnLookForDevices() {
  if (m_search) return;  // one look at a time (the button is off meanwhile)
  if (!UpdateData(TRUE)) return;
  std::string host;
  int port = 0;
  if (!SplitAddress(m_address, host, port)) {
    // A fresh saving exchange is used only to focus the address field and show the message through
    // Fail.
    CDataExchange dx(this, TRUE);
    dx.PrepareCtrl(IDC_ADDRESS);
    dx.Fail("Please enter the server's address as host:port, the port an integer between 1 and 65535.");
    return;
  }
  // The look's host and port are kept so devices are tagged with the server searched, even if the
  // field is edited meanwhile.
  m_searchHost = host, m_searchPort = port;
  m_searchAdded = 0;
  m_search = std::make_unique<IndiTelescopeSearch>(host, port, m_searchMs);
  SetDlgItemText(IDC_SEARCH_STATE, ("Looking for devices on " + m_search->ServerName() + "...").c_str());
  if (CWnd* button = GetDlgItem(IDC_LOOK)) button->EnableWindow(FALSE);
  SetTimer(kSearchTimer, kSearchPollMs);
}

// Adds the telescopes the look has found since the last tick (the first of
// them chosen, what was typed or chosen meanwhile kept) and says how the
// look stands: still looking, then what it found or why it found none.
void CTelescopeChooserDialog::OnTimer(UINT_PTR id) {
  if (id != kSearchTimer) return CDialog::OnTimer(id);
  if (!m_search) return;
  const bool done = m_search->Done();  // read first: the telescopes below are then all of them
  const std::vector<std::string> telescopes = m_search->Telescopes();
  if (telescopes.size() > m_searchAdded) {
    // Reads the fields first, so the UpdateData(FALSE) below keeps what was typed or chosen
    // meanwhile.
    UpdateData(TRUE);
    bool first = true;
    for (size_t i = m_searchAdded; i < telescopes.size(); ++i) {
      IndiDriverId driver;
      driver.device = telescopes[i], driver.host = m_searchHost, driver.port = m_searchPort;
      const std::string progId = MakeIndiProgId(driver);
      // Another look at the same server finds the same devices again.
      const auto known = std::find(m_progIds.begin(), m_progIds.end(), progId);
      if (known == m_progIds.end())
        Add(ShownText(telescopes[i]) + " @ " + m_searchHost + ":" + std::to_string(m_searchPort), progId);
      // Only the first telescope of a look's first batch is chosen. With 5 entries listed, a new
      // one becomes index 5; one already listed at 2 selects 2.
      if (m_searchAdded == 0 && first)
        m_choice = static_cast<int>(known == m_progIds.end() ? m_progIds.size() - 1 : known - m_progIds.begin());
      first = false;
    }
    m_searchAdded = telescopes.size();
    UpdateData(FALSE);
  }
  std::string named;
  // Telescopes A and B give "A", "B", each in quotes.
  for (const std::string& t : telescopes) named += (named.empty() ? "\"" : ", \"") + ShownText(t) + "\"";
  if (!done) {
    const std::string looking = "Looking for devices on " + m_search->ServerName() + "...";
    SetDlgItemText(IDC_SEARCH_STATE, (named.empty() ? looking : looking + " found " + named + ".").c_str());
    return;
  }
  // Moved out before EndSearch resets m_search, so the finished search can still give its name and
  // its result.
  const std::unique_ptr<IndiTelescopeSearch> search = std::move(m_search);
  EndSearch();
  SetDlgItemText(IDC_SEARCH_STATE, search->Succeeded()
                                       ? ("The INDI server " + search->ServerName() + " offers " + named + ".").c_str()
                                       : ShownText(search->Failure()).c_str());
}

// Stops asking after a look; the look itself, if still going, is given up
// by the search's end.
void CTelescopeChooserDialog::EndSearch() {
  m_search.reset();
  // With no window there is no timer or button to touch; the search is dropped all the same.
  if (!HasWindow()) return;
  KillTimer(kSearchTimer);
  if (CWnd* button = GetDlgItem(IDC_LOOK)) button->EnableWindow(TRUE);
}

void CTelescopeChooserDialog::OnOK() {
  if (!UpdateData(TRUE)) return;
  // An out-of-range choice, such as -1 when nothing is selected, leaves m_chosen empty.
  if (m_choice >= 0 && static_cast<size_t>(m_choice) < m_progIds.size()) m_chosen = m_progIds[m_choice];
  EndSearch();
  EndDialog(IDOK);
}

void CTelescopeChooserDialog::OnCancel() {
  EndSearch();
  CDialog::OnCancel();
}
