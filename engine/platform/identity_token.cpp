/*
 * Makes and checks account tokens signed with Ed25519 through OpenSSL. The signer turns claims
 * into JSON, encodes that as base64url and signs the encoded text; the verifier checks size, shape
 * and signature before it reads the JSON and the expiry time. Both are built through factories
 * that refuse a bad key, and they keep only raw key bytes, from which the OpenSSL objects are
 * rebuilt for each call.
 */
#include "engine/json_text.h"
#include "engine/platform/identity_token.h"

#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include <chrono>
#include <memory>
#include <stdexcept>

namespace engine::platform {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
constexpr std::size_t kSignatureBytes = 64;

int DecodeChar(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '-') return 62;
  if (c == '_') return 63;
  return -1;
}

struct PkeyFree {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* p) const { EVP_MD_CTX_free(p); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;

// Accepts only text that decodes to exactly N bytes. For N = 32 that means 43 characters: 43 * 6 =
// 258 bits, which are the 256 key bits and 2 zero spare bits.
template <std::size_t N>
std::optional<std::array<std::uint8_t, N>> DecodeKey(std::string_view text) {
  auto raw = Base64UrlDecode(text);
  if (!raw || raw->size() != N) return std::nullopt;
  std::array<std::uint8_t, N> out{};
  for (std::size_t i = 0; i < N; ++i) out[i] = static_cast<std::uint8_t>((*raw)[i]);
  return out;
}

std::string KeyText(const std::array<std::uint8_t, 32>& key) {
  return Base64UrlEncode(std::string_view(reinterpret_cast<const char*>(key.data()), key.size()));
}

std::int64_t SystemNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

const char* IdentityTokenStatusName(IdentityTokenStatus status) {
  switch (status) {
    case IdentityTokenStatus::Valid: return "valid";
    case IdentityTokenStatus::Malformed: return "malformed";
    case IdentityTokenStatus::BadSignature: return "bad signature";
    case IdentityTokenStatus::Expired: return "expired";
  }
  return "?";
}

std::string Base64UrlEncode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  auto byte = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[k])); };
  for (; i + 3 <= bytes.size(); i += 3) {
    std::uint32_t v = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
    out += kAlphabet[v >> 18 & 63];
    out += kAlphabet[v >> 12 & 63];
    out += kAlphabet[v >> 6 & 63];
    out += kAlphabet[v & 63];
  }
  // One or two bytes can be left over. They go into the top of the 24-bit group, so the bits below
  // them are zero: one byte gives two characters with 4 spare bits, two bytes give three with 2
  // spare bits.
  std::size_t rest = bytes.size() - i;
  if (rest == 1) {
    std::uint32_t v = byte(i) << 16;
    out += kAlphabet[v >> 18 & 63];
    out += kAlphabet[v >> 12 & 63];
  } else if (rest == 2) {
    std::uint32_t v = byte(i) << 16 | byte(i + 1) << 8;
    out += kAlphabet[v >> 18 & 63];
    out += kAlphabet[v >> 12 & 63];
    out += kAlphabet[v >> 6 & 63];
  }
  return out;
}

std::optional<std::string> Base64UrlDecode(std::string_view text) {
  // A single character beyond a group of four carries 6 bits, too few for a byte, so the encoder
  // produces no text of this length.
  if (text.size() % 4 == 1) return std::nullopt;
  std::string out;
  out.reserve(text.size() / 4 * 3 + 2);
  std::uint32_t acc = 0;
  int bits = 0;
  for (char c : text) {
    int v = DecodeChar(c);
    if (v < 0) return std::nullopt;
    // "TQ" is 19 and 16, so acc = 19 * 64 + 16 = 1232; the byte is 1232 >> 4 = 77 ('M') and the 4
    // spare bits are zero. "TR" gives 1233, has a spare bit set and is refused. Older bits that
    // are shifted out of the 32 were already written.
    acc = (acc << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((acc >> bits) & 0xFF);
    }
  }
  // The spare bits of the last character must be zero, so each token has one spelling.
  if (bits > 0 && (acc & ((1u << bits) - 1)) != 0) return std::nullopt;
  return out;
}

std::optional<IdentityTokenSigner> IdentityTokenSigner::FromPrivateKey(std::string_view privateKey) {
  auto seed = DecodeKey<32>(privateKey);
  if (!seed) return std::nullopt;
  Pkey key(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed->data(), seed->size()));
  if (!key) return std::nullopt;
  IdentityTokenSigner signer;
  signer.seed_ = *seed;
  // The public half is derived from the seed once, here, so PublicKey needs no OpenSSL call and
  // stays in step with the signing key.
  std::size_t len = signer.public_.size();
  if (EVP_PKEY_get_raw_public_key(key.get(), signer.public_.data(), &len) != 1 || len != 32) return std::nullopt;
  return signer;
}

std::string IdentityTokenSigner::Sign(const IdentityClaims& claims) const {
  nlohmann::json payload = {{"provider", claims.provider}, {"account", claims.accountId}, {"exp", claims.expiresAt}};
  // Bytes that aren't valid UTF-8 are replaced instead of making dump throw, so such an account id
  // is signed in its altered form.
  std::string head = Base64UrlEncode(payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  Pkey key(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed_.data(), seed_.size()));
  MdCtx ctx(EVP_MD_CTX_new());
  std::array<unsigned char, kSignatureBytes> sig{};
  std::size_t sigLen = sig.size();
  // Ed25519 takes no separate digest, hence the null digest argument, and signs the whole message
  // in one call. The message is the base64url text, not the JSON behind it.
  if (!key || !ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
      EVP_DigestSign(ctx.get(), sig.data(), &sigLen, reinterpret_cast<const unsigned char*>(head.data()),
                     head.size()) != 1) {
    throw std::runtime_error("identity token signing failed");
  }
  return head + "." + Base64UrlEncode(std::string_view(reinterpret_cast<const char*>(sig.data()), sigLen));
}

std::string IdentityTokenSigner::PublicKey() const { return KeyText(public_); }

std::optional<IdentityTokenVerifier> IdentityTokenVerifier::FromPublicKey(std::string_view publicKey, Clock clock) {
  auto raw = DecodeKey<32>(publicKey);
  if (!raw) return std::nullopt;
  Pkey key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, raw->data(), raw->size()));
  if (!key) return std::nullopt;
  IdentityTokenVerifier verifier;
  verifier.public_ = *raw;
  verifier.clock_ = clock ? std::move(clock) : Clock(SystemNow);
  return verifier;
}

IdentityTokenCheck IdentityTokenVerifier::Verify(std::string_view token) const {
  // The status starts as Malformed, so each return below that doesn't set it first reports that,
  // with the claims left empty.
  IdentityTokenCheck check;
  if (token.size() > kMaxTokenBytes) return check;
  auto dot = token.find('.');
  if (dot == std::string_view::npos || token.find('.', dot + 1) != std::string_view::npos) return check;
  std::string_view head = token.substr(0, dot);
  auto payloadText = Base64UrlDecode(head);
  auto sig = Base64UrlDecode(token.substr(dot + 1));
  if (!payloadText || !sig || sig->size() != kSignatureBytes) return check;

  Pkey key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, public_.data(), public_.size()));
  MdCtx ctx(EVP_MD_CTX_new());
  // The signature is checked over the text as received, so the JSON never has to be serialised
  // again in the same way. A failure to set up OpenSSL also ends here, and the token is refused.
  if (!key || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
      EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(sig->data()), sig->size(),
                       reinterpret_cast<const unsigned char*>(head.data()), head.size()) != 1) {
    check.status = IdentityTokenStatus::BadSignature;
    return check;
  }

  // Signed by the key holder, so a payload of the wrong shape is a signer's fault: still refused.
  auto payload = engine::ParseJson<nlohmann::json>(*payloadText);
  if (!payload.is_object()) return check;
  auto provider = payload.find("provider");
  auto account = payload.find("account");
  auto exp = payload.find("exp");
  // Checking the types before the get calls keeps a wrong type from throwing and a fraction from
  // being cut: an expiry of 1.5 or "1000" is malformed.
  if (provider == payload.end() || !provider->is_string() || account == payload.end() || !account->is_string() ||
      exp == payload.end() || !exp->is_number_integer()) {
    return check;
  }
  IdentityClaims claims{provider->get<std::string>(), account->get<std::string>(), exp->get<std::int64_t>()};
  if (claims.provider.empty() || claims.accountId.empty()) return check;
  // The expiry second itself is already too late: with exp 1000 the token passes at 999 and is
  // refused at 1000.
  if (clock_() >= claims.expiresAt) {
    check.status = IdentityTokenStatus::Expired;
    return check;
  }
  check.status = IdentityTokenStatus::Valid;
  check.claims = std::move(claims);
  return check;
}

IdentityKeyPair GenerateIdentityKeyPair() {
  Pkey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
  std::array<std::uint8_t, 32> seed{}, pub{};
  std::size_t seedLen = seed.size(), pubLen = pub.size();
  // Both halves come from the same new key, and any failure throws, so the caller never gets half
  // a pair.
  if (!key || EVP_PKEY_get_raw_private_key(key.get(), seed.data(), &seedLen) != 1 ||
      EVP_PKEY_get_raw_public_key(key.get(), pub.data(), &pubLen) != 1 || seedLen != 32 || pubLen != 32) {
    throw std::runtime_error("identity key generation failed");
  }
  return {KeyText(seed), KeyText(pub)};
}

}  // namespace engine::platform
