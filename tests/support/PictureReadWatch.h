#pragma once
// Every picture the drawing layer reads, watched: the thread that read it
// and the file. A read of a watched file on any other thread than the one
// named the drawing thread can be held until the test lets it go, or until
// its reader gives it up (the reader's abandon flag).
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "PreparedTexture.h"

namespace picturereads {

struct Read {
  std::string file;
  std::thread::id thread;
};

// What the reads of pictures were, and the gate that holds them.
class PictureReads {
 public:
  static PictureReads& Get() {
    static PictureReads reads;
    return reads;
  }
  static void Watch(const char* file, const nvd3dx::DecodeLimits& limits) { Get().Saw(file, limits); }
  void Reset(std::thread::id mainThread) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_main = mainThread;
    m_reads.clear();
    m_hold.clear();
    m_held = m_abandoned = 0;
  }
  // Reads of files whose path holds `part` wait on the worker until Release().
  void Hold(const std::string& part) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_hold = part;
  }
  void Release() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_hold.clear();
    }
    m_changed.notify_all();
  }
  // Waits until `n` reads have been held in all.
  bool WaitHeld(int n) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::minutes(2), [&] { return m_held >= n; });
  }
  // Waits until `n` held reads have ended because their readers gave up
  // (a given-up reader sees it on its own thread, in its own time).
  bool WaitAbandoned(int n) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::minutes(2), [&] { return m_abandoned >= n; });
  }
  int Held() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_held;
  }
  // Held reads that ended because their reader gave up.
  int Abandoned() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_abandoned;
  }
  int ReadsOf(const std::filesystem::path& file) {
    std::lock_guard<std::mutex> lock(m_mutex);
    int n = 0;
    for (const Read& r : m_reads) n += std::filesystem::path(r.file) == file ? 1 : 0;
    return n;
  }
  // The files read on the drawing (main) thread.
  std::vector<std::string> ReadOnMainThread() {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::string> files;
    for (const Read& r : m_reads)
      if (r.thread == m_main) files.push_back(r.file);
    return files;
  }

 private:
  void Saw(const char* file, const nvd3dx::DecodeLimits& limits) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_reads.push_back(Read{file, std::this_thread::get_id()});
    // The drawing thread is never held: a read there is a failure of its own.
    if (m_hold.empty() || std::string(file).find(m_hold) == std::string::npos ||
        std::this_thread::get_id() == m_main)
      return;
    ++m_held;
    m_changed.notify_all();
    auto givenUp = [&limits] { return limits.abandon && limits.abandon->load(); };
    // The reader's give-up flag is no condition variable: looked at often.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!m_hold.empty() && !givenUp() && std::chrono::steady_clock::now() < deadline)
      m_changed.wait_for(lock, std::chrono::milliseconds(2));
    if (givenUp()) ++m_abandoned;
    m_changed.notify_all();
  }
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::thread::id m_main;
  std::vector<Read> m_reads;
  std::string m_hold;
  int m_held = 0, m_abandoned = 0;
};


// Watches the reads from construction to destruction.
class Watching {
 public:
  Watching() {
    PictureReads::Get().Reset(std::this_thread::get_id());
    nvd3dx::SetPictureReadWatcher(&PictureReads::Watch);
  }
  ~Watching() {
    PictureReads::Get().Release();
    nvd3dx::SetPictureReadWatcher(nullptr);
  }
};

}  // namespace picturereads
