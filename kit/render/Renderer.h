#pragma once
// Renderer: draws a view tree into pixels with QPainter.
//
// It walks the tree as the phone's compositor would: each view in its
// superview's coordinates (centre, bounds origin and transform), with its
// alpha, shadow, background, corner radius, clipping and border, then what the
// view itself shows (labels with attributed ranges and wrapping, pictures by
// content mode, buttons in their state, text fields with their text or
// placeholder, table separators, progress overlays, spinners and other small
// controls), then its subviews in order. Views that draw their own content
// implement SelfDrawing. Text goes through FontBook, so it is drawn where the
// TextMeasurer measured it. The tree is not changed except that layout is
// brought up to date first (layoutIfNeeded). Main thread only.
#include <QImage>
#include <QPainter>
#include <string>

#include "kit/ui/View.h"

namespace kit::render {

// Implemented by views that draw their own content (a video picture).
class SelfDrawing {
 public:
  virtual ~SelfDrawing() = default;
  // Draws into the view's bounds (the painter is in the view's coordinates).
  virtual void drawContent(QPainter& painter) const = 0;
};

class Renderer {
 public:
  // The tree under root, drawn into an image of root's bounds size x scale.
  // The image starts filled with background (transparent by default).
  static QImage render(kit::ui::View& root, double scale = 1.0, QColor background = Qt::transparent);
  // Draws root and its subtree with root's bounds origin at the painter's origin.
  static void draw(kit::ui::View& root, QPainter& painter);
  // render() then writes a PNG file; false when the file cannot be written.
  static bool saveScreenshot(kit::ui::View& root, const std::string& file, double scale = 1.0,
                             QColor background = Qt::white);
};

QColor toQColor(const kit::ui::Color& c);

}  // namespace kit::render
