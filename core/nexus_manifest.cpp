/*
 * Reads and writes the two JSON lists that describe the content and checks them with OpenSSL.
 * Verify ties the rest together: the signature vouches for the hash list, the hash list for the
 * manifest text, and its archive hashes for the archives named there. Each step runs only after
 * the one before has passed, and the first refusal ends the call with its reason in why. No state
 * is kept between calls.
 */
#include "core/nexus_manifest.h"

#include "engine/json_text.h"

#include <nlohmann/json.hpp>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cctype>
#include <memory>
#include <set>

namespace moxa::manifest {

namespace {
using ojson = nlohmann::ordered_json;

// Parses a JSON object and refuses member names repeated at the top level, which a plain
// parse would silently merge.
std::optional<ojson> ParseObject(std::string_view text, const char* what, std::string& why) {
  std::set<std::string> seen;
  std::string repeated;
  // Members of the outermost object arrive with depth 1. The callback keeps every value and notes
  // the first repeat, which is reported after the parse.
  ojson::parser_callback_t cb = [&](int depth, ojson::parse_event_t event, ojson& parsed) {
    if (event == ojson::parse_event_t::key && depth == 1) {
      auto name = parsed.get<std::string>();
      if (!seen.insert(name).second && repeated.empty()) repeated = name;
    }
    return true;
  };
  std::size_t at = 0;
  // Text that JsonRefusal objects to never reaches the parser; it becomes a discarded value, which
  // is also what the parser returns for bad JSON with exceptions off.
  ojson doc = engine::JsonRefusal(text, engine::JsonMaxDepth(), at).empty()
                  ? ojson::parse(text.begin(), text.end(), cb, false)
                  : ojson(ojson::value_t::discarded);
  if (doc.is_discarded()) {
    why = std::string(what) + " is not valid JSON";
    return std::nullopt;
  }
  if (!doc.is_object()) {
    why = std::string(what) + " is not a JSON object";
    return std::nullopt;
  }
  if (!repeated.empty()) {
    why = std::string(what) + " lists \"" + repeated + "\" twice";
    return std::nullopt;
  }
  return doc;
}

// Takes a number or decimal text and refuses fractions, negative values and anything over 32 bits.
// The text "42" becomes 4, then 4 * 10 + 2 = 42.
std::optional<std::uint32_t> ToCrc(const ojson& v) {
  if (v.is_number_unsigned()) {
    auto n = v.get<std::uint64_t>();
    if (n <= 0xffffffffu) return static_cast<std::uint32_t>(n);
    return std::nullopt;
  }
  if (v.is_number_integer()) {
    auto n = v.get<std::int64_t>();
    if (n >= 0 && n <= 0xffffffffll) return static_cast<std::uint32_t>(n);
    return std::nullopt;
  }
  if (v.is_string()) {
    const auto& s = v.get_ref<const std::string&>();
    // Ten digits are enough for 4294967295 and can't overflow the 64-bit sum; 4294967296 passes
    // the loop but fails the range test after it.
    if (s.empty() || s.size() > 10) return std::nullopt;
    std::uint64_t n = 0;
    for (char c : s) {
      if (c < '0' || c > '9') return std::nullopt;
      n = n * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (n <= 0xffffffffu) return static_cast<std::uint32_t>(n);
  }
  return std::nullopt;
}

// Lower case only, because digests are compared as text with the output of ToHex, and upper-case
// digits would never match.
bool IsHexDigest(const std::string& s) {
  if (s.size() != 64) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

struct PkeyFree {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
struct BioFree {
  void operator()(BIO* b) const { BIO_free(b); }
};
}  // namespace

// Names are joined to folder paths and the patch address, so separators and a leading dot are
// refused: "a/b" fails at the slash, "../a" at its first character, and "level-1.bundle" passes.
bool IsPlainName(std::string_view name) {
  if (name.empty() || name.front() == '.') return false;
  for (char c : name) {
    bool ok =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

bool IsValidArchiveName(std::string_view name) {
  if (!IsPlainName(name) || name.size() > kMaxNameLength) return false;
  // An archive with one of these names would share its path or address with a patch file.
  return name != kManifestFile && name != kHashesFile && name != kSignatureFile && name != kPublicKeyFile;
}

std::optional<std::vector<Archive>> ParseManifest(std::string_view text, std::string& why) {
  auto doc = ParseObject(text, "the manifest", why);
  if (!doc) return std::nullopt;
  std::vector<Archive> out;
  // ordered_json keeps members in text order, so the list keeps the manifest order that asset
  // lookup depends on.
  for (auto it = doc->begin(); it != doc->end(); ++it) {
    if (!IsValidArchiveName(it.key())) {
      why = "the manifest names an invalid archive \"" + it.key() + "\"";
      return std::nullopt;
    }
    auto crc = ToCrc(it.value());
    if (!crc) {
      why = "the manifest's CRC of \"" + it.key() + "\" is not an unsigned 32-bit number";
      return std::nullopt;
    }
    out.push_back({it.key(), *crc});
  }
  return out;
}

std::string WriteManifest(const std::vector<Archive>& archives) {
  ojson doc = ojson::object();
  for (auto& a : archives) doc[a.name] = a.crc;
  return doc.dump(2) + "\n";
}

std::optional<Hashes> ParseHashes(std::string_view text, std::string& why) {
  auto doc = ParseObject(text, "the hash list", why);
  if (!doc) return std::nullopt;
  Hashes out;
  auto m = doc->find("manifest");
  if (m == doc->end() || !m->is_string() || !IsHexDigest(m->get<std::string>())) {
    why = "the hash list has no manifest hash";
    return std::nullopt;
  }
  out.manifest = m->get<std::string>();
  auto a = doc->find("archives");
  if (a == doc->end() || !a->is_object()) {
    why = "the hash list has no archive hashes";
    return std::nullopt;
  }
  for (auto it = a->begin(); it != a->end(); ++it) {
    // An entry is the digest itself or an object with sha256 and size; hash points to the digest
    // in either form and is null when the object lacks one. The object form must give a size,
    // while the plain form leaves no entry in sizes.
    const ojson* hash = &it.value();
    if (it.value().is_object()) {
      auto sha = it.value().find("sha256");
      auto size = it.value().find("size");
      if (size == it.value().end() || !size->is_number_unsigned()) {
        why = "the hash list's size of \"" + it.key() + "\" is not a whole number of bytes";
        return std::nullopt;
      }
      out.sizes[it.key()] = size->get<std::uint64_t>();
      hash = sha != it.value().end() ? &*sha : nullptr;
    }
    if (!hash || !hash->is_string() || !IsHexDigest(hash->get<std::string>())) {
      why = "the hash list's hash of \"" + it.key() + "\" is not a SHA-256";
      return std::nullopt;
    }
    out.archives.emplace_back(it.key(), hash->get<std::string>());
  }
  return out;
}

// Writes both entry forms that ParseHashes reads. A signature covers the exact text, so the indent
// and final newline belong to what is signed.
std::string WriteHashes(const Hashes& hashes) {
  ojson doc = ojson::object();
  doc["manifest"] = hashes.manifest;
  ojson archives = ojson::object();
  for (auto& [name, hex] : hashes.archives) {
    auto size = hashes.sizes.find(name);
    if (size == hashes.sizes.end())
      archives[name] = hex;
    else
      archives[name] = ojson{{"sha256", hex}, {"size", size->second}};
  }
  doc["archives"] = std::move(archives);
  return doc.dump(2) + "\n";
}

std::string ToHex(std::string_view bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  // As unsigned char, bytes from 0x80 up can't become a negative index; 0xaf gives 10 and 15, so
  // "af".
  for (unsigned char c : bytes) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

std::optional<std::string> FromHex(std::string_view hex) {
  // Two digits make one byte, so an odd count is refused: "4a" gives 4 * 16 + 10 = 74.
  if (hex.size() % 2) return std::nullopt;
  auto val = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  out.reserve(hex.size() / 2);
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    int hi = val(hex[i]), lo = val(hex[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<char>(hi * 16 + lo));
  }
  return out;
}

std::string Sha256Hex(std::string_view bytes) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  // A failed digest gives empty text, which differs from any 64-digit hash, so callers see a
  // mismatch.
  if (EVP_Digest(bytes.data(), bytes.size(), md, &len, EVP_sha256(), nullptr) != 1) return {};
  return ToHex(std::string_view(reinterpret_cast<const char*>(md), len));
}

bool VerifySignature(std::string_view publicKeyPem, std::string_view message, std::string_view signatureHex,
                     std::string& why) {
  std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(publicKeyPem.data(), static_cast<int>(publicKeyPem.size())));
  std::unique_ptr<EVP_PKEY, PkeyFree> key(bio ? PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr) : nullptr);
  if (!key || EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519) {
    why = "the public key is not an Ed25519 key in PEM form";
    return false;
  }
  // Trims white space such as a final newline, so that 128 hex digits decode to the required 64
  // bytes.
  while (!signatureHex.empty() && std::isspace(static_cast<unsigned char>(signatureHex.back())))
    signatureHex.remove_suffix(1);
  while (!signatureHex.empty() && std::isspace(static_cast<unsigned char>(signatureHex.front())))
    signatureHex.remove_prefix(1);
  auto sig = FromHex(signatureHex);
  if (!sig || sig->size() != 64) {
    why = "the signature is not a hex Ed25519 signature";
    return false;
  }
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  // Ed25519 does its own hashing, so no digest is named and the message goes in whole with one
  // call. Errors may come back as negative numbers, so only 1 counts as a match.
  bool ok = ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
            EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(sig->data()), sig->size(),
                             reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
  if (!ok) why = "the signature does not match";
  return ok;
}

std::optional<Verified> Verify(std::string_view publicKeyPem, std::string_view manifestText,
                               std::string_view hashesText, std::string_view signatureText, std::string& why) {
  // Checked on the raw text before any parsing, so JSON without a valid signature is never read.
  if (!VerifySignature(publicKeyPem, hashesText, signatureText, why)) {
    why = "the hash list is refused: " + why;
    return std::nullopt;
  }
  auto hashes = ParseHashes(hashesText, why);
  if (!hashes) return std::nullopt;
  if (Sha256Hex(manifestText) != hashes->manifest) {
    why = "the manifest does not match its signed hash";
    return std::nullopt;
  }
  auto archives = ParseManifest(manifestText, why);
  if (!archives) return std::nullopt;
  Verified out;
  for (auto& [name, hex] : hashes->archives) out.sha256.emplace(name, hex);
  out.sizes = std::move(hashes->sizes);
  // Every archive needs a hash, which lets AcceptManifest look it up without a test. A hash
  // without a manifest entry is kept and refuses nothing.
  for (auto& a : *archives) {
    if (!out.sha256.count(a.name)) {
      why = "the hash list has no hash of \"" + a.name + "\"";
      return std::nullopt;
    }
  }
  out.archives = std::move(*archives);
  return out;
}

}  // namespace moxa::manifest
