#pragma once
// Geometry of the view tree: points, sizes, rectangles, edge insets and affine
// transforms, all in double-precision points of the screen (y grows downwards).
// Plain values; any thread may use them.
#include <cmath>
#include <ostream>
#include <string>

namespace kit::ui {

// Points and sizes have constructors, so that Point(x, y) and Size(w, h) build
// with every compiler (parenthesised aggregate initialisation is not
// everywhere yet); braces work as before.
struct Point {
  double x = 0;
  double y = 0;
  constexpr Point() = default;
  constexpr Point(double px, double py) : x(px), y(py) {}
  friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
  double width = 0;
  double height = 0;
  constexpr Size() = default;
  constexpr Size(double w, double h) : width(w), height(h) {}
  friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
  Point origin;
  Size size;

  Rect() = default;
  Rect(double x, double y, double w, double h) : origin{x, y}, size{w, h} {}
  Rect(Point o, Size s) : origin(o), size(s) {}

  double x() const { return origin.x; }
  double y() const { return origin.y; }
  double width() const { return size.width; }
  double height() const { return size.height; }
  double minX() const { return std::fmin(origin.x, origin.x + size.width); }
  double minY() const { return std::fmin(origin.y, origin.y + size.height); }
  double maxX() const { return std::fmax(origin.x, origin.x + size.width); }
  double maxY() const { return std::fmax(origin.y, origin.y + size.height); }
  double midX() const { return origin.x + size.width / 2; }
  double midY() const { return origin.y + size.height / 2; }
  Point center() const { return {midX(), midY()}; }
  bool isEmpty() const { return size.width <= 0 || size.height <= 0; }

  // Half-open containment: the right and bottom edges are outside.
  bool contains(Point p) const {
    return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY();
  }
  bool intersects(const Rect& r) const;
  Rect intersection(const Rect& r) const;  // empty Rect() when they do not meet
  Rect unionWith(const Rect& r) const;
  Rect offsetBy(double dx, double dy) const { return {origin.x + dx, origin.y + dy, size.width, size.height}; }
  Rect insetBy(double dx, double dy) const {
    return {origin.x + dx, origin.y + dy, size.width - 2 * dx, size.height - 2 * dy};
  }
  friend bool operator==(const Rect&, const Rect&) = default;
};

struct EdgeInsets {
  double top = 0;
  double left = 0;
  double bottom = 0;
  double right = 0;
  friend bool operator==(const EdgeInsets&, const EdgeInsets&) = default;
};

Rect insetRect(const Rect& r, const EdgeInsets& in);

// The matrix [a b 0; c d 0; tx ty 1] applied as x' = a x + c y + tx, y' = b x + d y + ty.
struct AffineTransform {
  double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

  static AffineTransform identity() { return {}; }
  static AffineTransform makeScale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
  static AffineTransform makeRotation(double radians);
  static AffineTransform makeTranslation(double x, double y) { return {1, 0, 0, 1, x, y}; }

  AffineTransform scaled(double sx, double sy) const;   // scale first, then this
  AffineTransform rotated(double radians) const;         // rotate first, then this
  AffineTransform translated(double x, double y) const;  // translate first, then this
  AffineTransform concat(const AffineTransform& then) const;  // this first, then `then`
  AffineTransform inverted() const;  // identity when not invertible
  bool isIdentity() const { return *this == AffineTransform{}; }

  Point apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
  Size applyToSize(Size s) const;  // absolute extent of the transformed size
  Rect applyToRect(const Rect& r) const;  // bounding box of the transformed rectangle
  friend bool operator==(const AffineTransform&, const AffineTransform&) = default;
};

// "{x, y, w, h}" with up to 2 decimals, for tree dumps and failure messages.
std::string toString(const Rect& r);
std::string toString(Point p);
std::string toString(Size s);
inline std::ostream& operator<<(std::ostream& os, const Rect& r) { return os << toString(r); }
inline std::ostream& operator<<(std::ostream& os, Point p) { return os << toString(p); }
inline std::ostream& operator<<(std::ostream& os, Size s) { return os << toString(s); }

}  // namespace kit::ui
