#pragma once
// The scene's large pictures: the Milky Way, the landscape, the cloudy sky
// and the picture being placed with the add-a-picture window. Each may be a
// panorama or a camera's photo that takes seconds to decode, so none is
// decoded on the drawing thread: a worker decodes it while the view draws on
// without it, and its decoded pixels are kept while its files are unchanged,
// so that a device reset (a resize, new 3D settings) only hands them to the
// device again.
#include <sys/types.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "BodyTextureLoader.h"

enum class ScenePicture : int { MilkyWay, Landscape, CloudySky, Preview };
constexpr int kScenePictureCount = 4;

// What became of a scene picture asked for.
enum class ScenePictureState : int { Shown, OnItsWay, Refused };

// Decoded pixels and refusals, each for a request whose files are as they
// were when read.
class KeptScenePictures {
 public:
  using FilesRead = std::vector<std::pair<std::string, FileStamp>>;
  struct Refusal {
    std::string path;  // the last file found that gave no picture
    nvd3dx::PictureProblem problem;
  };
  // The pixels of the request, when its files are unchanged since they were read.
  const nvd3dx::PreparedTexture* Pixels(const std::string& key) const;
  void KeepPixels(const std::string& key, FilesRead read, nvd3dx::PreparedTexture pixels);
  // Drops the pixels no request in `wanted` gives.
  void KeepPixelsOnly(const std::vector<std::string>& wanted);
  // Why the request was refused, when its files are unchanged since.
  const Refusal* Refused(const std::string& key) const;
  void Refuse(const std::string& key, FilesRead read, Refusal refusal);
  size_t PixelBytes() const;

 private:
  struct Pixels_ {
    std::string key;
    FilesRead read;
    nvd3dx::PreparedTexture pixels;
  };
  struct Refused_ {
    std::string key;
    FilesRead read;
    Refusal refusal;
  };
  static bool Unchanged(const FilesRead& read);
  std::vector<Pixels_> m_pixels;    // one per use at most, once pruned
  std::vector<Refused_> m_refused;  // the latest thousand
};

// A placed picture copied into the pictures folder (textures/CP), where the
// sky looks for placed pictures, on a thread of its own: comparing and
// copying a camera's photo of hundreds of MB takes seconds. A different
// picture already of that name is kept and the copy takes the first free
// numbered name (m1-2.jpg, m1-3.jpg...); the same picture already there is
// not copied again. The copy goes through a temporary of the one safe-write
// path (made exclusively, never through a link, removed at the next start
// when the program was killed during the copy), so the folder never holds
// half a picture under a picture's name; the name it takes is never one
// something else took meanwhile, and never a link.
//
// A read from a slow source (a network share, a slow stick) can block for
// seconds and cannot be interrupted. Dropping the copy therefore never
// waits for it: the thread owns all it works with, finishes the read it is
// in on its own, removes its temporary and ends. A process that exits
// meanwhile leaves that temporary for the start-up clean-up.
class PictureFolderCopy {
 public:
  // Starts copying `chosenPath` into the install folder's textures/CP as `name`.
  PictureFolderCopy(std::string installFolder, std::string chosenPath, std::string name);
  // Abandons a copy under way without waiting for it: its thread removes
  // the temporary once its read returns.
  ~PictureFolderCopy();
  PictureFolderCopy(const PictureFolderCopy&) = delete;
  PictureFolderCopy& operator=(const PictureFolderCopy&) = delete;
  // The copy stops after the read under way and leaves nothing behind.
  void Abandon() { m_state->abandon = true; }
  bool Done() const { return m_state->done.load(std::memory_order_acquire); }
  // Blocks until the copy has ended (headless runs).
  void Wait();
  // Once done: whether the picture is in the folder, and under which name.
  bool Copied() const { return m_state->copied; }
  const std::string& Name() const { return m_state->name; }
  // Once done and not copied: why, in the system's words where the system
  // refused ("no space left on device"); empty when abandoned.
  const std::string& Problem() const { return m_state->problem; }

 private:
  // Shared with the thread, which may outlive this object.
  struct State {
    std::string name, problem;
    bool copied = false;
    std::atomic<bool> abandon{false}, done{false};
  };
  std::shared_ptr<State> m_state;
  std::thread m_thread;
};

// The copy itself (any thread): false when it failed or was abandoned,
// with the reason in `why` (empty when abandoned). Nothing is left behind.
bool CopyPictureIntoFolder(const std::string& installFolder, const std::string& chosenPath, std::string& name,
                           const std::atomic<bool>* abandon = nullptr, std::string* why = nullptr);

// Picture copies whose thread has not ended yet, abandoned ones included.
int PictureCopiesUnderWay();

// Every read the picture copy makes goes through `read` when one is set
// (tests stand a slow source in with it); null: the system's pread.
using PictureCopyRead = ssize_t (*)(int fd, void* data, size_t size, off_t offset);
void SetPictureCopyRead(PictureCopyRead read);

// What the view holds of its scene pictures (main thread only).
class ScenePictureStore {
 public:
  struct Wish {
    bool wanted = false;
    std::string key;  // of the request
    BodyTextureRequest request;
  };
  Wish wishes[kScenePictureCount];
  // One worker for the sky's pictures, one for the picture being placed.
  std::unique_ptr<BodyTextureLoader> skyLoader, previewLoader;
  KeptScenePictures kept;

  // OK pressed in the add-a-picture window: the chosen path waits for what
  // the preview's worker makes of its file as it is now, then for its copy
  // into the pictures folder, while the frames go on.
  struct PlacementOk {
    bool waiting = false;
    std::string chosen;  // the path when OK was pressed
    int object = -1;     // the object it was pressed for
    int opening = 0;     // the window's opening it was pressed in
    std::unique_ptr<PictureFolderCopy> copy;
  };
  PlacementOk ok;
  // The window says that the preview waits for reads from a source that
  // does not answer (cleared when the picture arrives).
  bool saidWaiting = false;

  Wish& WishOf(ScenePicture use) { return wishes[static_cast<int>(use)]; }
  BodyTextureLoader* LoaderOf(ScenePicture use, bool make);
  // The keys of the pictures wanted now.
  std::vector<std::string> WantedKeys() const;
  // Every decode on its way, and a copy under way, is abandoned (the exit:
  // nothing waits for them).
  void AbandonAll();
};

// What the add-a-picture window says of a refused picture.
std::string PreviewProblemText(const KeptScenePictures::Refusal& refusal);
