/*
 * Keeps named clips, plays them as voices in a single process-wide mixer, and reports starts,
 * stops, fades and master changes to a back end. AudioSource turns its settings into a play
 * request, Audio hands it to the mixer, and the returned id is the handle for later calls. A frame
 * hook advances the voices by unscaled time, so delays, fades and clip ends take effect only as
 * frames run. Finished voices are first marked done and are erased at the end of that frame pass.
 * Ids are not reused, so a call with an old id or 0 has no effect.
 */
#include "engine/audio.h"

#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/reflection.h"
#include "engine/runtime.h"
#include "engine/transform.h"
#include "engine/type_registrations.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace engine {

// ---- Clips ----

namespace {

struct ClipLibrary {
  // The transparent comparator lets Find look up a string_view without building a std::string.
  std::map<std::string, std::shared_ptr<const AudioClip>, std::less<>> clips;
  AudioClips::Loader loader;
};
ClipLibrary& Library() {
  static ClipLibrary lib;
  return lib;
}

}  // namespace

// Written as !(length > 0) so that a NaN length is refused along with zero and negative ones.
bool AudioClips::Register(const std::string& name, float length) {
  if (name.empty() || !(length > 0)) {
    Log::Errorf("<AudioClips.Register> Clip \"{}\" needs a name and a positive length.", name);
    return false;
  }
  // Registering a name again replaces the map entry only; voices and sources holding the old clip
  // keep it alive through their shared pointers.
  Library().clips[name] = std::make_shared<AudioClip>(AudioClip{name, length});
  return true;
}

std::shared_ptr<const AudioClip> AudioClips::Find(std::string_view name) {
  auto& lib = Library();
  auto it = lib.clips.find(name);
  if (it != lib.clips.end()) return it->second;
  if (!lib.loader || name.empty()) return nullptr;
  // A usable clip from the loader is stored under the requested name, so the loader runs once for
  // it until Clear. A miss or a clip without a positive length is not stored, so the next Find
  // asks the loader again.
  auto clip = lib.loader(name);
  if (clip && clip->length > 0) lib.clips[std::string(name)] = clip;
  return clip && clip->length > 0 ? clip : nullptr;
}

void AudioClips::SetLoader(Loader loader) { Library().loader = std::move(loader); }
// Drops registered clips and cached loader results alike but keeps the loader, which can then
// answer for its names again.
void AudioClips::Clear() { Library().clips.clear(); }

// ---- Recorder ----

namespace {
constexpr std::size_t kMaxRecords = 4096;
}

// Stamps the event and drops the oldest ones past the limit, so StartedClips and StartCount see
// only the events still kept.
void HeadlessAudio::Add(AudioRecord r) {
  r.time = Runtime::Get().clock().unscaledTime();
  records_.push_back(std::move(r));
  while (records_.size() > kMaxRecords) records_.pop_front();
}

void HeadlessAudio::OnStart(const AudioVoiceInfo& v) {
  AudioRecord r;
  r.kind = AudioRecord::Kind::Start;
  r.voice = v;
  Add(std::move(r));
}

// Only a clip that ran to its end is recorded as End; both Stopped and Faded become Stop.
void HeadlessAudio::OnStop(const AudioVoiceInfo& v, AudioStopReason reason) {
  AudioRecord r;
  r.kind = reason == AudioStopReason::Ended ? AudioRecord::Kind::End : AudioRecord::Kind::Stop;
  r.voice = v;
  Add(std::move(r));
}

void HeadlessAudio::OnFade(const AudioVoiceInfo& v, float toVolume, float seconds) {
  AudioRecord r;
  r.kind = AudioRecord::Kind::Fade;
  r.voice = v;
  r.toVolume = toVolume;
  r.seconds = seconds;
  Add(std::move(r));
}

void HeadlessAudio::OnMaster(float volume, bool muted) {
  AudioRecord r;
  r.kind = AudioRecord::Kind::Master;
  r.toVolume = volume;
  r.muted = muted;
  Add(std::move(r));
}

std::vector<std::string> HeadlessAudio::StartedClips() const {
  std::vector<std::string> out;
  for (auto& r : records_)
    if (r.kind == AudioRecord::Kind::Start) out.push_back(r.voice.clip);
  return out;
}

int HeadlessAudio::StartCount(std::string_view clip) const {
  return static_cast<int>(std::count_if(records_.begin(), records_.end(), [&](const AudioRecord& r) {
    return r.kind == AudioRecord::Kind::Start && r.voice.clip == clip;
  }));
}

// ---- Mixer ----

namespace {

// One playing or waiting sound. The level heard is the product of volume, groupVolume, fade and
// the master, so each can change without disturbing the others. position counts clip seconds,
// while delay and the fade times count real seconds.
struct Voice {
  VoiceId id = 0;
  std::shared_ptr<const AudioClip> clip;
  float volume = 1, pitch = 1, groupVolume = 1;
  bool loop = false;
  double position = 0;
  double delay = 0;
  bool started = false;  // sounding (delay over)
  bool paused = false;
  // Set by Finish. Find no longer returns the voice from then on, though it stays in the queue
  // until Tick erases it.
  bool done = false;
  float fade = 1, fadeFrom = 1, fadeTo = 1;
  double fadeSeconds = 0, fadeElapsed = 0;
  bool fading = false, stopAfterFade = false;
  Ref<Object> owner;
  bool hasOwner = false;
  std::string source, group, variation;
  bool positional = false;
  Vector3 where{0};
};

class Mixer {
 public:
  static Mixer& Get() {
    static Mixer* m = [] {
      auto* created = new Mixer();  // lives for the whole process, like the runtime
      // The hooks use the created pointer rather than Get(), because the static m is still being
      // initialized here and calling Get() again would re-enter that initialization.
      Runtime::AddResetHook([created] { created->OnReset(); });
      created->Hook();
      return created;
    }();
    return *m;
  }

  float Effective(const Voice& v) const { return muted_ ? 0.0f : v.volume * v.groupVolume * v.fade * master_; }

  AudioVoiceInfo InfoOf(const Voice& v) const {
    AudioVoiceInfo i;
    i.id = v.id;
    i.clip = v.clip ? v.clip->name : std::string();
    i.source = v.source;
    i.group = v.group;
    i.variation = v.variation;
    i.volume = Effective(v);
    i.pitch = v.pitch;
    i.loop = v.loop;
    i.positional = v.positional;
    i.position = v.where;
    return i;
  }

  // Copies the request into a new voice and returns its id, or 0 for a missing clip or one without
  // a positive length. Tick relies on that check, since it wraps loops with fmod by the length. A
  // voice without delay is announced to the back end before this returns; a delayed one is
  // announced by Tick.
  VoiceId Start(const AudioPlayRequest& r) {
    if (!r.clip || !(r.clip->length > 0)) return 0;
    Voice v;
    // Incremented before use, so the first id is 1 and 0 stays free to mean no voice.
    v.id = ++next_;
    v.clip = r.clip;
    v.volume = std::clamp(r.volume, 0.0f, 1.0f);
    v.pitch = r.pitch;
    v.groupVolume = std::clamp(r.groupVolume, 0.0f, 1.0f);
    v.loop = r.loop;
    v.position = std::clamp<double>(r.startTime, 0, r.clip->length);
    v.delay = std::max(0.0f, r.delay);
    v.source = r.source;
    v.group = r.group;
    v.variation = r.variation;
    v.positional = r.positional;
    v.where = r.position;
    v.owner = Ref<Object>(r.owner);
    v.hasOwner = r.owner != nullptr;
    if (r.fadeIn > 0) {
      v.fade = 0;
      v.fadeFrom = 0;
      v.fadeTo = 1;
      v.fadeSeconds = r.fadeIn;
      v.fading = true;
    }
    voices_.push_back(std::move(v));
    Voice& placed = voices_.back();
    VoiceId id = placed.id;
    if (placed.delay <= 0) Begin(placed);
    return id;
  }

  Voice* Find(VoiceId id) {
    if (id == 0) return nullptr;
    for (auto& v : voices_)
      if (v.id == id && !v.done) return &v;
    return nullptr;
  }

  // done is set before the back end is called, so a callback that stops the same voice again does
  // nothing. A voice stopped during its delay was never announced by OnStart and so gets no OnStop
  // either.
  void Finish(Voice& v, AudioStopReason reason) {
    if (v.done) return;
    v.done = true;
    if (v.started && backend_) backend_->OnStop(InfoOf(v), reason);
  }

  // The back end receives the final level as a product: a fade to 0.5 with volume 0.8, group 1 and
  // master 0.5 is reported as 0.2. A time of zero or less applies the level at once.
  void Fade(Voice& v, float to, float seconds, bool stopAtEnd) {
    to = std::clamp(to, 0.0f, 1.0f);
    if (backend_ && v.started) backend_->OnFade(InfoOf(v), to * v.volume * v.groupVolume * master_, seconds);
    if (seconds <= 0) {
      v.fade = to;
      v.fading = false;
      if (stopAtEnd && to <= 0) Finish(v, AudioStopReason::Faded);
      return;
    }
    // A new fade starts from the level reached so far, so replacing a running fade causes no jump.
    v.fadeFrom = v.fade;
    v.fadeTo = to;
    v.fadeSeconds = seconds;
    v.fadeElapsed = 0;
    v.fading = true;
    v.stopAfterFade = stopAtEnd;
  }

  std::vector<AudioVoiceInfo> Playing() {
    std::vector<AudioVoiceInfo> out;
    for (auto& v : voices_)
      if (!v.done && v.started) out.push_back(InfoOf(v));
    return out;
  }

  void SetMaster(float volume, bool muted) {
    master_ = std::clamp(volume, 0.0f, 1.0f);
    muted_ = muted;
    if (backend_) backend_->OnMaster(master_, muted_);
  }
  float master() const { return master_; }
  bool muted() const { return muted_; }

  // Null brings back the built-in recorder, so backend_ is not left empty.
  void SetBackend(std::shared_ptr<AudioBackend> b) { backend_ = b ? std::move(b) : recorder_; }
  HeadlessAudio* Recorder() { return backend_ == recorder_ ? recorder_.get() : nullptr; }

 private:
  void Hook() {
    Runtime::Get().AddFrameHook([this] { Tick(Runtime::Get().clock().unscaledDeltaTime()); });
  }
  // Clears the voices without OnStop calls and restores the master settings, while the chosen back
  // end stays in place. Hook runs again here, so the earlier frame hook must be gone by then, or
  // Tick would run twice a frame.
  void OnReset() {
    voices_.clear();
    master_ = 1;
    muted_ = false;
    recorder_->Clear();
    Hook();
  }

  void Begin(Voice& v) {
    v.started = true;
    if (backend_) backend_->OnStart(InfoOf(v));
  }

  void Tick(double dt) {
    // Goes by index and re-reads the size because a back end callback may start a voice. Appending
    // to a deque keeps references valid but invalidates iterators.
    for (std::size_t i = 0; i < voices_.size(); ++i) {
      Voice& v = voices_[i];
      if (v.done) continue;
      // hasOwner tells a voice whose owner is gone from one that never had an owner. This comes
      // before the pause check so that a paused voice is also released with its owner.
      if (v.hasOwner && !v.owner.Get()) {
        Finish(v, AudioStopReason::Stopped);
        continue;
      }
      // A pause freezes the remaining delay, the fade and the position together.
      if (v.paused) continue;
      double step = dt;
      if (!v.started) {
        v.delay -= dt;
        if (v.delay > 0) continue;
        // The part of the frame after the delay ran out is played at once. With 0.02 s of delay
        // left and a 0.03 s frame, delay becomes -0.01 and the clip moves on by 0.01 s at pitch 1.
        step = -v.delay;
        v.delay = 0;
        Begin(v);
      }
      if (v.fading) {
        v.fadeElapsed += dt;
        // Linear fade: from 0.5 to 0 over 2 s, k is 0.5 after 1 s and the level is 0.25. Capping k
        // at 1 keeps a long frame from overshooting the target.
        double k = v.fadeSeconds > 0 ? std::min(1.0, v.fadeElapsed / v.fadeSeconds) : 1.0;
        v.fade = static_cast<float>(v.fadeFrom + (v.fadeTo - v.fadeFrom) * k);
        if (k >= 1) {
          v.fading = false;
          if (v.stopAfterFade && v.fade <= 0) {
            Finish(v, AudioStopReason::Faded);
            continue;
          }
        }
      }
      // A negative pitch counts as 0 here: the clip holds its position and does not run backwards.
      v.position += step * std::max(0.0f, v.pitch);
      double len = v.clip->length;
      if (v.position >= len) {
        if (v.loop) {
          // Keeps the overshoot, so loops stay in time: position 2.3 in a 2 s clip becomes 0.3.
          v.position = std::fmod(v.position, len);
        } else {
          v.position = len;
          Finish(v, AudioStopReason::Ended);
        }
      }
    }
    // Erasing waits until the loop is over so that indexes and the reference v stay valid in it.
    // It can move or destroy voices, so no Voice pointer may be kept across frames; keep the id
    // instead.
    voices_.erase(std::remove_if(voices_.begin(), voices_.end(), [](const Voice& v) { return v.done; }), voices_.end());
  }

  std::deque<Voice> voices_;  // references stay valid while back ends start more voices
  VoiceId next_ = 0;
  float master_ = 1;
  bool muted_ = false;
  std::shared_ptr<HeadlessAudio> recorder_ = std::make_shared<HeadlessAudio>();
  // Must be declared after recorder_, since members are initialized in declaration order and this
  // one copies it.
  std::shared_ptr<AudioBackend> backend_ = recorder_;
};

}  // namespace

VoiceId Audio::Start(const AudioPlayRequest& request) { return Mixer::Get().Start(request); }

void Audio::Stop(VoiceId id) {
  if (Voice* v = Mixer::Get().Find(id)) Mixer::Get().Finish(*v, AudioStopReason::Stopped);
}
void Audio::Pause(VoiceId id, bool paused) {
  if (Voice* v = Mixer::Get().Find(id)) v->paused = paused;
}
void Audio::Fade(VoiceId id, float toVolume, float seconds, bool stopAtEnd) {
  if (Voice* v = Mixer::Get().Find(id)) Mixer::Get().Fade(*v, toVolume, seconds, stopAtEnd);
}
bool Audio::IsPlaying(VoiceId id) { return Mixer::Get().Find(id) != nullptr; }
bool Audio::IsPaused(VoiceId id) {
  Voice* v = Mixer::Get().Find(id);
  return v && v->paused;
}
float Audio::Time(VoiceId id) {
  Voice* v = Mixer::Get().Find(id);
  return v ? static_cast<float>(v->position) : 0.0f;
}
void Audio::SetTime(VoiceId id, float seconds) {
  // Setting the full length makes an unpaused voice end at the next tick, or wrap to 0 if it
  // loops.
  if (Voice* v = Mixer::Get().Find(id)) v->position = std::clamp<double>(seconds, 0, v->clip->length);
}
void Audio::SetVolume(VoiceId id, float volume) {
  if (Voice* v = Mixer::Get().Find(id)) v->volume = std::clamp(volume, 0.0f, 1.0f);
}
void Audio::SetPitch(VoiceId id, float pitch) {
  if (Voice* v = Mixer::Get().Find(id)) v->pitch = pitch;
}
void Audio::SetLoop(VoiceId id, bool loop) {
  if (Voice* v = Mixer::Get().Find(id)) v->loop = loop;
}
void Audio::SetGroupVolume(VoiceId id, float volume) {
  if (Voice* v = Mixer::Get().Find(id)) v->groupVolume = std::clamp(volume, 0.0f, 1.0f);
}
std::optional<AudioVoiceInfo> Audio::Info(VoiceId id) {
  Voice* v = Mixer::Get().Find(id);
  if (!v) return std::nullopt;
  return Mixer::Get().InfoOf(*v);
}
std::vector<AudioVoiceInfo> Audio::Playing() { return Mixer::Get().Playing(); }

// Volume and mute travel together, so each setter passes the other's current value along. Unmuting
// thus brings back the earlier volume.
void Audio::SetMasterVolume(float volume) { Mixer::Get().SetMaster(volume, Mixer::Get().muted()); }
float Audio::masterVolume() { return Mixer::Get().master(); }
void Audio::SetMute(bool muted) { Mixer::Get().SetMaster(Mixer::Get().master(), muted); }
bool Audio::muted() { return Mixer::Get().muted(); }
void Audio::SetBackend(std::shared_ptr<AudioBackend> backend) { Mixer::Get().SetBackend(std::move(backend)); }
HeadlessAudio* Audio::Recorder() { return Mixer::Get().Recorder(); }

// ---- AudioSource ----

AudioSource::AudioSource(const AudioSource& o)
    : Component(o),
      clip(o.clip),
      volume(o.volume),
      pitch(o.pitch),
      loop(o.loop),
      mute(o.mute),
      playOnAwake(o.playOnAwake),
      spatialBlend(o.spatialBlend) {}

AudioSource::~AudioSource() = default;

// Changes only the source's clip. A voice already playing holds its own clip and goes on with it
// until the next Play.
void AudioSource::SetClipName(std::string_view name) {
  if (name.empty()) {
    clip = nullptr;
    return;
  }
  clip = AudioClips::Find(name);
  if (!clip) Log::Warningf("<AudioSource.clip> Unknown audio clip \"{}\".", name);
}

AudioPlayRequest AudioSource::Request(float delay) const {
  AudioPlayRequest r;
  r.clip = clip;
  // Mute is sent as volume 0, so a muted source still starts its voice and moves through the clip.
  r.volume = mute ? 0.0f : volume;
  r.pitch = pitch;
  r.loop = loop;
  r.delay = delay;
  r.source = gameObject() ? gameObject()->GetPath() : std::string();
  r.positional = spatialBlend > 0;
  if (r.positional && transform()) r.position = transform()->position();
  // The owner lets the mixer stop the voice once this source is gone. The cast is needed because
  // this method is const while the request holds a non-const pointer.
  r.owner = const_cast<AudioSource*>(this);
  return r;
}

void AudioSource::PlayDelayed(float seconds) {
  if (!clip) {
    Log::Warningf("<AudioSource.Play> \"{}\" has no clip.", GetName());
    return;
  }
  if (!isActiveAndEnabled()) {
    Log::Warningf("<AudioSource.Play> \"{}\" is not active.", GetName());
    return;
  }
  // Cancels a pending automatic start, which would otherwise restart this voice at the next
  // Update.
  autoPlay_ = false;
  Audio::Stop(voice_);
  voice_ = Audio::Start(Request(seconds));
  // Remembers what the voice was started with, so Update forwards only later changes.
  sentVolume_ = volume;
  sentPitch_ = pitch;
  sentMute_ = mute;
  sentLoop_ = loop;
}

void AudioSource::Play() { PlayDelayed(0); }

void AudioSource::PlayOneShot(std::shared_ptr<const AudioClip> oneShot, float volumeScale) {
  if (!oneShot || !isActiveAndEnabled()) return;
  AudioPlayRequest r = Request(0);
  r.clip = std::move(oneShot);
  r.loop = false;
  // The mixer clamps the product to 0..1, so volume 0.8 with scale 2 plays at 1.
  r.volume = mute ? 0.0f : volume * volumeScale;
  // Drops the ids of finished one-shots first, so the list does not grow with every call.
  oneShots_.erase(std::remove_if(oneShots_.begin(), oneShots_.end(), [](VoiceId v) { return !Audio::IsPlaying(v); }),
                  oneShots_.end());
  oneShots_.push_back(Audio::Start(r));
}

// Ends the one-shots as well as the main voice, and cancels an automatic start still waiting for
// Update.
void AudioSource::Stop() {
  autoPlay_ = false;
  Audio::Stop(voice_);
  voice_ = 0;
  for (VoiceId v : oneShots_) Audio::Stop(v);
  oneShots_.clear();
}

void AudioSource::Pause() { Audio::Pause(voice_, true); }
void AudioSource::UnPause() { Audio::Pause(voice_, false); }
// Unlike Audio::IsPlaying, this is false for a paused voice; one waiting out its delay still
// counts.
bool AudioSource::isPlaying() const { return Audio::IsPlaying(voice_) && !Audio::IsPaused(voice_); }
float AudioSource::time() const { return Audio::Time(voice_); }
void AudioSource::SetTime(float seconds) { Audio::SetTime(voice_, seconds); }

// The request has no owner, so the voice does not depend on any object's lifetime.
VoiceId AudioSource::PlayClipAtPoint(std::shared_ptr<const AudioClip> clip, Vector3 position, float volume) {
  AudioPlayRequest r;
  r.clip = std::move(clip);
  r.volume = volume;
  r.positional = true;
  r.position = position;
  return Audio::Start(r);
}

void AudioSource::OnEnable() { autoPlay_ = true; }

void AudioSource::OnDisable() { Stop(); }

void AudioSource::Update() {
  if (autoPlay_) {
    // Cleared even when there is no clip, so a clip assigned after this update does not start by
    // itself.
    autoPlay_ = false;
    if (playOnAwake && clip) Play();
  }
  if (!voice_) return;
  // Compares with the values last sent, not with the mixer's own, because the mixer clamps: a
  // volume of 1.5 is stored there as 1 and would look changed in every frame.
  if (volume != sentVolume_ || mute != sentMute_) {
    Audio::SetVolume(voice_, mute ? 0.0f : volume);
    sentVolume_ = volume;
    sentMute_ = mute;
  }
  if (pitch != sentPitch_) {
    Audio::SetPitch(voice_, pitch);
    sentPitch_ = pitch;
  }
  if (loop != sentLoop_) {
    Audio::SetLoop(voice_, loop);
    sentLoop_ = loop;
  }
}

void RegisterAudioTypes(TypeRegistry& r) {
  constexpr const char* kAudioAsset = "audio";  // asset type of the clips
  r.Register<AudioSource>()
      .Property(
          "clip",
          [](const AudioSource& s) {
            // The clip is exposed as a reference by name. Setting it goes through SetClipName, so
            // an empty name clears the clip and an unknown one logs a warning.
            return s.clip ? AssetRef{s.clip->name, kAudioAsset} : AssetRef{};
          },
          [](AudioSource& s, const AssetRef& ref) { s.SetClipName(ref.name); })
      .Field("volume", &AudioSource::volume)
      .Field("pitch", &AudioSource::pitch)
      .Field("loop", &AudioSource::loop)
      .Field("mute", &AudioSource::mute)
      .Field("playOnAwake", &AudioSource::playOnAwake)
      .Field("spatialBlend", &AudioSource::spatialBlend)
      .Method("Play", &AudioSource::Play)
      .Method("Stop", &AudioSource::Stop)
      .Method("Pause", &AudioSource::Pause)
      .Method("UnPause", &AudioSource::UnPause);
}

}  // namespace engine
