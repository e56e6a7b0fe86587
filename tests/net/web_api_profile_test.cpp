// Public profiles: what the server stores and answers, and how far another player's payload is
// trusted.
#include "tests/net/live_server_fixture.h"

namespace moxa::test {
namespace {

using nlohmann::json;
using Profile = WebAPI::Profile;
using Profiles = WebAPI::List<Profile>;

// The smallest export that still names its player. The identifier is what a reader's client
// compares with the requested id, and the extra text serves to make an export large.
std::string Export(const std::string& identifier, const std::string& extra = "") {
  return json{{"Type", "Account"}, {"Identifier", identifier}, {"Properties", {{"Note", extra}}}}.dump();
}

class ProfileTest : public LiveServerTest {
 protected:
  // The full flag asks for the payload as well; without it the payload stays absent in each
  // profile.
  std::tuple<RC, Profiles> Read(Player& reader, const std::vector<std::string>& ids, bool full) {
    return Await<RC, Profiles>([&](auto cb) { reader->GetProfile(ids, full, cb); });
  }
};

TEST_F(ProfileTest, OneProfilePerRequestedIdInRequestOrderPayloadOnlyWhenFull) {
  Player& alma = NewPlayer();
  Player& bert = NewPlayer();
  Player& reader = NewPlayer();  // has no profile of its own

  // Money and Stage are set to values other than 0, so that reading 0 back below proves they are
  // not returned.
  Profile a;
  a.SubSrvID = 3;
  a.Name = "Alma";
  a.FBName = "alma.fb";
  a.Icon = R"({"Avatar":"a1","Frame":"f2"})";
  a.Brief = R"({"Memoir":"hello","Server":3})";
  a.Country = "TW";
  a.Payload = Export(alma.pid, "everything");
  a.Money = 5;
  a.Stage = 305;
  ASSERT_EQ(AwaitCode([&](auto cb) { alma->SetProfile(a, cb); }), RC::OK);
  Profile b;
  b.Name = "Bert";
  b.Icon = R"({"Avatar":"b9"})";
  b.Brief = "";  // sent empty, stored empty
  ASSERT_EQ(AwaitCode([&](auto cb) { bert->SetProfile(b, cb); }), RC::OK);

  struct Row {
    std::string pid, name, fbName, icon, brief, country;
    std::int32_t subSrv, lastLogin, platform;
    std::optional<std::string> payload;  // with the full flag only
  };
  // Bert stands before alma and an unknown id comes between the players, so the answer must follow
  // the request and not the order of creation or of ids. An id nobody has still gets a row, with 0
  // for login time and platform. The reader, who never wrote a profile, does have those two.
  const std::vector<Row> rows = {
      {bert.pid, "Bert", "", *b.Icon, "", "", 0, static_cast<std::int32_t>(kStart), 3, std::nullopt},
      {alma.pid, "Alma", "alma.fb", *a.Icon, *a.Brief, "TW", 3, static_cast<std::int32_t>(kStart), 3, *a.Payload},
      {"999999", "", "", "", "", "", 0, 0, 0, std::nullopt},
      {reader.pid, "", "", "", "", "", 0, static_cast<std::int32_t>(kStart), 3, std::nullopt},
      {"not-a-player-id", "", "", "", "", "", 0, 0, 0, std::nullopt},
  };
  std::vector<std::string> ids;
  for (const auto& r : rows) ids.push_back(r.pid);

  for (bool full : {false, true}) {
    auto [code, profiles] = Read(reader, ids, full);
    ASSERT_EQ(code, RC::OK) << full;
    ASSERT_TRUE(profiles.has_value());
    // Must hold before the loop, which walks both lists by the same index.
    ASSERT_EQ(profiles->size(), rows.size()) << full;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const Row& want = rows[i];
      const Profile& got = (*profiles)[i];
      SCOPED_TRACE("row " + std::to_string(i) + (full ? " full" : " brief"));
      EXPECT_EQ(got.PID, want.pid);
      EXPECT_EQ(got.Name, want.name);
      EXPECT_EQ(got.FBName, want.fbName);
      EXPECT_EQ(got.Icon, want.icon);
      EXPECT_EQ(got.Brief, want.brief);
      EXPECT_EQ(got.Country, want.country);
      EXPECT_EQ(got.SubSrvID, want.subSrv);
      EXPECT_EQ(got.LastLoginTime, want.lastLogin);
      EXPECT_EQ(got.Platform, want.platform);
      // Bert stored no payload, so his stays absent in the full read too.
      EXPECT_EQ(got.Payload, full ? want.payload : std::nullopt);
      EXPECT_EQ(got.GuildID, std::nullopt);  // the server has no guilds and says "0"
      EXPECT_EQ(got.Money, 0);               // never read back
      EXPECT_EQ(got.Stage, 0);
    }
  }

  // A later write changes only what it sends.
  Profile rename;
  rename.Name = "Alma B.";
  ASSERT_EQ(AwaitCode([&](auto cb) { alma->SetProfile(rename, cb); }), RC::OK);
  auto [code, after] = Read(reader, {alma.pid}, true);
  ASSERT_EQ(code, RC::OK);
  ASSERT_EQ(after->size(), 1u);
  EXPECT_EQ(after->at(0).Name, "Alma B.");
  EXPECT_EQ(after->at(0).Brief, a.Brief);
  EXPECT_EQ(after->at(0).Payload, a.Payload);
  // The rename left this field at its default, and that 0 replaced alma's 3. A caller who wants to
  // keep the value has to fill it in on every write.
  EXPECT_EQ(after->at(0).SubSrvID, 0);  // always sent

  // No session needed to read; a write without one is not sent.
  Player& stranger = NewPlayer();
  // Empties just the session and keeps the rest of the identity, so the two calls below differ in
  // nothing but their need for one.
  stranger->SetIdentity(stranger.uid, stranger.pid, stranger.ikey, "");
  EXPECT_EQ(std::get<0>(Read(stranger, {alma.pid}, false)), RC::OK);
  EXPECT_EQ(AwaitCode([&](auto cb) { stranger->SetProfile(rename, cb); }), RC::InvalidSession);
}

TEST_F(ProfileTest, AnotherPlayersPayloadIsKeptOnlyWhenItIsTheirs) {
  // Lowers the cap to 16 KiB so that an export of 64 KiB is enough to pass it. The test's own
  // sealing uses separate settings and is not bound by this.
  clientEnvelope_.maxInflatedBytes = 16 << 10;
  Player& owner = NewPlayer();
  Player& other = NewPlayer();
  Player& reader = NewPlayer();
  // Profile payloads are sealed in a way every client can open, not under the owner's key. Opening
  // one therefore proves nothing about who it belongs to, and the identifier inside has to match
  // the requested id.
  const Crypto::Aes plain = Crypto::Aes::Plain(Crypto::EnvelopeSettings{});
  const std::string big = Export(owner.pid, std::string(64 << 10, 'x'));

  // A payload is kept when it opens, inflates within the cap and names the requested player. The
  // identifier must be a text: the right digits written as a number are refused. The JSON null is
  // kept without naming anybody.
  struct Case {
    const char* what;
    std::string stored;  // the "Payload" field as the server gets it
    std::optional<std::string> read;
  } cases[] = {
      {"the owner's export", plain.Encrypt(Export(owner.pid), true), Export(owner.pid)},
      {"null", plain.Encrypt("null", true), "null"},
      {"claims another player", plain.Encrypt(Export(other.pid), true), std::nullopt},
      {"claims the reader", plain.Encrypt(Export(reader.pid), true), std::nullopt},
      {"no identifier", plain.Encrypt(R"({"Type":"Account","Properties":{}})", true), std::nullopt},
      {"identifier as a number", plain.Encrypt(R"({"Identifier":)" + owner.pid + "}", true), std::nullopt},
      {"an array", plain.Encrypt("[1,2]", true), std::nullopt},
      {"not JSON", plain.Encrypt("{\"Identifier\":", true), std::nullopt},
      {"inflates past the cap", plain.Encrypt(big, true), std::nullopt},
      {"not compressed", plain.Encrypt(Export(owner.pid), false), std::nullopt},
      {"under another key", Crypto::Aes::FromKeyText(owner.pid, {}).Encrypt(Export(owner.pid), true), std::nullopt},
      {"not an envelope", "aGVsbG8=", std::nullopt},
  };
  // Makes sure that row tests the inflated size: 64 KiB of one letter shrinks far below the cap,
  // so the sealed text alone would not be too large.
  ASSERT_LT(plain.Encrypt(big, true).size(), 16u << 10);  // small on the wire, large inflated
  engine::LogCapture quiet;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Posted by hand, because the client would seal the payload itself and could not store most of
    // these forms. Each write replaces the payload of the row before.
    auto stored =
        PostAs(owner, "accountapi/SetProfile",
               {{"SubSrvID", "0"}, {"NickName", "Owner"}, {"Payload", c.stored}, {"Money", "0"}, {"Stage", "0"}});
    ASSERT_EQ(stored.value("ResultCode", -1), 0);
    auto [code, profiles] = Read(reader, {owner.pid}, true);
    ASSERT_EQ(code, RC::OK);  // a payload that is not taken does not fail the read
    ASSERT_EQ(profiles->size(), 1u);
    EXPECT_EQ(profiles->at(0).Name, "Owner");
    EXPECT_EQ(profiles->at(0).Payload, c.read);
  }
  // The same stored export is refused when it is read as another player's.
  PostAs(owner, "accountapi/SetProfile",
         {{"SubSrvID", "0"}, {"Payload", plain.Encrypt(Export(other.pid), true)}, {"Money", "0"}, {"Stage", "0"}});
  // The owner now stores an export that names the other player. It must show up neither under the
  // owner's id, which it does not match, nor under the other's, who never stored it.
  auto [code, both] = Read(reader, {other.pid, owner.pid}, true);
  ASSERT_EQ(code, RC::OK);
  EXPECT_EQ(both->at(0).Payload, std::nullopt);  // the other player stored none
  EXPECT_EQ(both->at(1).Payload, std::nullopt);
}

TEST_F(ProfileTest, AWholeAccountExportTravelsWhole) {
  // Large and hardly compressible, as the export of a grown account can be.
  std::string filler;
  // A fixed seed gives the same text on each run, and unsigned arithmetic wraps without undefined
  // behaviour.
  std::uint32_t x = 12345;
  for (int i = 0; i < 200'000; ++i) {
    x = x * 1103515245u + 12345u;
    // Uses the upper half of the number, as the low bits of such a generator repeat quickly. A
    // random letter out of 26 carries about 4.7 bits, so 200,000 of them cannot be squeezed much
    // below 117,000 bytes.
    filler += static_cast<char>('a' + (x >> 16) % 26);
  }
  Player& owner = NewPlayer();
  Player& reader = NewPlayer();
  Profile p;
  p.Name = "Owner";
  p.Payload = Export(owner.pid, filler);
  ASSERT_EQ(AwaitCode([&](auto cb) { owner->SetProfile(p, cb); }), RC::OK);
  auto [code, profiles] = Read(reader, {owner.pid}, true);
  ASSERT_EQ(code, RC::OK);
  ASSERT_EQ(profiles->size(), 1u);
  EXPECT_EQ(profiles->at(0).Payload, p.Payload);
}

class ProfileWireTest : public WireTest {
 protected:
  // Reads through the client that talks to the scripted server, so the rows in the answer can be
  // malformed at will.
  std::tuple<RC, Profiles> Read(const std::vector<std::string>& ids, bool full) {
    return Await<RC, Profiles>([&](auto cb) { api_->GetProfile(ids, full, cb); });
  }
};

TEST_F(ProfileWireTest, RequestFieldsAndColumns) {
  struct Case {
    std::vector<std::string> ids;
    bool full;
    // Compared as text, so the blank after the comma is part of the form. No ids at all still
    // sends an empty array.
    std::string pidField;
  } requests[] = {
      {{"100001", "100002"}, false, R"(["100001", "100002"])"},
      {{"100001"}, true, R"(["100001"])"},
      {{}, false, "[]"},
      {{"a\"b"}, false, R"(["a\"b"])"},  // a quote inside an id cannot end the text
  };
  // Serves all four requests. Although ids were asked for, an answer without rows gives an empty
  // list that is not padded to their number.
  Answer(R"({"ResultCode":0,"Data":[]})");
  for (const auto& c : requests) {
    auto [code, profiles] = Read(c.ids, c.full);
    EXPECT_EQ(code, RC::OK);
    EXPECT_EQ(profiles, Profiles(std::vector<Profile>{}));
    EXPECT_EQ(Last().path, "/tw/accountapi/GetMultiProfile");
    // Flag 10 asks for the payload and is left out of a brief read. The answer then has one column
    // less, which moves each later column forward by one.
    EXPECT_EQ(Last().fields, (Fields{{"PID", c.pidField},
                                     {"Flags", c.full ? "[ 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 ]"
                                                      : "[ 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15 ]"}}));
  }

  // Answers the real server never gives: guilds, numbers as text, extra rows.
  const std::string sealed = Crypto::Aes::Plain({}).Encrypt(Export("7"), true);
  // Counting from 0, a brief row has the guild in column 9, the logout in 12 and the sub server in
  // 13. In a full row the payload takes column 9 and these move to 10, 13 and 14. Reading one
  // layout as the other would mix up the payload and the guild.
  struct Column {
    const char* what;
    bool full;
    json row;
    std::optional<std::string> guild, payload;
    // Numbers may come as text. What cannot be read, like "abc", or lies past the end of a short
    // row counts as 0. A guild of "0" means none, while a guild column that is missing altogether
    // reads as an empty text.
    std::int32_t platform, subSrv, logout;
  } columns[] = {
      {"brief read: guild in column 9", false, json::array({1, "n", "", 0, 0, "", "", "", "", "G7", 0, 0, 9, 4}), "G7",
       std::nullopt, 1, 4, 9},
      {"full read: empty payload, guild in column 10", true,
       json::array({2, "n", "", 0, 0, "", "", "", "", "", "0", 0, 0, 8, 5}), std::nullopt, std::nullopt, 2, 5, 8},
      {"full read with payload", true, json::array({3, "n", "", 0, 0, "", "", "", "", sealed, "G1", 0, 0, 0, 6}), "G1",
       Export("7"), 3, 6, 0},
      {"numbers as text", false, json::array({"12", "n", "", "3", "4", "", "", "", "", "0", "0", "0", "7", "2"}),
       std::nullopt, std::nullopt, 12, 2, 7},
      {"unreadable numbers and a short row", false, json::array({"abc", "n", "", true}), "", std::nullopt, 0, 0, 0},
  };
  for (const auto& c : columns) {
    SCOPED_TRACE(c.what);
    // The same row is sent twice for a single requested id, so the client has one row too many to
    // ignore.
    AnswerJson(json{{"ResultCode", 0}, {"Data", {c.row, c.row}}});
    auto [code, profiles] = Read({"7"}, c.full);
    ASSERT_EQ(code, RC::OK);
    ASSERT_EQ(profiles->size(), 1u);  // rows past the requested ids are not read
    const Profile& p = profiles->at(0);
    EXPECT_EQ(p.PID, "7");
    EXPECT_EQ(p.Name, "n");
    EXPECT_EQ(p.GuildID, c.guild);
    EXPECT_EQ(p.Payload, c.payload);
    EXPECT_EQ(p.Platform, c.platform);
    EXPECT_EQ(p.SubSrvID, c.subSrv);
    EXPECT_EQ(p.LastLogoutTime, c.logout);
  }

  // A failed read gives no list; a row that is not a row fails the read.
  Answer(R"({"ResultCode":10})");
  EXPECT_EQ(Read({"7"}, false), std::make_tuple(RC::NotExist, Profiles()));
  engine::LogCapture quiet;
  // The server reports success here, so the failure comes from the client's reading. Compare the
  // unreadable numbers above, which cost a field its value but not the whole read.
  Answer(R"({"ResultCode":0,"Data":["not a row"]})");
  EXPECT_EQ(Read({"7"}, false), std::make_tuple(RC::Failed, Profiles()));
}

TEST_F(ProfileWireTest, WriteSendsThePresentTextsAndAlwaysMoneyAndStage) {
  Profile p;
  p.Name = "Nova";
  EXPECT_EQ(AwaitCode([&](auto cb) { api_->SetProfile(p, cb); }), RC::OK);
  EXPECT_EQ(Last().path, "/tw/accountapi/SetProfile");
  // Absent texts are left out, so the server keeps what it had. The three numbers cannot be absent
  // and go out even when nobody set them.
  EXPECT_EQ(Last().fields,
            (Fields{{"SessionID", kSession}, {"SubSrvID", "0"}, {"NickName", "Nova"}, {"Money", "0"}, {"Stage", "0"}}));

  Profile all;
  all.SubSrvID = 2;
  // Present but empty, so it must be sent as an empty field and clear the name instead of being
  // left out like an absent one.
  all.Name = "";
  all.FBName = "fb";
  all.Icon = "{}";
  all.Brief = "{\"Rank\":12}";
  all.Country = "EN";
  all.Payload = Export(kPid);
  all.Money = 7;
  all.Stage = 305;
  all.Platform = 1;  // never sent
  all.PID = kPid;
  EXPECT_EQ(AwaitCode([&](auto cb) { api_->SetProfile(all, cb); }), RC::OK);
  Fields sent = Last().fields;
  // Ten fields are the session and nine of the profile's own, without PID and Platform. The check
  // also guards the indexes used below.
  ASSERT_EQ(sent.size(), 10u);
  const std::vector<std::string> names = {"SessionID", "SubSrvID", "NickName", "FBName", "IconID",
                                          "Brief",     "Country",  "Payload",  "Money",  "Stage"};
  // The order of the fields is part of the form, and the checks by index after the loop rely on
  // it.
  for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(sent[i].first, names[i]);
  EXPECT_EQ(sent[2].second, "");
  EXPECT_EQ(sent[5].second, "{\"Rank\":12}");
  EXPECT_EQ(sent[8].second, "7");
  EXPECT_EQ(sent[9].second, "305");
  // Any client can read the payload back, compressed.
  EXPECT_EQ(Crypto::Aes::Plain({}).Decrypt(sent[7].second, true), Export(kPid));
}

}  // namespace
}  // namespace moxa::test
