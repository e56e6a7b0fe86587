// The player's key/value store on the server: list the keys, read values, write or delete them.
#include "net/web_api.h"

#include "engine/log.h"

#include <limits>
#include <stdexcept>

namespace moxa {
namespace {

using nlohmann::json;
using ResultCode = WebAPI::ResultCode;
namespace endpoint = webapi::endpoint;

// The row kind of "SetDataEx" that writes (or, with an empty value, deletes) a key.
constexpr const char* kWriteRow = "2";

std::int32_t Number(const json& v) {
  if (!v.is_number_integer()) throw std::invalid_argument("a row's number is not a whole number");
  return static_cast<std::int32_t>(v.get<std::int64_t>());
}

// The value inside an envelope exactly as it was sealed: the padding spaces that fill short
// values up to one block are taken off again, as the envelope's header counts them.
std::optional<std::string> Open(const Crypto::Aes& cipher, const std::string& envelope) {
  auto bytes = cipher.DecryptRaw(envelope, /*decompress=*/false);
  if (!bytes) return std::nullopt;
  auto raw = Crypto::Aes::Base64Decode(envelope);  // it deciphered, so the header is there
  if (!raw || raw->size() < Crypto::Aes::HeaderSize) return std::nullopt;
  auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>((*raw)[i])); };
  std::uint32_t pad = byte(8) << 24 | byte(9) << 16 | byte(10) << 8 | byte(11);
  if (pad > bytes->size()) return std::nullopt;
  bytes->resize(bytes->size() - pad);
  return bytes;
}

// JSON text for a request field; nullopt when a text in it is not UTF-8.
std::optional<std::string> Compact(const json& value) {
  try {
    return value.dump();
  } catch (const json::type_error&) {
    return std::nullopt;
  }
}

}  // namespace

void WebAPI::GetKeys(GetKeysCallback callback) {
  auto reply = Reply(std::move(callback), [](const json& a) {
    std::vector<KeyInfo> keys;
    auto data = a.find("Data");
    if (data == a.end() || data->is_null()) return std::tuple{keys};
    for (const auto& row : data->get_ref<const json::array_t&>()) {
      if (!row.is_array() || row.size() < 2) throw std::invalid_argument("a key row is not [key, number]");
      keys.push_back({row[0].get<std::string>(), Number(row[1])});
    }
    return std::tuple{std::move(keys)};
  });
  if (!IsConnected()) return Finish(std::move(reply), ResultCode::InvalidSession);
  CreateRequest(endpoint::GetKeysList, std::move(reply)).Send();
}

void WebAPI::GetData(const std::vector<std::string>& keyList, GetDataCallback callback) {
  auto reply = Reply(std::move(callback), [keys = keyList, cipher = cryptoIKey_](const json& a) {
    const auto& rows = a.at("Values").get_ref<const json::array_t&>();
    // One row per requested key; a short answer would leave keys unanswered.
    if (rows.size() < keys.size()) throw std::invalid_argument("fewer value rows than requested keys");
    std::vector<DataEntry> list;
    list.reserve(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
      const json& row = rows[i];
      if (!row.is_array() || row.size() < 3) throw std::invalid_argument("a value row is not [status, value, number]");
      DataEntry entry;
      entry.status = static_cast<ResultCode>(Number(row[0]));
      entry.key = keys[i];
      const auto& envelope = row[1].get_ref<const std::string&>();
      // A missing key comes with an empty envelope: no value, and nothing to complain about.
      if (!envelope.empty() && cipher) entry.value = Open(*cipher, envelope);
      entry.number = Number(row[2]);
      list.push_back(std::move(entry));
    }
    return std::tuple{std::move(list)};
  });
  auto keys = Compact(json(keyList));
  if (!keys) {
    engine::Log::Error("<WebAPI.GetData> a key is not UTF-8 text");
    return Finish(std::move(reply), ResultCode::ParamError);
  }
  CreateRequest(endpoint::GetDataEx, std::move(reply)).AddField("Keys", std::move(*keys)).Send();
}

void WebAPI::SetData(const StoreData& dataList, GenericCallback callback) {
  auto reply = Reply(std::move(callback));
  json rows = json::array();
  for (const auto& [key, value] : dataList) {
    if (!value.empty() && !cryptoIKey_) {
      // Not logged in: nothing to encipher with (and no session to send it with).
      return Finish(std::move(reply), ResultCode::Failed);
    }
    rows.push_back({kWriteRow, key, value.empty() ? std::string() : cryptoIKey_->Encrypt(value, false), ""});
  }
  auto data = Compact(rows);
  if (!data) {
    engine::Log::Error("<WebAPI.SetData> a key is not UTF-8 text");
    return Finish(std::move(reply), ResultCode::ParamError);
  }
  CreateRequest(endpoint::SetDataEx, std::move(reply)).AddField("Data", std::move(*data)).Send();
}

}  // namespace moxa
