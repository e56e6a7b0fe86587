// The image widgets: what each writes into its own material and when, the stencil of the
// mask above, the 3D quad's material, the touch area that draws nothing, the self-sizing
// container and the notice board button.
#include "core/director.h"
#include "engine/platform/web_view.h"
#include "engine/ui/driver.h"
#include "engine/ui/layout.h"
#include "engine/ui/selectable.h"
#include "shell/widgets/auto_fitter.h"
#include "shell/widgets/bulletin.h"
#include "shell/widgets/image_widgets.h"
#include "tests/shell/widgets_fixture.h"

#include <gtest/gtest.h>

namespace moxa::test {
namespace {

using engine::Color;
using engine::GameObject;
using engine::Material;

// Checks what the image widgets write into materials, and how the touch area, the container and
// the notice button behave on a canvas. The UI images share one cycle: a setter marks the element,
// the next frame refreshes it, and the refresh writes its properties and the stencil values into a
// material of its own. The tests therefore set, step a frame and only then read
// materialForRendering. The 3D quad works through a mesh renderer instead, and its setters take
// effect at once. Tests that register a material by name clear the cache at the end, so that later
// tests do not find it.
class ImageWidgetsTest : public WidgetTest {};

// One element to build: the type name picks the branch that creates it and knows its properties,
// and the two flags apply to all three types.
struct RefreshCase {
  const char* type;
  bool doubleSided;
  bool masked;
};

TEST_F(ImageWidgetsTest, RefreshWritesEachClassesPropertiesAndTheStencilOfTheNearestMask) {
  // Not every combination, but each type meets both values of each flag.
  const RefreshCase cases[] = {
      {"Imago", true, false},     {"Imago", false, true},   {"RawImago", true, true},
      {"RawImago", false, false}, {"ReImage", true, false}, {"ReImage", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.type) + (c.doubleSided ? " double-sided" : " one-sided") +
                 (c.masked ? " masked" : " unmasked"));
    GameObject* parent = Box("Frame", canvas_);
    if (c.masked) {
      // The image is needed as well as the mask: a mask on an object without a graphic does not
      // count.
      parent->AddComponent<engine::ui::Image>();
      parent->AddComponent<engine::ui::Mask>();
    }
    GameObject* g = Box("Element", parent);
    std::shared_ptr<const Material> m;
    if (std::string_view(c.type) == "Imago") {
      auto* img = g->AddComponent<Imago>();
      img->SetDoubleSided(c.doubleSided);
      img->SetGlowColor({1, 0, 0, 1});
      img->SetGlowIntensity(2);
      img->SetGreyscaleBlend(0.5f);
      Frames(1);
      m = img->materialForRendering();
      // Here 0 stands for double-sided and 2 for one-sided. ReImage below uses another property
      // with the opposite sense, where 1 is double-sided.
      EXPECT_EQ(m->GetFloat("_CullingOption"), c.doubleSided ? 0 : 2);
      EXPECT_EQ(m->GetColor("_GlowColor"), Color(1, 0, 0, 1));
      EXPECT_EQ(m->GetFloat("_Glow"), 2);
      EXPECT_EQ(m->GetFloat("_GreyscaleBlend"), 0.5f);
      EXPECT_EQ(m->GetColor("_GreyscaleTintColor"), Color::White());
      // A property of another class must be absent, which shows that each class writes only its
      // own set.
      EXPECT_FALSE(m->HasProperty("_Saturation"));
    } else if (std::string_view(c.type) == "RawImago") {
      auto* img = g->AddComponent<RawImago>();
      img->SetDoubleSided(c.doubleSided);
      img->SetGreyscaleLuminosity(0.25f);
      Frames(1);
      m = img->materialForRendering();
      EXPECT_EQ(m->GetFloat("_CullingOption"), c.doubleSided ? 0 : 2);
      EXPECT_EQ(m->GetFloat("_GreyscaleLuminosity"), 0.25f);
      EXPECT_FALSE(m->HasProperty("_Glow"));
    } else {
      auto* img = g->AddComponent<ReImage>();
      img->SetDoubleSided(c.doubleSided);
      img->SetSaturation(0);
      // Zero differs from the 1 an untouched ReImage writes, so reading it back proves that the
      // setter's value arrived.
      Frames(1);
      m = img->materialForRendering();
      EXPECT_EQ(m->GetFloat("_DoubleSided"), c.doubleSided ? 1 : 0);
      EXPECT_EQ(m->GetFloat("_Saturation"), 0);
      EXPECT_FALSE(m->HasProperty("_CullingOption"));
    }
    // Inside the mask: draw where it drew (its stencil bit), write nothing.
    EXPECT_EQ(m->GetFloat("_Stencil"), c.masked ? 1 : 0);
    // Comparison 3 passes where the stencil equals the reference value, and 8 passes everywhere.
    EXPECT_EQ(m->GetFloat("_StencilComp"), c.masked ? 3 : 8);
    EXPECT_EQ(m->GetFloat("_StencilOp"), 0);
    EXPECT_EQ(m->GetFloat("_StencilReadMask"), 255);
    // A write mask of 0 keeps masked content from changing the stencil that its siblings are still
    // tested against.
    EXPECT_EQ(m->GetFloat("_StencilWriteMask"), c.masked ? 0 : 255);
    // Destroyed at once, so that the next case does not share the canvas with this one.
    engine::DestroyImmediate(parent);
  }
}

TEST_F(ImageWidgetsTest, AMaskWithoutAGraphicOrAMoveUnderAnotherMaskIsPickedUpAtTheNextRefresh) {
  GameObject* bare = Box("Bare", canvas_);
  bare->AddComponent<engine::ui::Mask>();
  auto* img = Box("Element", bare)->AddComponent<Imago>();
  Frames(1);
  EXPECT_EQ(img->materialForRendering()->GetFloat("_StencilComp"), 8);  // no graphic: unmasked

  GameObject* masked = Box("Masked", canvas_);
  masked->AddComponent<engine::ui::Image>();
  masked->AddComponent<engine::ui::Mask>();
  img->gameObject()->SetParent(masked);
  // The setter marks the element, and the refresh that follows looks up the mask above it again.
  // The glow value itself does not matter here.
  img->SetGlowIntensity(1);
  Frames(1);
  EXPECT_EQ(img->materialForRendering()->GetFloat("_StencilComp"), 3);
  EXPECT_EQ(img->materialForRendering()->GetFloat("_Stencil"), 1);
}

TEST_F(ImageWidgetsTest, PropertyChangesInOneFrameRefreshOnceWithTheLastValues) {
  auto* img = Box("Tier", canvas_)->AddComponent<ReImage>();
  Frames(2);  // the start and the first update
  auto m = img->materialForRendering();
  // The version moves with every write to the material, so a difference of versions counts writes.
  std::uint64_t before = m->version();
  Frames(3);
  EXPECT_EQ(m->version(), before) << "a frame without changes writes nothing";
  // One direct refresh measures how many writes a refresh costs, so the test need not know the
  // number of properties.
  img->Refresh();
  std::uint64_t oneRefresh = m->version() - before;
  ASSERT_GT(oneRefresh, 0u);

  before = m->version();
  // The last value, 1, is also the one an untouched ReImage has. The frame still refreshes,
  // because it goes by the mark and not by comparing values.
  img->SetSaturation(0);
  img->SetSaturation(1);
  EXPECT_EQ(m->version(), before) << "setters only mark the element";
  Frames(1);
  EXPECT_EQ(m->version() - before, oneRefresh);
  EXPECT_EQ(m->GetFloat("_Saturation"), 1);
  // The refresh has cleared the mark, so the following frame adds no writes.
  Frames(1);
  EXPECT_EQ(m->version() - before, oneRefresh);
}

TEST_F(ImageWidgetsTest, CopiesOfOneTemplateNeverShareAMaterial) {
  // The prototype stays detached, off the canvas; only its copies take part in the frames.
  auto proto = GameObject::CreateDetached("Tier", std::make_unique<engine::RectTransform>());
  proto->AddComponent<ReImage>();
  GameObject* a = engine::Instantiate(*proto, canvas_);
  GameObject* b = engine::Instantiate(*proto, canvas_);
  Frames(1);
  auto* ra = a->GetComponent<ReImage>();
  auto* rb = b->GetComponent<ReImage>();
  ASSERT_NE(ra->materialForRendering(), rb->materialForRendering());
  // Only the first copy is changed. With a shared material the second would read 0 as well.
  ra->SetSaturation(0);
  Frames(1);
  EXPECT_EQ(ra->materialForRendering()->GetFloat("_Saturation"), 0);
  EXPECT_EQ(rb->materialForRendering()->GetFloat("_Saturation"), 1);
  EXPECT_FALSE(Material::DefaultUI()->HasProperty("_Saturation")) << "the shared default stays as it was";
}

TEST_F(ImageWidgetsTest, TheOwnMaterialCopiesTheAssignedOne) {
  auto tinted = std::make_shared<Material>("Tinted");
  tinted->SetColor("_Tint", {0, 1, 0, 1});
  Material::Register("Tinted", tinted);
  GameObject* g = Box("Element", canvas_);
  // Inactive while the material reference is filled in, so that the element already has it when it
  // wakes.
  g->SetActive(false);
  auto* img = g->AddComponent<Imago>();
  img->material = {"Tinted", "material"};
  g->SetActive(true);
  Frames(1);
  auto m = img->materialForRendering();
  // The copy keeps the name and the properties of its source, so identity cannot be told from the
  // name.
  EXPECT_EQ(m->name, "Tinted");
  EXPECT_EQ(m->GetColor("_Tint"), Color(0, 1, 0, 1));
  // The widget's own properties went into the copy, and the registered material is untouched.
  EXPECT_FALSE(tinted->HasProperty("_Glow"));
  Material::ClearCache();
}

class RawImage3DTest : public WidgetTest {
 protected:
  // An inactive quad with a mesh renderer drawing `own`, activated after `setup`.
  template <typename F>
  RawImage3D* Quad(std::shared_ptr<Material> own, F setup) {
    // The quad is built inactive so that `setup` can fill the serialized fields before the
    // component first reads them.
    auto* g = GameObject::Create("Quad");
    g->SetActive(false);
    auto* renderer = g->AddComponent<engine::MeshRenderer>();
    // With no material of its own the renderer starts empty, and what it draws later can only come
    // from the template.
    if (own) renderer->materials = {own};
    auto* quad = g->AddComponent<RawImage3D>();
    setup(*quad);
    g->SetActive(true);
    return quad;
  }
  // Returns shared ownership, so a test can hold the old material after it is replaced and compare
  // the two without the address being reused.
  static std::shared_ptr<Material> Drawn(RawImage3D& q) { return q._renderer->sharedMaterial(); }
};

TEST_F(RawImage3DTest, AMaterialTemplateGivesAFreshCopyAndTheRectIsWrittenOnlyWhenSet) {
  auto shared = std::make_shared<Material>("QuadMat");
  shared->SetVector("_UVRect", {0.1f, 0.2f, 0.3f, 0.4f});
  Material::Register("QuadMat", shared);
  RawImage3D* quad = Quad(nullptr, [](RawImage3D& q) {
    q._serializedMaterial = {"QuadMat", "material"};
    q._serializedDiffuseMap = {"clouds", "texture"};
    q._serializedMask = {"round", "texture"};
    // Set on purpose to something other than the template's rect, to show that the serialized
    // value alone is not written.
    q._uvRect = {0.5f, 0.5f, 0.25f, 0.25f};
  });
  auto first = Drawn(*quad);
  ASSERT_TRUE(first);
  EXPECT_NE(first.get(), shared.get());
  EXPECT_EQ(first->GetTexture("_Diffuse")->name, "clouds");
  EXPECT_EQ(first->GetTexture("_Mask")->name, "round");
  EXPECT_EQ(first->GetVector("_UVRect"), engine::Vector4(0.1f, 0.2f, 0.3f, 0.4f)) << "the template's until set";

  quad->SetUVRect({0.25f, 0.5f, 0.5f, 0.25f});
  // The material holds corners, not a size: x 0.25 + width 0.5 gives 0.75, and y 0.5 + height 0.25
  // gives 0.75.
  EXPECT_EQ(first->GetVector("_UVRect"), engine::Vector4(0.25f, 0.5f, 0.75f, 0.75f));
  EXPECT_EQ(shared->GetVector("_UVRect"), engine::Vector4(0.1f, 0.2f, 0.3f, 0.4f));

  // The same template name again still gives a new copy rather than the current one.
  quad->SetMaterial({"QuadMat", "material"});
  auto second = Drawn(*quad);
  EXPECT_NE(second.get(), first.get());
  EXPECT_FALSE(second->GetTexture("_Diffuse")) << "a fresh copy loses the textures set before";
  quad->SetDiffuseMap({"rain", "texture"});
  EXPECT_EQ(second->GetTexture("_Diffuse")->name, "rain");
  Material::ClearCache();
}

TEST_F(RawImage3DTest, WithoutATemplateTheRenderersOwnMaterialTakesTheTexturesAndWithoutARendererItLogs) {
  auto own = std::make_shared<Material>("Own");
  RawImage3D* quad = Quad(own, [](RawImage3D& q) { q._serializedDiffuseMap = {"clouds", "texture"}; });
  ASSERT_TRUE(Drawn(*quad));
  EXPECT_EQ(Drawn(*quad)->name, "Own");
  EXPECT_EQ(Drawn(*quad)->GetTexture("_Diffuse")->name, "clouds");

  engine::LogCapture log;
  auto* g = GameObject::Create("Bare");
  // There is no renderer to write to, so the call ends in a logged error.
  g->AddComponent<RawImage3D>()->SetUVRect({0, 0, 1, 1});
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, RawImage3D::kNoRenderer));
}

TEST_F(ImageWidgetsTest, NoOpGraphicDrawsNothingAndStillTakesTouches) {
  GameObject* area = Box("Area", canvas_, {200, 200});
  auto* graphic = area->AddComponent<NoOpGraphic>();
  // An ordinary image for comparison, 400 units to the side so that it does not cover the area at
  // the screen's centre.
  auto* image = Box("Image", canvas_, {100, 100}, {400, 0})->AddComponent<engine::ui::Image>();
  graphic->SetAllDirty();
  // No vertices means nothing to draw, yet the area is still found under the touch point below.
  EXPECT_EQ(graphic->mesh().currentVertCount(), 0);
  EXPECT_EQ(image->mesh().currentVertCount(), 4);
  EXPECT_EQ(engine::ui::TopAt({540, 960}), "Canvas/Area");
  EXPECT_TRUE(engine::ui::Tap("Canvas/Area"));
}

// ---- AutoFitter ----

struct ChildSpan {
  engine::Vector2 anchorsY;  // min and max anchor y
  engine::Vector2 offsetsY;  // min and max offset y
  // An ignored child gets a LayoutElement that takes it out of the fit.
  bool ignored = false;
};
// One container with its rows. The anchors and pivot vary because the fitted height must not
// depend on how the container is attached.
struct FitCase {
  const char* name;
  engine::Vector2 anchorsY;  // the container's
  float pivotY;
  std::vector<ChildSpan> children;
  float height;  // with Padding.y 10
};

TEST_F(ImageWidgetsTest, AutoFitterFitsItsHeightToItsChildren) {
  // The height is the extent of the rows plus the padding: hanging rows reach from 0 down to -140,
  // so 140 + 10 = 150, and the stretched case gives 35 + 10 = 45. A 5-unit span would give only
  // 15, but gets the same 30 as an empty list, so small content meets a floor.
  const FitCase cases[] = {
      {"no children", {0.5f, 0.5f}, 0.5f, {}, 30},
      {"a 5-unit span", {0.5f, 0.5f}, 0.5f, {{{0.5f, 0.5f}, {-2.5f, 2.5f}}}, 30},
      {"hanging from the top", {1, 1}, 1, {{{1, 1}, {-50, 0}}, {{1, 1}, {-140, -60}}}, 150},
      {"standing on the bottom", {0, 0}, 0, {{{0, 0}, {10, 40}}, {{0, 0}, {50, 90}}}, 100},
      {"stretched", {0, 1}, 0.5f, {{{0, 0}, {0, 25}}, {{0, 0}, {30, 35}}}, 45},
      // Without the first child the bounds start from the line 0, so the second reaches down to it.
      {"an ignored first child", {0.5f, 0.5f}, 0.5f, {{{0.5f, 0.5f}, {0, 900}, true}, {{0.5f, 0.5f}, {100, 130}}}, 140},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GameObject* g = Box("List", canvas_, {300, 100});
    auto* r = Rect(g);
    r->SetAnchorMin({0, c.anchorsY.x});
    r->SetAnchorMax({1, c.anchorsY.y});
    r->SetPivot({0.5f, c.pivotY});
    for (const auto& span : c.children) {
      auto* child = Rect(Box("Row", g));
      child->SetAnchorMin({0, span.anchorsY.x});
      child->SetAnchorMax({1, span.anchorsY.y});
      // Offsets are measured from the anchors, so they are set after them; the other order would
      // move the edges.
      child->SetOffsetMin({0, span.offsetsY.x});
      child->SetOffsetMax({0, span.offsetsY.y});
      if (span.ignored) child->gameObject()->AddComponent<engine::ui::LayoutElement>()->SetIgnoreLayout(true);
    }
    // Added after the rows, so that the pass measures the finished list.
    g->AddComponent<AutoFitter>()->Padding = {0, 10};
    Frames(1);  // the layout pass calls SetLayoutVertical
    EXPECT_FLOAT_EQ(r->rect().height, c.height);
    engine::DestroyImmediate(g);
  }
}

// ---- BulletinButton ----

TEST_F(ImageWidgetsTest, BulletinButtonOpensItsPopupUnderThePopupCanvasAndLogsWhatIsMissing) {
  auto popup = GameObject::CreateDetached("Notice", std::make_unique<engine::RectTransform>());
  // The button finds its canvas by this name, so the object has to carry exactly the second of the
  // director's canvas names.
  GameObject* popupCanvas = engine::ui::CreateUIObject(Director::kCanvasNames[1]);
  popupCanvas->AddComponent<engine::ui::Canvas>();

  GameObject* btn = Box("Board", canvas_);
  btn->AddComponent<engine::ui::Image>();
  btn->AddComponent<engine::ui::Button>();
  btn->AddComponent<BulletinButton>()->PopupPrefab = popup.get();
  Frames(1);
  EXPECT_TRUE(engine::ui::Tap("Canvas/Board"));
  ASSERT_EQ(popupCanvas->childCount(), 1);
  EXPECT_EQ(popupCanvas->GetChild(0)->name, "Notice");

  engine::LogCapture log;
  // With the popup canvas gone the press still reaches the button, but there is nowhere to put the
  // popup, and the handler logs instead.
  engine::DestroyImmediate(popupCanvas);
  EXPECT_TRUE(engine::ui::Tap("Canvas/Board"));
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, BulletinButton::kNoCanvas));

  // Without a Button beside it there is no click to listen to, which is reported when the
  // component starts.
  Box("Plain", canvas_)->AddComponent<BulletinButton>();
  Frames(1);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, BulletinButton::kNoButton));
}

TEST_F(ImageWidgetsTest, BulletinButtonWithAnAddressShowsItsPageFullScreen) {
  GameObject* btn = Box("Board", canvas_);
  btn->AddComponent<engine::ui::Image>();
  btn->AddComponent<engine::ui::Button>();
  auto* bulletin = btn->AddComponent<BulletinButton>();
  // Neither a popup nor an address is set yet, so the first tap has nothing to open.
  Frames(1);
  EXPECT_TRUE(engine::ui::Tap("Canvas/Board"));
  EXPECT_EQ(bulletin->webView(), nullptr) << "no address, no page";

  bulletin->URL = "https://127.0.0.1/notice";
  EXPECT_TRUE(engine::ui::Tap("Canvas/Board"));
  auto* view = dynamic_cast<engine::platform::LocalWebView*>(bulletin->webView());
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->url(), "https://127.0.0.1/notice");
  // No frame was passed, which is how the page is asked to fill the screen.
  EXPECT_EQ(view->frame(), nullptr);
  EXPECT_TRUE(view->shown());
}

}  // namespace
}  // namespace moxa::test
