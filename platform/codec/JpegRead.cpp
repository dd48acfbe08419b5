// Reading JPEG through libjpeg (see JpegRead.h): our own memory source, an
// error exit and a progress monitor that return through setjmp/longjmp.
// Only plain C frames lie between a jump and its target, and the function
// that holds the target keeps no objects with destructors.
#include "JpegRead.h"

#include "PictureRules.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// jpeglib.h needs size_t and FILE first, jerror.h the library's configuration.
#include <jpeglib.h>
#include <jerror.h>

namespace imaging {
namespace {

struct Errors {
  jpeg_error_mgr manager;
  jmp_buf jump;
  // A warning that says the picture's data is damaged or ends early.
  bool damage;
};

extern "C" void JpegReadErrorExit(j_common_ptr info) { longjmp(reinterpret_cast<Errors*>(info->err)->jump, 1); }
// Warnings are counted and the damaging ones noted; nothing is printed.
extern "C" void JpegReadMessage(j_common_ptr info, int level) {
  if (level >= 0) return;
  auto* e = reinterpret_cast<Errors*>(info->err);
  ++e->manager.num_warnings;
  switch (e->manager.msg_code) {
    case JWRN_HIT_MARKER:
    case JWRN_JPEG_EOF:
    case JWRN_MUST_RESYNC:
    case JWRN_BOGUS_PROGRESSION:
    case JWRN_NOT_SEQUENTIAL:
    case JWRN_HUFF_BAD_CODE:
#ifdef D_ARITH_CODING_SUPPORTED
    case JWRN_ARITH_BAD_CODE:
#endif
      e->damage = true;
      break;
    default:
      break;
  }
}

enum Stop { kGoOn = 0, kTooManyScans, kAbandoned };

struct Progress {
  jpeg_progress_mgr manager;
  const std::atomic<bool>* abandon;
  volatile int stop;  // read after the jump back
};

// Called between rows of blocks while the data is taken in, and for every
// row handed out: the place to end a decode early.
extern "C" void JpegReadProgress(j_common_ptr info) {
  auto* p = reinterpret_cast<Progress*>(info->progress);
  if (p->abandon && p->abandon->load(std::memory_order_relaxed)) {
    p->stop = kAbandoned;
    info->err->error_exit(info);
  }
  if (info->is_decompressor && reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > kMostJpegScans) {
    p->stop = kTooManyScans;
    info->err->error_exit(info);
  }
}

const JOCTET kEndOfImage[2] = {0xFF, 0xD9};

// Our memory source; `ranDry` tells that the library asked for more bytes
// than the file holds.
struct Source {
  jpeg_source_mgr manager;
  bool ranDry;
};

extern "C" void JpegReadInitSource(j_decompress_ptr) {}
// A file that stops early ends as if complete. One that lacks only its end
// marker is whole; one cut short inside its picture data is not (the
// library warns that the data ended early).
extern "C" boolean JpegReadFillInput(j_decompress_ptr info) {
  reinterpret_cast<Source*>(info->src)->ranDry = true;
  info->src->next_input_byte = kEndOfImage;
  info->src->bytes_in_buffer = 2;
  return TRUE;
}
extern "C" void JpegReadSkipInput(j_decompress_ptr info, long count) {
  if (count <= 0) return;
  jpeg_source_mgr* src = info->src;
  const size_t n = std::min(static_cast<size_t>(count), src->bytes_in_buffer);
  src->next_input_byte += n;
  src->bytes_in_buffer -= n;
}
extern "C" void JpegReadTermSource(j_decompress_ptr) {}

// Huffman-coded data spends at least one bit on every block of a picture it
// fills (a sequential scan at least two: the DC difference and the first AC
// code; a progressive file's first DC scan at least one). A header may
// promise more than a file cut short holds, but not many times what the
// rest of the file could ever code.
bool BlocksCouldBeFilled(const jpeg_decompress_struct& info, size_t bytesLeft, bool whole) {
  if (info.arith_code) return true;  // arithmetic coding has no such floor
  uint64_t blocks = 0;
  for (int c = 0; c < info.num_components; ++c)
    blocks += static_cast<uint64_t>(info.comp_info[c].width_in_blocks) * info.comp_info[c].height_in_blocks;
  const uint64_t mostBlocks = static_cast<uint64_t>(bytesLeft) * (info.progressive_mode ? 8 : 4);
  return CouldFill(blocks, mostBlocks) && (!whole || blocks <= mostBlocks);
}

// Whether a progressive file's scans sent every coefficient of every
// component to its last bit.
bool AllCoefficientsSent(const jpeg_decompress_struct& info) {
  if (!info.progressive_mode) return true;
  if (!info.coef_bits) return false;
  for (int c = 0; c < info.num_components; ++c)
    for (int k = 0; k < DCTSIZE2; ++k)
      if (info.coef_bits[c][k] != 0) return false;
  return true;
}

}  // namespace

JpegEnd ReadJpeg(const uint8_t* data, size_t size, const JpegReadOptions& options, JpegSink& sink,
                 int& claimedWidth, int& claimedHeight) {
  if (!data || size < 3 || data[0] != 0xFF || data[1] != 0xD8 || data[2] != 0xFF) return JpegEnd::NotJpeg;
  jpeg_decompress_struct info;
  Errors err;
  Source src;
  Progress progress;
  std::memset(&info, 0, sizeof info);
  std::memset(&err, 0, sizeof err);
  std::memset(&src, 0, sizeof src);
  std::memset(&progress, 0, sizeof progress);
  info.err = jpeg_std_error(&err.manager);
  err.manager.error_exit = JpegReadErrorExit;
  err.manager.emit_message = JpegReadMessage;
  progress.manager.progress_monitor = JpegReadProgress;
  progress.abandon = options.abandon;
  JSAMPLE* volatile row = nullptr;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&info);
    std::free(row);
    return progress.stop == kAbandoned      ? JpegEnd::Abandoned
           : progress.stop == kTooManyScans ? JpegEnd::TooManyScans
                                            : JpegEnd::Damaged;
  }
  jpeg_create_decompress(&info);
  info.progress = &progress.manager;
  src.manager.init_source = JpegReadInitSource;
  src.manager.fill_input_buffer = JpegReadFillInput;
  src.manager.skip_input_data = JpegReadSkipInput;
  src.manager.resync_to_restart = jpeg_resync_to_restart;
  src.manager.term_source = JpegReadTermSource;
  src.manager.next_input_byte = data;
  src.manager.bytes_in_buffer = size;
  info.src = &src.manager;
  // The monitor only looks at the flag once the library works on the data.
  if (options.abandon && options.abandon->load(std::memory_order_relaxed)) {
    jpeg_destroy_decompress(&info);
    return JpegEnd::Abandoned;
  }
  jpeg_read_header(&info, TRUE);
  // Four-component (CMYK, YCCK) files have no three-component form here.
  if (info.num_components != 1 && info.num_components != 3) {
    jpeg_destroy_decompress(&info);
    return JpegEnd::Damaged;
  }
  if (info.image_width == 0 || info.image_height == 0) {
    jpeg_destroy_decompress(&info);
    return JpegEnd::Damaged;
  }
  // Refused before the library sets aside its buffers (a progressive file's
  // whole coefficient arrays).
  if (!sink.Takes(info.image_width, info.image_height, info.num_components)) {
    claimedWidth = static_cast<int>(info.image_width);
    claimedHeight = static_cast<int>(info.image_height);
    jpeg_destroy_decompress(&info);
    return JpegEnd::TooLarge;
  }
  if (!BlocksCouldBeFilled(info, src.manager.bytes_in_buffer, options.whole) ||
      (options.whole && src.ranDry)) {
    jpeg_destroy_decompress(&info);
    return JpegEnd::Damaged;
  }
  info.mem->max_memory_to_use = options.mostLibraryMemory;
  info.out_color_space = info.num_components == 3 ? JCS_RGB : JCS_GRAYSCALE;
  // A progressive file is taken in whole here, scan by scan.
  jpeg_start_decompress(&info);
  const int width = static_cast<int>(info.output_width), height = static_cast<int>(info.output_height);
  const int components = info.output_components;
  const bool whole = options.whole;
  if (width <= 0 || height <= 0 || (components != 1 && components != 3) ||
      (whole && (err.damage || !AllCoefficientsSent(info)))) {
    jpeg_destroy_decompress(&info);
    return JpegEnd::Damaged;
  }
  JpegPictureInfo picture;
  picture.width = width;
  picture.height = height;
  picture.components = components;
  if (info.density_unit == 1) {
    picture.xPixelsPerMetre = static_cast<int>(info.X_density * 39.37007874015748 + 0.5);
    picture.yPixelsPerMetre = static_cast<int>(info.Y_density * 39.37007874015748 + 0.5);
  } else if (info.density_unit == 2) {
    picture.xPixelsPerMetre = info.X_density * 100;
    picture.yPixelsPerMetre = info.Y_density * 100;
  }
  row = static_cast<JSAMPLE*>(std::malloc(static_cast<size_t>(width) * components));
  if (!row) {
    jpeg_destroy_decompress(&info);
    return JpegEnd::Damaged;
  }
  // The first row comes before the picture is made: a stream that already
  // ends there costs no picture of the size it claims.
  JSAMPROW rows[1] = {row};
  if (jpeg_read_scanlines(&info, rows, 1) != 1 || (whole && err.damage)) {
    jpeg_destroy_decompress(&info);
    std::free(row);
    return JpegEnd::Damaged;
  }
  if (!sink.Begin(picture)) {
    jpeg_destroy_decompress(&info);
    std::free(row);
    claimedWidth = width;
    claimedHeight = height;
    return JpegEnd::TooLarge;
  }
  for (int y = 0;;) {
    sink.Row(y, row);
    if (info.output_scanline >= info.output_height) break;
    y = static_cast<int>(info.output_scanline);
    // Data that ends before the last row does not fill the picture.
    if (jpeg_read_scanlines(&info, rows, 1) != 1 || (whole && err.damage)) {
      jpeg_destroy_decompress(&info);
      std::free(row);
      return JpegEnd::Damaged;
    }
  }
  jpeg_finish_decompress(&info);
  const bool damaged = whole && err.damage;
  jpeg_destroy_decompress(&info);
  std::free(row);
  return damaged ? JpegEnd::Damaged : JpegEnd::Fine;
}

}  // namespace imaging
