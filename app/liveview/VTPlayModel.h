#pragma once
// VTPlayModel: the live-view access data the application server returns for a
// classroom's video password: the venue's platform server and account, the
// camera, and the booked time span. Every field is optional text; the record
// is read leniently (records::assign). Pure data; any thread.
#include <string>

#include "app/foundation/ReplyRecord.h"

namespace app::liveview {

struct VTPlayModel {
  std::string video_ip, video_port, video_username, video_password, video_id;
  std::string start_time, end_time, date, id, name, room_no, address, hasRemember, video_url;

  static const records::FieldList<VTPlayModel>& fields();
  static VTPlayModel fromJson(const kit::Value& object) { return records::assign<VTPlayModel>(object); }
};

}  // namespace app::liveview
