#pragma once
// Textures made from picture files within the largest side their use needs.
// A picture drawn on the sky is never shown larger than the view, and a
// sprite never larger than a few hundred pixels: the bound refuses a file
// that claims more from its header, before any pixel is made, and the
// decoder's work follows from it.
#include <atomic>

#include "d3dx9.h"

// Sides of the pictures sized from their files, by use. The shipped pictures
// are well within them (sprites 128, the Milky Way and the landscape 2048).
constexpr UINT kMostSpriteSide = 1024;     // star picture, halo, lens flares
constexpr UINT kMostSkyBandSide = 4096;    // Milky Way, landscape, cloudy sky

// A surface tile covers 22.5, 11.25 or 5.625 degrees of its body (levels 0,
// 1, 2). The shipped tiles are at most 256, 128 and 32 pixels (the Moon's,
// the Moon's and the Earth's); each level takes tiles cut from a map twice
// as fine as the finest shipped one: 512, 256 and 128.
constexpr UINT SurfaceTileSideLimit(int level) { return level <= 0 ? 512u : level == 1 ? 256u : 128u; }

// A deep-sky picture (and the one being placed) covers at most the view:
// the power of two at or above the view's largest side, never below 2048
// (so that a window made smaller does not refuse what a larger one took),
// and no larger than the device takes.
UINT DeepSkyPictureSideLimit(UINT viewWidth, UINT viewHeight, UINT deviceLargest);

// D3DXCreateTextureFromFileExA with the size from the file, refusing
// (D3DERR_INVALIDCALL) a picture with a side over `mostSide` or over what
// the device takes.
HRESULT CreateTextureFromFileWithin(IDirect3DDevice9* device, const char* file, UINT mostSide, UINT mipLevels,
                                    D3DFORMAT format, D3DPOOL pool, DWORD filter, D3DCOLOR colorKey,
                                    IDirect3DTexture9** texture);
