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
//
// The mount's connection is the device's, not a client's: a client that
// comes after another has connected it (or after an earlier session of the
// same program) finds it connected. As a real driver does, the mount can
// offer only what it is and its CONNECTION switch until it is connected,
// and the rest some time after it says it is connected, its position at a
// time of its own or never. It records what each client asks of it, and can
// take a new place as reached at once.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace indi_test {

// What the stand-in offers a client that asks, and when.
struct StandInOffer {
  bool focuserFirst = false;                // the focuser's definitions at once
  std::chrono::milliseconds mountAfter{0};  // the mount's that long after them
  bool mountHeld = false;                   // and not before ReleaseMount
  bool mountNever = false;                  // or never
  bool keepsDefining = false;               // once connected, a new property every 20 ms
  bool mountConnected = false;              // connected already (by another client)
  // Non-negative: at first only the mount's DRIVER_INFO and CONNECTION; once
  // it says it is connected (at once to a client that finds it so), the
  // rest of its properties that long after, and its position (the
  // EQUATORIAL_EOD_COORD and HORIZONTAL_COORD) `positionAfter` after it says so
  // (negative: never). Negative: everything at once.
  std::chrono::milliseconds restAfter{-1};
  std::chrono::milliseconds positionAfter{0};
  int interfaces = 5;        // what DRIVER_INFO says it is: 5 a mount (and guider), 6 a camera
  bool noCoordSet = false;   // no ON_COORD_SET: it can neither slew nor sync to RA/Dec
  bool tracking = false;     // offers TELESCOPE_TRACK_STATE, tracking on
  bool goesTo = false;       // a new EQUATORIAL_EOD_COORD or HORIZONTAL_COORD is reached at once
  bool noHorizontal = false; // no HORIZONTAL_COORD: its place only in RA/Dec
  std::string address = "127.0.0.1";        // where it listens (an address of this machine)
};

// One request a client sent: the property and its elements (name, the text
// of the value: "On"/"Off" for a switch, the number as written).
struct StandInRequest {
  std::string property;
  std::vector<std::pair<std::string, std::string>> elements;
  std::string Value(const std::string& element) const {
    for (const auto& [name, value] : elements)
      if (name == element) return value;
    return "";
  }
  double Number(const std::string& element) const {
    const std::string text = Value(element);
    double v = 0.0;
    std::from_chars(text.data(), text.data() + text.size(), v);
    return v;
  }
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
      : m_answer(answer),
        m_alertMessage(std::move(alertMessage)),
        m_offer(offer),
        m_mountHeld(offer.mountHeld),
        m_mountConnected(offer.mountConnected) {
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
  // How the mount answers a new place from now on (while goesTo): taken,
  // or refused as INDI drivers do, with a message and then its coordinates
  // in `state` ("Alert", or "Idle" as a parked mount), the message said in
  // an element of its own before them or as the coordinates' own attribute.
  struct Refusal {
    std::string message;  // empty: the place is taken
    std::string state = "Alert";
    bool inAttribute = false;
    // Also refused: switching tracking on, with this warning, and then its
    // coordinates sent again in Idle as the sky turns under a parked mount
    // (before the Goto that follows is answered).
    std::string trackingWarning;
  };
  void RefuseGotos(Refusal refusal) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_refusal = std::move(refusal);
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
  // Whether the mount is connected (it stays so when a client goes).
  bool MountConnected() const { return m_mountConnected; }
  // What the clients asked of the mount, in the order it came.
  std::vector<StandInRequest> Requests() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
  }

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
    // The staged offer: when the rest and the position are due, once the
    // mount says it is connected.
    bool scheduled = false, restSent = false, positionSent = false;
    std::chrono::steady_clock::time_point restDue, positionDue;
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

  static std::string Stamp() { return "timeout=\"60\" timestamp=\"2026-01-01T00:00:00\""; }

  // What the mount is and its CONNECTION switch, as the device is now.
  std::string InfoAndConnection() const {
    const std::string d = kDevice;
    const bool on = m_mountConnected;
    return "<defTextVector device=\"" + d + "\" name=\"DRIVER_INFO\" label=\"Driver Info\" group=\"General Info\" "
           "state=\"Idle\" perm=\"ro\" " + Stamp() + ">\n"
           "<defText name=\"DRIVER_INTERFACE\" label=\"Interface\">" + std::to_string(m_offer.interfaces) +
           "</defText>\n</defTextVector>\n"
           "<defSwitchVector device=\"" + d + "\" name=\"CONNECTION\" label=\"Connection\" group=\"Main Control\" "
           "state=\"" + (on ? "Ok" : "Idle") + "\" perm=\"rw\" rule=\"OneOfMany\" " + Stamp() + ">\n"
           "<defSwitch name=\"CONNECT\" label=\"Connect\">" + (on ? "On" : "Off") + "</defSwitch>\n"
           "<defSwitch name=\"DISCONNECT\" label=\"Disconnect\">" + (on ? "Off" : "On") + "</defSwitch>\n"
           "</defSwitchVector>\n";
  }
  // What it does with a new place, its abort and tracking switches.
  std::string Switches() const {
    const std::string d = kDevice;
    std::string xml;
    if (!m_offer.noCoordSet)
      xml += "<defSwitchVector device=\"" + d + "\" name=\"ON_COORD_SET\" label=\"On Set\" group=\"Main Control\" "
             "state=\"Ok\" perm=\"rw\" rule=\"OneOfMany\" " + Stamp() + ">\n"
             "<defSwitch name=\"TRACK\" label=\"Track\">On</defSwitch>\n"
             "<defSwitch name=\"SLEW\" label=\"Slew\">Off</defSwitch>\n"
             "<defSwitch name=\"SYNC\" label=\"Sync\">Off</defSwitch>\n</defSwitchVector>\n";
    xml += "<defSwitchVector device=\"" + d + "\" name=\"TELESCOPE_ABORT_MOTION\" label=\"Abort\" "
           "group=\"Main Control\" state=\"Idle\" perm=\"rw\" rule=\"AtMostOne\" " + Stamp() + ">\n"
           "<defSwitch name=\"ABORT\" label=\"Abort\">Off</defSwitch>\n</defSwitchVector>\n";
    if (m_offer.tracking)
      xml += "<defSwitchVector device=\"" + d + "\" name=\"TELESCOPE_TRACK_STATE\" label=\"Tracking\" "
             "group=\"Main Control\" state=\"Ok\" perm=\"rw\" rule=\"OneOfMany\" " + Stamp() + ">\n"
             "<defSwitch name=\"TRACK_ON\" label=\"On\">On</defSwitch>\n"
             "<defSwitch name=\"TRACK_OFF\" label=\"Off\">Off</defSwitch>\n</defSwitchVector>\n";
    return xml;
  }
  // Its position: equatorial and horizontal.
  std::string Position() const {
    const std::string d = kDevice;
    return "<defNumberVector device=\"" + d + "\" name=\"EQUATORIAL_EOD_COORD\" "
           "label=\"Eq. Coordinates\" group=\"Main Control\" state=\"Idle\" perm=\"rw\" " + Stamp() + ">\n"
           "<defNumber name=\"RA\" label=\"RA\" format=\"%010.6m\" min=\"0\" max=\"24\" step=\"0\">5.5</defNumber>\n"
           "<defNumber name=\"DEC\" label=\"DEC\" format=\"%010.6m\" min=\"-90\" max=\"90\" step=\"0\">20</defNumber>\n"
           "</defNumberVector>\n" + (m_offer.noHorizontal ? std::string() :
           "<defNumberVector device=\"" + d + "\" name=\"HORIZONTAL_COORD\" label=\"Horizontal\" group=\"Main Control\" "
           "state=\"Idle\" perm=\"rw\" " + Stamp() + ">\n"
           "<defNumber name=\"AZ\" label=\"AZ\" format=\"%010.6m\" min=\"0\" max=\"360\" step=\"0\">120</defNumber>\n"
           "<defNumber name=\"ALT\" label=\"ALT\" format=\"%010.6m\" min=\"-90\" max=\"90\" step=\"0\">30</defNumber>\n"
           "</defNumberVector>\n");
  }
  // Its site.
  std::string Site() const {
    return "<defNumberVector device=\"" + std::string(kDevice) + "\" name=\"GEOGRAPHIC_COORD\" label=\"Location\" "
           "group=\"Site\" state=\"Ok\" perm=\"rw\" " + Stamp() + ">\n"
           "<defNumber name=\"LAT\" label=\"Lat\" format=\"%010.6m\" min=\"-90\" max=\"90\" step=\"0\">48.1</defNumber>\n"
           "<defNumber name=\"LONG\" label=\"Lon\" format=\"%010.6m\" min=\"0\" max=\"360\" step=\"0\">11.5</defNumber>\n"
           "<defNumber name=\"ELEV\" label=\"Elev\" format=\"%g\" min=\"-200\" max=\"10000\" step=\"0\">545</defNumber>\n"
           "</defNumberVector>\n";
  }
  std::string Definitions() const { return InfoAndConnection() + Switches() + Position() + Site(); }
  bool Staged() const { return m_offer.restAfter.count() >= 0; }

  // The staged rest of the mount's properties, from `from` on.
  void Schedule(Client& c, std::chrono::steady_clock::time_point from) {
    if (c.scheduled) return;
    c.scheduled = true;
    c.restDue = from + m_offer.restAfter;
    c.positionDue = from + m_offer.positionAfter;
    Dispatch(c);
  }
  void Dispatch(Client& c) {
    if (!c.scheduled || c.fd < 0) return;
    const auto now = std::chrono::steady_clock::now();
    const bool positionNow = !c.positionSent && m_offer.positionAfter.count() >= 0 && now >= c.positionDue;
    // Due together, the position comes after the switches, as a driver defines them.
    if (positionNow && c.positionDue < c.restDue) SendAll(c.fd, Position()), c.positionSent = true;
    if (!c.restSent && now >= c.restDue) SendAll(c.fd, Switches() + Site()), c.restSent = true;
    if (positionNow && !c.positionSent) SendAll(c.fd, Position()), c.positionSent = true;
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
      const size_t switches = c.received.find("<newSwitchVector", c.handled);
      const size_t numbers = c.received.find("<newNumberVector", c.handled);
      const size_t begin = std::min(switches, numbers);
      if (begin == std::string::npos) return;
      const std::string closing = begin == switches ? "</newSwitchVector>" : "</newNumberVector>";
      const size_t end = c.received.find(closing, begin);
      if (end == std::string::npos) return;
      c.handled = end;
      const StandInRequest request = Parse(c.received.substr(begin, end - begin));
      m_requests.push_back(request);
      if (request.property == "CONNECTION" && request.Value("CONNECT") == "On") {
        ++m_connectRequests;
        if (m_answer == Answer::Die) return DropEverything();
        SendAll(c.fd, ConnectionAnswer());
        c.connected = m_answer == Answer::Connect;
        if (c.connected) {
          m_mountConnected = true;
          if (Staged()) Schedule(c, std::chrono::steady_clock::now());
        }
      } else if (request.property == "TELESCOPE_TRACK_STATE" && !m_refusal.trackingWarning.empty()) {
        SendAll(c.fd, std::string("<message device=\"") + kDevice + "\" timestamp=\"2026-01-01T00:00:02\" message=\"" +
                          m_refusal.trackingWarning + "\"/>\n<setNumberVector device=\"" + kDevice +
                          "\" name=\"EQUATORIAL_EOD_COORD\" state=\"Idle\" " + Stamp() +
                          ">\n<oneNumber name=\"RA\">5.5</oneNumber>\n<oneNumber name=\"DEC\">20</oneNumber>\n"
                          "</setNumberVector>\n");
      } else if (request.property == "ON_COORD_SET") {
        // Answered as drivers do, with the switch as set.
        std::string xml = std::string("<setSwitchVector device=\"") + kDevice + "\" name=\"ON_COORD_SET\" state=\"Ok\" " +
                          Stamp() + ">\n";
        for (const auto& [name, value] : request.elements)
          xml += "<oneSwitch name=\"" + name + "\">" + value + "</oneSwitch>\n";
        SendAll(c.fd, xml + "</setSwitchVector>\n");
      } else if (m_offer.goesTo && !m_refusal.message.empty() &&
                 (request.property == "EQUATORIAL_EOD_COORD" || request.property == "HORIZONTAL_COORD")) {
        // Where the mount stays: its definitions' place.
        const bool equatorial = request.property == "EQUATORIAL_EOD_COORD";
        std::string xml;
        if (!m_refusal.inAttribute)
          xml += std::string("<message device=\"") + kDevice + "\" timestamp=\"2026-01-01T00:00:02\" message=\"" +
                 m_refusal.message + "\"/>\n";
        xml += std::string("<setNumberVector device=\"") + kDevice + "\" name=\"" + request.property + "\" state=\"" +
               m_refusal.state + "\" " + Stamp() +
               (m_refusal.inAttribute ? " message=\"" + m_refusal.message + "\"" : std::string()) + ">\n" +
               (equatorial ? "<oneNumber name=\"RA\">5.5</oneNumber>\n<oneNumber name=\"DEC\">20</oneNumber>\n"
                           : "<oneNumber name=\"AZ\">120</oneNumber>\n<oneNumber name=\"ALT\">30</oneNumber>\n") +
               "</setNumberVector>\n";
        SendAll(c.fd, xml);
      } else if (m_offer.goesTo && (request.property == "EQUATORIAL_EOD_COORD" ||
                                    request.property == "HORIZONTAL_COORD")) {
        std::string xml = std::string("<setNumberVector device=\"") + kDevice + "\" name=\"" + request.property +
                          "\" state=\"Ok\" " + Stamp() + ">\n";
        for (const auto& [name, value] : request.elements)
          xml += "<oneNumber name=\"" + name + "\">" + value + "</oneNumber>\n";
        SendAll(c.fd, xml + "</setNumberVector>\n");
      }
    }
  }

  // The value of attribute `name` in the tag that begins at `at`.
  static std::string Attribute(const std::string& xml, size_t at, const std::string& name) {
    const size_t tagEnd = xml.find('>', at);
    size_t found = xml.find(" " + name + "=", at);
    if (found == std::string::npos || found > tagEnd) found = xml.find("\n" + name + "=", at);
    if (found == std::string::npos || found > tagEnd) return "";
    const size_t open = found + name.size() + 2;
    if (open >= xml.size()) return "";
    const size_t close = xml.find(xml[open], open + 1);
    return close == std::string::npos ? "" : xml.substr(open + 1, close - open - 1);
  }
  static std::string Trimmed(std::string text) {
    const char* blank = " \t\r\n";
    const size_t first = text.find_first_not_of(blank);
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(blank) - first + 1);
  }
  // A new...Vector request (up to its closing tag).
  static StandInRequest Parse(const std::string& xml) {
    StandInRequest r;
    r.property = Attribute(xml, 0, "name");
    for (size_t at = xml.find("<one"); at != std::string::npos; at = xml.find("<one", at + 4)) {
      const size_t open = xml.find('>', at);
      const size_t close = xml.find("</one", at);
      if (open == std::string::npos || close == std::string::npos || close < open) break;
      r.elements.emplace_back(Attribute(xml, at, "name"), Trimmed(xml.substr(open + 1, close - open - 1)));
    }
    return r;
  }

  // The mount's definitions, once their time has come.
  void OfferMount(Client& c) {
    if (!c.mountPending || m_mountHeld) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - c.greetedAt < m_offer.mountAfter) return;
    c.mountPending = false;
    if (Staged()) {
      SendAll(c.fd, InfoAndConnection());
      if (m_mountConnected) Schedule(c, now);
    } else {
      SendAll(c.fd, Definitions());
    }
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
        if (c.fd >= 0) Dispatch(c);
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
  std::atomic<bool> m_mountConnected;
  std::vector<StandInRequest> m_requests;
  Refusal m_refusal;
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
