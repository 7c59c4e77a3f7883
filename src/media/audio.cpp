#include "media/audio.hpp"

#include <SDL.h>

#include <algorithm>

namespace vexilor {

Audio::Audio() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        return;
    }
    if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    open_ = true;
    channel_chunks_.assign(static_cast<std::size_t>(Mix_AllocateChannels(channel_count)), nullptr);
}

Audio::~Audio() {
    if (!open_) {
        return;
    }
    Mix_HaltChannel(-1);
    Mix_HaltMusic();
    for (Mix_Chunk* chunk : channel_chunks_) {
        Mix_FreeChunk(chunk);
    }
    Mix_FreeMusic(music_);
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void Audio::release_finished() {
    for (std::size_t channel = 0; channel < channel_chunks_.size(); ++channel) {
        Mix_Chunk*& chunk = channel_chunks_[channel];
        if (chunk != nullptr && Mix_Playing(static_cast<int>(channel)) == 0) {
            Mix_FreeChunk(chunk);
            chunk = nullptr;
        }
    }
}

std::size_t Audio::chunks_held() const {
    return static_cast<std::size_t>(std::count_if(channel_chunks_.begin(), channel_chunks_.end(),
                                                  [](const Mix_Chunk* c) { return c != nullptr; }));
}

void Audio::play_sound(const std::string& file) {
    if (!open_) {
        return;
    }
    release_finished();
    Mix_Chunk* chunk = Mix_LoadWAV(file.c_str());
    if (chunk == nullptr) {
        return;
    }
    const int channel = Mix_PlayChannel(-1, chunk, 0);
    if (channel < 0 || static_cast<std::size_t>(channel) >= channel_chunks_.size()) {
        // No free channel: the sound is dropped.
        Mix_FreeChunk(chunk);
        return;
    }
    // The channel was free, so whatever chunk it held before has finished with it.
    Mix_FreeChunk(channel_chunks_[static_cast<std::size_t>(channel)]);
    channel_chunks_[static_cast<std::size_t>(channel)] = chunk;
}

void Audio::play_music_once(const std::string& file) {
    if (!open_) {
        return;
    }
    // The new music is loaded while the old one plays on: Mix_PlayMusic stops the old and starts
    // the new in one step, under the mixer's lock. Stopping first left the stream silent for as
    // long as the file took to load, and a mixer chunk that fell into that moment was a 23 ms
    // dropout (the mystery ship's flight restarts the stream in every frame).
    Mix_Music* next = Mix_LoadMUS(file.c_str());
    if (next == nullptr || Mix_PlayMusic(next, 1) != 0) {
        Mix_HaltMusic();
    }
    Mix_FreeMusic(music_);
    music_ = next;
}

}  // namespace vexilor
