#pragma once
// `CMSUserRequests`: the central-management client's requests for data of
// the logged-in user's world: the details of a list of devices, asked in
// batches of `cuGetDevTree` whose replies load the side tree of device
// details (the first reply answers the caller, later ones only add their
// devices), and the password change.
//
// Safety: the platform takes the passwords in clear (or, after a digest
// login, as the HA1 digest): that wire stays, but they are never logged and
// the copies made here are wiped once sent.
//
// Ownership: a part of the module (`CMSClientMdl`), which owns it with the
// context. Threads: the module's worker only; it keeps no state.
#include <cstdint>
#include <vector>

#include "platform/client/cms/CMSContext.h"

namespace VPSdk {

// The id counts of the device-detail requests for n ids: batches of 300,
// then one request of the remaining n mod 300 ids (none when n is a multiple
// of 300). In the configuration mode a single request was meant to carry
// them, which would lose every id past the last whole batch: there every id
// goes out, in batches of at most 300.
std::vector<int32_t> DevicesInfoBatches(int32_t n, int32_t configMode);

class CMSLoginDriver;

class CMSUserRequests : private CMSPart {
 public:
  // login: the module's login driver (user, realm, stored password); outlives this part.
  CMSUserRequests(const CMSContext& context, CMSLoginDriver& login) : CMSPart(context), m_login(login) {}

  // VPSDK_CMD_GET_DEVICES_INFO: no ids sends nothing and leaves the message
  // unanswered; a failed send answers with its code and sends no more.
  int32_t HandleGetDevicesInfo(VPSDKMessage* msg);
  // VPSDK_CMD_CHANGE_USER_PSW (digests after a digest login) and
  // VPSDK_CMD_CHANGE_USER_PWD (the texts as given, no address).
  int32_t HandleChangePassword(VPSDKMessage* msg);
  // cuChangePassword accepted: the new password is the stored one.
  void OnChangePasswordResponse(VPSDKMessage* waiting);

 private:
  CMSLoginDriver& m_login;
};

}  // namespace VPSdk
