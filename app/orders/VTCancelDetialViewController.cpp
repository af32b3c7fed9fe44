/*
 * Turns the page kind in `state` into an H5 address and loads it. The work hangs on viewWillAppear
 * rather than viewDidLoad, so coming back to the screen builds the address and web view anew.
 * `state` and `oid` must be set before the screen is shown.
 */
#include "app/orders/VTCancelDetialViewController.h"

#include "app/foundation/Common.h"
#include "app/foundation/MainViewController.h"
#include "app/foundation/VTCommonWebViewController.h"
#include "app/foundation/VTTools.h"

namespace app {

void VTCancelDetialViewController::viewDidLoad() {
  leftButtonStatus = 2;
  leftCustomButtonImage = "arrow_back";
  setTitleStr(state);
  VTBaseViewController::viewDidLoad();
}

void VTCancelDetialViewController::viewWillAppear(bool animated) {
  VTBaseViewController::viewWillAppear(animated);
  MainViewController::setTabbarHidden(this, true);
  initWithUI(state);
}

void VTCancelDetialViewController::initWithUI(const std::string& kind) {
  struct Page {
    const std::string* state;
    const char* file;
    const char* idKey;
    const char* pagePath;
  };
  // Rows point at the class constants, which live as long as the program. The fees page takes its
  // id under another key: booking 12 gives "shoppingcart_listfee.html?oid2=12".
  static const Page kPages[] = {{&kOrderLog, "orderrecord.html", "oid", "个人中心-订单日志"},
                                {&kRefundDetail, "refundamountrecord.html", "oid", "退款明细"},
                                {&kRoomFees, "shoppingcart_listfee.html", "oid2", "课室费用"}};
  for (const auto& page : kPages) {
    // The three states differ, so at most one row matches and no break is needed.
    if (kind != *page.state) continue;
    urlStr = h5Address(page.file, {{page.idKey, oid}});
    // Only the refund page needs to know who asks, and only our own host learns it.
    if (kind == kRefundDetail) urlStr = VTCommonWebViewController::addressWithUid(urlStr, VTTools::uid());
    Common::recordPagepathWithTitle(page.pagePath);
  }
  // Runs for an unknown kind too; the address is then still empty and loadPage shows a blank view.
  loadPage(urlStr, false);
}

}  // namespace app
