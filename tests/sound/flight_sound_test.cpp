// What a player hears while the mystery ship flies. The game starts "ufo_lowpitch.wav" anew on
// the music stream in every frame of a flight, so the mixer only ever plays the file's opening,
// one mixer chunk after another: that opening must already be the ship's steady hum, and any
// whole number of chunks of it must join seamlessly onto its own start.
//
// The flight test captures the mixer's real output through SDL's disk audio driver, which
// writes it to a file at the pace a sound card would play it, while the game runs its frame
// passes at 60 a second by a real clock.

#include <SDL_mixer.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "media/frame_clock.hpp"
#include "rules/game_state.hpp"
#include "support/game_dir.hpp"
#include "support/scripted_game.hpp"

namespace vexilor {
namespace {

namespace fs = std::filesystem;
using testing::GameDir;
using testing::ScriptedGame;

constexpr int sample_rate = 44100;
// Levels are read in slices of 23 ms: about one of the chunks of 1024 samples the game opens the
// mixer with, but not exactly one, so that a sound pulsing at the chunk rate shows as a change
// from one slice to the next.
constexpr std::size_t slice = 1014;
constexpr int flight_frames = 447;
// When the frame loop is late, the stream plays on past its first chunk before it starts again.
// The hum holds steady through a wait of up to a quarter of a second.
constexpr std::size_t longest_wait = sample_rate / 4;
const char* const hum_file = "ufo_lowpitch.wav";

using Samples = std::vector<std::int16_t>;

std::uint32_t little_endian(const std::string& bytes, std::size_t at, int size) {
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i) {
        value = value << 8 | static_cast<std::uint8_t>(bytes.at(at + static_cast<std::size_t>(i)));
    }
    return value;
}

Samples samples_of(const std::string& bytes, std::size_t at, std::size_t size) {
    Samples samples(size / 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<std::int16_t>(little_endian(bytes, at + 2 * i, 2));
    }
    return samples;
}

std::string read_bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// The samples of a WAV file the game plays: 16-bit PCM, mono, 44,100 a second, so the mixer
// (opened at 44,100) plays it as it is, without resampling.
Samples read_game_wav(const std::string& name) {
    const std::string bytes = read_bytes(GameDir::data_dir() / name);
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) {
        throw std::runtime_error(name + " is not a WAV file");
    }
    bool format_checked = false;
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const std::string id = bytes.substr(at, 4);
        const std::size_t size = little_endian(bytes, at + 4, 4);
        if (id == "fmt ") {
            EXPECT_EQ(little_endian(bytes, at + 8, 2), 1u) << name << ": PCM";
            EXPECT_EQ(little_endian(bytes, at + 10, 2), 1u) << name << ": mono";
            EXPECT_EQ(little_endian(bytes, at + 12, 4), 44100u) << name << ": samples a second";
            EXPECT_EQ(little_endian(bytes, at + 22, 2), 16u) << name << ": bits a sample";
            format_checked = true;
        } else if (id == "data" && format_checked) {
            return samples_of(bytes, at + 8, std::min(size, bytes.size() - at - 8));
        }
        at += 8 + size + size % 2;
    }
    throw std::runtime_error(name + " has no format and data");
}

double rms_dbfs(std::span<const std::int16_t> samples) {
    double sum = 0.0;
    for (std::int16_t s : samples) {
        sum += static_cast<double>(s) * s;
    }
    return 10.0 * std::log10(std::max(sum / static_cast<double>(samples.size()), 1e-3) /
                             (32767.0 * 32767.0));
}

int largest_jump(std::span<const std::int16_t> samples) {
    int largest = 0;
    for (std::size_t i = 1; i < samples.size(); ++i) {
        largest = std::max(largest, std::abs(samples[i] - samples[i - 1]));
    }
    return largest;
}

// A sound's level at full loudness: its loudest 23 ms.
double full_level(const Samples& sound) {
    double loudest = -200.0;
    for (std::size_t at = 0; at + slice <= sound.size(); at += slice / 4) {
        loudest = std::max(loudest, rms_dbfs(std::span(sound).subspan(at, slice)));
    }
    return loudest;
}

TEST(HumFile, OpeningJoinsOntoItselfAtEveryChunkSize) {
    const Samples hum = read_game_wav(hum_file);
    ASSERT_GT(hum.size(), std::size_t{sample_rate / 2});
    // Starts on silence, so the one-off launch effect does not click, and already at the hum's
    // full level in its first 23 ms: no fade-in.
    EXPECT_EQ(hum.front(), 0);
    EXPECT_NEAR(rms_dbfs(std::span(hum).first(slice)), full_level(hum), 0.1);

    const int file_jump = largest_jump(hum);
    for (const std::size_t chunk : {std::size_t{512}, std::size_t{1024}, std::size_t{2048}}) {
        // Whatever chunk size the mixer takes, the stream plays the file again and again from
        // its start, a whole number of chunks at a time: one, or a few more when the frame loop
        // is late.
        int worst_jump = 0;
        double worst_level = 0.0;
        for (std::size_t played = chunk; played <= longest_wait + chunk; played += chunk) {
            Samples heard(hum.begin(), hum.begin() + static_cast<std::ptrdiff_t>(played));
            heard.insert(heard.end(), hum.begin(), hum.begin() + 2 * slice);
            worst_jump = std::max(worst_jump, largest_jump(heard));
            const double across = rms_dbfs(std::span(heard).subspan(played - slice / 2, slice));
            worst_level = std::max(worst_level, std::abs(across - full_level(hum)));
        }
        EXPECT_LE(worst_jump, file_jump) << "chunks of " << chunk << " samples";
        EXPECT_LE(worst_level, 0.1) << "chunks of " << chunk << " samples: level across a join";
    }
}

TEST(HumFile, SitsWithTheOtherEffects) {
    const Samples hum = read_game_wav(hum_file);
    const double level = full_level(hum);
    for (const char* effect : {"shoot.wav", "zarnidkilled.wav"}) {
        // Heard for seconds under the shots and hits, so a few dB below their loudest 23 ms,
        // that they stand out over it, but no mere background either.
        const double effect_level = full_level(read_game_wav(effect));
        EXPECT_LE(level, effect_level - 3.0) << effect;
        EXPECT_GE(level, effect_level - 10.0) << effect;
    }
    // In the launch second the one-off effect and the restarted stream play the same file
    // together: two copies at their peaks must still fit under full scale.
    int peak = 0;
    for (std::int16_t s : hum) {
        peak = std::max(peak, std::abs(static_cast<int>(s)));
    }
    EXPECT_LT(2 * peak, 32767);
}

int peak_of(std::span<const std::int16_t> sound) {
    int peak = 0;
    for (std::int16_t s : sound) {
        peak = std::max(peak, std::abs(static_cast<int>(s)));
    }
    return peak;
}

TEST(HumFile, EverythingThatCanSoundAtOnceFitsUnderFullScale) {
    // The most a player can hear at one moment: in the launch second the one-off effect and the
    // restarted stream play the hum in step, and a shot fired then can take an enemy at once,
    // its hit sounding over the shot. The mixer clips whatever sum passes full scale, so even
    // those four peaks falling on one sample must fit.
    const int hum = peak_of(read_game_wav(hum_file));
    const int shot = peak_of(read_game_wav("shoot.wav"));
    const int hit = peak_of(read_game_wav("zarnidkilled.wav"));
    EXPECT_LT(2 * hum + shot + hit, 32767) << "hum " << hum << ", shot " << shot << ", hit " << hit;
}

// Sets an environment variable for as long as it lives.
class EnvironmentSetting {
  public:
    EnvironmentSetting(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            saved_ = old;
        }
        setenv(name, value.c_str(), 1);
    }
    ~EnvironmentSetting() {
        if (saved_) {
            setenv(name_, saved_->c_str(), 1);
        } else {
            unsetenv(name_);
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

struct Capture {
    Samples left;                     // the mixer's output, left channel
    bool channels_equal;              // whether the right channel is the same throughout
    double longest_gap_ms;            // the longest wait between two frame passes
    std::vector<std::string> sounds;  // every sound the game started, in order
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
// going to a file, and reads that output back.
Capture capture_flight(int frames, std::span<const Shot> shots) {
    std::string pattern = (fs::temp_directory_path() / "vexilor-capture-XXXXXX").string();
    const int fd = mkstemp(pattern.data());
    if (fd < 0) {
        throw std::runtime_error("cannot make a temporary file");
    }
    close(fd);
    const fs::path file = pattern;
    Capture capture{};
    {
        EnvironmentSetting driver("SDL_AUDIODRIVER", "disk");
        EnvironmentSetting output("SDL_DISKAUDIOFILE", file.string());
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
            game.pass();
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
    }
    const std::string bytes = read_bytes(file);
    fs::remove(file);
    const Samples both = samples_of(bytes, 0, bytes.size() / 4 * 4);
    capture.channels_equal = true;
    for (std::size_t i = 0; i + 1 < both.size(); i += 2) {
        capture.left.push_back(both[i]);
        capture.channels_equal = capture.channels_equal && both[i] == both[i + 1];
    }
    return capture;
}

// A frame loop stalled for longer than the hum holds steady lets the stream play on into the
// second's warble, and the restart after it jumps back: that measures the machine, not the
// sound. Such a flight is played again, a few times at most; none when the machine never lets
// the frame loop keep going.
std::optional<Capture> capture_steady_flight(int frames, std::span<const Shot> shots = {}) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        Capture taken = capture_flight(frames, shots);
        if (taken.longest_gap_ms < 1000.0 * longest_wait / sample_rate) {
            return taken;
        }
        std::printf("[ flight   ] the frame loop stalled for %.0f ms: playing it again\n",
                    taken.longest_gap_ms);
    }
    return std::nullopt;
}

const auto loud = [](std::int16_t s) { return s != 0; };

// Where a flight lies in its capture: silence until the launch frame starts the effect and the
// stream together, and the last start of the stream plays the whole file and ends the sound.
struct FlightSpan {
    std::size_t launch = 0;
    std::size_t last_start = 0;
};

void locate_flight(const Samples& heard, const Samples& hum, FlightSpan& span) {
    const auto first_heard = std::find_if(heard.begin(), heard.end(), loud);
    ASSERT_NE(first_heard, heard.end()) << "the capture is silent";
    const std::size_t file_first =
        static_cast<std::size_t>(std::find_if(hum.begin(), hum.end(), loud) - hum.begin());
    const std::size_t file_last =
        static_cast<std::size_t>(std::find_if(hum.rbegin(), hum.rend(), loud).base() - hum.begin());
    span.launch = static_cast<std::size_t>(first_heard - heard.begin()) - file_first;
    const std::size_t end = static_cast<std::size_t>(
        std::find_if(heard.rbegin(), heard.rend(), loud).base() - heard.begin());
    ASSERT_GE(end, span.launch + file_last);
    ASSERT_GT(heard.size(), end + sample_rate / 10) << "the capture ends in silence";
    span.last_start = end - file_last;
}

int clipped_samples(std::span<const std::int16_t> heard) {
    return static_cast<int>(std::count_if(
        heard.begin(), heard.end(), [](std::int16_t s) { return s >= 32767 || s <= -32768; }));
}

TEST(FlightSound, HumHoldsSteadyThroughTheFlight) {
    const Samples hum = read_game_wav(hum_file);
    const double level = full_level(hum);
    const int file_jump = largest_jump(hum);
    const std::optional<Capture> capture = capture_steady_flight(flight_frames);
    if (!capture) {
        GTEST_SKIP() << "the machine could not keep the frame loop going";
    }
    const Samples& heard = capture->left;
    EXPECT_TRUE(capture->channels_equal) << "a mono sound plays the same on both sides";
    FlightSpan at;
    ASSERT_NO_FATAL_FAILURE(locate_flight(heard, hum, at));

    // From the end of the launch effect to the last start of the stream.
    const std::size_t from = at.launch + hum.size();
    ASSERT_GT(at.last_start, from + 5 * sample_rate) << "a flight lasts 7.45 s";
    const std::span<const std::int16_t> flight(heard.data() + from, at.last_start - from);

    double lowest = 0.0;
    double highest = -200.0;
    double widest_step = 0.0;
    double previous = 0.0;
    for (std::size_t i = 0; i + slice <= flight.size(); i += slice) {
        const double slice_level = rms_dbfs(flight.subspan(i, slice));
        lowest = std::min(lowest, slice_level);
        highest = std::max(highest, slice_level);
        if (i > 0) {
            widest_step = std::max(widest_step, std::abs(slice_level - previous));
        }
        previous = slice_level;
    }
    const int flight_jump = largest_jump(flight);
    // Sample for sample, the flight is the hum's opening, one 512-sample period after another:
    // played at its own rate, joined without a seam.
    std::size_t differing = 0;
    for (std::size_t i = 0; i < flight.size(); ++i) {
        differing += flight[i] != hum[(from - at.launch + i) % 512] ? 1u : 0u;
    }
    const int clipped = clipped_samples(heard);
    std::printf(
        "[ flight   ] hum %.2f dBFS; in flight %.2f to %.2f dBFS over %.2f s, widest step between "
        "23 ms slices %.2f dB; largest jump %d (file %d); clipped samples %d; longest frame gap "
        "%.1f ms; samples not the hum's own %zu\n",
        level, lowest, highest, static_cast<double>(flight.size()) / sample_rate, widest_step,
        flight_jump, file_jump, clipped, capture->longest_gap_ms, differing);

    EXPECT_GE(lowest, level - 3.0);
    EXPECT_LE(highest, level + 3.0);
    EXPECT_LE(widest_step, 1.0);
    EXPECT_LE(flight_jump, file_jump);
    EXPECT_EQ(clipped, 0);
    EXPECT_EQ(differing, 0u);
}

// The chunk of samples the game opens the mixer with: every sound starts on a chunk's first
// sample, the hum's launch and restarts included.
constexpr std::size_t mixer_chunk = 1024;

// The largest step an effect may take from silence into its first sample heard, or from its
// last back to silence: 1% of full scale. Larger, it is heard as a click. Once what was heard
// is shown to be the hum and the effects, each whole, the steps each effect adds at its start
// and end are those of its own first and last samples.
constexpr int click_step = 328;

TEST(FlightSound, ShotsAndHitsSoundWholeOverTheHumWithoutClipping) {
    // First the loudest stack there is: a shot in the launch second, while the one-off effect
    // and the restarted stream play the hum in step, that takes an enemy while it still rings.
    // Then in flight a hit long after its shot, over the hum alone, and one while its shot rings.
    const std::vector<Shot> shots = {{2, 4}, {90, 30}, {150, 5}};
    constexpr int frames = 170;
    const Samples hum = read_game_wav(hum_file);
    const std::optional<Capture> capture = capture_steady_flight(frames, shots);
    if (!capture) {
        GTEST_SKIP() << "the machine could not keep the frame loop going";
    }
    const Samples& heard = capture->left;
    EXPECT_TRUE(capture->channels_equal) << "a mono sound plays the same on both sides";
    FlightSpan at;
    ASSERT_NO_FATAL_FAILURE(locate_flight(heard, hum, at));

    // Take away from what was heard every sound that should be in it, each whole and at its
    // own level: what is left is what the mixer added, clipped or cut short.
    std::vector<int> rest(heard.begin(), heard.end());
    for (std::size_t i = 0; i < hum.size() && at.launch + i < rest.size(); ++i) {
        rest[at.launch + i] -= hum[i];  // the launch effect
    }
    for (std::size_t t = at.launch; t < at.last_start; ++t) {
        rest[t] -= hum[(t - at.launch) % 512];  // the stream, started anew in every frame
    }
    for (std::size_t i = 0; i < hum.size() && at.last_start + i < rest.size(); ++i) {
        rest[at.last_start + i] -= hum[i];  // its last start, played to the end
    }
    struct Effect {
        std::string file;
        std::size_t onset;
        std::size_t length;
        int step_in;
        int step_out;
    };
    std::vector<Effect> effects;
    for (const std::string& file : capture->sounds) {
        if (file == hum_file) {
            continue;
        }
        // In the order the game started them, each effect starts on the first sample of the
        // first chunk that, from there on, is that effect, sample for sample (but where a
        // later effect sounds over it, or the mix went wrong).
        const Samples sound = read_game_wav(file);
        const std::size_t opening = std::min(sound.size(), mixer_chunk);
        const auto sounding = static_cast<std::size_t>(std::count_if(
            sound.begin(), sound.begin() + static_cast<std::ptrdiff_t>(opening), loud));
        std::optional<std::size_t> onset;
        for (std::size_t c = effects.empty() ? at.launch : effects.back().onset;
             !onset && c + sound.size() <= rest.size(); c += mixer_chunk) {
            std::size_t matching = 0;
            for (std::size_t i = 0; i < opening; ++i) {
                matching += sound[i] != 0 && rest[c + i] == sound[i] ? 1u : 0u;
            }
            if (4 * matching >= 3 * sounding) {
                onset = c;
            }
        }
        if (!onset) {
            ADD_FAILURE() << file << ", effect " << effects.size() + 1 << ", is not heard";
            continue;
        }
        for (std::size_t i = 0; i < sound.size(); ++i) {
            rest[*onset + i] -= sound[i];
        }
        const auto sound_first = std::find_if(sound.begin(), sound.end(), loud);
        const auto sound_last = std::find_if(sound.rbegin(), sound.rend(), loud);
        ASSERT_NE(sound_first, sound.end()) << file << " is silent";
        effects.push_back({file, *onset, sound.size(), std::abs(static_cast<int>(*sound_first)),
                           std::abs(static_cast<int>(*sound_last))});
    }
    const std::size_t unaccounted = static_cast<std::size_t>(
        std::count_if(rest.begin(), rest.end(), [](int s) { return s != 0; }));
    const std::span<const std::int16_t> launch_second(heard.data() + at.launch, sample_rate);
    const std::span<const std::int16_t> after(heard.data() + at.launch + sample_rate,
                                              heard.size() - at.launch - sample_rate);
    const auto dbfs = [](int peak) { return 20.0 * std::log10(peak / 32767.0); };
    const int clipped = clipped_samples(heard);
    std::printf(
        "[ flight   ] peak heard in the launch second %d (%.2f dBFS), after it %d (%.2f "
        "dBFS); clipped samples %d, %d of them in the launch second; samples that are "
        "not the sum of the hum and the effects %zu; longest frame gap %.1f ms\n",
        peak_of(launch_second), dbfs(peak_of(launch_second)), peak_of(after), dbfs(peak_of(after)),
        clipped, clipped_samples(launch_second), unaccounted, capture->longest_gap_ms);
    for (const Effect& effect : effects) {
        std::printf("[ flight   ] %s from %.3f s after the launch: steps %d in, %d out\n",
                    effect.file.c_str(),
                    static_cast<double>(effect.onset - at.launch) / sample_rate, effect.step_in,
                    effect.step_out);
    }

    EXPECT_EQ(clipped, 0);
    EXPECT_EQ(unaccounted, 0u) << "the mix is not the hum, the shots and the hits, each whole";
    for (const Effect& effect : effects) {
        EXPECT_LE(effect.step_in, click_step) << effect.file << ": a click as it starts";
        EXPECT_LE(effect.step_out, click_step) << effect.file << ": a click as it ends";
    }
    // The flight held what it was scripted to: the first shot in the launch second, and each hit
    // while its shot still rings, but for the one that climbs far.
    ASSERT_EQ(effects.size(), 2 * shots.size());
    EXPECT_LT(effects[0].onset, at.launch + sample_rate)
        << "the first shot is in the launch second";
    for (std::size_t i = 0; i < shots.size(); ++i) {
        const Effect& shot = effects[2 * i];
        const Effect& hit = effects[2 * i + 1];
        EXPECT_EQ(hit.onset < shot.onset + shot.length, shots[i].hit_on_climb < 10)
            << "shot " << i << ": whether its hit comes while it rings";
    }
}

}  // namespace
}  // namespace vexilor
