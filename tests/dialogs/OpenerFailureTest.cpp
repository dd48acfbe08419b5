// Help and web links (the guide, "Coordinates ?" of the time and place
// dialog, the weather, the home page, a message to the maker) open through
// the desktop's opener (xdg-open). When it is missing, or runs and finds
// nothing to open the page with, the user is told, with the whole path or
// the address of what could not be opened; an opener that keeps running (it
// runs the browser itself) is not waited for; the same failure of the same
// page is said once while its box is open.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "App.h"
#include "Endpoints.h"
#include "Frame.h"
#include "InternetServices.h"
#include "Nuvarine2View.h"
#include "Resource.h"
#include "Shell.h"
#include "TimeLocationDialog.h"
#include "WebLinks.h"

namespace {

namespace fs = std::filesystem;

QApplication& App() {
  static int argc = 1;
  static char name[] = "opener_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    auto* a = new QApplication(argc, argv);
    RegisterNuvarineResources();
    return a;
  }();
  return *app;
}

// The opener with this process id has ended (it waits, a zombie, to be
// reaped by the program), or is gone.
bool Ended(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  const size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

class OpenerFailure : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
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
    TheWebLinks().placeNames = savedPlaceNames;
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
  // The process ids the stand-in openers wrote, one a line, once each has run.
  std::vector<pid_t> OpenerIds() const {
    std::vector<pid_t> ids;
    std::ifstream in(dir + "/openers");
    for (pid_t id; in >> id;) ids.push_back(id);
    return ids;
  }
  // Waits until `count` openers have run and ended.
  void WaitForEndedOpeners(size_t count) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
      const std::vector<pid_t> ids = OpenerIds();
      size_t ended = 0;
      for (pid_t id : ids) ended += Ended(id) ? 1 : 0;
      if (ended >= count) return;
      ASSERT_LT(std::chrono::steady_clock::now(), limit) << ended << " of " << count << " openers ended";
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  // "Coordinates ?" of the time and place dialog, pressed as the user does.
  static void PressCoordinates() {
    CTimeLocationDialog dialog;
    QTimer::singleShot(0, [&dialog] {
      dialog.SendControlNotify(1068, BN_CLICKED);
      dialog.SendControlNotify(IDCANCEL, BN_CLICKED);
    });
    dialog.DoModal();
  }
  std::string dir, savedPath, savedPlaceNames = TheWebLinks().placeNames;
  fs::path savedCwd;
  std::vector<std::string> boxes;
};

}  // namespace

TEST_F(OpenerFailure, EveryLinkSaysWhenItsPageCannotBeOpened) {
  // The opener's own verdict is waited for here, whatever the machine's load.
  SetShellOpenerWait(120000);
  struct OpenerCase {
    const char* name;
    std::string body;
    bool systemPrograms;
    bool said;
  };
  const OpenerCase openers[] = {
      {"no opener on the search path", "", false, true},
      {"the opener finds no browser", "exit 3", true, true},
      {"the opener fails", "exit 1", true, true},
      {"the opener hands the page on", "exit 0", true, false},
  };
  TheWebLinks().placeNames = "http://127.0.0.1/tgn/index.html";
  TheWebLinks().weather = "http://127.0.0.1/weather";
  CFrameWnd frame;
  CNuvarine2View view;
  view.m_planetariumMode = true;
  LoadInstallEndpoints(view.m_installFolder);
  const Endpoints savedEndpoints = g_endpoints();
  g_endpoints().homepageUrl = "http://127.0.0.1/home";
  g_endpoints().contactMail = "someone@127.0.0.1";
  struct Link {
    const char* name;
    std::function<void()> press;
    std::string saying;
    std::string target;  // named whole: the guide by its whole path
  };
  const std::string noBrowser = "could not be opened: no web browser could be started";
  const Link links[] = {
      {"Help topics", [&] { frame.OnHelpFinder(); }, "The user's guide could not be opened: ", dir + "/help/index.html"},
      {"Coordinates ?", [] { PressCoordinates(); }, "The page " + noBrowser, TheWebLinks().placeNames},
      {"Weather reports", [&] { view.OnWeatherReports(); }, "The page " + noBrowser, TheWebLinks().weather},
      {"Home page", [&] { view.OnVisitHomepage(); }, "The page " + noBrowser, g_endpoints().homepageUrl},
      {"Send me a message", [&] { view.OnSendMessage(); },
       "The message could not be written: no mail program could be started", "someone@127.0.0.1"},
  };
  for (const Link& link : links) {
    for (const OpenerCase& o : openers) {
      SCOPED_TRACE(std::string(link.name) + ", " + o.name);
      boxes.clear();
      Opener(o.body, o.systemPrograms);
      link.press();
      if (!o.said) {
        EXPECT_TRUE(boxes.empty()) << boxes.front();
        continue;
      }
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_TRUE(Contains(boxes[0], link.saying)) << boxes[0];
      EXPECT_TRUE(Contains(boxes[0], link.target)) << boxes[0];
    }
  }
  g_endpoints() = savedEndpoints;
  // Without its file the guide is said to be missing, not the browser.
  fs::remove(dir + "/help/index.html");
  boxes.clear();
  Opener("exit 0");
  frame.OnHelpFinder();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(Contains(boxes[0], "its file is missing")) << boxes[0];
  EXPECT_TRUE(Contains(boxes[0], dir + "/help/index.html")) << boxes[0];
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

TEST_F(OpenerFailure, TheSameFailureIsSaidOnceWhileItsBoxIsOpen) {
  CWinApp app("Opener test");
  CFrameWnd frame;
  const std::string guide = dir + "/help/index.html";
  // Openers that fail at once: Help pressed again while its box is open
  // adds no box; once it is closed, Help says it again.
  SetShellOpenerWait(120000);
  Opener("exit 3");
  int pressedMeanwhile = 0;
  SetMessageBoxHandler([&](const CString& text, const CString&, UINT) {
    boxes.push_back(text.c_str());
    if (boxes.size() == 1)
      for (; pressedMeanwhile < 29; ++pressedMeanwhile) frame.OnHelpFinder();
    return IDOK;
  });
  frame.OnHelpFinder();
  EXPECT_EQ(pressedMeanwhile, 29);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(Contains(boxes[0], guide)) << boxes[0];
  frame.OnHelpFinder();
  EXPECT_EQ(boxes.size(), 2u);

  // Openers that fail after their caller stopped waiting: Help pressed 30
  // times gives one box from the main loop; more of the same that fail while
  // it is open are said by it, and another page's failure meanwhile is said
  // after it.
  boxes.clear();
  SetShellOpenerWait(0);
  const std::string gate = dir + "/gate";
  Opener("echo $$ >> '" + dir + "/openers'; while [ ! -e '" + gate + "' ]; do sleep 0.05; done; exit 3");
  for (int i = 0; i < 30; ++i) frame.OnHelpFinder();
  EXPECT_TRUE(boxes.empty()) << boxes.front();
  std::ofstream(gate) << "";
  WaitForEndedOpeners(30);
  const std::string other = "http://127.0.0.1/other/page.html";
  SetMessageBoxHandler([&](const CString& text, const CString&, UINT) {
    boxes.push_back(text.c_str());
    if (boxes.size() == 1) {
      // Held until every one has been started.
      fs::remove(gate);
      for (int i = 0; i < 5; ++i) frame.OnHelpFinder();
      EXPECT_GT(ShellExecute(nullptr, "open", other.c_str(), nullptr, nullptr, 1), 32);
      std::ofstream(gate) << "";
      WaitForEndedOpeners(36);
    }
    return IDOK;
  });
  for (int i = 0; i < 5; ++i) app.OnIdle(0);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_TRUE(Contains(boxes[0], guide)) << boxes[0];
  EXPECT_TRUE(Contains(boxes[0], "status 3")) << boxes[0];
  EXPECT_TRUE(Contains(boxes[1], other)) << boxes[1];
  for (int i = 0; i < 5; ++i) app.OnIdle(0);
  EXPECT_EQ(boxes.size(), 2u);
}

// The guide of an install folder named with any letters: the opener gets
// the guide's path as the file system names it (the bytes it was made of),
// and a box names it in the program's code page (a letter the code page
// cannot hold as '?'), with the opener's true failure.
TEST_F(OpenerFailure, TheGuideOfAnyInstallFolderIsOpenedByItsOwnName) {
  SetShellOpenerWait(120000);
  struct Folder {
    const char* name;
    std::string fileSystem;  // UTF-8
    std::string shown;       // code page 1252
  };
  const Folder folders[] = {
      {"plain", "plain", "plain"},
      {"accented", "s\u00e8vres", "s\xe8vres"},
      {"Japanese", "\u65e5\u672c", "??"},
      {"decomposed", "e\u0301te\u0301", "e?te?"},
  };
  const std::string argument = dir + "/argument";
  CFrameWnd frame;
  for (const Folder& f : folders) {
    SCOPED_TRACE(f.name);
    const std::string install = dir + "/" + f.fileSystem;
    fs::create_directories(install + "/help");
    std::ofstream(install + "/help/index.html") << "<html></html>\n";
    fs::current_path(install);
    const std::string guide = install + "/help/index.html";
    const std::string shownGuide = dir + "/" + f.shown + "/help/index.html";

    boxes.clear();
    fs::remove(argument);
    Opener("printf '%s' \"$1\" > '" + argument + "'; exit 0");
    frame.OnHelpFinder();
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    std::ifstream in(argument, std::ios::binary);
    const std::string given((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(given, guide);

    // The program it starts fails: said with the opener's own status.
    Opener("exit 4");
    frame.OnHelpFinder();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0],
              "The user's guide could not be opened: the program the desktop's opener, xdg-open, started to open it "
              "failed (it ended with status 4).\r\n\r\nIt is the file " + shownGuide +
                  "\r\nOpen it with any web browser.");

    // Without its file: said missing, and no opener is run.
    boxes.clear();
    fs::remove(install + "/help/index.html");
    fs::remove(argument);
    Opener("printf '%s' \"$1\" > '" + argument + "'; exit 0");
    frame.OnHelpFinder();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "The user's guide could not be opened: its file is missing.\r\n\r\nIt should be the file " +
                            shownGuide);
    EXPECT_FALSE(fs::exists(argument));
  }
}

// How the opener failed is what the guide's box says: it is missing, it
// cannot be run, it ends with a failure (its own statuses told apart) or is
// killed.
TEST_F(OpenerFailure, TheGuidesBoxSaysHowTheOpenerFailed) {
  SetShellOpenerWait(120000);
  struct Row {
    const char* name;
    std::string script;  // the whole stand-in; empty: none on the search path
    std::string says;
  };
  const Row rows[] = {
      {"none", "",
       "no web browser could be started: the desktop's opener, xdg-open, is not on the search path (it comes with "
       "the package xdg-utils)"},
      {"cannot be run", "#!/nonexistent/interpreter\n",
       "the desktop's opener, xdg-open, could not be started (no such file or directory)"},
      {"no program", "#!/bin/sh\nexit 3\n",
       "no web browser could be started: the desktop's opener, xdg-open, found no program to open it (it ended "
       "with status 3)"},
      {"no such file", "#!/bin/sh\nexit 2\n",
       "the desktop's opener, xdg-open, found no such file (it ended with status 2)"},
      {"other status", "#!/bin/sh\nexit 1\n",
       "the desktop's opener, xdg-open, could not open it (it ended with status 1)"},
      {"killed", "#!/bin/sh\nkill -KILL $$\n", "the desktop's opener, xdg-open, was ended by signal 9"},
  };
  CFrameWnd frame;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    boxes.clear();
    const std::string script = dir + "/bin/xdg-open";
    fs::remove(script);
    if (!row.script.empty()) {
      std::ofstream(script) << row.script;
      fs::permissions(script, fs::perms::owner_all);
    }
    // Only the stand-in: one that cannot be run is never taken for another
    // opener further on the search path.
    ::setenv("PATH", (dir + "/bin").c_str(), 1);
    frame.OnHelpFinder();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "The user's guide could not be opened: " + row.says + ".\r\n\r\nIt is the file " + dir +
                            "/help/index.html\r\nOpen it with any web browser.");
  }
  // Nothing of these is said again later.
  CWinApp app("Opener test");
  for (int i = 0; i < 5; ++i) app.OnIdle(0);
  EXPECT_EQ(boxes.size(), 1u);
}
