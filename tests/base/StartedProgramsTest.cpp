// Programs we start (the desktop's opener for help and web links, a
// telescope server) begin with every signal at its default action and none
// blocked, whatever this program ignores or blocks for itself: after a
// telescope connection it ignores SIGPIPE, and an opener that inherited that
// would never die of a closed pipe.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "ChildProcess.h"
#include "Shell.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// The signal masks a stand-in program wrote from its own /proc status.
struct Masks {
  bool seen = false;
  unsigned long long ignored = ~0ull, blocked = ~0ull;
};

Masks ReadMasks(const std::string& path) {
  Masks m;
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!fs::exists(path) && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::ifstream in(path);
  std::string key, value;
  while (in >> key >> value) {
    if (key == "SigIgn:") m.ignored = std::stoull(value, nullptr, 16);
    if (key == "SigBlk:") m.blocked = std::stoull(value, nullptr, 16);
  }
  m.seen = m.ignored != ~0ull && m.blocked != ~0ull;
  return m;
}

unsigned long long Bit(int signal) { return 1ull << (signal - 1); }
// Signals 1 to 31. The C library keeps the first real-time signals for
// itself, and its posix_spawn hands them to the child ignored.
constexpr unsigned long long kStandardSignals = (1ull << 31) - 1;

class StartedPrograms : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = ::testing::TempDir() + "nvstartXXXXXX";
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir = tmpl;
    // A stand-in opener that writes down the signals it began with. The
    // shell reads its own status with builtins only: a command it forks to
    // read the shell's status may run while the shell still blocks every
    // signal around that fork, and would find that mask instead.
    const std::string script = dir + "/xdg-open";
    std::ofstream(script) << "#!/bin/sh\n"
                             "while read -r key value; do\n"
                             "  case $key in SigIgn:|SigBlk:) echo \"$key $value\";; esac\n"
                             "done < /proc/self/status > \"$NV_MASKS.tmp\" && mv \"$NV_MASKS.tmp\" \"$NV_MASKS\"\n";
    fs::permissions(script, fs::perms::owner_all);
    const char* path = std::getenv("PATH");
    savedPath = path ? path : "";
    ::setenv("PATH", (dir + ":" + (path ? path : "/usr/bin:/bin")).c_str(), 1);
    // As after a telescope connection, with a blocked signal on top.
    savedPipe = ::signal(SIGPIPE, SIG_IGN);
    sigset_t usr2;
    sigemptyset(&usr2);
    sigaddset(&usr2, SIGUSR2);
    ::sigprocmask(SIG_BLOCK, &usr2, &savedMask);
  }
  void TearDown() override {
    ::sigprocmask(SIG_SETMASK, &savedMask, nullptr);
    ::signal(SIGPIPE, savedPipe);
    ::setenv("PATH", savedPath.c_str(), 1);
    ::unsetenv("NV_MASKS");
    fs::remove_all(dir);
  }
  std::string Masked(const std::string& name) {
    const std::string file = dir + "/" + name;
    ::setenv("NV_MASKS", file.c_str(), 1);
    return file;
  }
  std::string dir, savedPath;
  sighandler_t savedPipe = SIG_DFL;
  sigset_t savedMask{};
};

TEST_F(StartedPrograms, TheDesktopOpenerBeginsWithDefaultSignals) {
  const std::string file = Masked("opener");
  ASSERT_GT(ShellExecute(nullptr, "open", "http://127.0.0.1/help.html", nullptr, nullptr, 1), 32);
  const Masks m = ReadMasks(file);
  ASSERT_TRUE(m.seen) << "the stand-in opener did not run";
  EXPECT_EQ(m.ignored & Bit(SIGPIPE), 0u) << std::hex << m.ignored;
  EXPECT_EQ(m.ignored, 0u) << std::hex << m.ignored;
  EXPECT_EQ(m.blocked, 0u) << std::hex << m.blocked;
}

TEST_F(StartedPrograms, ASpawnedServerBeginsWithDefaultSignals) {
  const std::string file = Masked("spawned");
  posix_spawnattr_t attributes;
  ASSERT_EQ(posix_spawnattr_init(&attributes), 0);
  ASSERT_TRUE(SetDefaultSignalsForSpawn(attributes));
  const std::string script = dir + "/xdg-open";
  char* argv[] = {const_cast<char*>(script.c_str()), nullptr};
  pid_t pid = -1;
  ASSERT_EQ(posix_spawn(&pid, script.c_str(), nullptr, &attributes, argv, environ), 0);
  posix_spawnattr_destroy(&attributes);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  const Masks m = ReadMasks(file);
  ASSERT_TRUE(m.seen);
  EXPECT_EQ(m.ignored & kStandardSignals, 0u) << std::hex << m.ignored;
  EXPECT_EQ(m.blocked, 0u) << std::hex << m.blocked;
}

}  // namespace
