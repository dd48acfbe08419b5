#pragma once
// Survey tiles decoded off the window's thread. The view asks for a cached
// tile's texture; a worker decodes the picture within the bound of a tile,
// scales it to the texture's size and evens out its background, and the
// view, which alone touches the drawing device, takes the finished ones and
// makes their textures. A tile whose picture cannot be decoded is named in
// the result; its cached file is of no use.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "PreparedTexture.h"

struct SurveyTileJob {
  std::string path;  // the cached picture, resolved
  std::string name;  // its cache name, as the view keeps it
  int width = 0, height = 0;
  int size = 0;  // the tile level's size it was asked at
  bool colour = false;  // R3G3B2, else L8 evened out
  bool inverted = false;
};

struct SurveyTileResult {
  SurveyTileJob job;
  bool decoded = false;
  nvd3dx::PreparedTexture texture;
};

// Runs one job on the calling thread (a test's or the worker's); a set
// `abandon` ends its decode soon, with nothing decoded.
void PrepareSurveyTileTexture(const SurveyTileJob& job, SurveyTileResult& result,
                              const std::atomic<bool>* abandon = nullptr);

class SurveyTileDecoder {
 public:
  SurveyTileDecoder();
  // Drops the queue and joins the worker (a decode in progress ends first).
  ~SurveyTileDecoder();
  SurveyTileDecoder(const SurveyTileDecoder&) = delete;
  SurveyTileDecoder& operator=(const SurveyTileDecoder&) = delete;

  // Main thread only. False when the tile is already on its way or the
  // queue is full (the view asks again on a later frame).
  bool Request(const SurveyTileJob& job);
  bool Pending(const std::string& name) const;
  bool TakeFinished(SurveyTileResult& result);
  // Tiles waiting or being decoded.
  int PendingCount() const;
  // Blocks until nothing waits or is being decoded (at most `seconds`: the
  // decoder runs in the idle class, which a machine loaded with other work
  // starves for as long as it is loaded, so the bound is one only a hang
  // reaches).
  void WaitIdle(int seconds = 600);

 private:
  void Run();

  static constexpr size_t kMostQueued = 3;
  mutable std::mutex m_mutex;
  std::condition_variable m_work, m_idle;
  bool m_busy = false;
  std::deque<SurveyTileJob> m_queue;
  std::deque<SurveyTileResult> m_done;
  std::set<std::string> m_pending;  // queued, being decoded or done and not taken
  std::atomic<bool> m_stop{false};  // also ends a decode under way
  std::thread m_worker;
};
