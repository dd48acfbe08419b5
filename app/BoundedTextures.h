#pragma once
// Textures made from picture files within the largest side their use needs.
// A picture drawn on the sky is never shown larger than the view, and a
// sprite never larger than a few hundred pixels: a picture larger than its
// use is read at a size within the bound (a JPEG at the decoder's nearest
// scale, then averaged down; other kinds averaged down as their rows are
// read), so what it costs follows from the use, not from the file. Only a
// picture that cannot be sound is refused: one larger than any sane picture,
// one whose header claims more than its bytes could fill, or one whose
// decoding costs far more than its bytes warrant.
#include <string>

#include "PreparedTexture.h"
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
// (so that a window made smaller does not take less than a larger one did),
// and no larger than the device takes.
UINT DeepSkyPictureSideLimit(UINT viewWidth, UINT viewHeight, UINT deviceLargest);

// D3DXCreateTextureFromFileExA with the size from the file, reduced to fit
// `mostSide` and what the device takes. `problem`, when given, tells why no
// texture was made.
HRESULT CreateTextureFromFileWithin(IDirect3DDevice9* device, const char* file, UINT mostSide, UINT mipLevels,
                                    D3DFORMAT format, D3DPOOL pool, DWORD filter, D3DCOLOR colorKey,
                                    IDirect3DTexture9** texture, nvd3dx::PictureProblem* problem = nullptr);

// Why a picture read for a use that reduces was refused, as a clause for the
// user ("it is a kind of JPEG that is not supported (...)").
std::string PictureProblemText(const nvd3dx::PictureProblem& problem);
