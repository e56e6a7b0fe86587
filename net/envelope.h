#pragma once
// The payload envelope: AES-128-GCM under a key and a fixed 16-byte nonce, optionally zlib
// compressed first, carried as one Base64 text. Shared by the client and the game server, so
// it depends on nothing but OpenSSL, zlib and the engine log.
//
// Envelope bytes (all numbers unsigned, big-endian), then Base64 (standard alphabet, "="):
//   0  magic 90 76 AB 02
//   4  length of the enciphered data (after compression and padding)
//   8  number of padding spaces added (data shorter than 16 bytes is padded to 16)
//  12  mode: 2 plain, 3 zlib stream
//  16  GCM tag (16 bytes)
//  32  ciphertext (length bytes)
//
//   auto aes = moxa::Crypto::Aes::FromKeyText(pid, moxa::Crypto::EnvelopeSettings{});
//   std::string env = aes.Encrypt(json, /*compress=*/false);
//   std::optional<std::string> back = aes.Decrypt(env, false);
//
// A cipher holds only its parameters; every call builds its own cipher context, so one object
// may be used from several threads at once.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace moxa::Crypto {

// The values shared with the server. The defaults are the built-in ones; both peers must use
// the same values.
struct EnvelopeSettings {
  static constexpr const char* kDefaultPlainKey = "7302918465102837";
  static constexpr const char* kDefaultIv = "KpRwXqLmZtVbNcHs";
  static constexpr const char* kDefaultAssociatedData = "MoxaEnv1";
  static constexpr std::size_t kDefaultMaxInflatedBytes = std::size_t{16} << 20;

  // Key text of the public-profile cipher, the same for every player.
  std::string plainKey = kDefaultPlainKey;
  // The nonce of every cipher: 16 ASCII characters.
  std::string iv = kDefaultIv;
  // Authenticated, never sent.
  std::string associatedData = kDefaultAssociatedData;
  // Inflating an envelope past this many bytes fails.
  std::size_t maxInflatedBytes = kDefaultMaxInflatedBytes;
};

class Aes {
 public:
  static constexpr const char* Algorithm = "AES/GCM/NoPadding";
  static constexpr std::size_t GcmTagSize = 16;
  static constexpr std::size_t KeySize = 16;
  static constexpr std::size_t IvSize = 16;
  static constexpr std::size_t HeaderSize = 32;
  static constexpr std::uint32_t ModePlain = 2;
  static constexpr std::uint32_t ModeCompressed = 3;
  static constexpr std::array<std::uint8_t, 4> Magic{0x90, 0x76, 0xAB, 0x02};

  using Key = std::array<std::uint8_t, KeySize>;
  using Iv = std::array<std::uint8_t, IvSize>;

  Aes(const Key& key, const Iv& iv, std::string associatedData = EnvelopeSettings::kDefaultAssociatedData,
      std::size_t maxInflatedBytes = EnvelopeSettings::kDefaultMaxInflatedBytes);

  // A cipher whose key is formed from `keyText` (FormKey), with the settings' nonce, associated
  // data and inflation cap. Throws std::invalid_argument when the nonce setting is not
  // 16 characters long.
  static Aes FromKeyText(std::string_view keyText, const EnvelopeSettings& settings);
  // The public-profile cipher of these settings.
  static Aes Plain(const EnvelopeSettings& settings) { return FromKeyText(settings.plainKey, settings); }

  // Key forming: a text shorter than 16 characters gets the decimal texts 0, 1, 2, ... appended
  // until it has 16 or more; the first 16 characters are the key, each non-ASCII character
  // (counted in UTF-16 units) becoming '?'.
  static Key FormKey(std::string_view keyText);
  // The settings' nonce as bytes; nullopt unless it is exactly 16 characters.
  static std::optional<Iv> FormIv(std::string_view ivText);

  // `text` is UTF-8; the envelope of its bytes.
  std::string Encrypt(std::string_view text, bool compress) const { return EncryptRaw(text, compress); }
  // `bytes` may hold any bytes.
  std::string EncryptRaw(std::string_view bytes, bool compress) const;

  // The UTF-8 text inside an envelope (invalid sequences become U+FFFD), or nullopt.
  std::optional<std::string> Decrypt(std::string_view envelope, bool decompress) const;
  // The bytes inside an envelope, or nullopt when it is malformed, was sealed under another key,
  // was altered, was sealed in the other mode, or inflates past the cap. Without `decompress`
  // the padding spaces are part of the result. Each refusal logs one line naming the reason
  // (never the content or the key).
  std::optional<std::string> DecryptRaw(std::string_view envelope, bool decompress) const;

  // GCM output as ciphertext then tag: (all but the last 16 bytes, the last 16).
  static std::pair<std::string, std::string> SeparateCipherData(std::string_view cipherOutput);
  static std::string Bin2Hex(std::string_view bytes);
  // nullopt for an odd length or a character that is not a hexadecimal digit.
  static std::optional<std::string> Hex2Bin(std::string_view hex);

  static std::string Base64Encode(std::string_view bytes);
  // Strict: standard alphabet, "=" padding to a multiple of 4, no whitespace, zero spare bits.
  static std::optional<std::string> Base64Decode(std::string_view text);

  const std::string& associatedData() const { return aad_; }
  std::size_t maxInflatedBytes() const { return maxInflated_; }

 private:
  Key key_;
  Iv iv_;
  std::string aad_;
  std::size_t maxInflated_;
};

}  // namespace moxa::Crypto
