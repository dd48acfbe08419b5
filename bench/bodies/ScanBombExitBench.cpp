// How soon the program's exit gets past a picture that costs far more to
// decode than its size: a progressive grey JPEG of 4096 x 4096 pixels whose
// scans walk its picture as many times as the work budget of a use whose
// largest picture is that size allows (each scan walks every block), the
// worst that is still read. Each benchmark starts the decode, lets it run for
// 200 ms, then does what the exit does and times it:
//   TextureWorker   the body-texture loader is destroyed (the Moon's texture,
//                   the Earth's clouds);
//   CachedTile      the survey-tile decoder of the view is destroyed (a
//                   cached tile);
//   TileSlot        a tile slot's decode sees the shutdown's stop flag (a
//                   downloaded tile, 4096 x 2048).
// Reported: exit_ms (the benchmark's time, manual) beside decode_ms, what a
// whole decode of the same file costs (what an exit waited for before the
// decoders looked at the flag between scans). WholeRefusal gives the time
// to refuse the hostile file of 8,000 scans (decoded whole before: minutes).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "../../tests/support/ScanBombJpeg.h"
#include "BodyTextureLoader.h"
#include "Image.h"
#include "JpegRead.h"
#include "SkySurveyTiles.h"
#include "SurveyTiles.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

fs::path FolderPath() { return fs::temp_directory_path() / ("nv-bench-scanbomb-" + std::to_string(::getpid())); }

const fs::path& Folder() {
  static const fs::path folder = [] {
    fs::create_directories(FolderPath());
    return FolderPath();
  }();
  return folder;
}

struct RemoveFolderAtExit {
  ~RemoveFolderAtExit() {
    std::error_code ignored;
    fs::remove_all(FolderPath(), ignored);
  }
} g_removeFolderAtExit;

std::string BombFile(const char* name, int width, int height) {
  const fs::path path = Folder() / name;
  if (!fs::exists(path)) {
    const std::vector<uint8_t> bytes = scanbomb::ScanBombJpeg(width, height, imaging::kJpegPassesOverLargest - 1);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  return path.string();
}

BodyTextureRequest MoonRequest(const std::string& path) {
  BodyTextureRequest request;
  BodyTextureAttempt attempt;
  attempt.path = path;
  attempt.findResult = D3D_OK;
  attempt.format = D3DFMT_L8;
  attempt.level = 3;
  request.attempts.push_back(attempt);
  return request;
}

constexpr auto kRunning = std::chrono::milliseconds(200);

void TextureWorker(benchmark::State& state) {
  const std::string path = BombFile("moon.jpg", 4096, 4096);
  const Clock::time_point whole = Clock::now();
  BodyTextureOutcome outcome;
  PrepareBodyTexture(MoonRequest(path), outcome);
  state.counters["decode_ms"] = MillisecondsSince(whole);
  for (auto _ : state) {
    IDirect3DTexture9* slot = nullptr;
    auto loader = std::make_unique<BodyTextureLoader>(1);
    loader->Request(&slot, MoonRequest(path));
    std::this_thread::sleep_for(kRunning);
    const Clock::time_point start = Clock::now();
    loader.reset();
    state.SetIterationTime(MillisecondsSince(start) / 1000.0);
  }
}

void CachedTile(benchmark::State& state) {
  const std::string path = BombFile("tile.jpg", 4096, 2048);
  SurveyTileJob job;
  job.path = path;
  job.name = "18000+4000-3-1-1";
  job.width = job.height = job.size = 1024;
  const Clock::time_point whole = Clock::now();
  SurveyTileResult result;
  PrepareSurveyTileTexture(job, result);
  state.counters["decode_ms"] = MillisecondsSince(whole);
  for (auto _ : state) {
    auto decoder = std::make_unique<SurveyTileDecoder>();
    decoder->Request(job);
    std::this_thread::sleep_for(kRunning);
    const Clock::time_point start = Clock::now();
    decoder.reset();
    state.SetIterationTime(MillisecondsSince(start) / 1000.0);
  }
}

void TileSlot(benchmark::State& state) {
  std::ifstream in(BombFile("tile.jpg", 4096, 2048), std::ios::binary);
  const std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  {
    const Clock::time_point whole = Clock::now();
    CImage image;
    PrepareSurveyTile(image, data.data(), data.size(), false);
    state.counters["decode_ms"] = MillisecondsSince(whole);
  }
  for (auto _ : state) {
    std::atomic<bool> stop{false};
    Clock::time_point start;
    std::thread slot([&] {
      CImage image;
      PrepareSurveyTile(image, data.data(), data.size(), false, &stop);
    });
    std::this_thread::sleep_for(kRunning);
    start = Clock::now();
    stop = true;
    slot.join();
    state.SetIterationTime(MillisecondsSince(start) / 1000.0);
  }
}

void WholeRefusal(benchmark::State& state) {
  const fs::path hostile = fs::path(NUVARINE_HOSTILE_INPUTS) / "picture-progressive-8000-scans.jpg";
  std::ifstream in(hostile, std::ios::binary);
  const std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (data.empty()) {
    state.SkipWithError("the hostile file is missing");
    return;
  }
  for (auto _ : state) {
    CImage image;
    benchmark::DoNotOptimize(image.LoadFromMemory(data.data(), data.size()));
  }
}

}  // namespace

BENCHMARK(TextureWorker)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(CachedTile)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(TileSlot)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(WholeRefusal)->Unit(benchmark::kMillisecond)->Iterations(3);
