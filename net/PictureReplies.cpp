/*
 * Turns the load problem that the image class recorded for a refused picture into a short clause
 * for the user. The clause fills in the claimed size, the scan limit, and the caller's use and
 * largest size where the problem needs them.
 */
#include "PictureReplies.h"

#include "Image.h"
#include "JpegRead.h"

std::string RefusedPictureReason(const CImage& image, const std::string& use, const std::string& most) {
  switch (image.GetLoadProblem()) {
    case CImage::kLoadTooLarge:
      return "its picture claims " + std::to_string(image.GetClaimedWidth()) + " x " +
             std::to_string(image.GetClaimedHeight()) + " pixels, more than " + use + " takes (" + most + ")";
    case CImage::kLoadDamaged: return "its picture is damaged or cut short";
    case CImage::kLoadTooMuchWork:
      return "its picture is made of more than " + std::to_string(imaging::kMostJpegScans) +
             " scans, far more work than a picture needs";
    case CImage::kLoadOverWorkBudget:
      return "its picture's scans would cost far more work than a picture " + use + " takes (" + most + ") needs";
    case CImage::kLoadUnsupported:
      return "its picture is a kind of JPEG that is not supported (four colour components, 12-bit samples or "
             "lossless coding)";
    case CImage::kLoadArithmeticCoded:
      return "its picture is an arithmetic-coded JPEG, a kind that is not supported in downloads (servers and "
             "browsers do not use it)";
    case CImage::kLoadUnreadable: return "it could not be read back from the disk";
    // Any other load problem, including one not listed above, is reported as the reply not being a
    // picture.
    default: return "it is not a picture";
  }
}
