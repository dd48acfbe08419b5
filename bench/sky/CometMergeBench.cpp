// Loading the comets with a downloaded file of thousands of comets: the
// install file's 999 comets, of which the download holds the same names
// written in another letter case, and the download's own comets, merged by
// name. Also the asteroid files at their limit. The files are written once
// into a folder of the run.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "ElementLines.h"
#include "SkyModel.h"

namespace {

// Builds one comet element line whose numbers cycle with `i`, so neighbouring comets differ; for i
// = 1000 the first three numbers are 2461000.5, 0.5 + 30 × 0.05 = 2.0 and 0.3 + 40 × 0.01 = 0.7.
// The trailing newline lets lines be concatenated into a file.
std::string CometLine(const std::string& name, int i) {
  CometElementsLine c{name, 2460000.5 + i % 3000, 0.5 + (i % 97) * 0.05, 0.3 + (i % 60) * 0.01,
                      (i * 7) % 360,  (i * 13) % 360, (i * 3) % 180, 10.0 + i % 9, 4.0};
  std::string line;
  FormatCometLine(c, line);
  return line + "\n";
}

// The same for an asteroid, with one epoch shared by all lines and the other numbers cycling with
// `i`.
std::string AsteroidLine(const std::string& name, int i) {
  AsteroidElementsLine a{name, 2459800.5, 0.1 + (i % 50) * 0.01, 1.5 + (i % 300) * 0.01, (i * 3) % 180,
                         (i * 7) % 360, (i * 11) % 360, (i * 13) % 360, 12.0, 0.15};
  std::string line;
  FormatAsteroidLine(a, line);
  return line + "\n";
}

// True only when every byte was written and the close succeeded; the file is closed even when the
// write came up short.
bool WriteFile(const std::string& path, const std::string& text) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  return std::fclose(f) == 0 && ok;
}

// An install folder whose download holds `downloaded` comets.
std::string MakeFolder(int downloaded) {
  // mkdtemp rewrites the XXXXXX in place, so `pattern` becomes the folder's name; an empty return
  // tells callers to skip.
  std::string pattern = (std::getenv("TMPDIR") ? std::string(std::getenv("TMPDIR")) : std::string("/tmp")) +
                        "/nuvarine-comet-merge-XXXXXX";
  if (!mkdtemp(pattern.data())) return {};
  const std::string folder = pattern;
  mkdir((folder + "/donnees").c_str(), 0755);
  std::string install, download, asteroids, asteroids2;
  for (int i = 0; i < 999; ++i) install += CometLine("C/2000 A" + std::to_string(i) + " (Install)", i);
  // The first 999 downloaded lines repeat the install names with their letter case swapped
  // ("c/2000 a5 (INSTALL)") and shifted numbers (i + 1); the rest are new names. With 8000: 999
  // name matches and 7001 new comets; with 0 the file is empty.
  for (int i = 0; i < downloaded; ++i)
    download += i < 999 ? CometLine("c/2000 a" + std::to_string(i) + " (INSTALL)", i + 1)
                        : CometLine("P/" + std::to_string(i) + " Download", i);
  for (int i = 0; i < 600; ++i) asteroids += AsteroidLine(std::to_string(i + 1) + " Rock", i);
  // The second asteroid file is numbered from 10001, so its 600 names never meet the first file's
  // 1 to 600.
  for (int i = 0; i < 600; ++i) asteroids2 += AsteroidLine(std::to_string(i + 10001) + " Stone", i);
  if (!WriteFile(folder + "/donnees/cometes.dat", install) || !WriteFile(folder + "/donnees/cometes2.dat", download) ||
      !WriteFile(folder + "/donnees/asteroides.dat", asteroids) ||
      !WriteFile(folder + "/donnees/asteroides2.dat", asteroids2))
    return {};
  return folder;
}

// Removes only the four files written above; if anything else is in the folder, the rmdir calls
// fail and it stays.
void RemoveFolder(const std::string& folder) {
  for (const char* f : {"cometes.dat", "cometes2.dat", "asteroides.dat", "asteroides2.dat"})
    std::remove((folder + "/donnees/" + f).c_str());
  rmdir((folder + "/donnees").c_str());
  rmdir(folder.c_str());
}

void BM_LoadCometsWithDownload(benchmark::State& state) {
  // The files are written once and every iteration loads the same folder.
  const std::string folder = MakeFolder(static_cast<int>(state.range(0)));
  if (folder.empty()) {
    state.SkipWithError("the element files could not be written");
    return;
  }
  CSkyModel model;
  for (auto _ : state) {
    if (!model.LoadComets(folder)) {
      state.SkipWithError("the comets did not load");
      break;
    }
  }
  // The counters show the last load only, read from globals and from the model reused across
  // iterations.
  state.counters["comets"] = g_cometCount;
  state.counters["downloaded"] = g_cometFile2Count;
  state.counters["leftOut"] = model.m_cometsLeftOut;
  RemoveFolder(folder);
}
BENCHMARK(BM_LoadCometsWithDownload)->Arg(8000)->Arg(33000)->Unit(benchmark::kMillisecond);

void BM_LoadAsteroids(benchmark::State& state) {
  const std::string folder = MakeFolder(0);
  if (folder.empty()) {
    state.SkipWithError("the element files could not be written");
    return;
  }
  CSkyModel model;
  for (auto _ : state) {
    if (!model.LoadAsteroids(folder)) {
      state.SkipWithError("the asteroids did not load");
      break;
    }
  }
  state.counters["asteroids"] = g_asteroidCount;
  RemoveFolder(folder);
}
BENCHMARK(BM_LoadAsteroids)->Unit(benchmark::kMillisecond);

}  // namespace
