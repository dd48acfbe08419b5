#pragma once
// A stand-in INDI server on 127.0.0.1, run by the test inside its own
// process: it offers one mount ("Stand-in Mount": connection, equatorial and
// horizontal coordinates, site, sync/slew switch) to every client that asks
// with getProperties, answers a connection request as told (connected, or
// refused with its switch in Alert and a message, or by dying as it comes),
// sends what the test gives it, and can die as a killed server does (every
// socket closed at once). It can also offer another device first (a
// focuser, as a server with several drivers does) and the mount only some
// time after it, or never: a driver busy in its loop, or a slow link. Or its
// mount, once connected, can go on defining new properties without end.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace indi_test {

// What the stand-in offers a client that asks, and when.
struct StandInOffer {
  bool focuserFirst = false;                // the focuser's definitions at once
  std::chrono::milliseconds mountAfter{0};  // the mount's that long after them
  bool mountHeld = false;                   // and not before ReleaseMount
  bool mountNever = false;                  // or never
  bool keepsDefining = false;               // once connected, a new property every 20 ms
  std::string address = "127.0.0.1";        // where it listens (an address of this machine)
};

class IndiStandIn {
 public:
  static constexpr const char* kDevice = "Stand-in Mount";
  // Connect: the device connects; Alert: it refuses; Die: the server dies
  // when the connection request comes.
  enum class Answer { Connect, Alert, Die };

  static constexpr const char* kFocuser = "Stand-in Focuser";
  using Offer = StandInOffer;

  explicit IndiStandIn(Answer answer, std::string alertMessage = "", Offer offer = Offer())
      : m_answer(answer), m_alertMessage(std::move(alertMessage)), m_offer(offer), m_mountHeld(offer.mountHeld) {
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    if (::inet_pton(AF_INET, m_offer.address.c_str(), &a.sin_addr) != 1) return;
    if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(m_listen, 16) != 0)
      return;
    socklen_t len = sizeof a;
    ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len);
    m_port = ntohs(a.sin_port);
    m_thread = std::thread([this] { Serve(); });
  }
  ~IndiStandIn() { Die(); }
  IndiStandIn(const IndiStandIn&) = delete;
  IndiStandIn& operator=(const IndiStandIn&) = delete;

  bool ok() const { return m_port > 0; }
  int Port() const { return m_port; }
  std::string ProgId() const {
    return std::string("indi:driver=;device=") + kDevice + ";server=" + m_offer.address + ":" + std::to_string(m_port);
  }

  // Sends `xml` to every client that has the definitions, then a ping, and
  // waits (bounded) for each client's reply: once it has come, the client
  // has read everything sent before it.
  bool Send(const std::string& xml) {
    const std::string uid = "standin" + std::to_string(++m_pings);
    std::vector<int> clients;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      for (Client& c : m_clients)
        if (c.greeted && c.fd >= 0) {
          SendAll(c.fd, xml + "\n<pingRequest uid=\"" + uid + "\"/>\n");
          clients.push_back(c.fd);
        }
    }
    // The client quotes attributes either way.
    const std::string replies[] = {"'" + uid + "'", "\"" + uid + "\""};
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        bool all = true;
        for (const Client& c : m_clients)
          if (std::find(clients.begin(), clients.end(), c.fd) != clients.end())
            all = all && (c.received.find(replies[0]) != std::string::npos ||
                          c.received.find(replies[1]) != std::string::npos);
        if (all) return !clients.empty();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  // The mount's equatorial place (hours, degrees), as the text the server sends.
  bool SendPlace(const std::string& ra, const std::string& dec) {
    return Send(std::string("<setNumberVector device=\"") + kDevice +
                "\" name=\"EQUATORIAL_EOD_COORD\" state=\"Ok\" timeout=\"60\" timestamp=\"2026-01-01T00:00:00\">\n"
                "<oneNumber name=\"RA\">" + ra + "</oneNumber>\n<oneNumber name=\"DEC\">" + dec +
                "</oneNumber>\n</setNumberVector>");
  }
  bool SendSite(const std::string& latitude, const std::string& longitude) {
    return Send(std::string("<setNumberVector device=\"") + kDevice +
                "\" name=\"GEOGRAPHIC_COORD\" state=\"Ok\" timeout=\"60\" timestamp=\"2026-01-01T00:00:00\">\n"
                "<oneNumber name=\"LAT\">" + latitude + "</oneNumber>\n<oneNumber name=\"LONG\">" + longitude +
                "</oneNumber>\n<oneNumber name=\"ELEV\">545</oneNumber>\n</setNumberVector>");
  }
  bool SendHorizontal(const std::string& azimuth, const std::string& altitude) {
    return Send(std::string("<setNumberVector device=\"") + kDevice +
                "\" name=\"HORIZONTAL_COORD\" state=\"Ok\" timeout=\"60\" timestamp=\"2026-01-01T00:00:00\">\n"
                "<oneNumber name=\"AZ\">" + azimuth + "</oneNumber>\n<oneNumber name=\"ALT\">" + altitude +
                "</oneNumber>\n</setNumberVector>");
  }
  // Lets the mount's definitions go (once their time has come too).
  void ReleaseMount() { m_mountHeld = false; }
  // Whether a client has been sent the first device's definitions, and how
  // long after them the mount's went (negative: not yet).
  bool Greeted() const { return m_greeted; }
  double MountSecondsAfterFirst() const { return m_mountAfterSeconds; }

  // Connection requests the server has had.
  int ConnectRequests() const { return m_connectRequests; }
  // Properties defined after a connection (keepsDefining).
  int DefinitionsAfterConnect() const { return m_laterDefinitions; }
  // Connections it has accepted.
  int Accepts() const { return m_accepts; }

  // Closes every socket at once, as the system does for a killed server.
  void Die() {
    if (m_stop.exchange(true)) return;
    if (m_listen >= 0) ::shutdown(m_listen, SHUT_RDWR);
    if (m_thread.joinable()) m_thread.join();
    if (m_listen >= 0) ::close(m_listen);
    m_listen = -1;
    std::lock_guard<std::mutex> lock(m_mutex);
    for (Client& c : m_clients)
      if (c.fd >= 0) ::close(c.fd), c.fd = -1;
  }

 private:
  struct Client {
    int fd = -1;
    bool greeted = false;
    bool mountPending = false;  // its mount's definitions still to come
    bool connected = false;     // its connection request was granted
    std::chrono::steady_clock::time_point greetedAt;
    std::string received;  // what the client sent
    size_t handled = 0;    // how far `received` was acted on
  };

  static bool SendAll(int fd, const std::string& data) {
    size_t at = 0;
    while (at < data.size()) {
      const ssize_t n = ::send(fd, data.data() + at, data.size() - at, MSG_NOSIGNAL);
      if (n <= 0) return false;
      at += static_cast<size_t>(n);
    }
    return true;
  }

  std::string FocuserDefinitions() const {
    const std::string d = kFocuser;
    const std::string stamp = "timeout=\"60\" timestamp=\"2026-01-01T00:00:00\"";
    return "<defTextVector device=\"" + d + "\" name=\"DRIVER_INFO\" label=\"Driver Info\" group=\"General Info\" "
           "state=\"Idle\" perm=\"ro\" " + stamp + ">\n"
           "<defText name=\"DRIVER_INTERFACE\" label=\"Interface\">8</defText>\n</defTextVector>\n"
           "<defSwitchVector device=\"" + d + "\" name=\"CONNECTION\" label=\"Connection\" group=\"Main Control\" "
           "state=\"Idle\" perm=\"rw\" rule=\"OneOfMany\" " + stamp + ">\n"
           "<defSwitch name=\"CONNECT\" label=\"Connect\">Off</defSwitch>\n"
           "<defSwitch name=\"DISCONNECT\" label=\"Disconnect\">On</defSwitch>\n</defSwitchVector>\n";
  }

  std::string Definitions() const {
    const std::string d = kDevice;
    const std::string stamp = "timeout=\"60\" timestamp=\"2026-01-01T00:00:00\"";
    return "<defTextVector device=\"" + d + "\" name=\"DRIVER_INFO\" label=\"Driver Info\" group=\"General Info\" "
           "state=\"Idle\" perm=\"ro\" " + stamp + ">\n"
           "<defText name=\"DRIVER_INTERFACE\" label=\"Interface\">5</defText>\n</defTextVector>\n"
           "<defSwitchVector device=\"" + d + "\" name=\"CONNECTION\" label=\"Connection\" group=\"Main Control\" "
           "state=\"Idle\" perm=\"rw\" rule=\"OneOfMany\" " + stamp + ">\n"
           "<defSwitch name=\"CONNECT\" label=\"Connect\">Off</defSwitch>\n"
           "<defSwitch name=\"DISCONNECT\" label=\"Disconnect\">On</defSwitch>\n</defSwitchVector>\n"
           "<defSwitchVector device=\"" + d + "\" name=\"ON_COORD_SET\" label=\"On Set\" group=\"Main Control\" "
           "state=\"Ok\" perm=\"rw\" rule=\"OneOfMany\" " + stamp + ">\n"
           "<defSwitch name=\"TRACK\" label=\"Track\">On</defSwitch>\n"
           "<defSwitch name=\"SLEW\" label=\"Slew\">Off</defSwitch>\n"
           "<defSwitch name=\"SYNC\" label=\"Sync\">Off</defSwitch>\n</defSwitchVector>\n"
           "<defSwitchVector device=\"" + d + "\" name=\"TELESCOPE_ABORT_MOTION\" label=\"Abort\" "
           "group=\"Main Control\" state=\"Idle\" perm=\"rw\" rule=\"AtMostOne\" " + stamp + ">\n"
           "<defSwitch name=\"ABORT\" label=\"Abort\">Off</defSwitch>\n</defSwitchVector>\n"
           "<defNumberVector device=\"" + d + "\" name=\"EQUATORIAL_EOD_COORD\" label=\"Eq. Coordinates\" "
           "group=\"Main Control\" state=\"Idle\" perm=\"rw\" " + stamp + ">\n"
           "<defNumber name=\"RA\" label=\"RA\" format=\"%010.6m\" min=\"0\" max=\"24\" step=\"0\">5.5</defNumber>\n"
           "<defNumber name=\"DEC\" label=\"DEC\" format=\"%010.6m\" min=\"-90\" max=\"90\" step=\"0\">20</defNumber>\n"
           "</defNumberVector>\n"
           "<defNumberVector device=\"" + d + "\" name=\"HORIZONTAL_COORD\" label=\"Horizontal\" group=\"Main Control\" "
           "state=\"Idle\" perm=\"rw\" " + stamp + ">\n"
           "<defNumber name=\"AZ\" label=\"AZ\" format=\"%010.6m\" min=\"0\" max=\"360\" step=\"0\">120</defNumber>\n"
           "<defNumber name=\"ALT\" label=\"ALT\" format=\"%010.6m\" min=\"-90\" max=\"90\" step=\"0\">30</defNumber>\n"
           "</defNumberVector>\n"
           "<defNumberVector device=\"" + d + "\" name=\"GEOGRAPHIC_COORD\" label=\"Location\" group=\"Site\" "
           "state=\"Ok\" perm=\"rw\" " + stamp + ">\n"
           "<defNumber name=\"LAT\" label=\"Lat\" format=\"%010.6m\" min=\"-90\" max=\"90\" step=\"0\">48.1</defNumber>\n"
           "<defNumber name=\"LONG\" label=\"Lon\" format=\"%010.6m\" min=\"0\" max=\"360\" step=\"0\">11.5</defNumber>\n"
           "<defNumber name=\"ELEV\" label=\"Elev\" format=\"%g\" min=\"-200\" max=\"10000\" step=\"0\">545</defNumber>\n"
           "</defNumberVector>\n";
  }

  // What a connection request gets back.
  std::string ConnectionAnswer() const {
    const std::string d = kDevice;
    if (m_answer == Answer::Alert)
      return "<setSwitchVector device=\"" + d + "\" name=\"CONNECTION\" state=\"Alert\" timeout=\"60\" "
             "timestamp=\"2026-01-01T00:00:01\" message=\"" + m_alertMessage + "\">\n"
             "<oneSwitch name=\"CONNECT\">Off</oneSwitch>\n<oneSwitch name=\"DISCONNECT\">On</oneSwitch>\n"
             "</setSwitchVector>\n";
    return "<setSwitchVector device=\"" + d + "\" name=\"CONNECTION\" state=\"Ok\" timeout=\"60\" "
           "timestamp=\"2026-01-01T00:00:01\">\n"
           "<oneSwitch name=\"CONNECT\">On</oneSwitch>\n<oneSwitch name=\"DISCONNECT\">Off</oneSwitch>\n"
           "</setSwitchVector>\n";
  }

  // Acts on what a client sent: the definitions once it has asked for
  // them (a server never speaks first), an answer to each connection request.
  void Handle(Client& c) {
    if (!c.greeted && c.received.find("<getProperties") != std::string::npos) {
      c.greeted = true;
      c.greetedAt = std::chrono::steady_clock::now();
      if (m_offer.focuserFirst) SendAll(c.fd, FocuserDefinitions());
      c.mountPending = !m_offer.mountNever;
      OfferMount(c);
      m_greeted = true;
    }
    for (;;) {
      const size_t begin = c.received.find("<newSwitchVector", c.handled);
      if (begin == std::string::npos) return;
      const size_t end = c.received.find("</newSwitchVector>", begin);
      if (end == std::string::npos) return;
      c.handled = end;
      const std::string request = c.received.substr(begin, end - begin);
      if (request.find("name='CONNECTION'") != std::string::npos ||
          request.find("name=\"CONNECTION\"") != std::string::npos) {
        ++m_connectRequests;
        if (m_answer == Answer::Die) return DropEverything();
        SendAll(c.fd, ConnectionAnswer());
        c.connected = m_answer == Answer::Connect;
      }
    }
  }

  // The mount's definitions, once their time has come.
  void OfferMount(Client& c) {
    if (!c.mountPending || m_mountHeld) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - c.greetedAt < m_offer.mountAfter) return;
    c.mountPending = false;
    SendAll(c.fd, Definitions());
    m_mountAfterSeconds = std::chrono::duration<double>(now - c.greetedAt).count();
  }

  // One more property of the mount, every 20 ms at most.
  void DefineAnother(Client& c) {
    const auto now = std::chrono::steady_clock::now();
    if (now - m_lastDefinition < std::chrono::milliseconds(20)) return;
    m_lastDefinition = now;
    const std::string n = std::to_string(++m_laterDefinitions);
    SendAll(c.fd, std::string("<defNumberVector device=\"") + kDevice + "\" name=\"EXTRA_" + n +
                      "\" label=\"Extra\" group=\"Options\" state=\"Idle\" perm=\"ro\" timeout=\"60\" "
                      "timestamp=\"2026-01-01T00:00:00\">\n<defNumber name=\"VALUE\" label=\"Value\" format=\"%g\" "
                      "min=\"0\" max=\"1\" step=\"0\">0</defNumber>\n</defNumberVector>\n");
  }

  // Dies from inside the server's own thread (m_mutex held): no new
  // connection, every client's socket closed.
  void DropEverything() {
    m_gone = true;
    ::shutdown(m_listen, SHUT_RDWR);
    for (Client& c : m_clients)
      if (c.fd >= 0) ::close(c.fd), c.fd = -1;
  }

  void Serve() {
    while (!m_stop && !m_gone) {
      std::vector<pollfd> fds{{m_listen, POLLIN, 0}};
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const Client& c : m_clients)
          if (c.fd >= 0) fds.push_back({c.fd, POLLIN, 0});
      }
      const int ready = ::poll(fds.data(), fds.size(), 20);
      std::lock_guard<std::mutex> lock(m_mutex);
      for (Client& c : m_clients) {
        if (c.fd >= 0 && c.greeted) OfferMount(c);
        if (c.fd >= 0 && c.connected && m_offer.keepsDefining) DefineAnother(c);
      }
      if (ready <= 0) continue;
      if (fds[0].revents & POLLIN) {
        const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
          ++m_accepts;
          Client c;
          c.fd = fd;
          m_clients.push_back(std::move(c));
        }
      }
      for (size_t i = 1; i < fds.size(); ++i) {
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        for (Client& c : m_clients) {
          if (c.fd != fds[i].fd) continue;
          char buffer[4096];
          const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, MSG_DONTWAIT);
          if (n <= 0) {
            ::close(c.fd);
            c.fd = -1;
          } else {
            c.received.append(buffer, static_cast<size_t>(n));
            Handle(c);
          }
        }
      }
    }
  }

  Answer m_answer;
  std::string m_alertMessage;
  Offer m_offer;
  std::atomic<bool> m_mountHeld;
  std::atomic<bool> m_greeted{false};
  std::atomic<double> m_mountAfterSeconds{-1.0};
  int m_listen = -1;
  int m_port = 0;
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_gone{false};
  std::atomic<int> m_connectRequests{0};
  std::atomic<int> m_accepts{0};
  std::atomic<int> m_pings{0};
  std::atomic<int> m_laterDefinitions{0};
  std::chrono::steady_clock::time_point m_lastDefinition{};
  std::mutex m_mutex;
  std::vector<Client> m_clients;
  std::thread m_thread;
};

}  // namespace indi_test
