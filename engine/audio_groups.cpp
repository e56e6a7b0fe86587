/*
 * Keeps a process-wide library of named sound groups and turns each play request into one Audio
 * voice. Play and both PlayAt forms end in PlayImpl, which finds the group, picks a variation,
 * resolves its clip, starts the voice and records its id with the group. The calls that stop,
 * fade, count or set volume by group name work through those recorded ids. Load checks a whole
 * document into local lists first and only then registers clips and passes groups to Add. The
 * library and its random generator are shared by every call here without a lock.
 */
#include "engine/audio_groups.h"

#include "engine/json_text.h"
#include "engine/log.h"
#include "engine/transform.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <random>

namespace engine {

namespace {

struct GroupState {
  SoundGroup group;
  // May equal the variation count after the last one played; PlayImpl wraps it when it is next
  // used.
  std::size_t nextIndex = 0;
  std::vector<VoiceId> voices;  // played by this group, pruned as they end
};

struct Library {
  // std::less<> lets find take a string_view without building a std::string.
  std::map<std::string, GroupState, std::less<>> groups;
  std::mt19937 rng{20240601u};  // fixed, so headless runs repeat
};
Library& Lib() {
  static Library lib;
  return lib;
}

// Null for an unknown name. Map nodes don't move, so the pointer survives adding other groups, but
// not Clear.
GroupState* State(std::string_view name) {
  auto it = Lib().groups.find(name);
  return it == Lib().groups.end() ? nullptr : &it->second;
}

void Prune(GroupState& g) {
  g.voices.erase(std::remove_if(g.voices.begin(), g.voices.end(), [](VoiceId v) { return !Audio::IsPlaying(v); }),
                 g.voices.end());
}

SoundPlay PlayImpl(std::string_view name, float volume, float pitch, float delay, float fadeIn, bool positional,
                   Vector3 where) {
  GroupState* g = State(name);
  if (!g) {
    Log::Warningf("<SoundGroups.Play> Unknown sound group \"{}\".", name);
    return {};
  }
  // Never empty, because Add refuses a group without variations; the modulo and the size() - 1
  // below depend on that.
  const auto& vars = g->group.variations;
  std::size_t index = 0;
  if (g->group.pick == VariationPick::Sequential) {
    // With 3 variations the turns run 0, 1, 2, and then nextIndex is 3 and 3 % 3 gives 0 again.
    // The turn is taken before the clip is looked up, so a play that fails on an unknown clip
    // still moves on to the next variation.
    index = g->nextIndex % vars.size();
    g->nextIndex = index + 1;
  } else if (vars.size() > 1) {
    // Both bounds are inclusive, hence size() - 1. A group with one variation never gets here and
    // draws nothing from the generator.
    std::uniform_int_distribution<std::size_t> pick(0, vars.size() - 1);
    index = pick(Lib().rng);
  }
  const SoundVariation& v = vars[index];
  auto clip = AudioClips::Find(v.clip);
  if (!clip) {
    Log::Warningf("<SoundGroups.Play> Group \"{}\" names unknown clip \"{}\".", name, v.clip);
    return {};
  }
  AudioPlayRequest r;
  r.clip = clip;
  // The call's volume scales the variation's: 0.5 on a 0.8 variation gives 0.4. The group's volume
  // travels separately in groupVolume, so SetGroupVolume can change it later without knowing these
  // factors.
  r.volume = volume * v.volume;
  r.pitch = pitch * v.pitch;
  // Positional plays never loop, even in a looping group.
  r.loop = g->group.loop && !positional;
  r.delay = delay;
  r.fadeIn = fadeIn;
  r.group = g->group.name;
  r.variation = v.name;
  r.positional = positional;
  r.position = where;
  r.groupVolume = g->group.volume;
  VoiceId id = Audio::Start(r);
  if (!id) return {};
  // Pruning on each play keeps the list from growing with ended voices when nobody asks for a
  // count.
  Prune(*g);
  g->voices.push_back(id);
  return {true, SoundHandle(id, g->group.name, v.name)};
}

}  // namespace

bool SoundGroups::Add(SoundGroup group) {
  if (group.name.empty() || group.variations.empty()) {
    Log::Errorf("<SoundGroups.Add> Sound group \"{}\" needs a name and at least one variation.", group.name);
    return false;
  }
  for (auto& v : group.variations)
    if (v.name.empty()) v.name = v.clip;
  // Taken before the move below, which empties group.name. An existing slot keeps its voices, so
  // Stop still reaches sounds started under the replaced definition, while the sequence starts
  // over.
  auto& slot = Lib().groups[group.name];
  slot.group = std::move(group);
  slot.nextIndex = 0;
  return true;
}

bool SoundGroups::Load(std::string_view text, std::string& error) {
  using nlohmann::json;
  error.clear();
  json doc = engine::ParseJson<json>(text);
  if (doc.is_discarded() || !doc.is_object()) {
    error = "not a JSON object";
    return false;
  }
  // Returns false so that each check can set the error and leave in one statement.
  auto fail = [&](std::string what) {
    error = std::move(what);
    return false;
  };
  // Reports the first key outside the list through bad, so a misspelt setting is an error instead
  // of being silently ignored.
  auto onlyKeys = [](const json& o, std::initializer_list<const char*> keys, std::string& bad) {
    for (auto it = o.begin(); it != o.end(); ++it)
      if (std::none_of(keys.begin(), keys.end(), [&](const char* k) { return it.key() == k; })) {
        bad = it.key();
        return false;
      }
    return true;
  };
  std::string bad;
  if (!onlyKeys(doc, {"clips", "groups"}, bad)) return fail("unknown key \"" + bad + "\"");

  std::vector<std::pair<std::string, float>> clips;
  if (doc.contains("clips")) {
    const json& list = doc["clips"];
    if (!list.is_array()) return fail("clips: expected an array");
    for (std::size_t i = 0; i < list.size(); ++i) {
      std::string at = "clips[" + std::to_string(i) + "]";
      const json& c = list[i];
      if (!c.is_object() || !onlyKeys(c, {"name", "length"}, bad)) return fail(at + ": unknown key \"" + bad + "\"");
      if (!c.contains("name") || !c["name"].is_string() || c["name"].get<std::string>().empty())
        return fail(at + ": missing \"name\"");
      // Tested after conversion to float, so a length too small for a float becomes 0 and is
      // refused.
      if (!c.contains("length") || !c["length"].is_number() || !(c["length"].get<float>() > 0))
        return fail(at + ".length: a clip needs a positive length");
      clips.emplace_back(c["name"].get<std::string>(), c["length"].get<float>());
    }
  }

  std::vector<SoundGroup> groups;
  if (doc.contains("groups")) {
    const json& list = doc["groups"];
    if (!list.is_array()) return fail("groups: expected an array");
    for (std::size_t i = 0; i < list.size(); ++i) {
      std::string at = "groups[" + std::to_string(i) + "]";
      const json& g = list[i];
      if (!g.is_object()) return fail(at + ": expected an object");
      if (!onlyKeys(g, {"name", "pick", "volume", "loop", "variations"}, bad))
        return fail(at + ": unknown key \"" + bad + "\"");
      SoundGroup group;
      if (!g.contains("name") || !g["name"].is_string() || g["name"].get<std::string>().empty())
        return fail(at + ": missing \"name\"");
      group.name = g["name"].get<std::string>();
      if (g.contains("pick")) {
        std::string p = g["pick"].is_string() ? g["pick"].get<std::string>() : "";
        if (p == "random")
          group.pick = VariationPick::Random;
        else if (p == "sequential")
          group.pick = VariationPick::Sequential;
        else
          return fail(at + ".pick: \"random\" or \"sequential\"");
      }
      if (g.contains("volume")) {
        if (!g["volume"].is_number()) return fail(at + ".volume: expected a number");
        group.volume = g["volume"].get<float>();
      }
      if (g.contains("loop")) {
        if (!g["loop"].is_boolean()) return fail(at + ".loop: expected true or false");
        group.loop = g["loop"].get<bool>();
      }
      if (!g.contains("variations") || !g["variations"].is_array() || g["variations"].empty())
        return fail(at + ".variations: at least one variation is needed");
      const json& vars = g["variations"];
      for (std::size_t k = 0; k < vars.size(); ++k) {
        // Builds the path used in errors, counted from 0, such as groups[1].variations[0].pitch.
        std::string vat = at + ".variations[" + std::to_string(k) + "]";
        const json& v = vars[k];
        if (!v.is_object()) return fail(vat + ": expected an object");
        if (!onlyKeys(v, {"clip", "name", "volume", "pitch"}, bad)) return fail(vat + ": unknown key \"" + bad + "\"");
        SoundVariation var;
        if (!v.contains("clip") || !v["clip"].is_string() || v["clip"].get<std::string>().empty())
          return fail(vat + ": missing \"clip\"");
        var.clip = v["clip"].get<std::string>();
        if (v.contains("name")) {
          if (!v["name"].is_string()) return fail(vat + ".name: expected a string");
          var.name = v["name"].get<std::string>();
        }
        // Pairs each optional key with the field it fills; an absent key leaves the default of 1.
        // The pointers refer to the local var, so this must finish before var is moved into the
        // group.
        for (auto [key, dst] : {std::pair<const char*, float*>{"volume", &var.volume}, {"pitch", &var.pitch}}) {
          if (!v.contains(key)) continue;
          if (!v[key].is_number()) return fail(vat + "." + key + ": expected a number");
          *dst = v[key].get<float>();
        }
        group.variations.push_back(std::move(var));
      }
      groups.push_back(std::move(group));
    }
  }
  // Everything has passed by now, so a failed load leaves clips and groups untouched. Add can't
  // refuse these groups, since names and variations were checked above. Of two groups with the
  // same name, the later one wins. A variation's clip need not be in this document, as it is
  // looked up only when played.
  for (auto& [name, length] : clips) AudioClips::Register(name, length);
  for (auto& g : groups) Add(std::move(g));
  return true;
}

// The pointer leads into the library: SetGroupVolume and a replacing Add change what it shows, and
// Clear invalidates it.
const SoundGroup* SoundGroups::Find(std::string_view name) {
  GroupState* g = State(name);
  return g ? &g->group : nullptr;
}

// Drops the voice lists without stopping anything; sounds still playing can then be reached only
// through their handles.
void SoundGroups::Clear() { Lib().groups.clear(); }
// The distribution is built anew for each pick, so the same seed and the same plays give the same
// picks.
void SoundGroups::Seed(std::uint32_t seed) { Lib().rng.seed(seed); }

SoundPlay SoundGroups::Play(std::string_view group, float volume, float pitch, float delay, float fadeIn) {
  return PlayImpl(group, volume, pitch, delay, fadeIn, false, Vector3(0));
}

SoundPlay SoundGroups::PlayAt(std::string_view group, Vector3 position, float volume, float pitch) {
  return PlayImpl(group, volume, pitch, 0, 0, true, position);
}

// Reads the position once; the sound does not follow the transform afterwards.
SoundPlay SoundGroups::PlayAt(std::string_view group, const Transform& at, float volume, float pitch) {
  return PlayImpl(group, volume, pitch, 0, 0, true, at.position());
}

void SoundGroups::Stop(std::string_view group) {
  if (GroupState* g = State(group)) {
    for (VoiceId v : g->voices) Audio::Stop(v);
    // Emptied at once, so PlayingCount is 0 straight after a stop.
    g->voices.clear();
  }
}

// Fading voices stay listed and count as playing until Audio reports them ended.
void SoundGroups::FadeOut(std::string_view group, float seconds) {
  if (GroupState* g = State(group))
    for (VoiceId v : g->voices) Audio::Fade(v, 0, seconds, true);
}

bool SoundGroups::IsPlaying(std::string_view group) { return PlayingCount(group) > 0; }

int SoundGroups::PlayingCount(std::string_view group) {
  GroupState* g = State(group);
  if (!g) return 0;
  Prune(*g);
  return static_cast<int>(g->voices.size());
}

void SoundGroups::SetGroupVolume(std::string_view group, float volume) {
  if (GroupState* g = State(group)) {
    g->group.volume = std::clamp(volume, 0.0f, 1.0f);
    Prune(*g);
    for (VoiceId v : g->voices) Audio::SetGroupVolume(v, g->group.volume);
  }
}

}  // namespace engine
