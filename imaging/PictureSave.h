#pragma once
// A picture saved as a new numbered file ("Screenshot7.bmp") on a thread of
// its own. Encoding, writing and syncing a picture to a slow disk (a network
// folder, a stick, a throttled disk) take seconds that the window must not
// wait: the caller takes the pixels, hands them over and looks at Done()
// later (once a frame, say).
//
// The file is written through a marked temporary of the one safe-write path
// ("<name>.part-XXXXXX", locked while written), synced, and only then given
// its name, so the name holds a whole picture or nothing. The name given is
// the first of the series that nothing has at that moment: a name another
// process took meanwhile is never replaced, the next number is taken.
//
// Dropping the save never waits for it: its thread owns what it works with
// and ends on its own. A process that exits meanwhile leaves the locked
// temporary, which the start-up clean-up of unlocked temporaries removes.
#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class NumberedPictureSave {
 public:
  // Starts saving the packed 24-bit DIB `dib` in `format` (a CImage format
  // code) as the first free name of nameOf(first), nameOf(first + 1), ...
  NumberedPictureSave(std::vector<uint8_t> dib, int format, std::function<std::string(int)> nameOf, int first);
  // Never waits: a save under way goes on to its end on its own thread.
  ~NumberedPictureSave();
  NumberedPictureSave(const NumberedPictureSave&) = delete;
  NumberedPictureSave& operator=(const NumberedPictureSave&) = delete;

  bool Done() const { return m_state->done.load(std::memory_order_acquire); }
  // Blocks until the save has ended (headless runs and tests only).
  void Wait();
  // Once done: whether the file is whole under Name(); otherwise the
  // system's reason (an errno value, ENOMEM when it could not be encoded).
  bool Saved() const { return m_state->saved; }
  const std::string& Name() const { return m_state->name; }
  int Error() const { return m_state->error; }

 private:
  struct State {
    std::string name;
    bool saved = false;
    int error = 0;
    std::atomic<bool> done{false};
  };
  std::shared_ptr<State> m_state;
  std::thread m_thread;
};

// Picture saves whose thread has not ended yet, dropped ones included.
int PictureSavesUnderWay();

// The save itself (any thread): `bytes` written to a new file under the
// first free name of the series, synced before it is named. False with the
// system's reason in `error`; nothing is left under any name then.
bool SaveAsNewNumberedFile(const std::vector<uint8_t>& bytes, const std::function<std::string(int)>& nameOf,
                           int first, std::string& name, int& error);

// Every write and the sync of a picture save go through these when set
// (tests stand a slow or full disk in with them); null: the system's.
using PictureSaveWrite = ssize_t (*)(int fd, const void* data, size_t size);
using PictureSaveSync = int (*)(int fd);
void SetPictureSaveHooks(PictureSaveWrite write, PictureSaveSync sync);
