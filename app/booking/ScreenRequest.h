#pragma once
// One request of a booking screen: posts a form through AFServer, optionally
// under the progress overlay of a view, and hands the reply (an empty object
// when it could not be read) to `done` only while the screen lives; a failure
// only hides the overlay and runs `failed` when given. The screen and the
// overlay's view are held weakly. Main thread only.
#include <functional>
#include <memory>
#include <string>

#include "app/foundation/AFServer.h"
#include "kit/ui/ProgressOverlay.h"
#include "kit/ui/ViewController.h"

namespace app::booking {

template <class Screen>
void post(Screen& screen, const std::string& endpoint, const kit::net::Fields& body, kit::ui::View* overlayOn,
          std::function<void(Screen&, const kit::Value&)> done, std::function<void(Screen&)> failed = nullptr) {
  if (overlayOn) kit::ui::ProgressOverlay::showOn(overlayOn, true);
  std::weak_ptr<kit::ui::Responder> weak = screen.weak_from_this();
  // The overlay is hidden whenever its view still lives, also after the screen went away.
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

}  // namespace app::booking
