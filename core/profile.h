#pragma once
// MOXA.Profile, the trait kind of the account's "Profile": name, icon, avatar, title, level,
// memoir and server as properties (saved like any account object), the player id and the
// last public profile fetched. MOXA.Skill: the scripts' description of a skill; it has no
// JSON form and is never saved.
#include "core/json.h"
#include "core/kernel.h"
#include "core/lua/value.h"
#include "core/trait.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace moxa {

// What the profile needs of the server link; the web API client registers it at start-up.
class ProfileService {
 public:
  virtual ~ProfileService() = default;
  // The signed-in player's id, when signed in.
  virtual std::optional<std::string> SignedInPID() const = 0;
  // Requests the public profiles of the ids (without their full payload); calls back once,
  // on the main thread, with whether the request succeeded and the profiles returned, each
  // as the server's record.
  using Fetched = std::function<void(bool ok, std::vector<JSONNode> profiles)>;
  virtual void GetProfiles(const std::vector<std::string>& pids, Fetched done) = 0;

  static ProfileService* Current();
  static void SetCurrent(ProfileService* service);
};

class Profile : public Trait {
 public:
  static constexpr const char* kTag = "Profile";
  static constexpr const char* kDefaultName = "New Player";
  static constexpr const char* kDefaultIcon = "icon_quorvane";
  static constexpr const char* kDefaultFrame = "playerframe_default";

  std::string Name() const;
  void SetName(const std::string& v) { SetProperty("Name", v); }
  std::string Icon() const;
  void SetIcon(const std::string& v) { SetProperty("Icon", v); }
  std::string Avatar() const;
  void SetAvatar(const std::string& v) { SetProperty("Avatar", v); }
  // The identifier of the title (a MOXA.Laurel) the player shows.
  std::string Laurel() const;
  void SetLaurel(const std::string& v) { SetProperty("Laurel", v); }
  std::string Memoir() const;
  void SetMemoir(const std::string& v) { SetProperty("Memoir", v); }
  // "LV", at least 1.
  double Level() const;
  void SetLevel(double v) { SetProperty("LV", v); }
  // Truncated toward zero, at least 1.
  std::int32_t Server() const;
  void SetServer(std::int32_t v) { SetProperty("Server", v); }
  // The title's "Icon" (nothing when it has none), or "playerframe_default" when Laurel
  // names no title.
  std::optional<std::string> Frame() const;

  // The id set here, else the signed-in player's.
  std::optional<std::string> PID() const;
  void SetPID(std::optional<std::string> pid) { _pid = std::move(pid); }

  const JSONNode& RemoteProfile() const { return _profile; }
  bool RemoteProfileValid() const { return _profileValid; }

  // { "Avatar" : "..", "Laurel" : "..", "Frame" : "..", "Icon" : ".." }
  std::string AggregateIconDefinition() const;
  // { "Memoir" : "..", "Server" : "3" }
  std::string AggregateBrief() const;

  // Fetches this player's public profile; the callback (may be empty) gets whether exactly
  // one profile came back.
  void FetchRemoteProfile(std::function<void(bool)> callback);

 protected:
  std::string_view TypeTag() const override { return kTag; }
  std::shared_ptr<Kernel> OnInstantiate(std::shared_ptr<Kernel> instance) override;

 private:
  std::optional<std::string> _pid;
  JSONNode _profile;
  bool _profileValid = false;
};

class Skill : public Kernel {
 public:
  enum class TargetingModes { Default = 0, Projectile = 1 };

  lua::Function Invoke;
  double CastTime = 0;
  double ParkTime = 0;
  lua::Table CDT;
  lua::Table Dossier;
  std::string Icon;
  double Range = 999999;
  TargetingModes TargetingMode = TargetingModes::Default;

  // No form: nothing written, nothing read.
  bool Deserialize(const JSONNode&) override { return false; }
  JSONNode Serialize(JSONNode = nullptr) const override { return nullptr; }

 protected:
  std::string_view TypeTag() const override { return "Skill"; }
  // A fresh skill: nothing is copied.
  std::shared_ptr<Kernel> OnInstantiate(std::shared_ptr<Kernel> instance) override;
};

// Makes Kernel::Create know the "Account" and "Profile" tags; runs at start-up on its own.
void RegisterAccountTypes();

}  // namespace moxa
