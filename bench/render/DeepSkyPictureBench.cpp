// Deep-sky pictures zoomed onto, headless at 1920 x 1080, from a copy of the
// install folder whose pictures (textures/CP) are either the shipped ones or
// every one replaced by a small file claiming 16384 x 16384 pixels (the two
// hostile files alternate: an arithmetic-coded one of 100 scans, and a cut
// progressive one). The view turns to each pictured object in turn, zoomed
// to 0.01 rad, and draws the deep-sky pass of a frame (cleared, presented)
// every 16 ms for 100 ms; the pictures come in as they are decoded. Then the
// view is turned to one more object and destroyed at once, as the program's
// exit does with a picture on its way. Reported:
//   first_frame_ms    the first frame (the drawing pipeline is made),
//   longest_frame_ms  the longest frame after it,
//   peak_mb           the peak resident memory over the run (VmHWM, reset
//                     at the start), and growth_mb its rise over the
//                     resident memory before the first object,
//   exit_ms           the time the view takes to go.
// Arguments: the number of objects (the first of the picture list).
// AsTheFrameDid decodes each hostile file once as a frame used to decode a
// deep-sky picture (on the drawing thread, bounded only by the device's
// largest texture): the frame it cost then (frame_ms) and its peak memory.
// It takes minutes: run it with --benchmark_filter=AsTheFrameDid.
// The allocator is set as the program sets it, before any thread.
//   build/bench/render/bench_deep_sky_pictures [--benchmark_filter=Shipped|Claims]
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "AllocatorSettings.h"
#include "Catalogues.h"
#include "Nuvarine2View.h"
#include "Resource.h"

namespace fs = std::filesystem;

namespace {

const bool g_allocatorSet = (SetAllocatorForFrames(), true);

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

long StatusKb(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::string k = std::string(key) + ":";
  while (std::getline(in, line))
    if (line.rfind(k, 0) == 0) return std::atol(line.c_str() + k.size());
  return 0;
}

class BenchView : public CNuvarine2View {
 public:
  explicit BenchView(const fs::path& folder) { m_installFolder = folder.string(); }
  int RunStartupBox(const CString&, int& choice) override {
    choice = 0;
    return IDCANCEL;
  }
  void GetClientSize(int& width, int& height) const override { width = 1920, height = 1080; }
  void ShowRefusedPicture(const std::string&) override { ++refused; }
  int refused = 0;
};

// The install folder linked entry by entry, with textures/CP made anew.
fs::path MakeInstallCopy(bool hostile) {
  const fs::path install(NUVARINE_INSTALL_FOLDER);
  const fs::path root = fs::temp_directory_path() / ("nv-bench-deepsky-" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "textures" / "CP");
  for (const auto& e : fs::directory_iterator(install))
    if (e.path().filename() != "textures") fs::create_symlink(e.path(), root / e.path().filename());
  for (const auto& e : fs::directory_iterator(install / "textures"))
    if (e.path().filename() != "CP") fs::create_symlink(e.path(), root / "textures" / e.path().filename());
  const fs::path hostileFiles[2] = {fs::path(NUVARINE_HOSTILE_INPUTS) / "picture-arithmetic-100-scans-claims-16384-square.jpg",
                                    fs::path(NUVARINE_HOSTILE_INPUTS) / "picture-progressive-cut-claims-16384-square.jpg"};
  int n = 0;
  for (const auto& e : fs::directory_iterator(install / "textures" / "CP")) {
    const fs::path to = root / "textures" / "CP" / e.path().filename();
    const bool picture = e.path().extension() != ".ini";
    fs::copy_file(hostile && picture ? hostileFiles[n++ % 2] : e.path(), to);
  }
  return root;
}

void Zoomed(benchmark::State& state, bool hostile) {
  static int argc = 1;
  static char name[] = "bench_deep_sky_pictures";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    auto* a = new QApplication(argc, argv);
    RegisterNuvarineResources();
    return a;
  }();
  (void)app;
  const fs::path install(NUVARINE_INSTALL_FOLDER);
  if (!fs::exists(install / "textures" / "CP" / "CP.ini")) {
    state.SkipWithError("the install folder has no deep-sky pictures");
    return;
  }
  const fs::path root = MakeInstallCopy(hostile);
  if (!g_deepSkyObjects) {
    g_deepSkyObjects = new DeepSkyObject[kDeepSkyCapacity];
    for (int z = 1; z <= kZoneCount; ++z)
      if (!LoadDeepSkyZone(install.string(), z)) {
        state.SkipWithError("the deep-sky catalogue does not load");
        return;
      }
  }
  const int objects = static_cast<int>(state.range(0));
  double longest = 0.0, first = 0.0, exitMs = 0.0;
  long before = 0, peak = 0;
  int refused = 0, drawn = 0;
  for (auto _ : state) {
    auto* view = new BenchView(root);
    view->OnInitialUpdate();
    for (int i = 0; i < 6; ++i) view->OnDraw(nullptr);  // the scene objects come with the fifth frame
    if (!view->HasDevice() || !view->LoadDeepSkyPictures()) {
      state.SkipWithError("no device or no picture list");
      delete view;
      break;
    }
    view->m_planetariumMode = false;  // objects placed by their equatorial place, up or not
    view->m_showDeepSkyObjects = view->m_showDeepSkyPictures = true;
    view->m_showDeepSkyNames = false;
    view->m_deepSkyLimitingMagnitude = view->m_deepSkyMagnitudeLimit = 30.0;
    view->m_pictureTargetObject = -1;
    std::vector<int> pictured;
    for (int k = 0; k < kDeepSkyPictureLimit && g_deepSkyPictures[k].objectNumber != -1; ++k)
      if (g_deepSkyPictures[k].objectNumber < g_deepSkyCount) pictured.push_back(g_deepSkyPictures[k].objectNumber);
    IDirect3DDevice9* device = view->m_pd3dDevice;
    const float field = 0.01f;
    auto look = [&](int i) {
      const DeepSkyObject& o = g_deepSkyObjects[i];
      const D3DXVECTOR3 at = view->SkyToScenePoint(false, o.declination, o.rightAscension, 1.0f);
      view->m_fieldOfView = field;
      view->m_camera.SetViewParameters(D3DXVECTOR3(0, 0, 0), at, D3DXVECTOR3(0, 1, 0));
      view->m_camera.SetProjectionParameters(field, 1920.0f / 1080.0f, 1e-5f, 2.3f);
      D3DXMatrixMultiply(&view->m_viewProjectionMatrix, &view->m_camera.m_viewMatrix,
                         &view->m_camera.m_projectionMatrix);
    };
    auto frame = [&] {
      const Clock::time_point start = Clock::now();
      device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
      device->BeginScene();
      device->SetTransform(D3DTS_PROJECTION, &view->m_camera.m_projectionMatrix);
      device->SetTransform(D3DTS_VIEW, &view->m_camera.m_viewMatrix);
      device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
      device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
      view->DrawDeepSkyObjects();
      device->EndScene();
      device->Present(nullptr, nullptr, nullptr, nullptr);
      const double ms = Ms(Clock::now() - start);
      if (drawn == 0) first = ms;
      else longest = std::max(longest, ms);
      ++drawn;
    };
    // The peak from here on.
    std::ofstream("/proc/self/clear_refs") << "5";
    before = StatusKb("VmRSS");
    const int count = std::min<int>(objects, static_cast<int>(pictured.size()) - 1);
    for (int n = 0; n < count; ++n) {
      look(pictured[static_cast<size_t>(n)]);
      const Clock::time_point end = Clock::now() + std::chrono::milliseconds(100);
      while (Clock::now() < end) {
        const Clock::time_point next = Clock::now() + std::chrono::milliseconds(16);
        frame();
        std::this_thread::sleep_until(next);
      }
    }
    // One more object, and the exit while its picture is on its way.
    look(pictured[static_cast<size_t>(count)]);
    frame();
    refused = view->refused;
    const Clock::time_point start = Clock::now();
    delete view;
    exitMs = Ms(Clock::now() - start);
    peak = StatusKb("VmHWM");
    state.SetIterationTime(exitMs / 1000.0);
  }
  state.counters["objects"] = objects;
  state.counters["frames"] = drawn;
  state.counters["first_frame_ms"] = first;
  state.counters["longest_frame_ms"] = longest;
  state.counters["peak_mb"] = peak / 1024.0;
  state.counters["growth_mb"] = (peak - before) / 1024.0;
  state.counters["exit_ms"] = exitMs;
  state.counters["refused"] = refused;
  fs::remove_all(root);
}

void AsTheFrameDid(benchmark::State& state) {
  static int argc = 1;
  static char name[] = "bench_deep_sky_pictures";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  (void)app;
  const char* files[2] = {"picture-arithmetic-100-scans-claims-16384-square.jpg",
                          "picture-progressive-cut-claims-16384-square.jpg"};
  const fs::path file = fs::path(NUVARINE_HOSTILE_INPUTS) / files[state.range(0)];
  BenchView view(fs::temp_directory_path());
  view.OnInitialUpdate();
  double frameMs = 0.0;
  long peak = 0;
  for (auto _ : state) {
    std::ofstream("/proc/self/clear_refs") << "5";
    IDirect3DTexture9* texture = nullptr;
    const Clock::time_point start = Clock::now();
    const HRESULT hr = D3DXCreateTextureFromFileExA(view.m_pd3dDevice, file.c_str(), 0, 0, 1, 0, D3DFMT_R8G8B8,
                                                    D3DPOOL_MANAGED, D3DX_FILTER_LINEAR, D3DX_FILTER_NONE, 0, nullptr,
                                                    nullptr, &texture);
    frameMs = Ms(Clock::now() - start);
    peak = StatusKb("VmHWM");
    state.counters["taken"] = SUCCEEDED(hr) ? 1 : 0;
    if (texture) texture->Release();
    state.SetIterationTime(frameMs / 1000.0);
  }
  state.counters["frame_ms"] = frameMs;
  state.counters["peak_mb"] = peak / 1024.0;
}

void Shipped(benchmark::State& state) { Zoomed(state, false); }
void Claims16384(benchmark::State& state) { Zoomed(state, true); }

}  // namespace

BENCHMARK(Shipped)->Arg(60)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Claims16384)->Arg(60)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(AsTheFrameDid)->DenseRange(0, 1)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
