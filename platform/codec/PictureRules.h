#pragma once
// The rule every picture reader holds a header to (the image class's
// decoders, and the JPEG reader the textures share).
#include <cstdint>

namespace imaging {

// A header may promise more than a file cut short holds (the rest of the
// picture stays blank), but not many times what the rest of the file could
// ever fill: such a file is damaged. `claimed` and `most` count the same
// thing (pixels, bytes or blocks).
inline bool CouldFill(uint64_t claimed, uint64_t most) {
  return most >= (uint64_t{1} << 58) || claimed <= 16 * most + 65536;
}

// A picture that its use reduces may be as large as any sane picture, up to
// the largest side JPEG itself allows and this many pixels: beyond that it
// is refused, whatever its use (the textures' reader holds the same bounds).
constexpr uint64_t kMostSaneSide = 65500;
constexpr uint64_t kMostSanePixels = 400000000;

}  // namespace imaging
