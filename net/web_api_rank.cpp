// Leaderboards: "accountapi/ReadRanks" and "accountapi/SaveRank".
#include "net/web_api.h"
#include "engine/json_text.h"
#include "net/web_api_read.h"

namespace moxa {
namespace {

using nlohmann::json;
namespace read = webapi::read;

// The cycle selection: an index (-1 the running cycle), or below -1 a count back from it.
JSONNode TimeSelection(std::int32_t cycle) {
  JSONNode time = JSONNode::object();
  // From -1 up the value is sent unchanged. Below that it becomes a distance from the running
  // cycle, so -2 gives 2 - 1 = 1 and -3 gives 2.
  if (cycle >= -1) {
    time["Mode"] = 0;
    time["CycleIndex"] = cycle;
  } else {
    time["Mode"] = 1;
    // Widened before the negation because the lowest int32 has no positive counterpart:
    // -2147483648 becomes 2147483647 here instead of overflowing.
    time["CountBack"] = -static_cast<std::int64_t>(cycle) - 1;
  }
  return time;
}

}  // namespace

void WebAPI::ReadRank(const RankReadDesc& input, RankReadCallback callback) {
  auto reader = [](const json& answer) {
    // "Data" is a text holding the JSON array.
    json data = engine::ParseJson<json>(read::Text(read::Member(answer, "Data")), true);
    read::RequireArray(data, "the board");
    // Element 0 describes the board and may be missing or null; any other value that is not an
    // array throws.
    const json* head = read::At(data, 0);
    if (head && !head->is_null()) read::RequireArray(*head, "the board's head");
    std::vector<RankRow> rows;
    // Rows start at 1, after the head. One malformed row throws and so drops the whole board, not
    // just that row.
    for (std::size_t i = 1; i < data.size(); ++i) {
      const json& r = read::RequireArray(data[i], "a board row");
      // [name, pid, score, rank, remark], delivered with the rank first.
      rows.push_back({read::Text(read::At(r, 0)), read::Text(read::At(r, 1)), read::Int32(read::At(r, 3)),
                      read::Int32(read::At(r, 2)), read::Text(read::At(r, 4))});
    }
    const json none;
    const json& h = head ? *head : none;
    return std::tuple{read::Int32(read::At(h, 0)), read::Int64(read::At(h, 1)), read::Int32(read::At(h, 2)),
                      List<RankRow>(std::move(rows))};
  };
  auto req = CreateRequest(webapi::endpoint::ReadRanks, Reply(std::move(callback), reader));
  req.AddField("Index", input.Name);
  req.AddField("BranchNumber", std::to_string(input.Branch));
  req.AddField("FilterCond", std::to_string(static_cast<std::int32_t>(input.Filter)));
  req.AddField("Sort", std::to_string(static_cast<std::int32_t>(input.Order)));
  // The bounds go as a pair; with 0 and -1 neither is sent.
  if (input.Minima >= 0 && input.Maxima >= 0) {
    req.AddField("MinValue", std::to_string(input.Minima));
    req.AddField("MaxValue", std::to_string(input.Maxima));
  }
  if (input.IDs) {
    // Made an array up front, so that an empty list is written as [] and not as null.
    JSONNode ids = JSONNode::array();
    for (const auto& id : *input.IDs) ids.push_back(id);
    req.AddField("IDs", webapi::CompactJSON(ids));
  }
  req.AddField("Time", webapi::CompactJSON(TimeSelection(input.Cycle)));
  // An empty guild id counts as none, and the field is left out.
  if (input.GuildID && !input.GuildID->empty()) req.AddField("GuildID", *input.GuildID);
  req.AddField("Ret", webapi::rank::kColumns);
  req.Send();
}

void WebAPI::SaveRank(const std::vector<RankSaveDesc>& input, RankSaveCallback callback) {
  // The rows are positional, so the order of the values matters; an absent remark or guild id goes
  // as an empty text to keep its place.
  JSONNode rows = JSONNode::array();
  for (const auto& r : input)
    rows.push_back(JSONNode::array(
        {r.Name, r.Score, r.Branch, r.Remark.value_or(""), r.LifeTime, r.Cycle, r.GuildID.value_or("")}));
  // The answer's content is not read: the callback's list is empty whatever the server returned.
  auto reader = [](const json&) { return std::tuple{List<std::tuple<std::int32_t, std::int32_t, std::int32_t>>()}; };
  CreateRequest(webapi::endpoint::SaveRank, Reply(std::move(callback), reader))
      .AddField("Data", webapi::CompactJSON(rows))
      .Send();
}

}  // namespace moxa
