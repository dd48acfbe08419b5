// The scene's large pictures decoded off the drawing thread (see ScenePictures.h).
#include "ScenePictures.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "AjouterImage.h"
#include "BoundedTextures.h"
#include "InstallPath.h"
#include "Nuvarine2View.h"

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

// Whether two files hold the same bytes (the same file, too).
bool SameFileContent(const std::filesystem::path& a, const std::filesystem::path& b,
                     const std::atomic<bool>* abandon) {
  std::error_code error;
  if (std::filesystem::equivalent(a, b, error)) return true;
  const auto sizeA = std::filesystem::file_size(a, error);
  if (error) return false;
  const auto sizeB = std::filesystem::file_size(b, error);
  if (error || sizeA != sizeB) return false;
  std::ifstream inA(a, std::ios::binary), inB(b, std::ios::binary);
  if (!inA || !inB) return false;
  std::vector<char> bufA(kCopyBlock), bufB(kCopyBlock);
  while (inA && inB) {
    if (Abandoned(abandon)) return false;
    inA.read(bufA.data(), static_cast<std::streamsize>(bufA.size()));
    inB.read(bufB.data(), static_cast<std::streamsize>(bufB.size()));
    if (inA.gcount() != inB.gcount() || std::memcmp(bufA.data(), bufB.data(), static_cast<size_t>(inA.gcount())) != 0)
      return false;
  }
  return inA.eof() && inB.eof();
}

// Copies a file a block at a time; false (and nothing left at `to`) when
// it failed or was abandoned.
bool CopyFileBlocks(const std::filesystem::path& from, const std::filesystem::path& to,
                    const std::atomic<bool>* abandon) {
  std::error_code error;
  bool copied = false;
  {
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    if (in && out) {
      std::vector<char> block(kCopyBlock);
      while (!Abandoned(abandon)) {
        in.read(block.data(), static_cast<std::streamsize>(block.size()));
        const std::streamsize n = in.gcount();
        if (n > 0) out.write(block.data(), n);
        if (!out || n < static_cast<std::streamsize>(block.size())) break;
      }
      copied = !Abandoned(abandon) && in.eof() && !in.bad() && out.good();
      out.close();
      copied = copied && !out.fail();
    }
  }
  if (!copied) std::filesystem::remove(to, error);
  return copied;
}

}  // namespace

bool CopyPictureIntoFolder(const std::string& installFolder, const std::string& chosenPath, std::string& name,
                           const std::atomic<bool>* abandon) {
  namespace fs = std::filesystem;
  if (name.empty()) return true;
  std::error_code error;
  const fs::path source = ResolveInstallPath("", chosenPath);
  fs::path target = ResolveInstallPath(installFolder.c_str(), "textures\\CP\\" + name);
  if (!fs::is_regular_file(source, error)) return false;  // nothing there to copy
  if (fs::exists(target, error)) {
    if (SameFileContent(source, target, abandon)) return true;
    if (Abandoned(abandon)) return false;
    // Another picture already has this name: both are kept, the new one under
    // the first free numbered name (m1-2.jpg, m1-3.jpg...), which the list records.
    const size_t dot = name.find_last_of('.');
    const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
    const std::string extension = dot == std::string::npos ? "" : name.substr(dot);
    bool found = false;
    for (int n = 2; n < 1000 && !found; ++n) {
      if (Abandoned(abandon)) return false;
      const std::string candidate = stem + "-" + std::to_string(n) + extension;
      const fs::path path = ResolveInstallPath(installFolder.c_str(), "textures\\CP\\" + candidate);
      if (fs::exists(path, error) && !SameFileContent(source, path, abandon)) continue;
      if (Abandoned(abandon)) return false;
      name = candidate;
      if (fs::exists(path, error)) return true;  // this very picture was kept before
      target = path;
      found = true;
    }
    if (!found) return false;
  }
  fs::create_directories(target.parent_path(), error);
  const fs::path temporary = target.string() + ".part";
  if (!CopyFileBlocks(source, temporary, abandon)) return false;
  fs::rename(temporary, target, error);
  if (error) {
    fs::remove(temporary, error);
    return false;
  }
  return true;
}

PictureFolderCopy::PictureFolderCopy(std::string installFolder, std::string chosenPath, std::string name)
    : m_name(std::move(name)) {
  m_thread = std::thread([this, folder = std::move(installFolder), chosen = std::move(chosenPath)] {
    std::string name = m_name;
    const bool copied = CopyPictureIntoFolder(folder, chosen, name, &m_abandon);
    m_name = std::move(name);
    m_copied = copied;
    m_done.store(true, std::memory_order_release);
  });
}

PictureFolderCopy::~PictureFolderCopy() {
  Abandon();
  Wait();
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
              TellRefusedPicture(outcome.refusedPath, "The picture " + outcome.refusedPath + " cannot be placed (" +
                                                          PictureProblemText(outcome.problem) + ").",
                                 false);
          } else {
            TellRefusedPicture(outcome.refusedPath, std::string(WhatOf(use)) + " " + outcome.refusedPath +
                                                        " cannot be used (" + PictureProblemText(outcome.problem) +
                                                        ").");
          }
          continue;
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
  if (!typed.empty() && EndsWithJpg(typed)) {
    // The file that OK would store: a path may have backslashes between
    // its folders, or other letter cases than the disk's names.
    const std::string file = ResolveInstallPath("", typed);
    if (!StampOfFile(file).exists) {
      ReleaseScenePicture(ScenePicture::Preview);
      problem = "There is no such file.";
    } else {
      // Decoded on the worker at the size of a deep-sky picture (a camera's
      // photo is reduced to it): the preview is drawn as that picture will
      // be. A path typed further abandons the decode of the one before.
      const BodyTextureRequest request = OneFileRequest(file, D3DFMT_R8G8B8, DeepSkyPictureLimit());
      if (AskScenePicture(ScenePicture::Preview, request) == ScenePictureState::Refused)
        problem = PreviewProblemText(*m_scenePictures->kept.Refused(request.Key()));
    }
  } else {
    ReleaseScenePicture(ScenePicture::Preview);
  }
  window->ShowPictureProblem(problem);
}
