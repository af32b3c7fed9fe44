/*
 * Collects the card kind and the mobile number registered with the bank, then has the gateway send
 * the binding code. Loading builds the form and requests the brand list; the reply is matched
 * against bankCode and fills brandId and categoryCode, which the card-type chooser can also
 * replace through sendBankName. The next button refuses to go on until one of these two has
 * supplied a brandId. After a successful send, the card, holder and origin values are copied to a
 * CodeIdentityViewController. sendBindCodeBody builds the request from plain values and touches no
 * screen state.
 */
#include "kit/ui/ImageView.h"
#include "kit/ui/ProgressOverlay.h"
#include "wallet/account/CardBinding.h"
#include "wallet/account/OpenAccountViewController.h"
#include "wallet/core/CommonTool.h"
#include "wallet/core/GatewayServices.h"
#include "wallet/core/QVFont.h"
#include "wallet/core/QvoPaySingleton.h"
#include "wallet/core/WalletScreens.h"
#include "wallet/core/WalletViews.h"

namespace wallet {

using namespace kit::ui;

// Returns nullopt when a number cannot be enciphered, so neither the card number nor the identity
// number is ever put into the body in the clear; the caller must test the result before sending.
// The mobile number and the name go in as they are.
std::optional<kit::Value> sendBindCodeBody(const std::string& comFrom, std::optional<int64_t> brandId,
                                           const std::string& cardNum, const std::string& personName,
                                           const std::string& personIdNum, const std::string& mobile,
                                           const std::string& bankCode, const std::string& categoryCode) {
  const auto card = gateway::encipher(cardNum);
  if (!card) return std::nullopt;
  kit::Value body = gateway::memberBody(service::kSendBindCode);
  // An unset brandId becomes an empty Value, so the key is set in either case.
  body.set("brandId", brandId ? kit::Value(*brandId) : kit::Value());
  body.set("cardNum", *card);
  body.set("mobile", mobile);
  // For a withdrawal origin the body ends with brandId, cardNum and mobile. The identity number is
  // not even enciphered then, so an empty one cannot make this path fail.
  if (isWithdrawalOrigin(comFrom)) return body;
  const auto idNumber = gateway::encipher(personIdNum);
  if (!idNumber) return std::nullopt;
  body.set("certName", personName);
  body.set("certNumber", *idNumber);
  body.set("bankCode", bankCode);
  body.set("categoryCode", categoryCode);
  body.set("toolCode", "quickPay");
  return body;
}

void IdentityAuthViewController::viewDidLoad() {
  titleStr = "身份验证";
  leftButtonStatus = 2;
  BaseViewController::viewDidLoad();
  // The form comes before the observer below, whose handler dereferences phoneNumTextField and
  // nextButton; both are created in initForm.
  initForm();
  requestCardsListGetBrandId();
  textObserver_ = kit::NotificationCenter::defaultCenter().observe(
      TextField::kTextDidChangeNotification, [this](const kit::Notification&) { textFieldTextDidChange(); });
}

void IdentityAuthViewController::initForm() {
  const double W = screenWidth(), kk = k();
  auto note = views::label(Rect(12, kNaviHeight, W - 24, 30), "可选择卡类型", 14, "0x6b6b6b");
  view()->addSubview(note);
  // Holds two rows of kk * 50 with a gap of kk * 10: with kk = 1 the card row covers 0 to 50 and
  // the phone row 60 to 110. A further row needs a taller box, and the agreement line and the
  // button move down with it because they are placed from its maxY.
  auto box = make<View>(Rect(0, note->frame().maxY(), W, kk * 110));
  box->backgroundColor = view()->backgroundColor;
  view()->addSubview(box);
  const double rowH = kk * 50, labelW = 60;
  auto row = [&](double y) {
    auto r = make<View>(Rect(0, y, W, rowH));
    r->backgroundColor = Color::whiteColor();
    box->addSubview(r);
    return r;
  };
  auto kindRow = row(0);
  kindRow->addSubview(views::label(Rect(12, 0, labelW, rowH), "卡类型", 15));
  cardTypeButton = make<Button>(Rect(12 + labelW, 0, W - 12 - labelW, rowH));
  cardTypeButton->tag = 104;
  cardTypeButton->contentHorizontalAlignment = ContentHorizontalAlignment::Left;
  cardTypeButton->titleEdgeInsets = EdgeInsets{0, 10, 0, 0};
  cardTypeButton->titleLabel()->font = QVFont::systemFontOfSize(15);
  // The position is relative to the button, which is W - 12 - labelW wide, and leaves 10 free at
  // its right edge. With W = 375 and kk = 1 the button is 303 wide and the arrow runs from 268 to
  // 293.
  cardTypeButton->addSubview(views::picture(Rect(W - 12 - labelW - kk * 25 - 10, (rowH - kk * 25) / 2, kk * 25, kk * 25),
                                            "btn_more"));
  cardTypeButton->addTarget(this, &IdentityAuthViewController::ChooseCardType, ControlEvent::TouchUpInside);
  kindRow->addSubview(cardTypeButton);
  // The title is also state: nextButtonClick compares it with kChooseTitle and searches it for the
  // credit-card word. A change to the wording here has to be matched there.
  if (CommonTool::isEmptyOrNull(bankName) || CommonTool::isEmptyOrNull(cardType)) {
    cardTypeButton->setTitle(kChooseTitle);
    cardTypeButton->setTitleColor(Color::lightGrayColor());
  } else {
    cardTypeButton->setTitle(bankName + " " + cardKindText(cardType));
    cardTypeButton->setTitleColor(CommonTool::colorWithHexString(kChosenColor));
  }
  auto phoneRow = row(rowH + kk * 10);
  phoneRow->addSubview(views::label(Rect(12, 0, labelW, rowH), "手机号", 15));
  phoneNumTextField = views::field(Rect(12 + labelW + 10, 0, W - 12 - labelW - 20, rowH), "请输入银行预留手机号", 105,
                                   KeyboardType::NumberPad);
  phoneRow->addSubview(phoneNumTextField);
  phoneNumTextField->becomeFirstResponder();

  const double agreeY = box->frame().maxY() + kk * 10;
  view()->addSubview(views::picture(Rect(12, agreeY, 16, 16), "icon_OK"));
  view()->addSubview(views::label(Rect(32, agreeY - 2, 30, 20), "同意", 14, "0x6b6b6b"));
  auto protocol = make<Button>(Rect(62, agreeY - 2, 100, 20));
  protocol->setTitle("《服务协议》");
  protocol->setTitleColor(CommonTool::colorWithHexString("0x2d92e0"));
  protocol->titleLabel()->font = QVFont::systemFontOfSize(14);
  protocol->addTarget(this, &IdentityAuthViewController::protocolButtonClick, ControlEvent::TouchUpInside);
  view()->addSubview(protocol);
  nextButton = views::mainButton(Rect(kk * 25, box->frame().maxY() + kk * 60, W - 2 * kk * 25, kk * 45), "下一步",
                                 kk * 23);
  nextButton->addTarget(this, &IdentityAuthViewController::nextButtonClick, ControlEvent::TouchUpInside);
  view()->addSubview(nextButton);
}

void IdentityAuthViewController::viewWillDisappear(bool animated) {
  BaseViewController::viewWillDisappear(animated);
  phoneNumTextField->resignFirstResponder();
}

void IdentityAuthViewController::touchesBegan(const Touch&) { phoneNumTextField->resignFirstResponder(); }

// Needs bankCode to be set before the view loads. The answer arrives later through the callback; a
// refusal shows the gateway's message, while an unreadable reply or one without a matching bank
// leaves brandId and categoryCode as they were.
void IdentityAuthViewController::requestCardsListGetBrandId() {
  kit::Value body = gateway::body(service::kQueryBrands);
  body.set("toolCode", "quickPay");
  sendRequest(&SendBindCode_DAL::SendBindCode, QvoPayBaseRequest::signedRequest(body),
              [this](const GatewayReply& reply) {
                if (!gateway::succeeded(reply))
                  return CommonTool::showWeakTips(gateway::responseMsg(reply), view().get());
                auto model = kit::records::fromJson<QueryBrandsModel>(*reply);
                if (!model) return;
                // Every brand is visited: the last one of the card's bank wins.
                for (const auto& entry : model->brands.items()) {
                  // An entry that does not parse is skipped and the loop goes on. If two entries
                  // match with bankId 5 and then 9, brandId ends as 9.
                  auto brand = kit::records::fromJson<BrandsModel>(entry);
                  if (brand && brand->bankCode == bankCode) {
                    brandId = brand->bankId;
                    categoryCode = brand->categoryCode;
                  }
                }
              });
}

// The choice comes back through sendBankName, since this screen is set as the chooser's delegate.
void IdentityAuthViewController::ChooseCardType() {
  auto chooser = std::make_shared<ChooseCardTypeViewController>();
  chooser->delegate = static_cast<ChooseCardTypeViewControllerDelegate*>(this);
  chooser->bankId = cardModel.bankId;
  WalletScreens::push(chooser);
}

// Replaces what the brand lookup found with the user's choice. The category serves twice, for the
// kind shown in the title and as the categoryCode of the request. An empty id is accepted here,
// but nextButtonClick then refuses to continue.
void IdentityAuthViewController::sendBankName(const std::string& name, std::optional<int64_t> id,
                                              const std::string& code, const std::string& category) {
  cardTypeButton->setTitle(name + "  " + cardKindText(category));
  cardTypeButton->setTitleColor(CommonTool::colorWithHexString(kChosenColor));
  brandId = id;
  bankCode = code;
  categoryCode = category;
}

void IdentityAuthViewController::protocolButtonClick() {
  WalletScreens::push(std::make_shared<ServiceProtocolViewController>());
}

void IdentityAuthViewController::textFieldTextDidChange() {
  // Only emptiness counts while typing; the format is checked when the button is tapped.
  views::setMainButtonEnabled(*nextButton, !CommonTool::isEmptyOrNull(phoneNumTextField->text()));
}

void IdentityAuthViewController::nextButtonClick() {
  View* v = view().get();
  const std::string title = cardTypeButton->currentTitle();
  const std::string mobile = phoneNumTextField->text();
  // Tested first: brandId can still be empty while the brand list is under way or after a lookup
  // without a match, and this message then appears even if no card type was chosen.
  if (!brandId) return CommonTool::showWeakTips("暂不支持该银行卡", v);
  if (title == kChooseTitle) return CommonTool::showWeakTips("请选择卡类型", v);
  if (CommonTool::isEmptyOrNull(mobile)) return CommonTool::showWeakTips("请输入手机号", v);
  // A malformed number is removed from the field, so the user types it again from the start.
  if (!CommonTool::validateMobile(mobile)) {
    phoneNumTextField->setText("");
    return CommonTool::showWeakTips("手机号格式不正确", v);
  }
  // Recognised by the title text, before any request is made. The gateway can still report a
  // credit card by its own code, which the reply handler below treats separately.
  if (title.find("信用卡") != std::string::npos) return CommonTool::showWeakTips("暂不支持信用卡", v);
  view()->endEditing(true);
  // Kept in a member so that the next screen receives the number that was sent, even if the field
  // is edited while the request runs.
  phoneNum = mobile;
  auto body = sendBindCodeBody(comFrom, brandId, cardNum, personName, personIdNum, phoneNum, bankCode, categoryCode);
  if (!body) return CommonTool::showWeakTips(gateway::kCannotEncipherText, view().get());
  sendRequest(&CheckBindCode_DAL::CheckBindCode, QvoPayBaseRequest::signedRequest(*body),
              [this](const GatewayReply& reply) {
                const std::string code = gateway::responseCode(reply);
                if (code == code::kCreditCard) return CommonTool::showWeakTips("暂不支持信用卡的绑定!", view().get());
                if (code != code::kSuccess) return CommonTool::showWeakTips(gateway::responseMsg(reply), view().get());
                // Reached with the success code alone, so the reply can be dereferenced for
                // cardId.
                auto next = std::make_shared<CodeIdentityViewController>();
                next->cardId = kit::records::readInteger((*reply)["cardId"]);
                next->brandId = brandId;
                next->cardNum = cardNum;
                next->personName = personName;
                next->personIdNum = personIdNum;
                next->phoneNum = phoneNum;
                next->bankCode = bankCode;
                next->categoryCode = categoryCode;
                next->comFrom = comFrom;
                WalletScreens::push(next);
              });
}

}  // namespace wallet
