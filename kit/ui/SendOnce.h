#pragma once
// SendOnce: the one rule by which whatever a finger acts through (a control's
// tap, a list's row or grid's item, a tap recogniser) sends once per intent.
// Each act runs as a new kit::Intent; while what the last act sent to a peer
// (and what the answers sent on) is unanswered, a new act of the same surface
// is the same intent and does not run. A list's rows and a grid's items are
// each a surface of their own (SendOnceEach): another row is another intent. An act that sent nothing
// holds nothing back. Control, TableView, CollectionView and the gesture
// recognisers each keep one; nothing else decides it. A screen an act opens
// loads and appears outside it (ViewController), so its own requests never
// hold the opener's control.
//
// A plain value owned by the surface it guards; main thread only.
#include <map>
#include <memory>

#include "kit/foundation/Intent.h"

namespace kit::ui {

class SendOnce {
 public:
  // Runs fn as a new act of the user, unless the last act still has
  // something out; answers whether it ran.
  template <class Fn>
  bool act(Fn&& fn) {
    if (sending()) return false;
    auto intent = std::make_shared<kit::Intent>();
    last_ = intent;
    kit::Intent::Scope within(intent);
    fn();
    return true;
  }
  // Whether what the last act sent is still unanswered.
  bool sending() const { return !last_.expired(); }

 private:
  std::weak_ptr<kit::Intent> last_;  // expired: the last act has nothing out
};

// One SendOnce for each of a set of surfaces (a list's rows by index path);
// a surface whose last act has nothing out is forgotten.
template <class Key>
class SendOnceEach {
 public:
  template <class Fn>
  bool act(const Key& key, Fn&& fn) {
    std::erase_if(each_, [](const auto& entry) { return !entry.second.sending(); });
    return each_[key].act(std::forward<Fn>(fn));
  }

 private:
  std::map<Key, SendOnce> each_;
};

}  // namespace kit::ui
