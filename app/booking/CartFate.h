#pragma once
// CartFate: what became of the cart entry of an order confirmation when the
// world did not say "删除成功" to its cancel (it refused, or its answer never
// came) or when the screen does not know whether its commit went through.
// The world is asked, with the requests it answers for these things: the
// user's orders (order_api.php "order_list", every state, page by page) for
// an order that holds the entry, then the cart itself (schedule_api.php
// "show_cart"). The readers are pure, so each answer the world can give is a
// row of a table; ask() drives them under the screen's progress overlay.
//
// Main thread only; the screen is held weakly (a screen that went away is
// told nothing).
#include <functional>
#include <string>

#include "kit/foundation/Value.h"

namespace kit::ui {
class ViewController;
}

namespace app::cart_fate {

enum class Fate {
  Committed,  // an order holds the entry: it waits in 我的订单
  Gone,       // the world no longer holds the entry (cancelled or never there)
  Standing,   // the entry is still a cart of the user
  Unknown,    // the world did not answer: nothing is known
};

// Orders asked for a page, and pages looked through at most (far beyond the
// unpaid and recent orders a user holds).
constexpr long kPageSize = 5;
constexpr long kMaxPages = 40;

// One page of the order list, read for the cart entry.
enum class PageRead { Holds, NotHere, LastPage, Unreadable };
PageRead readOrderPage(const kit::Value& reply, const std::string& cartId);

// The world's own words for a cart entry it does not hold: its refusal of
// show_cart for an entry that is no cart of the user (cancelled, committed or
// never there).
inline const std::string kNoSuchCartText = "订单不存在";

// The cart's own answer (show_cart): "1" with the entry standing; "1"
// without it, or the world's refusal of an entry it does not hold, gone. Any
// other refusal (busy, a login the world asks for again) says nothing of the
// cart, nor does a body that is no envelope: unknown.
Fate readCart(const kit::Value& reply, const std::string& cartId);

// Asks the world, then tells done the fate of the entry; no answer to a
// question is Unknown.
void ask(kit::ui::ViewController& screen, const std::string& uid, const std::string& cartId,
         std::function<void(Fate)> done);

}  // namespace app::cart_fate
