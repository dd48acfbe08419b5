#pragma once
// A link to a server that goes silent as a line that went down does: every
// packet dropped both ways, no reset. The calling thread (and every thread
// and socket it makes from then on) moves to a network of its own, where
// the loopback device holds 127.0.0.1 alone (not the whole 127/8) and a
// second loopback address, kAddress; a server listening there is reached
// over a link that Cut() ends by taking that address away. The loopback
// address itself (the program's own local sockets) goes on working, and
// nothing ever leaves the test's own network. Needs the right to make a network (root);
// otherwise ok() is false and Why() says so. The thread is put back in its
// network when the object goes.
#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace indi_test {

class SilentLink {
 public:
  static constexpr const char* kAddress = "127.0.0.2";

  SilentLink() {
    m_home = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    if (m_home < 0) {
      m_why = std::string("the thread's network cannot be kept: ") + std::strerror(errno);
      return;
    }
    if (::unshare(CLONE_NEWNET) != 0) {
      m_why = std::string("no network of the test's own (it needs root): ") + std::strerror(errno);
      return;
    }
    m_moved = true;
    // Each address covers itself alone: otherwise 127.0.0.1/8 would go on
    // answering for kAddress once it is taken away.
    if (!SetUp("lo", true) || !SetMask("lo") || !SetAddress("lo:1", kAddress) || !SetMask("lo:1")) return;
    m_ok = true;
  }
  ~SilentLink() {
    if (m_moved && ::setns(m_home, CLONE_NEWNET) != 0) std::abort();  // later tests must not run cut off
    if (m_home >= 0) ::close(m_home);
  }
  SilentLink(const SilentLink&) = delete;
  SilentLink& operator=(const SilentLink&) = delete;

  bool ok() const { return m_ok; }
  const std::string& Why() const { return m_why; }

  // From now on nothing passes to or from kAddress, and nothing says so.
  bool Cut() { return SetUp("lo:1", false); }

 private:
  bool Control(unsigned long request, ifreq& r, const char* what) {
    const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const bool done = s >= 0 && ::ioctl(s, request, &r) == 0;
    if (!done) m_why = std::string(what) + ": " + std::strerror(errno);
    if (s >= 0) ::close(s);
    return done;
  }
  // Brings a device up, or takes an address (an alias "lo:1") away.
  bool SetUp(const char* device, bool up) {
    ifreq r{};
    std::strncpy(r.ifr_name, device, IFNAMSIZ - 1);
    if (!Control(SIOCGIFFLAGS, r, "the device's flags cannot be read")) return false;
    r.ifr_flags = static_cast<short>(up ? (r.ifr_flags | IFF_UP) : (r.ifr_flags & ~IFF_UP));
    return Control(SIOCSIFFLAGS, r, "the device's flags cannot be set");
  }
  bool SetAddress(const char* device, const char* address) {
    ifreq r{};
    std::strncpy(r.ifr_name, device, IFNAMSIZ - 1);
    auto* a = reinterpret_cast<sockaddr_in*>(&r.ifr_addr);
    a->sin_family = AF_INET;
    ::inet_pton(AF_INET, address, &a->sin_addr);
    return Control(SIOCSIFADDR, r, "the second address cannot be given");
  }

  bool SetMask(const char* device) {
    ifreq r{};
    std::strncpy(r.ifr_name, device, IFNAMSIZ - 1);
    auto* a = reinterpret_cast<sockaddr_in*>(&r.ifr_netmask);
    a->sin_family = AF_INET;
    a->sin_addr.s_addr = htonl(0xFFFFFFFFu);
    return Control(SIOCSIFNETMASK, r, "the address's mask cannot be set");
  }

  int m_home = -1;
  bool m_moved = false;
  bool m_ok = false;
  std::string m_why;
};

}  // namespace indi_test
