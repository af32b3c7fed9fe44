#pragma once
// WebView: a web page view. It keeps the requests it was asked to load (with
// their cache policies), asks its delegate before each load starts (a page's
// link taps included), reports the start, and finishes or fails with the
// page's document title. It keeps the back/forward history of finished pages.
// A link (or a move through the history) that changes only the fragment of
// the page shown fetches nothing: the delegate is asked as for any link, the
// history gains the address, and the page scrolls to the fragment's anchor
// (the element with that id, or the <a> with that name; the top for an empty
// fragment or "top"), without start or finish being reported.
// A call, text or mail address (tel:, telprompt:, sms:, mailto:) that the
// delegate allows is not loaded: it goes to Application::openURL, as a phone's
// web view hands it to the system, and the page shown stays.
// Fetching and laying out pages belongs to the rendering layer, which installs
// a WebPageLoader; without one nothing is fetched and a load ends when a test
// says so (finishLoading, failLoading). Scripts in pages are never run. The
// delegate is Weak. Main thread only.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/ui/ScrollView.h"
#include "kit/ui/View.h"
#include "kit/ui/Weak.h"

namespace kit::ui {

class WebView;

enum class URLRequestCachePolicy {
  UseProtocolCachePolicy,
  ReloadIgnoringLocalCacheData,
  ReturnCacheDataElseLoad,
  ReturnCacheDataDontLoad,
};

struct URLRequest {
  std::string url;
  URLRequestCachePolicy cachePolicy = URLRequestCachePolicy::UseProtocolCachePolicy;
  double timeoutInterval = 60;

  // The part after "#" (empty when none) and between "?" and "#".
  std::string fragment() const;
  std::string query() const;
};

enum class WebViewNavigationType { LinkClicked, FormSubmitted, BackForward, Reload, FormResubmitted, Other };

// A page laid out for a web view, made by the installed WebPageLoader. The
// view owns it while it shows the page. Main thread only.
class WebPage {
 public:
  virtual ~WebPage() = default;
  // The document's title (empty when it has none).
  virtual std::string title() const = 0;
  // The address the page came from (after redirects).
  virtual std::string address() const = 0;
  // Lays the page out across a width in points and answers its size.
  virtual Size layout(double width) = 0;
  // The absolute address of the link at a point of the page, if any.
  virtual std::optional<std::string> linkAt(Point p) = 0;
  // Where a fragment's anchor begins on the laid-out page (its top, in
  // points), if the page has one (fragment as in the address, undecoded).
  virtual std::optional<double> anchorTop(const std::string& fragment) { return std::nullopt; }
  // Called when the page's layout changed (a picture arrived); set by the view.
  std::function<void()> changed;
};

// Fetches a page (or builds one from given HTML) for a web view. Process-wide;
// the rendering layer installs the real one. Main thread only.
class WebPageLoader {
 public:
  using Ticket = uint64_t;
  // page is null on failure, with error saying why.
  using Done = std::function<void(std::shared_ptr<WebPage> page, const std::string& error)>;
  virtual ~WebPageLoader() = default;
  // Loads the request's page, or with html given builds the page from that
  // text against the request's address. Calls done once on the main run loop
  // (never from inside load), unless the ticket is cancelled first.
  virtual Ticket load(const URLRequest& request, const std::string* html, Done done) = 0;
  virtual void cancel(Ticket ticket) = 0;

  // The installed loader; nullptr when none (web views then only record).
  static WebPageLoader* current();
  static void install(std::shared_ptr<WebPageLoader> loader);
};

class WebViewDelegate {
 public:
  virtual ~WebViewDelegate() = default;
  virtual bool shouldStartLoadWithRequest(WebView* view, const URLRequest& request, WebViewNavigationType type) {
    return true;
  }
  virtual void webViewDidStartLoad(WebView* view) {}
  virtual void webViewDidFinishLoad(WebView* view) {}
  virtual void didFailLoadWithError(WebView* view, const std::string& error) {}
};

class WebView : public View {
 public:
  explicit WebView(const Rect& frame = Rect());

  Weak<WebViewDelegate> delegate;
  bool scalesPageToFit = false;
  // The page's scroll view (bounces, insets).
  const std::shared_ptr<ScrollView>& scrollView() const { return scrollView_; }

  void loadRequest(const URLRequest& request);
  void loadHTMLString(const std::string& html, const std::string& baseURL);
  void reload();
  void stopLoading();
  bool canGoBack() const { return historyIndex_ > 0; }
  bool canGoForward() const { return historyIndex_ + 1 < static_cast<long>(history_.size()); }
  void goBack();
  void goForward();
  bool isLoading() const { return loading_.has_value(); }
  // The request being loaded, else the page shown; nullopt before any load.
  std::optional<URLRequest> request() const;
  // "document.title" answers the page's title; other scripts are recorded and
  // answered from setScriptAnswer (empty by default).
  std::string stringByEvaluatingJavaScriptFromString(const std::string& script);

  // Test side -----------------------------------------------------------------------------
  // Every request the view started, in order (refused ones not included).
  const std::vector<URLRequest>& loads() const { return loads_; }
  const std::vector<std::string>& evaluatedScripts() const { return scripts_; }
  const std::string& loadedHTML() const { return html_; }
  // The page being loaded finished with this document title.
  void finishLoading(const std::string& documentTitle = {});
  void failLoading(const std::string& error);
  // The page asked to load url (a tapped link): goes through the delegate like
  // any load. Returns whether the load started.
  bool simulateLinkLoad(const std::string& url,
                        WebViewNavigationType type = WebViewNavigationType::LinkClicked);
  void setScriptAnswer(const std::string& script, const std::string& answer) { answers_[script] = answer; }
  const std::string& documentTitle() const { return title_; }

  // The page shown (null before the first page a loader made).
  const std::shared_ptr<WebPage>& page() const { return page_; }

  std::string describeState() const override;
  void layoutSubviews() override;

 private:
  bool start(const URLRequest& request, WebViewNavigationType type, std::optional<long> historyTarget);
  void fetch(const URLRequest& request, bool withHTML);
  void pageArrived(std::shared_ptr<WebPage> page, const std::string& error);
  void pageTapped(Point at);
  void goTo(long historyIndex);
  // Whether url is the page shown with another fragment (nothing to fetch).
  bool sameDocument(const std::string& url) const;
  // Moves to url within the page shown: asks the delegate, keeps the history
  // (historyTarget when moving through it) and scrolls to the fragment.
  bool followFragment(const URLRequest& request, WebViewNavigationType type, std::optional<long> historyTarget);
  void scrollToFragment(const std::string& fragment);

  std::shared_ptr<ScrollView> scrollView_;
  std::vector<URLRequest> loads_;
  std::vector<URLRequest> history_;  // finished pages
  long historyIndex_ = -1;
  std::optional<URLRequest> loading_;
  std::optional<long> loadingHistoryTarget_;  // set when going back or forward
  std::string title_;
  std::string html_;
  std::string htmlURL_;  // the address html_ stands for
  std::vector<std::string> scripts_;
  std::map<std::string, std::string> answers_;
  std::shared_ptr<WebPage> page_;
  std::optional<WebPageLoader::Ticket> ticket_;  // the loader's load in flight
  double laidOutWidth_ = -1;
};

}  // namespace kit::ui
