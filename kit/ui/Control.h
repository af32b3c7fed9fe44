#pragma once
// Control: a view that turns touches into events (touch down, touch up inside,
// value changed, editing events) and sends them to its target-actions.
//
// Targets are held as Weak: an action whose target is gone is skipped, so a
// button never keeps its screen alive. States: enabled, selected, highlighted.
// A tap (touch up inside) is one act of the user (SendOnce): while what the
// last one sent to a peer is still unanswered (or what it carried on has not
// run), the control takes no new tap for the same entry, and a later tap of a
// multiple tap (a double click) after a tap that sent is the same intent, so
// every control sends once per intent however fast it is tapped or the world
// answers. A control acts for an entry: the one it is told (actsFor), else
// the row or item of the list cell it lies in, else the control alone; a tap
// for another entry is another intent. The acts of the controls in a list's
// cells are the list's, by entry, so that an entry's request out holds its
// controls in whichever cell shows it now. Main thread only.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kit/ui/SendOnce.h"
#include "kit/ui/View.h"
#include "kit/ui/Weak.h"

namespace kit::ui {

enum class ControlEvent : uint32_t {
  TouchDown = 1u << 0,
  TouchDownRepeat = 1u << 1,
  TouchDragInside = 1u << 2,
  TouchDragOutside = 1u << 3,
  TouchUpInside = 1u << 6,
  TouchUpOutside = 1u << 7,
  TouchCancel = 1u << 8,
  ValueChanged = 1u << 12,
  EditingDidBegin = 1u << 16,
  EditingChanged = 1u << 17,
  EditingDidEnd = 1u << 18,
  EditingDidEndOnExit = 1u << 19,
  AllTouchEvents = 0x00000FFFu,
  AllEditingEvents = 0x000F0000u,
  AllEvents = 0xFFFFFFFFu,
};
constexpr ControlEvent operator|(ControlEvent a, ControlEvent b) {
  return static_cast<ControlEvent>(static_cast<uint32_t>(a) | static_cast<uint32_t>(b));
}
constexpr bool hasAny(ControlEvent set, ControlEvent e) {
  return (static_cast<uint32_t>(set) & static_cast<uint32_t>(e)) != 0;
}

enum class ControlState : uint32_t { Normal = 0, Highlighted = 1, Disabled = 2, Selected = 4 };
constexpr ControlState operator|(ControlState a, ControlState b) {
  return static_cast<ControlState>(static_cast<uint32_t>(a) | static_cast<uint32_t>(b));
}
constexpr bool hasState(ControlState set, ControlState s) {
  return (static_cast<uint32_t>(set) & static_cast<uint32_t>(s)) != 0;
}

enum class ContentHorizontalAlignment { Center, Left, Right, Fill };
enum class ContentVerticalAlignment { Center, Top, Bottom, Fill };

class Control : public View {
 public:
  using View::View;

  // Target-actions ------------------------------------------------------------------
  // target->method(sender) on the events, while the target lives.
  template <class T, class S>
  void addTarget(T* target, void (T::*method)(S*), ControlEvent events) {
    Weak<T> w(target);
    add(target, events, [w, method](Control& c) {
      auto life = w.lockLife();
      if (T* t = w.get()) (t->*method)(dynamic_cast<S*>(&c));
    });
  }
  template <class T>
  void addTarget(T* target, void (T::*method)(), ControlEvent events) {
    Weak<T> w(target);
    add(target, events, [w, method](Control&) {
      auto life = w.lockLife();
      if (T* t = w.get()) (t->*method)();
    });
  }
  // A block action; remove it with removeTarget(nullptr).
  void addAction(std::function<void(Control&)> action, ControlEvent events) { add(nullptr, events, std::move(action)); }
  // Removes the actions of target (nullptr: block actions) for the events.
  void removeTarget(const void* target, ControlEvent events = ControlEvent::AllEvents);
  void removeAllTargets() { actions_.clear(); }
  size_t actionCount(ControlEvent events) const;
  void sendActionsForControlEvents(ControlEvent events);
  // Whether what the last tap for the entry the control acts for now sent
  // to a peer is still unanswered (new taps for it are not taken meanwhile).
  bool sending() const;
  // The entry of a list the control acts for (a teacher, an order: its
  // identity), set by the cell that shows it; empty: the row or item of the
  // list cell the control lies in, else the control itself.
  std::string actsFor;

  // State -------------------------------------------------------------------------
  bool enabled() const { return enabled_; }
  virtual void setEnabled(bool e);
  bool selected() const { return selected_; }
  virtual void setSelected(bool s);
  bool highlighted() const { return highlighted_; }
  virtual void setHighlighted(bool h);
  ControlState state() const;
  bool isTracking() const { return tracking_; }

  // The control stands for its screen's back (a bar's back arrow, the
  // standard back, a modal screen's "取消" or "关闭"): a key meaning "back"
  // (the desktop's Escape) taps it where a finger could, and acts through it
  // only (Window::tapBackControl).
  bool isBackControl = false;

  ContentHorizontalAlignment contentHorizontalAlignment = ContentHorizontalAlignment::Center;
  ContentVerticalAlignment contentVerticalAlignment = ContentVerticalAlignment::Center;

  // Touch tracking ------------------------------------------------------------------
  std::shared_ptr<View> hitTest(Point p) override;
  void touchesBegan(const Touch& touch) override;
  void touchesMoved(const Touch& touch) override;
  void touchesEnded(const Touch& touch) override;
  void touchesCancelled(const Touch& touch) override;
  std::string describeState() const override;

 protected:
  virtual void stateDidChange() {}

 private:
  struct Action {
    const void* target;  // identity only, for removeTarget
    ControlEvent events;
    std::function<void(Control&)> fn;
  };
  void add(const void* target, ControlEvent events, std::function<void(Control&)> fn) {
    actions_.push_back({target, events, std::move(fn)});
  }
  // Sends the events; a tap (touch up inside) as the tapCount-th tap of a
  // multiple tap.
  void send(ControlEvent events, int tapCount);
  // Whose acts a tap is among (the list's whose cell holds the control, else
  // the control's own), and the entry it acts for now (actsFor, else the
  // cell's row or item, else "").
  struct Surface {
    SendOnceEach<std::string>* acts;  // owned by the list or by us, alive while the tap runs
    std::string entry;
  };
  Surface surface() const;
  std::vector<Action> actions_;
  mutable SendOnceEach<std::string> taps_;  // the tap's acts outside any list, by the entry acted for
  bool enabled_ = true;
  bool selected_ = false;
  bool highlighted_ = false;
  bool tracking_ = false;
};

}  // namespace kit::ui
