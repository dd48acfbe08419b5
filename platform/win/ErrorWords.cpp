/*
 * Turns an errno value into the system's English words, first letter lowered, or "error N" when
 * unknown.
 */
#include "ErrorWords.h"

#include <cctype>
#include <cstring>

std::string ErrorWords(int error) {
  const char* words = ::strerrordesc_np(error);
  std::string text = words ? words : "error " + std::to_string(error);
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}
