#include "PictureSave.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "Image.h"
#include "RegularFile.h"

namespace {

std::atomic<int> g_savesUnderWay{0};
std::atomic<PictureSaveWrite> g_write{nullptr};
std::atomic<PictureSaveSync> g_sync{nullptr};

bool WriteAll(int fd, const uint8_t* data, size_t size) {
  const PictureSaveWrite write = g_write.load();
  while (size > 0) {
    const ssize_t n = write ? write(fd, data, size) : ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = ENOSPC;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

int Sync(int fd) {
  const PictureSaveSync sync = g_sync.load();
  return sync ? sync(fd) : ::fsync(fd);
}

}  // namespace

bool SaveAsNewNumberedFile(const std::vector<uint8_t>& bytes, const std::function<std::string(int)>& nameOf,
                           int first, std::string& name, int& error) {
  name.clear();
  error = 0;
  // The temporary is marked with the first name free now, in the series' folder.
  int start = first;
  struct stat st{};
  while (::lstat(nameOf(start).c_str(), &st) == 0) ++start;
  std::string temporary;
  int lock = -1;
  const int fd = CreateMarkedTemporary(nameOf(start), temporary, lock);
  if (fd < 0) {
    error = errno;
    return false;
  }
  (void)::fchmod(fd, static_cast<mode_t>(NewFileMode()));
  bool ok = WriteAll(fd, bytes.data(), bytes.size());
  // Synced before it has a name: after a crash the name holds the whole
  // picture or does not exist.
  if (ok) ok = Sync(fd) == 0;
  if (!ok) error = errno;
  if (ok && !NameTemporaryFirstFree(fd, temporary, nameOf, start, name)) {
    ok = false;
    error = errno;
  }
  // A network file system may say only at the close that the bytes found no room.
  if (::close(fd) != 0 && ok) {
    // Named already: the name must not stand for a picture that is not whole.
    error = errno;
    ::unlink(name.c_str());
    name.clear();
    ok = false;
  }
  if (!ok) ::unlink(temporary.c_str());
  // Named or gone: only now may a clean-up look at the temporary.
  if (lock >= 0) ::close(lock);
  if (!ok && error == 0) error = EIO;
  return ok;
}

void SetPictureSaveHooks(PictureSaveWrite write, PictureSaveSync sync) {
  g_write.store(write);
  g_sync.store(sync);
}

int PictureSavesUnderWay() { return g_savesUnderWay.load(); }

NumberedPictureSave::NumberedPictureSave(std::vector<uint8_t> dib, int format,
                                         std::function<std::string(int)> nameOf, int first)
    : m_state(std::make_shared<State>()) {
  ++g_savesUnderWay;
  // The thread holds its own share of the state and its own copies.
  m_thread = std::thread([state = m_state, dib = std::move(dib), format, nameOf = std::move(nameOf), first]() mutable {
    CImage image;
    std::vector<uint8_t> bytes;
    if (!image.Attach(std::move(dib), CImage::kColor24Bit)) {
      state->error = EINVAL;
    } else if (!image.Encode(format, 0, bytes)) {
      state->error = ENOMEM;
    } else {
      std::string name;
      int error = 0;
      state->saved = SaveAsNewNumberedFile(bytes, nameOf, first, name, error);
      state->name = std::move(name);
      state->error = error;
    }
    state->done.store(true, std::memory_order_release);
    --g_savesUnderWay;
  });
}

NumberedPictureSave::~NumberedPictureSave() {
  // Never joined here: the window's thread would wait for the disk.
  if (m_thread.joinable()) m_thread.detach();
}

void NumberedPictureSave::Wait() {
  if (m_thread.joinable()) m_thread.join();
}
