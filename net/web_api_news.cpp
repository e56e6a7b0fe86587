// News files, game-log batches and the server-wide counters: "toolapi/GetNewsInfo",
// "logapi/GameLog3" and "accountapi/UpdateGlobalKeyValue".
#include "net/web_api.h"
#include "net/web_api_read.h"

#include <cmath>

namespace moxa {
namespace {

using nlohmann::json;
namespace read = webapi::read;

// Texts stay texts; everything else is a number. JSON has no NaN or infinity, and a null in
// their place would get the whole batch refused, so they go as 0.
JSONNode LogCell(const WebAPI::LogValue& value) {
  struct Visitor {
    JSONNode operator()(std::monostate) const { return 0.0; }
    JSONNode operator()(bool b) const { return b ? 1.0 : 0.0; }
    JSONNode operator()(std::int64_t n) const { return static_cast<double>(n); }
    JSONNode operator()(double d) const { return std::isfinite(d) ? d : 0.0; }
    JSONNode operator()(const std::string& s) const { return s; }
  };
  return std::visit(Visitor{}, value);
}

}  // namespace

void WebAPI::GetNews(GetNewsCallback callback) {
  auto reader = [key = cryptoIKey_](const json& answer) {
    std::vector<NewsFile> files;
    for (const json& entry : read::Array(answer, "l")) {
      if (!entry.is_object()) throw std::runtime_error("a news entry is not an object");
      NewsFile f{read::Text(read::Member(entry, "k")), read::Text(read::Member(entry, "n")), std::nullopt};
      if (key) f.Data = key->DecryptRaw(read::Text(read::Member(entry, "d")), /*decompress=*/true);
      files.push_back(std::move(f));
    }
    return std::tuple{List<NewsFile>(std::move(files))};
  };
  CreateRequest(webapi::endpoint::GetNewsInfo, Reply(std::move(callback), std::move(reader)))
      .AddField("t", "1")
      .AddField("m", "0")
      .Send();
}

void WebAPI::SendLog(const std::vector<LogEntry>& logEntries, GenericCallback callback) {
  // One member per log id, in the order of each id's first entry.
  JSONNode batch = JSONNode::object();
  for (const auto& entry : logEntries) {
    JSONNode& member = batch[entry.LogID];
    if (member.is_null()) {
      member["data"] = JSONNode::array();
      member["child_index"] = 0;
    }
    JSONNode row = JSONNode::array();
    for (const auto& v : entry.Values) row.push_back(LogCell(v));
    member["data"].push_back(std::move(row));
  }
  CreateRequest(webapi::endpoint::GameLog3, Reply(std::move(callback)))
      .AddField("Data", webapi::CompactJSON(batch))
      .Send();
}

void WebAPI::UpdateGlobalKeyValue(const std::string& key, double value, GlobalValueCallback callback) {
  auto reader = [](const json& answer) { return std::tuple{read::Double(read::Member(answer, "Value"))}; };
  CreateRequest(webapi::endpoint::UpdateGlobalKeyValue, Reply(std::move(callback), reader))
      .AddField("Key", key)
      .AddField("Value", webapi::DecimalText(value))
      .Send();
}

}  // namespace moxa
