/*
 * Signs claims with a fresh key pair and verifies the token text against the public key and a
 * clock the tests set by hand. A token is a base64url payload, a dot and a base64url signature,
 * and the tests alter each part to see which status comes back. Malformed stands for a wrong shape
 * or empty claims, BadSignature for a readable token whose signature does not fit, and Expired for
 * a good one past its time. The last tests cover the key texts and the base64url coding on which
 * the tokens rest.
 */
#include "engine/platform/identity_token.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace {

using engine::platform::Base64UrlDecode;
using engine::platform::Base64UrlEncode;
using engine::platform::IdentityClaims;
using engine::platform::IdentityTokenSigner;
using engine::platform::IdentityTokenStatus;
using engine::platform::IdentityTokenVerifier;

// Seconds. The payload written by hand further down has 1750000060 in it, which is this value plus
// 60, so the two must change together.
constexpr std::int64_t kNow = 1750000000;

class IdentityTokenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    keys_ = engine::platform::GenerateIdentityKeyPair();
    signer_ = IdentityTokenSigner::FromPrivateKey(keys_.privateKey);
    // The verifier's clock holds its own shared pointer to the atomic. A test that stores through
    // now_ changes what the verifier reads, and the clock lives as long as the callback does.
    auto now = now_;
    verifier_ = IdentityTokenVerifier::FromPublicKey(keys_.publicKey, [now] { return now->load(); });
    // A fatal failure in SetUp keeps the test body from running, so the tests can dereference both
    // optionals without asking.
    ASSERT_TRUE(signer_ && verifier_);
  }
  engine::platform::IdentityKeyPair keys_;
  std::optional<IdentityTokenSigner> signer_;
  std::optional<IdentityTokenVerifier> verifier_;
  std::shared_ptr<std::atomic<std::int64_t>> now_ = std::make_shared<std::atomic<std::int64_t>>(kNow);
};

TEST_F(IdentityTokenTest, SignedClaimsComeBackWhole) {
  // The quotes need escaping in the JSON payload and the last letter is not ASCII; both must come
  // back unchanged.
  IdentityClaims claims{"google", "user \"7\" é", kNow + 60};
  auto check = verifier_->Verify(signer_->Sign(claims));
  ASSERT_TRUE(check.valid()) << IdentityTokenStatusName(check.status);
  EXPECT_EQ(check.claims.provider, claims.provider);
  EXPECT_EQ(check.claims.accountId, claims.accountId);
  EXPECT_EQ(check.claims.expiresAt, claims.expiresAt);
  EXPECT_EQ(signer_->PublicKey(), keys_.publicKey);
}

TEST_F(IdentityTokenTest, ExpiryIsCheckedAgainstTheClock) {
  // The expiry second itself is already too late: with kNow + 10 the token is good at kNow + 9 and
  // expired at kNow + 10.
  std::string token = signer_->Sign({"apple", "a1", kNow + 10});
  *now_ = kNow + 9;
  EXPECT_TRUE(verifier_->Verify(token).valid());
  *now_ = kNow + 10;
  EXPECT_EQ(verifier_->Verify(token).status, IdentityTokenStatus::Expired);
}

TEST_F(IdentityTokenTest, RefusesForgedAlteredAndMalformedTokens) {
  std::string good = signer_->Sign({"google", "acct", kNow + 60});
  auto other = engine::platform::GenerateIdentityKeyPair();
  std::string forged = IdentityTokenSigner::FromPrivateKey(other.privateKey)->Sign({"google", "acct", kNow + 60});
  // The base64url alphabet has no dot, so the first one found separates the payload from the
  // signature.
  auto dot = good.find('.');
  // The same signature over a payload naming another account.
  std::string swapped =
      Base64UrlEncode(R"({"account":"other","exp":1750000060,"provider":"google"})") + good.substr(dot);
  std::string flippedSig = good;
  // A character inside the signature is changed, not the last one. The last can carry unused bits,
  // and setting those would make the text undecodable, giving Malformed where BadSignature is
  // wanted. Choosing between A and B makes sure the character really changes.
  char& mid = flippedSig[dot + 20];
  mid = mid == 'A' ? 'B' : 'A';
  struct Case {
    const char* what;
    std::string token;
    IdentityTokenStatus status;
  } cases[] = {
      {"signed with another key", forged, IdentityTokenStatus::BadSignature},
      {"payload swapped under the signature", swapped, IdentityTokenStatus::BadSignature},
      {"signature altered", flippedSig, IdentityTokenStatus::BadSignature},
      {"no signature part", good.substr(0, dot), IdentityTokenStatus::Malformed},
      {"three parts", good + ".x", IdentityTokenStatus::Malformed},
      {"empty", "", IdentityTokenStatus::Malformed},
      {"padding added", good + "==", IdentityTokenStatus::Malformed},
      {"standard alphabet character", "+" + good, IdentityTokenStatus::Malformed},
      {"signature too short", good.substr(0, good.size() - 4), IdentityTokenStatus::Malformed},
      {"too long", std::string(IdentityTokenVerifier::kMaxTokenBytes + 1, 'A'), IdentityTokenStatus::Malformed},
  };
  for (const auto& c : cases) EXPECT_EQ(verifier_->Verify(c.token).status, c.status) << c.what;
}

TEST_F(IdentityTokenTest, EmptyClaimsAreRefusedEvenWhenSigned) {
  // The signature is genuine in both calls, so the empty provider or account alone causes the
  // refusal.
  EXPECT_EQ(verifier_->Verify(signer_->Sign({"", "acct", kNow + 60})).status, IdentityTokenStatus::Malformed);
  EXPECT_EQ(verifier_->Verify(signer_->Sign({"google", "", kNow + 60})).status, IdentityTokenStatus::Malformed);
}

TEST(IdentityTokenKeys, OnlyRawThirtyTwoByteKeysAreTaken) {
  auto keys = engine::platform::GenerateIdentityKeyPair();
  EXPECT_TRUE(IdentityTokenVerifier::FromPublicKey(keys.publicKey));
  EXPECT_FALSE(IdentityTokenVerifier::FromPublicKey(""));
  // Two characters too many, then one too few: a key of the wrong length is neither cut nor filled
  // up.
  EXPECT_FALSE(IdentityTokenVerifier::FromPublicKey(keys.publicKey + "AA"));
  EXPECT_FALSE(IdentityTokenVerifier::FromPublicKey(keys.publicKey.substr(1)));
  EXPECT_FALSE(IdentityTokenSigner::FromPrivateKey("not a key"));
  EXPECT_NE(engine::platform::GenerateIdentityKeyPair().privateKey, keys.privateKey);
}

TEST(IdentityTokenBase64Url, EncodesAndRefusesOtherSpellings) {
  struct Case {
    // Worked example: "f" is 01100110, split into 011001 and 10 filled with four zero bits, giving
    // 25 and 32, or "Zg". The last pair needs the two characters in which this alphabet differs
    // from standard base64.
    std::string bytes;
    std::string text;
  } round[] = {{"", ""}, {"f", "Zg"}, {"fo", "Zm8"}, {"foo", "Zm9v"}, {"\xfb\xff", "-_8"}};
  for (const auto& c : round) {
    EXPECT_EQ(Base64UrlEncode(c.bytes), c.text);
    EXPECT_EQ(Base64UrlDecode(c.text), c.bytes) << c.text;
  }
  // Each byte string has one accepted spelling. "Zh" would also give "f" if the four spare bits
  // were ignored, but they are not zero, so it is refused. A lone "Z" holds six bits, too few for
  // a byte.
  for (const char* bad : {"Zg==", "Z", "Zh", "Zm+v", "Zm/v", "Zm 9v"}) EXPECT_FALSE(Base64UrlDecode(bad)) << bad;
}

}  // namespace
