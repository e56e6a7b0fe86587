#include "engine/platform/video_player.h"

#include "engine/reflection.h"
#include "engine/type_registrations.h"

namespace engine {

void VideoPlayer::Awake() {
  if (playOnAwake) Play();
}

void VideoPlayer::Play() {
  playing_ = true;
  ++plays_;
}

void VideoPlayer::Stop() {
  playing_ = false;
  ++stops_;
}

// A disabled player's clip ends, as the platform's does; that is no stop call.
void VideoPlayer::OnDisable() { playing_ = false; }

void RegisterVideoTypes(TypeRegistry& r) {
  r.Register<VideoPlayer>()
      .Field("clip", &VideoPlayer::clip)
      .Field("isLooping", &VideoPlayer::isLooping)
      .Field("playOnAwake", &VideoPlayer::playOnAwake)
      .Method("Play", &VideoPlayer::Play)
      .Method("Stop", &VideoPlayer::Stop);
}

}  // namespace engine
