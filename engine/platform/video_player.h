#pragma once
// The video player of a scene object, standing in for the platform's playback: there is no
// picture, only whether the clip plays and how often it was started and stopped, which tests
// and the scripted player read. A clip is named as an asset of the archives (type "video").
#include "engine/component.h"

#include <string>

namespace engine {

class VideoPlayer : public Component {
  ENGINE_COMPONENT(VideoPlayer)
 public:
  VideoPlayer() = default;
  VideoPlayer(const VideoPlayer& o) : Component(o), clip(o.clip), isLooping(o.isLooping), playOnAwake(o.playOnAwake) {}

  std::string clip;
  bool isLooping = false;
  bool playOnAwake = false;

  void Play();
  void Stop();
  bool isPlaying() const { return playing_; }
  int playCount() const { return plays_; }
  int stopCount() const { return stops_; }

  bool WantsUpdate() const override { return false; }

 protected:
  void Awake() override;
  void OnDisable() override;

 private:
  bool playing_ = false;
  int plays_ = 0;
  int stops_ = 0;
};

}  // namespace engine
