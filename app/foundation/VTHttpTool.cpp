/*
 * Sends each request through AFServer and converts the reply into records inside the callback. The
 * small helpers read the envelope so that an absent reply needs no separate branch: codeOf yields
 * a value no request accepts and msgOf yields an empty text. VTHttpTool splits the outcome between
 * success and failure by the code, while VTRequest hands code and message to complete for any
 * reply and calls fail only for a transport failure. Callbacks are captured by value, so they
 * remain valid after the request method has returned.
 */
#include "app/foundation/VTHttpTool.h"

#include "app/foundation/AFServer.h"
#include "kit/foundation/Settings.h"
#include "kit/net/Reachability.h"

namespace app {
namespace {

// Marks an absent reply or an unreadable code. It equals none of the codes tested below (1, 0, -1,
// 11018), so such replies fall into the branch for other codes.
constexpr int64_t kNoCode = INT64_MIN;

int64_t codeOf(const std::optional<kit::Value>& reply) {
  if (!reply) return kNoCode;
  return (*reply)["code"].intOr(kNoCode);
}

// A missing reply and a missing or unreadable message both give an empty text, so callers cannot
// tell them apart.
std::string msgOf(const std::optional<kit::Value>& reply) {
  return reply ? records::readText((*reply)["msg"]).value_or("") : "";
}

// Drops the error's detail and reports the one fixed text for transport failures.
AFServer::Failure transportFailure(const VTHttpTool::Failure& failure) {
  return [failure](const kit::net::HttpError&) {
    if (failure) failure(VTHttpTool::kServerFailureText);
  };
}

// The first field with the name wins if the caller passed it twice.
std::optional<std::string> fieldOf(const kit::net::Fields& fields, const std::string& name) {
  for (const auto& [k, v] : fields)
    if (k == name) return v;
  return std::nullopt;
}

// Turns a list that could not be read into an empty one, so VTRequest's screens see no difference
// between the two. The follow list avoids this helper because it reports an unreadable list as
// monostate.
template <class R>
std::vector<R> recordsOr(const kit::Value& array) {
  return records::listFromJson<R>(array).value_or(std::vector<R>{});
}

}  // namespace

// ---- VTHttpTool

bool VTHttpTool::netIsReachable() { return kit::net::ReachabilityMonitor::sharedMonitor()->isReachable(); }

std::string VTHttpTool::searchBase() { return kit::Settings::shared().string(kSearchBaseSetting, ""); }

void VTHttpTool::getAttentionListWithParam(const kit::net::Fields& param,
                                           std::function<void(const AttentionList&)> success, Failure failure) {
  // The requested type, not the reply, decides which record the data is read as, so it is taken
  // from the fields before they are sent. A missing or non-numeric type becomes 0; the request
  // still goes out and ends in the failure callback.
  const int64_t type = kit::Value(fieldOf(param, "type").value_or("")).intOr(0);
  AFServer::registerUserWithUrl(
      "user_api.php", param,
      [type, success, failure](const std::optional<kit::Value>& reply) {
        if (codeOf(reply) != 1) {
          if (failure) failure(kAttentionFailureText);
          return;
        }
        const kit::Value& data = (*reply)["data"];
        AttentionList list;
        if (type == 1) {
          // When the conversion fails, list keeps its initial monostate and success is still
          // called with it.
          if (auto r = records::listFromJson<VTAttentionTeacherListResult>(data)) list = std::move(*r);
        } else if (type == 2) {
          if (auto r = records::listFromJson<VTAttentionCourseListResult>(data)) list = std::move(*r);
        } else {
          // A list of an unknown kind cannot be read: say so rather than leave
          // the screen waiting.
          if (failure) failure(kAttentionFailureText);
          return;
        }
        if (success) success(list);
      },
      transportFailure(failure));
}

void VTHttpTool::getHomeRecommendStoreListWithParam(
    const VTHomeStoreListParam& param, std::function<void(const std::optional<VTHomeStoreListResult>&)> success,
    Failure failure) {
  AFServer::GET(
      searchBase() + kHomeListPath, records::toFields(param),
      [success, failure](const std::optional<kit::Value>& reply) {
        if (codeOf(reply) != 1) {
          // The text may be empty here, since a refusal can arrive without a message.
          if (failure) failure(msgOf(reply));
          return;
        }
        // Code 1 with data that cannot be converted still counts as success and passes nothing, so
        // the callback has to test the optional.
        if (success) success(records::fromJson<VTHomeStoreListResult>((*reply)["data"]));
      },
      transportFailure(failure));
}

void VTHttpTool::getMoreSchoolListWithDistID(const std::string& distId, const std::string& /*newPic*/,
                                             const std::string& lng, const std::string& lat, int64_t page,
                                             int64_t rows,
                                             std::function<void(const std::optional<VTSchoolList>&)> success,
                                             Failure failure) {
  kit::net::Fields query;
  // An empty district or coordinate is left out of the query instead of being sent as an empty
  // value; page and rows are sent in every case.
  if (!distId.empty()) query.emplace_back("dist_id", distId);
  query.emplace_back("newpic", "1");
  if (!lng.empty()) query.emplace_back("lng_g", lng);
  if (!lat.empty()) query.emplace_back("lat_g", lat);
  query.emplace_back("page", std::to_string(page));
  query.emplace_back("rows", std::to_string(rows));
  AFServer::GET(
      searchBase() + kMoreSchoolPath, query,
      [success, failure](const std::optional<kit::Value>& reply) {
        const int64_t code = codeOf(reply);
        // This code is an answer without a list, not a refusal: success receives nothing and
        // failure is not called.
        if (code == -1) {
          if (success) success(std::nullopt);
          return;
        }
        // Here 0 is the accepting code, unlike the other requests, which test for 1. The code can
        // only be 0 when a reply exists, so the dereference is valid.
        if (code == 0 && reply->isObject()) {
          // The list's own fields sit on the reply itself, while the stores lie under "obj" and
          // are filled in separately. If the stores cannot be read, the list is still delivered
          // with an empty data vector.
          auto list = records::fromJson<VTSchoolList>(*reply);
          if (list) {
            auto stores = records::listFromJson<VTSchoolDetail>((*reply)["obj"]);
            list->data = stores.value_or(std::vector<VTSchoolDetail>{});
          }
          if (success) success(list);
          return;
        }
        if (failure) failure(msgOf(reply));
      },
      transportFailure(failure));
}

void VTHttpTool::getSchoolDetailWithParam(const VTSchoolDetailParam& param,
                                          std::function<void(const std::optional<VTSchoolDetail>&)> success,
                                          Failure failure) {
  AFServer::registerUserWithUrl(
      "classroom_api.php", records::toFields(param),
      [success, failure](const std::optional<kit::Value>& reply) {
        if (codeOf(reply) != 1) {
          if (failure) failure(msgOf(reply));
          return;
        }
        const kit::Value& data = (*reply)["data"];
        std::optional<VTSchoolDetail> store;
        // The detail arrives as an array and only its first element is used. An empty array, or
        // data of another kind, leads to success with nothing.
        if (data.isArray() && data.size() > 0) store = records::fromJson<VTSchoolDetail>(data[0]);
        if (success) success(store);
      },
      transportFailure(failure));
}

// ---- VTRequest

namespace {

AFServer::Failure plainFail(const VTRequest::Fail& fail) {
  return [fail](const kit::net::HttpError&) {
    if (fail) fail();
  };
}

// Keeps the code in the form it arrived: a reply with the text "1" passes that text on, while
// codeOf reads it as the number 1 for the tests in this file.
kit::Value codeValue(const std::optional<kit::Value>& reply) { return reply ? (*reply)["code"] : kit::Value(); }

}  // namespace

void VTRequest::getMemberList(
    const kit::net::Fields& param,
    std::function<void(const std::vector<VTMemberListModel>&, const kit::Value&, const std::string&)> complete,
    Fail fail) {
  AFServer::registerUserWithUrl(
      "user_api.php", param,
      [complete](const std::optional<kit::Value>& reply) {
        std::vector<VTMemberListModel> members;
        // With any other code the list stays empty and complete still runs, so the screen must
        // look at the code before taking an empty list as no members.
        if (codeOf(reply) == 1) members = recordsOr<VTMemberListModel>((*reply)["data"]);
        if (complete) complete(members, codeValue(reply), msgOf(reply));
      },
      plainFail(fail));
}

void VTRequest::getTeacherInfo(const kit::net::Fields& param, std::function<void(const VTTeacherInfoReply&)> complete,
                               Fail fail) {
  AFServer::registerUserWithUrl(
      "user_api.php", param,
      [complete](const std::optional<kit::Value>& reply) {
        VTTeacherInfoReply out;
        out.code = codeValue(reply);
        out.msg = msgOf(reply);
        const int64_t code = codeOf(reply);
        // Both codes carry the avatar and the tag records on the reply itself. For any other code
        // only code and msg are set and the optionals stay empty.
        if (code == 1 || code == kProfileIncompleteCode) {
          const kit::Value& r = *reply;
          const kit::Value& data = r["data"];
          out.avatar = records::readText(r["avatar"]);
          out.tags = recordsOr<VTTagModel>(r["tags"]);
          if (code == 1) {
            out.legalName = records::readText(data["real_name"]);
            out.sex = records::readText(data["sex"]);
            out.info = records::readText(data["info"]);
            out.tagsText = records::readText(data["tags"]);
            std::vector<std::string> tagTexts;
            // An absent or empty text skips the loop and yields an empty list, not a list holding
            // one empty string.
            if (out.tagsText && !out.tagsText->empty()) {
              size_t start = 0;
              for (;;) {
                const size_t comma = out.tagsText->find(',', start);
                // For "a,b" the first pass cuts one character at 0 and moves start to 2. The
                // second finds no comma, and the huge count makes substr run to the end, giving
                // "b". Two commas in a row produce an empty entry.
                tagTexts.push_back(out.tagsText->substr(start, comma - start));
                if (comma == std::string::npos) break;
                start = comma + 1;
              }
            }
            out.tagTexts = std::move(tagTexts);
            out.pics = recordsOr<VTPicModel>(data["mien"]);
          } else {
            // For kProfileIncompleteCode the name is read from the reply, not from data. Sex and
            // the texts get fixed defaults, while tagTexts and pics stay unset, which tells this
            // case apart from empty lists under code 1.
            out.legalName = records::readText(r["real_name"]);
            out.sex = "0";
            out.info = "";
            out.tagsText = "";
          }
        }
        if (complete) complete(out);
      },
      plainFail(fail));
}

void VTRequest::getTeacherMainData(
    const kit::net::Fields& param,
    std::function<void(const kit::Value&, const std::string&, const std::vector<VTTeacherSpecialModel>&,
                       const std::vector<VTTeacherRecommend_Model>&, const std::vector<VTTeacherRecommend_Model>&)>
        complete,
    Fail fail) {
  AFServer::registerUserWithUrl(
      "teacher_api.php", param,
      [complete](const std::optional<kit::Value>& reply) {
        std::vector<VTTeacherSpecialModel> specials;
        std::vector<VTTeacherRecommend_Model> organization, personal;
        // The three lists are filled only for code 1, each on its own, so one unreadable list does
        // not empty the others.
        if (codeOf(reply) == 1) {
          const kit::Value& data = (*reply)["data"];
          specials = recordsOr<VTTeacherSpecialModel>(data["special"]);
          organization = recordsOr<VTTeacherRecommend_Model>(data["teacher"]["organization"]);
          personal = recordsOr<VTTeacherRecommend_Model>(data["teacher"]["personal"]);
        }
        if (complete) complete(codeValue(reply), msgOf(reply), specials, organization, personal);
      },
      plainFail(fail));
}

void VTRequest::getTeacherListData(std::function<void()>, Fail) {}

void VTRequest::focusWithParam(const VTFocusModel& param,
                               std::function<void(const kit::Value&, const std::string&)> complete, Fail fail) {
  AFServer::registerUserWithUrl(
      "common_api.php", records::toFields(param),
      [complete](const std::optional<kit::Value>& reply) {
        // A refusal arrives here as well; the caller has to check the code before treating the
        // follow change as done.
        if (complete) complete(codeValue(reply), msgOf(reply));
      },
      plainFail(fail));
}

}  // namespace app
