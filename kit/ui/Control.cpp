#include "kit/ui/Control.h"

#include <algorithm>

#include "kit/ui/CollectionView.h"
#include "kit/ui/MainThread.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TableViewCell.h"
#include "kit/ui/Touch.h"

namespace kit::ui {

void Control::removeTarget(const void* target, ControlEvent events) {
  uint32_t mask = static_cast<uint32_t>(events);
  for (auto& a : actions_)
    if (a.target == target) a.events = static_cast<ControlEvent>(static_cast<uint32_t>(a.events) & ~mask);
  actions_.erase(std::remove_if(actions_.begin(), actions_.end(),
                                [](const Action& a) { return static_cast<uint32_t>(a.events) == 0; }),
                 actions_.end());
}

size_t Control::actionCount(ControlEvent events) const {
  return static_cast<size_t>(
      std::count_if(actions_.begin(), actions_.end(), [events](const Action& a) { return hasAny(a.events, events); }));
}

void Control::sendActionsForControlEvents(ControlEvent events) { send(events, 1); }

Control::Surface Control::surface() const {
  // A control in a list's cell acts for the entry the cell shows now (its row
  // or item, unless told its entry), among the list's acts: a reused cell's
  // control is another surface for each entry it shows, and an entry's
  // request out holds it in whichever cell.
  for (View* v = superview(); v; v = v->superview()) {
    if (auto* cell = dynamic_cast<const TableViewCell*>(v)) {
      auto* table = cell->tableView();
      auto at = table ? table->indexPathForCell(cell) : std::nullopt;
      if (!table || !at) break;
      return {&table->controlActs(), actsFor.empty() ? "row " + toString(*at) : actsFor};
    }
    if (auto* cell = dynamic_cast<const CollectionViewCell*>(v)) {
      for (View* up = cell->superview(); up; up = up->superview())
        if (auto* grid = dynamic_cast<CollectionView*>(up)) {
          auto at = grid->indexPathForCell(cell);
          if (!at) break;
          return {&grid->controlActs(), actsFor.empty() ? "item " + toString(*at) : actsFor};
        }
      break;
    }
  }
  return {&taps_, actsFor};
}

bool Control::sending() const {
  const Surface here = surface();
  return here.acts->sending(here.entry);
}

void Control::send(ControlEvent events, int tapCount) {
  KIT_UI_ASSERT_MAIN();
  auto keep = weak_from_this().lock();  // an action may remove us from the tree
  auto run = [this, &events] {
    auto actions = actions_;
    for (auto& a : actions)
      if (hasAny(a.events, events)) a.fn(*this);
  };
  if (!hasAny(events, ControlEvent::TouchUpInside)) return run();
  // A tap while the last one's requests are unanswered, or a later tap of a
  // double click after one that sent, is the same intent.
  const Surface here = surface();
  if (!here.acts->act(here.entry, run, tapCount > 1) && events != ControlEvent::TouchUpInside) {
    const auto tap = static_cast<uint32_t>(ControlEvent::TouchUpInside);
    events = static_cast<ControlEvent>(static_cast<uint32_t>(events) & ~tap);
    run();
  }
}

void Control::setEnabled(bool e) {
  if (enabled_ == e) return;
  enabled_ = e;
  stateDidChange();
}

void Control::setSelected(bool s) {
  if (selected_ == s) return;
  selected_ = s;
  stateDidChange();
}

void Control::setHighlighted(bool h) {
  if (highlighted_ == h) return;
  highlighted_ = h;
  stateDidChange();
}

ControlState Control::state() const {
  uint32_t s = 0;
  if (highlighted_) s |= static_cast<uint32_t>(ControlState::Highlighted);
  if (!enabled_) s |= static_cast<uint32_t>(ControlState::Disabled);
  if (selected_) s |= static_cast<uint32_t>(ControlState::Selected);
  return static_cast<ControlState>(s);
}

std::shared_ptr<View> Control::hitTest(Point p) {
  // A disabled control swallows nothing: touches pass to what lies beneath.
  if (!enabled_) {
    if (hidden || !userInteractionEnabled || !pointInside(p)) return nullptr;
    auto hit = View::hitTest(p);
    return hit.get() == this ? nullptr : hit;
  }
  return View::hitTest(p);
}

void Control::touchesBegan(const Touch& t) {
  if (!enabled_) return;
  tracking_ = true;
  setHighlighted(true);
  sendActionsForControlEvents(ControlEvent::TouchDown);
}

void Control::touchesMoved(const Touch& t) {
  if (!tracking_) return;
  bool inside = pointInside(t.locationInView(this));
  setHighlighted(inside);
  sendActionsForControlEvents(inside ? ControlEvent::TouchDragInside : ControlEvent::TouchDragOutside);
}

void Control::touchesEnded(const Touch& t) {
  if (!tracking_) return;
  tracking_ = false;
  setHighlighted(false);
  bool inside = pointInside(t.locationInView(this));
  send(inside ? ControlEvent::TouchUpInside : ControlEvent::TouchUpOutside, t.tapCount);
}

void Control::touchesCancelled(const Touch& t) {
  if (!tracking_) return;
  tracking_ = false;
  setHighlighted(false);
  sendActionsForControlEvents(ControlEvent::TouchCancel);
}

std::string Control::describeState() const {
  std::string s;
  if (selected_) s += " selected";
  if (!enabled_) s += " disabled";
  if (highlighted_) s += " highlighted";
  return s;
}

}  // namespace kit::ui
