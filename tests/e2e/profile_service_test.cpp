// The player's profile object reading its public profile from the real server.
#include "tests/e2e/client_fixture.h"

#include "core/profile.h"
#include "net/profile_service.h"

namespace moxa::test {
namespace {

class ProfileServiceTest : public ClientTest {
 protected:
  void TearDown() override {
    // SetCurrent was given the address of a service local to the test body, so the pointer is
    // cleared before another test could use it.
    ProfileService::SetCurrent(nullptr);
    ClientTest::TearDown();
  }
  // The empty optional means no answer yet, which keeps a pending fetch apart from one that
  // answered false.
  std::optional<bool> Fetch(Profile& profile) {
    std::optional<bool> got;
    profile.FetchRemoteProfile([&](bool ok) { got = ok; });
    EXPECT_TRUE(Drive([&] { return got.has_value(); }));
    return got;
  }
};

TEST_F(ProfileServiceTest, TheSignedInPlayersProfileComesFromTheServer) {
  WebAPIProfileService service(*api_);
  ProfileService::SetCurrent(&service);
  auto profile = std::make_shared<Profile>();
  EXPECT_EQ(service.SignedInPID(), std::nullopt) << "no id before signing in";

  ASSERT_EQ(LogIn(), RC::OK);
  ASSERT_TRUE(service.SignedInPID().has_value());
  // The profile doesn't take the id from the service by itself here; it is set before the fetch,
  // which reads the public profile of that player.
  profile->SetProperty("PID", *service.SignedInPID());
  EXPECT_EQ(Fetch(*profile), std::optional<bool>(true));
  EXPECT_TRUE(profile->RemoteProfileValid());
  EXPECT_EQ(profile->RemoteProfile().value("PID", std::string()), *service.SignedInPID());

  server_.reset();  // a failed fetch keeps what was read before
  EXPECT_EQ(Fetch(*profile), std::optional<bool>(false));
  // Validity and content are separate: after the failure the old PID is still readable, so a
  // caller who needs fresh data must ask RemoteProfileValid.
  EXPECT_FALSE(profile->RemoteProfileValid());
  EXPECT_EQ(profile->RemoteProfile().value("PID", std::string()), *service.SignedInPID());
}

}  // namespace
}  // namespace moxa::test
