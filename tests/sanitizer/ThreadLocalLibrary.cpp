// A library loaded at run time whose thread-local data is dynamic TLS: each
// thread that touches it gets a block of its own from malloc.
#include <cstdlib>

namespace {
thread_local void* t_block = nullptr;
}

extern "C" void* TouchThreadLocal() {
  if (!t_block) t_block = std::malloc(64);
  return t_block;
}
