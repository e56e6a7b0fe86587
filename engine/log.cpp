/*
 * Hands each message to the innermost capture first and then, if its level passes the threshold,
 * to the one sink. A single mutex guards the capture pointer and the sink and stays locked while
 * the sink runs, so a sink must not write to the log or replace itself. Captures form a chain
 * through previous_, each guarding its entries with its own mutex.
 */
#include "engine/log.h"

#include <atomic>
#include <cstdio>

namespace engine {
namespace {

std::atomic<LogLevel> g_level{LogLevel::Info};
std::mutex g_mutex;
LogCapture* g_capture = nullptr;

void DefaultSink(LogLevel level, std::string_view text) {
  // The view need not end in a NUL, so its length is passed as the precision.
  std::fprintf(stderr, "[%s] %.*s\n", Log::LevelName(level), static_cast<int>(text.size()), text.data());
}

Log::Sink& SinkRef() {
  // Built on first use, so a message logged during static initialisation already finds a sink.
  static Log::Sink sink = DefaultSink;
  return sink;
}

}  // namespace

void Log::Write(LogLevel level, std::string_view text) {
  std::lock_guard lock(g_mutex);
  if (g_capture) g_capture->Add(level, text);
  // Comes after the capture: at level Warning an Info message is captured but not printed.
  if (level < g_level.load() || g_level.load() == LogLevel::Off) return;
  if (auto& sink = SinkRef()) sink(level, text);
}

bool Log::Enabled(LogLevel level) {
  // A capture takes every level, so callers that ask first must not skip messages, even at Off.
  if (g_capture) return true;
  auto current = g_level.load();
  return current != LogLevel::Off && level >= current;
}

void Log::SetLevel(LogLevel level) { g_level = level; }
LogLevel Log::GetLevel() { return g_level; }

void Log::SetSink(Sink sink) {
  std::lock_guard lock(g_mutex);
  // An empty sink is accepted: Write tests for it and prints nothing, while captures still fill.
  SinkRef() = std::move(sink);
}

void Log::ResetSink() { SetSink(DefaultSink); }

const char* Log::LevelName(LogLevel level) {
  switch (level) {
    case LogLevel::Info: return "info";
    case LogLevel::Warning: return "warning";
    case LogLevel::Error: return "error";
    case LogLevel::Off: return "off";
  }
  return "?";
}

bool Log::ParseLevel(std::string_view name, LogLevel& out) {
  for (auto level : {LogLevel::Info, LogLevel::Warning, LogLevel::Error, LogLevel::Off}) {
    if (name == LevelName(level)) {
      out = level;
      return true;
    }
  }
  return false;
}

LogCapture::LogCapture() {
  std::lock_guard lock(g_mutex);
  previous_ = g_capture;
  g_capture = this;
}

LogCapture::~LogCapture() {
  std::lock_guard lock(g_mutex);
  // Puts the outer capture back, so captures must end in the reverse order of their creation, as
  // nested scopes do.
  g_capture = previous_;
}

void LogCapture::Add(LogLevel level, std::string_view text) {
  std::lock_guard lock(mutex_);
  entries_.push_back({level, std::string(text)});
  // Outer captures receive the message too; locks are taken from inner to outer.
  if (previous_) previous_->Add(level, text);
}

std::vector<LogEntry> LogCapture::Entries() const {
  std::lock_guard lock(mutex_);
  return entries_;
}

bool LogCapture::Contains(std::string_view text) const {
  std::lock_guard lock(mutex_);
  for (auto& e : entries_)
    if (e.text.find(text) != std::string::npos) return true;
  return false;
}

bool LogCapture::Contains(LogLevel level, std::string_view text) const {
  std::lock_guard lock(mutex_);
  for (auto& e : entries_)
    if (e.level == level && e.text.find(text) != std::string::npos) return true;
  return false;
}

size_t LogCapture::Count(LogLevel level) const {
  std::lock_guard lock(mutex_);
  size_t n = 0;
  for (auto& e : entries_)
    if (e.level == level) ++n;
  return n;
}

void LogCapture::Clear() {
  std::lock_guard lock(mutex_);
  entries_.clear();
}

}  // namespace engine
