#pragma once
// Runs a program to its end with its standard error on a pipe read line by line, timing the
// lines that hold given marks from exec (benchmarks of whole client processes).
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace moxa::bench {

struct TimedProcess {
  using Clock = std::chrono::steady_clock;
  Clock::time_point exec, end;
  // Per mark: when its first and its last line came in (the epoch when none did).
  std::vector<Clock::time_point> first, last;
  static double Ms(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
  }
};

// Throws with the program's log when it cannot start, fails, or never writes one of the marks.
inline TimedProcess RunTimed(const std::vector<std::string>& args, const std::vector<std::string>& marks) {
  using Clock = TimedProcess::Clock;
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("no pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  TimedProcess run;
  run.first.assign(marks.size(), Clock::time_point{});
  run.last.assign(marks.size(), Clock::time_point{});
  pid_t pid = -1;
  run.exec = Clock::now();
  int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (spawned != 0) {
    close(fds[0]);
    throw std::runtime_error("can't start " + args[0]);
  }
  std::string line, log;
  char c;
  while (read(fds[0], &c, 1) == 1) {
    if (c != '\n') {
      line += c;
      continue;
    }
    for (std::size_t i = 0; i < marks.size(); ++i)
      if (line.find(marks[i]) != std::string::npos) {
        auto now = Clock::now();
        if (run.first[i] == Clock::time_point{}) run.first[i] = now;
        run.last[i] = now;
      }
    log += line + "\n";
    line.clear();
  }
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  run.end = Clock::now();
  bool missing = std::any_of(run.first.begin(), run.first.end(), [](auto t) { return t == Clock::time_point{}; });
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || missing) throw std::runtime_error(args[0] + " failed:\n" + log);
  return run;
}

inline double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace moxa::bench
