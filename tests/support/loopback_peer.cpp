/*
 * Runs a LoopbackServer behind a private Impl and translates between httplib's types and the plain
 * PeerRequest and PeerAnswer. The registered lambda owns the handler and, for each matching POST,
 * decodes the form, calls the handler and copies its answer out.
 */
#include "tests/support/loopback_peer.h"

#include "tests/support/loopback_server.h"

namespace moxa::test {

struct LoopbackPeer::Impl {
  LoopbackServer server;
};

LoopbackPeer::LoopbackPeer() : impl_(std::make_unique<Impl>()) {}

LoopbackPeer::~LoopbackPeer() = default;

void LoopbackPeer::OnPost(const std::string& pattern, std::function<PeerAnswer(const PeerRequest&)> handler) {
  impl_->server.server().Post(
      pattern, [handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
        PeerRequest request;
        request.path = req.path;
        request.body = req.body;
        request.multipart = req.is_multipart_form_data();
        if (request.multipart) {
          for (const auto& [name, file] : req.files) request.fields.emplace_back(name, file.content);
        } else {
          std::size_t start = 0;
          // "a=1&b" gives ("a", "1") and ("b", ""). An empty body gives no fields, while a
          // trailing "&" gives one last field with an empty name.
          while (start <= req.body.size() && !req.body.empty()) {
            std::size_t amp = req.body.find('&', start);
            std::string pair = req.body.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
            std::size_t eq = pair.find('=');
            // Decoding comes after the split, so an encoded "&" or "=" stays inside its value;
            // `true` also turns "+" into a space.
            request.fields.emplace_back(
                httplib::detail::decode_url(pair.substr(0, eq), true),
                eq == std::string::npos ? "" : httplib::detail::decode_url(pair.substr(eq + 1), true));
            if (amp == std::string::npos) break;
            start = amp + 1;
          }
        }
        PeerAnswer answer = handler(request);
        res.status = answer.status;
        res.set_content(answer.body, answer.contentType);
      });
}

void LoopbackPeer::Stop() { impl_->server.Stop(); }

std::string LoopbackPeer::Url(const std::string& path) const { return impl_->server.Url(path); }

int LoopbackPeer::port() const { return impl_->server.port(); }

}  // namespace moxa::test
