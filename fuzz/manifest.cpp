// The patch files: the manifest and the hash list as they come, each written again and read
// back; the signature check of the input's hash list and signature; and Verify over a validly
// signed hash list of the input's manifest, so that reaches every check after the signature.
#include "core/nexus_manifest.h"
#include "fuzz/harness.h"
#include "tools/signing.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

namespace moxa::fuzz {
namespace {

const pack::KeyPair& Key() {
  static const pack::KeyPair key = pack::GenerateKeyPair();
  return key;
}

// pack::SignHex with the key read once: reading a PEM key costs OpenSSL more than everything
// else a run does.
std::string Sign(std::string_view message) {
  static EVP_PKEY* key = [] {
    BIO* bio = BIO_new_mem_buf(Key().privatePem.data(), static_cast<int>(Key().privatePem.size()));
    EVP_PKEY* k = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    return k;
  }();
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  unsigned char sig[64];
  std::size_t len = sizeof sig;
  bool ok = EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key) == 1 &&
            EVP_DigestSign(ctx, sig, &len, reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
  EVP_MD_CTX_free(ctx);
  MOXA_FUZZ_CHECK(ok);
  return manifest::ToHex(std::string_view(reinterpret_cast<const char*>(sig), len));
}

bool SameArchives(const std::vector<manifest::Archive>& a, const std::vector<manifest::Archive>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].name != b[i].name || a[i].crc != b[i].crc) return false;
  return true;
}

}  // namespace

// Input: manifest NUL hash list NUL signature.
void Manifest(std::string_view input) {
  auto parts = Parts(input, 3);
  std::string_view manifestText = parts[0], hashesText = parts[1], signature = parts[2];
  std::string why;

  auto archives = manifest::ParseManifest(manifestText, why);
  if (archives) {
    auto again = manifest::ParseManifest(manifest::WriteManifest(*archives), why);
    MOXA_FUZZ_CHECK(again && SameArchives(*archives, *again));
  }
  if (auto hashes = manifest::ParseHashes(hashesText, why)) {
    auto again = manifest::ParseHashes(manifest::WriteHashes(*hashes), why);
    MOXA_FUZZ_CHECK(again && again->manifest == hashes->manifest && again->archives == hashes->archives &&
                    again->sizes == hashes->sizes);
  }
  if (!signature.empty()) manifest::VerifySignature(Key().publicPem, hashesText, signature, why);

  // A hash list that vouches for this manifest and every archive it names.
  manifest::Hashes hashes{manifest::Sha256Hex(manifestText), {}, {}};
  if (archives)
    for (const auto& a : *archives) hashes.archives.emplace_back(a.name, manifest::Sha256Hex(a.name));
  std::string hashText = manifest::WriteHashes(hashes);
  auto verified = manifest::Verify(Key().publicPem, manifestText, hashText, Sign(hashText), why);
  MOXA_FUZZ_CHECK(verified.has_value() == archives.has_value());
  if (verified) MOXA_FUZZ_CHECK(SameArchives(verified->archives, *archives));
}

}  // namespace moxa::fuzz
