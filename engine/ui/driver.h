#pragma once
// Driving the UI without a screen, for tests and scripted runs. Paths are "Root/Child/Leaf":
// the first part names a root object of a loaded scene (or a loaded scene, whose roots the
// rest then starts from), the rest names children, inactive ones included.
//
//   engine::ui::Tap("Lobby/CanvasTop/Shop/BtnBuy");
//   EXPECT_EQ(engine::ui::GetText("Lobby/CanvasTop/Header/Gold"), "1,200");
//
// Taps and drags go through hit-testing like a finger would: a covered control is not
// reached, and whatever is on top gets the touch instead.
#include "engine/math.h"

#include <optional>
#include <string>
#include <string_view>

namespace engine {
class GameObject;
}

namespace engine::ui {

GameObject* Find(std::string_view path);

// The screen point at the centre of the object's rectangle, when it has one.
std::optional<Vector2> ScreenCenter(std::string_view path);

// Presses and releases at the centre of the object. True when the touch landed on the
// object or one of its children; false (logged) when it is missing, inactive, off screen
// or covered, in which case whatever is on top got the touch.
bool Tap(std::string_view path);
void TapAt(Vector2 screen);

// Presses at `from`, moves to `to` in `steps` moves, releases there (screen points). True
// when the press landed on the object at `path` or one of its children.
bool Drag(std::string_view path, Vector2 from, Vector2 to, int steps = 8);
// Drags the object from its centre onto the centre of another.
bool DragOnto(std::string_view path, std::string_view targetPath, int steps = 8);
void DragAt(Vector2 from, Vector2 to, int steps = 8);

// Reads. A text or sprite is the object's own, else its first active descendant's; empty
// when there is none.
std::string GetText(std::string_view path);
std::string GetSprite(std::string_view path);
bool IsActive(std::string_view path);  // active in the hierarchy
// A control (button, toggle, slider) on the object that is active, enabled and interactable.
bool IsInteractable(std::string_view path);
// A toggle's state; nothing when the object has no toggle.
std::optional<bool> IsOn(std::string_view path);
// The path of the object on top at a screen point, or empty.
std::string TopAt(Vector2 screen);

}  // namespace engine::ui
