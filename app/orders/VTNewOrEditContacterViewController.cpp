/*
 * Takes a contact's name, phone number and default flag and sends them to the server as an insert
 * or an edit, or deletes the contact. source_ chooses the mode: "edit" fills the fields and adds
 * the delete bar, "new" starts with empty fields. Lengths are held in two places, before a change
 * is accepted and, for the name, again after it. The three requests all pass through send, and a
 * reply with code "1" leads to changed, which tells the opener and closes the screen.
 */
#include "app/orders/VTNewOrEditContacterViewController.h"

#include "app/booking/BookingScale.h"
#include "app/foundation/ScreenRequest.h"
#include "app/booking/VTContacterListViewController.h"
#include "app/foundation/Common.h"
#include "app/foundation/MainViewController.h"
#include "app/foundation/VTTools.h"
#include "app/orders/OrderViews.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Text.h"

namespace app {

using namespace kit::ui;

namespace {

const Color kFieldGrey = Color::rgb(143, 143, 143);
const Color kContacterRule = Color::rgb(239, 239, 239);
constexpr double kRowHeight = 52;

// A field whose placeholder reads in grey and whose text, as typed or as
// given, reads in the dark text colour: a typed name must not look like the
// hint it replaced.
std::shared_ptr<TextField> field(double y, const std::string& placeholder, int tag, const std::string& text) {
  auto f = make<TextField>(Rect(12, y, screenWidth() - 24, kRowHeight));
  f->placeholder = placeholder;
  AttributedString hint(placeholder);
  hint.addColor({0, hint.length()}, kFieldGrey);
  f->attributedPlaceholder = hint;
  // shouldChangeCharactersInRange tells the fields apart by this tag: 0 is the name, 1 the phone
  // number.
  f->tag = tag;
  f->font = Font::systemFontOfSize(15);
  f->textColor = orders::kDarkText;
  f->setText(text);
  return f;
}

}  // namespace

// Counts code points, not bytes, so a Chinese name of two characters counts 2 where its UTF-8 text
// has 6 bytes.
size_t VTNewOrEditContacterViewController::characterCount(const std::string& text) { return toUtf32(text).size(); }

std::string VTNewOrEditContacterViewController::firstCharacters(const std::string& text, size_t limit) {
  const std::u32string all = toUtf32(text);
  // The cut is made between code points, so no multi-byte character is split. With a limit of 2,
  // "张小明" becomes "张小"; a text within the limit comes back unchanged.
  return all.size() <= limit ? text : fromUtf32(all.substr(0, limit));
}

// Gives the first message to show, or nullopt when the input may be sent. Emptiness is tested
// before the format, so a blank number gets its own message.
std::optional<std::string> VTNewOrEditContacterViewController::checkInput(const std::string& name,
                                                                           const std::string& mobile) {
  if (Common::isEmptyOrNull(std::optional<std::string>(name))) return "请输入联系人姓名";
  if (Common::isEmptyOrNull(std::optional<std::string>(mobile))) return "请输入联系电话";
  // size() counts bytes, which for plain digits equals the characters; the number must have
  // exactly the full length, not just stay within it.
  if (!Common::validateMobile(mobile) || mobile.size() != kMobileLimit) return "联系电话格式错误";
  return std::nullopt;
}

void VTNewOrEditContacterViewController::viewDidLoad() {
  leftButtonStatus = 2;
  leftCustomButtonImage = "arrow_back";
  rightButtonStatus = 1;
  rightCustomButtonTitle = "确认";
  // A value other than "new" gets the edit title and is later saved as an edit, while the filled
  // fields and the delete bar need exactly "edit".
  setTitleStr(source_ == "new" ? "新建联系人" : "编辑联系人");
  VTBaseViewController::viewDidLoad();
  initMainContentView();
  if (source_ == "edit") initBottomView();
  // The screen keeps the observer in textObserver_; a strong reference in the callback would let
  // the two keep each other alive.
  std::weak_ptr<Responder> weak = weak_from_this();  // expired: the screen is gone
  // Registered after initMainContentView, because the field it watches is created there. The phone
  // field is not observed; its length is held only by shouldChangeCharactersInRange.
  textObserver_ = kit::NotificationCenter::defaultCenter().observe(
      TextField::kTextDidChangeNotification,
      [weak](const kit::Notification& n) {
        if (auto self = std::static_pointer_cast<VTNewOrEditContacterViewController>(weak.lock()))
          self->textFielEditChanged(n);
      },
      nameTextField.get());
}

void VTNewOrEditContacterViewController::viewWillAppear(bool animated) {
  VTBaseViewController::viewWillAppear(animated);
  Common::recordPagepathWithTitle(kPagePath);
  view()->backgroundColor = Color::white(1);
  MainViewController::setTabbarHidden(this, true);
}

void VTNewOrEditContacterViewController::baseBackButtonClick() {
  if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
}

void VTNewOrEditContacterViewController::initMainContentView() {
  const double w = screenWidth();
  const bool editing = source_ == "edit";
  nameTextField = field(kNaviHeight, "联系人姓名（必填）", 0, editing ? name : "");
  mobileTextField = field(kNaviHeight + kRowHeight + 0.7, "联系电话（必填）", 1, editing ? mobile : "");
  mobileTextField->keyboardType = KeyboardType::NumberPad;
  double y = kNaviHeight;
  // The y of this loop must match the positions given to the two fields above. Each row takes 52
  // plus a rule of 0.7, so the switch row starts 105.4 below the bar.
  for (const auto& f : {nameTextField, mobileTextField}) {
    f->delegate = static_cast<TextFieldDelegate*>(this);  // the fields live in our view
    view()->addSubview(f);
    view()->addSubview(orders::band(Rect(0, y + kRowHeight, w, 0.7), kContacterRule));
    y += kRowHeight + 0.7;
  }
  view()->addSubview(orders::label(Rect(12, y, 150, kRowHeight), "设为默认联系人", 15, kFieldGrey));
  // The switch measures 51 by 31: it keeps 12 from the right edge and is centred in the row, 10.5
  // from its top.
  defaultSwitch = make<Switch>(Rect(w - 12 - 51, y + (kRowHeight - 31) / 2, 51, 31));
  defaultSwitch->onTintColor = booking::accent();
  // Only the exact text "1" turns the switch on; an empty value leaves it off. This applies to a
  // new contact as well.
  defaultSwitch->setOn(isdefault == "1");
  view()->addSubview(defaultSwitch);
  view()->addSubview(orders::band(Rect(0, y + kRowHeight, w, 0.7), kContacterRule));
}

void VTNewOrEditContacterViewController::initBottomView() {
  // bottomBar fills in deleteButton through the pointer, so the target can be added only after
  // this call. For a new contact the button stays unset.
  bottomView = orders::bottomBar("删除联系人", &deleteButton);
  deleteButton->addTarget(this, &VTNewOrEditContacterViewController::deleteButtonClick, ControlEvent::TouchUpInside);
  view()->addSubview(bottomView);
}

// ---- Input

bool VTNewOrEditContacterViewController::shouldChangeCharactersInRange(TextField* f, TextRange range,
                                                                       const std::string& replacement) {
  // Judges the text as it would read after the change, not the replacement alone. With a limit of
  // 5, swapping two of five characters for two others passes, while adding a sixth is refused.
  const std::string next = replaceUtf16(f->text(), range, replacement);
  if (f->tag == 0) return characterCount(next) <= kNameLimit;
  if (f->tag == 1) return characterCount(next) <= kMobileLimit;
  return true;
}

void VTNewOrEditContacterViewController::textFielEditChanged(const kit::Notification&) {
  // A composition under way is cut only once it has ended.
  if (nameTextField->markedTextRange()) return;
  // The text is set only when it is too long, so ordinary typing leaves the field alone. After the
  // cut the count equals the limit, and a further call finds nothing to do.
  if (characterCount(nameTextField->text()) > kNameLimit)
    nameTextField->setText(firstCharacters(nameTextField->text(), kNameLimit));
}

bool VTNewOrEditContacterViewController::textFieldShouldReturn(TextField* f) {
  f->resignFirstResponder();
  return true;
}

void VTNewOrEditContacterViewController::touchesBegan(const Touch&) { view()->endEditing(true); }

// ---- Saving and deleting

void VTNewOrEditContacterViewController::rightCustomButtonClick(Button*) {
  view()->endEditing(true);
  // Read once, so the values that are checked are the very ones sent.
  const std::string typedName = nameTextField->text(), typedMobile = mobileTextField->text();
  if (auto refusal = checkInput(typedName, typedMobile)) return Common::ShowHUD(view(), *refusal);
  // Taken from the switch only once the input has passed, and kept even if the request then fails.
  isdefault = defaultSwitch->isOn() ? "1" : "0";
  if (source_ == "new")
    send({{"action", "insert_mail"}, {"uid", VTTools::uid()}, {"name", typedName}, {"mobile", typedMobile},
          {"is_default", isdefault}});
  else
    send({{"action", "edit_mail"}, {"uid", VTTools::uid()}, {"id", contactId}, {"name", typedName},
          {"mobile", typedMobile}, {"is_default", isdefault}});
}

void VTNewOrEditContacterViewController::deleteButtonClick() {
  // Nothing is sent yet: clickedButtonAtIndex sends the delete when button 1, the "确定" after the
  // cancel button, is pressed.
  std::make_shared<AlertView>("", "是否删除该联系人", static_cast<AlertViewDelegate*>(this), "取消",
                              std::vector<std::string>{"确定"})
      ->show();
}

void VTNewOrEditContacterViewController::clickedButtonAtIndex(AlertView*, long buttonIndex) {
  // The server takes the contact's id alone for a delete.
  if (buttonIndex == 1) send({{"action", "delete_mail"}, {"id", contactId}});
}

void VTNewOrEditContacterViewController::send(const kit::net::Fields& fields) {
  // Prefers the navigation controller's view, which also holds this screen; outside a stack the
  // screen's own view serves.
  auto* overlay = navigationController() ? navigationController()->view().get() : view().get();
  request::post<VTNewOrEditContacterViewController>(*this, "order_api.php", fields, overlay,
                                                    [](VTNewOrEditContacterViewController& self, const kit::Value& reply) {
                                                      // With another code the screen stays open and the
                                                      // typed values remain for a new try.
                                                      if (reply["code"].textOr("") == "1") self.changed();
                                                    });
}

void VTNewOrEditContacterViewController::changed() {
  // Held in a local until the method ends, because the raw pointer d is used while the delegate
  // reloads.
  auto life = delegate.lockLife();
  if (auto* d = delegate.get()) {
    // A list is asked to reload, and that comes first. A delegate that only shows one contact gets
    // the field texts directly, and only after an edit screen's request.
    if (d->respondsToReloadContacterListData()) d->reloadContacterListData();
    else if (source_ == "edit" && d->respondsToResetContacterDetailData())
      d->resetContacterDetailDataWithName(nameTextField->text(), mobileTextField->text());
  } else if (auto* nav = navigationController()) {
    // Opened by the booking's contact picker: the picker lies right beneath.
    const auto& stack = nav->viewControllers();
    // Starts at 1 because the entry below is read as i - 1. In a stack of root, picker and this
    // screen, i = 2 matches and entry 1 is reloaded.
    for (size_t i = 1; i < stack.size(); ++i)
      if (stack[i].get() == this)
        if (auto picker = std::dynamic_pointer_cast<VTContacterListViewController>(stack[i - 1]))
          picker->reloadContacterListData();
  }
  // Comes last: the search above needs this screen still on the stack.
  if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
}

}  // namespace app
