// UI costs: building and laying out a scroll list of 1,000 rows (per row), laying it out again
// after a change (per row), and instantiating a 200-object template (per object).
#include "engine/game_object.h"
#include "engine/runtime.h"
#include "engine/template.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/layout.h"
#include "engine/ui/scroll_rect.h"
#include "engine/ui/selectable.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace engine;
using namespace engine::ui;

// Measures three UI costs: building and laying out a 1,000-row scroll list, laying it out again
// after one label changes, and copying a 200-object template. The two list benchmarks share
// BuildList, and the template one gets its JSON from TemplateDocument through a template source
// set for the run. Clean-up inside the loops happens with the timer paused. PerUnit turns the
// totals into a time per row or per object.
constexpr int kRows = 1000;

GameObject* Canvas0() {
  GameObject* c = CreateUIObject("Canvas");
  c->AddComponent<Canvas>();
  return c;
}

// A vertical list in a scroll view: each row an image with a label, sized by a layout element.
GameObject* BuildList(GameObject* canvas) {
  GameObject* view = CreateUIObject("View", canvas);
  RectOf(view)->SetSizeDelta({600, 1200});
  view->AddComponent<Image>();
  view->AddComponent<RectMask2D>();
  GameObject* content = CreateUIObject("Content", view);
  RectTransform* cr = RectOf(content);
  // Anchored across the top edge of the view with the pivot at the top, so the content takes the
  // view's width and grows downwards as its fitter sets the height.
  cr->SetAnchorMin({0, 1});
  cr->SetAnchorMax({1, 1});
  cr->SetPivot({0.5f, 1});
  auto* group = content->AddComponent<VerticalLayoutGroup>();
  // With rows of 80 and gaps of 4, 1,000 rows need 1000 * 80 + 999 * 4 = 83,996 units, against a
  // view of 1,200, so about 14 rows fit in sight.
  group->SetSpacing(4);
  // The group must control the height for each row's preferred 80 to apply. Forced expansion is
  // off so that spare space doesn't stretch the rows.
  group->SetChildControlHeight(true);
  group->SetChildForceExpandHeight(false);
  group->SetChildControlWidth(true);
  content->AddComponent<ContentSizeFitter>()->SetVerticalFit(ContentSizeFitter::FitMode::PreferredSize);
  auto* scroll = view->AddComponent<ScrollRect>();
  scroll->content = cr;
  for (int i = 0; i < kRows; ++i) {
    GameObject* row = CreateUIObject("Row", content);
    row->AddComponent<Image>()->SetSprite("row_bg");
    row->AddComponent<LayoutElement>()->SetPreferredHeight(80);
    GameObject* label = CreateUIObject("Label", row);
    RectOf(label)->SetAnchorMin({0, 0});
    RectOf(label)->SetAnchorMax({1, 1});
    // With anchors stretched over the row, a negative size makes the label 20 units narrower than
    // the row.
    RectOf(label)->SetSizeDelta({-20, 0});
    label->AddComponent<Text>()->SetText("Row " + std::to_string(i));
  }
  return view;
}

// The rate is units times iterations over time, and kInvert turns it into time per unit. For 1,000
// rows, 10 iterations and 0.05 s, that is 200,000 rows a second, shown as 5 microseconds a row.
void PerUnit(benchmark::State& state, const char* name, double units) {
  state.counters[name] =
      benchmark::Counter(units, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ScrollListBuildAndLayout(benchmark::State& state) {
  Runtime::Reset();
  GameObject* canvas = Canvas0();
  for (auto _ : state) {
    GameObject* view = BuildList(canvas);
    Canvas::ForceUpdateCanvases();
    benchmark::DoNotOptimize(RectOf(view->GetChild(0))->rect().height);
    state.PauseTiming();
    // Removed outside the timing, so each iteration builds its list on a canvas without the
    // previous one.
    DestroyImmediate(view);
    state.ResumeTiming();
  }
  PerUnit(state, "per_row", kRows);
  Runtime::Reset();
}
BENCHMARK(BM_ScrollListBuildAndLayout)->Unit(benchmark::kMillisecond);

void BM_ScrollListRelayout(benchmark::State& state) {
  Runtime::Reset();
  GameObject* view = BuildList(Canvas0());
  Canvas::ForceUpdateCanvases();
  // The path is view, Content, first row, Label, so it depends on the order in which BuildList
  // creates the objects.
  Text* first = view->GetChild(0)->GetChild(0)->GetChild(0)->GetComponent<Text>();
  int n = 0;
  for (auto _ : state) {
    // The counter makes the text differ from the last one each time, so the change is a real one.
    // The cost is still divided by all 1,000 rows.
    first->SetText("Changed " + std::to_string(++n));
    UpdateLayout();
  }
  PerUnit(state, "per_row", kRows);
  Runtime::Reset();
}
BENCHMARK(BM_ScrollListRelayout)->Unit(benchmark::kMillisecond);

// A 200-object screen: panels of rows, each row a button bound by method name, an image with
// a sprite and a label; each panel's scroll view refers to a row inside it.
std::string TemplateDocument(int objects) {
  std::string panels;
  // Starts at 1 for the root. A full panel takes 20 objects (itself and 19 rows), so for 200 nine
  // panels bring the count to 181, and a tenth with 18 rows ends it at 200.
  int count = 1;
  int panel = 0;
  while (count < objects) {
    std::string name = "Panel" + std::to_string(panel++);
    ++count;
    std::string rows;
    // Each panel's scroll view refers to its own Row0, so the total must leave the last panel a
    // row. A total of 22 would end on a bare second panel.
    for (int r = 0; r < 19 && count < objects; ++r, ++count) {
      if (!rows.empty()) rows += ",";
      rows += R"({"name": "Row)" + std::to_string(r) + R"(", "rectTransform": {"sizeDelta": [300, 60]}, "components": [
        {"type": "Image", "fields": {"sprite": {"asset": "row", "type": "sprite"}, "color": "#FFFFFFCC"}},
        {"type": "Button", "fields": {"onClick": [{"target": {"ref": "#ToggleGroup"}, "method": "EnsureValidState"}]}},
        {"type": "Text", "fields": {"text": "Row", "fontSize": 24}}]})";
    }
    if (!panels.empty()) panels += ",";
    panels += R"({"name": ")" + name + R"(", "components": [
      {"type": "VerticalLayoutGroup", "fields": {"spacing": 4}},
      {"type": "ScrollRect", "fields": {"content": {"ref": ")" +
              name + R"(/Row0"}}}],
      "children": [)" +
              rows + "]}";
  }
  return R"({"root": {"name": "Screen", "components": [{"type": "Canvas"}, {"type": "ToggleGroup"}], "children": [)" +
         panels + "]}}";
}

void BM_InstantiateTemplate(benchmark::State& state) {
  Runtime::Reset();
  const int objects = 200;
  std::string doc = TemplateDocument(objects);
  Templates::SetSource([&doc](std::string_view name, std::string_view) -> std::optional<std::string> {
    if (name == "Screen") return doc;
    return std::nullopt;
  });
  GameObject* parent = GameObject::Create("Parent");
  // Loaded once before the loop, so the times cover copying the prototype and not reading the
  // JSON.
  GameObject* proto = Templates::Load("Screen");
  if (!proto) {
    state.SkipWithError("template refused");
    return;
  }
  for (auto _ : state) {
    GameObject* copy = Instantiate(*proto, parent);
    benchmark::DoNotOptimize(copy);
    state.PauseTiming();
    DestroyImmediate(copy);
    state.ResumeTiming();
  }
  PerUnit(state, "per_object", objects);
  Templates::SetSource(nullptr);
  Runtime::Reset();
}
BENCHMARK(BM_InstantiateTemplate)->Iterations(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
