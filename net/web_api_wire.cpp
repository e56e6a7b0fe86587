/*
 * Gives a client result code its enumerator name, or its decimal number when the enumeration has
 * none.
 */
#include "net/web_api_wire.h"

namespace moxa::webapi {

std::string ResultCodeName(ResultCode code) {
  // Without a default label, a compiler that checks enum switches can point out a new code that
  // has no name here.
  switch (code) {
    case ResultCode::OK: return "OK";
    case ResultCode::Failed: return "Failed";
    case ResultCode::InvalidPassword: return "InvalidPassword";
    case ResultCode::InvalidSession: return "InvalidSession";
    case ResultCode::BannedUID: return "BannedUID";
    case ResultCode::InvalidUID: return "InvalidUID";
    case ResultCode::KeyError: return "KeyError";
    case ResultCode::LoginFailed: return "LoginFailed";
    case ResultCode::ParamError: return "ParamError";
    case ResultCode::UnknownError: return "UnknownError";
    case ResultCode::NotExist: return "NotExist";
    case ResultCode::DataError: return "DataError";
    case ResultCode::WritingRejected: return "WritingRejected";
    case ResultCode::VersionError: return "VersionError";
    case ResultCode::LimitReached: return "LimitReached";
    case ResultCode::AlreadyDone: return "AlreadyDone";
    case ResultCode::Unprocessed: return "Unprocessed";
  }
  // GetData casts per-key statuses unmapped, so a status of 17 gets here and becomes "17".
  return std::to_string(static_cast<std::int32_t>(code));
}

}  // namespace moxa::webapi
