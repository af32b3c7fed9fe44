// What the world's answers say became of a cart entry: each answer it can
// give to the order list and to the cart itself, a row of a table.
#include "app/booking/CartFate.h"

#include <gtest/gtest.h>

namespace app::cart_fate {
namespace {

// Runs readOrderPage and readCart on replies written as JSON text and compares their verdicts,
// with no server or screen involved. Text that does not parse becomes an empty object here, so a
// typo in a row does not stop the test: it is judged like the "no envelope" rows.
kit::Value parse(const std::string& json) { return kit::Value::parseJson(json).valueOr(kit::Value::object()); }

TEST(CartFate, AnOrderListPageTellsWhetherAnOrderHoldsTheEntry) {
  // None of these five orders holds 9001, and their order2 is in turn filled, empty, absent, plain
  // text and filled, so odd shapes must be passed over. Five orders make a full page: the answer
  // is NotHere, while one order without the entry gives LastPage.
  const std::string five = R"({"id":"1","order2":[{"id":"x"}]},{"id":"2","order2":[]},{"id":"3"},)"
                           R"({"id":"4","order2":"none"},{"id":"5","order2":[{"id":"y"}]})";
  const struct {
    const char* name;
    std::string reply;
    PageRead read;
  } rows[] = {
      {"held by an order", R"({"code":"1","data":[{"id":"1","order2":[{"id":"a"},{"id":"9001"}]}]})", PageRead::Holds},
      {"held, the id a number", R"({"code":"1","data":[{"id":"1","order2":[{"id":9001}]}]})", PageRead::Holds},
      {"a short page without it", R"({"code":"1","data":[{"id":"1","order2":[{"id":"9002"}]}]})", PageRead::LastPage},
      {"a full page without it", R"({"code":"1","data":[)" + five + "]}", PageRead::NotHere},
      {"no orders", R"({"code":"1","data":[]})", PageRead::LastPage},
      {"accepted without a list", R"({"code":"1"})", PageRead::LastPage},
      {"refused without a list", R"({"code":"0","msg":"请先登录"})", PageRead::Unreadable},
      {"no envelope", "{}", PageRead::Unreadable},
      {"a list without a code", R"({"data":[]})", PageRead::LastPage},
  };
  for (const auto& row : rows) EXPECT_EQ(readOrderPage(parse(row.reply), "9001"), row.read) << row.name;
  // The listed entry's id is empty too, so a bare comparison of ids would answer Holds.
  EXPECT_EQ(readOrderPage(parse(R"({"code":"1","data":[{"order2":[{"id":""}]}]})"), ""), PageRead::LastPage)
      << "no entry id is held by nothing";
}

TEST(CartFate, TheCartsOwnAnswerTellsWhetherItStands) {
  const struct {
    const char* name;
    std::string reply;
    Fate fate;
  } rows[] = {
      {"the entry shown", R"({"code":"1","data":[{"id":"9001","sid":"7"}]})", Fate::Standing},
      {"another entry only", R"({"code":"1","data":[{"id":"9002"}]})", Fate::Gone},
      {"accepted and empty", R"({"code":"1","data":[]})", Fate::Gone},
      {"accepted without data", R"({"code":"1"})", Fate::Gone},
      {"refused: the world holds no such cart", R"({"code":"0","msg":"订单不存在"})", Fate::Gone},
      {"refused: busy", R"({"code":"40001","msg":"系统繁忙"})", Fate::Unknown},
      {"refused: log in again", R"({"code":"0","msg":"请重新登录"})", Fate::Unknown},
      {"refused without a message", R"({"code":"0"})", Fate::Unknown},
      {"refused by another code, the same words", R"({"code":"-1","msg":"订单不存在","data":[]})", Fate::Gone},
      {"no envelope", "{}", Fate::Unknown},
      {"not an object", "[]", Fate::Unknown},
  };
  // Code 0 alone settles nothing: with "订单不存在" it means Gone, with a login message or none it
  // stays Unknown. The same words under code -1 still mean Gone.
  for (const auto& row : rows) EXPECT_EQ(readCart(parse(row.reply), "9001"), row.fate) << row.name;
}

}  // namespace
}  // namespace app::cart_fate
