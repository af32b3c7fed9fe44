#pragma once
// VTHttpTool and VTRequest: request operations that turn a few replies into
// records before calling back, so their screens never read the envelope.
//
// VTHttpTool reports a refusal as the reply's `msg` (a fixed text for the follow
// lists) and a transport failure as "服务器异常"; its failure callback is
// required, its success callback optional. VTRequest passes the reply's `code`
// and `msg` on as they came and lets the screen decide; its fail() carries no
// detail and, like complete, is optional. Both read `code` by its integer value,
// so "1" and 1 are alike. Main thread; callbacks on the main queue. The
// search-host root is the setting "api.search_base".
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/foundation/CourseRecords.h"
#include "app/foundation/FollowRecords.h"
#include "app/foundation/OrganisationRecords.h"
#include "app/foundation/StoreRecords.h"
#include "kit/net/Http.h"

namespace app {

class VTHttpTool {
 public:
  static inline const std::string kServerFailureText = "服务器异常";
  static inline const std::string kAttentionFailureText = "获取关注列表失败";
  static inline const std::string kSearchBaseSetting = "api.search_base";
  static inline const std::string kHomeListPath = "/dubboServiceConsumer/redis/findClassroom_api.action";
  static inline const std::string kMoreSchoolPath = "/dubboServiceConsumer/school/moreSchool.action";

  using Failure = std::function<void(const std::string& text)>;
  // The follow list: teachers for type 1, courses for type 2; monostate when a
  // reply's element could not be read (no list at all, never a shorter one).
  using AttentionList = std::variant<std::monostate, std::vector<VTAttentionTeacherListResult>,
                                     std::vector<VTAttentionCourseListResult>>;

  static bool netIsReachable();
  // POSTs the caller's fields (action "get_my_interest_list", uid, type, limit)
  // to user_api.php. A `type` other than 1 or 2 ends in the failure callback.
  static void getAttentionListWithParam(const kit::net::Fields& param,
                                        std::function<void(const AttentionList&)> success, Failure failure);
  static void getHomeRecommendStoreListWithParam(const VTHomeStoreListParam& param,
                                                 std::function<void(const std::optional<VTHomeStoreListResult>&)> success,
                                                 Failure failure);
  // `newPic` is not sent: the query always asks for new pictures.
  static void getMoreSchoolListWithDistID(const std::string& distId, const std::string& newPic,
                                          const std::string& lng, const std::string& lat, int64_t page,
                                          int64_t rows,
                                          std::function<void(const std::optional<VTSchoolList>&)> success,
                                          Failure failure);
  static void getSchoolDetailWithParam(const VTSchoolDetailParam& param,
                                       std::function<void(const std::optional<VTSchoolDetail>&)> success,
                                       Failure failure);

  static std::string searchBase();
};

// What getTeacherInfo hands back; nothing where the reply's code gives nothing.
struct VTTeacherInfoReply {
  kit::Value code;
  std::string msg;
  std::optional<std::string> legalName, avatar, sex, info;
  std::optional<std::vector<std::string>> tagTexts;
  std::optional<std::string> tagsText;
  std::optional<std::vector<VTTagModel>> tags;
  std::optional<std::vector<VTPicModel>> pics;
};

class VTRequest {
 public:
  static constexpr int64_t kProfileIncompleteCode = 11018;
  using Fail = std::function<void()>;

  static void getMemberList(const kit::net::Fields& param,
                            std::function<void(const std::vector<VTMemberListModel>& members, const kit::Value& code,
                                               const std::string& msg)>
                                complete,
                            Fail fail);
  static void getTeacherInfo(const kit::net::Fields& param, std::function<void(const VTTeacherInfoReply&)> complete,
                             Fail fail);
  static void getTeacherMainData(
      const kit::net::Fields& param,
      std::function<void(const kit::Value& code, const std::string& msg, const std::vector<VTTeacherSpecialModel>&,
                         const std::vector<VTTeacherRecommend_Model>& organization,
                         const std::vector<VTTeacherRecommend_Model>& personal)>
          complete,
      Fail fail);
  // Does nothing and never calls back.
  static void getTeacherListData(std::function<void()> complete, Fail fail);
  static void focusWithParam(const VTFocusModel& param,
                             std::function<void(const kit::Value& code, const std::string& msg)> complete, Fail fail);
};

}  // namespace app
