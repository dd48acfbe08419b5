#pragma once
// Where the frame's overlay texts go. Each text has its own corner place, but
// the places were chosen for short texts: with real widths, at any screen
// scale, a text may run into another (the recording notice into the
// animation speed, the GPS block into "Telescope mode"). The texts are
// measured first and a text that would cover one already placed gives way:
// in the upper half it moves down below it, in the lower half up above it,
// so that the texts nearest their corner stay where they belong. A text
// placed near the right edge for a short text (the animation speed may have
// thirteen digits) is first moved left to end inside the view.
#include <string>
#include <vector>

struct OverlayText {
  float x = 0.0f, y = 0.0f;            // where the text is drawn (top left, pixels)
  float width = 0.0f, height = 0.0f;   // its measured box
  std::string text;
};

// Moves the texts (given in drawing order) inside the screen and so that no
// two boxes overlap: a text that runs past the right edge moves left to end
// `margin` pixels before it, and `gap` pixels are left between a moved text
// and the one it gave way to. Texts stay within the screen where they fit.
void ArrangeOverlayTexts(std::vector<OverlayText>& texts, float screenWidth, float screenHeight, float margin,
                         float gap);
