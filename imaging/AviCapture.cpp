/*
 * Records the view's presented frames into an AVI movie. Open creates a new file, has the user
 * pick the compression and writes a 24-bit frame format; each AddFrame copies the rectangle from
 * the front buffer of the device held as user data into a bottom-up frame buffer and appends it as
 * a key frame; Close, a failed write or the destructor release streams, surface and file.
 * SetUserData must come before AddFrame, and only one movie is open at a time.
 */
#include "AviCapture.h"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "CString.h"
#include "ErrorWords.h"
#include "UiDefs.h"
#include "d3d9.h"

CString NextFreeNumberedName(const char* pattern, int first, int* number) {
  // The loop has no upper bound: it ends at the first number whose name lstat cannot find, so it
  // runs past 999; any lstat failure counts as free.
  for (int i = first;; ++i) {
    char name[4096];
    std::snprintf(name, sizeof name, pattern, i);
    // Whatever has the name takes it, looked at without opening it: a link
    // (even to nothing) or a pipe is passed over, and a pipe is never
    // waited on.
    struct stat st;
    if (::lstat(name, &st) != 0) {
      if (number) *number = i;
      return CString(name);
    }
  }
}

RECT MovieCaptureRectangle(int clientWidth, int clientHeight) {
  // Example: client 100 x 50 gives {2, 2, 98, 48}; width 96 is kept, and height 46 moves top to 8
  // for a height of 40.
  RECT r{2, 2, clientWidth - 2, clientHeight - 2};
  while (r.right > r.left && (r.right - r.left) % 8) ++r.left;
  while (r.bottom > r.top && (r.bottom - r.top) % 8) ++r.top;
  return r;
}

CAviCapture::CAviCapture() { AVIFileInit(); }

CAviCapture::~CAviCapture() {
  Release();
  AVIFileExit();
}

void CAviCapture::Release() {
  if (m_compressedStream) AVIStreamRelease(m_compressedStream);
  if (m_stream) AVIStreamRelease(m_stream);
  if (m_file) AVIFileRelease(m_file);
  m_compressedStream = m_stream = nullptr;
  m_file = nullptr;
  if (m_surface) m_surface->Release();
  m_surface = nullptr;
}

bool CAviCapture::Open(const char* name, int left, int top, int right, int bottom, float framesPerSecond) {
  if (m_open) return false;
  m_left = left, m_top = top, m_right = right, m_bottom = bottom;
  m_framesPerSecond = framesPerSecond;
  const int width = right - left, height = bottom - top;
  // The rectangle and rate are stored before this check, so a refused Open still changes GetRight
  // and GetBottom.
  if (VideoForWindowsVersion() <= 0x0109FFFF || width <= 0 || height <= 0) return false;
  // A movie is always a new file: a name another copy of the program took
  // meanwhile is left to it, and the caller takes the next number.
  m_nameTaken = false;
  const HRESULT opened = AVIFileOpen(&m_file, name, OF_WRITE | OF_CREATE | kAviOpenNew);
  if (opened == AVIERR_FILEEXISTS) {
    m_nameTaken = true;
    return false;
  }
  if (opened != AVIERR_OK) {
    const std::string text = "Impossible to create avi file for capture.\n(" + ErrorWords(errno) + ")";
    MessageBox(nullptr, text.c_str(), "Error", MB_OK);
    return false;
  }
  if (m_splitSize) AVIFileSetSplitSize(m_file, m_splitSize);
  // Reached only after the file was created: streams and file are released before the name is
  // removed, and a null message means the user cancelled, so nothing is shown.
  auto fail = [&](const char* message) {
    Release();
    std::remove(name);
    if (message) MessageBox(nullptr, message, "Error", MB_OK);
    return false;
  };
  // Rows are padded to 4 bytes: width 101 gives 303 + 3 = 306, masked to 304 bytes a row.
  const uint32_t frameBytes = static_cast<uint32_t>(((width * 3 + 3) & ~3) * height);
  AVISTREAMINFO info;
  info.fccType = streamtypeVIDEO;
  info.fccHandler = 0;
  info.dwScale = 1;
  // Rounded to whole frames per second with scale 1: 29.97 becomes 30.
  info.dwRate = static_cast<DWORD>(std::floor(framesPerSecond + 0.5f));
  info.dwSuggestedBufferSize = frameBytes;
  info.rcFrame = RECT{0, 0, width, height};
  if (AVIFileCreateStream(m_file, &m_stream, &info) != AVIERR_OK) return fail("Error about AVI stream.\n");
  AVICOMPRESSOPTIONS options;
  AVICOMPRESSOPTIONS* optionList[1] = {&options};
  if (!AVISaveOptions(nullptr, 0, 1, &m_stream, optionList)) return fail(nullptr);
  if (AVIMakeCompressedStream(&m_compressedStream, m_stream, &options) != AVIERR_OK)
    return fail("Error about compressed AVI stream.\n");
  // A 40-byte bitmap header: its size, the width, a positive height for bottom-up rows, one plane
  // at offset 12, 24 bits at offset 14 and the frame size at 20; every other field zero.
  uint8_t header[40] = {};
  auto put32 = [&](int at, uint32_t v) { std::memcpy(header + at, &v, 4); };
  put32(0, 40);
  put32(4, static_cast<uint32_t>(width));
  put32(8, static_cast<uint32_t>(height));
  header[12] = 1;
  header[14] = 24;
  put32(20, frameBytes);
  if (AVIStreamSetFormat(m_compressedStream, 0, header, sizeof header) != AVIERR_OK) {
    // The header is the first write: a full disk or a quota says so here.
    const int error = AVIStreamWriteError(m_compressedStream);
    const std::string text = "AVIStreamSetFormat failed\n" + (error ? "(" + ErrorWords(error) + ")" : std::string());
    return fail(text.c_str());
  }
  m_frame.assign(frameBytes, 0);
  m_frameIndex = 0;
  m_open = 1;
  return true;
}

bool CAviCapture::Close() {
  m_open = 0;
  Release();
  return true;
}

bool CAviCapture::AddFrame() {
  if (!m_open) return false;
  const int width = m_right - m_left, height = m_bottom - m_top;
  const size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
  auto* device = static_cast<IDirect3DDevice9*>(m_userData);
  bool ok = false;
  if (device) {
    // Sized from the origin to right and bottom, so m_top and m_left index it directly; made once
    // and kept until Release. Left null when creation fails, which fails the frame below.
    if (!m_surface)
      device->CreateOffscreenPlainSurface(static_cast<UINT>(m_right), static_cast<UINT>(m_bottom), D3DFMT_A8R8G8B8,
                                          D3DPOOL_SYSTEMMEM, &m_surface, nullptr);
    D3DLOCKED_RECT locked;
    if (m_surface && SUCCEEDED(device->GetFrontBufferData(0, m_surface)) &&
        SUCCEEDED(m_surface->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
      // The surface holds rows from the top; the movie wants them from the bottom.
      for (int y = 0; y < height; ++y) {
        const uint8_t* in = static_cast<const uint8_t*>(locked.pBits) +
                            static_cast<size_t>(m_top + y) * locked.Pitch + static_cast<size_t>(m_left) * 4;
        // Row y from the top goes to row height - 1 - y of the bottom-up frame.
        uint8_t* out = m_frame.data() + static_cast<size_t>(height - 1 - y) * stride;
        for (int x = 0; x < width; ++x) {
          // The first three of each four source bytes are kept and the fourth dropped; A8R8G8B8 in
          // memory and a 24-bit row both store blue, green, red in that order.
          out[3 * x] = in[4 * x];
          out[3 * x + 1] = in[4 * x + 1];
          out[3 * x + 2] = in[4 * x + 2];
        }
      }
      m_surface->UnlockRect();
      ok = true;
    }
  }
  int error = 0;
  if (ok) {
    ok = AVIStreamWrite(m_compressedStream, m_frameIndex, 1, m_frame.data(), static_cast<LONG>(m_frame.size()),
                        AVIIF_KEYFRAME, nullptr, nullptr) == AVIERR_OK;
    if (!ok) error = AVIStreamWriteError(m_compressedStream);
  }
  // A missing device or a failed capture arrives here with error 0, so the message names no cause.
  if (!ok) {
    // One message, then the movie is closed so the frames already written stay readable.
    std::string text = "AVIStreamWrite failed";
    if (error) text += " (" + ErrorWords(error) + ")";
    MessageBox(nullptr, text.c_str(), "Error", MB_OK);
    Close();
    return false;
  }
  ++m_frameIndex;
  return true;
}
