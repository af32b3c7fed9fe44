#include "kit/ui/WebView.h"

#include "kit/ui/MainThread.h"

namespace kit::ui {

std::string URLRequest::fragment() const {
  auto hash = url.find('#');
  return hash == std::string::npos ? std::string() : url.substr(hash + 1);
}

std::string URLRequest::query() const {
  auto q = url.find('?');
  if (q == std::string::npos) return {};
  auto hash = url.find('#', q);
  return url.substr(q + 1, hash == std::string::npos ? std::string::npos : hash - q - 1);
}

WebView::WebView(const Rect& frame) : View(frame) {
  scrollView_ = std::make_shared<ScrollView>(bounds());
  addSubview(scrollView_);
}

bool WebView::start(const URLRequest& request, WebViewNavigationType type, std::optional<long> historyTarget) {
  KIT_UI_ASSERT_MAIN();
  auto keep = weak_from_this().lock();
  if (auto* d = delegate.get(); d && !d->shouldStartLoadWithRequest(this, request, type)) return false;
  loads_.push_back(request);
  loading_ = request;
  loadingHistoryTarget_ = historyTarget;
  if (auto* d = delegate.get()) d->webViewDidStartLoad(this);
  return true;
}

void WebView::loadRequest(const URLRequest& request) { start(request, WebViewNavigationType::Other, std::nullopt); }

void WebView::loadHTMLString(const std::string& html, const std::string& baseURL) {
  html_ = html;
  URLRequest r;
  r.url = baseURL.empty() ? "about:blank" : baseURL;
  start(r, WebViewNavigationType::Other, std::nullopt);
}

void WebView::reload() {
  if (auto r = request()) start(*r, WebViewNavigationType::Reload, historyIndex_ >= 0 ? std::optional<long>(historyIndex_) : std::nullopt);
}

void WebView::stopLoading() {
  loading_.reset();
  loadingHistoryTarget_.reset();
}

void WebView::goBack() {
  if (!canGoBack()) return;
  start(history_[static_cast<size_t>(historyIndex_ - 1)], WebViewNavigationType::BackForward, historyIndex_ - 1);
}

void WebView::goForward() {
  if (!canGoForward()) return;
  start(history_[static_cast<size_t>(historyIndex_ + 1)], WebViewNavigationType::BackForward, historyIndex_ + 1);
}

std::optional<URLRequest> WebView::request() const {
  if (loading_) return loading_;
  if (historyIndex_ >= 0) return history_[static_cast<size_t>(historyIndex_)];
  return std::nullopt;
}

std::string WebView::stringByEvaluatingJavaScriptFromString(const std::string& script) {
  scripts_.push_back(script);
  if (script == "document.title") return title_;
  auto it = answers_.find(script);
  return it == answers_.end() ? std::string() : it->second;
}

void WebView::finishLoading(const std::string& documentTitle) {
  if (!loading_) return;
  auto keep = weak_from_this().lock();
  URLRequest r = *loading_;
  loading_.reset();
  if (loadingHistoryTarget_) {
    historyIndex_ = *loadingHistoryTarget_;
  } else {
    history_.resize(static_cast<size_t>(historyIndex_ + 1));
    history_.push_back(r);
    historyIndex_ = static_cast<long>(history_.size()) - 1;
  }
  loadingHistoryTarget_.reset();
  title_ = documentTitle;
  if (auto* d = delegate.get()) d->webViewDidFinishLoad(this);
}

void WebView::failLoading(const std::string& error) {
  if (!loading_) return;
  auto keep = weak_from_this().lock();
  loading_.reset();
  loadingHistoryTarget_.reset();
  if (auto* d = delegate.get()) d->didFailLoadWithError(this, error);
}

bool WebView::simulateLinkLoad(const std::string& url, WebViewNavigationType type) {
  URLRequest r;
  r.url = url;
  return start(r, type, std::nullopt);
}

std::string WebView::describeState() const {
  auto r = request();
  std::string s = r ? " url=\"" + r->url + "\"" : "";
  if (!title_.empty()) s += " title=\"" + title_ + "\"";
  if (loading_) s += " loading";
  return s;
}

}  // namespace kit::ui
