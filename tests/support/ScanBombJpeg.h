#pragma once
// A progressive greyscale JPEG that costs far more to decode than its size:
// one DC scan, then the same AC refinement scan of end-of-band runs again
// and again. Each refinement scan is a few bytes, but a decoder walks every
// block of the picture in each of them. The picture itself is a flat grey.
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace scanbomb {

inline std::vector<uint8_t> ScanBombJpeg(int width, int height, int refinementScans) {
  std::vector<uint8_t> out;
  auto bytes = [&out](std::initializer_list<int> list) {
    for (int b : list) out.push_back(static_cast<uint8_t>(b));
  };
  auto put16 = [&out](int v) {
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
  };
  // Entropy-coded bits, most significant first, 0xFF stuffed, padded with 1s.
  struct Bits {
    std::vector<uint8_t>& out;
    int acc = 0, count = 0;
    void Put(unsigned value, int n) {
      for (int i = n - 1; i >= 0; --i) {
        acc = (acc << 1) | static_cast<int>((value >> i) & 1);
        if (++count == 8) Flush();
      }
    }
    void Flush() {
      out.push_back(static_cast<uint8_t>(acc));
      if (acc == 0xFF) out.push_back(0);
      acc = count = 0;
    }
    void End() {
      while (count != 0) Put(1, 1);
    }
  };
  const long blocks = static_cast<long>((width + 7) / 8) * ((height + 7) / 8);

  bytes({0xFF, 0xD8});
  bytes({0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0});
  bytes({0xFF, 0xDB, 0, 67, 0});
  for (int i = 0; i < 64; ++i) out.push_back(1);
  bytes({0xFF, 0xC2, 0, 11, 8});
  put16(height);
  put16(width);
  bytes({1, 1, 0x11, 0});
  // DC table: category 0 only, one bit. AC table: the fifteen end-of-band
  // run symbols (0x00, 0x10, ... 0xE0), four bits each.
  bytes({0xFF, 0xC4, 0, 20, 0x00, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00});
  bytes({0xFF, 0xC4, 0, 34, 0x10, 0, 0, 0, 15, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  for (int r = 0; r < 15; ++r) out.push_back(static_cast<uint8_t>(r << 4));

  // The DC scan: a zero difference for every block.
  bytes({0xFF, 0xDA, 0, 8, 1, 1, 0x00, 0, 0, 0x00});
  {
    Bits bits{out};
    for (long b = 0; b < blocks; ++b) bits.Put(0, 1);
    bits.End();
  }
  // The refinement scans: bands 1-63, bit 0, every block in end-of-band runs.
  for (int s = 0; s < refinementScans; ++s) {
    bytes({0xFF, 0xDA, 0, 8, 1, 1, 0x00, 1, 63, 0x10});
    Bits bits{out};
    for (long left = blocks; left > 0;) {
      int r = 0;
      while (r < 14 && (2l << r) <= left) ++r;
      const long run = std::min(left, (2l << r) - 1);
      bits.Put(static_cast<unsigned>(r), 4);
      if (r > 0) bits.Put(static_cast<unsigned>(run - (1l << r)), r);
      left -= run;
    }
    bits.End();
  }
  bytes({0xFF, 0xD9});
  return out;
}

}  // namespace scanbomb
