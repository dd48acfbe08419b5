#include "TelescopeDialogs.h"

#include <string>

#include "Gps.h"
#include "NumberFormat.h"
#include "PathText.h"
#include "SerialPort.h"


namespace {

constexpr int IDC_USE_LX200 = 1030;
constexpr int IDC_USE_DRIVER = 1031;
constexpr int IDC_PORT = 1023;
constexpr int IDC_SPEED = 1024;
constexpr int IDC_DATA_BITS = 1025;
constexpr int IDC_PARITY = 1082;
constexpr int IDC_STOP_BITS = 1087;
constexpr int IDC_DEFAULTS = 1007;

// The speeds a Linux serial line can be set to (there is no 14400).
const char* const kSpeeds[] = {"1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200"};

// The port list: the serial devices present by their paths, then the COM
// ports by their designed names; any other device can be typed.
void FillLists(CWnd* dialog, int ports) {
  // What is typed is what is used: the lists offer their entries, and typing
  // never completes the text into one of them ("/dev/tty" into "/dev/ttyS0",
  // "96" into "9600").
  for (int id : {IDC_PORT, IDC_SPEED, IDC_DATA_BITS, IDC_PARITY, IDC_STOP_BITS})
    AfxTurnOffComboCompletion(dialog, id);
  // A device whose name the window's text cannot hold is not offered: it
  // could be neither kept nor opened again by that name.
  for (const std::string& device : CSerialPort::PresentDevices()) {
    std::string shown;
    if (SystemTextOfPath(device, shown)) AfxAddComboString(dialog, IDC_PORT, shown.c_str());
  }
  for (int i = 1; i <= ports; ++i) AfxAddComboString(dialog, IDC_PORT, ("COM" + std::to_string(i)).c_str());
  for (const char* speed : kSpeeds) AfxAddComboString(dialog, IDC_SPEED, speed);
  for (const char* bits : {"4", "5", "6", "7", "8"}) AfxAddComboString(dialog, IDC_DATA_BITS, bits);
  for (const char* parity : {"N", "E", "O"}) AfxAddComboString(dialog, IDC_PARITY, parity);
  for (const char* stop : {"1", "2"}) AfxAddComboString(dialog, IDC_STOP_BITS, stop);
}

// A number of the line typed into its list. Shown as the text it is (not as
// the first entry that begins with it: 96 is not 9600) and, on OK, taken
// only as a whole number (else the usual message, the field focused);
// `usable` then judges it and gives the words that refuse it. The text kept
// is the number's own.
template <typename Usable>
void ExchangeLineNumber(CDataExchange* pDX, int id, CString& text, Usable usable) {
  if (!pDX->m_bSaveAndValidate) {
    DDX_Text(pDX, id, text);
    return;
  }
  int value = 0;
  DDX_Text(pDX, id, value);
  if (pDX->m_failed) return;
  const CString refusal = usable(value);
  if (!refusal.IsEmpty())
    pDX->Fail(refusal.c_str());
  else
    text = CString(std::to_string(value));
}

// Data and stop bits: the values their lists offer.
auto Within(int low, int high) {
  return [low, high](int value) {
    if (value >= low && value <= high) return CString();
    return CString(FormatC("Please enter an integer between %d and %d.", low, high));
  };
}

// A port both lines take (CSerialPort::PortName): COM1 to COM20, or a device
// by its path or name that is not some other kind of file. Any other COM
// number would open another port ("COM0" the first, "COM21" the second), or
// keep the last. Nothing refused is taken. The field shows the port kept as
// it is, not the first entry that begins with it ("/dev/ttyUSB1" is not
// "/dev/ttyUSB10").
void ExchangePortName(CDataExchange* pDX, CString& name) {
  if (!pDX->m_bSaveAndValidate) {
    AfxSetComboText(pDX->m_pDlgWnd, IDC_PORT, name.c_str());
    return;
  }
  CString typed;
  DDX_CBString(pDX, IDC_PORT, typed);
  if (pDX->m_failed) return;
  // A letter the settings cannot keep is said as such, never opened as the
  // name with a '?' in its place.
  const std::string refusal = PathRefusal(AfxGetDlgItemUtf8(pDX->m_pDlgWnd, IDC_PORT), true);
  if (!refusal.empty())
    pDX->Fail(refusal.c_str());
  else if (CSerialPort::PortName(typed).IsEmpty())
    pDX->Fail("Please enter a serial port from COM1 to COM20, or the path of a device.");
  else
    name = typed;
}

}  // namespace

char NormaliseParityLetter(char letter) {
  if (letter == 'I') return 'O';
  if (letter == 'P') return 'E';
  return letter;
}

// ---- Select your scope -------------------------------------------------------------------
BOOL ChoisirTypeTelescope::OnInitDialog() {
  MapCommand(IDC_USE_LX200, [this]() { OnChoose(true); });
  MapCommand(IDC_USE_DRIVER, [this]() { OnChoose(false); });
  m_lx200Check = m_useLx200 ? 1 : 0;
  m_ascomCheck = m_useLx200 ? 0 : 1;
  UpdateData(FALSE);
  return TRUE;
}

void ChoisirTypeTelescope::DoDataExchange(CDataExchange* pDX) {
  DDX_Check(pDX, IDC_USE_LX200, m_lx200Check);
  DDX_Check(pDX, IDC_USE_DRIVER, m_ascomCheck);
}

void ChoisirTypeTelescope::OnChoose(bool lx200) {
  m_lx200Check = lx200 ? 1 : 0;
  m_ascomCheck = lx200 ? 0 : 1;
  UpdateData(FALSE);
}

void ChoisirTypeTelescope::OnOK() {
  if (!UpdateData(TRUE)) return;
  m_useLx200 = m_lx200Check != 0;
  EndDialog(IDOK);
}

// ---- Serial port configuration -----------------------------------------------------------
BOOL ConfigSerie::OnInitDialog() {
  MapCommand(IDC_DEFAULTS, [this]() { OnDefaults(); });
  FillLists(this, 4);
  m_parityText = CString(std::string(1, m_parity));
  UpdateData(FALSE);
  return TRUE;
}

void ConfigSerie::DoDataExchange(CDataExchange* pDX) {
  ExchangeLineNumber(pDX, IDC_STOP_BITS, m_stopBitsText, Within(1, 2));
  DDX_CBString(pDX, IDC_PARITY, m_parityText);
  ExchangeLineNumber(pDX, IDC_DATA_BITS, m_dataBitsText, Within(4, 8));
  // A speed the line can be set to, or the words that name those.
  ExchangeLineNumber(pDX, IDC_SPEED, m_speedText, CSerialPort::UnsupportedBaudRateText);
  ExchangePortName(pDX, m_portName);
  // Kept as the line opens it: a device's path as it is, a COM port by its
  // own name (" com3 " would open the first port).
  if (pDX->m_bSaveAndValidate && !pDX->m_failed) m_portName = CSerialPort::PortName(m_portName);
}

void ConfigSerie::OnDefaults() {
  m_portName = "COM1";
  m_speedText = "9600";
  m_dataBitsText = "8";
  m_stopBitsText = "1";
  m_parityText = "N";
  UpdateData(FALSE);
}

void ConfigSerie::OnOK() {
  if (!UpdateData(TRUE)) return;
  if (!m_parityText.empty()) m_parity = m_parityText[0];
  EndDialog(IDOK);
}

// ---- GPS ------------------------------------------------------------------------------------------
BOOL GPS::OnInitDialog() {
  MapCommand(IDC_DEFAULTS, [this]() { OnDefaults(); });
  FillLists(this, 20);
  if (!m_portDevice.IsEmpty())
    m_portName = m_portDevice;
  else
    m_portName = m_portNumber >= 1 && m_portNumber <= 20 ? CString("COM" + std::to_string(m_portNumber)) : CString("COM1");
  m_speedIndex = GpsSpeedIndexFromBaudRate(m_baudRate);
  m_dataBitsIndex = m_dataBits >= 4 && m_dataBits <= 7 ? m_dataBits - 4 : 4;
  m_stopBitsIndex = m_stopBits == 2 ? 1 : 0;
  if (m_parity == 1) m_parityText = "N";
  if (m_parity == 2) m_parityText = "E";
  if (m_parity == 3) m_parityText = "O";
  UpdateData(FALSE);
  return TRUE;
}

void GPS::DoDataExchange(CDataExchange* pDX) {
  ExchangePortName(pDX, m_portName);
  DDX_CBIndex(pDX, IDC_SPEED, m_speedIndex);
  DDX_CBIndex(pDX, IDC_DATA_BITS, m_dataBitsIndex);
  DDX_CBString(pDX, IDC_PARITY, m_parityText);
  DDX_CBIndex(pDX, IDC_STOP_BITS, m_stopBitsIndex);
}

void GPS::OnDefaults() {
  m_portName = "COM1";
  m_speedIndex = 3;
  m_dataBitsIndex = 4;
  m_stopBitsIndex = 0;
  m_parityText = "N";
  UpdateData(FALSE);
}

void GPS::OnOK() {
  if (!UpdateData(TRUE)) return;
  m_baudRate = GpsBaudRateFromSpeedIndex(m_speedIndex);
  m_dataBits = m_dataBitsIndex >= 0 && m_dataBitsIndex <= 3 ? 4 + m_dataBitsIndex : 8;
  m_stopBits = m_stopBitsIndex == 1 ? 2 : 1;
  if (CSerialPort::IsDeviceName(m_portName)) {
    m_portDevice = m_portName;
    m_portDevice.Trim();
  } else {
    m_portDevice = "";
    m_portNumber = GpsPortNumberFromText(m_portName, m_portNumber);
  }
  m_parity = GpsParityCodeFromText(m_parityText, m_parity);
  EndDialog(IDOK);
}
