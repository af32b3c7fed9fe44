#pragma once
// VTOrderPayHandOver: how an order screen pays an order in the wallet. The
// screen builds the payment context of the order (the page data its result
// page needs), the hand-over asks pay_api.php "create_order" for the wallet's
// body and signature and gives both, unchanged, to the wallet facade, which
// opens its cashier on the screen's navigation stack. A wallet that could not
// start is set up afresh (VTInitializeQvoPay::initAgin). The screen is
// registered for the wallet's results once, however often it is shown, so that
// one payment gives one result page; while a hand-over runs a second pay tap
// sends nothing.
//
// Owned by the paying screen (a member); it holds the screen weakly. Main
// thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/foundation/OrderRecords.h"
#include "kit/foundation/Value.h"
#include "wallet/core/QvoPaySDK.h"

namespace kit::ui {
class ViewController;
}

namespace app {

// A screen that tells the page which opened it when it closed the order it
// shows ("1"); the page then leads to the ordinary order detail instead.
class OrderCloseReporter {
 public:
  virtual ~OrderCloseReporter() = default;
  std::function<void(const std::string&)> cancelOrderSuccess;
};

// What a result page of an order payment shows, taken at the pay tap.
struct VTOrderPaymentContext {
  VTPesonOrder personModel;
  kit::Value toSumbitArr = kit::Value::array();  // the sub-orders, as VTPersonOrder_detial objects
  std::string useDesc, typeDesc, order1Id, sid, sname;
  long roomCount = 0;  // the sum of the sub-orders' room_count

  static VTOrderPaymentContext fromOrder(const VTPesonOrder& order);
};

class VTOrderPayHandOver {
 public:
  static inline const std::string kTimeOutMessage = "该笔订单已超时，请重新下单";
  // Said when create_order got no answer, or a refusal without a reason.
  static inline const std::string kRequestFailedText = "数据请求失败";
  // The wallet's result codes the paying screens act on.
  static inline const std::string kPaid = "000";
  static inline const std::string kLeftCashier = "10086";

  // Registers the screen for the wallet's results; a second call does nothing
  // until unregister().
  void registerFor(wallet::QvoPayResultObserver* screen);
  void unregister();
  bool registered() const { return observer_ != nullptr; }

  // Whether a hand-over runs (from begin() to its end).
  bool busy() const { return busy_; }
  // Starts a hand-over; false (and nothing to do) while another one runs.
  bool begin();
  // Ends it without a wallet (a refused or failed step before the wallet).
  void end() { busy_ = false; }

  // The time-out check of a pay tap: a remaining pay time of 0 s or less shows
  // the alert; answers whether the payment may go on.
  static bool checkPayTime(std::optional<long> remainingSeconds);

  // create_order for the trade; on code "1" the wallet starts with the reply's
  // body and signature on the screen's navigation controller. Ends the
  // hand-over when the wallet answered or a step was refused.
  void createOrderAndStart(const std::string& tradeId, const std::shared_ptr<kit::ui::ViewController>& screen);

  // The code of a wallet result ("000" paid, "10086" cashier left).
  static std::string resultCode(const kit::Notification& notification);
  // Whether the wallet could not learn the payment's outcome: the money may
  // have moved, so the paying screen asks its server for the order again
  // instead of calling it paid or failed.
  static bool resultNotYetKnown(const kit::Notification& notification);

  ~VTOrderPayHandOver();

 private:
  wallet::QvoPayResultObserver* observer_ = nullptr;  // the owning screen, registered
  bool busy_ = false;
  // Ends of hand-overs check that this object still exists.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace app
