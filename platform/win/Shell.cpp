#include "Shell.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "ErrorWords.h"
#include "InstallPath.h"

namespace {

bool LooksLikeAddress(const std::string& s) {
  return s.find("://") != std::string::npos || s.rfind("mailto:", 0) == 0;
}

// The desktop's opener must exist on the search path: without it nothing can
// be opened, and the caller must hear so instead of a silent success.
bool OpenerFound() {
  const char* path = std::getenv("PATH");
  std::string dirs = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    const size_t end = std::min(dirs.find(':', start), dirs.size());
    const std::string candidate = (end > start ? dirs.substr(start, end - start) : ".") + "/xdg-open";
    if (access(candidate.c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

std::mutex& PendingLock() {
  static std::mutex lock;
  return lock;
}

// Openers still running when ShellExecute stopped waiting: our children,
// reaped by PollLateOpenerFailures.
struct PendingOpener {
  pid_t pid;
  std::string target;
  std::chrono::steady_clock::time_point started;
  bool said = false;  // its failure was the caller's answer already
};
// An opener that fails does so within seconds (it finds no program for the
// target). One still running after this is the browser itself, whose exit
// status, whenever the user closes it, says nothing about the opening.
constexpr auto kLateFailureWindow = std::chrono::seconds(60);
std::vector<PendingOpener>& Pending() {
  static std::vector<PendingOpener> pending;
  return pending;
}

std::atomic<int> g_openerWaitMs{1000};

thread_local ShellFailure t_lastFailure;

intptr_t Fail(intptr_t code, std::string words, bool noSuchFile = false) {
  t_lastFailure = ShellFailure{noSuchFile, std::move(words)};
  return code;
}

// The opener's exit as words: xdg-open ends with 3 when it finds no program
// for the target, 2 when the target does not exist, 4 when the program it
// ran failed.
std::string OpenerEndWords(int status) {
  if (WIFSIGNALED(status))
    return "the desktop's opener, xdg-open, was ended by signal " + std::to_string(WTERMSIG(status));
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  const std::string ended = " (it ended with status " + std::to_string(code) + ")";
  switch (code) {
    case 2: return "the desktop's opener, xdg-open, found no such file" + ended;
    case 3: return "no web browser could be started: the desktop's opener, xdg-open, found no program to open it" + ended;
    case 4: return "the program the desktop's opener, xdg-open, started to open it failed" + ended;
    default: return "the desktop's opener, xdg-open, could not open it" + ended;
  }
}

}  // namespace

ShellFailure LastShellExecuteFailure() { return t_lastFailure; }

void SetShellOpenerWait(int milliseconds) { g_openerWaitMs = std::max(0, milliseconds); }

std::vector<LateOpenerFailure> PollLateOpenerFailures() {
  std::vector<LateOpenerFailure> failures;
  std::lock_guard<std::mutex> hold(PendingLock());
  std::vector<PendingOpener>& pending = Pending();
  for (size_t i = 0; i < pending.size();) {
    int status = 0;
    const pid_t done = waitpid(pending[i].pid, &status, WNOHANG);
    if (done == 0 || (done < 0 && errno == EINTR)) {
      ++i;
      continue;
    }
    // Ended (or no longer ours to wait for: nothing to say about it). A
    // signal is the user's or the session's doing, not a failure to open.
    if (done == pending[i].pid && !pending[i].said && WIFEXITED(status) && WEXITSTATUS(status) != 0 &&
        std::chrono::steady_clock::now() - pending[i].started <= kLateFailureWindow)
      failures.push_back({pending[i].target, WEXITSTATUS(status)});
    pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(i));
  }
  return failures;
}

intptr_t ShellExecute(HWND, const char*, const char* file, const char*, const char* directory, int) {
  if (!file || !*file) return Fail(SE_ERR_FNF, "no file was named", true);
  // One path, in the file system's text, is both looked at and given to the
  // opener.
  std::string target = file;
  if (!LooksLikeAddress(target)) {
    target = ResolveInstallPath(directory ? directory : "", target);
    struct stat st;
    if (stat(target.c_str(), &st) != 0) {
      const int error = errno;
      if (error == ENOENT || error == ENOTDIR) return Fail(SE_ERR_FNF, "there is no such file", true);
      return Fail(SE_ERR_FNF, "the file cannot be looked at (" + ErrorWords(error) + ")");
    }
  }
  if (!OpenerFound())
    return Fail(SE_ERR_NOASSOC,
                "no web browser could be started: the desktop's opener, xdg-open, is not on the search path (it "
                "comes with the package xdg-utils)");
  char arg0[] = "xdg-open";
  char* argv[] = {arg0, const_cast<char*>(target.c_str()), nullptr};
  // The child tells why it could not run the opener through a pipe that
  // closes by itself when the opener starts. It is read without waiting:
  // the bounded wait below is the only one.
  int report[2];
  if (pipe2(report, O_CLOEXEC | O_NONBLOCK) != 0)
    return Fail(SE_ERR_NOASSOC, "the desktop's opener, xdg-open, could not be started (" + ErrorWords(errno) + ")");
  const pid_t child = fork();
  if (child < 0) {
    const int error = errno;
    close(report[0]);
    close(report[1]);
    return Fail(SE_ERR_NOASSOC, "the desktop's opener, xdg-open, could not be started (" + ErrorWords(error) + ")");
  }
  if (child == 0) {
    close(report[0]);
    RestoreDefaultSignals();
    setsid();
    execvp("xdg-open", argv);
    const int error = errno;
    (void)!write(report[1], &error, sizeof error);
    _exit(127);
  }
  close(report[1]);
  // The opener's own verdict: it ends at once when it hands the target to
  // the desktop, or when it finds nothing to open it with. Where it runs the
  // browser itself it ends with the browser: the wait is bounded, and what
  // it says after that is picked up later (PollLateOpenerFailures).
  const auto started = std::chrono::steady_clock::now();
  const auto limit = started + std::chrono::milliseconds(g_openerWaitMs.load());
  int execError = 0;
  for (;;) {
    if (report[0] >= 0) {
      int error = 0;
      const ssize_t got = read(report[0], &error, sizeof error);
      if (got == static_cast<ssize_t>(sizeof error)) execError = error;
      if (got >= 0) {  // the opener runs, or could not: nothing more will come
        close(report[0]);
        report[0] = -1;
      }
    }
    int status = 0;
    const pid_t done = waitpid(child, &status, WNOHANG);
    if (done == child) {
      if (report[0] >= 0) {
        int error = 0;
        if (read(report[0], &error, sizeof error) == static_cast<ssize_t>(sizeof error)) execError = error;
        close(report[0]);
      }
      if (execError != 0)
        return Fail(SE_ERR_NOASSOC,
                    "the desktop's opener, xdg-open, could not be started (" + ErrorWords(execError) + ")");
      if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return 42;
      return Fail(SE_ERR_NOASSOC, OpenerEndWords(status));
    }
    if (done < 0 && errno != EINTR) break;  // not ours to wait for: it was started
    if (std::chrono::steady_clock::now() >= limit) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (report[0] >= 0) close(report[0]);
  if (execError != 0) {
    // It could not run: the child ends at once, and is reaped with the others.
    std::lock_guard<std::mutex> hold(PendingLock());
    Pending().push_back({child, target, started, true});
    return Fail(SE_ERR_NOASSOC, "the desktop's opener, xdg-open, could not be started (" + ErrorWords(execError) + ")");
  }
  std::lock_guard<std::mutex> hold(PendingLock());
  Pending().push_back({child, target, started});
  return 42;
}
