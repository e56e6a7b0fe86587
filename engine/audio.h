#pragma once
// Audio: clips (a name and a length), voices playing them in real time (the time scale does
// not slow sound), audio sources on objects, a master volume and mute, and a back end that
// receives what starts, stops and fades. The default back end renders nothing and records
// every event, for tests and scripted runs.
#include "engine/component.h"
#include "engine/math.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

struct AudioClip {
  std::string name;
  float length = 0;  // seconds
};

// Clips by name. Content registers them (or a loader answers for the archives).
class AudioClips {
 public:
  using Loader = std::function<std::shared_ptr<const AudioClip>(std::string_view name)>;
  // A clip needs a name and a positive length; false (logged) otherwise.
  static bool Register(const std::string& name, float length);
  // Registered first, then the loader; null (not logged) when neither knows the name.
  static std::shared_ptr<const AudioClip> Find(std::string_view name);
  static void SetLoader(Loader loader);
  static void Clear();
};

using VoiceId = std::uint64_t;

enum class AudioStopReason { Stopped, Ended, Faded };

// What a back end learns of a voice.
struct AudioVoiceInfo {
  VoiceId id = 0;
  std::string clip;
  std::string source;     // the object path of an audio source, or "" for a sound group
  std::string group;      // the sound group, or ""
  std::string variation;  // the group's variation, or ""
  float volume = 1;       // effective: own volume x fade x group x master (0 when muted)
  float pitch = 1;
  bool loop = false;
  bool positional = false;
  Vector3 position{0};
};

class AudioBackend {
 public:
  virtual ~AudioBackend() = default;
  virtual void OnStart(const AudioVoiceInfo&) {}
  virtual void OnStop(const AudioVoiceInfo&, AudioStopReason) {}
  virtual void OnFade(const AudioVoiceInfo&, float /*toVolume*/, float /*seconds*/) {}
  // Master volume or mute changed; voices keep playing.
  virtual void OnMaster(float /*volume*/, bool /*muted*/) {}
};

struct AudioRecord {
  enum class Kind { Start, Stop, End, Fade, Master };
  Kind kind = Kind::Start;
  double time = 0;  // real seconds since start-up
  AudioVoiceInfo voice;
  float toVolume = 0;  // Fade; Master: the master volume
  float seconds = 0;   // Fade
  bool muted = false;  // Master
};

// Renders nothing; keeps the most recent events (4096) in order.
class HeadlessAudio : public AudioBackend {
 public:
  void OnStart(const AudioVoiceInfo& v) override;
  void OnStop(const AudioVoiceInfo& v, AudioStopReason reason) override;
  void OnFade(const AudioVoiceInfo& v, float toVolume, float seconds) override;
  void OnMaster(float volume, bool muted) override;

  const std::deque<AudioRecord>& records() const { return records_; }
  // Clip names in the order they started.
  std::vector<std::string> StartedClips() const;
  int StartCount(std::string_view clip) const;
  void Clear() { records_.clear(); }

 private:
  void Add(AudioRecord r);
  std::deque<AudioRecord> records_;
};

struct AudioPlayRequest {
  std::shared_ptr<const AudioClip> clip;
  float volume = 1;
  float pitch = 1;
  bool loop = false;
  float delay = 0;      // real seconds before it sounds
  float startTime = 0;  // seconds into the clip
  float fadeIn = 0;     // seconds from silence to full volume
  std::string source, group, variation;
  bool positional = false;
  Vector3 position{0};
  Object* owner = nullptr;  // the voice stops when its owner goes
  float groupVolume = 1;
};

class Audio {
 public:
  // 0 when there is no clip.
  static VoiceId Start(const AudioPlayRequest& request);
  static void Stop(VoiceId id);
  static void Pause(VoiceId id, bool paused);
  // Moves the voice's fade level to `toVolume` (0..1) over real seconds; at 0 with
  // stopAtEnd the voice stops.
  static void Fade(VoiceId id, float toVolume, float seconds, bool stopAtEnd);
  // Playing or waiting out its delay (paused voices count).
  static bool IsPlaying(VoiceId id);
  static bool IsPaused(VoiceId id);
  static float Time(VoiceId id);
  static void SetTime(VoiceId id, float seconds);
  static void SetVolume(VoiceId id, float volume);
  static void SetPitch(VoiceId id, float pitch);
  static void SetLoop(VoiceId id, bool loop);
  static void SetGroupVolume(VoiceId id, float volume);
  static std::optional<AudioVoiceInfo> Info(VoiceId id);
  // Every voice now playing (delayed ones excluded), oldest first.
  static std::vector<AudioVoiceInfo> Playing();

  static void SetMasterVolume(float volume);
  static float masterVolume();
  static void SetMute(bool muted);
  static bool muted();

  // The default back end is a HeadlessAudio; Recorder() is it, or null under another one.
  static void SetBackend(std::shared_ptr<AudioBackend> backend);
  static HeadlessAudio* Recorder();
};

class AudioSource : public Component {
  ENGINE_COMPONENT(AudioSource)
 public:
  AudioSource() = default;
  AudioSource(const AudioSource& o);
  ~AudioSource() override;

  std::shared_ptr<const AudioClip> clip;
  float volume = 1;
  float pitch = 1;
  bool loop = false;
  bool mute = false;
  // Plays at the first update after each enabling, so the object's other components can
  // still turn it off or change the clip when they wake.
  bool playOnAwake = true;
  float spatialBlend = 0;  // 0: 2D, 1: positional

  // The clip by name through AudioClips; an unknown name leaves no clip (logged).
  void SetClipName(std::string_view name);
  std::string clipName() const { return clip ? clip->name : std::string(); }

  // Starts the clip from its beginning (a playing clip restarts).
  void Play();
  void PlayDelayed(float seconds);
  // Plays a clip over whatever this source plays, without touching it.
  void PlayOneShot(std::shared_ptr<const AudioClip> oneShot, float volumeScale = 1);
  void Stop();
  void Pause();
  void UnPause();
  bool isPlaying() const;
  float time() const;
  void SetTime(float seconds);

  // Plays a clip once at a point with no source to hold it.
  static VoiceId PlayClipAtPoint(std::shared_ptr<const AudioClip> clip, Vector3 position, float volume = 1);

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

 private:
  AudioPlayRequest Request(float delay) const;
  VoiceId voice_ = 0;
  bool autoPlay_ = false;
  std::vector<VoiceId> oneShots_;
  float sentVolume_ = -1, sentPitch_ = -1;
  bool sentMute_ = false, sentLoop_ = false;
};

}  // namespace engine
