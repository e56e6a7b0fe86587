/*
 * Makes and reads Ed25519 keys and signs messages through OpenSSL. Keys travel between the
 * functions as PEM text and are parsed anew for each use by ReadPrivate, the one place that checks
 * their type. EnsureKeyPair prepares the key files, and MakePatchFiles calls SignHex for the hash
 * list.
 */
#include "tools/signing.h"

#include "core/nexus_manifest.h"
#include "engine/files.h"
#include "tools/packer.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

namespace moxa::pack {

namespace {
struct PkeyFree {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct BioFree {
  void operator()(BIO* b) const { BIO_free(b); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using Bio = std::unique_ptr<BIO, BioFree>;

// The data pointer belongs to the BIO, so the text is copied out before the caller frees it.
std::string BioText(BIO* bio) {
  char* data = nullptr;
  long len = BIO_get_mem_data(bio, &data);
  return std::string(data, static_cast<std::size_t>(len > 0 ? len : 0));
}

Pkey ReadPrivate(std::string_view pem) {
  Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  Pkey key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
  // A failed parse leaves entries in the thread's OpenSSL error queue, where later calls could
  // mistake them for their own.
  ERR_clear_error();
  if (!key || EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519)
    throw PackError("the signing key is not an Ed25519 private key in PEM form");
  return key;
}

std::string PublicPem(EVP_PKEY* key) {
  Bio bio(BIO_new(BIO_s_mem()));
  if (!bio || PEM_write_bio_PUBKEY(bio.get(), key) != 1) throw PackError("can't write the public key");
  return BioText(bio.get());
}
}  // namespace

KeyPair GenerateKeyPair() {
  Pkey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
  if (!key) throw PackError("can't generate an Ed25519 key");
  Bio bio(BIO_new(BIO_s_mem()));
  if (!bio || PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
    throw PackError("can't write the private key");
  return {BioText(bio.get()), PublicPem(key.get())};
}

std::string PublicKeyOf(std::string_view privatePem) { return PublicPem(ReadPrivate(privatePem).get()); }

// An existing private key is kept, while the public file is rewritten from it on each call, so the
// two match. A new private key is saved before its public half.
void EnsureKeyPair(const std::filesystem::path& privatePath, const std::filesystem::path& publicPath) {
  std::error_code ec;
  std::string privatePem;
  if (std::filesystem::exists(privatePath, ec)) {
    auto text = engine::files::Read(privatePath);
    if (!text) throw PackError("can't read " + privatePath.string());
    privatePem = std::move(*text);
  } else {
    privatePem = GenerateKeyPair().privatePem;
    if (!engine::files::WriteAtomic(privatePath, privatePem, true))
      throw PackError("can't write " + privatePath.string());
  }
  if (!engine::files::WriteAtomic(publicPath, PublicKeyOf(privatePem)))
    throw PackError("can't write " + publicPath.string());
}

std::string SignHex(std::string_view privatePem, std::string_view message) {
  Pkey key = ReadPrivate(privatePem);
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  // An Ed25519 signature is exactly 64 bytes; `len` goes in as the capacity and comes back as the
  // length.
  unsigned char sig[64];
  std::size_t len = sizeof sig;
  // No digest is named because Ed25519 hashes internally, and it needs the whole message in one
  // call.
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
      EVP_DigestSign(ctx.get(), sig, &len, reinterpret_cast<const unsigned char*>(message.data()), message.size()) != 1)
    throw PackError("can't sign the hash list");
  // The 64 bytes become 128 hex digits and a newline.
  return manifest::ToHex(std::string_view(reinterpret_cast<const char*>(sig), len)) + "\n";
}

}  // namespace moxa::pack
