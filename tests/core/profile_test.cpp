// The profile's properties with their defaults and bounds, its aggregate texts, the remote
// fetch through the server link's stand-in, and the skill record.
#include "core/account.h"
#include "core/profile.h"
#include "core/sandbox.h"
#include "tests/support/lua_fixture.h"

#include <gtest/gtest.h>

namespace {

using moxa::JSONNode;
using moxa::Profile;
using moxa::ProfileService;
using moxa::Sandbox;
using moxa::Skill;

// Records what the profile asks and answers when told.
class RecordingProfileService : public ProfileService {
 public:
  std::optional<std::string> signedIn;
  // One entry for each request that reached the service, so its size also counts them.
  std::vector<std::vector<std::string>> asked;
  // Callbacks wait here in the order of the requests. Nothing is answered inside GetProfiles,
  // which lets a test look at the state while a fetch is running.
  std::vector<Fetched> pending;
  std::optional<std::string> SignedInPID() const override { return signedIn; }
  void GetProfiles(const std::vector<std::string>& pids, Fetched done) override {
    asked.push_back(pids);
    pending.push_back(std::move(done));
  }
  void Answer(bool ok, std::vector<JSONNode> profiles) {
    // The oldest callback leaves the queue before it runs, so one that starts another fetch
    // appends to a settled list. There must be a pending request, since front() on an empty vector
    // is undefined.
    auto done = std::move(pending.front());
    pending.erase(pending.begin());
    done(ok, std::move(profiles));
  }
};

class ProfileTest : public moxa::test::LuaTest {
 protected:
  void SetUp() override {
    LuaTest::SetUp();
    Sandbox::Instance()->ClearForTests();
    // The service is installed as a pointer to a member of this fixture, so TearDown has to take
    // it out before that member is destroyed.
    ProfileService::SetCurrent(&service_);
  }
  void TearDown() override {
    ProfileService::SetCurrent(nullptr);
    Sandbox::Instance()->ClearForTests();
    LuaTest::TearDown();
  }
  RecordingProfileService service_;
};

TEST_F(ProfileTest, DefaultsAndBounds) {
  auto p = std::make_shared<Profile>();
  EXPECT_EQ(p->Name(), "New Player");
  EXPECT_EQ(p->Icon(), "icon_quorvane");
  EXPECT_EQ(p->Avatar(), "");
  EXPECT_EQ(p->Laurel(), "");
  EXPECT_EQ(p->Memoir(), "");
  EXPECT_EQ(p->Level(), 1);
  EXPECT_EQ(p->Server(), 1);
  EXPECT_EQ(p->Frame(), "playerframe_default");

  struct Case {
    moxa::TraitValue stored;
    double level;
    int server;
  };
  // The columns are the stored value, the level and the server. Both results have a floor of 1.
  // The level keeps its fraction while the server is cut to a whole number, so 3.9 gives 3.9 and
  // 3; 1e12 passes as a level but is clamped to the largest 32-bit integer as a server. Text reads
  // as the default.
  const std::vector<Case> cases = {
      {0.5, 1, 1}, {7, 7, 7}, {3.9, 3.9, 3}, {-4, 1, 1}, {1e12, 1e12, 2147483647}, {"text", 1, 1},
  };
  for (const auto& c : cases) {
    p->SetProperty("LV", c.stored);
    p->SetProperty("Server", c.stored);
    EXPECT_EQ(p->Level(), c.level);
    EXPECT_EQ(p->Server(), c.server);
  }
  p->SetServer(12);
  // The setters write the same property keys that the loop stored to directly.
  EXPECT_EQ(p->GetProperty<std::int64_t>("Server"), 12);
  p->SetLevel(4);
  EXPECT_EQ(p->GetProperty<double>("LV"), 4);
}

TEST_F(ProfileTest, FrameComesFromTheTitle) {
  auto title = std::make_shared<moxa::Laurel>();
  title->SetIdentifier("laurel_gold");
  title->SetProperty("Icon", "frame_gold");
  auto bare = std::make_shared<moxa::Laurel>();
  bare->SetIdentifier("laurel_bare");
  auto notTitle = std::make_shared<moxa::Item>();
  notTitle->SetIdentifier("item_1");
  // Inserted without a name, the objects are found by their own identifiers, which are the texts
  // given to SetLaurel below.
  Sandbox::Instance()->Insert(title);
  Sandbox::Instance()->Insert(bare);
  Sandbox::Instance()->Insert(notTitle);

  auto p = std::make_shared<Profile>();
  p->SetLaurel("laurel_gold");
  EXPECT_EQ(p->Frame(), "frame_gold");
  p->SetLaurel("laurel_bare");
  // A title without an icon gives no frame at all, not the default one, so readers of Frame have
  // to handle an empty result. The default appears when the identifier does not lead to a Laurel,
  // as with the item below.
  EXPECT_EQ(p->Frame(), std::nullopt);
  p->SetLaurel("item_1");
  EXPECT_EQ(p->Frame(), "playerframe_default");
}

TEST_F(ProfileTest, AggregateTextsAreJsonWithTheTextsAsTheyAre) {
  auto p = std::make_shared<Profile>();
  p->SetAvatar("a");
  p->SetIcon("b");
  // The spacing is part of the expected text, so the comparison is literal and not by parsed
  // value.
  EXPECT_EQ(p->AggregateIconDefinition(),
            R"({ "Avatar" : "a", "Laurel" : "", "Frame" : "playerframe_default", "Icon" : "b" })");
  p->SetServer(3);
  p->SetMemoir("plain");
  EXPECT_EQ(p->AggregateBrief(), R"({ "Memoir" : "plain", "Server" : "3" })");

  // Mixes characters that JSON requires to be escaped, the quote, the backslash and the newline,
  // with a slash and Chinese text, which may stand as they are.
  const std::string memoir = "say \"hi\" \\ back\nslash / 中文";
  p->SetMemoir(memoir);
  // Parsed before comparing, so any valid way of escaping passes as long as the value comes back
  // unchanged.
  JSONNode brief = JSONNode::parse(p->AggregateBrief());
  EXPECT_EQ(brief["Memoir"], memoir);
  // The server number is written as text, in quotes.
  EXPECT_EQ(brief["Server"], "3");
  p->SetAvatar("av\"x");
  EXPECT_EQ(JSONNode::parse(p->AggregateIconDefinition())["Avatar"], "av\"x");
}

TEST_F(ProfileTest, SavedLikeAnyAccountObject) {
  moxa::Account acc;
  acc.SetPersisted(true);
  auto p = acc.Profile();
  // Making the profile is itself a change. The batch stays outstanding until it is confirmed by
  // its id, so both steps are needed to start the checks below from an empty log.
  acc.TakeSaveBatch();
  acc.ChangeLog()->Confirm(acc.ChangeLog()->Outstanding()->id);
  p->SetPID("someone");  // a field, not saved
  EXPECT_TRUE(acc.ChangeLog()->Empty());
  p->SetName("Ann");
  EXPECT_TRUE(acc.ChangeLog()->Contains("Profile"));

  JSONNode form = p->Serialize();
  EXPECT_EQ(form["Type"], "Profile");
  // The factory knows the Profile tag too, so a saved profile comes back as its own type.
  auto back = std::dynamic_pointer_cast<Profile>(moxa::Kernel::Create(form));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->Name(), "Ann");
  // A profile's instance is a unit.
  EXPECT_TRUE(p->Instantiate()->Is<moxa::Unit>());
}

TEST_F(ProfileTest, RemoteFetchNeedsExactlyOneProfile) {
  auto p = std::make_shared<Profile>();
  service_.signedIn = "me";
  // With no PID of its own set, the profile answers with that of the signed-in player; SetPID
  // overrides this further down.
  EXPECT_EQ(p->PID(), "me");
  std::vector<bool> results;
  auto record = [&](bool ok) { results.push_back(ok); };

  p->FetchRemoteProfile(record);
  ASSERT_EQ(service_.asked.size(), 1u);
  EXPECT_EQ(service_.asked[0], std::vector<std::string>{"me"});
  service_.Answer(true, {JSONNode{{"PID", "me"}, {"Name", "Ann"}}});
  EXPECT_TRUE(p->RemoteProfileValid());
  EXPECT_EQ(p->RemoteProfile()["Name"], "Ann");

  p->SetPID("other");
  p->FetchRemoteProfile(record);
  EXPECT_FALSE(p->RemoteProfileValid());  // invalid while the fetch runs
  EXPECT_EQ(service_.asked[1], std::vector<std::string>{"other"});
  // Two records for one PID count as a failure, just as none does in the next fetch, although the
  // service reported success.
  service_.Answer(true, {JSONNode::object(), JSONNode::object()});
  EXPECT_FALSE(p->RemoteProfileValid());
  EXPECT_EQ(p->RemoteProfile()["Name"], "Ann");  // the previous record stays

  p->FetchRemoteProfile(record);
  service_.Answer(true, {});
  p->FetchRemoteProfile(record);
  // A failed answer is refused even though it carries exactly one record.
  service_.Answer(false, {JSONNode::object()});
  // Without a callback the fetch still runs and its record is still taken.
  p->FetchRemoteProfile(nullptr);
  service_.Answer(true, {JSONNode::object()});
  EXPECT_TRUE(p->RemoteProfileValid());
  // Five fetches but four results, since the last one had no callback.
  EXPECT_EQ(results, (std::vector<bool>{true, false, false, false}));

  // No server link, or nobody signed in: false at once.
  auto lone = std::make_shared<Profile>();
  service_.signedIn.reset();
  // A new profile is used because p has its own PID by now. With nobody signed in, this one has no
  // PID to ask for, so the service is not reached and the count stays at five.
  lone->FetchRemoteProfile(record);
  EXPECT_EQ(results.back(), false);
  EXPECT_EQ(service_.asked.size(), 5u);
}

TEST_F(ProfileTest, AProfileGoneBeforeTheAnswerIsLeftAlone) {
  // Starts as true, so the false checked at the end proves that the callback ran.
  bool got = true;
  {
    auto p = std::make_shared<Profile>();
    p->SetPID("x");
    // The profile is destroyed at the end of this block while its request is still waiting in the
    // service, so the pending callback must neither use the profile unchecked nor keep it alive.
    p->FetchRemoteProfile([&](bool ok) { got = ok; });
  }
  service_.Answer(true, {JSONNode::object()});
  // The answer holds one good record, yet the caller is told false because there is no profile
  // left to take it. The caller's callback runs even so.
  EXPECT_FALSE(got);
}

TEST_F(ProfileTest, SkillHasNoFormAndInstancesStartFresh) {
  auto s = std::make_shared<Skill>();
  s->SetIdentifier("skill_fire");
  s->Range = 5;
  s->Icon = "fire";
  EXPECT_TRUE(s->Serialize().is_null());
  EXPECT_FALSE(s->Deserialize(JSONNode::object()));
  auto made = std::dynamic_pointer_cast<Skill>(s->Instantiate());
  ASSERT_TRUE(made);
  // The fields set on the source are not carried over: 5 and fire are back at the defaults of a
  // new skill. Just the identifier still shows where the instance came from.
  EXPECT_EQ(made->Range, 999999);
  EXPECT_EQ(made->Icon, "");
  EXPECT_EQ(made->TargetingMode, Skill::TargetingModes::Default);
  // Searching backwards from position 0 tests for a prefix. What follows the bracket is made at
  // run time and is not compared.
  EXPECT_EQ(made->Identifier()->rfind("skill_fire [", 0), 0u);
}

TEST_F(ProfileTest, ScriptsReachProfileAndSkill) {
  service_.signedIn = "me";
  // Both p and fetched are Lua globals, so the Eval calls that follow can still see them.
  Eval("p = CS.MOXA.Profile() p:FetchRemoteProfile(function(ok) fetched = ok end)");
  EXPECT_EQ(Eval("return p.RemoteProfile, p.RemoteProfileValid"), "nil false");
  service_.Answer(true, {JSONNode{{"Name", "Ann"}}});
  EXPECT_EQ(Eval("return fetched, p.RemoteProfile.Name, p.RemoteProfileValid"), "true Ann true");
  ExpectSnippets({
      {R"(
        local p = CS.MOXA.Profile()
        p.Name = 'Ann' p.Level = 0.5 p.Server = 4 p.Memoir = 'm'
        return p.Name, p.Level, p.Server, p.Frame, p.PID, p.AggregateBrief
      )",
       R"(Ann 1 4 playerframe_default me { "Memoir" : "m", "Server" : "4" })"},
      {R"(
        local s = CS.MOXA.Skill()
        s.Range = 5 s.CastTime = 0.5 s.TargetingMode = CS.MOXA.Skill.TargetingModes.Projectile
        s.Dossier = {lv = 2} s.Invoke = function() return 'cast' end
        return s.Range, s.CastTime, s.TargetingMode, s.Dossier.lv, s.Invoke(), s:Serialize() == nil, s:Serialize(CS.MOXA.JSONNode()) == nil
      )",
       "5 0.5 1 2 cast true true"},
  });
}

}  // namespace
