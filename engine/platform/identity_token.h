#pragma once
// Signed identity tokens: a sign-in provider's proof that the bearer holds an account there.
// The sign-in stand-in signs them; the game server checks them before it binds or looks up a
// provider account.
//
// Token text: base64url(payload) "." base64url(signature), without "=" padding, where the
// payload is the compact JSON object {"provider": "google", "account": "<account id>",
// "exp": <Unix seconds>} and the signature is Ed25519 over the payload's base64url text.
// Keys are the base64url texts of the raw 32-byte Ed25519 private seed and public key.
//
//   auto pair = engine::platform::GenerateIdentityKeyPair();
//   auto signer = engine::platform::IdentityTokenSigner::FromPrivateKey(pair.privateKey);
//   std::string token = signer->Sign({"google", "1234", now + 600});
//   auto verifier = engine::platform::IdentityTokenVerifier::FromPublicKey(pair.publicKey);
//   auto check = verifier->Verify(token);   // check.status, check.claims
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace engine::platform {

// Provider names carried in tokens.
inline constexpr const char* kProviderApple = "apple";
inline constexpr const char* kProviderGoogle = "google";
inline constexpr const char* kProviderFacebook = "facebook";

struct IdentityClaims {
  std::string provider;
  std::string accountId;
  // Unix seconds; the token is refused from this second on.
  std::int64_t expiresAt = 0;
};

enum class IdentityTokenStatus {
  Valid,
  Malformed,     // not two base64url parts, a payload that is not the JSON above, too long
  BadSignature,  // signed with another key, or altered
  Expired,
};

const char* IdentityTokenStatusName(IdentityTokenStatus status);

struct IdentityTokenCheck {
  IdentityTokenStatus status = IdentityTokenStatus::Malformed;
  // Filled only when the status is Valid.
  IdentityClaims claims;
  bool valid() const { return status == IdentityTokenStatus::Valid; }
};

class IdentityTokenSigner {
 public:
  // nullopt unless `privateKey` is the base64url text of a 32-byte Ed25519 seed.
  static std::optional<IdentityTokenSigner> FromPrivateKey(std::string_view privateKey);
  std::string Sign(const IdentityClaims& claims) const;
  // The matching public key, as base64url text.
  std::string PublicKey() const;

 private:
  IdentityTokenSigner() = default;
  std::array<std::uint8_t, 32> seed_{};
  std::array<std::uint8_t, 32> public_{};
};

class IdentityTokenVerifier {
 public:
  // Unix seconds now; the default reads the system clock.
  using Clock = std::function<std::int64_t()>;
  static constexpr std::size_t kMaxTokenBytes = 4096;

  // nullopt unless `publicKey` is the base64url text of a 32-byte Ed25519 public key.
  static std::optional<IdentityTokenVerifier> FromPublicKey(std::string_view publicKey, Clock clock = {});
  IdentityTokenCheck Verify(std::string_view token) const;

 private:
  IdentityTokenVerifier() = default;
  std::array<std::uint8_t, 32> public_{};
  Clock clock_;
};

struct IdentityKeyPair {
  std::string privateKey;  // base64url of the 32-byte seed: keep it secret
  std::string publicKey;   // base64url of the 32-byte public key
};
IdentityKeyPair GenerateIdentityKeyPair();

// URL-safe Base64 without padding; Decode refuses padding, whitespace and other alphabets.
std::string Base64UrlEncode(std::string_view bytes);
std::optional<std::string> Base64UrlDecode(std::string_view text);

}  // namespace engine::platform
