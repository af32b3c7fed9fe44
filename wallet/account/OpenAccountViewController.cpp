/*
 * Certifies a member by name and identity number, then continues the flow that was interrupted; a
 * second screen shows the service agreement from built-in text. nextBtnClick sends the data, and a
 * certified reply stores the number in the shared singleton and asks whether a pay password
 * exists. passwordAnswered picks the next screen from that answer and from comFrom, which must be
 * set by whoever opens this screen. Notifications keep the button in step with the two fields and
 * put bgView back in place when the keyboard hides.
 */
#include "wallet/account/OpenAccountViewController.h"

#include "kit/ui/Keyboard.h"
#include "kit/ui/ProgressOverlay.h"
#include "kit/ui/WebView.h"
#include "wallet/account/ChangePayPasswordViewController.h"
#include "wallet/account/SetPasswordViewController.h"
#include "wallet/core/CommonTool.h"
#include "wallet/core/GatewayServices.h"
#include "wallet/core/QvoPaySDK.h"
#include "wallet/core/QvoPaySingleton.h"
#include "wallet/core/WalletScreens.h"
#include "wallet/core/WalletViews.h"

namespace wallet {

using namespace kit::ui;

namespace {
constexpr const char* kNotice =
    "请正确填写您的姓名与身份证号，后续需要使用您的银行卡进行实名验证！Vantiro智能加密保障您的信息安全！";
}  // namespace

void OpenAccountViewController::viewDidLoad() {
  titleStr = "实名认证";
  leftButtonStatus = 2;
  // bgView has to exist before initTopView, which adds its views to it, and initTopView has to run
  // before the observers are registered, because their handlers dereference the fields and the
  // button.
  bgView = make<View>(Rect(0, kNaviHeight, screenWidth(), screenHeight() - kNaviHeight));
  bgView->backgroundColor = CommonTool::colorWithHexString("0xf5f5f5");
  view()->addSubview(bgView);
  initTopView();
  BaseViewController::viewDidLoad();
  auto& center = kit::NotificationCenter::defaultCenter();
  // The handler reads both fields afresh and takes nothing from the notification, so it does not
  // matter which field changed.
  textObserver_ = center.observe(TextField::kTextDidChangeNotification,
                                 [this](const kit::Notification&) { textFieldTextDidChange(); });
  keyboardObserver_ = center.observe(Keyboard::kWillHideNotification,
                                     [this](const kit::Notification& n) { keyboardWillHide(n); });
}

void OpenAccountViewController::initTopView() {
  const double W = screenWidth();
  topView = make<View>(Rect(0, 15, W, k() * 100));
  topView->backgroundColor = Color::whiteColor();
  bgView->addSubview(topView);
  const double rowH = topView->frame().height() / 2;
  // Builds one input row in topView and returns its field. Both rows share this layout, but each
  // field starts where its own title ends.
  auto row = [&](double y, const std::string& title, const std::string& placeholder, int tag) {
    auto l = views::label(Rect(12, y, 0, rowH), title, 15);
    // The label is created without a width; sizeToFit measures the title, and the next line keeps
    // that width while restoring the full row height.
    l->sizeToFit();
    l->setFrame(Rect(12, y, l->frame().width(), rowH));
    topView->addSubview(l);
    const double dx = l->frame().maxX() + 15;
    topView->addSubview(views::line(Rect(dx, y + (rowH - 10) / 2, 0.7, 10)));
    // Starts 15 after the 0.7 wide divider and stops 10 before the screen edge. With W = 375 and a
    // title 60 wide, the label ends at 72, the divider is at 87 and the field runs from 102.7 to
    // 365.
    auto f = views::field(Rect(dx + 15.7, y, W - dx - 15.7 - 10, rowH), placeholder, tag);
    f->clearButtonMode = TextFieldViewMode::Always;
    topView->addSubview(f);
    return f;
  };
  nameTextField = row(0, "姓        名", "请输入您的真实姓名", 101);
  topView->addSubview(views::line(Rect(10, rowH, W - 10, 1)));
  numTextField = row(rowH, "身份证号", "请输入您的身份证号码", 102);

  auto notice = views::label(Rect(12, topView->frame().maxY() + 10, W - 24, 50), kNotice, 13, "999999");
  notice->numberOfLines = 0;
  bgView->addSubview(notice);
  nextButton = views::mainButton(Rect(k() * 25, notice->frame().maxY() + 15, W - 2 * k() * 25, k() * 44), "下一步",
                                 k() * 23);
  nextButton->addTarget(this, &OpenAccountViewController::nextBtnClick, ControlEvent::TouchUpInside);
  bgView->addSubview(nextButton);
}

void OpenAccountViewController::viewWillDisappear(bool animated) {
  BaseViewController::viewWillDisappear(animated);
  nameTextField->resignFirstResponder();
  numTextField->resignFirstResponder();
}

void OpenAccountViewController::touchesBegan(const Touch&) { view()->endEditing(true); }

void OpenAccountViewController::textFieldTextDidChange() {
  views::setMainButtonEnabled(*nextButton, !CommonTool::isEmptyOrNull(nameTextField->text()) &&
                                               !CommonTool::isEmptyOrNull(numTextField->text()));
}

// Animates bgView to the frame viewDidLoad gave it, so the two rectangles must stay the same. The
// duration comes from the notification, with the keyboard's constant as the fallback.
void OpenAccountViewController::keyboardWillHide(const kit::Notification& n) {
  const double duration = n.userInfo["duration"].doubleOr(Keyboard::kAnimationDuration);
  View::animateWithDuration(duration, [this] {
    bgView->setFrame(Rect(0, kNaviHeight, screenWidth(), screenHeight() - kNaviHeight));
  });
}

void OpenAccountViewController::nextBtnClick() {
  View* v = view().get();
  // These tests tell the user which of the two entries is missing, name first.
  if (nameTextField->text().empty()) return CommonTool::showWeakTips("请输入您的真实姓名", v);
  if (numTextField->text().empty()) return CommonTool::showWeakTips("请输入您的身份证号码", v);
  // Sent as typed: the gateway judges name and number.
  const auto certNumber = gateway::encipher(numTextField->text());
  // Without an enciphered number nothing is sent; the number never goes out as typed.
  if (!certNumber) return CommonTool::showWeakTips("开户失败", v);
  kit::Value body = gateway::memberBody(service::kIdCertification);
  body.set("certType", "1");
  body.set("certName", nameTextField->text());
  body.set("certNumber", *certNumber);
  // The password query below is a second asynchronous step, made through the shared service. Its
  // callback locks this pointer, so a screen that is gone by then is not called, and one that
  // still exists is held until passwordAnswered returns.
  std::weak_ptr<ViewController> weak = sharedController();
  sendRequest(
      &OpenAccount_DAL::OpenAccount, QvoPayBaseRequest::signedRequest(body),
      [this, weak](const GatewayReply& reply) {
        // There is nothing to read in an empty reply; the text for a failed request belongs to the
        // second callback below.
        if (!reply) return;
        // A successful response is not enough: idCertification must be one as well.
        if (!gateway::succeeded(reply) || !gateway::isOne(reply, "idCertification")) {
          // The gateway's reason (a name or number it cannot take) is read
          // with the failure, so that the user knows what to correct.
          const std::string why = gateway::succeeded(reply) ? std::string() : gateway::responseMsg(reply);
          // Empty when the request succeeded but idCertification was not one, for example 0, or
          // when the gateway gave no message. The plain failure text is shown then, otherwise the
          // reason is appended to it.
          if (why.empty()) return CommonTool::showWeakTips("开户失败", view().get());
          return CommonTool::showRefusal("开户失败：" + why, view().get());
        }
        // Certified: a card binding that follows takes this identity number.
        QvoPaySingleton::sharedQvoPaySingleton().certNumber = numTextField->text();
        QvoPaySDK::defaultService().isSetPayPassword([this, weak](const kit::Value& r) {
          if (auto keep = weak.lock()) passwordAnswered(r);
        });
      },
      [this] { CommonTool::showWeakTips("请求失败", view().get()); });
}

// Without a pay password the flow goes through SetPasswordViewController whatever its origin; with
// one it goes straight on by comFrom. A failed query shows its message and leaves this screen on
// top, and so does an origin word not listed here, though silently.
void OpenAccountViewController::passwordAnswered(const kit::Value& reply) {
  if (!gateway::succeeded(reply)) return CommonTool::showWeakTips(gateway::responseMsg(reply), view().get());
  if (!gateway::isOne(reply, "setPayPassword")) {
    auto next = std::make_shared<SetPasswordViewController>();
    // The origin and the return screen travel along because the password screens finish the flow.
    // amountBalance is not passed: they take the balance from the singleton.
    next->comFrom = comFrom;
    next->popToVC = popToVC;
    WalletScreens::push(next);
    return;
  }
  if (comFrom == "WithDraw") {
    WalletScreens::open(WalletScreen::WithDraw, {.amountBalance = amountBalance});
  } else if (comFrom == "ChangePayPassword") {
    auto next = std::make_shared<ChangePayPasswordViewController>();
    QvoPaySingleton::sharedQvoPaySingleton().changePayPassword = next;
    WalletScreens::push(next);
  } else if (comFrom == "Pay") {
    WalletScreens::pop();
  }
}

// ---- Service agreement

namespace {
// As a raw string the HTML needs no escaped quotes, but a closing parenthesis directly followed by
// a double quote would end the literal, so the text must not contain that pair.
constexpr const char* kRules = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>服务协议</title></head>
<body style="font-family: sans-serif; font-size: 14px; color: #333333; padding: 12px;">
<h3>钱包服务协议</h3>
<p>一、本协议是您与钱包服务提供方之间关于使用钱包账户、绑定银行卡及支付服务的约定。</p>
<p>二、您应以真实身份开立钱包账户，并保证所填写的姓名、身份证号、银行卡号及银行预留手机号真实有效。</p>
<p>三、您的支付密码由您本人设置并妥善保管，请勿告知他人；因密码泄露造成的损失由您本人承担。</p>
<p>四、绑定银行卡时，银行将向预留手机号发送验证码，验证通过后方可完成绑定。暂不支持信用卡绑定。</p>
<p>五、钱包将以加密方式传输您的身份证号、银行卡号及支付密码，保障您的信息安全。</p>
</body></html>)";
}  // namespace

void ServiceProtocolViewController::viewDidLoad() {
  titleStr = "服务协议";
  leftButtonStatus = 2;
  BaseViewController::viewDidLoad();
  auto web = make<WebView>(Rect(0, kNaviHeight, screenWidth(), screenHeight() - kNaviHeight));
  web->userInteractionEnabled = true;
  web->scalesPageToFit = true;
  view()->addSubview(web);
  // The page comes from the constant above, so showing it needs no request to the gateway.
  web->loadHTMLString(kRules, "about:blank");
}

}  // namespace wallet
