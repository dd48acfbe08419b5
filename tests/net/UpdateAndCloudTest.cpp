// The program update's page, comparison and package downloads, and the
// cloud map's download, against a server of the test's own.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <sstream>
#include <thread>

#include "../support/MadeJpeg.h"
#include "../support/MadePictures.h"
#include "../support/ScanBombJpeg.h"
#include "CloudMap.h"
#include "ErrorWords.h"
#include "HttpTestServer.h"
#include "Image.h"
#include "JpegRead.h"
#include "ProgramUpdate.h"

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string FolderFor(const char* prefix) {
  const std::string folder =
      ::testing::TempDir() + "/" + prefix + ::testing::UnitTest::GetInstance()->current_test_info()->name();
  fs::create_directories(folder);
  return folder;
}

TEST(VersionNumbers, FollowTheDesignedConversions) {
  EXPECT_FLOAT_EQ(VersionNumberFromText("2.0.0 R7"), 2.007f);
  EXPECT_FLOAT_EQ(VersionNumberFromText("2.1.3 R12"), 2.1312f);
  const std::string folder = FolderFor("v-");
  std::ofstream(folder + "/ten.txt") << "1.10";
  std::ofstream(folder + "/empty.txt");
  EXPECT_FLOAT_EQ(ReadVersionFile(folder + "/ten.txt"), 1.1f);
  EXPECT_FLOAT_EQ(ReadVersionFile(folder + "/empty.txt"), 1.001f);
  EXPECT_FLOAT_EQ(ReadVersionFile(folder + "/missing.txt"), 1.001f);
}

TEST(VersionPages, ListOnlyNewerComponents) {
  struct Row {
    const char* page;
    std::array<float, kComponentCount> installed;
    const char* list;
    int wanted;  // the component whose address stays, -1 for none
  };
  const std::array<float, kComponentCount> base = {1.001f, 2.007f, 2.007f, 1.001f, 1.1f, 1.001f};
  const Row rows[] = {
      {"<html>###\r\n##nuvarine http://h/maj.exe#2.0081##\r\n###</html>", base,
       "The version 2.008 (revision 1) of Nuvarine is available.", kProgram},
      {"#####nuvarine http://h/maj.exe#2.007#####", base, "", -1},
      {"#####textures http://h/textures.exe#1.10#####", base, "", -1},
      {"#####textures http://h/textures.exe#1.2#####", base, "Version 1.200 of textures files\r\n", kTextures},
      {"#####aide http://h/aide.exe#1.001#####", base, "", -1},
      {"#####aide http://h/aide.exe#1.002#####", base, "Version 1.002 of Nuvarine2.hlp file\r\n", kHelp},
      {"no markers at all", base, "", -1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.page);
    VersionPage page = ParseVersionPage(row.page);
    EXPECT_EQ(BuildUpdateList(page, row.installed), row.list);
    for (int c = 0; c < kComponentCount; ++c) EXPECT_EQ(!page.url[c].empty(), c == row.wanted) << c;
  }
}

class UpdateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    install = fs::path(FolderFor("u-")).lexically_normal().string();
    fs::create_directories(install + "/textures/CP");
    std::ofstream(install + "/textures/CP/CP.ini") << "[pictures]\nM31=andromeda.jpg\n";
    // Far beyond what a loaded machine needs: only a hang reaches them.
    limits.connectTimeoutMs = 60000;
    limits.lowSpeedSeconds = 120;
  }
  std::string install;
  HttpTestServer server;
  InternetLimits limits;
};

std::vector<std::string> Records(const std::string& list) {
  std::vector<std::string> names;
  for (size_t at = 0; at + 200 <= list.size(); at += 200) {
    const std::string record = list.substr(at, 200);
    names.push_back(record.substr(0, record.find('\0')));
  }
  return names;
}

size_t LeftTemporaries(const std::string& folder) {
  size_t n = 0;
  for (const auto& e : fs::directory_iterator(folder)) n += e.path().filename().string().find(".part-") != std::string::npos;
  return n;
}

TEST_F(UpdateTest, OneTexturesPackageGivesOneRecordAndTheBackup) {
  HttpTestServer::Reply package;
  package.body = std::string(3000, 'P');
  server.Set("/textures.exe", package);
  VersionPage page = ParseVersionPage("###\r\n##textures " + server.Base() + "/textures.exe#1.5##\r\n###");
  ASSERT_FALSE(BuildUpdateList(page, {1.001f, 2.007f, 2.007f, 1.001f, 1.1f, 1.001f}).empty());
  UpdateProgress progress;
  const UpdateInstallation done = InstallUpdates(page.url, install, {}, progress, limits);
  EXPECT_FALSE(done.stopped);
  ASSERT_EQ(done.packages.size(), 1u);
  EXPECT_TRUE(done.AllDelivered());
  bool failed = true;
  EXPECT_EQ(UpdateInstallationMessage(done, failed), "");
  EXPECT_FALSE(failed);
  EXPECT_EQ(ReadAll(install + "/update/textures.exe"), package.body);
  const std::string list = ReadAll(install + "/update/travail.ini");
  ASSERT_EQ(list.size(), 200u);
  EXPECT_EQ(list.substr(0, list.find('\0')), install + "\\update\\textures.exe");
  EXPECT_EQ(ReadAll(install + "/textures/CP/CP.ini.bak"), ReadAll(install + "/textures/CP/CP.ini"));
  EXPECT_EQ(progress.totalPercent.load(), 100);
  // Only the package itself and the list were written: nothing is unpacked.
  size_t files = 0;
  for (const auto& e : fs::directory_iterator(install + "/update")) files += e.is_regular_file();
  EXPECT_EQ(files, 2u);
  EXPECT_FALSE((fs::status(install + "/update/textures.exe").permissions() & fs::perms::owner_exec) != fs::perms::none);
}

TEST_F(UpdateTest, UndeliveredPackagesGetNoRecordAndLargePackagesCountRight) {
  HttpTestServer::Reply big;
  // Past 21 MB a 32-bit percentage would overflow.
  big.body = std::string(22 * 1024 * 1024, 'B');
  server.Set("/maj.exe", big);
  std::array<std::string, kComponentCount> urls;
  urls[kProgram] = server.Base() + "/maj.exe";
  urls[kHelp] = server.Base() + "/aide.exe";  // answered 404
  UpdateProgress progress;
  const UpdateInstallation done = InstallUpdates(urls, install, {}, progress, limits);
  EXPECT_FALSE(done.stopped);
  ASSERT_EQ(done.packages.size(), 2u);
  EXPECT_TRUE(done.packages[0].delivered);
  EXPECT_FALSE(done.packages[1].delivered);
  EXPECT_EQ(done.packages[1].reason, "the server answered 404 Not Found");
  const std::string list = ReadAll(install + "/update/travail.ini");
  ASSERT_EQ(list.size(), 200u);
  EXPECT_EQ(list.substr(0, list.find('\0')), install + "\\update\\maj.exe");
  EXPECT_FALSE(fs::exists(install + "/update/aide.exe"));
  EXPECT_EQ(progress.filePercent.load(), 100);
  EXPECT_EQ(progress.totalPercent.load(), 100);
}

TEST_F(UpdateTest, CancelKeepsNothingAndReportsFailure) {
  HttpTestServer::Reply held;
  held.body = std::string(5000, 'H');
  held.stallAfter = 1000;
  server.Set("/sondes.exe", held);
  std::array<std::string, kComponentCount> urls;
  urls[kObjects] = server.Base() + "/sondes.exe";
  UpdateProgress progress;
  std::thread cancel([&] {
    while (progress.filePercent.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    progress.stopRequested = true;
  });
  EXPECT_TRUE(InstallUpdates(urls, install, {}, progress, limits).stopped);
  cancel.join();
  EXPECT_FALSE(fs::exists(install + "/update/sondes.exe"));
  EXPECT_EQ(ReadAll(install + "/update/travail.ini"), "");
}

// Each package asked for is delivered or not, each for its own reason, and
// none stops the others: a status other than 200, no answer, a name in the
// update folder that cannot be replaced. The work list replaces the one of an
// earlier update and names only the delivered packages, in their order.
TEST_F(UpdateTest, EachPackageSaysWhetherItArrivedAndWhyNot) {
  HttpTestServer::Reply package;
  package.body = std::string(4000, 'P');
  server.Set("/maj.exe", package);
  server.Set("/sondes.exe", package);
  HttpTestServer::Reply busy;
  busy.status = 503;
  server.Set("/textures.exe", busy);
  server.Set("/aide.exe", package);
  // A folder where the help package should go: its bytes cannot take the name.
  fs::create_directories(install + "/update/aide.exe/inside");
  std::ofstream(install + "/update/travail.ini", std::ios::binary) << std::string(600, 'S');
  std::array<std::string, kComponentCount> urls;
  urls[kProgram] = server.Base() + "/maj.exe";
  urls[kLibrary] = server.Base() + "/orbicalc.exe";  // answered 404
  urls[kObjects] = server.Base() + "/sondes.exe";
  urls[kTextures] = server.Base() + "/textures.exe";
  urls[kHelp] = server.Base() + "/aide.exe";
  UpdateProgress progress;
  const UpdateInstallation done = InstallUpdates(urls, install, {}, progress, limits);
  EXPECT_FALSE(done.stopped);
  const std::pair<int, std::string> expected[] = {
      {kProgram, ""},
      {kLibrary, "the server answered 404 Not Found"},
      {kObjects, ""},
      {kTextures, "the server answered 503 Service Unavailable"},
      {kHelp, "it could not be written as " + install + "/update/aide.exe: " + ErrorWords(EISDIR)},
  };
  ASSERT_EQ(done.packages.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(done.packages[i].component, expected[i].first);
    EXPECT_EQ(done.packages[i].delivered, expected[i].second.empty());
    EXPECT_EQ(done.packages[i].reason, expected[i].second);
  }
  EXPECT_EQ(done.DeliveredCount(), 2);
  EXPECT_EQ(Records(ReadAll(install + "/update/travail.ini")),
            (std::vector<std::string>{install + "\\update\\maj.exe", install + "\\update\\sondes.exe"}));
  EXPECT_EQ(done.workListProblem, "");
  EXPECT_TRUE(fs::is_directory(install + "/update/aide.exe/inside")) << "the folder is left as it was";
  EXPECT_EQ(LeftTemporaries(install + "/update"), 0u);
  bool failed = true;
  EXPECT_EQ(UpdateInstallationMessage(done, failed),
            "Some packages of the update did not arrive:\r\n"
            "- orbicalc.exe (the Orbicalc library): the server answered 404 Not Found\r\n"
            "- textures.exe (the textures): the server answered 503 Service Unavailable\r\n"
            "- aide.exe (the help file): it could not be written as " +
                install + "/update/aide.exe: " + ErrorWords(EISDIR) +
                "\r\nThe update goes on with those that arrived: maj.exe, sondes.exe.");
  EXPECT_FALSE(failed);
}

// The limits of a transfer cut what exceeds them, whatever the machine's
// load: a server that stops sending (no byte after the first 1000) and a
// package larger than a request may bring. Neither arrives, and the update
// has failed; a server nobody listens on is said too.
TEST_F(UpdateTest, PackagesCutByTheLimitsOrUnansweredFailTheUpdate) {
  HttpTestServer::Reply stalled;
  stalled.body = std::string(5000, 'S');
  stalled.stallAfter = 1000;
  server.Set("/sondes.exe", stalled);
  HttpTestServer::Reply large;
  large.body = std::string(300000, 'L');
  server.Set("/textures.exe", large);
  // A port nobody listens on: bind one, then close it.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  const int closedPort = ntohs(a.sin_port);
  ::close(fd);
  std::array<std::string, kComponentCount> urls;
  urls[kProgram] = "http://127.0.0.1:" + std::to_string(closedPort) + "/maj.exe";
  urls[kObjects] = server.Base() + "/sondes.exe";
  urls[kTextures] = server.Base() + "/textures.exe";
  InternetLimits tight = limits;
  tight.lowSpeedSeconds = 2;  // the stall sends nothing at all: no load makes it pass
  tight.maxBytes = 100000;
  UpdateProgress progress;
  const UpdateInstallation done = InstallUpdates(urls, install, {}, progress, tight);
  EXPECT_FALSE(done.stopped);
  ASSERT_EQ(done.packages.size(), 3u);
  EXPECT_EQ(done.DeliveredCount(), 0);
  const std::string unanswered = "no answer came from the server: ";
  const std::string cut = "the transfer stopped before the end: ";
  EXPECT_EQ(done.packages[0].reason.rfind(unanswered, 0), 0u) << done.packages[0].reason;
  EXPECT_GT(done.packages[0].reason.size(), unanswered.size());
  EXPECT_EQ(done.packages[1].reason.rfind(cut, 0), 0u) << done.packages[1].reason;
  EXPECT_NE(done.packages[1].reason.find("too slow"), std::string::npos) << done.packages[1].reason;
  EXPECT_EQ(done.packages[2].reason.rfind(cut, 0), 0u) << done.packages[2].reason;
  EXPECT_GT(done.packages[2].reason.size(), cut.size());
  for (const char* name : {"maj.exe", "sondes.exe", "textures.exe"}) EXPECT_FALSE(fs::exists(install + "/update/" + name));
  EXPECT_EQ(LeftTemporaries(install + "/update"), 0u);
  EXPECT_TRUE(fs::exists(install + "/update/travail.ini"));
  EXPECT_EQ(ReadAll(install + "/update/travail.ini"), "");
  bool failed = false;
  EXPECT_EQ(UpdateInstallationMessage(done, failed),
            "The update failed: none of its packages arrived.\r\n"
            "- maj.exe (the program): " + done.packages[0].reason + "\r\n"
            "- sondes.exe (the 3D object data): " + done.packages[1].reason + "\r\n"
            "- textures.exe (the textures): " + done.packages[2].reason + "\r\n"
            "Nuvarine 2 goes on with its present version.");
  EXPECT_TRUE(failed);
}

// A work list that cannot be written leaves the updater nothing to go by:
// the update has failed, with the list's name and the system's reason, even
// though its package arrived; what stands in the list's place is left.
TEST_F(UpdateTest, AWorkListThatCannotBeWrittenFailsTheUpdate) {
  HttpTestServer::Reply package;
  package.body = std::string(3000, 'P');
  server.Set("/maj.exe", package);
  fs::create_directories(install + "/update/travail.ini/kept");
  std::array<std::string, kComponentCount> urls;
  urls[kProgram] = server.Base() + "/maj.exe";
  UpdateProgress progress;
  const UpdateInstallation done = InstallUpdates(urls, install, {}, progress, limits);
  EXPECT_TRUE(done.AllDelivered());
  EXPECT_EQ(done.workListProblem, ErrorWords(EISDIR));
  EXPECT_TRUE(fs::is_directory(install + "/update/travail.ini/kept"));
  EXPECT_EQ(LeftTemporaries(install + "/update"), 0u);
  bool failed = false;
  EXPECT_EQ(UpdateInstallationMessage(done, failed),
            "The update failed: the list of its packages for the updater could not be written.\r\n- " + install +
                "/update/travail.ini: " + ErrorWords(EISDIR) + "\r\nNuvarine 2 goes on with its present version.");
  EXPECT_TRUE(failed);

  // The system's words come in the locale's UTF-8; the message is code-page
  // text, as every message box takes.
  UpdateInstallation readOnly = done;
  readOnly.workListPath = "/x/update/travail.ini";
  readOnly.workListProblem = "Syst\xC3\xA8me de fichiers accessible en lecture seulement";
  EXPECT_NE(UpdateInstallationMessage(readOnly, failed).find("/x/update/travail.ini: Syst\xE8me de fichiers"),
            std::string::npos);
}

// A package server that takes each request and never answers: Cancel, or
// the program's close, ends the size queries at once, and no further size
// is asked. The limits here are far longer than the bound, so only a query
// that ignores the stop reaches it (the server then answers, to let the test
// end).
TEST_F(UpdateTest, CancelEndsTheSizeQueriesOfASilentServerAtOnce) {
  HttpTestServer::Reply silent;
  silent.hold = true;
  silent.body = std::string(3000, 'P');
  for (const char* path : {"/maj.exe", "/sondes.exe", "/textures.exe"}) server.Set(path, silent);
  std::array<std::string, kComponentCount> urls;
  urls[kProgram] = server.Base() + "/maj.exe";
  urls[kObjects] = server.Base() + "/sondes.exe";
  urls[kTextures] = server.Base() + "/textures.exe";
  UpdateProgress progress;
  std::promise<UpdateInstallation> result;
  std::future<UpdateInstallation> done = result.get_future();
  std::thread worker([&] { result.set_value(InstallUpdates(urls, install, {}, progress, limits)); });
  // The first size query has reached the server.
  while (server.Requests().empty() && done.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) {
  }
  ASSERT_EQ(server.Requests().size(), 1u);
  const auto cancelled = std::chrono::steady_clock::now();
  progress.stopRequested = true;
  const bool ended = done.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - cancelled).count();
  if (!ended) server.Release();
  worker.join();
  EXPECT_TRUE(ended) << "the installation went on " << seconds << " s after Cancel";
  const UpdateInstallation installation = done.get();
  EXPECT_TRUE(installation.stopped);
  EXPECT_EQ(installation.DeliveredCount(), 0);
  if (ended) {
    EXPECT_EQ(server.Requests().size(), 1u) << "no size is asked after Cancel";
  }
  for (const char* name : {"maj.exe", "sondes.exe", "textures.exe"}) EXPECT_FALSE(fs::exists(install + "/update/" + name));
  EXPECT_EQ(ReadAll(install + "/update/travail.ini"), "");
}

// The copy of the picture placements (textures/CP/CP.ini.bak) replaces only a
// regular file of that name, through a temporary renamed over it. Whatever
// else stands at the name (a link to a person's file, to a folder or to
// nothing, a named pipe) is left as it is, the person's file keeps every
// byte, and the update says why the copy was not made, whether the textures
// package arrived or not. A second name (hard link) of a person's file is
// replaced, never written into.
TEST_F(UpdateTest, ThePlacementsCopyFollowsNoLinkAndSaysWhyItWasNotMade) {
  const std::string outside = FolderFor("outside-");
  const std::string placements = install + "/textures/CP/CP.ini";
  const std::string backup = install + "/textures/CP/CP.ini.bak";
  const std::string person = outside + "/notes.txt";
  const std::string personBytes = "my own notes, kept outside\n";
  const std::string symbolicLink = "it is a symbolic link; the link is left as it is";
  struct Row {
    const char* name;
    std::function<void()> plant;
    std::string problem;  // empty: the copy is made
    std::function<void()> check;
  };
  const Row rows[] = {
      {"link to a person's file", [&] { fs::create_symlink(person, backup); }, symbolicLink,
       [&] {
         EXPECT_TRUE(fs::is_symlink(backup));
         EXPECT_EQ(fs::read_symlink(backup), person);
       }},
      {"link to a folder",
       [&] {
         fs::create_directories(outside + "/folder");
         fs::create_symlink(outside + "/folder", backup);
       },
       symbolicLink,
       [&] {
         EXPECT_TRUE(fs::is_symlink(backup));
         EXPECT_TRUE(fs::is_empty(outside + "/folder"));
       }},
      {"dangling link", [&] { fs::create_symlink(outside + "/later.txt", backup); }, symbolicLink,
       [&] {
         EXPECT_TRUE(fs::is_symlink(backup));
         EXPECT_FALSE(fs::exists(fs::symlink_status(outside + "/later.txt")));
       }},
      {"named pipe", [&] { ASSERT_EQ(::mkfifo(backup.c_str(), 0600), 0); },
       "it is not a regular file; it is left as it is",
       [&] { EXPECT_TRUE(fs::is_fifo(fs::symlink_status(backup))); }},
      {"named pipe as the placements",
       [&] {
         fs::remove(placements);
         ASSERT_EQ(::mkfifo(placements.c_str(), 0600), 0);
       },
       placements + " cannot be read (it is not a regular file)",
       [&] { EXPECT_FALSE(fs::exists(fs::symlink_status(backup))); }},
      {"second name of a person's file", [&] { fs::create_hard_link(person, backup); }, "",
       [&] { EXPECT_EQ(fs::hard_link_count(person), 1u); }},
      {"older copy", [&] { std::ofstream(backup) << "[pictures]\n"; }, "", [] {}},
  };
  for (const bool served : {true, false}) {
    HttpTestServer::Reply package;
    package.body = std::string(3000, 'P');
    if (!served) package.status = 404;
    server.Set("/textures.exe", package);
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(row.name) + (served ? ", package served" : ", package answered 404"));
      fs::remove_all(outside);
      fs::create_directories(outside);
      std::ofstream(person, std::ios::binary) << personBytes;
      fs::remove(backup);
      fs::remove(placements);
      std::ofstream(placements) << "[pictures]\nM31=andromeda.jpg\n";
      row.plant();
      const std::string placementsBytes = fs::is_regular_file(placements) ? ReadAll(placements) : "";
      std::array<std::string, kComponentCount> urls;
      urls[kTextures] = server.Base() + "/textures.exe";
      UpdateProgress progress;
      const UpdateInstallation done = InstallUpdates(urls, install, {}, progress, limits);
      EXPECT_FALSE(done.stopped);
      EXPECT_EQ(ReadAll(person), personBytes) << "the person's file is untouched";
      row.check();
      EXPECT_EQ(LeftTemporaries(install + "/textures/CP"), 0u);
      bool failed = !served;
      const std::string said = UpdateInstallationMessage(done, failed);
      EXPECT_EQ(failed, !served);
      if (row.problem.empty()) {
        EXPECT_EQ(done.backupProblem, "");
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(backup)));
        EXPECT_EQ(ReadAll(backup), placementsBytes);
        EXPECT_EQ(said.find("backed up"), std::string::npos) << said;
        if (served) {
          EXPECT_EQ(said, "");
        }
        continue;
      }
      EXPECT_EQ(done.backupPath, backup);
      EXPECT_EQ(done.backupProblem, row.problem);
      const std::string line = "The picture placements were not backed up:\r\n- " + backup + ": " + row.problem + "\r\n";
      if (served) {
        EXPECT_EQ(said, line + "The update goes on with those that arrived: textures.exe.");
      } else {
        EXPECT_EQ(said, "The update failed: none of its packages arrived.\r\n"
                        "- textures.exe (the textures): the server answered 404 Not Found\r\n" +
                            line + "Nuvarine 2 goes on with its present version.");
      }
    }
  }
  fs::remove(placements);
}

// An update whose only arrived package is the updater's own has nothing on
// the updater's list: it has failed, as when nothing arrived.
TEST_F(UpdateTest, OnlyTheUpdatersPackageArrivedIsAFailedUpdate) {
  HttpTestServer::Reply package;
  package.body = std::string(3000, 'U');
  server.Set("/update.exe", package);
  std::array<std::string, kComponentCount> urls;
  urls[kUpdater] = server.Base() + "/update.exe";
  urls[kTextures] = server.Base() + "/textures.exe";  // answered 404
  UpdateProgress progress;
  const UpdateInstallation done = InstallUpdates(urls, install, {}, progress, limits);
  EXPECT_EQ(done.DeliveredCount(), 1);
  EXPECT_EQ(ReadAll(install + "/update/travail.ini"), "");
  bool failed = false;
  EXPECT_EQ(UpdateInstallationMessage(done, failed),
            "The update failed: none of the packages to install arrived, only the updater's (update.exe).\r\n"
            "- textures.exe (the textures): the server answered 404 Not Found\r\n"
            "Nuvarine 2 goes on with its present version.");
  EXPECT_TRUE(failed);
}

// The version page has an overall time limit: a server trickling 50 bytes a
// second, faster than the low-speed limit, is left when it is reached. A
// page whose payload arrived whole by then is used; one still incomplete is
// unreadable, never taken as current. The payload that is used comes at
// once, the one that is not comes after 1000 trickled bytes (20 s at the
// least): no load changes either verdict.
TEST(VersionPages, ATricklingServerIsLeftAtTheTimeLimit) {
  HttpTestServer server;
  const std::string payload = "###\r\n##textures http://h/t.exe#1.5###";
  HttpTestServer::Reply early;  // the payload at once, then a long trickled tail
  early.body = payload + std::string(1500, ' ');
  early.bytesPerSecond = 50;
  early.trickleAfter = static_cast<long long>(payload.size());
  server.Set("/early.htm", early);
  HttpTestServer::Reply late;  // the payload long after the limit
  late.body = std::string(1000, ' ') + payload;
  late.bytesPerSecond = 50;
  server.Set("/late.htm", late);
  InternetLimits limits = VersionPageLimits();
  EXPECT_GT(limits.totalTimeoutMs, 0);
  EXPECT_LE(limits.totalTimeoutMs, 60000);
  limits.totalTimeoutMs = 5000;
  std::string block;
  EXPECT_EQ(FetchVersionPage(server.Base() + "/early.htm", ProxySettings(), limits, nullptr, block),
            VersionPageResult::Read);
  EXPECT_EQ(block.compare(0, payload.size(), payload), 0);
  EXPECT_LT(block.size(), 2000u) << "the tail was not waited for";
  EXPECT_EQ(ParseVersionPage(block).version[kTextures], "1.5");
  EXPECT_EQ(FetchVersionPage(server.Base() + "/late.htm", ProxySettings(), limits, nullptr, block),
            VersionPageResult::Unreadable);

  // A stop ends the request as soon as it is set.
  std::atomic<bool> stop{true};
  EXPECT_EQ(FetchVersionPage(server.Base() + "/late.htm", ProxySettings(), InternetLimits(), &stop, block),
            VersionPageResult::Stopped);
}

TEST(VersionPages, OnlyAPayloadNamingAComponentIsAVersionPage) {
  EXPECT_TRUE(IsVersionPage("<html>###\r\n##aide http://h/a.exe#1.2##\r\n###</html>"));
  EXPECT_TRUE(IsVersionPage("#####nuvarine http://h/maj.exe#2.0081###"));
  for (const std::string& garbage :
       {std::string(), std::string(2000, '\0'), std::string("<html><body>Log in</body></html>"), std::string("######"),
        std::string("###no keys here###"), std::string("#####textures http://h/t.exe###"),
        std::string(2000, 'A')})
    EXPECT_FALSE(IsVersionPage(garbage)) << garbage.substr(0, 40);
}

TEST(CloudMap, ReplacedOnlyByAPictureThatDecodes) {
  HttpTestServer server;
  const std::string install = FolderFor("c-");
  fs::create_directories(install + "/textures");
  const std::string target = install + "/textures/nuagestr.jpg";
  CImage clouds;
  clouds.Attach(imaging::NewDib(64, 32, 24, 0), CImage::kColor24Bit);
  ASSERT_TRUE(clouds.Save((install + "/fresh.jpg").c_str(), CImage::kFormatJpeg, 80));
  HttpTestServer::Reply jpeg;
  jpeg.body = ReadAll(install + "/fresh.jpg");
  HttpTestServer::Reply page;
  page.body = "<html><body>No map today</body></html>";
  HttpTestServer::Reply cut = jpeg;
  cut.dropAfter = 200;
  server.Set("/map.jpg", jpeg);
  server.Set("/page.jpg", page);
  server.Set("/cut.jpg", cut);
  InternetLimits limits;
  limits.connectTimeoutMs = 60000;
  limits.lowSpeedSeconds = 120;
  struct Row {
    std::string url;
    DownloadResult result;
  };
  const std::vector<Row> rows = {{server.Base() + "/page.jpg", DownloadResult::Rejected},
                                 {server.Base() + "/cut.jpg", DownloadResult::Incomplete},
                                 {server.Base() + "/none.jpg", DownloadResult::HttpError},
                                 {"", DownloadResult::BadUrl},
                                 {server.Base() + "/map.jpg", DownloadResult::Complete}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.url);
    std::ofstream(target, std::ios::binary) << "old clouds";
    Endpoints endpoints;
    endpoints.cloudMapUrl[2] = row.url;
    DownloadProgress progress;
    EXPECT_EQ(DownloadCloudMapFile(install, endpoints, {}, progress, nullptr, limits, [](int n) { return n - 1; }),
              row.result);
    EXPECT_EQ(ReadAll(target), row.result == DownloadResult::Complete ? jpeg.body : std::string("old clouds"));
  }
}

// A reply that is not a whole JPEG picture is refused before it replaces
// anything, and the refusal says what was wrong; a sound map larger than
// the Earth's texture is taken (the texture reduces it), one larger than
// any sane picture is refused from its header.
TEST(CloudMap, RefusedRepliesKeepThePreviousMapAndSayWhy) {
  HttpTestServer server;
  const std::string install = FolderFor("r-");
  fs::create_directories(install + "/textures");
  const std::string target = install + "/textures/nuagestr.jpg";
  auto saved = [&](int width, int height, int format) {
    CImage clouds;
    clouds.Attach(imaging::NewDib(width, height, 24, 0), CImage::kColor24Bit);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) clouds.SetPixel(y, nullptr, x, (x * 7 + y * 13) * 0x010203);
    if (format == CImage::kFormatGif) clouds.SetColorType(CImage::kColor256, false);
    const std::string path = install + "/made.tmp";
    EXPECT_TRUE(clouds.Save(path.c_str(), format, 90));
    return ReadAll(path);
  };
  const std::string jpeg = saved(64, 32, CImage::kFormatJpeg);
  const std::vector<uint8_t> dcOnly = scanbomb::ScanBombJpeg(4096, 4096, 0);
  std::string early(dcOnly.begin(), dcOnly.begin() + 270);
  early += "\xFF\xD9";
  auto bytes = [](const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); };
  // A progressive 1024 x 1024 of more scans than the budget of its size.
  const std::string overBudget = bytes(scanbomb::ScanBombJpeg(1024, 1024, imaging::kJpegPassesOverLargest));
  madejpeg::Options colour;
  colour.width = 64, colour.height = 32;
  colour.components = 3;
  colour.scanPerComponent = true;
  const std::string noColourScans = bytes(madejpeg::FirstScans(madejpeg::Make(colour), 1));
  colour.scanPerComponent = false;
  colour.components = 4;
  const std::string cmyk = bytes(madejpeg::Make(colour));
  const std::string notSupported =
      "its picture is a kind of JPEG that is not supported (four colour components, 12-bit samples or lossless "
      "coding)";
  const std::string damaged = "its picture is damaged, cut short, or far less than its header claims";
  madejpeg::Options grey;
  const std::string beyondAny = bytes(madejpeg::Claiming(madejpeg::Make(grey), 30000, 20000));  // 600 megapixels
  // The common size of such maps, twice the side the average level shows.
  const std::string common = bytes(madepictures::Jpeg(4096, 2048, madepictures::GrainyQuartersOf(4096, 2048)));
  struct Row {
    std::string name, body;
    int shownSide;
    std::string said;  // empty: taken
  };
  const std::vector<Row> rows = {
      // 177 bytes that claim 16384 x 16384 pixels.
      {"bomb", ReadAll(std::string(NUVARINE_TEST_DATA) + "/hostile/picture-claims-16384-square.jpg"), 4096, damaged},
      {"beyond-any", beyondAny, 4096,
       "its picture has 30000 x 20000 pixels, more than any picture read here may have (65500 pixels a side, 400 "
       "megapixels)"},
      {"cut-inside", jpeg.substr(0, jpeg.size() / 2), 4096, damaged},
      // A valid progressive picture of 8,000 scans: minutes of decoding.
      {"scans", ReadAll(std::string(NUVARINE_TEST_DATA) + "/hostile/picture-progressive-8000-scans.jpg"), 4096,
       "its picture is made of more than 100 scans, far more work than a picture needs"},
      // A progressive 4096 x 4096 whose one scan stops after a few bytes,
      // its end marker there.
      {"scans-stop-early", early, 4096, damaged},
      {"over-the-budget", overBudget, 1024,
       "decoding its picture would cost far more work or memory than a picture of its size needs"},
      {"no-colour-scans", noColourScans, 4096, damaged},
      {"cmyk", cmyk, 4096, notSupported},
      {"page", "<html><body>No map today</body></html>", 4096, "it is not a picture"},
      {"gif", saved(64, 32, CImage::kFormatGif), 4096, "it is not a JPEG picture"},
      {"taken", jpeg, 64, ""},
      {"larger-than-shown", jpeg, 48, ""},
      {"common-size", common, 2048, ""},
  };
  InternetLimits limits;
  limits.connectTimeoutMs = 60000;
  limits.lowSpeedSeconds = 120;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    HttpTestServer::Reply reply;
    reply.body = row.body;
    server.Set("/" + row.name, reply);
    std::ofstream(target, std::ios::binary) << "old clouds";
    Endpoints endpoints;
    endpoints.cloudMapUrl[0] = server.Base() + "/" + row.name;
    DownloadProgress progress;
    std::string refusal = "unchanged";
    const DownloadResult result =
        DownloadCloudMapFile(install, endpoints, {}, progress, nullptr, limits, nullptr, row.shownSide, &refusal);
    EXPECT_EQ(result, row.said.empty() ? DownloadResult::Complete : DownloadResult::Rejected);
    EXPECT_EQ(refusal, row.said);
    EXPECT_EQ(ReadAll(target), row.said.empty() ? row.body : std::string("old clouds"));
  }
}

// An arithmetic-coded reply is refused as a kind not supported in
// downloads, whatever it holds: nothing in such a file shows that the whole
// picture arrived (its data may end anywhere without a word: the last
// uniform rows of a sound picture, restart intervals of nothing, two rows
// of blocks under any width). The previous map stays and the reason says so.
TEST(CloudMap, ArithmeticCodedRepliesAreRefusedAsNotSupported) {
  HttpTestServer server;
  const std::string install = FolderFor("a-");
  fs::create_directories(install + "/textures");
  const std::string target = install + "/textures/nuagestr.jpg";
  const std::string hostile = std::string(NUVARINE_TEST_DATA) + "/hostile/";
  madejpeg::Options sound;
  sound.width = 256, sound.height = 128;
  sound.components = 3;
  sound.arithmetic = true;
  const std::vector<uint8_t> made = madejpeg::Make(sound);
  std::vector<std::pair<std::string, std::string>> bodies = {{"made", std::string(made.begin(), made.end())}};
  for (const char* name : {"sound-arithmetic-uniform-last-rows.jpg", "picture-arithmetic-restart-markers-claims-4096-square.jpg",
                           "tile-arithmetic-restart-markers-4096x2048.jpg", "tile-arithmetic-two-block-rows-32768x64.jpg",
                           "picture-arithmetic-389-bytes-claims-4096-square.jpg",
                           "picture-arithmetic-100-scans-claims-16384-square.jpg"})
    bodies.emplace_back(name, ReadAll(hostile + name));
  InternetLimits limits;
  limits.connectTimeoutMs = 60000;
  limits.lowSpeedSeconds = 120;
  for (const auto& [name, body] : bodies) {
    SCOPED_TRACE(name);
    ASSERT_GT(body.size(), 100u);
    HttpTestServer::Reply reply;
    reply.body = body;
    server.Set("/" + name, reply);
    std::ofstream(target, std::ios::binary) << "old clouds";
    Endpoints endpoints;
    endpoints.cloudMapUrl[0] = server.Base() + "/" + name;
    DownloadProgress progress;
    std::string refusal;
    EXPECT_EQ(DownloadCloudMapFile(install, endpoints, {}, progress, nullptr, limits, nullptr, 4096, &refusal),
              DownloadResult::Rejected);
    EXPECT_EQ(refusal,
              "its picture is an arithmetic-coded JPEG, a kind that is not supported in downloads (servers and "
              "browsers do not use it)");
    EXPECT_EQ(ReadAll(target), "old clouds");
  }
}

}  // namespace
