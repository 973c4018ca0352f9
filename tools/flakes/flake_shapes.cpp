#include "tools/flakes/flake_shapes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace packer {

namespace {

constexpr std::array<std::pair<const char*, FlakeShape>, 3> kShapeNames = {{
    {"round", FlakeShape::Round},
    {"soft", FlakeShape::Soft},
    {"crystal", FlakeShape::Crystal},
}};

constexpr double kPi = 3.14159265358979323846;

double Clamp01(double v) { return std::min(1.0, std::max(0.0, v)); }

uint8_t AlphaByte(double coverage) { return static_cast<uint8_t>(std::lround(Clamp01(coverage) * 255.0)); }

// Coverage of a pixel whose centre lies signedDistance inside an edge
// (negative: outside), for a band one pixel wide.
double EdgeCoverage(double signedDistance) { return Clamp01(signedDistance + 0.5); }

// dx, dy: the pixel's centre from the image's centre, both >= 0; radius:
// half the image's side.
double RoundCoverage(double dx, double dy, double radius) {
  return EdgeCoverage(radius - 0.5 - std::hypot(dx, dy));
}

double SoftCoverage(double dx, double dy, double radius) {
  const double d = std::hypot(dx, dy) / radius;
  return std::pow(Clamp01(1 - d * d), 1.6);
}

// Distance from (x, y) to the segment from (ax, ay) to (bx, by).
double SegmentDistance(double x, double y, double ax, double ay, double bx, double by) {
  const double vx = bx - ax, vy = by - ay;
  const double t = Clamp01(((x - ax) * vx + (y - ay) * vy) / (vx * vx + vy * vy));
  return std::hypot(x - ax - t * vx, y - ay - t * vy);
}

// The crystal seen from one arm: the point is first turned into the wedge
// from 0 to 30 degrees (six arms, each mirrored about itself), where one
// arm lies along the x axis with its branches above it.
double CrystalCoverage(double dx, double dy, double radius) {
  const double r = std::hypot(dx, dy);
  double angle = std::atan2(dy, dx);  // 0 to 90 degrees
  angle = std::fmod(angle, kPi / 3);
  if (angle > kPi / 6) angle = kPi / 3 - angle;
  const double x = r * std::cos(angle), y = r * std::sin(angle);

  const double reach = radius - 0.5;  // the arm's tip, half a pixel in
  const double halfWidth = std::max(0.5, radius / 14);
  const double cos60 = 0.5, sin60 = std::sqrt(3.0) / 2;
  double distance = SegmentDistance(x, y, 0, 0, reach - halfWidth, 0);
  // Two branches, the inner one longer, leaving the arm at 60 degrees; they
  // stay inside the wedge, so a neighbouring arm never cuts them.
  const struct {
    double at, length;
  } kBranches[] = {{0.42, 0.30}, {0.66, 0.20}};
  for (const auto& branch : kBranches) {
    const double ax = branch.at * reach, length = branch.length * reach;
    distance = std::min(distance, SegmentDistance(x, y, ax, 0, ax + length * cos60, length * sin60));
  }
  double coverage = EdgeCoverage(halfWidth - distance);
  // The hexagon at the centre, a corner on each arm: its edge in this wedge
  // faces 30 degrees.
  const double hexagon = std::max(1.0, 0.18 * reach);
  const double acrossEdge = x * std::cos(kPi / 6) + y * std::sin(kPi / 6);
  coverage = std::max(coverage, EdgeCoverage(hexagon * std::cos(kPi / 6) - acrossEdge));
  return coverage;
}

}  // namespace

std::optional<FlakeShape> ParseFlakeShape(const std::string& name) {
  for (const auto& [text, shape] : kShapeNames)
    if (name == text) return shape;
  return std::nullopt;
}

const char* FlakeShapeName(FlakeShape shape) {
  for (const auto& [text, value] : kShapeNames)
    if (value == shape) return text;
  return "?";
}

std::string FlakeShapeNames() {
  std::string names;
  for (const auto& entry : kShapeNames) names += (names.empty() ? "" : ", ") + std::string(entry.first);
  return names;
}

std::vector<uint8_t> DrawFlake(FlakeShape shape, int32_t size) {
  std::vector<uint8_t> alpha(static_cast<size_t>(size) * static_cast<size_t>(size));
  const double centre = (size - 1) / 2.0;
  const double radius = size / 2.0;
  for (int32_t y = 0; y < size; ++y) {
    for (int32_t x = 0; x < size; ++x) {
      const double dx = std::fabs(x - centre), dy = std::fabs(y - centre);
      double coverage = 0;
      switch (shape) {
        case FlakeShape::Round:
          coverage = RoundCoverage(dx, dy, radius);
          break;
        case FlakeShape::Soft:
          coverage = SoftCoverage(dx, dy, radius);
          break;
        case FlakeShape::Crystal:
          coverage = CrystalCoverage(dx, dy, radius);
          break;
      }
      alpha[static_cast<size_t>(y) * static_cast<size_t>(size) + static_cast<size_t>(x)] = AlphaByte(coverage);
    }
  }
  return alpha;
}

}  // namespace packer
