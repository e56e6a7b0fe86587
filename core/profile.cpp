/*
 * Reads the player's profile properties with fallbacks, packs them into small JSON texts and
 * fetches the public profile from the server. The getters go through the property store at each
 * call, and the JSON builders are layered on those getters, so they carry the same defaults and
 * limits. The server link is one process-wide pointer, needed for the fetch and for the signed-in
 * player's id, and the code here copes with it being unset.
 */
#include "core/profile.h"

#include "core/sandbox.h"

#include <cmath>
#include <limits>

namespace moxa {

namespace {
// Not owned: whoever sets it must keep the service alive until it is replaced or set to null.
ProfileService* g_service = nullptr;

// A value in double quotes as JSON writes it, so quotes, backslashes and control
// characters in player text keep the whole valid.
std::string Quoted(const std::string& text) {
  // The replace handler swaps invalid UTF-8 for a replacement character; the default handler would
  // throw on such text.
  return JSONNode(text).dump(-1, ' ', false, JSONNode::error_handler_t::replace);
}
}  // namespace

ProfileService* ProfileService::Current() { return g_service; }
void ProfileService::SetCurrent(ProfileService* service) { g_service = service; }

std::string Profile::Name() const { return GetProperty<std::optional<std::string>>("Name").value_or(kDefaultName); }
std::string Profile::Icon() const { return GetProperty<std::optional<std::string>>("Icon").value_or(kDefaultIcon); }
std::string Profile::Avatar() const { return GetProperty<std::optional<std::string>>("Avatar").value_or(""); }
std::string Profile::Laurel() const { return GetProperty<std::optional<std::string>>("Laurel").value_or(""); }
std::string Profile::Memoir() const { return GetProperty<std::optional<std::string>>("Memoir").value_or(""); }

double Profile::Level() const {
  double v = GetProperty<double>("LV");
  // NaN fails the comparison too, so it also reads as level 1.
  return v >= 1 ? v : 1;
}

std::int32_t Profile::Server() const {
  double v = std::trunc(GetProperty<double>("Server"));
  // Written as a negation so that NaN lands here as well. With the upper check below, the cast
  // only sees values that fit: 3.9 becomes 3, and 1e12 becomes the largest 32-bit value.
  if (!(v >= 1)) return 1;
  if (v >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
    return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(v);
}

std::optional<std::string> Profile::Frame() const {
  // An object of another kind under that identifier counts as no title, because the cast then
  // gives null. The class needs its namespace here, since the member function Laurel hides it.
  if (auto title = std::dynamic_pointer_cast<moxa::Laurel>(Sandbox::Instance()->Get(Laurel())))
    return title->GetProperty<std::optional<std::string>>("Icon");
  return std::string(kDefaultFrame);
}

std::optional<std::string> Profile::PID() const {
  if (_pid) return _pid;
  return g_service ? g_service->SignedInPID() : std::nullopt;
}

std::string Profile::AggregateIconDefinition() const {
  return "{ \"Avatar\" : " + Quoted(Avatar()) + ", \"Laurel\" : " + Quoted(Laurel()) +
         ", \"Frame\" : " + Quoted(Frame().value_or("")) + ", \"Icon\" : " + Quoted(Icon()) + " }";
}

std::string Profile::AggregateBrief() const {
  return "{ \"Memoir\" : " + Quoted(Memoir()) + ", \"Server\" : " + Quoted(std::to_string(Server())) + " }";
}

void Profile::FetchRemoteProfile(std::function<void(bool)> callback) {
  // Cleared before anything can fail, so an earlier record stays readable in _profile but no
  // longer counts as valid.
  _profileValid = false;
  std::optional<std::string> pid = PID();
  if (!g_service || !pid) {
    // Without a service or an id the callback runs before this method returns, so callers must be
    // ready for an immediate answer.
    if (callback) callback(false);
    return;
  }
  // A weak reference, so a pending request does not keep the profile alive. If it is gone by the
  // time the answer arrives, the callback still runs and gets false.
  std::weak_ptr<Kernel> self = weak_from_this();
  g_service->GetProfiles({*pid}, [self, callback = std::move(callback)](bool ok, std::vector<JSONNode> profiles) {
    auto profile = std::static_pointer_cast<Profile>(self.lock());
    bool got = profile && ok && profiles.size() == 1;
    if (got) {
      profile->_profile = std::move(profiles.front());
      profile->_profileValid = true;
    }
    if (callback) callback(got);
  });
}

std::shared_ptr<Kernel> Profile::OnInstantiate(std::shared_ptr<Kernel> instance) {
  return Trait::OnInstantiate(instance ? std::move(instance) : std::make_shared<Unit>());
}

std::shared_ptr<Kernel> Skill::OnInstantiate(std::shared_ptr<Kernel> instance) {
  return instance ? instance : std::make_shared<Skill>();
}

}  // namespace moxa
