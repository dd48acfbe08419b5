#pragma once
// A picture made from its rows as a decoder gives them, one after the other,
// at its own size or reduced: each pixel of a reduced picture is the average
// of the area of the file's picture it covers (colours weighted by their
// opacity, so that see-through pixels lend no colour to their neighbours).
// Only the made picture and a few rows are held, whatever the file's size.
#include <cstdint>
#include <vector>

#include "ImageFile.h"

namespace nvd3dx {

// The size a width x height picture takes within `mostSide`: its own when it
// fits, else the longer side mostSide and the other in proportion (at least 1).
void FitWithin(uint64_t width, uint64_t height, UINT mostSide, UINT& fittedWidth, UINT& fittedHeight);

class PictureRows {
 public:
  // Makes `image` width x height (BGRA, top row first) from a
  // sourceWidth x sourceHeight picture whose rows come top first, or bottom
  // first. The picture is never made larger than the source. False when it
  // cannot be made.
  bool Begin(Image& image, UINT sourceWidth, UINT sourceHeight, UINT width, UINT height, bool bottomFirst);
  // Where the decoder may put the next row (sourceWidth BGRA pixels) before
  // handing it over with Row.
  uint8_t* RowBuffer() { return m_row.data(); }
  // The next row of the source (sourceWidth BGRA pixels).
  void Row(const uint8_t* bgra);
  // Whether every row of the source was given.
  bool Complete() const { return m_rowsGiven == m_sourceHeight; }

 private:
  void Flush(UINT outputRow);

  Image* m_image = nullptr;
  UINT m_sourceWidth = 0, m_sourceHeight = 0, m_width = 0, m_height = 0;
  bool m_bottomFirst = false, m_reduced = false;
  UINT m_rowsGiven = 0;
  std::vector<uint8_t> m_row;
  // For each source column: the first output column it covers, and how much
  // of it (the rest falls on the next one), in units of 1/width of a source
  // pixel.
  std::vector<UINT> m_firstColumn, m_firstWeight;
  // One source row reduced across, and the output row under way and the next
  // one (four sums a pixel: blue, green and red weighted by opacity, and
  // opacity).
  std::vector<uint64_t> m_across, m_current, m_next;
  UINT m_currentRow = 0;
};

// The same reduction of a picture whose pixels come in passes, each pass a
// regular lattice of the picture (an Adam7-interlaced PNG: pass p's row r is
// picture row startRow + r rowStep, its pixels at columns startColumn +
// i columnStep). Passes cover disjoint pixels, so each pixel is final when
// its pass gives it: each pass is reduced as its rows come (two output rows
// of exact sums), and what it adds to an output row is folded into the made
// picture once the pass has left that row. Between passes the made picture
// holds, for each pixel, the opacity given so far (a share of the pixel)
// and the colours given so far averaged by opacity, to 1/257th of a level,
// in place in the image's own pixels (10 bytes a pixel until Finish): each
// pixel then differs from the one-pass reduction by rounding alone (a level
// at most), however little opacity it has. Only the made picture and a few
// rows are held, whatever the file's size.
class PictureByPasses {
 public:
  // `image` will be width x height (within the source's size), from a
  // sourceWidth x sourceHeight picture. False when it cannot be made, or
  // when the source is not larger (then it is read whole, as it is).
  bool Begin(Image& image, UINT sourceWidth, UINT sourceHeight, UINT width, UINT height);
  // Where the decoder may put a pass's row (up to sourceWidth BGRA pixels).
  uint8_t* RowBuffer() { return m_row.data(); }
  // A row of the current pass: `count` BGRA pixels of picture row `row`, at
  // columns firstColumn, firstColumn + columnStep, ... Within a pass rows
  // come top first.
  void PassRow(UINT row, UINT firstColumn, UINT columnStep, UINT count, const uint8_t* bgra);
  // After a pass's last row.
  void EndPass();
  // After the last pass: the image's pixels take their final form.
  void Finish();

 private:
  void Fold(std::vector<uint64_t>& sums, UINT outputRow);

  Image* m_image = nullptr;
  UINT m_sourceWidth = 0, m_sourceHeight = 0, m_width = 0, m_height = 0;
  std::vector<uint8_t> m_row;
  std::vector<UINT> m_firstColumn, m_firstWeight;
  std::vector<uint64_t> m_across, m_current, m_next;
  UINT m_currentRow = 0;
  bool m_inPass = false;
};

}  // namespace nvd3dx
