// The frames of the view, headless at 1600 x 900 over a copy of the install
// folder, while the add-a-picture window's OK is pressed in the very frame
// its path is typed (the preview has not decoded anything yet), for:
//   Idle          the view with the window open, then Cancel pressed (the
//                 reference: its own longest frame as the deep-sky objects
//                 come back);
//   Progressive24 a 6000 x 4000 progressive camera JPEG;
//   Camera96      a 12000 x 8000 baseline camera JPEG;
//   Png400        a 20000 x 20000 PNG of some 8 MB (400 megapixels).
// The view looks at the object the picture is placed on (zoomed in, deep-sky
// pictures shown), so the frames run until the placed picture is drawn on
// the sky, and at least 120 of them. Reported: frame_max_ms (the longest
// frame, whole frames back to back: update, scene, present), frame_mean_ms,
// stored_ms (OK until the window hides with the picture stored), drawn_ms
// (OK until the sky has the placed picture), stored (1 when it was).
// The pictures are made by the bench (the PNG takes some seconds).
// NV_BENCH_TRACE=1 lists the frames over 100 ms.
//   build/bench/render/bench_add_picture_ok [--benchmark_filter=Idle|Progressive24|Camera96|Png400]
#include <benchmark/benchmark.h>
#include <png.h>
#include <unistd.h>

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cctype>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "../../tests/support/MadePictures.h"
#include "AjouterImage.h"
#include "Catalogues.h"
#include "Nuvarine2View.h"
#include "Resource.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

constexpr int kWidth = 1600, kHeight = 900;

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
  void GetClientSize(int& w, int& h) const override { w = kWidth, h = kHeight; }
  void ShowRefusedPicture(const std::string&) override {}
};

// A 20000 x 20000 RGB PNG written a row at a time: a gradient with a few
// random bytes a row, some 8 MB in all.
bool WriteLargePng(const fs::path& file) {
  constexpr int kSide = 20000;
  std::mt19937 random(42);
  return madepictures::WriteRgbPngByRows(file, kSide, kSide, [&random](int y, std::vector<png_byte>& row) {
    for (int x = 0; x < kSide; ++x) {
      row[x * 3] = static_cast<png_byte>(40 + (x & 63));
      row[x * 3 + 1] = static_cast<png_byte>(60 + y * 100 / kSide);
      row[x * 3 + 2] = static_cast<png_byte>(140 - y * 60 / kSide);
    }
    for (int k = 0; k < 30; ++k) row[random() % row.size()] = static_cast<png_byte>(random());
  });
}

// The install folder linked entry by entry, but for textures/CP, a folder of
// its own (OK copies into it and writes its list there), its pictures linked
// and its list copied.
fs::path MakeFolder() {
  const fs::path install(NUVARINE_INSTALL_FOLDER);
  const fs::path root = fs::temp_directory_path() / ("nv-bench-ok-" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "textures" / "CP");
  for (const auto& e : fs::directory_iterator(install))
    if (e.path().filename() != "textures") fs::create_symlink(e.path(), root / e.path().filename());
  for (const auto& e : fs::directory_iterator(install / "textures"))
    if (e.path().filename() != "CP") fs::create_symlink(e.path(), root / "textures" / e.path().filename());
  if (fs::exists(install / "textures" / "CP"))
    for (const auto& e : fs::directory_iterator(install / "textures" / "CP")) {
      const fs::path to = root / "textures" / "CP" / e.path().filename();
      if (e.path().extension() == ".ini" || e.path().extension() == ".INI")
        fs::copy_file(e.path(), to);
      else
        fs::create_symlink(e.path(), to);
    }
  return root;
}

QApplication& App() {
  static int argc = 1;
  static char name[] = "bench_add_picture_ok";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    auto* a = new QApplication(argc, argv);
    RegisterNuvarineResources();
    return a;
  }();
  return *app;
}

// The largest object of the catalogue well above the horizon, without a
// picture of its own: the one the picture is placed on.
int ObjectUp() {
  int best = -1;
  for (int i = 0; i < g_deepSkyCount; ++i) {
    const DeepSkyObject& o = g_deepSkyObjects[i];
    if (o.altitude < 30.0 * 3.14159265358979 / 180.0 || o.magnitude > 12.0 || o.largeSize > 0.01f) continue;
    std::string type(o.objectType, strnlen(o.objectType, sizeof o.objectType));
    for (char& c : type) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (type.find("OC") != std::string::npos) continue;
    bool pictured = false;
    for (int k = 0; k < kDeepSkyPictureLimit && g_deepSkyPictures[k].objectNumber != -1 && !pictured; ++k)
      pictured = g_deepSkyPictures[k].objectNumber == i;
    if (pictured) continue;
    if (best < 0 || o.largeSize > g_deepSkyObjects[best].largeSize) best = i;
  }
  return best;
}

struct Run {
  std::vector<double> frames;
  double storedMs = -1.0, drawnMs = -1.0;
};

Run RunCase(const fs::path& root, const fs::path& picture) {
  Run run;
  auto* view = new BenchView(root);
  view->OnInitialUpdate();
  view->m_planetariumMode = true;
  view->m_milkyWay = 0;
  view->m_animationRunning = false;
  view->m_useSky2000 = view->m_useTycho2 = false;
  view->m_showDeepSkyObjects = view->m_showDeepSkyPictures = true;
  view->m_showDeepSkyNames = false;
  view->m_deepSkyMagnitudeLimit = 30.0;
  view->OnSize(0, kWidth, kHeight);
  for (int i = 0; i < 8; ++i) view->OnDraw(nullptr);  // the scene set up
  view->UpdateSkyPositions();
  const int object = ObjectUp();
  if (object < 0) {
    delete view;
    return run;
  }
  // Turned to the object, zoomed so that it fills a good part of the view.
  const DeepSkyObject& o = g_deepSkyObjects[object];
  const float field = std::clamp(o.largeSize * 60.0f * 1.5f, 0.005f, 1.0f);
  auto look = [&] {
    const D3DXVECTOR3 at = view->DeepSkyScenePoint(o.rightAscension, o.declination);
    view->m_fieldOfView = field;
    view->m_camera.SetViewParameters(D3DXVECTOR3(0, 0, 0), at, D3DXVECTOR3(0, -1, 0));
    view->m_camera.SetProjectionParameters(field, static_cast<float>(kWidth) / kHeight, 1e-5f, 2.3f);
  };
  auto frame = [&] {
    look();
    const Clock::time_point start = Clock::now();
    view->OnDraw(nullptr);
    run.frames.push_back(Ms(Clock::now() - start));
    if (std::getenv("NV_BENCH_TRACE") && run.frames.back() > 100)
      std::fprintf(stderr, "frame %zu: %.0f ms (preview %s, %s)\n", run.frames.size(), run.frames.back(),
                   view->m_placementPictureTexture ? "shown" : "not shown",
                   view->m_pictureTargetObject == -1 ? "stored" : "not stored");
  };
  view->OnAddPictureForObject(object);
  AjouterImage* window = view->m_pAddPictureDialog;
  for (int i = 0; i < 4; ++i) frame();
  run.frames.clear();
  const Clock::time_point begin = Clock::now();
  if (!picture.empty()) {
    window->SetDlgItemText(1020, picture.string().c_str());
    window->SendControlNotify(1020, EN_CHANGE);
    window->SendControlNotify(1063, BN_CLICKED);
  } else {
    // The placement ended without a picture: the deep-sky objects are drawn
    // again, as after a picture is stored.
    window->SendControlNotify(1065, BN_CLICKED);
  }
  auto drawn = [&] {
    for (int s = 0; s < 15; ++s)
      if (view->m_pictureCacheObjects[s] == object && view->m_pictureCacheTextures[s]) return true;
    return false;
  };
  const Clock::time_point limit = Clock::now() + std::chrono::seconds(60);
  for (size_t n = 0; n < 120 || (!picture.empty() && run.drawnMs < 0.0 && Clock::now() < limit); ++n) {
    frame();
    if (run.storedMs < 0.0 && view->m_pictureTargetObject == -1) run.storedMs = Ms(Clock::now() - begin);
    if (run.drawnMs < 0.0 && drawn()) run.drawnMs = Ms(Clock::now() - begin);
  }
  if (std::getenv("NV_BENCH_TRACE"))
    std::fprintf(stderr, "object %d (%s): magnitude %.1f, size %.4f rad, altitude %.1f deg, field %.3f, frame limit %.1f\n",
                 object, o.name, o.magnitude, o.largeSize, o.altitude * 57.2958, field, view->m_deepSkyLimitingMagnitude);
  delete view;
  return run;
}

void Frames(benchmark::State& state, int which) {
  App();
  const fs::path install(NUVARINE_INSTALL_FOLDER);
  if (!fs::exists(install / "textures")) {
    state.SkipWithError("no install folder");
    return;
  }
  const fs::path work = fs::temp_directory_path() / ("nv-bench-ok-files-" + std::to_string(::getpid()));
  fs::create_directories(work);
  if (!g_deepSkyObjects) {
    // The bright stars and the deep-sky objects: the sky is drawn with them.
    g_brightStars = new BrightStar[kBrightStarCapacity];
    g_deepSkyObjects = new DeepSkyObject[kDeepSkyCapacity];
    for (int z = 1; z <= kZoneCount; ++z)
      if (!LoadBrightStarZone(install.string().c_str(), z) || !LoadDeepSkyZone(install.string(), z)) {
        state.SkipWithError("the catalogues do not load");
        return;
      }
  }
  fs::path picture;
  if (which == 1) {
    picture = work / "IMG_0024.jpg";
    madepictures::WriteFile(picture, madepictures::Jpeg(6000, 4000, madepictures::CameraPhoto(6000, 4000), true));
  } else if (which == 2) {
    picture = work / "IMG_0096.jpg";
    madepictures::WriteFile(picture, madepictures::Jpeg(12000, 8000, madepictures::CameraPhoto(12000, 8000), false));
  } else if (which == 3) {
    picture = work / "mosaic.png";
    if (!WriteLargePng(picture)) {
      state.SkipWithError("the PNG could not be written");
      return;
    }
  }
  if (!picture.empty()) state.counters["file_mb"] = static_cast<double>(fs::file_size(picture)) / 1e6;
  const fs::path root = MakeFolder();
  Run run;
  for (auto _ : state) {
    run = RunCase(root, picture);
    double sum = 0.0;
    for (double f : run.frames) sum += f;
    state.SetIterationTime(sum / 1000.0);
  }
  if (run.frames.empty()) state.SkipWithError("no object above the horizon");
  double sum = 0.0, longest = 0.0;
  for (double f : run.frames) sum += f, longest = std::max(longest, f);
  state.counters["frames"] = static_cast<double>(run.frames.size());
  state.counters["frame_mean_ms"] = run.frames.empty() ? 0.0 : sum / static_cast<double>(run.frames.size());
  state.counters["frame_max_ms"] = longest;
  if (!picture.empty()) {
    state.counters["stored"] = run.storedMs >= 0.0 ? 1 : 0;
    state.counters["stored_ms"] = run.storedMs;
    state.counters["drawn_ms"] = run.drawnMs;
  }
  fs::remove_all(root);
  fs::remove_all(work);
}

void Idle(benchmark::State& state) { Frames(state, 0); }
void Progressive24(benchmark::State& state) { Frames(state, 1); }
void Camera96(benchmark::State& state) { Frames(state, 2); }
void Png400(benchmark::State& state) { Frames(state, 3); }

}  // namespace

BENCHMARK(Idle)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Progressive24)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Camera96)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Png400)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
