// The crawler's eyes: finding what a screen offers a finger (its controls,
// rows, fields, wheels and the links of its pages), telling them apart by what
// they are, and finding each again where it lies.
#include "tests/e2e/sweep/ScreenCrawler.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <regex>
#include <sstream>

#include "kit/ui/CollectionView.h"
#include "kit/ui/PickerView.h"
#include "kit/ui/Switch.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TableViewCell.h"
#include "kit/ui/TextField.h"
#include "kit/ui/TextView.h"
#include "kit/ui/WebView.h"
#include "tests/e2e/sweep/CrawlerViews.h"

namespace e2e::sweep {

using namespace kit::ui;
using namespace views;

namespace {
// Rows of one kind in a list that are looked at: the first, and the next
// while they lead elsewhere than the rows before them.
constexpr int kMaxAlikeRows = 12;
// The steps (points) in which a page is looked over for its links.
constexpr double kLinkStepX = 8, kLinkStepY = 6;
}  // namespace

const char* kindName(TargetKind kind) {
  switch (kind) {
    case TargetKind::Control: return "control";
    case TargetKind::Cell: return "cell";
    case TargetKind::Gesture: return "tap area";
    case TargetKind::Field: return "field";
    case TargetKind::Wheel: return "wheel";
    case TargetKind::Tab: return "tab";
    case TargetKind::Link: return "link";
  }
  return "?";
}

// Finding the controls -------------------------------------------------------------------

std::string ScreenCrawler::locatorOf(View& view) const {
  std::vector<std::string> steps;
  View* v = &view;
  while (v && v != window_) {
    if (auto* cell = dynamic_cast<TableViewCell*>(v)) {
      if (auto* table = enclosing<TableView>(*cell))
        if (auto ip = table->indexPathForCell(cell)) {
          steps.push_back("@" + std::to_string(ip->section) + "." + std::to_string(ip->row));
          v = table;
          continue;
        }
    }
    if (auto* cell = dynamic_cast<CollectionViewCell*>(v)) {
      if (auto* grid = enclosing<CollectionView>(*cell))
        if (auto ip = grid->indexPathForCell(cell)) {
          steps.push_back("@" + std::to_string(ip->section) + "." + std::to_string(ip->row));
          v = grid;
          continue;
        }
    }
    View* parent = v->superview();
    if (!parent) return {};
    if (auto* table = dynamic_cast<TableView*>(parent)) {
      // A section's header or footer: built only while in sight, found
      // again by its section.
      if (auto step = sectionViewStep(*table, *v); !step.empty()) {
        steps.push_back(step);
        v = parent;
        continue;
      }
    }
    const std::string name = v->className();
    int rank = 0;
    for (const auto& s : parent->subviews()) {
      if (s.get() == v) break;
      if (s->className() == name) ++rank;
    }
    steps.push_back(name + "#" + std::to_string(rank));
    v = parent;
  }
  std::string out;
  for (auto it = steps.rbegin(); it != steps.rend(); ++it) out += "/" + *it;
  return out;
}

std::shared_ptr<View> ScreenCrawler::locate(const std::string& locator) {
  window_->layoutIfNeeded();
  std::shared_ptr<View> at = window_->sharedView();
  std::stringstream in(locator);
  std::string step;
  std::getline(in, step, '/');  // the empty part before the first '/'
  while (at && std::getline(in, step, '/')) {
    // A link's point of the page follows its scroll view's locator.
    if (const auto bang = step.find('!'); bang != std::string::npos) step.resize(bang);
    if (step.rfind('^', 0) == 0) {
      auto* table = dynamic_cast<TableView*>(at.get());
      const long section = std::atol(step.substr(2).c_str());
      if (!table || section >= table->numberOfSections()) return nullptr;
      const bool header = step[1] == 'H';
      reveal(*table, header ? table->rectForHeaderInSection(section) : table->rectForFooterInSection(section));
      at = header ? table->headerViewForSection(section) : table->footerViewForSection(section);
      continue;
    }
    if (step.rfind('@', 0) == 0) {
      const auto dot = step.find('.');
      const IndexPath ip = IndexPath::indexPathForRow(std::atol(step.substr(dot + 1).c_str()),
                                                      std::atol(step.substr(1, dot - 1).c_str()));
      if (auto* table = dynamic_cast<TableView*>(at.get())) {
        if (ip.section >= table->numberOfSections() || ip.row >= table->numberOfRowsInSection(ip.section))
          return nullptr;
        table->scrollToRowAtIndexPath(ip, TableViewScrollPosition::None, false);
        table->layoutIfNeeded();
        at = table->cellForRowAtIndexPath(ip);
      } else if (auto* grid = dynamic_cast<CollectionView*>(at.get())) {
        if (ip.section >= grid->numberOfSections() || ip.row >= grid->numberOfItemsInSection(ip.section))
          return nullptr;
        grid->scrollToItemAtIndexPath(ip, CollectionViewScrollPosition::None, false);
        grid->layoutIfNeeded();
        at = grid->cellForItemAtIndexPath(ip);
      } else {
        return nullptr;
      }
      continue;
    }
    const auto hash = step.rfind('#');
    const std::string name = step.substr(0, hash);
    int rank = std::atoi(step.substr(hash + 1).c_str());
    std::shared_ptr<View> next;
    for (const auto& s : at->subviews())
      if (s->className() == name && rank-- == 0) {
        next = s;
        break;
      }
    at = next;
  }
  return at;
}

std::string ScreenCrawler::labelOf(View& view) const {
  if (auto* field = dynamic_cast<TextField*>(&view))
    return field->placeholder.empty() ? "(field)" : field->placeholder;
  if (auto* picker = enclosing<PickerView>(view)) {
    for (long c = 0; c < picker->numberOfComponents(); ++c)
      if (picker->wheelOfComponent(c).get() == &view)
        return "wheel " + std::to_string(c) + " at " + picker->titleForRow(picker->selectedRowInComponent(c), c);
  }
  if (auto t = firstText(view); !t.empty()) return t;
  if (auto p = firstPicture(view); !p.empty()) return "[" + p + "]";
  return "(" + view.className() + ")";
}

std::string ScreenCrawler::rowKind(View& cell) const {
  std::string out = cell.className();
  if (auto* c = dynamic_cast<TableViewCell*>(&cell))
    out += "|" + std::to_string(static_cast<int>(c->accessoryType)) + (c->accessoryView ? "+" : "") + "|" +
           std::to_string(static_cast<int>(c->selectionStyle));
  // What it is made of, as drawn: the views in sight, their asset pictures
  // and the titles of their buttons; not the texts of its labels, which are
  // its data (a course's name, a price).
  std::function<void(View&)> walk = [&](View& v) {
    if (v.hidden || v.alpha <= 0) return;
    out += "(" + v.className();
    if (auto picture = ownPicture(v); !picture.empty()) out += "[" + picture + "]";
    if (auto* b = dynamic_cast<Button*>(&v)) out += "\"" + withoutFigures(b->currentTitle()) + "\"";
    for (const auto& sub : v.subviews()) walk(*sub);
    out += ")";
  };
  for (const auto& sub : cell.subviews()) walk(*sub);
  return out;
}

std::vector<Target> ScreenCrawler::targetsOnTop(bool throughTables) {
  window_->layoutIfNeeded();
  std::vector<Target> out;
  std::set<std::string> seen;
  lastRepeats_ = 0;
  auto add = [&](View& v, TargetKind kind, const std::string& what = {}) -> Target* {
    Target t{kind, locatorOf(v), labelOf(v)};
    t.isSwitch = dynamic_cast<Switch*>(&v) != nullptr;
    switch (kind) {
      case TargetKind::Cell: t.what = what; break;
      case TargetKind::Gesture: t.what = v.className() + ownPicture(v); break;
      case TargetKind::Wheel: t.what = "wheel"; break;
      default: t.what = withoutFigures(t.label);
    }
    if (auto* cell = dynamic_cast<TableViewCell*>(&v))
      t.looksTappable = cell->selectionStyle != TableViewCellSelectionStyle::None ||
                        cell->accessoryType != TableViewCellAccessoryType::None || cell->accessoryView;
    if (hooks_.isTab && hooks_.isTab(v)) t.kind = TargetKind::Tab;
    if (t.locator.empty() || !seen.insert(t.locator).second) return nullptr;
    out.push_back(t);
    return &out.back();
  };
  std::function<void(const std::shared_ptr<View>&)> walk;
  // The rows of a section (or the items of a grid's), each scrolled into
  // sight: a row tried when no row before it in the section is of its kind.
  // (Kinds are counted over the whole list: a list of stores, a section
  // each, repeats its rows' kinds from section to section.)
  std::map<std::string, int> kinds;  // rows of each kind so far, by list
  auto rowsOf = [&](auto& list, long section, long count, auto scrollTo, auto cellAt, bool selectable) {
    const std::string place = locatorOf(list) + " ";
    for (long r = 0; r < std::min<long>(count, limits_.maxRowsLookedAt); ++r) {
      auto ip = IndexPath::indexPathForRow(r, section);
      scrollTo(ip);
      list.layoutIfNeeded();
      auto cell = cellAt(ip);
      if (!cell || cell->hidden) continue;
      const std::string kind = rowKind(*cell);
      const int ordinal = kinds[place + kind]++;
      if (ordinal >= kMaxAlikeRows) {
        ++lastRepeats_;
        continue;
      }
      if (selectable)
        if (Target* row = add(*cell, TargetKind::Cell, kind)) {
          row->alike = place + kind;
          row->ordinal = ordinal;
        }
      // A row like an earlier one has the controls it has.
      if (ordinal == 0)
        for (const auto& sub : cell->subviews()) walk(sub);
    }
  };
  walk = [&](const std::shared_ptr<View>& view) {
    View& v = *view;
    if (v.hidden || v.alpha <= 0 || !v.userInteractionEnabled) return;
    if (auto* picker = dynamic_cast<PickerView*>(&v)) {
      for (long c = 0; c < picker->numberOfComponents(); ++c)
        if (auto wheel = picker->wheelOfComponent(c); wheel && picker->numberOfRowsInComponent(c) > 1)
          add(*wheel, TargetKind::Wheel);
      return;
    }
    if (dynamic_cast<TextField*>(&v) || dynamic_cast<TextView*>(&v)) {
      auto* control = dynamic_cast<Control*>(&v);
      if (!control || control->enabled()) add(v, TargetKind::Field);
      return;
    }
    if (auto* control = dynamic_cast<Control*>(&v)) {
      if (control->enabled()) add(v, TargetKind::Control);
      return;
    }
    if (auto* web = dynamic_cast<WebView*>(&v)) {
      // The page itself is no control: its links are, drawn as text.
      if (throughTables) addLinks(*web, out, seen);
      return;
    }
    if (auto* table = dynamic_cast<TableView*>(&v); table && throughTables) {
      // The table is put back where it was (screens fade their bars by its
      // offset), and is looked over without paging on.
      const Point was = table->contentOffset();
      const NoPagingOn quiet(*table);
      for (long s = 0; s < table->numberOfSections(); ++s) {
        auto sectionView = [&](bool header) {
          const Rect r = header ? table->rectForHeaderInSection(s) : table->rectForFooterInSection(s);
          if (r.height() < 1) return;
          reveal(*table, r);
          if (auto sv = header ? table->headerViewForSection(s) : table->footerViewForSection(s)) walk(sv);
        };
        sectionView(true);
        rowsOf(
            *table, s, table->numberOfRowsInSection(s),
            [&](const IndexPath& ip) { table->scrollToRowAtIndexPath(ip, TableViewScrollPosition::None, false); },
            [&](const IndexPath& ip) { return table->cellForRowAtIndexPath(ip); }, table->allowsSelection);
        sectionView(false);
      }
      table->setContentOffset(was, false);
      table->layoutIfNeeded();
      // The table's header and footer and its own views (at the top, where
      // a screen shows them first).
      for (const auto& sub : v.subviews())
        if (!dynamic_cast<TableViewCell*>(sub.get()) && sectionViewStep(*table, *sub).empty()) walk(sub);
      return;
    }
    if (auto* grid = dynamic_cast<CollectionView*>(&v); grid && throughTables) {
      const Point was = grid->contentOffset();
      const NoPagingOn quiet(*grid);
      for (long s = 0; s < grid->numberOfSections(); ++s)
        rowsOf(
            *grid, s, grid->numberOfItemsInSection(s),
            [&](const IndexPath& ip) { grid->scrollToItemAtIndexPath(ip, CollectionViewScrollPosition::None, false); },
            [&](const IndexPath& ip) { return grid->cellForItemAtIndexPath(ip); }, true);
      grid->setContentOffset(was, false);
      grid->layoutIfNeeded();
      for (const auto& sub : v.subviews())
        if (!dynamic_cast<CollectionViewCell*>(sub.get())) walk(sub);
      return;
    }
    if (hasTapRecogniser(v)) add(v, TargetKind::Gesture);
    auto children = v.subviews();  // a copy: layout may change them
    for (const auto& sub : children) walk(sub);
  };
  walk(window_->sharedView());
  // Only what a finger can reach on the screen on top (not covered by a
  // modal screen, a sheet or an overlay): looked up once more after scrolling.
  std::vector<Target> reachable;
  for (const auto& t : out) {
    std::shared_ptr<View> v;
    Point at;
    if (aim(t, v, at)) {
      reachable.push_back(t);
      continue;
    }
    // A control drawn under another that takes the finger (a clear button
    // over a drawn one): a tap there presses that one, so that one is tried,
    // under the name the user reads.
    if (!v || t.kind == TargetKind::Link) continue;
    Rect part = visiblePart(*v, *window_);
    if (part.width() < 1 || part.height() < 1) continue;
    auto hit = window_->hitTest(part.center());
    for (View* h = hit.get(); h; h = h->superview())
      if (auto* control = dynamic_cast<Control*>(h); control && control->enabled() && control != v.get()) {
        Target pressed{t.kind, locatorOf(*control), t.label};
        pressed.labelIsOwn = false;
        if (!pressed.locator.empty() && seen.insert(pressed.locator).second) reachable.push_back(pressed);
        break;
      }
  }
  lastFound_.clear();
  for (const auto& t : reachable) lastFound_.insert(t.locator);
  // The bound counts the targets of kinds of their own (rows like an
  // earlier one are tried while they lead elsewhere).
  int own = 0;
  lastBeyond_.clear();
  for (size_t i = 0; i < reachable.size(); ++i)
    if (reachable[i].ordinal == 0 && ++own > limits_.maxTargetsPerScreen) {
      lastBeyond_.assign(reachable.begin() + static_cast<long>(i), reachable.end());
      reachable.resize(i);
      break;
    }
  return reachable;
}

void ScreenCrawler::addLinks(WebView& web, std::vector<Target>& out, std::set<std::string>& seen) {
  const auto& page = web.page();
  if (!page) return;
  auto& scroll = *web.scrollView();
  const Size size = scroll.contentSize();
  // Looked for where the page is laid out, point by point: a line of text is
  // taller than a step, a word wider. Each kind of place a link leads to is
  // tapped once, in the middle of the points that found it first. A page
  // laid out alike is looked over once.
  const std::string key = page->address() + " " + std::to_string(size.width) + "x" + std::to_string(size.height);
  auto [cached, fresh] = pageLinks_.try_emplace(key);
  if (fresh) {
    std::map<std::string, std::pair<std::string, std::vector<Point>>> byWhere;
    std::vector<std::string> order;
    for (double y = kLinkStepY / 2; y < size.height; y += kLinkStepY)
      for (double x = kLinkStepX / 2; x < size.width; x += kLinkStepX) {
        auto link = page->linkAt({x, y});
        if (!link) continue;
        auto [it, first] = byWhere.try_emplace(leadsTo(*link), *link, std::vector<Point>{});
        if (first) order.push_back(it->first);
        if (it->second.first == *link) it->second.second.push_back({x, y});
      }
    for (const auto& where : order) {
      const auto& [address, points] = byWhere[where];
      cached->second.push_back({where, address, points[points.size() / 2]});
    }
  }
  const std::string base = locatorOf(scroll);
  if (base.empty()) return;
  for (const auto& [where, address, at] : cached->second) {
    Target t{TargetKind::Link, base + "!" + std::to_string(static_cast<int>(at.x)) + "," +
                                   std::to_string(static_cast<int>(at.y)),
             "link " + pageAddress(address)};
    t.labelIsOwn = false;
    t.inPage = at;
    t.page = page->address();
    t.what = where;
    if (seen.insert(t.locator).second) out.push_back(t);
  }
}

bool ScreenCrawler::aim(const Target& target, std::shared_ptr<View>& view, Point& at) {
  view = locate(target.locator);
  if (!view) return false;
  if (target.kind != TargetKind::Link) return bringIntoView(*view, at);
  auto* scroll = dynamic_cast<ScrollView*>(view.get());
  if (!scroll) return false;
  // The page scrolled as a user drags it, the point of the link in sight.
  reveal(*scroll, Rect(target.inPage.x, target.inPage.y, 1, 1));
  at = scroll->convertPointTo(target.inPage, nullptr);
  const Rect part = visiblePart(*scroll, *window_);
  return part.contains(at) && reaches(*window_, *scroll, at);
}

bool ScreenCrawler::tap(const Target& target) {
  scrollAllToTop();
  std::shared_ptr<View> view;
  Point at;
  if (!aim(target, view, at)) return false;
  router_.pointerDown(at);
  router_.pointerUp(at);
  lastTap_ = kit::Clock::steadyNow();
  return true;
}

bool ScreenCrawler::tapView(View& view) {
  const Point at = visiblePart(view, *window_).center();
  if (!reaches(*window_, view, at)) return false;
  router_.pointerDown(at);
  router_.pointerUp(at);
  lastTap_ = kit::Clock::steadyNow();
  return true;
}

bool ScreenCrawler::bringIntoView(View& view, Point& at) {
  window_->layoutIfNeeded();
  Rect part = visiblePart(view, *window_);
  if (part.width() < 1 || part.height() < 1) {
    // Scroll the scroll views around it, the innermost first (a row was
    // scrolled to already; a table's header or its own views are scrolled
    // back to).
    for (View* v = view.superview(); v; v = v->superview()) {
      auto* scroll = dynamic_cast<ScrollView*>(v);
      if (!scroll) continue;
      // A pager rests on whole pages: a user turns to another page by a
      // swipe, never shows a sliver of it, and its screen acts on the page it
      // rests on. What lies on the other pages is not in reach.
      if (scroll->pagingEnabled) return false;
      reveal(*scroll, view.convertRectTo(view.bounds(), scroll));
    }
    window_->layoutIfNeeded();
    part = visiblePart(view, *window_);
    if (part.width() < 1 || part.height() < 1) return false;
  }
  at = part.center();
  return reaches(*window_, view, at);
}

void ScreenCrawler::scrollAllToTop() {
  std::function<void(View&)> walk = [&](View& v) {
    // Only up: a paging carousel scrolled sideways would show another page
    // than the one its screen acts on.
    if (auto* scroll = dynamic_cast<ScrollView*>(&v); scroll && !dynamic_cast<TextView*>(&v))
      scroll->setContentOffset({scroll->contentOffset().x, scroll->minimumContentOffset().y}, false);
    auto children = v.subviews();
    for (const auto& s : children) walk(*s);
  };
  walk(*window_);
  window_->layoutIfNeeded();
}

std::map<std::string, std::string> ScreenCrawler::lists() {
  std::map<std::string, std::string> out;
  std::function<void(View&)> walk = [&](View& v) {
    if (v.hidden || v.alpha <= 0) return;
    std::string shows;
    if (auto* table = dynamic_cast<TableView*>(&v)) {
      for (long s = 0; s < table->numberOfSections(); ++s)
        shows += std::to_string(table->numberOfRowsInSection(s)) + ",";
      for (const auto& ip : table->indexPathsForVisibleRows())
        if (auto cell = table->cellForRowAtIndexPath(ip)) shows += "|" + firstText(*cell);
    } else if (auto* grid = dynamic_cast<CollectionView*>(&v)) {
      for (long s = 0; s < grid->numberOfSections(); ++s)
        shows += std::to_string(grid->numberOfItemsInSection(s)) + ",";
    }
    if (dynamic_cast<TableView*>(&v) || dynamic_cast<CollectionView*>(&v)) {
      const Rect part = visiblePart(v, *window_);
      out[locatorOf(v)] = (part.width() >= 1 && part.height() >= 1 ? "in sight " : "") + shows;
    }
    for (const auto& sub : v.subviews()) walk(*sub);
  };
  walk(*window_);
  return out;
}

bool ScreenCrawler::linkGone(const Target& target) {
  if (target.kind != TargetKind::Link) return false;
  auto scroll = locate(target.locator);
  auto* web = scroll ? dynamic_cast<WebView*>(scroll->superview()) : nullptr;
  return !web || !web->page() || web->page()->address() != target.page;
}

std::string ScreenCrawler::offerOf(const Target& t) {
  // Where it is, rows by section only (a list of two courses offers what a
  // list of three does), and what it is.
  static const std::regex kRow(R"(@(\d+)\.\d+)");
  const std::string place = std::regex_replace(t.locator.substr(0, t.locator.find('!')), kRow, "@$1");
  return std::string(kindName(t.kind)) + " " + place + " " + t.what;
}

}  // namespace e2e::sweep
