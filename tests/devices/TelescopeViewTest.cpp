// The view's telescope and GPS work: the frame's following with the LX200
// exchange on our own pseudo-terminal mount, the commands and their dialogs.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "IndiDriver.h"
#include "IndiServer.h"
#include "IndiStandIn.h"
#include "IndiUnreachable.h"
#include "SilentLink.h"
#include "Lx200Panel.h"
#include "Nuvarine2View.h"
#include "ProcessObjects.h"
#include "PtyMount.h"
// Registry.h clashes with the drawing layer's names; only this is needed.
void SetRegistryStorePath(const std::string& path);
#include "Resource.h"
#include "ScriptedDriver.h"
#include "TelescopeChooser.h"
#include "TelescopeClient.h"
#include "TelescopeDialogs.h"
#include "Trajectory.h"
#include "ViewSettings.h"

namespace {

constexpr double kDeg = 3.14159265358979323846 / 180.0;

QApplication& TestApplication() {
  static int argc = 1;
  static char name[] = "devices_view_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    auto* a = new QApplication(argc, argv);
    RegisterNuvarineResources();
    return a;
  }();
  return *app;
}

class TelescopeView : public CNuvarine2View {
 public:
  void ResetAndRotateCamera(float yaw, float pitch) override { turns.emplace_back(yaw, pitch); }
  // Made a window without the program's start (no scene, no planet library).
  BOOL PreCreateWindow(CREATESTRUCT& cs) override { return CView::PreCreateWindow(cs); }
  // A frame drawn (only when the view is made a window): counted, no scene.
  void OnDraw(CDC*) override {
    ++frames;
    if (onFrame) onFrame();
  }
  std::vector<std::pair<float, float>> turns;
  int frames = 0;
  std::function<void()> onFrame;
};

struct Box {
  CString text, caption;
};

class TelescopeViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestApplication();
    ASSERT_TRUE(getcwd(saved, sizeof saved));
    folder = std::filesystem::temp_directory_path() / ("nvtelescope" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    ASSERT_EQ(chdir(folder.c_str()), 0);
    SetRegistryStorePath((folder / "registry.ini").string());
    SetMessageBoxHandler([this](const CString& text, const CString& caption, UINT) {
      boxes.push_back({text, caption});
      return IDOK;
    });
    view = std::make_unique<TelescopeView>();
    view->m_planetariumMode = true;
    view->m_telescopeSleep = [](double s) { std::this_thread::sleep_for(std::chrono::duration<double>(s * 0.05)); };
    view->m_lx200ReplyDelay = 2.0;  // 100 ms once scaled: the mount has answered by then
    // 45° north: a star at +89° never sets, one at -89° never rises.
    view->m_observerLatitude = 45 * kDeg;
    view->m_sinLatitude = std::sin(45 * kDeg);
    view->m_cosLatitude = std::cos(45 * kDeg);
  }
  void TearDown() override {
    view.reset();
    SetMessageBoxHandler(nullptr);
    SetRegistryStorePath("");
    CloseTelescopeLog();
    ASSERT_EQ(chdir(saved), 0);
    std::filesystem::remove_all(folder);
  }
  // A connected LX200 on the mount's port, the telescope following a star.
  void ConnectOn(PtyMount& mount, int port) {
    ASSERT_TRUE(mount.ok());
    g_telescopePort = CString("COM" + std::to_string(port));
    g_telescopeBaudRate = 9600;
    view->m_useLx200Driver = true;
    view->OnTelescopeOpenConnection();
    ASSERT_TRUE(view->m_telescopeConnected);
    view->m_pLx200Panel->m_speedCommand = 0;
  }
  void Follow(double raHours, double decDegrees) {
    view->m_telescopeFollowTarget = true;
    view->m_followRightAscension = raHours * 15 * kDeg;
    view->m_followDeclination = decDegrees * kDeg;
  }
  // Runs the dialogs the commands open: `fill` sets their controls, then OK.
  void AnswerDialogs(std::function<void(CDialog&)> fill) {
    view->m_runDialog = [fill](CDialog& dialog) -> INT_PTR {
      dialog.Create(dialog.GetTemplateId());
      if (fill) fill(dialog);
      dialog.SendControlNotify(IDOK, BN_CLICKED);
      dialog.DestroyWindow();
      return IDOK;
    };
  }
  // The same, as a user meets them: a dialog that refuses what was typed
  // (it stays open after OK) is given up with Cancel.
  void AnswerDialogsOrGiveUp(std::function<void(CDialog&)> fill) {
    view->m_runDialog = [fill](CDialog& dialog) -> INT_PTR {
      dialog.Create(dialog.GetTemplateId());
      dialog.ShowWindow(SW_SHOW);
      if (fill) fill(dialog);
      dialog.SendControlNotify(IDOK, BN_CLICKED);
      const bool refused = dialog.IsWindowVisible();
      dialog.DestroyWindow();
      return refused ? IDCANCEL : IDOK;
    };
  }
  bool WaitUntilSent(PtyMount& mount, const std::string& prefix) {
    for (int i = 0; i < 500; ++i) {
      for (const std::string& c : mount.Commands())
        if (c.rfind(prefix, 0) == 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  std::string Sent(PtyMount& mount) {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    return mount.Received();
  }

  char saved[PATH_MAX] = {};
  std::filesystem::path folder;
  std::unique_ptr<TelescopeView> view;
  std::vector<Box> boxes;
};

}  // namespace

TEST_F(TelescopeViewTest, OpenConnectionShowsNoticeSendsSiteAndShowsThePanel) {
  PtyMount mount(6);
  ConnectOn(mount, 6);
  ASSERT_GE(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Nuvarine 2.0");
  EXPECT_EQ(boxes[0].text.substr(0, 40), "Attention, Nuvarine will try to initiali");
  EXPECT_TRUE(view->m_realTime);
  EXPECT_TRUE(view->m_pLx200Panel->IsWindowVisible());
  EXPECT_NE(Sent(mount).find("#:St +45\xDF" "00#"), std::string::npos);
  view->OnTelescopeOpenConnection();  // already connected: nothing happens
  EXPECT_EQ(boxes.size(), 1u);
}

TEST_F(TelescopeViewTest, TheMountIsSetToTheComputersClockAsItReceivesIt) {
  // The handshake's real two-second wait, and the real clock.
  view->m_telescopeSleep = [](double s) { std::this_thread::sleep_for(std::chrono::duration<double>(s)); };
  PtyMount mount(7);
  ConnectOn(mount, 7);
  ASSERT_TRUE(WaitUntilSent(mount, ":SC "));
  const std::vector<std::string> commands = mount.Commands();
  const auto times = mount.CommandTimes();
  size_t at = 0;
  while (at < commands.size() && commands[at].rfind(":SL ", 0) != 0) ++at;
  ASSERT_LT(at, commands.size());
  int hour = -1, minute = -1, second = -1;
  ASSERT_EQ(std::sscanf(commands[at].c_str(), ":SL %d:%d:%d#", &hour, &minute, &second), 3) << commands[at];
  const double sent = hour * 3600.0 + minute * 60.0 + second;
  // The local time of day at which the mount had the command.
  const auto received = times[at];
  const std::time_t whole = std::chrono::system_clock::to_time_t(received);
  std::tm local{};
  localtime_r(&whole, &local);
  const double fraction = std::chrono::duration<double>(received - std::chrono::system_clock::from_time_t(whole)).count();
  const double arrived = local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + fraction;
  double late = std::fmod(arrived - sent + 86400.0 * 1.5, 86400.0) - 43200.0;
  // The time goes to the nearest second: half a second, and a little for
  // the line's delivery.
  EXPECT_LE(std::fabs(late), 0.6) << commands[at];
  EXPECT_EQ(view->m_hour, hour);
  EXPECT_EQ(view->m_minute, minute);
  EXPECT_EQ(view->m_second, second);
}

TEST_F(TelescopeViewTest, NothingIsSentWhileNothingIsFollowedOrBelowTheHorizon) {
  PtyMount mount(6);
  ConnectOn(mount, 6);
  const size_t before = Sent(mount).size();
  view->m_pLx200Panel->OnNorth();
  view->FrameMove(0.0f);  // nothing followed
  view->m_lockedObject = -1;
  Follow(6.0, -89.0);     // followed, but below the horizon
  view->FrameMove(0.0f);
  EXPECT_EQ(Sent(mount).size(), before);
  EXPECT_TRUE(view->m_pLx200Panel->m_moveNorth);  // still pending
  EXPECT_TRUE(view->turns.empty());

  Follow(6.0, 89.0);
  view->m_pLx200Panel->OnSouth();  // N then S before the exchange: only S goes
  view->FrameMove(0.0f);
  const std::string sent = Sent(mount).substr(before);
  EXPECT_EQ(sent.find("#:Mn#"), std::string::npos);
  EXPECT_NE(sent.find("#:Ms#"), std::string::npos);
  EXPECT_NE(sent.find("#:Sd +89\xDF" "00#"), std::string::npos);
  ASSERT_FALSE(view->turns.empty());
  EXPECT_TRUE(view->m_targetMarked);
  EXPECT_FLOAT_EQ(view->turns.back().first, static_cast<float>(-view->m_followAzimuth));
}

TEST_F(TelescopeViewTest, ViewTurnsToTheMountsReply) {
  PtyMount mount(6);
  ConnectOn(mount, 6);
  Follow(5.5, 80.0);
  view->m_pLx200Panel->m_showPosition = true;
  view->FrameMove(0.0f);
  // The mount went to the target before the read-back: the last turn is to its place.
  EXPECT_NEAR(view->m_telescopeRightAscension, 5.5 * 15 * kDeg, 1e-9);
  EXPECT_NEAR(view->m_telescopeDeclination, 80 * kDeg, 1e-9);
  EXPECT_EQ(std::string(view->m_pLx200Panel->m_raText), "05h30.0'");
  EXPECT_NEAR(view->m_targetRightAscension, 5.5 * 15 * kDeg, 1e-9);
  double azimuth, altitude;
  view->EquatorialToHorizontal(azimuth, altitude, view->m_localSiderealTime, 5.5 * 15 * kDeg, 80 * kDeg);
  EXPECT_FLOAT_EQ(view->turns.back().first, static_cast<float>(-azimuth));
  EXPECT_FLOAT_EQ(view->turns.back().second, static_cast<float>(altitude));
}

TEST_F(TelescopeViewTest, CloseConnectionClosesThePortAtTheNextFrame) {
  PtyMount mount(6);
  ConnectOn(mount, 6);
  view->m_lockedObject = 3;
  view->OnTelescopeCloseConnection();
  EXPECT_FALSE(view->m_telescopeConnected);
  EXPECT_EQ(view->m_lockedObject, -1);
  EXPECT_TRUE(view->m_lx200SerialPort.m_isOpen);
  view->FrameMove(0.0f);
  EXPECT_FALSE(view->m_lx200SerialPort.m_isOpen);
  EXPECT_FALSE(view->m_pLx200Panel->IsWindowVisible());
}

TEST_F(TelescopeViewTest, SerialDialogStoresTypedTextAndABadSpeedFailsPlainly) {
  // LX200 chosen, then the serial line typed in: parity I is stored as O,
  // P as E, a speed as its number. A speed that is no whole number the line
  // can use is refused in the dialog: given up, it leaves the line as it was.
  struct Case {
    const char *parity, *speed;
    char storedParity;
    int storedSpeed;
    bool refused;
  } cases[] = {{"I", "9600", 'O', 9600, false},      {"P", "19200", 'E', 19200, false},
               {"N", " 4800 ", 'N', 4800, false},    {"E", "abc", 'N', 4800, true},
               {"E", "99999999999", 'N', 4800, true}, {"E", "-2147483648", 'N', 4800, true},
               {"E", "inf", 'N', 4800, true},         {"E", "14400", 'N', 4800, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.speed);
    AnswerDialogsOrGiveUp([&c](CDialog& dialog) {
      if (dialog.GetTemplateId() == ChoisirTypeTelescope::IDD) {
        static_cast<ChoisirTypeTelescope&>(dialog).OnChoose(true);
      } else {
        dialog.SetDlgItemText(1023, c.refused ? "COM13" : "COM12");
        dialog.SetDlgItemText(1024, c.speed);
        dialog.SetDlgItemText(1082, c.parity);
      }
    });
    view->m_useLx200Driver = false;
    boxes.clear();
    view->OnTelescopeConfiguration();
    EXPECT_TRUE(view->m_useLx200Driver);
    EXPECT_EQ(g_telescopePort, "COM12");
    EXPECT_EQ(g_telescopeParity, c.storedParity);
    EXPECT_EQ(g_telescopeBaudRate, c.storedSpeed);
    EXPECT_EQ(boxes.size(), c.refused ? 1u : 0u);
  }
  // Speeds a line cannot be set to (0, and 14400, which Linux lacks): string
  // 1078 naming the speed, not a hung-up line.
  for (int speed : {0, 14400}) {
    g_telescopeBaudRate = speed;
    PtyMount mount(12);
    boxes.clear();
    view->OnTelescopeOpenConnection();
    EXPECT_FALSE(view->m_telescopeConnected);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].text.substr(0, 55), "Error, impossible to communicate with the serial port !");
    EXPECT_NE(boxes[1].text.find("The speed of " + std::to_string(speed) + " baud cannot be used"), std::string::npos)
        << boxes[1].text;
    EXPECT_EQ(mount.Received(), "");
  }
}

// The serial dialogs take only what the line can use, each read back as
// itself: a number that is none ("inf", "1e999", "abc"), no whole number, or
// none its list could hold is refused with the usual message and its field
// focused, and nothing typed is taken.
TEST_F(TelescopeViewTest, SerialDialogsRefuseWhatTheLineCannotUseWithTheFieldFocused) {
  auto shown = [](CDialog& dialog) {
    ASSERT_TRUE(dialog.Create(dialog.GetTemplateId()));
    dialog.ShowWindow(SW_SHOW);
    dialog.GetWidget()->activateWindow();
    QCoreApplication::processEvents();
  };
  auto focused = [](CDialog& dialog, int id) {
    QWidget* field = dialog.GetDlgItem(id)->GetWidget();
    QWidget* focus = QApplication::focusWidget();
    return focus && (focus == field || field->isAncestorOf(focus));
  };
  const std::string notAnInteger = "Please enter an integer.";
  const std::string speeds =
      "baud cannot be used on this system's serial ports. Choose one of 1200, 2400, 4800, 9600, 19200, 38400, "
      "57600 or 115200 baud.";
  struct Case {
    int field;
    const char* text;
    std::string message;
  } cases[] = {
      {1024, "inf", notAnInteger},
      {1024, "nan", notAnInteger},
      {1024, "1e999", notAnInteger},
      {1024, "1e4", notAnInteger},
      {1024, "9600.5", notAnInteger},
      {1024, "abc", notAnInteger},
      {1024, "", notAnInteger},
      {1024, "99999999999", notAnInteger},
      {1024, "14400", "The speed of 14400 " + speeds},
      {1024, "0", "The speed of 0 " + speeds},
      {1024, "-9600", "The speed of -9600 " + speeds},
      {1025, "Infinity", notAnInteger},
      {1025, "9", "Please enter an integer between 4 and 8."},
      {1025, "3", "Please enter an integer between 4 and 8."},
      {1087, "-nan", notAnInteger},
      {1087, "3", "Please enter an integer between 1 and 2."},
      {1087, "0", "Please enter an integer between 1 and 2."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.field) + " \"" + c.text + "\"");
    ConfigSerie serial;
    serial.m_portName = "COM2";
    serial.m_speedText = "4800";
    serial.m_dataBitsText = "7";
    serial.m_stopBitsText = "2";
    shown(serial);
    serial.SetDlgItemText(c.field, c.text);
    boxes.clear();
    serial.SendControlNotify(IDOK, BN_CLICKED);
    EXPECT_TRUE(serial.IsWindowVisible());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(std::string(boxes[0].text), c.message);
    EXPECT_TRUE(focused(serial, c.field));
    EXPECT_EQ(serial.m_speedText, "4800");
    EXPECT_EQ(serial.m_dataBitsText, "7");
    EXPECT_EQ(serial.m_stopBitsText, "2");
    serial.DestroyWindow();
  }
  // What is taken reads back as itself: shown as the number kept (96 is not
  // the list's 9600), and OK without a change keeps it.
  {
    ConfigSerie serial;
    serial.m_portName = "COM2";
    serial.m_speedText = "4800";
    serial.m_dataBitsText = "8";
    serial.m_stopBitsText = "1";
    shown(serial);
    serial.SetDlgItemText(1024, " 57600 ");
    serial.SetDlgItemText(1025, "5");
    serial.SetDlgItemText(1087, "2");
    boxes.clear();
    ASSERT_TRUE(serial.UpdateData(TRUE));
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(serial.m_speedText, "57600");
    EXPECT_EQ(serial.m_dataBitsText, "5");
    EXPECT_EQ(serial.m_stopBitsText, "2");
    serial.DestroyWindow();
    for (const char* kept : {"96", "57600"}) {
      ConfigSerie again;
      again.m_speedText = kept;
      again.m_dataBitsText = "5";
      again.m_stopBitsText = "2";
      shown(again);
      CString speed;
      again.GetDlgItemText(1024, speed);
      EXPECT_EQ(speed, kept);
      again.DestroyWindow();
    }
  }

  // The receiver's port: a COM port the settings keep (1 to 20) or a
  // device; anything else would open another port, or keep the last one.
  struct Port {
    const char* text;
    bool taken;
    int number;
    const char* device;
  } ports[] = {{"COM21", false, 5, ""},   {"COMinf", false, 5, ""},     {"COM0", false, 5, ""},
               {"COM1e1", false, 5, ""},  {"", false, 5, ""},           {"COM05", false, 5, ""},
               {"COM20", true, 20, ""},   {" com3 ", true, 3, ""},      {"/dev/ttyUSB0", true, 5, "/dev/ttyUSB0"}};
  for (const Port& p : ports) {
    SCOPED_TRACE(p.text);
    GPS gps;
    gps.m_portNumber = 5;
    shown(gps);
    gps.SetDlgItemText(1023, p.text);
    boxes.clear();
    gps.SendControlNotify(IDOK, BN_CLICKED);
    EXPECT_EQ(gps.IsWindowVisible(), !p.taken);
    EXPECT_EQ(gps.m_portNumber, p.number);
    EXPECT_EQ(gps.m_portDevice, p.device);
    if (p.taken) {
      EXPECT_TRUE(boxes.empty());
    } else {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(std::string(boxes[0].text), "Please enter a serial port from COM1 to COM20, or the path of a device.");
      EXPECT_TRUE(focused(gps, 1023));
    }
    gps.DestroyWindow();
  }

  // The driver chooser's server address: a port that is none is said, not
  // looked for in silence.
  for (const char* address : {"localhost:inf", "localhost:1e4", "localhost:7624x", "localhost:70000", ":7624"}) {
    SCOPED_TRACE(address);
    CTelescopeChooserDialog chooser;
    shown(chooser);
    chooser.SetDlgItemText(1002, address);
    boxes.clear();
    chooser.OnLookForDevices();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(std::string(boxes[0].text),
              "Please enter the server's address as host:port, the port an integer between 1 and 65535.");
    EXPECT_TRUE(focused(chooser, 1002));
    chooser.DestroyWindow();
  }
}

namespace {

// Tells whether a file was opened, and whether for writing, while it watched.
class OpenWatch {
 public:
  explicit OpenWatch(const std::string& path) : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (m_fd >= 0) inotify_add_watch(m_fd, path.c_str(), IN_OPEN | IN_CLOSE_WRITE | IN_MODIFY);
  }
  ~OpenWatch() {
    if (m_fd >= 0) close(m_fd);
  }
  bool ok() const { return m_fd >= 0; }
  // The events since the last call (a file's events are queued by the time
  // the call that caused them returns).
  uint32_t Events() {
    uint32_t seen = 0;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t n; (n = read(m_fd, buffer, sizeof buffer)) > 0;)
      for (char* at = buffer; at < buffer + n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(at);
        seen |= event->mask;
        at += sizeof(inotify_event) + event->len;
      }
    return seen;
  }

 private:
  int m_fd;
};

}  // namespace

// A port name is a COM port the settings keep (COM1 to COM20) or a device
// that is a line: both serial dialogs refuse any other COM number, and a
// path to a file or a folder, with the usual message and the port focused;
// a pseudo-terminal's path is taken. Such a file is never opened, so never
// for writing, whether it was typed or is in the settings.
TEST_F(TelescopeViewTest, BothSerialDialogsTakeOnlyPortsThatAreLines) {
  auto shown = [](CDialog& dialog) {
    ASSERT_TRUE(dialog.Create(dialog.GetTemplateId()));
    dialog.ShowWindow(SW_SHOW);
    dialog.GetWidget()->activateWindow();
    QCoreApplication::processEvents();
  };
  auto focused = [](CDialog& dialog, int id) {
    QWidget* field = dialog.GetDlgItem(id)->GetWidget();
    QWidget* focus = QApplication::focusWidget();
    return focus && (focus == field || field->isAncestorOf(focus));
  };
  char pty[256] = {};
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, pty, nullptr, nullptr), 0);
  const std::string file = (folder / "not-a-line").string();
  const std::string content = "a file of the user's\n";
  std::ofstream(file, std::ios::binary) << content;
  const auto written = std::filesystem::last_write_time(file);
  OpenWatch watch(file);
  ASSERT_TRUE(watch.ok());

  struct Port {
    std::string text;
    bool taken;
    std::string kept;  // the telescope's port name as stored
  } ports[] = {{"COM0", false, ""},
               {"COM21", false, ""},
               {"COM-1", false, ""},
               {"com", false, ""},
               {"/dev/../etc/passwd", false, ""},
               {file, false, ""},
               {folder.string(), false, ""},
               {" com20 ", true, "COM20"},
               {pty, true, pty}};
  const std::string usual = "Please enter a serial port from COM1 to COM20, or the path of a device.";
  for (const Port& p : ports) {
    SCOPED_TRACE(p.text);
    ConfigSerie serial;
    serial.m_portName = "COM2";
    serial.m_speedText = "9600";
    serial.m_dataBitsText = "8";
    serial.m_stopBitsText = "1";
    GPS gps;
    gps.m_portNumber = 5;
    for (CDialog* dialog : {static_cast<CDialog*>(&serial), static_cast<CDialog*>(&gps)}) {
      SCOPED_TRACE(dialog == &gps ? "GPS" : "telescope");
      shown(*dialog);
      dialog->SetDlgItemText(1023, p.text.c_str());
      boxes.clear();
      dialog->SendControlNotify(IDOK, BN_CLICKED);
      EXPECT_EQ(dialog->IsWindowVisible(), !p.taken);
      if (p.taken) {
        EXPECT_TRUE(boxes.empty());
      } else {
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(std::string(boxes[0].text), usual);
        EXPECT_TRUE(focused(*dialog, 1023));
      }
      dialog->DestroyWindow();
    }
    EXPECT_EQ(serial.m_portName, p.taken ? p.kept : "COM2");
    EXPECT_EQ(gps.m_portName, p.taken ? p.text : "COM5");
    EXPECT_EQ(gps.m_portNumber, p.taken && p.kept == "COM20" ? 20 : 5);
    EXPECT_EQ(gps.m_portDevice, p.taken && p.kept == pty ? pty : "");
  }

  // The file named as a port in the settings, or behind a COM port: the
  // line is refused as one that cannot be opened, and the file was not
  // opened at all.
  EXPECT_EQ(watch.Events(), 0u);
  g_telescopePort = file.c_str();
  g_telescopeBaudRate = 9600;
  view->m_useLx200Driver = true;
  boxes.clear();
  view->OnTelescopeOpenConnection();
  EXPECT_FALSE(view->m_telescopeConnected);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].text.substr(0, 55), "Error, impossible to communicate with the serial port !");
  EXPECT_EQ(watch.Events(), 0u) << "the file was opened";
  setenv("NUVARINE_SERIAL_COM12", file.c_str(), 1);
  view->m_gpsPort = 12;
  AnswerDialogs(nullptr);
  boxes.clear();
  view->OnStartGps();
  unsetenv("NUVARINE_SERIAL_COM12");
  EXPECT_EQ(view->m_gpsActive, 0);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(std::string(boxes[0].text), "Error, impossible to open serial port.");
  EXPECT_EQ(watch.Events(), 0u) << "the file was opened";
  // A character device that is no terminal is not kept open.
  CSerialPort port;
  EXPECT_FALSE(port.Open(CString("/dev/null"), 9600, 'N', 8, 1));
  EXPECT_EQ(port.m_isOpen, 0);
  {
    std::ifstream in(file, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), content);
  }
  EXPECT_EQ(std::filesystem::last_write_time(file), written);
  // The pseudo-terminal typed by its path is opened.
  AnswerDialogs([&pty](CDialog& dialog) { dialog.SetDlgItemText(1023, pty); });
  view->OnStartGps();
  EXPECT_EQ(view->m_gpsDevice, pty);
  EXPECT_EQ(view->m_gpsActive, 1);
  view->OnStopGps();
  close(master);
  close(slave);
}

namespace {

// Types `text` (UTF-8) into an editable list key by key, as a person does
// (the field's own completion, if any, acts on each key).
void TypeInto(CDialog& dialog, int id, const std::string& text) {
  auto* combo = qobject_cast<QComboBox*>(dialog.GetDlgItem(id)->GetWidget());
  ASSERT_TRUE(combo && combo->lineEdit());
  // A field's completion acts only once it is on the screen.
  QCoreApplication::processEvents();
  ASSERT_TRUE(combo->isVisible());
  QLineEdit* edit = combo->lineEdit();
  edit->clear();
  for (QChar c : QString::fromStdString(text)) {
    const QString key(c);
    QKeyEvent press(QEvent::KeyPress, key.toUpper().at(0).unicode(), Qt::NoModifier, key);
    QCoreApplication::sendEvent(edit, &press);
    QKeyEvent release(QEvent::KeyRelease, key.toUpper().at(0).unicode(), Qt::NoModifier, key);
    QCoreApplication::sendEvent(edit, &release);
  }
}

// The device an open port holds, among `named` (by their device numbers); ""
// when the port is closed, "another" when it holds none of them.
std::string OpenedDevice(const CSerialPort& port, const std::vector<std::string>& named) {
  if (!port.m_isOpen) return "";
  struct stat opened {};
  if (fstat(port.m_handle, &opened) != 0) return "another";
  for (const std::string& path : named) {
    struct stat st {};
    if (stat(path.c_str(), &st) == 0 && st.st_rdev == opened.st_rdev) return path;
  }
  return "another";
}

}  // namespace

// What is typed into a port field, or kept in the settings, is what opens:
// a list offers its entries but never completes the text into one ("…/ttyUSB1"
// is not the listed "…/ttyUSB10"), the field shows a kept port as it is, and
// a kept port the dialogs refuse (COM0, COM21, a file) is said when the
// connection is asked for, never opened as another line (COM0 is not COM1's).
TEST_F(TelescopeViewTest, APortOpensOnlyTheDeviceItNames) {
  PtyMount com1(1), com21(21), listed(16), typed(17);
  for (PtyMount* mount : {&com1, &com21, &listed, &typed}) ASSERT_TRUE(mount->ok());
  const std::vector<std::string> devices = {com1.Path(), com21.Path(), listed.Path(), typed.Path()};
  // The list offers a USB adapter "ttyUSB10" (our folder stands for /dev).
  const std::filesystem::path dev = folder / "dev";
  std::filesystem::create_directories(dev);
  std::filesystem::create_symlink(listed.Path(), dev / "ttyUSB10");
  CSerialPort::DeviceFolders folders;
  folders.byId = (dev / "serial/by-id").string();
  folders.dev = dev.string();
  folders.ttyClass = (folder / "sys").string();
  CSerialPort::SetDeviceFolders(folders);
  const std::string file = (folder / "not-a-line").string();
  std::ofstream(file) << "a file of the user's\n";
  const std::string usual = "Please enter a serial port from COM1 to COM20, or the path of a device.";

  struct Port {
    std::string text;
    std::string opens;    // the device opened, "" for none
    const char* refusal;  // how a kept port the dialogs refuse is said at Open connection
  } ports[] = {
      {(dev / "ttyUSB1").string(), "", nullptr},  // a prefix of the listed port: absent
      {(dev / "tty").string(), "", nullptr},
      {"COM0", "", "The serial port \"COM0\" is none of COM1 to COM20, nor the path of a device."},
      {"COM21", "", "The serial port \"COM21\" is none of COM1 to COM20, nor the path of a device."},
      {file, "", "is no device: it names a file or a folder."},
      {typed.Path(), typed.Path(), nullptr},
      {(dev / "ttyUSB10").string(), listed.Path(), nullptr},
      {"COM1", com1.Path(), nullptr},
  };
  g_telescopeBaudRate = 9600;
  g_telescopeDataBits = 8;
  g_telescopeStopBits = 1;
  view->m_useLx200Driver = true;
  auto closeAll = [&] {
    view->OnTelescopeCloseConnection();
    view->CloseIdleTelescopePort();
    view->OnStopGps();
  };
  for (const Port& p : ports) {
    SCOPED_TRACE(p.text);
    const bool taken = p.refusal == nullptr;
    // Typed, key by key, into both dialogs.
    g_telescopePort = "COM2";
    AnswerDialogsOrGiveUp([&p](CDialog& dialog) {
      if (dialog.GetTemplateId() != ChoisirTypeTelescope::IDD) TypeInto(dialog, 1023, p.text);
    });
    boxes.clear();
    view->OnTelescopeConfiguration();
    EXPECT_EQ(g_telescopePort, taken ? p.text : "COM2") << "the port the settings keep";
    if (!taken) {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(std::string(boxes[0].text), usual);
    }
    if (taken) {
      view->OnTelescopeOpenConnection();
      EXPECT_EQ(OpenedDevice(view->m_lx200SerialPort, devices), p.opens) << "telescope, typed";
      EXPECT_EQ(view->m_telescopeConnected, !p.opens.empty());
      closeAll();
    }
    view->m_gpsDevice = "";
    view->m_gpsPort = 2;
    boxes.clear();
    view->OnStartGps();
    EXPECT_EQ(OpenedDevice(view->m_gpsSerialPort, devices), p.opens) << "GPS, typed";
    EXPECT_EQ(view->m_gpsActive, !p.opens.empty() ? 1 : 0);
    if (!taken) {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(std::string(boxes[0].text), usual);
    }
    closeAll();

    // Kept in the settings: Open connection, and the dialogs shown again
    // and confirmed as they are.
    g_telescopePort = p.text.c_str();
    boxes.clear();
    view->OnTelescopeOpenConnection();
    EXPECT_EQ(OpenedDevice(view->m_lx200SerialPort, devices), p.opens) << "telescope, kept";
    EXPECT_EQ(view->m_telescopeConnected, !p.opens.empty());
    if (p.refusal) {
      ASSERT_EQ(boxes.size(), 2u);
      EXPECT_EQ(boxes[1].text.find(AfxString(IDS_SERIAL_PORT_ERROR)), 0u) << boxes[1].text;
      EXPECT_NE(boxes[1].text.find(p.refusal), std::string::npos) << boxes[1].text;
    } else if (p.opens.empty()) {
      ASSERT_EQ(boxes.size(), 2u);
      EXPECT_EQ(boxes[1].text, AfxString(IDS_SERIAL_PORT_ERROR));
    }
    closeAll();
    CString shown;
    AnswerDialogsOrGiveUp([&shown](CDialog& dialog) {
      if (dialog.GetTemplateId() != ChoisirTypeTelescope::IDD) shown = AfxGetComboText(&dialog, 1023);
    });
    view->OnTelescopeConfiguration();
    EXPECT_EQ(shown, p.text) << "shown as kept";
    EXPECT_EQ(g_telescopePort, p.text) << "kept as it was";
    view->m_gpsDevice = p.text.c_str();
    view->OnStartGps();
    EXPECT_EQ(shown, p.text) << "shown as kept";
    EXPECT_EQ(OpenedDevice(view->m_gpsSerialPort, devices), p.opens) << "GPS, kept";
    closeAll();
  }
  CSerialPort::SetDeviceFolders({});
}

// Ports named in the file system's UTF-8, as a person's folders and the
// stable names of adapters are: a link named with accents in a folder named
// with accents, typed into both dialogs, opens the pseudo-terminal behind
// it, and is found again after the settings are read back; a device listed
// under such a name is offered and opens when picked. A name with a letter
// that code page 1252 cannot hold is refused with that reason, in both
// dialogs, and never opens the device its '?' rendition names.
TEST_F(TelescopeViewTest, PortsNamedWithAccentsOpenAndALetterOutsideTheCodePageIsRefused) {
  PtyMount mount(97), other(96);
  ASSERT_TRUE(mount.ok());
  ASSERT_TRUE(other.ok());
  unsetenv("NUVARINE_SERIAL_COM97");
  unsetenv("NUVARINE_SERIAL_COM96");
  const std::vector<std::string> devices = {mount.Path(), other.Path()};
  namespace fs = std::filesystem;
  const fs::path accented = folder / "pts-link-under-a-folder-\u00e9t\u00e9" / "\u00fcbersicht-stra\u00dfe-s\u00e8vres";
  fs::create_directories(accented.parent_path());
  fs::create_symlink(mount.Path(), accented);
  // The letter outside the code page, and the name its '?' would make.
  const fs::path omega = folder / "\u03a9mega";
  fs::create_symlink(mount.Path(), omega);
  fs::create_symlink(other.Path(), folder / "?mega");
  // What the settings keep and the dialogs show: the window's code page.
  const std::string kept = "pts-link-under-a-folder-\xe9t\xe9/\xfc" "bersicht-stra\xdf" "e-s\xe8vres";
  const std::string keptPath = folder.string() + "/" + kept;
  g_telescopeBaudRate = 9600;
  g_telescopeDataBits = 8;
  g_telescopeStopBits = 1;
  view->m_useLx200Driver = true;
  auto closeAll = [&] {
    view->OnTelescopeCloseConnection();
    view->CloseIdleTelescopePort();
    view->OnStopGps();
  };

  // Typed.
  g_telescopePort = "COM2";
  AnswerDialogsOrGiveUp([&](CDialog& dialog) {
    if (dialog.GetTemplateId() != ChoisirTypeTelescope::IDD) TypeInto(dialog, 1023, accented.string());
  });
  boxes.clear();
  view->OnTelescopeConfiguration();
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(std::string(g_telescopePort), keptPath);
  view->OnTelescopeOpenConnection();
  EXPECT_TRUE(view->m_telescopeConnected);
  EXPECT_EQ(OpenedDevice(view->m_lx200SerialPort, devices), mount.Path()) << "telescope";
  closeAll();
  view->m_gpsDevice = "";
  view->OnStartGps();
  EXPECT_EQ(std::string(view->m_gpsDevice), keptPath);
  EXPECT_EQ(view->m_gpsActive, 1);
  EXPECT_EQ(OpenedDevice(view->m_gpsSerialPort, devices), mount.Path()) << "GPS";
  closeAll();

  // Kept: the settings file written and read back names the same device,
  // and the dialogs show it as it was typed.
  const std::string settings = (folder / "nuvarine.ini").string();
  ASSERT_TRUE(view->SaveSettings(settings.c_str()));
  g_telescopePort = "COM2";
  view->m_gpsDevice = "";
  ASSERT_TRUE(view->LoadSettings(settings.c_str()));
  EXPECT_EQ(std::string(g_telescopePort), keptPath);
  EXPECT_EQ(std::string(view->m_gpsDevice), keptPath);
  std::string shown;
  AnswerDialogs([&](CDialog& dialog) {
    if (dialog.GetTemplateId() != ChoisirTypeTelescope::IDD) shown = AfxGetDlgItemUtf8(&dialog, 1023);
  });
  view->OnTelescopeConfiguration();
  EXPECT_EQ(shown, accented.string());
  view->OnTelescopeOpenConnection();
  EXPECT_EQ(OpenedDevice(view->m_lx200SerialPort, devices), mount.Path()) << "telescope, kept";
  closeAll();
  shown.clear();
  view->OnStartGps();
  EXPECT_EQ(shown, accented.string());
  EXPECT_EQ(OpenedDevice(view->m_gpsSerialPort, devices), mount.Path()) << "GPS, kept";
  closeAll();

  // Listed under an accented stable name: offered as the window shows it,
  // and opened when picked; one the window could not name is not offered.
  const fs::path byId = folder / "dev/serial/by-id";
  fs::create_directories(byId);
  fs::create_symlink(mount.Path(), byId / "usb-R\u00e9cepteur_GNSS-if00");
  fs::create_symlink(other.Path(), byId / "usb-\u03a9_GNSS-if00");
  CSerialPort::DeviceFolders deviceFolders;
  deviceFolders.byId = byId.string();
  deviceFolders.dev = (folder / "dev").string();
  deviceFolders.ttyClass = (folder / "sys").string();
  CSerialPort::SetDeviceFolders(deviceFolders);
  std::vector<std::string> offered;
  AnswerDialogs([&](CDialog& dialog) {
    for (int i = 0; i < AfxGetComboCount(&dialog, 1023); ++i) offered.push_back(AfxGetComboString(&dialog, 1023, i));
    AfxSetComboText(&dialog, 1023, offered.front().c_str());
  });
  view->OnStartGps();
  CSerialPort::SetDeviceFolders({});
  ASSERT_FALSE(offered.empty());
  EXPECT_EQ(offered.front(), byId.string() + "/usb-R\xe9" "cepteur_GNSS-if00");
  EXPECT_EQ(offered[1], "COM1") << "the device named with Omega is not offered";
  EXPECT_EQ(OpenedDevice(view->m_gpsSerialPort, devices), mount.Path()) << "GPS, picked";
  closeAll();

  // Omega: refused in both dialogs with its reason; the port kept stays, and
  // nothing opens "?mega".
  g_telescopePort = "COM2";
  view->m_gpsDevice = "";
  view->m_gpsPort = 2;
  AnswerDialogsOrGiveUp([&](CDialog& dialog) {
    if (dialog.GetTemplateId() != ChoisirTypeTelescope::IDD) TypeInto(dialog, 1023, omega.string());
  });
  boxes.clear();
  view->OnTelescopeConfiguration();
  EXPECT_EQ(std::string(g_telescopePort), "COM2");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find("U+03A9"), std::string::npos) << boxes[0].text;
  boxes.clear();
  view->OnStartGps();
  EXPECT_EQ(view->m_gpsActive, 0);
  EXPECT_FALSE(view->m_gpsSerialPort.m_isOpen);
  EXPECT_EQ(std::string(view->m_gpsDevice), "");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find("U+03A9"), std::string::npos) << boxes[0].text;
}

TEST_F(TelescopeViewTest, CommandsNeedPlanetariumMode) {
  view->m_planetariumMode = false;
  view->OnTelescopeOpenConnection();
  EXPECT_TRUE(boxes.empty());
  EXPECT_FALSE(view->m_lx200ConnectDone == false);
}

TEST_F(TelescopeViewTest, StartGpsOpensThePortChosenAndAFixMovesThePlace) {
  char name[256] = {};
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  setenv("NUVARINE_SERIAL_COM12", name, 1);
  AnswerDialogs([](CDialog& dialog) {
    dialog.SetDlgItemText(1023, "COM12");
    dialog.SetDlgItemText(1024, "4800");
  });
  view->OnStartGps();
  EXPECT_EQ(view->m_gpsPort, 12);
  EXPECT_EQ(view->m_gpsBaudRate, 4800);
  ASSERT_EQ(view->m_gpsActive, 1);
  const std::string burst =
      "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n"
      "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A\r\n"
      "$GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1*39\r\n"
      "$GPGSV,2,1,08,01,40,083,46,02,17,308,41,12,07,344,39,14,22,228,45*75\r\n";
  ASSERT_EQ(write(master, burst.data(), burst.size()), static_cast<ssize_t>(burst.size()));
  for (int i = 0; i < 100 && view->m_gpsSerialPort.BytesWaiting() < static_cast<int>(burst.size()); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  view->PollGpsReceiver();
  EXPECT_EQ(view->m_gpsFixValid, 1);
  EXPECT_NEAR(view->m_observerLatitude / kDeg, 48.1173, 1e-9);
  EXPECT_NEAR(view->m_observerLongitude / kDeg, -11.516666666666667, 1e-9);
  EXPECT_NEAR(view->m_observerElevation, 545.4, 1e-9);
  view->OnStopGps();
  EXPECT_EQ(view->m_gpsActive, 0);
  EXPECT_FALSE(view->m_gpsSerialPort.m_isOpen);
  unsetenv("NUVARINE_SERIAL_COM12");
  close(master);
  close(slave);
}

// A USB receiver chosen by its stable name: the GPS dialog offers the
// devices present (a folder of our own stands for /dev), the name picked is
// opened and kept; the LX200 line opens a mount named by its device path.
TEST_F(TelescopeViewTest, DevicesByTheirPathsForTheGpsAndTheMount) {
  char name[256] = {};
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  const std::filesystem::path byId = folder / "dev/serial/by-id";
  std::filesystem::create_directories(byId);
  const std::string receiver = (byId / "usb-u-blox_AG_GNSS_receiver-if00").string();
  std::filesystem::create_symlink(name, receiver);
  CSerialPort::DeviceFolders folders;
  folders.byId = byId.string();
  folders.dev = (folder / "dev").string();
  folders.ttyClass = (folder / "sys").string();
  CSerialPort::SetDeviceFolders(folders);
  std::vector<std::string> offered;
  AnswerDialogs([&](CDialog& dialog) {
    for (int i = 0; i < AfxGetComboCount(&dialog, 1023); ++i) offered.push_back(AfxGetComboString(&dialog, 1023, i));
    dialog.SetDlgItemText(1023, receiver.c_str());
  });
  view->OnStartGps();
  CSerialPort::SetDeviceFolders({});
  ASSERT_FALSE(offered.empty());
  EXPECT_EQ(offered.front(), receiver);
  EXPECT_EQ(offered[1], "COM1") << "then the COM ports";
  EXPECT_EQ(view->m_gpsDevice, receiver);
  ASSERT_EQ(view->m_gpsActive, 1);
  const std::string fix =
      "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n"
      "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A\r\n"
      "$GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1*39\r\n"
      "$GPGSV,2,1,08,01,40,083,46,02,17,308,41,12,07,344,39,14,22,228,45*75\r\n";
  ASSERT_EQ(write(master, fix.data(), fix.size()), static_cast<ssize_t>(fix.size()));
  for (int i = 0; i < 100 && view->m_gpsSerialPort.BytesWaiting() < static_cast<int>(fix.size()); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  view->PollGpsReceiver();
  EXPECT_EQ(view->m_gpsFixValid, 1);
  EXPECT_NEAR(view->m_observerLatitude / kDeg, 48.1173, 1e-9);
  view->OnStopGps();

  // The dialog shows the kept device the next time; a COM port typed
  // instead clears it.
  CString shown;
  AnswerDialogs([&](CDialog& dialog) {
    shown = AfxGetComboText(&dialog, 1023);
    dialog.SetDlgItemText(1023, "COM3");
  });
  view->OnStartGps();
  EXPECT_EQ(shown, receiver);
  EXPECT_EQ(view->m_gpsDevice, "");
  EXPECT_EQ(view->m_gpsPort, 3);
  view->OnStopGps();
  close(master);
  close(slave);

  PtyMount mount(99);
  ASSERT_TRUE(mount.ok());
  unsetenv("NUVARINE_SERIAL_COM99");
  g_telescopePort = mount.Path().c_str();
  g_telescopeBaudRate = 9600;
  view->m_useLx200Driver = true;
  view->OnTelescopeOpenConnection();
  ASSERT_TRUE(view->m_telescopeConnected);
  EXPECT_NE(Sent(mount).find("#:St +48\xDF" "07#"), std::string::npos) << "the site, Munich's from the GPS";
}

namespace {

// Local mean sidereal time (hours) at an east longitude, from the clock: the
// simulated mount's own time and place.
double SiteSiderealHours(double eastLongitudeDegrees) {
  const double daysSinceJ2000 = static_cast<double>(std::time(nullptr)) / 86400.0 - 10957.5;
  return std::fmod(18.697374558 + 24.06570982441908 * daysSinceJ2000 + eastLongitudeDegrees / 15.0, 24.0);
}

}  // namespace

TEST_F(TelescopeViewTest, DriverTelescopeFollowsAStarAndEscapeAborts) {
  using namespace indi_test;
  for (const char* program : {"indiserver", "indi_simulator_telescope"})
    ASSERT_TRUE(OnPath(program)) << program << " is missing: install the Debian package indi-bin";
  const std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
  setenv("HOME", folder.c_str(), 1);
  const int port = FreePort();
  pid_t server = StartSimulatorServer(port);
  ServerGuard guard{server};
  ASSERT_GT(server, 0);
  ASSERT_TRUE(Eventually([&] { return !ListIndiTelescopes("127.0.0.1", port, 500).empty(); }, 10000));

  // Choose the simulator through the chooser, then connect from the command.
  IndiDriverId id;
  id.driver = "indi_simulator_telescope", id.device = "Telescope Simulator", id.host = "127.0.0.1", id.port = port;
  RegisterTelescopeDriverClasses([&](const std::string&) { return MakeIndiProgId(id); });
  AnswerDialogs([](CDialog& dialog) {
    if (dialog.GetTemplateId() == ChoisirTypeTelescope::IDD) static_cast<ChoisirTypeTelescope&>(dialog).OnChoose(false);
  });
  view->OnTelescopeConfiguration();
  EXPECT_FALSE(view->m_useLx200Driver);
  view->m_observerLongitude = -11.5167 * kDeg;  // east
  view->OnTelescopeOpenConnection();
  ASSERT_TRUE(view->m_telescopeConnected);
  EXPECT_TRUE(Eventually([] { return std::fabs(GetDriverDoubleProperty("SiteLongitude") - 11.5167) < 1e-3; }, 5000));

  // Follow a star near the pole: the first frame slews, later frames turn
  // the view to where the telescope reads back. The star stands three hours
  // west of the meridian at any time of day: a slew across the meridian
  // turns the simulated mount over the pole, which takes longer than the
  // wait below (the test failed for some minutes every day).
  const double start = std::fmod(SiteSiderealHours(11.5167) - 3.0 + 24.0, 24.0);
  const double star = std::fmod(start + 0.2, 24.0);
  SyncTelescope(start, 80.0);
  ASSERT_TRUE(Eventually([] { return std::fabs(GetTelescopeDeclination() - 80.0) < 1.0 / 60; }, 5000));
  Follow(star, 82.0);
  view->FrameMove(0.0f);
  EXPECT_NEAR(view->m_lastSlewDeclination, 82.0 * kDeg, 1e-12);
  ASSERT_TRUE(Eventually(
      [&] {
        view->turns.clear();
        view->FrameMove(0.0f);
        const double hours = std::remainder(view->m_targetRightAscension / (15 * kDeg) - star, 24.0);
        return std::fabs(view->m_targetDeclination - 82.0 * kDeg) < kDeg / 60 && std::fabs(hours * 15) < 1.0 / 60;
      },
      20000))
      << view->m_targetRightAscension / (15 * kDeg) << " h " << view->m_targetDeclination / kDeg << " deg, telescope at "
      << GetTelescopeRightAscension() << " h " << GetTelescopeDeclination() << " deg";
  double azimuth, altitude;
  view->EquatorialToHorizontal(azimuth, altitude, view->m_localSiderealTime, view->m_targetRightAscension,
                               view->m_targetDeclination);
  EXPECT_FLOAT_EQ(view->turns.back().first, static_cast<float>(-azimuth));

  // Escape stops a slew.
  view->m_telescopeFollowTarget = false;
  SlewTelescope(8.0, 30.0);
  ASSERT_TRUE(Eventually([] { return GetDriverBoolProperty("Slewing"); }, 5000));
  view->OnKeyDown(VK_ESCAPE, 1, 0);
  EXPECT_TRUE(Eventually([] { return !GetDriverBoolProperty("Slewing"); }, 5000));
  EXPECT_GT(std::fabs(GetTelescopeDeclination() - 30.0), 1.0);

  view->OnTelescopeCloseConnection();
  EXPECT_EQ(g_pTelescopeDriver, nullptr);
  RegisterTelescopeDriverClasses();
  setenv("HOME", savedHome.c_str(), 1);
}

namespace {

// Connections the server on `port` holds open with its clients, from the
// kernel's tables of TCP sockets (local port in hex, state 01 established).
int ServerConnections(int port) {
  char local[16];
  std::snprintf(local, sizeof local, ":%04X", port);
  int count = 0;
  for (const char* path : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream table(path);
    std::string line;
    std::getline(table, line);  // header
    while (std::getline(table, line)) {
      std::istringstream fields(line);
      std::string slot, localAddress, remoteAddress, state;
      fields >> slot >> localAddress >> remoteAddress >> state;
      if (localAddress.size() > 5 && localAddress.compare(localAddress.size() - 5, 5, local) == 0 && state == "01")
        ++count;
    }
  }
  return count;
}

}  // namespace

TEST_F(TelescopeViewTest, ExitDisconnectsADriverTelescopeAndFreesTheSecondTrajectory) {
  using namespace indi_test;
  for (const char* program : {"indiserver", "indi_simulator_telescope"})
    ASSERT_TRUE(OnPath(program)) << program << " is missing: install the Debian package indi-bin";
  const std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
  setenv("HOME", folder.c_str(), 1);
  const int port = FreePort();
  pid_t server = StartSimulatorServer(port);
  ServerGuard guard{server};
  ASSERT_GT(server, 0);
  ASSERT_TRUE(Eventually([&] { return !ListIndiTelescopes("127.0.0.1", port, 500).empty(); }, 10000));
  // The driver's own connection to the simulator is the server's too.
  const int driverConnections = ServerConnections(port);

  IndiDriverId id;
  id.driver = "indi_simulator_telescope", id.device = "Telescope Simulator", id.host = "127.0.0.1", id.port = port;
  RegisterTelescopeDriverClasses([&](const std::string&) { return MakeIndiProgId(id); });
  AnswerDialogs([](CDialog& dialog) {
    if (dialog.GetTemplateId() == ChoisirTypeTelescope::IDD) static_cast<ChoisirTypeTelescope&>(dialog).OnChoose(false);
  });
  view->OnTelescopeConfiguration();
  ASSERT_FALSE(view->m_useLx200Driver);
  view->OnTelescopeOpenConnection();
  ASSERT_TRUE(view->m_telescopeConnected);
  EXPECT_TRUE(Eventually([&] { return ServerConnections(port) > driverConnections; }, 5000));
  AllocateSecondTrajectory();
  ASSERT_NE(g_secondTrajectory, nullptr);

  view.reset();
  EXPECT_EQ(g_pTelescopeDriver, nullptr);
  EXPECT_FALSE(g_telescopeDriverConnected);
  EXPECT_TRUE(Eventually([&] { return ServerConnections(port) == driverConnections; }, 5000))
      << ServerConnections(port) << " connections left";
  EXPECT_EQ(g_secondTrajectory, nullptr);
  RegisterTelescopeDriverClasses();
  setenv("HOME", savedHome.c_str(), 1);
}

// A driver telescope reading a place no sky has (finite or not) is no
// answer, as 0 is: the view stays on the followed object and never takes
// the place as its target.
TEST_F(TelescopeViewTest, ADriverPlaceOutsideTheSkyDoesNotTurnTheView) {
  auto mount = std::make_shared<DriverScript>();
  mount->Set("Connected", VARIANT::Bool(false));
  mount->Set("Name", VARIANT::String("Scripted mount"));
  for (const char* can : {"CanSync", "CanSlew", "CanSlewAsync", "CanSetTracking"}) mount->Set(can, VARIANT::Bool(true));
  for (const char* cannot : {"CanSyncAltAz", "CanSlewAltAz", "CanSlewAltAzAsync"}) mount->Set(cannot, VARIANT::Bool(false));
  for (const char* name : {"Tracking", "SiteLatitude", "SiteLongitude", "SiteElevation", "RightAscension",
                           "Declination", "AbortSlew", "SyncToCoordinates", "SlewToCoordinatesAsync"})
    mount->Set(name, VARIANT::Double(1.0));
  auto provider = std::make_shared<ScriptedDriverProvider>();
  provider->Add("Scripted.Telescope", mount);
  RegisterDriverClassProvider(provider);
  RegisterTelescopeDriverClasses([](const std::string&) { return std::string("Scripted.Telescope"); });
  AnswerDialogs([](CDialog& dialog) {
    if (dialog.GetTemplateId() == ChoisirTypeTelescope::IDD) static_cast<ChoisirTypeTelescope&>(dialog).OnChoose(false);
  });
  view->OnTelescopeConfiguration();
  view->OnTelescopeOpenConnection();
  ASSERT_TRUE(view->m_telescopeConnected);

  const double nan = std::nan("");
  const std::pair<double, double> outside[] = {{1e308, 20.0}, {5.5, 9999.0},  {-1e308, -1e308}, {nan, 20.0},
                                               {5.5, nan},    {-3.0, 20.0},   {24.5, 20.0},     {5.5, -90.5},
                                               {HUGE_VAL, 20.0}};
  for (const auto& [hours, degrees] : outside) {
    mount->Set("RightAscension", VARIANT::Double(hours));
    mount->Set("Declination", VARIANT::Double(degrees));
    view->turns.clear();
    Follow(6.0, 89.0);
    view->FrameMove(0.0f);
    EXPECT_EQ(view->turns.size(), 1u) << hours << " h " << degrees << " deg";
    EXPECT_NEAR(view->m_targetRightAscension, 6.0 * 15 * kDeg, 1e-12) << hours << " h " << degrees << " deg";
    EXPECT_NEAR(view->m_targetDeclination, 89.0 * kDeg, 1e-12) << hours << " h " << degrees << " deg";
    for (const auto& [yaw, pitch] : view->turns) EXPECT_TRUE(std::isfinite(yaw) && std::isfinite(pitch));
  }
  // A place in the sky, the bounds included, turns the view to the telescope.
  for (const auto& [hours, degrees] : {std::pair{7.0, 80.0}, std::pair{24.0, 90.0}}) {
    mount->Set("RightAscension", VARIANT::Double(hours));
    mount->Set("Declination", VARIANT::Double(degrees));
    view->turns.clear();
    view->FrameMove(0.0f);
    EXPECT_EQ(view->turns.size(), 2u);
    EXPECT_NEAR(view->m_targetRightAscension, hours * 15 * kDeg, 1e-12);
    EXPECT_NEAR(view->m_targetDeclination, degrees * kDeg, 1e-12);
  }
  EXPECT_TRUE(view->m_telescopeConnected);
  view->OnTelescopeCloseConnection();
  UnregisterDriverClassProvider(provider);
  RegisterTelescopeDriverClasses();
}

// A driver telescope whose server dies, followed or not, or with Escape
// held down (an abort each): the next frame finds it, says so once with the
// driver's word, and the telescope is shown disconnected; the open command
// connects again once a server is back.
TEST_F(TelescopeViewTest, ADriverServerThatDiesIsSaidAndTheTelescopeShownDisconnected) {
  using namespace indi_test;
  std::string progId;
  RegisterTelescopeDriverClasses([&](const std::string&) { return progId; });
  AnswerDialogs([](CDialog& dialog) {
    if (dialog.GetTemplateId() == ChoisirTypeTelescope::IDD) static_cast<ChoisirTypeTelescope&>(dialog).OnChoose(false);
  });
  enum class Doing { Nothing, Following, Escaping };
  for (const Doing doing : {Doing::Nothing, Doing::Following, Doing::Escaping}) {
    const bool following = doing == Doing::Following;
    SCOPED_TRACE(following ? "following a star" : doing == Doing::Escaping ? "Escape held" : "nothing followed");
    IndiStandIn server(IndiStandIn::Answer::Connect);
    ASSERT_TRUE(server.ok());
    progId = server.ProgId();
    view->OnTelescopeConfiguration();
    boxes.clear();
    view->OnTelescopeOpenConnection();
    ASSERT_TRUE(view->m_telescopeConnected);
    ASSERT_EQ(boxes.size(), 1u) << boxes.back().text;  // the notice only
    if (following) Follow(6.0, 89.0);
    view->FrameMove(0.0f);
    ASSERT_TRUE(view->m_telescopeConnected) << "a healthy connection stays";

    auto escape = [&] {
      if (doing == Doing::Escaping)
        for (int i = 0; i < 50; ++i) view->OnKeyDown(VK_ESCAPE, 1, 0);
    };
    escape();
    server.Die();
    ASSERT_TRUE(Eventually(
        [&] {
          escape();
          view->FrameMove(0.0f);
          return !view->m_telescopeConnected;
        },
        10000));
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].caption, "Nuvarine 2.0");
    EXPECT_EQ(std::string(boxes[1].text),
              "The connection to the telescope was lost.\r\n\r\n"
              "INDI Stand-in Mount: the connection to the INDI server was lost.");
    EXPECT_EQ(g_pTelescopeDriver, nullptr);
    EXPECT_FALSE(view->m_telescopeFollowTarget);
    EXPECT_EQ(view->m_lockedObject, -1);
    view->FrameMove(0.0f);
    EXPECT_EQ(boxes.size(), 2u) << "said once";
  }
  // Shown disconnected: the open command is not refused as "already connected".
  IndiStandIn back(IndiStandIn::Answer::Connect);
  progId = back.ProgId();
  view->OnTelescopeConfiguration();
  boxes.clear();
  view->OnTelescopeOpenConnection();
  EXPECT_TRUE(view->m_telescopeConnected);
  EXPECT_EQ(boxes.size(), 1u);
  view->OnTelescopeCloseConnection();
  RegisterTelescopeDriverClasses();
}

// A link to the driver's server that goes silent (its packets dropped, no
// reset, as a remote observatory's line that went down) ends as a server
// that dies does: once nothing has been acknowledged for the silent limit,
// the loss is said once and the view stops showing the telescope's last
// place, whether it only shows the telescope or follows a star with it.
TEST_F(TelescopeViewTest, ADriverLinkThatGoesSilentIsSaidAndTheTelescopeShownDisconnected) {
  using namespace indi_test;
  struct Guard {
    ~Guard() { SetIndiTimeouts(IndiTimeouts()); }
  } guard;
  IndiTimeouts timeouts;
  timeouts.silentLinkMs = 1500;
  timeouts.probeAfterMs = 500;
  timeouts.probeEveryMs = 500;
  SetIndiTimeouts(timeouts);
  std::string progId;
  RegisterTelescopeDriverClasses([&](const std::string&) { return progId; });
  AnswerDialogs([](CDialog& dialog) {
    if (dialog.GetTemplateId() == ChoisirTypeTelescope::IDD) static_cast<ChoisirTypeTelescope&>(dialog).OnChoose(false);
  });
  for (const bool following : {false, true}) {
    SCOPED_TRACE(following ? "following a star" : "nothing followed");
    SilentLink network;
    if (!network.ok()) GTEST_SKIP() << network.Why();
    IndiStandIn::Offer offer;
    offer.address = SilentLink::kAddress;
    IndiStandIn server(IndiStandIn::Answer::Connect, "", offer);
    ASSERT_TRUE(server.ok());
    progId = server.ProgId();
    view->OnTelescopeConfiguration();
    boxes.clear();
    view->OnTelescopeOpenConnection();
    ASSERT_TRUE(view->m_telescopeConnected);
    ASSERT_EQ(boxes.size(), 1u) << boxes.back().text;  // the notice only
    if (following) Follow(6.0, 89.0);
    ASSERT_TRUE(server.SendPlace("7.25", "-33.5"));
    view->FrameMove(0.0f);
    ASSERT_TRUE(view->m_telescopeConnected) << "a healthy connection stays";
    if (following) EXPECT_NEAR(view->m_targetRightAscension, 7.25 * 15 * kDeg, 1e-9) << "the telescope's place is shown";

    ASSERT_TRUE(network.Cut()) << network.Why();
    ASSERT_TRUE(Eventually(
        [&] {
          view->FrameMove(0.0f);
          return !view->m_telescopeConnected;
        },
        30000))
        << "a silent link was still shown connected after 30 s";
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(std::string(boxes[1].text),
              "The connection to the telescope was lost.\r\n\r\n"
              "INDI Stand-in Mount: the connection to the INDI server was lost.");
    EXPECT_EQ(g_pTelescopeDriver, nullptr);
    EXPECT_FALSE(view->m_telescopeFollowTarget);
    EXPECT_EQ(view->m_lockedObject, -1);
    const size_t turns = view->turns.size();
    view->FrameMove(0.0f);
    EXPECT_EQ(boxes.size(), 2u) << "said once";
    EXPECT_EQ(view->turns.size(), turns) << "the view turned to a place no longer known";
  }
  RegisterTelescopeDriverClasses();
}

// A device that refuses the connection with an Alert: "Error init telescope"
// comes with the answer, and the telescope stays disconnected.
TEST_F(TelescopeViewTest, ADriverConnectionRefusedWithAnAlertIsSaidWithTheAnswer) {
  using namespace indi_test;
  IndiStandIn server(IndiStandIn::Answer::Alert, "Failed to connect to port (/dev/ttyUSB0).");
  ASSERT_TRUE(server.ok());
  RegisterTelescopeDriverClasses([&](const std::string&) { return server.ProgId(); });
  AnswerDialogs([](CDialog& dialog) {
    if (dialog.GetTemplateId() == ChoisirTypeTelescope::IDD) static_cast<ChoisirTypeTelescope&>(dialog).OnChoose(false);
  });
  view->OnTelescopeConfiguration();
  std::chrono::steady_clock::time_point said;
  SetMessageBoxHandler([&](const CString& text, const CString& caption, UINT) {
    said = std::chrono::steady_clock::now();
    boxes.push_back({text, caption});
    return IDOK;
  });
  const auto start = std::chrono::steady_clock::now();
  view->OnTelescopeOpenConnection();
  std::printf("open connection to a device that refuses with an Alert: error said after %.3f s\n",
              std::chrono::duration<double>(said - start).count());
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(std::string(boxes[1].text),
            "Error init telescope\r\n\r\n"
            "INDI Stand-in Mount: the device refused to connect: Failed to connect to port (/dev/ttyUSB0).");
  EXPECT_EQ(std::string(boxes[1].caption), "Nuvarine 2.0");
  EXPECT_EQ(server.ConnectRequests(), 1);
  EXPECT_EQ(server.Accepts(), 1) << "one connection per Open";
  EXPECT_FALSE(view->m_telescopeConnected);
  EXPECT_EQ(g_pTelescopeDriver, nullptr);
  view->FrameMove(0.0f);
  EXPECT_EQ(boxes.size(), 2u);
  RegisterTelescopeDriverClasses();
}

namespace {

// The wait window of a driver connection, when it is shown: its text and its Cancel button.
QPushButton* WaitWindowCancel(std::string* text = nullptr) {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (!w->isVisible() || w->windowTitle() != "Nuvarine 2.0") continue;
    for (QPushButton* b : w->findChildren<QPushButton*>()) {
      if (b->text() != "Cancel") continue;
      if (text)
        for (QLabel* l : w->findChildren<QLabel*>()) *text += l->text().toStdString();
      return b;
    }
  }
  return nullptr;
}

}  // namespace

// A driver server out of reach (a name server or a server that says
// nothing): the view goes on drawing while the attempt waits, a wait window
// with Cancel shows, the server has one connection per Open, and the
// failure is said with the server and its reason. Each stand-in answers
// only once the view has drawn five frames during the attempt, so a window
// that froze would fail the test on the reason (the limits are far off).
TEST_F(TelescopeViewTest, ADriverServerOutOfReachIsWaitedForWhileTheViewDraws) {
  using namespace indi_test;
  struct Guard {
    ~Guard() {
      SetIndiTimeouts(IndiTimeouts());
      SetIndiNameLookup(nullptr);
    }
  } guard;
  ASSERT_TRUE(view->Create(nullptr, nullptr));
  view->GetWidget()->resize(64, 48);
  view->GetWidget()->show();
  QCoreApplication::processEvents();
  StandInNameServer names;
  SilentServer silent;
  ASSERT_TRUE(names.ok() && silent.ok());
  IndiTimeouts timeouts;
  timeouts.propertiesMs = timeouts.attemptMs = 20000;
  SetIndiTimeouts(timeouts);
  SetIndiNameLookup(names.Lookup());
  std::string progId;
  RegisterTelescopeDriverClasses([&](const std::string&) { return progId; });
  AnswerDialogs([](CDialog& dialog) {
    if (dialog.GetTemplateId() == ChoisirTypeTelescope::IDD) static_cast<ChoisirTypeTelescope&>(dialog).OnChoose(false);
  });
  auto made = [](const std::string& host, int port) {
    IndiDriverId id;
    id.device = IndiStandIn::kDevice, id.host = host, id.port = port;
    return MakeIndiProgId(id);
  };
  const struct {
    const char* what;
    std::string progId;
    std::function<void()> answer;
    std::string said;
  } rows[] = {
      {"a name server", made("mount.nuvarine-test", 7624), [&] { names.AnswerNoSuchName(); },
       "The INDI server mount.nuvarine-test:7624 could not be found: no computer is known by the name "
       "\"mount.nuvarine-test\"."},
      {"a server that says nothing", made("127.0.0.1", silent.Port()), [&] { silent.HangUp(); },
       "The INDI server 127.0.0.1:" + std::to_string(silent.Port()) + " closed the connection."},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    progId = row.progId;
    view->OnTelescopeConfiguration();
    boxes.clear();
    std::string waitText;
    view->frames = 0;
    view->onFrame = [&] {
      if (view->frames == 5) {
        EXPECT_NE(WaitWindowCancel(&waitText), nullptr) << "no wait window";
        row.answer();
      }
    };
    view->OnTelescopeOpenConnection();
    view->onFrame = nullptr;
    EXPECT_GE(view->frames, 5);
    EXPECT_EQ(waitText, "Connecting to the telescope, please wait...");
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(std::string(boxes[1].text),
              "Error init telescope\r\n\r\nFailed to find scope driver " + row.progId + ".\r\n" + row.said);
    EXPECT_FALSE(view->m_telescopeConnected);
    EXPECT_EQ(WaitWindowCancel(), nullptr) << "the wait window stays";
  }
  EXPECT_GE(names.Questions(), 1);
  EXPECT_EQ(silent.Accepts(), 1);

  // Cancel in the wait window: the attempt ends at once, nothing is said,
  // and the telescope can be opened again.
  SilentServer quiet;
  ASSERT_TRUE(quiet.ok());
  progId = made("127.0.0.1", quiet.Port());
  view->OnTelescopeConfiguration();
  boxes.clear();
  view->frames = 0;
  view->onFrame = [&] {
    if (view->frames != 5) return;
    QPushButton* cancel = WaitWindowCancel();
    ASSERT_NE(cancel, nullptr);
    // Meanwhile the open command is not run again.
    view->OnTelescopeOpenConnection();
    cancel->click();
  };
  view->OnTelescopeOpenConnection();
  view->onFrame = nullptr;
  EXPECT_GE(view->frames, 5);
  EXPECT_EQ(boxes.size(), 1u) << "the notice only";
  EXPECT_FALSE(view->m_telescopeConnected);
  EXPECT_EQ(g_pTelescopeDriver, nullptr);
  EXPECT_EQ(quiet.Accepts(), 1);
  EXPECT_EQ(WaitWindowCancel(), nullptr);

  IndiStandIn server(IndiStandIn::Answer::Connect);
  ASSERT_TRUE(server.ok());
  progId = server.ProgId();
  view->OnTelescopeConfiguration();
  view->OnTelescopeOpenConnection();
  EXPECT_TRUE(view->m_telescopeConnected);
  EXPECT_EQ(server.Accepts(), 1);
  view->OnTelescopeCloseConnection();
  RegisterTelescopeDriverClasses();
}

// A server whose telescope driver answers late (a driver busy in its loop,
// a slow link): another device (a focuser) is offered at once, the mount
// 1.5 s or 5 s after it, or never. The Open waits for the mount until the
// device limit (8 s) while the view draws and the wait window shows; only a
// server that has not offered it by then is said to lack it, after the
// limit. The mount comes only once the view has also drawn five frames
// during the attempt, so a window that froze would fail the test. The time
// each outcome took is printed.
TEST_F(TelescopeViewTest, ALateTelescopeIsWaitedForUntilTheDeviceLimitWhileTheViewDraws) {
  using namespace indi_test;
  struct Guard {
    ~Guard() { SetIndiTimeouts(IndiTimeouts()); }
  } guard;
  const IndiTimeouts limits;  // as the program has them
  SetIndiTimeouts(limits);
  ASSERT_TRUE(view->Create(nullptr, nullptr));
  view->GetWidget()->resize(64, 48);
  view->GetWidget()->show();
  QCoreApplication::processEvents();
  std::string progId;
  RegisterTelescopeDriverClasses([&](const std::string&) { return progId; });
  AnswerDialogs([](CDialog& dialog) {
    if (dialog.GetTemplateId() == ChoisirTypeTelescope::IDD) static_cast<ChoisirTypeTelescope&>(dialog).OnChoose(false);
  });
  const struct {
    const char* what;
    int lateMs;  // negative: never
  } rows[] = {{"the telescope 1.5 s after the focuser", 1500},
              {"the telescope 5 s after the focuser", 5000},
              {"no telescope, a focuser only", -1}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    IndiStandIn::Offer offer;
    offer.focuserFirst = true;
    offer.mountAfter = std::chrono::milliseconds(std::max(row.lateMs, 0));
    offer.mountHeld = true;
    offer.mountNever = row.lateMs < 0;
    IndiStandIn server(IndiStandIn::Answer::Connect, "", offer);
    ASSERT_TRUE(server.ok());
    progId = server.ProgId();
    view->OnTelescopeConfiguration();
    boxes.clear();
    std::string waitText;
    view->frames = 0;
    view->onFrame = [&] {
      if (view->frames != 5) return;
      EXPECT_NE(WaitWindowCancel(&waitText), nullptr) << "no wait window";
      server.ReleaseMount();
    };
    const auto start = std::chrono::steady_clock::now();
    view->OnTelescopeOpenConnection();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    view->onFrame = nullptr;
    std::printf("%s: %s after %.3f s (mount offered %.3f s after the focuser), %d frames drawn meanwhile\n",
                row.what, view->m_telescopeConnected ? "connected" : "refused", seconds,
                server.MountSecondsAfterFirst(), view->frames);
    EXPECT_GE(view->frames, 5);
    EXPECT_EQ(waitText, "Connecting to the telescope, please wait...");
    EXPECT_EQ(server.Accepts(), 1) << "one connection per Open";
    EXPECT_EQ(WaitWindowCancel(), nullptr) << "the wait window stays";
    if (row.lateMs >= 0) {
      EXPECT_TRUE(view->m_telescopeConnected);
      EXPECT_EQ(boxes.size(), 1u) << "the notice only";
      EXPECT_GE(server.MountSecondsAfterFirst(), row.lateMs / 1000.0);
      view->OnTelescopeCloseConnection();
    } else {
      EXPECT_FALSE(view->m_telescopeConnected);
      ASSERT_EQ(boxes.size(), 2u);
      EXPECT_EQ(std::string(boxes[1].text),
                "Error init telescope\r\n\r\nFailed to find scope driver " + progId + ".\r\nThe INDI server 127.0.0.1:" +
                    std::to_string(server.Port()) + " offers no telescope named \"" + IndiStandIn::kDevice + "\".");
      EXPECT_GE(seconds, limits.propertiesMs / 1000.0) << "said before the device limit";
      EXPECT_EQ(g_pTelescopeDriver, nullptr);
    }
  }
  RegisterTelescopeDriverClasses();
}

// The chooser's look for a server's devices runs beside its window: while
// it looks the dialog says so, its button is off, and the window goes on
// handling events (a timer on its thread keeps firing). Each stand-in out
// of reach answers only once that timer has fired five times, so a window
// that froze would fail on the reason (the limit is far off). A failure is
// said with the server and its reason; closing the chooser mid-look gives
// the look up.
TEST_F(TelescopeViewTest, TheChooserLooksForDevicesWhileItsWindowGoesOn) {
  using namespace indi_test;
  struct Guard {
    ~Guard() { SetIndiNameLookup(nullptr); }
  } guard;
  StandInNameServer names;
  SilentServer silent;
  ASSERT_TRUE(names.ok() && silent.ok());
  SetIndiNameLookup(names.Lookup());
  int ticks = 0;
  QTimer ticker;
  ticker.setInterval(5);
  QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
  ticker.start();
  auto shown = [](CDialog& dialog) {
    ASSERT_TRUE(dialog.Create(dialog.GetTemplateId()));
    dialog.ShowWindow(SW_SHOW);
    QCoreApplication::processEvents();
  };
  auto text = [](CDialog& dialog, int id) {
    CString t;
    dialog.GetDlgItemText(id, t);
    return std::string(t);
  };
  auto choices = [](CDialog& dialog) { return static_cast<QComboBox*>(dialog.GetDlgItem(1001)->GetWidget()); };
  // Events handled until the look ends (bounded far beyond its limit).
  auto untilAnswered = [&](CTelescopeChooserDialog& chooser, const std::function<void()>& answer) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool answered = false;
    while (chooser.Looking() && std::chrono::steady_clock::now() < end) {
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
      if (ticks >= 5 && !answered) {
        answered = true;
        if (answer) answer();
      }
    }
    return !chooser.Looking();
  };
  const std::string silentName = "127.0.0.1:" + std::to_string(silent.Port());
  const struct {
    const char* what;
    std::string address;
    std::function<void()> answer;
    std::string said;
  } rows[] = {
      {"a name server", "mount.nuvarine-test:7624", [&] { names.AnswerNoSuchName(); },
       "The INDI server mount.nuvarine-test:7624 could not be found: no computer is known by the name "
       "\"mount.nuvarine-test\"."},
      {"a server that says nothing", silentName, [&] { silent.HangUp(); },
       "The INDI server " + silentName + " closed the connection."},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    CTelescopeChooserDialog chooser;
    chooser.m_searchMs = 60000;
    shown(chooser);
    const int before = choices(chooser)->count();
    chooser.SetDlgItemText(1002, row.address.c_str());
    chooser.OnLookForDevices();
    ASSERT_TRUE(chooser.Looking());
    EXPECT_EQ(text(chooser, 1004), "Looking for devices on " + row.address + "...");
    EXPECT_FALSE(chooser.GetDlgItem(1003)->IsWindowEnabled());
    ticks = 0;
    ASSERT_TRUE(untilAnswered(chooser, row.answer));
    EXPECT_GE(ticks, 5);
    EXPECT_EQ(text(chooser, 1004), row.said);
    EXPECT_TRUE(chooser.GetDlgItem(1003)->IsWindowEnabled());
    EXPECT_EQ(choices(chooser)->count(), before);
    chooser.DestroyWindow();
  }
  EXPECT_GE(names.Questions(), 1);
  EXPECT_EQ(silent.Accepts(), 1);

  // Closed mid-look, with the server still silent and the name still
  // unanswered: Cancel and the window's end give the look up.
  SilentServer quiet;
  StandInNameServer mute;
  ASSERT_TRUE(quiet.ok() && mute.ok());
  SetIndiNameLookup(mute.Lookup());
  for (const std::string& address : {"127.0.0.1:" + std::to_string(quiet.Port()), std::string("far.nuvarine-test")}) {
    SCOPED_TRACE(address);
    auto chooser = std::make_unique<CTelescopeChooserDialog>();
    chooser->m_searchMs = 60000;
    shown(*chooser);
    chooser->SetDlgItemText(1002, address.c_str());
    chooser->OnLookForDevices();
    ASSERT_TRUE(chooser->Looking());
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while ((quiet.Accepts() == 0 && mute.Questions() == 0) && std::chrono::steady_clock::now() < end)
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    if (address.rfind("127.0.0.1", 0) == 0) {
      chooser->OnCancel();
      EXPECT_FALSE(chooser->Looking());
      EXPECT_TRUE(chooser->GetDlgItem(1003)->IsWindowEnabled());
      chooser->DestroyWindow();
    }
    chooser.reset();  // the other one goes while it looks
  }
  EXPECT_EQ(quiet.Accepts(), 1);
}

// The chooser's look lasts its whole limit, as a server's drivers answer
// each in its own time: the list gains each telescope as it comes, and the
// status line says the look goes on, with what it found so far, then what
// it found. A telescope can be picked while the look goes on (OK gives the
// look up); one that comes 1.5 s after the server's first device (a
// focuser) is listed; a server that offers none is said to, only once the
// limit has passed. The late telescope comes only once the window's timer
// has also fired five times, so a window that froze would fail the test.
TEST_F(TelescopeViewTest, TheChooserListsTelescopesAsTheyComeUntilItsLimit) {
  using namespace indi_test;
  int ticks = 0;
  QTimer ticker;
  ticker.setInterval(5);
  QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
  ticker.start();
  auto text = [](CDialog& dialog, int id) {
    CString t;
    dialog.GetDlgItemText(id, t);
    return std::string(t);
  };
  auto choices = [](CDialog& dialog) { return static_cast<QComboBox*>(dialog.GetDlgItem(1001)->GetWidget()); };
  const std::string mount = std::string("\"") + IndiStandIn::kDevice + "\"";
  const struct {
    const char* what;
    StandInOffer offer;
    int limitMs;
    bool pick;  // OK as soon as the telescope is listed
  } rows[] = {
      {"a telescope picked while the look goes on", {}, 60000, true},
      {"a telescope 1.5 s after a focuser", {true, std::chrono::milliseconds(1500), true, false}, 6000, false},
      {"a focuser only", {true, {}, false, true}, 3000, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    IndiStandIn server(IndiStandIn::Answer::Connect, "", row.offer);
    ASSERT_TRUE(server.ok());
    const std::string name = "127.0.0.1:" + std::to_string(server.Port());
    CTelescopeChooserDialog chooser;
    chooser.m_searchMs = row.limitMs;
    ASSERT_TRUE(chooser.Create(chooser.GetTemplateId()));
    chooser.ShowWindow(SW_SHOW);
    QCoreApplication::processEvents();
    const int before = choices(chooser)->count();
    chooser.SetDlgItemText(1002, name.c_str());
    ticks = 0;
    const auto start = std::chrono::steady_clock::now();
    chooser.OnLookForDevices();
    ASSERT_TRUE(chooser.Looking());
    EXPECT_EQ(text(chooser, 1004), "Looking for devices on " + name + "...");
    double listed = -1.0;  // when the list gained the telescope (s)
    std::string lookingSaid;
    const auto end = start + std::chrono::seconds(60);
    while (chooser.Looking() && std::chrono::steady_clock::now() < end) {
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
      if (ticks >= 5) server.ReleaseMount();
      if (listed < 0 && choices(chooser)->count() > before) {
        listed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_TRUE(chooser.Looking()) << "listed only at the end";
        lookingSaid = text(chooser, 1004);
        if (row.pick) break;
      }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (chooser.Looking())
      std::printf("chooser, %s: listed after %.3f s, picked while the look went on\n", row.what, listed);
    else
      std::printf("chooser, %s: listed after %.3f s, look ended after %.3f s (limit %.1f s)\n", row.what, listed,
                  seconds, row.limitMs / 1000.0);
    if (row.offer.mountNever) {
      ASSERT_FALSE(chooser.Looking());
      EXPECT_EQ(text(chooser, 1004), "The INDI server " + name + " offers no telescope.");
      EXPECT_GE(seconds, row.limitMs / 1000.0) << "said before the limit";
      EXPECT_EQ(choices(chooser)->count(), before);
      chooser.DestroyWindow();
      continue;
    }
    ASSERT_GE(listed, 0.0) << "never listed";
    EXPECT_EQ(lookingSaid, "Looking for devices on " + name + "... found " + mount + ".");
    ASSERT_EQ(choices(chooser)->count(), before + 1);
    EXPECT_EQ(choices(chooser)->currentText().toStdString(), std::string(IndiStandIn::kDevice) + " @ " + name);
    if (row.pick) {
      chooser.OnOK();
      EXPECT_FALSE(chooser.Looking());
      IndiDriverId id;
      ASSERT_TRUE(ParseIndiProgId(chooser.m_chosen, id));
      EXPECT_EQ(id.device, IndiStandIn::kDevice);
      EXPECT_EQ(id.port, server.Port());
    } else {
      ASSERT_FALSE(chooser.Looking());
      EXPECT_GE(server.MountSecondsAfterFirst(), 1.5);
      EXPECT_GE(seconds, row.limitMs / 1000.0) << "the look ended before its limit";
      EXPECT_EQ(text(chooser, 1004), "The INDI server " + name + " offers " + mount + ".");
      EXPECT_TRUE(chooser.GetDlgItem(1003)->IsWindowEnabled());
    }
    EXPECT_EQ(server.Accepts(), 1);
    chooser.DestroyWindow();
  }
}

namespace {

// What the stand-in was asked from the `from`th request on, one line each:
// the property, then its switches that are on, or its numbers.
std::string Asked(indi_test::IndiStandIn& server, size_t from) {
  std::string text;
  const auto requests = server.Requests();
  for (size_t i = from; i < requests.size(); ++i) {
    text += requests[i].property;
    for (const auto& [name, value] : requests[i].elements)
      if (value != "Off") text += " " + name + (value == "On" ? "" : "=" + value);
    text += "\n";
  }
  return text;
}

}  // namespace

// A mount whose definitions come late, as over a slow link or from a busy
// server: its CONNECTION switch says it is connected at once and the rest
// comes 0.5 s later, or its position comes before or after the rest, or
// never; or the device named is a camera. Each is opened twice: first with
// the device not yet connected (or connected by another client already),
// then again after a Close, which leaves the device connected.
// Either way the Open waits until the mount has said what it can do: it is
// taken as the equatorial mount it is, and a Goto reaches it as one (the
// switch set to TRACK, then the place in RA/Dec; its tracking never turned
// off) and moves it. A device that offers no position, or is no telescope,
// is said so.
TEST_F(TelescopeViewTest, AMountThatDefinesItsPropertiesLateIsDrivenOnEveryOpen) {
  using namespace indi_test;
  using std::chrono::milliseconds;
  struct Guard {
    ~Guard() { SetIndiTimeouts(IndiTimeouts()); }
  } guard;
  std::string progId;
  RegisterTelescopeDriverClasses([&](const std::string&) { return progId; });
  AnswerDialogs([](CDialog& dialog) {
    if (dialog.GetTemplateId() == ChoisirTypeTelescope::IDD) static_cast<ChoisirTypeTelescope&>(dialog).OnChoose(false);
  });
  const std::string stuck = "Error init telescope\r\n\r\nINDI Stand-in Mount: ";
  const struct {
    const char* what;
    int restMs, positionMs;  // after the device says it is connected; negative: never
    int interfaces;
    int limitMs;             // the device limit (the program's, or a shorter one where it is waited out)
    std::string said;        // what the Open says (empty: connected)
    bool connected = false;  // connected by another client before the first Open
  } rows[] = {
      {"CONNECTION at once, the rest 0.5 s later", 500, 500, 5, 8000, ""},
      {"the position at once, the rest 0.5 s later", 500, 0, 5, 8000, ""},
      {"the position 1.5 s after the rest", 0, 1500, 5, 8000, ""},
      {"connected by another client, the rest 0.5 s later", 500, 500, 5, 8000, "", true},
      {"never a position", 0, -1, 5, 2500, stuck + "the device says it is connected, but it offers no position."},
      {"a camera", 0, 0, 6, 8000, "not a telescope"},
  };
  for (const auto& row : rows) {
    IndiTimeouts limits;
    limits.propertiesMs = row.limitMs;
    SetIndiTimeouts(limits);
    IndiStandIn::Offer offer;
    offer.restAfter = milliseconds(row.restMs);
    offer.positionAfter = milliseconds(row.positionMs);
    offer.interfaces = row.interfaces;
    offer.tracking = true;
    offer.goesTo = true;
    offer.mountConnected = row.connected;
    IndiStandIn server(IndiStandIn::Answer::Connect, "", offer);
    ASSERT_TRUE(server.ok());
    progId = server.ProgId();
    std::string said = row.said;
    if (said == "not a telescope")
      said = "Error init telescope\r\n\r\nFailed to find scope driver " + progId + ".\r\nThe INDI server 127.0.0.1:" +
             std::to_string(server.Port()) + " offers \"" + IndiStandIn::kDevice + "\", but it is not a telescope.";
    view->OnTelescopeConfiguration();
    for (const char* open : {"first Open", "Open again"}) {
      SCOPED_TRACE(std::string(row.what) + ", " + open);
      const size_t before = server.Requests().size();
      boxes.clear();
      const auto start = std::chrono::steady_clock::now();
      view->OnTelescopeOpenConnection();
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      std::printf("%s, %s: %s after %.3f s\n", row.what, open, view->m_telescopeConnected ? "connected" : "refused",
                  seconds);
      if (!said.empty()) {
        EXPECT_FALSE(view->m_telescopeConnected);
        ASSERT_EQ(boxes.size(), 2u);
        EXPECT_EQ(std::string(boxes[1].text), said);
        EXPECT_EQ(g_pTelescopeDriver, nullptr);
        // A camera is not asked to connect.
        EXPECT_EQ(server.ConnectRequests(), row.interfaces == 6 ? 0 : 1);
        continue;
      }
      ASSERT_TRUE(view->m_telescopeConnected);
      ASSERT_EQ(boxes.size(), 1u) << boxes.back().text;  // the notice only
      EXPECT_TRUE(g_telescopeReportsEquatorial);
      EXPECT_TRUE(g_telescopeCanSync && g_telescopeCanSlew);
      EXPECT_TRUE(server.MountConnected());
      EXPECT_EQ(server.ConnectRequests(), row.connected ? 0 : 1) << "a connected device is not asked again";

      // A Goto: a star that never sets at 45° north.
      Follow(6.0, 89.0);
      view->FrameMove(0.0f);
      EXPECT_TRUE(Eventually([&] { return std::fabs(GetTelescopeDeclination() - 89.0) < 1e-6; }, 5000))
          << "the mount did not move: " << GetTelescopeRightAscension() << " h " << GetTelescopeDeclination() << " deg";
      EXPECT_NEAR(GetTelescopeRightAscension(), 6.0, 1e-6);
      const std::string asked = Asked(server, before);
      const std::string goTo = "TELESCOPE_TRACK_STATE TRACK_ON\nON_COORD_SET TRACK\nEQUATORIAL_EOD_COORD RA=";
      EXPECT_NE(asked.find(goTo), std::string::npos) << asked;
      EXPECT_EQ(asked.find("HORIZONTAL_COORD"), std::string::npos) << asked;
      EXPECT_EQ(asked.find("TRACK_OFF"), std::string::npos) << asked;
      view->FrameMove(0.0f);
      EXPECT_EQ(boxes.size(), 1u) << boxes.back().text;
      EXPECT_TRUE(view->m_telescopeConnected);
      view->OnTelescopeCloseConnection();
      view->m_telescopeFollowTarget = false;
      EXPECT_TRUE(server.MountConnected()) << "the Close leaves the device connected";
    }
  }
  RegisterTelescopeDriverClasses();
}

// A Goto that the driver refuses is said in a box, as the other telescope
// errors are, with the driver's words; the telescope stays connected. The
// same refusal is not said again for each later Goto until one goes out.
// A mount that can neither slew nor sync is said so as it connects.
TEST_F(TelescopeViewTest, ARefusedGotoAndAMountThatCannotMoveAreSaidInABox) {
  auto mount = std::make_shared<DriverScript>();
  mount->Set("Connected", VARIANT::Bool(false));
  mount->Set("Name", VARIANT::String("Scripted mount"));
  for (const char* can : {"CanSync", "CanSlew", "CanSlewAsync", "CanSetTracking"}) mount->Set(can, VARIANT::Bool(true));
  for (const char* cannot : {"CanSyncAltAz", "CanSlewAltAz", "CanSlewAltAzAsync"}) mount->Set(cannot, VARIANT::Bool(false));
  for (const char* name : {"Tracking", "SiteLatitude", "SiteLongitude", "SiteElevation", "RightAscension",
                           "Declination", "Azimuth", "AbortSlew", "SyncToCoordinates", "SlewToCoordinatesAsync",
                           "SlewToAltAz"})
    mount->Set(name, VARIANT::Double(1.0));
  auto provider = std::make_shared<ScriptedDriverProvider>();
  provider->Add("Scripted.Telescope", mount);
  RegisterDriverClassProvider(provider);
  RegisterTelescopeDriverClasses([](const std::string&) { return std::string("Scripted.Telescope"); });
  AnswerDialogs([](CDialog& dialog) {
    if (dialog.GetTemplateId() == ChoisirTypeTelescope::IDD) static_cast<ChoisirTypeTelescope&>(dialog).OnChoose(false);
  });
  view->OnTelescopeConfiguration();
  view->OnTelescopeOpenConnection();
  ASSERT_TRUE(view->m_telescopeConnected);
  ASSERT_EQ(boxes.size(), 1u) << "the notice only";

  const std::string refused = "The telescope did not slew to the object.\r\n\r\nScripted mount: the mount is parked.";
  const struct {
    double hours;
    bool parked;
    size_t boxes;  // said so far
  } gotos[] = {{6.0, true, 2}, {7.0, true, 2}, {8.0, false, 2}, {9.0, true, 3}};
  for (const auto& g : gotos) {
    SCOPED_TRACE(g.hours);
    if (g.parked) mount->Fail("SlewToCoordinatesAsync", static_cast<HRESULT>(0x80040402u), "Scripted mount: ",
                              "the mount is parked.");
    else mount->members["SlewToCoordinatesAsync"].failScode = 0;
    const int slews = mount->CountCalls("SlewToCoordinatesAsync");
    Follow(g.hours, 89.0);
    view->FrameMove(0.0f);
    EXPECT_EQ(mount->CountCalls("SlewToCoordinatesAsync"), slews + 1) << "each Goto is asked";
    ASSERT_EQ(boxes.size(), g.boxes);
    EXPECT_EQ(std::string(boxes.back().text), refused);
    EXPECT_EQ(std::string(boxes.back().caption), "Nuvarine 2.0");
    EXPECT_TRUE(view->m_telescopeConnected);
  }
  view->OnTelescopeCloseConnection();

  // A mount that says it can neither slew nor sync, in either mode.
  for (const char* can : {"CanSync", "CanSlew", "CanSlewAsync"}) mount->Set(can, VARIANT::Bool(false));
  boxes.clear();
  view->OnTelescopeOpenConnection();
  EXPECT_TRUE(view->m_telescopeConnected);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(std::string(boxes[1].text),
            "The selected telescope can neither slew nor sync: Nuvarine shows where it points, but cannot move it.");
  view->OnTelescopeCloseConnection();
  UnregisterDriverClassProvider(provider);
  RegisterTelescopeDriverClasses();
}

namespace {

// Runs frames, as the program's loop does while the person does nothing
// (each inside a paint, what it has to say shown by the main loop after
// it), until `done` holds or `ms` have passed.
bool FramesUntil(CNuvarine2View& view, const std::function<bool()>& done, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    {
      AfxPaintScope paint;
      view.FrameMove(0.0f);
    }
    AfxRunMainLoopCalls();
    QCoreApplication::processEvents();
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

std::string ReadWhole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

size_t Count(const std::string& text, const std::string& piece) {
  size_t n = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
  return n;
}

}  // namespace

// A Goto the mount refuses after it went out (a message, then its
// coordinates in Alert, or in Idle as a parked mount) is said in a box as
// the answer comes, while the person does nothing, and logged. The follow's
// next slews, refused the same way, add no box. Once the mount takes a
// Goto again, a later Alert of its own (a limit met while tracking) eats
// no Goto: the next one goes out and moves it, and a new refusal is said.
TEST_F(TelescopeViewTest, AGotoTheMountRefusesIsSaidAsItAnswersAndNeverStandsForTheNext) {
  using namespace indi_test;
  std::string progId;
  RegisterTelescopeDriverClasses([&](const std::string&) { return progId; });
  AnswerDialogs([](CDialog& dialog) {
    if (dialog.GetTemplateId() == ChoisirTypeTelescope::IDD) static_cast<ChoisirTypeTelescope&>(dialog).OnChoose(false);
  });
  ASSERT_TRUE(OpenTelescopeLog(CString(folder.string())));
  const std::string head = "The telescope did not slew to the object.\r\n\r\nINDI Stand-in Mount: ";
  const struct {
    const char* what;
    IndiStandIn::Refusal refusal;
  } rows[] = {
      {"a message, then Alert", {"[ERROR] Goto refused: the mount is parked.", "Alert", false}},
      {"Alert with its message", {"[ERROR] Goto refused: below the horizon limit.", "Alert", true}},
      {"a warning, then Idle", {"[WARNING] Please unpark the mount before issuing any motion/sync commands.", "Idle",
                                false}},
      // The tracking put before the Goto is refused too, and the place sent
      // again in Idle meanwhile: the Goto is refused with its own words.
      {"tracking refused first", {"[WARNING] Please unpark the mount before issuing any motion/sync commands.", "Idle",
                                  false, "[WARNING] Telescope is Parked, Unpark before tracking."}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    IndiStandIn::Offer offer;
    offer.tracking = true;
    offer.goesTo = true;
    IndiStandIn server(IndiStandIn::Answer::Connect, "", offer);
    ASSERT_TRUE(server.ok());
    progId = server.ProgId();
    view->OnTelescopeConfiguration();
    boxes.clear();
    view->OnTelescopeOpenConnection();
    ASSERT_TRUE(view->m_telescopeConnected);
    ASSERT_EQ(boxes.size(), 1u) << boxes.back().text;
    const std::string refused = head + row.refusal.message;
    auto gotos = [&] { return Count(Asked(server, 0), "EQUATORIAL_EOD_COORD RA="); };
    // Until the mount has had the Goto and the program has read its answer.
    auto answered = [&](size_t sent) {
      return Eventually([&] { return gotos() == sent; }, 5000) && server.Send("");
    };

    // Refused: said as the answer comes.
    server.RefuseGotos(row.refusal);
    Follow(6.0, 89.0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(FramesUntil(*view, [&] { return boxes.size() == 2; }, 5000)) << "no box while the person waits";
    std::printf("%s: said %.3f s after the Goto\n", row.what,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(std::string(boxes[1].text), refused);
    EXPECT_EQ(std::string(boxes[1].caption), "Nuvarine 2.0");
    EXPECT_EQ(gotos(), 1u);
    EXPECT_TRUE(view->m_telescopeConnected);

    // The follow's next slew is refused the same way: sent, not said again.
    Follow(6.1, 89.0);
    view->FrameMove(0.0f);
    ASSERT_TRUE(answered(2));
    FramesUntil(*view, [] { return false; }, 200);
    EXPECT_EQ(boxes.size(), 2u) << boxes.back().text;

    // Unparked: the next Goto goes out and moves the mount, nothing said.
    server.RefuseGotos({});
    Follow(6.2, 89.0);
    view->FrameMove(0.0f);
    ASSERT_TRUE(answered(3));
    EXPECT_TRUE(FramesUntil(*view, [] { return std::fabs(GetTelescopeRightAscension() - 6.2) < 1e-6; }, 5000));
    EXPECT_EQ(boxes.size(), 2u) << boxes.back().text;

    // An Alert of its own while tracking: no Goto refused, none eaten.
    ASSERT_TRUE(server.Send(std::string("<message device=\"") + IndiStandIn::kDevice +
                            "\" timestamp=\"2026-01-01T00:00:03\" message=\"[ERROR] Tracking limit reached.\"/>\n"
                            "<setNumberVector device=\"" + IndiStandIn::kDevice +
                            "\" name=\"EQUATORIAL_EOD_COORD\" state=\"Alert\" timeout=\"60\" "
                            "timestamp=\"2026-01-01T00:00:03\">\n<oneNumber name=\"RA\">6.2</oneNumber>\n"
                            "<oneNumber name=\"DEC\">89</oneNumber>\n</setNumberVector>"));
    FramesUntil(*view, [] { return false; }, 200);
    EXPECT_EQ(boxes.size(), 2u) << boxes.back().text;
    Follow(6.3, 89.0);
    view->FrameMove(0.0f);
    ASSERT_TRUE(answered(4)) << "the Goto after an Alert was not sent";
    EXPECT_TRUE(FramesUntil(*view, [] { return std::fabs(GetTelescopeRightAscension() - 6.3) < 1e-6; }, 5000));
    EXPECT_EQ(boxes.size(), 2u) << boxes.back().text;

    // Refused again after a Goto was taken: said again.
    server.RefuseGotos(row.refusal);
    Follow(6.4, 89.0);
    EXPECT_TRUE(FramesUntil(*view, [&] { return boxes.size() == 3; }, 5000));
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(std::string(boxes[2].text), refused);
    EXPECT_EQ(gotos(), 5u);
    EXPECT_EQ(Asked(server, 0).find("TRACK_OFF"), std::string::npos);

    // Each refusal in the telescope log.
    EXPECT_GE(Count(ReadWhole(folder / "telescope.log"), "INDI Stand-in Mount: " + row.refusal.message), 3u);
    view->OnTelescopeCloseConnection();
    view->m_telescopeFollowTarget = false;
  }
  RegisterTelescopeDriverClasses();
}

// A mount that can neither slew nor sync (no ON_COORD_SET, no horizontal
// coordinates), but whose tracking could be switched: said once as it
// connects, then shown and followed without a single command, box or
// tracking change.
TEST_F(TelescopeViewTest, AMountThatCannotMoveIsShownAndFollowedButNeverCommanded) {
  using namespace indi_test;
  // Without ON_COORD_SET the Open waits out the device limit: a short one.
  struct Guard {
    ~Guard() { SetIndiTimeouts(IndiTimeouts()); }
  } guard;
  IndiTimeouts limits;
  limits.propertiesMs = 2000;
  SetIndiTimeouts(limits);
  IndiStandIn::Offer offer;
  offer.noCoordSet = true;
  offer.noHorizontal = true;
  offer.tracking = true;
  IndiStandIn server(IndiStandIn::Answer::Connect, "", offer);
  ASSERT_TRUE(server.ok());
  RegisterTelescopeDriverClasses([&](const std::string&) { return server.ProgId(); });
  AnswerDialogs([](CDialog& dialog) {
    if (dialog.GetTemplateId() == ChoisirTypeTelescope::IDD) static_cast<ChoisirTypeTelescope&>(dialog).OnChoose(false);
  });
  view->OnTelescopeConfiguration();
  view->OnTelescopeOpenConnection();
  ASSERT_TRUE(view->m_telescopeConnected);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(std::string(boxes[1].text),
            "The selected telescope can neither slew nor sync: Nuvarine shows where it points, but cannot move it.");
  for (double hours : {6.0, 7.0, 8.0}) {
    Follow(hours, 89.0);
    view->FrameMove(0.0f);
    view->FrameMove(0.0f);
  }
  ASSERT_TRUE(server.Send(""));  // what the program sent before has reached the mount
  std::string commands;
  for (const StandInRequest& r : server.Requests())
    if (r.property != "CONNECTION" && r.property != "GEOGRAPHIC_COORD") commands += r.property + "\n";
  EXPECT_EQ(commands, "");
  EXPECT_EQ(boxes.size(), 2u) << boxes.back().text;
  // Shown where it points (its place of 5.5 h, +20°).
  EXPECT_NEAR(view->m_targetRightAscension, 5.5 * 15 * kDeg, 1e-9);
  EXPECT_NEAR(view->m_targetDeclination, 20 * kDeg, 1e-9);
  view->OnTelescopeCloseConnection();
  RegisterTelescopeDriverClasses();
}

namespace {

// Runs a program of indi-bin to its end; its exit status.
int RunIndiTool(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

// INDI's own simulator, parked by another client: it refuses a Goto with a
// warning and its coordinates Idle. That is said at once; unparked, the
// next Goto goes out and the mount slews, nothing said.
TEST_F(TelescopeViewTest, AGotoToTheParkedSimulatorIsSaidAtOnce) {
  using namespace indi_test;
  for (const char* program : {"indiserver", "indi_simulator_telescope", "indi_setprop", "indi_eval"})
    ASSERT_TRUE(OnPath(program)) << program << " is missing: install the Debian package indi-bin";
  const std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
  setenv("HOME", folder.c_str(), 1);
  const int port = FreePort();
  pid_t server = StartSimulatorServer(port);
  ServerGuard guard{server};
  ASSERT_GT(server, 0);
  ASSERT_TRUE(Eventually([&] { return !ListIndiTelescopes("127.0.0.1", port, 500).empty(); }, 10000));
  IndiDriverId id;
  id.driver = "indi_simulator_telescope", id.device = "Telescope Simulator", id.host = "127.0.0.1", id.port = port;
  RegisterTelescopeDriverClasses([&](const std::string&) { return MakeIndiProgId(id); });
  AnswerDialogs([](CDialog& dialog) {
    if (dialog.GetTemplateId() == ChoisirTypeTelescope::IDD) static_cast<ChoisirTypeTelescope&>(dialog).OnChoose(false);
  });
  ASSERT_TRUE(OpenTelescopeLog(CString(folder.string())));
  view->OnTelescopeConfiguration();
  view->OnTelescopeOpenConnection();
  ASSERT_TRUE(view->m_telescopeConnected);
  ASSERT_EQ(boxes.size(), 1u) << boxes.back().text;

  // Parked where it stands (no slew to a park place first).
  const std::string p = std::to_string(port);
  auto parked = [&](bool on) {
    const std::string want = on ? "1" : "0";
    return RunIndiTool({"indi_eval", "-p", p, "-t", "30", "-w",
                        "\"Telescope Simulator.TELESCOPE_PARK.PARK\"==" + want +
                            " && \"Telescope Simulator.TELESCOPE_PARK._STATE\"==1"}) == 0;
  };
  ASSERT_EQ(RunIndiTool({"indi_setprop", "-p", p, "Telescope Simulator.TELESCOPE_PARK_OPTION.PARK_CURRENT=On"}), 0);
  ASSERT_EQ(RunIndiTool({"indi_setprop", "-p", p, "Telescope Simulator.TELESCOPE_PARK.PARK=On;UNPARK=Off"}), 0);
  ASSERT_TRUE(parked(true));

  const double star = std::fmod(SiteSiderealHours(0.0) - 3.0 + 24.0, 24.0);
  Follow(star, 80.0);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(FramesUntil(*view, [&] { return boxes.size() == 2; }, 5000)) << "no box while the person waits";
  std::printf("parked simulator: said %.3f s after the Goto\n",
              std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  ASSERT_EQ(boxes.size(), 2u);
  const std::string words =
      "INDI Telescope Simulator: [WARNING] Please unpark the mount before issuing any motion/sync commands.";
  EXPECT_EQ(std::string(boxes[1].text), "The telescope did not slew to the object.\r\n\r\n" + words);
  EXPECT_NE(ReadWhole(folder / "telescope.log").find(words), std::string::npos);

  ASSERT_EQ(RunIndiTool({"indi_setprop", "-p", p, "Telescope Simulator.TELESCOPE_PARK.PARK=Off;UNPARK=On"}), 0);
  ASSERT_TRUE(parked(false));
  Follow(std::fmod(star + 0.3, 24.0), 75.0);
  EXPECT_TRUE(FramesUntil(*view, [] { return GetDriverBoolProperty("Slewing"); }, 5000)) << "the Goto did not go out";
  FramesUntil(*view, [] { return false; }, 300);
  EXPECT_EQ(boxes.size(), 2u) << boxes.back().text;
  view->OnTelescopeCloseConnection();
  RegisterTelescopeDriverClasses();
  setenv("HOME", savedHome.c_str(), 1);
}

// INDI's simulator under a name with the marks a ProgID is split at and a
// UTF-8 letter: found, stored as plain ASCII, read back, opened and driven.
TEST_F(TelescopeViewTest, ASimulatorNamedWithMarksAndAccentsIsChosenAndOpened) {
  using namespace indi_test;
  for (const char* program : {"indiserver", "indi_simulator_telescope"})
    ASSERT_TRUE(OnPath(program)) << program << " is missing: install the Debian package indi-bin";
  const std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
  setenv("HOME", folder.c_str(), 1);
  const std::string name = "Scope;2=B \xC3\xA9t\xC3\xA9 100%";
  setenv("INDIDEV", name.c_str(), 1);  // INDI's drivers take their device's name from it
  const int port = FreePort();
  pid_t server = StartSimulatorServer(port);
  unsetenv("INDIDEV");
  ServerGuard guard{server};
  ASSERT_GT(server, 0);
  std::vector<std::string> offered;
  ASSERT_TRUE(Eventually([&] { return !(offered = ListIndiTelescopes("127.0.0.1", port, 500)).empty(); }, 10000));
  ASSERT_EQ(offered.size(), 1u);
  EXPECT_EQ(offered[0], name);

  IndiDriverId id;
  id.device = offered[0], id.host = "127.0.0.1", id.port = port;
  RegisterTelescopeDriverClasses([&](const std::string&) { return MakeIndiProgId(id); });
  AnswerDialogs([](CDialog& dialog) {
    if (dialog.GetTemplateId() == ChoisirTypeTelescope::IDD) static_cast<ChoisirTypeTelescope&>(dialog).OnChoose(false);
  });
  view->OnTelescopeConfiguration();
  const std::string store = ReadWhole(folder / "registry.ini");
  EXPECT_NE(store.find("device*=Scope%3B2%3DB%20%C3%A9t%C3%A9%20100%25;"), std::string::npos) << store;
  view->OnTelescopeOpenConnection();
  ASSERT_TRUE(view->m_telescopeConnected) << boxes.back().text;
  EXPECT_EQ(boxes.size(), 1u) << boxes.back().text;
  EXPECT_EQ(std::string(g_telescopeDriverName), name);
  const double star = std::fmod(SiteSiderealHours(0.0) - 3.0 + 24.0, 24.0);
  Follow(star, 75.0);
  EXPECT_TRUE(FramesUntil(*view, [] { return GetDriverBoolProperty("Slewing"); }, 5000)) << "the Goto did not go out";
  EXPECT_EQ(boxes.size(), 1u) << boxes.back().text;
  view->OnTelescopeCloseConnection();
  RegisterTelescopeDriverClasses();
  setenv("HOME", savedHome.c_str(), 1);
}
