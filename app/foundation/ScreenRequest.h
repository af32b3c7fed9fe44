#pragma once
// request::post: how a screen asks the application's API. It posts a form
// through AFServer, optionally under the progress overlay of a view, and hands
// the reply (an empty object when the body was not JSON) to `done` only while
// the screen lives; a transport failure hides the overlay and runs `failed`
// when one is given. The overlay is hidden whenever its view still lives, also
// after the screen went away. The screen and the overlay's view are held
// weakly, so a popped screen is destroyed even with a request in flight.
//
// Every screen of booking, orders and organisation sends its requests through
// here, so the three screens that once wrote this by hand (a member function,
// inline lambdas, a helper of their own) cannot drift apart. Main thread only.
#include <functional>
#include <memory>
#include <string>

#include "app/foundation/AFServer.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/ProgressOverlay.h"
#include "kit/ui/ViewController.h"

namespace app::request {

template <class Screen>
void post(Screen& screen, const std::string& endpoint, const kit::net::Fields& body, kit::ui::View* overlayOn,
          std::function<void(Screen&, const kit::Value&)> done, std::function<void(Screen&)> failed = nullptr) {
  if (overlayOn) kit::ui::ProgressOverlay::showOn(overlayOn, true);
  std::weak_ptr<kit::ui::Responder> weak = screen.weak_from_this();
  std::weak_ptr<kit::ui::Responder> covered;
  if (overlayOn) covered = overlayOn->weak_from_this();
  auto take = [weak, covered]() -> std::shared_ptr<Screen> {
    if (auto v = std::static_pointer_cast<kit::ui::View>(covered.lock())) kit::ui::ProgressOverlay::hideAllOn(v.get(), true);
    return std::static_pointer_cast<Screen>(weak.lock());
  };
  AFServer::registerUserWithUrl(
      endpoint, body,
      [take, done](const std::optional<kit::Value>& reply) {
        if (auto self = take(); self && done) done(*self, reply.value_or(kit::Value::object()));
      },
      [take, failed](const kit::net::HttpError&) {
        if (auto self = take(); self && failed) failed(*self);
      });
}

// The view a screen's overlay covers when it should also cover the bars: its
// navigation controller's view, else its own.
inline kit::ui::View* navigationView(kit::ui::ViewController& screen) {
  if (auto* nav = screen.navigationController()) return nav->view().get();
  return screen.view().get();
}

}  // namespace app::request
