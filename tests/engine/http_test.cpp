/*
 * Sends requests to a server on the loopback address and checks what comes back: status, headers,
 * body, downloaded files and error states. A test registers its routes, builds and sends a
 * request, then calls Drive, which steps the runtime until no request is active. Completion,
 * progress and data handlers are set before Send and run during those steps, so their results are
 * read only after Drive. Route handlers store what the server saw in locals of the test, which are
 * checked at the same point. The encoding test at the end needs neither server nor frames.
 */
#include "engine/files.h"
#include "engine/http.h"
#include "engine/log.h"
#include "engine/runtime.h"
#include "tests/support/loopback_server.h"
#include "tests/support/runtime_fixture.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <thread>

namespace {

class HttpTest : public moxa::test::RuntimeTest {
 protected:
  // Steps frames until the request finished; handlers run only inside frames.
  void Drive(const std::shared_ptr<engine::HttpRequest>& r, double seconds = 10) {
    // The deadline turns a request that never ends into a test failure instead of a hang. The loop
    // waits for the shared active count to reach zero, so any other request in flight holds it up
    // too.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (engine::Http::Instance().ActiveCount() > 0 && std::chrono::steady_clock::now() < deadline) {
      rt().Step();
      // Gives the transfer time between frames instead of spinning.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // A fatal failure here returns from Drive only; the calling test goes on with its next line.
    ASSERT_TRUE(r->IsFinished()) << r->url();
  }
  moxa::test::LoopbackServer srv;
};

TEST_F(HttpTest, GetPostAndHeadAnswersArriveInsideFrames) {
  std::string seenCache, seenForm;
  srv.server().Get("/text", [&](const httplib::Request& req, httplib::Response& res) {
    seenCache = req.get_header_value("Cache-Control");
    res.set_content("hello", "text/plain");
  });
  srv.server().Post("/tw/accountapi/Echo", [&](const httplib::Request& req, httplib::Response& res) {
    // The server decodes the form here, so comparing these values with the originals checks the
    // whole round trip, not just the escaped text.
    seenForm = req.get_param_value("uid") + "|" + req.get_param_value("data");
    res.set_content("{\"ResultCode\":0}", "application/json");
  });
  // Registered for GET only: httplib answers HEAD through the GET route, sending the length but
  // not the 1234 bytes.
  srv.server().Get("/archive", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::string(1234, 'x'), "application/octet-stream");
  });

  bool called = false;
  auto get = engine::HttpRequest::Get(srv.Url("/text"));
  get->NoCache().OnDone([&](engine::HttpRequest& r) { called = r.Answered(); });
  get->Send();
  EXPECT_FALSE(called);  // never inside Send
  Drive(get);
  EXPECT_TRUE(called);
  EXPECT_EQ(get->status(), 200);
  EXPECT_EQ(get->body(), "hello");
  // Asked for in capitals here and in lower case for the length below: header names match whatever
  // their case.
  EXPECT_EQ(get->header("CONTENT-TYPE").value_or(""), "text/plain");
  EXPECT_EQ(seenCache, "no-cache");

  // The values hold the characters that would break an unescaped form: a space, the separators &
  // and =, quotes, and a letter of two UTF-8 bytes.
  auto post =
      engine::HttpRequest::PostForm(srv.Url("/tw/accountapi/Echo"), {{"uid", "a b&c=d"}, {"data", "{\"x\":\"ü\"}"}});
  post->Send();
  Drive(post);
  EXPECT_EQ(post->body(), "{\"ResultCode\":0}");
  EXPECT_EQ(seenForm, "a b&c=d|{\"x\":\"ü\"}");

  auto head = engine::HttpRequest::Head(srv.Url("/archive"));
  head->Send();
  Drive(head);
  EXPECT_EQ(head->header("content-length").value_or(""), "1234");
  EXPECT_EQ(head->contentLength(), 1234);
  EXPECT_TRUE(head->body().empty());
}

TEST_F(HttpTest, DownloadToFileStreamsWithProgressAndKeepsOnlyWholeFiles) {
  // 3145745 bytes; the odd 17 keep the size from being a round number of blocks, so a lost last
  // piece would show.
  const std::string big(3 * 1024 * 1024 + 17, 'a');
  srv.server().Get("/big", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(big, "application/octet-stream");
  });
  srv.server().Get("/missing", [](const httplib::Request&, httplib::Response& res) {
    res.status = 404;
    res.set_content("no such archive", "text/plain");
  });
  // Declares more bytes than it sends, then drops the connection.
  srv.server().Get("/truncated", [](const httplib::Request&, httplib::Response& res) {
    // The first call, at offset 0, sends 4096 bytes; the next, at offset 4096, returns false and
    // ends the answer far short of the declared 1000000.
    res.set_content_provider(1000000, "application/octet-stream", [](size_t offset, size_t, httplib::DataSink& sink) {
      if (offset >= 4096) return false;
      std::string chunk(4096, 'b');
      sink.write(chunk.data(), chunk.size());
      return true;
    });
  });

  auto target = dataDir_ / "Cache" / "lua";
  std::uint64_t lastProgress = 0;
  auto dl = engine::HttpRequest::Get(srv.Url("/big"));
  dl->ToFile(target).OnProgress([&](std::uint64_t got, std::uint64_t) { lastProgress = got; });
  dl->Send();
  Drive(dl);
  EXPECT_EQ(dl->status(), 200);
  EXPECT_EQ(engine::files::Read(target).value_or("").size(), big.size());
  EXPECT_TRUE(dl->body().empty());  // streamed, not held
  // The last progress report has to carry the full size, so a final piece that goes unreported
  // fails here.
  EXPECT_EQ(lastProgress, big.size());
  EXPECT_FLOAT_EQ(dl->downloadProgress(), 1.0f);

  // A 404 and a truncated body leave the good file untouched and no temporary behind.
  for (const char* path : {"/missing", "/truncated"}) {
    // Both requests aim at the file the good download left, so its size shows whether a bad answer
    // replaced it.
    auto bad = engine::HttpRequest::Get(srv.Url(path));
    bad->ToFile(target);
    bad->Send();
    Drive(bad);
    EXPECT_EQ(engine::files::Read(target).value_or("").size(), big.size()) << path;
    EXPECT_FALSE(std::filesystem::exists(target.string() + ".part")) << path;
    // A 404 is a complete answer: the request is Done, and its text is held in the body even
    // though a file was asked for. A cut connection is no answer, so it ends as Failed with an
    // error text.
    if (std::string(path) == "/missing") {
      EXPECT_EQ(bad->state(), engine::HttpState::Done);
      EXPECT_EQ(bad->status(), 404);
      EXPECT_EQ(bad->body(), "no such archive");
    } else {
      EXPECT_EQ(bad->state(), engine::HttpState::Failed);
      EXPECT_FALSE(bad->error().empty());
    }
  }
}

TEST_F(HttpTest, TransportFailuresBecomeResults) {
  srv.server().Get("/slow", [](const httplib::Request&, httplib::Response& res) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    res.set_content("late", "text/plain");
  });
  srv.server().Get("/huge", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::string(100000, 'z'), "text/plain");
  });
  engine::LogCapture log;

  struct Case {
    const char* name;
    std::shared_ptr<engine::HttpRequest> req;
  };
  // Started only to obtain a port, then stopped, so that the address is well formed but refuses
  // connections.
  moxa::test::LoopbackServer closed;
  std::string closedUrl = closed.Url("/x");
  closed.Stop();  // nothing listens there now
  auto timeout = engine::HttpRequest::Get(srv.Url("/slow"));
  // The route sleeps 1.5 seconds, five times this limit.
  timeout->Timeout(0.3);
  auto capped = engine::HttpRequest::Get(srv.Url("/huge"));
  // The route sends 100000 bytes, a hundred times the cap.
  capped->MaxBodyBytes(1000);
  std::vector<Case> cases = {
      {"refused", engine::HttpRequest::Get(closedUrl)},
      {"timeout", timeout},
      {"cap", capped},
      {"tls to a plain server", engine::HttpRequest::Get("https://127.0.0.1:" + std::to_string(srv.port()) + "/x")},
      {"file scheme", engine::HttpRequest::Get("file:///etc/hostname")},
  };
  for (auto& c : cases) {
    bool done = false;
    // Becomes true only if the handler ran and saw Failed, so a handler that is never called fails
    // the test just as a wrong state does.
    c.req->OnDone([&](engine::HttpRequest& r) { done = r.state() == engine::HttpState::Failed; });
    c.req->Send();
    Drive(c.req);
    EXPECT_TRUE(done) << c.name;
    EXPECT_FALSE(c.req->error().empty()) << c.name;
  }
  // The capture spans all five cases, so a single warning from any of them is enough.
  EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "<Http>"));
}

TEST_F(HttpTest, AbortFromADataHandlerAndAThrowingDoneHandler) {
  srv.server().Get("/stream", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::string(200000, 's'), "text/plain");
  });
  auto r = engine::HttpRequest::Get(srv.Url("/stream"));
  std::size_t got = 0;
  // Returning false from the data handler stops the transfer. That ends as Aborted, which keeps a
  // stop by choice apart from Failed; the byte count proves the handler had been given data first.
  r->OnData([&](std::string_view f) {
    got += f.size();
    return false;
  });
  r->Send();
  Drive(r);
  EXPECT_EQ(r->state(), engine::HttpState::Aborted);
  EXPECT_GT(got, 0u);

  engine::LogCapture log;
  auto t = engine::HttpRequest::Get(srv.Url("/stream"));
  // The exception must not escape the frame step: it is logged with its text, and the request
  // still finishes and leaves the active list.
  t->OnDone([](engine::HttpRequest&) { throw std::runtime_error("handler broke"); });
  t->Send();
  Drive(t);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "handler broke"));
  EXPECT_EQ(engine::Http::Instance().ActiveCount(), 0u);
}

TEST(HttpEncoding, FormFieldsAreEscaped) {
  // A space becomes a plus, and é becomes its two UTF-8 bytes, C3 A9. Only the joining = and &
  // stay bare, so those inside a name or value can't be taken for separators.
  EXPECT_EQ(engine::EncodeForm({{"a", "1 2"}, {"b&", "x=y/é"}}), "a=1+2&b%26=x%3Dy%2F%C3%A9");
  EXPECT_EQ(engine::UrlEncode("AZaz09-_.~"), "AZaz09-_.~");
}

}  // namespace
