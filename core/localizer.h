#pragma once
// The fixed system messages: a process-wide store of terms (key -> one translation per
// language) and MOXA.Localizer, which turns a key into the display text of the current
// language and fills its {0} placeholders (core/text_format.h).
//
// Term sheets are comma-separated text (quotes as usual: "a, b" and "" for a quote inside),
// one header row and one row per term:
//
//   Key,Type,Desc,EN,TW
//   Confirm,Text,,OK,確定
//
// The column "Key" is required; "Type" and "Desc" are notes; every other column is a
// language, named as the interface names it ("EN", "TW"). Rows with an empty key are skipped.
#include "core/text_format.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class GameObject;
}

namespace moxa {

class LocalizationTerms {
 public:
  // One set of languages and terms; imports merge into the first.
  struct Source {
    std::vector<std::string> languages;
    // Translations by term key, in the order of `languages` (shorter when a language came
    // later than the term).
    std::map<std::string, std::vector<std::string>, std::less<>> terms;

    int LanguageIndex(std::string_view language) const;  // -1 when absent
    void SetTranslation(const std::string& key, std::string_view language, std::string text);
  };

  static LocalizationTerms& Instance();

  // The language translations are read in; empty: the first language of each source.
  const std::string& CurrentLanguage() const { return current_; }
  void SetCurrentLanguage(std::string language) { current_ = std::move(language); }

  // The key's text in the current language from the first source holding it; nothing when
  // no source has a non-empty text for it.
  std::optional<std::string> GetTranslation(std::string_view key) const;

  // Merges a term sheet into the first source (made when there is none): known terms are
  // updated, new ones added. False, with `error` set and nothing merged, for a sheet that
  // cannot be read.
  bool ImportCsv(std::string_view text, std::string* error = nullptr);

  std::vector<Source>& sources() { return sources_; }
  void Clear();

 private:
  LocalizationTerms() = default;
  std::vector<Source> sources_;
  std::string current_;
};

// Rows of comma-separated text; false with `error` set for an unterminated quote.
bool ParseCsv(std::string_view text, std::vector<std::vector<std::string>>& rows, std::string* error = nullptr);

class Localizer {
 public:
  static constexpr std::string_view kImportFailed = "Unable to import localization from ";

  // The key's translation (the key itself when it has none) with the arguments filled in;
  // the empty text for no key. A failed formatting is logged and gives the unformatted text.
  static std::string GetLocalizedString(std::optional<std::string_view> key, const FormatArgs& args = {});
  // Writes that text into the first active and enabled text component of the object or its
  // children; nothing without one.
  static void Attach(engine::GameObject* target, std::optional<std::string_view> key, const FormatArgs& args = {});
  // Merges the term sheet held as the text asset of that name. True when it was merged;
  // false (logged) when it is missing or cannot be read.
  static bool Import(std::string_view assetName);
  static void Refresh(engine::GameObject*) {}
};

}  // namespace moxa
