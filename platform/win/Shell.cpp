#include "Shell.h"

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
#include "Cp1252.h"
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

}  // namespace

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
    if (done == pending[i].pid && WIFEXITED(status) && WEXITSTATUS(status) != 0 &&
        std::chrono::steady_clock::now() - pending[i].started <= kLateFailureWindow)
      failures.push_back({pending[i].target, WEXITSTATUS(status)});
    pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(i));
  }
  return failures;
}

intptr_t ShellExecute(HWND, const char*, const char* file, const char*, const char* directory, int) {
  if (!file || !*file) return SE_ERR_FNF;
  std::string target = file;
  if (!LooksLikeAddress(target)) {
    target = ResolveInstallPath(directory ? directory : "", target);
    struct stat st;
    if (stat(target.c_str(), &st) != 0) return SE_ERR_FNF;
  }
  const std::string named = target;  // in the program's own encoding, for a later message
  target = Cp1252ToUtf8(target);
  if (!OpenerFound()) return SE_ERR_NOASSOC;
  char arg0[] = "xdg-open";
  char* argv[] = {arg0, const_cast<char*>(target.c_str()), nullptr};
  const pid_t child = fork();
  if (child < 0) return SE_ERR_NOASSOC;
  if (child == 0) {
    RestoreDefaultSignals();
    setsid();
    execvp("xdg-open", argv);
    _exit(127);
  }
  // The opener's own verdict: it ends at once when it hands the target to
  // the desktop, or when it finds nothing to open it with. Where it runs the
  // browser itself it ends with the browser: the wait is bounded, and what
  // it says after that is picked up later (PollLateOpenerFailures).
  const auto started = std::chrono::steady_clock::now();
  const auto limit = started + std::chrono::milliseconds(g_openerWaitMs.load());
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(child, &status, WNOHANG);
    if (done == child) return (WIFEXITED(status) && WEXITSTATUS(status) == 0) ? 42 : SE_ERR_NOASSOC;
    if (done < 0 && errno != EINTR) return 42;  // not ours to wait for: it was started
    if (std::chrono::steady_clock::now() >= limit) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::lock_guard<std::mutex> hold(PendingLock());
  Pending().push_back({child, named, started});
  return 42;
}
