// Fuzz target: arbitrary bytes as what an INDI server sends about the
// telescope device, read by INDI's client library and our backend, up to the
// position and site the view takes from the driver object.
//
// A small server of the target's own on 127.0.0.1 answers every connection,
// once the client has asked with getProperties as a real server waits for,
// with the definitions of a mount ("Fuzz Mount": connection, equatorial and
// horizontal coordinates, site, sync/slew switch). An input's first byte may
// choose when its other bytes come:
// - 0x01: while the backend waits for the device: a fresh connection is
//   greeted with them, then with the definitions of a mount not yet
//   connected;
// - 0x02: while the backend connects the device: a fresh connection is
//   greeted with those definitions, and the connection request is answered
//   with them, then with the device connected;
// - any other byte: once the mount is up (the whole input, that byte
//   included): the definitions are sent again, then the input, over the
//   connection kept from input to input.
// Each time a ping follows, whose reply shows that the client has read
// everything before it. Then every value the view reads is read, checked
// against the range of what it stands for, and carried to a horizontal place
// as the view does. An input that leaves the client's reader mid-element (no
// ping reply) ends the connection; the next input connects afresh, as does
// every input sent while waiting or connecting.
//
// The server must not speak first: INDI's client library empties its device
// list just after its reader thread has started, so definitions that arrive
// before getProperties race that reader and corrupt the list.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "FuzzScratch.h"
#include "IndiDriver.h"
#include "Registry.h"
#include "SkyModel.h"
#include "TelescopeClient.h"

namespace {

const char kDefinitions[] =
    "<defTextVector device=\"Fuzz Mount\" name=\"DRIVER_INFO\" label=\"Driver Info\" group=\"General Info\" "
    "state=\"Idle\" perm=\"ro\" timeout=\"0\" timestamp=\"2026-01-01T00:00:00\">\n"
    "<defText name=\"DRIVER_INTERFACE\" label=\"Interface\">5</defText>\n</defTextVector>\n"
    "<defSwitchVector device=\"Fuzz Mount\" name=\"CONNECTION\" label=\"Connection\" group=\"Main Control\" "
    "state=\"Ok\" perm=\"rw\" rule=\"OneOfMany\" timeout=\"60\" timestamp=\"2026-01-01T00:00:00\">\n"
    "<defSwitch name=\"CONNECT\" label=\"Connect\">On</defSwitch>\n"
    "<defSwitch name=\"DISCONNECT\" label=\"Disconnect\">Off</defSwitch>\n</defSwitchVector>\n"
    "<defSwitchVector device=\"Fuzz Mount\" name=\"ON_COORD_SET\" label=\"On Set\" group=\"Main Control\" "
    "state=\"Ok\" perm=\"rw\" rule=\"OneOfMany\" timeout=\"60\" timestamp=\"2026-01-01T00:00:00\">\n"
    "<defSwitch name=\"TRACK\" label=\"Track\">On</defSwitch>\n<defSwitch name=\"SLEW\" label=\"Slew\">Off</defSwitch>\n"
    "<defSwitch name=\"SYNC\" label=\"Sync\">Off</defSwitch>\n</defSwitchVector>\n"
    "<defNumberVector device=\"Fuzz Mount\" name=\"EQUATORIAL_EOD_COORD\" label=\"Eq. Coordinates\" "
    "group=\"Main Control\" state=\"Idle\" perm=\"rw\" timeout=\"60\" timestamp=\"2026-01-01T00:00:00\">\n"
    "<defNumber name=\"RA\" label=\"RA\" format=\"%010.6m\" min=\"0\" max=\"24\" step=\"0\">5.5</defNumber>\n"
    "<defNumber name=\"DEC\" label=\"DEC\" format=\"%010.6m\" min=\"-90\" max=\"90\" step=\"0\">20</defNumber>\n"
    "</defNumberVector>\n"
    "<defNumberVector device=\"Fuzz Mount\" name=\"HORIZONTAL_COORD\" label=\"Horizontal\" group=\"Main Control\" "
    "state=\"Idle\" perm=\"rw\" timeout=\"60\" timestamp=\"2026-01-01T00:00:00\">\n"
    "<defNumber name=\"AZ\" label=\"AZ\" format=\"%010.6m\" min=\"0\" max=\"360\" step=\"0\">120</defNumber>\n"
    "<defNumber name=\"ALT\" label=\"ALT\" format=\"%010.6m\" min=\"-90\" max=\"90\" step=\"0\">30</defNumber>\n"
    "</defNumberVector>\n"
    "<defNumberVector device=\"Fuzz Mount\" name=\"GEOGRAPHIC_COORD\" label=\"Location\" group=\"Site\" "
    "state=\"Ok\" perm=\"rw\" timeout=\"60\" timestamp=\"2026-01-01T00:00:00\">\n"
    "<defNumber name=\"LAT\" label=\"Lat\" format=\"%010.6m\" min=\"-90\" max=\"90\" step=\"0\">48.1</defNumber>\n"
    "<defNumber name=\"LONG\" label=\"Lon\" format=\"%010.6m\" min=\"0\" max=\"360\" step=\"0\">11.5</defNumber>\n"
    "<defNumber name=\"ELEV\" label=\"Elev\" format=\"%g\" min=\"-200\" max=\"10000\" step=\"0\">545</defNumber>\n"
    "</defNumberVector>\n";

// The same mount before it is connected (its switch Off, as a driver
// defines it), and the driver's answer to the connection request.
std::string WaitingDefinitions() {
  std::string d(kDefinitions, sizeof kDefinitions - 1);
  const std::string connected =
      "state=\"Ok\" perm=\"rw\" rule=\"OneOfMany\" timeout=\"60\" timestamp=\"2026-01-01T00:00:00\">\n"
      "<defSwitch name=\"CONNECT\" label=\"Connect\">On</defSwitch>\n"
      "<defSwitch name=\"DISCONNECT\" label=\"Disconnect\">Off</defSwitch>";
  const std::string waiting =
      "state=\"Idle\" perm=\"rw\" rule=\"OneOfMany\" timeout=\"60\" timestamp=\"2026-01-01T00:00:00\">\n"
      "<defSwitch name=\"CONNECT\" label=\"Connect\">Off</defSwitch>\n"
      "<defSwitch name=\"DISCONNECT\" label=\"Disconnect\">On</defSwitch>";
  const size_t at = d.find(connected);
  if (at == std::string::npos) std::abort();
  return d.replace(at, connected.size(), waiting);
}

const char kConnected[] =
    "<setSwitchVector device=\"Fuzz Mount\" name=\"CONNECTION\" state=\"Ok\" timeout=\"60\" "
    "timestamp=\"2026-01-01T00:00:01\">\n<oneSwitch name=\"CONNECT\">On</oneSwitch>\n"
    "<oneSwitch name=\"DISCONNECT\">Off</oneSwitch>\n</setSwitchVector>\n";

// When an input's bytes are sent.
enum class Phase { Mounted, DeviceWait, Connecting };

bool SendAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n <= 0) return false;
    data += n, size -= static_cast<size_t>(n);
  }
  return true;
}
bool SendAll(int fd, const std::string& data) { return SendAll(fd, data.data(), data.size()); }

// What the client sent on one connection, read until a token appears.
class Reader {
 public:
  explicit Reader(int fd) : m_fd(fd) {}
  // Reads until one of `tokens` has come (true; the token is consumed, what
  // came before it is kept: the client's requests and its ping replies may
  // come in either order), for at most `ms`, or until the connection ends.
  bool Await(std::initializer_list<std::string> tokens, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      for (const std::string& token : tokens) {
        const size_t at = m_seen.find(token);
        if (at != std::string::npos) {
          m_seen.erase(at, token.size());
          return true;
        }
      }
      if (m_seen.size() > 65536) m_seen.erase(0, m_seen.size() - 1024);
      if (std::chrono::steady_clock::now() >= end) return false;
      pollfd p{m_fd, POLLIN, 0};
      if (::poll(&p, 1, 10) <= 0) continue;
      char buffer[4096];
      const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
      if (n <= 0) return false;
      m_seen.append(buffer, static_cast<size_t>(n));
    }
  }
  // The client's reply to the ping `uid` (it quotes attributes either way).
  bool AwaitPing(const std::string& uid, int ms) { return Await({"\"" + uid + "\"", "'" + uid + "'"}, ms); }

 private:
  int m_fd;
  std::string m_seen;
};

std::string Ping(const std::string& uid) { return "\n<pingRequest uid=\"" + uid + "\"/>\n"; }

std::string NextUid() {
  static std::atomic<unsigned long> serial{0};
  return "fuzz" + std::to_string(++serial);
}

// The server: accepts connections and greets each with the definitions once
// it has asked for them; the newest one is where the inputs go. A
// connection made for an input of the device wait or the connection step
// is led through them here, the input sent where its phase says.
class MountServer {
 public:
  MountServer() {
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(m_listen, 16) != 0)
      std::abort();
    socklen_t len = sizeof a;
    ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len);
    m_port = ntohs(a.sin_port);
    std::thread([this] { Accept(); }).detach();
  }
  int Port() const { return m_port; }
  // How the next connection is greeted.
  void Next(Phase phase, std::string input) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_phase = phase;
    m_input = std::move(input);
  }
  // Sends to the newest connection; never interleaved with its greeting.
  bool Send(const char* data, size_t size, int& fd) {
    std::lock_guard<std::mutex> lock(m_mutex);
    fd = m_newest;
    return fd >= 0 && SendAll(fd, data, size);
  }
  void Drop() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_newest >= 0) ::shutdown(m_newest, SHUT_RDWR);
  }

 private:
  void Accept() {
    for (;;) {
      const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      Reader reader(fd);
      if (!reader.Await({"<getProperties"}, 5000)) {
        ::close(fd);
        continue;
      }
      Phase phase;
      std::string input;
      {
        // The target connects on its own thread and has not got the greeting
        // yet, so it is not writing to the older connection: that one is done.
        // Made the newest before the greeting, so that once the target has the
        // definitions, its inputs go to this connection.
        std::lock_guard<std::mutex> lock(m_mutex);
        phase = std::exchange(m_phase, Phase::Mounted);
        input = std::move(m_input);
        m_input.clear();
        if (m_newest >= 0) ::close(m_newest);
        m_newest = fd;
        if (phase == Phase::Mounted) {
          SendAll(fd, kDefinitions, sizeof kDefinitions - 1);
          continue;
        }
      }
      // The backend waits on this connection until the device is there and
      // connected; the target waits on the backend meanwhile.
      const std::string uid = NextUid();
      SendAll(fd, (phase == Phase::DeviceWait ? input : std::string()) + WaitingDefinitions() + Ping(uid));
      if (!reader.AwaitPing(uid, 300)) {
        ::shutdown(fd, SHUT_RDWR);  // the reader left mid-element
        continue;
      }
      if (!reader.Await({"</newSwitchVector>"}, 5000)) continue;  // the backend gave up, or was given up
      const std::string answered = NextUid();
      SendAll(fd, (phase == Phase::Connecting ? input : std::string()) + kConnected + Ping(answered));
      if (!reader.AwaitPing(answered, 300)) ::shutdown(fd, SHUT_RDWR);
    }
  }
  int m_listen = -1;
  int m_port = 0;
  std::mutex m_mutex;
  int m_newest = -1;
  Phase m_phase = Phase::Mounted;
  std::string m_input;
};

MountServer* g_server = nullptr;

void Setup() {
  g_server = new MountServer;
  SetRegistryStorePath(FuzzScratchFolder() + "/registry.ini");
  CRegKey key;
  if (key.Create(HKEY_CURRENT_USER, kTelescopeDriverKey) != ERROR_SUCCESS) std::abort();
  const std::string progId = "indi:driver=;device=Fuzz Mount;server=127.0.0.1:" + std::to_string(g_server->Port());
  key.SetStringValue(kTelescopeDriverValue, progId.c_str());
  SetTelescopeClientHooks({[](const char*) {}, [](const char*) {}});
  IndiTimeouts timeouts;
  timeouts.connectMs = 1000;
  timeouts.serverStartMs = 0;
  // The mount is offered at once: the device limit is reached only when
  // something went wrong, and is kept far above what a loaded machine needs.
  timeouts.propertiesMs = 4000;
  SetIndiTimeouts(timeouts);
  RegisterIndiDriverClasses();
}

void Check(double value) {
  if (!std::isfinite(value)) __builtin_trap();
}

// Within what the value stands for (a place or a site no sky has is no
// answer, read as 0).
void CheckWithin(double value, double low, double high) {
  Check(value);
  if (value < low || value > high) __builtin_trap();
}

// What the view reads while connected, carried on as it does.
void ReadAsTheViewDoes() {
  static CSkyModel sky;
  CheckWithin(GetTelescopeRightAscension(), 0.0, 24.0);
  CheckWithin(GetTelescopeDeclination(), -90.0, 90.0);
  const double rightAscension = GetTelescopeRightAscension() * 0.2617993877991494;
  const double declination = GetTelescopeDeclination() * 3.141592653589793 / 180.0;
  if (rightAscension != 0.0 && declination != 0.0) {
    double azimuth = 0.0, altitude = 0.0;
    sky.EquatorialToHorizontal(azimuth, altitude, 1.0, rightAscension, declination);
    Check(azimuth);
    Check(altitude);
    volatile float camera[2] = {static_cast<float>(-azimuth), static_cast<float>(altitude)};
    (void)camera;
  }
  CheckWithin(GetTelescopeAzimuth(), 0.0, 360.0);
  CheckWithin(GetDriverDoubleProperty("Altitude"), -90.0, 90.0);
  CheckWithin(GetDriverDoubleProperty("SiteLatitude"), -90.0, 90.0);
  CheckWithin(GetDriverDoubleProperty("SiteLongitude"), -180.0, 180.0);
  Check(GetDriverDoubleProperty("SiteElevation"));
  volatile bool abilities = GetCanSync() || GetCanSlew() || GetCanSlewAltAz() || GetCanSetTracking();
  (void)abilities;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (Setup(), true);
  (void)ready;
  const Phase phase = size > 0 && data[0] == 1   ? Phase::DeviceWait
                      : size > 0 && data[0] == 2 ? Phase::Connecting
                                                 : Phase::Mounted;
  if (phase != Phase::Mounted) {
    // A connection of its own, made for this input and ended with it.
    if (g_telescopeDriverConnected) {
      g_server->Drop();
      DisconnectTelescope();
    }
    g_server->Next(phase, std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    if (ConnectTelescope() == 0) ReadAsTheViewDoes();
    g_server->Next(Phase::Mounted, "");
    g_server->Drop();
    if (g_telescopeDriverConnected) DisconnectTelescope();
    return 0;
  }
  if (!g_telescopeDriverConnected) {
    if (ConnectTelescope() != 0) return 0;
  }
  const std::string uid = NextUid();
  std::string message(kDefinitions, sizeof kDefinitions - 1);
  message.append(reinterpret_cast<const char*>(data), size);
  message += Ping(uid);
  int fd = -1;
  bool whole = g_server->Send(message.data(), message.size(), fd);
  if (whole) {
    Reader reader(fd);
    whole = reader.AwaitPing(uid, 300);
  }

  ReadAsTheViewDoes();

  // A reader left mid-element starts afresh with the next input.
  if (!whole && g_telescopeDriverConnected) {
    g_server->Drop();
    DisconnectTelescope();
  }
  return 0;
}
