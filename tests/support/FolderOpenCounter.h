#pragma once
// Counts how often a folder itself is opened (to read its listing), through
// inotify: a test's way to see that looking files up by name reads no folder,
// whatever the folder holds and however fast the machine is.
#include <sys/inotify.h>
#include <unistd.h>

#include <string>

class FolderOpenCounter {
 public:
  explicit FolderOpenCounter(const std::string& folder) {
    m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // The closes keep two opens from merging into one event.
    if (m_fd >= 0) m_watch = ::inotify_add_watch(m_fd, folder.c_str(), IN_OPEN | IN_CLOSE_NOWRITE | IN_ONLYDIR);
  }
  ~FolderOpenCounter() {
    if (m_fd >= 0) ::close(m_fd);
  }
  FolderOpenCounter(const FolderOpenCounter&) = delete;
  FolderOpenCounter& operator=(const FolderOpenCounter&) = delete;

  bool Watching() const { return m_watch >= 0; }
  // Opens of the folder itself (not of the files in it) since the last call.
  int Take() {
    int opens = 0;
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
      const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
      if (n <= 0) break;
      for (const char* p = buffer; p < buffer + n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(p);
        if ((e->mask & IN_OPEN) && e->len == 0) ++opens;
        p += sizeof(inotify_event) + e->len;
      }
    }
    return opens;
  }

 private:
  int m_fd = -1;
  int m_watch = -1;
};
