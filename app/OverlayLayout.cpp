#include "OverlayLayout.h"

#include <algorithm>
#include <numeric>

namespace {

bool Overlap(const OverlayText& a, const OverlayText& b) {
  return a.width > 0.0f && a.height > 0.0f && b.width > 0.0f && b.height > 0.0f && a.x < b.x + b.width &&
         b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

}  // namespace

void ArrangeOverlayTexts(std::vector<OverlayText>& texts, float screenWidth, float screenHeight, float margin,
                         float gap) {
  // First across: the places at the right were chosen for short texts.
  for (OverlayText& t : texts) {
    if (t.x + t.width > screenWidth) t.x = screenWidth - margin - t.width;
    t.x = std::max(t.x, 0.0f);
  }
  // The upper half is laid out from the top down, the lower half from the
  // bottom up; among texts at the same height the one drawn first keeps its place.
  std::vector<size_t> order(texts.size());
  std::iota(order.begin(), order.end(), size_t{0});
  const float middle = screenHeight / 2.0f;
  auto upper = [&](size_t i) { return texts[i].y < middle; };
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    if (upper(a) != upper(b)) return upper(a);
    return upper(a) ? texts[a].y < texts[b].y : texts[a].y > texts[b].y;
  });
  std::vector<size_t> placed;
  for (size_t i : order) {
    OverlayText& t = texts[i];
    const bool down = upper(i);
    // Each move clears one text placed before; a text can give way to each
    // of them at most once, as it only ever moves one way.
    for (size_t moves = 0; moves <= placed.size(); ++moves) {
      const OverlayText* obstacle = nullptr;
      for (size_t j : placed)
        if (Overlap(t, texts[j])) {
          obstacle = &texts[j];
          break;
        }
      if (!obstacle) break;
      t.y = down ? obstacle->y + obstacle->height + gap : obstacle->y - gap - t.height;
    }
    if (down)
      t.y = std::max(0.0f, std::min(t.y, screenHeight - t.height));
    else
      t.y = std::min(std::max(t.y, 0.0f), std::max(0.0f, screenHeight - t.height));
    placed.push_back(i);
  }
}
