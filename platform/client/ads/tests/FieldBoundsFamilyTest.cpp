// The central-management server's table families at their fields' bounds:
// the interrogation rooms' cases, persons, notes, sentences, tags and burn
// parameters; the matrix behind a TV wall, the wall's tasks and files, the
// alarm schemes, door swipes and road gates, patrol routes, owner files,
// sleep settings, areas, recording control, OSD templates and messages.
// One row a field, tried at 0, its largest value, one past it, -1 and the
// caller's smallest through the real module to the central stand-in: a
// value the field holds reaches the server as it stands (-1 as every bit
// set where that is a value of the field's own, a number the platform
// handed out back as it came); any other is answered kValueDoesNotFit and
// nothing is sent.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/client/ads/tests/FieldBoundsFixture.h"
#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/bodies/AlarmBodies.h"
#include "platform/client/core/bodies/EquipmentBodies.h"
#include "platform/client/core/bodies/ExtraBodies.h"
#include "platform/client/core/bodies/GeneralBodies.h"
#include "platform/client/core/bodies/InterrogationBodies.h"

namespace VPSdk::server_test {
namespace {

using W = Wire;
using K = Caller;
using R = Rule;

// ---- The interrogation rooms ---------------------------------------------------------

TEST_F(FieldBoundsTest, CaseRequestsCarryTheCallersNumbersAsTheirFieldsHoldThem) {
  module_ = StartCentral(kFieldBoundsPassword, {{"dev1", 1, 1, 2}});
  ASSERT_NE(nullptr, module_);
  // A preparation step that leaves the body untouched, for requests that need nothing set besides
  // the field under test. The auto& parameter makes it generic, so the same lambda fits the
  // different body types given to Road.
  const auto none = [](auto&) {};
  // The rows are gathered here by several inserts and handed over together at the end of the test.
  // A row has a label, the road that sends a value, the operation and field to look at on the
  // server's side, the width of that field, the caller's type and, where negative numbers have a
  // meaning, a rule.
  std::vector<FieldBound> rows;
  // Both case queries share the criteria; the case sequence is the platform's.
  for (const auto& [type, operation] : {std::pair{VPSDK_CMD_INTERROGATION_PERSON_INFO, "CU_QueryInterrogationPersonInfo"},
                                        std::pair{VPSDK_CMD_INTERROGATION_CASE_INFO, "queryInterrogationCase"}}) {
    // A structured binding such as type cannot be captured by a lambda before C++20, so the road
    // below captures this plain copy instead. operation needs no copy because it is used outside
    // the lambdas, as an argument of Bound.
    const int32_t command = type;
    // road holds command by reference, so it must be called in the same pass of the loop that made
    // it, as the insert below does. Moving it out of the loop, or keeping it for later, would
    // leave it with a dangling reference.
    const auto road = [&](std::function<void(InterrogationPersonInfoMsg&, int64_t)> set) {
      // Both passes fill the same body type and differ in the command number alone. That is why
      // one set of setters can serve two operations.
      return Road<InterrogationPersonInfoMsg>(command, none, set);
    };
    // The loop adds these four rows once for each query, eight in total. The case sequence carries
    // kBits because it is a number being handed back: -1 must arrive as 4294967295, the same 32
    // bits read unsigned. The operation and the two times have no rule, so for them -1 does not
    // fit and must be refused.
    rows.insert(rows.end(), {
        Bound("operation", road([](InterrogationPersonInfoMsg& b, int64_t v) { Put(b.m_dbOperation, v); }), operation,
              "m_dbOperator", W::kU32, K::kI32),
        Bound("case sequence",
              road([](InterrogationPersonInfoMsg& b, int64_t v) { Put(b.m_caseDetail.caseSequence, v); }),
              operation, "m_CaseSeq", W::kU32, K::kI32, R::kBits),
        Bound("start", road([](InterrogationPersonInfoMsg& b, int64_t v) { Put(b.m_interrogation.startTime, v); }),
              operation, "m_InterrogateStartTime", W::kU32, K::kI32),
        Bound("end", road([](InterrogationPersonInfoMsg& b, int64_t v) { Put(b.m_interrogation.endTime, v); }),
              operation, "m_InterrogateEndTime", W::kU32, K::kI32),
    });
  }
  // The records' ids and sequences are the platform's: back as they came.
  const auto person = [&](std::function<void(SaveInterrogationPersonInfoMsg&, int64_t)> set) {
    // The setter receives the whole body, not just the person in it, because the fields under test
    // sit at two levels: id, age, sex and trial in m_person, the operation on the body itself.
    return Road<SaveInterrogationPersonInfoMsg>(VPSDK_CMD_SAVE_INTERROGATION_PERSON_INFO, none, set);
  };
  const auto record = [&](std::function<void(SaveInterrogationInfoMsg&, int64_t)> set) {
    // Here the operation lies inside m_record together with the other fields, unlike the person's
    // request, where it lies beside the record. A setter copied from one family to the other has
    // to be adjusted for that.
    return Road<SaveInterrogationInfoMsg>(VPSDK_CMD_SAVE_INTERROGATION_INFO, none, set);
  };
  // case is a reserved word in C++, hence the spelling. As with the interrogation record, the
  // three fields tried through this road, the operation among them, are inside the nested
  // structure.
  const auto kase = [&](std::function<void(SaveInterrogationCaseInfoMsg&, int64_t)> set) {
    return Road<SaveInterrogationCaseInfoMsg>(VPSDK_CMD_SAVE_INTERROGATION_CASE_INFO, none, set);
  };
  // Labels and field names repeat between the families (three rows are called "id" and look at
  // m_Id), so the operation string is what tells the requests apart. The row for sex is the odd
  // one: the caller's type is an unsigned byte and the field a signed one, so 127 is the last
  // value that fits. 128 would be -128 as a signed byte and 4294967168 once widened to 32 bits and
  // read unsigned, so it must be refused.
  rows.insert(rows.end(), {
      Bound("id", person([](SaveInterrogationPersonInfoMsg& b, int64_t v) { Put(b.m_person.id, v); }),
            "interrogationPerson", "m_Id", W::kU32, K::kI32, R::kBits),
      Bound("age", person([](SaveInterrogationPersonInfoMsg& b, int64_t v) { Put(b.m_person.age, v); }),
            "interrogationPerson", "m_Age", W::kU32, K::kI32),
      // A signed byte the platform reads unsigned: a byte past 127 would go sign-extended.
      Bound("sex", person([](SaveInterrogationPersonInfoMsg& b, int64_t v) { Put(b.m_person.sex, v); }),
            "interrogationPerson", "m_Sex", W::kI8, K::kU8),
      Bound("operation", person([](SaveInterrogationPersonInfoMsg& b, int64_t v) { Put(b.m_dbOperation, v); }),
            "interrogationPerson", "m_dbOperator", W::kU32, K::kI32),
      Bound("trial", person([](SaveInterrogationPersonInfoMsg& b, int64_t v) { Put(b.m_person.trialSeq, v); }),
            "interrogationPerson", "m_TrialSeq", W::kU32, K::kI32, R::kBits),
      Bound("id", record([](SaveInterrogationInfoMsg& b, int64_t v) { Put(b.m_record.id, v); }), "interrogationInfo",
            "m_Id", W::kU32, K::kI32, R::kBits),
      Bound("sequence", record([](SaveInterrogationInfoMsg& b, int64_t v) { Put(b.m_record.interrogationSeq, v); }),
            "interrogationInfo", "m_InterrogateSeq", W::kU32, K::kI32, R::kBits),
      Bound("start", record([](SaveInterrogationInfoMsg& b, int64_t v) { Put(b.m_record.startTime, v); }),
            "interrogationInfo", "m_InterrogateStarttime", W::kU32, K::kI32),
      Bound("end", record([](SaveInterrogationInfoMsg& b, int64_t v) { Put(b.m_record.endTime, v); }),
            "interrogationInfo", "m_InterrogateEndtime", W::kU32, K::kI32),
      Bound("room", record([](SaveInterrogationInfoMsg& b, int64_t v) { Put(b.m_record.roomId, v); }),
            "interrogationInfo", "m_InterrogateRoomId", W::kU32, K::kI32, R::kBits),
      Bound("status", record([](SaveInterrogationInfoMsg& b, int64_t v) { Put(b.m_record.status, v); }),
            "interrogationInfo", "m_InterroagionStatus", W::kU32, K::kI32),
      Bound("operation", record([](SaveInterrogationInfoMsg& b, int64_t v) { Put(b.m_record.dbOperation, v); }),
            "interrogationInfo", "m_dbOperator", W::kU32, K::kI32),
      Bound("id", kase([](SaveInterrogationCaseInfoMsg& b, int64_t v) { Put(b.m_case.id, v); }), "interrogationCase",
            "m_Id", W::kU32, K::kI32, R::kBits),
      Bound("operation", kase([](SaveInterrogationCaseInfoMsg& b, int64_t v) { Put(b.m_case.dbOperation, v); }),
            "interrogationCase", "m_dbOperator", W::kU32, K::kI32),
      Bound("sequence", kase([](SaveInterrogationCaseInfoMsg& b, int64_t v) { Put(b.m_case.caseSeq, v); }),
            "interrogationCase", "m_CaseSeq", W::kU32, K::kI32, R::kBits),
      Bound("operation", Road<DownLoadNoteMsg>(VPSDK_CMD_DOWN_LOAD_NOTE, none,
                                               [](DownLoadNoteMsg& b, int64_t v) { Put(b.m_dbOperation, v); }),
            "CU_DownLoadNote", "m_dbOperator", W::kU32, K::kI32),
      Bound("trial", Road<DownLoadNoteMsg>(VPSDK_CMD_DOWN_LOAD_NOTE, none,
                                           [](DownLoadNoteMsg& b, int64_t v) { Put(b.m_trialSequence, v); }),
            "CU_DownLoadNote", "m_trialSeq", W::kU32, K::kI32, R::kBits),
  });
  // The general message and the two queries that carry its numbers.
  for (const auto& [type, operation, prefix] :
       {std::tuple{VPSDK_CMD_GENERAL_MESSAGE, "CU_GeneralMessage", "_iParam"},
        std::tuple{VPSDK_CMD_GET_INTERROGATE_LABEL_INFO, "CU_GetInterrogateLabelInfo", "m_iParam"},
        std::tuple{VPSDK_CMD_GET_SINGLE_CASE_INFO, "CU_GetSingleCaseInfo", "m_iParam"}}) {
    // prefix is a plain character pointer, and adding a literal to it would not compile. As a
    // std::string it can be extended to the two field names, for example "_iParam" and "1" to
    // "_iParam1".
    const std::string key = prefix;
    // Three commands share one body type, and m_param1 and m_param2 are set the same way for each,
    // but the field names on the wire differ: the general message uses _iParam1 and _iParam2, the
    // two queries m_iParam1 and m_iParam2. Road is called directly here, outside a lambda, so type
    // can be passed without the copy that the first loop needs.
    rows.insert(rows.end(), {
        Bound("first", Road<GeneralMessageMsg>(type, none, [](GeneralMessageMsg& b, int64_t v) { Put(b.m_param1, v); }),
              operation, key + "1", W::kU32, K::kI32),
        Bound("second", Road<GeneralMessageMsg>(type, none, [](GeneralMessageMsg& b, int64_t v) { Put(b.m_param2, v); }),
              operation, key + "2", W::kU32, K::kI32),
    });
  }
  // Both fields tried through this road belong to the nested m_template. Its id is a number handed
  // back and takes kBits; its operation is a plain number and refuses a negative value.
  const auto note = [&](std::function<void(NoteTemplateMsg&, int64_t)> set) {
    return Road<NoteTemplateMsg>(VPSDK_CMD_NOTE_TEMPLATE, none, set);
  };
  // The two numbers of this request come from different places, m_firstRequest from the body and
  // the status from its nested m_room, yet both are looked for as fields of the one operation
  // CU_NotifyAll.
  const auto room = [&](std::function<void(NotifyAllMsg&, int64_t)> set) {
    return Road<NotifyAllMsg>(VPSDK_CMD_NOTIFY_ALL, none, set);
  };
  const auto burn = [&](std::function<void(SaveBurnParamMsg&, int64_t)> set) {
    // The preparation names the device that the central was started with. If the id in
    // StartCentral is changed, this one has to follow. It is kept apart from the setter so that a
    // row's setter changes nothing but the field being tried.
    return Road<SaveBurnParamMsg>(VPSDK_CMD_SAVE_BURN_PARAM, [](SaveBurnParamMsg& b) { BoundedCopy(b.m_deviceId, "dev1"); },
                                  set);
  };
  // The rows for an added tag and for a tag query end in the same operation and the same field,
  // CU_P_OperateRecordTag and _trialseq, although their commands and bodies differ. Their labels
  // are therefore the one thing in the rows' text that tells a failure of the first from a failure
  // of the second.
  rows.insert(rows.end(), {
      Bound("role", Road<GetInterrogationUserGroupsMsg>(VPSDK_CMD_GET_INTERROGATION_USER_GROUPS, none,
                                                        [](GetInterrogationUserGroupsMsg& b, int64_t v) {
                                                          // The value comes in as int64_t whatever the width
                                                          // of the member, and the row's kI32 states the
                                                          // caller's real type. No rule is given for the role,
                                                          // so -1 has to be refused; adding kBits would
                                                          // instead demand that it arrive as 4294967295.
                                                          Put(b.m_role, v);
                                                        }),
            "CU_GetInterrogationUserGroups", "m_role", W::kU32, K::kI32),
      Bound("operation", Road<InterrogationSeqMsg>(VPSDK_CMD_INTERROGATION_SEQ, none,
                                                   [](InterrogationSeqMsg& b, int64_t v) { Put(b.m_dbOperation, v); }),
            "CU_InterrogationSeq", "m_dbOperator", W::kU32, K::kI32),
      Bound("id", note([](NoteTemplateMsg& b, int64_t v) { Put(b.m_template.id, v); }), "CU_NoteTemplate", "id",
            W::kU32, K::kI32, R::kBits),
      Bound("operation", note([](NoteTemplateMsg& b, int64_t v) { Put(b.m_template.dbOperation, v); }),
            "CU_NoteTemplate", "dbOperator", W::kU32, K::kI32),
      Bound("operation", Road<CommonSentenceMsg>(VPSDK_CMD_COMMON_SENTENCE, none,
                                                 [](CommonSentenceMsg& b, int64_t v) { Put(b.m_dbOperation, v); }),
            "CU_CommonSentence", "m_dbOperator", W::kU32, K::kI32),
      Bound("first ask", room([](NotifyAllMsg& b, int64_t v) { Put(b.m_firstRequest, v); }), "CU_NotifyAll",
            "m_firstTimeAsk", W::kU32, K::kI32),
      Bound("status", room([](NotifyAllMsg& b, int64_t v) { Put(b.m_room.status, v); }), "CU_NotifyAll", "m_status",
            W::kU32, K::kI32),
      Bound("operation", Road<GetTemplateListMsg>(VPSDK_CMD_GET_TEMPLATE_LIST, none,
                                                  [](GetTemplateListMsg& b, int64_t v) { Put(b.m_dbOperation, v); }),
            "CU_GetTemplateList", "m_dbOperator", W::kU32, K::kI32),
      Bound("trial of an added tag", Road<AddTrialTagMsg>(VPSDK_CMD_ADD_TRIAL_TAG, none,
                                                          [](AddTrialTagMsg& b, int64_t v) {
                                                            // The trial sequence is passed back as its bits
                                                            // stand, so negative numbers other than -1 are good
                                                            // values too: -5 is expected as 4294967291. This is
                                                            // where kBits is wider than kAllOnes, which the
                                                            // second test uses for fields with a meaning for -1
                                                            // alone.
                                                            Put(b.m_trialSequence, v);
                                                          }),
            "CU_P_OperateRecordTag", "_trialseq", W::kU32, K::kI32, R::kBits),
      Bound("trial of a tag query", Road<QueryTagMsg>(VPSDK_CMD_QUERY_TAG, none,
                                                      [](QueryTagMsg& b, int64_t v) { Put(b.m_trialSequence, v); }),
            "CU_P_OperateRecordTag", "_trialseq", W::kU32, K::kI32, R::kBits),
      Bound("expected time", burn([](SaveBurnParamMsg& b, int64_t v) { Put(b.m_expectedTime, v); }),
            "CU_DiskRecordParam", "_expectTime", W::kU32, K::kI32),
      Bound("check OSD", burn([](SaveBurnParamMsg& b, int64_t v) { Put(b.m_dataCheckOsd, v); }), "CU_DiskRecordParam",
            "_dataCheckOsdEn", W::kU32, K::kI32),
      Bound("check speed", burn([](SaveBurnParamMsg& b, int64_t v) { Put(b.m_multiBurnerCheckSpeed, v); }),
            "CU_DiskRecordParam", "_multiBurnerDataCheckSpeed", W::kU32, K::kI32),
  });
  // The gathered rows are judged here in one call. A row inserted after this line would still
  // compile but would not be tried.
  ExpectFieldBounds(rows);
}

// ---- TV walls, schemes, doors, routes and the other table families -------------------

TEST_F(FieldBoundsTest, WallSchemeDoorAndRecordRequestsCarryTheCallersNumbersAsTheirFieldsHoldThem) {
  // googletest builds a new fixture object for each test, so this test starts a central of its own
  // and does not depend on the one above having run. The device entry is the same, and the camera
  // id used by the recording rows begins with its name.
  module_ = StartCentral(kFieldBoundsPassword, {{"dev1", 1, 1, 2}});
  ASSERT_NE(nullptr, module_);
  const auto none = [](auto&) {};
  // The matrix id is put in beforehand, so the setters are left with the numbers. The map, power
  // and frame requests all go out as cuControlMatrix with partly the same field names; it is the
  // command and the body type that make them different rows.
  const auto map = [&](std::function<void(MapToTvWallMsg&, int64_t)> set) {
    return Road<MapToTvWallMsg>(VPSDK_CMD_MAP_TO_TV_WALL, [](MapToTvWallMsg& b) { BoundedCopy(b.m_matrixId, "m1"); },
                                set);
  };
  // One member feeds two fields here: m_screenId is expected both as tvIndex and as screenId,
  // which is why two rows below share the same setter. For these and for the wall, -1 means every
  // one and must arrive as 4294967295, while the caller's smallest value, -2147483648, is still
  // refused.
  const auto power = [&](std::function<void(TvWallPowerControlMsg&, int64_t)> set) {
    return Road<TvWallPowerControlMsg>(VPSDK_CMD_TV_WALL_POWER_CONTROL,
                                       [](TvWallPowerControlMsg& b) { BoundedCopy(b.m_matrixId, "m1"); }, set);
  };
  // Adding a frame concerns one definite screen, so its screen, sub-screen and screen index refuse
  // -1, although the power request sends -1 through the very same screenId and tvIndex fields. The
  // wall's id is a number handed back and takes kBits, as in the map request.
  const auto frame = [&](std::function<void(TvWallScreenAddFrameMsg&, int64_t)> set) {
    return Road<TvWallScreenAddFrameMsg>(VPSDK_CMD_TV_WALL_SCREEN_ADD_FRAME,
                                         [](TvWallScreenAddFrameMsg& b) { BoundedCopy(b.m_matrixId, "m1"); }, set);
  };
  // Despite the name of its body type this request concerns a wall's task: it goes out as
  // updatetvwalltask with taskId and tvwallId. The alarm schemes are a different family, tried
  // through the scheme road further down.
  const auto task = [&](std::function<void(ModifySchemeBaseInfoMsg&, int64_t)> set) {
    return Road<ModifySchemeBaseInfoMsg>(VPSDK_CMD_MODIFY_SCHEME_BASE_INFO, none, set);
  };
  // A file name is filled in before the number is set. The four rows using this road cover three
  // treatments within one request: the kind refuses negative values, the wall and the task go back
  // bit for bit, and the priority accepts -1 as its one negative value.
  const auto owner = [&](std::function<void(SaveOwnerFileMsg&, int64_t)> set) {
    return Road<SaveOwnerFileMsg>(VPSDK_CMD_SAVE_OWNER_FILE, [](SaveOwnerFileMsg& b) {
      BoundedCopy(b.m_fileName, "wall.xml");
    }, set);
  };
  // The scheme gets a name before the number is set. The scheme's and the template's ids take
  // kBits, while the status and the parameter are plain numbers for which -1 is refused.
  const auto scheme = [&](std::function<void(SaveSchemeFileMsg&, int64_t)> set) {
    return Road<SaveSchemeFileMsg>(VPSDK_CMD_SAVE_SCHEME_FILE, [](SaveSchemeFileMsg& b) {
      BoundedCopy(b.m_schemeName, "night");
    }, set);
  };
  // The time and the operation are 64 bits wide on both sides, signed for the caller and unsigned
  // in the field. The caller's largest value, 9223372036854775807, therefore still fits, and
  // negative numbers are the ones to refuse. The opened flag is an ordinary 32-bit number.
  const auto door = [&](std::function<void(SaveDoorInfoMsg&, int64_t)> set) {
    return Road<SaveDoorInfoMsg>(VPSDK_CMD_SAVE_DOOR_INFO, none, set);
  };
  // A gate's record goes out under the same operation as a door swipe, cuSaveCarInfo, with the
  // same three fields tried. The separate rows are needed because command and body type differ, so
  // a correct door request says nothing about this one.
  const auto gate = [&](std::function<void(SaveRoadGateInfoMsg&, int64_t)> set) {
    return Road<SaveRoadGateInfoMsg>(VPSDK_CMD_SAVE_ROAD_GATE_INFO, none, set);
  };
  // Both numbers tried through this road have -1 as the body's default, meaning none. Refusing it
  // would refuse a request whose caller left them alone, so it must go out with all 32 bits set;
  // other negative numbers are still refused.
  const auto osd = [&](std::function<void(OperateOSDTemplatMsg&, int64_t)> set) {
    return Road<OperateOSDTemplatMsg>(VPSDK_CMD_OPERATE_OSD_TEMPLAT, none, set);
  };
  // Shared by the start and the stop of a recording. The id is assigned directly rather than
  // copied with BoundedCopy, so the lambda suits bodies whose m_cameraId accepts a string
  // assignment. The two requests spell their field differently, streamtype for the start and
  // streamType for the stop, and the rows must keep that difference.
  const auto camera = [](auto& b) { b.m_cameraId = "dev1$1$0$1"; };
  // When adding a row, choose the rule by where the number comes from. An id handed out by the
  // server takes kBits, a field whose -1 has a meaning of its own takes kAllOnes, and a count,
  // kind, index or time takes none. Two bodies keep their numbers in arrays, so the index picks
  // the field: m_values[0] is the wall's id and m_values[1] the file kind, and m_areaValues[1] is
  // the car limit.
  std::vector<FieldBound> rows = {
      // The matrix: the wall's id is the server's; the power's screen and
      // wall take the body's -1 (every one) with every bit set.
      Bound("kind", map([](MapToTvWallMsg& b, int64_t v) { Put(b.m_type, v); }), "cuControlMatrix", "type", W::kU32,
            K::kI32),
      Bound("screen index", map([](MapToTvWallMsg& b, int64_t v) { Put(b.m_tvIndex, v); }), "cuControlMatrix",
            "tvIndex", W::kU32, K::kI32),
      Bound("screen", map([](MapToTvWallMsg& b, int64_t v) { Put(b.m_screenId, v); }), "cuControlMatrix", "screenId",
            W::kU32, K::kI32),
      Bound("sub-screen", map([](MapToTvWallMsg& b, int64_t v) { Put(b.m_subTvIndex, v); }), "cuControlMatrix",
            "subTvIndex", W::kU32, K::kI32),
      Bound("split", map([](MapToTvWallMsg& b, int64_t v) { Put(b.m_splitNum, v); }), "cuControlMatrix", "splitNum",
            W::kU32, K::kI32),
      Bound("wall", map([](MapToTvWallMsg& b, int64_t v) { Put(b.m_tvWallDBId, v); }), "cuControlMatrix",
            "tvWallDBId", W::kU32, K::kI32, R::kBits),
      Bound("screen kind", map([](MapToTvWallMsg& b, int64_t v) { Put(b.m_tvType, v); }), "cuControlMatrix", "tvType",
            W::kU32, K::kI32),
      Bound("version", map([](MapToTvWallMsg& b, int64_t v) { Put(b.m_tvWallVersion, v); }), "cuControlMatrix",
            "tvWallVersion", W::kU32, K::kI32),
      Bound("order", map([](MapToTvWallMsg& b, int64_t v) { Put(b.m_zoder, v); }), "cuControlMatrix", "zoder",
            W::kU32, K::kI32),
      Bound("power's screen index (-1: every one)",
            power([](TvWallPowerControlMsg& b, int64_t v) { Put(b.m_screenId, v); }), "cuControlMatrix", "tvIndex",
            W::kU32, K::kI32, R::kAllOnes),
      Bound("power's screen (-1: every one)", power([](TvWallPowerControlMsg& b, int64_t v) { Put(b.m_screenId, v); }),
            "cuControlMatrix", "screenId", W::kU32, K::kI32, R::kAllOnes),
      Bound("power's wall (-1: every one)", power([](TvWallPowerControlMsg& b, int64_t v) { Put(b.m_tvWallDBId, v); }),
            "cuControlMatrix", "tvWallDBId", W::kU32, K::kI32, R::kAllOnes),
      Bound("frame's screen", frame([](TvWallScreenAddFrameMsg& b, int64_t v) { Put(b.m_screenId, v); }),
            "cuControlMatrix", "screenId", W::kU32, K::kI32),
      Bound("frame's sub-screen", frame([](TvWallScreenAddFrameMsg& b, int64_t v) { Put(b.m_subTvIndex, v); }),
            "cuControlMatrix", "subTvIndex", W::kU32, K::kI32),
      Bound("frame's wall", frame([](TvWallScreenAddFrameMsg& b, int64_t v) { Put(b.m_tvWallDBId, v); }),
            "cuControlMatrix", "tvWallDBId", W::kU32, K::kI32, R::kBits),
      Bound("frame's screen index", frame([](TvWallScreenAddFrameMsg& b, int64_t v) { Put(b.m_tvIndex, v); }),
            "cuControlMatrix", "tvIndex", W::kU32, K::kI32),
      Bound("frame's screen kind", frame([](TvWallScreenAddFrameMsg& b, int64_t v) { Put(b.m_tvType, v); }),
            "cuControlMatrix", "tvType", W::kU32, K::kI32),
      // A wall's tasks and files: ids the server's; the priority's -1 (the
      // body's default) with every bit set.
      Bound("wall", Road<DelTvWallTaskMsg>(VPSDK_CMD_DEL_TV_WALL_TASK, none,
                                           [](DelTvWallTaskMsg& b, int64_t v) { Put(b.m_tvwallId, v); }),
            "deletuserfile", "tvwallId", W::kU32, K::kI32, R::kBits),
      Bound("task", Road<DelTvWallTaskMsg>(VPSDK_CMD_DEL_TV_WALL_TASK, none,
                                           [](DelTvWallTaskMsg& b, int64_t v) { Put(b.m_taskId, v); }),
            "deletuserfile", "taskId", W::kU32, K::kI32, R::kBits),
      Bound("task", task([](ModifySchemeBaseInfoMsg& b, int64_t v) { Put(b.m_taskId, v); }), "updatetvwalltask",
            "taskId", W::kU32, K::kI32, R::kBits),
      Bound("wall", task([](ModifySchemeBaseInfoMsg& b, int64_t v) { Put(b.m_tvwallId, v); }), "updatetvwalltask",
            "tvwallId", W::kU32, K::kI32, R::kBits),
      Bound("priority (-1: none)", task([](ModifySchemeBaseInfoMsg& b, int64_t v) { Put(b.m_tasksortpri, v); }),
            "updatetvwalltask", "tasksortpri", W::kU32, K::kI32, R::kAllOnes),
      Bound("wall", Road<GetTvWallInfoMsg>(VPSDK_CMD_GET_TV_WALL_INFO, none,
                                           [](GetTvWallInfoMsg& b, int64_t v) { Put(b.m_values[0], v); }),
            "cuGetFile", "id", W::kU32, K::kI32, R::kBits),
      Bound("file kind", Road<GetTvWallInfoMsg>(VPSDK_CMD_GET_TV_WALL_INFO, none,
                                                [](GetTvWallInfoMsg& b, int64_t v) { Put(b.m_values[1], v); }),
            "cuGetFile", "type", W::kU32, K::kI32),
      Bound("task", Road<GetTvWallSchemeInfoMsg>(VPSDK_CMD_GET_TV_WALL_SCHEME_INFO, none,
                                                 [](GetTvWallSchemeInfoMsg& b, int64_t v) { Put(b.m_taskId, v); }),
            "gettvwalltaskinfo", "taskId", W::kU32, K::kI32, R::kBits),
      Bound("wall", Road<GetTvWallSchemeInfoMsg>(VPSDK_CMD_GET_TV_WALL_SCHEME_INFO, none,
                                                 [](GetTvWallSchemeInfoMsg& b, int64_t v) { Put(b.m_tvwallId, v); }),
            "gettvwalltaskinfo", "tvwallId", W::kU32, K::kI32, R::kBits),
      Bound("kind", Road<GetTvWallSchemeInfoMsg>(VPSDK_CMD_GET_TV_WALL_SCHEME_INFO, none,
                                                 [](GetTvWallSchemeInfoMsg& b, int64_t v) { Put(b.m_type, v); }),
            "gettvwalltaskinfo", "type", W::kU32, K::kI32),
      Bound("kind", owner([](SaveOwnerFileMsg& b, int64_t v) { Put(b.m_type, v); }), "cuSaveData", "type", W::kU32,
            K::kI32),
      Bound("wall", owner([](SaveOwnerFileMsg& b, int64_t v) { Put(b.m_tvWallId, v); }), "cuSaveData", "tvwallId",
            W::kU32, K::kI32, R::kBits),
      Bound("task", owner([](SaveOwnerFileMsg& b, int64_t v) { Put(b.m_taskId, v); }), "cuSaveData", "taskId",
            W::kU32, K::kI32, R::kBits),
      Bound("priority (-1: none)", owner([](SaveOwnerFileMsg& b, int64_t v) { Put(b.m_taskSortPriority, v); }),
            "cuSaveData", "tasksortpri", W::kU32, K::kI32, R::kAllOnes),
      // The alarm schemes: their ids and templates the server's.
      Bound("scheme", scheme([](SaveSchemeFileMsg& b, int64_t v) { Put(b.m_schemeId, v); }), "saveSchemeFile", "id",
            W::kU32, K::kI32, R::kBits),
      Bound("template", scheme([](SaveSchemeFileMsg& b, int64_t v) { Put(b.m_templateId, v); }), "saveSchemeFile",
            "templateid", W::kU32, K::kI32, R::kBits),
      Bound("status", scheme([](SaveSchemeFileMsg& b, int64_t v) { Put(b.m_status, v); }), "saveSchemeFile", "status",
            W::kU32, K::kI32),
      Bound("parameter", scheme([](SaveSchemeFileMsg& b, int64_t v) { Put(b.m_param, v); }), "saveSchemeFile", "Param",
            W::kU32, K::kI32),
      Bound("scheme", Road<DelSchemeFileMsg>(VPSDK_CMD_DEL_SCHEME_FILE, none,
                                             [](DelSchemeFileMsg& b, int64_t v) { Put(b.m_schemeId, v); }),
            "deleteSchemeInfo", "id", W::kU32, K::kI32, R::kBits),
      Bound("template", Road<TimeTemplateMsg>(VPSDK_CMD_TIME_TEMPLATE, none,
                                              [](TimeTemplateMsg& b, int64_t v) { Put(b.m_templateId, v); }),
            "datetimeTempQuery", "id", W::kU32, K::kI32, R::kBits),
      // A door swipe and a road gate's vehicle: 64-bit times and operations.
      Bound("swipe time", door([](SaveDoorInfoMsg& b, int64_t v) { Put(b.m_record.time, v); }), "cuSaveCarInfo",
            "time", W::kU64, K::kI64),
      Bound("swipe opened", door([](SaveDoorInfoMsg& b, int64_t v) { Put(b.m_record.open, v); }), "cuSaveCarInfo",
            "open", W::kU32, K::kI32),
      Bound("swipe operation", door([](SaveDoorInfoMsg& b, int64_t v) { Put(b.m_record.operation, v); }),
            "cuSaveCarInfo", "operation", W::kU64, K::kI64),
      Bound("gate time", gate([](SaveRoadGateInfoMsg& b, int64_t v) { Put(b.m_record.time, v); }), "cuSaveCarInfo",
            "time", W::kU64, K::kI64),
      Bound("gate opened", gate([](SaveRoadGateInfoMsg& b, int64_t v) { Put(b.m_record.open, v); }), "cuSaveCarInfo",
            "open", W::kU32, K::kI32),
      Bound("gate operation", gate([](SaveRoadGateInfoMsg& b, int64_t v) { Put(b.m_record.operation, v); }),
            "cuSaveCarInfo", "operation", W::kU64, K::kI64),
      // A patrol route's counts besides those of the central table.
      Bound("finished", Road<SaveRoutingFileMsg>(VPSDK_CMD_SAVE_ROUTING_FILE, none,
                                                 [](SaveRoutingFileMsg& b, int64_t v) { Put(b.m_finished, v); }),
            "CU_PATROLTASK", "FinishNum", W::kU32, K::kI32),
      Bound("offline", Road<SaveRoutingFileMsg>(VPSDK_CMD_SAVE_ROUTING_FILE, none,
                                                [](SaveRoutingFileMsg& b, int64_t v) { Put(b.m_offline, v); }),
            "CU_PATROLTASK", "OfflineNum", W::kU32, K::kI32),
      // The sleep settings: two numbers written unsigned.
      Bound("first", Road<UpdataSleepMsg>(VPSDK_CMD_SLEEP, none,
                                          [](UpdataSleepMsg& b, int64_t v) { Put(b.m_first, v); }),
            "CU_GeneralMessage", "_iParam1", W::kU32, K::kI32),
      Bound("second", Road<UpdataSleepMsg>(VPSDK_CMD_SLEEP, none,
                                           [](UpdataSleepMsg& b, int64_t v) { Put(b.m_second, v); }),
            "CU_GeneralMessage", "_iParam2", W::kU32, K::kI32),
      Bound("saved first", Road<SaveSleepMsg>(VPSDK_CMD_SAVE_SLEEP, none,
                                              [](SaveSleepMsg& b, int64_t v) { Put(b.m_first, v); }),
            "CU_GeneralMessage", "_iParam1", W::kU32, K::kI32),
      Bound("saved second", Road<SaveSleepMsg>(VPSDK_CMD_SAVE_SLEEP, none,
                                               [](SaveSleepMsg& b, int64_t v) { Put(b.m_second, v); }),
            "CU_GeneralMessage", "_iParam2", W::kU32, K::kI32),
      Bound("car limit", Road<AddAreaMsg>(VPSDK_CMD_ADD_AREA, none,
                                          [](AddAreaMsg& b, int64_t v) { Put(b.m_areaValues[1], v); }),
            "cuSaveAreaInfo", "carLimit", W::kU32, K::kI32),
      Bound("stream", Road<StartRecordMsg>(VPSDK_CMD_START_RECORD, camera,
                                           [](StartRecordMsg& b, int64_t v) { Put(b.m_streamType, v); }),
            "cuStartRecord", "streamtype", W::kU32, K::kI32),
      Bound("stream", Road<StopRecordMsg>(VPSDK_CMD_STOP_RECORD, camera,
                                          [](StopRecordMsg& b, int64_t v) { Put(b.m_streamType, v); }),
            "cuStopRecord", "streamType", W::kU32, K::kI32),
      // A device's recording handed to the platform: its 64-bit span.
      Bound("start", Road<DeviceRecord2PlatformMsg>(VPSDK_CMD_DEVICE_RECORD2_PLATFORM, none,
                                                    [](DeviceRecord2PlatformMsg& b, int64_t v) {
                                                      // The span's start and end travel as param1 and
                                                      // param2 of cuFunMessage, so the field names do not
                                                      // show which is which; swapping them here would go
                                                      // unnoticed by a reader. Both are 64 bits wide:
                                                      // 4294967296, one past what 32 bits hold, must
                                                      // arrive whole, and -1 must be refused.
                                                      Put(b.m_startTime, v);
                                                    }),
            "cuFunMessage", "param1", W::kU64, K::kI64),
      Bound("end", Road<DeviceRecord2PlatformMsg>(VPSDK_CMD_DEVICE_RECORD2_PLATFORM, none,
                                                  [](DeviceRecord2PlatformMsg& b, int64_t v) { Put(b.m_endTime, v); }),
            "cuFunMessage", "param2", W::kU64, K::kI64),
      // OSD templates and messages: the body's -1s (its defaults) with every bit set.
      Bound("operation (-1: none)", osd([](OperateOSDTemplatMsg& b, int64_t v) { Put(b.m_operation, v); }),
            "CU_OSD_Operation", "type", W::kU32, K::kI32, R::kAllOnes),
      Bound("message kind (-1: none)", osd([](OperateOSDTemplatMsg& b, int64_t v) { Put(b.m_msgType, v); }),
            "CU_OSD_Operation", "msgtype", W::kU32, K::kI32, R::kAllOnes),
      Bound("kind (-1: every kind)", Road<GetHistoryOSDInfoMsg>(VPSDK_CMD_GET_HISTORY_OSD_INFO, none,
                                                                [](GetHistoryOSDInfoMsg& b, int64_t v) {
                                                                  // For this query -1 asks for every kind, so it is
                                                                  // expected as 4294967295 in the 32-bit field.
                                                                  // kAllOnes rather than kBits keeps that the single
                                                                  // exception: -2147483648 has no such meaning and
                                                                  // must be answered kValueDoesNotFit.
                                                                  Put(b.m_type, v);
                                                                }),
            "CU_Query_SMS", "type", W::kU32, K::kI32, R::kAllOnes),
  };
  // As in the first test, nothing is judged until this call. Because the rows come from one braced
  // list, a new family's road has to be declared above the list, while its rows can stand at
  // whatever place in it suits them.
  ExpectFieldBounds(rows);
}

}  // namespace
}  // namespace VPSdk::server_test
