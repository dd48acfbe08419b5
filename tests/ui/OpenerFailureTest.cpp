// Help and web links open through the desktop's opener (xdg-open). When it
// is missing, or runs and finds nothing to open the page with, the user is
// told; an opener that keeps running (it runs the browser itself) is not
// waited for.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "App.h"
#include "Frame.h"
#include "Shell.h"
#include "UiTestSupport.h"

namespace {

namespace fs = std::filesystem;

class OpenerFailure : public ::testing::Test {
 protected:
  void SetUp() override {
    TestApplication();
    std::string tmpl = ::testing::TempDir() + "nvopenerXXXXXX";
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir = fs::canonical(tmpl).string();
    savedCwd = fs::current_path();
    fs::current_path(dir);
    // The guide, so that only the opener can fail.
    fs::create_directories("help");
    std::ofstream("help/index.html") << "<html></html>\n";
    fs::create_directories("bin");
    savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    SetMessageBoxHandler([this](const CString& text, const CString&, UINT) {
      boxes.push_back(text.c_str());
      return IDOK;
    });
  }
  void TearDown() override {
    SetMessageBoxHandler(nullptr);
    SetShellOpenerWait(1000);
    ::setenv("PATH", savedPath.c_str(), 1);
    fs::current_path(savedCwd);
    fs::remove_all(dir);
  }
  // A stand-in opener with this shell body; none at all for an empty body.
  // The search path holds it and the system's programs, or only it.
  void Opener(const std::string& body, bool systemPrograms = true) {
    const std::string script = dir + "/bin/xdg-open";
    fs::remove(script);
    if (!body.empty()) {
      std::ofstream(script) << "#!/bin/sh\n" << body << "\n";
      fs::permissions(script, fs::perms::owner_all);
    }
    ::setenv("PATH", (dir + "/bin" + (systemPrograms ? ":/usr/bin:/bin" : "")).c_str(), 1);
  }
  static bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
  }
  std::string dir, savedPath;
  fs::path savedCwd;
  std::vector<std::string> boxes;
};

}  // namespace

TEST_F(OpenerFailure, HelpTopicsSaysWhenTheGuideCannotBeOpened) {
  // The opener's own verdict is waited for here, whatever the machine's load.
  SetShellOpenerWait(120000);
  struct Case {
    const char* name;
    std::string body;
    bool systemPrograms;
    bool said;
  };
  const Case cases[] = {
      {"no opener on the search path", "", false, true},
      {"the opener finds no browser", "exit 3", true, true},
      {"the opener fails", "exit 1", true, true},
      {"the opener hands the guide on", "exit 0", true, false},
  };
  CFrameWnd frame;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    boxes.clear();
    Opener(c.body, c.systemPrograms);
    frame.OnHelpFinder();
    if (!c.said) {
      EXPECT_TRUE(boxes.empty()) << boxes.front();
      continue;
    }
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(Contains(boxes[0], "The user's guide could not be opened")) << boxes[0];
    EXPECT_TRUE(Contains(boxes[0], "help/index.html")) << boxes[0];
  }
}

TEST_F(OpenerFailure, AnOpenerThatKeepsRunningIsNotWaitedFor) {
  SetShellOpenerWait(100);
  const std::string pidFile = dir + "/opener.pid";
  Opener("echo $$ > '" + pidFile + ".tmp'; mv '" + pidFile + ".tmp' '" + pidFile + "'; exec sleep 600");
  CFrameWnd frame;
  frame.OnHelpFinder();  // returns while the opener runs on
  EXPECT_TRUE(boxes.empty()) << boxes.front();
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!fs::exists(pidFile) && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(fs::exists(pidFile)) << "the stand-in opener did not run";
  pid_t pid = 0;
  std::ifstream(pidFile) >> pid;
  ASSERT_GT(pid, 1);
  EXPECT_TRUE(PollLateOpenerFailures().empty());
  EXPECT_EQ(::kill(pid, 0), 0) << "the opener is still running";
  // Closed by the user (a signal): reaped, and not taken for a failure.
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  bool gone = false;
  while (!gone && std::chrono::steady_clock::now() < limit) {
    EXPECT_TRUE(PollLateOpenerFailures().empty());
    gone = ::kill(pid, 0) != 0;
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(gone) << "the ended opener was not reaped";
}

TEST_F(OpenerFailure, AFailureAfterTheWaitIsSaidFromTheMainLoop) {
  // The opener fails only once the caller has stopped waiting for it.
  SetShellOpenerWait(0);
  const std::string gate = dir + "/gate";
  Opener("while [ ! -e '" + gate + "' ]; do sleep 0.05; done; exit 3");
  CWinApp app("Opener test");
  const std::string page = "http://127.0.0.1/guide/page.html";
  EXPECT_GT(ShellExecute(nullptr, "open", page.c_str(), nullptr, nullptr, 1), 32);
  app.OnIdle(0);
  EXPECT_TRUE(boxes.empty()) << boxes.front();
  std::ofstream(gate) << "";
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (boxes.empty() && std::chrono::steady_clock::now() < limit) {
    app.OnIdle(0);
    if (boxes.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_EQ(boxes.size(), 1u) << "the late failure was not said";
  EXPECT_TRUE(Contains(boxes[0], page)) << boxes[0];
  EXPECT_TRUE(Contains(boxes[0], "could not be opened")) << boxes[0];
  EXPECT_TRUE(Contains(boxes[0], "status 3")) << boxes[0];
  // Said once.
  for (int i = 0; i < 5; ++i) app.OnIdle(0);
  EXPECT_EQ(boxes.size(), 1u);
}
