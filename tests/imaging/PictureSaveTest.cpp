// Pictures saved as new numbered files on a worker: the file is whole or
// absent, a name is never shared or replaced, a full or read-only folder is
// said with the system's reason, and a disk that holds the sync holds only
// the worker.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "HeldDisk.h"
#include "Image.h"
#include "ImageTestUtil.h"
#include "PictureSave.h"
#include "RegularFile.h"
#include "TestMount.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A picture whose pixels tell `seed`.
std::vector<uint8_t> PatternDib(int width, int height, uint32_t seed) {
  CImage image;
  MakeTestImage(image, 24, width, height, seed);
  return image.GetDib();
}

ssize_t FullWrite(int, const void*, size_t) {
  errno = ENOSPC;
  return -1;
}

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

}  // namespace

// Savers in two processes and in several threads of this one, all at once,
// on one series: every save said done is a file of its own holding the
// bytes it was given, and nothing else is left in the folder.
TEST(PictureSave, RacingSaversNeverLoseAFile) {
  ScratchFolder folder, reports;
  auto nameOf = [&](int i) { return folder.File("Screenshot" + std::to_string(i) + ".bmp"); };
  constexpr int kProcesses = 2, kThreads = 4, kSaves = 12;
  auto bytesOf = [](int saver, int k) {
    std::vector<uint8_t> bytes(20000 + 37 * k, static_cast<uint8_t>(saver));
    const std::string tag = "saver " + std::to_string(saver) + " save " + std::to_string(k);
    std::copy(tag.begin(), tag.end(), bytes.begin());
    return bytes;
  };
  // Each saver reports "name<TAB>saver<TAB>k" per save said done.
  auto runSaver = [&](int saver, std::ostream& report, std::mutex& reportMutex) {
    for (int k = 0; k < kSaves; ++k) {
      std::string name;
      int error = 0;
      const bool saved = SaveAsNewNumberedFile(bytesOf(saver, k), nameOf, 0, name, error);
      std::lock_guard<std::mutex> lock(reportMutex);
      if (saved)
        report << name << '\t' << saver << '\t' << k << '\n';
      else
        report << "failed\t" << std::strerror(error) << '\n';
    }
  };
  int go[2];
  ASSERT_EQ(::pipe(go), 0);
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      char c;
      ::close(go[1]);
      if (::read(go[0], &c, 1) != 1) _exit(2);
      std::ofstream report(reports.File("process" + std::to_string(p)));
      std::mutex m;
      runSaver(100 + p, report, m);
      report.close();
      _exit(report ? 0 : 3);
    }
    children.push_back(child);
  }
  ::close(go[0]);
  std::ostringstream ours;
  std::mutex oursMutex;
  std::atomic<bool> start{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      while (!start.load()) std::this_thread::yield();
      runSaver(t, ours, oursMutex);
    });
  // Everyone starts together.
  ASSERT_EQ(::write(go[1], "gg", kProcesses), kProcesses);
  start = true;
  for (std::thread& t : threads) t.join();
  for (pid_t child : children) {
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  ::close(go[1]);
  std::string all = ours.str();
  for (int p = 0; p < kProcesses; ++p) {
    std::ifstream in(reports.File("process" + std::to_string(p)));
    all += std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::map<std::string, std::vector<uint8_t>> said;
  std::istringstream lines(all);
  std::string line;
  while (std::getline(lines, line)) {
    ASSERT_NE(line.rfind("failed", 0), 0u) << line;
    std::istringstream fields(line);
    std::string name;
    int saver = 0, k = 0;
    ASSERT_TRUE(std::getline(fields, name, '\t') && fields >> saver >> k) << line;
    EXPECT_TRUE(said.emplace(name, bytesOf(saver, k)).second) << name << " said added twice";
  }
  EXPECT_EQ(said.size(), static_cast<size_t>((kProcesses + kThreads) * kSaves));
  EXPECT_EQ(Names(folder.Path()).size(), said.size()) << "nothing else is left in the folder";
  for (const auto& [name, bytes] : said) EXPECT_TRUE(ReadFileBytes(name) == bytes) << name;
}

// A full disk, a read-only folder and a write the system refuses: the
// system's reason, no name, nothing left behind.
TEST(PictureSave, AFolderThatCannotTakeThePictureSaysWhyAndKeepsNothing) {
  ScratchFolder scratch;
  const std::vector<uint8_t> bytes(200 * 1024, 0x5A);
  struct Case {
    const char* what;
    std::string options;
    unsigned long flags;
    PictureSaveWrite write;
    int error;
  };
  const Case cases[] = {
      {"full tmpfs", "size=64k,mode=755", 0, nullptr, ENOSPC},
      {"read-only folder", "size=1m,mode=755", MS_RDONLY, nullptr, EROFS},
      {"refused write", "", 0, FullWrite, ENOSPC},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = scratch.File(std::to_string(&c - cases));
    std::unique_ptr<TestMount> mount;
    if (c.options.empty()) {
      fs::create_directories(folder);
    } else {
      mount = std::make_unique<TestMount>(folder, c.options, c.flags);
      if (!mount->Mounted()) {
        std::printf("[ SKIPPED  ] %s: no tmpfs can be mounted here (%s)\n", c.what, mount->Why().c_str());
        continue;
      }
    }
    SetPictureSaveHooks(c.write, nullptr);
    std::string name = "unset";
    int error = 0;
    EXPECT_FALSE(SaveAsNewNumberedFile(bytes, [&](int i) { return folder + "/Screenshot" + std::to_string(i) + ".bmp"; },
                                       0, name, error));
    SetPictureSaveHooks(nullptr, nullptr);
    EXPECT_EQ(error, c.error) << std::strerror(error);
    EXPECT_TRUE(name.empty());
    EXPECT_TRUE(Names(folder).empty());
  }
}

// The disk holds the sync: the worker waits, nothing has the picture's
// name meanwhile (only its locked temporary exists), and a save dropped
// meanwhile does not wait for it. Let go, each file is a whole picture
// with the pixels it was given.
TEST(PictureSave, AHeldSyncHoldsOnlyTheWorker) {
  ScratchFolder folder;
  ASSERT_TRUE(WaitFor([] { return PictureSavesUnderWay() == 0; }));
  HeldDisk disk;  // lets go at the end whatever happened
  auto nameOf = [&](int i) { return folder.File("Screenshot" + std::to_string(i) + ".bmp"); };
  const std::vector<uint8_t> first = PatternDib(37, 21, 7), second = PatternDib(37, 21, 8);
  auto kept = std::make_unique<NumberedPictureSave>(first, CImage::kFormatBmp, nameOf, 0);
  auto dropped = std::make_unique<NumberedPictureSave>(second, CImage::kFormatBmp, nameOf, 0);
  ASSERT_TRUE(SyncsWaiting(2));
  dropped.reset();  // returns while its sync is held
  EXPECT_FALSE(kept->Done());
  EXPECT_EQ(PictureSavesUnderWay(), 2);
  const std::vector<std::string> during = Names(folder.Path());
  ASSERT_EQ(during.size(), 2u);
  for (const std::string& name : during) EXPECT_NE(name.find("Screenshot0.bmp.part-"), std::string::npos) << name;
  EXPECT_EQ(RemoveLeftTemporariesIn(folder.Path()), 0) << "a writer at work keeps its temporary";
  Hold(false);
  kept->Wait();
  ASSERT_TRUE(WaitFor([] { return PictureSavesUnderWay() == 0; }));
  SetPictureSaveHooks(nullptr, nullptr);
  ASSERT_TRUE(kept->Saved()) << std::strerror(kept->Error());
  EXPECT_EQ(Names(folder.Path()), (std::vector<std::string>{"Screenshot0.bmp", "Screenshot1.bmp"}));
  const std::string other = kept->Name() == nameOf(0) ? nameOf(1) : nameOf(0);
  for (const auto& [name, dib] : {std::pair{kept->Name(), first}, std::pair{other, second}}) {
    SCOPED_TRACE(name);
    CImage saved, given;
    ASSERT_TRUE(saved.Load(name.c_str()));
    ASSERT_TRUE(given.Attach(dib, CImage::kColor24Bit));
    EXPECT_TRUE(SamePixels(saved, given));
  }
}
