#pragma once
// Ed25519 keys and signatures for the content pack (OpenSSL). The private key never leaves the
// build folder; the client gets the public key only.
#include <filesystem>
#include <string>
#include <string_view>

namespace moxa::pack {

struct KeyPair {
  std::string privatePem;
  std::string publicPem;
};

KeyPair GenerateKeyPair();
// The public key (PEM) of a private key (PEM); throws PackError when it is not an Ed25519 key.
std::string PublicKeyOf(std::string_view privatePem);
// Writes a new pair, or keeps the private key that is there and writes its public key again.
// The private key file is readable by its owner only. Throws PackError.
void EnsureKeyPair(const std::filesystem::path& privatePath, const std::filesystem::path& publicPath);
// The hex signature of `message`; throws PackError.
std::string SignHex(std::string_view privatePem, std::string_view message);

}  // namespace moxa::pack
