// PCX and TGA.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Image.h"

using namespace imaging;

// ---- PCX ------------------------------------------------------------------------

bool CImage::DecodePcx(const uint8_t* d, size_t size) {
  // A 128-byte header is required. The first byte must be 10 or 12, and the third byte 1, the
  // run-length coding that the line reader below expects.
  if (size < 128 || (d[0] != 10 && d[0] != 12) || d[2] != 1) return false;
  // The header holds the first and last column and row, both inclusive: columns 0 to 639 give a
  // width of 640. A last value below the first gives zero or less, which is refused.
  const int width = static_cast<int>(Get16(d + 8)) - static_cast<int>(Get16(d + 4)) + 1;
  const int height = static_cast<int>(Get16(d + 10)) - static_cast<int>(Get16(d + 6)) + 1;
  if (width <= 0 || height <= 0) return false;
  const int planeBits = d[3], planes = d[65];
  // Only the four layouts the converter knows; any other would size the DIB
  // from two arbitrary bytes.
  int bits = 0;
  // Bits per DIB pixel. Four one-bit planes become 4-bit indices, and three 8-bit planes become
  // 24-bit BGR.
  if (planeBits == 1 && planes == 1) bits = 1;
  else if (planeBits == 1 && planes == 4) bits = 4;
  else if (planeBits == 8 && planes == 1) bits = 8;
  else if (planeBits == 8 && planes == 3) bits = 24;
  else return false;
  // Palette entries in the DIB; 24-bit pictures have none.
  const int entries = bits == 1 ? 2 : bits == 4 ? 16 : bits == 8 ? 256 : 0;
  if (!SizeTaken(width, height)) return false;
  // A line holds at least the bits of its width; a writer may pad it to an
  // even count or a little more, but not to many times that: lines that
  // disagree with the width would count rows as filled that no byte fills,
  // or cost work no pixel needs.
  const size_t bytesPerLine = Get16(d + 66);
  const size_t leastPerLine = (static_cast<size_t>(planeBits) * static_cast<size_t>(width) + 7) / 8;
  // Example: a width of 100 at one bit per plane needs 13 bytes, so the header may say 13 to 42.
  if (bytesPerLine < leastPerLine || bytesPerLine > 2 * leastPerLine + 16) {
    NoteDamaged();
    return false;
  }
  // A run gives at most 63 bytes for its two.
  const uint64_t lineBytes = bytesPerLine * static_cast<uint64_t>(planes);
  // Two input bytes give at most 63 output bytes, so the bytes after the header bound how much
  // line data the file could fill. Example: 1000 bytes after the header allow at most 500 × 63 =
  // 31500.
  if (!CouldFill(lineBytes * static_cast<uint64_t>(height), (static_cast<uint64_t>(size - 128) + 1) / 2 * 63))
    return false;
  // The header gives dots per inch, and a metre holds 39.37 inches.
  const int xPpm = static_cast<int>(std::lround(Get16(d + 12) * 39.37007874015748));
  const int yPpm = static_cast<int>(std::lround(Get16(d + 14) * 39.37007874015748));
  std::vector<uint8_t> dib = NewDib(width, height, bits, entries, xPpm, yPpm);
  if (dib.empty()) return false;
  const size_t stride = StrideOf(bits, width);
  uint8_t* pixels = dib.data() + 40 + 4 * entries;
  // One scan line of all planes, plane after plane, each bytesPerLine long.
  std::vector<uint8_t> line(lineBytes);
  size_t pos = 128;
  // Lines after the end of the data stay zero.
  for (int y = 0; y < height; ++y) {
    // When the picture need not be whole, a file that ends early keeps the lines read so far.
    if (pos >= size) {
      if (!m_wholeRequired) break;
      NoteDamaged();
      return false;
    }
    // Cleared so that a line cut off midway has zeros past the bytes read.
    std::fill(line.begin(), line.end(), 0);
    size_t filled = 0;
    while (filled < lineBytes && pos < size) {
      const uint8_t b = d[pos++];
      // A byte of 192 or more is a count in its low six bits (0 to 63), followed by the value to
      // repeat. A count byte at the very end of the data ends the line. The count is clamped to
      // the line, so a run never spills into the next line.
      if (b >= 192) {
        if (pos >= size) break;
        const uint8_t v = d[pos++];
        const size_t n = std::min<size_t>(b - 192, lineBytes - filled);
        std::memset(line.data() + filled, v, n);
        filled += n;
      } else {
        line[filled++] = b;
      }
    }
    // A partly filled line is kept only when the picture need not be whole.
    if (filled < lineBytes && m_wholeRequired) {
      NoteDamaged();
      return false;
    }
    // The file's first line is the top, while the DIB's first stored row is the bottom.
    uint8_t* row = pixels + static_cast<size_t>(height - 1 - y) * stride;
    if (bits == 1 || bits == 8) {
      // 1- and 8-bit lines are copied straight, up to the shorter of the file line and the DIB
      // row.
      std::memcpy(row, line.data(), std::min(bytesPerLine, stride));
    } else if (bits == 4) {
      const int n = static_cast<int>(std::min<size_t>(width, bytesPerLine * 8));
      for (int x = 0; x < n; ++x) {
        int v = 0;
        // Bit x of plane j gives bit j of the pixel's index, with the leftmost pixel in the top
        // bit. Example: x 9 reads bit 6 of byte 1 in each plane.
        for (int j = 0; j < 4; ++j) v |= ((line[j * bytesPerLine + x / 8] >> (7 - x % 8)) & 1) << j;
        // Even x fills the high nibble, odd x the low nibble.
        row[x >> 1] |= static_cast<uint8_t>((x & 1) ? v : v << 4);
      }
    } else {
      const int n = static_cast<int>(std::min<size_t>(width, bytesPerLine));
      for (int x = 0; x < n; ++x) {
        // The planes hold red, green, blue, but the DIB stores blue, green, red.
        row[3 * x + 2] = line[x];
        row[3 * x + 1] = line[bytesPerLine + x];
        row[3 * x] = line[2 * bytesPerLine + x];
      }
    }
  }
  uint8_t* palette = dib.data() + 40;
  if (bits == 1) {
    // Monochrome: entry 1 becomes white, and entry 0 keeps what NewDib gave it.
    std::memset(palette + 4, 255, 3);
  } else if (bits == 4) {
    for (int i = 0; i < 16; ++i) {
      // The header's 16-colour table at offset 16 holds red, green, blue per entry. DIB entries
      // are blue, green, red, reserved.
      palette[4 * i] = d[16 + 3 * i + 2];
      palette[4 * i + 1] = d[16 + 3 * i + 1];
      palette[4 * i + 2] = d[16 + 3 * i];
    }
  } else if (bits == 8) {
    // The table follows the marker byte after the last line; when the data
    // ran short, look for it at the end of the file; without it the file is
    // not a complete 256-colour image.
    size_t at = pos + 1;
    // at steps over the byte after the last line. If the table does not fit there, the last 769
    // bytes are used, but only when their first byte is 12.
    if (at + 768 > size) {
      if (size >= 128 + 769 && d[size - 769] == 12) at = size - 768;
      else return false;
    }
    for (int i = 0; i < 256; ++i) {
      palette[4 * i] = d[at + 3 * i + 2];
      palette[4 * i + 1] = d[at + 3 * i + 1];
      palette[4 * i + 2] = d[at + 3 * i];
    }
  }
  m_dib = std::move(dib);
  m_colorType = ColorTypeFromBitCount(bits);
  // A word of 2 at offset 68 marks the palette as grey, giving the grey colour types for 8- and
  // 4-bit pictures. Other depths keep the type from their bit count.
  if (Get16(d + 68) == 2) {
    if (bits == 8) m_colorType = kGrey256;
    else if (bits == 4) m_colorType = kGrey16;
  }
  m_format = kFormatPcx;
  return true;
}

namespace {
// Appends n bytes to out in PCX run-length form: a run of up to 63 equal bytes becomes a count
// byte 192 + run, then the value. A single byte of 192 or more must also go as a run of one, or a
// reader would take it for a count: 200 alone is written as 193, 200.
void PcxEncodePlane(const uint8_t* p, size_t n, std::vector<uint8_t>& out) {
  size_t i = 0;
  while (i < n) {
    size_t run = 1;
    while (i + run < n && run < 63 && p[i + run] == p[i]) ++run;
    if (run >= 2 || p[i] >= 192) {
      out.push_back(static_cast<uint8_t>(192 + run));
      out.push_back(p[i]);
    } else {
      out.push_back(p[i]);
    }
    i += run;
  }
}
}  // namespace

// Writes 1-, 4-, 8- and 24-bit pictures: a 128-byte header, run-length lines top row first, and
// for 8-bit a trailing 256-colour table. It returns false on other depths, on sides over 65535, or
// on any failed write.
bool CImage::EncodePcx(FILE* f) {
  const int bits = GetBitCount();
  int planeBits, planes;
  switch (bits) {
    case 1: planeBits = 1, planes = 1; break;
    case 4: planeBits = 1, planes = 4; break;
    case 8: planeBits = 8, planes = 1; break;
    case 24: planeBits = 8, planes = 3; break;
    default: return false;
  }
  const int width = GetWidth(), height = GetHeight();
  if (width > 65535 || height > 65535) return false;
  // Bytes per plane line, always even. 24-bit rounds the width up to even. Other depths add 15
  // bits, divide by 8 and clear the low bit. Example: 17 pixels at one bit need 3 bytes, and (17 +
  // 15) / 8 = 4, already even.
  const size_t bpl = bits == 24 ? static_cast<size_t>((width + 1) & ~1)
                                : ((static_cast<size_t>(planeBits) * width + 15) / 8) & ~size_t{1};
  // Bytes 0 to 3 are 10, 5, coding 1 and bits per plane. The rest starts zero, so the first column
  // and row are 0.
  uint8_t h[128] = {10, 5, 1, static_cast<uint8_t>(planeBits)};
  // Stored as the last column and row, both inclusive.
  Put16(h + 8, static_cast<uint32_t>(width - 1));
  Put16(h + 10, static_cast<uint32_t>(height - 1));
  Put16(h + 12, DotsPerInch16(GetXResolution()));
  Put16(h + 14, DotsPerInch16(GetYResolution()));
  const int entries = GetPaletteEntries();
  const uint8_t* pal = GetPalette();
  // At most the first 16 palette entries go into the header's table, red first; the rest of the
  // table stays zero.
  for (int i = 0; i < std::min(16, entries); ++i) {
    h[16 + 3 * i] = pal[4 * i + 2];
    h[16 + 3 * i + 1] = pal[4 * i + 1];
    h[16 + 3 * i + 2] = pal[4 * i];
  }
  h[65] = static_cast<uint8_t>(planes);
  Put16(h + 66, static_cast<uint32_t>(bpl));
  // Grey colour types write 2 here, which DecodePcx reads back as a grey palette.
  Put16(h + 68, (m_colorType == kGrey256 || m_colorType == kGrey16) ? 2 : 1);
  Put16(h + 70, 640);
  Put16(h + 72, 480);
  if (!WriteBytes(f, h, 128)) return false;
  const size_t stride = static_cast<size_t>(GetStride());
  const uint8_t* pixels = GetBits();
  std::vector<uint8_t> plane(bpl), out;
  // The DIB's bottom row is stored first, so y walks downward to write the top row first.
  for (int y = height - 1; y >= 0; --y) {
    const uint8_t* row = pixels + y * stride;
    out.clear();
    for (int j = 0; j < planes; ++j) {
      std::fill(plane.begin(), plane.end(), 0);
      if (bits == 1 || bits == 8) {
        std::memcpy(plane.data(), row, std::min(bpl, stride));
        // The last byte keeps only its first width & 7 bits. Example: width 10 keeps the top 2
        // bits of byte 1 (mask 0xC0).
        if (bits == 1 && (width & 7)) {
          // Bits past the width stay clear.
          const size_t last = (width - 1) / 8;
          plane[last] &= static_cast<uint8_t>(0xFF << (8 - (width & 7)));
          for (size_t k = last + 1; k < bpl; ++k) plane[k] = 0;
        } else if (bits == 8) {
          // Padding past the width is cleared for 8-bit lines.
          for (size_t k = width; k < bpl; ++k) plane[k] = 0;
        }
      } else if (bits == 4) {
        for (int x = 0; x < width; ++x) {
          // Even x is the high nibble. Plane j receives bit j of each index, with the leftmost
          // pixel in the top bit.
          const int v = (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15;
          if ((v >> j) & 1) plane[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        }
      } else {
        // Plane 0 takes red (the third byte of a DIB pixel), plane 1 green and plane 2 blue.
        for (int x = 0; x < width; ++x) plane[x] = row[3 * x + 2 - j];
      }
      // Each plane is packed on its own, so runs never cross planes. The whole line goes out in
      // one write.
      PcxEncodePlane(plane.data(), bpl, out);
    }
    if (!WriteBytes(f, out.data(), out.size())) return false;
  }
  if (bits == 8) {
    // 769 bytes: the marker byte 12, then 256 entries of red, green, blue. Entries past the
    // palette stay zero.
    uint8_t tail[769] = {12};
    for (int i = 0; i < std::min(256, entries); ++i) {
      tail[1 + 3 * i] = pal[4 * i + 2];
      tail[2 + 3 * i] = pal[4 * i + 1];
      tail[3 + 3 * i] = pal[4 * i];
    }
    if (!WriteBytes(f, tail, sizeof tail)) return false;
  }
  return true;
}

// ---- TGA ------------------------------------------------------------------------

bool CImage::DecodeTga(const uint8_t* d, size_t size) {
  // The header is 18 bytes; its last byte, the descriptor, is read below.
  if (size <= 17) return false;
  const int mapType = d[1], type = d[2];
  const int width = Get16(d + 12), height = Get16(d + 14);
  const int bits = d[16], mapEntryBits = d[7];
  // The colour-map type must be 0 or 1, and zero sides are refused.
  if (mapType >= 2 || width == 0 || height == 0) return false;
  // Types 1 and 9 are colour-mapped, and 2 and 10 true colour; 9 and 10 are run-length coded. Only
  // 8-bit mapped and 24-bit true-colour pixels are taken, with 24-bit map entries or none.
  const bool mapped = type == 1 || type == 9;
  if (!mapped && type != 2 && type != 10) return false;
  if (bits != (mapped ? 8 : 24)) return false;
  if (mapEntryBits != 0 && mapEntryBits != 24) return false;
  const int mapLength = Get16(d + 5);
  const int entries = mapped ? 256 : 0;
  // A file cut short still gives the part it holds, but a header that
  // promises many times what the rest of the file could ever fill (a raw
  // pixel per bpp bytes, a run of 128 per packet) is damaged: refused before
  // its picture is made.
  {
    const size_t rest = size - 18, bpp = static_cast<size_t>(bits / 8);
    // Example: 400 bytes of 24-bit run-length data hold at most 100 four-byte packets, so at most
    // 12800 pixels.
    const size_t most = (type == 1 || type == 2) ? rest / bpp : rest / (1 + bpp) * 128;
    if (!CouldFill(static_cast<uint64_t>(width) * height, most)) return false;
  }
  if (!SizeTaken(width, height)) return false;
  std::vector<uint8_t> dib = NewDib(width, height, bits, entries);
  if (dib.empty()) return false;
  // The pixel data follows the header, the d[0] bytes of the image ID and the colour map.
  size_t pos = 18 + static_cast<size_t>(d[0]);
  if (mapType == 1) {
    const size_t mapBytes = static_cast<size_t>(mapLength) * (mapEntryBits / 8);
    if (pos + mapBytes > size) return false;
    if (mapped) {
      // A mapped picture may use up to 256 entries. Each is copied as its three file bytes into
      // the first three bytes of a four-byte DIB entry.
      if (mapLength > 256 || mapEntryBits != 24) return false;
      for (int i = 0; i < mapLength; ++i) std::memcpy(dib.data() + 40 + 4 * i, d + pos + 3 * i, 3);
    }
    // A true-colour file may carry a colour map too: its entries are not pixels.
    pos += mapBytes;
  }
  const int desc = d[17];
  const bool rightToLeft = (desc & 0x10) != 0, topDown = (desc & 0x20) != 0;
  const int bpp = bits / 8;
  const size_t stride = StrideOf(bits, width);
  uint8_t* pixels = dib.data() + 40 + 4 * entries;
  int line = 0, x = 0;
  // Places one pixel at the current position and advances, wrapping to the next line after width
  // pixels, so packets may span lines.
  auto put = [&](const uint8_t* px) {
    const int row = topDown ? height - 1 - line : line;
    const int col = rightToLeft ? width - 1 - x : x;
    std::memcpy(pixels + static_cast<size_t>(row) * stride + static_cast<size_t>(col) * bpp, px, bpp);
    if (++x == width) {
      x = 0;
      ++line;
    }
  };
  if (type == 1 || type == 2) {
    // Raw data stops at the last whole pixel the file holds.
    while (line < height && pos + bpp <= size) {
      put(d + pos);
      pos += bpp;
    }
  } else {
    while (line < height && pos < size) {
      // The low seven bits give the count minus one (1 to 128 pixels). The high bit marks a run of
      // one repeated pixel; otherwise that many literal pixels follow.
      const int header = d[pos++];
      const int count = (header & 127) + 1;
      if (header & 128) {
        if (pos + bpp > size) break;
        // The run's single pixel is placed count times, stopping early once the last line is full.
        for (int i = 0; i < count && line < height; ++i) put(d + pos);
        pos += bpp;
      } else {
        for (int i = 0; i < count && line < height && pos + bpp <= size; ++i) {
          put(d + pos);
          pos += bpp;
        }
      }
    }
  }
  // The data ended before the last pixel: the rest is blank, which a
  // picture that must be whole cannot be.
  if (line < height && m_wholeRequired) {
    NoteDamaged();
    return false;
  }
  m_dib = std::move(dib);
  m_colorType = ColorTypeFromBitCount(bits);
  m_format = kFormatTga;
  return true;
}

// Writes uncompressed (0) or run-length (1) TGA, bottom row first, as the zero descriptor states.
// Run-length coding is taken only for 8 and 24 bits.
bool CImage::EncodeTga(FILE* f, int compression) {
  const int bits = GetBitCount();
  if (bits < 8 || (compression != 0 && compression != 1)) return false;
  if (compression == 1 && bits != 8 && bits != 24) return false;
  const int width = GetWidth(), height = GetHeight();
  if (width > 65535 || height > 65535) return false;
  const int entries = bits <= 8 ? GetPaletteEntries() : 0;
  uint8_t h[18] = {};
  // A palette at 8 bits or fewer makes a colour-mapped file (type 1, or 9 when coded). Otherwise
  // the file is true colour (2, or 10).
  h[1] = entries ? 1 : 0;
  h[2] = static_cast<uint8_t>(compression ? (entries ? 9 : 10) : (entries ? 1 : 2));
  Put16(h + 5, static_cast<uint32_t>(entries));
  h[7] = entries ? 24 : 0;
  Put16(h + 12, static_cast<uint32_t>(width));
  Put16(h + 14, static_cast<uint32_t>(height));
  h[16] = static_cast<uint8_t>(bits);
  if (!WriteBytes(f, h, 18)) return false;
  const uint8_t* pal = GetPalette();
  // Each four-byte DIB entry gives its first three bytes.
  for (int i = 0; i < entries; ++i)
    if (!WriteBytes(f, pal + 4 * i, 3)) return false;
  const size_t stride = static_cast<size_t>(GetStride());
  const int bpp = bits / 8;
  const uint8_t* pixels = GetBits();
  std::vector<uint8_t> out;
  // y from 0 writes the DIB's bottom row first, which matches descriptor 0.
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = pixels + y * stride;
    if (!compression) {
      if (!WriteBytes(f, row, static_cast<size_t>(bpp) * width)) return false;
      continue;
    }
    out.clear();
    auto same = [&](int a, int b) { return std::memcmp(row + a * bpp, row + b * bpp, bpp) == 0; };
    int x = 0;
    while (x < width) {
      int run = 1;
      while (x + run < width && run < 128 && same(x, x + run)) ++run;
      if (run >= 2) {
        out.push_back(static_cast<uint8_t>((run - 1) | 128));
        out.insert(out.end(), row + x * bpp, row + (x + 1) * bpp);
        x += run;
        continue;
      }
      int n = 1;
      while (x + n < width && n < 128 && !(x + n + 1 < width && same(x + n, x + n + 1))) ++n;
      out.push_back(static_cast<uint8_t>(n - 1));
      out.insert(out.end(), row + x * bpp, row + (x + n) * bpp);
      x += n;
    }
    if (!WriteBytes(f, out.data(), out.size())) return false;
  }
  return true;
}
