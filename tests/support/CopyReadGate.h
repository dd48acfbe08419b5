#pragma once
// Reads of the picture copy, or of the picture decoder, held in the kernel,
// as a stalled network share or a slow stick holds them: a held read waits
// on a pipe that only the test ends (Release), so the reader's abandon flag
// cannot end it early. A
// read still held after a minute goes on by itself and is counted as such,
// so that a test of something that waits for it fails instead of hanging.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "ImageFile.h"
#include "ScenePictures.h"

namespace copyreads {

using ReadHook = ssize_t (*)(int fd, void* data, size_t size, off_t offset);

// `Install` sets the reader's hook (null: the system's read).
template <void (*Install)(ReadHook)>
class GateOf {
 public:
  // One for the process: a reader's thread may outlive the test that held it.
  static GateOf& Get() {
    static GateOf* gate = new GateOf;
    return *gate;
  }
  // Reads of files whose path holds `part` are held from now on.
  void Hold(const std::string& part) {
    std::lock_guard<std::mutex> lock(m_mutex);
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return;
    // The read end of an earlier hold stays open: a reader may still be
    // about to look at it.
    m_readEnd = ends[0];
    m_writeEnd = ends[1];
    m_part = part;
    m_held = m_released = m_timedOut = 0;
    Install(&Read);
  }
  // Every held read, and every later one, goes on.
  void Release() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_part.clear();
    if (m_writeEnd >= 0) ::close(m_writeEnd);
    m_writeEnd = -1;
    Install(nullptr);
  }
  // Waits until `n` reads have been held since Hold.
  bool WaitHeld(int n) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::minutes(2), [&] { return m_held >= n; });
  }
  // Held reads that have gone on (released, or past the minute).
  int Released() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_released;
  }
  int TimedOut() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_timedOut;
  }

 private:
  static std::string PathOf(int fd) {
    char target[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target);
    return n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string();
  }
  static ssize_t Read(int fd, void* data, size_t size, off_t offset) {
    GateOf& gate = Get();
    int wait = -1;
    {
      std::lock_guard<std::mutex> lock(gate.m_mutex);
      if (!gate.m_part.empty() && PathOf(fd).find(gate.m_part) != std::string::npos) {
        wait = gate.m_readEnd;
        ++gate.m_held;
      }
    }
    if (wait >= 0) {
      gate.m_changed.notify_all();
      pollfd p{wait, POLLIN, 0};
      int ready;
      while ((ready = ::poll(&p, 1, 60000)) < 0 && errno == EINTR) {
      }
      std::lock_guard<std::mutex> lock(gate.m_mutex);
      ++gate.m_released;
      if (ready == 0) ++gate.m_timedOut;
    }
    return ::pread(fd, data, size, offset);
  }

  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::string m_part;
  int m_readEnd = -1, m_writeEnd = -1;
  int m_held = 0, m_released = 0, m_timedOut = 0;
};

// The picture copy's reads.
using Gate = GateOf<&SetPictureCopyRead>;
// The picture decoder's reads of whole files.
using DecodeGate = GateOf<&nvd3dx::SetPictureFileRead>;

}  // namespace copyreads
