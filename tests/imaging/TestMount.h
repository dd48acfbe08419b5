#pragma once
// A small file system of the test's own (tmpfs: full at its size, or
// read-only) mounted for the test's lifetime; Mounted() is false where the
// system refuses, with the reason in Why().
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

class TestMount {
 public:
  TestMount(const std::string& at, const std::string& options, unsigned long flags = 0) : m_at(at) {
    std::filesystem::create_directories(at);
    m_mounted = ::mount("nuvarine-test", at.c_str(), "tmpfs", flags, options.c_str()) == 0;
    if (!m_mounted) m_why = std::strerror(errno);
  }
  ~TestMount() {
    if (m_mounted) ::umount2(m_at.c_str(), MNT_DETACH);
  }
  TestMount(const TestMount&) = delete;
  TestMount& operator=(const TestMount&) = delete;
  bool Mounted() const { return m_mounted; }
  const std::string& Why() const { return m_why; }

 private:
  std::string m_at, m_why;
  bool m_mounted = false;
};
