#pragma once
// What the sweep's crawler reads off the view tree, shared by its parts
// (finding the controls, acting on them): where a view lies for a finger,
// what it shows, how a list is looked over, and where a page's link leads.
// Plain functions of the tree as it is; main thread only.
#include <algorithm>
#include <cctype>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "kit/ui/Button.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/Image.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Keyboard.h"
#include "kit/ui/RefreshControls.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/TableView.h"
#include "kit/ui/View.h"
#include "kit/ui/Window.h"

namespace e2e::sweep::views {

using namespace kit::ui;

// The nearest ancestor of a type.
template <class T>
T* enclosing(View& view) {
  for (View* v = view.superview(); v; v = v->superview())
    if (auto* t = dynamic_cast<T*>(v)) return t;
  return nullptr;
}

inline bool hasTapRecogniser(const View& view) {
  for (const auto& r : view.gestureRecognizers())
    if (auto* tap = dynamic_cast<const TapGestureRecognizer*>(r.get());
        tap && r->enabled && tap->numberOfTapsRequired == 1)
      return true;
  return false;
}

// The first text shown in the view's subtree.
inline std::string firstText(const View& view) {
  if (view.hidden || view.alpha <= 0) return {};
  if (!view.displayedText().empty()) return view.displayedText();
  for (const auto& s : view.subviews())
    if (auto t = firstText(*s); !t.empty()) return t;
  return {};
}

// The name of the asset picture a view shows itself (not a loaded one,
// which has none).
inline std::string ownPicture(const View& view) {
  if (auto* b = dynamic_cast<const Button*>(&view)) {
    if (auto i = b->currentImage(); i && !i->name().empty()) return i->name();
    if (auto i = b->currentBackgroundImage(); i && !i->name().empty()) return i->name();
  }
  if (auto* i = dynamic_cast<const ImageView*>(&view); i && i->image) return i->image->name();
  return {};
}

inline std::string firstPicture(const View& view) {
  if (view.hidden || view.alpha <= 0) return {};
  if (auto p = ownPicture(view); !p.empty()) return p;
  for (const auto& s : view.subviews())
    if (auto t = firstPicture(*s); !t.empty()) return t;
  return {};
}

inline Rect intersect(const Rect& a, const Rect& b) {
  double x0 = std::max(a.x(), b.x()), y0 = std::max(a.y(), b.y());
  double x1 = std::min(a.x() + a.width(), b.x() + b.width()), y1 = std::min(a.y() + a.height(), b.y() + b.height());
  if (x1 <= x0 || y1 <= y0) return Rect(0, 0, 0, 0);
  return Rect(x0, y0, x1 - x0, y1 - y0);
}

// The part of the view a finger can see: its window rectangle cut by the
// window and by every ancestor that clips (scroll views clip their content).
inline Rect visiblePart(View& view, Window& window) {
  Rect r = intersect(view.convertRectTo(view.bounds(), nullptr), window.bounds());
  for (View* v = view.superview(); v && r.width() > 0; v = v->superview())
    if (v->clipsToBounds || dynamic_cast<ScrollView*>(v)) r = intersect(r, v->convertRectTo(v->bounds(), nullptr));
  return r;
}

// Whether a tap at the point reaches the view (or something inside it, or,
// when the view lets touches through, the view it sits in).
inline bool reaches(Window& window, View& view, Point at) {
  if (Keyboard::isVisible() && Keyboard::frame().contains(at)) return false;
  auto hit = window.hitTest(window.convertPointFrom(at, nullptr));
  if (!hit) return false;
  if (hit->isDescendantOfView(&view)) return true;
  if (view.isDescendantOfView(hit.get()))
    for (View* v = &view; v && v != hit.get(); v = v->superview())
      if (!v->userInteractionEnabled) return true;
  return false;
}

// Scrolls the scroll view (if need be) so that a rectangle of its content is
// in sight, as a user's drag would: its top a little below the view's top,
// within the content.
inline void reveal(ScrollView& scroll, const Rect& r) {
  const Rect shown = scroll.bounds();
  if (r.y() >= shown.y() && r.y() + r.height() <= shown.y() + shown.height() && r.x() >= shown.x() &&
      r.x() + r.width() <= shown.x() + shown.width())
    return;
  const Point lo = scroll.minimumContentOffset(), hi = scroll.maximumContentOffset();
  scroll.setContentOffset({std::clamp(r.x() - 8, lo.x, std::max(lo.x, hi.x)),
                           std::clamp(r.y() - 8, lo.y, std::max(lo.y, hi.y))},
                          false);
  scroll.layoutIfNeeded();
}

// A list looked over row by row without asking for its next page: its
// load-more footer (which asks when the list is scrolled to its end, as a
// user's look would) is hidden while the look lasts. The rows of later pages
// repeat the kinds of the first.
class NoPagingOn {
 public:
  explicit NoPagingOn(ScrollView& list) {
    for (const auto& sub : list.subviews())
      if (auto footer = std::dynamic_pointer_cast<LoadMoreFooter>(sub); footer && !footer->hidden) {
        footer->hidden = true;
        hidden_.push_back(footer);
      }
  }
  ~NoPagingOn() {
    for (const auto& footer : hidden_) footer->hidden = false;
  }
  NoPagingOn(const NoPagingOn&) = delete;
  NoPagingOn& operator=(const NoPagingOn&) = delete;

 private:
  std::vector<std::shared_ptr<LoadMoreFooter>> hidden_;
};

// The paging scroll view around the view that shows another of its pages,
// or nullptr.
inline ScrollView* pagerShowingAnother(View& view) {
  for (View* v = view.superview(); v; v = v->superview())
    if (auto* pager = dynamic_cast<ScrollView*>(v); pager && pager->pagingEnabled) {
      const Rect r = view.convertRectTo(view.bounds(), pager);
      if (intersect(r, pager->bounds()).width() < 1) return pager;
    }
  return nullptr;
}

// "^H<section>" or "^F<section>" when the view is a section's header or
// footer of the table, else "".
inline std::string sectionViewStep(TableView& table, const View& view) {
  for (long s = 0; s < table.numberOfSections(); ++s) {
    if (table.headerViewForSection(s).get() == &view) return "^H" + std::to_string(s);
    if (table.footerViewForSection(s).get() == &view) return "^F" + std::to_string(s);
  }
  return {};
}

// The address as a user's trace shows it: without the scheme, host and port
// (a stand-in's port differs from run to run).
inline std::string pageAddress(const std::string& address) {
  const auto scheme = address.find("://");
  if (scheme == std::string::npos) return address;
  const auto path = address.find('/', scheme + 3);
  return path == std::string::npos ? "/" : address.substr(path);
}

// Where a link leads, by kind: its address without the values it carries
// (the venue's rooms "#cid=1024" and "#cid=1033" lead to one kind of screen).
inline std::string leadsTo(const std::string& address) {
  auto keys = [](const std::string& part) {
    std::set<std::string> names;
    std::stringstream in(part);
    for (std::string pair; std::getline(in, pair, '&');) names.insert(pair.substr(0, pair.find('=')));
    std::string out;
    for (const auto& n : names) out += n + ",";
    return out;
  };
  const std::string path = pageAddress(address);
  const auto hash = path.find('#');
  const std::string beforeHash = path.substr(0, hash);
  const auto query = beforeHash.find('?');
  return beforeHash.substr(0, query) + "?" + (query == std::string::npos ? "" : keys(beforeHash.substr(query + 1))) +
         "#" + (hash == std::string::npos ? "" : keys(path.substr(hash + 1)));
}

// Digits aside: a countdown's or a count's figures are not what a control is.
inline std::string withoutFigures(const std::string& text) {
  std::string out;
  for (char c : text) out += std::isdigit(static_cast<unsigned char>(c)) ? '#' : c;
  return out;
}

}  // namespace e2e::sweep::views
