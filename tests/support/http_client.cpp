/*
 * Sends requests through an httplib client held behind a private Impl, and copies each result into
 * a plain HttpReply that outlives it. The request methods all end in ToReply, so a failed exchange
 * comes back the same way whatever the method.
 */
#include "tests/support/http_client.h"

#include <httplib.h>

#include <strings.h>

namespace moxa::test {
namespace {

std::optional<HttpReply> ToReply(const httplib::Result& result) {
  // Empty only when the exchange itself failed: a 404 or 500 is still a reply, with its status
  // set.
  if (!result) return std::nullopt;
  HttpReply reply;
  reply.status = result->status;
  reply.body = result->body;
  for (const auto& [name, value] : result->headers) reply.headers.emplace_back(name, value);
  return reply;
}

}  // namespace

std::string HttpReply::Header(std::string_view name) const {
  // Lengths are compared first, since a string_view need not end in a null. The first match wins
  // when a header repeats.
  for (const auto& [k, v] : headers)
    if (k.size() == name.size() && strncasecmp(k.data(), name.data(), k.size()) == 0) return v;
  return "";
}

struct HttpClient::Impl {
  explicit Impl(int port) : client("127.0.0.1", port) {}
  httplib::Client client;
};

HttpClient::HttpClient(int port, bool keepAlive) : impl_(std::make_unique<Impl>(port)) {
  if (keepAlive) {
    impl_->client.set_keep_alive(true);
    impl_->client.set_tcp_nodelay(true);
    impl_->client.set_read_timeout(5, 0);
  }
}

// Defined here because unique_ptr needs the complete Impl to delete it.
HttpClient::~HttpClient() = default;

std::optional<HttpReply> HttpClient::Get(const std::string& path) { return ToReply(impl_->client.Get(path)); }

std::optional<HttpReply> HttpClient::Head(const std::string& path) { return ToReply(impl_->client.Head(path)); }

std::optional<HttpReply> HttpClient::Post(const std::string& path, const std::string& body,
                                          const std::string& contentType) {
  return ToReply(impl_->client.Post(path, body, contentType));
}

std::optional<HttpReply> HttpClient::PostForm(const std::string& path, const Fields& fields, bool multipart) {
  if (multipart) {
    httplib::MultipartFormDataItems items;
    // The empty strings are the file name and content type, which makes each part a plain field.
    for (const auto& [k, v] : fields) items.push_back({k, v, "", ""});
    return ToReply(impl_->client.Post(path, items));
  }
  httplib::Params params;
  for (const auto& [k, v] : fields) params.emplace(k, v);
  return ToReply(impl_->client.Post(path, params));
}

}  // namespace moxa::test
