/*
 * Builds the one table that pairs each key of the server's reply with the text member it fills.
 * fromJson hands the reply to records::assign for this type, so a member without an entry here has
 * no key tied to it.
 */
#include "app/liveview/VTPlayModel.h"

namespace app::liveview {

const records::FieldList<VTPlayModel>& VTPlayModel::fields() {
  using M = VTPlayModel;
  // Built on the first call and kept for the process, so the returned reference stays valid.
  static const records::FieldList<M> list = {
      records::text("video_ip", &M::video_ip),
      records::text("video_port", &M::video_port),
      records::text("video_username", &M::video_username),
      records::text("video_password", &M::video_password),
      records::text("video_id", &M::video_id),
      records::text("start_time", &M::start_time),
      records::text("end_time", &M::end_time),
      records::text("date", &M::date),
      records::text("id", &M::id),
      records::text("name", &M::name),
      records::text("room_no", &M::room_no),
      records::text("address", &M::address),
      records::text("hasRemember", &M::hasRemember),
      records::text("video_url", &M::video_url),
  };
  return list;
}

}  // namespace app::liveview
