#pragma once
// The engine's log: three channels, switchable, capturable by tests.
// Messages keep the system's "<Class.Operation> text" form; the log adds nothing but the level.
#include <fmt/format.h>

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel { Info = 0, Warning = 1, Error = 2, Off = 3 };

struct LogEntry {
  LogLevel level;
  std::string text;
};

class Log {
 public:
  using Sink = std::function<void(LogLevel, std::string_view)>;

  static void Info(std::string_view text) { Write(LogLevel::Info, text); }
  static void Warning(std::string_view text) { Write(LogLevel::Warning, text); }
  static void Error(std::string_view text) { Write(LogLevel::Error, text); }

  template <typename... A>
  static void Infof(fmt::format_string<A...> f, A&&... a) {
    if (Enabled(LogLevel::Info)) Write(LogLevel::Info, fmt::format(f, std::forward<A>(a)...));
  }
  template <typename... A>
  static void Warningf(fmt::format_string<A...> f, A&&... a) {
    if (Enabled(LogLevel::Warning)) Write(LogLevel::Warning, fmt::format(f, std::forward<A>(a)...));
  }
  template <typename... A>
  static void Errorf(fmt::format_string<A...> f, A&&... a) {
    if (Enabled(LogLevel::Error)) Write(LogLevel::Error, fmt::format(f, std::forward<A>(a)...));
  }

  static void Write(LogLevel level, std::string_view text);
  static bool Enabled(LogLevel level);

  // Messages below this level are dropped (Off drops everything but captures).
  static void SetLevel(LogLevel level);
  static LogLevel GetLevel();
  // Where written lines go; the default writes to stderr. An empty sink drops output.
  static void SetSink(Sink sink);
  static void ResetSink();

  static const char* LevelName(LogLevel level);
  static bool ParseLevel(std::string_view name, LogLevel& out);
};

// Records every line written while alive, whatever the level setting; for tests.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<LogEntry> Entries() const;
  // True when some captured line of the level (any level when omitted) contains the text.
  bool Contains(std::string_view text) const;
  bool Contains(LogLevel level, std::string_view text) const;
  size_t Count(LogLevel level) const;
  void Clear();

 private:
  friend class Log;
  void Add(LogLevel level, std::string_view text);
  mutable std::mutex mutex_;
  std::vector<LogEntry> entries_;
  LogCapture* previous_ = nullptr;
};

}  // namespace engine
