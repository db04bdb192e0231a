/*
 * Paints a synthetic dusk landscape pixel by pixel and shrinks pictures by averaging. Painting
 * works in coordinates from 0 to 1, so the same layout fits different sizes. Sky and ridge
 * functions supply a colour for each point above the horizon, and the lake reuses them at mirrored
 * points. One random generator feeds layout first and grain afterwards, so the order of draws is
 * part of the result.
 */
#include "picture.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace lumquist::sample {

namespace {

struct Rgb {
  double r, g, b;
};

Rgb mix(Rgb a, Rgb b, double t) {
  t = std::clamp(t, 0.0, 1.0);
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// Small deterministic generator (xorshift32); the grain must not depend on the platform.
struct Random {
  std::uint32_t state;
  double next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    // The state is below 2^32, so the result stays below 1.
    return static_cast<double>(state) / 4294967296.0;
  }
};

// Clamps before rounding, since grain can push a channel below 0 or above 255, where the cast
// would wrap.
std::uint8_t toByte(double v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 255.0))); }

}  // namespace

Picture paintLandscape(std::uint32_t width, std::uint32_t height, std::uint32_t seed) {
  Picture p{width, height, std::vector<std::uint8_t>(std::size_t{3} * width * height)};
  Random rnd{seed * 2654435761u + 12345u};
  const double phase1 = rnd.next() * 6.28, phase2 = rnd.next() * 6.28, phase3 = rnd.next() * 6.28;
  const double sunX = 0.25 + 0.5 * rnd.next();
  const double horizon = 0.62;
  const double w = width, h = height;

  const Rgb zenith{28, 40, 102}, dusk{232, 120, 72}, glow{255, 214, 140};
  const Rgb farRidge{92, 70, 110}, nearRidge{42, 32, 58};

  const auto sky = [&](double x, double y) {
    const double t = y / horizon;
    Rgb c = mix(zenith, dusk, std::pow(t, 1.6));
    // Scaling by w / h measures both axes in picture heights, which keeps the sun round in a wide
    // picture.
    const double dx = (x - sunX) * w / h, dy = y - (horizon - 0.09);
    const double d = std::sqrt(dx * dx + dy * dy);
    c = mix(c, glow, std::exp(-d * 7.0) * 0.9);
    if (d < 0.045) c = mix(c, Rgb{255, 246, 220}, 1.0 - d / 0.045 * 0.3);
    return c;
  };
  const auto ridge = [&](double x, double base, double amp, double ph) {
    return base - amp * (0.55 * std::sin(x * 7.0 + ph) + 0.3 * std::sin(x * 17.0 + ph * 1.7) +
                         0.15 * std::sin(x * 41.0 + ph * 2.3));
  };
  const auto land = [&](double x, double y, Rgb under) {
    // Smaller y is higher up, so a point below a ridge line is land. The near ridge is tested
    // first because it hides the far one.
    if (y > ridge(x, horizon - 0.02, 0.05, phase2)) return nearRidge;
    if (y > ridge(x, horizon - 0.07, 0.07, phase1)) return mix(farRidge, dusk, 0.15);
    return under;
  };

  for (std::uint32_t j = 0; j < height; ++j) {
    for (std::uint32_t i = 0; i < width; ++i) {
      const double x = i / w, y = j / h;
      Rgb c;
      if (y < horizon) {
        c = land(x, y, sky(x, y));
      } else {
        // The lake mirrors the scene above the horizon, rippled and darkened.
        const double depth = (y - horizon) / (1.0 - horizon);
        const double ripple = 0.004 * std::sin(y * h * 0.35 + phase3) * (0.3 + depth);
        // Reflects y about the horizon: y = 0.82 samples the scene at 1.24 - 0.82 = 0.42.
        const double my = std::max(0.0, 2 * horizon - y);
        c = mix(land(x + ripple, my, sky(x + ripple, my)), Rgb{20, 26, 48}, 0.25 + 0.5 * depth);
        if (y > 0.93) c = mix(c, Rgb{30, 44, 26}, (y - 0.93) / 0.07 * 0.8);  // reeds at the shore
      }
      // Film grain, a little stronger in each channel than in brightness.
      const double grain = (rnd.next() - 0.5) * 14.0;
      // The shared grain spans ±7 and each channel adds up to ±3 of its own. Separate statements
      // keep the draws in red, green, blue order.
      std::uint8_t* px = &p.rgb[(std::size_t{j} * width + i) * 3];
      px[0] = toByte(c.r + grain + (rnd.next() - 0.5) * 6.0);
      px[1] = toByte(c.g + grain + (rnd.next() - 0.5) * 6.0);
      px[2] = toByte(c.b + grain + (rnd.next() - 0.5) * 6.0);
    }
  }
  return p;
}

Picture scaleDown(const Picture& from, std::uint32_t width, std::uint32_t height) {
  Picture to{width, height, std::vector<std::uint8_t>(std::size_t{3} * width * height)};
  for (std::uint32_t j = 0; j < height; ++j) {
    // Neighbouring boxes share an edge, so no row is skipped: 10 rows reduced to 4 give 0-2, 2-5,
    // 5-7 and 7-10, ends excluded. The max keeps a box at least one row high, so n below is never
    // zero.
    const std::uint32_t y0 = j * from.height / height, y1 = std::max(y0 + 1, (j + 1) * from.height / height);
    for (std::uint32_t i = 0; i < width; ++i) {
      const std::uint32_t x0 = i * from.width / width, x1 = std::max(x0 + 1, (i + 1) * from.width / width);
      for (std::size_t k = 0; k < 3; ++k) {
        std::uint64_t sum = 0;
        for (std::uint32_t y = y0; y < y1; ++y) {
          for (std::uint32_t x = x0; x < x1; ++x) sum += from.rgb[(std::size_t{y} * from.width + x) * 3 + k];
        }
        const std::uint64_t n = std::uint64_t{y1 - y0} * (x1 - x0);
        // Adding n / 2 rounds to nearest: a sum of 7 over 4 pixels gives 9 / 4 = 2, not 1.
        to.rgb[(std::size_t{j} * width + i) * 3 + k] = static_cast<std::uint8_t>((sum + n / 2) / n);
      }
    }
  }
  return to;
}

}  // namespace lumquist::sample
