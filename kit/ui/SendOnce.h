#pragma once
// SendOnce: the one rule by which whatever a finger acts through (a control's
// tap, a list's row or grid's item, a tap recogniser) sends once per intent.
// Each act runs as a new kit::Intent; while what the last act sent to a peer
// (and what the answers sent on) is unanswered, a new act of the same surface
// is the same intent and does not run. An act that sent nothing
// holds nothing back. Control, TableView, CollectionView and the gesture
// recognisers each keep one; nothing else decides it. A screen an act opens
// loads and appears outside it (ViewController), so its own requests never
// hold the opener's control.
//
// A plain value owned by the surface it guards; main thread only.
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

}  // namespace kit::ui
