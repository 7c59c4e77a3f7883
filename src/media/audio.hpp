#pragma once

#include <SDL_mixer.h>

#include <string>
#include <vector>

namespace vexilor {

// Sound effects on the mixer's channels and the one music stream. Every effect is loaded anew
// when it plays and freed, on the calling thread, once its channel has finished. Without an
// audio device the game is silent and every call does nothing.
class Audio {
  public:
    static constexpr int channel_count = 16;

    Audio();
    ~Audio();
    Audio(const Audio&) = delete;
    Audio& operator=(const Audio&) = delete;

    bool available() const { return open_; }

    void play_sound(const std::string& file);
    void play_music_once(const std::string& file);

    // Frees the chunks of channels that have finished playing.
    void release_finished();
    // How many chunks are held for channels, playing or not yet released.
    std::size_t chunks_held() const;
    // Whether a music file is held for the stream.
    bool music_held() const { return music_ != nullptr; }

  private:
    bool open_ = false;
    std::vector<Mix_Chunk*> channel_chunks_;
    Mix_Music* music_ = nullptr;
};

}  // namespace vexilor
