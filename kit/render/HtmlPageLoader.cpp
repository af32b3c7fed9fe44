/*
 * Turns an address or a piece of HTML into an HtmlPage and hands it to the caller's Done, which
 * runs at most once. Each load is a ticket in the shared State; a callback that no longer finds
 * its ticket does nothing, which is how cancelling works. An address goes through load, the
 * response callback, then rounds of fetchStylesheets until complete ends it. Callbacks hold State
 * weakly, so one that outlives the loader stops before it touches the loader.
 */
#include "kit/render/HtmlPageLoader.h"

#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Url.h"
#include "kit/render/HtmlPage.h"

namespace kit::render {

using kit::ui::URLRequest;

HtmlPageLoader::HtmlPageLoader()
    : state_(std::make_shared<State>()), session_(kit::net::SessionConfig{.timeout = kPageTimeout}) {}

// Done is not called for the loads dropped here.
HtmlPageLoader::~HtmlPageLoader() {
  for (auto& [ticket, pending] : state_->pending)
    for (auto request : pending.requests) kit::net::HttpSession::cancel(request);
  state_->pending.clear();
}

// Static, so the posted completions need only the state and not the loader.
void HtmlPageLoader::complete(const std::shared_ptr<State>& state, Ticket ticket,
                              std::shared_ptr<kit::ui::WebPage> page, const std::string& error) {
  auto it = state->pending.find(ticket);
  if (it == state->pending.end()) return;  // cancelled
  // Done is moved out and its entry erased before the call, so Done may start or cancel loads
  // while it runs.
  Done done = std::move(it->second.done);
  state->pending.erase(it);
  done(std::move(page), error);
}

HtmlPageLoader::Ticket HtmlPageLoader::load(const URLRequest& request, const std::string* html, Done done) {
  Ticket ticket = state_->next++;
  // Registered before anything is posted or sent, because completions look the ticket up.
  state_->pending[ticket] = Pending{std::move(done), {}};
  std::weak_ptr<State> weak = state_;
  if (html) {
    // Posted rather than completed here, so the caller holds the ticket before Done runs. The text
    // is copied because html is only borrowed for this call.
    kit::RunLoop::main().post([weak, ticket, text = *html, url = request.url] {
      if (auto state = weak.lock()) complete(state, ticket, std::make_shared<HtmlPage>(text, url), {});
    });
    return ticket;
  }
  auto parsed = kit::Url::parse(request.url);
  if (!parsed.ok() || (parsed->scheme != "http" && parsed->scheme != "https") || parsed->host.empty()) {
    kit::RunLoop::main().post([weak, ticket] {
      if (auto state = weak.lock()) complete(state, ticket, nullptr, "unsupported address");
    });
    return ticket;
  }
  kit::net::HttpRequest get;
  // The fragment stays out of the request: "page#top" asks for "page". Without a '#', find gives
  // npos and substr keeps the whole address.
  get.url = request.url.substr(0, request.url.find('#'));
  if (request.timeoutInterval > 0)
    get.timeout = std::chrono::milliseconds(static_cast<int64_t>(request.timeoutInterval * 1000));
  state_->pending[ticket].requests.push_back(
      session_.send(std::move(get), [this, weak, ticket, address = request.url](const kit::net::HttpResult& r) {
        auto state = weak.lock();
        if (!state) return;
        // Only ok() decides here; the status is tested for stylesheets but not for the page
        // itself.
        if (!r.ok()) return complete(state, ticket, nullptr, r.error->message);
        // The page answers for where it came from (after redirects), with the
        // fragment the request asked for.
        std::string from = r.response.url.empty() ? address : r.response.url;
        // A request for "a#x" redirected to "b" becomes "b#x"; one redirected to "b#y" keeps "#y".
        if (auto hash = address.find('#'); hash != std::string::npos && from.find('#') == std::string::npos)
          from += address.substr(hash);
        auto it = state->pending.find(ticket);
        if (it == state->pending.end()) return;  // cancelled
        // The page's own request is finished, so a later cancel must reach only the sheet
        // requests.
        it->second.requests.clear();
        auto gathering = std::make_shared<Gathering>();
        gathering->html = r.response.body;
        gathering->from = std::move(from);
        fetchStylesheets(ticket, std::move(gathering));
      }));
  return ticket;
}

void HtmlPageLoader::fetchStylesheets(Ticket ticket, std::shared_ptr<Gathering> gathering) {
  // Sheets fetched in an earlier round may import more: each round asks for
  // the ones still unknown, until none is left or the limit is reached.
  std::vector<std::string> sheets;
  if (gathering->asked < kMaxStylesheets) {
    sheets = HtmlPage::linkedStylesheets(gathering->html, gathering->from, gathering->texts);
    // A sheet that failed has no text and is reported as unknown again; tried keeps it from being
    // asked for twice.
    std::erase_if(sheets, [&](const std::string& a) { return gathering->tried.count(a) > 0; });
    // With 10 already asked for and 9 new ones found, only the first 6 are kept.
    sheets.resize(std::min(sheets.size(), kMaxStylesheets - gathering->asked));
  }
  if (sheets.empty())
    return complete(state_, ticket, std::make_shared<HtmlPage>(gathering->html, gathering->from, gathering->texts), {});
  gathering->asked += sheets.size();
  // Set to the whole round before the first send, so no early answer is taken for the last one.
  gathering->outstanding = sheets.size();
  std::weak_ptr<State> weak = state_;
  for (const auto& address : sheets) {
    gathering->tried.insert(address);
    kit::net::HttpRequest get;
    get.url = address.substr(0, address.find('#'));
    state_->pending[ticket].requests.push_back(
        session_.send(std::move(get), [this, weak, ticket, gathering, address](const kit::net::HttpResult& r) {
          auto state = weak.lock();
          if (!state || !state->pending.count(ticket)) return;
          if (r.ok() && r.response.status >= 200 && r.response.status < 300) gathering->texts[address] = r.response.body;
          // Failed sheets count down too; the last answer of the round starts the next one.
          if (--gathering->outstanding > 0) return;
          state->pending[ticket].requests.clear();
          fetchStylesheets(ticket, gathering);
        }));
  }
}

void HtmlPageLoader::cancel(Ticket ticket) {
  auto it = state_->pending.find(ticket);
  if (it == state_->pending.end()) return;
  for (auto request : it->second.requests) kit::net::HttpSession::cancel(request);
  state_->pending.erase(it);
}

std::shared_ptr<HtmlPageLoader> HtmlPageLoader::install() {
  auto loader = std::make_shared<HtmlPageLoader>();
  kit::ui::WebPageLoader::install(loader);
  return loader;
}

}  // namespace kit::render
