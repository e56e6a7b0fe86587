#pragma once
// One function per parser of outside input, each taking any bytes. libFuzzer calls one of them
// in each fuzz program (fuzzer_main.cpp, clang build only); the replay test runs every one over
// its committed corpus and regressions (replay_test.cpp, every build). Refused input is the
// normal case; a harness stops the process only on a fault: a sanitizer report, an escaped
// exception, or a broken property (MOXA_FUZZ_CHECK).
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace moxa::Crypto {
class Aes;
}

namespace moxa::fuzz {

using Harness = void (*)(std::string_view input);

struct Entry {
  std::string_view name;  // the folder under fuzz/corpus/ and fuzz/regressions/, the program fuzz_<name>
  Harness run;
};
const std::vector<Entry>& Harnesses();

void Envelope(std::string_view input);
void WebApiAnswer(std::string_view input);
void LuaJson(std::string_view input);
void KernelForm(std::string_view input);
void Manifest(std::string_view input);
void AssetBundle(std::string_view input);
void Xlsx(std::string_view input);
void Documents(std::string_view input);
void Config(std::string_view input);
void ServerForm(std::string_view input);
void ServerApi(std::string_view input);

// Logs the harness and the broken property to stderr and aborts.
[[noreturn]] void Broken(const char* file, int line, const char* what);
#define MOXA_FUZZ_CHECK(cond)                                     \
  do {                                                            \
    if (!(cond)) ::moxa::fuzz::Broken(__FILE__, __LINE__, #cond); \
  } while (0)

// Splits input into at most `count` parts at each NUL byte (the last part keeps the rest), so
// one input can carry several texts; missing parts are empty.
std::vector<std::string_view> Parts(std::string_view input, std::size_t count);

// What the seed writer (make_seeds.cpp) shares with the harnesses:
// the cipher the envelope harness opens with,
const Crypto::Aes& EnvelopeCipher();
// the workbook parts the xlsx harness takes from its input, in order,
const std::vector<std::string_view>& XlsxParts();
// and the server's endpoint paths, by the index the server API harness reads first.
const std::vector<std::string_view>& ServerApiPaths();

// A folder of this process for files the code under test reads and writes (the persistent
// data folder is set to it); made on first use.
const char* ScratchDir();

}  // namespace moxa::fuzz
