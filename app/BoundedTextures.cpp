// Textures within the bound of their use (see BoundedTextures.h).
#include "BoundedTextures.h"

#include <algorithm>

// Doubles the side from 2048 until it reaches the view's largest side or kMostPictureSide, then
// caps it by the device when `deviceLargest` is known (0 leaves it uncapped). For example, a 2560
// x 1440 view gives 4096, and a device taking at most 2048 brings that back to 2048.
UINT DeepSkyPictureSideLimit(UINT viewWidth, UINT viewHeight, UINT deviceLargest) {
  const UINT largest = std::max(viewWidth, viewHeight);
  UINT side = 2048;
  while (side < largest && side < nvd3dx::kMostPictureSide) side *= 2;
  if (deviceLargest > 0) side = std::min(side, deviceLargest);
  return side;
}

HRESULT CreateTextureFromFileWithin(IDirect3DDevice9* device, const char* file, UINT mostSide, UINT mipLevels,
                                    D3DFORMAT format, D3DPOOL pool, DWORD filter, D3DCOLOR colorKey,
                                    IDirect3DTexture9** texture, nvd3dx::PictureProblem* problem) {
  // The problem is cleared before the argument check, so a call refused as invalid still leaves
  // the caller an empty problem rather than a stale one.
  if (problem) *problem = nvd3dx::PictureProblem{};
  if (!device || !file || !texture) return D3DERR_INVALIDCALL;
  *texture = nullptr;
  nvd3dx::DecodeLimits limits;
  // The bound is the smallest of the caller's side, kMostPictureSide and the device's narrower
  // limit. `reduce` makes the decoder shrink a larger picture to that bound instead of refusing
  // it.
  limits.mostSide = std::min(mostSide, nvd3dx::kMostPictureSide);
  limits.reduce = true;
  limits.problem = problem;
  D3DCAPS9 caps{};
  // When the caps cannot be read, or report zero, the bound from the caller and kMostPictureSide
  // stands. The smaller of the two maximum sides is taken so that the picture's largest side fits
  // either way.
  if (SUCCEEDED(device->GetDeviceCaps(&caps)) && caps.MaxTextureWidth > 0 && caps.MaxTextureHeight > 0)
    limits.mostSide = std::min<UINT>(limits.mostSide, std::min(caps.MaxTextureWidth, caps.MaxTextureHeight));
  nvd3dx::Image image;
  // Decoding, preparing and creating run in that order, and the first failure returns its own
  // HRESULT. The image and then the prepared texture are moved on, so each is consumed by the next
  // step.
  HRESULT hr = nvd3dx::LoadPicture(file, image, limits);
  if (FAILED(hr)) return hr;
  nvd3dx::PreparedTexture prepared;
  hr = nvd3dx::PrepareTexture(std::move(image), 0, 0, mipLevels, 0, format, filter, colorKey, prepared);
  if (FAILED(hr)) return hr;
  return nvd3dx::CreateTextureFromPrepared(device, std::move(prepared), 0, pool, texture);
}

std::string PictureProblemText(const nvd3dx::PictureProblem& problem) {
  using nvd3dx::PictureFault;
  // The decoder's own words, when it gave any, take precedence over every generic clause below.
  if (!problem.words.empty()) return problem.words;  // the decoder's own, with its figures
  // A null kind is treated as empty, so the clauses below fall back to their wording without a
  // kind.
  const std::string kind = problem.kind ? problem.kind : "";
  switch (problem.fault) {
    case PictureFault::Unreadable:
      return "the file cannot be read as a picture file (missing, not a plain file, or over 512 MB)";
    case PictureFault::NotPicture:
      return "it is not a picture of a kind read here (JPEG, PNG, BMP, TGA or DDS)";
    case PictureFault::Damaged:
      return kind.empty() ? "it is damaged or cut short"
                          : "its " + kind + " data is damaged, cut short, or far less than its header claims";
    case PictureFault::Unsupported:
      // Only a JPEG gets the detailed list of unsupported codings. Any other kind, or no kind,
      // gets the generic clause.
      if (kind == "JPEG")
        return "it is a kind of JPEG that is not supported (four colour components, 12-bit samples, lossless or "
               "hierarchical coding)";
      return "it is a kind of " + (kind.empty() ? std::string("picture") : kind) + " that is not supported";
    case PictureFault::TooLarge:
      return "its picture has " + std::to_string(problem.claimedWidth) + " x " +
             std::to_string(problem.claimedHeight) + " pixels, more than any picture read here may have (" +
             std::to_string(nvd3dx::kMostReducedSourceSide) + " pixels a side, " +
             std::to_string(nvd3dx::kMostReducedSourcePixels / 1000000) + " megapixels)";
    case PictureFault::TooCostly:
      return "decoding it would cost far more work or memory than a picture of its size needs";
    case PictureFault::Abandoned:
      return "its reading was stopped";
    // With no fault recorded, the switch falls through to the catch-all clause after it.
    case PictureFault::None:
      break;
  }
  return "it cannot be made into a texture";
}
