/*
 * Works out rectangle overlaps and bounds, affine transforms and short number text. Rectangle
 * results are built from the min and max edges, so a negative width or height is normalised on the
 * way. Transforms treat a point as a row vector, and the composing methods all go through concat,
 * where the left operand acts first.
 */
#include "kit/ui/Geometry.h"

#include <algorithm>
#include <cstdio>

namespace kit::ui {

bool Rect::intersects(const Rect& r) const {
  // Strict comparisons: rectangles that only share an edge do not meet.
  return minX() < r.maxX() && r.minX() < maxX() && minY() < r.maxY() && r.minY() < maxY();
}

Rect Rect::intersection(const Rect& r) const {
  if (!intersects(r)) return Rect();
  double x0 = std::max(minX(), r.minX()), y0 = std::max(minY(), r.minY());
  double x1 = std::min(maxX(), r.maxX()), y1 = std::min(maxY(), r.maxY());
  return {x0, y0, x1 - x0, y1 - y0};
}

Rect Rect::unionWith(const Rect& r) const {
  double x0 = std::min(minX(), r.minX()), y0 = std::min(minY(), r.minY());
  double x1 = std::max(maxX(), r.maxX()), y1 = std::max(maxY(), r.maxY());
  return {x0, y0, x1 - x0, y1 - y0};
}

Rect insetRect(const Rect& r, const EdgeInsets& in) {
  return {r.origin.x + in.left, r.origin.y + in.top, r.size.width - in.left - in.right,
          r.size.height - in.top - in.bottom};
}

AffineTransform AffineTransform::makeRotation(double radians) {
  double cs = std::cos(radians), sn = std::sin(radians);
  return {cs, sn, -sn, cs, 0, 0};
}

AffineTransform AffineTransform::concat(const AffineTransform& t) const {
  return {a * t.a + b * t.c,       a * t.b + b * t.d,       c * t.a + d * t.c,
          c * t.b + d * t.d,       tx * t.a + ty * t.c + t.tx, tx * t.b + ty * t.d + t.ty};
}

// The new step goes on the left, so it acts first: a translation by 10 scaled by 2 takes x = 3 to
// 6, then 16.
AffineTransform AffineTransform::scaled(double sx, double sy) const { return makeScale(sx, sy).concat(*this); }
AffineTransform AffineTransform::rotated(double r) const { return makeRotation(r).concat(*this); }
AffineTransform AffineTransform::translated(double x, double y) const {
  return makeTranslation(x, y).concat(*this);
}

AffineTransform AffineTransform::inverted() const {
  double det = a * d - b * c;
  // A zero determinant flattens the plane to a line or point, which cannot be undone; dividing by
  // it would give infinities or NaN.
  if (det == 0) return {};
  double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
  return {ia, ib, ic, id, -(tx * ia + ty * ic), -(tx * ib + ty * id)};
}

Size AffineTransform::applyToSize(Size s) const {
  Rect r = applyToRect(Rect(0, 0, s.width, s.height));
  return r.size;
}

// All four corners are needed, as a rotation changes which ones are outermost: a 10x20 rectangle
// turned a quarter becomes 20x10.
Rect AffineTransform::applyToRect(const Rect& r) const {
  Point p[4] = {apply({r.minX(), r.minY()}), apply({r.maxX(), r.minY()}), apply({r.minX(), r.maxY()}),
                apply({r.maxX(), r.maxY()})};
  double x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
  for (auto& q : p) {
    x0 = std::min(x0, q.x);
    x1 = std::max(x1, q.x);
    y0 = std::min(y0, q.y);
    y1 = std::max(y1, q.y);
  }
  return {x0, y0, x1 - x0, y1 - y0};
}

namespace {
std::string num(double v) {
  // Keeps tiny negative values from printing as "-0".
  if (std::fabs(v) < 0.005) v = 0;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  std::string s(buf);
  while (!s.empty() && s.back() == '0') s.pop_back();
  // The two decimals guarantee a point that stops the zero stripping, so "100.00" becomes "100."
  // and then "100", not "1".
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}
}  // namespace

std::string toString(const Rect& r) {
  return "{" + num(r.x()) + ", " + num(r.y()) + ", " + num(r.width()) + ", " + num(r.height()) + "}";
}
std::string toString(Point p) { return "(" + num(p.x) + ", " + num(p.y) + ")"; }
std::string toString(Size s) { return num(s.width) + "x" + num(s.height); }

}  // namespace kit::ui
