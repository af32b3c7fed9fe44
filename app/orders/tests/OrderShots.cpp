// The order screens as drawn with the API stand-in's demo orders: the list of
// all orders, the unpaid filter, and the detail of the unpaid order. Each is
// drawn once its data has arrived, must show content under its bar, and is left
// as a screenshot in <build>/screenshots for review.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/foundation/AppContext.h"
#include "app/foundation/CustomNavigationController.h"
#include "app/foundation/DefaultsKeys.h"
#include "app/foundation/Singleton.h"
#include "app/foundation/VTTools.h"
#include "app/foundation/tests/DemoScreenshotStage.h"
#include "app/orders/VTPersonMyOrderViewController.h"
#include "app/orders/VTPersonPayOrderViewController.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Settings.h"
#include "kit/render/tests/RenderTestSupport.h"
#include "kit/ui/NavigationController.h"

namespace app {
namespace {

using namespace kit::ui;

class OrderShotsTest : public testing::DemoScreenshotStage {
 protected:
  OrderShotsTest() : DemoScreenshotStage("vt-order-shots", kit::Value::object({{"app", kit::Value::object({{"hotline", "4001234567"}})}})) {}
};

TEST_F(OrderShotsTest, ListsAndUnpaidDetailDrawTheDemoOrders) {
  for (const char* state : {"0", "-1"}) {
    auto list = std::make_shared<VTPersonMyOrderViewController>();
    list->stateStr = state;
    shoot(std::string("orders_list_") + (state[0] == '-' ? "unpaid" : "all"), list,
          [&] { return !list->dataArr.empty(); });
  }
  for (const char* oid : {"7101", "7102"}) {
    auto detail = std::make_shared<VTPersonPayOrderViewController>();
    detail->oid = oid;
    shoot(std::string("orders_unpaid_detail_") + oid, detail, [&] { return detail->allDataModel.has_value(); });
  }
}

}  // namespace
}  // namespace app
