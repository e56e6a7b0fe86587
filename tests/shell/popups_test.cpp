// The message box and the toast on the content's own templates.
#include "engine/log.h"
#include "engine/runtime.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "shell/msgbox_panel.h"
#include "shell/toast.h"
#include "tests/shell/shell_fixture.h"

#include <functional>
#include <vector>

namespace moxa::test {
namespace {

// Opens boxes and toasts from the real content templates, runs frames, taps by screen position,
// then checks which objects live on, what was logged and how often the action ran. SetUp makes the
// Global that carries both templates, so it must run before an opener is called. The tests share
// MsgboxPanel::Instance, which follows the newest box, and they hold engine::Ref handles, which
// turn false once their object is destroyed; that is how closing is observed.
class PopupsTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    MakeGlobal();
    Frames(1);
  }
  static bool Alive(const engine::Ref<MsgboxPanel>& box) { return static_cast<bool>(box); }
  // An object already marked for destruction counts as absent, even if its handle still converts
  // to true.
  static bool Present(const engine::Ref<engine::GameObject>& obj) { return obj && !obj->IsDestroying(); }
  // Taps at the centre of the object as the player would: whatever is on top gets it.
  static void TapOn(const engine::Ref<engine::GameObject>& obj) {
    // A failed ASSERT here leaves only this helper; the calling test carries on with its own
    // checks.
    ASSERT_TRUE(obj);
    // The tap goes by screen position, so the layout has to be current before the centre is
    // measured.
    engine::ui::Canvas::ForceUpdateCanvases();
    auto centre = engine::ui::ScreenCenter(obj->GetPath());
    ASSERT_TRUE(centre.has_value()) << obj->GetPath();
    engine::ui::TapAt(*centre);
  }
};

TEST_F(PopupsTest, EachOpenerKeepsItsButtonsAndAnswersItsTaps) {
  enum class On { Yes, No, Background };
  // `open` is handed the counting action and may ignore it; `taps` hits go to the `tap` target,
  // and `actions` is the total number of runs expected. "Next with action, background" is tapped
  // three times, stays open and runs its action three times.
  struct Case {
    const char* name;
    std::function<MsgboxPanel*(std::function<void()>)> open;
    bool yes, no, msgOnly;
    On tap;
    int taps;
    bool staysOpen;
    int actions;
  } cases[] = {
      {"Confirm, Yes", [](auto a) { return MsgboxPanel::Confirm(a, "sure?"); }, true, true, false, On::Yes, 1, false,
       1},
      {"Confirm, No", [](auto a) { return MsgboxPanel::Confirm(a, "sure?"); }, true, true, false, On::No, 1, false, 0},
      {"Confirm, background", [](auto a) { return MsgboxPanel::Confirm(a, "sure?"); }, true, true, false,
       On::Background, 2, true, 0},
      {"Confirm without action, Yes", [](auto) { return MsgboxPanel::Confirm(nullptr, "sure?"); }, true, true, false,
       On::Yes, 1, false, 0},
      {"Show with action, Yes", [](auto a) { return MsgboxPanel::Show(a, "done"); }, true, false, true, On::Yes, 1,
       false, 1},
      {"Show, Yes", [](auto) { return MsgboxPanel::Show("done"); }, true, false, true, On::Yes, 1, false, 0},
      {"Next with action, background", [](auto a) { return MsgboxPanel::Next(a, "wait"); }, false, false, true,
       On::Background, 3, true, 3},
      {"Next without action, background", [](auto) { return MsgboxPanel::Next(std::function<void()>(), "stuck"); },
       false, false, true, On::Background, 2, true, 0},
      {"Next, background", [](auto) { return MsgboxPanel::Next("bye"); }, false, false, true, On::Background, 1, false,
       0},
  };
  for (const auto& c : cases) {
    int actions = 0;
    engine::LogCapture log;
    engine::Ref<MsgboxPanel> box = c.open([&actions] { ++actions; });
    ASSERT_TRUE(box) << c.name;
    // Checked before a frame has run, so the opener itself has to set Instance.
    EXPECT_EQ(MsgboxPanel::Instance, box) << c.name;
    Frames(1);
    EXPECT_EQ(Present(box->YesBtn), c.yes) << c.name;
    EXPECT_EQ(Present(box->NoBtn), c.no) << c.name;
    EXPECT_EQ(box->MsgOnly, c.msgOnly) << c.name;
    EXPECT_EQ(box->ContentUI->text(), box->Content) << c.name;
    // The "next" forms say what they show in the log.
    bool next = !c.yes;
    EXPECT_EQ(log.Contains("Next: " + box->Content), next) << c.name;
    for (int i = 0; i < c.taps; ++i) {
      // Rows with more than one tap are those whose box stays open; once a box has closed, `box`
      // can no longer be read for a target.
      TapOn(c.tap == On::Yes ? box->YesBtn : c.tap == On::No ? box->NoBtn : box->Alpha);
      Frames(1);
    }
    EXPECT_EQ(Alive(box), c.staysOpen) << c.name;
    EXPECT_EQ(actions, c.actions) << c.name;
    // A box that stayed open would lie over the next row's box, and its action refers to this
    // row's counter.
    if (box) engine::DestroyImmediate(box->gameObject());
    Frames(1);
  }
}

TEST_F(PopupsTest, BoxesStackAndTheNewestIsTheInstanceUntilItGoes) {
  int first = 0;
  engine::Ref<MsgboxPanel> lower = MsgboxPanel::Show([&first] { ++first; }, "first");
  engine::Ref<MsgboxPanel> upper = MsgboxPanel::Show("second");
  EXPECT_EQ(MsgboxPanel::Instance, upper);
  Frames(1);

  TapOn(upper->YesBtn);  // the same place on both boxes: the newer one is on top
  Frames(1);
  EXPECT_FALSE(upper);
  EXPECT_TRUE(lower);
  // Instance does not fall back to the older box, although that one is still open.
  EXPECT_FALSE(MsgboxPanel::Instance);
  EXPECT_EQ(first, 0);

  TapOn(lower->YesBtn);
  Frames(1);
  EXPECT_FALSE(lower);
  EXPECT_EQ(first, 1);

  // An action may open the next box while its own closes.
  engine::Ref<MsgboxPanel> chained;
  MsgboxPanel::Confirm([&chained] { chained = MsgboxPanel::Show("next one"); }, "go on?");
  Frames(1);
  TapOn(MsgboxPanel::Instance->YesBtn);
  Frames(1);
  ASSERT_TRUE(chained);
  // The old box finishes closing after its action has set Instance to the new one, and must not
  // clear it.
  EXPECT_EQ(MsgboxPanel::Instance, chained);
  EXPECT_EQ(chained->Content, "next one");
}

// The scripts' table is asked first, label by label, then the terms library. In the fourth row
// confirm.EN is empty and cancel has no EN entry, so both labels come from the terms as "OK" and
// "Cancel"; in the last row only cancel falls back.
TEST_F(PopupsTest, LabelsComeFromTheTextTableOrElseTheTerms) {
  struct Case {
    const char* table;  // loca_system as the scripts define it, or nothing
    const char* lang;
    const char* confirm;
    const char* cancel;
  } cases[] = {
      {nullptr, "EN", "OK", "Cancel"},
      {nullptr, "TW", "確定", "取消"},
      {"loca_system = {confirm = {TW = '好', EN = 'Sure'}, cancel = {TW = '不', EN = 'No way'}}", "EN", "Sure",
       "No way"},
      {"loca_system = {confirm = {TW = '好', EN = ''}, cancel = {TW = '不'}}", "EN", "OK", "Cancel"},
      {"loca_system = {confirm = {TW = '好', EN = 'Sure'}}", "TW", "好", "取消"},
  };
  for (const auto& c : cases) {
    // The interpreter lives through the whole loop, so a row without a table has to clear the one
    // left by an earlier row.
    env().DoString(c.table ? c.table : "loca_system = nil");
    ::Global::State().Lang = c.lang;
    LocalizationTerms::Instance().SetCurrentLanguage(c.lang);
    engine::Ref<MsgboxPanel> box = MsgboxPanel::Confirm(nullptr, "text");
    Frames(1);
    EXPECT_EQ(box->ConfirmTxt->text(), c.confirm) << (c.table ? c.table : "no table") << " in " << c.lang;
    EXPECT_EQ(box->CancelTxt->text(), c.cancel) << (c.table ? c.table : "no table") << " in " << c.lang;
    engine::DestroyImmediate(box->gameObject());
  }
}

TEST_F(PopupsTest, WithoutATemplateNothingOpensAndTheActionNeverRuns) {
  ::Global::State().Instance->MsgboxPrefab = nullptr;
  ::Global::State().Instance->ToastPrefab = nullptr;
  engine::LogCapture log;
  bool ran = false;
  EXPECT_EQ(MsgboxPanel::Confirm([&ran] { ran = true; }, "x"), nullptr);
  EXPECT_EQ(Toast::Show("x", 1), nullptr);
  // Two frames give a deferred action the chance to run before `ran` is checked.
  Frames(2);
  EXPECT_FALSE(ran);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "<Msgbox.Confirm>"));
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "<Toast.Show>"));
}

TEST_F(PopupsTest, CoresFaceOpensTheShellsBoxes) {
  Msgbox::Next("from below");
  ASSERT_TRUE(MsgboxPanel::Instance);
  EXPECT_EQ(MsgboxPanel::Instance->Content, "from below");
  int runs = 0;
  // The first box was never closed, so this one opens over it; Instance and the tap must both
  // reach the newer box.
  Msgbox::Confirm([&runs] { ++runs; }, "from below too");
  Frames(1);
  EXPECT_TRUE(MsgboxPanel::Instance->NoBtn);
  TapOn(MsgboxPanel::Instance->YesBtn);
  Frames(1);
  EXPECT_EQ(runs, 1);
}

TEST_F(PopupsTest, AToastLivesItsCloseTimeInGameTime) {
  // The content's toast shows in 0.3 s and hides in 0.3 s around its second on screen.
  struct Case {
    // Showing, staying and hiding take 0.3 + 1 + 0.3 = 1.6 s of game time. At scale 1 the toast is
    // alive at 1.5 s and gone by 1.8 s; at 0.01 the same span lasts 160 real seconds, between the
    // 150 and 170 checked.
    float timeScale;
    double aliveAfter;  // seconds of real time
    // Negative when real time alone does not end the toast, as at time scale 0.
    double goneBy;
  } cases[] = {{1, 1.5, 1.8}, {0, 30, -1}, {0.01f, 150, 170}};
  for (const auto& c : cases) {
    rt().clock().SetTimeScale(c.timeScale);
    engine::Ref<Toast> toast = Toast::Show("no video", 1);
    ASSERT_TRUE(toast);
    EXPECT_EQ(engine::ui::GetText(toast->gameObject()->GetPath() + "/Panel/Content"), "no video");
    rt().RunSeconds(c.aliveAfter);
    EXPECT_TRUE(toast) << "time scale " << c.timeScale;
    if (c.goneBy > 0) {
      rt().RunSeconds(c.goneBy - c.aliveAfter);
      EXPECT_FALSE(toast) << "time scale " << c.timeScale;
    } else {
      // Stopped time holds the toast until the game runs again.
      rt().clock().SetTimeScale(1);
      rt().RunSeconds(2);
      EXPECT_FALSE(toast) << "after time scale 0";
    }
  }
  // The last row leaves the scale at 0.01, which would stretch the timers below a hundredfold.
  rt().clock().SetTimeScale(1);
  // Several at once, each on its own timer.
  engine::Ref<Toast> shortOne = Toast::Show("a", 0.5f), longOne = Toast::Show("b", 3);
  // With 0.6 s of showing and hiding, the short toast ends at about 1.1 s and the long one at
  // about 3.6 s, so 1.5 s falls between them.
  rt().RunSeconds(1.5);
  EXPECT_FALSE(shortOne);
  EXPECT_TRUE(longOne);
}

}  // namespace
}  // namespace moxa::test
