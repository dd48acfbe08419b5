// The cost of the worst picture each reader still takes: the file that
// spends the most work its use's bound allows. Each case is decoded once in
// a child process of its own, so that its peak memory is its own:
//   JpegArithmetic4096   16 x 16 of arithmetic-coded data claiming 4096 x
//                        4096, as many scans as the budget allows, as a body
//                        texture of the highest level (the drawing layer);
//   JpegHuffman4096      the same work in Huffman-coded end-of-band runs;
//   JpegArithmetic16384  the arithmetic file at the device's largest
//                        texture (a texture sized from its file);
//   JpegArithmeticTile   the arithmetic file at a survey tile's size, through
//                        the image class (not whole: refused as a download);
//   TgaTile, PcxTile     whole run-length 4096 x 2048 tiles, through the
//                        survey tile's decode and grey conversion;
//   Png*                 PNGs larger than a use that reduces (argument: the
//                        use's side): a black 1-bit 8000 x 8000 one, Adam7-
//                        interlaced (7,858 bytes) or not (taken says whether
//                        it was), and for comparison a 4000 x 3000
//                        photograph, interlaced or not.
//   Largest*             the largest sound pictures taken (400 megapixels,
//                        20,000 x 20,000, in the fewest bytes that hold
//                        them) and the drawings and pictures once refused
//                        for their few bytes, decoded as the worker of a
//                        deep-sky picture or the add-a-picture preview
//                        decodes them (argument: the use's side): the file
//                        read, reduced as it is decoded, and made into the
//                        texture's level; the time is the time the picture
//                        takes to appear once asked for.
// Reported: the child's time (manual), cpu_s its processor time and peak_MB
// its peak resident memory.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <png.h>
#include <unistd.h>

#include <jpeglib.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "../../tests/support/MadeJpeg.h"
#include "../../tests/support/MadePictures.h"
#include "../../tests/support/ScanBombJpeg.h"
#include "Image.h"
#include "ImageFile.h"
#include "JpegRead.h"
#include "PreparedTexture.h"
#include "SurveyTiles.h"

namespace {

// Runs `work` in a child; its time in seconds and its peak resident memory
// in megabytes. The child reports false when the picture was refused.
bool InChild(const std::function<bool()>& work, double& seconds, double& peakMegabytes, double& cpuSeconds) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    const auto start = std::chrono::steady_clock::now();
    const bool taken = work();
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double report[2] = {elapsed, taken ? 1.0 : 0.0};
    (void)!write(fds[1], report, sizeof report);
    _exit(0);
  }
  close(fds[1]);
  double report[2] = {0, 0};
  const bool got = read(fds[0], report, sizeof report) == static_cast<ssize_t>(sizeof report);
  close(fds[0]);
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  seconds = report[0];
  peakMegabytes = usage.ru_maxrss / 1024.0;
  cpuSeconds = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  return got && report[1] != 0;
}

void Measure(benchmark::State& state, const std::function<bool()>& work, bool refusalAllowed = false) {
  double peak = 0, cpu = 0;
  bool taken = true;
  for (auto _ : state) {
    double seconds = 0;
    taken = InChild(work, seconds, peak, cpu) && taken;
    state.SetIterationTime(seconds);
  }
  state.counters["peak_MB"] = peak;
  state.counters["cpu_s"] = cpu;
  if (refusalAllowed) state.counters["taken"] = taken ? 1 : 0;
  else if (!taken) state.SkipWithError("the picture was refused: it is no longer the worst taken");
}

std::vector<uint8_t> ArithmeticAtBudget(int width, int height) {
  madejpeg::Options o;
  o.arithmetic = true;
  o.width = o.height = 16;
  o.scans = imaging::kJpegPassesOverLargest;
  return madejpeg::Claiming(madejpeg::Make(o), width, height);
}

bool AsTexture(const std::vector<uint8_t>& bytes, UINT mostSide) {
  nvd3dx::DecodeLimits limits;
  limits.mostSide = mostSide;
  nvd3dx::Image image;
  return nvd3dx::DecodeImage(bytes, image, limits);
}

void JpegArithmetic4096(benchmark::State& state) {
  const std::vector<uint8_t> bytes = ArithmeticAtBudget(4096, 4096);
  state.counters["file_bytes"] = static_cast<double>(bytes.size());
  Measure(state, [&] { return AsTexture(bytes, 4096); });
}

void JpegHuffman4096(benchmark::State& state) {
  const std::vector<uint8_t> bytes = scanbomb::ScanBombJpeg(4096, 4096, imaging::kJpegPassesOverLargest - 1);
  state.counters["file_bytes"] = static_cast<double>(bytes.size());
  Measure(state, [&] { return AsTexture(bytes, 4096); });
}

void JpegArithmetic16384(benchmark::State& state) {
  const std::vector<uint8_t> bytes = ArithmeticAtBudget(16384, 16384);
  state.counters["file_bytes"] = static_cast<double>(bytes.size());
  Measure(state, [&] { return AsTexture(bytes, 16384); });
}

void JpegArithmeticTile(benchmark::State& state) {
  const std::vector<uint8_t> bytes = ArithmeticAtBudget(4096, 2048);
  state.counters["file_bytes"] = static_cast<double>(bytes.size());
  Measure(state, [&] {
    CImage image;
    image.SetLoadLimit(kMostSurveyTilePixels);
    return image.LoadFromMemory(bytes.data(), bytes.size());
  });
}

// 4096 x 2048, 24 bits, every pixel given in runs of 128.
std::vector<uint8_t> RunLengthTga() {
  std::vector<uint8_t> t(18, 0);
  t[2] = 10;
  imaging::Put16(&t[12], 4096);
  imaging::Put16(&t[14], 2048);
  t[16] = 24;
  for (int packet = 0; packet < 4096 * 2048 / 128; ++packet)
    t.insert(t.end(), {0xFF, static_cast<uint8_t>(packet), static_cast<uint8_t>(packet >> 8), 7});
  return t;
}

// 4096 x 2048, 8 bits, every line in runs of 63 (the last shorter).
std::vector<uint8_t> RunLengthPcx() {
  std::vector<uint8_t> p(128, 0);
  p[0] = 10, p[1] = 5, p[2] = 1, p[3] = 8, p[65] = 1;
  imaging::Put16(&p[8], 4095);
  imaging::Put16(&p[10], 2047);
  imaging::Put16(&p[66], 4096);
  for (int y = 0; y < 2048; ++y)
    for (int left = 4096; left > 0; left -= 63)
      p.insert(p.end(), {static_cast<uint8_t>(192 + std::min(left, 63)), static_cast<uint8_t>(y)});
  p.push_back(12);
  for (int i = 0; i < 768; ++i) p.push_back(static_cast<uint8_t>(i / 3));
  return p;
}

void Tile(benchmark::State& state, const std::vector<uint8_t>& bytes) {
  state.counters["file_bytes"] = static_cast<double>(bytes.size());
  Measure(state, [&] {
    CImage image;
    return PrepareSurveyTile(image, bytes.data(), bytes.size(), false);
  });
}

void TgaTile(benchmark::State& state) { Tile(state, RunLengthTga()); }
void PcxTile(benchmark::State& state) { Tile(state, RunLengthPcx()); }

// A black 1-bit grey PNG (all its rows alike, so nothing is held whole).
std::vector<uint8_t> BlackBilevelPng(int width, int height, bool interlaced) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, madepictures::PngWriteData, madepictures::PngFlush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 1, PNG_COLOR_TYPE_GRAY,
               interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 9);
  png_write_info(png, info);
  const int passes = png_set_interlace_handling(png);
  std::vector<uint8_t> row((static_cast<size_t>(width) + 7) / 8, 0);
  for (int pass = 0; pass < passes; ++pass)
    for (int y = 0; y < height; ++y) png_write_row(png, row.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

void Reduced(benchmark::State& state, const std::vector<uint8_t>& bytes, bool refusalAllowed = false) {
  state.counters["file_bytes"] = static_cast<double>(bytes.size());
  Measure(
      state,
      [&] {
        nvd3dx::DecodeLimits limits;
        limits.mostSide = static_cast<UINT>(state.range(0));
        limits.reduce = true;
        nvd3dx::Image image;
        return nvd3dx::DecodeImage(bytes, image, limits) && image.width == limits.mostSide;
      },
      refusalAllowed);
}

void PngInterlacedBilevel8000(benchmark::State& state) { Reduced(state, BlackBilevelPng(8000, 8000, true), true); }
void PngBilevel8000(benchmark::State& state) { Reduced(state, BlackBilevelPng(8000, 8000, false), true); }
void PngInterlacedPhoto(benchmark::State& state) {
  Reduced(state, madepictures::Png(4000, 3000, madepictures::GrainyQuartersOf(4000, 3000), false, true));
}
void PngPhoto(benchmark::State& state) {
  Reduced(state, madepictures::Png(4000, 3000, madepictures::GrainyQuartersOf(4000, 3000), false, false));
}

// A flat grey JPEG, row by row (nothing of the picture's size held).
std::vector<uint8_t> FlatGreyJpeg(int width, int height) {
  jpeg_compress_struct info;
  jpeg_error_mgr err;
  info.err = jpeg_std_error(&err);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 1;
  info.in_color_space = JCS_GRAYSCALE;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 85, TRUE);
  jpeg_start_compress(&info, TRUE);
  std::vector<JSAMPLE> row(static_cast<size_t>(width), 90);
  JSAMPROW rows[1] = {row.data()};
  while (info.next_scanline < info.image_height) jpeg_write_scanlines(&info, rows, 1);
  jpeg_finish_compress(&info);
  std::vector<uint8_t> out(buffer, buffer + size);
  jpeg_destroy_compress(&info);
  std::free(buffer);
  return out;
}

// A green DXT1 DDS of one level.
std::vector<uint8_t> GreenDxt1(uint32_t width, uint32_t height) {
  std::vector<uint8_t> d(128, 0);
  std::memcpy(d.data(), "DDS ", 4);
  auto put32 = [&d](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) d[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  put32(4, 124), put32(8, 0x1007), put32(12, height), put32(16, width), put32(28, 1), put32(76, 32), put32(80, 4);
  std::memcpy(d.data() + 84, "DXT1", 4);
  const size_t blocks = size_t{(width + 3) / 4} * ((height + 3) / 4);
  d.resize(128 + blocks * 8);
  for (size_t i = 0; i < blocks; ++i) d[128 + i * 8 + 1] = 49 << 5 >> 8, d[128 + i * 8] = static_cast<uint8_t>(49 << 5);
  return d;
}

// Green with thin black curves, as a chart or a drawing.
std::vector<uint8_t> Drawing(int width, int height) {
  return madepictures::Png(width, height,
                           [](int x, int y) {
                             const double curve = 300.0 * std::sin(x / 700.0);
                             const int band = static_cast<int>(std::lround(y - curve)) % 400;
                             return band >= 0 && band < 3 ? madepictures::Rgba{0, 0, 0, 255}
                                                          : madepictures::Rgba{0, 200, 0, 255};
                           },
                           false);
}

// The file written, then read and made into a texture's level as the
// worker of a deep-sky picture does (the decode abandonable).
// The bytes are made and written before the measure and let go, so that
// the child's peak is its own.
void AsTheWorker(benchmark::State& state, const std::function<std::vector<uint8_t>()>& make) {
  const std::string file = "/tmp/nuvarine-bench-picture-" + std::to_string(getpid());
  {
    const std::vector<uint8_t> bytes = make();
    state.counters["file_bytes"] = static_cast<double>(bytes.size());
    if (std::FILE* f = std::fopen(file.c_str(), "wb")) {
      std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    }
  }
  Measure(state, [&] {
    std::atomic<bool> abandon{false};
    nvd3dx::DecodeLimits limits;
    limits.mostSide = static_cast<UINT>(state.range(0));
    limits.reduce = true;
    limits.abandon = &abandon;
    nvd3dx::Image image;
    if (FAILED(nvd3dx::LoadPicture(file.c_str(), image, limits))) return false;
    nvd3dx::PreparedTexture texture;
    return SUCCEEDED(nvd3dx::PrepareTexture(std::move(image), 0, 0, 1, 0, D3DFMT_R8G8B8, D3DX_FILTER_LINEAR, 0,
                                            texture)) &&
           texture.width == limits.mostSide;
  });
  std::remove(file.c_str());
}

void LargestPngBilevel(benchmark::State& state) {
  AsTheWorker(state, [] { return BlackBilevelPng(20000, 20000, false); });
}
void LargestPngInterlacedBilevel(benchmark::State& state) {
  AsTheWorker(state, [] { return BlackBilevelPng(20000, 20000, true); });
}
void LargestJpegFlat(benchmark::State& state) {
  AsTheWorker(state, [] { return FlatGreyJpeg(20000, 20000); });
}
void LargestDdsDxt1(benchmark::State& state) {
  AsTheWorker(state, [] { return GreenDxt1(20000, 20000); });
}
void LargestDrawingPng8000x6000(benchmark::State& state) {
  AsTheWorker(state, [] { return Drawing(8000, 6000); });
}

}  // namespace

BENCHMARK(LargestPngBilevel)->Arg(2048)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(LargestPngInterlacedBilevel)->Arg(2048)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(LargestJpegFlat)->Arg(2048)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(LargestDdsDxt1)->Arg(2048)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(LargestDrawingPng8000x6000)->Arg(2048)->Arg(4096)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(JpegArithmetic4096)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(JpegHuffman4096)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(JpegArithmeticTile)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(JpegArithmetic16384)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(TgaTile)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(PcxTile)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(PngInterlacedBilevel8000)->Arg(2048)->Arg(4096)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(PngBilevel8000)->Arg(2048)->Arg(4096)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(PngInterlacedPhoto)->Arg(2048)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(PngPhoto)->Arg(2048)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
