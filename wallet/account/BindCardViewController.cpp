/*
 * Takes the holder's name, identity number and card number, looks the card up at the gateway and
 * hands everything to the identity step. viewDidLoad asks for the certified name, builds the form
 * and then listens for text changes, which switch the next button on or off. comFrom selects one
 * of two forms: the withdrawal form locks the name and covers the identity row, the other lets
 * both be typed. A tap runs nextButtonClick, then binCardRequest, whose answer either refuses a
 * credit card or fills and pushes IdentityAuthViewController.
 */
#include "kit/ui/ProgressOverlay.h"
#include "kit/ui/TextMeasurer.h"
#include "wallet/account/CardBinding.h"
#include "wallet/core/CommonTool.h"
#include "wallet/core/GatewayServices.h"
#include "wallet/core/QVFont.h"
#include "wallet/core/QvoPaySingleton.h"
#include "wallet/core/WalletScreens.h"
#include "wallet/core/WalletViews.h"

namespace wallet {

using namespace kit::ui;

namespace {
const std::string kCreditCategory = "credit";
const std::string kCreditRefusedText = "暂不支持信用卡";
}  // namespace

// The match is exact, including upper and lower case. Every other word, the empty one too, counts
// as a quick-payment binding.
bool isWithdrawalOrigin(const std::string& comFrom) { return comFrom == "WithDraw" || comFrom == "ChooseBankCard"; }

void BindCardViewController::viewDidLoad() {
  titleStr = "绑定银行卡";
  leftButtonStatus = 2;
  // Asked before the form exists; its answer always comes after.
  getUserTrueName();
  BaseViewController::viewDidLoad();
  initBindCardView();
  // Registered after initBindCardView because the handler dereferences the three fields and
  // nextButton. It takes the notification from whichever field sent it and rereads all three, so
  // the sender does not matter.
  textObserver_ = kit::NotificationCenter::defaultCenter().observe(
      TextField::kTextDidChangeNotification, [this](const kit::Notification&) { textFieldTextDidChange(); });
}

void BindCardViewController::initBindCardView() {
  const double W = screenWidth(), kk = k();
  auto note = views::label(Rect(12, kNaviHeight, W - 24, 25), "暂不支持绑定信用卡", 14, "0xaaaaaa");
  view()->addSubview(note);
  // One measured width serves all three titles, so that the separators and fields line up across
  // both boxes.
  const double labelW = TextMeasurer::current().widthOfText("身份证", QVFont::systemFontOfSize(15));
  auto box = make<View>(Rect(0, note->frame().maxY(), W, k() * 100));
  box->backgroundColor = Color::whiteColor();
  view()->addSubview(box);
  // Lays out title, separator and field from left to right. With W = 320 and labelW = 45 the
  // separator stands at 67 and the field starts at 77, with 320 - 77 - 10 = 233 left for its
  // width.
  auto row = [&](View& parent, double y, double h, const std::string& title, const std::string& placeholder, int tag,
                 KeyboardType keyboard) {
    parent.addSubview(views::label(Rect(12, y, labelW, h), title, 15));
    parent.addSubview(views::line(Rect(12 + labelW + 10, y + (h - 10) / 2, 0.7, 10)));
    const double fx = 12 + labelW + 20;
    auto f = views::field(Rect(fx, y, W - fx - 10, h), placeholder, tag, keyboard);
    parent.addSubview(f);
    return f;
  };
  const double rowH = box->frame().height() / 2;
  nameContentTextField = row(*box, 0, rowH, "持卡人", "请输入真实姓名", 101, KeyboardType::Default);
  box->addSubview(views::line(Rect(10, rowH, W - 10, 1)));
  idNumTextField = row(*box, rowH, rowH, "身份证", "请输入身份证号", 102, KeyboardType::Default);
  idNumTextField->clearButtonMode = TextFieldViewMode::Always;

  auto cardBox = make<View>(Rect(0, box->frame().maxY() + 10, W, kk * 50));
  cardBox->backgroundColor = Color::whiteColor();
  view()->addSubview(cardBox);
  cardNumTextField = row(*cardBox, 0, kk * 50, "卡   号", "请输入银行卡卡号", 103, KeyboardType::NumberPad);
  cardNumTextField->clearButtonMode = TextFieldViewMode::Always;
  auto safe = views::label(Rect(12, cardBox->frame().maxY() + 3, W - 24, kk * 17), "Vantiro智能加密，保障您的用卡安全",
                           13, "0x999999");
  view()->addSubview(safe);
  nextButton = views::mainButton(Rect(kk * 25, cardBox->frame().maxY() + kk * 80, W - 2 * kk * 25, kk * 45), "下一步",
                                 kk * 23);
  nextButton->addTarget(this, &BindCardViewController::nextButtonClick, ControlEvent::TouchUpInside);
  view()->addSubview(nextButton);

  if (isWithdrawalOrigin(comFrom)) {
    // Only the certified name may stand here; no identity number is asked.
    nameContentTextField->setEnabled(false);
    // The shift equals the height of one row, so the card box lands 10 points below the name row,
    // over the identity row. That row stays in the view tree, which is why the card box is brought
    // to the front afterwards.
    const double up = kk * 50;
    for (View* v : std::initializer_list<View*>{cardBox.get(), safe.get()}) {
      Rect f = v->frame();
      v->setFrame(Rect(f.x(), f.y() - up, f.width(), f.height()));
    }
    view()->bringSubviewToFront(cardBox.get());
    // Filler for the covered field: textFieldTextDidChange wants all three fields non-empty, so
    // without it the next button would stay disabled. The text also travels on as personIdNum.
    idNumTextField->setText("不为空");
    cardNumTextField->becomeFirstResponder();
  } else {
    nameContentTextField->clearButtonMode = TextFieldViewMode::Always;
    // The identity number certified on account opening a moment ago is not
    // asked again; the card number is what is left to type.
    const std::string& certified = QvoPaySingleton::sharedQvoPaySingleton().certNumber;
    if (certified.empty()) {
      idNumTextField->becomeFirstResponder();
    } else {
      idNumTextField->setText(certified);
      cardNumTextField->becomeFirstResponder();
    }
  }
}

void BindCardViewController::viewWillDisappear(bool animated) {
  BaseViewController::viewWillDisappear(animated);
  idNumTextField->resignFirstResponder();
}

void BindCardViewController::touchesBegan(const Touch&) { view()->endEditing(true); }

void BindCardViewController::getUserTrueName() {
  // This request goes straight to the DAL, so the callback checks for itself whether the screen
  // still exists. The captured this is used only after the lock has succeeded, and self then keeps
  // the screen alive until the callback ends.
  std::weak_ptr<ViewController> weak = sharedController();
  BindWithdrawCard_DAL::BindWithdrawCard(
      QvoPayBaseRequest::signedRequest(gateway::memberBody(service::kQueryIdCertification)),
      [this, weak](const GatewayReply& reply) {
        auto self = weak.lock();
        if (!self || !reply || !nameContentTextField) return;
        const kit::Value& name = (*reply)["certName"];
        // An answer without a certified name leaves the field as it is.
        if (!CommonTool::isEmptyOrNull(name)) {
          nameContentTextField->setText(name.textOr(""));
          // The text was set from code, so the button state is worked out again here instead of
          // relying on a change notification.
          textFieldTextDidChange();
        }
      },
      {});
}

void BindCardViewController::textFieldTextDidChange() {
  views::setMainButtonEnabled(*nextButton, !CommonTool::isEmptyOrNull(nameContentTextField->text()) &&
                                               !CommonTool::isEmptyOrNull(idNumTextField->text()) &&
                                               !CommonTool::isEmptyOrNull(cardNumTextField->text()));
}

void BindCardViewController::nextButtonClick() {
  if (!CommonTool::isEmptyOrNull(nameContentTextField->text()) && !CommonTool::isEmptyOrNull(cardNumTextField->text()))
    return binCardRequest();
  CommonTool::showWeakTips("请填写完资料", view().get());
}

void BindCardViewController::binCardRequest() {
  idNumTextField->endEditing(true);
  // When the number cannot be enciphered the user is told and nothing is sent; the form stays
  // filled for another try.
  const auto cardNum = gateway::encipherOrTell(cardNumTextField->text(), view().get());
  if (!cardNum) return;
  kit::Value body = gateway::body(service::kSearchKabin);
  body.set("cardNum", *cardNum);
  sendRequest(&BindWithdrawCard_DAL::BindWithdrawCard, QvoPayBaseRequest::signedRequest(body),
              [this](const GatewayReply& reply) {
                // A lookup that found nothing still goes on: the bank is then chosen by hand.
                const kit::Value lookup = reply.value_or(kit::Value::object());
                // The screen says credit cards are not taken: one is refused
                // here, not a step later.
                if (lookup["categoryCode"].textOr("") == kCreditCategory)
                  return CommonTool::showRefusal(kCreditRefusedText, view().get());
                auto next = std::make_shared<IdentityAuthViewController>();
                // After an empty lookup each text below is "", which also differs from
                // kCreditCategory, so the card gets past the refusal above and reaches the next
                // screen without a bank.
                next->cardModel = kit::records::assign<CardsModel>(lookup);
                next->personName = nameContentTextField->text();
                next->personIdNum = idNumTextField->text();
                // Handed on as typed; the enciphered copy served the lookup alone.
                next->cardNum = cardNumTextField->text();
                next->bankCode = lookup["bankCode"].textOr("");
                next->categoryCode = lookup["categoryCode"].textOr("");
                next->cardType = lookup["cardType"].textOr("");
                next->bankName = lookup["bankName"].textOr("");
                next->comFrom = comFrom;
                WalletScreens::push(next);
              });
}

}  // namespace wallet
