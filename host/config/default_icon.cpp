// The application icon: a rounded violet square with a white "V", drawn at
// compile time into 32 x 32 RGBA pixels (row by row, 8 bits per channel).
#include <array>
#include <cstdint>

#include "config/app_config.h"

namespace velmor {
namespace {

constexpr int kSide = 32;

constexpr double csqrt(double x) {
  if (x <= 0) return 0;
  double r = x > 1 ? x : 1;
  for (int i = 0; i < 40; ++i) r = 0.5 * (r + x / r);
  return r;
}

constexpr double clamp01(double v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

// Distance from p to the segment a-b.
constexpr double segment_distance(double px, double py, double ax, double ay, double bx, double by) {
  double dx = bx - ax, dy = by - ay;
  double t = clamp01(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy));
  double ex = px - (ax + t * dx), ey = py - (ay + t * dy);
  return csqrt(ex * ex + ey * ey);
}

// Signed distance to a rounded square covering the whole icon.
constexpr double rounded_square_distance(double px, double py) {
  constexpr double half = kSide / 2.0, radius = 7.0;
  double qx = (px > half ? px - half : half - px) - (half - radius);
  double qy = (py > half ? py - half : half - py) - (half - radius);
  double ox = qx > 0 ? qx : 0, oy = qy > 0 ? qy : 0;
  double inside = qx > qy ? qx : qy;
  return csqrt(ox * ox + oy * oy) + (inside < 0 ? inside : 0) - radius;
}

constexpr std::array<std::uint8_t, kSide * kSide * 4> draw_icon() {
  std::array<std::uint8_t, kSide * kSide * 4> px{};
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      double cx = x + 0.5, cy = y + 0.5;
      double shape = clamp01(0.5 - rounded_square_distance(cx, cy));
      // Diagonal gradient from violet to magenta.
      double t = (cx + cy) / (2.0 * kSide);
      double r = 0x7c + t * (0xd9 - 0x7c), g = 0x3a + t * (0x46 - 0x3a), b = 0xed + t * (0xef - 0xed);
      double stroke = 1.7;
      double d1 = segment_distance(cx, cy, 9.0, 9.5, 16.0, 23.0);
      double d2 = segment_distance(cx, cy, 23.0, 9.5, 16.0, 23.0);
      double mark = clamp01(0.5 - ((d1 < d2 ? d1 : d2) - stroke));
      r += (255 - r) * mark;
      g += (255 - g) * mark;
      b += (255 - b) * mark;
      std::size_t i = static_cast<std::size_t>(y * kSide + x) * 4;
      px[i + 0] = static_cast<std::uint8_t>(r + 0.5);
      px[i + 1] = static_cast<std::uint8_t>(g + 0.5);
      px[i + 2] = static_cast<std::uint8_t>(b + 0.5);
      px[i + 3] = static_cast<std::uint8_t>(shape * 255 + 0.5);
    }
  }
  return px;
}

constexpr auto kIconPixels = draw_icon();

}  // namespace

Icon default_window_icon() {
  return Icon{kSide, kSide, std::span<const std::uint8_t>(kIconPixels.data(), kIconPixels.size())};
}

}  // namespace velmor
