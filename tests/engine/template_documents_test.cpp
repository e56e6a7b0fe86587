/*
 * Tests building object trees and scenes from JSON documents. A map in the fixture serves as the
 * source: Templates asks it for text by name and type, turns a document into a cached prototype
 * that never wakes, and copies that prototype for each instance. The Dialog component is
 * registered by name so that documents can set its fields and bind its methods to buttons, and its
 * static counters show what woke and what was destroyed. Documents with errors are refused, with
 * messages that name the document and the object.
 */
#include "engine/log.h"
#include "engine/reflection.h"
#include "engine/template.h"
#include "engine/ui/canvas.h"
#include "engine/ui/driver.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "tests/support/runtime_fixture.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using engine::Templates;

class Dialog : public engine::Component {
  ENGINE_COMPONENT(Dialog)
 public:
  engine::Ref<engine::GameObject> YesBtn;
  // Typed as a component, so a document can point at it either by object and component or by an
  // object that has a Text.
  engine::Ref<engine::ui::Text> ContentUI;
  // Shows that a reference to the component itself leads to the copy's own Dialog after
  // instantiation.
  engine::Ref<Dialog> self;
  engine::Ref<engine::GameObject> Row;  // a template
  int confirms = 0;
  // Static, since the counts must outlive the dialogs; SetUp zeroes them because they also carry
  // over from test to test.
  static inline int awakes = 0;
  static inline int destroys = 0;

  void Confirm() { ++confirms; }
  // Called from a button on the very object it destroys; that object is gone only after the next
  // frame, so the click can finish first.
  void _BtnCloseMe() { engine::Destroy(gameObject()); }

 protected:
  void Awake() override { ++awakes; }
  void OnDestroy() override { ++destroys; }
};

// A message box: references into itself, a handler bound by name, a sprite asset.
constexpr const char* kMsgbox = R"({"root": {
  "name": "Msgbox", "tag": "Popup", "layer": 5,
  "rectTransform": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
  "components": [
    {"type": "Canvas", "fields": {"sortingOrder": 10}},
    {"type": "Dialog", "fields": {"YesBtn": {"ref": "Panel/Yes"}, "ContentUI": {"ref": "Panel/Text#Text"},
                                  "self": {"ref": "#Dialog"}}}
  ],
  "children": [
    {"name": "Panel", "components": [{"type": "Image", "fields": {"color": "#00000080"}}], "children": [
      {"name": "Text", "components": [{"type": "Text", "fields": {"text": "Hello", "fontSize": 30}}]},
      {"name": "Yes", "rectTransform": {"sizeDelta": [200, 80], "anchoredPosition": [-150, -100]}, "components": [
        {"type": "Image", "fields": {"sprite": {"asset": "btn_yes", "type": "sprite"}}},
        {"type": "Button", "fields": {"onClick": [{"target": {"ref": "#Dialog"}, "method": "Confirm"}]}}]},
      {"name": "Close", "rectTransform": {"sizeDelta": [200, 80], "anchoredPosition": [150, -100]}, "components": [
        {"type": "Image"},
        {"type": "Button", "fields": {"onClick": [{"target": {"ref": ""}, "method": "_BtnCloseMe"}]}}]},
      {"name": "Hidden", "active": false}
    ]}
  ]}})";

// Smallest useful template: one object with a text that a copy can be recognised by.
constexpr const char* kRow =
    R"({"root": {"name": "Row", "components": [{"type": "Text", "fields": {"text": "row"}}]}})";
// Names Row as an asset and not as a path inside the document, so its Dialog holds the Row
// prototype itself.
constexpr const char* kList = R"({"root": {"name": "List", "components": [
  {"type": "Dialog", "fields": {"Row": {"asset": "Row", "type": "prefab"}}}]}})";

class TemplateTest : public moxa::test::RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    // The strings are the names documents use. A field or method left out here would be refused as
    // unknown, whatever the class declares.
    engine::TypeRegistry::Get()
        .Register<Dialog>()
        .Field("YesBtn", &Dialog::YesBtn)
        .Field("ContentUI", &Dialog::ContentUI)
        .Field("self", &Dialog::self)
        .Field("Row", &Dialog::Row)
        .Method("Confirm", &Dialog::Confirm)
        .Method("_BtnCloseMe", &Dialog::_BtnCloseMe);
    Dialog::awakes = Dialog::destroys = 0;
    docs_[{"Msgbox", "prefab"}] = kMsgbox;
    docs_[{"Row", "prefab"}] = kRow;
    docs_[{"List", "prefab"}] = kList;
    // Captures the fixture, so the source must not stay in place after the test object is gone;
    // TearDown takes it out.
    Templates::SetSource([this](std::string_view name, std::string_view type) -> std::optional<std::string> {
      auto it = docs_.find({std::string(name), std::string(type)});
      // No text means that there is no such document, which is a different error from one that
      // doesn't parse.
      if (it == docs_.end()) return std::nullopt;
      return it->second;
    });
    // Fixes the layout, on which the taps by path depend: they hit a button only where it is on
    // screen and on top.
    engine::ui::SetScreenSize({1080, 1920});
  }
  void TearDown() override {
    // Before the base class takes the runtime down, while `docs_` still exists.
    Templates::SetSource(nullptr);
    RuntimeTest::TearDown();
  }
  // Keyed by name and type, so a prefab and a scene could share a name. Tests add their own
  // documents, or replace one, before asking for it.
  std::map<std::pair<std::string, std::string>, std::string> docs_;
};

TEST_F(TemplateTest, InstantiatedTwiceGivesIndependentCopiesWithTheirOwnReferences) {
  // Loading builds the prototype without placing it in a scene; the two copies below are both made
  // from this one object.
  engine::GameObject* proto = Templates::Load("Msgbox");
  ASSERT_NE(proto, nullptr);
  EXPECT_TRUE(proto->IsDetached());
  EXPECT_EQ(Dialog::awakes, 0);  // a prototype never wakes
  EXPECT_EQ(Templates::PrototypeName(*proto), "Msgbox");

  auto* screen = engine::GameObject::Create("Screen");
  engine::GameObject* a = Templates::Instantiate("Msgbox", screen);
  engine::GameObject* b = Templates::Instantiate("Msgbox", screen);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // One for each copy and none for the prototype.
  EXPECT_EQ(Dialog::awakes, 2);
  EXPECT_EQ(Templates::Load("Msgbox"), proto);  // cached

  auto* da = a->GetComponent<Dialog>();
  auto* db = b->GetComponent<Dialog>();
  // References are written as paths from the document's root, so each copy has to find its own
  // "Panel/Yes" and not the prototype's or the other copy's.
  EXPECT_EQ(da->YesBtn.Get(), a->Find("Panel/Yes"));
  EXPECT_EQ(db->YesBtn.Get(), b->Find("Panel/Yes"));
  EXPECT_EQ(da->self.Get(), da);
  // Making copies must not redirect the prototype's own references, or the next copy would start
  // from wrong ones.
  EXPECT_EQ(proto->GetComponent<Dialog>()->YesBtn.Get(), proto->Find("Panel/Yes"));
  da->ContentUI->SetText("Changed");
  // Changing one copy's text reaches neither the other copy nor the prototype.
  EXPECT_EQ(db->ContentUI->text(), "Hello");
  EXPECT_EQ(proto->Find("Panel/Text")->GetComponent<engine::ui::Text>()->text(), "Hello");

  // Object settings, inherited rect transforms and assets came through.
  EXPECT_EQ(a->tag, "Popup");
  EXPECT_EQ(a->layer(), 5);
  EXPECT_FALSE(a->Find("Panel/Hidden")->activeSelf());
  // Hidden has no "rectTransform" in the document; it gets one because it stands under objects
  // that do.
  EXPECT_NE(engine::ui::RectOf(a->Find("Panel/Hidden")), nullptr);
  EXPECT_EQ(a->GetComponent<engine::ui::Canvas>()->sortingOrder, 10);
  EXPECT_EQ(engine::ui::GetSprite("Screen/Msgbox/Panel/Yes"), "btn_yes");
  // The document says #00000080: black with an alpha byte of 0x80, which is 128 of 255.
  EXPECT_EQ(a->Find("Panel")->GetComponent<engine::ui::Image>()->color, engine::Color(0, 0, 0, 128.0f / 255));

  // Each copy's button calls its own copy's method, bound by name.
  a->GetComponent<engine::ui::Canvas>()->sortingOrder = 11;  // the path names the first copy: put it on top
  EXPECT_TRUE(engine::ui::Tap("Screen/Msgbox/Panel/Yes"));
  // The handler was bound to "#Dialog" in the document; had the copies kept the prototype's
  // target, neither count would have moved.
  EXPECT_EQ(da->confirms, 1);
  EXPECT_EQ(db->confirms, 0);
  // Watches the copy through a Ref, since `a` may not be used once Close has run and a frame has
  // passed.
  engine::Ref<engine::GameObject> aRef(a);
  EXPECT_TRUE(engine::ui::Tap("Screen/Msgbox/Panel/Close"));
  Frames(1);
  EXPECT_FALSE(aRef);
  EXPECT_NE(b->GetComponent<Dialog>(), nullptr);
  // Only the first copy went; the second and the prototype stay as they were.
  EXPECT_EQ(Dialog::destroys, 1);
}

TEST_F(TemplateTest, TemplatesNamedAsAssetsStayPrototypes) {
  auto* parent = engine::GameObject::Create("Parent");
  engine::GameObject* list = Templates::Instantiate("List", parent);
  engine::GameObject* again = Templates::Instantiate("List", parent);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->parent(), parent);
  engine::GameObject* row = list->GetComponent<Dialog>()->Row.Get();
  ASSERT_NE(row, nullptr);
  // Objects inside a document are copied for each instance, but an asset is shared: both lists
  // hold the same Row.
  EXPECT_EQ(row, again->GetComponent<Dialog>()->Row.Get());  // not copied with the list
  EXPECT_EQ(Templates::PrototypeName(*row), "Row");
  // Loading List loaded Row as well and left it in the cache under its own name.
  EXPECT_TRUE(Templates::IsCached("Row"));
  // Rows are made by copying the prototype; placing `row` itself in the scene would take it away
  // from the other list.
  engine::GameObject* made = engine::Instantiate(*row, list);
  EXPECT_EQ(made->GetComponent<engine::ui::Text>()->text(), "row");

  // An unknown name gives null and no half-built object.
  EXPECT_EQ(Templates::Instantiate("Nope", parent), nullptr);
  Templates::SetSource(nullptr);
  EXPECT_FALSE(Templates::IsCached("Row"));  // a new source forgets the old prototypes
}

// One faulty document and the message it must produce.
struct BadDocument {
  // Names the case in test output; it plays no part in the document.
  const char* name;
  const char* root;  // the object under "root"
  // Looked for as a part of the messages, so a case may give just the telling words.
  const char* error;
};

TEST_F(TemplateTest, DocumentsWithErrorsAreRefusedNamingDocumentAndObject) {
  // Messages start with the document's name, then the path of the object, then the component and
  // field where there is one: "Bad: A/B" is child B of root A in document Bad. The case that
  // refers to itself depends on the loop using that same name "Bad".
  const BadDocument cases[] = {
      {"unknown component", R"({"name": "A", "children": [{"name": "B", "components": [{"type": "Buton"}]}]})",
       "Bad: A/B: unknown component 'Buton'"},
      {"unknown field", R"({"name": "A", "components": [{"type": "Image", "fields": {"colour": [1, 1, 1]}}]})",
       "Bad: A: unknown field 'colour' of Image"},
      {"unknown transform field", R"({"name": "A", "rectTransform": {"anchor": [0, 0]}})",
       "Bad: A: unknown field 'anchor' of RectTransform"},
      {"dangling reference",
       R"({"name": "A", "components": [{"type": "Dialog", "fields": {"YesBtn": {"ref": "Panel/No"}}}],
        "children": [{"name": "Panel"}]})",
       "Bad: A: Dialog: field 'YesBtn': no object at 'Panel/No' in the document"},
      {"reference to a missing component",
       R"({"name": "A", "components": [{"type": "Dialog", "fields": {"ContentUI": {"ref": "Panel#Text"}}}],
        "children": [{"name": "Panel", "components": [{"type": "Image"}]}]})",
       "Bad: A: Dialog: field 'ContentUI': 'Panel' has no component 'Text'"},
      {"reference of the wrong type",
       R"({"name": "A", "components": [{"type": "Dialog", "fields": {"ContentUI": {"ref": "Panel"}}}],
        "children": [{"name": "Panel", "components": [{"type": "Image"}]}]})",
       "Bad: A: Dialog: field 'ContentUI': 'Panel' is not a Text"},
      {"bad value", R"({"name": "A", "components": [{"type": "Text", "fields": {"fontSize": "big"}}]})",
       "Bad: A: Text: field 'fontSize': expected a whole number, got a string"},
      {"unknown handler", R"({"name": "A", "components": [{"type": "Dialog"},
        {"type": "Button", "fields": {"onClick": [{"target": {"ref": "#Dialog"}, "method": "Confrim"}]}}]})",
       "Bad: A: Button: field 'onClick': binding 0: 'A#Dialog' has no method 'Confrim'"},
      {"missing template",
       R"({"name": "A", "components": [{"type": "Dialog", "fields": {"Row": {"asset": "Nope", "type": "prefab"}}}]})",
       "Bad: A: Dialog: field 'Row': template 'Nope' can't be loaded: there is no such template"},
      {"itself as an asset",
       R"({"name": "A", "components": [{"type": "Dialog", "fields": {"Row": {"asset": "Bad", "type": "prefab"}}}]})",
       "refers back to itself"},
      {"unknown object key", R"({"name": "A", "colour": 1})", "Bad: A: unknown key 'colour'"},
      {"object without a name", R"({"name": "A", "children": [{"tag": "x"}]})",
       "Bad: A: an object must be a JSON object with a \"name\" string"},
      {"layer out of range", R"({"name": "A", "layer": 40})", "Bad: A: \"layer\" must be a whole number from 0 to 31"},
      {"base type", R"({"name": "A", "components": [{"type": "Graphic"}]})", "can't be created (it is a base type)"},
      {"transform as a component", R"({"name": "A", "components": [{"type": "RectTransform"}]})", "is a transform"},
      {"both transforms", R"({"name": "A", "transform": {}, "rectTransform": {}})", "not both"},
      {"unknown component key", R"({"name": "A", "components": [{"type": "Image", "color": [1, 1, 1]}]})",
       "Bad: A: Image: unknown key 'color'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Adds the outer object, so the table holds nothing but what stands under "root".
    std::string text = std::string(R"({"root": )") + c.root + "}";
    auto errors = Templates::Validate("Bad", "prefab", text);
    ASSERT_FALSE(errors.empty());
    // A document may raise several errors; they are joined so that the expected one may be at any
    // place among them.
    std::string all;
    for (auto& e : errors) all += e.ToString() + "\n";
    EXPECT_NE(all.find(c.error), std::string::npos) << all;

    // Validate was given the text directly; now the same text goes through the source, to show
    // that Load refuses it too.
    docs_[{"Bad", "prefab"}] = text;
    engine::LogCapture log;
    EXPECT_EQ(Templates::Load("Bad"), nullptr);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "<Templates.Load> Template 'Bad' can't be loaded"));
    // A refused document must not be remembered, and the next case needs this: it stores another
    // text under the same name.
    EXPECT_FALSE(Templates::IsCached("Bad"));
  }

  // Faults in the outermost shape need whole documents, which the table above can't hold because
  // its entries are wrapped in "root".
  const std::pair<const char*, const char*> shapes[] = {
      {"{", "Bad: not valid JSON"},
      {R"({"roots": []})", "Bad: a template document is {\"root\": object}"},
      {R"({"root": {"name": "A"}, "extra": 1})", "Bad: unknown key 'extra'"},
  };
  for (auto& [text, error] : shapes) {
    SCOPED_TRACE(text);
    auto errors = Templates::Validate("Bad", "prefab", text);
    ASSERT_FALSE(errors.empty());
    // With the outer shape wrong, the message must come first in the list and not just somewhere
    // in it.
    EXPECT_NE(errors.front().ToString().find(error), std::string::npos) << errors.front().ToString();
  }

  // Every error is reported, not only the first.
  auto errors = Templates::Validate("Bad", "prefab", R"({"root": {"name": "A", "layer": -1, "children": [
    {"name": "B", "components": [{"type": "Nope"}, {"type": "Text", "fields": {"text": 3}}]}]}})");
  // The layer of A, the unknown component of B and the number given as B's text: a fault in a
  // parent or sibling does not end the check.
  EXPECT_EQ(errors.size(), 3u);
}

// A scene has a list of roots, so its references begin with a root's name. Canvas refers to
// Controller, which comes later in the list, and Controller refers back; references can therefore
// be resolved only once all the objects exist.
constexpr const char* kLobby = R"({"roots": [
  {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
    {"name": "Btn", "rectTransform": {"sizeDelta": [300, 100]}, "components": [
      {"type": "Image"},
      {"type": "Button", "fields": {"onClick": [{"target": {"ref": "Controller#Dialog"}, "method": "Confirm"}]}}]}]},
  {"name": "Controller", "components": [{"type": "Dialog", "fields": {"YesBtn": {"ref": "Canvas/Btn"}}}]},
  {"name": "EventSystem", "components": [{"type": "EventSystem"}]}
]})";

TEST_F(TemplateTest, ScenesLoadFromDocumentsThroughTheSceneManager) {
  docs_[{"Lobby", "scene"}] = kLobby;
  docs_[{"Broken", "scene"}] = R"({"roots": [{"name": "X", "components": [{"type": "Nope"}]}]})";
  auto& scenes = rt().scenes();
  // Without it the manager would know none of these scenes, as no build function is registered for
  // them.
  scenes.SetProvider(Templates::SceneProvider());
  auto op = scenes.LoadScene("Lobby");
  Frames(1);
  ASSERT_TRUE(op->isDone);
  EXPECT_FALSE(op->failed);
  engine::GameObject* controller = engine::ui::Find("Lobby/Controller");  // by scene name
  ASSERT_NE(controller, nullptr);
  EXPECT_EQ(engine::ui::Find("Controller"), controller);  // by root name
  auto* d = controller->GetComponent<Dialog>();
  EXPECT_EQ(d->YesBtn.Get(), engine::ui::Find("Canvas/Btn"));  // across roots
  // Objects of a scene do wake, unlike prototypes.
  EXPECT_EQ(Dialog::awakes, 1);
  EXPECT_TRUE(engine::ui::Tap("Lobby/Canvas/Btn"));
  EXPECT_EQ(d->confirms, 1);
  EXPECT_NE(engine::ui::EventSystem::current(), nullptr);

  engine::LogCapture log;
  // Additive, so a refusal can be seen to leave the scene already loaded as it was.
  auto broken = scenes.LoadScene("Broken", engine::LoadSceneMode::Additive);
  Frames(1);
  EXPECT_TRUE(broken->failed);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Scene refused: Broken: X: unknown component 'Nope'"));
  // The document is refused before a scene of that name appears, so no empty one is left behind.
  EXPECT_EQ(scenes.GetSceneByName("Broken"), nullptr);
  EXPECT_NE(scenes.GetSceneByName("Lobby"), nullptr);
}

TEST_F(TemplateTest, CheckValidatesAndInstantiatesByName) {
  docs_[{"Lobby", "scene"}] = kLobby;
  docs_[{"Bad", "prefab"}] = R"({"root": {"name": "A", "components": [{"type": "Nope"}]}})";
  // An empty list means success. Check goes further than Validate: it looks the document up by
  // name and builds it.
  EXPECT_TRUE(Templates::Check("Msgbox", "prefab").empty());
  EXPECT_EQ(Dialog::awakes, 1);    // it was really instantiated
  EXPECT_EQ(Dialog::destroys, 1);  // and taken down again
  // A scene document can be checked without a provider having been set on the scene manager.
  EXPECT_TRUE(Templates::Check("Lobby", "scene").empty());
  auto bad = Templates::Check("Bad", "prefab");
  ASSERT_EQ(bad.size(), 1u);
  EXPECT_EQ(bad[0].ToString(), "Bad: A: unknown component 'Nope'");
  auto missing = Templates::Check("Nowhere", "scene");
  // A missing document is reported as an error in the list, so a caller needs to look in one place
  // only.
  ASSERT_EQ(missing.size(), 1u);
  EXPECT_EQ(missing[0].ToString(), "Nowhere: no scene document of that name");
}

}  // namespace
