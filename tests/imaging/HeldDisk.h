#pragma once
// A disk that takes its time: while a HeldDisk lives, every picture save's
// sync waits until Hold(false) (or the HeldDisk's end) lets it go.
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "PictureSave.h"

namespace helddisk {
inline std::mutex mutex;
inline std::condition_variable changed;
inline bool held = false;
inline int syncsWaiting = 0;
}  // namespace helddisk

inline int HeldSync(int fd) {
  std::unique_lock<std::mutex> lock(helddisk::mutex);
  ++helddisk::syncsWaiting;
  helddisk::changed.notify_all();
  helddisk::changed.wait(lock, [] { return !helddisk::held; });
  --helddisk::syncsWaiting;
  return ::fsync(fd);
}

inline void Hold(bool held) {
  {
    std::lock_guard<std::mutex> lock(helddisk::mutex);
    helddisk::held = held;
  }
  helddisk::changed.notify_all();
}

// True once `count` syncs wait on the held disk; false after two minutes.
inline bool SyncsWaiting(int count) {
  std::unique_lock<std::mutex> lock(helddisk::mutex);
  return helddisk::changed.wait_for(lock, std::chrono::minutes(2), [count] { return helddisk::syncsWaiting == count; });
}

struct HeldDisk {
  HeldDisk() {
    Hold(true);
    SetPictureSaveHooks(nullptr, HeldSync);
  }
  ~HeldDisk() {
    Hold(false);
    SetPictureSaveHooks(nullptr, nullptr);
  }
  HeldDisk(const HeldDisk&) = delete;
  HeldDisk& operator=(const HeldDisk&) = delete;
};
