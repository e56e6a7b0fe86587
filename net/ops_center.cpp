/*
 * Runs a one-time version check as a small state machine that Update drives and the server's
 * answer completes. The first Update sends the request; HandleAnswer later stores the extra data,
 * compares version codes and sets stage_ and outcome_ together, directly or through Fail. The
 * Update after a failure logs it and puts the stage back to Waiting, while outcome_ keeps the
 * reason. The address getters read the stored extra data, so they give empty text until a usable
 * answer is in.
 */
#include "net/ops_center.h"

#include "core/msgbox.h"
#include "core/platform_utils.h"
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

// A callback that has already locked its weak pointer keeps the shared cell alive, so the cell is
// nulled here as well; the callback's second test then sees that the gate is gone.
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
  // An OK code with either version text absent counts as a failed request too, since there is
  // nothing to compare.
  if (code != ResultCode::OK || !latest || !minimum) {
    engine::Log::Warningf("<MOXA.OpsCenter> the version request failed: {}", webapi::ResultCodeName(code));
    return cannotCheck(Outcome::RequestFailed);
  }
  // Stored ahead of the version checks so that an OnClientObsolete handler can already read
  // StoreURI().
  extraInfo_ = std::move(extraInfo);

  const std::string own = engine::Application::version();
  auto current = Platform::VersionStringToVersionCode(own);
  auto latestCode = Platform::VersionStringToVersionCode(*latest);
  auto minimumCode = Platform::VersionStringToVersionCode(*minimum);
  if (!current || !latestCode || !minimumCode) {
    engine::Log::Errorf("<MOXA.OpsCenter> unreadable version text: {}", !current      ? "the application's own"
                                                                        : !latestCode ? "the server's latest"
                                                                                      : "the server's minimum");
    return cannotCheck(Outcome::MalformedVersion);
  }

  // A version equal to the minimum passes. This test precedes the maintenance one, so an obsolete
  // client during maintenance reports ClientObsolete.
  if (*current < *minimumCode) {
    engine::Log::Warning("<MOXA.OpsCenter> Obsolete client.");
    // The stage and outcome are set before the event, so a handler that asks outcome() sees the
    // final result.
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

// An Android address that is present but empty also falls back to "patch_uri".
std::string OpsCenter::PatchURI() const {
  std::string android = Var("patch_uri_android");
  return android.empty() ? Var("patch_uri") : android;
}

std::string OpsCenter::StoreURI() const { return Var("update_uri_googleplay"); }

bool OpsCenter::MaintenanceFlag(const json& extraInfo) {
  if (!extraInfo.is_object()) return false;
  auto flag = extraInfo.find("flag_maintain");
  if (flag == extraInfo.end() || flag->is_null()) return false;
  if (flag->is_boolean()) return flag->get<bool>();
  if (flag->is_string()) {
    std::string text = flag->get<std::string>();
    if (text.empty()) return false;
    // tolower needs a value in the unsigned char range, hence the cast. "FALSE" becomes "false"
    // and reads as no maintenance, while "0" is a text other than "false" and reads as
    // maintenance.
    for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text != "false";
  }
  return true;
}

}  // namespace moxa
