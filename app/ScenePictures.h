#pragma once
// The scene's large pictures: the Milky Way, the landscape, the cloudy sky
// and the picture being placed with the add-a-picture window. Each may be a
// panorama or a camera's photo that takes seconds to decode, so none is
// decoded on the drawing thread: a worker decodes it while the view draws on
// without it, and its decoded pixels are kept while its files are unchanged,
// so that a device reset (a resize, new 3D settings) only hands them to the
// device again.
#include <memory>
#include <string>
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

  Wish& WishOf(ScenePicture use) { return wishes[static_cast<int>(use)]; }
  BodyTextureLoader* LoaderOf(ScenePicture use, bool make);
  // The keys of the pictures wanted now.
  std::vector<std::string> WantedKeys() const;
  // Every decode on its way is abandoned (the exit: nothing waits for them).
  void AbandonAll();
};

// What the add-a-picture window says of a refused picture.
std::string PreviewProblemText(const KeptScenePictures::Refusal& refusal);
