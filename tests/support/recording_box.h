#pragma once
// A message box that records what it was asked to show, for tests of code that reports
// through Msgbox. Register it with Msgbox::Register and drop it with Msgbox::Register(nullptr).
#include "core/msgbox.h"

#include <functional>
#include <string>
#include <vector>

namespace moxa::test {

class RecordingBox : public Msgbox::Presenter {
 public:
  void Show(const std::string& text) override { texts.push_back(text); }
  void Show(std::function<void()> action, const std::string& text) override {
    texts.push_back(text);
    ok = std::move(action);
  }
  void Next(const std::string& text) override { texts.push_back(text); }
  std::vector<std::string> texts;
  std::function<void()> ok;
};

}  // namespace moxa::test
