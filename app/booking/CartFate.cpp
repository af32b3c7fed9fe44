/*
 * Finds out what became of a cart entry through a chain of requests. ask() starts with the order
 * list, askOrders() calls itself for the next page, and askCart() has the last word when no page
 * held the entry. One shared Asking carries the ids, the page and the callback along the chain.
 * The orders come first because show_cart refuses a committed entry in the same words as a
 * cancelled one.
 */
#include "app/booking/CartFate.h"

#include <cstdio>
#include <memory>

#include "app/foundation/ScreenRequest.h"

namespace app::cart_fate {

namespace {

std::string codeOf(const kit::Value& reply) { return reply["code"].textOr(""); }

struct Asking {
  std::string uid, cartId;
  std::function<void(Fate)> done;
  long page = 0;
};

void askCart(kit::ui::ViewController& screen, std::shared_ptr<Asking> asking) {
  request::post<kit::ui::ViewController>(
      screen, "schedule_api.php", {{"action", "show_cart"}, {"uid", asking->uid}, {"order2_id", asking->cartId}},
      request::navigationView(screen),
      [asking](kit::ui::ViewController&, const kit::Value& reply) { asking->done(readCart(reply, asking->cartId)); },
      [asking](kit::ui::ViewController&) { asking->done(Fate::Unknown); });
}

void askOrders(kit::ui::ViewController& screen, std::shared_ptr<Asking> asking) {
  char limit[48];
  // The text is the offset and the count: page 2 asks for "10,5".
  std::snprintf(limit, sizeof limit, "%ld,%ld", asking->page * kPageSize, kPageSize);
  request::post<kit::ui::ViewController>(
      screen, "order_api.php", {{"action", "order_list"}, {"uid", asking->uid}, {"limit", limit}, {"status", "0"}},
      request::navigationView(screen),
      [asking](kit::ui::ViewController& self, const kit::Value& reply) {
        switch (readOrderPage(reply, asking->cartId)) {
          case PageRead::Holds: return asking->done(Fate::Committed);
          case PageRead::NotHere:
            // The page is raised before the test, so pages 0 to 39 are asked, at most 200 orders,
            // before the cart is.
            if (++asking->page < kMaxPages) return askOrders(self, asking);
            return askCart(self, asking);
          case PageRead::LastPage: return askCart(self, asking);
          case PageRead::Unreadable: return asking->done(Fate::Unknown);
        }
        asking->done(Fate::Unknown);
      },
      [asking](kit::ui::ViewController&) { asking->done(Fate::Unknown); });
}

}  // namespace

PageRead readOrderPage(const kit::Value& reply, const std::string& cartId) {
  const kit::Value& data = reply["data"];
  // No list: none when the world said "1", else a refusal that tells nothing.
  if (!data.isArray()) return codeOf(reply) == "1" ? PageRead::LastPage : PageRead::Unreadable;
  for (const auto& order : data.items()) {
    const kit::Value& entries = order["order2"];
    if (!entries.isArray()) continue;
    // An empty cartId matches nothing; otherwise an entry without an id would pass for it.
    for (const auto& entry : entries.items())
      if (!cartId.empty() && entry["id"].textOr("") == cartId) return PageRead::Holds;
  }
  // A short page ends the list: 3 orders are the last page, while 5 lead to another request, whose
  // empty list then counts as last.
  return static_cast<long>(data.size()) < kPageSize ? PageRead::LastPage : PageRead::NotHere;
}

Fate readCart(const kit::Value& reply, const std::string& cartId) {
  if (!reply.isObject() || !reply.contains("code")) return Fate::Unknown;
  if (codeOf(reply) != "1") return reply["msg"].textOr("") == kNoSuchCartText ? Fate::Gone : Fate::Unknown;
  const kit::Value& data = reply["data"];
  if (data.isArray())
    for (const auto& entry : data.items())
      if (entry["id"].textOr("") == cartId) return Fate::Standing;
  // A reply of "1" without a data list ends here too, as an empty cart does.
  return Fate::Gone;
}

void ask(kit::ui::ViewController& screen, const std::string& uid, const std::string& cartId,
         std::function<void(Fate)> done) {
  askOrders(screen, std::make_shared<Asking>(Asking{uid, cartId, std::move(done)}));
}

}  // namespace app::cart_fate
