/*
 * Shows where an organisation's certification stands, or a fixed notice about incomplete teacher
 * details. Each appearance picks one of the two: the notice is built at once, while the
 * certification state is requested and drawn when the reply arrives. The reply handler stores the
 * record, the name and the optional remark first, because the state screens and the detail page
 * opened from them read those members. Everything below the bar lives in one content view that is
 * replaced on each redraw.
 */
#include "app/organisation/VTCertificationStateViewController.h"

#include <cmath>

#include "app/account/VTXieYiViewController.h"
#include "app/foundation/ScreenRequest.h"
#include "app/discovery/DiscoveryScale.h"
#include "app/foundation/Common.h"
#include "app/foundation/MainViewController.h"
#include "app/foundation/VTTools.h"
#include "app/organisation/OrgRules.h"
#include "app/organisation/OrgViews.h"
#include "app/organisation/VTCertificationInfoViewController.h"
#include "kit/ui/NavigationController.h"

namespace app {

using namespace kit::ui;
using namespace organisation;

namespace {

// A 480 point screen is measured as if it were 568 tall, so scaled sizes do not shrink further:
// design(114) gives about 48.5 there instead of 41. On a 667 point screen the factor is exactly
// one half.
double scaledHeight() { return screenHeight() == 480 ? 568 : screenHeight(); }
double design(double v) { return scaledHeight() * v / 1334; }

}  // namespace

void VTCertificationStateViewController::viewDidLoad() {
  standardBar(*this, "我的机构");
  VTBaseViewController::viewDidLoad();
  MainViewController::setTabbarHidden(this, true);
  view()->backgroundColor = kPageGrey;
}

// Runs again on coming back from a pushed page, so the state is requested anew each time.
// isTeacherMsg has to be set before the page appears, and that branch sends no request.
void VTCertificationStateViewController::viewWillAppear(bool animated) {
  VTBaseViewController::viewWillAppear(animated);
  if (isTeacherMsg) {
    initWithTeacherErrorUI();
    Common::recordPagepathWithTitle("个人中心-我的老师信息资料尚未完善页");
  } else {
    initWithData();
    Common::recordPagepathWithTitle("个人中心-我的机构认证状态页");
  }
}

// Drops the previous content before building the new one, so repeated replies do not pile up
// views. stateImageView and stateStr are created afresh here, which is why callers fill them only
// after this call.
void VTCertificationStateViewController::resetContent() {
  if (content) content->removeFromSuperview();
  content = make<View>(Rect(0, kNaviHeight, screenWidth(), screenHeight() - kNaviHeight));
  view()->addSubview(content);
  const double w = screenWidth();
  stateImageView = make<ImageView>(Rect((w - 80) / 2, 40, 80, 80));
  stateStr = label(Rect(0, 130, w, 24), "", 17, kDark, TextAlignment::Center);
  content->addSubview(stateImageView);
  content->addSubview(stateStr);
  auto know = make<Button>(Rect(0, content->frame().height() - 50, w, 30));
  know->setTitle("了解机构认证");
  know->setTitleColor(kGreen);
  know->addTarget(this, &VTCertificationStateViewController::gotoKnowCertificationMsg, ControlEvent::TouchUpInside);
  content->addSubview(know);
}

void VTCertificationStateViewController::initWithData() {
  request::post<VTCertificationStateViewController>(
      *this, "user_api.php", {{"action", "get_organization_info"}, {"uid", VTTools::uid()}}, view().get(),
      [](VTCertificationStateViewController& self, const kit::Value& reply) {
        self.infoModel = records::fromJson<VTAuthorityCertificationInfoModel>(reply["data"]);
        const auto m = self.infoModel.value_or(VTAuthorityCertificationInfoModel{});
        self.nameStr = m.name;
        // An absent remark gives no reason lines; an empty one is one empty reason.
        const kit::Value& remark = reply["data"]["auth_remark"];
        self.errorMsg = remark.isString() || remark.isNumber() ? std::optional<std::string>(m.auth_remark) : std::nullopt;
        // Only "0" and "2" redraw the page; with another value the content stays as it was.
        if (m.is_auth == "0") self.initWithIngUI();
        else if (m.is_auth == "2") self.initWithErrorUI();
      });
}

// Gives the top of the name strip in screen coordinates. The strip never rises above a lowest
// position, and a long list of reasons pushes it down. On a 667 point screen design(590) is 295,
// so without reasons the result is 315. Counting all the reasons, not the last index, leaves the
// last line its full height.
double VTCertificationStateViewController::panelTop(size_t reasons) {
  const double lowest = std::trunc(design(590));
  if (reasons == 0) return lowest + 20;
  return std::max(kReasonTop + kReasonLine * static_cast<double>(reasons), lowest) + 20;
}

void VTCertificationStateViewController::initWithIngUI() {
  resetContent();
  stateImageView->image = Image::imageNamed("register_ing");
  stateStr->setText("认证中");
  initViewNextBtn(nameStr, panelTop(0));
}

void VTCertificationStateViewController::initWithErrorUI() {
  resetContent();
  stateImageView->image = Image::imageNamed("register_failed");
  stateStr->setText("认证失败");
  const auto reasons = errorMsg ? splitList(*errorMsg, kReasonSeparator) : std::vector<std::string>{};
  const double w = screenWidth();
  // kReasonTop is a screen position while content begins under the bar, so kNaviHeight is taken
  // off. Numbering starts at 1.
  for (size_t i = 0; i < reasons.size(); ++i)
    content->addSubview(label(Rect(12, kReasonTop + kReasonLine * static_cast<double>(i) - kNaviHeight, w - 24, 20),
                              std::to_string(i + 1) + "." + reasons[i], 14, kDark, TextAlignment::Center));
  initViewNextBtn(nameStr, panelTop(reasons.size()));
}

// Builds its own content instead of calling resetContent, since it needs neither the state picture
// nor the link at the bottom.
void VTCertificationStateViewController::initWithTeacherErrorUI() {
  if (content) content->removeFromSuperview();
  const double w = screenWidth(), h = screenHeight();
  content = make<View>(Rect(0, 0, w, h));
  view()->addSubview(content);
  // This content covers the whole screen from 0 and was added last, so the bar would lie beneath
  // it without this.
  view()->bringSubviewToFront(naviView.get());
  auto icon = make<ImageView>(Rect(90, 129, 20, 25));
  icon->image = Image::imageNamed("order_error_icon");
  content->addSubview(icon);
  content->addSubview(label(Rect(120, 134, w - 130, 20), "老师资料尚未完善", 19, kDark));
  setTitleStr("个人老师资料");
  // Starts at 154, exactly where the icon ends (129 + 25).
  auto panel = band(Rect(0, 154, w, h - 154), kPageGrey);
  auto note = label(Rect(20, design(30), w - 40, 100),
                    "老师资料只能由所属机构的管理员进行完善,若需要修改或完善请联系机构所属管理员", 14, kDark,
                    TextAlignment::Center);
  note->numberOfLines = 0;
  panel->addSubview(note);
  content->addSubview(panel);
}

// Takes y in screen coordinates, as panelTop returns it, and converts it to content's own.
void VTCertificationStateViewController::initViewNextBtn(const std::string& name, double y) {
  const double w = screenWidth(), height = design(114);
  auto strip = band(Rect(0, y - kNaviHeight, w, height), Color::white(1));
  strip->addSubview(label(Rect(12, design(14), w - 100, 20), name, 16, kDark));
  strip->addSubview(label(Rect(12, design(14) + 23, 250, 20), "查看认证信息", 10, Color::rgb(143, 143, 143)));
  auto arrow = make<ImageView>(Rect(w - 20 - 8, height / 2 - 4, 8, 12));
  arrow->image = Image::imageNamed("arrow");
  strip->addSubview(arrow);
  // Added last and as large as the strip, so a tap anywhere on it opens the details.
  auto button = make<Button>(Rect(0, 0, w, height));
  button->addTarget(this, &VTCertificationStateViewController::gotoDetialBtnClick, ControlEvent::TouchUpInside);
  strip->addSubview(button);
  content->addSubview(strip);
}

void VTCertificationStateViewController::gotoDetialBtnClick() {
  auto info = std::make_shared<VTCertificationInfoViewController>();
  // Handed over before the push, because the page builds its rows from it. The strip that leads
  // here is drawn only after a reply has been stored.
  info->infoModel = infoModel;
  if (auto* nav = navigationController()) nav->pushViewController(info, true);
}

void VTCertificationStateViewController::gotoKnowCertificationMsg() {
  auto page = std::make_shared<VTXieYiViewController>();
  page->titleIdentfir = "机构认证";
  if (auto* nav = navigationController()) nav->pushViewController(page, true);
}

}  // namespace app
