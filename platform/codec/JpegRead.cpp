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
  // The error was the library's refusal of a sound file of a kind it does
  // not read.
  bool unsupported;
  // The library would have needed more memory than it may use.
  bool memory;
};

extern "C" void JpegReadErrorExit(j_common_ptr info) {
  auto* e = reinterpret_cast<Errors*>(info->err);
  switch (e->manager.msg_code) {
    case JERR_SOF_UNSUPPORTED:  // lossless, hierarchical
    case JERR_NOT_COMPILED:
      e->unsupported = true;
      break;
    case JERR_OUT_OF_MEMORY:
    case JERR_NO_BACKING_STORE:
      e->memory = true;
      break;
    case JERR_BAD_PRECISION: {
      // 12- and 16-bit samples are real kinds; any other precision is damage.
      const int precision = info->is_decompressor ? reinterpret_cast<j_decompress_ptr>(info)->data_precision : 0;
      e->unsupported = precision == 12 || precision == 16;
      break;
    }
    default:
      break;
  }
  longjmp(e->jump, 1);
}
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
      e->damage = true;
      break;
    default:
      break;
  }
}

enum Stop { kGoOn = 0, kTooManyScans, kTooMuchWork, kAbandoned };

struct Progress {
  jpeg_progress_mgr manager;
  const std::atomic<bool>* abandon;
  uint64_t budget;      // blocks the scans may walk
  volatile uint64_t work;  // blocks the scans begun so far walk (within the budget)
  int scan;             // the last scan counted
  unsigned components;  // a bit for each component some scan codes
  volatile int stop;    // read after the jump back
  volatile uint64_t over;  // the work of the scans with the one that ran over the budget
};

// Called between rows of blocks while the data is taken in, and for every
// row handed out: the place to end a decode early. Each scan's work (the
// blocks of its components, every one walked whatever the scan holds) is
// counted once its header is read, before the library walks them.
extern "C" void JpegReadProgress(j_common_ptr info) {
  auto* p = reinterpret_cast<Progress*>(info->progress);
  if (p->abandon && p->abandon->load(std::memory_order_relaxed)) {
    p->stop = kAbandoned;
    info->err->error_exit(info);
  }
  if (!info->is_decompressor) return;
  const auto* d = reinterpret_cast<j_decompress_ptr>(info);
  if (d->input_scan_number > kMostJpegScans) {
    p->stop = kTooManyScans;
    info->err->error_exit(info);
  }
  if (d->input_scan_number > 0 && d->input_scan_number != p->scan) {
    p->scan = d->input_scan_number;
    uint64_t work = p->work;
    for (int i = 0; i < d->comps_in_scan && i < MAX_COMPS_IN_SCAN; ++i) {
      const jpeg_component_info* c = d->cur_comp_info[i];
      if (!c) continue;
      work += static_cast<uint64_t>(c->width_in_blocks) * c->height_in_blocks;
      if (c->component_index >= 0 && c->component_index < 32) p->components |= 1u << c->component_index;
    }
    if (work > p->budget) {
      p->stop = kTooMuchWork;
      p->over = work;
      info->err->error_exit(info);
    }
    p->work = work;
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

// Whether the scans taken in so far coded every component (a sequential
// file may send each in a scan of its own). A file of one scan codes them
// all in it.
bool EveryComponentCoded(const jpeg_decompress_struct& info, unsigned coded) {
  if (!jpeg_has_multiple_scans(const_cast<jpeg_decompress_struct*>(&info))) return true;
  const unsigned all = (1u << info.num_components) - 1;
  return (coded & all) == all;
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

// The scans a file holds and the blocks they would walk, read from its
// markers alone (the coded data between them is skipped, not decoded), so
// that a file over its budget is refused before the library sets aside its
// coefficient buffers. The counting in the progress monitor stays the rule;
// this only tells early.
struct ScanWork {
  int scans = 0;
  uint64_t blocks = 0;
};

ScanWork CountScanWork(const uint8_t* d, size_t size, const jpeg_decompress_struct& info) {
  ScanWork work;
  size_t at = 2;
  while (at + 1 < size) {
    if (d[at] != 0xFF) {  // coded data, or bytes between segments
      ++at;
      continue;
    }
    const uint8_t marker = d[at + 1];
    if (marker == 0xFF || marker == 0x00 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
      at += marker == 0xFF ? 1 : 2;
      continue;
    }
    if (marker == 0xD9) break;
    if (at + 3 >= size) break;
    const size_t length = (static_cast<size_t>(d[at + 2]) << 8) | d[at + 3];
    if (length < 2) break;
    if (marker == 0xDA && at + 4 < size) {
      ++work.scans;
      const int count = d[at + 4];
      for (int i = 0; i < count && at + 5 + 2 * static_cast<size_t>(i) < size; ++i) {
        const int id = d[at + 5 + 2 * i];
        for (int c = 0; c < info.num_components; ++c)
          if (info.comp_info[c].component_id == id) {
            work.blocks += static_cast<uint64_t>(info.comp_info[c].width_in_blocks) * info.comp_info[c].height_in_blocks;
            break;
          }
      }
    }
    at += 2 + length;
  }
  return work;
}

}  // namespace

uint64_t JpegWorkBudget(uint64_t mostPixels) {
  // Small uses keep the room of a 512 x 512 picture: tiny pictures walk
  // whole blocks of padding.
  return kJpegPassesOverLargest * std::max<uint64_t>(mostPixels / 64, 4096);
}

namespace {

JpegEnd ReadCounted(const uint8_t* data, size_t size, const JpegReadOptions& options, JpegSink& sink,
                    int& claimedWidth, int& claimedHeight, Progress& progress) {
  if (!data || size < 3 || data[0] != 0xFF || data[1] != 0xD8 || data[2] != 0xFF) return JpegEnd::NotJpeg;
  jpeg_decompress_struct info;
  Errors err;
  Source src;
  std::memset(&info, 0, sizeof info);
  std::memset(&err, 0, sizeof err);
  std::memset(&src, 0, sizeof src);
  info.err = jpeg_std_error(&err.manager);
  err.manager.error_exit = JpegReadErrorExit;
  err.manager.emit_message = JpegReadMessage;
  progress.manager.progress_monitor = JpegReadProgress;
  progress.abandon = options.abandon;
  progress.budget = JpegWorkBudget(options.mostPixels);
  JSAMPLE* volatile row = nullptr;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&info);
    std::free(row);
    switch (progress.stop) {
      case kAbandoned: return JpegEnd::Abandoned;
      case kTooManyScans:
        if (options.cost) options.cost->scans = std::max(options.cost->scans, kMostJpegScans + 1);
        return JpegEnd::TooManyScans;
      case kTooMuchWork:
        if (options.cost) options.cost->blocks = progress.over;
        return JpegEnd::TooMuchWork;
      default:
        // The library's own limit: it tells only that it would hold more.
        if (err.memory && options.cost) options.cost->memoryOver = true;
        return err.unsupported ? JpegEnd::Unsupported : err.memory ? JpegEnd::TooMuchWork : JpegEnd::Damaged;
    }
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
  // Nothing tells a whole arithmetic-coded picture from an empty one (see
  // the header): where a whole picture is required it is not taken.
  if (options.whole && info.arith_code) {
    jpeg_destroy_decompress(&info);
    return JpegEnd::ArithmeticCoded;
  }
  // Four-component (CMYK, YCCK) files have no three-component form here.
  if (info.num_components != 1 && info.num_components != 3) {
    jpeg_destroy_decompress(&info);
    return JpegEnd::Unsupported;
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
  // A header its bytes could never fill is damaged, whatever its scans.
  if (!BlocksCouldBeFilled(info, src.manager.bytes_in_buffer, options.whole) ||
      (options.whole && src.ranDry)) {
    jpeg_destroy_decompress(&info);
    return JpegEnd::Damaged;
  }
  // The budget of a use that reduces follows from the larger of its own
  // picture and the file's (one plane of the largest component).
  uint64_t largestPlane = 0;
  for (int c = 0; c < info.num_components; ++c)
    largestPlane = std::max<uint64_t>(
        largestPlane, static_cast<uint64_t>(info.comp_info[c].width_in_blocks) * info.comp_info[c].height_in_blocks);
  if (options.budgetFromPicture)
    progress.budget = kJpegPassesOverLargest * std::max<uint64_t>(std::max<uint64_t>(options.mostPixels / 64, 4096),
                                                                  largestPlane);
  if (options.cost) {
    options.cost->mostBlocks = progress.budget;
    options.cost->pictureBlocks = largestPlane;
    options.cost->mostMemory = static_cast<uint64_t>(std::max(options.mostLibraryMemory, 0l));
  }
  {
    const ScanWork work = CountScanWork(data, size, info);
    if (options.cost) options.cost->scans = work.scans;
    if (work.scans > kMostJpegScans) {
      jpeg_destroy_decompress(&info);
      return JpegEnd::TooManyScans;
    }
    if (work.blocks > progress.budget) {
      if (options.cost) options.cost->blocks = work.blocks;
      jpeg_destroy_decompress(&info);
      return JpegEnd::TooMuchWork;
    }
  }
  // A file of several scans (progressive, or a scan a component) keeps the
  // coefficients of its whole picture, whatever the scale it is decoded at:
  // 64 of 2 bytes for every block of each component, its planes rounded up
  // to whole sampling units. Told from the header, before the library sets
  // them aside (its own limit stays the rule).
  if (jpeg_has_multiple_scans(&info)) {
    uint64_t coefficients = 0;
    for (int c = 0; c < info.num_components; ++c) {
      const jpeg_component_info& k = info.comp_info[c];
      const uint64_t h = std::max(k.h_samp_factor, 1), v = std::max(k.v_samp_factor, 1);
      coefficients += (k.width_in_blocks + h - 1) / h * h * ((k.height_in_blocks + v - 1) / v * v) *
                      DCTSIZE2 * sizeof(JCOEF);
    }
    if (coefficients > static_cast<uint64_t>(std::max(options.mostLibraryMemory, 0l))) {
      if (options.cost) {
        options.cost->memory = coefficients;
        options.cost->memoryOver = true;
      }
      jpeg_destroy_decompress(&info);
      return JpegEnd::TooMuchWork;
    }
  }
  info.mem->max_memory_to_use = options.mostLibraryMemory;
  info.out_color_space = info.num_components == 3 ? JCS_RGB : JCS_GRAYSCALE;
  if (options.fitSide > 0) {
    // The library's output side is the file's times M/8, rounded up.
    const uint64_t longer = std::max(info.image_width, info.image_height);
    if (longer > options.fitSide) {
      unsigned eighths = 8;
      while (eighths > 1 && (longer * (eighths - 1) + 7) / 8 >= options.fitSide) --eighths;
      info.scale_num = eighths;
      info.scale_denom = 8;
    }
  }
  // A progressive file is taken in whole here, scan by scan.
  jpeg_start_decompress(&info);
  const int width = static_cast<int>(info.output_width), height = static_cast<int>(info.output_height);
  const int components = info.output_components;
  const bool whole = options.whole;
  if (width <= 0 || height <= 0 || (components != 1 && components != 3) ||
      (whole && (err.damage || !EveryComponentCoded(info, progress.components) || !AllCoefficientsSent(info)))) {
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

}  // namespace

JpegEnd ReadJpeg(const uint8_t* data, size_t size, const JpegReadOptions& options, JpegSink& sink,
                 int& claimedWidth, int& claimedHeight) {
  Progress progress;
  std::memset(&progress, 0, sizeof progress);
  const JpegEnd end = ReadCounted(data, size, options, sink, claimedWidth, claimedHeight, progress);
  if (options.blocksWalked) *options.blocksWalked = progress.work;
  return end;
}

}  // namespace imaging
