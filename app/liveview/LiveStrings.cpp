#include "app/liveview/LiveStrings.h"

namespace app::liveview {

std::map<std::string, std::string>& LiveStrings::table() {
  static std::map<std::string, std::string> texts = {
      {kAccount, "用户名不存在"},
      {kPassword, "密码错误"},
      {kLocked, "账号已被锁定"},
      {kRegistered, "账号已在别处登录"},
      {kConnect, "连接服务器失败"},
  };
  return texts;
}

std::string LiveStrings::localized(const std::string& key) {
  const auto& texts = table();
  auto it = texts.find(key);
  return it == texts.end() || it->second.empty() ? key : it->second;
}

}  // namespace app::liveview
