#include "IndiDriver.h"

#include <fcntl.h>
#include <arpa/inet.h>
#include <dirent.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <clocale>
#include <cmath>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <system_error>
#include <thread>
#include <utility>

#include <libindi/baseclient.h>
#include <libindi/basedevice.h>
#include <libindi/indiproperty.h>
#include <libindi/indipropertynumber.h>
#include <libindi/indipropertyswitch.h>

#include "ChildProcess.h"
#include "ErrorWords.h"

extern char** environ;

namespace {

IndiTimeouts g_timeouts;
using Clock = std::chrono::steady_clock;

// ---- Servers started by this process ---------------------------------------------------
std::mutex g_serversMutex;
std::vector<pid_t> g_startedServers;

void StopServer(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGCONT);  // a stopped server cannot act on SIGTERM
  kill(pid, SIGTERM);
  for (int i = 0; i < 100; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

pid_t StartServer(const IndiDriverId& id) {
  const std::string port = std::to_string(id.port);
  // A local socket of its own: another server on the machine keeps the default one.
  const std::string socket = "/tmp/nuvarine-indiserver-" + port;
  std::vector<char*> argv = {const_cast<char*>("indiserver"), const_cast<char*>("-p"), const_cast<char*>(port.c_str()),
                             const_cast<char*>("-u"), const_cast<char*>(socket.c_str()),
                             const_cast<char*>(id.driver.c_str()), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // A second server, started after the first connection, would otherwise
  // begin with SIGPIPE ignored.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  const bool defaults = SetDefaultSignalsForSpawn(attributes);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, "indiserver", &actions, defaults ? &attributes : nullptr, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  std::lock_guard<std::mutex> lock(g_serversMutex);
  g_startedServers.push_back(pid);
  static bool atExit = (std::atexit(StopStartedIndiServers), true);
  (void)atExit;
  return pid;
}

void ForgetServer(pid_t pid) {
  std::lock_guard<std::mutex> lock(g_serversMutex);
  auto& v = g_startedServers;
  v.erase(std::remove(v.begin(), v.end(), pid), v.end());
}

bool IsLocal(const std::string& host) { return host == "localhost" || host == "127.0.0.1" || host == "::1"; }

// ---- What the server told us, copied under a lock ----------------------------------------
struct PropertyCopy {
  INDI_PROPERTY_TYPE type = INDI_UNKNOWN;
  IPState state = IPS_IDLE;
  IPerm permission = IP_RO;
  std::map<std::string, double> numbers;
  std::map<std::string, bool> switches;
};

// Whether a number the server sent can stand for what its element means:
// finite, and for the places and the site the telescope members read, within
// the range of that coordinate (hours 0-24, degrees within the sphere; the
// site's longitude in INDI's east 0-360 or in -180-180).
bool Usable(const std::string& property, const std::string& element, double v) {
  if (!std::isfinite(v)) return false;
  auto within = [v](double low, double high) { return v >= low && v <= high; };
  if (property == "EQUATORIAL_EOD_COORD") {
    if (element == "RA") return within(0.0, 24.0);
    if (element == "DEC") return within(-90.0, 90.0);
  } else if (property == "HORIZONTAL_COORD") {
    if (element == "AZ") return within(0.0, 360.0);
    if (element == "ALT") return within(-90.0, 90.0);
  } else if (property == "GEOGRAPHIC_COORD") {
    if (element == "LAT") return within(-90.0, 90.0);
    if (element == "LONG") return within(-180.0, 360.0);
  }
  return true;
}

// ---- Reaching a server ------------------------------------------------------------------------------
std::mutex g_lookupMutex;
IndiNameLookup g_lookup;

// "host:port" (an IPv6 address in brackets), as a person names a server.
std::string ServerName(const std::string& host, int port) {
  return (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

std::string Seconds(int ms) {
  std::string text = std::to_string(ms / 1000);
  if (ms % 1000 >= 100) text += "." + std::to_string(ms % 1000 / 100);
  return text + " s";
}


// Why reaching a server failed.
struct ReachFailure {
  bool refused = false;    // nothing listens there: a local server may be started
  bool cancelled = false;
  std::string words;       // a person's words, naming the server
};

// The result of a lookup, kept by whichever of the asker and the lookup's
// thread ends last.
struct LookupState {
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  int result = EAI_FAIL;
  int systemError = 0;  // errno of an EAI_SYSTEM result
  addrinfo* found = nullptr;
  ~LookupState() {
    if (found) ::freeaddrinfo(found);
  }
};

// The addresses of `host`. A name is looked up on a thread of its own, so
// that the wait is ours: the resolver's (two tries of 5 s against a name
// server that does not answer) is not. A lookup given up (`gaveUp`: the
// deadline passed, or the attempt was cancelled) goes on alone and frees
// what it finds. 0, or the lookup's EAI_ code.
int LookUp(const std::string& host, int port, const CreateLimits& limits, addrinfo** found, bool* gaveUp,
           int* systemError) {
  const std::string service = std::to_string(port);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  // An address written out needs no one to answer.
  hints.ai_flags = AI_NUMERICHOST;
  if (::getaddrinfo(host.c_str(), service.c_str(), &hints, found) == 0) return 0;
  hints.ai_flags = 0;
  IndiNameLookup lookup;
  {
    std::lock_guard<std::mutex> lock(g_lookupMutex);
    lookup = g_lookup;
  }
  auto state = std::make_shared<LookupState>();
  try {
    std::thread([state, host, service, hints, lookup] {
      addrinfo* result = nullptr;
      const int rc = lookup ? lookup(host.c_str(), service.c_str(), &hints, &result)
                            : ::getaddrinfo(host.c_str(), service.c_str(), &hints, &result);
      const int error = errno;
      std::lock_guard<std::mutex> lock(state->mutex);
      state->result = rc;
      state->systemError = error;
      state->found = rc == 0 ? result : nullptr;
      state->finished = true;
      state->done.notify_all();
    }).detach();
  } catch (const std::system_error& e) {
    *systemError = e.code().value();
    return EAI_SYSTEM;
  }
  std::unique_lock<std::mutex> lock(state->mutex);
  while (!state->finished && !limits.Cancelled() && Clock::now() < limits.deadline)
    state->done.wait_until(lock, std::min(limits.deadline, Clock::now() + std::chrono::milliseconds(50)));
  if (!state->finished) {
    *gaveUp = true;
    return EAI_AGAIN;
  }
  *found = state->found;
  state->found = nullptr;
  *systemError = state->systemError;
  return state->result;
}

std::string LookupWords(const std::string& host, int result, bool gaveUp, int systemError) {
  if (gaveUp) return "the name server did not answer in time.";
  switch (result) {
    case EAI_NONAME:
#ifdef EAI_NODATA
    case EAI_NODATA:
#endif
#ifdef EAI_ADDRFAMILY
    case EAI_ADDRFAMILY:
#endif
      return "no computer is known by the name \"" + host + "\".";
    case EAI_AGAIN:
      return "the name server did not answer.";
    case EAI_SYSTEM:
      return ErrorWords(systemError) + ".";
    default:
      return std::string(::gai_strerror(result)) + ".";
  }
}

// Text as an XML attribute value or element content.
std::string XmlText(const std::string& text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
  return out;
}

// A number as the protocol writes it: the C form, whatever the locale, and
// the shortest that reads back as the same value.
std::string NumberText(double value) {
  char text[64];
  const auto written = std::to_chars(text, text + sizeof text, value);
  return written.ec == std::errc() ? std::string(text, written.ptr) : "0";
}

// Where a stream of XML elements stands, fed as it is written: whether it
// is between two whole elements (at the top level, outside any tag).
class ElementEnds {
 public:
  void Feed(const char* data, size_t size) {
    for (size_t i = 0; i < size; ++i) Feed(data[i]);
  }
  bool Between() const { return !m_inTag && m_depth == 0; }

 private:
  void Feed(char c) {
    if (!m_inTag) {
      if (c == '<') m_inTag = true, m_first = true, m_closing = false, m_alone = false, m_quote = 0;
    } else if (m_quote) {
      if (c == m_quote) m_quote = 0;
    } else {
      if (m_first) {
        m_first = false;
        m_closing = c == '/';
        m_alone = c == '?' || c == '!';  // a declaration or a comment opens nothing
      }
      if (c == '"' || c == '\'') {
        m_quote = c;
      } else if (c == '>') {
        m_inTag = false;
        if (m_closing) m_depth = m_depth > 0 ? m_depth - 1 : 0;
        else if (!m_alone && m_last != '/') ++m_depth;
      }
    }
    m_last = c;
  }
  bool m_inTag = false, m_first = false, m_closing = false, m_alone = false;
  char m_quote = 0, m_last = 0;
  int m_depth = 0;
};

// ---- Our side of the network connection -------------------------------------------------------
// INDI's client library (1.9.9) tears its connection down on whichever thread
// meets its end: its reader thread when the server closes, and any thread
// whose send fails. Both run the same clean-up (the client's device list
// emptied, the socket's error text rewritten) with no lock between them,
// and the reader closes the socket with no lock while a send on another
// thread may still write to it: that write can reach whatever file the
// number has been given to meanwhile. So the library never talks to the
// server itself: it talks to this relay over a local socket of this
// process, which the library uses only for its own requests and replies,
// and our commands go to the relay directly. That socket stays open, and
// is read, until the link is closed; the library then ends its connection
// without error, on its own thread only. The relay owns the connection to
// the server and says when it is lost, and it holds back what the server
// sends until the library has set its connection up (the library empties
// its device list after its reader has started).
class ServerRelay {
 public:
  ServerRelay() = default;
  ServerRelay(const ServerRelay&) = delete;
  ServerRelay& operator=(const ServerRelay&) = delete;
  ~ServerRelay() {
    Stop();
    for (int fd : {m_server, m_listen, m_library, m_wake[0], m_wake[1]})
      if (fd >= 0) ::close(fd);
  }

  // Connects to the server: the name looked up and the connection made
  // within `limits`, the connection's own wait at most `connectMs`. False
  // with the reason in `why` when none was made.
  bool ConnectServer(const std::string& host, int port, int connectMs, const CreateLimits& limits, ReachFailure* why) {
    const std::string name = ServerName(host, port);
    addrinfo* found = nullptr;
    bool gaveUp = false;
    int systemError = 0;
    const int looked = LookUp(host, port, limits, &found, &gaveUp, &systemError);
    if (looked != 0) {
      why->cancelled = limits.Cancelled();
      if (why->cancelled)
        why->words = "The connection was cancelled.";
      else
        why->words = "The INDI server " + name + " could not be found: " + LookupWords(host, looked, gaveUp, systemError);
      return false;
    }
    const auto end = std::min(limits.deadline, Clock::now() + std::chrono::milliseconds(connectMs));
    bool refused = false, silent = false;
    int error = 0;
    for (addrinfo* a = found; a && m_server < 0 && !limits.Cancelled(); a = a->ai_next) {
      const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
      if (fd < 0) {
        error = errno;
        continue;
      }
      int result = ::connect(fd, a->ai_addr, a->ai_addrlen) == 0 ? 0 : errno;
      if (result == EINPROGRESS) {
        // In slices, so that a cancel is seen at once.
        pollfd p{fd, POLLOUT, 0};
        int ready = 0;
        while (ready == 0 && !limits.Cancelled()) {
          const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
          if (left <= 0) break;
          ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 50)));
          if (ready < 0 && errno == EINTR) ready = 0;
        }
        socklen_t size = sizeof result;
        if (ready <= 0) result = ETIMEDOUT;
        else if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &result, &size) != 0) result = errno;
      }
      if (result == 0) {
        m_server = fd;
        WatchForSilence(fd);
        break;
      }
      ::close(fd);
      refused = refused || result == ECONNREFUSED;
      silent = silent || result == ETIMEDOUT;
      error = result;
    }
    ::freeaddrinfo(found);
    if (m_server >= 0) return true;
    why->cancelled = limits.Cancelled();
    why->refused = refused && !silent;
    if (why->cancelled)
      why->words = "The connection was cancelled.";
    else if (silent)
      why->words = "The INDI server " + name + " did not answer within " + Seconds(connectMs) + ".";
    else if (refused)
      why->words = "The INDI server " + name + " refused the connection: no server listens on that port.";
    else
      why->words = "The INDI server " + name + " could not be reached: " + ErrorWords(error) + ".";
    return false;
  }

  // A link that stalls (its packets dropped, no reset) is said by the
  // system as an error on the socket: once what was sent has gone
  // unacknowledged for the silent limit, or, when nothing was sent, once
  // the keepalive probes have gone unanswered that long.
  static void WatchForSilence(int fd) {
    const IndiTimeouts limits = g_timeouts;
    auto seconds = [](int ms) { return std::max(1, (ms + 999) / 1000); };
    const int on = 1, idle = seconds(limits.probeAfterMs), every = seconds(limits.probeEveryMs);
    const int silent = std::max(1, limits.silentLinkMs);
    // Probes past the first until the limit, for a system that has no user
    // timeout (the user timeout also ends the probing where it has one).
    const int probes = std::max(1, (seconds(silent) - idle + every - 1) / every);
    ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &every, sizeof every);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
    ::setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &silent, sizeof silent);
  }

  // The local socket the library connects to: a port of the loopback
  // address chosen by the system. (The library's other local kind, a named
  // socket, frees its address as a smaller type than it made, which the
  // address sanitizer stops on.) Only a connection from this process is let
  // in: see FromThisProcess.
  bool Listen() {
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t size = sizeof address;
    if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listen, 4) != 0 || ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &size) != 0)
      return false;
    if (::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    m_listenAddress = address;
    m_port = ntohs(address.sin_port);
    m_address = "127.0.0.1";
    return true;
  }
  const std::string& LibraryAddress() const { return m_address; }
  int LibraryPort() const { return m_port; }

  // Starts relaying; `lost` runs once, on the relay's thread, when the
  // server's connection ends.
  void Start(std::function<void()> lost) {
    m_lost = std::move(lost);
    m_thread = std::thread([this] { Run(); });
  }
  // Queues `xml` for the server, after what is already on its way; dropped
  // once the server is lost. Never waits on the network.
  void SendToServer(const std::string& xml) {
    {
      std::lock_guard<std::mutex> lock(m_outgoingMutex);
      if (m_outgoingClosed) return;
      m_outgoing += xml;
    }
    Wake();
  }
  // Lets what the server sends through to the library.
  void Release() {
    m_released = true;
    Wake();
  }
  // Wakes the library's reader with a blank line (nothing, to its parser).
  void Nudge() {
    m_nudge = true;
    Wake();
  }
  // Whether the library has closed its side of the local socket (its reader
  // thread then only marks its socket closed and ends).
  bool LibraryClosed(Clock::time_point* when) {
    std::lock_guard<std::mutex> lock(m_closedMutex);
    if (m_libraryClosed && when) *when = m_libraryClosedAt;
    return m_libraryClosed;
  }
  void Stop() {
    if (!m_thread.joinable()) return;
    m_stop = true;
    Wake();
    m_thread.join();
  }

 private:
  // What may wait in either direction. Past it the server is no longer read
  // until the library has caught up; a server that reads nothing of that
  // much is taken as lost.
  static constexpr size_t kBacklog = 1 << 20;

  void Wake() {
    const char c = 0;
    if (m_wake[1] >= 0) (void)!::write(m_wake[1], &c, 1);
  }

  void LoseServer() {
    if (m_server < 0) return;
    ::close(m_server);
    m_server = -1;
    m_toServer.clear();
    {
      std::lock_guard<std::mutex> lock(m_outgoingMutex);
      m_outgoingClosed = true;
      m_outgoing.clear();
    }
    if (m_lost) m_lost();
  }
  // The library writes an element in pieces, and may hold the last ones
  // back a while: only its whole elements go to the server, so that our
  // commands never land inside one. Its unfinished one waits for the rest.
  void ForwardFromLibrary(const std::string& bytes) {
    for (const char c : bytes) {
      m_libraryTail += c;
      m_libraryElements.Feed(&c, 1);
      if (m_libraryElements.Between()) {
        m_toServer += m_libraryTail;
        m_libraryTail.clear();
      }
    }
  }
  // Our commands (whole elements), after what has gone before them.
  void TakeOutgoing() {
    std::lock_guard<std::mutex> lock(m_outgoingMutex);
    if (m_outgoing.empty()) return;
    m_toServer += m_outgoing;
    m_outgoing.clear();
  }

  // Moves what is readable from `from` to `buffer`; false at the end of the stream or an error.
  static bool Drain(int from, std::string* buffer) {
    char chunk[16384];
    for (;;) {
      const ssize_t n = ::recv(from, chunk, sizeof chunk, MSG_DONTWAIT);
      if (n > 0) {
        if (buffer) buffer->append(chunk, static_cast<size_t>(n));
        if (buffer && buffer->size() >= kBacklog) return true;
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
  }
  // Writes what it can of `buffer` to `to`; false on an error.
  static bool Flush(int to, std::string& buffer) {
    while (!buffer.empty()) {
      const ssize_t n = ::send(to, buffer.data(), buffer.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
      if (n > 0) {
        buffer.erase(0, static_cast<size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
    return true;
  }

  // True when the peer of the accepted `fd` is a socket of this process: one
  // of our descriptors whose own address is the peer's and whose peer is our
  // listening address. Another program on this machine is turned away.
  bool FromThisProcess(int fd) const {
    sockaddr_in peer{};
    socklen_t size = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) != 0 || peer.sin_family != AF_INET) return false;
    DIR* folder = ::opendir("/proc/self/fd");
    if (!folder) return false;
    bool found = false;
    while (const dirent* entry = ::readdir(folder)) {
      char* end = nullptr;
      const long other = std::strtol(entry->d_name, &end, 10);
      if (end == entry->d_name || *end || other == fd || other == ::dirfd(folder)) continue;
      sockaddr_in mine{}, theirs{};
      socklen_t a = sizeof mine, b = sizeof theirs;
      if (::getsockname(static_cast<int>(other), reinterpret_cast<sockaddr*>(&mine), &a) != 0 ||
          mine.sin_family != AF_INET ||
          ::getpeername(static_cast<int>(other), reinterpret_cast<sockaddr*>(&theirs), &b) != 0)
        continue;
      if (mine.sin_port == peer.sin_port && mine.sin_addr.s_addr == peer.sin_addr.s_addr &&
          theirs.sin_port == m_listenAddress.sin_port && theirs.sin_addr.s_addr == m_listenAddress.sin_addr.s_addr) {
        found = true;
        break;
      }
    }
    ::closedir(folder);
    return found;
  }

  void Run() {
    // The library's connection; any other peer is turned away.
    while (!m_stop && m_library < 0) {
      pollfd p[2] = {{m_listen, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
      if (::poll(p, 2, -1) < 0 && errno != EINTR) return;
      if (p[1].revents) Drain(m_wake[0], nullptr);
      const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (fd < 0) continue;
      if (FromThisProcess(fd)) m_library = fd;
      else ::close(fd);
    }
    ::close(m_listen);
    m_listen = -1;
    while (!m_stop) {
      if (m_server >= 0) TakeOutgoing();
      if (m_server >= 0 && m_toServer.size() >= kBacklog) LoseServer();
      pollfd p[3] = {{m_wake[0], POLLIN, 0}, {m_library, 0, 0}, {m_server, 0, 0}};
      if (m_library >= 0) p[1].events = static_cast<short>(POLLIN | (m_toLibrary.empty() ? 0 : POLLOUT));
      if (m_server >= 0)
        p[2].events = static_cast<short>((m_released && m_toLibrary.size() < kBacklog ? POLLIN : 0) |
                                         (m_toServer.empty() ? 0 : POLLOUT));
      if (::poll(p, 3, -1) < 0 && errno != EINTR) return;
      if (p[0].revents) Drain(m_wake[0], nullptr);
      if (m_nudge.exchange(false) && m_library >= 0) m_toLibrary += "\n";
      if (m_library >= 0 && p[1].revents) {
        // Always read: the library's requests and replies never wait on
        // the server, and after the server has gone they go nowhere.
        std::string fromLibrary;
        const bool open = Drain(m_library, &fromLibrary) && Flush(m_library, m_toLibrary);
        if (m_server >= 0) ForwardFromLibrary(fromLibrary);
        if (!open) {
          // The library closed its side (the link is being closed).
          ::close(m_library);
          m_library = -1;
          m_toLibrary.clear();
          std::lock_guard<std::mutex> lock(m_closedMutex);
          m_libraryClosed = true;
          m_libraryClosedAt = Clock::now();
        }
      }
      if (m_server >= 0 && p[2].revents) {
        const bool open = (!(p[2].events & POLLIN) || Drain(m_server, &m_toLibrary)) && Flush(m_server, m_toServer);
        if (!open || ((p[2].revents & (POLLERR | POLLHUP)) && !(p[2].revents & POLLIN))) LoseServer();
      }
      if (m_server >= 0 && m_toServer.size() >= kBacklog) LoseServer();
      if (m_library >= 0 && !m_toLibrary.empty() && !Flush(m_library, m_toLibrary)) m_toLibrary.clear();
    }
  }

  int m_server = -1;
  int m_listen = -1;
  int m_library = -1;
  int m_wake[2] = {-1, -1};
  std::string m_address;
  sockaddr_in m_listenAddress{};
  int m_port = 0;
  std::string m_toServer, m_toLibrary;
  ElementEnds m_libraryElements;  // where the library's stream to the server stands
  std::string m_libraryTail;      // its unfinished element
  std::mutex m_outgoingMutex;
  std::string m_outgoing;         // our commands, not yet taken by the relay's thread
  bool m_outgoingClosed = false;  // the server is lost: nothing more goes
  std::atomic<bool> m_released{false};
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_nudge{false};
  std::mutex m_closedMutex;
  bool m_libraryClosed = false;
  Clock::time_point m_libraryClosedAt;
  std::function<void()> m_lost;
  std::thread m_thread;
};

// Our calls into the library, serialised: each client's constructor
// rewrites the library's one output table that every connection reads.
std::mutex g_libraryCalls;

class IndiLink : public INDI::BaseClient {
 public:
  explicit IndiLink(std::string device) : m_device(std::move(device)) {}

  // The server's connection ended (said by the relay, or by the library).
  void Lose() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      lost = true;
    }
    changed.notify_all();
  }
  bool Lost() {
    std::lock_guard<std::mutex> lock(mutex);
    return lost;
  }

  std::mutex mutex;
  std::condition_variable changed;
  std::map<std::string, PropertyCopy> properties;  // of m_device
  std::vector<std::string> telescopes;              // devices with the telescope interface
  // property -> driver's message, while the property is in Alert (only the
  // connection's is consulted: a slew is answered through `slew`).
  std::map<std::string, std::string> alerts;
  std::map<std::string, unsigned> updates;          // property -> definitions and updates seen
  std::string lastMessage;

  // The last slew that went out, watched for its answer in the state of its
  // coordinates and the device's messages; and the answers found, taken by
  // the window's thread (the oldest first).
  struct SlewWatch {
    bool open = false;
    std::string property;          // EQUATORIAL_EOD_COORD or HORIZONTAL_COORD
    std::string elements[2];       // RA, DEC or AZ, ALT
    double target[2] = {0.0, 0.0};
    std::string said;              // the newest message since the send
    std::string complaint;         // the newest one that is no [INFO] or [DEBUG]
    bool moving = false;           // Busy seen: the mount took it
    // The device has answered the switch sent before the place (it answers
    // its requests in order): what it says and sends from then on answers
    // the slew, not the tracking put before it, say.
    bool armed = false;
    Clock::time_point sent;
  } slew;
  struct SlewAnswer {
    bool refused = false;
    std::string words;
  };
  std::vector<SlewAnswer> slewAnswers;
  bool answerWantsWords = false;  // the last refusal came before its words

  bool lost = false;
  Clock::time_point lastDefinition = Clock::now();
  unsigned definitions = 0;  // of every device
  // What the device says it is (INDI's interface bits; -1 until it has said).
  int deviceInterfaces = -1;
  // Declared last, so gone first: its thread reports to this link.
  std::unique_ptr<ServerRelay> relay;

  template <class Pred>
  bool WaitFor(int ms, Pred pred) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, std::chrono::milliseconds(ms), pred);
  }
  // Until `pred` holds (true), `end` passes or the attempt is given up.
  template <class Pred>
  bool WaitUntil(Clock::time_point end, const CreateLimits& limits, Pred pred) {
    std::unique_lock<std::mutex> lock(mutex);
    while (!pred()) {
      const auto now = Clock::now();
      if (now >= end || limits.Cancelled()) return false;
      changed.wait_until(lock, std::min(end, now + std::chrono::milliseconds(50)));
    }
    return true;
  }

 protected:
  void Copy(INDI::Property property) {
    const std::string device = property.getDeviceName() ? property.getDeviceName() : "";
    const std::string name = property.getName() ? property.getName() : "";
    if (name == "DRIVER_INFO") {
      if (auto* text = property.getText())
        if (auto* w = text->findWidgetByName("DRIVER_INTERFACE")) {
          const int interfaces = std::atoi(w->getText() ? w->getText() : "0");
          std::lock_guard<std::mutex> lock(mutex);
          if (!m_device.empty() && device == m_device) deviceInterfaces = interfaces;
          if ((interfaces & INDI::BaseDevice::TELESCOPE_INTERFACE) &&
              std::find(telescopes.begin(), telescopes.end(), device) == telescopes.end())
            telescopes.push_back(device);
        }
    }
    if (!m_device.empty() && device != m_device) return;
    PropertyCopy copy;
    copy.type = property.getType();
    copy.state = property.getState();
    copy.permission = property.getPermission();
    if (auto* number = property.getType() == INDI_NUMBER ? property.getNumber() : nullptr)
      for (auto& w : *number)
        // A value that is not a number ("nan", "inf", "1e999"), or a place or
        // site no sky has (RA 1e308, DEC 9999), never becomes a position or a
        // site: the element is left out, as if not sent.
        if (Usable(name, w.getName() ? w.getName() : "", w.getValue())) copy.numbers[w.getName()] = w.getValue();
    if (auto* sw = property.getType() == INDI_SWITCH ? property.getSwitch() : nullptr)
      for (auto& w : *sw) copy.switches[w.getName()] = w.getState() == ISS_ON;
    {
      std::lock_guard<std::mutex> lock(mutex);
      // An Alert stands while the property stays in it; a state back to Ok
      // or Busy ends it.
      if (copy.state == IPS_ALERT && properties[name].state != IPS_ALERT) alerts[name] = lastMessage;
      else if (copy.state == IPS_OK || copy.state == IPS_BUSY) alerts.erase(name);
      if (slew.open && !slew.armed && name == "ON_COORD_SET") {
        slew.armed = true;
        slew.said.clear(), slew.complaint.clear();
      }
      if (slew.open && slew.armed && name == slew.property) AnswerSlew(copy);
      ++updates[name];
      properties[name] = std::move(copy);
    }
    changed.notify_all();
  }
  // How the device answers the slew watched (mutex held), from a new state
  // of its coordinates once it has answered the switch sent before them. An Alert refuses it; so does an Idle that comes
  // with a warning or an error said since the slew went out (a parked mount
  // answers so). Busy says the mount took it, and the watch goes on until
  // it comes to rest (Ok): an Alert meanwhile (a limit met) still refuses
  // it. An Ok at the place asked is a slew done at once. Any other update
  // may have left the device before the slew reached it: it answers nothing.
  void AnswerSlew(const PropertyCopy& copy) {
    auto answer = [&](bool refused, std::string words) {
      if (slewAnswers.size() >= 16) slewAnswers.erase(slewAnswers.begin());
      slewAnswers.push_back({refused, std::move(words)});
      answerWantsWords = refused && slewAnswers.back().words.empty();
    };
    // A slew the device has not answered in a while, nor taken, is no
    // longer watched: a later state is not its answer.
    if (!slew.moving && Clock::now() - slew.sent > std::chrono::seconds(30)) {
      slew.open = false;
      return;
    }
    switch (copy.state) {
      case IPS_ALERT:
        slew.open = false;
        answer(true, !slew.complaint.empty() ? slew.complaint : slew.said);
        break;
      case IPS_IDLE:
        if (!slew.complaint.empty()) {
          slew.open = false;
          answer(true, slew.complaint);
        }
        break;
      case IPS_BUSY:
        if (!slew.moving) answer(false, "");
        slew.moving = true;
        break;
      case IPS_OK: {
        if (slew.moving) {
          slew.open = false;
          break;
        }
        bool there = true;
        for (int i = 0; i < 2; ++i) {
          auto e = copy.numbers.find(slew.elements[i]);
          there = there && e != copy.numbers.end() && std::fabs(e->second - slew.target[i]) < 1e-4;
        }
        if (there) {
          slew.open = false;
          answer(false, "");
        }
        break;
      }
    }
  }
  void newProperty(INDI::Property property) override {
    {
      std::lock_guard<std::mutex> lock(mutex);
      lastDefinition = Clock::now();
      ++definitions;
    }
    Copy(property);
  }
  void updateProperty(INDI::Property property) override { Copy(property); }
  void removeProperty(INDI::Property property) override {
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (property.getDeviceName() && m_device == property.getDeviceName() && property.getName())
        properties.erase(property.getName());
    }
    changed.notify_all();
  }
  void newMessage(INDI::BaseDevice device, int messageID) override {
    std::lock_guard<std::mutex> lock(mutex);
    if (m_device.empty() || m_device == device.getDeviceName()) {
      std::string message = device.messageQueue(messageID);
      // "2026-12-10T17:00:00: [ERROR] text": keep the text.
      const size_t colon = message.find(": ");
      if (message.size() > 21 && colon != std::string::npos && colon < 24) message = message.substr(colon + 2);
      while (!message.empty() && std::isspace(static_cast<unsigned char>(message.back()))) message.pop_back();
      lastMessage = message;
      if (slew.open && slew.armed) {
        slew.said = message;
        if (message.rfind("[INFO]", 0) != 0 && message.rfind("[DEBUG]", 0) != 0) slew.complaint = message;
      }
      // Words that follow the state they explain (a driver may say them after).
      if (answerWantsWords && !slewAnswers.empty() && slewAnswers.back().refused && slewAnswers.back().words.empty())
        slewAnswers.back().words = message;
      answerWantsWords = false;
    }
  }
  void serverDisconnected(int) override { Lose(); }

 private:
  std::string m_device;
};

// Links whose library thread was not seen to end in time: kept, since that
// thread may still call into them, and freed once their relay has seen the
// library close its socket a while ago (the thread's last step follows at
// once). A link without a relay is never freed.
std::mutex g_abandonedMutex;
std::vector<std::unique_ptr<IndiLink>> g_abandoned;

void Abandon(std::unique_ptr<IndiLink> link) {
  std::lock_guard<std::mutex> lock(g_abandonedMutex);
  g_abandoned.push_back(std::move(link));
}

void FreeEndedLinks() {
  std::vector<std::unique_ptr<IndiLink>> ended;
  {
    std::lock_guard<std::mutex> lock(g_abandonedMutex);
    for (auto it = g_abandoned.begin(); it != g_abandoned.end();) {
      Clock::time_point closed;
      if ((*it)->relay && (*it)->relay->LibraryClosed(&closed) && Clock::now() - closed > std::chrono::seconds(1)) {
        ended.push_back(std::move(*it));
        it = g_abandoned.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& link : ended) {
    link->relay.reset();  // first: its thread reports to the link
    link.reset();
  }
}

// Ends a link. Call it when no send is on its way and none can come: the
// library's reader then ends alone, without its error path, and once it has
// ended the client is freed.
void CloseLink(std::unique_ptr<IndiLink> link) {
  FreeEndedLinks();
  if (!link) return;
  // True once the library's thread has closed its socket and said so (it
  // waits 2 s). A reader the library did not wake (it may sit 10 s in its
  // wait) is woken by the relay; its link is freed once it has ended.
  if (link->disconnectServer()) {
    link->relay.reset();  // first: its thread reports to the link
    link.reset();
    return;
  }
  if (link->relay) {
    link->relay->Nudge();
    const auto end = Clock::now() + std::chrono::seconds(2);
    while (!link->relay->LibraryClosed(nullptr) && Clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  Abandon(std::move(link));
}

// Workers that wait on a server for the window's thread (a look for
// devices, a link's close): reaped as new ones start, and at exit given up
// and waited for (before the links they may still be closing are freed:
// this is made after them, so it goes first).
class Workers {
 public:
  ~Workers() {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (Worker& w : m_workers)
      if (w.cancel) *w.cancel = true;
    for (Worker& w : m_workers)
      if (w.thread.joinable()) w.thread.join();
  }
  // Starts `job` (`cancel`, may be null, gives it up; `ended` is set by the
  // job as it returns); false when no thread could be had.
  bool Start(std::shared_ptr<std::atomic<bool>> cancel, std::shared_ptr<std::atomic<bool>> ended,
             std::function<void()> job) {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto it = m_workers.begin(); it != m_workers.end();) {
      if (it->ended->load()) {
        it->thread.join();  // it has only to return
        it = m_workers.erase(it);
      } else {
        ++it;
      }
    }
    try {
      std::thread thread(std::move(job));
      m_workers.push_back({std::move(cancel), std::move(ended), std::move(thread)});
    } catch (const std::system_error&) {
      return false;
    }
    return true;
  }

 private:
  struct Worker {
    std::shared_ptr<std::atomic<bool>> cancel;
    std::shared_ptr<std::atomic<bool>> ended;
    std::thread thread;
  };
  std::mutex m_mutex;
  std::vector<Worker> m_workers;
};

Workers& Background() {
  static Workers workers;
  return workers;
}

// ---- The telescope object ---------------------------------------------------------------------
const char* const kMembers[] = {
    "Connected",      "Name",         "CanSync",           "CanSlew",         "CanSlewAsync",
    "CanSyncAltAz",   "CanSlewAltAz", "CanSlewAltAzAsync", "CanSetTracking",  "Tracking",
    "RightAscension", "Declination",  "Azimuth",           "Altitude",        "SiteLatitude",
    "SiteLongitude",  "SiteElevation", "AbortSlew",        "SyncToCoordinates", "SlewToCoordinates",
    "SlewToCoordinatesAsync", "SyncToAltAz", "SlewToAltAz", "SlewToAltAzAsync", "Slewing", "SlewAnswer"};
constexpr int kMemberCount = sizeof kMembers / sizeof kMembers[0];

class IndiTelescope : public IDispatch {
 public:
  // `limits` bound the connection of the device (the first put of Connected).
  IndiTelescope(IndiDriverId id, std::unique_ptr<IndiLink> link, pid_t server, CreateLimits limits)
      : m_id(std::move(id)), m_link(std::move(link)), m_server(server), m_limits(std::move(limits)) {}
  // Closing the link and stopping a server we started wait on them (a few
  // seconds at worst): that runs on a worker, as the object is mostly
  // released on the window's thread.
  ~IndiTelescope() override {
    struct Closing {
      std::unique_ptr<IndiLink> link;
      pid_t server;
      std::shared_ptr<std::atomic<bool>> ended = std::make_shared<std::atomic<bool>>(false);
      void operator()() {
        CloseLink(std::move(link));
        if (server > 0) {
          StopServer(server);
          ForgetServer(server);
        }
      }
    };
    auto closing = std::make_shared<Closing>();
    closing->link = std::move(m_link);
    closing->server = m_server;
    if (!Background().Start(nullptr, closing->ended, [closing] {
          (*closing)();
          *closing->ended = true;
        }))
      (*closing)();  // no thread to be had: closed here
  }

  HRESULT GetIDsOfNames(const std::string& name, DISPID* id) override {
    for (int i = 0; i < kMemberCount; ++i)
      if (name == kMembers[i]) return *id = i + 1, S_OK;
    return DISP_E_UNKNOWNNAME;
  }

  HRESULT Invoke(DISPID dispid, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception) override {
    if (dispid < 1 || dispid > kMemberCount) return DISP_E_MEMBERNOTFOUND;
    const std::string member = kMembers[dispid - 1];
    std::vector<VARIANT> args;
    if (params)
      for (UINT i = params->cArgs; i > 0; --i) args.push_back(params->rgvarg[i - 1]);
    auto fail = [&](HRESULT scode, const std::string& description) {
      if (exception) {
        exception->scode = scode;
        exception->bstrSource = "INDI " + m_id.device + ": ";
        exception->bstrDescription = description;
      }
      return DISP_E_EXCEPTION;
    };
    auto lacks = [&](const char* property) {
      return fail(SCODE_NOT_IMPLEMENTED, std::string(property) + " is not offered by the device.");
    };
    auto number = [&](size_t i) { return i < args.size() ? ArgumentDouble(args[i]) : 0.0; };

    std::unique_lock<std::mutex> lock(m_link->mutex);
    if (m_link->lost) return fail(E_FAIL, "the connection to the INDI server was lost.");
    auto& props = m_link->properties;
    auto has = [&](const char* p) { return props.count(p) != 0; };
    auto value = [&](const char* p, const char* element) {
      auto it = props.find(p);
      if (it == props.end()) return 0.0;
      auto e = it->second.numbers.find(element);
      return e == it->second.numbers.end() ? 0.0 : e->second;
    };
    auto switchOn = [&](const char* p, const char* element) {
      auto it = props.find(p);
      return it != props.end() && it->second.switches.count(element) && it->second.switches.at(element);
    };
    auto hasSwitch = [&](const char* p, const char* element) {
      auto it = props.find(p);
      return it != props.end() && it->second.switches.count(element);
    };
    auto put = [&](VARIANT v) {
      if (result) *result = std::move(v);
      return S_OK;
    };
    const bool get = flags & DISPATCH_PROPERTYGET;
    const bool putting = flags & DISPATCH_PROPERTYPUT;

    if (member == "Connected") {
      if (get) return put(VARIANT::Bool(switchOn("CONNECTION", "CONNECT")));
      if (args.empty() || !ArgumentBool(args[0])) return S_OK;  // disconnecting leaves the device on
      if (!has("CONNECTION")) return fail(E_FAIL, "the device offers no CONNECTION switch.");
      // A device is asked to connect unless it is connected already (left so
      // by an earlier session, or by another client of its server). Either
      // way it is waited for (bounded) until it says it is connected and has
      // defined its position and the switch that says how it takes a new
      // place (ON_COORD_SET): what it can do is read from those (a quiet
      // moment alone does not say they are all there), and a
      // device already connected sends them over a moment too (after its
      // CONNECTION switch, a slow link or a busy server between them). A
      // device that cannot connect answers with its switch in Alert: that is
      // the answer, there is nothing more to wait for. A device that lacks
      // one of them is known to by the device limit. The attempt's limits
      // hold for this first connection only.
      const bool alreadyOn = switchOn("CONNECTION", "CONNECT");
      const unsigned asked = m_link->updates["CONNECTION"];
      lock.unlock();
      if (!alreadyOn) SendSwitch("CONNECTION", {"CONNECT", "DISCONNECT"}, "CONNECT");
      const CreateLimits limits = std::exchange(m_limits, CreateLimits());
      const auto end = std::min(limits.deadline, Clock::now() + std::chrono::milliseconds(g_timeouts.propertiesMs));
      auto refusedNow = [&] {
        auto it = m_link->properties.find("CONNECTION");
        return !alreadyOn && m_link->updates["CONNECTION"] != asked && it != m_link->properties.end() &&
               it->second.state == IPS_ALERT;
      };
      auto connectedNow = [&] {
        auto it = m_link->properties.find("CONNECTION");
        if (it == m_link->properties.end()) return false;
        auto on = it->second.switches.find("CONNECT");
        return on != it->second.switches.end() && on->second && it->second.state != IPS_ALERT &&
               it->second.state != IPS_BUSY;
      };
      auto readyNow = [&] {
        return connectedNow() && m_link->properties.count("EQUATORIAL_EOD_COORD") &&
               m_link->properties.count("ON_COORD_SET");
      };
      bool readyFirst = false;
      m_link->WaitUntil(end, limits, [&] {
        if (m_link->lost || refusedNow()) return true;
        return readyFirst = readyNow();
      });
      if (readyFirst) {
        // Then a little for the rest of its burst (its site, its tracking
        // switch: no new definition for 300 ms, at most 2 s): a driver that
        // goes on defining does not undo the connection it reported.
        const auto readySince = Clock::now();
        m_link->WaitUntil(std::min(end, readySince + std::chrono::seconds(2)), limits, [&] {
          return m_link->lost || Clock::now() - m_link->lastDefinition > std::chrono::milliseconds(300);
        });
      }
      lock.lock();
      if (m_link->lost) return fail(E_FAIL, "the connection to the INDI server was lost.");
      const bool ready = readyNow();
      if (!ready && limits.Cancelled()) return fail(E_ABORT, "the connection was cancelled.");
      if (refusedNow()) {
        auto it = m_link->alerts.find("CONNECTION");
        std::string why = it != m_link->alerts.end() ? it->second : m_link->lastMessage;
        if (it != m_link->alerts.end()) m_link->alerts.erase(it);
        return fail(E_FAIL, why.empty() ? "the device refused to connect." : "the device refused to connect: " + why);
      }
      if (!connectedNow()) return fail(E_FAIL, "the device did not connect.");
      if (!has("EQUATORIAL_EOD_COORD") && !has("HORIZONTAL_COORD"))
        return fail(E_FAIL, "the device says it is connected, but it offers no position.");
      // The site the device has, the base of later puts.
      m_site[0] = value("GEOGRAPHIC_COORD", "LAT");
      m_site[1] = value("GEOGRAPHIC_COORD", "LONG");
      m_site[2] = value("GEOGRAPHIC_COORD", "ELEV");
      return S_OK;
    }
    if (member == "Name") return put(VARIANT::String(m_id.device));
    if (member == "SlewAnswer") {
      // The oldest answer not yet taken: none (empty), taken (true), or
      // refused (the device's words).
      if (m_link->slewAnswers.empty()) return put(VARIANT());
      IndiLink::SlewAnswer answer = std::move(m_link->slewAnswers.front());
      m_link->slewAnswers.erase(m_link->slewAnswers.begin());
      if (m_link->slewAnswers.empty()) m_link->answerWantsWords = false;
      if (!answer.refused) return put(VARIANT::Bool(true));
      return put(VARIANT::String("INDI " + m_id.device + ": " +
                                 (answer.words.empty() ? "the device refused the slew." : answer.words)));
    }
    if (member == "Slewing") {
      auto it = props.find("EQUATORIAL_EOD_COORD");
      return put(VARIANT::Bool(it != props.end() && it->second.state == IPS_BUSY));
    }
    if (member == "CanSync") return put(VARIANT::Bool(hasSwitch("ON_COORD_SET", "SYNC") && has("EQUATORIAL_EOD_COORD")));
    if (member == "CanSlew" || member == "CanSlewAsync")
      return put(VARIANT::Bool(has("EQUATORIAL_EOD_COORD") &&
                               (hasSwitch("ON_COORD_SET", "TRACK") || hasSwitch("ON_COORD_SET", "SLEW"))));
    if (member == "CanSyncAltAz") return put(VARIANT::Bool(has("HORIZONTAL_COORD") && hasSwitch("ON_COORD_SET", "SYNC")));
    if (member == "CanSlewAltAz" || member == "CanSlewAltAzAsync") {
      auto it = props.find("HORIZONTAL_COORD");
      return put(VARIANT::Bool(it != props.end() && it->second.permission != IP_RO));
    }
    if (member == "CanSetTracking") {
      auto it = props.find("TELESCOPE_TRACK_STATE");
      return put(VARIANT::Bool(it != props.end() && it->second.permission != IP_RO));
    }
    if (member == "Tracking") {
      if (!has("TELESCOPE_TRACK_STATE")) return lacks("TELESCOPE_TRACK_STATE");
      if (get) return put(VARIANT::Bool(switchOn("TELESCOPE_TRACK_STATE", "TRACK_ON")));
      const bool on = !args.empty() && ArgumentBool(args[0]);
      lock.unlock();
      SendSwitch("TELESCOPE_TRACK_STATE", {"TRACK_ON", "TRACK_OFF"}, on ? "TRACK_ON" : "TRACK_OFF");
      return S_OK;
    }
    if (member == "RightAscension" || member == "Declination") {
      if (!has("EQUATORIAL_EOD_COORD")) return lacks("EQUATORIAL_EOD_COORD");
      return put(VARIANT::Double(value("EQUATORIAL_EOD_COORD", member == "RightAscension" ? "RA" : "DEC")));
    }
    if (member == "Azimuth" || member == "Altitude") {
      if (!has("HORIZONTAL_COORD")) return lacks("HORIZONTAL_COORD");
      return put(VARIANT::Double(value("HORIZONTAL_COORD", member == "Azimuth" ? "AZ" : "ALT")));
    }
    if (member == "SiteLatitude" || member == "SiteLongitude" || member == "SiteElevation") {
      if (!has("GEOGRAPHIC_COORD")) return lacks("GEOGRAPHIC_COORD");
      const int index = member == "SiteLatitude" ? 0 : member == "SiteLongitude" ? 1 : 2;
      if (get) {
        double v = value("GEOGRAPHIC_COORD", index == 0 ? "LAT" : index == 1 ? "LONG" : "ELEV");
        if (index == 1 && v > 180.0) v -= 360.0;  // INDI's longitude runs east 0-360
        return put(VARIANT::Double(v));
      }
      if (!putting || args.empty()) return DISP_E_BADPARAMCOUNT;
      double v = number(0);
      if (index == 1) {
        v = std::fmod(v, 360.0);
        if (v < 0.0) v += 360.0;
      }
      m_site[index] = v;
      const double site[3] = {m_site[0], m_site[1], m_site[2]};
      lock.unlock();
      SendNumbers("GEOGRAPHIC_COORD", {{"LAT", site[0]}, {"LONG", site[1]}, {"ELEV", site[2]}});
      return S_OK;
    }
    if (member == "AbortSlew") {
      if (!has("TELESCOPE_ABORT_MOTION")) return lacks("TELESCOPE_ABORT_MOTION");
      m_link->slew.open = false;  // the stop that follows is no refusal
      lock.unlock();
      SendSwitch("TELESCOPE_ABORT_MOTION", {"ABORT"}, "ABORT");
      return S_OK;
    }
    const bool equatorial = member == "SyncToCoordinates" || member == "SlewToCoordinates" ||
                            member == "SlewToCoordinatesAsync";
    const char* coordinates = equatorial ? "EQUATORIAL_EOD_COORD" : "HORIZONTAL_COORD";
    if (!has(coordinates)) return lacks(coordinates);
    if (args.size() != 2) return DISP_E_BADPARAMCOUNT;
    const bool sync = member.rfind("Sync", 0) == 0;
    const char* action = sync ? "SYNC" : hasSwitch("ON_COORD_SET", "TRACK") ? "TRACK" : "SLEW";
    const bool setAction = hasSwitch("ON_COORD_SET", action);
    if (sync && !setAction) return lacks("ON_COORD_SET SYNC");
    std::vector<std::string> actions;
    for (const char* a : {"TRACK", "SLEW", "SYNC"})
      if (hasSwitch("ON_COORD_SET", a)) actions.push_back(a);
    // Every slew goes out, whatever an earlier one met, and is watched for
    // its own answer; what the device says after a sync answers no slew.
    IndiLink::SlewWatch& watch = m_link->slew;
    watch = IndiLink::SlewWatch();
    if (!sync) {
      watch.open = true;
      watch.property = coordinates;
      watch.elements[0] = equatorial ? "RA" : "AZ";
      watch.elements[1] = equatorial ? "DEC" : "ALT";
      watch.target[0] = number(0), watch.target[1] = number(1);
      watch.sent = Clock::now();
      watch.armed = !setAction;
    }
    lock.unlock();
    if (setAction) SendSwitch("ON_COORD_SET", actions, action);
    // Both kinds of slew return at once: the frame never waits on the mount.
    if (equatorial) SendNumbers(coordinates, {{"RA", number(0)}, {"DEC", number(1)}});
    else SendNumbers(coordinates, {{"AZ", number(0)}, {"ALT", number(1)}});
    return S_OK;
  }

 private:
  static double ArgumentDouble(const VARIANT& v) {
    switch (v.vt) {
      case VT_R8: return v.dblVal;
      case VT_I4: return v.lVal;
      case VT_UI1: return v.bVal;
      case VT_BOOL: return v.boolVal ? 1.0 : 0.0;
      default: return 0.0;
    }
  }
  static bool ArgumentBool(const VARIANT& v) { return v.vt == VT_BOOL ? v.boolVal != VARIANT_FALSE : ArgumentDouble(v) != 0.0; }

  // Commands go to the server through the relay, which alone writes to
  // it: never through the library's socket, which its reader thread closes
  // as it ends. They never wait on the network.
  void SendSwitch(const std::string& property, const std::vector<std::string>& elements, const std::string& on) {
    std::string xml = "<newSwitchVector device=\"" + XmlText(m_id.device) + "\" name=\"" + XmlText(property) + "\">\n";
    for (const std::string& e : elements)
      xml += "  <oneSwitch name=\"" + XmlText(e) + "\">" + (e == on ? "On" : "Off") + "</oneSwitch>\n";
    m_link->relay->SendToServer(xml + "</newSwitchVector>\n");
  }
  void SendNumbers(const std::string& property, const std::vector<std::pair<std::string, double>>& values) {
    std::string xml = "<newNumberVector device=\"" + XmlText(m_id.device) + "\" name=\"" + XmlText(property) + "\">\n";
    for (const auto& [name, value] : values)
      xml += "  <oneNumber name=\"" + XmlText(name) + "\">" + NumberText(value) + "</oneNumber>\n";
    m_link->relay->SendToServer(xml + "</newNumberVector>\n");
  }

  IndiDriverId m_id;
  std::unique_ptr<IndiLink> m_link;
  pid_t m_server;
  CreateLimits m_limits;
  double m_site[3] = {0.0, 0.0, 0.0};
};

// What the INDI library needs of the process: numbers in the C library's
// own form and SIGPIPE ignored. Cheap once done; the first call is made on
// the main thread (registration), so a worker never changes the locale.
void PrepareProcess() {
  // INDI's client library writes and reads numbers with the C library, on
  // its own threads: under a decimal-comma locale "82.5" would go out as
  // "82,5" and come back as 82. Our own code never depends on LC_NUMERIC.
  const char* numeric = setlocale(LC_NUMERIC, nullptr);
  if (!numeric || std::strcmp(numeric, "C") != 0) setlocale(LC_NUMERIC, "C");
  // INDI's client library writes to its socket without asking the system
  // not to signal: a server that went away would end the whole program
  // with SIGPIPE at the next send. A write that fails is enough.
  static const bool quietPipes = [] {
    struct sigaction current {};
    if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) signal(SIGPIPE, SIG_IGN);
    return true;
  }();
  (void)quietPipes;
}

// One connection to the server, within `limits` (the connection's own wait
// at most `connectMs`); null with the reason in `why`.
std::unique_ptr<IndiLink> Connect(const IndiDriverId& id, int connectMs, const CreateLimits& limits,
                                  ReachFailure* why) {
  PrepareProcess();
  auto relay = std::make_unique<ServerRelay>();
  if (!relay->ConnectServer(id.host, id.port, connectMs, limits, why)) return nullptr;
  if (!relay->Listen()) {
    why->words = "The connection to the INDI server " + ServerName(id.host, id.port) +
                 " could not be relayed: " + ErrorWords(errno) + ".";
    return nullptr;
  }
  std::unique_ptr<IndiLink> link;
  {
    std::lock_guard<std::mutex> lock(g_libraryCalls);
    link = std::make_unique<IndiLink>(id.device);
  }
  IndiLink* raw = link.get();
  relay->Start([raw] { raw->Lose(); });
  link->setServer(relay->LibraryAddress().c_str(), relay->LibraryPort());
  // A socket of this process, listening already: the library's thread only
  // has to run. A link that did not connect may still have that thread
  // trying: it is kept (the relay, stopped, turns it away). Every device's
  // definitions are asked for: a server that lacks the device is said
  // with the telescopes it offers instead.
  link->setConnectionTimeout(10, 0);
  bool connected = false;
  {
    std::lock_guard<std::mutex> lock(g_libraryCalls);
    connected = link->connectServer();
  }
  if (!connected) {
    relay.reset();
    Abandon(std::move(link));
    why->words = "The connection to the INDI server " + ServerName(id.host, id.port) + " could not be relayed.";
    return nullptr;
  }
  relay->Release();
  link->relay = std::move(relay);
  return link;
}

bool DriverListed(const std::string& driver) {
  if (driver.empty()) return false;
  for (const IndiDriverEntry& e : ReadIndiTelescopeDrivers())
    if (e.driver == driver) return true;
  return false;
}

class IndiProvider : public IDriverClassProvider {
 public:
  // Any INDI ProgID: whether its server offers the device is known once the
  // object is made, over the one connection the object keeps.
  bool HasClass(const std::string& progId) override {
    IndiDriverId id;
    return ParseIndiProgId(progId, id);
  }

  HRESULT CreateInstance(const std::string& progId, IDispatch** object) override {
    return CreateInstanceWithin(progId, CreateLimits(), object, nullptr);
  }

  // One connection to the server for the whole attempt, which ends by
  // `limits` and by the attempt's own time limit. A server that cannot be
  // reached, or that does not offer the device, is a class not found
  // (REGDB_E_CLASSNOTREG); a server started here that does not come up or
  // lacks the device, CO_E_SERVER_EXEC_FAILURE.
  HRESULT CreateInstanceWithin(const std::string& progId, const CreateLimits& asked, IDispatch** object,
                               std::string* reason) override {
    std::string ignored;
    std::string& why = reason ? *reason : ignored;
    IndiDriverId id;
    if (!ParseIndiProgId(progId, id)) return CO_E_CLASSSTRING;
    CreateLimits limits = asked;
    limits.deadline = std::min(asked.deadline, Clock::now() + std::chrono::milliseconds(g_timeouts.attemptMs));
    const std::string name = ServerName(id.host, id.port);
    pid_t server = -1;
    ReachFailure failure;
    std::unique_ptr<IndiLink> link = Connect(id, g_timeouts.connectMs, limits, &failure);
    if (!link && failure.refused && IsLocal(id.host) && DriverListed(id.driver)) {
      // No server here: one of our own, with the driver.
      server = StartServer(id);
      if (server <= 0) {
        why = "The INDI server for " + id.driver + " could not be started (is indiserver installed?).";
        return CO_E_SERVER_EXEC_FAILURE;
      }
      const auto end = std::min(limits.deadline, Clock::now() + std::chrono::milliseconds(g_timeouts.serverStartMs));
      while (!link && Clock::now() < end && !limits.Cancelled()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        failure = ReachFailure();
        link = Connect(id, 500, limits, &failure);
      }
    }
    auto give_up = [&](HRESULT hr, std::string words) {
      CloseLink(std::move(link));
      if (server > 0) StopServer(server), ForgetServer(server);
      why = limits.Cancelled() ? "The connection was cancelled." : std::move(words);
      return limits.Cancelled() ? E_ABORT : hr;
    };
    if (!link) {
      if (server > 0)
        return give_up(CO_E_SERVER_EXEC_FAILURE, "The INDI server started for " + id.driver + " on " + name +
                                                     " did not come up within " + Seconds(g_timeouts.serverStartMs) +
                                                     ".");
      return give_up(REGDB_E_CLASSNOTREG, failure.words);
    }
    // The device is there once its CONNECTION switch is, and known for what
    // it is once it has said which kinds of device it is (its DRIVER_INFO,
    // which a driver defines in the same burst). Nothing says a server has
    // offered all its devices (each driver answers in its own time: one busy
    // in its loop, or behind a slow link, seconds after the others), so only
    // the device limit, a lost connection or a cancel ends the wait without
    // them. A device that has not said what it is by the limit is taken as
    // the telescope it was named as.
    const auto waitBegan = Clock::now();
    const auto end = std::min(limits.deadline, waitBegan + std::chrono::milliseconds(g_timeouts.propertiesMs));
    link->WaitUntil(end, limits, [&] {
      return link->lost || (link->properties.count("CONNECTION") && link->deviceInterfaces >= 0);
    });
    std::unique_lock<std::mutex> lock(link->mutex);
    const bool lost = link->lost, found = link->properties.count("CONNECTION") != 0;
    const unsigned definitions = link->definitions;
    const int interfaces = link->deviceInterfaces;
    const std::vector<std::string> telescopes = link->telescopes;
    lock.unlock();
    const HRESULT missing = server > 0 ? CO_E_SERVER_EXEC_FAILURE : REGDB_E_CLASSNOTREG;
    if (lost) return give_up(missing, "The INDI server " + name + " closed the connection.");
    std::string offered;
    for (const std::string& t : telescopes) offered += (offered.empty() ? "" : ", ") + ("\"" + t + "\"");
    const std::string others = offered.empty() ? std::string(".") : " (it offers " + offered + ").";
    if (!found) {
      if (definitions == 0) {
        const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(end - waitBegan).count();
        return give_up(missing, "The INDI server " + name + " offered no device within " +
                                    Seconds(static_cast<int>(waited)) + ".");
      }
      return give_up(missing, "The INDI server " + name + " offers no telescope named \"" + id.device + "\"" + others);
    }
    // A camera or a focuser named where the telescope should be is not
    // connected: it is said for what it is. (A device that says it is of no
    // particular kind may still be a mount.)
    if (interfaces > 0 && !(interfaces & INDI::BaseDevice::TELESCOPE_INTERFACE))
      return give_up(missing, "The INDI server " + name + " offers \"" + id.device + "\", but it is not a telescope" +
                                  others);
    *object = new IndiTelescope(id, std::move(link), server, limits);
    return S_OK;
  }
};

}  // namespace

namespace {

// A name as a ProgID field holds it. The field's text is split at ';' and
// '=', and goes through the per-user store and the settings files as code
// page 1252 text, whose INI form trims blanks at the ends and may take
// quotes and '#' for its own. A name that none of that can touch is written
// as it is (the form every stored ProgID had before); any other is written
// with a starred key ("device*=") and each byte outside plain printable
// ASCII, a blank, or one of those marks as %XX, so that any name a server
// offers (INDI allows any bytes but the XML's own) reads back byte for byte.
bool ProgIdMark(unsigned char c) {
  return c == '%' || c == ';' || c == '=' || c == '\\' || c == '"' || c == '\'' || c == '#';
}

bool NeedsEscape(const std::string& text) {
  if (!text.empty() && (text.front() == ' ' || text.back() == ' ')) return true;
  for (const char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c >= 0x7F || ProgIdMark(c)) return true;
  }
  return false;
}

std::string Escaped(const std::string& text) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (const char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c <= 0x20 || c >= 0x7F || ProgIdMark(c)) {
      out += '%';
      out += digits[c >> 4];
      out += digits[c & 15];
    } else {
      out += ch;
    }
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// False when a '%' is not followed by two hexadecimal digits.
bool Unescaped(const std::string& text, std::string& out) {
  out.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    const int high = i + 2 < text.size() ? HexDigit(text[i + 1]) : -1;
    const int low = high >= 0 ? HexDigit(text[i + 2]) : -1;
    if (low < 0) return false;
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return true;
}

// "key=value" or, escaped, "key*=value".
std::string ProgIdField(const char* key, const std::string& value) {
  return NeedsEscape(value) ? std::string(key) + "*=" + Escaped(value) : std::string(key) + "=" + value;
}

}  // namespace

bool ParseIndiProgId(const std::string& progId, IndiDriverId& id) {
  if (progId.size() > 255 || progId.rfind("indi:", 0) != 0) return false;
  id = IndiDriverId();
  std::stringstream fields(progId.substr(5));
  std::string field;
  while (std::getline(fields, field, ';')) {
    const size_t eq = field.find('=');
    if (eq == std::string::npos) return false;
    std::string key = field.substr(0, eq), value = field.substr(eq + 1);
    if (!key.empty() && key.back() == '*') {
      key.pop_back();
      std::string plain;
      if (!Unescaped(value, plain)) return false;
      value = std::move(plain);
    }
    if (key == "driver") {
      id.driver = value;
    } else if (key == "device") {
      id.device = value;
    } else if (key == "server") {
      const size_t colon = value.rfind(':');
      id.host = value.substr(0, colon);
      if (colon != std::string::npos) {
        const std::string port = value.substr(colon + 1);
        if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos) return false;
        id.port = std::atoi(port.c_str());
      }
    } else {
      return false;
    }
  }
  // Only plain program names are started; the device must be named.
  if (id.driver.find('/') != std::string::npos || id.device.empty() || id.host.empty()) return false;
  return id.port > 0 && id.port < 65536;
}

std::string MakeIndiProgId(const IndiDriverId& id) {
  return "indi:" + ProgIdField("driver", id.driver) + ";" + ProgIdField("device", id.device) + ";" +
         ProgIdField("server", id.host + ":" + std::to_string(id.port));
}

namespace {

bool XmlBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// One `<device label="..." ...> <driver ...> name </driver>` entry starting
// at `at` (which holds "<device"), read by plain scanning: no recursion, so
// a label or a name of any length costs only its length.
bool ReadDeviceEntry(const std::string& xml, size_t at, IndiDriverEntry& entry) {
  const size_t size = xml.size();
  size_t i = at + 7;  // "<device"
  if (i >= size || !XmlBlank(xml[i])) return false;
  while (i < size && XmlBlank(xml[i])) ++i;
  if (xml.compare(i, 7, "label=\"") != 0) return false;
  const size_t labelBegin = i + 7;
  const size_t labelEnd = xml.find('"', labelBegin);
  if (labelEnd == std::string::npos) return false;
  const size_t tagEnd = xml.find('>', labelEnd + 1);
  if (tagEnd == std::string::npos) return false;
  i = tagEnd + 1;
  while (i < size && XmlBlank(xml[i])) ++i;
  if (xml.compare(i, 7, "<driver") != 0) return false;
  const size_t driverTagEnd = xml.find('>', i + 7);
  if (driverTagEnd == std::string::npos) return false;
  i = driverTagEnd + 1;
  while (i < size && XmlBlank(xml[i])) ++i;
  const size_t nameBegin = i;
  while (i < size && xml[i] != '<' && !XmlBlank(xml[i])) ++i;
  if (i == nameBegin) return false;
  const size_t nameEnd = i;
  while (i < size && XmlBlank(xml[i])) ++i;
  if (xml.compare(i, 9, "</driver>") != 0) return false;
  entry.label = xml.substr(labelBegin, labelEnd - labelBegin);
  entry.driver = xml.substr(nameBegin, nameEnd - nameBegin);
  return true;
}

}  // namespace

std::vector<IndiDriverEntry> ReadIndiTelescopeDrivers(const std::string& listPath) {
  std::vector<IndiDriverEntry> entries;
  std::ifstream in(listPath);
  if (!in) return entries;
  std::stringstream text;
  text << in.rdbuf();
  const std::string xml = text.str();
  const size_t start = xml.find("<devGroup group=\"Telescopes\"");
  if (start == std::string::npos) return entries;
  const size_t end = xml.find("</devGroup>", start);
  const std::string group = xml.substr(start, end == std::string::npos ? std::string::npos : end - start);
  for (size_t at = group.find("<device"); at != std::string::npos; at = group.find("<device", at + 1)) {
    IndiDriverEntry e;
    if (!ReadDeviceEntry(group, at, e)) continue;
    bool seen = false;
    for (const IndiDriverEntry& other : entries) seen |= other.label == e.label && other.driver == e.driver;
    if (!seen) entries.push_back(e);
  }
  return entries;
}

namespace {

// The telescope devices the server offers within `limits` (bounded there
// by the backend's own limits when it has none). Nothing says a server has
// offered all its devices (each driver answers in its own time), so the
// look lasts until the limit, unless the connection is lost or the look is
// cancelled. `seen` runs, on the looking thread, each time more telescopes
// have come (with all of them so far); `answered` once the answer is known,
// before the connection is closed (which may take a while).
bool LookForTelescopes(const std::string& host, int port, const CreateLimits& asked,
                       std::vector<std::string>* found, std::string* reason,
                       const std::function<void(const std::vector<std::string>&)>& seen,
                       const std::function<void()>& answered) {
  std::string ignored;
  std::string& why = reason ? *reason : ignored;
  IndiDriverId id;
  id.host = host, id.port = port;
  const std::string name = ServerName(host, port);
  CreateLimits limits = asked;
  limits.deadline = std::min(asked.deadline, Clock::now() + std::chrono::milliseconds(g_timeouts.attemptMs));
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(limits.deadline - Clock::now()).count();
  const int connectMs = static_cast<int>(std::clamp<long long>(left, 1, g_timeouts.attemptMs));
  ReachFailure failure;
  std::unique_ptr<IndiLink> link = Connect(id, connectMs, limits, &failure);
  if (!link) {
    why = limits.Cancelled() ? "The connection was cancelled." : failure.words;
    if (answered) answered();
    return false;
  }
  const auto waitBegan = Clock::now();
  size_t published = 0;
  for (;;) {
    const bool more = link->WaitUntil(limits.deadline, limits,
                                      [&] { return link->lost || link->telescopes.size() > published; });
    std::vector<std::string> sofar;
    bool gone = false;
    {
      std::lock_guard<std::mutex> lock(link->mutex);
      sofar = link->telescopes;
      gone = link->lost;
    }
    if (sofar.size() > published) {
      published = sofar.size();
      if (seen) seen(sofar);
    }
    if (!more || gone) break;
  }
  std::unique_lock<std::mutex> lock(link->mutex);
  const bool lost = link->lost;
  const unsigned definitions = link->definitions;
  std::vector<std::string> telescopes = link->telescopes;
  lock.unlock();
  bool ok = false;
  if (limits.Cancelled()) {
    why = "The connection was cancelled.";
  } else if (!telescopes.empty()) {
    ok = true;
    if (found) *found = std::move(telescopes);
  } else if (lost) {
    why = "The INDI server " + name + " closed the connection.";
  } else if (definitions == 0) {
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - waitBegan).count();
    why = "The INDI server " + name + " offered no device within " + Seconds(static_cast<int>(waited)) + ".";
  } else {
    why = "The INDI server " + name + " offers no telescope.";
  }
  if (answered) answered();
  CloseLink(std::move(link));
  return ok;
}

}  // namespace

std::string IndiServerName(const std::string& host, int port) { return ServerName(host, port); }

bool FindIndiTelescopes(const std::string& host, int port, const CreateLimits& limits,
                        std::vector<std::string>* telescopes, std::string* reason) {
  PrepareProcess();
  return LookForTelescopes(host, port, limits, telescopes, reason, nullptr, nullptr);
}

std::vector<std::string> ListIndiTelescopes(const std::string& host, int port, int timeoutMs) {
  CreateLimits limits;
  limits.deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  std::vector<std::string> telescopes;
  FindIndiTelescopes(host, port, limits, &telescopes, nullptr);
  return telescopes;
}

struct IndiTelescopeSearch::State {
  std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<std::atomic<bool>> ended = std::make_shared<std::atomic<bool>>(false);
  std::atomic<bool> done{false};
  mutable std::mutex mutex;
  bool ok = false;
  std::vector<std::string> telescopes;
  std::string failure;
};

IndiTelescopeSearch::IndiTelescopeSearch(const std::string& host, int port, int timeoutMs)
    : m_state(std::make_shared<State>()), m_name(IndiServerName(host, port)) {
  PrepareProcess();  // here, on the asking thread: a worker never sets the locale
  auto state = m_state;
  CreateLimits limits;
  limits.deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  limits.cancel = state->cancel;
  const bool started = Background().Start(state->cancel, state->ended, [state, host, port, limits] {
    std::vector<std::string> telescopes;  // filled only on success
    std::string reason;
    auto seen = [&](const std::vector<std::string>& sofar) {
      std::lock_guard<std::mutex> lock(state->mutex);
      state->telescopes = sofar;
    };
    LookForTelescopes(host, port, limits, &telescopes, &reason, seen, [&] {
      std::lock_guard<std::mutex> lock(state->mutex);
      state->ok = !telescopes.empty();
      if (state->ok) state->telescopes = telescopes;
      state->failure = reason;
      state->done = true;
    });
    *state->ended = true;
  });
  if (!started) {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->failure = "The INDI server " + m_name + " could not be looked for: no thread could be started.";
    m_state->done = true;
    *m_state->ended = true;
  }
}

IndiTelescopeSearch::~IndiTelescopeSearch() { *m_state->cancel = true; }

bool IndiTelescopeSearch::Done() const { return m_state->done; }

bool IndiTelescopeSearch::Succeeded() const {
  std::lock_guard<std::mutex> lock(m_state->mutex);
  return m_state->done && m_state->ok;
}

std::vector<std::string> IndiTelescopeSearch::Telescopes() const {
  std::lock_guard<std::mutex> lock(m_state->mutex);
  return m_state->telescopes;
}

std::string IndiTelescopeSearch::Failure() const {
  std::lock_guard<std::mutex> lock(m_state->mutex);
  return m_state->failure;
}

void RegisterIndiDriverClasses() {
  PrepareProcess();
  static bool registered = (RegisterDriverClassProvider(std::make_shared<IndiProvider>()), true);
  (void)registered;
}

void SetIndiNameLookup(IndiNameLookup lookup) {
  std::lock_guard<std::mutex> lock(g_lookupMutex);
  g_lookup = std::move(lookup);
}

void StopStartedIndiServers() {
  std::vector<pid_t> servers;
  {
    std::lock_guard<std::mutex> lock(g_serversMutex);
    servers.swap(g_startedServers);
  }
  for (pid_t pid : servers) StopServer(pid);
}

void SetIndiTimeouts(const IndiTimeouts& timeouts) { g_timeouts = timeouts; }
