#pragma once
// LightingContext: a scene's lighting (render settings and the first directional light) kept
// as the object JSON form of a trait ({"Type": "Trait", "Identifier": null, "Properties":
// {...}}), so maps and battles switch lighting by loading an asset. Capture records the
// loaded scenes' lighting; Apply puts it back. A missing setting applies as 0 or false; a
// skybox or reflection texture the archives don't hold leaves the current one.
#include <string>
#include <string_view>

namespace moxa {

class LightingContext {
 public:
  std::string data;

  void Capture();
  // False (logged, nothing changed) when `data` isn't a trait's JSON form.
  bool Apply() const;

  static constexpr std::string_view kInvalidData = "Lighting context does not contain valid data.";
  static constexpr std::string_view kInvalidTrait = "Lighting context does not contain valid render settings trait.";
};

}  // namespace moxa
