/*
 * Seals bytes into a Base64 envelope and opens them again. EncryptRaw runs the data through
 * optional deflating, padding to one block, the header, GCM and Base64; DecryptRaw undoes these in
 * reverse and checks the header fields before it deciphers. The two directions fail differently:
 * sealing throws, while opening logs a reason and returns nullopt. The helpers at the top hold the
 * OpenSSL and zlib loops, and the same StartGcm and GcmUpdate serve both directions, so a change
 * there affects both.
 */
#include "net/envelope.h"

#include "engine/log.h"

#include <openssl/evp.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>

namespace moxa::Crypto {
namespace {

constexpr std::size_t kBlock = 16;
// EVP takes int lengths; larger inputs go through in pieces.
constexpr std::size_t kEvpChunk = std::size_t{1} << 30;
// zlib takes 32-bit lengths.
constexpr std::size_t kZlibChunk = std::size_t{1} << 30;

// Frees the context on each exit path, including the early returns in StartGcm.
struct CtxFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using Ctx = std::unique_ptr<EVP_CIPHER_CTX, CtxFree>;

// Writes byte by byte, so the header is the same on hosts of either endianness; GetBE32 is its
// inverse.
void PutBE32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 24);
  p[1] = static_cast<std::uint8_t>(v >> 16);
  p[2] = static_cast<std::uint8_t>(v >> 8);
  p[3] = static_cast<std::uint8_t>(v);
}

std::uint32_t GetBE32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | std::uint32_t{p[3]};
}

void Refuse(std::string_view why) { engine::Log::Errorf("<Crypto.Aes.DecryptRaw> envelope refused: {}", why); }

// Starts an AES-128-GCM context with the 16-byte nonce (GCM's default is 12, so its length is
// set before the nonce goes in) and feeds the associated data.
Ctx StartGcm(bool encrypt, const std::uint8_t* key, const std::uint8_t* iv, std::string_view aad) {
  Ctx ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return nullptr;
  auto init = encrypt ? EVP_EncryptInit_ex : EVP_DecryptInit_ex;
  // Chooses the cipher only. Key and nonce follow in a second init call, once the nonce length is
  // set.
  if (init(ctx.get(), EVP_aes_128_gcm(), nullptr, nullptr, nullptr) != 1) return nullptr;
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(Aes::IvSize), nullptr) != 1)
    return nullptr;
  if (init(ctx.get(), nullptr, nullptr, key, iv) != 1) return nullptr;
  int outl = 0;
  auto update = encrypt ? EVP_EncryptUpdate : EVP_DecryptUpdate;
  // A null output pointer tells EVP that these bytes are associated data: they enter the tag and
  // produce no ciphertext. Both directions must feed the same text or the tag check fails.
  if (!aad.empty() && update(ctx.get(), nullptr, &outl, reinterpret_cast<const std::uint8_t*>(aad.data()),
                             static_cast<int>(aad.size())) != 1)
    return nullptr;
  return ctx;
}

// Runs n bytes through the context; with n at 0 it succeeds without a call.
bool GcmUpdate(bool encrypt, EVP_CIPHER_CTX* ctx, std::uint8_t* out, const std::uint8_t* in, std::size_t n) {
  auto update = encrypt ? EVP_EncryptUpdate : EVP_DecryptUpdate;
  while (n > 0) {
    std::size_t piece = std::min(n, kEvpChunk);
    int outl = 0;
    // GCM works as a stream, so each update must give back as many bytes as it took; any other
    // count is treated as failure.
    if (update(ctx, out, &outl, in, static_cast<int>(piece)) != 1 || static_cast<std::size_t>(outl) != piece)
      return false;
    in += piece;
    out += piece;
    n -= piece;
  }
  return true;
}

// Compresses all of the input into one zlib stream and throws if zlib reports a stream error.
std::string Deflate(std::string_view in) {
  z_stream zs{};
  if (deflateInit(&zs, Z_DEFAULT_COMPRESSION) != Z_OK) throw std::runtime_error("deflateInit failed");
  std::string out;
  out.resize(deflateBound(&zs, static_cast<uLong>(std::min(in.size(), std::size_t{ULONG_MAX}))) + 64);
  std::size_t inPos = 0, outPos = 0;
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    // A full buffer is doubled before the next call, so deflate has room to go on.
    if (outPos == out.size()) out.resize(out.size() * 2);
    std::size_t inPiece = std::min(in.size() - inPos, kZlibChunk);
    std::size_t outPiece = std::min(out.size() - outPos, kZlibChunk);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data() + inPos));
    zs.avail_in = static_cast<uInt>(inPiece);
    zs.next_out = reinterpret_cast<Bytef*>(out.data() + outPos);
    zs.avail_out = static_cast<uInt>(outPiece);
    // Z_FINISH may be given only when this piece reaches the end of the input. Once true it stays
    // true on later rounds, as zlib expects after the first Z_FINISH.
    bool last = inPos + inPiece == in.size();
    rc = deflate(&zs, last ? Z_FINISH : Z_NO_FLUSH);
    if (rc == Z_STREAM_ERROR) {
      deflateEnd(&zs);
      throw std::runtime_error("deflate failed");
    }
    // avail_in and avail_out hold what is left over, so the differences are the bytes used and
    // written in this round.
    inPos += inPiece - zs.avail_in;
    outPos += outPiece - zs.avail_out;
  }
  deflateEnd(&zs);
  out.resize(outPos);
  return out;
}

// Inflates exactly one zlib stream that must take all of `in`; nullopt on any error, on a
// truncated stream, on bytes after its end, or past `cap` bytes of output.
std::optional<std::string> Inflate(std::string_view in, std::size_t cap) {
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) {
    Refuse("inflate could not start");
    return std::nullopt;
  }
  std::string out;
  // Starts from four times the input, at least 4096 bytes. The division by 4 in the test keeps the
  // multiplication from overflowing.
  std::size_t guess = in.size() > cap / 4 ? cap : std::max<std::size_t>(in.size() * 4, 4096);
  // The one byte past the cap makes an oversized result visible: output of exactly cap bytes
  // passes, and filling the extra byte proves there is more. For 100 input bytes and a cap of
  // 10000 the buffer grows 4097, 8194, 10001.
  out.resize(std::min(guess, cap) + 1);
  std::size_t inPos = 0, outPos = 0;
  const char* why = nullptr;
  for (;;) {
    if (outPos == out.size()) {
      if (out.size() > cap) {
        why = "inflates past the size cap";
        break;
      }
      out.resize(std::min(out.size() * 2, cap + 1));
    }
    std::size_t inPiece = std::min(in.size() - inPos, kZlibChunk);
    std::size_t outPiece = std::min(out.size() - outPos, kZlibChunk);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data() + inPos));
    zs.avail_in = static_cast<uInt>(inPiece);
    zs.next_out = reinterpret_cast<Bytef*>(out.data() + outPos);
    zs.avail_out = static_cast<uInt>(outPiece);
    int rc = inflate(&zs, Z_NO_FLUSH);
    inPos += inPiece - zs.avail_in;
    outPos += outPiece - zs.avail_out;
    if (rc == Z_STREAM_END) {
      // The stream must end exactly where the input ends, which is why DecryptRaw cuts the padding
      // spaces off first.
      if (inPos != in.size())
        why = "data after the end of the compressed stream";
      else if (outPos > cap)
        why = "inflates past the size cap";
      break;
    }
    // No progress although output space was left means inflate wants input that does not exist.
    // With the output full, the same code only asks for a larger buffer, and the loop goes on.
    if (rc == Z_BUF_ERROR && zs.avail_out != 0) {
      why = "compressed stream is truncated";
      break;
    }
    // Also catches Z_NEED_DICT, so streams that need a preset dictionary are refused.
    if (rc != Z_OK && rc != Z_BUF_ERROR) {
      why = "compressed stream is damaged";
      break;
    }
    if (outPos > cap) {
      why = "inflates past the size cap";
      break;
    }
  }
  inflateEnd(&zs);
  if (why) {
    Refuse(why);
    return std::nullopt;
  }
  out.resize(outPos);
  return out;
}

constexpr char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Reverse alphabet, built at compile time from kB64. Everything outside the alphabet is -1, "="
// included.
struct B64Table {
  std::int8_t v[256];
  constexpr B64Table() : v{} {
    for (int i = 0; i < 256; ++i) v[i] = -1;
    for (int i = 0; i < 64; ++i) v[static_cast<unsigned char>(kB64[i])] = static_cast<std::int8_t>(i);
  }
};
constexpr B64Table kB64Rev{};

// Appends U+FFFD for each maximal invalid subpart, as the usual UTF-8 decoders do.
std::string SanitizeUtf8(std::string s) {
  // Examines the sequence at i. On true, len is its length; on false, it is the number of bytes
  // one U+FFFD replaces. It is at least 1 either way, so the loops below move forward.
  auto valid = [](const std::string& t, std::size_t i, std::size_t& len) {
    auto b = [&](std::size_t k) { return static_cast<unsigned char>(t[k]); };
    unsigned char c = b(i);
    if (c < 0x80) {
      len = 1;
      return true;
    }
    std::size_t need;
    // Bounds for the second byte only. The lead bytes E0, ED, F0 and F4 narrow them to shut out
    // overlong forms, surrogates and values above U+10FFFF.
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF)
      need = 1;
    else if (c == 0xE0)
      need = 2, lo = 0xA0;
    else if (c >= 0xE1 && c <= 0xEC)
      need = 2;
    else if (c == 0xED)
      need = 2, hi = 0x9F;
    else if (c >= 0xEE && c <= 0xEF)
      need = 2;
    else if (c == 0xF0)
      need = 3, lo = 0x90;
    else if (c >= 0xF1 && c <= 0xF3)
      need = 3;
    else if (c == 0xF4)
      need = 3, hi = 0x8F;
    else {
      len = 1;
      return false;
    }
    std::size_t k = 1;
    for (; k <= need; ++k) {
      if (i + k >= t.size()) break;
      unsigned char d = b(i + k);
      if (k == 1 ? (d < lo || d > hi) : (d < 0x80 || d > 0xBF)) break;
    }
    // For E2 82 41 the loop stops at k = 2, so E2 82 becomes one U+FFFD and 41 is then read on its
    // own as "A".
    len = k;
    return k == need + 1;
  };
  std::size_t i = 0, len = 0;
  while (i < s.size() && valid(s, i, len)) i += len;
  // Valid text is returned as it came; only text with a bad sequence is rebuilt.
  if (i == s.size()) return s;
  std::string out = s.substr(0, i);
  while (i < s.size()) {
    if (valid(s, i, len))
      out.append(s, i, len);
    else
      out += "\xEF\xBF\xBD";
    i += len;
  }
  return out;
}

}  // namespace

Aes::Aes(const Key& key, const Iv& iv, std::string associatedData, std::size_t maxInflatedBytes)
    : key_(key), iv_(iv), aad_(std::move(associatedData)), maxInflated_(maxInflatedBytes) {}

// Throws instead of returning nullopt, since a bad nonce comes from the settings and not from
// received data.
Aes Aes::FromKeyText(std::string_view keyText, const EnvelopeSettings& settings) {
  auto iv = FormIv(settings.iv);
  if (!iv) throw std::invalid_argument("the envelope nonce setting must be 16 ASCII characters");
  return Aes(FormKey(keyText), *iv, settings.associatedData, settings.maxInflatedBytes);
}

Aes::Key Aes::FormKey(std::string_view keyText) {
  // One byte per UTF-16 unit of the text: ASCII as is, anything else '?'.
  std::string units;
  // Stops once 16 units are collected, so the rest of a long text has no influence on the key.
  for (std::size_t i = 0; i < keyText.size() && units.size() < KeySize;) {
    auto c = static_cast<unsigned char>(keyText[i]);
    if (c < 0x80) {
      units += static_cast<char>(c);
      ++i;
      continue;
    }
    // The lead byte gives the sequence length. A broken or cut-off sequence counts as a single
    // byte and yields one "?", while a four-byte one yields two, as it takes two UTF-16 units.
    std::size_t len = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xC2 && c <= 0xDF ? 2 : 1;
    bool ok = i + len <= keyText.size();
    for (std::size_t k = 1; ok && k < len; ++k) ok = (static_cast<unsigned char>(keyText[i + k]) & 0xC0) == 0x80;
    if (!ok) len = 1;
    units += ok && len == 4 ? "??" : "?";
    i += len;
  }
  // For "42" the numbers 0 to 9 bring the text to 12 characters, then 10 and 11 to 16:
  // "4201234567891011". The text may overshoot 16; the copy below takes only the first 16.
  for (int n = 0; units.size() < KeySize; ++n) units += std::to_string(n);
  Key key{};
  std::memcpy(key.data(), units.data(), KeySize);
  return key;
}

std::optional<Aes::Iv> Aes::FormIv(std::string_view ivText) {
  if (ivText.size() != IvSize) return std::nullopt;
  Iv iv{};
  for (std::size_t i = 0; i < IvSize; ++i) {
    auto c = static_cast<unsigned char>(ivText[i]);
    // Bytes of 0x80 and above are refused here, whereas FormKey replaces them.
    if (c >= 0x80) return std::nullopt;
    iv[i] = c;
  }
  return iv;
}

std::string Aes::EncryptRaw(std::string_view bytes, bool compress) const {
  std::string deflated;
  std::string_view data = bytes;
  if (compress) {
    deflated = Deflate(bytes);
    data = deflated;
  }
  // The header's length field has 32 bits, so the size is checked after deflating, on the data
  // that is really sealed.
  if (data.size() > std::numeric_limits<std::uint32_t>::max())
    throw std::length_error("envelope payload larger than 4 GiB");
  std::uint8_t padded[kBlock];
  std::uint32_t pad = 0;
  const auto* src = reinterpret_cast<const std::uint8_t*>(data.data());
  std::size_t len = data.size();
  // Five bytes of data get 11 spaces and become one block, so the envelope has 48 bytes, or 64
  // characters of Base64. Empty data becomes 16 spaces with a pad of 16.
  if (len < kBlock) {
    pad = static_cast<std::uint32_t>(kBlock - len);
    if (len) std::memcpy(padded, src, len);
    std::memset(padded + len, ' ', pad);
    src = padded;
    len = kBlock;
  }

  std::string env(HeaderSize + len, '\0');
  auto* out = reinterpret_cast<std::uint8_t*>(env.data());
  std::memcpy(out, Magic.data(), Magic.size());
  PutBE32(out + 4, static_cast<std::uint32_t>(len));
  PutBE32(out + 8, pad);
  // The reader must ask for the same mode, because DecryptRaw refuses an envelope whose mode
  // differs from its decompress argument.
  PutBE32(out + 12, compress ? ModeCompressed : ModePlain);

  Ctx ctx = StartGcm(true, key_.data(), iv_.data(), aad_);
  int outl = 0;
  // The order matters: the tag exists only after the final call, and it goes into the slot at
  // offset 16 that the header left free.
  if (!ctx || !GcmUpdate(true, ctx.get(), out + HeaderSize, src, len) ||
      EVP_EncryptFinal_ex(ctx.get(), out + HeaderSize + len, &outl) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(GcmTagSize), out + 16) != 1)
    throw std::runtime_error("AES-GCM encryption failed");
  return Base64Encode(env);
}

std::optional<std::string> Aes::Decrypt(std::string_view envelope, bool decompress) const {
  auto raw = DecryptRaw(envelope, decompress);
  if (!raw) return std::nullopt;
  // Only the text form is repaired; callers that need the exact bytes use DecryptRaw.
  return SanitizeUtf8(std::move(*raw));
}

std::optional<std::string> Aes::DecryptRaw(std::string_view envelope, bool decompress) const {
  auto decoded = Base64Decode(envelope);
  if (!decoded) {
    Refuse("not Base64");
    return std::nullopt;
  }
  // Has to come before the header reads and the subtraction below, which would wrap around on
  // shorter data.
  if (decoded->size() < HeaderSize) {
    Refuse("shorter than its header");
    return std::nullopt;
  }
  const auto* in = reinterpret_cast<const std::uint8_t*>(decoded->data());
  const std::size_t body = decoded->size() - HeaderSize;
  const std::uint32_t len = GetBE32(in + 4), pad = GetBE32(in + 8), mode = GetBE32(in + 12);
  // The header is not covered by the tag, so each field is checked against what it can be.
  if (std::memcmp(in, Magic.data(), Magic.size()) != 0) {
    Refuse("wrong magic");
    return std::nullopt;
  }
  if (len != body) {
    Refuse("length field does not match the data");
    return std::nullopt;
  }
  // Mirrors what EncryptRaw can write: at least one block, and padding only when the data is
  // exactly one block. A length of 16 with pad 0 is valid, as such data needed no filling.
  if (len < kBlock || (len > kBlock && pad != 0) || pad > kBlock) {
    Refuse("impossible padding count");
    return std::nullopt;
  }
  if (mode != (decompress ? ModeCompressed : ModePlain)) {
    Refuse(mode == ModePlain || mode == ModeCompressed ? "sealed in the other mode" : "unknown mode");
    return std::nullopt;
  }

  std::string plain(len, '\0');
  auto* out = reinterpret_cast<std::uint8_t*>(plain.data());
  Ctx ctx = StartGcm(false, key_.data(), iv_.data(), aad_);
  int outl = 0;
  // The expected tag must be set before the final call, which does the comparison. Until that
  // succeeds the bytes in plain are unverified, so a failure drops them.
  if (!ctx || !GcmUpdate(false, ctx.get(), out, in + HeaderSize, len) ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(GcmTagSize),
                          const_cast<std::uint8_t*>(in + 16)) != 1 ||
      EVP_DecryptFinal_ex(ctx.get(), out + len, &outl) != 1) {
    Refuse("does not authenticate (wrong key or altered)");
    return std::nullopt;
  }
  // The pad count lies outside the tag, so it is compared with the deciphered bytes: the last pad
  // characters must be spaces. This also keeps a changed count from cutting off real data in the
  // compressed case.
  if (pad > 0 && plain.find_first_not_of(' ', len - pad) != std::string::npos) {
    Refuse("padding is not spaces");
    return std::nullopt;
  }
  if (!decompress) return plain;
  // Even an empty text deflates to 8 bytes, which are sealed with 8 spaces; without this cut
  // Inflate would see them as data after the stream.
  return Inflate(std::string_view(plain).substr(0, len - pad), maxInflated_);
}

// Input shorter than a tag gives an empty first part and goes whole into the second; 20 bytes
// split into 4 and 16.
std::pair<std::string, std::string> Aes::SeparateCipherData(std::string_view cipherOutput) {
  std::size_t cut = cipherOutput.size() >= GcmTagSize ? cipherOutput.size() - GcmTagSize : 0;
  return {std::string(cipherOutput.substr(0, cut)), std::string(cipherOutput.substr(cut))};
}

std::string Aes::Bin2Hex(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out(bytes.size() * 2, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    auto c = static_cast<unsigned char>(bytes[i]);
    out[2 * i] = kHex[c >> 4];
    out[2 * i + 1] = kHex[c & 15];
  }
  return out;
}

// Takes digits of either case, while Bin2Hex writes lowercase. "7f" gives (7 << 4) | 15 = 0x7F,
// and an empty text gives an empty result.
std::optional<std::string> Aes::Hex2Bin(std::string_view hex) {
  if (hex.size() % 2) return std::nullopt;
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out(hex.size() / 2, '\0');
  for (std::size_t i = 0; i < out.size(); ++i) {
    int hi = nibble(hex[2 * i]), lo = nibble(hex[2 * i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out[i] = static_cast<char>((hi << 4) | lo);
  }
  return out;
}

std::string Aes::Base64Encode(std::string_view bytes) {
  // OpenSSL's block encoder writes the standard alphabet with "=" and no line breaks; it takes
  // int lengths, so large inputs go through in whole groups of three bytes.
  constexpr std::size_t kPiece = std::size_t{3} << 28;
  // Four characters for each started group of three bytes, plus one for the NUL that
  // EVP_EncodeBlock writes at the end; the resize below drops it. Four input bytes need 8 + 1.
  std::string out((bytes.size() + 2) / 3 * 4 + 1, '\0');
  std::size_t written = 0;
  for (std::size_t at = 0; at < bytes.size(); at += kPiece) {
    std::size_t n = std::min(kPiece, bytes.size() - at);
    written += static_cast<std::size_t>(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data() + written),
                                                        reinterpret_cast<const unsigned char*>(bytes.data() + at),
                                                        static_cast<int>(n)));
  }
  out.resize(written);
  return out;
}

std::optional<std::string> Aes::Base64Decode(std::string_view text) {
  const std::size_t n = text.size();
  if (n % 4) return std::nullopt;
  if (n == 0) return std::string();
  // Reading text[n - 2] is in range because n is at least 4 here.
  std::size_t padding = text[n - 1] == '=' ? (text[n - 2] == '=' ? 2 : 1) : 0;
  std::string out(n / 4 * 3 - padding, '\0');
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  auto* o = reinterpret_cast<std::uint8_t*>(out.data());
  // The last group is left out of the main loop only when it is padded, so a "=" met inside the
  // loop maps to -1 and is refused.
  const std::size_t full = padding ? n - 4 : n;
  for (std::size_t i = 0; i < full; i += 4) {
    int a = kB64Rev.v[in[i]], b = kB64Rev.v[in[i + 1]], c = kB64Rev.v[in[i + 2]], d = kB64Rev.v[in[i + 3]];
    // A value of -1 has its sign bit set, so the OR is negative as soon as one of the four
    // characters is invalid.
    if ((a | b | c | d) < 0) return std::nullopt;
    std::uint32_t v = (std::uint32_t(a) << 18) | (std::uint32_t(b) << 12) | (std::uint32_t(c) << 6) | std::uint32_t(d);
    *o++ = static_cast<std::uint8_t>(v >> 16);
    *o++ = static_cast<std::uint8_t>(v >> 8);
    *o++ = static_cast<std::uint8_t>(v);
  }
  if (padding) {
    const unsigned char* q = in + n - 4;
    int a = kB64Rev.v[q[0]], b = kB64Rev.v[q[1]];
    int c = padding == 1 ? kB64Rev.v[q[2]] : 0;
    if ((a | b | c) < 0) return std::nullopt;
    // The spare bits of the last character must be zero, so one text means one byte string.
    if (padding == 2 && (b & 15)) return std::nullopt;
    // With one "=" the three characters carry 18 bits for 16 bits of data, leaving 2 spare; with
    // two they carry 12 for 8, leaving 4. "QQ==" decodes to "A", while "QR==" has a spare bit set
    // and is refused.
    if (padding == 1 && (c & 3)) return std::nullopt;
    std::uint32_t v = (std::uint32_t(a) << 18) | (std::uint32_t(b) << 12) | (std::uint32_t(c) << 6);
    *o++ = static_cast<std::uint8_t>(v >> 16);
    if (padding == 1) *o++ = static_cast<std::uint8_t>(v >> 8);
  }
  return out;
}

}  // namespace moxa::Crypto
