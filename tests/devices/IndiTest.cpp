// The INDI backend against INDI's own telescope simulator, served by an
// indiserver this test starts on a free 127.0.0.1 port with HOME in a fresh
// folder (the simulator keeps its state there).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <sstream>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "IndiDriver.h"
#include "IndiServer.h"
#include "IndiStandIn.h"
#include "IndiUnreachable.h"
#include "SilentLink.h"
#include "Registry.h"
#include "TelescopeClient.h"

extern char** environ;

namespace {

using namespace indi_test;

double ArcMinutes(double a, double b) { return std::fabs(a - b) * 60.0; }

// Puts the backend's timeouts and name lookup back, however the test leaves.
struct BackendGuard {
  ~BackendGuard() {
    SetIndiTimeouts(IndiTimeouts());
    SetIndiNameLookup(nullptr);
  }
};

class IndiSimulator : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* program : {"indiserver", "indi_simulator_telescope"})
      ASSERT_TRUE(OnPath(program)) << program << " is missing: install the Debian package indi-bin";
    folder = std::filesystem::temp_directory_path() / ("nvindi" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    setenv("HOME", folder.c_str(), 1);
    SetRegistryStorePath((folder / "registry.ini").string());
    SetTelescopeClientHooks({[this](const char* text) { log += text; }, nullptr});
    RegisterIndiDriverClasses();
    port = FreePort();
    StartServer();
    ASSERT_TRUE(Eventually([this] { return !ListIndiTelescopes("127.0.0.1", port, 500).empty(); }, 10000))
        << "indiserver did not come up";
  }
  void TearDown() override {
    g_telescopeDriverConnected = true;
    DisconnectTelescope();
    StopServer();
    SetTelescopeClientHooks({});
    SetRegistryStorePath("");
    setenv("HOME", savedHome.c_str(), 1);
    std::filesystem::remove_all(folder);
  }
  void StartServer() { ASSERT_GT(server = StartSimulatorServer(port), 0); }
  void StopServer() { StopSimulatorServer(server); }
  std::string ProgId() {
    IndiDriverId id;
    id.driver = "indi_simulator_telescope";
    id.device = "Telescope Simulator";
    id.host = "127.0.0.1";
    id.port = port;
    return MakeIndiProgId(id);
  }
  void Connect() {
    CRegKey key;
    ASSERT_EQ(key.Create(HKEY_CURRENT_USER, kTelescopeDriverKey), ERROR_SUCCESS);
    ASSERT_EQ(key.SetStringValue(kTelescopeDriverValue, ProgId().c_str()), ERROR_SUCCESS);
    ASSERT_EQ(ConnectTelescope(), 0) << log;
  }

  std::filesystem::path folder;
  std::string savedHome;
  std::string log;
  int port = 0;
  pid_t server = -1;
};

}  // namespace

TEST(IndiIds, ProgIdsRoundTripAndBadOnesAreRefused) {
  IndiDriverId id;
  ASSERT_TRUE(ParseIndiProgId("indi:driver=indi_simulator_telescope;device=Telescope Simulator;server=localhost:7624", id));
  EXPECT_EQ(id.driver, "indi_simulator_telescope");
  EXPECT_EQ(id.device, "Telescope Simulator");
  EXPECT_EQ(id.host, "localhost");
  EXPECT_EQ(id.port, 7624);
  EXPECT_EQ(MakeIndiProgId(id), "indi:driver=indi_simulator_telescope;device=Telescope Simulator;server=localhost:7624");
  for (const char* bad : {"Scope.Telescope", "indi:device=", "indi:driver=/bin/sh;device=X;server=localhost:1",
                          "indi:driver=a;device=X;server=localhost:99999", "indi:driver=a;device=X;colour=red"})
    EXPECT_FALSE(ParseIndiProgId(bad, id)) << bad;
  EXPECT_FALSE(ParseIndiProgId("indi:driver=a;device=" + std::string(300, 'x'), id));
}

// Any name a server may offer is kept in a ProgID that reads back byte for
// byte, through the per-user store's code-page-1252 text: the marks that
// split a ProgID, blanks at its ends, quotes, bytes outside ASCII (a UTF-8
// name). A plain name is written as every stored ProgID was, and the
// ProgIDs stored so still read as they were written.
TEST(IndiIds, AnyNameReadsBackByteForByteThroughTheStore) {
  const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / "nv-indi-ids";
  std::filesystem::create_directories(folder);
  SetRegistryStorePath((folder / "registry.ini").string());
  struct Case {
    std::string driver, device, host;
    const char* made;  // null: escaped (then plain ASCII, no blank)
  } cases[] = {
      {"indi_simulator_telescope", "Telescope Simulator", "localhost",
       "indi:driver=indi_simulator_telescope;device=Telescope Simulator;server=localhost:7624"},
      {"", "Scope;2=B", "127.0.0.1", "indi:driver=;device*=Scope%3B2%3DB;server=127.0.0.1:7624"},
      {"", "100% mount", "h", nullptr},
      {"", "C:\\mounts\\eq6", "h", nullptr},
      {"", "\xC3\xA9t\xC3\xA9", "h", "indi:driver=;device*=%C3%A9t%C3%A9;server=h:7624"},
      {"", " padded ", "h", nullptr},
      {"", "say \"hi\" #1 'x'", "h", nullptr},
      {"", "tab\there\x7F\x81\x8D\x90\x9D\xFF", "h", nullptr},
      {"", "%41;device=Other", "h", nullptr},
      {"indi_lx200;x", "Mount", "mount.lan", nullptr},
      {"", "Mount", "odd;host=", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.device);
    IndiDriverId id;
    id.driver = c.driver, id.device = c.device, id.host = c.host;
    const std::string made = MakeIndiProgId(id);
    if (c.made) {
      EXPECT_EQ(made, c.made);
    } else {
      for (const char ch : made) EXPECT_TRUE(ch > ' ' && ch < 0x7F) << made;
    }
    CRegKey key;
    ASSERT_EQ(key.Create(HKEY_CURRENT_USER, kTelescopeDriverKey), ERROR_SUCCESS);
    ASSERT_EQ(key.SetStringValue(kTelescopeDriverValue, made.c_str()), ERROR_SUCCESS);
    CRegKey again;
    ASSERT_EQ(again.Open(HKEY_CURRENT_USER, kTelescopeDriverKey), ERROR_SUCCESS);
    std::string stored;
    ASSERT_EQ(again.QueryStringValue(kTelescopeDriverValue, stored), ERROR_SUCCESS);
    EXPECT_EQ(stored, made);
    IndiDriverId read;
    ASSERT_TRUE(ParseIndiProgId(stored, read)) << stored;
    EXPECT_EQ(read.driver, c.driver);
    EXPECT_EQ(read.device, c.device);
    EXPECT_EQ(read.host, c.host);
    EXPECT_EQ(read.port, 7624);
  }
  // Stored before names were escaped: taken as written, '%' and '=' too.
  const struct {
    const char* stored;
    const char* device;
  } earlier[] = {{"indi:driver=;device=Scope 100%41;server=h:1", "Scope 100%41"},
                 {"indi:driver=;device=A=B;server=h:1", "A=B"}};
  for (const auto& e : earlier) {
    IndiDriverId read;
    ASSERT_TRUE(ParseIndiProgId(e.stored, read)) << e.stored;
    EXPECT_EQ(read.device, e.device);
  }
  // A broken escape, or a program path hidden in one, is no ProgID.
  IndiDriverId read;
  for (const char* bad : {"indi:driver=;device*=A%4;server=h:1", "indi:driver=;device*=A%G1;server=h:1",
                          "indi:driver*=%2Fbin%2Fsh;device=X;server=h:1", "indi:driver=;device*=;server=h:1"})
    EXPECT_FALSE(ParseIndiProgId(bad, read)) << bad;
  SetRegistryStorePath("");
  std::filesystem::remove_all(folder);
}

// The system's driver list: the telescope group's device entries, each once,
// whatever the length of a label (read without recursion).
TEST(IndiDriverList, TelescopeEntriesAreReadWhateverTheirLength) {
  const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / "nv-indi-list";
  std::filesystem::create_directories(folder);
  const std::string list = (folder / "drivers.xml").string();
  auto read = [&](const std::string& xml) {
    std::ofstream(list, std::ios::binary) << xml;
    return ReadIndiTelescopeDrivers(list);
  };
  auto entries = read(
      "<driversList>\n<devGroup group=\"CCDs\">\n<device label=\"Cam\"><driver>indi_cam</driver></device>\n"
      "</devGroup>\n<devGroup group=\"Telescopes\">\n"
      "<device label=\"Mount One\" manufacturer=\"X\">\n  <driver name=\"One\">indi_one</driver>\n</device>\n"
      "<device label=\"Broken\"><driver>two words</driver></device>\n"
      "<device label=\"No driver\"></device>\n"
      "<device label=\"Unclosed\"><driver>indi_open\n"
      "<device\tlabel=\"Mount Two\"><driver>\n indi_two \n</driver></device>\n"
      "<device label=\"Mount One\"><driver>indi_one</driver></device>\n"
      "</devGroup>\n<devGroup group=\"Focusers\"><device label=\"F\"><driver>indi_f</driver></device></devGroup>\n");
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].label, "Mount One");
  EXPECT_EQ(entries[0].driver, "indi_one");
  EXPECT_EQ(entries[1].label, "Mount Two");
  EXPECT_EQ(entries[1].driver, "indi_two");
  // Cut short anywhere: what is whole is read, nothing past the end.
  EXPECT_TRUE(read("<devGroup group=\"Telescopes\"><device label=\"A\"><driver>indi_a</dri").empty());
  EXPECT_TRUE(read("<devGroup group=\"Telescopes\"><device label=\"A").empty());
  EXPECT_TRUE(read("<devGroup group=\"Telescopes\"><device").empty());

  entries = ReadIndiTelescopeDrivers(NUVARINE_TEST_DATA "/hostile/indi-drivers-label-100000.xml");
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].label, std::string(100000, 'a'));
  EXPECT_EQ(entries[0].driver, "indi_x");
  std::filesystem::remove_all(folder);
}

TEST_F(IndiSimulator, ChooserListsTheSimulator) {
  bool listed = false;
  for (const IndiDriverEntry& e : ReadIndiTelescopeDrivers())
    listed |= e.label == "Telescope Simulator" && e.driver == "indi_simulator_telescope";
  EXPECT_TRUE(listed) << "INDI's driver list (libindi-data) lacks the simulator";
  const auto devices = ListIndiTelescopes("127.0.0.1", port);
  EXPECT_NE(std::find(devices.begin(), devices.end(), "Telescope Simulator"), devices.end());
}

TEST_F(IndiSimulator, SiteSyncSlewAndReadBack) {
  Connect();
  EXPECT_TRUE(g_telescopeReportsEquatorial);
  EXPECT_TRUE(g_telescopeCanSync);
  EXPECT_EQ(g_telescopeDriverName, "Telescope Simulator");
  // The view puts minus its west-positive longitude: east positive.
  PutSiteLatitude(48.1173);
  PutSiteLongitude(-11.5167);
  PutSiteElevation(545.4);
  EXPECT_TRUE(Eventually([] { return std::fabs(GetDriverDoubleProperty("SiteLongitude") + 11.5167) < 1e-3; }, 5000));
  EXPECT_NEAR(GetDriverDoubleProperty("SiteLatitude"), 48.1173, 1e-3) << log;

  // A place near Munich's meridian now, high whatever the hour: the
  // simulator refuses a slew below the horizon.
  const double julian = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count() /
                            86400.0 + 2440587.5;
  const double siderealHours = std::fmod(18.697374558 + 24.06570982441908 * (julian - 2451545.0) + 11.5167 / 15.0, 24.0);
  double ra = std::fmod(siderealHours + 24.0, 24.0);
  if (ra > 23.5) ra -= 0.5;  // the slew goes 0.2 h east
  const double dec = 40.0;
  EXPECT_EQ(SyncTelescope(ra, dec), 0);
  ASSERT_TRUE(Eventually(
      [&] { return ArcMinutes(GetTelescopeRightAscension() * 15, ra * 15) < 1 && ArcMinutes(GetTelescopeDeclination(), dec) < 1; },
      5000))
      << GetTelescopeRightAscension() << " " << GetTelescopeDeclination();
  EXPECT_EQ(SlewTelescope(ra + 0.2, dec + 3.0), 0);
  EXPECT_TRUE(Eventually(
      [&] {
        return ArcMinutes(GetTelescopeRightAscension() * 15, (ra + 0.2) * 15) < 1 &&
               ArcMinutes(GetTelescopeDeclination(), dec + 3.0) < 1;
      },
      15000))
      << GetTelescopeRightAscension() << " " << GetTelescopeDeclination();
  EXPECT_TRUE(g_telescopeDriverConnected) << log;
}

TEST_F(IndiSimulator, AbortStopsASlew) {
  Connect();
  SyncTelescope(2.0, 10.0);
  ASSERT_TRUE(Eventually([] { return ArcMinutes(GetTelescopeDeclination(), 10.0) < 1; }, 5000));
  SlewTelescope(8.0, 60.0);
  ASSERT_TRUE(Eventually([] { return GetDriverBoolProperty("Slewing"); }, 5000));
  AbortTelescopeSlew();
  EXPECT_TRUE(Eventually([] { return !GetDriverBoolProperty("Slewing"); }, 5000));
  const double stopped = GetTelescopeDeclination();
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_LT(ArcMinutes(GetTelescopeDeclination(), stopped), 1.0);
  EXPECT_GT(ArcMinutes(stopped, 60.0), 60.0);  // it did not get there
}

TEST_F(IndiSimulator, LostServerFailsTheNextCall) {
  Connect();
  StopServer();
  ASSERT_TRUE(Eventually(
      [&] {
        GetTelescopeRightAscension();
        return !g_telescopeDriverConnected;
      },
      5000));
  EXPECT_NE(log.find("the connection to the INDI server was lost."), std::string::npos) << log;
}

TEST_F(IndiSimulator, UnknownDeviceIsNotFound) {
  // Said only once the device limit has passed (the device could come
  // late): a shorter one than the program's, far above what the simulator
  // needs to offer its own device.
  BackendGuard guard;
  IndiTimeouts timeouts;
  timeouts.propertiesMs = 3000;
  SetIndiTimeouts(timeouts);
  IndiDriverId id;
  id.device = "No Such Mount";
  id.host = "127.0.0.1";
  id.port = port;
  CRegKey key;
  ASSERT_EQ(key.Create(HKEY_CURRENT_USER, kTelescopeDriverKey), ERROR_SUCCESS);
  key.SetStringValue(kTelescopeDriverValue, MakeIndiProgId(id).c_str());
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ConnectTelescope(), -1);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("a device the simulator's server lacks: refused after %.3f s (device limit %.1f s)\n", seconds,
              timeouts.propertiesMs / 1000.0);
  EXPECT_GE(seconds, timeouts.propertiesMs / 1000.0);
  // Said with what the server offers instead.
  const std::string said = "Failed to find scope driver " + MakeIndiProgId(id) + ".\r\nThe INDI server 127.0.0.1:" +
                           std::to_string(port) +
                           " offers no telescope named \"No Such Mount\" (it offers \"Telescope Simulator\").";
  EXPECT_EQ(log, said + "\r\n");
  EXPECT_EQ(std::string(TelescopeConnectFailure()), said);
}

namespace {

// The backend against the test's own stand-in server (no INDI driver runs).
class IndiStandInServer : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = std::filesystem::temp_directory_path() / ("nvindistandin" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    SetRegistryStorePath((folder / "registry.ini").string());
    SetTelescopeClientHooks({[this](const char* text) { log += text; }, nullptr});
    RegisterIndiDriverClasses();
  }
  void TearDown() override {
    g_telescopeDriverConnected = true;
    DisconnectTelescope();
    SetTelescopeClientHooks({});
    SetRegistryStorePath("");
    std::filesystem::remove_all(folder);
  }
  void Store(const std::string& progId) {
    CRegKey key;
    ASSERT_EQ(key.Create(HKEY_CURRENT_USER, kTelescopeDriverKey), ERROR_SUCCESS);
    ASSERT_EQ(key.SetStringValue(kTelescopeDriverValue, progId.c_str()), ERROR_SUCCESS);
  }

  std::filesystem::path folder;
  std::string log;
};

}  // namespace

// Finite numbers no sky or site has are no answer, as "nan" is: the element
// reads as not sent (0), a place within its range as sent, bounds included.
TEST_F(IndiStandInServer, PlacesAndSitesOutsideTheirRangeAreIgnored) {
  IndiStandIn server(IndiStandIn::Answer::Connect);
  ASSERT_TRUE(server.ok());
  Store(server.ProgId());
  ASSERT_EQ(ConnectTelescope(), 0) << log;

  struct Case {
    const char *first, *second;
    double firstRead, secondRead;
  };
  const Case places[] = {{"7.25", "-33.5", 7.25, -33.5}, {"0", "-90", 0, -90},     {"24", "90", 24, 90},
                         {"1e308", "20", 0, 20},         {"5.5", "9999", 5.5, 0},   {"-0.5", "20", 0, 20},
                         {"24.01", "20", 0, 20},         {"5.5", "-90.5", 5.5, 0},  {"-1e308", "1e308", 0, 0},
                         {"nan", "inf", 0, 0},           {"12", "45", 12, 45}};
  for (const Case& c : places) {
    ASSERT_TRUE(server.SendPlace(c.first, c.second));
    EXPECT_EQ(GetTelescopeRightAscension(), c.firstRead) << c.first << " h";
    EXPECT_EQ(GetTelescopeDeclination(), c.secondRead) << c.second << " deg";
  }
  const Case horizontal[] = {{"120", "30", 120, 30}, {"360", "-90", 360, -90}, {"360.5", "30", 0, 30},
                             {"-1", "30", 0, 30},    {"120", "90.01", 120, 0}, {"1e308", "-1e308", 0, 0}};
  for (const Case& c : horizontal) {
    ASSERT_TRUE(server.SendHorizontal(c.first, c.second));
    EXPECT_EQ(GetTelescopeAzimuth(), c.firstRead) << c.first << " deg";
    EXPECT_EQ(GetDriverDoubleProperty("Altitude"), c.secondRead) << c.second << " deg";
  }
  // The site's longitude comes east 0-360 (or -180-180) and is read -180-180.
  const Case sites[] = {{"48.1", "11.5", 48.1, 11.5}, {"-45", "350", -45, -10},  {"10", "-170", 10, -170},
                        {"90.5", "11.5", 0, 11.5},    {"48.1", "1e308", 48.1, 0}, {"-9999", "-180.5", 0, 0},
                        {"48.1", "360.5", 48.1, 0}};
  for (const Case& c : sites) {
    ASSERT_TRUE(server.SendSite(c.first, c.second));
    EXPECT_EQ(GetDriverDoubleProperty("SiteLatitude"), c.firstRead) << c.first;
    EXPECT_EQ(GetDriverDoubleProperty("SiteLongitude"), c.secondRead) << c.second;
  }
  EXPECT_TRUE(g_telescopeDriverConnected) << log;  // none of this is an error
}

// A device that answers the connection request with its switch in Alert has
// answered: the connection fails at once, logged with the driver's message.
TEST_F(IndiStandInServer, AConnectionAnsweredWithAnAlertFailsAtOnceWithTheDriversMessage) {
  IndiStandIn server(IndiStandIn::Answer::Alert, "Failed to connect to port (/dev/ttyUSB0).");
  ASSERT_TRUE(server.ok());
  Store(server.ProgId());
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ConnectTelescope(), -1);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("connection refused with an Alert: failed after %.3f s\n", seconds);
  RecordProperty("alert_to_failure_ms", static_cast<int>(seconds * 1000));
  EXPECT_EQ(server.ConnectRequests(), 1);
  EXPECT_EQ(log, "INDI Stand-in Mount: the device refused to connect: Failed to connect to port (/dev/ttyUSB0).\r\n");
  EXPECT_FALSE(g_telescopeDriverConnected);
}

// A driver that goes on defining properties after it said it is connected
// (one that keeps adding some as it learns its mount) is connected once it
// has said so and its position is there: no quiet moment is waited for.
TEST_F(IndiStandInServer, ADeviceThatGoesOnDefiningPropertiesIsConnected) {
  IndiStandIn::Offer offer;
  offer.keepsDefining = true;
  IndiStandIn server(IndiStandIn::Answer::Connect, "", offer);
  ASSERT_TRUE(server.ok());
  Store(server.ProgId());
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ConnectTelescope(), 0) << log;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("a device defining a property every 20 ms: connected after %.3f s, %d definitions meanwhile\n",
              seconds, server.DefinitionsAfterConnect());
  // Its definitions go on, and do not undo the connection.
  EXPECT_TRUE(Eventually([&] { return server.DefinitionsAfterConnect() > 10; }, 5000))
      << "the stand-in did not go on defining";
  EXPECT_TRUE(CheckTelescopeConnection()) << log;
  EXPECT_TRUE(g_telescopeDriverConnected) << log;
  EXPECT_EQ(server.ConnectRequests(), 1);
}

namespace {

// Rounds of the lost-server cases: a few in the suite; a stress run sets
// NUVARINE_INDI_STRESS_ROUNDS (hundreds, beside busy loops on every core).
int StressRounds(int usual) {
  const char* v = std::getenv("NUVARINE_INDI_STRESS_ROUNDS");
  const int n = v ? std::atoi(v) : 0;
  return n > 0 ? n : usual;
}

size_t Occurrences(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

// What the log says apart from the slews' own lines ("AD=... Dec=...").
std::string Said(const std::string& log) {
  std::string said;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("AD=", 0) != 0) said += line + "\n";
  return said;
}

const char kLost[] = "INDI Stand-in Mount: the connection to the INDI server was lost.\r\n";

}  // namespace

// A server that goes away while sends are on their way: the sends fail, the
// next call says the connection was lost, the program goes on.
TEST_F(IndiStandInServer, AServerThatGoesAwayMidSendsOnlyLosesTheConnection) {
  const int rounds = StressRounds(5);
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    IndiStandIn server(IndiStandIn::Answer::Connect);
    ASSERT_TRUE(server.ok());
    Store(server.ProgId());
    ASSERT_EQ(ConnectTelescope(), 0) << log;
    log.clear();
    // Sends queued, then the server is gone while they go out.
    for (int i = 0; i < 200; ++i) SlewTelescope(1.0 + 0.001 * i, 20.0);
    server.Die();
    for (int i = 0; i < 5000 && g_telescopeDriverConnected; ++i) {
      SlewTelescope(2.0 + 0.001 * i, 20.0);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_FALSE(g_telescopeDriverConnected);
    EXPECT_NE(log.find(kLost), std::string::npos) << log;
  }
}

// The server gone at each step of a session: before the connection, during
// it, while a star is followed, during bursts of Escape (abort) and as the
// program exits with sends on their way. Each time the connection is lost
// and said once (nothing at exit, where no one asks), and nothing else.
TEST_F(IndiStandInServer, AServerGoneAtAnyStepOnlyLosesTheConnectionOnce) {
  enum class Step { BeforeConnecting, Connecting, Following, Aborting, Exiting };
  const struct {
    Step step;
    const char* name;
  } steps[] = {{Step::BeforeConnecting, "before the connection"},
               {Step::Connecting, "during the connection"},
               {Step::Following, "while following a star"},
               {Step::Aborting, "during Escape"},
               {Step::Exiting, "at exit"}};
  const int rounds = StressRounds(2);
  for (const auto& s : steps)
    for (int round = 0; round < rounds; ++round) {
      SCOPED_TRACE(std::string(s.name) + ", round " + std::to_string(round));
      log.clear();
      IndiStandIn server(s.step == Step::Connecting ? IndiStandIn::Answer::Die : IndiStandIn::Answer::Connect);
      ASSERT_TRUE(server.ok());
      Store(server.ProgId());
      if (s.step == Step::BeforeConnecting) {
        server.Die();
        EXPECT_EQ(ConnectTelescope(), -1);
        EXPECT_EQ(log, "Failed to find scope driver " + server.ProgId() + ".\r\nThe INDI server 127.0.0.1:" +
                           std::to_string(server.Port()) +
                           " refused the connection: no server listens on that port.\r\n");
        continue;
      }
      if (s.step == Step::Connecting) {
        EXPECT_EQ(ConnectTelescope(), -1);
        EXPECT_EQ(server.ConnectRequests(), 1);
        EXPECT_EQ(log, kLost);
        continue;
      }
      ASSERT_EQ(ConnectTelescope(), 0) << log;
      log.clear();
      // What the step sends, over and over: a followed star's slews or the
      // aborts of Escape held down.
      auto send = [&](int i) {
        if (s.step == Step::Aborting) AbortTelescopeSlew();
        else SlewTelescope(1.0 + 0.001 * i, 20.0);
      };
      for (int i = 0; i < 200; ++i) send(i);
      server.Die();
      if (s.step == Step::Exiting) {
        // The exit releases the driver with sends queued and the server gone.
        DisconnectTelescope();
        EXPECT_EQ(g_pTelescopeDriver, nullptr);
        EXPECT_EQ(Said(log), "");
        continue;
      }
      for (int i = 0; i < 5000 && g_telescopeDriverConnected; ++i) {
        send(i);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      ASSERT_FALSE(g_telescopeDriverConnected);
      // An abort that fails drops the driver at once; a slew that fails is
      // logged and the driver dropped by the next call, which logs it again.
      const size_t said = Occurrences(log, kLost);
      EXPECT_EQ(said, s.step == Step::Aborting ? 1u : said) << log;
      EXPECT_GE(said, 1u);
      EXPECT_LE(said, 2u);
      EXPECT_EQ(Said(log).size(), said * (sizeof kLost - 1)) << "nothing but the loss: " << log;
      EXPECT_EQ(g_pTelescopeDriver, nullptr);
    }
}

// Commands sent while the library answers the server's pings: each reply
// reaches the server whole (a command never lands inside one), and the
// server goes on answering.
TEST_F(IndiStandInServer, CommandsAndTheLibrarysRepliesReachTheServerWhole) {
  IndiStandIn server(IndiStandIn::Answer::Connect);
  ASSERT_TRUE(server.ok());
  Store(server.ProgId());
  ASSERT_EQ(ConnectTelescope(), 0) << log;
  // A slew every 2 ms at most: far more than the view sends, far less than
  // the server's reading (a server that falls 1 MB behind is given up).
  std::atomic<bool> done{false};
  std::thread slews([&] {
    for (int i = 0; !done; ++i) {
      SlewTelescope(1.0 + 0.001 * (i % 1000), 20.0);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  const int pings = 40;
  int whole = 0;
  for (int i = 0; i < pings; ++i) whole += server.SendPlace("7.25", "-33.5") ? 1 : 0;
  done = true;
  slews.join();
  EXPECT_EQ(whole, pings) << "ping replies the server never read whole";
  EXPECT_TRUE(g_telescopeDriverConnected) << log;
}

namespace {

// This process's socket connected to `port` of the IPv4 address `host`, or -1.
int SocketTo(const char* host, int port) {
  in_addr wanted{};
  if (inet_pton(AF_INET, host, &wanted) != 1) return -1;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    const int fd = std::atoi(entry.path().filename().c_str());
    sockaddr_in peer{};
    socklen_t size = sizeof peer;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) == 0 && peer.sin_family == AF_INET &&
        ntohs(peer.sin_port) == port && peer.sin_addr.s_addr == wanted.s_addr)
      return fd;
  }
  return -1;
}

}  // namespace

// The connection to the server is watched: a server that acknowledges
// nothing for some tens of seconds is taken as lost, and while nothing is
// sent to it, keepalive probes ask it in that time.
TEST_F(IndiStandInServer, TheServersConnectionIsGivenUpAfterTensOfSecondsOfSilence) {
  IndiStandIn server(IndiStandIn::Answer::Connect);
  ASSERT_TRUE(server.ok());
  Store(server.ProgId());
  ASSERT_EQ(ConnectTelescope(), 0) << log;
  const int fd = SocketTo("127.0.0.1", server.Port());
  ASSERT_GE(fd, 0) << "no socket of this process is connected to the stand-in";
  int keepalive = 0, idle = 0, every = 0, probes = 0;
  unsigned silent = 0;
  socklen_t size = sizeof keepalive;
  ASSERT_EQ(getsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &keepalive, &size), 0);
  size = sizeof silent;
  ASSERT_EQ(getsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &silent, &size), 0);
  size = sizeof idle;
  ASSERT_EQ(getsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, &size), 0);
  ASSERT_EQ(getsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &every, &size), 0);
  ASSERT_EQ(getsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &probes, &size), 0);
  std::printf("server socket: silent limit %u ms, keepalive after %d s, every %d s, %d probes\n", silent, idle, every,
              probes);
  EXPECT_EQ(keepalive, 1);
  EXPECT_GE(silent, 10000u);
  EXPECT_LE(silent, 120000u);
  EXPECT_EQ(static_cast<int>(silent), IndiTimeouts().silentLinkMs);
  // The probes start well within the limit, and alone (a system without a
  // user timeout) give up at the same limit.
  EXPECT_LT(idle * 1000, static_cast<int>(silent));
  EXPECT_EQ((idle + every * probes) * 1000, static_cast<int>(silent));
}

// A link to the server that goes silent (every packet dropped, no reset, as
// a line that went down) is said lost once nothing has been acknowledged
// for the silent limit, whether the program only reads the place or goes on
// sending slews; a quiet link that still answers is kept.
TEST_F(IndiStandInServer, ALinkThatGoesSilentIsLostOnceNothingIsAcknowledgedForItsLimit) {
  BackendGuard guard;
  IndiTimeouts timeouts;
  timeouts.silentLinkMs = 1500;
  timeouts.probeAfterMs = 500;  // whole seconds: 1 s
  timeouts.probeEveryMs = 500;
  SetIndiTimeouts(timeouts);
  for (const bool sending : {false, true}) {
    SCOPED_TRACE(sending ? "slews sent meanwhile" : "nothing sent");
    SilentLink network;
    if (!network.ok()) GTEST_SKIP() << network.Why();
    IndiStandIn::Offer offer;
    offer.address = SilentLink::kAddress;
    IndiStandIn server(IndiStandIn::Answer::Connect, "", offer);
    ASSERT_TRUE(server.ok());
    Store(server.ProgId());
    log.clear();
    ASSERT_EQ(ConnectTelescope(), 0) << log;
    ASSERT_TRUE(server.SendPlace("7.25", "-33.5"));
    EXPECT_EQ(GetTelescopeRightAscension(), 7.25);
    if (!sending) {
      // Quiet for twice the limit, the server's system answering the probes.
      const auto quiet = std::chrono::steady_clock::now() + std::chrono::milliseconds(2 * timeouts.silentLinkMs);
      while (std::chrono::steady_clock::now() < quiet && g_telescopeDriverConnected) {
        GetTelescopeRightAscension();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      ASSERT_TRUE(g_telescopeDriverConnected) << "a quiet link that answers was given up: " << log;
      ASSERT_TRUE(server.SendPlace("8.5", "-33.5"));
      EXPECT_EQ(GetTelescopeRightAscension(), 8.5);
    }
    ASSERT_TRUE(network.Cut()) << network.Why();
    const auto cut = std::chrono::steady_clock::now();
    for (int i = 0; g_telescopeDriverConnected && std::chrono::steady_clock::now() - cut < std::chrono::seconds(30);
         ++i) {
      if (sending) SlewTelescope(1.0 + 0.001 * i, 20.0);
      else GetTelescopeRightAscension();  // as each frame does
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - cut).count();
    std::printf("%s: a silent link (limit %.1f s) said lost after %.2f s\n", sending ? "sending" : "reading",
                timeouts.silentLinkMs / 1000.0, seconds);
    ASSERT_FALSE(g_telescopeDriverConnected) << "a silent link was still taken as connected after 30 s";
    EXPECT_NE(log.find(kLost), std::string::npos) << log;
    EXPECT_EQ(g_pTelescopeDriver, nullptr);
  }
}

// A server out of reach, each way it can be: the attempt ends within its
// limits (whatever the resolver's own patience), over one connection, and
// the log says which server and why.
TEST_F(IndiStandInServer, AServerOutOfReachIsGivenUpWithinItsLimitsAndSaidWithItsReason) {
  BackendGuard guard;
  StandInNameServer names;
  FullPort full;
  SilentServer silent;
  IndiStandIn other(IndiStandIn::Answer::Connect);
  ASSERT_TRUE(names.ok() && full.ok() && silent.ok() && other.ok());
  const int nothing = FreePort();
  IndiTimeouts timeouts;
  timeouts.connectMs = 500;
  timeouts.propertiesMs = 2000;  // far above what the stand-ins need to offer their devices
  timeouts.attemptMs = 3000;     // shorter than the resolver's two tries of 5 s
  SetIndiTimeouts(timeouts);
  SetIndiNameLookup(names.Lookup());
  auto progId = [](const std::string& host, int port, const std::string& device) {
    IndiDriverId id;
    id.device = device, id.host = host, id.port = port;
    return MakeIndiProgId(id);
  };
  const std::string local = "The INDI server 127.0.0.1:";
  const struct {
    const char* what;
    std::string progId, said;
  } rows[] = {
      {"a name server that never answers", progId("mount.nuvarine-test", 7624, IndiStandIn::kDevice),
       "The INDI server mount.nuvarine-test:7624 could not be found: the name server did not answer in time."},
      {"a port that never answers", progId("127.0.0.1", full.Port(), IndiStandIn::kDevice),
       local + std::to_string(full.Port()) + " did not answer within 0.5 s."},
      {"nothing on the port", progId("127.0.0.1", nothing, IndiStandIn::kDevice),
       local + std::to_string(nothing) + " refused the connection: no server listens on that port."},
      {"a server that never speaks", progId("127.0.0.1", silent.Port(), IndiStandIn::kDevice),
       local + std::to_string(silent.Port()) + " offered no device within 2 s."},
      {"a server without the telescope", progId("127.0.0.1", other.Port(), "Other Mount"),
       local + std::to_string(other.Port()) +
           " offers no telescope named \"Other Mount\" (it offers \"Stand-in Mount\")."},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    Store(row.progId);
    log.clear();
    EXPECT_EQ(ConnectTelescope(), -1);
    EXPECT_EQ(log, "Failed to find scope driver " + row.progId + ".\r\n" + row.said + "\r\n");
    EXPECT_EQ(std::string(TelescopeConnectFailure()), "Failed to find scope driver " + row.progId + ".\r\n" + row.said);
    EXPECT_EQ(g_pTelescopeDriver, nullptr);
  }
  EXPECT_GE(names.Questions(), 1) << "the lookup did not reach the stand-in name server";
  EXPECT_EQ(silent.Accepts(), 1);
  EXPECT_EQ(other.Accepts(), 1);

  // A name server that says there is no such name.
  names.AnswerNoSuchName();
  const std::string named = progId("mount.nuvarine-test", 7624, IndiStandIn::kDevice);
  Store(named);
  log.clear();
  EXPECT_EQ(ConnectTelescope(), -1);
  EXPECT_EQ(log, "Failed to find scope driver " + named +
                     ".\r\nThe INDI server mount.nuvarine-test:7624 could not be found: no computer is known by the "
                     "name \"mount.nuvarine-test\".\r\n");
}

// A connection that works is one connection too, and a cancel given while
// the server is waited on ends the attempt without a report.
TEST_F(IndiStandInServer, OneConnectionPerAttemptAndACancelEndsItQuietly) {
  BackendGuard guard;
  {
    IndiStandIn server(IndiStandIn::Answer::Connect);
    ASSERT_TRUE(server.ok());
    Store(server.ProgId());
    ASSERT_EQ(ConnectTelescope(), 0) << log;
    EXPECT_EQ(server.Accepts(), 1);
    EXPECT_TRUE(TelescopeConnectFailure().IsEmpty());
    g_telescopeDriverConnected = true;
    DisconnectTelescope();
  }
  // Given up while the server says nothing: the attempt ends (the limits are
  // far off) and nothing is logged.
  IndiTimeouts timeouts;
  timeouts.propertiesMs = timeouts.attemptMs = 600000;
  SetIndiTimeouts(timeouts);
  SilentServer silent;
  ASSERT_TRUE(silent.ok());
  IndiDriverId id;
  id.device = IndiStandIn::kDevice, id.host = "127.0.0.1", id.port = silent.Port();
  Store(MakeIndiProgId(id));
  log.clear();
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  const short result = ConnectTelescope({[&](const std::function<void()>& job) {
                                           std::thread worker(job);
                                           ASSERT_TRUE(Eventually([&] { return silent.Accepts() == 1; }, 10000));
                                           *cancel = true;
                                           worker.join();
                                         },
                                         cancel});
  EXPECT_EQ(result, -1);
  EXPECT_EQ(log, "");
  EXPECT_TRUE(TelescopeConnectFailure().IsEmpty());
  EXPECT_EQ(g_pTelescopeDriver, nullptr);
  EXPECT_EQ(silent.Accepts(), 1);
}
