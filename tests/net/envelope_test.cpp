/*
 * Checks the sealed text format that Aes produces: a 32-byte header of magic, length, pad, mode
 * and tag, followed by the AES-GCM ciphertext, all in Base64. The small helpers take envelopes
 * apart, overwrite header fields or build zlib streams, so that a test can compare single fields
 * or forge one defect at a time. The tests go from key forming and fixed answers through round
 * trips to refusals, and end with the encoding helpers. Refusals are expected as an empty optional
 * plus an error in the log, not as exceptions; only bad settings throw.
 */
#include "net/envelope.h"

#include "engine/log.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using moxa::Crypto::Aes;
using moxa::Crypto::EnvelopeSettings;

std::string KeyString(const Aes::Key& k) { return std::string(k.begin(), k.end()); }

// The three big-endian fields that follow the 4-byte magic. The length counts the body including
// its padding, so 15 plain bytes give length 16 and pad 1.
struct Header {
  std::uint32_t length, pad, mode;
};

Header ReadHeader(const std::string& envelope) {
  auto raw = Aes::Base64Decode(envelope);
  EXPECT_TRUE(raw.has_value());
  EXPECT_GE(raw->size(), Aes::HeaderSize);
  // Reads through unsigned char because plain char may be signed, and a byte of 0x80 or more would
  // then smear its sign over the higher bits.
  auto be = [&](std::size_t at) {
    const auto* p = reinterpret_cast<const unsigned char*>(raw->data() + at);
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
  };
  return {be(4), be(8), be(12)};
}

// Overwrites four bytes in place, highest first, and does not grow the string, so at + 3 must lie
// inside it.
void PutBE32(std::string& bytes, std::size_t at, std::uint32_t v) {
  bytes[at] = static_cast<char>(v >> 24);
  bytes[at + 1] = static_cast<char>(v >> 16);
  bytes[at + 2] = static_cast<char>(v >> 8);
  bytes[at + 3] = static_cast<char>(v);
}

// Rewrites header fields of an envelope; the header is not covered by the tag, so the result
// still authenticates and only the header checks can refuse it.
std::string Patch(const std::string& envelope, std::size_t at, std::uint32_t value) {
  // The offset counts decoded bytes, hence the decoding and encoding around the write: 0 is the
  // magic, 4 the length, 8 the pad and 12 the mode.
  auto raw = *Aes::Base64Decode(envelope);
  PutBE32(raw, at, value);
  return Aes::Base64Encode(raw);
}

// compressBound gives the worst-case size for the buffer; compress2 then replaces n with the real
// size, and the string is cut to that. The level has to match the one the envelope uses, because
// the round-trip test compares stream sizes.
std::string ZlibOf(const std::string& data) {
  uLongf n = compressBound(data.size());
  std::string out(n, '\0');
  EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(data.data()),
                      data.size(), Z_DEFAULT_COMPRESSION),
            Z_OK);
  out.resize(n);
  return out;
}

// A mode-3 envelope around arbitrary bytes: sealed plain, then marked compressed.
std::string AsCompressed(const Aes& aes, const std::string& bytes) {
  // Bytes shorter than 16 would be padded with spaces and counted in the pad field, just as for a
  // real compressed body.
  return Patch(aes.EncryptRaw(bytes, false), 12, Aes::ModeCompressed);
}

// The fixed seed makes a failure repeatable, and random bytes hardly compress, so the packed form
// of a large input is about as long as the input.
std::string RandomBytes(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(gen());
  return s;
}

TEST(EnvelopeKey, FormsSixteenAsciiBytesFromAnyText) {
  struct Case {
    const char* text;
    const char* key;
  } cases[] = {
      {"7302918465102837", "7302918465102837"},       // exactly 16: unchanged
      {"P-1234567890123456789", "P-12345678901234"},  // longer: cut
      {"0123456789abcde", "0123456789abcde0"},        // 15 gains "0"
      {"abcde", "abcde01234567891"},                  // 0..9 then "10", cut
      {"", "0123456789101112"},
      {"caf\xC3\xA9-key", "caf?-key01234567"},    // non-ASCII becomes '?'
      {"\xF0\x9F\x98\x80z", "??z0123456789101"},  // outside the BMP: two UTF-16 units
      {"\xFF\xFEok", "??ok012345678910"},         // stray bytes count one each
  };
  // Short text is filled with the decimal numbers 0, 1, 2 and so on, written one after another and
  // cut at 16 characters. "abcde" takes the ten digits, and then only the "1" of "10" still fits.
  for (const auto& c : cases) EXPECT_EQ(KeyString(Aes::FormKey(c.text)), c.key) << c.text;
}

TEST(EnvelopeKey, NonceSettingMustBeSixteenAscii) {
  EnvelopeSettings s;
  s.iv = "short";
  EXPECT_THROW(Aes::FromKeyText("k", s), std::invalid_argument);
  // Fourteen ASCII letters and one two-byte character make the length right, so only the ASCII
  // check can refuse this one. Unlike key text, a nonce is neither filled up nor cut.
  s.iv = "KpRwXqLmZtVbNc\xC3\xA9";  // 16 bytes, not ASCII
  EXPECT_THROW(Aes::FromKeyText("k", s), std::invalid_argument);
  s.iv = EnvelopeSettings::kDefaultIv;
  EXPECT_NO_THROW(Aes::FromKeyText("k", s));
}

// Made once with an independent implementation: Python 3, `cryptography` 48 and zlib 1.2.13:
//   key  = the formed key text as ASCII;  data = zlib.compress(data) when compressed (level 6)
//   pad  = 16 - len(data) spaces when shorter than 16, else 0
//   out  = AESGCM(key).encrypt(iv, data, aad); tag = out[-16:], ct = out[:-16]
//   env  = bytes.fromhex("9076ab02") + struct.pack(">III", len(data), pad, mode) + tag + ct
//   base64.b64encode(env)
TEST(EnvelopeKnownAnswers, MatchIndependentImplementation) {
  EnvelopeSettings defaults;
  EnvelopeSettings other;
  other.iv = "ZYXWVUTSRQPONMLK";
  other.associatedData = "other-ad";
  // The nonce is part of the settings, so the same key, text and settings give the same envelope
  // and whole strings can be compared. For "[]" the zlib stream is 10 bytes long, which is why
  // that header carries length 16 and pad 6.
  struct Case {
    const char* keyText;
    std::string plain;
    bool compress;
    const EnvelopeSettings* settings;
    const char* envelope;
  } cases[] = {
      {"7302918465102837", "", false, &defaults, "kHarAgAAABAAAAAQAAAAAhOnr/f9CJAGFY/QHx7FUo7XX+6O6bRH7lOW/TEzL1ib"},
      {"7302918465102837", "[]", true, &defaults, "kHarAgAAABAAAAAGAAAAA8X2vvp/AYrjiqlT1ysAEO2P40UgzJRm23MP/TEzL1ib"},
      {"abcde", "0123456789abcde", false, &defaults,
       "kHarAgAAABAAAAABAAAAAm697QDOq16LO82evipgEH4TGIcTjRgVe0TxT+OzXSV2"},
      {"P-1234567890123456789", "0123456789abcdef", false, &defaults,
       "kHarAgAAABAAAAAAAAAAArvqa0iD6TGWDhE3R/EtnB2PjxukqTNM9L/UfIE7JHMq"},
      {"player-key-00015", R"({"Type":"MOXA.Trait","Identifier":"Wallet","Properties":{"GLD":1200}})", false, &defaults,
       "kHarAgAAAEUAAAAAAAAAAoxCZJ0gBh8fUud0LOodlLI6wpqjGe/ug96ihYsFQWCZQ17+PxCJQmmXKS1AdmENqtswo1AH41L/"
       "gv9uM3dFQJLRHNTwM1Gg8k+VVUhRIh7EZo+8x3c="},
      {"7302918465102837", R"({"Name":"Mira","Heroes":["h1","h1","h1","h1","h1","h1","h1"]})", true, &defaults,
       "kHarAgAAACkAAAAAAAAAA4vI/3QizRqFudqnZXDa8pWP42X4O9+rgyYEj+PeIzLvoEz0UbuE13Kre/0Pz+S5dFalwU7t3chU/A=="},
      {"sixteen-chars-ok", "settings flow", false, &other,
       "kHarAgAAABAAAAADAAAAAlG0J9w4gk2antJiE1ote2Z0Bym7IRKC2Zi8VHo7ME7f"},
  };
  for (const auto& c : cases) {
    Aes aes = Aes::FromKeyText(c.keyText, *c.settings);
    EXPECT_EQ(aes.Encrypt(c.plain, c.compress), c.envelope) << c.plain;
    std::string expected = c.plain;
    // Plain mode hands the padding back with the text, so an empty text returns as 16 spaces. A
    // compressed text returns exactly, since the padding is removed before inflating.
    if (!c.compress && expected.size() < 16) expected.resize(16, ' ');
    EXPECT_EQ(aes.Decrypt(c.envelope, c.compress), expected) << c.plain;
  }
  // Plain takes no key text, yet has to produce the same envelope as the first row.
  EXPECT_EQ(Aes::Plain(defaults).Encrypt("", false), cases[0].envelope);
}

TEST(EnvelopeRoundTrip, BothModesAcrossPaddingEdges) {
  const Aes aes = Aes::FromKeyText("round-trip-key", EnvelopeSettings{});
  // The sizes sit on both sides of the 16-byte minimum; the last one, 3 MiB, covers a large body.
  for (std::size_t n :
       {std::size_t{0}, std::size_t{1}, std::size_t{15}, std::size_t{16}, std::size_t{17}, std::size_t{3} << 20}) {
    const std::string data = RandomBytes(n, static_cast<unsigned>(n));
    SCOPED_TRACE(n);

    std::string plain = aes.EncryptRaw(data, false);
    Header h = ReadHeader(plain);
    EXPECT_EQ(h.mode, Aes::ModePlain);
    EXPECT_EQ(h.length, std::max<std::size_t>(n, 16));
    EXPECT_EQ(h.pad, n < 16 ? 16 - n : 0);
    std::string padded = data;
    if (padded.size() < 16) padded.resize(16, ' ');
    EXPECT_EQ(aes.DecryptRaw(plain, false), padded);

    std::string packed = aes.EncryptRaw(data, true);
    Header hc = ReadHeader(packed);
    EXPECT_EQ(hc.mode, Aes::ModeCompressed);
    std::string stream = ZlibOf(data);
    // Here the padding depends on the stream, not on the data. Empty data still makes an 8-byte
    // zlib stream, so its header says length 16 and pad 8.
    EXPECT_EQ(hc.length, std::max<std::size_t>(stream.size(), 16));
    EXPECT_EQ(hc.pad, stream.size() < 16 ? 16 - stream.size() : 0);
    EXPECT_EQ(aes.DecryptRaw(packed, true), data);
  }
}

TEST(EnvelopeRoundTrip, TextComesBackAsValidUtf8) {
  const Aes aes = Aes::FromKeyText("k", EnvelopeSettings{});
  EXPECT_EQ(aes.Decrypt(aes.Encrypt("h\xC3\xA9llo w\xC3\xB6rld, \xE4\xBD\xA0\xE5\xA5\xBD", true), true),
            "h\xC3\xA9llo w\xC3\xB6rld, \xE4\xBD\xA0\xE5\xA5\xBD");
  // Bytes that are not UTF-8 read back as replacement characters, never as broken text.
  EXPECT_EQ(aes.Decrypt(aes.EncryptRaw("a\xFF"
                                       "b\xE4\xBD",
                                       true),
                        true),
            "a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD");
  // Only Decrypt repairs text; DecryptRaw returns the bytes as they were sealed. In the check
  // above, the cut-off three-byte character at the end becomes a single replacement character, not
  // one for each byte.
  EXPECT_EQ(aes.DecryptRaw(aes.EncryptRaw("a\xFF", true), true), "a\xFF");
}

TEST(EnvelopeRefusal, MalformedOrForeignEnvelopesGiveNothingAndALogLine) {
  const std::string secretKey = "the-secret-player-key";
  const std::string secretText = "secret-account-json-value";
  const Aes aes = Aes::FromKeyText(secretKey, EnvelopeSettings{});
  const Aes other = Aes::FromKeyText("someone-else", EnvelopeSettings{});
  const std::string good = aes.Encrypt(secretText, false);
  const std::string goodPacked = aes.Encrypt(secretText, true);
  const std::string shortText = "tiny";
  const std::string padded = aes.Encrypt(shortText, false);  // length 16, pad 12

  // Uses the constructor directly to set a cap of 1000 bytes. Key, nonce and associated data equal
  // those of aes, so it opens the same envelopes and differs only in the cap.
  Aes capped(Aes::FormKey(secretKey), *Aes::FormIv(EnvelopeSettings::kDefaultIv),
             EnvelopeSettings::kDefaultAssociatedData, 1000);
  const std::string stream = ZlibOf(secretText);
  EnvelopeSettings otherAd;
  otherAd.associatedData = "MoxaEnv2";
  const Aes wrongAd = Aes::FromKeyText(secretKey, otherAd);

  // Each row breaks one thing, so that the named check is the one to refuse it. The good envelope
  // has a 25-byte body and pad 0: cutting the whole to 40 bytes leaves a body of 8, which
  // contradicts the length field. Pad 13 on "tiny" plus 12 spaces would claim the "y". Cutting 3
  // bytes off the stream removes only part of its 4-byte checksum.
  struct Case {
    const char* name;
    const Aes* cipher;
    std::string envelope;
    bool decompress;
    const char* reason;
  } cases[] = {
      {"another player's key", &other, good, false, "does not authenticate"},
      {"wrong associated data", &wrongAd, good, false, "does not authenticate"},
      {"not base64", &aes, "kHarAg$AAAA", false, "not Base64"},
      {"base64 with a line break", &aes, good.substr(0, 4) + "\n" + good.substr(4), false, "not Base64"},
      {"base64 with spare bits set", &aes, Aes::Base64Encode(std::string(31, 'x')).substr(0, 40) + "eB==", false,
       "not Base64"},
      {"31 bytes", &aes, Aes::Base64Encode(Aes::Base64Decode(good)->substr(0, 31)), false, "shorter than"},
      {"empty text", &aes, "", false, "shorter than"},
      {"truncated body", &aes, Aes::Base64Encode(Aes::Base64Decode(good)->substr(0, 40)), false, "length field"},
      {"bytes appended", &aes, Aes::Base64Encode(*Aes::Base64Decode(good) + "xyz"), false, "length field"},
      {"wrong magic", &aes, Patch(good, 0, 0x9076AB03), false, "wrong magic"},
      {"length field larger", &aes, Patch(good, 4, 0xFFFFFFF0u), false, "length field"},
      {"pad beyond a block", &aes, Patch(padded, 8, 17), false, "padding count"},
      {"pad on a long body", &aes, Patch(good, 8, 1), false, "padding count"},
      {"pad claims data bytes", &aes, Patch(padded, 8, 13), false, "padding is not spaces"},
      {"mode 4", &aes, Patch(good, 12, 4), false, "unknown mode"},
      {"plain read as compressed", &aes, good, true, "other mode"},
      {"compressed read as plain", &aes, goodPacked, false, "other mode"},
      {"inflate past the cap", &capped, aes.EncryptRaw(std::string(1001, 'a'), true), true, "size cap"},
      {"stream cut short", &aes, AsCompressed(aes, stream.substr(0, stream.size() - 3)), true, "truncated"},
      {"bytes after the stream", &aes, AsCompressed(aes, stream + "zz"), true, "after the end"},
      {"not a zlib stream", &aes, AsCompressed(aes, secretText), true, "damaged"},
  };
  for (const auto& c : cases) {
    // A fresh capture for each row, so that an error logged by an earlier row cannot satisfy the
    // check for this one.
    engine::LogCapture log;
    EXPECT_EQ(c.cipher->DecryptRaw(c.envelope, c.decompress), std::nullopt) << c.name;
    EXPECT_EQ(c.cipher->Decrypt(c.envelope, c.decompress), std::nullopt) << c.name;
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, c.reason)) << c.name;
    for (const auto& e : log.Entries()) {
      EXPECT_EQ(e.text.find(secretKey), std::string::npos) << c.name;
      EXPECT_EQ(e.text.find(secretText), std::string::npos) << c.name;
      // Both the key and the text contain this word, so it also catches a log line that quotes
      // only a part of them. The log messages themselves must therefore not use it.
      EXPECT_EQ(e.text.find("secret"), std::string::npos) << c.name;
    }
  }
  // At the cap itself inflation still succeeds.
  EXPECT_EQ(capped.DecryptRaw(aes.EncryptRaw(std::string(1000, 'a'), true), true), std::string(1000, 'a'));
}

// Every single-bit change of a short envelope is refused, in its bytes and in its Base64 text.
// Chosen so every header field matters: a compressed short body (pad checked by the stream's
// end) and a plain body of more than one block (pad must be 0).
TEST(EnvelopeRefusal, EverySingleBitFlipIsRefused) {
  const Aes aes = Aes::FromKeyText("flip-key", EnvelopeSettings{});
  // With "[]" the true pad is 6. A flip to 7 claims a byte of the stream that is not a space, and
  // a flip to 4 leaves two spaces after the end of the stream.
  struct Case {
    std::string envelope;
    bool decompress;
  } cases[] = {{aes.Encrypt("[]", true), true}, {aes.Encrypt("seventeen bytes!!", false), false}};
  engine::LogCapture quiet;
  for (const auto& c : cases) {
    // If the untouched envelope were refused, every flip below would pass without proving
    // anything.
    ASSERT_TRUE(aes.DecryptRaw(c.envelope, c.decompress).has_value());
    const std::string raw = *Aes::Base64Decode(c.envelope);
    for (std::size_t i = 0; i < raw.size(); ++i)
      for (int b = 0; b < 8; ++b) {
        std::string flipped = raw;
        flipped[i] = static_cast<char>(flipped[i] ^ (1 << b));
        EXPECT_FALSE(aes.DecryptRaw(Aes::Base64Encode(flipped), c.decompress).has_value())
            << "byte " << i << " bit " << b;
      }
    // Some flips leave the Base64 alphabet and others change the decoded bytes. The second
    // envelope has 49 bytes, so its last letter before "==" holds four spare bits; flipping one of
    // those would decode to the same bytes, and only a strict decoder refuses it.
    for (std::size_t i = 0; i < c.envelope.size(); ++i)
      for (int b = 0; b < 8; ++b) {
        std::string flipped = c.envelope;
        flipped[i] = static_cast<char>(flipped[i] ^ (1 << b));
        EXPECT_FALSE(aes.DecryptRaw(flipped, c.decompress).has_value()) << "char " << i << " bit " << b;
      }
  }
}

TEST(EnvelopeHelpers, HexBase64AndTagSplit) {
  // The length is given because the first byte is zero and would otherwise end the string at once.
  const std::string bytes("\x00\x01\x7f\x80\xab\xff", 6);
  EXPECT_EQ(Aes::Bin2Hex(bytes), "00017f80abff");
  EXPECT_EQ(Aes::Hex2Bin("00017F80abff"), bytes);
  // One has an odd number of digits, the others contain letters that are not hexadecimal.
  for (const char* bad : {"0", "0g", "zz00"}) EXPECT_EQ(Aes::Hex2Bin(bad), std::nullopt) << bad;

  struct B64 {
    std::string bytes;
    const char* text;
  } b64[] = {{"", ""},        {"f", "Zg=="},        {"fo", "Zm8="},
             {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {std::string("\xfb\xff", 2), "+/8="}};
  for (const auto& c : b64) {
    EXPECT_EQ(Aes::Base64Encode(c.bytes), c.text);
    EXPECT_EQ(Aes::Base64Decode(c.text), c.bytes) << c.text;
  }
  // In order: missing padding, spare bits set (twice), too few letters, no letters at all, two
  // texts joined, a character from the URL alphabet and a trailing space.
  for (const char* bad : {"Zg=", "Zh==", "Zm9=", "Z===", "====", "Zg==Zg==", "Zm-v", "Zm9v "})
    EXPECT_EQ(Aes::Base64Decode(bad), std::nullopt) << bad;

  // The tag is the last 16 bytes of the input, so 36 bytes split into 20 and 16. The envelope
  // stores the two the other way round, with the tag before the ciphertext.
  auto [ct, tag] = Aes::SeparateCipherData(std::string(20, 'c') + std::string(16, 't'));
  EXPECT_EQ(ct, std::string(20, 'c'));
  EXPECT_EQ(tag, std::string(16, 't'));
}

}  // namespace
