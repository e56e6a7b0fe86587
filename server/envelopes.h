#pragma once
// The shared envelope cipher under a player's key text, with this server's envelope settings.
#include "net/envelope.h"
#include "server/api.h"

#include <optional>
#include <string>
#include <string_view>

namespace moxa::server::Envelopes {

// The text inside an envelope sealed under `keyText`, or nullopt.
inline std::optional<std::string> Open(const ServerCore& core, std::string_view keyText, std::string_view envelope,
                                       bool decompress) {
  return Crypto::Aes::FromKeyText(keyText, core.settings.envelope).Decrypt(envelope, decompress);
}

// Any bytes sealed under `keyText`.
inline std::string Seal(const ServerCore& core, std::string_view keyText, std::string_view bytes, bool compress) {
  return Crypto::Aes::FromKeyText(keyText, core.settings.envelope).EncryptRaw(bytes, compress);
}

}  // namespace moxa::server::Envelopes
