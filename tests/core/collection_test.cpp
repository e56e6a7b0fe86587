// Collections: the plain list, and views that rebuild lazily after their source changes and
// stop listening once they are gone.
#include "core/collection.h"
#include "core/trait.h"
#include "engine/log.h"
#include "tests/support/lua_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using moxa::FilteredCollection;
using moxa::Kernel;
using moxa::MutableCollection;
using moxa::Trait;

class CollectionTest : public moxa::test::LuaTest {
 protected:
  static std::shared_ptr<Trait> Named(const std::string& id, int lv) {
    auto t = std::make_shared<Trait>();
    t->SetIdentifier(id);
    t->SetProperty("LV", lv);
    return t;
  }
  // Reading goes through Count and Item, so calling this on a view triggers its pending rebuild.
  // The collection must hold no null entries, since each item is dereferenced; an item without an
  // identifier shows as "-".
  static std::string Ids(const moxa::Collection& c) {
    std::string out;
    for (int i = 0; i < c.Count(); ++i) out += (i ? "," : "") + c.Item(i)->Identifier().value_or("-");
    return out;
  }
};

TEST_F(CollectionTest, AListAnnouncesEveryChangeAndChecksIndexes) {
  MutableCollection c;
  int events = 0;
  c.OnCollectionChanged.Subscribe([&] { ++events; });
  auto a = Named("a", 1);
  c.Add(a);
  c.Add(a);  // repeats are allowed
  c.Add(nullptr);
  EXPECT_EQ(c.Count(), 3);
  EXPECT_EQ(c.Item(2), nullptr);
  EXPECT_TRUE(c.Remove(a));
  EXPECT_EQ(c.Count(), 2);
  EXPECT_FALSE(c.Remove(Named("other", 0)));  // not held: false, still announced
  // Three adds, one removal that succeeded and one that found nothing.
  EXPECT_EQ(events, 5);
  EXPECT_THROW(c.RemoveAt(2), std::out_of_range);
  EXPECT_THROW(c.Item(-1), std::out_of_range);
  // A refused index throws and announces nothing.
  EXPECT_EQ(events, 5);
  c.RemoveAt(0);
  EXPECT_EQ(events, 6);
  EXPECT_EQ(moxa::Collection().Count(), 0);
  // The base class is an empty list that answers null for an index where MutableCollection throws.
  EXPECT_EQ(moxa::Collection().Item(0), nullptr);
}

TEST_F(CollectionTest, AViewRebuildsOnlyWhenReadAfterAChange) {
  auto src = std::make_shared<MutableCollection>();
  src->Add(Named("low", 1));
  src->Add(Named("high", 9));
  FilteredCollection view(src);
  int calls = 0, events = 0;
  view.OnCollectionChanged.Subscribe([&] { ++events; });
  view.SetFilterFn([&](std::shared_ptr<Kernel> k) {
    ++calls;
    return std::static_pointer_cast<Trait>(k)->GetProperty<int>("LV") > 2;
  });
  EXPECT_EQ(events, 1);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(Ids(view), "high");
  // One call for each of the two source items; setting the filter had made the event but no call.
  EXPECT_EQ(calls, 2);
  // The event comes at once; the predicate only at the next read, once for several changes.
  src->Add(Named("mid", 5));
  src->Add(Named("top", 7));
  EXPECT_EQ(events, 3);
  EXPECT_EQ(calls, 2);
  // The sign of the result gives the order, negative putting a first, so subtracting b's LV from
  // a's sorts upwards: 5, 7, 9.
  view.SetComparisonFn([](std::shared_ptr<Kernel> a, std::shared_ptr<Kernel> b) {
    return std::static_pointer_cast<Trait>(a)->GetProperty<int>("LV") -
           std::static_pointer_cast<Trait>(b)->GetProperty<int>("LV");
  });
  EXPECT_EQ(Ids(view), "mid,top,high");
  // The rebuild runs the predicate over the whole source again: 2 earlier calls plus 4 items.
  EXPECT_EQ(calls, 6);
  // A change inside an object is not seen until the view is invalidated.
  std::static_pointer_cast<Trait>(src->Item(0))->SetProperty("LV", 8);
  EXPECT_EQ(Ids(view), "mid,top,high");
  view.Invalidate();
  EXPECT_EQ(events, 4);  // Invalidate announces nothing
  // The item low now has LV 8, which passes the filter and sorts between top with 7 and high with
  // 9.
  EXPECT_EQ(Ids(view), "mid,top,low,high");
  EXPECT_THROW(view.Item(4), std::out_of_range);
}

TEST_F(CollectionTest, AViewWithoutASourceKeepsWhatItHad) {
  FilteredCollection view;
  EXPECT_EQ(view.Count(), 0);
  auto src = std::make_shared<MutableCollection>();
  src->Add(Named("a", 1));
  view.SetSource(src);
  EXPECT_EQ(Ids(view), "a");
  view.SetSource(nullptr);
  EXPECT_EQ(Ids(view), "a");
  src->Add(Named("b", 1));
  EXPECT_EQ(Ids(view), "a");
  EXPECT_TRUE(src->OnCollectionChanged.Empty());  // the old source no longer calls the view
}

TEST_F(CollectionTest, ADroppedViewLeavesNoHandlerBehind) {
  auto src = std::make_shared<MutableCollection>();
  {
    auto view = std::make_shared<FilteredCollection>(src);
    auto other = std::make_shared<FilteredCollection>();
    other->SetSource(src);
    // The constructor and SetSource both subscribe, so each view accounts for one handler.
    EXPECT_EQ(src->OnCollectionChanged.Count(), 2u);
  }
  EXPECT_TRUE(src->OnCollectionChanged.Empty());
  src->Add(Named("a", 1));  // nothing left to call

  // The same for a view a script made and let go of.
  env().SetGlobal("src", std::shared_ptr<moxa::Collection>(src));
  // Reading v.Count makes the view build its list before the script drops its only reference. The
  // handler count is checked only after the Tick that follows, so the view need not be gone the
  // moment collection ends.
  env().DoString(
      "local v = CS.MOXA.FilteredCollection(src); assert(v.Count == 1); v = nil; collectgarbage(); "
      "collectgarbage()");
  env().Tick();
  EXPECT_TRUE(src->OnCollectionChanged.Empty());
}

TEST_F(CollectionTest, ViewsRefuseLoopsAndSurviveFailingPredicates) {
  auto a = std::make_shared<FilteredCollection>();
  auto b = std::make_shared<FilteredCollection>(a);
  engine::LogCapture log;
  EXPECT_THROW(a->SetSource(a), std::invalid_argument);
  // b already reads from a, so this would close the ring a, b, a; the call above is the ring of
  // one.
  EXPECT_THROW(a->SetSource(b), std::invalid_argument);
  EXPECT_EQ(a->Source(), nullptr);
  EXPECT_EQ(log.Count(engine::LogLevel::Error), 2u);

  auto src = std::make_shared<MutableCollection>();
  src->Add(Named("x", 1));
  src->Add(Named("y", 2));
  FilteredCollection view(src);
  // Builds the list as x,y so that the add below leaves a stale view for the failing predicate to
  // meet.
  EXPECT_EQ(view.Count(), 2);
  src->Add(Named("z", 3));
  bool fail = true;
  view.SetFilterFn([&](std::shared_ptr<Kernel>) {
    if (fail) throw std::runtime_error("predicate broke");
    return true;
  });
  EXPECT_THROW(view.Count(), std::runtime_error);
  fail = false;
  EXPECT_EQ(Ids(view), "x,y,z");  // still dirty: rebuilt on the next read

  // A predicate that reads its own view answers from the list as it stands.
  view.SetFilterFn([&](std::shared_ptr<Kernel>) { return view.Count() >= 0; });
  // The predicate is true for any count, so all three items stay. The Count inside it must not
  // start another rebuild, or the read would recurse without end.
  EXPECT_EQ(view.Count(), 3);
}

TEST_F(CollectionTest, ScriptsBuildListsAndViews) {
  // Each pair is a script and its results joined by spaces. In the first, two adds, a removal that
  // finds nothing and RemoveAt(0) make 4 events, and b remains at index 0. In the second, the odd
  // LV values 1, 3 and 5 pass and y minus x sorts them downwards.
  ExpectSnippets({
      {"local c = CS.MOXA.MutableCollection(); local n = 0; c:OnCollectionChanged('+', function() n = n + 1 end); "
       "local a, b = CS.MOXA.Trait(), CS.MOXA.Trait(); a.Identifier = 'a'; b.Identifier = 'b'; "
       "c:Add(a); c:Add(b); local removed = c:Remove(CS.MOXA.Trait()); c:RemoveAt(0); "
       "return c.Count, c[0].Identifier, removed, n",
       "1 b false 4"},
      {"local c = CS.MOXA.MutableCollection(); for i = 1, 5 do local t = CS.MOXA.Trait(); t.Identifier = 'i' .. i; "
       "t:SetValue('LV', i); c:Add(t) end; "
       "local v = CS.MOXA.FilteredCollection(c); v.FilterFn = function(k) return k:GetValue('LV') % 2 == 1 end; "
       "v.ComparisonFn = function(x, y) return math.floor(y:GetValue('LV') - x:GetValue('LV')) end; "
       "local out = {}; for i = 0, v.Count - 1 do out[#out + 1] = v[i].Identifier end; "
       "return table.concat(out, ','), v.Source == c",
       "i5,i3,i1 true"},
      {"local v = CS.MOXA.FilteredCollection(); v:Invalidate(); return v.Count, v:Is(CS.MOXA.Collection)", "0 true"},
      {"local c = CS.MOXA.MutableCollection(); return c[0]", "error: outside"},
  });
}

}  // namespace
