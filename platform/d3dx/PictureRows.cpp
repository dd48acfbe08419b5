// Pictures made from their rows, reduced by area averaging (see PictureRows.h).
#include "PictureRows.h"

#include <algorithm>
#include <cstring>

namespace nvd3dx {

void FitWithin(uint64_t width, uint64_t height, UINT mostSide, UINT& fittedWidth, UINT& fittedHeight) {
  mostSide = std::max(mostSide, 1u);
  if (width <= mostSide && height <= mostSide) {
    fittedWidth = static_cast<UINT>(width);
    fittedHeight = static_cast<UINT>(height);
    return;
  }
  const uint64_t longer = std::max(width, height), shorter = std::min(width, height);
  const UINT other = static_cast<UINT>(std::max<uint64_t>(1, (shorter * mostSide + longer / 2) / longer));
  fittedWidth = width >= height ? mostSide : other;
  fittedHeight = width >= height ? other : mostSide;
}

namespace {

// Source column x spans [x w, (x + 1) w) and output column X spans
// [X W, (X + 1) W), W and w the source's and the output's widths: a source
// column falls on one output column, or on two.
void ColumnShares(UINT sourceWidth, UINT width, std::vector<UINT>& firstColumn, std::vector<UINT>& firstWeight) {
  firstColumn.resize(sourceWidth);
  firstWeight.resize(sourceWidth);
  for (UINT x = 0; x < sourceWidth; ++x) {
    const uint64_t start = static_cast<uint64_t>(x) * width;
    const uint64_t column = start / sourceWidth;
    const uint64_t boundary = (column + 1) * sourceWidth;
    firstColumn[x] = static_cast<UINT>(column);
    firstWeight[x] = static_cast<UINT>(start + width <= boundary ? width : boundary - start);
  }
}

}  // namespace

bool PictureRows::Begin(Image& image, UINT sourceWidth, UINT sourceHeight, UINT width, UINT height,
                        bool bottomFirst) {
  if (sourceWidth == 0 || sourceHeight == 0 || width == 0 || height == 0) return false;
  m_image = &image;
  m_sourceWidth = sourceWidth;
  m_sourceHeight = sourceHeight;
  m_width = std::min(width, sourceWidth);
  m_height = std::min(height, sourceHeight);
  m_bottomFirst = bottomFirst;
  m_reduced = m_width != sourceWidth || m_height != sourceHeight;
  m_rowsGiven = 0;
  image.width = m_width;
  image.height = m_height;
  image.fileWidth = sourceWidth;
  image.fileHeight = sourceHeight;
  image.bgra.assign(static_cast<size_t>(m_width) * m_height * 4, 255);
  m_row.assign(static_cast<size_t>(sourceWidth) * 4, 255);
  if (!m_reduced) return true;
  ColumnShares(sourceWidth, m_width, m_firstColumn, m_firstWeight);
  m_across.assign(static_cast<size_t>(m_width) * 4, 0);
  m_current.assign(static_cast<size_t>(m_width) * 4, 0);
  m_next.assign(static_cast<size_t>(m_width) * 4, 0);
  m_currentRow = 0;
  return true;
}

void PictureRows::Row(const uint8_t* bgra) {
  if (!m_image || m_rowsGiven >= m_sourceHeight) return;
  if (!m_reduced) {
    const UINT y = m_bottomFirst ? m_sourceHeight - 1 - m_rowsGiven : m_rowsGiven;
    std::memcpy(m_image->bgra.data() + static_cast<size_t>(y) * m_width * 4, bgra, static_cast<size_t>(m_width) * 4);
    ++m_rowsGiven;
    return;
  }
  std::fill(m_across.begin(), m_across.end(), 0);
  uint64_t* across = m_across.data();
  const uint64_t width = m_width;
  for (UINT x = 0; x < m_sourceWidth; ++x, bgra += 4) {
    const uint64_t a = bgra[3];
    const uint64_t b = bgra[0] * a, g = bgra[1] * a, r = bgra[2] * a;
    uint64_t* to = across + static_cast<size_t>(m_firstColumn[x]) * 4;
    const uint64_t first = m_firstWeight[x];
    to[0] += b * first, to[1] += g * first, to[2] += r * first, to[3] += a * first;
    if (first < width) {
      const uint64_t rest = width - first;
      to[4] += b * rest, to[5] += g * rest, to[6] += r * rest, to[7] += a * rest;
    }
  }
  // The same down the rows, the order of their arrival standing for the
  // picture's (a picture given bottom first is made bottom first).
  const uint64_t start = static_cast<uint64_t>(m_rowsGiven) * m_height;
  const UINT row = static_cast<UINT>(start / m_sourceHeight);
  const uint64_t boundary = (static_cast<uint64_t>(row) + 1) * m_sourceHeight;
  const uint64_t first = start + m_height <= boundary ? m_height : boundary - start;
  if (row != m_currentRow) {
    Flush(m_currentRow);
    m_current.swap(m_next);
    std::fill(m_next.begin(), m_next.end(), 0);
    m_currentRow = row;
  }
  const size_t n = m_across.size();
  for (size_t i = 0; i < n; ++i) m_current[i] += m_across[i] * first;
  if (first < m_height) {
    const uint64_t rest = m_height - first;
    for (size_t i = 0; i < n; ++i) m_next[i] += m_across[i] * rest;
  }
  if (++m_rowsGiven == m_sourceHeight) Flush(m_currentRow);
}

void PictureRows::Flush(UINT outputRow) {
  const UINT y = m_bottomFirst ? m_height - 1 - outputRow : outputRow;
  uint8_t* out = m_image->bgra.data() + static_cast<size_t>(y) * m_width * 4;
  // Every output pixel covers sourceWidth x sourceHeight units of weight.
  // The sums stay below 2^53: doubles hold them exactly.
  const double perArea = 1.0 / (static_cast<double>(m_sourceWidth) * m_sourceHeight);
  const uint64_t* sum = m_current.data();
  for (UINT x = 0; x < m_width; ++x, out += 4, sum += 4) {
    const uint64_t opacity = sum[3];
    if (opacity == 0) {
      std::memset(out, 0, 4);
      continue;
    }
    const double perOpacity = 1.0 / static_cast<double>(opacity);
    out[0] = static_cast<uint8_t>(static_cast<double>(sum[0]) * perOpacity + 0.5);
    out[1] = static_cast<uint8_t>(static_cast<double>(sum[1]) * perOpacity + 0.5);
    out[2] = static_cast<uint8_t>(static_cast<double>(sum[2]) * perOpacity + 0.5);
    out[3] = static_cast<uint8_t>(static_cast<double>(opacity) * perArea + 0.5);
  }
}

namespace {

// A pixel of the picture made by passes, until Finish: the weight of what
// the passes gave of it (their opacity, a share of the whole pixel, 0 to 1)
// and its colours so far, averaged by opacity, in 1/257ths of a level.
// Each pass's share is folded in as a weighted mean of the two: the colours
// keep their precision however little opacity a pass or the pixel has.
constexpr size_t kCellBytes = 10;

struct Cell {
  float weight;
  uint16_t colour[3];
};

Cell ReadCell(const uint8_t* at) {
  Cell c;
  std::memcpy(&c.weight, at, 4);
  std::memcpy(c.colour, at + 4, 6);
  return c;
}

void WriteCell(uint8_t* at, const Cell& c) {
  std::memcpy(at, &c.weight, 4);
  std::memcpy(at + 4, c.colour, 6);
}

}  // namespace

bool PictureByPasses::Begin(Image& image, UINT sourceWidth, UINT sourceHeight, UINT width, UINT height) {
  if (sourceWidth == 0 || sourceHeight == 0 || width == 0 || height == 0) return false;
  width = std::min(width, sourceWidth);
  height = std::min(height, sourceHeight);
  if (width == sourceWidth && height == sourceHeight) return false;
  m_image = &image;
  m_sourceWidth = sourceWidth;
  m_sourceHeight = sourceHeight;
  m_width = width;
  m_height = height;
  image.width = width;
  image.height = height;
  image.fileWidth = sourceWidth;
  image.fileHeight = sourceHeight;
  // A cell a pixel until Finish, nothing given yet (all 0).
  image.bgra.assign(static_cast<size_t>(width) * height * kCellBytes, 0);
  m_row.assign(static_cast<size_t>(sourceWidth) * 4, 255);
  ColumnShares(sourceWidth, width, m_firstColumn, m_firstWeight);
  m_across.assign(static_cast<size_t>(width) * 4, 0);
  m_current.assign(static_cast<size_t>(width) * 4, 0);
  m_next.assign(static_cast<size_t>(width) * 4, 0);
  m_inPass = false;
  return true;
}
void PictureByPasses::PassRow(UINT row, UINT firstColumn, UINT columnStep, UINT count, const uint8_t* bgra) {
  if (!m_image || row >= m_sourceHeight || columnStep == 0 || firstColumn >= m_sourceWidth) return;
  count = std::min<UINT>(count, (m_sourceWidth - firstColumn + columnStep - 1) / columnStep);
  const uint64_t start = static_cast<uint64_t>(row) * m_height;
  const UINT outputRow = static_cast<UINT>(start / m_sourceHeight);
  const uint64_t boundary = (static_cast<uint64_t>(outputRow) + 1) * m_sourceHeight;
  const uint64_t first = start + m_height <= boundary ? m_height : boundary - start;
  const uint64_t rest = m_height - first;
  if (!m_inPass) {
    m_inPass = true;
    m_currentRow = outputRow;
  } else if (outputRow != m_currentRow) {
    // The pass has left the row under way (rows of a pass come top first).
    Fold(m_current, m_currentRow);
    if (outputRow == m_currentRow + 1) {
      m_current.swap(m_next);
    } else if (m_currentRow + 1 < m_height) {
      Fold(m_next, m_currentRow + 1);
    }
    m_currentRow = outputRow;
  }
  const uint64_t width = m_width;
  uint64_t* current = m_current.data();
  uint64_t* next = m_next.data();
  if (count < m_width) {
    // Fewer pixels than output columns: each straight into the output rows
    // it covers.
    for (UINT i = 0, x = firstColumn; i < count; ++i, x += columnStep, bgra += 4) {
      const uint64_t a = bgra[3];
      if (a == 0) continue;  // lends nothing
      const uint64_t v[4] = {bgra[0] * a, bgra[1] * a, bgra[2] * a, a};
      const size_t at = static_cast<size_t>(m_firstColumn[x]) * 4;
      const uint64_t left = m_firstWeight[x], right = width - left;
      for (int c = 0; c < 4; ++c) {
        current[at + c] += v[c] * left * first;
        if (right) current[at + 4 + c] += v[c] * right * first;
        if (rest) {
          next[at + c] += v[c] * left * rest;
          if (right) next[at + 4 + c] += v[c] * right * rest;
        }
      }
    }
    return;
  }
  // Across first, then down into the output rows the row covers (the row
  // across cleared for the next).
  uint64_t* across = m_across.data();
  for (UINT i = 0, x = firstColumn; i < count; ++i, x += columnStep, bgra += 4) {
    const uint64_t a = bgra[3];
    if (a == 0) continue;
    const uint64_t b = bgra[0] * a, g = bgra[1] * a, r = bgra[2] * a;
    uint64_t* to = across + static_cast<size_t>(m_firstColumn[x]) * 4;
    const uint64_t left = m_firstWeight[x];
    to[0] += b * left, to[1] += g * left, to[2] += r * left, to[3] += a * left;
    if (left < width) {
      const uint64_t right = width - left;
      to[4] += b * right, to[5] += g * right, to[6] += r * right, to[7] += a * right;
    }
  }
  const size_t n = m_across.size();
  if (rest) {
    for (size_t i = 0; i < n; ++i) {
      current[i] += across[i] * first;
      next[i] += across[i] * rest;
      across[i] = 0;
    }
  } else {
    for (size_t i = 0; i < n; ++i) {
      current[i] += across[i] * first;
      across[i] = 0;
    }
  }
}

void PictureByPasses::EndPass() {
  if (!m_image || !m_inPass) return;
  Fold(m_current, m_currentRow);
  if (m_currentRow + 1 < m_height) Fold(m_next, m_currentRow + 1);
  std::fill(m_next.begin(), m_next.end(), 0);
  m_inPass = false;
}

void PictureByPasses::Fold(std::vector<uint64_t>& sums, UINT outputRow) {
  // Every output pixel covers sourceWidth x sourceHeight units of weight:
  // what the pass lends each (its colours weighted by opacity, and its
  // opacity, exact sums) is its mean colour, weighing its opacity's share of
  // the pixel against what the passes before gave. Up to seven times a pixel.
  const double perArea = 1.0 / (255.0 * static_cast<double>(m_sourceWidth) * m_sourceHeight);
  uint8_t* cell = m_image->bgra.data() + static_cast<size_t>(outputRow) * m_width * kCellBytes;
  uint64_t* sum = sums.data();
  for (UINT x = 0; x < m_width; ++x, cell += kCellBytes, sum += 4) {
    if (sum[3] == 0) continue;  // nothing seen through (and nothing to clear)
    Cell c = ReadCell(cell);
    // (The sums stay below 2^53: doubles hold them exactly.)
    const double opacity = static_cast<double>(sum[3]);
    const double share = opacity * perArea;
    const double before = c.weight;
    const double total = before + share;
    for (int k = 0; k < 3; ++k) {
      const double given = static_cast<double>(sum[k]) / opacity * 257.0;
      const double mean = (c.colour[k] * before + given * share) / total;
      c.colour[k] = static_cast<uint16_t>(std::min(65535.0, mean + 0.5));
    }
    c.weight = static_cast<float>(total);
    WriteCell(cell, c);
    sum[0] = sum[1] = sum[2] = sum[3] = 0;
  }
}

void PictureByPasses::Finish() {
  if (!m_image) return;
  EndPass();
  // Each pixel's four bytes are written where its own cell was or where
  // that of a pixel before it was: one walk from the first makes them in
  // place. The bytes beyond are given back with the image.
  uint8_t* bytes = m_image->bgra.data();
  const size_t count = static_cast<size_t>(m_width) * m_height;
  for (size_t i = 0; i < count; ++i) {
    const Cell c = ReadCell(bytes + i * kCellBytes);
    uint8_t* out = bytes + i * 4;
    if (c.weight <= 0.0f) {
      std::memset(out, 0, 4);
      continue;
    }
    for (int k = 0; k < 3; ++k) out[k] = static_cast<uint8_t>((c.colour[k] + 128u) / 257u);
    out[3] = static_cast<uint8_t>(std::min(255.0, static_cast<double>(c.weight) * 255.0 + 0.5));
  }
  m_image->bgra.resize(count * 4);
  m_image = nullptr;
}

}  // namespace nvd3dx
