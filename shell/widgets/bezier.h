#pragma once
// Quadratic Bezier curves over three control points of 2, 3 or 4 floats:
//   Evaluate(t) = (1 - t)^2 p0 + 2 (1 - t) t p1 + t^2 p2, per component, for any t (values
//   outside 0..1 extrapolate).
#include "engine/math.h"

#include <array>

namespace moxa {

template <int N>
class QuadraticBezier {
 public:
  using Point = glm::vec<N, float, glm::defaultp>;

  QuadraticBezier() : _controlPts{Point(0), Point(0), Point(0)} {}
  QuadraticBezier(const Point& p0, const Point& p1, const Point& p2) : _controlPts{p0, p1, p2} {}

  void SetControlPoints(const Point& p0, const Point& p1, const Point& p2) { _controlPts = {p0, p1, p2}; }
  Point Evaluate(float t) const {
    float u = 1 - t;
    return u * u * _controlPts[0] + 2 * u * t * _controlPts[1] + t * t * _controlPts[2];
  }
  const std::array<Point, 3>& controlPoints() const { return _controlPts; }

 private:
  std::array<Point, 3> _controlPts;
};

class QuadraticBezier2 : public QuadraticBezier<2> {
 public:
  using QuadraticBezier<2>::QuadraticBezier;
};
class QuadraticBezier3 : public QuadraticBezier<3> {
 public:
  using QuadraticBezier<3>::QuadraticBezier;
};
class QuadraticBezier4 : public QuadraticBezier<4> {
 public:
  using QuadraticBezier<4>::QuadraticBezier;
};

}  // namespace moxa
