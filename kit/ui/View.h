#pragma once
// View: a node of the retained view tree.
//
// A view has a frame in its superview's coordinates (derived from its centre,
// bounds size and transform), bounds for its own content, look properties that
// a renderer reads (colour, alpha, corner radius, border, shadow, clipping), a
// tag, z-ordered subviews and gesture recognisers. It lays out its subviews in
// layoutSubviews() when marked with setNeedsLayout(), answers hit tests and
// receives touches. A superview owns its subviews (shared_ptr); the superview and
// window links are non-owning back links cleared when the view is removed, so a
// removed subtree is freed with its last owner. Main thread only.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/ui/Animator.h"
#include "kit/ui/Color.h"
#include "kit/ui/Geometry.h"
#include "kit/ui/Responder.h"

namespace kit::ui {

class GestureRecognizer;
class ViewController;
class Window;
struct Touch;

enum class ContentMode {
  ScaleToFill,
  ScaleAspectFit,
  ScaleAspectFill,
  Redraw,
  Center,
  Top,
  Bottom,
  Left,
  Right,
  TopLeft,
  TopRight,
  BottomLeft,
  BottomRight,
};

class View : public Responder {
 public:
  explicit View(const Rect& frame = Rect());
  ~View() override;
  View(const View&) = delete;
  View& operator=(const View&) = delete;

  // Geometry ------------------------------------------------------------------
  // The bounding box of the transformed bounds, in the superview's coordinates.
  Rect frame() const;
  void setFrame(const Rect& frame);
  Rect bounds() const { return bounds_; }
  void setBounds(const Rect& bounds);
  Point center() const { return center_; }
  void setCenter(Point c);
  // Applied about the centre (scale, rotation).
  AffineTransform transform() const { return transform_; }
  void setTransform(const AffineTransform& t);

  // Look (read by the renderer; changing them needs no layout) ------------------
  Color backgroundColor = Color::clear();
  double alpha = 1.0;
  bool hidden = false;
  bool opaque = false;
  bool clipsToBounds = false;
  double cornerRadius = 0;
  double borderWidth = 0;
  Color borderColor = Color::blackColor();
  Color shadowColor = Color::blackColor();
  Size shadowOffset{0, -3};
  double shadowOpacity = 0;
  double shadowRadius = 3;
  ContentMode contentMode = ContentMode::ScaleToFill;
  Color tintColor = Color::rgb(0, 122, 255);

  // Identity and interaction ----------------------------------------------------
  int tag = 0;
  bool userInteractionEnabled = true;
  bool multipleTouchEnabled = false;
  bool exclusiveTouch = false;
  std::string accessibilityIdentifier;

  // Tree ----------------------------------------------------------------------
  View* superview() const { return superview_; }  // non-owning: the superview owns us
  const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
  // Adds on top; a view that has a superview (this one included) moves here.
  void addSubview(const std::shared_ptr<View>& view);
  void insertSubview(const std::shared_ptr<View>& view, size_t index);
  void insertSubviewBelow(const std::shared_ptr<View>& view, const View* sibling);
  void insertSubviewAbove(const std::shared_ptr<View>& view, const View* sibling);
  void removeFromSuperview();
  // Removes every subview (safe where a loop over subviews() would not be).
  void removeAllSubviews();
  void bringSubviewToFront(const View* view);
  void sendSubviewToBack(const View* view);
  void exchangeSubviews(size_t a, size_t b);
  // Depth-first search of this view and its subviews; nullptr when none has it.
  std::shared_ptr<View> viewWithTag(int tag);
  bool isDescendantOfView(const View* view) const;
  Window* window() const;
  // The controller whose root view this is (non-owning back link), if any.
  ViewController* viewController() const { return controller_; }
  std::shared_ptr<View> sharedView() { return sharedAs<View>(); }

  // Layout --------------------------------------------------------------------
  void setNeedsLayout();
  bool needsLayout() const { return needsLayout_; }
  // Runs layoutSubviews on this view and then its subviews where marked.
  void layoutIfNeeded();
  virtual void layoutSubviews() {}
  virtual Size sizeThatFits(Size size) const { return bounds_.size; }
  void sizeToFit();
  // Display requests are recorded for the renderer.
  void setNeedsDisplay() { ++displayGeneration_; }
  uint64_t displayGeneration() const { return displayGeneration_; }

  // Coordinates ---------------------------------------------------------------
  // to == nullptr: window coordinates (the root of this view's tree).
  Point convertPointTo(Point p, const View* to) const;
  Point convertPointFrom(Point p, const View* from) const;
  Rect convertRectTo(const Rect& r, const View* to) const;
  Rect convertRectFrom(const Rect& r, const View* from) const;

  // Hit testing and touches -----------------------------------------------------
  // Views fainter than this let touches through (and are not drawn for a finger).
  static constexpr double kMinimumHitAlpha = 0.01;
  // The deepest visible, interactive view containing p (own coordinates).
  virtual std::shared_ptr<View> hitTest(Point p);
  virtual bool pointInside(Point p) const;
  void addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer);
  void removeGestureRecognizer(const GestureRecognizer* recognizer);
  const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const { return recognizers_; }
  // Whether this view and all its ancestors are shown (not hidden, alpha > 0).
  bool isVisibleInTree() const;
  // Ends editing of the first responder inside this view.
  bool endEditing(bool force);

  // Animations (blocks run now; completion after delay + duration on the clock).
  static void animateWithDuration(double duration, const std::function<void()>& animations,
                                  Animator::Completion completion = {});
  static void animateWithDuration(double duration, double delay, AnimationCurve curve,
                                  const std::function<void()>& animations, Animator::Completion completion = {});

  // Hooks -----------------------------------------------------------------------
  virtual void willMoveToSuperview(View* newSuperview) {}
  virtual void didMoveToSuperview() {}
  virtual void didMoveToWindow() {}
  virtual void didAddSubview(View* subview) {}
  virtual void willRemoveSubview(View* subview) {}
  // Called once after a layout from an interface file has been built.
  virtual void awakeFromNib() {}

  // Test and debug --------------------------------------------------------------
  // Text a test finds this view by (labels, buttons, fields); empty when none.
  virtual std::string displayedText() const { return {}; }
  // Extra words for the tree dump ("text=\"OK\" selected").
  virtual std::string describeState() const { return {}; }

  Responder* nextResponder() const override;

 protected:
  // Called after the bounds size changed (marks the view for layout).
  virtual void boundsSizeDidChange() {}

 private:
  friend class ViewController;
  friend class Window;
  void attach(View* superview);
  void detach();
  void setWindowRecursive(Window* w);
  Point toSuperview(Point p) const;
  Point fromSuperview(Point p) const;

  Point center_;
  Rect bounds_;
  AffineTransform transform_;
  View* superview_ = nullptr;           // owns us; cleared when we are removed
  Window* window_ = nullptr;            // the root of our tree (it owns us through the tree), if any
  ViewController* controller_ = nullptr;  // the controller whose view we are; it owns us
  std::vector<std::shared_ptr<View>> subviews_;
  std::vector<std::shared_ptr<GestureRecognizer>> recognizers_;
  bool needsLayout_ = true;
  uint64_t displayGeneration_ = 0;
};

// Convenience: std::make_shared<T>(args...) for views.
template <class T, class... A>
std::shared_ptr<T> make(A&&... args) {
  return std::make_shared<T>(std::forward<A>(args)...);
}

}  // namespace kit::ui
