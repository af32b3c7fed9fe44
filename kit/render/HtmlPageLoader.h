#pragma once
// HtmlPageLoader: the web views' page loader (kit::ui::WebPageLoader).
//
// A page requested by address is fetched with a GET through kit::net (http and
// https only; any other scheme fails at once), then laid out as an HtmlPage.
// HTML given as text is laid out against its base address without a fetch.
// Pages are not cached: every load asks the server. The caller (the web
// view's delegate) decides which addresses may be loaded; redirects are
// followed and the page tells where it came from, so the web view can ask its
// delegate about the final address too. Completions run on the main run loop.
// Installed process-wide by install(); main thread only.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "kit/net/HttpSession.h"
#include "kit/ui/WebView.h"

namespace kit::render {

class HtmlPageLoader : public kit::ui::WebPageLoader {
 public:
  // A page fetch that takes longer fails.
  static constexpr std::chrono::milliseconds kPageTimeout{30'000};

  HtmlPageLoader();
  ~HtmlPageLoader() override;

  Ticket load(const kit::ui::URLRequest& request, const std::string* html, Done done) override;
  void cancel(Ticket ticket) override;

  // Installs a new loader as the web views' loader and returns it.
  static std::shared_ptr<HtmlPageLoader> install();

 private:
  struct Pending {
    Done done;
    std::optional<kit::net::RequestId> request;  // the fetch, when one is under way
  };
  // Shared with completions in flight; they find their ticket gone when cancelled.
  struct State {
    std::map<Ticket, Pending> pending;
    Ticket next = 1;
  };
  static void complete(const std::shared_ptr<State>& state, Ticket ticket,
                       std::shared_ptr<kit::ui::WebPage> page, const std::string& error);

  std::shared_ptr<State> state_;
  kit::net::HttpSession session_;
};

}  // namespace kit::render
