// Sealing and opening envelopes against the same work done with OpenSSL and zlib directly
// (deflate, AES-128-GCM, Base64), on the same data in the same run. Target: within 1.1x.
// Arguments: payload bytes, compressed (1) or not (0).
#include "net/envelope.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace {

using moxa::Crypto::Aes;
using moxa::Crypto::EnvelopeSettings;

// Account-like JSON: repetitive keys, varied numbers and ids, so zlib has real work to do.
std::string Payload(std::size_t n) {
  std::mt19937 gen(42);
  std::string s = "[";
  while (s.size() < n) {
    s += "{\"Type\":\"MOXA.Item\",\"Identifier\":\"hero_" + std::to_string(gen() % 500) + " [" + std::to_string(gen()) +
         "-" + std::to_string(gen()) + "]\",\"Properties\":{\"LV\":" + std::to_string(gen() % 100) +
         ",\"QTY\":" + std::to_string(gen() % 100000) + "}},";
  }
  s.resize(n);
  return s;
}

const Aes& Cipher() {
  static const Aes aes = Aes::FromKeyText("bench-player-key", EnvelopeSettings{});
  return aes;
}

// ---- the same steps with the libraries called directly ----
//
// As a competent user would write them: one cipher context per direction with the key set once
// (each call only sets the nonce again), one zlib stream per direction reset between calls, and
// the caller's bytes enciphered in place when they are not compressed.

struct Direct {
  unsigned char key[16], iv[16];
  std::string aad = EnvelopeSettings::kDefaultAssociatedData;
  EVP_CIPHER_CTX* enc = EVP_CIPHER_CTX_new();
  EVP_CIPHER_CTX* dec = EVP_CIPHER_CTX_new();
  z_stream deflater{};
  z_stream inflater{};

  Direct() {
    auto k = Aes::FormKey("bench-player-key");
    std::memcpy(key, k.data(), 16);
    std::memcpy(iv, EnvelopeSettings::kDefaultIv, 16);
    for (bool encrypt : {true, false}) {
      EVP_CIPHER_CTX* ctx = encrypt ? enc : dec;
      auto init = encrypt ? EVP_EncryptInit_ex : EVP_DecryptInit_ex;
      init(ctx, EVP_aes_128_gcm(), nullptr, nullptr, nullptr);
      EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, 16, nullptr);
      init(ctx, nullptr, nullptr, key, nullptr);
    }
    if (deflateInit(&deflater, Z_DEFAULT_COMPRESSION) != Z_OK || inflateInit(&inflater) != Z_OK)
      throw std::runtime_error("zlib");
  }
  ~Direct() {
    EVP_CIPHER_CTX_free(enc);
    EVP_CIPHER_CTX_free(dec);
    deflateEnd(&deflater);
    inflateEnd(&inflater);
  }
  Direct(const Direct&) = delete;
  Direct& operator=(const Direct&) = delete;

  // The nonce again on the keyed context, then the associated data.
  void Restart(EVP_CIPHER_CTX* ctx, bool encrypt) const {
    int outl = 0;
    (encrypt ? EVP_EncryptInit_ex : EVP_DecryptInit_ex)(ctx, nullptr, nullptr, nullptr, iv);
    (encrypt ? EVP_EncryptUpdate : EVP_DecryptUpdate)(
        ctx, nullptr, &outl, reinterpret_cast<const unsigned char*>(aad.data()), static_cast<int>(aad.size()));
  }

  std::string Seal(const std::string& in, bool compress) {
    std::string packed;
    std::string_view data = in;
    if (compress) {
      deflateReset(&deflater);
      packed.resize(deflateBound(&deflater, in.size()));
      deflater.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
      deflater.avail_in = static_cast<uInt>(in.size());
      deflater.next_out = reinterpret_cast<Bytef*>(packed.data());
      deflater.avail_out = static_cast<uInt>(packed.size());
      if (deflate(&deflater, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
      packed.resize(deflater.total_out);
      data = packed;
    }
    std::string env(32 + data.size(), '\0');
    auto* out = reinterpret_cast<unsigned char*>(env.data());
    const unsigned char header[16] = {0x90, 0x76, 0xAB, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    std::memcpy(out, header, 16);
    auto len = static_cast<std::uint32_t>(data.size());
    out[4] = static_cast<unsigned char>(len >> 24);
    out[5] = static_cast<unsigned char>(len >> 16);
    out[6] = static_cast<unsigned char>(len >> 8);
    out[7] = static_cast<unsigned char>(len);
    out[15] = compress ? 3 : 2;  // payloads here are never shorter than 16 bytes: no padding
    Restart(enc, true);
    int outl = 0;
    EVP_EncryptUpdate(enc, out + 32, &outl, reinterpret_cast<const unsigned char*>(data.data()),
                      static_cast<int>(data.size()));
    EVP_EncryptFinal_ex(enc, out + 32 + outl, &outl);
    EVP_CIPHER_CTX_ctrl(enc, EVP_CTRL_GCM_GET_TAG, 16, out + 16);
    std::string b64(4 * ((env.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(b64.data()), out, static_cast<int>(env.size()));
    b64.resize(n);
    return b64;
  }

  std::string Open(const std::string& b64, bool compress, std::size_t plainSize) {
    std::string env(b64.size() / 4 * 3, '\0');
    int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(env.data()),
                            reinterpret_cast<const unsigned char*>(b64.data()), static_cast<int>(b64.size()));
    if (n < 32) throw std::runtime_error("decode");
    std::size_t len = static_cast<std::size_t>(n) - 32 - (b64.size() - b64.find_last_not_of('=') - 1);
    auto* in = reinterpret_cast<unsigned char*>(env.data());
    std::string plain(len, '\0');
    Restart(dec, false);
    int outl = 0;
    EVP_DecryptUpdate(dec, reinterpret_cast<unsigned char*>(plain.data()), &outl, in + 32, static_cast<int>(len));
    EVP_CIPHER_CTX_ctrl(dec, EVP_CTRL_GCM_SET_TAG, 16, in + 16);
    if (EVP_DecryptFinal_ex(dec, reinterpret_cast<unsigned char*>(plain.data()) + outl, &outl) != 1)
      throw std::runtime_error("tag");
    if (!compress) return plain;
    // Best case for the direct path: it is told the size to inflate to.
    std::string out(plainSize, '\0');
    inflateReset(&inflater);
    inflater.next_in = reinterpret_cast<Bytef*>(plain.data());
    inflater.avail_in = static_cast<uInt>(plain.size());
    inflater.next_out = reinterpret_cast<Bytef*>(out.data());
    inflater.avail_out = static_cast<uInt>(out.size());
    if (inflate(&inflater, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("inflate");
    out.resize(inflater.total_out);
    return out;
  }
};

void Args(benchmark::internal::Benchmark* b) {
  for (int compress : {0, 1})
    for (long size : {1L << 10, 64L << 10, 1L << 20}) b->Args({size, compress});
}

void SetBytes(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

void BM_EnvelopeSeal(benchmark::State& state) {
  const std::string data = Payload(static_cast<std::size_t>(state.range(0)));
  const bool compress = state.range(1) != 0;
  for (auto _ : state) benchmark::DoNotOptimize(Cipher().EncryptRaw(data, compress));
  SetBytes(state);
}

void BM_DirectSeal(benchmark::State& state) {
  const std::string data = Payload(static_cast<std::size_t>(state.range(0)));
  const bool compress = state.range(1) != 0;
  Direct direct;
  // Same key, nonce and data: the two paths must give the same text.
  if (direct.Seal(data, compress) != Cipher().EncryptRaw(data, compress)) state.SkipWithError("direct path differs");
  for (auto _ : state) benchmark::DoNotOptimize(direct.Seal(data, compress));
  SetBytes(state);
}

void BM_EnvelopeOpen(benchmark::State& state) {
  const std::string data = Payload(static_cast<std::size_t>(state.range(0)));
  const bool compress = state.range(1) != 0;
  const std::string env = Cipher().EncryptRaw(data, compress);
  if (Cipher().DecryptRaw(env, compress) != data) state.SkipWithError("round trip failed");
  for (auto _ : state) benchmark::DoNotOptimize(Cipher().DecryptRaw(env, compress));
  SetBytes(state);
}

void BM_DirectOpen(benchmark::State& state) {
  const std::string data = Payload(static_cast<std::size_t>(state.range(0)));
  const bool compress = state.range(1) != 0;
  const std::string env = Cipher().EncryptRaw(data, compress);
  Direct direct;
  if (direct.Open(env, compress, data.size()) != data) state.SkipWithError("direct path differs");
  for (auto _ : state) benchmark::DoNotOptimize(direct.Open(env, compress, data.size()));
  SetBytes(state);
}

// The two paths alternate inside one loop, so both see the same machine load; "ratio" is the
// envelope's time over the direct path's (the target is 1.1 or less).
template <bool Seal>
void BM_Ratio(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  const std::string data = Payload(static_cast<std::size_t>(state.range(0)));
  const bool compress = state.range(1) != 0;
  const std::string env = Cipher().EncryptRaw(data, compress);
  Direct direct;
  Clock::duration ours{}, theirs{};
  for (auto _ : state) {
    auto t0 = Clock::now();
    if constexpr (Seal)
      benchmark::DoNotOptimize(Cipher().EncryptRaw(data, compress));
    else
      benchmark::DoNotOptimize(Cipher().DecryptRaw(env, compress));
    auto t1 = Clock::now();
    if constexpr (Seal)
      benchmark::DoNotOptimize(direct.Seal(data, compress));
    else
      benchmark::DoNotOptimize(direct.Open(env, compress, data.size()));
    auto t2 = Clock::now();
    ours += t1 - t0;
    theirs += t2 - t1;
  }
  state.counters["ratio"] =
      static_cast<double>(ours.count()) / static_cast<double>(std::max<Clock::rep>(theirs.count(), 1));
}

BENCHMARK(BM_EnvelopeSeal)->Apply(Args);
BENCHMARK(BM_DirectSeal)->Apply(Args);
BENCHMARK(BM_EnvelopeOpen)->Apply(Args);
BENCHMARK(BM_DirectOpen)->Apply(Args);
BENCHMARK_TEMPLATE(BM_Ratio, true)->Name("BM_SealRatio")->Apply(Args);
BENCHMARK_TEMPLATE(BM_Ratio, false)->Name("BM_OpenRatio")->Apply(Args);

}  // namespace
