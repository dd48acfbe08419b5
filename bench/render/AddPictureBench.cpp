// A person's own photo typed into the add-a-picture window: a 24-megapixel
// (6000 x 4000) camera JPEG with a sensor's grain, baseline or progressive,
// read for the preview on a 1600 x 900 view (whose pictures take at most
// 2048 pixels a side). Each case runs in a child process of its own: the
// view is made and its scene objects loaded, then the path is typed and the
// frame's update makes the preview. Reported:
//   preview_ms     the update that reads the picture and makes its texture
//                  (it runs inside a frame),
//   above_idle_mb  the peak resident memory during it over the resident
//                  memory of the idle program just before,
//   texture_width  the side of the texture made (0: refused).
//   build/bench/render/bench_add_picture
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../../tests/support/MadePictures.h"
#include "AjouterImage.h"
#include "Nuvarine2View.h"
#include "Resource.h"

namespace fs = std::filesystem;

namespace {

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
  void GetClientSize(int& width, int& height) const override { width = 1600, height = 900; }
};

struct Report {
  double previewMs = 0, aboveIdleMb = 0, textureWidth = 0;
};

// The preview of `file` made in a child process.
bool PreviewInChild(const fs::path& file, Report& report) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    static int argc = 1;
    static char name[] = "bench_add_picture";
    static char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    RegisterNuvarineResources();
    Report r;
    {
      BenchView view(file.parent_path());
      view.OnInitialUpdate();
      for (int i = 0; i < 6; ++i) view.OnDraw(nullptr);
      AjouterImage* window = view.m_pAddPictureDialog;
      if (window) {
        window->SetDlgItemText(1020, file.string().c_str());
        window->m_pictureChanged = 1;
        const long idle = StatusKb("VmRSS");
        std::ofstream("/proc/self/clear_refs") << "5";
        const auto start = std::chrono::steady_clock::now();
        view.UpdatePicturePlacement();
        r.previewMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        r.aboveIdleMb = (StatusKb("VmHWM") - idle) / 1024.0;
        if (view.m_placementPictureTexture) {
          D3DSURFACE_DESC d{};
          view.m_placementPictureTexture->GetLevelDesc(0, &d);
          r.textureWidth = d.Width;
        }
      }
    }
    (void)!write(fds[1], &r, sizeof r);
    _exit(0);
  }
  close(fds[1]);
  const bool got = read(fds[0], &report, sizeof report) == static_cast<ssize_t>(sizeof report);
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return got;
}

void CameraPhotoPreview(benchmark::State& state) {
  const bool progressive = state.range(0) != 0;
  const fs::path folder = fs::temp_directory_path() / ("nv-bench-add-picture-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const fs::path file = folder / "IMG_0042.jpg";
  const std::vector<uint8_t> bytes = madepictures::Jpeg(6000, 4000, madepictures::CameraPhoto(6000, 4000), progressive);
  madepictures::WriteFile(file, bytes);
  Report report;
  for (auto _ : state) {
    if (!PreviewInChild(file, report)) {
      state.SkipWithError("the child gave no report");
      break;
    }
    state.SetIterationTime(report.previewMs / 1000.0);
  }
  state.counters["file_mb"] = bytes.size() / 1048576.0;
  state.counters["preview_ms"] = report.previewMs;
  state.counters["above_idle_mb"] = report.aboveIdleMb;
  state.counters["texture_width"] = report.textureWidth;
  fs::remove_all(folder);
}

}  // namespace

BENCHMARK(CameraPhotoPreview)->ArgName("progressive")->DenseRange(0, 1)->Iterations(3)->UseManualTime()
    ->Unit(benchmark::kMillisecond);
