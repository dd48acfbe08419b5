// RIFF AVI writer: one video stream, uncompressed DIB or Motion-JPEG frames,
// a legacy 'idx1' index for the first part, OpenDML 'indx'/'ix00' indexes for
// every part and 'AVIX' parts past the split size.
#include "AviFile.h"

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
// jpeglib.h needs size_t and FILE first.
#include <jpeglib.h>
#include <unistd.h>

#include "RegularFile.h"

namespace {

// One GiB: once a part's frames plus its indexes would pass this, AddFrame closes the part and
// opens an 'AVIX' part.
constexpr uint64_t kDefaultSplitSize = uint64_t{1} << 30;
// Slots reserved in the header's 'indx', one per part; AddFrame stops splitting when one slot is
// left, so the last part takes all later frames and there are never more than 1024 parts.
constexpr int kSuperIndexEntries = 1024;
// Cap on one chunk's data, checked for an uncompressed frame in AVIStreamSetFormat and for each
// encoded JPEG in AVIStreamWrite.
constexpr uint32_t kMaxChunk = 0x7FFFFFF0u;

// Put16, Put32 and Put64 append little-endian bytes, as RIFF stores them; Put64 writes the low
// word first.
void Put16(std::vector<uint8_t>& v, uint32_t x) {
  v.push_back(static_cast<uint8_t>(x));
  v.push_back(static_cast<uint8_t>(x >> 8));
}
void Put32(std::vector<uint8_t>& v, uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}
void Put64(std::vector<uint8_t>& v, uint64_t x) {
  Put32(v, static_cast<uint32_t>(x));
  Put32(v, static_cast<uint32_t>(x >> 32));
}
// Overwrites four bytes already in the buffer, used to fill a LIST size once its contents have
// been appended.
void Set32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  for (int i = 0; i < 4; ++i) v[at + i] = static_cast<uint8_t>(x >> (8 * i));
}

// The offset is that of the 8-byte chunk header: 'ix00' entries point past it (offset + 8), 'idx1'
// entries measure from the 'movi' tag.
struct IndexEntry {
  uint64_t offset;  // of the chunk header in the file
  uint32_t size;    // of the chunk data
};

// One 'indx' slot per part: where its 'ix00' chunk starts, that chunk's size with its header, and
// the part's frame count as its duration.
struct SuperEntry {
  uint64_t offset;
  uint32_t size;
  uint32_t duration;
};

// Motion-JPEG encoding of one bottom-up BGR frame into memory.
struct JpegError {
  // The manager comes first, so the jpeg_error_mgr pointer the library hands back can be cast to
  // JpegError in AviJpegErrorExit.
  jpeg_error_mgr manager;
  jmp_buf jump;
};
// The library's error exit must not return: it jumps back to the setjmp in EncodeMotionJpeg, which
// destroys the compressor and reports failure; AviJpegQuiet drops warning text.
extern "C" void AviJpegErrorExit(j_common_ptr info) { longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); }
extern "C" void AviJpegQuiet(j_common_ptr) {}

// Takes a bottom-up 24-bit DIB (BGR pixels, rows padded to four bytes) and a caller's scratch row
// of width * 3 samples; on success *out is a buffer from jpeg_mem_dest that the caller frees with
// free().
bool EncodeMotionJpeg(const uint8_t* dib, int width, int height, int quality, unsigned char** out,
                      unsigned long* outSize, JSAMPLE* row) {
  jpeg_compress_struct info;
  JpegError err;
  // Zeroed before any library call, as the error path may reach jpeg_destroy_compress.
  std::memset(&info, 0, sizeof info);
  info.err = jpeg_std_error(&err.manager);
  err.manager.error_exit = AviJpegErrorExit;
  err.manager.output_message = AviJpegQuiet;
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&info);
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, out, outSize);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  // Quality is clamped to 1..100; TRUE limits the quantization tables to baseline values.
  jpeg_set_quality(&info, std::clamp(quality, 1, 100), TRUE);
  info.dct_method = JDCT_ISLOW;
  jpeg_start_compress(&info, TRUE);
  // Rows padded to four bytes: width 3 gives 9 bytes, rounded to 12; width 4 gives exactly 12.
  const size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
  // The last row in the DIB is the top of the picture, so rows are fed from y = height - 1 down to
  // 0.
  for (int y = height - 1; y >= 0; --y) {
    const uint8_t* in = dib + static_cast<size_t>(y) * stride;
    for (int x = 0; x < width; ++x) {
      // Blue and red are swapped, turning the DIB's BGR into the RGB declared in in_color_space.
      row[3 * x] = in[3 * x + 2];
      row[3 * x + 1] = in[3 * x + 1];
      row[3 * x + 2] = in[3 * x];
    }
    JSAMPROW rows[1] = {row};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

}  // namespace

// What a PAVIFILE points to, shared by the file handle and each stream made from it: refs counts
// them all, and the last release completes and closes the file.
struct AviFileState {
  FILE* file = nullptr;
  int refs = 1;
  // Once set, Write does nothing, so the first errno is kept; AddFrame clears it after cutting a
  // partial frame off, and Complete clears it before the final indexes.
  bool failed = false;
  bool broken = false;  // the file can no longer be completed
  int error = 0;        // errno of the last failed write
  uint64_t splitSize = kDefaultSplitSize;
  AVISTREAMINFO info{};
  bool hasStream = false;
  bool hasFormat = false;
  bool motionJpeg = false;
  int quality = 75;
  int width = 0, height = 0;
  uint32_t frameBytes = 0;
  // Largest frame chunk written, patched into the avih suggested buffer size at Complete.
  uint32_t maxChunk = 0;
  // Layout of the header, fixed when the format is set.
  size_t avihAt = 0, strhAt = 0, indxAt = 0, dmlhAt = 0;
  uint64_t riffStart = 0;       // offset of the current 'RIFF'
  uint64_t moviStart = 0;       // offset of the current 'LIST' 'movi'
  int part = 0;
  // Set when part 0 ends: with more parts, avih's total frames holds only this count, while strh
  // and dmlh get all frames.
  uint32_t firstPartFrames = 0;
  uint32_t frames = 0;
  std::vector<IndexEntry> partIndex;   // frames of the current part
  std::vector<IndexEntry> legacyIndex;  // frames of the first part
  std::vector<SuperEntry> superIndex;
  std::vector<uint8_t> header;
  std::vector<JSAMPLE> jpegRow;

  // '00dc' for Motion-JPEG, '00db' for uncompressed frames; used by each frame chunk and both
  // standard indexes.
  DWORD ChunkId() const { return motionJpeg ? mmioFOURCC('0', '0', 'd', 'c') : mmioFOURCC('0', '0', 'd', 'b'); }
  uint64_t Tell() const { return static_cast<uint64_t>(ftello(file)); }
  bool Write(const void* p, size_t n) {
    if (failed) return false;
    if (n && std::fwrite(p, 1, n, file) != n) {
      failed = true;
      // errno 0 is replaced by EIO, so a failure always leaves a nonzero error for
      // AVIStreamWriteError.
      error = errno ? errno : EIO;
    }
    return !failed;
  }
  // Seeks, writes and returns to the old position, so appending goes on where it was; the write is
  // skipped if an earlier one failed.
  bool WriteAt(uint64_t at, const void* p, size_t n) {
    const uint64_t here = Tell();
    if (fseeko(file, static_cast<off_t>(at), SEEK_SET) != 0) return failed = true, false;
    Write(p, n);
    if (fseeko(file, static_cast<off_t>(here), SEEK_SET) != 0) failed = true;
    return !failed;
  }
  bool Patch32(uint64_t at, uint32_t x) {
    uint8_t b[4] = {static_cast<uint8_t>(x), static_cast<uint8_t>(x >> 8), static_cast<uint8_t>(x >> 16),
                    static_cast<uint8_t>(x >> 24)};
    return WriteAt(at, b, 4);
  }

  bool WriteHeader();
  bool BeginPart();
  bool EndPart(bool last);
  bool AddFrame(const uint8_t* data, uint32_t size);
  void Complete();
};

struct AviStreamState {
  AviFileState* file;
  int refs = 1;
};

// Builds the header in memory (RIFF, hdrl with avih and strl holding strh, strf and indx, odml
// with dmlh, and the open movi LIST) and writes it at offset 0, so the saved offsets are file
// offsets; zero counts and sizes are patched at EndPart and Complete.
bool AviFileState::WriteHeader() {
  std::vector<uint8_t>& h = header;
  h.clear();
  auto fourcc = [&](const char* s) { Put32(h, mmioFOURCC(s[0], s[1], s[2], s[3])); };
  fourcc("RIFF");
  Put32(h, 0);
  fourcc("AVI ");
  fourcc("LIST");
  const size_t hdrlSizeAt = h.size();
  Put32(h, 0);
  fourcc("hdrl");
  fourcc("avih");
  Put32(h, 56);
  avihAt = h.size();
  // Zero rate or scale become 25 and 1; rate 30000, scale 1001 gives 1000000 * 1001 / 30000 + 0.5
  // = 33367 microseconds.
  const uint32_t rate = info.dwRate ? info.dwRate : 25, scale = info.dwScale ? info.dwScale : 1;
  Put32(h, static_cast<uint32_t>(1000000.0 * scale / rate + 0.5));  // microseconds per frame
  // Bytes per second of uncompressed frames, capped to 32 bits: 640x480 at 25/1 gives 921600 * 25
  // = 23040000.
  Put32(h, static_cast<uint32_t>(std::min<uint64_t>(uint64_t{frameBytes} * rate / scale, 0xFFFFFFFFu)));
  Put32(h, 0);                       // padding granularity
  Put32(h, 0x10);                    // has index
  Put32(h, 0);                       // total frames (first part), at close
  Put32(h, 0);                       // initial frames
  Put32(h, 1);                       // streams
  Put32(h, frameBytes);              // suggested buffer size
  Put32(h, static_cast<uint32_t>(width));
  Put32(h, static_cast<uint32_t>(height));
  for (int i = 0; i < 4; ++i) Put32(h, 0);
  fourcc("LIST");
  const size_t strlSizeAt = h.size();
  Put32(h, 0);
  fourcc("strl");
  fourcc("strh");
  Put32(h, 56);
  strhAt = h.size();
  Put32(h, streamtypeVIDEO);
  Put32(h, motionJpeg ? kAviHandlerMotionJpeg : 0);
  Put32(h, 0);  // flags
  Put16(h, 0);  // priority
  Put16(h, 0);  // language
  Put32(h, 0);  // initial frames
  Put32(h, scale);
  Put32(h, rate);
  Put32(h, 0);           // start
  Put32(h, 0);           // length, at close
  Put32(h, frameBytes);  // suggested buffer size
  Put32(h, 0xFFFFFFFFu);  // quality: default
  Put32(h, 0);           // sample size: varies
  // The frame rectangle is the frame itself, wherever it was taken from.
  Put16(h, 0);
  Put16(h, 0);
  Put16(h, static_cast<uint32_t>(width));
  Put16(h, static_cast<uint32_t>(height));
  fourcc("strf");
  // A 40-byte bitmap header: size, width, height, one plane, 24 bits, compression, image size,
  // then four zero fields.
  Put32(h, 40);
  Put32(h, 40);
  Put32(h, static_cast<uint32_t>(width));
  Put32(h, static_cast<uint32_t>(height));
  Put16(h, 1);
  Put16(h, 24);
  Put32(h, motionJpeg ? kAviHandlerMotionJpeg : 0);
  Put32(h, frameBytes);
  for (int i = 0; i < 4; ++i) Put32(h, 0);
  // OpenDML super index with room for every part.
  fourcc("indx");
  // 24 header bytes plus 16 per slot: 24 + 16 * 1024 = 16408.
  Put32(h, 24 + 16 * kSuperIndexEntries);
  indxAt = h.size();
  Put16(h, 4);
  h.push_back(0);
  h.push_back(0);  // index of indexes
  Put32(h, 0);     // entries in use, at close
  Put32(h, ChunkId());
  for (int i = 0; i < 3; ++i) Put32(h, 0);
  h.insert(h.end(), 16 * static_cast<size_t>(kSuperIndexEntries), 0);
  // A LIST size counts the bytes after its size field; strl is complete once the indx is appended.
  Set32(h, strlSizeAt, static_cast<uint32_t>(h.size() - strlSizeAt - 4));
  fourcc("LIST");
  // 'odml' (4) plus the dmlh header (8) plus its 248 bytes: 260.
  Put32(h, 4 + 8 + 248);
  fourcc("odml");
  fourcc("dmlh");
  Put32(h, 248);
  dmlhAt = h.size();
  h.insert(h.end(), 248, 0);
  Set32(h, hdrlSizeAt, static_cast<uint32_t>(h.size() - hdrlSizeAt - 4));
  fourcc("LIST");
  Put32(h, 0);
  fourcc("movi");
  riffStart = 0;
  // 'LIST', its size and 'movi' are the last 12 header bytes, so the movi list starts 12 bytes
  // before the end.
  moviStart = h.size() - 12;
  return Write(h.data(), h.size());
}

// Opens an 'AVIX' RIFF at the current end with an empty movi list; both size fields stay zero
// until EndPart patches them.
bool AviFileState::BeginPart() {
  riffStart = Tell();
  std::vector<uint8_t> h;
  Put32(h, mmioFOURCC('R', 'I', 'F', 'F'));
  Put32(h, 0);
  Put32(h, mmioFOURCC('A', 'V', 'I', 'X'));
  Put32(h, mmioFOURCC('L', 'I', 'S', 'T'));
  Put32(h, 0);
  Put32(h, mmioFOURCC('m', 'o', 'v', 'i'));
  moviStart = riffStart + 12;
  ++part;
  return Write(h.data(), h.size());
}

// Closes the current part: its standard index inside 'movi', the legacy
// index after the first part's 'movi', and the sizes of both lists.
bool AviFileState::EndPart(bool last) {
  // The 'ix00' goes at the end of movi, so it is counted in the movi size and its offset becomes
  // the part's super index entry.
  const uint64_t ixAt = Tell();
  std::vector<uint8_t> ix;
  Put32(ix, mmioFOURCC('i', 'x', '0', '0'));
  // 24 header bytes plus 8 per frame: 100 frames give 824, not counting the 8-byte chunk header.
  Put32(ix, static_cast<uint32_t>(24 + 8 * partIndex.size()));
  Put16(ix, 2);
  ix.push_back(0);
  ix.push_back(1);  // index of chunks
  Put32(ix, static_cast<uint32_t>(partIndex.size()));
  Put32(ix, ChunkId());
  // Entries are relative to the first frame's header and point at data: frames at 1000 and 1500
  // give 8 and 508; an empty part has base 0 and no entries.
  const uint64_t base = partIndex.empty() ? 0 : partIndex.front().offset;
  Put64(ix, base);
  Put32(ix, 0);
  for (const IndexEntry& e : partIndex) {
    Put32(ix, static_cast<uint32_t>(e.offset + 8 - base));
    Put32(ix, e.size);  // key frame: bit 31 clear
  }
  Write(ix.data(), ix.size());
  // AddFrame's split rule keeps the parts within the slots, so every part ends here with a slot.
  if (superIndex.size() < kSuperIndexEntries)
    superIndex.push_back({ixAt, static_cast<uint32_t>(ix.size()), static_cast<uint32_t>(partIndex.size())});
  const uint64_t moviEnd = Tell();
  // The movi size runs from the 'movi' tag to the end of the 'ix00' just written.
  Patch32(moviStart + 4, static_cast<uint32_t>(moviEnd - moviStart - 8));
  if (part == 0) {
    firstPartFrames = static_cast<uint32_t>(partIndex.size());
    std::vector<uint8_t> idx;
    Put32(idx, mmioFOURCC('i', 'd', 'x', '1'));
    Put32(idx, static_cast<uint32_t>(16 * legacyIndex.size()));
    for (const IndexEntry& e : legacyIndex) {
      Put32(idx, ChunkId());
      Put32(idx, AVIIF_KEYFRAME);
      // Measured from the 'movi' tag at moviStart + 8: a first frame right after it, at moviStart
      // + 12, gets 4.
      Put32(idx, static_cast<uint32_t>(e.offset - (moviStart + 8)));  // from the 'movi' tag
      Put32(idx, e.size);
    }
    Write(idx.data(), idx.size());
  }
  const uint64_t riffEnd = Tell();
  // The RIFF size covers everything after its size field, the first part's 'idx1' included.
  Patch32(riffStart + 4, static_cast<uint32_t>(riffEnd - riffStart - 8));
  partIndex.clear();
  (void)last;
  return !failed;
}

bool AviFileState::AddFrame(const uint8_t* data, uint32_t size) {
  // Header, data and a pad byte for odd sizes: 921601 bytes take 921610.
  const uint64_t chunkBytes = 8 + uint64_t{size} + (size & 1);
  // A new part when this frame, its index entries and the indexes would pass the split size.
  const uint64_t partBytes = Tell() - riffStart;
  // Room for the 'ix00' (8 + 24 bytes plus 8 per frame, this one included) and, in part 0, the
  // 'idx1' (8 plus 16 per frame).
  const uint64_t indexReserve = 32 + 8 * (partIndex.size() + 1) + (part == 0 ? 8 + 16 * (legacyIndex.size() + 1) : 0);
  // An empty part never splits, so a frame bigger than the split size still gets a part of its
  // own.
  if (!partIndex.empty() && partBytes + chunkBytes + indexReserve > splitSize &&
      superIndex.size() + 1 < static_cast<size_t>(kSuperIndexEntries)) {
    if (!EndPart(false) || !BeginPart()) return false;
  }
  const uint64_t at = Tell();
  std::vector<uint8_t> head;
  Put32(head, ChunkId());
  Put32(head, size);
  Write(head.data(), head.size());
  Write(data, size);
  // Odd data gets a zero pad byte so the next chunk starts at an even offset; the size field keeps
  // the unpadded length.
  if (size & 1) Write("", 1);
  // Flushing per frame makes a full disk fail on this frame, while it can still be cut off.
  if (!failed && std::fflush(file) != 0) {
    failed = true;
    error = errno ? errno : EIO;
  }
  if (failed) {
    // Cut the partial frame off so the space it took can hold the indexes,
    // and let the file be completed with the frames written so far.
    std::clearerr(file);
    // A successful truncate clears failed, leaving the state as before this frame, so later writes
    // may try again; otherwise broken makes Complete skip the indexes.
    if (fseeko(file, static_cast<off_t>(at), SEEK_SET) == 0 && ftruncate(fileno(file), static_cast<off_t>(at)) == 0)
      failed = false;
    else
      broken = true;
    return false;
  }
  partIndex.push_back({at, size});
  // 'idx1' covers only the first part.
  if (part == 0) legacyIndex.push_back({at, size});
  maxChunk = std::max(maxChunk, size);
  ++frames;
  return true;
}

// Closes the last part, patches the frame counts into avih, strh and dmlh, fills the super index
// slots, then closes the file; without a format, or once broken, it only closes.
void AviFileState::Complete() {
  if (!file) return;
  if (hasFormat && !broken) {
    failed = false;
    EndPart(true);
    const uint64_t headerBase = 0;
    // avih + 16 holds total frames and + 28 the suggested buffer size; strh + 32 holds the stream
    // length.
    Patch32(headerBase + avihAt + 16, part == 0 ? frames : firstPartFrames);
    Patch32(headerBase + avihAt + 28, std::max(maxChunk, frameBytes));
    Patch32(headerBase + strhAt + 32, frames);
    Patch32(headerBase + dmlhAt, frames);
    // indx + 4 holds the slots in use; the slots begin after its 24-byte header.
    Patch32(headerBase + indxAt + 4, static_cast<uint32_t>(superIndex.size()));
    std::vector<uint8_t> entries;
    for (const SuperEntry& e : superIndex) {
      Put64(entries, e.offset);
      Put32(entries, e.size);
      Put32(entries, e.duration);
    }
    WriteAt(headerBase + indxAt + 24, entries.data(), entries.size());
  }
  std::fclose(file);
  file = nullptr;
}

// ---- The AVIFile-shaped calls ---------------------------------------------------

void AVIFileInit() {}
void AVIFileExit() {}
DWORD VideoForWindowsVersion() { return 0x010A0000; }

HRESULT AVIFileOpen(PAVIFILE* out, const char* name, UINT mode, void*) {
  if (!out) return AVIERR_BADPARAM;
  *out = nullptr;
  // Both OF_CREATE and OF_WRITE must be given: this writer only creates movies.
  if (!name || !*name || (mode & (OF_CREATE | OF_WRITE)) != (OF_CREATE | OF_WRITE)) return AVIERR_BADPARAM;
  // The movie grows in place (a failed write keeps the frames before it),
  // but never through a link or into a pipe standing at its name.
  const bool fresh = (mode & kAviOpenNew) != 0;
  const int fd = fresh ? CreateNewRegularFile(name) : OpenRegularFileForWriting(name);
  FILE* f = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
  if (!f) {
    // errno is kept across close so the caller sees why opening failed; with kAviOpenNew an
    // existing name gives AVIERR_FILEEXISTS.
    const int error = errno;
    if (fd >= 0) ::close(fd);
    errno = error;
    return fresh && error == EEXIST ? AVIERR_FILEEXISTS : AVIERR_FILEOPEN;
  }
  auto* s = new AviFileState;
  s->file = f;
  *out = s;
  return AVIERR_OK;
}

void AVIFileSetSplitSize(PAVIFILE file, uint64_t bytes) {
  // Split sizes below 4096 bytes are raised to 4096.
  if (file) file->splitSize = std::max<uint64_t>(bytes, 4096);
}

HRESULT AVIFileCreateStream(PAVIFILE file, PAVISTREAM* stream, const AVISTREAMINFO* info) {
  // One video stream per file; the stream holds a reference on the file until released.
  if (!file || !stream || !info || file->hasStream || info->fccType != streamtypeVIDEO) return AVIERR_BADPARAM;
  file->info = *info;
  file->hasStream = true;
  ++file->refs;
  *stream = new AviStreamState{file};
  return AVIERR_OK;
}

HRESULT AVIMakeCompressedStream(PAVISTREAM* compressed, PAVISTREAM source, const AVICOMPRESSOPTIONS* options, void*) {
  if (!compressed || !source || !options) return AVIERR_BADPARAM;
  *compressed = nullptr;
  AviFileState* f = source->file;
  if (options->fccHandler == kAviHandlerMotionJpeg) {
    f->motionJpeg = true;
    // Options apply to the shared file, so the last call decides; quality 0 becomes 75 and 9000
    // becomes 100.
    f->quality = options->dwQuality ? static_cast<int>(std::min<DWORD>(options->dwQuality, 100)) : 75;
  } else if (options->fccHandler == kAviHandlerFullFrames || options->fccHandler == 0) {
    f->motionJpeg = false;
  } else {
    return AVIERR_NOCOMPRESSOR;
  }
  ++f->refs;
  *compressed = new AviStreamState{f};
  return AVIERR_OK;
}

HRESULT AVIStreamSetFormat(PAVISTREAM stream, LONG, const void* format, LONG size) {
  // The format must be a bitmap header of at least 40 bytes, 24-bit and uncompressed, set once;
  // the header is written here.
  if (!stream || !format || size < 40) return AVIERR_BADPARAM;
  AviFileState* f = stream->file;
  if (f->hasFormat) return AVIERR_BADFORMAT;
  const auto* b = static_cast<const uint8_t*>(format);
  auto get32 = [&](int at) { return static_cast<int32_t>(b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t{b[at + 3]} << 24)); };
  const int width = get32(4), height = get32(8), bits = b[14] | (b[15] << 8), compression = get32(16);
  // Height must be positive: a negative height (a top-down DIB) is refused.
  if (width <= 0 || height <= 0 || width > 32768 || height > 32768 || bits != 24 || compression != 0)
    return AVIERR_BADFORMAT;
  // A width of 641 gives 1923 bytes per row, padded to 1924, times the height.
  const uint64_t frameBytes = ((static_cast<uint64_t>(width) * 3 + 3) & ~uint64_t{3}) * height;
  if (frameBytes > kMaxChunk) return AVIERR_BADFORMAT;
  f->width = width;
  f->height = height;
  f->frameBytes = static_cast<uint32_t>(frameBytes);
  if (!f->WriteHeader()) return AVIERR_FILEWRITE;
  f->hasFormat = true;
  return AVIERR_OK;
}

HRESULT AVIStreamWrite(PAVISTREAM stream, LONG start, LONG samples, const void* data, LONG bytes, DWORD,
                       LONG* samplesWritten, LONG* bytesWritten) {
  if (samplesWritten) *samplesWritten = 0;
  if (bytesWritten) *bytesWritten = 0;
  if (!stream || !data || samples != 1 || start < 0) return AVIERR_BADPARAM;
  AviFileState* f = stream->file;
  // Data must hold at least one full uncompressed frame; each call writes exactly one.
  if (!f->hasFormat || !f->file || static_cast<uint32_t>(bytes) < f->frameBytes) return AVIERR_BADPARAM;
  // After a cut-off failure failed is clear again, so only an unrecoverable state refuses writes
  // here.
  if (f->failed || f->broken) return AVIERR_FILEWRITE;
  const auto* dib = static_cast<const uint8_t*>(data);
  bool ok;
  uint32_t written;
  if (f->motionJpeg) {
    unsigned char* jpeg = nullptr;
    unsigned long jpegSize = 0;
    f->jpegRow.resize(static_cast<size_t>(f->width) * 3);
    ok = EncodeMotionJpeg(dib, f->width, f->height, f->quality, &jpeg, &jpegSize, f->jpegRow.data()) &&
         jpegSize <= kMaxChunk && f->AddFrame(jpeg, static_cast<uint32_t>(jpegSize));
    written = static_cast<uint32_t>(jpegSize);
    // The JPEG buffer is freed whether encoding or AddFrame succeeded or not.
    std::free(jpeg);
  } else {
    ok = f->AddFrame(dib, f->frameBytes);
    written = f->frameBytes;
  }
  if (!ok) return AVIERR_FILEWRITE;
  if (samplesWritten) *samplesWritten = 1;
  if (bytesWritten) *bytesWritten = static_cast<LONG>(written);
  return AVIERR_OK;
}

// errno of the last failed write, 0 when none failed.
int AVIStreamWriteError(PAVISTREAM stream) { return stream && stream->file ? stream->file->error : 0; }

ULONG AVIStreamRelease(PAVISTREAM stream) {
  if (!stream) return 0;
  AviFileState* f = stream->file;
  const ULONG left = static_cast<ULONG>(--stream->refs);
  if (!left) {
    delete stream;
    // The stream's last release drops its reference on the file, which completes once the handle
    // and every stream are released.
    AVIFileRelease(f);
  }
  return left;
}

ULONG AVIFileRelease(PAVIFILE file) {
  if (!file) return 0;
  const int left = --file->refs;
  if (!left) {
    file->Complete();
    delete file;
  }
  return static_cast<ULONG>(left);
}
