#pragma once
// The patch files beside the archives, shared by the client and moxa-pack:
//
//   manifest.json         ordered {"archive name": CRC-32 of the whole file, ...}; the order is
//                         the archive order everywhere (loading, asset search)
//   manifest.sha256.json  {"manifest": "<sha-256 of the exact manifest.json bytes>",
//                          "archives": {"archive name": {"sha256": "<sha-256 of the whole file>",
//                                                        "size": <its length in bytes>}, ...}}
//                         (an archive's entry may also be the bare hash text, without a size)
//   manifest.sig          hex Ed25519 signature over the exact manifest.sha256.json bytes
//
// The signature covers the hash list, the hash list covers the manifest and every archive, so
// one public key vouches for all of it. Hashes are lower-case hex.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace moxa::manifest {

inline constexpr std::string_view kManifestFile = "manifest.json";
inline constexpr std::string_view kHashesFile = "manifest.sha256.json";
inline constexpr std::string_view kSignatureFile = "manifest.sig";
// The public key (PEM) shipped in the application package.
inline constexpr std::string_view kPublicKeyFile = "content-key.pem";
inline constexpr std::size_t kMaxNameLength = 128;

// `[A-Za-z0-9._-]+`, not starting with "." (so never "." or "..").
bool IsPlainName(std::string_view name);
// A plain name of at most kMaxNameLength that is none of the patch file names above. Archive
// names are file names in the cache and on the patch server.
bool IsValidArchiveName(std::string_view name);

struct Archive {
  std::string name;
  std::uint32_t crc = 0;
};

// Parses the manifest; nothing, with the reason, when it is not one (not an object, a value
// that is not an unsigned 32-bit decimal, a name listed twice or not a valid archive name).
std::optional<std::vector<Archive>> ParseManifest(std::string_view text, std::string& why);
std::string WriteManifest(const std::vector<Archive>& archives);

struct Hashes {
  std::string manifest;
  std::vector<std::pair<std::string, std::string>> archives;  // in file order
  std::unordered_map<std::string, std::uint64_t> sizes;       // archive name -> bytes, where given
};
std::optional<Hashes> ParseHashes(std::string_view text, std::string& why);
std::string WriteHashes(const Hashes& hashes);

std::string Sha256Hex(std::string_view bytes);
std::string ToHex(std::string_view bytes);
std::optional<std::string> FromHex(std::string_view hex);

// Checks an Ed25519 signature (hex, surrounding white space ignored) of `message` with a
// public key in PEM form.
bool VerifySignature(std::string_view publicKeyPem, std::string_view message, std::string_view signatureHex,
                     std::string& why);

struct Verified {
  std::vector<Archive> archives;
  std::unordered_map<std::string, std::string> sha256;   // archive name -> hex
  std::unordered_map<std::string, std::uint64_t> sizes;  // archive name -> bytes, where given
};
// The three patch files together: the signature over the hash list, the manifest against its
// hash, the manifest's form, and a hash for every archive it lists.
std::optional<Verified> Verify(std::string_view publicKeyPem, std::string_view manifestText,
                               std::string_view hashesText, std::string_view signatureText, std::string& why);

}  // namespace moxa::manifest
