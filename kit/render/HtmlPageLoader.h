#pragma once
// HtmlPageLoader: the web views' page loader (kit::ui::WebPageLoader).
//
// A page requested by address is fetched with a GET through kit::net (http and
// https only; any other scheme fails at once), then laid out as an HtmlPage.
// The stylesheets a fetched page links to are fetched next (at most
// kMaxStylesheets, http and https only); a sheet that fails is left out and the
// page still shows. HTML given as text is laid out against its base address
// without a fetch.
// Pages are not cached: every load asks the server. The caller (the web
// view's delegate) decides which addresses may be loaded; redirects are
// followed and the page tells where it came from, so the web view can ask its
// delegate about the final address too. Completions run on the main run loop.
// Installed process-wide by install(); main thread only.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "kit/net/HttpSession.h"
#include "kit/render/HtmlPage.h"
#include "kit/ui/WebView.h"

namespace kit::render {

class HtmlPageLoader : public kit::ui::WebPageLoader {
 public:
  // A page fetch that takes longer fails.
  static constexpr std::chrono::milliseconds kPageTimeout{30'000};
  static constexpr size_t kMaxStylesheets = 16;

  HtmlPageLoader();
  ~HtmlPageLoader() override;

  Ticket load(const kit::ui::URLRequest& request, const std::string* html, Done done) override;
  void cancel(Ticket ticket) override;

  // Installs a new loader as the web views' loader and returns it.
  static std::shared_ptr<HtmlPageLoader> install();

 private:
  struct Pending {
    Done done;
    std::vector<kit::net::RequestId> requests;  // the fetches under way
  };
  // Shared with completions in flight; they find their ticket gone when cancelled.
  struct State {
    std::map<Ticket, Pending> pending;
    Ticket next = 1;
  };
  static void complete(const std::shared_ptr<State>& state, Ticket ticket,
                       std::shared_ptr<kit::ui::WebPage> page, const std::string& error);
  // A fetched page waiting for its stylesheets.
  struct Gathering {
    std::string html, from;
    HtmlPage::Stylesheets texts;  // the sheets that arrived
    std::set<std::string> tried;  // every sheet asked for
    size_t asked = 0, outstanding = 0;
  };
  // Fetches the stylesheets of a fetched page, then completes with the page.
  void fetchStylesheets(Ticket ticket, std::shared_ptr<Gathering> gathering);

  std::shared_ptr<State> state_;
  kit::net::HttpSession session_;
};

}  // namespace kit::render
