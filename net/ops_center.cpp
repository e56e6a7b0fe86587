#include "net/ops_center.h"

#include "core/msgbox.h"
#include "engine/application.h"
#include "engine/log.h"

#include <cctype>
#include <limits>
#include <vector>

namespace moxa {

using nlohmann::json;
using ResultCode = WebAPI::ResultCode;

const char* OutcomeName(OpsCenter::Outcome outcome) {
  switch (outcome) {
    case OpsCenter::Outcome::Pending: return "Pending";
    case OpsCenter::Outcome::Ready: return "Ready";
    case OpsCenter::Outcome::ClientObsolete: return "ClientObsolete";
    case OpsCenter::Outcome::Maintenance: return "Maintenance";
    case OpsCenter::Outcome::RequestFailed: return "RequestFailed";
    case OpsCenter::Outcome::MalformedVersion: return "MalformedVersion";
  }
  return "?";
}

OpsCenter::OpsCenter(WebAPI& api) : webAPI_(api), self_(std::make_shared<OpsCenter*>(this)) {}

OpsCenter::~OpsCenter() { *self_ = nullptr; }

void OpsCenter::Update() {
  switch (stage_) {
    case Stage::Startup: {
      std::weak_ptr<OpsCenter*> weak = self_;
      webAPI_.GetVersion([weak](ResultCode code, std::optional<std::string> latest, std::optional<std::string> minimum,
                                json extraInfo) {
        auto alive = weak.lock();
        if (alive && *alive) (*alive)->HandleAnswer(code, latest, minimum, std::move(extraInfo));
      });
      stage_ = Stage::Waiting;
      return;
    }
    case Stage::Failed:
      engine::Log::Warning("<MOXA.OpsCenter> Failed to initialize.");
      stage_ = Stage::Waiting;
      return;
    case Stage::Waiting:
    case Stage::Ready: return;
  }
}

void OpsCenter::Fail(Outcome outcome) {
  stage_ = Stage::Failed;
  outcome_ = outcome;
}

void OpsCenter::HandleAnswer(ResultCode code, const std::optional<std::string>& latest,
                             const std::optional<std::string>& minimum, json extraInfo) {
  auto cannotCheck = [&](Outcome outcome) {
    Fail(outcome);
    Msgbox::Next(localize_ ? localize_(kMaintenanceTerm) : std::string(kMaintenanceTerm));
  };
  if (code != ResultCode::OK || !latest || !minimum) {
    engine::Log::Warningf("<MOXA.OpsCenter> the version request failed: {}", webapi::ResultCodeName(code));
    return cannotCheck(Outcome::RequestFailed);
  }
  extraInfo_ = std::move(extraInfo);

  const std::string own = engine::Application::version();
  auto current = VersionCode(own);
  auto latestCode = VersionCode(*latest);
  auto minimumCode = VersionCode(*minimum);
  if (!current || !latestCode || !minimumCode) {
    engine::Log::Errorf("<MOXA.OpsCenter> unreadable version text: {}", !current      ? "the application's own"
                                                                        : !latestCode ? "the server's latest"
                                                                                      : "the server's minimum");
    return cannotCheck(Outcome::MalformedVersion);
  }

  if (*current < *minimumCode) {
    engine::Log::Warning("<MOXA.OpsCenter> Obsolete client.");
    Fail(Outcome::ClientObsolete);
    OnClientObsolete.Invoke();
    return;
  }
  if (*latestCode < *current) {
    engine::Log::Info("<MOXA.OpsCenter> Pre-deployment client.");
    isPreReleaseClient_ = true;
  }
  if (MaintenanceFlag(*extraInfo_)) {
    Fail(Outcome::Maintenance);
    OnMaintenanceInProgress.Invoke();
    return;
  }
  stage_ = Stage::Ready;
  outcome_ = Outcome::Ready;
  engine::Log::Info("==== OpsCenter m_webAPI.GetVersion 版本檢查沒問題。 m_stage = Stage.Ready");
}

std::string OpsCenter::Var(const char* member) const {
  if (!extraInfo_) return {};
  auto var = extraInfo_->find("var");
  if (var == extraInfo_->end() || !var->is_object()) return {};
  auto it = var->find(member);
  return it != var->end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string OpsCenter::PatchURI() const {
  std::string android = Var("patch_uri_android");
  return android.empty() ? Var("patch_uri") : android;
}

std::string OpsCenter::StoreURI() const { return Var("update_uri_googleplay"); }

std::optional<std::int32_t> OpsCenter::VersionCode(std::string_view version) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    std::size_t dot = version.find('.', start);
    parts.push_back(version.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  std::uint32_t sum = 0, factor = 1;
  for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
    if (it->empty()) return std::nullopt;
    std::int64_t value = 0;
    for (char c : *it) {
      if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
      value = value * 10 + (c - '0');
      if (value > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
    }
    sum += static_cast<std::uint32_t>(value) * factor;
    factor *= 1000;
  }
  return static_cast<std::int32_t>(sum);
}

bool OpsCenter::MaintenanceFlag(const json& extraInfo) {
  if (!extraInfo.is_object()) return false;
  auto flag = extraInfo.find("flag_maintain");
  if (flag == extraInfo.end() || flag->is_null()) return false;
  if (flag->is_boolean()) return flag->get<bool>();
  if (flag->is_string()) {
    std::string text = flag->get<std::string>();
    if (text.empty()) return false;
    for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text != "false";
  }
  return true;
}

}  // namespace moxa
