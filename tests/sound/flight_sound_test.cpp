// What a player hears while the mystery ship flies. The game starts "ufo_lowpitch.wav" anew on
// the music stream in every frame of a flight, so the mixer only ever plays the file's opening,
// one mixer chunk after another: that opening must already be the ship's steady hum, and any
// whole number of chunks of it must join seamlessly onto its own start.
//
// The flight test captures the mixer's real output through SDL's disk audio driver, which
// writes it to a file at the pace a sound card would play it, while the game runs its frame
// passes at 60 a second by a real clock. At every chunk the mixer takes it notes how many passes
// had run, so that the capture is judged against the frames that actually ran: on a busy
// machine the stream plays on while the frame loop waits, and that is heard for what it is.
// Following the capture is the work of support/stream_track.hpp and the measures beside it.

#include <SDL_mixer.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "media/frame_clock.hpp"
#include "rules/game_state.hpp"
#include "support/environment.hpp"
#include "support/hum_steadiness.hpp"
#include "support/mix_account.hpp"
#include "support/scripted_game.hpp"
#include "support/sound_capture.hpp"
#include "support/sound_levels.hpp"
#include "support/sound_samples.hpp"
#include "support/sound_span.hpp"
#include "support/stream_track.hpp"

namespace vexilor {
namespace {

namespace fs = std::filesystem;
using namespace testing;

constexpr int flight_frames = 447;
const char* const hum_file = "ufo_lowpitch.wav";

TEST(HumFile, OpeningJoinsOntoItselfAtEveryChunkSize) {
    const Samples hum = read_game_sound(hum_file);
    ASSERT_GT(hum.size(), std::size_t{sample_rate / 2});
    // Starts on silence, so the one-off launch effect does not click, and already at the hum's
    // full level in its first 23 ms: no fade-in.
    EXPECT_EQ(hum.front(), 0);
    EXPECT_NEAR(rms_dbfs(std::span(hum).first(level_slice)), full_level(hum), 0.1);

    const int file_jump = largest_jump(hum);
    for (const std::size_t chunk : {std::size_t{512}, std::size_t{1024}, std::size_t{2048}}) {
        // Whatever chunk size the mixer takes, the stream plays the file again and again from
        // its start, a whole number of chunks at a time: one, or a few more when the frame loop
        // is late.
        int worst_jump = 0;
        double worst_level = 0.0;
        for (std::size_t played = chunk; played <= longest_steady_wait + chunk; played += chunk) {
            Samples heard(hum.begin(), hum.begin() + static_cast<std::ptrdiff_t>(played));
            heard.insert(heard.end(), hum.begin(), hum.begin() + 2 * level_slice);
            worst_jump = std::max(worst_jump, largest_jump(heard));
            const double across =
                rms_dbfs(std::span(heard).subspan(played - level_slice / 2, level_slice));
            worst_level = std::max(worst_level, std::abs(across - full_level(hum)));
        }
        EXPECT_LE(worst_jump, file_jump) << "chunks of " << chunk << " samples";
        EXPECT_LE(worst_level, 0.1) << "chunks of " << chunk << " samples: level across a join";
    }
}

TEST(HumFile, SitsWithTheOtherEffects) {
    const Samples hum = read_game_sound(hum_file);
    const double level = full_level(hum);
    for (const char* effect : {"shoot.wav", "zarnidkilled.wav"}) {
        // Heard for seconds under the shots and hits, so a few dB below their loudest 23 ms,
        // that they stand out over it, but no mere background either.
        const double effect_level = full_level(read_game_sound(effect));
        EXPECT_LE(level, effect_level - 3.0) << effect;
        EXPECT_GE(level, effect_level - 10.0) << effect;
    }
    // In the launch second the one-off effect and the restarted stream play the same file
    // together: two copies at their peaks must still fit under full scale.
    EXPECT_LT(2 * peak_of(hum), 32767);
}

TEST(HumFile, EverythingThatCanSoundAtOnceFitsUnderFullScale) {
    // The most a player can hear at one moment: in the launch second the one-off effect and the
    // restarted stream play the hum in step, and a shot fired then can take an enemy at once,
    // its hit sounding over the shot. The mixer clips whatever sum passes full scale, so even
    // those four peaks falling on one sample must fit.
    const int hum = peak_of(read_game_sound(hum_file));
    const int shot = peak_of(read_game_sound("shoot.wav"));
    const int hit = peak_of(read_game_sound("zarnidkilled.wav"));
    EXPECT_LT(2 * hum + shot + hit, 32767) << "hum " << hum << ", shot " << shot << ", hit " << hit;
}

// Sets an environment variable for as long as it lives.
class EnvironmentSetting {
  public:
    EnvironmentSetting(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            saved_ = old;
        }
        testing::set_environment(name, value);
    }
    ~EnvironmentSetting() {
        if (saved_) {
            testing::set_environment(name_, *saved_);
        } else {
            testing::unset_environment(name_);
        }
    }
    EnvironmentSetting(const EnvironmentSetting&) = delete;
    EnvironmentSetting& operator=(const EnvironmentSetting&) = delete;

  private:
    const char* name_;
    std::optional<std::string> saved_;
};

// What the player does in a scripted flight: presses Space in a frame of it (the launch frame
// is frame 0), and the shot takes an enemy that waits in its way, on the shot's given climb.
struct Shot {
    int frame;
    int hit_on_climb;
};

// Told of every chunk the mixer takes, on the audio thread.
struct MixWatch {
    std::atomic<int> passes_begun{0};
    std::atomic<int> passes_ended{0};
    std::vector<MixedChunk> mixed;

    static void SDLCALL on_mix(void* watch_data, Uint8* stream, int length) {
        auto& watch = *static_cast<MixWatch*>(watch_data);
        const bool sounding =
            std::any_of(stream, stream + length, [](Uint8 byte) { return byte != 0; });
        watch.mixed.push_back({watch.passes_begun.load(), watch.passes_ended.load(), sounding});
    }
};

// Moves the last enemy of the wave, one of its bottom row, into the way of a shot about to be
// fired, so that the shot's climb_th climb (5 pixels each, the first in the frame it is fired)
// is the first to touch it. Centred on the shot, it stays in the way when the wave steps aside.
void place_enemy_in_the_way(GameState& state, int climb) {
    Enemy& enemy = state.enemies.back();
    const int shot_x = state.player.x + 16;
    const int shot_top = state.player.y - 10 - 5 * climb;
    enemy.x = shot_x - enemy.image.width() / 2;
    enemy.y = shot_top - enemy.image.height() + 1;
    if (enemy.y > 525) {
        throw std::logic_error("an enemy that low would end the game: take a later climb");
    }
}

// Plays the first `frames` frames of a flight of the mystery ship (all of it: flight_frames)
// at 60 frames a second by the real clock, the player firing `shots`, with the mixer's output
// going to a file, and reads that output back, with what the frame loop had done at each chunk.
SoundCapture capture_flight(int frames, std::span<const Shot> shots) {
    std::string pattern = (fs::temp_directory_path() / "vexilor-capture-XXXXXX").string();
    const int fd = mkstemp(pattern.data());
    if (fd < 0) {
        throw std::runtime_error("cannot make a temporary file");
    }
    close(fd);
    const fs::path file = pattern;
    SoundCapture capture;
    {
        EnvironmentSetting driver("SDL_AUDIODRIVER", "disk");
        EnvironmentSetting output("SDL_DISKAUDIOFILE", file.string());
        // Outlives the game, whose mixer calls it until it closes.
        MixWatch watch;
        ScriptedGame game;
        if (!game.media.has_audio()) {
            throw std::runtime_error("SDL's disk audio driver did not open");
        }
        int frequency = 0;
        Uint16 format = 0;
        int channels = 0;
        Mix_QuerySpec(&frequency, &format, &channels);
        EXPECT_EQ(frequency, sample_rate);
        EXPECT_EQ(format, AUDIO_S16LSB);
        EXPECT_EQ(channels, 2);

        game.start_game();
        game.draws({0});  // the first frame of play launches the ship; nothing else happens
        watch.mixed.reserve(static_cast<std::size_t>(frames) + 1000);
        Mix_SetPostMix(&MixWatch::on_mix, &watch);
        // The clock the game reads is scripted, so its own frame pacing does not wait: pace
        // the passes here, by the real clock, as the program does.
        FrameClock clock;
        const auto begin = std::chrono::steady_clock::now();
        auto last = begin;
        auto next_shot = shots.begin();
        for (int frame = 0; frame < frames; ++frame) {
            clock.hold_frame_rate(60);
            const auto now = std::chrono::steady_clock::now();
            capture.longest_gap_ms =
                std::max(capture.longest_gap_ms,
                         std::chrono::duration<double, std::milli>(now - last).count());
            last = now;
            game.set_time(static_cast<std::uint32_t>(
                std::chrono::duration_cast<std::chrono::milliseconds>(now - begin).count()));
            if (next_shot != shots.end() && next_shot->frame == frame) {
                place_enemy_in_the_way(game.state(), next_shot->hit_on_climb);
                game.press(Key::space);
                ++next_shot;
            }
            ++watch.passes_begun;
            game.pass();
            ++watch.passes_ended;
            capture.sound_passes.resize(game.sounds.size(), frame + 1);
        }
        EXPECT_EQ(game.state().spaceship.state, frames == flight_frames ? "can_spawn" : "moving");
        const auto started = [&](const char* name) {
            return static_cast<std::size_t>(
                std::count(game.sounds.begin(), game.sounds.end(), name));
        };
        EXPECT_EQ(started(hum_file), static_cast<std::size_t>(frames + 1));
        EXPECT_EQ(started("shoot.wav"), shots.size());
        EXPECT_EQ(started("zarnidkilled.wav"), shots.size()) << "every shot takes its enemy";
        EXPECT_EQ(game.sounds.size(), static_cast<std::size_t>(frames + 1) + 2 * shots.size())
            << "nothing but the flight sounds and the shots";
        capture.sounds = game.sounds;
        // The last start plays the whole second to its end: wait for the driver to write a
        // little more than that, however slowly a loaded machine lets it.
        const std::uintmax_t wanted = fs::file_size(file) + std::uintmax_t{4 * sample_rate * 6 / 5};
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (fs::file_size(file) < wanted && std::chrono::steady_clock::now() < give_up) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // Taken under the mixer's lock: once it returns, no chunk is being mixed.
        Mix_SetPostMix(nullptr, nullptr);
        capture.mixed = std::move(watch.mixed);
    }
    read_disk_output(file, capture);
    fs::remove(file);
    return capture;
}

// Plays a flight until it can be judged, three times at most: a machine too busy to keep the
// frame loop going for long enough makes the test fail, saying so, rather than pass unheard.
// The judge gives why a flight cannot be judged, or nothing once it has judged it.
template <typename Judge>
void play_until_judged(int frames, std::span<const Shot> shots, Judge judge) {
    std::string why;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const SoundCapture capture = capture_flight(frames, shots);
        why = judge(capture);
        if (why.empty()) {
            return;
        }
        std::printf("[ flight   ] %s (longest frame gap %.0f ms)\n", why.c_str(),
                    capture.longest_gap_ms);
    }
    FAIL() << "three flights could not be judged: " << why;
}

// Where the flight lies in its capture: silence until the launch frame starts the effect and the
// stream together, and the last start of the stream plays the whole file and ends the sound.
std::optional<SoundSpan> locate_flight(const SoundCapture& capture, const Samples& hum) {
    EXPECT_TRUE(capture.channels_equal) << "a mono sound plays the same on both sides";
    SoundSpan at = locate_sound(capture.left, hum);
    if (!at.failure.empty()) {
        ADD_FAILURE() << at.failure;
        return std::nullopt;
    }
    return at;
}

TEST(FlightSound, HumHoldsSteadyThroughTheFlight) {
    const Samples hum = read_game_sound(hum_file);
    const double level = full_level(hum);
    const int file_jump = largest_jump(hum);
    play_until_judged(flight_frames, {}, [&](const SoundCapture& capture) -> std::string {
        const std::optional<SoundSpan> at = locate_flight(capture, hum);
        if (!at) {
            return {};
        }
        // Sample for sample, the flight is the hum, started anew in every chunk after a pass
        // and playing on while the frame loop waited.
        const StreamTrack stream(capture, hum, at->first_start, StreamTrack::Over::nothing);
        if (!stream.failure().empty()) {
            return stream.failure();  // heard again; a fault in the stream fails every flight
        }

        // From the end of the launch effect to the last start of the stream.
        const std::size_t from = at->first_start + hum.size();
        EXPECT_GT(at->last_start, from + 5 * sample_rate) << "a flight lasts 7.45 s";
        if (at->last_start <= from) {
            return {};
        }
        const HumSteadiness steady = measure_steadiness(capture.left, stream, from, at->last_start);
        const int clipped = clipped_samples(capture.left);
        std::printf(
            "[ flight   ] hum %.2f dBFS; in flight %.2f to %.2f dBFS over %.2f of %.2f s, widest "
            "step between 23 ms slices %.2f dB; largest jump %d (file %d); clipped samples %d; "
            "longest frame gap %.1f ms; longest the stream played on %.1f ms; chunks played on "
            "past the steady hum %zu\n",
            level, steady.lowest, steady.highest, static_cast<double>(steady.judged) / sample_rate,
            static_cast<double>(at->last_start - from) / sample_rate, steady.widest_step,
            steady.largest_jump, file_jump, clipped, capture.longest_gap_ms,
            1000.0 * static_cast<double>(steady.longest_played_on) / sample_rate,
            steady.chunks_played_on);
        if (steady.judged < 4 * sample_rate) {
            return "the frame loop waited too long too often to leave 4 s of steady flight";
        }
        EXPECT_GE(steady.lowest, level - 3.0);
        EXPECT_LE(steady.highest, level + 3.0);
        EXPECT_LE(steady.widest_step, 1.0);
        EXPECT_LE(steady.largest_jump, file_jump);
        EXPECT_EQ(clipped, 0);
        return {};
    });
}

// The largest step an effect may take from silence into its first sample heard, or from its
// last back to silence: 1% of full scale. Larger, it is heard as a click. Once what was heard
// is shown to be the hum and the effects, each whole, the steps each effect adds at its start
// and end are those of its own first and last samples.
constexpr int click_step = 328;

double dbfs(int peak) {
    return 20.0 * std::log10(peak / 32767.0);
}

TEST(FlightSound, ShotsAndHitsSoundWholeOverTheHumWithoutClipping) {
    // First the loudest stack there is: a shot in the launch second, while the one-off effect
    // and the restarted stream play the hum in step, that takes an enemy while it still rings.
    // Then in flight a hit long after its shot, over the hum alone, and one while its shot rings.
    const std::vector<Shot> shots = {{2, 4}, {90, 30}, {150, 5}};
    constexpr int frames = 170;
    const Samples hum = read_game_sound(hum_file);
    const std::map<std::string, Samples> effects = {
        {"shoot.wav", read_game_sound("shoot.wav")},
        {"zarnidkilled.wav", read_game_sound("zarnidkilled.wav")}};
    play_until_judged(frames, shots, [&](const SoundCapture& capture) -> std::string {
        const std::optional<SoundSpan> at = locate_flight(capture, hum);
        if (!at) {
            return {};
        }
        const StreamTrack stream(capture, hum, at->first_start, StreamTrack::Over::effects);
        for (std::size_t k = 0; k < stream.chunks(); ++k) {
            if (!stream.certain(k)) {
                std::ostringstream why;
                why << "the frame loop waited while an effect sounded, " << stream.seconds(k)
                    << " s after the launch: the hum under it cannot be told";
                return why.str();
            }
        }

        // Take away from what was heard every sound that should be in it, each whole and at its
        // own level: what is left is what the mixer added, clipped or cut short.
        const MixAccount mix = account_for_mix(capture, stream, hum_file, effects);
        for (const std::string& fault : mix.faults) {
            ADD_FAILURE() << fault;
        }
        const Samples& heard = capture.left;
        const std::span<const std::int16_t> launch_second(heard.data() + at->first_start,
                                                          sample_rate);
        const std::span<const std::int16_t> after(heard.data() + at->first_start + sample_rate,
                                                  heard.size() - at->first_start - sample_rate);
        const int clipped = clipped_samples(heard);
        std::printf(
            "[ flight   ] peak heard in the launch second %d (%.2f dBFS), after it %d (%.2f "
            "dBFS); clipped samples %d, %d of them in the launch second; samples that are "
            "not the sum of the hum and the effects %zu; longest frame gap %.1f ms\n",
            peak_of(launch_second), dbfs(peak_of(launch_second)), peak_of(after),
            dbfs(peak_of(after)), clipped, clipped_samples(launch_second), mix.unaccounted,
            capture.longest_gap_ms);
        for (const HeardEffect& effect : mix.effects) {
            std::printf(
                "[ flight   ] %s in pass %d, from %.3f s after the launch: steps %d in, %d out\n",
                effect.file.c_str(), effect.pass,
                static_cast<double>(effect.onset - at->first_start) / sample_rate, effect.step_in,
                effect.step_out);
        }

        if (mix.unaccounted != 0 && clipped == 0) {
            // A stall the passes' marks could not place leaves the stream where the tracking
            // does not expect it: the flight is heard again, and a mix that is really wrong
            // fails every flight, saying so.
            return std::to_string(mix.unaccounted) +
                   " samples are not the sum of the hum, the shots and the hits, each whole";
        }
        EXPECT_EQ(clipped, 0);
        EXPECT_EQ(mix.unaccounted, 0u)
            << "the mix is not the hum, the shots and the hits, each whole";
        for (const HeardEffect& effect : mix.effects) {
            EXPECT_LE(effect.step_in, click_step) << effect.file << ": a click as it starts";
            EXPECT_LE(effect.step_out, click_step) << effect.file << ": a click as it ends";
        }
        // The flight held what it was scripted to: each shot in its frame, each hit in the pass
        // its shot's climb reaches the enemy (the first climb in the frame it is fired).
        if (mix.effects.size() != 2 * shots.size()) {
            ADD_FAILURE() << mix.effects.size() << " effects heard";
            return {};
        }
        for (std::size_t i = 0; i < shots.size(); ++i) {
            EXPECT_EQ(mix.effects[2 * i].pass, shots[i].frame + 1) << "shot " << i;
            EXPECT_EQ(mix.effects[2 * i + 1].pass, shots[i].frame + shots[i].hit_on_climb)
                << "shot " << i << ": its hit";
        }
        // Each effect sounds from the first chunk the mixer took after its pass started it: not
        // before the pass began, and no later than the first chunk after it ended.
        for (const HeardEffect& effect : mix.effects) {
            const ChunkRange allowed = chunks_for_pass(capture.mixed, effect.pass);
            EXPECT_TRUE(effect.mixed_chunk >= allowed.earliest &&
                        effect.mixed_chunk <= allowed.latest)
                << effect.file << " of pass " << effect.pass << " sounds from mixer chunk "
                << effect.mixed_chunk << ", not in chunks " << allowed.earliest << " to "
                << allowed.latest;
        }
        // Where the frames ran at their pace, the first shot falls in the launch second and each
        // hit while its shot still rings, but for the one that climbs far: the stack this flight
        // is played for. A frame loop that waited too long spreads them apart.
        bool stacked = mix.effects[0].onset < at->first_start + sample_rate;
        for (std::size_t i = 0; i < shots.size(); ++i) {
            const HeardEffect& shot = mix.effects[2 * i];
            const HeardEffect& hit = mix.effects[2 * i + 1];
            stacked =
                stacked && (hit.onset < shot.onset + shot.length) == (shots[i].hit_on_climb < 10);
        }
        return stacked ? std::string() : "the frame loop waited too long to stack the sounds";
    });
}

}  // namespace
}  // namespace vexilor
