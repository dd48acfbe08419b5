// Ends the process with exit() while many threads hold dynamic TLS blocks of
// a library loaded at run time, as the program does at its close (Mesa's and
// Qt's plug-ins have such blocks in every thread): the leak check then scans
// every thread. With the address sanitizer's interception of __tls_get_addr,
// GCC 12's runtime takes blocks that lie 16 bytes past a page boundary for
// glibc 2.19 ones, records a made-up range for them, and its tracer faults
// reading it ("Tracer caught signal 11"): this must end with status 0.
#include <dlfcn.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  void* library = dlopen(argv[1], RTLD_NOW);
  if (!library) {
    std::fprintf(stderr, "%s\n", dlerror());
    return 2;
  }
  auto touch = reinterpret_cast<void* (*)()>(dlsym(library, "TouchThreadLocal"));
  if (!touch) return 2;
  constexpr int kThreads = 200;
  std::mutex mutex;
  std::condition_variable changed;
  int holding = 0;
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&] {
      touch();
      std::unique_lock<std::mutex> lock(mutex);
      ++holding;
      changed.notify_all();
      changed.wait(lock, [] { return false; });  // alive until the exit
    });
  {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return holding == kThreads; });
  }
  std::printf("%d threads hold dynamic TLS; the exit's leak check scans them\n", kThreads);
  std::fflush(stdout);
  std::exit(0);
}
