// The account store through the client: values enciphered under the player's key, written,
// read back and deleted on the real server.
#include "tests/e2e/client_fixture.h"

#include <algorithm>
#include <set>

namespace moxa::test {
namespace {

using nlohmann::json;
using Entries = std::vector<WebAPI::DataEntry>;

// All store calls need a session, so the login belongs to SetUp. Set, Get and Keys go through the
// client and its cipher, while RawSet goes round it to put rows on the server that the client
// would not write.
class StoreTest : public ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    ASSERT_EQ(LogIn(), RC::OK);
  }
  RC Set(const WebAPI::StoreData& data) {
    return AwaitCode([&](auto cb) { api_->SetData(data, cb); });
  }
  std::tuple<RC, std::vector<WebAPI::KeyInfo>> Keys() {
    return Await<std::vector<WebAPI::KeyInfo>>([&](auto cb) { api_->GetKeys(cb); });
  }
  std::tuple<RC, Entries> Get(const std::vector<std::string>& keys) {
    return Await<Entries>([&](auto cb) { api_->GetData(keys, cb); });
  }
  // A set, because the tests care which keys exist and not in what order the server lists them.
  std::set<std::string> KeySet() {
    auto [code, keys] = Keys();
    EXPECT_EQ(code, RC::OK);
    std::set<std::string> out;
    for (auto& k : keys) out.insert(k.key);
    return out;
  }
  // Rows written with the client's session but not through the client.
  json RawSet(const json& rows) {
    // The rows travel as JSON text within one form field, and their values are stored as given,
    // without being enciphered.
    return Post("accountapi/SetDataEx", {{"SessionID", *api_->Session()}, {"Data", rows.dump()}}).body;
  }
};

TEST_F(StoreTest, ValuesComeBackByteForByteAndAnEmptyValueDeletes) {
  EXPECT_EQ(KeySet(), std::set<std::string>{}) << "a new account has no keys";

  const std::string objectJson = R"({"Type":"MOXA.Trait","Identifier":"Wallet","Properties":{"GLD":1}})";
  std::string large(200 * 1024, '\0');
  // The repeating alphabet makes lost or shifted parts of the 204,800 bytes visible, which a
  // single repeated letter would not.
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>('a' + i % 26);
  struct Case {
    std::string key;
    // The lengths 15, 16 and 17 lie around the AES block of 16 bytes, and the values ending in
    // spaces must keep them. The control bytes are given with the length 6, since a plain literal
    // would end at the NUL. The UTF-8 literal is split after \x9F because the following "e" would
    // be read as another hex digit.
    std::string value;
  } cases[] = {
      {"one byte", "a"},
      {"fifteen bytes", std::string(15, 'x')},
      {"sixteen bytes", "0123456789abcdef"},
      {"seventeen bytes", "0123456789abcdefg"},
      {"short with trailing spaces of its own", "ab  "},
      {"sixteen ending in spaces", "abcdefghijklm   "},
      {"only spaces", "   "},
      {"UTF-8",
       "Gr\xC3\xBC\xC3\x9F"
       "e, \xE4\xB8\x96\xE7\x95\x8C \xF0\x9F\x8C\xB8"},
      {"NUL and control bytes", std::string("a\0b\n\t\r", 6)},
      {"object JSON", objectJson},
      {"long enough for multipart", std::string(300, 'm')},
      {"large", large},
      {"[Item] key with brackets & symbols", "x"},
  };
  WebAPI::StoreData data;
  std::vector<std::string> keys;
  for (const auto& c : cases) {
    data.emplace_back(c.key, c.value);
    keys.push_back(c.key);
  }
  ASSERT_EQ(Set(data), RC::OK);
  EXPECT_EQ(KeySet(), std::set<std::string>(keys.begin(), keys.end()));

  std::reverse(keys.begin(), keys.end());  // answers follow the request's order
  auto [code, entries] = Get(keys);
  ASSERT_EQ(code, RC::OK);
  ASSERT_EQ(entries.size(), keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    // The keys were reversed but the cases were not, so the index runs backwards: with 13 cases,
    // answer 0 belongs to case 12.
    const auto& c = cases[keys.size() - 1 - i];
    EXPECT_EQ(entries[i].key, c.key);
    EXPECT_EQ(entries[i].status, RC::OK) << c.key;
    ASSERT_TRUE(entries[i].value) << c.key;
    EXPECT_EQ(*entries[i].value, c.value) << c.key;
  }

  // The server holds envelopes under the player's key, not the values.
  auto raw = Post("accountapi/GetDataEx", {{"SessionID", *api_->Session()}, {"Keys", R"(["object JSON"])"}});
  // The first entry of the answer, and in it the field after the key, which is the stored text.
  const std::string envelope = raw.body["Values"][0][1].get<std::string>();
  // The plain value contains the word Wallet, so finding it here would mean that the value was
  // stored readable.
  EXPECT_EQ(envelope.find("Wallet"), std::string::npos);
  auto opened = Crypto::Aes::FromKeyText(*api_->CryptoKey(), Crypto::EnvelopeSettings{}).Decrypt(envelope, false);
  EXPECT_EQ(opened, objectJson);

  // One write changes a value and deletes another.
  ASSERT_EQ(Set({{"UTF-8", "changed"}, {"object JSON", ""}}), RC::OK);
  EXPECT_EQ(KeySet().count("object JSON"), 0u);
  // A key without a row still gets its entry, in the place where it was asked for. A deleted key
  // and one never written look the same.
  auto [after, list] = Get({"object JSON", "UTF-8", "never written"});
  ASSERT_EQ(after, RC::OK);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].status, RC::NotExist);
  EXPECT_FALSE(list[0].value);
  EXPECT_EQ(list[1].status, RC::OK);
  EXPECT_EQ(list[1].value, "changed");
  EXPECT_EQ(list[2].key, "never written");
  EXPECT_EQ(list[2].status, RC::NotExist);
  EXPECT_FALSE(list[2].value);
}

TEST_F(StoreTest, ValuesThatDoNotDecipherComeBackAsNoneAndTheOthersAreRead) {
  // Capturing starts before the reads, since the refusal is logged while the values are being
  // deciphered.
  engine::LogCapture log;
  const auto settings = Crypto::EnvelopeSettings{};
  std::string good = Crypto::Aes::FromKeyText(*api_->CryptoKey(), settings).Encrypt("mine", false);
  std::string altered = good;
  // Picks whichever of A and B is not there already, so the text surely changes while its length
  // stays the same.
  altered[40] = altered[40] == 'A' ? 'B' : 'A';
  const std::string foreign = Crypto::Aes::FromKeyText("another-players-key", settings).Encrypt("theirs", false);
  ASSERT_EQ(RawSet(json::array({json::array({"2", "altered", altered, ""}), json::array({"2", "foreign", foreign, ""}),
                                json::array({"2", "not an envelope", "plain text", ""})}))
                .value("ResultCode", -1),
            0);
  // Written through the client beside the three bad rows, to show that they don't spoil the
  // reading of a good one.
  ASSERT_EQ(Set({{"good", "mine"}}), RC::OK);

  auto [code, list] = Get({"altered", "good", "foreign", "not an envelope"});
  ASSERT_EQ(code, RC::OK);
  ASSERT_EQ(list.size(), 4u);
  EXPECT_FALSE(list[0].value);
  EXPECT_EQ(list[1].value, "mine");
  EXPECT_FALSE(list[2].value);
  EXPECT_FALSE(list[3].value);
  // The status tells only that the row exists. A caller has to look at the value as well, because
  // OK without a value means that it could not be deciphered, while NotExist means that there is
  // no row.
  for (const auto& e : list) EXPECT_EQ(e.status, RC::OK) << e.key;
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "envelope refused"));
}

}  // namespace
}  // namespace moxa::test
