// Textures within the bound of their use (see BoundedTextures.h).
#include "BoundedTextures.h"

#include <algorithm>

#include "PreparedTexture.h"

UINT DeepSkyPictureSideLimit(UINT viewWidth, UINT viewHeight, UINT deviceLargest) {
  const UINT largest = std::max(viewWidth, viewHeight);
  UINT side = 2048;
  while (side < largest && side < nvd3dx::kMostPictureSide) side *= 2;
  if (deviceLargest > 0) side = std::min(side, deviceLargest);
  return side;
}

HRESULT CreateTextureFromFileWithin(IDirect3DDevice9* device, const char* file, UINT mostSide, UINT mipLevels,
                                    D3DFORMAT format, D3DPOOL pool, DWORD filter, D3DCOLOR colorKey,
                                    IDirect3DTexture9** texture) {
  if (!device || !file || !texture) return D3DERR_INVALIDCALL;
  *texture = nullptr;
  nvd3dx::DecodeLimits limits;
  limits.mostSide = std::min(mostSide, nvd3dx::kMostPictureSide);
  D3DCAPS9 caps{};
  if (SUCCEEDED(device->GetDeviceCaps(&caps)) && caps.MaxTextureWidth > 0 && caps.MaxTextureHeight > 0)
    limits.mostSide = std::min<UINT>(limits.mostSide, std::min(caps.MaxTextureWidth, caps.MaxTextureHeight));
  nvd3dx::Image image;
  HRESULT hr = nvd3dx::LoadPicture(file, image, limits);
  if (hr == nvd3dx::D3DXERR_PICTURETOOLARGE) return D3DERR_INVALIDCALL;
  if (FAILED(hr)) return hr;
  nvd3dx::PreparedTexture prepared;
  hr = nvd3dx::PrepareTexture(std::move(image), 0, 0, mipLevels, 0, format, filter, colorKey, prepared);
  if (FAILED(hr)) return hr;
  return nvd3dx::CreateTextureFromPrepared(device, std::move(prepared), 0, pool, texture);
}
