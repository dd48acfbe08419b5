#pragma once
// Servers out of reach, run by the test on 127.0.0.1: a name server that
// holds every question (for ever, or until the test lets it answer "no such
// name"), a port whose queue of connections is full (no answer at all), and
// a server that takes the connection and never speaks (until it is told to
// hang up). Each counts what reached it.
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <resolv.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "IndiDriver.h"

namespace indi_test {

// A UDP name server on 127.0.0.1. It keeps every question unanswered until
// AnswerNoSuchName, after which it says "no such name" (NXDOMAIN) to the
// questions held and to every later one.
class StandInNameServer {
 public:
  StandInNameServer() {
    m_socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    m_address.sin_family = AF_INET;
    m_address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof m_address;
    if (m_socket < 0 || ::bind(m_socket, reinterpret_cast<sockaddr*>(&m_address), sizeof m_address) != 0 ||
        ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&m_address), &size) != 0)
      return;
    m_thread = std::thread([this] { Serve(); });
  }
  ~StandInNameServer() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    if (m_socket >= 0) ::close(m_socket);
  }
  StandInNameServer(const StandInNameServer&) = delete;
  StandInNameServer& operator=(const StandInNameServer&) = delete;

  bool ok() const { return m_thread.joinable(); }
  int Questions() const { return m_questions; }
  void AnswerNoSuchName() { m_answer = true; }

  // The backend's name lookup, asking this server only (the lookup's own
  // thread is pointed at it; the system's configuration is untouched). The
  // resolver's own patience is left as it is: two tries of 5 s.
  IndiNameLookup Lookup() const {
    const sockaddr_in address = m_address;
    return [address](const char* host, const char* service, const addrinfo* hints, addrinfo** found) {
      res_init();
      _res.nscount = 1;
      _res.nsaddr_list[0] = address;
      return ::getaddrinfo(host, service, hints, found);
    };
  }

 private:
  struct Held {
    std::string question;
    sockaddr_in from;
  };
  void Answer(const Held& h) {
    if (h.question.size() < 12) return;
    std::string reply = h.question;
    reply[2] = static_cast<char>(reply[2] | 0x80);           // a response
    reply[3] = static_cast<char>((reply[3] & 0xF0) | 0x83);  // recursion available, no such name
    ::sendto(m_socket, reply.data(), reply.size(), 0, reinterpret_cast<const sockaddr*>(&h.from), sizeof h.from);
  }
  void Serve() {
    std::vector<Held> held;
    while (!m_stop) {
      if (m_answer) {
        for (const Held& h : held) Answer(h);
        held.clear();
      }
      pollfd p{m_socket, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      char buffer[512];
      Held h;
      socklen_t size = sizeof h.from;
      const ssize_t n = ::recvfrom(m_socket, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&h.from), &size);
      if (n <= 0) continue;
      ++m_questions;
      h.question.assign(buffer, static_cast<size_t>(n));
      held.push_back(h);
    }
  }
  int m_socket = -1;
  sockaddr_in m_address{};
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_answer{false};
  std::atomic<int> m_questions{0};
  std::thread m_thread;
};

// A TCP port on 127.0.0.1 that never answers a connection: its queue of
// connections waiting to be taken is full (the system then drops every new
// one unanswered), and it is never served.
class FullPort {
 public:
  FullPort() {
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(m_listen, 0) != 0 || ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &size) != 0)
      return;
    // A queue of 0 holds one connection: this one fills it.
    m_filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_filler < 0 || ::connect(m_filler, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return;
    m_port = ntohs(a.sin_port);
  }
  ~FullPort() {
    for (int fd : {m_filler, m_listen})
      if (fd >= 0) ::close(fd);
  }
  FullPort(const FullPort&) = delete;
  FullPort& operator=(const FullPort&) = delete;
  bool ok() const { return m_port > 0; }
  int Port() const { return m_port; }

 private:
  int m_listen = -1, m_filler = -1;
  int m_port = 0;
};

// A TCP server on 127.0.0.1 that takes every connection and says nothing,
// until HangUp closes them all (and takes no more).
class SilentServer {
 public:
  SilentServer() {
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(m_listen, 16) != 0 || ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &size) != 0)
      return;
    m_port = ntohs(a.sin_port);
    m_thread = std::thread([this] { Serve(); });
  }
  ~SilentServer() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    HangUp();
    if (m_listen >= 0) ::close(m_listen);
  }
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;
  bool ok() const { return m_port > 0; }
  int Port() const { return m_port; }
  int Accepts() const { return m_accepts; }
  void HangUp() { m_hangUp = true; }

 private:
  void Serve() {
    std::vector<int> clients;
    while (!m_stop) {
      if (m_hangUp) {
        for (int fd : clients) ::close(fd);
        clients.clear();
      }
      pollfd p{m_listen, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      ++m_accepts;
      if (m_hangUp) ::close(fd);
      else clients.push_back(fd);
    }
    for (int fd : clients) ::close(fd);
  }
  int m_listen = -1;
  int m_port = 0;
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_hangUp{false};
  std::atomic<int> m_accepts{0};
  std::thread m_thread;
};

}  // namespace indi_test
