#pragma once
// SendOnce: the one rule by which whatever a finger acts through (a control's
// tap, a list's row or grid's item, a tap recogniser) sends once per intent.
// Each act runs as a new kit::Intent. A new act of the same surface is the
// same intent, and does not run, while what the last act sent to a peer is
// unanswered or what it carried on (the screen leaving after its success, a
// button springing back after its tip) has not run yet: until the user has
// seen the outcome. A later tap of a multiple tap (the desktop's double click,
// counted by the input's own tap count) on the surface whose last act sent is
// the same intent too, however fast the world answered between the two. An
// act that sent nothing holds nothing back, and one that opened a screen holds
// nothing back any more (a tap that opens a screen always opens it; only the
// requests it sent beside were the act's).
//
// A list's rows and a grid's items are each a surface of their own
// (SendOnceEach): another row is another intent; so is a control's act for
// another entry of a list (Control::actsFor). A later tap of a multiple tap
// continues the last act on the list or control, whichever row or entry it
// meets. Control, TableView, CollectionView and the gesture recognisers each
// keep one; nothing else decides it. A screen an act opens loads and appears
// outside it (ViewController), so its own requests never hold the opener's
// control.
//
// A plain value owned by the surface it guards; main thread only.
#include <map>
#include <memory>
#include <utility>

#include "kit/foundation/Intent.h"

namespace kit::ui {

// One act of a surface as the surface remembers it: the intent (watched, not
// held) and its marks (kept).
class LastAct {
 public:
  // Whether the act sent something and opened no screen: what holds back a
  // later tap of its multiple tap.
  bool sent() const { return marks_ && marks_->sent && !marks_->opened; }
  // Whether what it sent (or carried on) is still under way.
  bool outstanding() const { return sent() && !intent_.expired(); }
  // Whether anything of it is under way (also while it runs, before it sent).
  bool underWay() const { return !intent_.expired(); }
  // Runs fn as a new act, remembered here.
  template <class Fn>
  void run(Fn&& fn) {
    auto intent = std::make_shared<kit::Intent>();
    intent_ = intent;
    marks_ = intent->marks();
    kit::Intent::Scope within(intent);
    fn();
  }

 private:
  std::weak_ptr<kit::Intent> intent_;  // expired: nothing of the act is under way
  std::shared_ptr<const kit::Intent::Marks> marks_;
};

class SendOnce {
 public:
  // Runs fn as a new act of the user, unless it is the same intent as the
  // last one (continuesLastTap: the tap is a later tap of a multiple tap);
  // answers whether it ran.
  template <class Fn>
  bool act(Fn&& fn, bool continuesLastTap = false) {
    if (last_.outstanding() || (continuesLastTap && last_.sent())) return false;
    last_.run(std::forward<Fn>(fn));
    return true;
  }
  // Whether what the last act sent (or carried on) is still under way.
  bool sending() const { return last_.outstanding(); }

 private:
  LastAct last_;
};

// One SendOnce for each of a set of surfaces (a list's rows by index path, a
// control's entries); a surface whose last act has nothing under way is
// forgotten, and a later tap of a multiple tap continues the last act of any.
template <class Key>
class SendOnceEach {
 public:
  template <class Fn>
  bool act(const Key& key, Fn&& fn, bool continuesLastTap = false) {
    if (continuesLastTap && last_.sent()) return false;
    // (An act under way is kept: an action may tap another of the surfaces.)
    std::erase_if(each_, [](const auto& entry) { return !entry.second.underWay(); });
    LastAct& mine = each_[key];
    if (mine.outstanding()) return false;
    mine.run(std::forward<Fn>(fn));
    last_ = mine;
    return true;
  }
  // Whether what the last act for the key sent is still under way.
  bool sending(const Key& key) const {
    auto it = each_.find(key);
    return it != each_.end() && it->second.outstanding();
  }

 private:
  std::map<Key, LastAct> each_;
  LastAct last_;  // the last act of any key
};

}  // namespace kit::ui
