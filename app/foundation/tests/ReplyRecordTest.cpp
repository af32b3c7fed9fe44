// The mapping of reply objects into records: text conversions, key mapping,
// required fields, lists that fail whole, parameter records as forms, and the
// display rules the records' readers share.
#include <gtest/gtest.h>

#include "app/foundation/BookingRecords.h"
#include "app/foundation/CouponRecords.h"
#include "app/foundation/CourseRecords.h"
#include "app/foundation/FollowRecords.h"
#include "app/foundation/MyCourseRecords.h"
#include "app/foundation/OrderRecords.h"
#include "app/foundation/OrganisationRecords.h"
#include "app/foundation/StoreRecords.h"

namespace app {
namespace {

// A parse failure is recorded with the offending text, and the caller gets a default Value, so the
// test runs on. EXPECT is used because the ASSERT macros return void and cannot stand in a
// function that returns a value.
kit::Value json(const std::string& text) {
  auto v = kit::Value::parseJson(text);
  EXPECT_TRUE(v.ok()) << text;
  return v.ok() ? v.value() : kit::Value();
}

// One text field is fed every JSON kind in turn. The record has to build each time, even when the
// value has no text form and the field ends up empty.
TEST(ReplyRecordTest, TextFieldsTakeStringsAndNumbersAsSent) {
  struct Case {
    const char* value;
    std::string expected;
  };
  // Each value is raw JSON, so the quotes matter: "120.00" in quotes is a string and keeps its
  // trailing zeros, while a bare 120 is a number. true turns into "1"; null, an object and an
  // array all give empty text.
  const Case cases[] = {
      {R"("120.00")", "120.00"}, {"120", "120"},     {"12.5", "12.5"}, {"-1", "-1"},
      {"true", "1"},             {R"("")", ""},      {"null", ""},     {"{}", ""},
      {"[1]", ""},               {R"("中文")", "中文"},
  };
  for (const auto& c : cases) {
    // The value is spliced in after the colon, so the case 12.5 parses {"single_price":12.5} and
    // should read back as "12.5".
    auto r = records::fromJson<VTCourseDetail>(json(std::string(R"({"single_price":)") + c.value + "}"));
    ASSERT_TRUE(r) << c.value;
    EXPECT_EQ(r->single_price, c.expected) << c.value;
  }
}

// The object carries both id and sid with different values, which shows which key is read: the
// school's sid has to come out as 42, from id, and not as 99.
TEST(ReplyRecordTest, IdMapsToEachRecordsOwnName) {
  const kit::Value object = json(R"({"id":42,"sid":"99"})");
  EXPECT_EQ(records::fromJson<VTSchoolDetail>(object)->sid, "42");
  EXPECT_EQ(records::fromJson<VTClassDetail>(object)->class_id, "42");
  EXPECT_EQ(records::fromJson<VTCourseDetail>(object)->course_id, "42");
  EXPECT_EQ(records::fromJson<VTCourseList_Model>(object)->courseId, "42");
  EXPECT_EQ(records::fromJson<VTTeacherDetail>(object)->teacher_id, "42");
  EXPECT_EQ(records::fromJson<VTTeacherRecommend_Model>(object)->teacherId, "42");
  // This record needs its own object because device_nofree and room_adjust are required; the
  // shared one lacks them and would give no record. An empty list and an empty object are enough.
  EXPECT_EQ(records::fromJson<VTOrder_Model>(json(R"({"id":42,"device_nofree":[],"room_adjust":{}})"))->order2Id,
            "42");
  EXPECT_EQ(records::fromJson<VTContact_Model>(object)->contactId, "42");
  EXPECT_EQ(records::fromJson<VTCouponList_Model>(object)->couponId, "42");
  EXPECT_EQ(records::fromJson<VTTeacher_Model>(object)->tid, "42");
  EXPECT_EQ(records::fromJson<VTHotSearch_Model>(object)->hotSearchId, "42");
  // Records without a mapping keep `id` as id.
  EXPECT_EQ(records::fromJson<VTTeacherList>(object)->id, "42");
  // A key named like the member but without `id` fills nothing.
  EXPECT_EQ(records::fromJson<VTSchoolDetail>(json(R"({"sid":"99"})"))->sid, "");
}

// Each case pairs a reply that builds with one that lacks a required part, so a record that
// refused everything would fail the test as well.
TEST(ReplyRecordTest, MissingOrNullRequiredFieldMeansNoRecord) {
  struct Case {
    const char* name;
    // A plain function pointer lets one table hold different record types: the lambdas capture
    // nothing, so they convert to it, and each reduces its result to whether a record came back.
    bool (*build)(const kit::Value&);
    const char* complete;
    const char* lacking;
  };
  // Present but empty counts as present: the cart builds with an empty msg, an empty data list and
  // a contact whose id is "". A null counts as missing, as the followed course shows. Requirements
  // differ by record: contacts fail without msg, while coupons build from data alone. In the
  // deposit group the gap is one level down, in a list entry, and still costs the whole record.
  const Case cases[] = {
      {"followed course", [](const kit::Value& v) { return records::fromJson<VTAttentionCourseListResult>(v).has_value(); },
       R"({"countclasstime":"12","course_id":"1"})", R"({"countclasstime":null,"course_id":"1"})"},
      {"order detail", [](const kit::Value& v) { return records::fromJson<VTPersonODetial>(v).has_value(); },
       R"({"create_time":1765500000,"id":"5"})", R"({"id":"5"})"},
      {"cart", [](const kit::Value& v) { return records::fromJson<VTOrderSubmit_Model>(v).has_value(); },
       R"({"code":"1","msg":"","data":[],"contact":{"id":""}})", R"({"code":"1","msg":"","data":[]})"},
      {"cart entry", [](const kit::Value& v) { return records::fromJson<VTOrder_Model>(v).has_value(); },
       R"({"device_nofree":[{"num":2}],"room_adjust":{"add_date":[]}})", R"({"device_nofree":[{"num":2}]})"},
      {"course list", [](const kit::Value& v) { return records::fromJson<VTCourseChooseList_Model>(v).has_value(); },
       R"({"school":[],"course":[]})", R"({"course":[{"id":"1"}]})"},
      {"published course", [](const kit::Value& v) { return records::fromJson<VTMyCourseDetail_Model>(v).has_value(); },
       R"({"schedule":{},"school":{},"teacher":{},"course_info":{}})", R"({"schedule":{},"school":{},"teacher":{}})"},
      {"contacts", [](const kit::Value& v) { return records::fromJson<VTContacter_Model>(v).has_value(); },
       R"({"code":"1","msg":"","data":[]})", R"({"code":"1","data":[]})"},
      {"coupons", [](const kit::Value& v) { return records::fromJson<VTCoupon_Model>(v).has_value(); },
       R"({"data":[]})", R"({"code":"1","msg":""})"},
      {"deposit group", [](const kit::Value& v) { return records::fromJson<VTDeposit_Model>(v).has_value(); },
       R"({"code":"1","msg":"","data":[{"name":"A","data":[]}]})", R"({"code":"1","msg":"","data":[{"name":"A"}]})"},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(c.build(json(c.complete))) << c.name;
    EXPECT_FALSE(c.build(json(c.lacking))) << c.name;
  }
}

// The first list has a good element followed by one without countclasstime. The result must be no
// list at all, not a list of one, so a caller never sees a shortened list as if it were complete.
TEST(ReplyRecordTest, ListWithOneBadElementFailsWhole) {
  const kit::Value courses = json(R"([{"countclasstime":3,"course_id":"1"},{"course_id":"2"}])");
  EXPECT_FALSE(records::listFromJson<VTAttentionCourseListResult>(courses));
  // The count is sent once as the number 3 and once as the string "4"; both are accepted for this
  // numeric field.
  const kit::Value good = json(R"([{"countclasstime":3,"course_id":"1"},{"countclasstime":"4","course_id":"2"}])");
  auto list = records::listFromJson<VTAttentionCourseListResult>(good);
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 2u);
  // The inner star opens the optional list and the outer one the optional field, so the string "4"
  // is compared here as a number.
  EXPECT_EQ(*(*list)[1].countclasstime, 4);
  // A non-object element fails the list too, and so the required field holding it.
  EXPECT_FALSE(records::fromJson<VTOrder_Model>(json(R"({"device_nofree":[{"num":1},"x"],"room_adjust":{}})")));
  // An optional list that fails stays empty; its record still builds.
  auto home = records::fromJson<VTHomeStoreListResult>(json(R"({"course_recommend":[{"id":1},7]})"));
  // The 7 is not an object, so course_recommend fails, and the good element before it is dropped
  // too. Only the field is lost, because it is not required.
  ASSERT_TRUE(home);
  EXPECT_TRUE(home->course_recommend.empty());
}

// Key mapping and text conversion have to hold at every depth: the room type two lists down still
// gets its class_id from id 31. Parts absent from the reply become an empty optional or an empty
// list, depending on the field.
TEST(ReplyRecordTest, NestedRecordsAndMissingOptionalParts) {
  auto home = records::fromJson<VTHomeStoreListResult>(
      json(R"({"school_list":{"code":1,"data":[{"id":7,"name":"朝阳琴房","room_type":[{"id":31,"price_weekend":80}]}]}})"));
  ASSERT_TRUE(home);
  EXPECT_FALSE(home->message_box_noread);
  EXPECT_TRUE(home->teacher_recommend.empty());
  ASSERT_TRUE(home->school_list);
  EXPECT_EQ(home->school_list->code, "1");
  ASSERT_EQ(home->school_list->data.size(), 1u);
  EXPECT_EQ(home->school_list->data[0].name, "朝阳琴房");
  ASSERT_EQ(home->school_list->data[0].room_type.size(), 1u);
  EXPECT_EQ(home->school_list->data[0].room_type[0].class_id, "31");
  EXPECT_EQ(home->school_list->data[0].room_type[0].price_weekend, "80");

  // A list of texts converts each element as a single text field would, so the number 2 becomes
  // "2". The course field stays a JSON value and is not mapped to records.
  auto teacher = records::fromJson<VTTeacherList>(json(R"({"pic":["a.jpg",2],"course":[{"id":1}],"is_interest":1})"));
  ASSERT_TRUE(teacher);
  EXPECT_EQ(teacher->pic, (std::vector<std::string>{"a.jpg", "2"}));
  EXPECT_TRUE(teacher->course.isArray());
  EXPECT_EQ(teacher->is_interest, "1");

  // The time arrives as a string with a fraction; the field is numeric and must keep the half
  // second.
  auto detail = records::fromJson<VTPersonODetial>(json(R"({"create_time":"1765500000.5"})"));
  ASSERT_TRUE(detail);
  EXPECT_DOUBLE_EQ(*detail->create_time, 1765500000.5);
}

TEST(ReplyRecordTest, StoreCopyDropsDistances) {
  auto store = records::fromJson<VTSchoolDetail>(json(R"({"id":"7","name":"A","distances":"2.3","lat":"39.9"})"));
  ASSERT_TRUE(store);
  // Set by hand so that the copy has a number to drop as well as the distances text from the
  // reply.
  store->distance = 1234.0;
  const VTSchoolDetail copy = store->copy();
  EXPECT_EQ(copy.distances, "");
  EXPECT_FALSE(copy.distance);
  // The expected record is the original with just the two distance fields emptied. Comparing both
  // as JSON shows that the copy lost nothing else that toJson writes.
  VTSchoolDetail expected = *store;
  expected.distances.clear();
  expected.distance.reset();
  EXPECT_EQ(records::toJson(copy), records::toJson(expected));
}

TEST(ReplyRecordTest, ParameterRecordsBecomeFieldsInOrder) {
  using kit::net::Fields;
  // The caller passes three values, yet four fields come out: the record supplies apiv itself. The
  // "0" passed last lands in is_test.
  EXPECT_EQ(records::toFields(VTHomeStoreListParam::paramWithNewpic("1", "1", "0")),
            (Fields{{"apiv", "api_v6"}, {"is_ios", "1"}, {"newpic", "1"}, {"is_test", "0"}}));
  // The output order is the record's own, not that of the arguments: sid is passed first and comes
  // out last, after the action the record adds.
  EXPECT_EQ(records::toFields(VTSchoolDetailParam::paramWithSid("7", "1", "1")),
            (Fields{{"action", "school_single"}, {"is_ios", "1"}, {"newpic", "1"}, {"sid", "7"}}));
  // Numbers passed as arguments are sent as plain decimal text, so 10086 becomes "10086".
  EXPECT_EQ(records::toFields(VTFocusModel::modelWithAction("interest", 10086, 501, 1)),
            (Fields{{"action", "interest"}, {"uid", "10086"}, {"detail_id", "501"}, {"type", "1"}}));
}

TEST(ReplyRecordTest, DisplayRulesOfTheSharedEncodings) {
  // Three digits are padded to an hour and minutes, so 900 reads 09:00. The two-digit and
  // five-digit inputs below come back unchanged instead of being cut into a wrong time.
  EXPECT_EQ(timeOfDayText("900"), "09:00");
  EXPECT_EQ(timeOfDayText("1330"), "13:30");
  EXPECT_EQ(timeOfDayText("12"), "12");
  EXPECT_EQ(timeOfDayText("13300"), "13300");
  EXPECT_EQ(dateText("2026-12-13"), "2026/12/13");
  // The records count the week from Monday.
  EXPECT_EQ(weekdayListText(""), "每天");
  EXPECT_EQ(weekdayListText("1,3,5"), "周一、周三、周五");
  EXPECT_EQ(weekdayListText("7"), "周日");
  // For the status, category and lead-time lookups here, a code without a text gives an empty
  // string, not an error or the raw code.
  EXPECT_EQ(roomOrderStatusText("6"), "订单超时");
  EXPECT_EQ(roomOrderStatusText("3"), "");
  EXPECT_EQ(courseOrderStatusText("110"), "老师取消");
  EXPECT_EQ(courseOrderStatusText("100"), "学生取消");
  EXPECT_EQ(courseOrderStatusText("3"), "");
  // The status is an optional number, so a missing one has to give empty text just as the unlisted
  // 7 does.
  EXPECT_EQ(courseReviewStatusText(6.0), "进行中");
  EXPECT_EQ(courseReviewStatusText(7.0), "");
  EXPECT_EQ(courseReviewStatusText(std::nullopt), "");
  EXPECT_EQ(messageBoxCategory("3"), "陪读提醒");
  EXPECT_EQ(messageBoxCategory("12"), "订单消息");
  EXPECT_EQ(messageBoxCategory("18"), "");
  EXPECT_EQ(reminderLeadText("30"), "");
  // The lead time is in minutes: 7 days x 24 hours x 60 minutes = 10080, shown as one week ahead.
  EXPECT_EQ(reminderLeadText("10080"), "提前一周");
}

}  // namespace
}  // namespace app
