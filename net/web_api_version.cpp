// Which client versions the server accepts.
#include "net/web_api.h"

#include <stdexcept>

namespace moxa {

// Needs no session, so unlike GetKeys it does not ask IsConnected first.
void WebAPI::GetVersion(GetVersionCallback callback) {
  auto read = [](const nlohmann::json& a) {
    // An absent or null Extrainfo reaches the callback as an empty object.
    auto extra = a.find("Extrainfo");
    nlohmann::json extraInfo = nlohmann::json::object();
    if (extra != a.end() && !extra->is_null()) {
      if (!extra->is_object()) throw std::invalid_argument("Extrainfo is not a JSON object");
      extraInfo = *extra;
    }
    // Both versions are required: at() throws when one is missing, get() when it is not text.
    return std::tuple{std::optional<std::string>(a.at("LastVersion").get<std::string>()),
                      std::optional<std::string>(a.at("MinVersion").get<std::string>()), std::move(extraInfo)};
  };
  CreateRequest(webapi::endpoint::GetVersion, Reply(std::move(callback), read))
      .AddField("Platform", std::to_string(GetPlatformID()))
      .Send();
}

}  // namespace moxa
