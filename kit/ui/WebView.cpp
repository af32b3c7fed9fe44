/*
 * Runs a web view's loads, history and fragment moves. Each load passes through start, which asks
 * the delegate, hands some schemes to the application and records the request, and then through
 * fetch, which gives it to the installed loader. The loader's answer comes back through
 * pageArrived, which ends in finishLoading or failLoading. The request in flight lives in
 * loading_, and the history changes only when a load finishes or a fragment is followed, so a
 * refused or failed load leaves the user's place alone.
 */
#include "kit/ui/WebView.h"

#include <algorithm>
#include <cctype>

#include "kit/ui/Application.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/MainThread.h"

namespace kit::ui {

namespace {
// Schemes a web view does not load but hands to the application's open-URL
// path, as a phone's web view hands a call, a text or a mail to the system.
constexpr const char* kHandedOverSchemes[] = {"tel", "telprompt", "sms", "mailto"};

// Compares the whole text before the first colon, so "TEL:5" matches "tel" but "telephone:5" does
// not. An address without a colon is never handed over.
bool handedOver(const std::string& url) {
  const auto colon = url.find(':');
  if (colon == std::string::npos) return false;
  std::string scheme = url.substr(0, colon);
  // The unsigned char parameter matters: std::tolower is undefined for negative values, which a
  // plain char can hold for non-ASCII bytes.
  std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
  return std::any_of(std::begin(kHandedOverSchemes), std::end(kHandedOverSchemes),
                     [&](const char* s) { return scheme == s; });
}

// Returned by reference so that install can replace the pointer; the local static is built on
// first use, whatever the order of static initialisation elsewhere.
std::shared_ptr<WebPageLoader>& installedLoader() {
  static std::shared_ptr<WebPageLoader> loader;  // main thread only
  return loader;
}
}  // namespace

WebPageLoader* WebPageLoader::current() { return installedLoader().get(); }

void WebPageLoader::install(std::shared_ptr<WebPageLoader> loader) { installedLoader() = std::move(loader); }

std::string URLRequest::fragment() const {
  auto hash = url.find('#');
  return hash == std::string::npos ? std::string() : url.substr(hash + 1);
}

std::string URLRequest::query() const {
  auto q = url.find('?');
  if (q == std::string::npos) return {};
  auto hash = url.find('#', q);
  // For "/p?a=1#b" q is 2 and hash is 6, so 3 characters are taken: "a=1".
  return url.substr(q + 1, hash == std::string::npos ? std::string::npos : hash - q - 1);
}

WebView::WebView(const Rect& frame) : View(frame) {
  scrollView_ = std::make_shared<ScrollView>(bounds());
  addSubview(scrollView_);
  // A tap on the page follows the link under it (the scroll view's bounds are
  // the page's coordinates).
  auto tap = std::make_shared<TapGestureRecognizer>();
  tap->addAction([this](GestureRecognizer& g) { pageTapped(g.locationInView(scrollView_.get())); });
  scrollView_->addGestureRecognizer(tap);  // owned by our scroll view, which we own
}

// Returns false when the delegate refuses or the address is handed over; callers must then skip
// fetch.
bool WebView::start(const URLRequest& request, WebViewNavigationType type, std::optional<long> historyTarget) {
  KIT_UI_ASSERT_MAIN();
  // Holds a shared-owned view alive through the delegate calls below, which may drop its last
  // other owner.
  auto keep = weak_from_this().lock();
  if (auto* d = delegate.get(); d && !d->shouldStartLoadWithRequest(this, request, type)) return false;
  if (handedOver(request.url)) {
    Application::shared().openURL(request.url);
    return false;  // the page stays as it was
  }
  // Comes after both refusals, so a refused request leaves the load in flight running. It also
  // clears the history target, so the new one must be set after it.
  stopLoading();
  loads_.push_back(request);
  loading_ = request;
  loadingHistoryTarget_ = historyTarget;
  if (auto* d = delegate.get()) d->webViewDidStartLoad(this);
  return true;
}

void WebView::fetch(const URLRequest& request, bool withHTML) {
  auto* loader = WebPageLoader::current();
  // The delegate may have stopped the load from webViewDidStartLoad, which leaves nothing to
  // fetch.
  if (!loader || !loading_) return;
  std::weak_ptr<Responder> weak = weak_from_this();
  ticket_ = loader->load(request, withHTML ? &html_ : nullptr,
                         [weak](std::shared_ptr<WebPage> page, const std::string& error) {
                           // An answer that comes after the view is gone is dropped.
                           if (auto view = std::static_pointer_cast<WebView>(weak.lock()))
                             view->pageArrived(std::move(page), error);
                         });
}

void WebView::loadRequest(const URLRequest& request) {
  if (start(request, WebViewNavigationType::Other, std::nullopt)) fetch(request, false);
}

void WebView::loadHTMLString(const std::string& html, const std::string& baseURL) {
  URLRequest r;
  r.url = baseURL.empty() ? "about:blank" : baseURL;
  if (!start(r, WebViewNavigationType::Other, std::nullopt)) return;
  // Stored only once the load is accepted, so a refusal keeps the earlier text and address paired
  // for reload and goTo.
  html_ = html;
  htmlURL_ = r.url;
  fetch(r, true);
}

void WebView::pageArrived(std::shared_ptr<WebPage> page, const std::string& error) {
  // The loader is done with this ticket, so a later stopLoading must not cancel it.
  ticket_.reset();
  if (!page) return failLoading(error);
  // A page that was redirected elsewhere is shown only when the delegate
  // allows its final address too.
  auto withoutFragment = [](const std::string& u) { return u.substr(0, u.find('#')); };
  if (loading_ && withoutFragment(page->address()) != withoutFragment(loading_->url)) {
    // A copy for the delegate only: loading_, and so the history entry, keeps the address that was
    // asked for.
    URLRequest final = *loading_;
    final.url = page->address();
    if (auto* d = delegate.get(); d && !d->shouldStartLoadWithRequest(this, final, WebViewNavigationType::Other))
      return failLoading("redirected to an address that is not allowed");
  }
  page_ = std::move(page);
  std::weak_ptr<Responder> weak = weak_from_this();
  // The view owns the page and the page owns this callback, so a strong capture would be a cycle
  // keeping both alive.
  page_->changed = [weak] {
    if (auto view = std::static_pointer_cast<WebView>(weak.lock())) {
      // No width equals -1, so the next layout pass measures the page again even though the view's
      // width is the same.
      view->laidOutWidth_ = -1;
      view->setNeedsLayout();
    }
  };
  laidOutWidth_ = -1;
  scrollView_->setContentOffset({0, 0});
  setNeedsLayout();
  finishLoading(page_->title());
}

void WebView::layoutSubviews() {
  scrollView_->setFrame(bounds());
  // Page layout depends on width alone, so a change of height only resizes the scroll view.
  if (!page_ || laidOutWidth_ == bounds().width()) return;
  laidOutWidth_ = bounds().width();
  scrollView_->setContentSize(page_->layout(laidOutWidth_));
}

void WebView::pageTapped(Point at) {
  if (!page_) return;
  if (auto link = page_->linkAt(at)) simulateLinkLoad(*link);
}

void WebView::reload() {
  auto r = request();
  if (!r) return;
  bool withHTML = !html_.empty() && r->url == htmlURL_;
  // Passing the current index makes finishLoading stay on that entry instead of appending a
  // duplicate.
  if (start(*r, WebViewNavigationType::Reload, historyIndex_ >= 0 ? std::optional<long>(historyIndex_) : std::nullopt))
    fetch(*r, withHTML);
}

// Ends the load without telling the delegate; with nothing in flight it changes nothing.
void WebView::stopLoading() {
  if (ticket_) {
    if (auto* loader = WebPageLoader::current()) loader->cancel(*ticket_);
    ticket_.reset();
  }
  loading_.reset();
  loadingHistoryTarget_.reset();
}

// The index is not checked here: goBack and goForward test the range first.
void WebView::goTo(long index) {
  // Copied, because delegate calls made further on may change history_ and leave a reference
  // dangling.
  const URLRequest r = history_[static_cast<size_t>(index)];
  if (sameDocument(r.url)) {
    followFragment(r, WebViewNavigationType::BackForward, index);
    return;
  }
  bool withHTML = !html_.empty() && r.url == htmlURL_;
  if (start(r, WebViewNavigationType::BackForward, index)) fetch(r, withHTML);
}

void WebView::goBack() {
  if (canGoBack()) goTo(historyIndex_ - 1);
}

void WebView::goForward() {
  if (canGoForward()) goTo(historyIndex_ + 1);
}

std::optional<URLRequest> WebView::request() const {
  if (loading_) return loading_;
  if (historyIndex_ >= 0) return history_[static_cast<size_t>(historyIndex_)];
  return std::nullopt;
}

std::string WebView::stringByEvaluatingJavaScriptFromString(const std::string& script) {
  scripts_.push_back(script);
  // Tested before answers_, so an answer set for this script is never used.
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
    // Drops the entries ahead of the current one: with 4 entries and index 1, two stay, the new
    // one is third and the index becomes 2. Before any page the index is -1, so the list starts
    // empty.
    history_.resize(static_cast<size_t>(historyIndex_ + 1));
    history_.push_back(r);
    historyIndex_ = static_cast<long>(history_.size()) - 1;
  }
  loadingHistoryTarget_.reset();
  title_ = documentTitle;
  // Told last, so the delegate sees the new title and history with isLoading already false, and
  // can start another load from here.
  if (auto* d = delegate.get()) d->webViewDidFinishLoad(this);
}

void WebView::failLoading(const std::string& error) {
  if (!loading_) return;
  auto keep = weak_from_this().lock();
  loading_.reset();
  loadingHistoryTarget_.reset();
  if (auto* d = delegate.get()) d->didFailLoadWithError(this, error);
}

bool WebView::sameDocument(const std::string& url) const {
  // While a load is pending, or before any page has finished, a link counts as a new document.
  if (loading_ || historyIndex_ < 0) return false;
  const auto hash = url.find('#');
  const std::string& shown = history_[static_cast<size_t>(historyIndex_)].url;
  // "/a#x" and "/a#y" both cut down to "/a" and match; without a "#" the whole address is
  // compared.
  return shown.substr(0, shown.find('#')) == url.substr(0, hash);
}

// Leaves loads_, loading_ and the title untouched, since nothing is fetched.
bool WebView::followFragment(const URLRequest& request, WebViewNavigationType type, std::optional<long> historyTarget) {
  KIT_UI_ASSERT_MAIN();
  auto keep = weak_from_this().lock();
  if (auto* d = delegate.get(); d && !d->shouldStartLoadWithRequest(this, request, type)) return false;
  if (historyTarget) {
    historyIndex_ = *historyTarget;
  } else {
    history_.resize(static_cast<size_t>(historyIndex_ + 1));
    history_.push_back(request);
    historyIndex_ = static_cast<long>(history_.size()) - 1;
  }
  scrollToFragment(request.fragment());
  return true;
}

void WebView::scrollToFragment(const std::string& fragment) {
  layoutIfNeeded();  // the anchor's place needs the page laid out at our width
  std::optional<double> top;
  if (fragment.empty() || fragment == "top") top = 0;
  else if (page_) top = page_->anchorTop(fragment);
  if (!top) return;  // no such anchor: the page stays where it is, as a browser's does
  // The furthest offset that still fills the view: content 1000 high in a view of 400 gives 600,
  // so an anchor at 900 scrolls to 600. Content shorter than the view gives 0.
  const double most = std::max(0.0, scrollView_->contentSize().height - scrollView_->bounds().height());
  scrollView_->setContentOffset({scrollView_->contentOffset().x, std::clamp(*top, 0.0, most)});
}

// Real taps come through here too, from pageTapped. True means a load started or a fragment was
// followed.
bool WebView::simulateLinkLoad(const std::string& url, WebViewNavigationType type) {
  URLRequest r;
  r.url = url;
  // A link to the address without a fragment loads it again, as a browser does.
  if (type != WebViewNavigationType::Reload && url.find('#') != std::string::npos && sameDocument(url))
    return followFragment(r, type, std::nullopt);
  if (!start(r, type, std::nullopt)) return false;
  fetch(r, false);
  return true;
}

std::string WebView::describeState() const {
  // During a load this is the pending address, while the title is still that of the last finished
  // page.
  auto r = request();
  std::string s = r ? " url=\"" + r->url + "\"" : "";
  if (!title_.empty()) s += " title=\"" + title_ + "\"";
  if (loading_) s += " loading";
  return s;
}

}  // namespace kit::ui
