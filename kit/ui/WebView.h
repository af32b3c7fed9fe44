#pragma once
// WebView: the stand-in for a web page view. Nothing is fetched or drawn: it
// keeps the requests it was asked to load (with their cache policies), asks
// its delegate before each load starts, reports the start, and finishes or
// fails when a test (or a later rendering layer) says so, with the page's
// document title. It keeps the back/forward history of finished pages. The
// delegate is Weak. Main thread only.
#include <map>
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
  // The page asked to load url (a link, a script's location change): goes
  // through the delegate like any load. Returns whether the load started.
  bool simulateLinkLoad(const std::string& url,
                        WebViewNavigationType type = WebViewNavigationType::LinkClicked);
  void setScriptAnswer(const std::string& script, const std::string& answer) { answers_[script] = answer; }
  const std::string& documentTitle() const { return title_; }

  std::string describeState() const override;

 private:
  bool start(const URLRequest& request, WebViewNavigationType type, std::optional<long> historyTarget);

  std::shared_ptr<ScrollView> scrollView_;
  std::vector<URLRequest> loads_;
  std::vector<URLRequest> history_;  // finished pages
  long historyIndex_ = -1;
  std::optional<URLRequest> loading_;
  std::optional<long> loadingHistoryTarget_;  // set when going back or forward
  std::string title_;
  std::string html_;
  std::vector<std::string> scripts_;
  std::map<std::string, std::string> answers_;
};

}  // namespace kit::ui
