#pragma once
// What is wrong with a downloaded picture, in the words the user is told.
#include <string>

class CImage;

// After the image class refused a reply's picture: why, as "its picture is
// damaged or cut short". `use` names what takes the picture ("the Earth's
// cloud texture") and `most` the largest picture it takes ("4096 x 4096").
std::string RefusedPictureReason(const CImage& image, const std::string& use, const std::string& most);
