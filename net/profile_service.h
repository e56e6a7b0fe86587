#pragma once
// The profile objects' view of the server: the signed-in player's id and public profile
// reads, over the web API client. Registered at start-up with ProfileService::SetCurrent.
#include "core/profile.h"
#include "net/web_api.h"

namespace moxa {

class WebAPIProfileService final : public ProfileService {
 public:
  explicit WebAPIProfileService(WebAPI& api) : api_(api) {}

  std::optional<std::string> SignedInPID() const override { return api_.PID(); }
  void GetProfiles(const std::vector<std::string>& pids, Fetched done) override;

  // A profile record as the scripts read it: its fields under their own names.
  static JSONNode ToJSON(const webapi::Profile& profile);

 private:
  WebAPI& api_;
};

}  // namespace moxa
