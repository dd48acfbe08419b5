#pragma once
// The program's one JPEG reader, over libjpeg: the image class and the
// drawing layer's texture decoder both read through it, so every JPEG is held
// to the same rules whoever reads it:
// - a picture whose header claims more than its reader takes, or far more
//   blocks than its bytes could ever code, is refused from the header,
//   before the library or the reader sets aside anything for it;
// - the work a file may cost is bounded, whatever its coding: libjpeg walks
//   every block of a scan's components in every scan, so a few bytes a scan
//   cost a full pass each. A file of more than kMostJpegScans scans is
//   refused, and so is one whose scans would walk more blocks than
//   kJpegPassesOverLargest passes over one component of the largest picture
//   its use takes, or with budgetFromPicture the file's own picture when
//   larger (counted as each scan begins, before its work is done);
// - a file of several scans keeps its whole picture's coefficients: one
//   that would hold more than the caller's memory budget is refused from
//   its header, before the library sets anything aside;
// - a decode under way ends soon after the caller's abandon flag is set
//   (the program's exit): the flag is looked at between rows of blocks, in
//   every scan;
// - a picture that must be whole (a download) is refused when its data ends
//   early, when its scans leave a component uncoded or, for a progressive
//   file, part of a coefficient unsent. Arithmetic-coded data gives no such
//   sign: the decoder reads zeros past its end, an encoder legally drops the
//   bytes that end its data (a sound picture whose last rows are uniform
//   codes them in nothing) and a restart marker ends an interval's data
//   without a word, so nothing tells a whole arithmetic-coded picture from
//   an empty one. Where a whole picture is required such a file is refused
//   as a kind not taken there (servers and browsers do not use it); other
//   uses read it within their work budget;
// - a sound file of a kind the library here does not read (four colour
//   components, 12-bit samples, lossless or hierarchical coding) is told
//   apart from a damaged one.
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace imaging {

// Real pictures have a handful of scans (a progressive encoder's usual
// script has ten or fewer); libjpeg-turbo's own tools offer a like limit.
constexpr int kMostJpegScans = 100;
// How many times a decode may walk one component plane of the largest
// picture its use takes, over all its scans. A usual progressive script
// walks a plane 6 (grey) to 14 (colour, every component at full
// resolution) times; a sequential file once per component.
constexpr int kJpegPassesOverLargest = 24;
// The largest side a picture read here may have.
constexpr int kMostJpegSide = 32768;

struct JpegPictureInfo {
  int width = 0, height = 0;
  int components = 0;        // 1 grey, 3 red-green-blue
  int xPixelsPerMetre = 0;   // 0 when the file gives none
  int yPixelsPerMetre = 0;
};

// Where the decoded rows go.
class JpegSink {
 public:
  virtual ~JpegSink() = default;
  // From the header, before anything is set aside: whether a picture of
  // that size is taken at all.
  virtual bool Takes(int64_t width, int64_t height, int components) = 0;
  // Once the first row is decoded: make the picture (false when it cannot be
  // made).
  virtual bool Begin(const JpegPictureInfo& info) = 0;
  // Row y (counted from the top) as `components` bytes a pixel: grey, or
  // red, green, blue.
  virtual void Row(int y, const uint8_t* samples) = 0;
};

enum class JpegEnd {
  Fine,
  NotJpeg,      // no start-of-image marker
  Damaged,      // a library error, a stream far too short for its blocks, or cut short when it must be whole
  TooLarge,     // refused by the sink from its header (claimedWidth and claimedHeight tell the size)
  TooManyScans, // more scans than kMostJpegScans
  TooMuchWork,  // its scans walk more blocks than its use's budget, or need more memory than the library may use
  Unsupported,  // a sound file of a kind not read here (CMYK, 12-bit, lossless)
  ArithmeticCoded,  // arithmetic-coded where a whole picture is required
  Abandoned     // the abandon flag was set
};

// What a decode would have cost against its budget, for the words of a
// refusal: the blocks its scans walk (counted as each scan begins, or from
// the markers before the library starts) and its budget, or the memory the
// library would hold for a file of several scans and what it may hold, or
// the scans (more than kMostJpegScans). `pictureBlocks` is the blocks of the
// picture's largest plane (work over it is the number of passes over its
// pixels).
struct JpegCost {
  uint64_t blocks = 0, mostBlocks = 0, pictureBlocks = 0;
  // memoryOver: the memory budget was passed (memory is what the
  // coefficients would have taken, 0 when the library alone told).
  uint64_t memory = 0, mostMemory = 0;
  bool memoryOver = false;
  int scans = 0;
};

struct JpegReadOptions {
  bool whole = false;
  const std::atomic<bool>* abandon = nullptr;
  // What the library may set aside for its own buffers (a progressive
  // file's coefficients).
  long mostLibraryMemory = 512l << 20;
  // The largest picture (width x height) the use takes; the work budget
  // follows from it, so a use that takes smaller pictures spends less on a
  // file whatever it claims.
  uint64_t mostPixels = static_cast<uint64_t>(kMostJpegSide) * kMostJpegSide;
  // A use that reduces takes any sane picture: the work budget then follows
  // from the larger of mostPixels and the file's own picture (a picture of
  // any size needs the same few passes over its pixels), never from its
  // bytes: a flat drawing codes many pixels in few bytes.
  bool budgetFromPicture = false;
  // When given: the blocks walked by the scans the library began, however
  // the decode ends (a scan that would run over the budget is not begun).
  uint64_t* blocksWalked = nullptr;
  // When given: what decided a TooMuchWork or TooManyScans (see JpegCost).
  JpegCost* cost = nullptr;
  // When not 0: a picture with a side larger than this is decoded at the
  // smallest of the library's scales (1/8 to 7/8) whose longer side is still
  // at least fitSide, or at 1/8 when none is; the sink's picture and rows
  // are then of that size. The work is the same: every block is still read.
  uint32_t fitSide = 0;
};

// The blocks a decode for a use whose largest picture has `mostPixels`
// pixels may walk over all its scans.
uint64_t JpegWorkBudget(uint64_t mostPixels);

// Decodes `data`. After Fine the sink holds the picture; after anything else
// the caller drops whatever the sink made.
JpegEnd ReadJpeg(const uint8_t* data, size_t size, const JpegReadOptions& options, JpegSink& sink,
                 int& claimedWidth, int& claimedHeight);

}  // namespace imaging
