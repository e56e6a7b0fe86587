#pragma once
// The version gate: before anything is downloaded the client asks the server which versions it
// accepts ("accountapi/GetVersion", sent once) and either becomes Ready, handing out the patch
// and store addresses of the answer, or stops start-up: an obsolete client and maintenance
// raise their events; a failed request or a version text that is not one shows the message box
// with the maintenance text. outcome() says how the check ended.
//
//   moxa::OpsCenter gate(moxa::WebAPI::Instance());
//   gate.OnClientObsolete.Subscribe([] { ... open the store page ... });
//   every tenth frame: gate.Update(); if (gate.Ready()) start patching from gate.PatchURI();
#include "engine/event.h"
#include "net/web_api.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace moxa {

class OpsCenter {
 public:
  enum class Stage : std::int32_t { Startup = 0, Waiting = 1, Failed = 2, Ready = 3 };
  enum class Outcome {
    Pending,           // not asked yet, or the answer is not in
    Ready,             // this version may go on
    ClientObsolete,    // older than the server's minimum
    Maintenance,       // the server is in maintenance
    RequestFailed,     // no usable answer
    MalformedVersion,  // a version text (the server's or the application's) is not dotted numbers
  };
  using Localize = std::function<std::string(std::string_view key)>;

  // The localisation term of the message shown when the check cannot be made.
  static constexpr const char* kMaintenanceTerm = "MaintenanceInProgress";

  explicit OpsCenter(WebAPI& api);
  ~OpsCenter();
  OpsCenter(const OpsCenter&) = delete;
  OpsCenter& operator=(const OpsCenter&) = delete;

  // Polled by the boot scene: sends the request in Startup; after a failure logs once and
  // stays Waiting for good.
  void Update();

  bool Ready() const { return stage_ == Stage::Ready; }
  bool IsPreReleaseClient() const { return isPreReleaseClient_; }
  // "var" -> "patch_uri_android" of the answer when present, else "var" -> "patch_uri".
  std::string PatchURI() const;
  // "var" -> "update_uri_googleplay"; empty when missing.
  std::string StoreURI() const;
  Stage stage() const { return stage_; }
  Outcome outcome() const { return outcome_; }
  const std::optional<nlohmann::json>& ExtraInfo() const { return extraInfo_; }

  // Turns a localisation term into the text shown; without one the term itself is shown.
  void SetLocalizer(Localize localize) { localize_ = std::move(localize); }

  engine::Event<> OnClientObsolete{"OpsCenter.OnClientObsolete"};
  engine::Event<> OnMaintenanceInProgress{"OpsCenter.OnMaintenanceInProgress"};

  // "flag_maintain" as a truth value: true, or a text other than "false" (any case), or any
  // number; false for false, "false", empty text, null or a missing member.
  static bool MaintenanceFlag(const nlohmann::json& extraInfo);

 private:
  void HandleAnswer(WebAPI::ResultCode code, const std::optional<std::string>& latest,
                    const std::optional<std::string>& minimum, nlohmann::json extraInfo);
  void Fail(Outcome outcome);
  std::string Var(const char* member) const;

  WebAPI& webAPI_;
  Stage stage_ = Stage::Startup;
  Outcome outcome_ = Outcome::Pending;
  std::optional<nlohmann::json> extraInfo_;
  bool isPreReleaseClient_ = false;
  Localize localize_;
  // The answer finds the gate through this; it expires with it.
  std::shared_ptr<OpsCenter*> self_;
};

const char* OutcomeName(OpsCenter::Outcome outcome);

}  // namespace moxa
