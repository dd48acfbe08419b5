// Movies: the AVI writer read back by ffprobe and ffmpeg, the capture of
// presented frames, numbering of movie and screenshot names.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>

#include "AviCapture.h"
#include "AviSaveOptions.h"
#include "CString.h"
#include "ImageTestUtil.h"
#include "ToolCheck.h"
#include "UiDefs.h"
#include "d3d9.h"

namespace {

// Fixed tool paths; every test that runs them first checks them with REQUIRE_PROGRAM, and the
// write-failure test checks only ffprobe because it never decodes.
constexpr const char* kFfprobe = "/usr/bin/ffprobe";
constexpr const char* kFfmpeg = "/usr/bin/ffmpeg";

// Asks ffprobe about the first video stream. -count_frames makes it decode the stream to fill
// nb_read_frames, and -of default=nw=1 prints bare key=value lines, so the line "width=64" becomes
// out["width"] = "64". Lines without '=' are skipped, and a key ffprobe did not print reads back
// as an empty string through the tests' operator[].
std::map<std::string, std::string> Probe(const std::string& path) {
  const ToolResult r = RunTool(std::string(kFfprobe) +
                               " -v error -count_frames -select_streams v:0 -show_entries "
                               "stream=codec_name,pix_fmt,width,height,r_frame_rate,nb_read_frames -of default=nw=1 '" +
                               path + "'");
  std::map<std::string, std::string> out;
  std::istringstream lines(r.out);
  std::string line;
  while (std::getline(lines, line))
    if (line.find('=') != std::string::npos) out[line.substr(0, line.find('='))] = line.substr(line.find('=') + 1);
  return out;
}

// Every frame as top-down BGR rows; `errors` gets what ffmpeg complained about.
std::string DecodeFrames(const std::string& path, const std::string& errorsFile, std::string& errors) {
  // ffmpeg's stderr goes to errorsFile, so none of its messages land among the frame bytes read
  // from stdout; the file is read back afterwards into `errors`.
  const std::string out = RunTool(std::string(kFfmpeg) + " -v error -i '" + path +
                                  "' -f rawvideo -pix_fmt bgr24 - 2>'" + errorsFile + "'")
                              .out;
  const std::vector<uint8_t> e = ReadFileBytes(errorsFile);
  errors.assign(e.begin(), e.end());
  return out;
}

// Frame k of a changing pattern as a bottom-up 24-bit DIB's pixels.
std::vector<uint8_t> PatternFrame(int k, int width, int height) {
  // DIB rows are padded to a multiple of four bytes: width 64 gives 192 bytes, already aligned,
  // and width 37 gives 111 rounded up to 112.
  const size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
  std::vector<uint8_t> dib(stride * height, 0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* p = dib.data() + y * stride + 3 * x;
      // The box is one band of 8 columns, picked by k modulo the number of bands. With width 64
      // there are 8 bands, so frame 9 lights x 8..15. Memory rows below height / 2 are the lower
      // half of the picture, because the DIB runs bottom-up.
      const bool box = x / 8 == k % (width / 8) && y < height / 2;
      // Bytes are in B, G, R order. The casts wrap larger values: the red k * 20 is 240 at k 12
      // and 4 at k 13, so the 40-frame case still gets valid bytes.
      p[0] = static_cast<uint8_t>(box ? 255 : x * 4);
      p[1] = static_cast<uint8_t>(box ? 255 : y * 5);
      p[2] = static_cast<uint8_t>(k * 20);
    }
  return dib;
}

// The same frame as ffmpeg gives it: top-down, unpadded.
std::string TopDown(const std::vector<uint8_t>& dib, int width, int height) {
  // Must use the same stride as PatternFrame, or the rows read here would start at the wrong
  // offsets.
  const size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
  std::string out;
  // Walks the rows last to first to turn bottom-up into top-down. It appends only width * 3 bytes
  // of each row, which drops the padding.
  for (int y = height - 1; y >= 0; --y) out.append(reinterpret_cast<const char*>(dib.data() + y * stride), width * 3);
  return out;
}

// PSNR over byte values. Equal frames would divide by zero, so they return a fixed 99. A mean
// squared error of 6.5 gives 10 * log10(65025 / 6.5), about 40 dB.
double FramePsnr(const std::string& a, const std::string& b) {
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    const double d = static_cast<uint8_t>(a[i]) - static_cast<uint8_t>(b[i]);
    sum += d * d;
  }
  return sum == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / (sum / a.size()));
}

// Writes n pattern frames through the AVIFile-shaped calls.
bool WriteMovie(const std::string& path, DWORD handler, int n, int width, int height, uint64_t split = 0) {
  PAVIFILE file = nullptr;
  PAVISTREAM stream = nullptr, compressed = nullptr;
  if (AVIFileOpen(&file, path.c_str(), OF_CREATE | OF_WRITE) != AVIERR_OK) return false;
  if (split) AVIFileSetSplitSize(file, split);
  AVISTREAMINFO info;
  info.fccType = streamtypeVIDEO;
  info.dwRate = 25;
  info.dwScale = 1;
  AVICOMPRESSOPTIONS options;
  options.fccHandler = handler;
  options.dwQuality = 90;
  // The && stops early, so AVIMakeCompressedStream is not called when stream creation has failed.
  bool ok = AVIFileCreateStream(file, &stream, &info) == AVIERR_OK &&
            AVIMakeCompressedStream(&compressed, stream, &options) == AVIERR_OK;
  // A 40-byte BITMAPINFOHEADER layout: size at offset 0, width at 4, height at 8, one plane at 12
  // and 24 bits at 14, with compression left zero. The positive height marks the bottom-up rows
  // that PatternFrame produces.
  uint8_t header[40] = {};
  imaging::Put32(header, 40);
  imaging::Put32(header + 4, static_cast<uint32_t>(width));
  imaging::Put32(header + 8, static_cast<uint32_t>(height));
  header[12] = 1;
  header[14] = 24;
  ok = ok && AVIStreamSetFormat(compressed, 0, header, 40) == AVIERR_OK;
  // Frame k goes to position k as one keyframe sample. The loop stops at the first write that
  // fails.
  for (int k = 0; ok && k < n; ++k) {
    const std::vector<uint8_t> frame = PatternFrame(k, width, height);
    ok = AVIStreamWrite(compressed, k, 1, frame.data(), static_cast<LONG>(frame.size()), AVIIF_KEYFRAME, nullptr,
                        nullptr) == AVIERR_OK;
  }
  // Releases in reverse order of creation: the compressed stream, then its source stream, then the
  // file.
  if (compressed) AVIStreamRelease(compressed);
  if (stream) AVIStreamRelease(stream);
  AVIFileRelease(file);
  return ok;
}

TEST(MovieWriter, FfmpegReadsEveryFrameOfBothKinds) {
  REQUIRE_PROGRAM(kFfprobe, "ffmpeg");
  REQUIRE_PROGRAM(kFfmpeg, "ffmpeg");
  ScratchFolder folder;
  struct Case {
    const char* name;
    DWORD handler;
    const char* codec;
    uint64_t split;
    int frames;
  } cases[] = {
      {"raw.avi", kAviHandlerFullFrames, "rawvideo", 0, 12},
      {"mjpeg.avi", kAviHandlerMotionJpeg, "mjpeg", 0, 12},
      // Parts of about 64 KB: 9 KB frames make several 'AVIX' parts.
      {"split.avi", kAviHandlerFullFrames, "rawvideo", 64 * 1024, 40},
  };
  // 64 * 3 = 192 bytes per row needs no padding, and 192 * 48 = 9216 bytes per frame is the "9 KB"
  // in the comments.
  const int width = 64, height = 48;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder.File(c.name);
    ASSERT_TRUE(WriteMovie(path, c.handler, c.frames, width, height, c.split));
    std::map<std::string, std::string> p = Probe(path);
    EXPECT_EQ(p["codec_name"], c.codec);
    EXPECT_EQ(p["width"], std::to_string(width));
    EXPECT_EQ(p["height"], std::to_string(height));
    EXPECT_EQ(p["r_frame_rate"], "25/1");
    // nb_read_frames counts frames that were actually decoded, so in the split case the frames
    // stored in the later 'AVIX' parts must be readable too.
    EXPECT_EQ(p["nb_read_frames"], std::to_string(c.frames));
    if (c.handler == kAviHandlerFullFrames) {
      EXPECT_EQ(p["pix_fmt"], "bgr24");
    }
    std::string errors;
    const std::string frames = DecodeFrames(path, folder.File("errors.txt"), errors);
    // Any message ffmpeg printed while decoding fails the case, even if all the frame bytes come
    // out right.
    EXPECT_EQ(errors, "");
    const size_t frameBytes = static_cast<size_t>(width) * height * 3;
    // For example, 12 frames need 9216 * 12 = 110592 bytes; a short or long stream stops the case
    // before frames are compared.
    ASSERT_EQ(frames.size(), frameBytes * c.frames);
    for (int k = 0; k < c.frames; ++k) {
      const std::string expected = TopDown(PatternFrame(k, width, height), width, height);
      const std::string got = frames.substr(k * frameBytes, frameBytes);
      // Full frames must match byte for byte. Motion JPEG is lossy, so its frames only need a PSNR
      // above 30 dB.
      if (c.handler == kAviHandlerFullFrames) {
        EXPECT_TRUE(got == expected) << "frame " << k;
      } else {
        EXPECT_GT(FramePsnr(got, expected), 30.0) << "frame " << k;
      }
    }
    // Counts every 'AVIX' tag in the raw bytes. 40 frames of 9216 bytes make 368640 bytes, about
    // five and a half 64 KB parts, so at least three are expected.
    if (c.split) {
      const std::vector<uint8_t> bytes = ReadFileBytes(path);
      int parts = 0;
      for (size_t i = 0; i + 4 <= bytes.size(); ++i)
        if (std::memcmp(&bytes[i], "AVIX", 4) == 0) ++parts;
      EXPECT_GE(parts, 3);
    }
  }
}

TEST(MovieWriter, AFailedWriteKeepsTheFramesAlreadyWritten) {
  REQUIRE_PROGRAM(kFfprobe, "ffmpeg");
  ScratchFolder folder;
  const std::string path = folder.File("full.avi");
  // The file may not grow past 100 KB: the twelfth 9 KB frame fails.
  struct rlimit old;
  // Keeps the old limit so it can be restored once the file is closed.
  getrlimit(RLIMIT_FSIZE, &old);
  struct rlimit limit = old;
  limit.rlim_cur = 100 * 1024;
  // SIGXFSZ is ignored before the limit is lowered. A write past the limit then fails with an
  // error the writer can report, instead of the signal ending the test process.
  auto previous = std::signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &limit);
  PAVIFILE file = nullptr;
  PAVISTREAM stream = nullptr, compressed = nullptr;
  ASSERT_EQ(AVIFileOpen(&file, path.c_str(), OF_CREATE | OF_WRITE), AVIERR_OK);
  AVISTREAMINFO info;
  info.fccType = streamtypeVIDEO;
  AVICOMPRESSOPTIONS options;
  ASSERT_EQ(AVIFileCreateStream(file, &stream, &info), AVIERR_OK);
  ASSERT_EQ(AVIMakeCompressedStream(&compressed, stream, &options), AVIERR_OK);
  uint8_t header[40] = {};
  imaging::Put32(header, 40);
  imaging::Put32(header + 4, 64);
  imaging::Put32(header + 8, 48);
  header[12] = 1;
  header[14] = 24;
  ASSERT_EQ(AVIStreamSetFormat(compressed, 0, header, 40), AVIERR_OK);
  int written = 0;
  // 30 frames would be about 270 KB, far past the 100 KB limit, so the loop has to break early.
  for (int k = 0; k < 30; ++k) {
    const std::vector<uint8_t> frame = PatternFrame(k, 64, 48);
    if (AVIStreamWrite(compressed, k, 1, frame.data(), static_cast<LONG>(frame.size()), AVIIF_KEYFRAME, nullptr,
                       nullptr) != AVIERR_OK)
      break;
    ++written;
  }
  // The file is released while the limit still holds, so whatever the release writes is also
  // bounded. The limit and the signal are restored afterwards, in reverse order.
  AVIStreamRelease(compressed);
  AVIStreamRelease(stream);
  AVIFileRelease(file);
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, previous);
  EXPECT_GT(written, 5);
  EXPECT_LT(written, 30);
  std::map<std::string, std::string> p = Probe(path);
  // Frames written before the failing one stay readable: ffprobe decodes exactly as many frames as
  // were reported written.
  EXPECT_EQ(p["nb_read_frames"], std::to_string(written));
}

// A movie is never written through what stands at its name: a link to a
// person's file, to a folder or to nothing, or a named pipe, is refused at
// once (the open never waits for the pipe's reader) and left as it is.
TEST(MovieWriter, NothingIsWrittenThroughALinkOrAPipeAtTheName) {
  namespace fs = std::filesystem;
  ScratchFolder folder;
  const std::string outside = folder.File("outside");
  const std::string person = outside + "/notes.txt";
  const std::string name = folder.File("video1.avi");
  struct Row {
    const char* name;
    std::function<void()> plant;
  };
  const Row rows[] = {
      {"link to a person's file", [&] { fs::create_symlink(person, name); }},
      {"link to a folder", [&] { fs::create_symlink(outside, name); }},
      {"dangling link", [&] { fs::create_symlink(outside + "/later.avi", name); }},
      {"named pipe", [&] { ASSERT_EQ(::mkfifo(name.c_str(), 0600), 0); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row starts afresh: the outside folder holds only notes.txt containing "mine", and
    // nothing stands at the movie's name until plant() runs.
    fs::remove_all(outside);
    fs::create_directories(outside);
    WriteFileBytes(person, {'m', 'i', 'n', 'e'});
    fs::remove(name);
    row.plant();
    // symlink_status does not follow links, so this records the type of the link or pipe itself,
    // to compare after the open.
    const auto type = fs::symlink_status(name).type();
    PAVIFILE file = nullptr;
    EXPECT_EQ(AVIFileOpen(&file, name.c_str(), OF_CREATE | OF_WRITE), AVIERR_FILEOPEN);
    EXPECT_EQ(file, nullptr);
    EXPECT_EQ(fs::symlink_status(name).type(), type);
    EXPECT_EQ(ReadFileBytes(person), (std::vector<uint8_t>{'m', 'i', 'n', 'e'}));
    // Exactly one entry must remain in the outside folder. For the dangling link, this shows
    // later.avi was not created through it.
    EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1);
  }
}

TEST(MovieNames, NumberingNeverReplacesAFile) {
  ScratchFolder folder;
  const std::string pattern = folder.File("video%i.avi");
  // %i in the pattern takes the number. In an empty folder, counting from 1 gives video1.avi.
  EXPECT_EQ(std::string(NextFreeNumberedName(pattern.c_str(), 1).c_str()), folder.File("video1.avi"));
  WriteFileBytes(folder.File("video1.avi"), {1});
  WriteFileBytes(folder.File("video2.avi"), {1});
  EXPECT_EQ(std::string(NextFreeNumberedName(pattern.c_str(), 1).c_str()), folder.File("video3.avi"));
  // A link, even to nothing, and a pipe take their name too; the pipe is
  // not waited on.
  std::filesystem::create_symlink(folder.File("elsewhere.avi"), folder.File("video3.avi"));
  ASSERT_EQ(::mkfifo(folder.File("video4.avi").c_str(), 0600), 0);
  // The link at 3 and the pipe at 4 count as taken, so the first free name is video5.avi.
  EXPECT_EQ(std::string(NextFreeNumberedName(pattern.c_str(), 1).c_str()), folder.File("video5.avi"));
  const std::string shots = folder.File("Screenshot%i.bmp");
  // Fills Screenshot0 through Screenshot999. Starting at 0, the next name has four digits, so the
  // number is not capped at three.
  for (int i = 0; i <= 999; ++i) WriteFileBytes(folder.File("Screenshot" + std::to_string(i) + ".bmp"), {1});
  EXPECT_EQ(std::string(NextFreeNumberedName(shots.c_str(), 0).c_str()), folder.File("Screenshot1000.bmp"));
}

TEST(MovieNames, CaptureRectangleIsTheViewLessTwoPixelsInMultiplesOfEight) {
  // Two pixels come off each edge, then each side is cut down to a multiple of 8, and the cut goes
  // on the left or top. Tracing 804 x 611: 800 x 607 becomes 800 x 600, so top = 2 + 7 = 9 and
  // bottom = 609.
  struct Case {
    int width, height;
    RECT expected;
  } cases[] = {
      {807, 604, {5, 2, 805, 602}},  // 803 x 600 after shrinking: 800 wide, from 3 pixels further right
      {804, 611, {2, 9, 802, 609}},
      {12, 12, {2, 2, 10, 10}},
  };
  for (const Case& c : cases) {
    const RECT r = MovieCaptureRectangle(c.width, c.height);
    EXPECT_EQ(r.left, c.expected.left);
    EXPECT_EQ(r.top, c.expected.top);
    EXPECT_EQ(r.right, c.expected.right);
    EXPECT_EQ(r.bottom, c.expected.bottom);
    // Checked on its own, so a wrong expected row in the table cannot hide a size that is not a
    // multiple of 8.
    EXPECT_EQ((r.right - r.left) % 8, 0);
    EXPECT_EQ((r.bottom - r.top) % 8, 0);
  }
}

// A headless device that presents frames of a changing pattern.
class PresentingDevice {
 public:
  // Windowed device on adapter 0 with one X8R8G8B8 back buffer and no focus window. If any
  // creation step fails, `device` stays null, which is why the tests assert on it before use.
  PresentingDevice(UINT width, UINT height) : width_(width), height_(height) {
    d3d = Direct3DCreate9(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = width;
    pp.BackBufferHeight = height;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.Windowed = TRUE;
    if (d3d)
      d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &device);
  }
  // The device is released before the IDirect3D9 object that created it.
  ~PresentingDevice() {
    if (device) device->Release();
    if (d3d) d3d->Release();
  }
  // Frame k: a background colour and a box that moves.
  void Present(int k) {
    // Clears the whole target to the background, then clears only the box to yellow. For k up to
    // 9, red stays at most 90 and green at least 155, with no wrap.
    device->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_XRGB(10 * k, 200 - 5 * k, 40), 1.0f, 0);
    // The box spans x 4k up to but not including 4k + 9, and y 3 up to but not including 20;
    // Expected uses the same bounds.
    D3DRECT box{static_cast<LONG>(4 * k), 3, static_cast<LONG>(4 * k + 9), 20};
    device->Clear(1, &box, D3DCLEAR_TARGET, D3DCOLOR_XRGB(255, 255, 0), 1.0f, 0);
    device->Present(nullptr, nullptr, nullptr, nullptr);
    frame_ = k;
  }
  // The colour of (x, y) in frame k as red << 16 | green << 8 | blue.
  uint32_t Expected(int k, int x, int y) const {
    // Tracing k = 3: (15, 10) is inside x 12..20 and gives 0xFFFF00. (21, 10) is outside and gives
    // red 30, green 185, blue 40.
    if (x >= 4 * k && x < 4 * k + 9 && y >= 3 && y < 20) return 0xFFFF00;
    return (static_cast<uint32_t>(10 * k) << 16) | (static_cast<uint32_t>(200 - 5 * k) << 8) | 40u;
  }
  // Public so the tests can check creation and hand the device to the capture.
  IDirect3D9* d3d = nullptr;
  IDirect3DDevice9* device = nullptr;

 private:
  UINT width_, height_;
  int frame_ = 0;
};

TEST(MovieCapture, RecordsThePresentedFramesCutToTheRectangle) {
  REQUIRE_PROGRAM(kFfprobe, "ffmpeg");
  REQUIRE_PROGRAM(kFfmpeg, "ffmpeg");
  std::vector<CString> boxes;
  // Every message box is recorded and answered with IDOK instead of shown, so the test can require
  // that none appeared.
  SetMessageBoxHandler([&](const CString& text, const CString&, UINT) {
    boxes.push_back(text);
    return IDOK;
  });
  ScratchFolder folder;
  PresentingDevice dev(83, 50);
  ASSERT_NE(dev.device, nullptr);
  const RECT r = MovieCaptureRectangle(83, 50);  // 79 x 46 after shrinking: 72 x 40 from (9, 8)
  ASSERT_EQ(r.left, 9);
  ASSERT_EQ(r.top, 8);
  for (DWORD handler : {kAviHandlerFullFrames, kAviHandlerMotionJpeg}) {
    SCOPED_TRACE(handler == kAviHandlerFullFrames ? "full frames" : "motion jpeg");
    // Stands in for the options dialog: returning TRUE accepts the given handler at quality 95.
    SetAviSaveOptionsHandler([handler](AVICOMPRESSOPTIONS& o) {
      o.fccHandler = handler;
      o.dwQuality = 95;
      return TRUE;
    });
    const std::string path = folder.File(handler == kAviHandlerFullFrames ? "video1.avi" : "video2.avi");
    CAviCapture capture;
    // Takes the rectangle as left, top, right, bottom, with 25 frames a second.
    ASSERT_TRUE(capture.Open(path.c_str(), r.left, r.top, r.right, r.bottom, 25.0f));
    // The device is handed over after Open and before any frame is added.
    capture.SetUserData(dev.device);
    const int n = 10;
    for (int k = 0; k < n; ++k) {
      dev.Present(k);
      ASSERT_TRUE(capture.AddFrame());
    }
    // The frame index counts frames added, here 10.
    EXPECT_EQ(capture.GetFrameIndex(), n);
    capture.Close();
    // After Close, adding a frame is refused.
    EXPECT_FALSE(capture.AddFrame());
    std::map<std::string, std::string> p = Probe(path);
    EXPECT_EQ(p["width"], "72");
    EXPECT_EQ(p["height"], "40");
    EXPECT_EQ(p["r_frame_rate"], "25/1");
    EXPECT_EQ(p["nb_read_frames"], std::to_string(n));
    std::string errors;
    const std::string frames = DecodeFrames(path, folder.File("errors.txt"), errors);
    EXPECT_EQ(errors, "");
    const size_t frameBytes = 72 * 40 * 3;
    ASSERT_EQ(frames.size(), frameBytes * n);
    for (int k = 0; k < n; ++k) {
      std::string expected;
      // Expected pixels are built top-down in B, G, R order, the same as ffmpeg's bgr24 output.
      // Pixel (x, y) of the movie is device pixel (x + 9, y + 8).
      for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 72; ++x) {
          const uint32_t c = dev.Expected(k, x + r.left, y + r.top);
          expected += static_cast<char>(c & 255);
          expected += static_cast<char>((c >> 8) & 255);
          expected += static_cast<char>((c >> 16) & 255);
        }
      const std::string got = frames.substr(k * frameBytes, frameBytes);
      if (handler == kAviHandlerFullFrames) {
        size_t at = 0;
        while (at < got.size() && got[at] == expected[at]) ++at;
        EXPECT_EQ(at, got.size()) << "frame " << k << " differs at x " << at / 3 % 72 << " y " << at / 3 / 72;
      } else {
        // Motion JPEG gets a looser 28 dB bar here than the 30 dB used for written patterns.
        EXPECT_GT(FramePsnr(got, expected), 28.0) << "frame " << k;
      }
    }
  }
  // Checked once, after both handlers, so a message from either recording fails the test.
  EXPECT_TRUE(boxes.empty());
  SetAviSaveOptionsHandler(nullptr);
  SetMessageBoxHandler(nullptr);
}

TEST(MovieCapture, AFailedFrameTellsOnceAndClosesAReadableMovie) {
  REQUIRE_PROGRAM(kFfprobe, "ffmpeg");
  std::vector<CString> boxes;
  SetMessageBoxHandler([&](const CString& text, const CString&, UINT) {
    boxes.push_back(text);
    return IDOK;
  });
  SetAviSaveOptionsHandler([](AVICOMPRESSOPTIONS& o) {
    o.fccHandler = kAviHandlerFullFrames;
    return TRUE;
  });
  ScratchFolder folder;
  PresentingDevice dev(68, 52);
  ASSERT_NE(dev.device, nullptr);
  const std::string path = folder.File("video1.avi");
  struct rlimit old;
  getrlimit(RLIMIT_FSIZE, &old);
  struct rlimit limit = old;
  limit.rlim_cur = 150 * 1024;  // room for about fifteen 9 KB frames
  auto previous = std::signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &limit);
  CAviCapture capture;
  // The rectangle 2, 2, 66, 50 is 64 x 48, which is 9216 bytes per frame.
  ASSERT_TRUE(capture.Open(path.c_str(), 2, 2, 66, 50, 25.0f));
  capture.SetUserData(dev.device);
  int k = 0;
  for (; k < 40; ++k) {
    // k % 10 keeps the box inside the 68-pixel width: at most x 4 * 9 + 9 = 45.
    dev.Present(k % 10);
    // Stops at the first refused frame, so k is the number of frames that were stored.
    if (!capture.AddFrame()) break;
  }
  // The failing frame closes the capture on its own, and later frames are refused.
  EXPECT_FALSE(capture.IsOpen());
  EXPECT_FALSE(capture.AddFrame());
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, previous);
  EXPECT_GT(k, 5);
  EXPECT_LT(k, 40);
  // Exactly one message for the failure, even though AddFrame was called again after it.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "AVIStreamWrite failed (file too large)");
  EXPECT_EQ(Probe(path)["nb_read_frames"], std::to_string(k));
  SetAviSaveOptionsHandler(nullptr);
  SetMessageBoxHandler(nullptr);
}

TEST(MovieCapture, CancelRecordsNothingAndSaysNothing) {
  std::vector<CString> boxes;
  SetMessageBoxHandler([&](const CString& text, const CString&, UINT) {
    boxes.push_back(text);
    return IDOK;
  });
  // Returning FALSE is the cancel in the options dialog.
  SetAviSaveOptionsHandler([](AVICOMPRESSOPTIONS&) { return FALSE; });
  ScratchFolder folder;
  const std::string path = folder.File("video1.avi");
  CAviCapture capture;
  EXPECT_FALSE(capture.Open(path.c_str(), 2, 2, 66, 50, 25.0f));
  EXPECT_FALSE(capture.IsOpen());
  EXPECT_FALSE(FileExists(path));
  EXPECT_TRUE(boxes.empty());
  // A folder that cannot hold the file: one message, nothing open.
  EXPECT_FALSE(capture.Open(folder.File("missing/video1.avi").c_str(), 2, 2, 66, 50, 25.0f));
  // A missing folder gives one message carrying the system's reason.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "Impossible to create avi file for capture.\n(no such file or directory)");
  // A missing folder does not count as a taken name, which keeps it apart from the case below.
  EXPECT_FALSE(capture.NameTaken());
  // A name something has already (another copy of the program's movie of a
  // moment before): left as it is, no message, the caller takes the next.
  WriteFileBytes(path, {'t', 'a', 'k', 'e', 'n'});
  boxes.clear();
  SetAviSaveOptionsHandler([](AVICOMPRESSOPTIONS& o) {
    o.fccHandler = kAviHandlerFullFrames;
    return TRUE;
  });
  // An existing name makes Open fail with NameTaken set. The file's bytes are left as they were.
  EXPECT_FALSE(capture.Open(path.c_str(), 2, 2, 66, 50, 25.0f));
  EXPECT_TRUE(capture.NameTaken());
  EXPECT_FALSE(capture.IsOpen());
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(ReadFileBytes(path), (std::vector<uint8_t>{'t', 'a', 'k', 'e', 'n'}));
  SetAviSaveOptionsHandler(nullptr);
  SetMessageBoxHandler(nullptr);
}

// Two processes making new movies on one series at once: each name goes to
// exactly one of them, and every number is used.
TEST(MovieNames, TwoRecordersNeverShareAName) {
  ScratchFolder folder, reports;
  constexpr int kNames = 60;
  // The pipe is a start gate: each child blocks on read until the parent writes one byte for it,
  // so both children begin together.
  int go[2];
  ASSERT_EQ(::pipe(go), 0);
  std::vector<pid_t> children;
  for (int p = 0; p < 2; ++p) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      char c;
      ::close(go[1]);
      // Child exit codes: 2 if the gate failed, 3 if the report could not be written, and 4 for
      // any open result other than OK or AVIERR_FILEEXISTS.
      if (::read(go[0], &c, 1) != 1) _exit(2);
      std::ofstream report(reports.File(std::to_string(p)));
      for (int i = 1; i <= kNames; ++i) {
        PAVIFILE file = nullptr;
        const std::string name = folder.File("video" + std::to_string(i) + ".avi");
        // Both children try names 1 to 60 in the same order. With kAviOpenNew, a name that already
        // exists is answered with AVIERR_FILEEXISTS, and that child simply moves on.
        const HRESULT r = AVIFileOpen(&file, name.c_str(), OF_CREATE | OF_WRITE | kAviOpenNew);
        if (r == AVIERR_OK) report << i << '\n';
        else if (r != AVIERR_FILEEXISTS) _exit(4);
        AVIFileRelease(file);
      }
      report.close();
      // The report is closed before _exit because _exit skips stream flushing and atexit handlers,
      // which also keeps the parent's test teardown from running in the child.
      _exit(report ? 0 : 3);
    }
    children.push_back(child);
  }
  ::close(go[0]);
  // "gg" is two bytes, one per child. The write end is then closed, so a child whose read finds no
  // byte gets end-of-file instead of blocking.
  ASSERT_EQ(::write(go[1], "gg", 2), 2);
  ::close(go[1]);
  for (pid_t child : children) {
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  // Indexed by number from 1 to kNames; slot 0 is never used.
  std::vector<int> owners(kNames + 1, 0);
  for (int p = 0; p < 2; ++p) {
    std::ifstream in(reports.File(std::to_string(p)));
    int i = 0;
    while (in >> i) {
      ASSERT_TRUE(i >= 1 && i <= kNames);
      ++owners[i];
    }
  }
  // Each number must appear in exactly one report: no name was given to both children, and none
  // was skipped.
  for (int i = 1; i <= kNames; ++i) EXPECT_EQ(owners[i], 1) << "video" << i << ".avi";
}

}  // namespace
