#pragma once
// DetailScreen: the base of the course and teacher details, one kind of page: a
// grouped table under a bar that lies over a picture carousel, a follow button
// and a share button in that bar, one detail request whose reply fills the page,
// and a no-network view whose retry asks again.
//
// The base owns the page's table (made on the first accepted reply), the plain
// back button that fades in over the carousel, the follow button (kept weakly:
// the bar owns it) and the share flow; it runs the appearance steps, the follow
// toggle and the retry. A page supplies its request through reload(), the id it
// follows, its share fields and its table. Replies that come back after the page
// has gone are dropped. Main thread only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/foundation/AFServer.h"
#include "app/foundation/VTBaseViewController.h"
#include "app/foundation/VTShareFlow.h"
#include "app/foundation/WJInfiniteScrollView.h"
#include "kit/foundation/Value.h"
#include "kit/net/Http.h"
#include "kit/ui/Button.h"
#include "kit/ui/ProgressOverlay.h"
#include "kit/ui/TableView.h"

namespace app {

class DetailScreen : public VTBaseViewController,
                     public kit::ui::TableViewDataSource,
                     public kit::ui::TableViewDelegate,
                     public WJInfiniteScrollViewDataSource {
 public:
  // What a follow request names: the teacher or the course of the page.
  static constexpr int64_t kFollowsTeacher = 1;
  static constexpr int64_t kFollowsCourse = 2;
  static constexpr double kToastTop = 400;
  // The circled back arrow's alpha over the pictures, before the page scrolls.
  static constexpr double kBackButtonAlpha = 0.6;

  std::weak_ptr<kit::ui::Button> focusButton;         // owned by the bar; expires with the screen
  std::shared_ptr<kit::ui::TableView> mainTableView;  // made on the first accepted reply
  std::shared_ptr<kit::ui::Button> backBtn;           // the plain back arrow that fades in
  std::shared_ptr<VTShareFlow> shareFlow;             // the share panel and its channels

  // Share flow, follow and share buttons, then the first request.
  void viewDidLoad() override;
  // Each appearance: the network check, no tab bar, no navigation bar (the page
  // draws its own), and the page counted.
  void viewWillAppear(bool animated) override;
  // Sends the page's detail request: the hook each page fills.
  virtual void reload() = 0;

  // Actions
  // Follows or unfollows the page for a logged-in user; anyone else meets the login gate.
  void focusClick(kit::ui::Button* sender);
  void gotoRegistViewController();
  void shareClick();
  // The no-network view goes, the bar loses its line, and the page asks again.
  void refreshNoWiFiView() override;

  // Table delegate: the bar lies transparent over the pictures and turns white
  // as the page scrolls up, while the circled back arrow fades out and the
  // plain one fades in.
  void scrollViewDidScroll(kit::ui::ScrollView* scrollView) override;

 protected:
  // What differs between the pages that is not code.
  struct Page {
    std::string title;
    std::string pagePath;   // the name the page is counted under
    std::string shareType;  // the share flow's type
    int64_t followType = 0;
    bool shareIconAsBackground = false;  // the share picture as the button's background
  };
  explicit DetailScreen(Page page);

  // The id the follow button follows.
  virtual std::string detailId() const = 0;
  // The page's own fields of a share request, read while the page lives.
  virtual kit::net::Fields shareFields() const = 0;

  // Sends the page's detail request under the progress overlay; the reply (or
  // nothing, on a failure) goes to the page's reply method while the page lives.
  template <class Screen>
  void fetch(const std::string& url, const kit::net::Fields& fields,
             void (Screen::*replyMethod)(const std::optional<kit::Value>&)) {
    kit::ui::ProgressOverlay::showOn(view().get(), true);
    std::weak_ptr<Screen> weak = sharedAs<Screen>();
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
  // if any, is shown as a toast and the result is empty.
  const kit::Value* acceptedReply(const std::optional<kit::Value>& reply);

  // After an accepted reply: the table reloads, or is made on the first one.
  void showTable();

 private:
  // Before the first scroll: the table behind the bar, bar and title clear, and
  // the plain back arrow (alpha 0, going back through the base) over the view.
  void prepareBarFading();

  Page page_;
  // The user the page was asked for: a login made from its heart asks again,
  // so that the heart shows that user's follow.
  std::string loadedForUid_;
};

}  // namespace app
