#include "RegularFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ErrorWords.h"

int OpenRegularFileDescriptor(const std::string& path, int extraFlags) {
  // Without O_NONBLOCK the open of a named pipe waits for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | extraFlags);
  if (fd < 0) return -1;
  struct stat st{};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    ::close(fd);
    errno = error;
    return -1;
  }
  // Plain blocking reads from here on (a regular file never blocks anyway).
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

std::FILE* OpenRegularFile(const std::string& path) {
  const int fd = OpenRegularFileDescriptor(path);
  if (fd < 0) return nullptr;
  std::FILE* f = ::fdopen(fd, "rb");
  if (!f) ::close(fd);
  return f;
}

int64_t RegularFileSize(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return static_cast<int64_t>(st.st_size);
}

namespace {

constexpr char kTemporaryMark[] = ".part-";
constexpr size_t kTemporarySuffix = 6;  // what mkostemp puts in place of XXXXXX

bool TemporarySuffix(const std::string& name, size_t from) {
  if (name.size() != from + kTemporarySuffix) return false;
  for (size_t i = from; i < name.size(); ++i)
    if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
  return true;
}

}  // namespace

int CreateMarkedTemporary(const std::string& target, std::string& path, int& lock) {
  lock = -1;
  // A clean-up that took the lock between our creation and our lock has
  // removed the name (it takes only unlocked files): such a file is dropped
  // and another made. A handful of tries is plenty; each race is a
  // microsecond wide.
  for (int attempt = 0; attempt < 16; ++attempt) {
    path = target + kTemporaryMark + "XXXXXX";
    const int fd = ::mkostemp(path.data(), O_CLOEXEC);
    if (fd < 0) {
      path.clear();
      return -1;
    }
    int locked;
    while ((locked = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    struct stat st{};
    if (locked == 0 && ::fstat(fd, &st) == 0 && st.st_nlink == 0) {
      ::close(fd);
      continue;
    }
    // The lock belongs to the open file, not to the descriptor: a second
    // descriptor of it keeps the lock while the first is closed and checked.
    if (locked == 0) lock = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    return fd;
  }
  path.clear();
  errno = EAGAIN;
  return -1;
}

bool NameTemporaryWithoutReplacing(int fd, const std::string& path, const std::string& name) {
  struct stat opened{};
  if (::fstat(fd, &opened) != 0) return false;
  // A second name of the open file itself, made only where none is: no name
  // planted in the temporary's place can be given the picture's name.
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
    // Only the temporary's own name goes (a name planted in its place is a
    // name in the program's folder, never followed).
    struct stat named{};
    if (::lstat(path.c_str(), &named) == 0 && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino)
      ::unlink(path.c_str());
    return true;
  }
  if (errno == EEXIST) return false;
  // No /proc, or no second names on this file system: the temporary renamed,
  // once it is seen to be the open file still, without replacing.
  struct stat named{};
  if (::lstat(path.c_str(), &named) != 0) return false;
  if (!S_ISREG(named.st_mode) || named.st_dev != opened.st_dev || named.st_ino != opened.st_ino) {
    errno = ESTALE;
    return false;
  }
  if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
  // A file system without that rename either: the rename where no file has
  // the name (a race of a moment, on such file systems only).
  if (::lstat(name.c_str(), &named) == 0) {
    errno = EEXIST;
    return false;
  }
  return ::rename(path.c_str(), name.c_str()) == 0;
}

bool NameTemporaryFirstFree(int fd, const std::string& path, const std::function<std::string(int)>& nameOf,
                            int first, std::string& name) {
  name.clear();
  for (int i = first; i < INT_MAX; ++i) {
    const std::string candidate = nameOf(i);
    // Whatever has the name is passed over without opening it (a link to
    // nothing, a pipe); the naming itself then settles any race.
    struct stat st{};
    if (::lstat(candidate.c_str(), &st) == 0) continue;
    if (errno != ENOENT) return false;
    if (NameTemporaryWithoutReplacing(fd, path, candidate)) {
      name = candidate;
      return true;
    }
    if (errno != EEXIST) return false;
  }
  errno = EEXIST;
  return false;
}

int CreateNewRegularFile(const std::string& path) {
  // O_EXCL fails on any name, a dangling link included, and never follows.
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
}

unsigned NewFileMode() {
  // umask() both reads and sets: set to 0 for a moment, it would give any
  // file another thread makes meanwhile the wrong mode. The kernel tells it
  // in the process's status (Linux 4.7 and later).
  unsigned mask = 022;
  if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
    char line[256];
    while (std::fgets(line, sizeof line, status))
      if (std::strncmp(line, "Umask:", 6) == 0) {
        mask = static_cast<unsigned>(std::strtoul(line + 6, nullptr, 8)) & 0777;
        break;
      }
    std::fclose(status);
  }
  return 0666 & ~mask;
}

namespace {

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return path.substr(0, slash == 0 ? 1 : slash);
}

// The system's own bound on the links one name may pass through: it
// follows 40, and refuses the 41st (ELOOP).
constexpr int kLongestLinkChain = 40;

}  // namespace

bool ResolveSaveTarget(const std::string& path, std::string& target, std::string& problem) {
  target = path;
  struct stat st{};
  // No link (or nothing there yet): the name itself is replaced, as always.
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
  auto refuse = [&](const std::string& why) {
    problem = "it is a symbolic link" + why + "; the link is left as it is";
    return false;
  };
  const uid_t me = ::geteuid();
  // Each link of the chain, then the file: all the person's own. A link
  // planted by someone else must not steer the save into a file of theirs,
  // nor a link of ours into a file we merely may write.
  std::string at = path;
  for (int followed = 0;; ++followed) {
    if (::lstat(at.c_str(), &st) != 0) {
      if (errno == ENOENT || errno == ENOTDIR) return refuse(" to " + at + ", which does not exist");
      return refuse(" to " + at + ", which cannot be looked at (" + ErrorWords(errno) + ")");
    }
    if (!S_ISLNK(st.st_mode)) break;
    // `at` would be the link past the system's bound: the system itself
    // would not open the name.
    if (followed == kLongestLinkChain) return refuse(" in a loop, or in a chain of links too long to follow");
    if (st.st_uid != me)
      return refuse(at == path ? std::string(" of another user") : " through " + at + ", a link of another user");
    char next[PATH_MAX];
    const ssize_t n = ::readlink(at.c_str(), next, sizeof next);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof next)
      return refuse(" that cannot be followed (" + at + ")");
    const std::string named(next, static_cast<size_t>(n));
    at = named[0] == '/' ? named : FolderOf(at) + "/" + named;
  }
  char* real = ::realpath(path.c_str(), nullptr);
  if (!real) return refuse(" to " + at + ", which cannot be followed (" + ErrorWords(errno) + ")");
  const std::string resolved = real;
  ::free(real);
  if (!S_ISREG(st.st_mode)) return refuse(" to " + resolved + ", which is not a regular file");
  if (st.st_uid != me) return refuse(" to " + resolved + ", a file of another user");
  // The temporary is made and renamed in the file's own folder.
  if (::faccessat(AT_FDCWD, FolderOf(resolved).c_str(), W_OK | X_OK, AT_EACCESS) != 0)
    return refuse(" to " + resolved + ", whose folder cannot be written (" + ErrorWords(errno) + ")");
  target = resolved;
  return true;
}

namespace {

// Whether `name` is a temporary's: "<base>.part-" and six letters or
// digits, or, with `base` empty, the same after any name of a letter or more.
bool MarkedTemporaryName(const std::string& name, const std::string& base) {
  const size_t markSize = sizeof kTemporaryMark - 1;
  if (name.size() <= markSize + kTemporarySuffix) return false;
  const size_t mark = name.size() - kTemporarySuffix - markSize;
  if (!base.empty() && (mark != base.size() || name.compare(0, mark, base) != 0)) return false;
  return name.compare(mark, markSize, kTemporaryMark) == 0 && TemporarySuffix(name, mark + markSize);
}

// Removes the temporaries in `folder` whose name is marked for `base` (any
// base when empty) and whose writer is gone.
int RemoveMarkedTemporaries(const std::string& folder, const std::string& base) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return 0;
  int removed = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (!MarkedTemporaryName(name, base)) continue;
    const std::string path = folder + "/" + name;
    // No link is followed and no pipe waited on.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) continue;
    struct stat opened{}, named{};
    // A writer still at work holds the lock; one that was killed held it no
    // longer once it ended. While this copy holds it, no writer can take the
    // file up again (its own lock waits, then finds the name gone). A shared
    // lock is enough for that, and a read-only descriptor can take it on
    // every file system (network ones lock byte ranges underneath).
    if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && ::flock(fd, LOCK_SH | LOCK_NB) == 0 &&
        ::lstat(path.c_str(), &named) == 0 && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino &&
        ::unlink(path.c_str()) == 0)
      ++removed;
    ::close(fd);
  }
  ::closedir(dir);
  return removed;
}

int RemoveLeftTemporariesBeside(const std::string& target) {
  const size_t slash = target.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash == 0 ? 1 : slash);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  if (base.empty()) return 0;
  return RemoveMarkedTemporaries(folder, base);
}

}  // namespace

int RemoveLeftTemporaries(const std::string& target) {
  int removed = RemoveLeftTemporariesBeside(target);
  // A save through a link writes its temporary beside the file the link names.
  std::string followed, problem;
  if (ResolveSaveTarget(target, followed, problem) && followed != target)
    removed += RemoveLeftTemporariesBeside(followed);
  return removed;
}

int RemoveLeftTemporariesIn(const std::string& folder) {
  if (folder.empty()) return 0;
  return RemoveMarkedTemporaries(folder, "");
}

bool ReplaceRegularFile(const std::string& path, const std::function<bool(int fd)>& fill, std::string& problem) {
  problem.clear();
  // What stands at the name is looked at, never followed. A rename replaces
  // a link planted after this look, never writes through it.
  struct stat st{};
  if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    if (S_ISLNK(st.st_mode))
      problem = "it is a symbolic link; the link is left as it is";
    else if (S_ISDIR(st.st_mode))
      problem = ErrorWords(EISDIR);
    else
      problem = "it is not a regular file; it is left as it is";
    errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    return false;
  }
  std::string temporary;
  int lock = -1;
  const int fd = CreateMarkedTemporary(path, temporary, lock);
  if (fd < 0) {
    const int error = errno;
    problem = ErrorWords(error);
    errno = error;
    return false;
  }
  (void)::fchmod(fd, static_cast<mode_t>(NewFileMode()));
  int error = 0;
  bool ok = fill(fd);
  if (!ok) error = errno;
  if (ok && ::fsync(fd) != 0) {
    ok = false;
    error = errno;
  }
  if (::close(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (ok && std::rename(temporary.c_str(), path.c_str()) != 0) {
    ok = false;
    error = errno;
  }
  if (!ok) ::unlink(temporary.c_str());
  if (lock >= 0) ::close(lock);
  if (!ok) {
    problem = ErrorWords(error);
    errno = error;
  }
  return ok;
}

bool CopyToRegularFile(const std::string& from, const std::string& to, std::string& problem) {
  problem.clear();
  const int in = OpenRegularFileDescriptor(from);
  if (in < 0) {
    const int error = errno;
    problem = from + " cannot be read (" +
              (error == EINVAL ? std::string("it is not a regular file") : std::string(ErrorWords(error))) + ")";
    errno = error;
    return false;
  }
  // A read that fails is told apart from a write that fails.
  bool readFailed = false;
  int readError = 0;
  const bool ok = ReplaceRegularFile(
      to,
      [&](int out) {
        char buffer[64 * 1024];
        for (;;) {
          const ssize_t n = ::read(in, buffer, sizeof buffer);
          if (n < 0 && errno == EINTR) continue;
          if (n < 0) {
            readFailed = true;
            readError = errno;
            return false;
          }
          if (n == 0) return true;
          if (!WriteWhole(out, buffer, static_cast<size_t>(n))) return false;
        }
      },
      problem);
  ::close(in);
  if (readFailed) {
    problem = from + " cannot be read (" + ErrorWords(readError) + ")";
    errno = readError;
  }
  return ok;
}

int OpenRegularFileForWriting(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) return -1;
  struct stat st{};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    ::close(fd);
    errno = error;
    return -1;
  }
  // Emptied only once it is known to be a regular file.
  if (::ftruncate(fd, 0) != 0) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

bool WriteWhole(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = ENOSPC;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}
