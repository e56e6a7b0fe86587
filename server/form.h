#pragma once
// The fields of one form post: URL-encoded or multipart, in the order sent.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace moxa::server {

class Form {
 public:
  // The form of a request body of that "Content-Type"; nullopt with `error` set when the body
  // is not a form this server reads. Fields come from the body only; a query string in the
  // address is ignored.
  static std::optional<Form> FromBody(std::string_view contentType, std::string_view body, std::string& error);
  // application/x-www-form-urlencoded: "+" is a space, "%XX" a byte; a broken escape fails.
  static std::optional<Form> ParseUrlEncoded(std::string_view body, std::string& error);
  // multipart/form-data: one field per part, named by its "Content-Disposition"; a body without
  // its closing delimiter, or a part without a name, fails.
  static std::optional<Form> ParseMultipart(std::string_view body, std::string_view boundary, std::string& error);

  void Add(std::string name, std::string value);
  // The value of a field sent once; nullptr when absent. `duplicated` is set when the field
  // was sent more than once (the caller refuses such a form).
  const std::string* Find(std::string_view name, bool& duplicated) const;
  const std::vector<std::pair<std::string, std::string>>& fields() const { return fields_; }

 private:
  std::vector<std::pair<std::string, std::string>> fields_;
};

}  // namespace moxa::server
