#pragma once
// Trans: put on a text object in a scene or template, it replaces the object's text with the
// translation of its key in the current language shortly after the object starts. A key may
// carry a suffix in square brackets that is shown after the translation: "gold[ x2]" shows
// the text of gold followed by " x2".
#include "engine/component.h"

#include <string>

class Trans : public engine::Component {
  ENGINE_COMPONENT(Trans)
 public:
  static constexpr const char* kDefaultTable = "loca_system";

  std::string Table = kDefaultTable;
  std::string Key;
  float Delay = 0.01f;  // real seconds
  std::string tran;     // the translation found

  bool WantsUpdate() const override { return false; }
  // Translates now: Key becomes the name without its suffix; a missing translation leaves
  // the text as it was (logged).
  void StartTrans();

 protected:
  void Start() override;
};
