// The bodies' pictures decoded on worker threads (see BodyTextureLoader.h).
#include "BodyTextureLoader.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <system_error>

namespace {

bool Abandoned(const std::atomic<bool>* abandon) { return abandon && abandon->load(std::memory_order_relaxed); }

}  // namespace

FileStamp StampOfFile(const std::string& path) {
  FileStamp stamp;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return stamp;
  stamp.exists = true;
  stamp.size = static_cast<long long>(st.st_size);
  stamp.modifiedNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  stamp.changedNs = static_cast<long long>(st.st_ctim.tv_sec) * 1000000000LL + st.st_ctim.tv_nsec;
  stamp.device = static_cast<unsigned long long>(st.st_dev);
  stamp.inode = static_cast<unsigned long long>(st.st_ino);
  return stamp;
}

std::string FileStamp::Text() const {
  if (!exists) return "none";
  return std::to_string(size) + "|" + std::to_string(modifiedNs) + "|" + std::to_string(changedNs) + "|" +
         std::to_string(device) + ":" + std::to_string(inode);
}

bool PictureRefusals::Refused(const std::string& key) const {
  for (const Entry& e : m_refused) {
    if (e.key != key) continue;
    for (const auto& [path, stamp] : e.read)
      if (!(StampOfFile(path) == stamp)) return false;
    return true;
  }
  return false;
}

void PictureRefusals::Refuse(const std::string& key, const std::vector<std::pair<std::string, FileStamp>>& read) {
  for (Entry& e : m_refused)
    if (e.key == key) {
      e.read = read;
      return;
    }
  // A run that refuses thousands of pictures keeps the latest ones.
  if (m_refused.size() >= 1000) m_refused.erase(m_refused.begin());
  m_refused.push_back(Entry{key, read});
}

BodyTextureOrigins::Entry* BodyTextureOrigins::Find(BodyTextureSlot slot) {
  for (Entry& e : m_entries)
    if (e.slot == slot) return &e;
  return nullptr;
}

const BodyTextureOrigins::Entry* BodyTextureOrigins::Find(BodyTextureSlot slot) const {
  for (const Entry& e : m_entries)
    if (e.slot == slot) return &e;
  return nullptr;
}

void BodyTextureOrigins::Count() {
  m_replacedCount = 0;
  for (const Entry& e : m_entries) m_replacedCount += e.replaced ? 1 : 0;
}

void BodyTextureOrigins::Placed(BodyTextureSlot slot, IDirect3DTexture9* texture, const std::string& key,
                                const std::vector<std::pair<std::string, FileStamp>>& read) {
  Forget(slot);
  m_entries.push_back(Entry{slot, texture, key, read, false});
}

void BodyTextureOrigins::Forget(BodyTextureSlot slot) {
  m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(), [slot](const Entry& e) { return e.slot == slot; }),
                  m_entries.end());
  Count();
}

void BodyTextureOrigins::MarkReplaced(BodyTextureSlot slot) {
  if (!*slot) return;
  Entry* e = Find(slot);
  // A texture placed some other way: no request is known to have made it.
  if (!e || e->texture != *slot) {
    Forget(slot);
    m_entries.push_back(Entry{slot, *slot, {}, {}, true});
  } else {
    e->replaced = true;
  }
  Count();
}

bool BodyTextureOrigins::Replaced(BodyTextureSlot slot) const {
  if (m_replacedCount == 0 || !*slot) return false;
  const Entry* e = Find(slot);
  return e && e->replaced && e->texture == *slot;
}

bool BodyTextureOrigins::Unchanged(BodyTextureSlot slot, const std::string& key) const {
  const Entry* e = Find(slot);
  if (!e || !*slot || e->texture != *slot || e->key.empty() || e->key != key) return false;
  for (const auto& [path, stamp] : e->read)
    if (!(StampOfFile(path) == stamp)) return false;
  return true;
}

void BodyTextureOrigins::Keep(BodyTextureSlot slot) {
  if (Entry* e = Find(slot)) e->replaced = false;
  Count();
}

std::vector<BodyTextureSlot> BodyTextureOrigins::ReplacedSlots() const {
  std::vector<BodyTextureSlot> slots;
  for (const Entry& e : m_entries)
    if (e.replaced && *e.slot == e.texture) slots.push_back(e.slot);
  return slots;
}

BodyTextureRequest OneFileRequest(const std::string& path, D3DFORMAT format, UINT mostSide) {
  BodyTextureRequest request;
  request.mipLevels = 1;
  request.colorKey = 0;
  BodyTextureAttempt attempt;
  attempt.path = path;
  attempt.findResult = S_OK;
  attempt.format = format;
  attempt.mostSide = mostSide;
  request.attempts.push_back(std::move(attempt));
  return request;
}

std::string BodyTextureRequest::Key() const {
  std::string key = std::to_string(mipLevels) + "|" + std::to_string(colorKey);
  for (const BodyTextureAttempt& a : attempts) {
    char numbers[128];
    std::snprintf(numbers, sizeof(numbers), "|%d|%d|%d|%u|%a|", static_cast<int>(a.format), a.normalMap ? 1 : 0,
                  a.level, a.mostSide, static_cast<double>(a.amplitude));
    key += numbers;
    key += a.path;
  }
  return key;
}

UINT BodyTextureSizeLimit(int level) { return level == 1 ? 1024u : level == 2 ? 2048u : 4096u; }

void PrepareBodyTexture(const BodyTextureRequest& request, BodyTextureOutcome& outcome,
                        const std::atomic<bool>* abandon) {
  outcome = BodyTextureOutcome{};
  const D3DCOLOR key = request.colorKey;
  for (size_t n = 0; n < request.attempts.size(); ++n) {
    const BodyTextureAttempt& attempt = request.attempts[n];
    if (Abandoned(abandon)) {
      outcome.abandoned = true;
      outcome.result = E_FAIL;
      return;
    }
    if (attempt.path.empty()) {
      outcome.result = attempt.findResult;
      continue;
    }
    // The same file made the same way failed already (the fallbacks of a
    // level often name one file twice): reading it again gives nothing new.
    bool tried = false;
    for (size_t k = 0; k < n && !tried; ++k) {
      const BodyTextureAttempt& earlier = request.attempts[k];
      tried = earlier.path == attempt.path && earlier.format == attempt.format &&
              earlier.normalMap == attempt.normalMap && earlier.level == attempt.level &&
              earlier.mostSide == attempt.mostSide && earlier.amplitude == attempt.amplitude;
    }
    if (tried) continue;
    // A picture larger than its use (the level's side, a height map's or
    // the side given) is read at the use's size: a JPEG at the decoder's
    // nearest scale, other formats averaged as they are read. A decode under
    // way ends soon once the loader is given up (the program's exit),
    // whatever the picture costs.
    nvd3dx::DecodeLimits limits;
    limits.abandon = abandon;
    nvd3dx::PictureProblem problem;
    limits.problem = &problem;
    limits.mostSide = attempt.normalMap      ? kMostNormalMapSide
                      : attempt.mostSide != 0 ? attempt.mostSide
                                              : BodyTextureSizeLimit(attempt.level);
    limits.reduce = true;
    nvd3dx::Image image;
    outcome.read.emplace_back(attempt.path, StampOfFile(attempt.path));
    outcome.refusedPath = attempt.path;
    outcome.result = nvd3dx::LoadPicture(attempt.path.c_str(), image, limits);
    outcome.problem = problem;
    if (Abandoned(abandon)) {
      outcome.abandoned = true;
      outcome.result = E_FAIL;
      return;
    }
    if (outcome.result == nvd3dx::D3DXERR_PICTURETOOLARGE) {
      // Past any sane picture's size: the attempts end there, said with
      // the picture's own size.
      outcome.result = E_FAIL;
      return;
    }
    if (FAILED(outcome.result)) continue;
    if (attempt.normalMap) {
      // Reduced heights rise more from one pixel to the next: the relief
      // keeps its slopes with the amplitude reduced alike.
      const float amplitude =
          image.fileWidth > image.width ? attempt.amplitude * static_cast<float>(image.width) / image.fileWidth
                                        : attempt.amplitude;
      outcome.result =
          nvd3dx::PrepareNormalMap(std::move(image), attempt.format, key, D3DX_CHANNEL_RED, amplitude, outcome.texture);
      if (SUCCEEDED(outcome.result)) {
        outcome.refusedPath.clear();
        return;
      }
      outcome.problem = nvd3dx::PictureProblem{};
      continue;
    }
    outcome.result = nvd3dx::PrepareTexture(std::move(image), 0, 0, request.mipLevels, 0, attempt.format,
                                            D3DX_FILTER_LINEAR, key, outcome.texture);
    if (SUCCEEDED(outcome.result)) {
      outcome.refusedPath.clear();
      return;
    }
    outcome.problem = nvd3dx::PictureProblem{};
  }
  outcome.texture = nvd3dx::PreparedTexture{};
  if (SUCCEEDED(outcome.result)) outcome.result = E_FAIL;
}

namespace {
std::atomic<int> g_workersRunning{0};
}  // namespace

int PictureDecodeWorkersRunning() { return g_workersRunning.load(); }

BodyTextureLoader::BodyTextureLoader(unsigned workers) : m_shared(std::make_shared<Shared>()) {
  m_shared->workers = std::max(1u, workers);
  std::lock_guard<std::mutex> lock(m_shared->mutex);
  for (unsigned i = 0; i < m_shared->workers; ++i) StartWorker();
}

BodyTextureLoader::~BodyTextureLoader() {
  for (const std::shared_ptr<Job>& job : m_jobs) GiveUp(*job);
  {
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    m_shared->stop = true;
    m_shared->queue.clear();
    m_shared->done.clear();
  }
  // Never joined: a worker may be in a read that a stalled share holds for
  // as long as it likes, and the exit must not wait for it. Each holds its
  // own share of what it works with and ends on its own.
  m_shared->work.notify_all();
}

void BodyTextureLoader::StartWorker() {
  // Called with the shared mutex held: the new worker counts itself out of
  // `starting` only after the count below.
  ++g_workersRunning;
  try {
    std::thread([shared = m_shared]() mutable { Run(std::move(shared)); }).detach();
  } catch (...) {
    --g_workersRunning;
    throw;
  }
  ++m_shared->starting;
}

void BodyTextureLoader::Run(std::shared_ptr<Shared> shared) {
  Shared& s = *shared;
  bool started = false;
  for (;;) {
    std::shared_ptr<Job> job;
    {
      std::unique_lock<std::mutex> lock(s.mutex);
      if (!started) --s.starting, started = true;
      ++s.idle;
      s.work.wait(lock, [&s] { return s.stop || !s.queue.empty(); });
      --s.idle;
      if (s.stop) break;
      job = std::move(s.queue.front());
      s.queue.pop_front();
      job->running = true;
    }
    const unsigned givenUp = job->givenUp.load();
    PrepareBodyTexture(job->request, job->outcome, &job->abandoned);
    if (job->request.twoCopies && SUCCEEDED(job->outcome.result)) job->outcome.copy = job->outcome.texture;
    // Given up and asked for again while it was read: the decode may have
    // stopped on the flag that is clear again now. Not a refusal: it is read
    // once more if a slot still waits.
    if (job->givenUp.load() != givenUp && FAILED(job->outcome.result)) job->outcome.abandoned = true;
    s.picturesRead += static_cast<int>(job->outcome.read.size());
    bool left = false;
    {
      std::lock_guard<std::mutex> lock(s.mutex);
      job->running = false;
      left = job->workerLeft;
      if (left) {
        job->workerLeft = false;
        --s.leftBehind;
      }
      // After the loader has gone nobody takes it: its pixels go with it.
      if (!s.stop) s.done.push_back(std::move(job));
    }
    s.finished.notify_all();
    // Another worker took this one's place meanwhile.
    if (left) break;
  }
  // Counted out only once nothing of the loader is held any more.
  shared.reset();
  --g_workersRunning;
}

void BodyTextureLoader::GiveUp(Job& job) {
  ++job.givenUp;
  job.abandoned = true;
}

void BodyTextureLoader::TakeOverFromGivenUpJobs() {
  Shared& s = *m_shared;
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.stop) return;
  size_t waiting = 0;
  for (const std::shared_ptr<Job>& job : s.queue) waiting += job->abandoned.load() ? 0 : 1;
  while (waiting > s.idle + s.starting && s.leftBehind < kMostLeftBehind) {
    auto held = std::find_if(m_jobs.begin(), m_jobs.end(), [](const std::shared_ptr<Job>& job) {
      return job->running && !job->workerLeft && job->abandoned.load();
    });
    if (held == m_jobs.end()) return;
    try {
      StartWorker();
    } catch (const std::system_error&) {
      // No thread to be had (the system's limit): the work waits for the
      // workers there are.
      return;
    }
    (*held)->workerLeft = true;
    ++s.leftBehind;
  }
}

bool BodyTextureLoader::Stalled() const {
  Shared& s = *m_shared;
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.idle + s.starting > 0 || s.leftBehind < kMostLeftBehind) return false;
  // Workers busy with wanted work are no stall: the queue moves.
  unsigned held = 0;
  for (const std::shared_ptr<Job>& job : m_jobs) held += job->running && !job->workerLeft && job->abandoned.load();
  if (held < s.workers) return false;
  for (const std::shared_ptr<Job>& job : s.queue)
    if (!job->abandoned.load()) return true;
  return false;
}

int BodyTextureLoader::LeftBehind() const {
  std::lock_guard<std::mutex> lock(m_shared->mutex);
  return static_cast<int>(m_shared->leftBehind);
}

void BodyTextureLoader::Queue(const std::shared_ptr<Job>& job) {
  {
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    m_shared->queue.push_back(job);
  }
  m_shared->work.notify_one();
  TakeOverFromGivenUpJobs();
}

void BodyTextureLoader::Request(BodyTextureSlot slot, BodyTextureRequest request) {
  Forget(slot);
  std::string key = request.Key();
  for (const std::shared_ptr<Job>& job : m_jobs)
    if (job->key == key) {
      job->waiting.push_back(slot);
      job->abandoned = false;
      // Queued behind a held job: a worker takes it.
      TakeOverFromGivenUpJobs();
      return;
    }
  auto job = std::make_shared<Job>();
  job->request = std::move(request);
  job->key = std::move(key);
  job->waiting.push_back(slot);
  m_jobs.push_back(job);
  Queue(job);
}

bool BodyTextureLoader::IsPending(BodyTextureSlot slot) const {
  for (const std::shared_ptr<Job>& job : m_jobs)
    if (std::find(job->waiting.begin(), job->waiting.end(), slot) != job->waiting.end()) return true;
  return false;
}

void BodyTextureLoader::Forget(BodyTextureSlot slot) {
  bool gaveUp = false;
  for (const std::shared_ptr<Job>& job : m_jobs) {
    auto& waiting = job->waiting;
    const size_t before = waiting.size();
    waiting.erase(std::remove(waiting.begin(), waiting.end(), slot), waiting.end());
    if (waiting.empty()) {
      gaveUp = gaveUp || before > 0;
      GiveUp(*job);
    }
  }
  // Work queued behind the job just given up need not wait for its read.
  if (gaveUp) TakeOverFromGivenUpJobs();
}

void BodyTextureLoader::ForgetAll() {
  for (const std::shared_ptr<Job>& job : m_jobs) {
    job->waiting.clear();
    GiveUp(*job);
  }
}

int BodyTextureLoader::PendingCount() const {
  size_t n = 0;
  for (const std::shared_ptr<Job>& job : m_jobs) n += job->waiting.size();
  return static_cast<int>(n);
}

bool BodyTextureLoader::TakeFinished(Finished& finished) {
  for (;;) {
    std::shared_ptr<Job> job;
    {
      std::lock_guard<std::mutex> lock(m_shared->mutex);
      if (m_shared->done.empty()) return false;
      job = std::move(m_shared->done.front());
      m_shared->done.erase(m_shared->done.begin());
    }
    if (job->waiting.empty()) {
      m_jobs.erase(std::remove(m_jobs.begin(), m_jobs.end(), job), m_jobs.end());
      continue;
    }
    if (job->outcome.abandoned) {
      // Given up, then asked for again before the worker saw it: once more.
      job->outcome = BodyTextureOutcome{};
      job->abandoned = false;
      Queue(job);
      continue;
    }
    m_jobs.erase(std::remove(m_jobs.begin(), m_jobs.end(), job), m_jobs.end());
    finished.waiting = std::move(job->waiting);
    finished.key = job->key;
    finished.outcome = std::move(job->outcome);
    return true;
  }
}

void BodyTextureLoader::WaitForFinished() {
  std::unique_lock<std::mutex> lock(m_shared->mutex);
  m_shared->finished.wait(lock, [this] { return !m_shared->done.empty() || m_jobs.empty(); });
}
