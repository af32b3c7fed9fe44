/*
 * One screen edits seven different things, and typeNum decides which: the bar, the controls, the
 * checks and the request all follow from it. Loading builds the common panels hidden, and the
 * first appearance reveals or adds the controls for the kind. A tap on the right bar button, or on
 * the confirm button for a password, checks the input and posts it. A successful reply may hand
 * the new value to the delegate, then schedules the return to the previous page. typeNum, type,
 * shareDic and the preset texts therefore have to be set before the screen is shown.
 */
#include "app/account/VTPersonResetViewController.h"

#include <regex>

#include "app/account/AccountRequests.h"
#include "app/foundation/Common.h"
#include "app/foundation/DefaultsKeys.h"
#include "app/foundation/VTFont.h"
#include "app/foundation/VTTools.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Screen.h"
#include "kit/ui/Text.h"

namespace app {

using kit::ui::Color;
using kit::ui::Rect;

namespace {
const Color kResetPageGrey = Color::rgb(241, 241, 241);
constexpr double kSureTop = 250, kSureHeight = 44;
const std::string kNetworkFailed = "网络连接失败";

std::shared_ptr<kit::ui::TextField> makeField(const Rect& frame, const std::string& placeholder, bool secure) {
  auto field = kit::ui::make<kit::ui::TextField>(frame);
  field->placeholder = placeholder;
  field->secureTextEntry = secure;
  field->font = VTFont::systemFontOfSize(16);
  field->clearButtonMode = kit::ui::TextFieldViewMode::Always;
  return field;
}
}  // namespace

// ---- Checks

bool VTPersonResetViewController::isValidateEmail(const std::string& text) {
  // regex_match demands that the whole text fits, so a space before or after the address is
  // refused. The part after the last dot must be two to four letters. The pattern is static
  // because building a regex is costly.
  static const std::regex kMail("[A-Z0-9a-z._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,4}");
  return std::regex_match(text, kMail);
}

// Weighs the text rather than counting characters: a UTF-16 unit from U+4E00 to U+9FA5 counts 2,
// any other 1. "ab汉" gives 1 + 1 + 2 = 4. A character outside the basic plane is two surrogates,
// each counted 1, so it also weighs 2.
size_t VTPersonResetViewController::getTextStrLength(const std::string& text) {
  size_t length = 0;
  for (char16_t unit : kit::ui::toUtf16(text)) length += unit >= 0x4E00 && unit <= 0x9FA5 ? 2 : 1;
  return length;
}

bool VTPersonResetViewController::getStrContent(const std::string& text) {
  // The empty test must come first, since front() and back() are undefined on an empty string.
  // Empty text passes here; it is the length check in rightCustomButtonClick that deals with it.
  return text.empty() || (text.front() != '_' && text.back() != '_');
}

// Returns at most n UTF-16 units. With "ab" followed by an emoji and n = 3, the third unit is a
// high surrogate, so n drops to 2 and the result is "ab". The result can thus be one unit shorter
// than asked.
std::string VTPersonResetViewController::prefixUtf16(const std::string& text, size_t n) {
  std::u16string units = kit::ui::toUtf16(text);
  if (units.size() <= n) return text;
  // A high surrogate as the last unit kept would leave half a character.
  if (n > 0 && units[n - 1] >= 0xD800 && units[n - 1] <= 0xDBFF) --n;
  units.resize(n);
  return kit::ui::toUtf8(units);
}

// A missing entry and an empty one both give nullopt, so callers can treat any value as a real
// address. The key contains the user id, which keeps accounts on one device apart.
std::optional<std::string> VTPersonResetViewController::storedMail() {
  auto mail = VTTools::oobjectForkey(keys::userMail(VTTools::uid()));
  if (!mail || mail->textOr("").empty()) return std::nullopt;
  return mail->textOr("");
}

// ---- Layout

void VTPersonResetViewController::setUpBar() {
  const bool textBack = typeNum == kNickname || typeNum == kMail;
  leftButtonStatus = textBack ? 1 : 2;
  leftCustomButtonTitle = "取消";
  leftCustomButtonImage = "arrow_back";
  // The password kind has its own confirm button in the page, so it gets no right bar button.
  rightButtonStatus = typeNum == kPassword ? 0 : 1;
  switch (typeNum) {
    case kNickname: setTitleStr("昵称"); break;
    case kPassword: setTitleStr("修改登录密码"); break;
    case kMail: setTitleStr("邮箱"); break;
    case kTeacherName: setTitleStr("修改名称"); break;
    case kTeacherIntro: setTitleStr("老师简介"); break;
    case kNewTag: setTitleStr("新建标签"); break;
    case kOrgIntro: setTitleStr("机构简介"); break;
    default: break;
  }
  const bool done = typeNum == kTeacherIntro || typeNum == kOrgIntro;
  // Reads as a chain: the two introductions say "完成", a mail page with a stored address says "修改",
  // and the rest say "保存".
  rightCustomButtonTitle = done ? "完成" : typeNum == kMail && storedMail() ? "修改" : "保存";
}

void VTPersonResetViewController::viewDidLoad() {
  setUpBar();
  VTBaseViewController::viewDidLoad();
  // rightCustomButtonClick switches on this tag, so it must hold the kind; with another value the
  // tap would run the wrong save or none.
  rightCustomButton->tag = typeNum;
  view()->backgroundColor = Color::whiteColor();
  const double W = kit::ui::Screen::main().width();
  // The single-line panel (kinds 11, 55) and the password panel (kind 22).
  nickNameView = kit::ui::make<kit::ui::View>(Rect(0, kNaviHeight + 12, W, 110));
  nameTextField = makeField(Rect(12, 0, W - 24, 50), "", false);
  nameTextField->delegate = this;
  tipsLabel = kit::ui::make<kit::ui::Label>(Rect(12, 54, W - 24, 50));
  tipsLabel->numberOfLines = 0;
  tipsLabel->font = VTFont::systemFontOfSize(12);
  tipsLabel->textColor = Color::grayColor();
  nickNameView->addSubview(nameTextField);
  nickNameView->addSubview(tipsLabel);
  reSetPassBckView = kit::ui::make<kit::ui::View>(Rect(0, kNaviHeight + 12, W, 156));
  nowPassTextField = makeField(Rect(12, 0, W - 24, 50), "当前密码", true);
  nPassTextField = makeField(Rect(12, 52, W - 24, 50), "新密码(6-18位)", true);
  sureNewPassTextField = makeField(Rect(12, 104, W - 24, 50), "确认新密码", true);
  for (auto& f : {nowPassTextField, nPassTextField, sureNewPassTextField}) reSetPassBckView->addSubview(f);
  // Built for every kind, though just the password kind shows it: tipTop, saveTag and tagReply
  // take their message positions from its frame. Its bottom edge is at 250 + 44 = 294.
  sureButton = kit::ui::make<kit::ui::Button>(Rect(12, kSureTop, W - 24, kSureHeight));
  sureButton->setTitle("确定");
  sureButton->setTitleColor(Color::whiteColor());
  sureButton->addTarget(this, &VTPersonResetViewController::resetPassWordBtnClick, kit::ui::ControlEvent::TouchUpInside);
  // Both panels start hidden, and the kind's own init function reveals the one it uses. Kinds that
  // build an input band leave both hidden.
  for (auto v : {nickNameView, reSetPassBckView}) {
    v->hidden = true;
    view()->addSubview(v);
  }
  sureButton->hidden = true;
  view()->addSubview(sureButton);
}

void VTPersonResetViewController::viewWillAppear(bool animated) {
  VTBaseViewController::viewWillAppear(animated);
  // Runs on each appearance, but built_ limits the building to the first one.
  initWithUI(typeNum);
  std::weak_ptr<VTPersonResetViewController> weak = sharedAs<VTPersonResetViewController>();  // expired: gone
  // Observed just while the page shows: viewWillDisappear drops the token, and the next appearance
  // registers again. The weak pointer keeps the observer from owning the page that holds its
  // token.
  textObserver_ = kit::NotificationCenter::defaultCenter().observe(
      kit::ui::TextField::kTextDidChangeNotification, [weak](const kit::Notification& n) {
        if (auto self = weak.lock()) self->textFiledEditChanged(n);
      });
}

void VTPersonResetViewController::viewWillDisappear(bool animated) {
  VTBaseViewController::viewWillDisappear(animated);
  textObserver_.reset();
}

void VTPersonResetViewController::initWithUI(int kind) {
  nameTextField->delegate = this;
  // Building again on a later appearance would lay a second input over the first and lose what the
  // user had typed. An unknown kind returns before built_ is set and before a page path is
  // recorded.
  if (!built_) {
    switch (kind) {
      case kNickname: initWithNickName(); break;
      case kPassword: initWithResetPassword(); break;
      case kMail: initWithSetMail(); break;
      case kTeacherName: initWithResetCertificationNameUI(); break;
      case kTeacherIntro: initWithTeacherIntroductionUI(); break;
      case kNewTag: initWithAddTheLabelUI(); break;
      case kOrgIntro: initWithAuthorityIntroductionUI(); break;
      default: return;
    }
    built_ = true;
  }
  recordPagePath();
}

void VTPersonResetViewController::recordPagePath() {
  switch (typeNum) {
    case kNickname: return Common::recordPagepathWithTitle("个人中心-个人信息页-修改昵称");
    case kPassword: return Common::recordPagepathWithTitle("个人中心-个人信息页-修改密码");
    case kMail: return Common::recordPagepathWithTitle("个人中心-个人信息页-绑定邮箱");
    case kTeacherName: return Common::recordPagepathWithTitle("老师姓名修改页");
    case kTeacherIntro: return Common::recordPagepathWithTitle("老师简介修改页");
    // For tags and the organisation's introduction, type also matters: "1" records a different
    // path. saveTag sends the same type to the server.
    case kNewTag:
      return Common::recordPagepathWithTitle(
          type == "1" ? "个人中心-我的机构-修改标签页-新建标签页"
                      : "个人中心-我的老师信息-修改标签页-新建标签页/个人中心-我的机构-成员详情页-修改标签页");
    case kOrgIntro:
      return Common::recordPagepathWithTitle(type == "1" ? "个人中心-我的机构-机构简介页" : "机构简介修改页");
    default: return;
  }
}

void VTPersonResetViewController::initWithNickName() {
  nickNameView->hidden = false;
  // The caller's text is merely a placeholder. The field itself starts empty, and saving reads
  // what has been typed.
  nameTextField->placeholder = textFilePlacehoStr.empty() ? "请输入用户名" : textFilePlacehoStr;
  tipsLabel->setText("由字母、数字、汉字或下划线组成,限4-16个字符(1个汉字为2个字符),不能以下划线开头或结尾");
  nameTextField->becomeFirstResponder();
}

void VTPersonResetViewController::initWithResetPassword() {
  reSetPassBckView->hidden = false;
  sureButton->hidden = false;
  sureButton->backgroundColor = account::kBrandGreen;
  sureButton->cornerRadius = kSureHeight / 2;
  nowPassTextField->becomeFirstResponder();
}

void VTPersonResetViewController::initWithSetMail() {
  nickNameView->hidden = false;
  // The stored address is shown as a placeholder too, so saving without typing fails the format
  // check instead of sending the old address again.
  nameTextField->placeholder = storedMail().value_or("请输入邮箱");
  nameTextField->keyboardType = kit::ui::KeyboardType::EmailAddress;
  tipsLabel->setText("绑定邮箱后可以及时获取Vantiro最新活动和资讯");
  nameTextField->becomeFirstResponder();
}

// Lays out the input for the kinds that do not use the hidden panels. Vertical sizes are given for
// a height of 1334 and scaled: with H = 667 the top gap is 12, a single line is 50 high and a text
// box 125. A single-line field is stored in addLabelTextField for a tag and in nameField
// otherwise, so the other pointer is not set here.
void VTPersonResetViewController::buildInputBand(bool multiLine) {
  const double W = kit::ui::Screen::main().width(), H = account::layoutHeight();
  view()->backgroundColor = kResetPageGrey;
  const Rect band(12, kNaviHeight + 24 * H / 1334, W - 24, (multiLine ? 250 : 100) * H / 1334);
  if (multiLine) {
    introductionTextView = kit::ui::make<kit::ui::TextView>(band);
    introductionTextView->font = VTFont::systemFontOfSize(16);
    introductionTextView->delegate = static_cast<kit::ui::TextViewDelegate*>(this);
    introductionTextView->setText(teacherIntroductionStr);
    view()->addSubview(introductionTextView);
  } else {
    auto field = makeField(band, "", false);
    field->delegate = this;
    view()->addSubview(field);
    (typeNum == kNewTag ? addLabelTextField : nameField) = field;
  }
  // A name has no counter, so numTipsLabel is not created for this kind. Code that writes to the
  // label must not run for it.
  if (typeNum == kTeacherName) return;
  // 80 points from the right edge: its text ends where the input does.
  numTipsLabel = kit::ui::make<kit::ui::Label>(Rect(W - 80, band.maxY() + 5, 68, 20));
  numTipsLabel->textAlignment = kit::ui::TextAlignment::Right;
  numTipsLabel->font = VTFont::systemFontOfSize(14);
  numTipsLabel->textColor = Color::white(0.33);
  view()->addSubview(numTipsLabel);
}

void VTPersonResetViewController::initWithResetCertificationNameUI() {
  buildInputBand(false);
  nameField->placeholder = textFilePlacehoStr.empty() ? "请输入名称" : textFilePlacehoStr;
}

void VTPersonResetViewController::initWithTeacherIntroductionUI() {
  buildInputBand(true);
  // Called by hand to cut the preset text to the limit and give the counter its first value. It
  // must follow buildInputBand, which creates both the text view and the label.
  textViewDidChange(introductionTextView.get());
}

void VTPersonResetViewController::initWithAuthorityIntroductionUI() { initWithTeacherIntroductionUI(); }

void VTPersonResetViewController::initWithAddTheLabelUI() {
  buildInputBand(false);
  addLabelTextField->tag = kNewTag;
  addLabelTextField->placeholder = "请输入新标签";
  numTipsLabel->setText("0/8");
}

// ---- Editing

bool VTPersonResetViewController::shouldChangeCharactersInRange(kit::ui::TextField*, kit::ui::TextRange,
                                                                const std::string&) {
  // Every edit is let through. Length limits are applied after the change, in textViewDidChange
  // and textFiledEditChanged.
  return true;
}

void VTPersonResetViewController::textViewDidChange(kit::ui::TextView* textView) {
  // A composition still under way is not cut; the cut never splits a character.
  if (!textView->markedTextRange() && kit::ui::utf16Length(textView->text()) >= kIntroLimit)
    textView->setText(prefixUtf16(textView->text(), kIntroLimit));
  // Counts UTF-16 units, without the double weight Chinese characters have in a nickname. It is
  // refreshed during a composition too, so the number can pass the limit until the composition
  // ends and the text is cut.
  numTipsLabel->setText(std::to_string(kit::ui::utf16Length(textView->text())) + "/500");
}

void VTPersonResetViewController::textFiledEditChanged(const kit::Notification& notification) {
  // The notification is observed for all text fields, so the sender is compared with the tag
  // field. For the other kinds that field is null and the function returns at once. During a
  // composition the counter waits as well.
  kit::ui::TextField* field = addLabelTextField.get();
  // Only the tag field is limited, and not while a composition is under way.
  if (!field || notification.sender != field || field->tag != kNewTag || field->markedTextRange()) return;
  if (kit::ui::utf16Length(field->text()) > kTagLimit) field->setText(prefixUtf16(field->text(), kTagLimit));
  numTipsLabel->setText(std::to_string(kit::ui::utf16Length(field->text())) + "/8");
}

// ---- Saving

double VTPersonResetViewController::tipTop() const { return sureButton->frame().maxY() + 100; }

void VTPersonResetViewController::tip(const std::string& text) { Common::initAlterView(text, view().get(), tipTop()); }

void VTPersonResetViewController::rightCustomButtonClick(kit::ui::Button* sender) {
  view()->endEditing(true);
  const std::string uid = VTTools::uid();
  switch (sender->tag) {
    case kNickname: {
      const std::string name = nameTextField->text();
      const size_t length = getTextStrLength(name);
      if (length < kMinNickname || length > kMaxNickname || !getStrContent(name)) return tip("请输入正确格式的昵称");
      // The empty second argument means that the delegate is not told about this change.
      return send({{"action", "modifyInfo"}, {"type", "nickname"}, {"uid", uid}, {"value", Common::filterEmoji(name)}},
                  "");
    }
    case kMail: {
      const std::string mail = nameTextField->text();
      if (!isValidateEmail(mail)) return tip("请输入正确的邮箱格式");
      // Kept until the reply: saveReply stores it as the account's address when the server has
      // accepted it, so a refused address does not reach the defaults.
      savedMail_ = mail;
      return send({{"action", "send_mail"}, {"uid", uid}, {"email", mail}}, "");
    }
    case kTeacherName: {
      if (nameField->text().empty()) return tip("用户名称不能为空");
      const std::string name = Common::filterEmoji(nameField->text());
      kit::net::Fields fields = shareDic;  // a fresh request: nothing left from an earlier save
      fields.push_back({"real_name", name});
      // The label in front of the name is part of the value the delegate receives, so a receiver
      // has to expect it. The introductions are labelled likewise, while a new tag is reported
      // bare.
      return send(fields, "用户名:" + name);
    }
    case kTeacherIntro:
    case kOrgIntro: {
      if (introductionTextView->text().empty()) return tip("用户简介不能为空");
      const std::string info = Common::filterEmoji(introductionTextView->text());
      // The copy leaves shareDic untouched. No action is added here, so whatever else the request
      // needs has to be in shareDic already.
      kit::net::Fields fields = shareDic;
      fields.push_back({"info", info});
      return send(fields, (sender->tag == kTeacherIntro ? "老师简介:" : "机构简介:") + info);
    }
    // Tags take their own route because they have their own failure handler, message position and
    // delay.
    case kNewTag: return saveTag();
    default: return;
  }
}

void VTPersonResetViewController::resetPassWordBtnClick() {
  view()->endEditing(true);
  const std::string now = nowPassTextField->text(), next = nPassTextField->text(), again = sureNewPassTextField->text();
  // The order decides which message appears when several things are wrong: missing entries first,
  // then a mismatch, then the length, then a password equal to the old one.
  if (now.empty() || next.empty() || again.empty()) return tip("请将选项填写完整");
  if (next != again) return tip("新密码两次输入不一致");
  const size_t length = kit::ui::utf16Length(next);
  if (length < kMinPassword || length > kMaxPassword) return tip("密码格式不正确，长度应该为6-18位");
  if (next == now) return tip("请修改为不一样的密码");
  // next and again are known to be equal by now, so either could be sent as the new password.
  send({{"action", "modifyPass"}, {"uid", VTTools::uid()}, {"password", again}, {"old_password", now}}, "");
}

void VTPersonResetViewController::send(const kit::net::Fields& fields, const std::string& reportBack) {
  // The reply comes later, so the text is kept in a member for saveReply. Each send overwrites it,
  // which also clears a value left by an earlier attempt.
  reportBack_ = reportBack;
  account::post(*this, account::kUserApi, fields, &VTPersonResetViewController::saveReply);
}

void VTPersonResetViewController::saveReply(const kit::Value& reply) {
  // The server's message is shown for success and refusal alike; a refusal stops at the next line
  // and leaves the page open for another try.
  tip(reply["msg"].textOr(""));
  if (!account::succeeded(reply)) return;
  // From now on storedMail finds the address, so the next visit shows it as the placeholder and
  // offers "修改".
  if (typeNum == kMail) VTTools::setSingletonObject(kit::Value(savedMail_), keys::userMail(VTTools::uid()));
  if (!reportBack_.empty())
    if (auto receiver = delegate.lock()) receiver->getNewValue(reportBack_);
  // The pop is delayed, so the message put up above appears while this page is still there.
  account::later(*this, kBackDelay, &VTPersonResetViewController::goBackBtn);
}

void VTPersonResetViewController::saveTag() {
  const std::string tag = addLabelTextField->text();
  const double bottom = sureButton->frame().maxY();
  // initAlterView returns a value, and the cast discards it so that the call can stand in the
  // return of a void function.
  if (tag.empty()) return (void)Common::initAlterView("标签内容不能为空", view().get(), bottom);
  reportBack_ = tag;
  account::post(*this, account::kUserApi,
                {{"action", "tags_add"}, {"tags", Common::filterEmoji(tag)}, {"org_uid", VTTools::uid()}, {"type", type}},
                &VTPersonResetViewController::tagReply, &VTPersonResetViewController::tagFailed);
}

void VTPersonResetViewController::tagReply(const kit::Value& reply) {
  const double bottom = sureButton->frame().maxY();
  // On refusal the server's own message is shown, and the delegate hears nothing. Success uses a
  // fixed text instead.
  if (!account::succeeded(reply)) return (void)Common::initAlterView(reply["msg"].textOr(""), view().get(), bottom);
  Common::initAlterView("新标签添加成功", view().get(), bottom);
  // The delegate is held weakly, so a receiver that has gone is skipped and the page still closes.
  if (auto receiver = delegate.lock()) receiver->getNewValue(reportBack_);
  account::later(*this, kTagBackDelay, &VTPersonResetViewController::goBackBtn);
}

// Reached when the request fails rather than being refused. The page stays open with the typed tag
// in place, and the message sits at a fixed height instead of following the button.
void VTPersonResetViewController::tagFailed() { Common::initAlterView(kNetworkFailed, view().get(), 400); }

void VTPersonResetViewController::goBackBtn() {
  if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
}

}  // namespace app
