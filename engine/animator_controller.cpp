/*
 * Turns JSON text into an AnimatorController whose states, clips and parameters refer to each
 * other by index, and keeps finished controllers in one process-wide cache by asset name. Parse
 * hands the document to ParseDoc, which reads parameters, then clips, then layers, because each
 * later section looks names up in the earlier ones. The small readers beneath it check types and
 * throw on the first problem, with the path to the bad value; Parse turns that into a null result
 * and an error text. Find answers from the cache first and asks the installed loader only on a
 * miss.
 */
#include "engine/animator_controller.h"
#include "engine/json_text.h"

#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include <initializer_list>
#include <map>
#include <stdexcept>

namespace engine {

// 32-bit FNV-1a: each byte is xored in, then the product wraps modulo 2^32. Parsing and lookups
// must both go through this function, as controllers store its results instead of comparing names.
int StringToHash(std::string_view name) {
  std::uint32_t h = 2166136261u;
  for (char c : name) {
    // The cast keeps bytes above 127 from being sign-extended, which would flip the upper bits and
    // make the hash depend on whether char is signed.
    h ^= static_cast<unsigned char>(c);
    h *= 16777619u;
  }
  return static_cast<int>(h);
}

// Accepts the hash of either the short name or the layer-qualified one, so "Run" and "Base
// Layer.Run" find the same state. Returns the first match, or -1.
int AnimatorLayer::FindState(int hash) const {
  for (std::size_t i = 0; i < states.size(); ++i)
    if (states[i].nameHash == hash || states[i].fullPathHash == hash) return static_cast<int>(i);
  return -1;
}

int AnimatorController::FindParameter(int hash) const {
  for (std::size_t i = 0; i < parameters.size(); ++i)
    if (parameters[i].nameHash == hash) return static_cast<int>(i);
  return -1;
}

// The pointer goes into the clips vector, so adding clips can invalidate it.
const AnimationClip* AnimatorController::FindClip(std::string_view clipName) const {
  for (auto& c : clips)
    if (c.name == clipName) return &c;
  return nullptr;
}

namespace {
struct ControllerCache {
  // The transparent comparator lets Find search with a string_view without building a string
  // first.
  std::map<std::string, std::shared_ptr<const AnimatorController>, std::less<>> byName;
  AnimatorController::Loader loader;
};
// Built on first use, so registering from another file's static initialiser works whatever the
// initialisation order.
ControllerCache& Cache() {
  static ControllerCache cache;
  return cache;
}
}  // namespace

// Controllers already cached stay as they are; a new loader is asked only for names that miss.
void AnimatorController::SetLoader(Loader loader) { Cache().loader = std::move(loader); }

// Replaces an earlier entry of the same name. A null controller removes the name, after which Find
// turns to the loader again.
void AnimatorController::Register(const std::string& assetName, std::shared_ptr<const AnimatorController> c) {
  if (c)
    Cache().byName[assetName] = std::move(c);
  else
    Cache().byName.erase(assetName);
}

std::shared_ptr<const AnimatorController> AnimatorController::Find(std::string_view assetName) {
  auto& cache = Cache();
  auto it = cache.byName.find(assetName);
  if (it != cache.byName.end()) return it->second;
  // An empty name never reaches the loader, though an entry registered under it would still be
  // found above.
  if (!cache.loader || assetName.empty()) return nullptr;
  auto c = cache.loader(assetName);
  // Failures are not remembered: each later Find of the same name calls the loader again, so an
  // asset that appears later can still be picked up.
  if (c) cache.byName[std::string(assetName)] = c;
  return c;
}

// Drops only the cache's references; controllers held elsewhere live on, and the loader stays
// installed.
void AnimatorController::ClearCache() { Cache().byName.clear(); }

// A state without a clip counts as one second long, so its normalised time equals its seconds.
float AnimatorController::StateLength(const AnimatorState& state) const {
  if (state.clip < 0 || state.clip >= static_cast<int>(clips.size())) return 1;
  return clips[static_cast<std::size_t>(state.clip)].length;
}

namespace {

using nlohmann::json;

// A type of its own for rule violations in the document, so that Parse can catch them apart from
// the JSON library's exceptions.
struct ParseError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

[[noreturn]] void Fail(const std::string& path, const std::string& what) {
  throw ParseError(path.empty() ? what : path + ": " + what);
}

// Also serves as the check that the value is an object, so it runs before any field is read. A
// misspelt key fails here instead of silently leaving its default in force.
void OnlyKeys(const json& obj, const std::string& path, std::initializer_list<std::string_view> keys) {
  if (!obj.is_object()) Fail(path, "expected an object");
  for (auto it = obj.begin(); it != obj.end(); ++it) {
    bool known = false;
    for (auto k : keys) known = known || it.key() == k;
    if (!known) Fail(path, fmt::format("unknown key \"{}\"", it.key()));
  }
}

// An explicit null counts as absent, so it gets the default or the "missing" error. The pointer
// goes into the document and lives no longer than it.
const json* Opt(const json& obj, const char* key) {
  auto it = obj.find(key);
  return it == obj.end() || it->is_null() ? nullptr : &*it;
}

// An absent optional string comes back empty, so callers treat empty as not given. Required means
// present: an empty string passes.
std::string Str(const json& obj, const char* key, const std::string& path, bool required) {
  const json* v = Opt(obj, key);
  if (!v) {
    if (required) Fail(path, fmt::format("missing \"{}\"", key));
    return {};
  }
  if (!v->is_string()) Fail(path + "." + key, "expected a string");
  return v->get<std::string>();
}

float Num(const json& obj, const char* key, const std::string& path, float fallback) {
  const json* v = Opt(obj, key);
  if (!v) return fallback;
  if (!v->is_number()) Fail(path + "." + key, "expected a number");
  return v->get<float>();
}

bool Bool(const json& obj, const char* key, const std::string& path, bool fallback) {
  const json* v = Opt(obj, key);
  if (!v) return fallback;
  if (!v->is_boolean()) Fail(path + "." + key, "expected true or false");
  return v->get<bool>();
}

const json& Array(const json& obj, const char* key, const std::string& path, bool required) {
  // A shared empty array gives callers something to loop over when the key is absent, and keeps
  // the returned reference valid after the call.
  static const json empty = json::array();
  const json* v = Opt(obj, key);
  if (!v) {
    if (required) Fail(path, fmt::format("missing \"{}\"", key));
    return empty;
  }
  if (!v->is_array()) Fail(path + "." + key, "expected an array");
  return *v;
}

// Builds the path used in errors: "layers[0]" with "states" and 2 gives "layers[0].states[2]"; at
// the root there is no leading dot.
std::string At(const std::string& path, const char* key, std::size_t i) {
  return fmt::format("{}{}{}[{}]", path, path.empty() ? "" : ".", key, i);
}

AnimatorParameterType ParseType(const std::string& s, const std::string& path) {
  if (s == "float") return AnimatorParameterType::Float;
  if (s == "int") return AnimatorParameterType::Int;
  if (s == "bool") return AnimatorParameterType::Bool;
  if (s == "trigger") return AnimatorParameterType::Trigger;
  Fail(path, fmt::format("unknown parameter type \"{}\"", s));
}

// Checks the mode against the parameter's type, so stored conditions always fit. Floats take only
// greater and less: "equals" on a float fails, on an int it is accepted.
AnimatorConditionMode ParseMode(const std::string& s, AnimatorParameterType type, const std::string& path) {
  using T = AnimatorParameterType;
  using M = AnimatorConditionMode;
  bool flag = type == T::Bool || type == T::Trigger;
  bool number = type == T::Float || type == T::Int;
  if (s == "if" && flag) return M::If;
  if (s == "ifNot" && flag) return M::IfNot;
  if (s == "greater" && number) return M::Greater;
  if (s == "less" && number) return M::Less;
  if (s == "equals" && type == T::Int) return M::Equals;
  if (s == "notEqual" && type == T::Int) return M::NotEqual;
  Fail(path, fmt::format("mode \"{}\" does not apply to this parameter", s));
}

// Destinations are resolved once every state of the layer is known.
struct PendingTransition {
  // The name as written, short or layer-qualified; path is kept so that a failed lookup can still
  // point at the transition.
  std::string to;
  std::string path;
};

// The destination's name goes out through the last argument and the index is left for ParseDoc to
// fill in. The controller's parameters must be complete by now, since conditions store indices
// into them.
AnimatorTransition ParseTransition(const json& t, const std::string& path, const AnimatorController& c, bool anyState,
                                   std::string& to) {
  OnlyKeys(t, path, {"to", "exitTime", "duration", "fixedDuration", "offset", "canTransitionToSelf", "conditions"});
  AnimatorTransition tr;
  to = Str(t, "to", path, true);
  // Presence is recorded apart from the value, as an exit time of 0 is not the same as having
  // none.
  if (const json* e = Opt(t, "exitTime")) {
    if (!e->is_number()) Fail(path + ".exitTime", "expected a number");
    tr.hasExitTime = true;
    tr.exitTime = e->get<float>();
    if (tr.exitTime < 0) Fail(path + ".exitTime", "must not be negative");
  }
  tr.duration = Num(t, "duration", path, 0);
  if (tr.duration < 0) Fail(path + ".duration", "must not be negative");
  tr.fixedDuration = Bool(t, "fixedDuration", path, true);
  tr.offset = Num(t, "offset", path, 0);
  tr.canTransitionToSelf = Bool(t, "canTransitionToSelf", path, false);
  // Rejects the key by its presence, so even an explicit false fails on a state's own transition.
  if (!anyState && Opt(t, "canTransitionToSelf")) Fail(path, "canTransitionToSelf belongs to any-state transitions");
  const json& conds = Array(t, "conditions", path, false);
  for (std::size_t i = 0; i < conds.size(); ++i) {
    std::string cp = At(path, "conditions", i);
    OnlyKeys(conds[i], cp, {"parameter", "mode", "threshold"});
    std::string pname = Str(conds[i], "parameter", cp, true);
    int p = c.FindParameter(pname);
    if (p < 0) Fail(cp, fmt::format("unknown parameter \"{}\"", pname));
    AnimatorCondition cond;
    cond.parameter = p;
    cond.mode = ParseMode(Str(conds[i], "mode", cp, true), c.parameters[static_cast<std::size_t>(p)].type, cp);
    cond.threshold = Num(conds[i], "threshold", cp, 0);
    tr.conditions.push_back(cond);
  }
  // With neither, nothing would say when the transition may start.
  if (!tr.hasExitTime && tr.conditions.empty()) Fail(path, "a transition needs an exit time or conditions");
  return tr;
}

std::shared_ptr<AnimatorController> ParseDoc(const json& doc) {
  auto c = std::make_shared<AnimatorController>();
  OnlyKeys(doc, "", {"name", "parameters", "clips", "layers"});
  c->name = Str(doc, "name", "", false);

  const json& params = Array(doc, "parameters", "", false);
  for (std::size_t i = 0; i < params.size(); ++i) {
    std::string path = At("", "parameters", i);
    OnlyKeys(params[i], path, {"name", "type", "default"});
    AnimatorParameter p;
    p.name = Str(params[i], "name", path, true);
    p.nameHash = StringToHash(p.name);
    p.type = ParseType(Str(params[i], "type", path, true), path);
    // Compares hashes, not text, so two different names with the same hash are refused too. That
    // keeps every lookup by hash unambiguous.
    if (c->FindParameter(p.nameHash) >= 0) Fail(path, fmt::format("duplicate parameter \"{}\"", p.name));
    if (const json* d = Opt(params[i], "default")) {
      switch (p.type) {
        case AnimatorParameterType::Float:
          if (!d->is_number()) Fail(path + ".default", "expected a number");
          p.defaultFloat = d->get<float>();
          break;
        case AnimatorParameterType::Int:
          // A number written as 2.0 is stored as floating point by the JSON library and is refused
          // here; 2 passes.
          if (!d->is_number_integer()) Fail(path + ".default", "expected an integer");
          p.defaultInt = d->get<int>();
          break;
        case AnimatorParameterType::Bool:
          if (!d->is_boolean()) Fail(path + ".default", "expected true or false");
          p.defaultBool = d->get<bool>();
          break;
        case AnimatorParameterType::Trigger: Fail(path + ".default", "a trigger has no default");
      }
    }
    c->parameters.push_back(std::move(p));
  }

  const json& clips = Array(doc, "clips", "", false);
  for (std::size_t i = 0; i < clips.size(); ++i) {
    std::string path = At("", "clips", i);
    OnlyKeys(clips[i], path, {"name", "length", "loop", "events"});
    AnimationClip clip;
    clip.name = Str(clips[i], "name", path, true);
    if (c->FindClip(clip.name)) Fail(path, fmt::format("duplicate clip \"{}\"", clip.name));
    // The fallback of -1 sends a missing length into the same error as zero or a negative one.
    clip.length = Num(clips[i], "length", path, -1);
    if (clip.length <= 0) Fail(path + ".length", "a clip needs a positive length");
    clip.loop = Bool(clips[i], "loop", path, false);
    const json& events = Array(clips[i], "events", path, false);
    for (std::size_t k = 0; k < events.size(); ++k) {
      std::string ep = At(path, "events", k);
      OnlyKeys(events[k], ep, {"time", "function", "string", "float", "int"});
      AnimationEvent e;
      e.time = Num(events[k], "time", ep, 0);
      // Both ends are allowed: in a clip of length 2, events at 0 and 2 pass and one at 2.5 fails.
      if (e.time < 0 || e.time > clip.length) Fail(ep + ".time", "outside the clip");
      e.function = Str(events[k], "function", ep, true);
      e.stringParameter = Str(events[k], "string", ep, false);
      e.floatParameter = Num(events[k], "float", ep, 0);
      if (const json* n = Opt(events[k], "int")) {
        if (!n->is_number_integer()) Fail(ep + ".int", "expected an integer");
        e.intParameter = n->get<int>();
      }
      clip.events.push_back(std::move(e));
    }
    c->clips.push_back(std::move(clip));
  }

  const json& layers = Array(doc, "layers", "", true);
  if (layers.empty()) Fail("layers", "at least one layer is needed");
  for (std::size_t li = 0; li < layers.size(); ++li) {
    std::string lpath = At("", "layers", li);
    const json& l = layers[li];
    OnlyKeys(l, lpath, {"name", "weight", "default", "states", "anyState"});
    AnimatorLayer layer;
    layer.name = Str(l, "name", lpath, false);
    // Unnamed layers are numbered by position, so the second becomes "Layer 1". A generated name
    // can clash with one written out elsewhere, which the check below reports.
    if (layer.name.empty()) layer.name = li == 0 ? "Base Layer" : fmt::format("Layer {}", li);
    for (auto& other : c->layers)
      if (other.name == layer.name) Fail(lpath, fmt::format("duplicate layer \"{}\"", layer.name));
    // Unless the document says otherwise, the first layer starts at full weight and the others at
    // 0.
    layer.defaultWeight = Num(l, "weight", lpath, li == 0 ? 1.0f : 0.0f);
    const json& states = Array(l, "states", lpath, true);
    if (states.empty()) Fail(lpath + ".states", "a layer needs at least one state");
    std::vector<PendingTransition> pending;
    layer.states.reserve(states.size());
    for (std::size_t si = 0; si < states.size(); ++si) {
      std::string spath = At(lpath, "states", si);
      const json& s = states[si];
      OnlyKeys(s, spath, {"name", "clip", "speed", "speedParameter", "tag", "behaviours", "transitions"});
      AnimatorState st;
      st.name = Str(s, "name", spath, true);
      st.nameHash = StringToHash(st.name);
      st.fullPathHash = StringToHash(layer.name + "." + st.name);
      // FindState also compares full paths, so a name that equals an earlier state's full path is
      // refused as well.
      if (layer.FindState(st.nameHash) >= 0) Fail(spath, fmt::format("duplicate state \"{}\"", st.name));
      std::string clipName = Str(s, "clip", spath, false);
      if (!clipName.empty()) {
        for (std::size_t k = 0; k < c->clips.size(); ++k)
          if (c->clips[k].name == clipName) st.clip = static_cast<int>(k);
        if (st.clip < 0) Fail(spath + ".clip", fmt::format("unknown clip \"{}\"", clipName));
      }
      st.speed = Num(s, "speed", spath, 1);
      std::string sp = Str(s, "speedParameter", spath, false);
      if (!sp.empty()) {
        st.speedParameter = c->FindParameter(sp);
        if (st.speedParameter < 0 ||
            c->parameters[static_cast<std::size_t>(st.speedParameter)].type != AnimatorParameterType::Float)
          Fail(spath + ".speedParameter", fmt::format("\"{}\" is no float parameter", sp));
      }
      st.tag = Str(s, "tag", spath, false);
      st.tagHash = StringToHash(st.tag);
      const json& behaviours = Array(s, "behaviours", spath, false);
      for (std::size_t k = 0; k < behaviours.size(); ++k) {
        if (!behaviours[k].is_string() || behaviours[k].get<std::string>().empty())
          Fail(At(spath, "behaviours", k), "expected a behaviour type name");
        st.behaviours.push_back(behaviours[k].get<std::string>());
      }
      layer.states.push_back(std::move(st));
    }
    // Transitions after every state exists, so they may point forward.
    for (std::size_t si = 0; si < states.size(); ++si) {
      std::string spath = At(lpath, "states", si);
      const json& list = Array(states[si], "transitions", spath, false);
      // The reference stays valid because no state is added to the layer any more.
      auto& st = layer.states[si];
      st.transitions.reserve(list.size());
      for (std::size_t k = 0; k < list.size(); ++k) {
        std::string tpath = At(spath, "transitions", k);
        std::string to;
        st.transitions.push_back(ParseTransition(list[k], tpath, *c, false, to));
        pending.push_back({to, tpath});
      }
    }
    const json& any = Array(l, "anyState", lpath, false);
    layer.anyState.reserve(any.size());
    for (std::size_t k = 0; k < any.size(); ++k) {
      std::string tpath = At(lpath, "anyState", k);
      std::string to;
      layer.anyState.push_back(ParseTransition(any[k], tpath, *c, true, to));
      pending.push_back({to, tpath});
    }
    // Same order as pushed above: every state's list, then the any-state list.
    std::size_t n = 0;
    // Pairs transitions with pending entries purely by order, through the shared counter. With two
    // transitions on state 0, one on state 1 and one any-state, entries 0 and 1 go to state 0,
    // entry 2 to state 1 and entry 3 to the any-state list. Changing the order of either the
    // pushes or the loops below would attach wrong destinations.
    auto resolve = [&](AnimatorTransition& t) {
      const PendingTransition& p = pending[n++];
      t.destination = layer.FindState(StringToHash(p.to));
      if (t.destination < 0) Fail(p.path + ".to", fmt::format("unknown state \"{}\"", p.to));
    };
    for (auto& st : layer.states)
      for (auto& t : st.transitions) resolve(t);
    for (auto& t : layer.anyState) resolve(t);

    std::string def = Str(l, "default", lpath, false);
    // Without a default in the document the layer keeps the initial value of its defaultState.
    if (!def.empty()) {
      layer.defaultState = layer.FindState(StringToHash(def));
      if (layer.defaultState < 0) Fail(lpath + ".default", fmt::format("unknown state \"{}\"", def));
    }
    c->layers.push_back(std::move(layer));
  }
  return c;
}

}  // namespace

// Returns either a whole controller or null with a reason in error; a half-built one is dropped
// when parsing throws. Error is cleared first, so text from an earlier call does not linger after
// a success.
std::shared_ptr<const AnimatorController> AnimatorController::Parse(std::string_view text, std::string& error) {
  error.clear();
  json doc = engine::ParseJson<json>(text);
  if (doc.is_discarded()) {
    error = "not valid JSON";
    return nullptr;
  }
  try {
    return ParseDoc(doc);
  } catch (const ParseError& e) {
    error = e.what();
  } catch (const json::exception& e) {
    error = e.what();
  }
  return nullptr;
}

}  // namespace engine
