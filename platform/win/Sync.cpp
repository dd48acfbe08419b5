/*
 * Stands in for a named mutex with an advisory flock lock on a file named after it, so that
 * processes using the same name exclude each other. The lock file goes in XDG_RUNTIME_DIR when
 * that is set, otherwise in a per-user folder under TMPDIR or /tmp that is made and checked before
 * use. Open runs once per object and adds to m_problems why each folder failed. TryLock and Lock
 * open on demand, and Unlock or destruction drops the lock.
 */
#include "Sync.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "ErrorWords.h"

namespace {

std::string LockFileName(const char* name) {
  // A null or empty name becomes "unnamed", and slashes turn into underscores so the name stays
  // one path part: "a/b" gives "a_b.lock".
  std::string base = name && *name ? name : "unnamed";
  for (char& c : base)
    if (c == '/' || c == '\\') c = '_';
  return base + ".lock";
}

std::string PerUserFolder() {
  const char* temp = std::getenv("TMPDIR");
  std::string folder = temp && *temp ? temp : "/tmp";
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder + "/nuvarine-" + std::to_string(static_cast<unsigned long>(getuid()));
}

// The per-user folder, made if absent; empty with a reason when it is not a
// private folder of this user (another account's folder, a link, open to others).
std::string PrivateFolder(const std::string& folder, std::string& reason) {
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    reason = ErrorWords(errno);
    return {};
  }
  struct stat st {};
  // lstat, not stat, so a link standing in for the folder shows as a link and is refused below.
  if (lstat(folder.c_str(), &st) != 0) {
    reason = ErrorWords(errno);
    return {};
  }
  if (!S_ISDIR(st.st_mode)) {
    reason = "not a folder";
    return {};
  }
  if (st.st_uid != getuid()) {
    reason = "belongs to another account";
    return {};
  }
  if ((st.st_mode & 022) != 0) {
    reason = "others can write in it";
    return {};
  }
  return folder;
}

}  // namespace

bool PerUserPrivateFolder(std::string& folder, std::string& reason) {
  folder = PerUserFolder();
  return !PrivateFolder(folder, reason).empty();
}

// Gives the first place Open would try, without making or checking the folder.
std::string CMutex::LockFilePath(const char* name) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && *runtime) return std::string(runtime) + "/" + LockFileName(name);
  return PerUserFolder() + "/" + LockFileName(name);
}

CMutex::CMutex(BOOL initiallyOwn, const char* name, void*) : m_name(name ? name : "") {}

CMutex::~CMutex() {
  if (m_fd >= 0) close(m_fd);  // closing releases the lock
}

void CMutex::Open() {
  if (m_opened) return;
  // Set before trying, so a failed open is not retried: m_fd stays negative and TryLock keeps
  // returning false.
  m_opened = true;
  std::vector<std::string> folders;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && *runtime) folders.emplace_back(runtime);
  folders.push_back(PerUserFolder());
  for (size_t i = 0; i < folders.size(); ++i) {
    std::string folder = folders[i];
    std::string reason;
    // The runtime folder is taken as it is; only the per-user folder is made and checked.
    if (i > 0 || !runtime || !*runtime) folder = PrivateFolder(folder, reason);
    if (!folder.empty()) {
      std::string path = folder + "/" + LockFileName(m_name.c_str());
      // O_NOFOLLOW refuses a link in place of the lock file; O_CLOEXEC keeps the descriptor out of
      // programs started later.
      m_fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
      if (m_fd >= 0) {
        m_path = path;
        return;
      }
      reason = ErrorWords(errno);
    }
    m_problems += "cannot make a lock file in " + folders[i] + ": " + reason + "\n";
  }
}

bool CMutex::TryLock() {
  if (m_owned) return true;
  Open();
  if (m_fd < 0) return false;
  // flock locks belong to the open file, so two objects of one process with the same name also
  // exclude each other.
  if (flock(m_fd, LOCK_EX | LOCK_NB) == 0) m_owned = true;
  return m_owned;
}

BOOL CMutex::Lock(DWORD timeoutMs) {
  if (TryLock()) return TRUE;
  if (timeoutMs == 0 || m_fd < 0) return FALSE;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // Polls every 10 ms, so a wait may end up to one poll past the deadline; INFINITE polls until
  // the lock is free.
  while (timeoutMs == INFINITE || std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (TryLock()) return TRUE;
  }
  return FALSE;
}

BOOL CMutex::Unlock() {
  if (!m_owned) return FALSE;
  // The file stays open, so a later Lock reuses it.
  flock(m_fd, LOCK_UN);
  m_owned = false;
  return TRUE;
}
