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
#include <fstream>
#include <iterator>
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

// What the frame loop had done when the mixer took one chunk of its output: how many passes had
// begun and how many had ended, and whether the chunk was other than silence. The mixer takes
// a chunk under the lock that starting a sound takes, so a pass that ended before it had
// started its sounds in time for it, and one that began after it had not.
struct MixedChunk {
    int passes_begun;
    int passes_ended;
    bool sounding;
};

struct Capture {
    Samples left;                     // the mixer's output, left channel
    bool channels_equal;              // whether the right channel is the same throughout
    double longest_gap_ms;            // the longest wait between two frame passes
    std::vector<std::string> sounds;  // every sound the game started, in order
    std::vector<int> sound_passes;    // the pass (1 for the first) that started each sound
    std::vector<MixedChunk> mixed;    // every chunk the mixer took while the flight was played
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

// The chunk of samples the game opens the mixer with: every sound starts on a chunk's first
// sample, the hum's launch and restarts included.
constexpr std::size_t mixer_chunk = 1024;

// The launch chunk among those the mixer took: the first that was not silence.
std::size_t launch_mixed(const Capture& capture) {
    return static_cast<std::size_t>(std::find_if(capture.mixed.begin(), capture.mixed.end(),
                                                 [](const MixedChunk& c) { return c.sounding; }) -
                                    capture.mixed.begin());
}

// The music stream through a flight, chunk by chunk from the launch: where in the hum file it
// played from in each chunk, judged against what the frame loop had done when the mixer took
// the chunk. Every pass of a flight starts the stream anew; while the frame loop waits, the
// stream plays on.
class StreamTrack {
  public:
    // Follows the stream through what was heard, less the launch effect. With effects, a chunk
    // that is no start of the hum may have an effect sounding over it; without, it is a fault,
    // and failure() says where.
    StreamTrack(const Capture& capture, const Samples& hum, std::size_t launch, bool effects)
        : hum_(hum), launch_(launch) {
        std::vector<int> rest(capture.left.begin(), capture.left.end());
        for (std::size_t i = 0; i < hum.size() && launch + i < rest.size(); ++i) {
            rest[launch + i] -= hum[i];
        }
        const std::size_t first_mixed = launch_mixed(capture);
        const std::size_t chunks = (rest.size() - launch) / mixer_chunk;
        for (std::size_t k = 0; k < chunks; ++k) {
            std::vector<std::size_t> possible;
            if (k == 0) {
                possible.push_back(0);  // the launch frame starts the stream
            } else {
                const Restart restart =
                    restart_before(capture.mixed, first_mixed + k - 1, first_mixed + k);
                if (restart != Restart::surely_not) {
                    possible.push_back(0);
                }
                if (restart != Restart::surely) {
                    for (const std::size_t p : positions_.back()) {
                        possible.push_back(next(p));
                    }
                }
                std::sort(possible.begin(), possible.end());
                possible.erase(std::unique(possible.begin(), possible.end()), possible.end());
            }
            std::vector<std::size_t> heard;
            std::copy_if(possible.begin(), possible.end(), std::back_inserter(heard),
                         [&](std::size_t p) { return plays_from(rest, k, p); });
            if (heard.empty() && !effects) {
                std::ostringstream where;
                where << "the stream at " << seconds(k) << " s after the launch is not the hum "
                      << "from where the frame loop left it";
                failure_ = where.str();
                return;
            }
            positions_.push_back(heard.empty() ? possible : heard);
        }
        // What a later chunk rules out of an earlier one.
        for (std::size_t k = positions_.size() - 1; k-- > 0;) {
            const std::vector<std::size_t>& after = positions_[k + 1];
            const bool restarted = after.front() == 0;
            std::erase_if(positions_[k], [&](std::size_t p) {
                return !restarted && !std::binary_search(after.begin(), after.end(), next(p));
            });
        }
    }

    const std::string& failure() const { return failure_; }
    std::size_t chunks() const { return positions_.size(); }
    // The least of the positions in the file the stream may have played chunk k from.
    std::size_t position(std::size_t k) const { return positions_[k].front(); }
    // Whether the stream's samples in chunk k are the same from every position left possible.
    bool certain(std::size_t k) const {
        return std::all_of(positions_[k].begin(), positions_[k].end(), [&](std::size_t p) {
            for (std::size_t i = 0; i < mixer_chunk; ++i) {
                if (hum_at(p + i) != hum_at(position(k) + i)) {
                    return false;
                }
            }
            return true;
        });
    }
    // The stream's sample at t, a sample of the capture from the launch on.
    int sample(std::size_t t) const {
        const std::size_t k = (t - launch_) / mixer_chunk;
        return k < chunks() ? hum_at(position(k) + (t - launch_) % mixer_chunk) : 0;
    }
    std::size_t chunk_of(std::size_t t) const { return (t - launch_) / mixer_chunk; }
    double seconds(std::size_t k) const {
        return static_cast<double>(k * mixer_chunk) / sample_rate;
    }

  private:
    enum class Restart { surely, surely_not, maybe };

    // Whether a pass started the stream anew between two chunks: surely when a pass began after
    // the first was mixed and ended before the second; surely not when no pass ran between them.
    static Restart restart_before(const std::vector<MixedChunk>& mixed, std::size_t before,
                                  std::size_t chunk) {
        if (chunk >= mixed.size()) {
            return Restart::maybe;
        }
        if (mixed[chunk].passes_ended > mixed[before].passes_begun) {
            return Restart::surely;
        }
        if (mixed[chunk].passes_begun == mixed[before].passes_ended) {
            return Restart::surely_not;
        }
        return Restart::maybe;
    }

    int hum_at(std::size_t p) const { return p < hum_.size() ? hum_[p] : 0; }
    // The position a chunk later; past the file's end every position is the same silence.
    std::size_t next(std::size_t p) const { return std::min(p + mixer_chunk, hum_.size()); }
    bool plays_from(const std::vector<int>& rest, std::size_t k, std::size_t p) const {
        const std::size_t at = launch_ + k * mixer_chunk;
        for (std::size_t i = 0; i < mixer_chunk; ++i) {
            if (rest[at + i] != hum_at(p + i)) {
                return false;
            }
        }
        return true;
    }

    const Samples& hum_;
    std::size_t launch_;
    std::vector<std::vector<std::size_t>> positions_;
    std::string failure_;
};

// Plays a flight until it can be judged, three times at most: a machine too busy to keep the
// frame loop going for long enough makes the test fail, saying so, rather than pass unheard.
template <typename Judge>
void play_until_judged(int frames, std::span<const Shot> shots, Judge judge) {
    std::string why;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const Capture capture = capture_flight(frames, shots);
        why = judge(capture);
        if (why.empty()) {
            return;
        }
        std::printf("[ flight   ] %s (longest frame gap %.0f ms)\n", why.c_str(),
                    capture.longest_gap_ms);
    }
    FAIL() << "three flights could not be judged: " << why;
}

TEST(FlightSound, HumHoldsSteadyThroughTheFlight) {
    const Samples hum = read_game_wav(hum_file);
    const double level = full_level(hum);
    const int file_jump = largest_jump(hum);
    play_until_judged(flight_frames, {}, [&](const Capture& capture) -> std::string {
        const Samples& heard = capture.left;
        EXPECT_TRUE(capture.channels_equal) << "a mono sound plays the same on both sides";
        FlightSpan at;
        locate_flight(heard, hum, at);
        if (::testing::Test::HasFatalFailure()) {
            return {};
        }
        // Sample for sample, the flight is the hum, started anew in every chunk after a pass
        // and playing on while the frame loop waited.
        const StreamTrack stream(capture, hum, at.launch, false);
        if (!stream.failure().empty()) {
            return stream.failure();  // heard again; a fault in the stream fails every flight
        }

        // From the end of the launch effect to the last start of the stream.
        const std::size_t from = at.launch + hum.size();
        EXPECT_GT(at.last_start, from + 5 * sample_rate) << "a flight lasts 7.45 s";
        if (at.last_start <= from) {
            return {};
        }
        const std::span<const std::int16_t> flight(heard.data() + from, at.last_start - from);
        // Where the frame loop waited for longer than the hum holds steady, the stream played
        // on into the file's warble and jumped back at its next start: that measures the
        // machine. Those chunks are left out of the steadiness, with the jump after them.
        const auto waited = [&](std::size_t i) {
            return stream.position(stream.chunk_of(from + i)) > longest_wait;
        };
        std::size_t chunks_waited = 0;
        std::size_t longest_played_on = 0;
        for (std::size_t k = stream.chunk_of(from); k < stream.chunk_of(at.last_start); ++k) {
            chunks_waited += stream.position(k) > longest_wait ? 1u : 0u;
            longest_played_on = std::max(longest_played_on, stream.position(k) + mixer_chunk);
        }

        double lowest = 0.0;
        double highest = -200.0;
        double widest_step = 0.0;
        std::optional<double> previous;
        std::size_t judged = 0;
        for (std::size_t i = 0; i + slice <= flight.size(); i += slice) {
            if (waited(i) || waited(i + slice - 1)) {
                previous.reset();
                continue;
            }
            judged += slice;
            const double slice_level = rms_dbfs(flight.subspan(i, slice));
            lowest = std::min(lowest, slice_level);
            highest = std::max(highest, slice_level);
            if (previous) {
                widest_step = std::max(widest_step, std::abs(slice_level - *previous));
            }
            previous = slice_level;
        }
        int flight_jump = 0;
        for (std::size_t i = 1; i < flight.size(); ++i) {
            if (!waited(i - 1) && !waited(i)) {
                flight_jump = std::max(flight_jump, std::abs(flight[i] - flight[i - 1]));
            }
        }
        const int clipped = clipped_samples(heard);
        std::printf(
            "[ flight   ] hum %.2f dBFS; in flight %.2f to %.2f dBFS over %.2f of %.2f s, widest "
            "step between 23 ms slices %.2f dB; largest jump %d (file %d); clipped samples %d; "
            "longest frame gap %.1f ms; longest the stream played on %.1f ms; chunks played on "
            "past the steady hum %zu\n",
            level, lowest, highest, static_cast<double>(judged) / sample_rate,
            static_cast<double>(flight.size()) / sample_rate, widest_step, flight_jump, file_jump,
            clipped, capture.longest_gap_ms,
            1000.0 * static_cast<double>(longest_played_on) / sample_rate, chunks_waited);
        if (judged < 4 * sample_rate) {
            return "the frame loop waited too long too often to leave 4 s of steady flight";
        }
        EXPECT_GE(lowest, level - 3.0);
        EXPECT_LE(highest, level + 3.0);
        EXPECT_LE(widest_step, 1.0);
        EXPECT_LE(flight_jump, file_jump);
        EXPECT_EQ(clipped, 0);
        return {};
    });
}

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
    play_until_judged(frames, shots, [&](const Capture& capture) -> std::string {
        const Samples& heard = capture.left;
        EXPECT_TRUE(capture.channels_equal) << "a mono sound plays the same on both sides";
        FlightSpan at;
        locate_flight(heard, hum, at);
        if (::testing::Test::HasFatalFailure()) {
            return {};
        }
        const StreamTrack stream(capture, hum, at.launch, true);
        if (!stream.failure().empty()) {
            return stream.failure();  // heard again; a fault in the stream fails every flight
        }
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
        std::vector<int> rest(heard.begin(), heard.end());
        for (std::size_t i = 0; i < hum.size() && at.launch + i < rest.size(); ++i) {
            rest[at.launch + i] -= hum[i];  // the launch effect
        }
        for (std::size_t t = at.launch; t < rest.size(); ++t) {
            rest[t] -= stream.sample(t);  // the stream, started anew by the passes
        }
        struct Effect {
            std::string file;
            int pass;
            std::size_t onset;
            std::size_t length;
            int step_in;
            int step_out;
        };
        std::vector<Effect> effects;
        for (std::size_t s = 0; s < capture.sounds.size(); ++s) {
            const std::string& file = capture.sounds[s];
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
            if (sound_first == sound.end()) {
                ADD_FAILURE() << file << " is silent";
                return {};
            }
            effects.push_back({file, capture.sound_passes[s], *onset, sound.size(),
                               std::abs(static_cast<int>(*sound_first)),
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
            peak_of(launch_second), dbfs(peak_of(launch_second)), peak_of(after),
            dbfs(peak_of(after)), clipped, clipped_samples(launch_second), unaccounted,
            capture.longest_gap_ms);
        for (const Effect& effect : effects) {
            std::printf(
                "[ flight   ] %s in pass %d, from %.3f s after the launch: steps %d in, %d out\n",
                effect.file.c_str(), effect.pass,
                static_cast<double>(effect.onset - at.launch) / sample_rate, effect.step_in,
                effect.step_out);
        }

        if (unaccounted != 0 && clipped == 0) {
            // A stall the passes' marks could not place leaves the stream where the tracking
            // does not expect it: the flight is heard again, and a mix that is really wrong
            // fails every flight, saying so.
            return std::to_string(unaccounted) +
                   " samples are not the sum of the hum, the shots and the hits, each whole";
        }
        EXPECT_EQ(clipped, 0);
        EXPECT_EQ(unaccounted, 0u) << "the mix is not the hum, the shots and the hits, each whole";
        for (const Effect& effect : effects) {
            EXPECT_LE(effect.step_in, click_step) << effect.file << ": a click as it starts";
            EXPECT_LE(effect.step_out, click_step) << effect.file << ": a click as it ends";
        }
        // The flight held what it was scripted to: each shot in its frame, each hit in the pass
        // its shot's climb reaches the enemy (the first climb in the frame it is fired).
        if (effects.size() != 2 * shots.size()) {
            ADD_FAILURE() << effects.size() << " effects heard";
            return {};
        }
        for (std::size_t i = 0; i < shots.size(); ++i) {
            EXPECT_EQ(effects[2 * i].pass, shots[i].frame + 1) << "shot " << i;
            EXPECT_EQ(effects[2 * i + 1].pass, shots[i].frame + shots[i].hit_on_climb)
                << "shot " << i << ": its hit";
        }
        // Each effect sounds from the first chunk the mixer took after its pass started it: not
        // before the pass began, and no later than the first chunk after it ended.
        const std::size_t first_mixed = launch_mixed(capture);
        for (const Effect& effect : effects) {
            const std::size_t mixed = first_mixed + (effect.onset - at.launch) / mixer_chunk;
            const auto reached = [&](auto count) {
                return static_cast<std::size_t>(
                    std::find_if(capture.mixed.begin(), capture.mixed.end(),
                                 [&](const MixedChunk& c) { return count(c) >= effect.pass; }) -
                    capture.mixed.begin());
            };
            const std::size_t earliest =
                reached([](const MixedChunk& c) { return c.passes_begun; });
            const std::size_t latest = reached([](const MixedChunk& c) { return c.passes_ended; });
            EXPECT_TRUE(mixed >= earliest && mixed <= latest)
                << effect.file << " of pass " << effect.pass << " sounds from mixer chunk " << mixed
                << ", not in chunks " << earliest << " to " << latest;
        }
        // Where the frames ran at their pace, the first shot falls in the launch second and each
        // hit while its shot still rings, but for the one that climbs far: the stack this flight
        // is played for. A frame loop that waited too long spreads them apart.
        bool stacked = effects[0].onset < at.launch + sample_rate;
        for (std::size_t i = 0; i < shots.size(); ++i) {
            const Effect& shot = effects[2 * i];
            const Effect& hit = effects[2 * i + 1];
            stacked =
                stacked && (hit.onset < shot.onset + shot.length) == (shots[i].hit_on_climb < 10);
        }
        return stacked ? std::string() : "the frame loop waited too long to stack the sounds";
    });
}

}  // namespace
}  // namespace vexilor
