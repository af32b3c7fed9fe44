#include "kit/render/HtmlPageLoader.h"

#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Url.h"
#include "kit/render/HtmlPage.h"

namespace kit::render {

using kit::ui::URLRequest;

HtmlPageLoader::HtmlPageLoader()
    : state_(std::make_shared<State>()), session_(kit::net::SessionConfig{.timeout = kPageTimeout}) {}

HtmlPageLoader::~HtmlPageLoader() {
  for (auto& [ticket, pending] : state_->pending)
    if (pending.request) kit::net::HttpSession::cancel(*pending.request);
  state_->pending.clear();
}

void HtmlPageLoader::complete(const std::shared_ptr<State>& state, Ticket ticket,
                              std::shared_ptr<kit::ui::WebPage> page, const std::string& error) {
  auto it = state->pending.find(ticket);
  if (it == state->pending.end()) return;  // cancelled
  Done done = std::move(it->second.done);
  state->pending.erase(it);
  done(std::move(page), error);
}

HtmlPageLoader::Ticket HtmlPageLoader::load(const URLRequest& request, const std::string* html, Done done) {
  Ticket ticket = state_->next++;
  state_->pending[ticket] = Pending{std::move(done), std::nullopt};
  std::weak_ptr<State> weak = state_;
  if (html) {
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
  get.url = request.url.substr(0, request.url.find('#'));
  if (request.timeoutInterval > 0)
    get.timeout = std::chrono::milliseconds(static_cast<int64_t>(request.timeoutInterval * 1000));
  state_->pending[ticket].request =
      session_.send(std::move(get), [weak, ticket, address = request.url](const kit::net::HttpResult& r) {
        auto state = weak.lock();
        if (!state) return;
        if (!r.ok()) return complete(state, ticket, nullptr, r.error->message);
        // The page answers for where it came from (after redirects), with the
        // fragment the request asked for.
        std::string from = r.response.url.empty() ? address : r.response.url;
        if (auto hash = address.find('#'); hash != std::string::npos && from.find('#') == std::string::npos)
          from += address.substr(hash);
        complete(state, ticket, std::make_shared<HtmlPage>(r.response.body, from), {});
      });
  return ticket;
}

void HtmlPageLoader::cancel(Ticket ticket) {
  auto it = state_->pending.find(ticket);
  if (it == state_->pending.end()) return;
  if (it->second.request) kit::net::HttpSession::cancel(*it->second.request);
  state_->pending.erase(it);
}

std::shared_ptr<HtmlPageLoader> HtmlPageLoader::install() {
  auto loader = std::make_shared<HtmlPageLoader>();
  kit::ui::WebPageLoader::install(loader);
  return loader;
}

}  // namespace kit::render
