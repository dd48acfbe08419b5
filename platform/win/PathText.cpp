/*
 * Converts between code-page-1252 system text and UTF-8 file-system paths, and refuses names that
 * would not come back the same. A local UTF-8 decoder gives each sequence with its code point.
 * Fits accepts a sequence only when it becomes one code-page byte that converts back to the same
 * bytes. FirstLetterOutsideCodePage walks text with both and names the first failure;
 * SystemTextOfPath and PathRefusal use it as their gate, while the showing calls convert without
 * checking.
 */
#include "PathText.h"

#include <cstdio>

#include "Cp1252.h"
#include "InstallPath.h"

namespace {

// Length of the UTF-8 sequence at `i` (0 when malformed) and its code point.
size_t DecodeOne(std::string_view utf8, size_t i, char32_t& cp) {
  const unsigned char c = static_cast<unsigned char>(utf8[i]);
  size_t extra;
  if (c < 0x80) {
    cp = c;
    return 1;
  } else if ((c & 0xE0) == 0xC0) {
    extra = 1;
    cp = c & 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    extra = 2;
    cp = c & 0x0F;
  } else if ((c & 0xF8) == 0xF0) {
    extra = 3;
    cp = c & 0x07;
  } else {
    return 0;
  }
  // The last continuation byte sits at i + extra, so a sequence cut off by the end of the text is
  // malformed.
  if (i + extra >= utf8.size()) return 0;
  for (size_t k = 1; k <= extra; ++k) {
    const unsigned char cc = static_cast<unsigned char>(utf8[i + k]);
    if ((cc & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: "é" is C3 A9, so cp starts at 0x03 and becomes (0x03
    // << 6) | 0x29 = 0xE9.
    cp = (cp << 6) | (cc & 0x3F);
  }
  // Overlong forms, surrogates and values past Unicode are no characters.
  constexpr char32_t kLeast[4] = {0, 0x80, 0x800, 0x10000};
  // For example, C0 80 decodes to 0, below the 0x80 a two-byte form needs, so it is refused.
  if (cp < kLeast[extra] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return 0;
  return extra + 1;
}

// True when the sequence is the one way UTF-8 writes a character that code
// page 1252 holds (an overlong or stray form is not).
bool Fits(std::string_view sequence) {
  const std::string cp = Utf8ToCp1252(sequence);
  // A letter the code page lacks comes out as one byte too, but that byte does not convert back to
  // the original sequence, so the round trip is what decides.
  return cp.size() == 1 && Cp1252ToUtf8(cp) == sequence;
}

std::string Code(char32_t cp) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "U+%04X", static_cast<unsigned>(cp));
  return buffer;
}

std::string ByteCode(unsigned char byte) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "0x%02X", byte);
  return buffer;
}

// The name as system text, each letter that cannot be kept written by its
// code in brackets.
std::string NameWithCodes(std::string_view utf8) {
  std::string out;
  size_t i = 0;
  while (i < utf8.size()) {
    char32_t cp = 0;
    const size_t n = DecodeOne(utf8, i, cp);
    // A byte that starts no valid sequence is written by its code, and decoding restarts at the
    // next byte.
    if (n == 0) {
      out += "[" + ByteCode(static_cast<unsigned char>(utf8[i])) + "]";
      ++i;
      continue;
    }
    const std::string_view sequence = utf8.substr(i, n);
    out += Fits(sequence) ? Utf8ToCp1252(sequence) : "[" + Code(cp) + "]";
    i += n;
  }
  return out;
}

}  // namespace

std::string FileSystemPath(std::string_view systemText) { return Cp1252ToUtf8(systemText); }

std::string ResolveSystemPath(const std::string& fileSystemFolder, std::string_view systemText) {
  return ResolveInstallPath(fileSystemFolder, FileSystemPath(systemText));
}

std::string FirstLetterOutsideCodePage(std::string_view utf8) {
  size_t i = 0;
  while (i < utf8.size()) {
    char32_t cp = 0;
    const size_t n = DecodeOne(utf8, i, cp);
    // Stops at the first failure, whether a malformed byte or a letter that does not fit.
    if (n == 0) return ByteCode(static_cast<unsigned char>(utf8[i]));
    if (!Fits(utf8.substr(i, n))) return Code(cp);
    i += n;
  }
  return {};
}

bool SystemTextOfPath(std::string_view fileSystemPath, std::string& systemText) {
  // The check comes before the conversion, so on failure `systemText` keeps its old value.
  if (!FirstLetterOutsideCodePage(fileSystemPath).empty()) return false;
  systemText = Utf8ToCp1252(fileSystemPath);
  return true;
}

std::string ShownPath(std::string_view fileSystemPath) { return Utf8ToCp1252(fileSystemPath); }

std::string ShownText(std::string_view utf8) { return Utf8ToCp1252(utf8); }

std::string PathRefusal(std::string_view utf8Name, bool english) {
  const std::string letter = FirstLetterOutsideCodePage(utf8Name);
  if (letter.empty()) return {};
  std::string text =
      english ? "This name cannot be used: it holds the letter " + letter +
                    ", which the program's texts and settings files (code page 1252) cannot hold, so the name "
                    "could not be found again. Nothing was read or written. Choose a name without it:\n"
              : "Ce nom ne peut pas \xEAtre utilis\xE9 : il contient la lettre " + letter +
                    ", que les textes et les fichiers de r\xE9glages du programme (page de codes 1252) ne peuvent "
                    "pas contenir ; le nom ne pourrait pas \xEAtre retrouv\xE9. Rien n'a \xE9t\xE9 lu ni \xE9" "crit. "
                    "Choisissez un nom sans elle :\n";
  // The name follows the sentence, with every letter that cannot be kept shown by its code, not
  // only the first.
  return text + NameWithCodes(utf8Name);
}
