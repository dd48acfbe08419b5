// "Update Nuvarine" through the view: the messages of a missing or unanswered
// version page and of an installation that is current, the list shown in the
// choice dialog, the download page opened in the browser, the packages and
// their work list, and the updater: never started without a Yes, and only
// one that the user installed in the install folder.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "Endpoints.h"
#include "ErrorWords.h"
#include "HttpTestServer.h"
#include "Image.h"
#include "InternetServices.h"
#include "MainFrame.h"
#include "Nuvarine2App.h"
#include "Nuvarine2View.h"
#include "Resource.h"
void SetRegistryStorePath(const std::string& path);

namespace {

namespace fs = std::filesystem;

QApplication& TestApplication() {
  static int argc = 1;
  static char name[] = "net_update_command_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    auto* a = new QApplication(argc, argv);
    RegisterNuvarineResources();
    return a;
  }();
  return *app;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteScript(const std::string& path, const std::string& body) {
  std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
  fs::permissions(path, fs::perms::owner_all);
}

bool WaitForFile(const std::string& path) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!fs::exists(path) && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return fs::exists(path);
}

class UpdateCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestApplication();
    install = fs::path(::testing::TempDir() + "/install-" +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name())
                  .lexically_normal()
                  .string();
    fs::create_directories(install + "/textures/CP");
    fs::create_directories(install + "/Textures");
    std::ofstream(install + "/textures/CP/CP.ini") << "[pictures]\nM31=andromeda.jpg\n";
    std::ofstream(install + "/Textures/version.txt") << "1.10";
    SetRegistryStorePath(install + "/registry.ini");
    LoadInstallEndpoints(install.c_str());
    g_endpoints().versionPageUrl = server.Base() + "/version.htm";
    g_endpoints().downloadPageUrl = server.Base() + "/download.htm";
    SetMessageBoxHandler([this](const CString& text, const CString& caption, UINT type) {
      boxes.push_back({text, caption, type});
      if ((type & MB_TYPEMASK) == MB_YESNO) return answerYes ? IDYES : IDNO;
      return IDOK;
    });
    view.m_installFolder = install.c_str();
    view.m_programVersion = "2.0.0 R7";
    view.m_planetLibraryVersion = "2.0.0 R7";
  }
  void TearDown() override { SetMessageBoxHandler(nullptr); }

  // Runs the command; the choice dialog, when it comes, is answered with the
  // radio button whose text starts with `radio` (empty: Cancel).
  void Run(const QString& radio) {
    shownList.clear();
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
      QWidget* modal = QApplication::activeModalWidget();
      if (!modal || modal->windowTitle() != "Update Nuvarine 2.0") return;
      for (auto* edit : modal->findChildren<QPlainTextEdit*>()) shownList = edit->toPlainText().toStdString();
      for (auto* r : modal->findChildren<QRadioButton*>())
        if (!radio.isEmpty() && r->text().startsWith(radio)) r->click();
      for (auto* b : modal->findChildren<QPushButton*>())
        if (b->text() == (radio.isEmpty() ? "Cancel" : "OK")) {
          b->click();
          break;
        }
    });
    watch.start(20);
    view.OnUpdateProgram();
    watch.stop();
  }
  void ServePage(const std::string& payload) {
    HttpTestServer::Reply page;
    page.contentType = "text/html";
    page.body = "<html><body>\r\n###" + payload + "###\r\n</body></html>";
    server.Set("/version.htm", page);
  }
  void ServeTexturesPackage() {
    ServePage("##textures " + server.Base() + "/textures.exe#1.5##");
    HttpTestServer::Reply package;
    package.body = std::string(5000, 'T');
    server.Set("/textures.exe", package);
  }

  struct Box {
    std::string text, caption;
    UINT type;
  };
  HttpTestServer server;
  std::string install;
  std::vector<Box> boxes;
  bool answerYes = false;
  std::string shownList;
  CNuvarine2View view;
};

TEST_F(UpdateCommandTest, PageProblemsAndACurrentInstallationEndInTheirMessage) {
  struct Row {
    std::string pageUrl;
    std::string payload;  // empty: no page (404)
    const char* text;
    const char* caption;
  };
  const Row rows[] = {
      {"", "",
       "No address is known for the version page of Nuvarine.\r\nIt can be given in the file endpoints.ini of the "
       "install folder (versionPageUrl=).",
       "Nuvarine 2.0"},
      {"ftp://example.org/version", "", "Impossible to connect", "Error"},
      {server.Base() + "/version.htm", "", "Impossible to connect !", "Error !  Nuvarine 2.0"},
      {server.Base() + "/version.htm", "##nuvarine http://h/maj.exe#2.007##textures http://h/t.exe#1.1##",
       "You have the last version of Nuvarine.", "Nuvarine 2.0"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.pageUrl + " " + row.payload);
    boxes.clear();
    g_endpoints().versionPageUrl = row.pageUrl;
    server.Set("/version.htm", HttpTestServer::Reply{404, "not here"});
    if (!row.payload.empty()) ServePage(row.payload);
    Run("downloading");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, row.text);
    EXPECT_EQ(boxes[0].caption, row.caption);
    EXPECT_TRUE(shownList.empty()) << "no choice is offered";
  }
  EXPECT_FALSE(fs::exists(install + "/update/travail.ini"));
}

// Answers that are no version page (a portal's page, zeros, compressed
// bytes, one endless line, an endless body) prove nothing about the versions:
// they are said to be unreadable, never "You have the last version".
TEST_F(UpdateCommandTest, GarbageAnswersAreSaidToBeUnreadable) {
  const char* const unreadable =
      "The answer of the server could not be read: it is not the version page of Nuvarine.\r\nNo update was "
      "looked for.";
  HttpTestServer::Reply portal;
  portal.contentType = "text/html";
  portal.body = "<!DOCTYPE html><html><head><title>Hotel Wi-Fi</title></head><body><form action=/login>"
                "Accept the terms</form></body></html>";
  HttpTestServer::Reply zeros;  // promises 2 GiB, sends zeros and stops
  zeros.body = std::string(100000, '\0');
  zeros.declaredLength = 2ll << 30;
  zeros.dropAfter = 100000;
  HttpTestServer::Reply endless;
  endless.endless = true;
  HttpTestServer::Reply bomb;  // a gzip stream of zeros, sent as gzip
  bomb.contentType = "text/html\r\nContent-Encoding: gzip";
  bomb.body = std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03", 10) + std::string(5000, '\0');
  HttpTestServer::Reply line;
  line.body = std::string(20 << 20, 'A');
  HttpTestServer::Reply empty;
  const std::pair<const char*, HttpTestServer::Reply> rows[] = {
      {"portal", portal}, {"zeros", zeros}, {"endless", endless}, {"gzip", bomb}, {"line", line}, {"empty", empty}};
  for (const auto& [name, reply] : rows) {
    SCOPED_TRACE(name);
    boxes.clear();
    server.Set("/version.htm", reply);
    Run("downloading");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, unreadable);
    EXPECT_EQ(boxes[0].caption, "Error !  Nuvarine 2.0");
    EXPECT_TRUE(shownList.empty());
  }
}

// A server that trickles its page (20 bytes a second: 2000 bytes take 100 s)
// shows the download window; its Stop, or a close of the program, ends the
// command at once without a message.
TEST_F(UpdateCommandTest, ASlowPageShowsItsWindowAndStopOrCloseEndsIt) {
  HttpTestServer::Reply slow;
  slow.body = "<html>" + std::string(3000, ' ') + "#####textures " + server.Base() + "/t.exe#1.5######";
  slow.bytesPerSecond = 20;
  server.Set("/version.htm", slow);
  for (const bool close : {false, true}) {
    SCOPED_TRACE(close);
    boxes.clear();
    view.m_closeRequested = false;
    bool shown = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() || w->windowTitle() != "Downloading in progress...") continue;
        shown = true;
        if (close) {
          view.m_closeRequested = true;
        } else {
          for (auto* b : w->findChildren<QPushButton*>())
            if (b->text() == "Stop") b->click();
        }
      }
    });
    watch.start(50);
    view.OnUpdateProgram();
    watch.stop();
    EXPECT_TRUE(shown);
    EXPECT_TRUE(boxes.empty()) << boxes[0].text;
    EXPECT_TRUE(shownList.empty());
  }
  view.m_closeRequested = false;
}

TEST_F(UpdateCommandTest, TheDownloadPageOpensInTheBrowserAndTheProgramGoesOn) {
  // A stand-in for the desktop's opener records the address it was given.
  const std::string bin = install + "/bin";
  fs::create_directories(bin);
  WriteScript(bin + "/xdg-open", "echo \"$1\" > '" + install + "/opened.tmp'; mv '" + install + "/opened.tmp' '" +
                                     install + "/opened'");
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", (bin + ":" + path).c_str(), 1);
  ServePage("##nuvarine " + server.Base() + "/maj.exe#2.0081##");
  Run("go to");
  setenv("PATH", path.c_str(), 1);
  EXPECT_EQ(shownList, "The version 2.008 (revision 1) of Nuvarine is available.");
  ASSERT_TRUE(WaitForFile(install + "/opened"));
  EXPECT_EQ(ReadAll(install + "/opened"), server.Base() + "/download.htm\n");
  EXPECT_TRUE(boxes.empty());
  EXPECT_FALSE(view.m_closeRequested);
  EXPECT_FALSE(fs::exists(install + "/update/maj.exe"));
}

TEST_F(UpdateCommandTest, NoDownloadPageIsToldWithWhereToGiveOne) {
  g_endpoints().downloadPageUrl.clear();
  ServePage("##nuvarine " + server.Base() + "/maj.exe#2.0081##");
  Run("go to");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text,
            "No address is known for the download page of Nuvarine.\r\nIt can be given in the file endpoints.ini of "
            "the install folder (downloadPageUrl=).");
  EXPECT_FALSE(view.m_closeRequested);
}

TEST_F(UpdateCommandTest, CancelDownloadsNothing) {
  ServeTexturesPackage();
  Run("");
  EXPECT_EQ(shownList, "Version 1.500 of textures files\n");
  EXPECT_TRUE(boxes.empty());
  EXPECT_FALSE(fs::exists(install + "/update/textures.exe"));
  EXPECT_FALSE(fs::exists(install + "/update/travail.ini"));
}

TEST_F(UpdateCommandTest, APackageAddressThatCannotBeSplitIsSaidAndLeavesNothing) {
  // A good package beside it is not fetched either: the installation stops first.
  ServePage("##textures " + server.Base() + "/textures.exe#1.5##aide ftp://127.0.0.1/aide.exe#1.5##");
  HttpTestServer::Reply package;
  package.body = std::string(5000, 'T');
  server.Set("/textures.exe", package);
  Run("downloading");
  EXPECT_NE(shownList.find("Version 1.500 of Nuvarine2.hlp file"), std::string::npos) << shownList;
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Impossible to connect");
  EXPECT_EQ(boxes[0].caption, "Error");
  EXPECT_FALSE(fs::exists(install + "/update/travail.ini"));
  EXPECT_FALSE(fs::exists(install + "/update/textures.exe"));
  EXPECT_FALSE(fs::exists(install + "/textures/CP/CP.ini.bak"));
  EXPECT_FALSE(view.m_closeRequested);
}

TEST_F(UpdateCommandTest, WithoutAnUpdaterThePackagesStayAndThePlaceIsTold) {
  ServeTexturesPackage();
  Run("downloading");
  EXPECT_EQ(ReadAll(install + "/update/textures.exe"), std::string(5000, 'T'));
  const std::string list = ReadAll(install + "/update/travail.ini");
  ASSERT_EQ(list.size(), 200u);
  EXPECT_EQ(list.substr(0, list.find('\0')), install + "\\update\\textures.exe");
  EXPECT_EQ(ReadAll(install + "/textures/CP/CP.ini.bak"), ReadAll(install + "/textures/CP/CP.ini"));
  EXPECT_EQ(fs::status(install + "/update/textures.exe").permissions() & fs::perms::owner_exec, fs::perms::none);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find(install + "/update"), std::string::npos) << boxes[0].text;
  EXPECT_EQ(boxes[0].text.find("antivirus"), std::string::npos) << "no close is announced";
  EXPECT_FALSE(view.m_closeRequested);
}

TEST_F(UpdateCommandTest, AnInstalledUpdaterRunsOnlyAfterYesAndTheProgramThenCloses) {
  const std::string marker = install + "/updater-ran";
  WriteScript(install + "/updatenuvarine", "pwd > '" + marker + ".tmp'; mv '" + marker + ".tmp' '" + marker + "'");
  for (const bool yes : {false, true}) {
    SCOPED_TRACE(yes);
    boxes.clear();
    answerYes = yes;
    ServeTexturesPackage();
    Run("downloading");
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_NE(boxes[0].text.find("The program will have to close itself"), std::string::npos);
    EXPECT_EQ(boxes[0].caption, "Update");
    EXPECT_NE(boxes[1].text.find(install + "/updatenuvarine"), std::string::npos) << boxes[1].text;
    EXPECT_EQ(boxes[1].type & MB_TYPEMASK, MB_YESNO);
    EXPECT_NE(boxes[1].type & MB_DEFBUTTON2, 0u) << "No is the default answer";
    EXPECT_EQ(view.m_closeRequested, yes);
    if (!yes) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      EXPECT_FALSE(fs::exists(marker));
    } else {
      ASSERT_TRUE(WaitForFile(marker));
      EXPECT_EQ(fs::canonical(ReadAll(marker).substr(0, ReadAll(marker).size() - 1)), fs::canonical(install));
    }
  }
}

// A package that did not arrive is said, with its reason, before anything
// is offered; the update then goes on with those that arrived: only they
// are in the work list, and the installed updater is offered as usual.
TEST_F(UpdateCommandTest, PackagesThatDidNotArriveAreSaidBeforeTheUpdaterIsOffered) {
  const std::string marker = install + "/updater-ran";
  WriteScript(install + "/updatenuvarine", "touch '" + marker + "'");
  HttpTestServer::Reply package;
  package.body = std::string(5000, 'T');
  server.Set("/textures.exe", package);
  HttpTestServer::Reply cut = package;  // the connection ends after 1000 of its 5000 bytes
  cut.dropAfter = 1000;
  server.Set("/sondes.exe", cut);
  // The help package is answered 404; a folder stands where the library's goes.
  fs::create_directories(install + "/update/orbicalc.exe");
  const std::string base = server.Base();
  ServePage("##orbicalc " + base + "/orbicalc.exe#2.0081##sondes " + base + "/sondes.exe#1.5##textures " + base +
            "/textures.exe#1.5##aide " + base + "/aide.exe#1.5##");
  server.Set("/orbicalc.exe", package);
  answerYes = true;
  Run("downloading");
  ASSERT_EQ(boxes.size(), 3u);
  const std::string& said = boxes[0].text;
  const std::string lead =
      "Some packages of the update did not arrive:\r\n"
      "- orbicalc.exe (the Orbicalc library): it could not be written as " +
      install + "/update/orbicalc.exe: " + ErrorWords(EISDIR) + "\r\n"
                "- sondes.exe (the 3D object data): the transfer stopped before the end: ";
  EXPECT_EQ(said.substr(0, lead.size()), lead) << said;
  const std::string tail =
      "\r\n- aide.exe (the help file): the server answered 404 Not Found\r\n"
      "The update goes on with those that arrived: textures.exe.";
  ASSERT_GT(said.size(), lead.size() + tail.size()) << said;
  EXPECT_EQ(said.substr(said.size() - tail.size()), tail) << said;
  EXPECT_EQ(boxes[0].caption, "Update");
  EXPECT_EQ(boxes[0].type & MB_ICONMASK, MB_ICONWARNING);
  EXPECT_NE(boxes[1].text.find("The program will have to close itself"), std::string::npos);
  EXPECT_EQ(boxes[2].type & MB_TYPEMASK, MB_YESNO);
  EXPECT_TRUE(view.m_closeRequested);
  EXPECT_TRUE(WaitForFile(marker));
  const std::string list = ReadAll(install + "/update/travail.ini");
  ASSERT_EQ(list.size(), 200u);
  EXPECT_EQ(list.substr(0, list.find('\0')), install + "\\update\\textures.exe");
  EXPECT_EQ(ReadAll(install + "/update/textures.exe"), package.body);
  EXPECT_FALSE(fs::exists(install + "/update/sondes.exe"));
  EXPECT_TRUE(fs::is_directory(install + "/update/orbicalc.exe"));
  view.m_closeRequested = false;
}

// Without an updater, the packages that did not arrive are said before the
// place of those that did.
TEST_F(UpdateCommandTest, WithoutAnUpdaterTheMissingPackagesAreSaidFirst) {
  ServePage("##textures " + server.Base() + "/textures.exe#1.5##aide " + server.Base() + "/aide.exe#1.5##");
  HttpTestServer::Reply package;
  package.body = std::string(5000, 'T');
  server.Set("/textures.exe", package);
  Run("downloading");
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text,
            "Some packages of the update did not arrive:\r\n"
            "- aide.exe (the help file): the server answered 404 Not Found\r\n"
            "The update goes on with those that arrived: textures.exe.");
  EXPECT_NE(boxes[1].text.find("The update packages are in the folder " + install + "/update"), std::string::npos)
      << boxes[1].text;
  EXPECT_FALSE(view.m_closeRequested);
}

// When no package arrived the update has failed: said with each reason, and
// neither the close nor the updater is offered, even with one installed.
TEST_F(UpdateCommandTest, AnUpdateOfWhichNothingArrivedFailsAndOffersNoUpdater) {
  WriteScript(install + "/updatenuvarine", "touch '" + install + "/updater-ran'");
  const std::string base = server.Base();
  ServePage("##nuvarine " + base + "/maj.exe#2.0081##textures " + base + "/textures.exe#1.5##");
  HttpTestServer::Reply broken;
  broken.status = 500;
  server.Set("/textures.exe", broken);
  answerYes = true;
  Run("downloading");
  ASSERT_EQ(boxes.size(), 1u) << boxes.back().text;
  EXPECT_EQ(boxes[0].text,
            "The update failed: none of its packages arrived.\r\n"
            "- maj.exe (the program): the server answered 404 Not Found\r\n"
            "- textures.exe (the textures): the server answered 500 Internal Server Error\r\n"
            "Nuvarine 2 goes on with its present version.");
  EXPECT_EQ(boxes[0].caption, "Update");
  EXPECT_EQ(boxes[0].type & MB_ICONMASK, MB_ICONERROR);
  EXPECT_FALSE(view.m_closeRequested);
  EXPECT_EQ(ReadAll(install + "/update/travail.ini"), "");
}

// Cancel in the progress window says nothing and offers nothing, even after
// a package arrived: the program goes on.
TEST_F(UpdateCommandTest, CancelDuringTheDownloadsSaysNothingAndOffersNothing) {
  WriteScript(install + "/updatenuvarine", "touch '" + install + "/updater-ran'");
  HttpTestServer::Reply package;
  package.body = std::string(5000, 'M');
  server.Set("/maj.exe", package);
  HttpTestServer::Reply stalled;  // sends 1000 bytes, then nothing until the end of the test
  stalled.body = std::string(5000, 'T');
  stalled.stallAfter = 1000;
  server.Set("/textures.exe", stalled);
  const std::string base = server.Base();
  ServePage("##nuvarine " + base + "/maj.exe#2.0081##textures " + base + "/textures.exe#1.5##");
  answerYes = true;
  // Cancel once the textures package is being downloaded (its size was
  // asked first, with a request of its own).
  bool pressed = false;
  QTimer cancel;
  QObject::connect(&cancel, &QTimer::timeout, [&] {
    if (pressed || server.RequestCount("/textures.exe") < 2) return;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (!w->isVisible() || w->windowTitle() != "Update Nuvarine 2") continue;
      for (auto* b : w->findChildren<QPushButton*>())
        if (b->text() == "Cancel") {
          b->click();
          pressed = true;
        }
    }
  });
  cancel.start(20);
  Run("downloading");
  cancel.stop();
  EXPECT_TRUE(pressed);
  EXPECT_TRUE(boxes.empty()) << boxes[0].text;
  EXPECT_FALSE(view.m_closeRequested);
  EXPECT_EQ(ReadAll(install + "/update/maj.exe"), package.body);
  EXPECT_FALSE(fs::exists(install + "/update/textures.exe"));
}

// A package server that takes each request and never answers: Cancel in the
// progress window, or the program's close, ends the size queries at once and
// the window goes, without a message. The waits of a session are far longer
// than the bound; should the command outlast it, the server answers so that
// the test ends.
TEST_F(UpdateCommandTest, CancelOrCloseEndsTheSizeQueriesOfASilentServerAtOnce) {
  WriteScript(install + "/updatenuvarine", "touch '" + install + "/updater-ran'");
  answerYes = true;
  const std::string base = server.Base();
  ServePage("##nuvarine " + base + "/maj.exe#2.0081##sondes " + base + "/sondes.exe#1.5##textures " + base +
            "/textures.exe#1.5##");
  HttpTestServer::Reply silent;
  silent.hold = true;
  silent.body = std::string(3000, 'P');
  for (const char* path : {"/maj.exe", "/sondes.exe", "/textures.exe"}) server.Set(path, silent);
  constexpr double kBound = 10.0;
  for (const bool close : {false, true}) {
    SCOPED_TRACE(close ? "close" : "Cancel");
    boxes.clear();
    view.m_closeRequested = false;
    bool stopped = false;
    std::chrono::steady_clock::time_point at;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
      if (stopped) {
        if (std::chrono::duration<double>(std::chrono::steady_clock::now() - at).count() > kBound) server.Release();
        return;
      }
      // The first size query has reached the server, and the window is shown.
      if (server.RequestCount("/maj.exe") < 1) return;
      for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() || w->windowTitle() != "Update Nuvarine 2") continue;
        at = std::chrono::steady_clock::now();
        stopped = true;
        if (close) {
          view.m_closeRequested = true;
        } else {
          for (auto* b : w->findChildren<QPushButton*>())
            if (b->text() == "Cancel") b->click();
        }
      }
    });
    watch.start(20);
    const int before = static_cast<int>(server.Requests().size());
    Run("downloading");
    watch.stop();
    ASSERT_TRUE(stopped);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - at).count();
    EXPECT_LT(seconds, kBound) << "the progress window stayed " << seconds << " s";
    for (QWidget* w : QApplication::topLevelWidgets())
      EXPECT_FALSE(w->isVisible() && w->windowTitle() == "Update Nuvarine 2");
    EXPECT_TRUE(boxes.empty()) << boxes[0].text;
    EXPECT_EQ(view.m_closeRequested, close);
    // The version page, then one size query.
    if (seconds < kBound) {
      EXPECT_EQ(static_cast<int>(server.Requests().size()) - before, 2);
    }
    EXPECT_FALSE(fs::exists(install + "/updater-ran"));
  }
  view.m_closeRequested = false;
}

// A page offering the updater's package, which arrives, and the textures,
// which do not: nothing is left for the updater to install, so the update
// has failed and no updater is offered.
TEST_F(UpdateCommandTest, AnUpdateOfWhichOnlyTheUpdatersPackageArrivedFails) {
  WriteScript(install + "/updatenuvarine", "touch '" + install + "/updater-ran'");
  const std::string base = server.Base();
  ServePage("##update " + base + "/update.exe#1.5##textures " + base + "/textures.exe#1.5##");
  HttpTestServer::Reply package;
  package.body = std::string(5000, 'U');
  server.Set("/update.exe", package);
  answerYes = true;
  Run("downloading");
  EXPECT_NE(shownList.find("UpdateNuvarine.exe"), std::string::npos) << shownList;
  ASSERT_EQ(boxes.size(), 1u) << boxes.back().text;
  EXPECT_EQ(boxes[0].text,
            "The update failed: none of the packages to install arrived, only the updater's (update.exe).\r\n"
            "- textures.exe (the textures): the server answered 404 Not Found\r\n"
            "Nuvarine 2 goes on with its present version.");
  EXPECT_EQ(boxes[0].caption, "Update");
  EXPECT_EQ(boxes[0].type & MB_ICONMASK, MB_ICONERROR);
  EXPECT_FALSE(view.m_closeRequested);
  EXPECT_FALSE(fs::exists(install + "/updater-ran"));
  EXPECT_EQ(ReadAll(install + "/update/travail.ini"), "");
}

// A link planted where the placements' copy goes is not written through:
// the person's file is untouched, and the update says so before it offers
// anything.
TEST_F(UpdateCommandTest, ALinkAtThePlacementsCopyIsSaidAndNotWrittenThrough) {
  const std::string person = install + "-outside.txt";
  std::ofstream(person, std::ios::binary) << "my own notes, kept outside\n";
  const std::string backup = install + "/textures/CP/CP.ini.bak";
  fs::remove(backup);
  fs::create_symlink(person, backup);
  ServeTexturesPackage();
  Run("downloading");
  EXPECT_EQ(ReadAll(person), "my own notes, kept outside\n");
  EXPECT_TRUE(fs::is_symlink(backup));
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, "The picture placements were not backed up:\r\n- " + backup +
                               ": it is a symbolic link; the link is left as it is\r\n"
                               "The update goes on with those that arrived: textures.exe.");
  EXPECT_EQ(boxes[0].type & MB_ICONMASK, MB_ICONWARNING);
  EXPECT_NE(boxes[1].text.find("The update packages are in the folder " + install + "/update"), std::string::npos)
      << boxes[1].text;
  fs::remove(backup);
  fs::remove(person);
}

// The updater is started after whatever this program did with its signals
// (SIGPIPE ignored after a telescope connection): it begins with none
// ignored and none blocked.
TEST_F(UpdateCommandTest, TheUpdaterBeginsWithDefaultSignals) {
  const std::string marker = install + "/updater-signals";
  // Read with shell builtins only, so that no forked reader catches the
  // shell while it blocks every signal around that fork.
  WriteScript(install + "/updatenuvarine",
              "while read -r key value; do case $key in SigIgn:|SigBlk:) echo \"$key $value\";; esac; done "
              "< /proc/self/status > '" + marker + ".tmp'; mv '" + marker + ".tmp' '" + marker + "'");
  const sighandler_t savedPipe = ::signal(SIGPIPE, SIG_IGN);
  answerYes = true;
  ServeTexturesPackage();
  Run("downloading");
  ::signal(SIGPIPE, savedPipe);
  ASSERT_TRUE(WaitForFile(marker));
  std::istringstream lines(ReadAll(marker));
  std::string key, value;
  int seen = 0;
  while (lines >> key >> value) {
    SCOPED_TRACE(key);
    EXPECT_EQ(std::stoull(value, nullptr, 16), 0u) << value;
    ++seen;
  }
  EXPECT_EQ(seen, 2);
}

// A downloaded cloud map whose picture claims far more pixels than its
// bytes could hold keeps the previous map, and the user is told what was
// wrong with it; a good one replaces it without a word, larger than the
// Earth's texture or not.
TEST_F(UpdateCommandTest, ARefusedCloudMapIsSaidAndKeepsThePreviousMap) {
  const std::string target = install + "/textures/nuagestr.jpg";
  fs::create_directories(install + "/textures");
  std::ofstream(target, std::ios::binary) << "previous map";
  HttpTestServer::Reply bomb;
  bomb.body = ReadAll(std::string(NUVARINE_TEST_DATA) + "/hostile/picture-claims-16384-square.jpg");
  ASSERT_EQ(bomb.body.size(), 177u);
  server.Set("/clouds.jpg", bomb);
  g_endpoints().testHost = server.Host();
  for (std::string& url : g_endpoints().cloudMapUrl) url.clear();
  g_endpoints().cloudMapUrl[0] = server.Base() + "/clouds.jpg";
  view.m_textureLevel = 2;
  view.DownloadCloudMap(true);  // as asked for by the user
  EXPECT_EQ(ReadAll(target), "previous map");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find("cloud map was not used: its picture is damaged, cut short, or far less than its "
                               "header claims"),
            std::string::npos)
      << boxes[0].text;

  // A sound arithmetic-coded picture: a kind no download is taken in, said once.
  HttpTestServer::Reply arithmetic;
  arithmetic.body = ReadAll(std::string(NUVARINE_TEST_DATA) + "/hostile/sound-arithmetic-uniform-last-rows.jpg");
  server.Set("/clouds.jpg", arithmetic);
  view.DownloadCloudMap(true);
  EXPECT_EQ(ReadAll(target), "previous map");
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_NE(boxes[1].text.find("cloud map was not used: its picture is an arithmetic-coded JPEG, a kind that is "
                               "not supported in downloads"),
            std::string::npos)
      << boxes[1].text;

  const std::string good = install + "/good.jpg";
  CImage clouds;
  for (int width : {256, 4096}) {  // within the level's 2048 pixels, and twice them
    clouds.Attach(imaging::NewDib(width, width / 2, 24, 0), CImage::kColor24Bit);
    ASSERT_TRUE(clouds.Save(good.c_str(), CImage::kFormatJpeg, 80));
    HttpTestServer::Reply map;
    map.body = ReadAll(good);
    server.Set("/clouds.jpg", map);
    view.DownloadCloudMap(true);
    EXPECT_EQ(ReadAll(target), map.body) << width;
    EXPECT_EQ(boxes.size(), 2u);
  }
}

// The refresh every three hours runs by itself: a refused map is said on
// standard error and in the status bar, never in a box that a server
// answering badly would bring up at every refresh.
TEST_F(UpdateCommandTest, TheAutomaticRefreshSaysARefusedMapWithoutABox) {
  g_startupSequenceEnabled = false;
  CSingleDocTemplate tpl(IDR_MAINFRAME, RUNTIME_CLASS(CNuvarine2Doc), RUNTIME_CLASS(CMainFrame),
                         RUNTIME_CLASS(CNuvarine2View));
  ASSERT_NE(tpl.OpenDocumentFile(nullptr), nullptr);
  auto* frame = dynamic_cast<CMainFrame*>(AfxGetMainWnd());
  ASSERT_NE(frame, nullptr);
  auto* shown = dynamic_cast<CNuvarine2View*>(frame->GetActiveView());
  ASSERT_NE(shown, nullptr);
  // The window stays hidden: no frame is drawn, and no other refresh runs.
  shown->m_autoUpdateElements = false;

  const std::string target = install + "/textures/nuagestr.jpg";
  std::ofstream(target, std::ios::binary) << "previous map";
  HttpTestServer::Reply bomb;
  bomb.body = ReadAll(std::string(NUVARINE_TEST_DATA) + "/hostile/picture-claims-16384-square.jpg");
  server.Set("/clouds.jpg", bomb);
  g_endpoints().testHost = server.Host();
  for (std::string& url : g_endpoints().cloudMapUrl) url.clear();
  g_endpoints().cloudMapUrl[0] = server.Base() + "/clouds.jpg";
  shown->m_installFolder = install.c_str();
  shown->m_textureLevel = 2;
  shown->m_planetariumMode = false;
  shown->m_realTimeCloudMap = true;
  shown->m_showAtmospheres = true;
  shown->m_frameCounter = 100;
  // Two refreshes, each three hours after the one before, the server
  // refusing both times. The computer's date: the frames drawn while the
  // map downloads see the refresh done.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const double jd = 2440587.5 + static_cast<double>(std::time(nullptr)) / 86400.0;
    shown->m_lastCloudMapDate = jd - 0.13;
    ::testing::internal::CaptureStderr();
    shown->RunCloudMapRefresh(jd);
    AfxRunMainLoopCalls();  // the download runs after the frame
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(shown->m_lastCloudMapDate, jd) << "the refresh did not run";
    EXPECT_EQ(ReadAll(target), "previous map");
    EXPECT_TRUE(boxes.empty()) << boxes[0].text;
    const std::string lead = "nuvarine2: the downloaded cloud map was not used: ";
    const size_t at = said.find(lead);
    ASSERT_NE(at, std::string::npos) << said;
    const size_t from = at + lead.size();
    const std::string why = said.substr(from, said.find('\n', from) - from);
    EXPECT_FALSE(why.empty());
    const std::string status = frame->m_wndStatusBar.GetPaneText(0).c_str();
    EXPECT_EQ(status.rfind("The downloaded cloud map was not used: " + why, 0), 0u) << status;
    frame->SetMessageText(nullptr);
  }
  // Closed as a window that is not the main one: the main window's close
  // would end every later modal loop of this test program.
  AfxGetApp()->m_pMainWnd = nullptr;
  frame->DestroyWindow();
  QCoreApplication::processEvents();
}

TEST_F(UpdateCommandTest, ANonExecutableUpdaterIsNotStarted) {
  std::ofstream(install + "/updatenuvarine") << "#!/bin/sh\ntouch '" << install << "/updater-ran'\n";
  ServeTexturesPackage();
  answerYes = true;
  Run("downloading");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find(install + "/update"), std::string::npos);
  EXPECT_FALSE(view.m_closeRequested);
  EXPECT_FALSE(fs::exists(install + "/updater-ran"));
}

// Installed under a folder named with letters of the code page, the boxes of
// the update name its files in the program's code page, as every box takes
// them (never the file system's UTF-8 bytes read as code-page letters); the
// updater's work list still names the packages as the file system does.
TEST_F(UpdateCommandTest, TheBoxesNameAnAccentedInstallFolderInTheProgramsCodePage) {
  const std::string accented = install + "/s\u00e8vres";
  const std::string shown = install + "/s\xe8vres";
  fs::create_directories(accented + "/textures/CP");
  fs::create_directories(accented + "/Textures");
  std::ofstream(accented + "/textures/CP/CP.ini") << "[pictures]\nM31=andromeda.jpg\n";
  std::ofstream(accented + "/Textures/version.txt") << "1.10";
  // The placements' copy cannot be made: a folder stands in its place.
  fs::create_directories(accented + "/textures/CP/CP.ini.bak/kept");
  view.m_installFolder = accented.c_str();
  for (const bool withUpdater : {false, true}) {
    SCOPED_TRACE(withUpdater);
    if (withUpdater) WriteScript(accented + "/updatenuvarine", "exit 0");
    boxes.clear();
    answerYes = false;
    ServeTexturesPackage();
    Run("downloading");
    const std::string list = ReadAll(accented + "/update/travail.ini");
    ASSERT_EQ(list.size(), 200u);
    EXPECT_EQ(list.substr(0, list.find('\0')), accented + "\\update\\textures.exe");
    ASSERT_EQ(boxes.size(), withUpdater ? 3u : 2u);
    for (const Box& box : boxes) EXPECT_EQ(box.text.find("\xC3"), std::string::npos) << box.text;
    EXPECT_EQ(boxes[0].text.rfind("The picture placements were not backed up:\r\n- " + shown +
                                      "/textures/CP/CP.ini.bak: ",
                                  0),
              0u)
        << boxes[0].text;
    if (!withUpdater) {
      EXPECT_EQ(boxes[1].text, "The update packages are in the folder " + shown +
                                   "/update.\r\nNo updater program (updatenuvarine) is installed in " + shown +
                                   " to apply them: Nuvarine 2 goes on with its present version.");
    } else {
      EXPECT_EQ(boxes[2].text, "Start the updater " + shown +
                                   "/updatenuvarine now ?\r\nNuvarine 2 will then close so that it can replace its "
                                   "files.");
    }
  }
}

}  // namespace
