// The scene's large pictures decoded off the drawing thread (see ScenePictures.h).
#include "ScenePictures.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "AjouterImage.h"
#include "BoundedTextures.h"
#include "ErrorWords.h"
#include "InstallPath.h"
#include "Nuvarine2View.h"
#include "PathText.h"
#include "RegularFile.h"

namespace {

template <class T>
void ReleaseInterface(T*& p) {
  if (p) p->Release();
  p = nullptr;
}

bool EndsWithJpg(const std::string& s) {
  if (s.size() < 4) return false;
  std::string tail = s.substr(s.size() - 4);
  for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == ".jpg";
}

const char* WhatOf(ScenePicture use) {
  switch (use) {
    case ScenePicture::MilkyWay: return "The Milky Way picture";
    case ScenePicture::Landscape: return "The landscape";
    case ScenePicture::CloudySky: return "The cloudy sky picture";
    case ScenePicture::Preview: return "The picture";
  }
  return "The picture";
}

bool Abandoned(const std::atomic<bool>* abandon) { return abandon && abandon->load(); }

constexpr size_t kCopyBlock = 1u << 20;

constexpr const char* kWaitingForEarlierReads =
    "Waiting: earlier pictures are still being read from a source that does not answer.";

std::atomic<PictureCopyRead> g_copyRead{nullptr};
std::atomic<int> g_copiesUnderWay{0};

// Reads `size` bytes at `offset`, fewer only at the file's end; -1 with errno.
ssize_t ReadAt(int fd, char* data, size_t size, off_t offset) {
  const PictureCopyRead read = g_copyRead.load();
  size_t done = 0;
  while (done < size) {
    const off_t at = offset + static_cast<off_t>(done);
    const ssize_t n = read ? read(fd, data + done, size - done, at) : ::pread(fd, data + done, size - done, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

// What a name of the pictures folder holds for the picture being copied.
enum class NameHolds {
  Nothing,      // free
  ThePicture,   // the chosen file itself, or a regular file of the same bytes
  Other,        // another picture, or no regular file (a link, a folder...): taken
  Unknown,      // it cannot be looked at (the reason said)
  Abandoned,
};

// A link there is a taken name, never "this picture is already there": the
// list would then name whatever the link leads to, and a later copy could
// write through it.
NameHolds WhatNameHolds(const std::string& path, int source, const struct stat& sourceStat,
                        const std::atomic<bool>* abandon, std::string& problem) {
  struct stat named{};
  if (::lstat(path.c_str(), &named) != 0) {
    if (errno == ENOENT) return NameHolds::Nothing;
    problem = ErrorWords(errno);
    return NameHolds::Unknown;
  }
  if (!S_ISREG(named.st_mode)) return NameHolds::Other;
  if (named.st_dev == sourceStat.st_dev && named.st_ino == sourceStat.st_ino) return NameHolds::ThePicture;
  if (named.st_size != sourceStat.st_size) return NameHolds::Other;
  const int kept = OpenRegularFileDescriptor(path, O_NOFOLLOW);
  if (kept < 0) return NameHolds::Other;
  std::vector<char> a(kCopyBlock), b(kCopyBlock);
  NameHolds holds = NameHolds::ThePicture;
  for (off_t offset = 0;; offset += static_cast<off_t>(kCopyBlock)) {
    if (Abandoned(abandon)) {
      holds = NameHolds::Abandoned;
      break;
    }
    const ssize_t n = ReadAt(source, a.data(), a.size(), offset);
    const ssize_t m = ReadAt(kept, b.data(), b.size(), offset);
    if (n < 0 || n != m || std::memcmp(a.data(), b.data(), static_cast<size_t>(n)) != 0) {
      holds = NameHolds::Other;
      break;
    }
    if (n < static_cast<ssize_t>(kCopyBlock)) break;
  }
  ::close(kept);
  return holds;
}

// The chosen picture copied into a new temporary beside `target`, made by
// the one safe-write path (exclusive, no link followed, locked for as long
// as `lock` is open). On success `kept` is a descriptor of it, still open
// to give it its name; on failure nothing is left and `problem` says why
// (empty when abandoned).
bool CopyIntoTemporary(int source, const std::string& target, const std::atomic<bool>* abandon,
                       std::string& temporary, int& kept, int& lock, std::string& problem) {
  const int out = CreateMarkedTemporary(target, temporary, lock);
  if (out < 0) {
    problem = ErrorWords(errno);
    return false;
  }
  kept = ::fcntl(out, F_DUPFD_CLOEXEC, 0);
  bool ok = kept >= 0;
  if (!ok) problem = ErrorWords(errno);
  std::vector<char> block(kCopyBlock);
  for (off_t offset = 0; ok;) {
    if (Abandoned(abandon)) {
      ok = false;
      break;
    }
    const ssize_t n = ReadAt(source, block.data(), block.size(), offset);
    if (n < 0) {
      problem = "the chosen file cannot be read: " + ErrorWords(errno);
      ok = false;
    } else if (n > 0 && !WriteWhole(out, block.data(), static_cast<size_t>(n))) {
      problem = ErrorWords(errno);
      ok = false;
    }
    if (n < static_cast<ssize_t>(block.size())) break;
    offset += n;
  }
  // Abandoned during the last read: the picture is not named.
  if (ok && Abandoned(abandon)) ok = false;
  // Readable by everyone, as the pictures the install folder came with.
  if (ok) (void)::fchmod(out, 0644);
  // On the disk before it gets its name: a crash or a power cut right after
  // must not leave the list naming a picture whose bytes never arrived. This
  // runs on the copy's own thread, never the window's.
  if (ok && ::fsync(out) != 0) {
    problem = ErrorWords(errno);
    ok = false;
  }
  // A network file system may say only now that the bytes found no room.
  if (::close(out) != 0 && ok) {
    problem = ErrorWords(errno);
    ok = false;
  }
  if (ok) return true;
  ::unlink(temporary.c_str());
  temporary.clear();
  if (kept >= 0) ::close(kept);
  kept = -1;
  if (lock >= 0) ::close(lock);
  lock = -1;
  return false;
}

}  // namespace

bool CopyPictureIntoFolder(const std::string& installFolder, const std::string& chosenPath, std::string& name,
                           const std::atomic<bool>* abandon, std::string* why) {
  std::string problem;
  if (why) why->clear();
  if (name.empty()) return true;
  // The chosen file is read only when it is a regular file: a named pipe or
  // a device in its place is refused at once instead of waited on.
  const int source = OpenRegularFileDescriptor(ResolveInstallPath("", chosenPath));
  if (source < 0) {
    if (why)
      *why = errno == EINVAL || errno == EISDIR ? std::string("the chosen file is not a regular file")
                                                : "the chosen file cannot be read: " + ErrorWords(errno);
    return false;
  }
  struct stat sourceStat{};
  ::fstat(source, &sourceStat);
  std::error_code error;
  std::filesystem::create_directories(ResolveInstallPath(installFolder, "textures\\CP"), error);
  if (error) {
    ::close(source);
    if (why) *why = ErrorWords(error.value());
    return false;
  }
  // Another picture already has this name: both are kept, the new one under
  // the first free numbered name (m1-2.jpg, m1-3.jpg...), which the list
  // records. A name taken while the picture was copied is never replaced:
  // the next free one is taken.
  const size_t dot = name.find_last_of('.');
  const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
  const std::string extension = dot == std::string::npos ? "" : name.substr(dot);
  std::string temporary;
  int kept = -1, lock = -1;
  bool placed = false, stopped = false;
  int lookedAgainAt = 0;
  for (int n = 1; n < 1000 && !placed && !stopped; ++n) {
    if (Abandoned(abandon)) break;
    const std::string candidate = n == 1 ? name : stem + "-" + std::to_string(n) + extension;
    const std::string path = ResolveInstallPath(installFolder, "textures\\CP\\" + candidate);
    switch (WhatNameHolds(path, source, sourceStat, abandon, problem)) {
      case NameHolds::Other: break;
      case NameHolds::Unknown:
      case NameHolds::Abandoned: stopped = true; break;
      case NameHolds::ThePicture:  // this very picture was kept before
        name = candidate;
        placed = true;
        break;
      case NameHolds::Nothing:
        if (temporary.empty() && !CopyIntoTemporary(source, path, abandon, temporary, kept, lock, problem)) {
          stopped = true;
          break;
        }
        if (NameTemporaryWithoutReplacing(kept, temporary, path)) {
          temporary.clear();
          name = candidate;
          placed = true;
        } else if (errno != EEXIST) {
          problem = ErrorWords(errno);
          stopped = true;
        } else if (lookedAgainAt != n) {
          // Taken meanwhile: looked at once more, in case it is this very
          // picture (another copy of the program placing it too).
          lookedAgainAt = n--;
          continue;
        }
        break;
    }
  }
  if (!placed && !stopped && problem.empty() && !Abandoned(abandon))
    problem = "the names " + name + " to " + stem + "-999" + extension + " are all taken";
  // Given its name, or gone: only now may a clean-up look at the temporary.
  if (!temporary.empty()) ::unlink(temporary.c_str());
  if (kept >= 0) ::close(kept);
  if (lock >= 0) ::close(lock);
  ::close(source);
  if (why && !placed) *why = problem;
  return placed;
}

void SetPictureCopyRead(PictureCopyRead read) { g_copyRead = read; }

int PictureCopiesUnderWay() { return g_copiesUnderWay.load(); }

PictureFolderCopy::PictureFolderCopy(std::string installFolder, std::string chosenPath, std::string name)
    : m_state(std::make_shared<State>()) {
  m_state->name = name;
  ++g_copiesUnderWay;
  // The thread holds its own share of the state, and its own strings.
  m_thread = std::thread([state = m_state, folder = std::move(installFolder), chosen = std::move(chosenPath),
                          name = std::move(name)]() mutable {
    std::string problem;
    const bool copied = CopyPictureIntoFolder(folder, chosen, name, &state->abandon, &problem);
    state->name = std::move(name);
    state->problem = std::move(problem);
    state->copied = copied;
    state->done.store(true, std::memory_order_release);
    --g_copiesUnderWay;
  });
}

PictureFolderCopy::~PictureFolderCopy() {
  Abandon();
  // Never joined here: the window's thread would wait for a read that a
  // slow source may hold for seconds. The thread ends on its own.
  if (m_thread.joinable()) m_thread.detach();
}

void PictureFolderCopy::Wait() {
  if (m_thread.joinable()) m_thread.join();
}

bool KeptScenePictures::Unchanged(const FilesRead& read) {
  for (const auto& [path, stamp] : read)
    if (!(StampOfFile(path) == stamp)) return false;
  return true;
}

const nvd3dx::PreparedTexture* KeptScenePictures::Pixels(const std::string& key) const {
  for (const Pixels_& p : m_pixels)
    if (p.key == key) return Unchanged(p.read) ? &p.pixels : nullptr;
  return nullptr;
}

void KeptScenePictures::KeepPixels(const std::string& key, FilesRead read, nvd3dx::PreparedTexture pixels) {
  for (Pixels_& p : m_pixels)
    if (p.key == key) {
      p.read = std::move(read);
      p.pixels = std::move(pixels);
      return;
    }
  m_pixels.push_back(Pixels_{key, std::move(read), std::move(pixels)});
}

void KeptScenePictures::KeepPixelsOnly(const std::vector<std::string>& wanted) {
  std::erase_if(m_pixels, [&wanted](const Pixels_& p) {
    return std::find(wanted.begin(), wanted.end(), p.key) == wanted.end();
  });
}

const KeptScenePictures::Refusal* KeptScenePictures::Refused(const std::string& key) const {
  for (const Refused_& r : m_refused)
    if (r.key == key) return Unchanged(r.read) ? &r.refusal : nullptr;
  return nullptr;
}

void KeptScenePictures::Refuse(const std::string& key, FilesRead read, Refusal refusal) {
  for (Refused_& r : m_refused)
    if (r.key == key) {
      r.read = std::move(read);
      r.refusal = std::move(refusal);
      return;
    }
  // A run that refuses thousands of pictures (paths typed one letter at a
  // time) keeps the latest ones.
  if (m_refused.size() >= 1000) m_refused.erase(m_refused.begin());
  m_refused.push_back(Refused_{key, std::move(read), std::move(refusal)});
}

size_t KeptScenePictures::PixelBytes() const {
  size_t n = 0;
  for (const Pixels_& p : m_pixels) n += p.pixels.Bytes();
  return n;
}

BodyTextureLoader* ScenePictureStore::LoaderOf(ScenePicture use, bool make) {
  std::unique_ptr<BodyTextureLoader>& loader = use == ScenePicture::Preview ? previewLoader : skyLoader;
  if (!loader && make) loader = std::make_unique<BodyTextureLoader>(1);
  return loader.get();
}

std::vector<std::string> ScenePictureStore::WantedKeys() const {
  std::vector<std::string> keys;
  for (const Wish& w : wishes)
    if (w.wanted) keys.push_back(w.key);
  return keys;
}

void ScenePictureStore::AbandonAll() {
  if (skyLoader) skyLoader->ForgetAll();
  if (previewLoader) previewLoader->ForgetAll();
  if (ok.copy) ok.copy->Abandon();
}

std::string PreviewProblemText(const KeptScenePictures::Refusal& refusal) {
  if (refusal.problem.fault == nvd3dx::PictureFault::Unreadable && !StampOfFile(refusal.path).exists)
    return "There is no such file.";
  return "This picture cannot be shown: " + PictureProblemText(refusal.problem) + ".";
}

IDirect3DTexture9*& CNuvarine2View::ScenePictureSlot(ScenePicture use) {
  switch (use) {
    case ScenePicture::MilkyWay: return m_milkyWayTexture;
    case ScenePicture::Landscape: return m_landscapeTexture;
    case ScenePicture::CloudySky: return m_cloudySkyTexture;
    case ScenePicture::Preview: break;
  }
  return m_placementPictureTexture;
}

ScenePictureState CNuvarine2View::AskScenePicture(ScenePicture use, BodyTextureRequest request) {
  if (!m_scenePictures) m_scenePictures = std::make_unique<ScenePictureStore>();
  ScenePictureStore& store = *m_scenePictures;
  IDirect3DTexture9*& slot = ScenePictureSlot(use);
  ScenePictureStore::Wish& wish = store.WishOf(use);
  std::string key = request.Key();
  BodyTextureLoader* loader = store.LoaderOf(use, false);
  if (wish.wanted && wish.key == key) {
    // The same picture: shown while its file is unchanged, or on its way.
    if (slot && store.kept.Pixels(key)) return ScenePictureState::Shown;
    if (!slot && loader && loader->IsPending(&slot)) return ScenePictureState::OnItsWay;
  }
  if (loader) loader->Forget(&slot);
  ReleaseInterface(slot);
  wish.wanted = true;
  wish.key = key;
  wish.request = request;
  if (store.kept.Refused(key)) return ScenePictureState::Refused;
  if (const nvd3dx::PreparedTexture* pixels = store.kept.Pixels(key); pixels && m_pd3dDevice) {
    // Decoded before and unchanged since: only handed to the device again.
    nvd3dx::PreparedTexture copy = *pixels;
    if (SUCCEEDED(nvd3dx::CreateTextureFromPrepared(m_pd3dDevice, std::move(copy), 0, D3DPOOL_MANAGED, &slot)) &&
        slot)
      return ScenePictureState::Shown;
    slot = nullptr;
  }
  // The pixels are kept and handed to the device: both copies are made on the worker.
  request.twoCopies = true;
  store.LoaderOf(use, true)->Request(&slot, std::move(request));
  return ScenePictureState::OnItsWay;
}

void CNuvarine2View::ReleaseScenePicture(ScenePicture use) {
  IDirect3DTexture9*& slot = ScenePictureSlot(use);
  if (m_scenePictures) {
    ScenePictureStore::Wish& wish = m_scenePictures->WishOf(use);
    wish = ScenePictureStore::Wish{};
    if (BodyTextureLoader* loader = m_scenePictures->LoaderOf(use, false)) loader->Forget(&slot);
  }
  ReleaseInterface(slot);
}

void CNuvarine2View::TakeDecodedScenePictures(bool all) {
  // Without a device the outcomes are still kept (what OK of the
  // add-a-picture window goes by); only the textures wait for one.
  if (!m_scenePictures) return;
  ScenePictureStore& store = *m_scenePictures;
  // A large picture handed to the device costs a good part of a frame: one
  // of those per frame, or several small ones.
  constexpr size_t kBytesPerFrame = 8u << 20;
  size_t bytes = 0;
  for (BodyTextureLoader* loader : {store.skyLoader.get(), store.previewLoader.get()}) {
    if (!loader) continue;
    BodyTextureLoader::Finished finished;
    while ((all || bytes < kBytesPerFrame) && loader->TakeFinished(finished)) {
      BodyTextureOutcome& outcome = finished.outcome;
      for (IDirect3DTexture9** waiting : finished.waiting) {
        int u = 0;
        while (u < kScenePictureCount && &ScenePictureSlot(static_cast<ScenePicture>(u)) != waiting) ++u;
        if (u == kScenePictureCount) continue;
        const ScenePicture use = static_cast<ScenePicture>(u);
        if (FAILED(outcome.result)) {
          KeptScenePictures::Refusal refusal{outcome.refusedPath, outcome.problem};
          store.kept.Refuse(finished.key, outcome.read, refusal);
          if (outcome.refusedPath.empty()) continue;
          if (use == ScenePicture::Preview) {
            // Said in the window, where the picture is being chosen.
            if (m_pAddPictureDialog) m_pAddPictureDialog->ShowPictureProblem(PreviewProblemText(refusal));
            if (StampOfFile(outcome.refusedPath).exists)
              TellRefusedPicture(outcome.refusedPath,
                                 "The picture " + ShownPath(outcome.refusedPath) + " cannot be placed (" +
                                     PictureProblemText(outcome.problem) + ").",
                                 false);
          } else {
            TellRefusedPicture(outcome.refusedPath, std::string(WhatOf(use)) + " " + ShownPath(outcome.refusedPath) +
                                                        " cannot be used (" + PictureProblemText(outcome.problem) +
                                                        ").");
          }
          continue;
        }
        if (use == ScenePicture::Preview && store.saidWaiting) {
          store.saidWaiting = false;
          if (m_pAddPictureDialog) m_pAddPictureDialog->ShowPictureProblem("");
        }
        bytes += outcome.texture.Bytes();
        nvd3dx::PreparedTexture copy =
            outcome.copy.levels.empty() ? nvd3dx::PreparedTexture(outcome.texture) : std::move(outcome.copy);
        store.kept.KeepPixels(finished.key, outcome.read, std::move(outcome.texture));
        if (!*waiting && m_pd3dDevice &&
            (FAILED(nvd3dx::CreateTextureFromPrepared(m_pd3dDevice, std::move(copy), 0, D3DPOOL_MANAGED, waiting)) ||
             !*waiting))
          *waiting = nullptr;
        // Pixels of pictures no longer wanted go.
        store.kept.KeepPixelsOnly(store.WantedKeys());
        break;  // one use waits for a request: the slots are the uses'
      }
      finished = BodyTextureLoader::Finished{};
    }
  }
}

int CNuvarine2View::PendingScenePictureCount() const {
  if (!m_scenePictures) return 0;
  int n = 0;
  for (const BodyTextureLoader* loader : {m_scenePictures->skyLoader.get(), m_scenePictures->previewLoader.get()})
    if (loader) n += loader->PendingCount();
  return n;
}

void CNuvarine2View::WaitForScenePictures() {
  while (PendingScenePictureCount() > 0) {
    for (BodyTextureLoader* loader : {m_scenePictures->skyLoader.get(), m_scenePictures->previewLoader.get()})
      if (loader && loader->PendingCount() > 0) loader->WaitForFinished();
    TakeDecodedScenePictures(true);
  }
}

void CNuvarine2View::UpdatePreviewPicture(bool pathChanged) {
  AjouterImage* window = m_pAddPictureDialog;
  if (!window) return;
  if (!pathChanged) {
    // The device was reset under the preview (a resize): its kept pixels
    // show again, or its picture is asked for again if its file changed.
    if (m_placementPictureTexture || !m_scenePictures) return;
    const ScenePictureStore::Wish& wish = m_scenePictures->WishOf(ScenePicture::Preview);
    if (wish.wanted) AskScenePicture(ScenePicture::Preview, wish.request);
    return;
  }
  std::string problem;
  const std::string typed = window->m_path.c_str();
  if (!window->m_pathRefusal.empty()) {
    // A name with a letter the list could not keep: said, never looked for
    // under its '?' rendition.
    ReleaseScenePicture(ScenePicture::Preview);
    problem = window->m_pathRefusal;
  } else if (!typed.empty() && EndsWithJpg(typed)) {
    // The file that OK would store, as the file system names it: a path may
    // have backslashes between its folders, or other letter cases than the
    // disk's names.
    const std::string file = window->FileOf(window->m_path);
    if (!StampOfFile(file).exists) {
      ReleaseScenePicture(ScenePicture::Preview);
      problem = "There is no such file.";
    } else {
      // Decoded on the worker at the size of a deep-sky picture (a camera's
      // photo is reduced to it): the preview is drawn as that picture will
      // be. A path typed further abandons the decode of the one before.
      const BodyTextureRequest request = OneFileRequest(file, D3DFMT_R8G8B8, DeepSkyPictureLimit());
      const ScenePictureState state = AskScenePicture(ScenePicture::Preview, request);
      if (state == ScenePictureState::Refused)
        problem = PreviewProblemText(*m_scenePictures->kept.Refused(request.Key()));
      // Every worker is held by a read given up on a source that does not
      // answer: the picture waits for one of them to return, and says so.
      const BodyTextureLoader* loader = m_scenePictures->previewLoader.get();
      if (state == ScenePictureState::OnItsWay && loader && loader->Stalled()) problem = kWaitingForEarlierReads;
    }
  } else {
    ReleaseScenePicture(ScenePicture::Preview);
  }
  if (m_scenePictures) m_scenePictures->saidWaiting = problem == kWaitingForEarlierReads;
  window->ShowPictureProblem(problem);
}
