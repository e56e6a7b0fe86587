// Mail: "mailapi/FetchMail", "mailapi/MarkMail" and "mailapi/SendMail".
#include "net/web_api.h"
#include "engine/json_text.h"
#include "net/web_api_read.h"

#include <algorithm>

namespace moxa {
namespace {

using nlohmann::json;
namespace read = webapi::read;

// The reward payload of a mail as the record holds it. A payload is a table: JSON that is not
// an array or an object gives none. The record keeps JSON; scripts read and write it as a
// table through the record's export (net/lua_exports.cpp).
std::optional<JSONNode> PayloadFromText(std::string_view text) {
  JSONNode node = engine::ParseJson<JSONNode>(text);
  if (node.is_discarded() || !(node.is_array() || node.is_object())) return std::nullopt;
  return node;
}

std::string PayloadToText(const JSONNode& payload) { return webapi::CompactJSON(payload); }

// Mail from players is sealed under the recipient's player id, the client's own mails may be
// under its user id, and mail from the server is plain Base64 of the JSON text. Only a text
// that decodes to an envelope is offered to the ciphers, so server mail logs no refusals.
std::optional<JSONNode> ReadPayload(const std::optional<Crypto::Aes>& pid, const std::optional<Crypto::Aes>& uid,
                                    const std::string& member) {
  std::optional<std::string> text = Crypto::Aes::Base64Decode(member);
  if (!text) return std::nullopt;
  const bool sealed = text->size() >= Crypto::Aes::HeaderSize &&
                      std::equal(Crypto::Aes::Magic.begin(), Crypto::Aes::Magic.end(), text->begin(),
                                 [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); });
  if (sealed) {
    text.reset();
    if (pid) text = pid->Decrypt(member, /*decompress=*/false);
    if (!text && uid) text = uid->Decrypt(member, /*decompress=*/false);
    if (!text) return std::nullopt;
  }
  return PayloadFromText(*text);
}

WebAPI::MailDesc ReadMail(const json& m, const std::optional<Crypto::Aes>& pid, const std::optional<Crypto::Aes>& uid) {
  if (!m.is_object()) throw std::runtime_error("a mail is not an object");
  WebAPI::MailDesc mail;
  mail.ID = read::Int64(read::Member(m, "MailID"));
  mail.Timestamp = read::Int64(read::Member(m, "Time"));
  mail.TTL = read::Int32(read::Member(m, "LifeTime"));
  mail.Category = read::Text(read::Member(m, "Category"));
  mail.SenderName = read::Text(read::Member(m, "SenderName"));
  mail.SenderPID = read::Text(read::Member(m, "SenderPID"));
  mail.Title = read::Text(read::Member(m, "Title"));
  mail.Text = read::Text(read::Member(m, "Text"));
  std::string payload = read::Text(read::Member(m, "Payload"));
  if (!payload.empty()) mail.Payload = ReadPayload(pid, uid, payload);
  mail.State = static_cast<WebAPI::MailDesc::States>(read::Int32(read::Member(m, "State")));
  return mail;
}

JSONNode TextOrNull(const std::optional<std::string>& text) { return text ? JSONNode(*text) : JSONNode(nullptr); }

}  // namespace

void WebAPI::GetMail(const std::optional<std::string>& category, std::optional<std::int64_t> startID,
                     GetMailCallback callback) {
  auto reader = [pid = cryptoPid_, uid = cryptoUid_, startID](const json& answer) {
    std::vector<MailDesc> mails;
    for (const json& m : read::Array(answer, "List")) {
      MailDesc mail = ReadMail(m, pid, uid);
      // The start id is exclusive here as on the server: a mail at or before it was had already.
      if (startID && mail.ID <= *startID) continue;
      mails.push_back(std::move(mail));
    }
    return std::tuple{List<MailDesc>(std::move(mails))};
  };
  auto req = CreateRequest(webapi::endpoint::FetchMail, Reply(std::move(callback), std::move(reader)));
  if (category || startID) {
    JSONNode filter = JSONNode::object();
    if (category) filter["Category"] = *category;
    if (startID) filter["BeginID"] = *startID;
    req.AddField("Filter", webapi::CompactJSON(filter));
  }
  req.Send();
}

void WebAPI::MarkMail(const std::vector<MailMark>& mailList, MarkMailCallback callback) {
  auto reader = [key = cryptoIKey_](const json& answer) {
    std::vector<std::pair<std::int64_t, ResultCode>> results;
    std::string sealed = read::Text(read::Member(answer, "FailData"));
    std::optional<std::string> text;
    if (key && !sealed.empty()) text = key->Decrypt(sealed, /*decompress=*/true);
    json list = text ? engine::ParseJson<json>(*text) : json();
    if (list.is_array()) {
      for (const json& r : list) {
        // An entry that does not say which mail and how is no result, least of all a success.
        const json* id = read::Member(r, "id");
        const json* code = read::Member(r, "r");
        if (!id || !code) continue;
        results.emplace_back(read::Int64(id), static_cast<ResultCode>(read::Int32(code)));
      }
    }
    return std::tuple{List<std::pair<std::int64_t, ResultCode>>(std::move(results))};
  };
  RequestCallback reply = Reply(std::move(callback), std::move(reader));
  if (!cryptoIKey_) {
    // Nothing to seal the changes with before a login.
    Finish(std::move(reply), ResultCode::Failed);
    return;
  }
  JSONNode changes = JSONNode::array();
  for (const auto& [id, state] : mailList) {
    JSONNode change = JSONNode::object();
    change["id"] = id;
    change["st"] = static_cast<std::int32_t>(state);
    changes.push_back(std::move(change));
  }
  CreateRequest(webapi::endpoint::MarkMail, std::move(reply))
      .AddField("d", cryptoIKey_->Encrypt(webapi::CompactJSON(changes), /*compress=*/true))
      .Send();
}

void WebAPI::SendMail(const std::vector<MailDesc>& mailList, GenericCallback callback) {
  JSONNode mails = JSONNode::array();
  for (const auto& mail : mailList) {
    JSONNode m = JSONNode::object();
    m["LifeTime"] = mail.TTL;
    m["TargetPID"] = mail.RecipientPID;
    m["Category"] = TextOrNull(mail.Category);
    m["Title"] = TextOrNull(mail.Title);
    m["Text"] = TextOrNull(mail.Text);
    if (mail.Payload)
      m["Payload"] = GenerateCrypto(mail.RecipientPID).Encrypt(PayloadToText(*mail.Payload), /*compress=*/false);
    mails.push_back(std::move(m));
  }
  CreateRequest(webapi::endpoint::SendMail, Reply(std::move(callback)))
      .AddField("Data", webapi::CompactJSON(mails))
      .Send();
}

}  // namespace moxa
