// The envelope opener: the input as an envelope text, and as the payload of an envelope that
// authenticates but whose header fields the input alters (the tag does not cover the header),
// opened with and without inflation; then the sealing round trip of the payload.
#include "core/lua_json.h"
#include "fuzz/harness.h"
#include "net/envelope.h"

#include <cstring>

namespace moxa::fuzz {

using Crypto::Aes;

const Aes& EnvelopeCipher() {
  // A small inflation cap, so a bomb is refused quickly.
  static const Aes aes = [] {
    Crypto::EnvelopeSettings settings;
    settings.maxInflatedBytes = 1 << 20;
    return Aes::FromKeyText("fuzz-player-4711", settings);
  }();
  return aes;
}

namespace {

void Open(std::string_view envelope) {
  const Aes& aes = EnvelopeCipher();
  for (bool inflate : {false, true}) {
    auto raw = aes.DecryptRaw(envelope, inflate);
    auto text = aes.Decrypt(envelope, inflate);
    MOXA_FUZZ_CHECK(raw.has_value() == text.has_value());
    if (!raw) continue;
    MOXA_FUZZ_CHECK(luajson::IsValidUtf8(*text));
    if (inflate) MOXA_FUZZ_CHECK(raw->size() <= aes.maxInflatedBytes());
  }
}

}  // namespace

// Input: 12 bytes XORed into the header's length, padding and mode fields, then the payload.
void Envelope(std::string_view input) {
  Open(input);

  char fields[12] = {};
  std::memcpy(fields, input.data(), std::min<std::size_t>(input.size(), sizeof fields));
  std::string_view payload = input.substr(std::min<std::size_t>(input.size(), sizeof fields));
  const Aes& aes = EnvelopeCipher();
  std::string sealed = aes.EncryptRaw(payload, false);
  auto bytes = Aes::Base64Decode(sealed);
  MOXA_FUZZ_CHECK(bytes && bytes->size() >= Aes::HeaderSize);
  for (std::size_t i = 0; i < sizeof fields; ++i) (*bytes)[4 + i] ^= fields[i];
  Open(Aes::Base64Encode(*bytes));

  for (bool compress : {false, true}) {
    if (compress && payload.size() > aes.maxInflatedBytes()) continue;
    auto back = aes.DecryptRaw(aes.EncryptRaw(payload, compress), compress);
    MOXA_FUZZ_CHECK(back.has_value());
    // Unsealed and uncompressed, a payload shorter than a block keeps its padding spaces.
    MOXA_FUZZ_CHECK(back->substr(0, payload.size()) == payload);
    MOXA_FUZZ_CHECK(back->find_first_not_of(' ', payload.size()) == std::string::npos);
    MOXA_FUZZ_CHECK(compress ? back->size() == payload.size()
                             : back->size() == std::max<std::size_t>(payload.size(), 16));
  }
  auto hex = Aes::Hex2Bin(Aes::Bin2Hex(payload));
  MOXA_FUZZ_CHECK(hex && *hex == payload);
  auto b64 = Aes::Base64Decode(Aes::Base64Encode(payload));
  MOXA_FUZZ_CHECK(b64 && *b64 == payload);
}

}  // namespace moxa::fuzz
