#pragma once
// The bodies' pictures decoded off the main thread. A request lists the files
// to try in order (already resolved on the main thread); a worker reads and
// decodes them into the texture's levels in memory, and the main thread,
// which alone touches the drawing device, takes the finished ones and makes
// the textures. A slot released while its picture is on the way simply stops
// waiting: the decode is abandoned or its result dropped.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "PreparedTexture.h"

// What a file was when it was read: a picture refused once, or decoded once,
// is not read again until its file changes. A file replaced by another of
// the same size and modification time (a copy that keeps the time, an
// archive unpacked again) is still another file: its inode or its change
// time differs, and neither can be set back by the one who replaces it.
struct FileStamp {
  bool exists = false;
  long long size = 0;
  long long modifiedNs = 0;
  long long changedNs = 0;
  unsigned long long device = 0;
  unsigned long long inode = 0;
  bool operator==(const FileStamp&) const = default;
  // The stamp as text, to key what is kept by file.
  std::string Text() const;
};
FileStamp StampOfFile(const std::string& path);

// One way of making a body texture.
struct BodyTextureAttempt {
  std::string path;  // resolved; empty when the file was not found
  HRESULT findResult = E_FAIL;
  D3DFORMAT format = D3DFMT_UNKNOWN;
  bool normalMap = false;
  float amplitude = 0.0f;  // of the normal map
  int level = 2;           // the texture level whose size limit applies
  // The largest side, when it is not the level's (0: the level's). A
  // larger picture is reduced to it (a normal map's height picture to
  // kMostNormalMapSide whatever the level).
  UINT mostSide = 0;
};

struct BodyTextureRequest {
  std::vector<BodyTextureAttempt> attempts;  // until one makes a texture
  unsigned mipLevels = 1;
  // Pure black becomes transparent in every body picture.
  D3DCOLOR colorKey = D3DCOLOR_ARGB(255, 0, 0, 0);
  // The worker also makes a second copy of the decoded pixels, for a caller
  // that keeps one and hands the other to the device (the copy of a large
  // picture would cost the window's thread a good part of a frame). It
  // changes nothing of the texture made: not part of the key.
  bool twoCopies = false;
  // Two requests with the same key make the same texture.
  std::string Key() const;
};

// One picture file in one format, without mip levels or colour key, reduced
// to `mostSide` when larger: a deep-sky picture or a surface tile.
BodyTextureRequest OneFileRequest(const std::string& path, D3DFORMAT format, UINT mostSide);

struct BodyTextureOutcome {
  HRESULT result = E_FAIL;
  bool abandoned = false;  // stopped because nobody waited any more
  nvd3dx::PreparedTexture texture;  // when result succeeded
  nvd3dx::PreparedTexture copy;     // the same again, when the request asked for two copies
  // The files read, with what they were just before they were read, and the
  // last one found that gave no texture (empty when none did), with why.
  std::vector<std::pair<std::string, FileStamp>> read;
  std::string refusedPath;
  nvd3dx::PictureProblem problem;
};

// The requests whose every picture was refused, with the files as they were
// read: such a request is not made again until one of them changes (or a
// file missing then appears, which makes another request).
class PictureRefusals {
 public:
  // Whether the request was refused and its files are unchanged since.
  bool Refused(const std::string& key) const;
  void Refuse(const std::string& key, const std::vector<std::pair<std::string, FileStamp>>& read);
  void Clear() { m_refused.clear(); }

 private:
  struct Entry {
    std::string key;
    std::vector<std::pair<std::string, FileStamp>> read;
  };
  std::vector<Entry> m_refused;  // few: one per picture refused in the run
};

using BodyTextureSlot = IDirect3DTexture9**;

// What made the texture in each filled slot: its request and its files as
// they were read. A slot whose pictures are being replaced (a device reset,
// a new texture level, a new cloud map) keeps drawing its texture until the
// new one takes its place; asked for again by the same request with its
// files unchanged, it simply keeps it (nothing is decoded again).
class BodyTextureOrigins {
 public:
  // The slot now holds `texture`, made by the request `key` from `read`.
  void Placed(BodyTextureSlot slot, IDirect3DTexture9* texture, const std::string& key,
              const std::vector<std::pair<std::string, FileStamp>>& read);
  void Forget(BodyTextureSlot slot);
  // The slot's texture is to be replaced at its next request.
  void MarkReplaced(BodyTextureSlot slot);
  // Whether the slot holds a texture that is to be replaced.
  bool Replaced(BodyTextureSlot slot) const;
  // Whether the slot's texture was made by the request `key` from files
  // still as they were read.
  bool Unchanged(BodyTextureSlot slot, const std::string& key) const;
  // The slot keeps its texture as it is (no longer to be replaced).
  void Keep(BodyTextureSlot slot);
  // The slots whose textures are to be replaced.
  std::vector<BodyTextureSlot> ReplacedSlots() const;
  bool AnyReplaced() const { return m_replacedCount > 0; }

 private:
  struct Entry {
    BodyTextureSlot slot;
    IDirect3DTexture9* texture;  // what the slot held when noted
    std::string key;
    std::vector<std::pair<std::string, FileStamp>> read;
    bool replaced;
  };
  Entry* Find(BodyTextureSlot slot);
  const Entry* Find(BodyTextureSlot slot) const;
  void Count();
  std::vector<Entry> m_entries;  // one per filled body slot: a few dozen
  int m_replacedCount = 0;
};

// The largest picture side a texture level takes (a larger picture is
// reduced to it).
UINT BodyTextureSizeLimit(int level);
// The largest side of a normal map's height picture, whatever the level: a
// larger one is reduced to it (its relief kept as steep).
constexpr UINT kMostNormalMapSide = 4096;

// Runs the attempts in order: the first picture that decodes (or normal map
// that can be made) ends them, one larger than any sane picture ends them
// too, as a failure; a picture larger than its use is reduced to it. An attempt on a file and format already tried in
// the request is not read again. No device is involved: any thread may call it.
// `abandon`, when given and set, stops the work between steps.
void PrepareBodyTexture(const BodyTextureRequest& request, BodyTextureOutcome& outcome,
                        const std::atomic<bool>* abandon = nullptr);

// A read from a slow source (a network share that has stopped answering)
// can block in the system for as long as the source likes, where no abandon
// flag reaches. The loader therefore never waits for a worker: a worker
// whose job was given up while work waits behind it is left to finish that
// job alone (it owns everything it touches, and ends once its read
// returns), and a new worker takes the work. At most kMostLeftBehind workers
// of a loader are left so; past that, new work waits for one of them to
// return (Stalled() says so), and the window still never waits.
class BodyTextureLoader {
 public:
  // Workers of one loader left to finish given-up jobs, at most.
  static constexpr unsigned kMostLeftBehind = 4;

  explicit BodyTextureLoader(unsigned workers);
  // Abandons the work in progress and drops the queue, without waiting for
  // any worker: each ends on its own once its job is done.
  ~BodyTextureLoader();
  BodyTextureLoader(const BodyTextureLoader&) = delete;
  BodyTextureLoader& operator=(const BodyTextureLoader&) = delete;

  // Main thread only, from here on.
  // The slot waits for the request's texture; a request equal to one on its
  // way (for another slot, or one that was given up) joins it.
  void Request(BodyTextureSlot slot, BodyTextureRequest request);
  bool IsPending(BodyTextureSlot slot) const;
  // The slot no longer waits.
  void Forget(BodyTextureSlot slot);
  void ForgetAll();
  // Slots waiting.
  int PendingCount() const;
  struct Finished {
    std::vector<BodyTextureSlot> waiting;
    std::string key;  // of the request
    BodyTextureOutcome outcome;
  };
  // One finished decode whose slots still wait; false when there is none.
  bool TakeFinished(Finished& finished);
  // Blocks until a decode has finished or nothing is on the way.
  void WaitForFinished();
  // Pictures the workers have read so far.
  int PicturesRead() const { return m_shared->picturesRead.load(); }
  // Whether work waits because every worker is held by a given-up job and
  // no more may be left behind (a whole share that does not answer).
  bool Stalled() const;
  // Workers left to finish given-up jobs, still running.
  int LeftBehind() const;

 private:
  struct Job {
    BodyTextureRequest request;
    std::string key;
    std::vector<BodyTextureSlot> waiting;  // main thread only
    std::atomic<bool> abandoned{false};  // no slot waits: the worker may stop
    // Counts the times the job was given up (raised before `abandoned` is
    // set): a decode during which it changed may have been cut short by a
    // flag since cleared, so its failure tells nothing of the picture.
    std::atomic<unsigned> givenUp{0};
    BodyTextureOutcome outcome;          // written by the worker before it is listed as done
    // Under the shared mutex: a worker has it in hand; that worker ends
    // once it is done (another took its place).
    bool running = false;
    bool workerLeft = false;
  };
  // What the workers share with the loader. A worker holds its own share:
  // one left behind may outlive the loader (and the view that made it).
  struct Shared {
    std::mutex mutex;
    std::condition_variable work, finished;
    std::deque<std::shared_ptr<Job>> queue;
    std::vector<std::shared_ptr<Job>> done;
    bool stop = false;
    unsigned workers = 1;     // that take new work
    unsigned starting = 0;    // workers started that have not looked for work yet
    unsigned idle = 0;        // workers waiting for work
    unsigned leftBehind = 0;  // workers left to finish a given-up job
    std::atomic<int> picturesRead{0};
  };
  static void Run(std::shared_ptr<Shared> shared);
  void StartWorker();
  void Queue(const std::shared_ptr<Job>& job);
  // Work waiting with no worker free: workers held by given-up jobs are
  // left to them and others take their places, within the bound.
  void TakeOverFromGivenUpJobs();
  static void GiveUp(Job& job);

  std::vector<std::shared_ptr<Job>> m_jobs;  // requested and not yet taken; main thread only
  std::shared_ptr<Shared> m_shared;
};

// Picture decode workers of every loader still running, left-behind ones
// included (tests see that none outlives its read).
int PictureDecodeWorkersRunning();
