// The view's screenshots and movies: the commands, the frames they take and
// the recording's end with the view.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <mutex>
#include <sstream>
#include <thread>

#include "../shell/ShellTestSupport.h"
#include "AviCapture.h"
#include "AviSaveOptions.h"
#include "HeldDisk.h"
#include "ImageTestUtil.h"
#include "Nuvarine2View.h"
#include "PictureSave.h"
#include "ProcessObjects.h"
#include "TestMount.h"
#include "ToolCheck.h"
#include "UiDefs.h"

namespace {

namespace fs = std::filesystem;

// Waits for `done`, bounded so that a fault fails instead of hanging.
template <class Condition>
bool WaitFor(Condition done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

bool HasTemporary(const std::string& folder) {
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().filename().string().find(".part-") != std::string::npos) return true;
  return false;
}

// A view with a fixed client area.
class CaptureView : public CNuvarine2View {
 public:
  // The frames run past the seventh: its start-up box counts as closed at once.
  int RunStartupBox(const CString&, int& choice) override {
    choice = 0;
    return IDCANCEL;
  }
  CaptureView() { m_millisecondClock = [this] { return clock += 40.0; }; }
  void GetClientSize(int& width, int& height) const override { width = clientWidth, height = clientHeight; }
  void ReleaseSceneResources() override {}
  void LoadVertexShaders() override {}
  void OnConfiguration() override {}
  void OnSystemDiagnostic() override {}
  int clientWidth = 90, clientHeight = 70;
  double clock = 1000.0;
};

struct Box {
  CString text, caption;
};

class ViewCapture : public ::testing::Test {
 protected:
  void SetUp() override {
    ShellTestApplication();
    ResetFrameLoopGlobals();
    SetMessageBoxHandler([this](const CString& text, const CString& caption, UINT) {
      boxes.push_back({text, caption});
      return IDOK;
    });
    SetAviSaveOptionsHandler([](AVICOMPRESSOPTIONS& o) {
      o.fccHandler = kAviHandlerFullFrames;
      return TRUE;
    });
    char here[4096];
    ASSERT_NE(::getcwd(here, sizeof here), nullptr);
    previous = here;
    ASSERT_EQ(::chdir(folder.Path().c_str()), 0);
  }
  void TearDown() override {
    ASSERT_EQ(::chdir(previous.c_str()), 0);
    SetMessageBoxHandler(nullptr);
    SetAviSaveOptionsHandler(nullptr);
  }
  // Starts the view's device and draws until the scene is ready.
  static void Start(CaptureView& view) {
    view.m_planetariumMode = false;
    view.OnInitialUpdate();
    ASSERT_TRUE(view.HasDevice());
    for (int i = 0; i < 6; ++i) view.OnDraw(nullptr);
    ASSERT_TRUE(view.m_sceneReady);
  }
  // Draws one frame whose sky colour tells frame k.
  static void DrawFrame(CaptureView& view, int k) {
    view.m_skyColorRed = static_cast<char>(10 + 5 * k);
    view.m_skyColorGreen = 20;
    view.m_skyColorBlue = 30;
    view.OnDraw(nullptr);
  }
  std::map<std::string, std::string> Probe(const std::string& path) {
    const ToolResult r = RunTool(
        "/usr/bin/ffprobe -v error -count_frames -select_streams v:0 -show_entries "
        "stream=width,height,r_frame_rate,nb_read_frames -of default=nw=1 '" + path + "'");
    std::map<std::string, std::string> out;
    std::istringstream lines(r.out);
    std::string line;
    while (std::getline(lines, line))
      if (line.find('=') != std::string::npos) out[line.substr(0, line.find('='))] = line.substr(line.find('=') + 1);
    return out;
  }
  // Waits until every picture save has ended, then draws a frame and runs
  // what the frame handed to the main loop; false when the saves never end.
  bool TellSaves(CaptureView& view) {
    if (!WaitFor([] { return PictureSavesUnderWay() == 0; })) return false;
    view.OnDraw(nullptr);
    AfxRunMainLoopCalls();
    return true;
  }
  // The picture saved under `name` in the current folder: 86 x 66 pixels,
  // view (x + 2, y + 2), a box at (10, 6)-(20, 16) on dark blue.
  static void ExpectBoxPicture(const std::string& name) {
    CImage shot;
    ASSERT_TRUE(shot.Load(name.c_str()));
    EXPECT_EQ(shot.GetWidth(), 86);
    EXPECT_EQ(shot.GetHeight(), 66);
    for (int y = 0; y < 66; ++y)
      for (int x = 0; x < 86; ++x) {
        const bool inBox = x + 2 >= 10 && x + 2 < 20 && y + 2 >= 6 && y + 2 < 16;
        ASSERT_EQ(shot.GetPixel(65 - y, nullptr, x), inBox ? 0x0380FA : 0x500000) << x << "," << y;
      }
  }
  static void PresentBoxFrame(CaptureView& view) {
    view.m_pd3dDevice->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_XRGB(0, 0, 80), 1.0f, 0);
    D3DRECT box{10, 6, 20, 16};
    view.m_pd3dDevice->Clear(1, &box, D3DCLEAR_TARGET, D3DCOLOR_XRGB(250, 128, 3), 1.0f, 0);
    view.m_pd3dDevice->Present(nullptr, nullptr, nullptr, nullptr);
  }
  ScratchFolder folder;
  std::string previous;
  std::vector<Box> boxes;
};

}  // namespace

TEST_F(ViewCapture, ScreenshotsAreNumberedAndShowThePresentedView) {
  CaptureView view;
  Start(view);
  // Each shows a frame with a box at (10, 6)-(20, 16) in view coordinates;
  // each box comes once its file is whole, from the main loop after a frame.
  for (const char* name : {"Screenshot0.bmp", "Screenshot1.bmp"}) {
    SCOPED_TRACE(name);
    boxes.clear();
    PresentBoxFrame(view);
    ASSERT_TRUE(view.OnCmdMsg(CNuvarine2View::kCommandTakeScreenShot, nullptr));
    ASSERT_TRUE(TellSaves(view));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "A screen shot (" + std::string(name) + ") has been added\nin the main directory of Nuvarine");
    EXPECT_EQ(boxes[0].caption, "Nuvarine 2");
    ExpectBoxPicture(name);
  }
  EXPECT_FALSE(HasTemporary(folder.Path()));
}

TEST_F(ViewCapture, AScreenshotThatFailsSaysSo) {
  CaptureView view;  // no device: no picture to take
  EXPECT_FALSE(view.SaveScreenshot());
  view.OnTakeScreenShot();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "The screen shot could not be saved.");
  EXPECT_FALSE(FileExists(folder.File("Screenshot0.bmp")));
}

TEST_F(ViewCapture, TheMovieCommandRecordsPresentedFramesUntilF8) {
  REQUIRE_PROGRAM("/usr/bin/ffprobe", "ffmpeg");
  CaptureView view;
  view.clientWidth = 83, view.clientHeight = 50;
  view.m_installFolder = folder.Path().c_str();
  Start(view);
  ASSERT_TRUE(view.OnCmdMsg(CNuvarine2View::kCommandCaptureMovie, nullptr));
  ASSERT_TRUE(view.m_capturing);
  for (int k = 0; k < 7; ++k) DrawFrame(view, k);
  // The command again closes this movie and starts the next.
  view.OnCaptureMovie();
  ASSERT_TRUE(view.m_capturing);
  for (int k = 0; k < 4; ++k) DrawFrame(view, k);
  view.OnKeyDown(119, 1, 0);  // F8
  EXPECT_FALSE(view.m_capturing);
  view.OnKeyDown(119, 1, 0);  // nothing runs: nothing happens
  EXPECT_FALSE(view.m_capturing);
  // S saves a screenshot without a box.
  view.OnKeyDown('S', 1, 0);
  ASSERT_TRUE(TellSaves(view));
  EXPECT_TRUE(FileExists(folder.File("Screenshot0.bmp")));
  DrawFrame(view, 9);
  AfxRunMainLoopCalls();
  EXPECT_TRUE(boxes.empty());
  std::map<std::string, std::string> first = Probe(folder.File("video1.avi"));
  EXPECT_EQ(first["width"], "72");
  EXPECT_EQ(first["height"], "40");
  EXPECT_EQ(first["r_frame_rate"], "25/1");
  EXPECT_EQ(first["nb_read_frames"], "7");
  EXPECT_EQ(Probe(folder.File("video2.avi"))["nb_read_frames"], "4");
  // Frame 3 of the first movie shows frame 3's sky.
  const std::string frames =
      RunTool("/usr/bin/ffmpeg -v error -i '" + folder.File("video1.avi") + "' -f rawvideo -pix_fmt bgr24 -").out;
  ASSERT_EQ(frames.size(), 72u * 40 * 3 * 7);
  const size_t at = 72 * 40 * 3 * 3 + (20 * 72 + 30) * 3;
  EXPECT_EQ(static_cast<uint8_t>(frames[at]), 30);
  EXPECT_EQ(static_cast<uint8_t>(frames[at + 1]), 20);
  EXPECT_EQ(static_cast<uint8_t>(frames[at + 2]), 25);
}

TEST_F(ViewCapture, CancelRecordsNothingAndTheViewsEndClosesTheMovie) {
  REQUIRE_PROGRAM("/usr/bin/ffprobe", "ffmpeg");
  {
    CaptureView view;
    view.m_installFolder = folder.Path().c_str();
    Start(view);
    SetAviSaveOptionsHandler([](AVICOMPRESSOPTIONS&) { return FALSE; });
    view.OnCaptureMovie();
    EXPECT_FALSE(view.m_capturing);
    EXPECT_FALSE(FileExists(folder.File("video1.avi")));
    SetAviSaveOptionsHandler([](AVICOMPRESSOPTIONS& o) {
      o.fccHandler = kAviHandlerMotionJpeg;
      return TRUE;
    });
    view.OnCaptureMovie();
    ASSERT_TRUE(view.m_capturing);
    for (int k = 0; k < 3; ++k) DrawFrame(view, k);
  }
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(Probe(folder.File("video1.avi"))["nb_read_frames"], "3");
}

// The disk holds every sync of a save: the command and the frames go on
// at once, nothing has a screenshot's name meanwhile and nothing is said;
// once the disk lets go, each box names a whole file of its own.
TEST_F(ViewCapture, AHeldDiskNeverHoldsTheWindow) {
  CaptureView view;
  Start(view);
  PresentBoxFrame(view);
  HeldDisk disk;
  double longest = 0;
  for (int k = 0; k < 2; ++k) {
    const auto before = std::chrono::steady_clock::now();
    ASSERT_TRUE(view.OnCmdMsg(CNuvarine2View::kCommandTakeScreenShot, nullptr));
    longest = std::max(longest, std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count());
  }
  ASSERT_TRUE(SyncsWaiting(2));
  // A bound on a wait that would otherwise last as long as the disk holds.
  EXPECT_LT(longest, 5.0);
  std::printf("longest command while the disk holds the sync: %.3f s\n", longest);
  for (int k = 0; k < 3; ++k) view.OnDraw(nullptr);
  AfxRunMainLoopCalls();
  EXPECT_TRUE(boxes.empty());
  EXPECT_FALSE(FileExists(folder.File("Screenshot0.bmp")));
  EXPECT_FALSE(FileExists(folder.File("Screenshot1.bmp")));
  Hold(false);
  ASSERT_TRUE(TellSaves(view));
  ASSERT_EQ(boxes.size(), 2u);
  std::set<std::string> told;
  for (const Box& b : boxes) {
    const std::string text = b.text.c_str();
    const size_t open = text.find('('), close = text.find(')');
    ASSERT_NE(close, std::string::npos) << text;
    told.insert(text.substr(open + 1, close - open - 1));
  }
  EXPECT_EQ(told, (std::set<std::string>{"Screenshot0.bmp", "Screenshot1.bmp"}));
  for (const std::string& name : told) {
    SCOPED_TRACE(name);
    ExpectBoxPicture(name);
  }
  EXPECT_FALSE(HasTemporary(folder.Path()));
}

// The view goes (the program's exit) while the disk holds a save: its end
// does not wait, the save completes on its own thread, and nothing is said
// by a view that is gone.
TEST_F(ViewCapture, AViewThatEndsDuringASaveDoesNotWaitForIt) {
  HeldDisk disk;
  {
    CaptureView view;
    Start(view);
    PresentBoxFrame(view);
    ASSERT_TRUE(view.OnCmdMsg(CNuvarine2View::kCommandTakeScreenShot, nullptr));
    ASSERT_TRUE(SyncsWaiting(1));
  }
  // Here with the sync still held: the view's end did not wait for it.
  EXPECT_EQ(PictureSavesUnderWay(), 1);
  Hold(false);
  ASSERT_TRUE(WaitFor([] { return PictureSavesUnderWay() == 0; }));
  AfxRunMainLoopCalls();
  EXPECT_TRUE(boxes.empty());
  ExpectBoxPicture("Screenshot0.bmp");
  EXPECT_FALSE(HasTemporary(folder.Path()));
}

// A folder that cannot take a screenshot or a movie: the designed text,
// then the system's reason; nothing half written is left.
TEST_F(ViewCapture, AFolderThatCannotTakeTheCaptureSaysWhy) {
  struct Case {
    const char* what;
    unsigned long flags;
    std::string shot, movie;
  };
  const Case cases[] = {
      {"full disk", 0, "The screen shot could not be saved. (no space left on device)",
       "AVIStreamWrite failed (no space left on device)"},
      {"read-only folder", MS_RDONLY, "The screen shot could not be saved. (read-only file system)",
       "Impossible to create avi file for capture.\n(read-only file system)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string at = folder.File(std::to_string(&c - cases));
    TestMount mount(at, "size=256k,mode=755", c.flags);
    if (!mount.Mounted()) {
      std::printf("[ SKIPPED  ] %s: no tmpfs can be mounted here (%s)\n", c.what, mount.Why().c_str());
      continue;
    }
    ASSERT_EQ(::chdir(at.c_str()), 0);
    // The full disk: a filler takes every byte, then gives back room for the
    // movie's headers but not for a frame.
    int filler = -1;
    if (!c.flags) {
      filler = ::open("filler", O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
      ASSERT_GE(filler, 0);
      const std::vector<char> block(4096, 0);
      while (::write(filler, block.data(), block.size()) > 0) {
      }
      ASSERT_EQ(errno, ENOSPC);
    }
    boxes.clear();
    {
      CaptureView view;
      view.m_installFolder = at.c_str();
      Start(view);
      PresentBoxFrame(view);
      ASSERT_TRUE(view.OnCmdMsg(CNuvarine2View::kCommandTakeScreenShot, nullptr));
      ASSERT_TRUE(TellSaves(view));
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].text, c.shot);
      // The movie: refused at its start, or at the first frame with no room.
      if (filler >= 0) {
        ASSERT_EQ(::ftruncate(filler, ::lseek(filler, 0, SEEK_CUR) - 20 * 1024), 0);
      }
      view.OnCaptureMovie();
      for (int k = 0; k < 3 && view.m_capturing; ++k) DrawFrame(view, k);
      AfxRunMainLoopCalls();  // a frame's box comes after it
      EXPECT_FALSE(view.m_capturing);
      ASSERT_EQ(boxes.size(), 2u);
      EXPECT_EQ(boxes[1].text, c.movie);
    }
    if (filler >= 0) ::close(filler);
    ASSERT_EQ(::chdir(folder.Path().c_str()), 0);
    for (const auto& e : fs::directory_iterator(at)) {
      const std::string name = e.path().filename().string();
      EXPECT_TRUE(name.rfind("Screenshot", 0) == std::string::npos && name.find(".part-") == std::string::npos)
          << name << " left";
    }
  }
}

// Not a check: the figures of how long the window's thread is held by a
// screenshot taken on a given folder (a slow disk, say), the picture saved
// on the window's thread as the print command still does, and as the
// screenshot command does. Run by hand with
// NUVARINE_MEASURE_FOLDER=<folder> --gtest_also_run_disabled_tests.
TEST_F(ViewCapture, DISABLED_MeasureTheWindowsStallOnAFolder) {
  const char* at = std::getenv("NUVARINE_MEASURE_FOLDER");
  if (!at || !*at) GTEST_SKIP() << "NUVARINE_MEASURE_FOLDER is not set";
  ASSERT_EQ(::chdir(at), 0);
  CaptureView view;
  view.clientWidth = 1280, view.clientHeight = 800;
  Start(view);
  PresentBoxFrame(view);
  auto seconds = [](auto&& run) {
    const auto before = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
  };
  for (int k = 0; k < 3; ++k) {
    const double onThread = seconds([&] { EXPECT_TRUE(view.SaveViewPicture(("held" + std::to_string(k) + ".bmp").c_str())); });
    const double command = seconds([&] { view.OnCmdMsg(CNuvarine2View::kCommandTakeScreenShot, nullptr); });
    const double whole = command + seconds([&] { WaitFor([] { return PictureSavesUnderWay() == 0; }); });
    std::printf("saved on the window's thread: %.3f s; command: %.3f s (file whole after %.3f s)\n", onThread, command,
                whole);
  }
  ASSERT_TRUE(TellSaves(view));
  ASSERT_EQ(::chdir(folder.Path().c_str()), 0);
}
