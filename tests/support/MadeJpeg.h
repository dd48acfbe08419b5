#pragma once
// JPEG files made with libjpeg for the tests: arithmetic or Huffman coding,
// sequential or progressive with a chosen number of scans, one scan per
// component, four components; and the edits that turn a sound file into a
// hostile one (a header that claims a larger picture, scans left out, a
// 12-bit precision). The picture is a smooth gradient.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

namespace madejpeg {

struct Options {
  int width = 64, height = 64;
  int components = 1;    // 1 grey, 3 colour, 4 CMYK
  bool arithmetic = false;
  int scans = 0;         // 0: one interleaved sequential scan; else a progressive script of that many
  bool scanPerComponent = false;  // sequential, each component in a scan of its own
  bool fullColour = false;        // colour at full resolution in both directions
  int quality = 90;
};

namespace detail {
// A progressive script of `count` scans for a grey picture: the DC scan,
// then the AC coefficients in bands; past 64 scans the first bands are sent
// in two steps (their top bit, then the rest).
inline std::vector<jpeg_scan_info> GreyScript(int count) {
  std::vector<jpeg_scan_info> s;
  auto add = [&s](int ss, int se, int ah, int al) {
    jpeg_scan_info i{};
    i.comps_in_scan = 1;
    i.component_index[0] = 0;
    i.Ss = ss, i.Se = se, i.Ah = ah, i.Al = al;
    s.push_back(i);
  };
  add(0, 0, 0, 0);
  if (count <= 64) {
    const int bands = count - 1;
    int from = 1;
    for (int b = 0; b < bands; ++b) {
      const int to = b == bands - 1 ? 63 : from + (63 - from + 1) / (bands - b) - 1;
      add(from, to, 0, 0);
      from = to + 1;
    }
  } else {
    const int twoStep = count - 64;
    for (int k = 1; k <= 63; ++k) add(k, k, 0, k <= twoStep ? 1 : 0);
    for (int k = 1; k <= twoStep; ++k) add(k, k, 1, 0);
  }
  return s;
}

struct Error {
  jpeg_error_mgr manager;
};
// The options above are all the library takes: an error here is a fault of
// the test itself.
extern "C" inline void MadeJpegErrorExit(j_common_ptr info) {
  char text[JMSG_LENGTH_MAX];
  (*info->err->format_message)(info, text);
  std::fprintf(stderr, "making a test JPEG: %s\n", text);
  std::abort();
}
}  // namespace detail

inline std::vector<uint8_t> Make(const Options& o) {
  jpeg_compress_struct info;
  detail::Error err;
  info.err = jpeg_std_error(&err.manager);
  err.manager.error_exit = detail::MadeJpegErrorExit;
  jpeg_create_compress(&info);
  unsigned char* out = nullptr;
  unsigned long outSize = 0;
  jpeg_mem_dest(&info, &out, &outSize);
  info.image_width = static_cast<JDIMENSION>(o.width);
  info.image_height = static_cast<JDIMENSION>(o.height);
  info.input_components = o.components;
  info.in_color_space = o.components == 1 ? JCS_GRAYSCALE : o.components == 3 ? JCS_RGB : JCS_CMYK;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, o.quality, TRUE);
  info.arith_code = o.arithmetic ? TRUE : FALSE;
  if (o.fullColour)
    for (int c = 0; c < info.num_components; ++c) info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
  std::vector<jpeg_scan_info> script;
  if (o.scans > 0 && o.components == 1) {
    script = detail::GreyScript(o.scans);
  } else if (o.scans > 0) {
    jpeg_simple_progression(&info);
  } else if (o.scanPerComponent) {
    for (int c = 0; c < info.num_components; ++c) {
      jpeg_scan_info i{};
      i.comps_in_scan = 1;
      i.component_index[0] = c;
      i.Ss = 0, i.Se = 63;
      script.push_back(i);
    }
  }
  if (!script.empty()) {
    info.scan_info = script.data();
    info.num_scans = static_cast<int>(script.size());
  }
  jpeg_start_compress(&info, TRUE);
  std::vector<JSAMPLE> row(static_cast<size_t>(o.width) * o.components);
  while (info.next_scanline < info.image_height) {
    const int y = static_cast<int>(info.next_scanline);
    for (int x = 0; x < o.width; ++x)
      for (int c = 0; c < o.components; ++c)
        row[static_cast<size_t>(x) * o.components + c] = static_cast<JSAMPLE>((x * (3 + c) + y * (5 + 2 * c)) & 255);
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::vector<uint8_t> bytes(out, out + outSize);
  std::free(out);
  return bytes;
}

// The offset of the frame header's precision byte (0 when there is none).
inline size_t FrameHeader(const std::vector<uint8_t>& d) {
  for (size_t i = 2; i + 9 < d.size();) {
    if (d[i] != 0xFF) return 0;
    const uint8_t m = d[i + 1];
    if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) return i + 4;
    i += 2 + ((static_cast<size_t>(d[i + 2]) << 8) | d[i + 3]);
  }
  return 0;
}

// The same file, its header claiming another size (its data still codes
// the picture it was made for).
inline std::vector<uint8_t> Claiming(std::vector<uint8_t> d, int width, int height) {
  const size_t at = FrameHeader(d);
  if (!at) return {};
  d[at + 1] = static_cast<uint8_t>(height >> 8), d[at + 2] = static_cast<uint8_t>(height);
  d[at + 3] = static_cast<uint8_t>(width >> 8), d[at + 4] = static_cast<uint8_t>(width);
  return d;
}

// The same file with another sample precision in its header.
inline std::vector<uint8_t> WithPrecision(std::vector<uint8_t> d, int bits) {
  const size_t at = FrameHeader(d);
  if (!at) return {};
  d[at] = static_cast<uint8_t>(bits);
  return d;
}

// The file up to its `scans`th scan, then its end marker.
inline std::vector<uint8_t> FirstScans(const std::vector<uint8_t>& d, int scans) {
  int seen = 0;
  for (size_t i = 2; i + 1 < d.size(); ++i)
    if (d[i] == 0xFF && d[i + 1] == 0xDA && ++seen == scans + 1) {
      std::vector<uint8_t> out(d.begin(), d.begin() + static_cast<long>(i));
      out.push_back(0xFF), out.push_back(0xD9);
      return out;
    }
  return d;
}

}  // namespace madejpeg
