#pragma once
// The INDI backend of the driver objects: a telescope device of an INDI
// server behind the telescope members (coordinates of date, sync and slew,
// abort, tracking, site, capabilities). No call waits on the network: reads
// take the latest values the server sent, sends are queued to the connection.
// A slew returns once it is queued; the device answers it later, in the
// state of its coordinates and its messages, and that answer is watched
// for once the device has answered the switch sent before the place (what
// it said before answers earlier requests): an Alert, or an Idle that comes
// with a warning or an error, refuses it; Busy, or Ok at the place asked,
// takes it. The member "SlewAnswer"
// (a property get) gives each answer once, the oldest first: empty (none
// new), true (taken), or the refusal's words as a string. Every slew goes
// out, whatever an earlier one met.
//
// Reaching a server sets LC_NUMERIC to "C" for the process: the INDI
// library formats and parses numbers with the C library on its own threads.
// It also ignores SIGPIPE (unless a handler is set): that library's writes
// to a server that went away would otherwise end the program.
//
// ProgID: "indi:driver=<executable>;device=<device name>;server=<host>:<port>"
// (at most 255 bytes). A field whose text holds ';', '=', '%', '\', quotes,
// '#', bytes outside printable ASCII, or blanks at its ends is written with
// a starred key and those bytes as %XX ("device*=Scope%3B2%3DB"): plain
// ASCII, so it survives the code-page-1252 store and reads back byte for
// byte. A field without a star is taken as it is written. Every such ProgID names a class; making its object
// reaches the server once (the name looked up, the connection, the device's
// definitions) within one time limit, and fails with a person's words when
// the server cannot be found or reached, lacks the device, or offers it as
// another kind of device than a telescope. Its connection (the put of
// Connected) waits until the device says it is connected and has defined
// what the telescope members read its abilities from, whether it was asked
// to connect or was connected already. For a local
// address with no server running and a driver of INDI's driver list, making
// the object starts indiserver with the driver, stopped when the object goes
// and at exit. Making an object may wait: it is meant for a worker thread.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Automation.h"

struct IndiDriverId {
  std::string driver;
  std::string device;
  std::string host = "localhost";
  int port = 7624;
};
bool ParseIndiProgId(const std::string& progId, IndiDriverId& id);
std::string MakeIndiProgId(const IndiDriverId& id);

// One entry of the "Telescopes" group of INDI's driver list.
struct IndiDriverEntry {
  std::string label;   // "Telescope Simulator"
  std::string driver;  // "indi_simulator_telescope"
};
std::vector<IndiDriverEntry> ReadIndiTelescopeDrivers(const std::string& listPath = "/usr/share/indi/drivers.xml");
// Telescope devices a running server offers, the name's lookup, the
// connection and the wait for the devices all within `timeoutMs` (empty
// when none answers). Nothing says a server has offered all its devices
// (each driver answers in its own time), so it takes the whole of
// `timeoutMs` unless the connection fails or is lost. It waits: meant for a
// worker thread.
std::vector<std::string> ListIndiTelescopes(const std::string& host, int port, int timeoutMs = 2000);
// The same within `limits` (to their end, as above): false with a person's
// words in `reason` (the server named) when the server cannot be found or
// reached, closes the connection before offering a telescope, offers no
// device in time, or has offered no telescope by the end.
bool FindIndiTelescopes(const std::string& host, int port, const CreateLimits& limits,
                        std::vector<std::string>* telescopes, std::string* reason);

// A look for the telescope devices of a server, run on a worker of its own
// within one time limit for the whole of it, to its end: telescopes are
// known as they come. Asked from the window's thread: nothing here waits.
// Its end gives the look up without waiting for it; the worker ends soon
// after, and at exit it is waited for.
class IndiTelescopeSearch {
 public:
  IndiTelescopeSearch(const std::string& host, int port, int timeoutMs);
  ~IndiTelescopeSearch();
  IndiTelescopeSearch(const IndiTelescopeSearch&) = delete;
  IndiTelescopeSearch& operator=(const IndiTelescopeSearch&) = delete;
  // Whether the look has ended; then Succeeded when it found a telescope,
  // or Failure says why not.
  bool Done() const;
  bool Succeeded() const;
  // The telescopes found so far (all of them once done), in the order they came.
  std::vector<std::string> Telescopes() const;
  std::string Failure() const;
  // "host:port", as the messages name the server.
  const std::string& ServerName() const { return m_name; }

  struct State;

 private:
  std::shared_ptr<State> m_state;
  std::string m_name;
};
// "host:port" (an IPv6 address in brackets), as a person names a server.
std::string IndiServerName(const std::string& host, int port);

// Registers the INDI class provider (once).
void RegisterIndiDriverClasses();
// Stops every server this process started (also run at exit).
void StopStartedIndiServers();

// How long the backend waits, in ms: a server's answer to the connection,
// a started server coming up, the device's definitions and its connection
// (each), and the whole attempt to make an object (the name's lookup
// included), which bounds all the others. A server whose devices do not
// include the one named is said to lack it only once the device's limit
// has passed: its driver may answer late.
struct IndiTimeouts {
  int connectMs = 2000;
  int serverStartMs = 8000;
  int propertiesMs = 8000;
  int attemptMs = 15000;
  // A server that has acknowledged nothing for `silentLinkMs` (its link
  // gone without a word, as a line that went down drops every packet) is
  // taken as lost. When nothing is on its way to it, the system asks it
  // once the link has been quiet for `probeAfterMs`, then every
  // `probeEveryMs` (keepalive probes, in whole seconds).
  int silentLinkMs = 30000;
  int probeAfterMs = 10000;
  int probeEveryMs = 5000;
};
void SetIndiTimeouts(const IndiTimeouts& timeouts);

// How a server's name becomes addresses: getaddrinfo, unless another is set
// (tests point it at a name server of their own). It runs on a thread of its
// own, whose wait the backend does not share: a lookup given up goes on
// there alone. An empty function puts getaddrinfo back.
struct addrinfo;
using IndiNameLookup =
    std::function<int(const char* host, const char* service, const addrinfo* hints, addrinfo** found)>;
void SetIndiNameLookup(IndiNameLookup lookup);
