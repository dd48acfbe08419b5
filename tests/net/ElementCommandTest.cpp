// The view's element download: its progress window keeps the main thread's
// events flowing while the worker downloads, the catalogue is reloaded and the
// count told; a reply the reader cannot use changes nothing.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <memory>
#include <fstream>
#include <sstream>
#include <thread>

#include "Endpoints.h"
#include "FindObject.h"
#include "HttpTestServer.h"
#include "InternetServices.h"
#include "Nuvarine2View.h"
#include "ProcessObjects.h"
#include "Registry.h"
#include "Resource.h"
#include "Schedules.h"
#include "SolarSystemTypes.h"
void SetRegistryStorePath(const std::string& path);

namespace {

namespace fs = std::filesystem;

QApplication& TestApplication() {
  static int argc = 1;
  static char name[] = "net_view_tests";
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

TEST(ElementCommand, DownloadsWhileEventsFlowAndTellsTheNewCount) {
  TestApplication();
  HttpTestServer server;
  const std::string install = ::testing::TempDir() + "/view-install";
  fs::create_directories(install + "/donnees");
  const std::string fixture = ReadAll(std::string(NUVARINE_TEST_DATA) + "/Soft06Cmt.txt");
  std::ofstream(install + "/donnees/cometes.dat", std::ios::binary) << fixture.substr(0, fixture.find('\n') + 1);
  std::ofstream(install + "/donnees/cometes2.dat", std::ios::binary) << "";
  std::ofstream(install + "/endpoints.ini") << "testHost=" << server.Host() << "\nminorPlanetHost=" << server.Host()
                                            << "\n";
  SetRegistryStorePath(install + "/registry.ini");
  std::vector<std::pair<std::string, std::string>> boxes;
  SetMessageBoxHandler([&](const CString& text, const CString& caption, UINT) {
    boxes.emplace_back(text, caption);
    return IDOK;
  });

  HttpTestServer::Reply held;
  held.body = fixture;
  held.hold = true;
  server.Set("/iau/Ephemerides/Comets/Soft06Cmt.txt", held);
  // The reply is held until the main thread has handled five timer events
  // (bounded at ten seconds): events that stop during the download keep it held.
  std::atomic<int> ticks{0};
  std::thread release([&] {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (ticks < 5 && std::chrono::steady_clock::now() < limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    server.Release();
  });

  {
    CNuvarine2View view;
    view.m_installFolder = install.c_str();
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(10);
    view.DownloadCometElements(true);
    timer.stop();
    release.join();
    EXPECT_GE(ticks, 5) << "the main thread's events stopped during the download";
    EXPECT_EQ(ReadAll(install + "/donnees/cometes2.dat"), fixture);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].first, "This operation is successful.\r\nThe database contains  " +
                                  std::to_string(g_cometCount) + " comets now.");
    EXPECT_EQ(boxes[0].second, "Nuvarine 2.0");
    const int count = g_cometCount;
    EXPECT_GT(count, 1);

    // An error page answered with success: the file and the catalogue stay,
    // and the user is told that the answer held no elements.
    HttpTestServer::Reply page;
    page.body = "<html><body>maintenance" + std::string(120, '.') + "</body></html>";
    server.Set("/iau/Ephemerides/Comets/Soft06Cmt.txt", page);
    boxes.clear();
    view.DownloadCometElements(true);
    EXPECT_EQ(ReadAll(install + "/donnees/cometes2.dat"), fixture);
    EXPECT_EQ(g_cometCount, count);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].first, "The server's answer holds no valid comets' elements.\r\nThe previous elements are kept.");
    EXPECT_EQ(boxes[0].second, "Error !  Nuvarine 2.0");
  }
  SetMessageBoxHandler(nullptr);
}

// A comet line of the fixture's elements under another name (the name's
// 40 columns, blank-padded).
std::string CometNamed(const std::string& fixtureLine, const std::string& name) {
  return (name + std::string(40, ' ')).substr(0, 40) + fixtureLine.substr(40) + "\n";
}

// The install holds the program's 999 comets, as the generated one does: an
// update whose file brings a comet the install lacks adds it (the comets
// found only in the install give way), Find finds it, and the box tells the
// count there is and how many comets could not be kept. With room, nothing
// is left out and the box says nothing of it.
TEST(ElementCommand, AnUpdateBringsNewCometsAndTellsWhatCouldNotBeKept) {
  TestApplication();
  HttpTestServer server;
  const std::string install = ::testing::TempDir() + "/view-install-new-comets";
  fs::create_directories(install + "/donnees");
  SetRegistryStorePath(install + "/registry.ini");
  LoadInstallEndpoints(install.c_str());
  const Endpoints saved = g_endpoints();
  g_endpoints().testHost = server.Host();
  g_endpoints().minorPlanetHost = server.Host();
  const std::string fixture = ReadAll(std::string(NUVARINE_TEST_DATA) + "/Soft06Cmt.txt");
  const std::string line = fixture.substr(0, fixture.find('\n'));
  std::vector<std::string> boxes;
  SetMessageBoxHandler([&](const CString& text, const CString&, UINT) {
    boxes.emplace_back(text);
    return IDOK;
  });
  struct Case {
    const char* what;
    int installed;  // "C/Install n" in the install's file
    int known;      // of those, how many the download brings again
    int added;      // "C/2031 Z<n> (Stand-in)": comets the install lacks
    int count;      // comets after the update
    int kept;       // the new comets kept: the download's first ones
    const char* leftOut;  // what the box adds, or nothing
  };
  const Case cases[] = {
      {"a full install and one new comet", 999, 20, 1, 999, 1,
       "\r\n1 comet could not be kept: the database holds at most 999 comets, the downloaded ones first."},
      {"a full install and a download larger than the database", 999, 0, 1100, 999, 999,
       "\r\n1100 comets could not be kept: the database holds at most 999 comets, the downloaded ones first."},
      {"room for the new comets", 10, 3, 2, 12, 2, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string installed, downloaded;
    for (int i = 0; i < c.installed; ++i) installed += CometNamed(line, "C/Install " + std::to_string(i));
    for (int i = 0; i < c.known; ++i) downloaded += CometNamed(line, "C/Install " + std::to_string(i));
    for (int i = 0; i < c.added; ++i) downloaded += CometNamed(line, "C/2031 Z" + std::to_string(i) + " (Stand-in)");
    std::ofstream(install + "/donnees/cometes.dat", std::ios::binary) << installed;
    fs::remove(install + "/donnees/cometes2.dat");
    HttpTestServer::Reply reply;
    reply.body = downloaded;
    server.Set("/iau/Ephemerides/Comets/Soft06Cmt.txt", reply);

    CNuvarine2View view;
    view.m_installFolder = install.c_str();
    ASSERT_TRUE(view.LoadComets(view.m_installFolder));
    ASSERT_EQ(g_cometCount, std::min(c.installed, 999));
    boxes.clear();
    view.DownloadCometElements(true);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "This operation is successful.\r\nThe database contains  " + std::to_string(c.count) +
                            " comets now." + c.leftOut);
    EXPECT_EQ(g_cometCount, c.count);
    // Find answers with the new comets kept, and only with those.
    FindContext context;
    for (int n : {0, c.kept - 1, c.kept}) {
      FindQuery query;
      query.comet = CString(("Z" + std::to_string(n) + " (Stand-in)").c_str());
      const FindResult found = FindObject(view, query, context);
      if (n >= c.added) continue;
      if (n == c.kept) {
        EXPECT_EQ(found.kind, FOUND_NONE) << n;
        continue;
      }
      ASSERT_EQ(found.kind, FOUND_COMET) << n;
      EXPECT_EQ(std::string(g_comets[found.index].name), "C/2031 Z" + std::to_string(n) + " (Stand-in)");
    }
    // A comet the download brought again is there, once.
    int again = 0;
    for (int i = 0; i < g_cometCount; ++i) again += std::string(g_comets[i].name) == "C/Install 0";
    EXPECT_EQ(again, c.known > 0 ? 1 : 0);
  }
  g_endpoints() = saved;
  SetMessageBoxHandler(nullptr);
}

}  // namespace

namespace {

// A port of 127.0.0.1 nothing listens on.
int ClosedPort() {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  if (::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  ::close(s);
  return port;
}

// Presses the button of that text in the modal dialog of that title as soon
// as it shows, once (for ten seconds at most, or until the timer goes).
std::unique_ptr<QTimer> PressWhenShown(const QString& title, const QString& button) {
  auto timer = std::make_unique<QTimer>();
  QTimer* t = timer.get();
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  QObject::connect(t, &QTimer::timeout, [t, title, button, until] {
    if (std::chrono::steady_clock::now() > until) t->stop();
    QWidget* dialog = QApplication::activeModalWidget();
    if (!dialog || dialog->windowTitle() != title) return;
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
      if (b->text() == button) {
        t->stop();
        b->click();
        return;
      }
  });
  t->start(20);
  return timer;
}

}  // namespace

// Yes to the weekly question, or "Update now !", without a connection: the
// user is told that there is none and that the elements were not updated;
// nothing is downloaded and the update date is not stored. A question due
// while a dialog runs waits for a frame of the main loop.
TEST(ElementCommand, AnUpdateAskedForWithoutAConnectionSaysSo) {
  TestApplication();
  const std::string install = ::testing::TempDir() + "/view-install-offline";
  fs::create_directories(install + "/donnees");
  SetRegistryStorePath(install + "/registry.ini");
  LoadInstallEndpoints(install.c_str());
  Endpoints saved = g_endpoints();
  g_endpoints().testHost = "127.0.0.1:" + std::to_string(ClosedPort());
  g_endpoints().minorPlanetHost = g_endpoints().testHost;
  std::vector<std::pair<std::string, std::string>> boxes;
  SetMessageBoxHandler([&](const CString& text, const CString& caption, UINT) {
    boxes.emplace_back(text, caption);
    return IDOK;
  });
  const std::pair<std::string, std::string> told = {
      "Impossible to connect. Are you connected to Internet ?\r\nThe orbital elements were not updated.",
      "Error !  Nuvarine 2.0"};
  {
    CNuvarine2View view;
    view.m_installFolder = install.c_str();
    view.m_planetariumMode = true;
    view.m_autoUpdateElements = true;
    view.m_autoUpdateComets = true;
    view.m_frameCounter = 41;
    view.m_lastElementsUpdateDate = 2460000.5;
    const double now = 2460010.5;

    // Inside another window's loop the question waits (were it shown, No
    // would answer it).
    {
      const std::unique_ptr<QTimer> no = PressWhenShown("Update function", "No");
      SetMessageBoxHandler([&](const CString&, const CString&, UINT) {
        view.RunAutomaticRefreshes(now);
        AfxRunMainLoopCalls();
        return IDOK;
      });
      AfxMessageBox("a dialog");
      EXPECT_EQ(view.m_lastElementsUpdateDate, 2460000.5);
    }
    SetMessageBoxHandler([&](const CString& text, const CString& caption, UINT) {
      boxes.emplace_back(text, caption);
      return IDOK;
    });

    const std::unique_ptr<QTimer> yes = PressWhenShown("Update function", "Yes");
    view.RunAutomaticRefreshes(now);
    AfxRunMainLoopCalls();  // the question is asked after the frame
    EXPECT_EQ(view.m_lastElementsUpdateDate, now);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], told);
    CRegKey key;
    std::string stored;
    EXPECT_FALSE(key.Open(HKEY_CURRENT_USER, "Software\\Nuvarine2") == ERROR_SUCCESS &&
                 key.QueryStringValue("ActualisationPO", stored) == ERROR_SUCCESS)
        << stored;
    EXPECT_TRUE(view.m_autoUpdateElements);

    boxes.clear();
    const std::unique_ptr<QTimer> updateNow = PressWhenShown("Automatic update", "Update now !");
    view.OnUpdateOrbitalElements();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], told);
  }
  g_endpoints() = saved;
  SetMessageBoxHandler(nullptr);
}

// A refresh date kept in the per-user store that is no finite number would
// hold its refresh off for good ("1e999" reads as infinity, never seven days
// ago): it counts as none, so the refresh is due, as on a first run.
TEST(ElementCommand, AStoredRefreshDateThatIsNoFiniteNumberCountsAsNone) {
  TestApplication();
  const std::string folder = ::testing::TempDir() + "/refresh-dates";
  fs::create_directories(folder);
  SetRegistryStorePath(folder + "/registry.ini");
  const double now = 2461000.5;
  for (const char* stored : {"1e999", "-1e999", "inf", "Infinity", "nan", "2460990.25000"}) {
    SCOPED_TRACE(stored);
    {
      CRegKey key;
      ASSERT_EQ(key.Create(HKEY_CURRENT_USER, "Software\\Nuvarine2"), ERROR_SUCCESS);
      key.SetStringValue("ActualisationPO", stored);
      key.SetStringValue("ChargementNuages", stored);
    }
    CNuvarine2View view;
    view.ReadRegistryDates();
    const double expected = std::string(stored) == "2460990.25000" ? 2460990.25 : 0.0;
    EXPECT_EQ(view.m_lastElementsUpdateDate, expected);
    EXPECT_EQ(view.m_lastCloudMapDate, expected);
    EXPECT_TRUE(ElementPromptDue(true, 41, now, view.m_lastElementsUpdateDate));
    EXPECT_TRUE(CloudMapDue(false, true, true, 51, now, view.m_lastCloudMapDate, false, false));
  }
  SetRegistryStorePath("");
}
