// The frames of the view, headless at 1600 x 900 over a copy of the install
// folder, while a large picture is on its way to the scene:
//   Idle          the view as it is, nothing on its way (the reference);
//   TypedPhoto    a 24-megapixel (6000 x 4000) progressive camera JPEG typed
//                 into the add-a-picture window one letter a frame, then
//                 frames until its preview is shown;
//   MilkyWay400MP a 400-megapixel (20000 x 20000) PNG as Textures/VL.jpg
//                 (a panorama that compresses to a few hundred KB): the Milky
//                 Way switched on, the window resized three times while it
//                 loads (1280 x 720, 1600 x 900, 1280 x 720, 20 frames
//                 apart), then frames until the band is shown.
// Each draws at least 120 frames back to back (whole frames: update, scene,
// present). Reported: frame_mean_ms, frame_max_ms (over the frames after the
// first scene set-up), arrival_ms (until the picture is shown), decodes (the
// times its file was read) and exit_ms (the view destroyed with the picture
// on its way, in a second run of the case; Idle: with nothing on its way).
// NV_BENCH_TRACE=1 lists the frames over 100 ms.
//   build/bench/render/bench_scene_picture_frames
#include <benchmark/benchmark.h>
#include <png.h>
#include <unistd.h>

#include <QApplication>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../../tests/support/MadePictures.h"
#include "AjouterImage.h"
#include "Catalogues.h"
#include "Nuvarine2View.h"
#include "PreparedTexture.h"
#include "Resource.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

class BenchView : public CNuvarine2View {
 public:
  explicit BenchView(const fs::path& folder) {
    m_installFolder = folder.string();
    m_showTipsAtStartup = false;
  }
  int RunStartupBox(const CString&, int& choice) override {
    choice = 0;
    return IDCANCEL;
  }
  void GetClientSize(int& w, int& h) const override { w = width, h = height; }
  void ShowRefusedPicture(const std::string&) override {}
  int width = 1600, height = 900;
};

std::atomic<int> g_reads{0};
std::string g_watched;
void CountReads(const char* file, const nvd3dx::DecodeLimits&) {
  if (!g_watched.empty() && std::string(file).find(g_watched) != std::string::npos) ++g_reads;
}

// A 20000 x 20000 RGB PNG written a row at a time: a band of light across
// the middle, each row one colour (a few hundred KB).
bool WriteHugePng(const fs::path& file) {
  constexpr int kSide = 20000;
  return madepictures::WriteRgbPngByRows(file, kSide, kSide, [](int y, std::vector<png_byte>& row) {
    const int d = std::abs(y - kSide / 2) * 255 / (kSide / 2);
    std::fill(row.begin(), row.end(), static_cast<png_byte>(255 - d));
  });
}

// The install folder linked entry by entry, its textures folder too but for
// the Milky Way, which is `milkyWay` when given (else the shipped one).
fs::path MakeFolder(const fs::path& milkyWay) {
  const fs::path install(NUVARINE_INSTALL_FOLDER);
  const fs::path root = fs::temp_directory_path() / ("nv-bench-scene-" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "textures");
  for (const auto& e : fs::directory_iterator(install))
    if (e.path().filename() != "textures") fs::create_symlink(e.path(), root / e.path().filename());
  for (const auto& e : fs::directory_iterator(install / "textures")) {
    const fs::path to = root / "textures" / e.path().filename();
    if (e.path().filename() == "VL.jpg" && !milkyWay.empty())
      fs::create_symlink(milkyWay, to);
    else
      fs::create_symlink(e.path(), to);
  }
  return root;
}

QApplication& App() {
  static int argc = 1;
  static char name[] = "bench_scene_picture_frames";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    auto* a = new QApplication(argc, argv);
    RegisterNuvarineResources();
    return a;
  }();
  return *app;
}

struct Run {
  std::vector<double> frames;  // after the first scene set-up
  double arrivalMs = 0.0, exitMs = 0.0;
  bool arrived = false;
};

enum class Case { Idle, TypedPhoto, MilkyWay };

// One run of a case; with `exitEarly` the view is destroyed as soon as the
// picture is on its way (the exit's time is then what counts).
Run RunCase(Case which, const fs::path& root, const fs::path& photo, bool exitEarly) {
  Run run;
  auto* view = new BenchView(root);
  view->OnInitialUpdate();
  view->m_planetariumMode = true;
  view->m_milkyWay = 0;
  view->m_animationRunning = false;
  view->OnSize(0, 1600, 900);
  for (int i = 0; i < 8; ++i) view->OnDraw(nullptr);  // the scene set up
  auto frame = [&] {
    const Clock::time_point start = Clock::now();
    view->OnDraw(nullptr);
    run.frames.push_back(Ms(Clock::now() - start));
  };
  const Clock::time_point begin = Clock::now();
  int drawn = 0;
  if (which == Case::TypedPhoto) {
    view->OnAddPictureForObject(0);
    AjouterImage* window = view->m_pAddPictureDialog;
    const std::string path = photo.string();
    // Typed one letter a frame: every path ending ".jpg" on the way asks for
    // its picture (and gives up the one before).
    for (size_t n = 1; n <= path.size(); ++n, ++drawn) {
      window->SetDlgItemText(1020, path.substr(0, n).c_str());
      window->SendControlNotify(1020, EN_CHANGE);
      if (exitEarly && n == path.size()) {
        view->OnDraw(nullptr);
        break;
      }
      frame();
    }
  } else if (which == Case::MilkyWay) {
    view->m_milkyWay = 1;
    view->m_milkyWayLuminosity = 3;
    view->OnSize(0, 1600, 900);  // the switch's reset
    if (exitEarly) {
      for (int i = 0; i < 6; ++i) view->OnDraw(nullptr);
    }
  }
  IDirect3DTexture9* const* shown = which == Case::TypedPhoto ? &view->m_placementPictureTexture
                                    : which == Case::MilkyWay ? &view->m_milkyWayTexture
                                                              : nullptr;
  if (!exitEarly) {
    const Clock::time_point limit = Clock::now() + std::chrono::minutes(3);
    for (; drawn < 120 || (shown && !*shown && Clock::now() < limit); ++drawn) {
      if (which == Case::MilkyWay && (drawn == 20 || drawn == 40 || drawn == 60)) {
        // The window resized three times while the band loads.
        view->width = drawn == 40 ? 1600 : 1280;
        view->height = drawn == 40 ? 900 : 720;
        view->OnSize(0, view->width, view->height);
      }
      frame();
      if (std::getenv("NV_BENCH_TRACE") && run.frames.back() > 100)
        std::fprintf(stderr, "frame %d: %.0f ms%s\n", drawn, run.frames.back(), shown && *shown && !run.arrived ? " (arrived)" : "");
      if (shown && *shown && !run.arrived) {
        run.arrived = true;
        run.arrivalMs = Ms(Clock::now() - begin);
      }
    }
  }
  const Clock::time_point start = Clock::now();
  delete view;
  run.exitMs = Ms(Clock::now() - start);
  return run;
}

void Frames(benchmark::State& state, Case which) {
  App();
  const fs::path install(NUVARINE_INSTALL_FOLDER);
  if (!fs::exists(install / "textures")) {
    state.SkipWithError("no install folder");
    return;
  }
  const fs::path work = fs::temp_directory_path() / ("nv-bench-scene-files-" + std::to_string(::getpid()));
  fs::create_directories(work);
  fs::path milkyWay, photo;
  if (which == Case::MilkyWay) {
    milkyWay = work / "VL-400MP.png";
    if (!fs::exists(milkyWay) && !WriteHugePng(milkyWay)) {
      state.SkipWithError("the 400-megapixel picture could not be written");
      return;
    }
    g_watched = "VL.jpg";
  }
  if (which == Case::TypedPhoto) {
    // The window opens on a deep-sky object of the catalogue.
    if (!g_deepSkyObjects) {
      g_deepSkyObjects = new DeepSkyObject[kDeepSkyCapacity];
      for (int z = 1; z <= kZoneCount; ++z)
        if (!LoadDeepSkyZone(install.string(), z)) {
          state.SkipWithError("the deep-sky catalogue does not load");
          return;
        }
    }
    photo = work / "IMG_0042.jpg";
    if (!fs::exists(photo))
      madepictures::WriteFile(photo, madepictures::Jpeg(6000, 4000, madepictures::CameraPhoto(6000, 4000), true));
    g_watched = photo.filename().string();
  }
  // The install's Milky Way is left off by the view's start: each case
  // switches on only what it measures.
  const fs::path root = MakeFolder(milkyWay);
  nvd3dx::SetPictureReadWatcher(&CountReads);
  Run run;
  for (auto _ : state) {
    g_reads = 0;
    run = RunCase(which, root, photo, false);
    double sum = 0.0;
    for (double f : run.frames) sum += f;
    state.SetIterationTime(sum / 1000.0);
  }
  const int reads = g_reads;
  double sum = 0.0, longest = 0.0;
  for (double f : run.frames) sum += f, longest = std::max(longest, f);
  state.counters["frames"] = static_cast<double>(run.frames.size());
  state.counters["frame_mean_ms"] = run.frames.empty() ? 0.0 : sum / static_cast<double>(run.frames.size());
  state.counters["frame_max_ms"] = longest;
  if (which != Case::Idle) {
    state.counters["arrival_ms"] = run.arrived ? run.arrivalMs : -1.0;
    state.counters["decodes"] = reads;
  }
  state.counters["exit_ms"] = RunCase(which, root, photo, true).exitMs;
  nvd3dx::SetPictureReadWatcher(nullptr);
  g_watched.clear();
  fs::remove_all(root);
  fs::remove_all(work);
}

void Idle(benchmark::State& state) { Frames(state, Case::Idle); }
void TypedPhoto(benchmark::State& state) { Frames(state, Case::TypedPhoto); }
void MilkyWay400MP(benchmark::State& state) { Frames(state, Case::MilkyWay); }

}  // namespace

BENCHMARK(Idle)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(TypedPhoto)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(MilkyWay400MP)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
