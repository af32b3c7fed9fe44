#pragma once
// DormaApi: the synchronous account calls of the login service (an
// authentication code by text message, registration by phone, and the two
// steps of a password reset). Each blocks the calling thread and answers the
// reply body as text whatever the HTTP status, or none when nothing came back.
//
// The login service's base is a setting (https works). The typed calls
// percent-encode their values; sendRequestWithMethod sends its body as given.
// Requests carry only the version and client-id headers, never a credential.
// Stateless; any thread except the main run loop's may call.
#include <optional>
#include <string>

namespace messaging::api::DormaApi {

// A time-out of this many seconds bounds every call.
inline constexpr double kTimeoutSeconds = 60;

std::optional<std::string> getAuthCode(const std::string& phone);
// The password goes in the "encrypted_password" field as the caller gives it.
std::optional<std::string> registerByPhone(const std::string& phone, const std::string& password,
                                           const std::string& authCode);
std::optional<std::string> resetPasswordNotify(const std::string& phone);
// The third argument is the authentication code.
std::optional<std::string> resetPasswordUpdate(const std::string& phone, const std::string& password,
                                               const std::string& signature);
// "GET": the body is the query; "POST": the body is sent as is; any other
// method answers none at once.
std::optional<std::string> sendRequestWithMethod(const std::string& method, const std::string& uri,
                                                 const std::string& body);

}  // namespace messaging::api::DormaApi
