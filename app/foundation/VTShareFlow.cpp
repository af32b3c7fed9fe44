/*
 * Carries a tap on a channel button through to a result text: the button's handler calls share(),
 * which fetches the texts, handleReply() stores them in the public fields, and the channel's own
 * step reads them back from there. WeChat, Moments and QQ go on to postToKit() once the picture
 * has loaded, Weibo opens its editor after a delay, and SMS opens the composer. The channels share
 * one set of fields, so a later reply overwrites what an earlier one stored. The queued, loader
 * and kit callbacks hold the flow weakly and lock it before they touch the screen.
 */
#include "app/foundation/VTShareFlow.h"

#include "app/foundation/Common.h"
#include "app/foundation/Singleton.h"
#include "app/foundation/VTSinaShareEditViewController.h"
#include "kit/foundation/Dispatch.h"
#include "kit/foundation/Intent.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Settings.h"
#include "kit/net/HttpSession.h"
#include "kit/services/SocialShare.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/ImageLoader.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/ProgressOverlay.h"
#include "kit/ui/Screen.h"

namespace app {

using namespace kit::ui;
using kit::services::ShareChannel;
using kit::services::SocialShare;

namespace {

// An absent reply gives "", which differs from "1", so handleReply() needs one test for both no
// answer and a refusal.
std::string codeText(const std::optional<kit::Value>& reply) {
  return reply ? (*reply)["code"].textOr("") : "";
}

}  // namespace

// ---- The flow

VTShareFlow::VTShareFlow(VTBaseViewController* screen, std::string type, std::function<kit::net::Fields()> extraFields)
    : screen_(screen), type_(std::move(type)), extraFields_(std::move(extraFields)) {
  // Created with the flow, so the later steps can set and read its image without a null check.
  shareImageView = std::make_shared<ImageView>(Rect(0, 0, 100, 100));
}

void VTShareFlow::openPanel(bool special, const std::string& videoPas) {
  const Size s = Screen::main().bounds().size;
  shareView = std::make_shared<VTShareView>(Rect(0, 0, s.width, s.height));
  shareView->backgroundColor = Color::blackColor().withAlpha(0.4);
  shareView->delegate = this;  // the screen owns both the panel's parent view and this flow
  // Must be set before the form is built: initSpecialShareView() reads it to decide on the
  // password row, and setView() reads it to choose the panel's height.
  shareView->videoPas = videoPas;
  screen_->view()->addSubview(shareView);
  if (special) shareView->initSpecialShareView();
  else shareView->initShareNormalView();
  shareView->setView();
}

void VTShareFlow::btnClick(VTShareView*, long index) {
  switch (index) {
    case VTShareView::kWechat: return wechatButtonClick();
    case VTShareView::kCircle: return circleButtonClick();
    case VTShareView::kQQ: return qqButtonClick();
    case VTShareView::kSina: return sinaButtonClick();
    case VTShareView::kSms: return smsButtonClick();
    default: return;
  }
}

void VTShareFlow::btnClick_AtIndex_Switch(VTShareView* panel, long index, Switch* shareSwitch) {
  // A missing switch counts as on, so only a switch that is present and off gives false. The state
  // is stored before the click is passed on, because the screen's extraFields_ callback runs
  // inside that call and would otherwise see the previous choice.
  shareVideoPass = shareSwitch == nullptr || shareSwitch->isOn();
  btnClick(panel, index);
}

void VTShareFlow::wechatButtonClick() { share(Channel::Wechat); }
void VTShareFlow::circleButtonClick() { share(Channel::Circle); }
void VTShareFlow::qqButtonClick() { share(Channel::QQ); }
void VTShareFlow::sinaButtonClick() { share(Channel::Sina); }
void VTShareFlow::smsButtonClick() { share(Channel::Sms); }

namespace {

// The share-text request: a synchronous GET of common_api.php under the API
// base; every value is escaped on its own by the query encoding.
std::optional<kit::Value> fetchShareText(const std::string& url, const std::string& type, const std::string& way,
                                         kit::net::Fields extra) {
  kit::net::Fields query{{"action", "getShare"}, {"type", type}, {"way", way}};
  // The screen's fields follow the three fixed ones; a repeated name is added as a second entry
  // and does not replace the first.
  for (auto& f : extra) query.push_back(std::move(f));
  const kit::net::HttpResult r = kit::net::HttpSession().getSync(url, query, VTShareFlow::kShareTextTimeout);
  if (!r.ok()) return std::nullopt;
  return Common::dictionaryWithJsonString(r.response.body);
}

// The shared state is the main thread's: the address is read there.
std::string shareTextURL() { return Singleton::shareSingleton().requestHttpURL + "api_v6/common_api.php"; }

}  // namespace

std::optional<kit::Value> VTShareFlow::requestShareContentWithType(const std::string& type,
                                                                   const std::string& way) const {
  // Calling an empty std::function throws, so a flow built without extra fields sends an empty
  // list instead.
  return fetchShareText(shareTextURL(), type, way, extraFields_ ? extraFields_() : kit::net::Fields{});
}

void VTShareFlow::hideOverlays() { ProgressOverlay::hideAllOn(screen_->view().get(), true); }

// Takes one channel from the tap to its reply. Weibo does it all within this call, while the other
// channels return at once and finish in a later block on the main queue.
void VTShareFlow::share(Channel channel) {
  // Asking for the share text is what the tap sent: until its reply has been
  // handled, a later click of the same double click is the same intent, even
  // when the reply (a failure at once) came between the clicks.
  if (auto intent = kit::Intent::current()) intent->markSent();
  ProgressOverlay::showOn(screen_->view().get(), true);
  // Channel, panel index and `way` are three separate numberings: Sina is index 4 but way "5", and
  // Sms is index 5 but way "1", so the index must not be sent in place of the way.
  const std::string way = VTShareView::wayForIndex(channel == Channel::Wechat   ? VTShareView::kWechat
                                                   : channel == Channel::Circle ? VTShareView::kCircle
                                                   : channel == Channel::QQ     ? VTShareView::kQQ
                                                   : channel == Channel::Sina   ? VTShareView::kSina
                                                                                : VTShareView::kSms);
  if (channel == Channel::Sina) {
    // The Weibo channel waits here for the texts (at most the request's time-out).
    auto reply = requestShareContentWithType(type_, way);
    hideOverlays();
    return handleReply(channel, reply);
  }
  std::weak_ptr<VTShareFlow> weak = weak_from_this();
  // A slot shared by two blocks: the global-queue block fills it and the main-queue block reads
  // it.
  auto reply = std::make_shared<std::optional<kit::Value>>();
  // The reply is handled within the tap's act, which it holds until then.
  auto handle = kit::Intent::carry([weak, reply, channel] {
    auto flow = weak.lock();
    if (!flow) return;
    flow->hideOverlays();
    flow->handleReply(channel, *reply);
  });
  // The screen's fields are read here, on the main thread.
  kit::globalQueue().async([reply, handle, url = shareTextURL(), type = type_, way,
                            extra = extraFields_ ? extraFields_() : kit::net::Fields{}] {
    *reply = fetchShareText(url, type, way, extra);
    // Queued only after the slot has been written, so the main thread reads a finished reply
    // without a lock. This block works on copies and does not touch the flow's members from the
    // global queue.
    kit::mainQueue().async(handle);
  });
}

void VTShareFlow::handleReply(Channel channel, const std::optional<kit::Value>& reply) {
  if (codeText(reply) != "1") {
    // A refusal shows the server's own msg. The stored share fields stay as they were, and the
    // panel stays open for another choice.
    Common::ShowHUD(screen_->view(), reply ? (*reply)["msg"].textOr("") : "");
    return;
  }
  // The reply exists from here on, because codeText() can give "1" only for a present one.
  const kit::Value& data = (*reply)["data"];
  const auto text = [&data](const char* key) { return data[key].textOr(""); };
  switch (channel) {
    case Channel::Wechat:
    case Channel::Circle:
    case Channel::QQ: {
      // Kept in fields rather than passed along, because postToKit() reads them from the picture's
      // callback, which may run after this call has returned.
      shareTitle = text("title");
      shareContent = text("content");
      shareURL = text("url");
      sharePicUrl = text("picurl");
      std::weak_ptr<VTShareFlow> weak = weak_from_this();
      ImageLoader::shared().loadImage(sharePicUrl, ImageLoadOptions::RetryFailed,
                                      [weak, channel](std::shared_ptr<Image> image, const std::string&) {
                                        auto flow = weak.lock();
                                        if (!flow) return;
                                        // A load without an image falls back to the placeholder,
                                        // so a bad picture address does not stop the share.
                                        flow->shareImageView->image =
                                            image ? image : Image::imageNamed(kPlaceholderImage);
                                        flow->postToKit(channel);
                                      });
      return;
    }
    case Channel::Sina: {
      // The title is not taken here, so shareTitle keeps its earlier value; the editor is given
      // only the text, the address and the picture.
      shareContent = text("content");
      shareURL = text("url");
      sharePicUrl = text("picurl");
      shareImageView->setImageWithURL(sharePicUrl, Image::imageNamed(kPlaceholderImage));
      Singleton::shareSingleton().purpose = "gotoShare";
      std::weak_ptr<VTShareFlow> weak = weak_from_this();
      // The editor is filled from the fields when the 1000 ms are over, not now, so it gets
      // whatever the last reply has stored by then.
      kit::mainQueue().asyncAfter(kSinaEditorDelay, [weak] {
        if (auto flow = weak.lock()) flow->skipToSinaShareEditViewController();
      });
      return;
    }
    case Channel::Sms:
      shareContent = text("content");
      return showMessageViewWithContent(shareContent);
  }
}

// Expects the texts and the picture to be in place already, which is why handleReply() calls it
// from the loader's callback.
void VTShareFlow::postToKit(Channel channel) {
  auto& kit = SocialShare::shared();
  const auto& settings = kit::Settings::shared();
  ShareChannel target = ShareChannel::WechatSession;
  if (channel == Channel::QQ) {
    // Set again for each share, because the address that goes with the ids changes with the reply.
    // An unset id is passed as "".
    kit.setQQWithAppId(settings.string(kQQIdSetting, ""), settings.string(kQQKeySetting, ""), shareURL);
    target = ShareChannel::QQ;
  } else {
    // Friends and Moments use the same id and secret and differ only in the target. Sina and Sms
    // do not reach this branch, since handleReply() sends them elsewhere.
    kit.setWXAppId(settings.string(kWechatIdSetting, ""), settings.string(kWechatSecretSetting, ""), shareURL);
    target = channel == Channel::Circle ? ShareChannel::WechatTimeline : ShareChannel::WechatSession;
  }
  kit.setShareTitle(target, shareTitle);
  std::weak_ptr<VTShareFlow> weak = weak_from_this();
  kit.postShare(target, {shareTitle, shareContent, shareImageView->image, shareURL},
                [weak](const kit::services::ShareResponse& response) {
                  auto flow = weak.lock();
                  if (!flow) return;
                  // The panel closes on any answer, cancelled and failed ones included, before the
                  // result text is shown.
                  if (flow->shareView) flow->shareView->endView();
                  flow->showResult(resultText(response.responseCode));
                });
}

// Returns a reference to one of the class's static strings, so callers may keep it. A code that is
// not listed counts as a failure.
const std::string& VTShareFlow::resultText(int responseCode) {
  switch (responseCode) {
    case kit::services::ShareResponse::kSuccess: return kSharedText;
    case kit::services::ShareResponse::kCancel: return kCancelledText;
    case kit::services::ShareResponse::kNotConfigured: return kNotConfiguredText;
    default: return kFailedText;
  }
}

void VTShareFlow::showResult(const std::string& text) { Common::ShowHUD(screen_->view(), text); }

void VTShareFlow::skipToSinaShareEditViewController() {
  hideOverlays();
  if (shareView) shareView->endView();
  auto editor = std::make_shared<VTSinaShareEditViewController>();
  editor->shareContent = shareContent;
  // The editor gets the same image view, not a copy, and reads its image only when the user taps
  // share, so a picture that arrives after the editor has opened is still used.
  editor->shareImageView = shareImageView;
  editor->shareURL = shareURL;
  if (auto* nav = screen_->navigationController()) nav->pushViewController(editor, true);
}

void VTShareFlow::showMessageViewWithContent(const std::string& content) {
  using kit::device::MessageComposeViewController;
  // The two checks end differently: without a composer the call returns silently, while a device
  // that cannot send text gets an alert. The panel stays open in both cases.
  if (!kit::device::ComposeService::shared().composerAvailable) return;
  if (!MessageComposeViewController::canSendText()) {
    auto alert = std::make_shared<AlertView>("提示", "该设备不支持短信功能", nullptr, "确定");
    alert->show();
    return;
  }
  auto composer = std::make_shared<MessageComposeViewController>();
  composer->body = content;
  composer->setNavigationBarTintColor(kit::ui::Color::redColor());
  composer->messageComposeDelegate = this;  // the screen owns this flow and presents the composer
  screen_->presentViewController(composer, true);
}

void VTShareFlow::didFinishWithResult(kit::device::MessageComposeViewController* controller,
                                      kit::device::MessageComposeResult result) {
  // The composer and the panel go first, because the result text is put on the screen's own view,
  // which they cover.
  screen_->dismissViewControllerAnimated(true);
  if (shareView) shareView->endView();
  switch (result) {
    case kit::device::MessageComposeResult::Cancelled: return showResult(kCancelledText);
    case kit::device::MessageComposeResult::Sent: return showResult(kSharedText);
    case kit::device::MessageComposeResult::Failed: return showResult(kFailedText);
  }
}

}  // namespace app
