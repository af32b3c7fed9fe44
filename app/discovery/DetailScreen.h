#pragma once
// The course and teacher details are one kind of page: a grouped table under a
// bar that lies over a picture carousel, a follow button and a share button in
// that bar, one detail request whose reply fills the page, and a no-network view
// whose retry asks again. The steps both pages run alike are kept here once; each
// page keeps its own request fields, reply values and layout. Main thread only.
#include <memory>
#include <optional>
#include <string>

#include "app/foundation/AFServer.h"
#include "app/foundation/VTBaseViewController.h"
#include "kit/foundation/Value.h"
#include "kit/net/Http.h"
#include "kit/ui/Button.h"
#include "kit/ui/ProgressOverlay.h"
#include "kit/ui/TableView.h"

namespace app {

struct DetailScreen {
  // What a follow request names: the teacher or the course of the page.
  static constexpr int64_t kFollowsTeacher = 1;
  static constexpr int64_t kFollowsCourse = 2;

  // The constructor's bar: titled, a circled back arrow over the pictures and no
  // separator line.
  static void setUpBar(VTBaseViewController& screen, const std::string& title);

  // Each appearance: the network check, no tab bar, no navigation bar (the
  // page draws its own), and the page counted under pagePath.
  static void appear(VTBaseViewController& screen, const std::string& pagePath);

  // The follow button at the bar's right (its tap runs the page's focusClick),
  // selected while followed. The bar owns it; the page keeps a weak reference.
  template <class Screen>
  static std::shared_ptr<kit::ui::Button> addFocusButton(Screen& screen) {
    auto focus = focusButton();
    focus->addTarget(&screen, &Screen::focusClick, kit::ui::ControlEvent::TouchUpInside);
    screen.naviView->addSubview(focus);
    return focus;
  }

  // Sends the page's detail request under the progress overlay; the reply (or
  // nothing, on a failure) goes to the page's reply method while the page lives.
  template <class Screen>
  static void fetch(Screen& screen, const std::string& url, const kit::net::Fields& fields,
                    void (Screen::*replyMethod)(const std::optional<kit::Value>&)) {
    kit::ui::ProgressOverlay::showOn(screen.view().get(), true);
    std::weak_ptr<Screen> weak = screen.template sharedAs<Screen>();
    AFServer::registerUserWithUrl(
        url, fields,
        [weak, replyMethod](const std::optional<kit::Value>& reply) {
          if (auto self = weak.lock()) ((*self).*replyMethod)(reply);
        },
        [weak](const auto&) {
          if (auto self = weak.lock()) kit::ui::ProgressOverlay::hideAllOn(self->view().get(), true);
        });
  }

  // Ends the overlay and looks at the reply's code. An accepted reply (code 1)
  // gives its envelope (it lives as long as the reply); otherwise its message,
  // if any, is shown as a toast at toastTop and the result is empty.
  static const kit::Value* acceptedReply(VTBaseViewController& screen, const std::optional<kit::Value>& reply,
                                         double toastTop);

  // The page's table, full screen and grouped, on the page's view; the page is
  // its data source and delegate. The page's view owns it.
  static std::shared_ptr<kit::ui::TableView> addTable(VTBaseViewController& screen,
                                                      kit::ui::TableViewDataSource* dataSource,
                                                      kit::ui::TableViewDelegate* delegate);

  // Before asking again: the no-network view goes and the bar loses its line.
  static void dropNoWiFiView(VTBaseViewController& screen);

  // Follows (or, when sender is selected, unfollows) detailId for the logged-in
  // user; on success the page's follow button, if still there, flips.
  static void toggleFollow(kit::ui::Button* sender, const std::weak_ptr<kit::ui::Button>& focusButton,
                           const std::string& detailId, int64_t type);

 private:
  static std::shared_ptr<kit::ui::Button> focusButton();
};

}  // namespace app
