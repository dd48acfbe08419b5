#pragma once
// Picture file decoding into 32-bit BGRA (top row first).
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "d3dx9.h"

namespace nvd3dx {

struct Image {
  UINT width = 0, height = 0;
  std::vector<uint8_t> bgra;
  D3DFORMAT fileFormat = D3DFMT_UNKNOWN;
  D3DXIMAGE_FILEFORMAT fileType = D3DXIFF_BMP;
  // DDS files with block compression keep their levels as stored.
  std::vector<std::vector<uint8_t>> compressedLevels;
  UINT fileLevels = 1;
  // The picture's own size, before any reduction to its use.
  UINT fileWidth = 0, fileHeight = 0;
};

// The whole regular file; false when it is missing, not a regular file,
// larger than `limit` (refused before a byte is read), or when `abandon` is
// set while it is read (checked between 64 KiB blocks).
// A read from a stalled network share blocks in the system, where no flag
// reaches: the reader is then left to it by whoever waited for it.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& data, size_t limit,
                   const std::atomic<bool>* abandon = nullptr);
// Every read ReadWholeFile makes goes through `read` when one is set (tests
// stand a source that holds its reads in with it); null: the system's pread.
using PictureFileRead = ssize_t (*)(int fd, void* data, size_t size, off_t offset);
void SetPictureFileRead(PictureFileRead read);
// The largest side of a picture taken as it is (no texture is larger).
constexpr UINT kMostPictureSide = 16384;
// A picture that its use reduces may be larger, up to the most any sane
// picture has (the largest side JPEG itself allows): beyond that it is
// refused, whatever its use.
constexpr UINT kMostReducedSourceSide = 65500;
constexpr uint64_t kMostReducedSourcePixels = 400000000;
// What the JPEG library may hold for a picture larger than its use: a
// progressive file (or one of several scans) keeps the coefficients of its
// whole picture, 128 bytes for every 64 pixels of each component (a colour
// photograph's 3 bytes a pixel): a progressive photograph of some 130
// megapixels or more, unless its use takes one that large.
constexpr uint64_t kMostReducedJpegMemory = 400000000;

// Why a picture file gave no picture.
enum class PictureFault {
  None,
  Unreadable,   // missing, not a regular file, or larger than any picture file read here
  NotPicture,   // no reader here knows its bytes
  Damaged,      // its data is broken, or holds far less than its header claims
  Unsupported,  // a sound picture of a kind not read here (a CMYK JPEG, a run-length BMP)
  TooLarge,     // more pixels than its use takes, or than any sane picture has
  TooCostly,    // decoding it would cost more work or memory than its budget (the words say which)
  Abandoned     // the abandon flag was set
};

struct PictureProblem {
  PictureFault fault = PictureFault::None;
  const char* kind = "";  // "JPEG", "PNG", "BMP", "TGA", "DDS"; empty when not known
  // With TooLarge: the size its header claims.
  uint64_t claimedWidth = 0, claimedHeight = 0;
  // With TooLarge and TooCostly: the reason in a person's words, with the
  // figures that decided it (the bound passed, the budget and what the
  // picture would have cost); empty when the fault says all.
  std::string words;
};

// Words for a refusal's reason: "20,001 x 20,000 pixels is more than the 400
// million this program reads". Numbers with their thousands set apart.
std::string GroupedNumber(uint64_t n);

// What a decode may cost, and what its use takes.
struct DecodeLimits {
  // The largest side the picture's use takes. A picture with a larger side
  // is refused from its header, before any pixel is made (TooLarge), or,
  // with `reduce`, read at a size within it: the longer side mostSide, the
  // other in proportion.
  UINT mostSide = kMostPictureSide;
  bool reduce = false;
  // When given: why the decode failed (left alone when it succeeds).
  PictureProblem* problem = nullptr;
  // Once set (the program's exit), a decode under way ends soon (a JPEG
  // between rows of blocks of any scan).
  const std::atomic<bool>* abandon = nullptr;
  // Whether a picture of these sides is taken (notes TooLarge when not).
  bool SidesTaken(uint64_t width, uint64_t height, const char* kind) const;
  // The size a picture of these sides is made at.
  void TakenSize(uint64_t width, uint64_t height, UINT& takenWidth, UINT& takenHeight) const;
  // Notes why the decode failed, unless a reason is noted already.
  void Fail(PictureFault fault, const char* kind) const;
};

// False for unknown or damaged files; every size and offset is checked.
bool DecodeImage(const std::vector<uint8_t>& data, Image& image, const DecodeLimits& limits = {});
bool DecodeBmp(const std::vector<uint8_t>& d, Image& image, const DecodeLimits& limits = {});
bool DecodeTga(const std::vector<uint8_t>& d, Image& image, const DecodeLimits& limits = {});
bool DecodePng(const std::vector<uint8_t>& d, Image& image, const DecodeLimits& limits = {});
bool DecodeJpeg(const std::vector<uint8_t>& d, Image& image, const DecodeLimits& limits = {});
bool DecodeDds(const std::vector<uint8_t>& d, Image& image, const DecodeLimits& limits = {});

}  // namespace nvd3dx
