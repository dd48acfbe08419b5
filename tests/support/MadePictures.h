#pragma once
// Pictures made for the tests from a paint function: JPEG (libjpeg), PNG
// (libpng, interlaced or not), 24-bit BMP, run-length TGA and uncompressed
// DDS, each in memory, and the flat-quartered picture whose colours tell
// where each part of a reduced picture came from.
#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace madepictures {

struct Rgba {
  uint8_t r, g, b, a;
};
using Paint = std::function<Rgba(int x, int y)>;

// Four flat quarters: red, green above; blue, white below.
inline Rgba Quarters(int x, int y, int width, int height) {
  const bool right = x >= width / 2, low = y >= height / 2;
  if (!low) return right ? Rgba{0, 255, 0, 255} : Rgba{255, 0, 0, 255};
  return right ? Rgba{255, 255, 255, 255} : Rgba{0, 0, 255, 255};
}
inline Paint QuartersOf(int width, int height) {
  return [width, height](int x, int y) { return Quarters(x, y, width, height); };
}
// The same with a camera's grain (up to 24 either way), so that the file has
// the bytes of a photograph.
inline Paint GrainyQuartersOf(int width, int height) {
  return [width, height](int x, int y) {
    Rgba c = Quarters(x, y, width, height);
    uint32_t n = static_cast<uint32_t>(x) * 2654435761u ^ static_cast<uint32_t>(y) * 40503u;
    n ^= n >> 13, n *= 0x5bd1e995u, n ^= n >> 15;
    const int grain = static_cast<int>(n % 49) - 24;
    auto add = [grain](uint8_t v) { return static_cast<uint8_t>(std::clamp(v + grain, 0, 255)); };
    return Rgba{add(c.r), add(c.g), add(c.b), 255};
  };
}

inline std::vector<uint8_t> Jpeg(int width, int height, const Paint& paint, bool progressive = false) {
  jpeg_compress_struct info;
  jpeg_error_mgr err;
  info.err = jpeg_std_error(&err);
  jpeg_create_compress(&info);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &out, &size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 90, TRUE);
  if (progressive) jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  std::vector<JSAMPLE> row(static_cast<size_t>(width) * 3);
  while (info.next_scanline < info.image_height) {
    const int y = static_cast<int>(info.next_scanline);
    for (int x = 0; x < width; ++x) {
      const Rgba c = paint(x, y);
      row[x * 3] = c.r, row[x * 3 + 1] = c.g, row[x * 3 + 2] = c.b;
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::vector<uint8_t> bytes(out, out + size);
  std::free(out);
  return bytes;
}

extern "C" inline void PngWriteData(png_structp png, png_bytep data, png_size_t n) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}
extern "C" inline void PngFlush(png_structp) {}

inline std::vector<uint8_t> Png(int width, int height, const Paint& paint, bool alpha, bool interlaced = false) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, PngWriteData, PngFlush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB,
               interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  const int channels = alpha ? 4 : 3;
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * channels);
  std::vector<png_bytep> rows(height);
  for (int y = 0; y < height; ++y) {
    rows[y] = pixels.data() + static_cast<size_t>(y) * width * channels;
    for (int x = 0; x < width; ++x) {
      const Rgba c = paint(x, y);
      const uint8_t v[4] = {c.r, c.g, c.b, c.a};
      std::memcpy(rows[y] + x * channels, v, channels);
    }
  }
  png_set_rows(png, info, rows.data());
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// The PNG with a private chunk of `bytes` zero bytes after its header,
// which readers pass over: the same picture in a larger file.
inline std::vector<uint8_t> PngPadded(std::vector<uint8_t> png, size_t bytes) {
  std::vector<uint8_t> chunk(12 + bytes, 0);
  for (int i = 0; i < 4; ++i) chunk[i] = static_cast<uint8_t>(bytes >> (24 - 8 * i));
  std::memcpy(chunk.data() + 4, "nvPd", 4);
  const uLong sum = crc32(crc32(0, nullptr, 0), chunk.data() + 4, static_cast<uInt>(4 + bytes));
  for (int i = 0; i < 4; ++i) chunk[8 + bytes + i] = static_cast<uint8_t>(sum >> (24 - 8 * i));
  png.insert(png.begin() + 33, chunk.begin(), chunk.end());  // after the signature and the header chunk
  return png;
}

inline void Put16(std::vector<uint8_t>& d, size_t at, uint32_t v) {
  d[at] = static_cast<uint8_t>(v), d[at + 1] = static_cast<uint8_t>(v >> 8);
}
inline void Put32(std::vector<uint8_t>& d, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) d[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A 24-bit bottom-up BMP (`claimWidth`, when given, is put in its header
// instead of its width).
inline std::vector<uint8_t> Bmp(int width, int height, const Paint& paint, uint32_t claimWidth = 0,
                         uint32_t compression = 0) {
  const size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
  std::vector<uint8_t> d(54 + stride * height, 0);
  d[0] = 'B', d[1] = 'M';
  Put32(d, 2, static_cast<uint32_t>(d.size()));
  Put32(d, 10, 54);
  Put32(d, 14, 40);
  Put32(d, 18, claimWidth ? claimWidth : static_cast<uint32_t>(width));
  Put32(d, 22, static_cast<uint32_t>(height));
  Put16(d, 26, 1);
  Put16(d, 28, 24);
  Put32(d, 30, compression);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = d.data() + 54 + stride * (height - 1 - y);
    for (int x = 0; x < width; ++x) {
      const Rgba c = paint(x, y);
      row[x * 3] = c.b, row[x * 3 + 1] = c.g, row[x * 3 + 2] = c.r;
    }
  }
  return d;
}

// A run-length 32-bit TGA, bottom row first, in raw packets that run on
// from one row to the next.
inline std::vector<uint8_t> RunLengthTga(int width, int height, const Paint& paint) {
  std::vector<uint8_t> d(18, 0);
  d[2] = 10;
  d[12] = static_cast<uint8_t>(width), d[13] = static_cast<uint8_t>(width >> 8);
  d[14] = static_cast<uint8_t>(height), d[15] = static_cast<uint8_t>(height >> 8);
  d[16] = 32, d[17] = 8;
  std::vector<Rgba> all;
  for (int y = height - 1; y >= 0; --y)
    for (int x = 0; x < width; ++x) all.push_back(paint(x, y));
  for (size_t i = 0; i < all.size(); i += 100) {
    const size_t n = std::min<size_t>(100, all.size() - i);
    d.push_back(static_cast<uint8_t>(n - 1));
    for (size_t k = 0; k < n; ++k) d.insert(d.end(), {all[i + k].b, all[i + k].g, all[i + k].r, all[i + k].a});
  }
  return d;
}

// An uncompressed 32-bit DDS of one level.
inline std::vector<uint8_t> Dds(int width, int height, const Paint& paint) {
  std::vector<uint8_t> d(128, 0);
  std::memcpy(d.data(), "DDS ", 4);
  Put32(d, 4, 124);
  Put32(d, 12, static_cast<uint32_t>(height));
  Put32(d, 16, static_cast<uint32_t>(width));
  Put32(d, 28, 1);
  Put32(d, 76, 32);
  Put32(d, 80, 0x41);
  Put32(d, 88, 32);
  Put32(d, 92, 0x00FF0000), Put32(d, 96, 0x0000FF00), Put32(d, 100, 0x000000FF), Put32(d, 104, 0xFF000000);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const Rgba c = paint(x, y);
      d.insert(d.end(), {c.b, c.g, c.r, c.a});
    }
  return d;
}

inline bool WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// A camera photograph's look: gradients under a fine grain that defeats
// the coders' shortcuts, so a picture costs what a real photo costs.
inline Paint CameraPhoto(int width, int height) {
  return [width, height](int x, int y) {
    uint32_t n = static_cast<uint32_t>(x) * 2654435761u ^ static_cast<uint32_t>(y) * 40503u;
    n ^= n >> 13, n *= 0x5bd1e995u, n ^= n >> 15;
    const int grain = static_cast<int>(n % 33) - 16;
    auto level = [grain](int v) { return static_cast<uint8_t>(std::clamp(v + grain, 0, 255)); };
    return Rgba{level(40 + 120 * x / width), level(60 + 100 * y / height), level(140 - 60 * y / height), 255};
  };
}

// An RGB PNG too large to hold in memory, written to its file a row at a
// time; `fill` gives each row's width x 3 bytes.
inline bool WriteRgbPngByRows(const std::filesystem::path& file, int width, int height,
                              const std::function<void(int y, std::vector<png_byte>& row)>& fill) {
  FILE* out = std::fopen(file.c_str(), "wb");
  if (!out) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  std::vector<png_byte> row(static_cast<size_t>(width) * 3);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(out);
    return false;
  }
  png_init_io(png, out);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_filter(png, 0, PNG_FILTER_NONE);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    fill(y, row);
    png_write_row(png, row.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return std::fclose(out) == 0;
}

}  // namespace madepictures
