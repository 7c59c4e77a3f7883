/*
 * Runs MediaServices against real SDL: its window and drawing, text, picture files, input queue,
 * sound, clock and random numbers. Drawing tests fill the screen, draw, and read the frame back as
 * pixels to compare. Input tests put events in, either through SDL's queue or through queue_input,
 * and compare what poll_events hands out. Sound tests watch how many sounds or music files are
 * still held while calls go on. The fixture builds new services for each of its tests; the test
 * without an audio device builds its own, because the environment has to change first.
 */
#include "media/media_services.hpp"

#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <set>
#include <thread>
#include <utility>

#include "media/media_error.hpp"
#include "shell/window_facts.hpp"
#include "support/environment.hpp"
#include "support/game_dir.hpp"

namespace vexilor {
namespace {

using testing::GameDir;

// The members are built in the order written and destroyed in reverse, so the game directory is
// there before the services start and until they are gone. Keep dir above media.
class MediaServicesTest : public ::testing::Test {
  protected:
    GameDir dir;
    MediaServices media{window_caption, picture_width, picture_height};
};

TEST_F(MediaServicesTest, WindowHasItsCaptionAndSize) {
    // The window is found by SDL's own number, so this relies on the services' window being number
    // 1. The ASSERT below ends the test before a null window reaches SDL_GetWindowTitle.
    SDL_Window* window = SDL_GetWindowFromID(1);
    ASSERT_NE(window, nullptr);
    EXPECT_STREQ(SDL_GetWindowTitle(window), window_caption);
    const Picture frame = media.read_frame();
    EXPECT_EQ(frame.width, picture_width);
    EXPECT_EQ(frame.height, picture_height);
}

TEST_F(MediaServicesTest, TextImagesAreSizedByTheFont) {
    const Font small = media.load_font("SourceCodePro-Medium.ttf", 28);
    const Font large = media.load_font("SourceCodePro-Medium.ttf", 64);
    const Image one = media.render_text(small, "M", white);
    const Image four = media.render_text(small, "MMMM", white);
    const Image big = media.render_text(large, "MMMM", white);
    EXPECT_GT(one.width(), 0);
    EXPECT_EQ(four.width(), 4 * one.width()) << "the font is monospaced";
    EXPECT_EQ(four.height(), one.height());
    // 64 / 28 is about 2.29, so asking for more than twice the size leaves room for rounding to
    // whole pixels.
    EXPECT_GT(big.width(), 2 * four.width());
    EXPECT_GT(big.height(), 2 * four.height());
}

TEST_F(MediaServicesTest, TextIsWhiteAndAntialiasedOnATransparentBackground) {
    const Font font = media.load_font("SourceCodePro-Medium.ttf", 28);
    const Image text = media.render_text(font, "Level 1", white);
    // Blue shares no red or green with the white text, so untouched background, full glyph and
    // blended edge are three different kinds of colour.
    media.fill_screen({0, 0, 255});
    media.draw_image(text, 0, 0);
    const Picture frame = media.read_frame();
    std::set<std::uint32_t> colours;
    for (int y = 0; y < text.height(); ++y) {
        for (int x = 0; x < text.width(); ++x) {
            // The mask drops the top byte, so only red, green and blue are compared.
            colours.insert(frame.at(x, y) & 0xffffffu);
        }
    }
    EXPECT_TRUE(colours.count(0x0000ffu)) << "the background shows through";
    EXPECT_TRUE(colours.count(0xffffffu)) << "the glyphs are white";
    // More than four colours means at least three besides plain blue and plain white, which
    // hard-edged glyphs could not give.
    EXPECT_GT(colours.size(), 4u) << "the edges are blended";
}

TEST_F(MediaServicesTest, PicturesKeepTheirTransparency) {
    // One opaque red pixel, one half-transparent white, one fully transparent.
    const Picture source{3, 1, {0xffff0000u, 0x80ffffffu, 0x00ffffffu}};
    save_picture(source, "see_through.png");
    const Image image = media.load_image("see_through.png");
    EXPECT_EQ(image.width(), 3);
    EXPECT_EQ(image.height(), 1);
    media.fill_screen({0, 0, 0});
    media.draw_image(image, 10, 10);
    const Picture frame = media.read_frame();
    EXPECT_EQ(frame.at(10, 10) & 0xffffffu, 0xff0000u);
    const std::uint32_t half = frame.at(11, 10) & 0xffffffu;
    // White at alpha 0x80 over black comes to about 255 * 128 / 255 = 128, or 0x80. The bounds on
    // the blue byte allow for different rounding in the blend.
    EXPECT_GT(half & 0xffu, 0x70u);
    EXPECT_LT(half & 0xffu, 0x90u);
    EXPECT_EQ(frame.at(12, 10) & 0xffffffu, 0u);
}

// A black fill may be written straight into the window's memory, or into the offscreen picture
// of a resized window: whatever was drawn before it, in this frame or the last, must be gone,
// and what is drawn after it must show.
TEST_F(MediaServicesTest, FillingBlackCoversWhatCameBeforeAndNotWhatComesAfter) {
    save_picture({2, 1, {0xffff0000u, 0xff00ff00u}}, "dots.png");
    const Image dots = media.load_image("dots.png");
    // Collects each pixel that is not black with its place, so one comparison catches both a
    // leftover pixel and a missing one.
    const auto lit_pixels = [](const Picture& frame) {
        std::map<std::pair<int, int>, std::uint32_t> lit;
        for (int y = 0; y < frame.height; ++y) {
            for (int x = 0; x < frame.width; ++x) {
                if ((frame.at(x, y) & 0xffffffu) != 0) {
                    lit[{x, y}] = frame.at(x, y) & 0xffffffu;
                }
            }
        }
        return lit;
    };
    // The same places hold for both window sizes, since drawing and read_frame count in the
    // picture's pixels and not in the window's.
    const std::map<std::pair<int, int>, std::uint32_t> only_the_late_dots{{{20, 30}, 0xff0000u},
                                                                          {{21, 30}, 0x00ff00u}};

    for (const auto& [width, height] : {std::pair{picture_width, picture_height},
                                        std::pair{2 * picture_width, 2 * picture_height}}) {
        SCOPED_TRACE(::testing::Message() << "window " << width << "x" << height);
        SDL_SetWindowSize(SDL_GetWindowFromID(1), width, height);
        // The second pass starts after a frame has been presented, so it also catches remains of
        // the frame before. Each frame is read before it is presented.
        for (int frame = 0; frame < 2; ++frame) {
            media.fill_screen({0, 0, 255});
            media.draw_image(dots, 5, 5);
            media.fill_screen(black);
            media.draw_image(dots, 20, 30);
            EXPECT_EQ(lit_pixels(media.read_frame()), only_the_late_dots) << "frame " << frame;
            media.present_frame();
        }
        // These dots are presented with no fill after them, so the black fill below is the only
        // thing that can remove them.
        media.draw_image(dots, 100, 100);
        media.present_frame();
        media.fill_screen(black);
        EXPECT_TRUE(lit_pixels(media.read_frame()).empty()) << "the last frame's drawing shows";
    }
}

TEST_F(MediaServicesTest, MissingFilesFailWithTheirName) {
    struct Case {
        const char* file;
        bool font;
    };
    // Each load has to throw a MediaError whose text contains the file's name. Reaching
    // ADD_FAILURE means that nothing was thrown.
    for (const Case c : {Case{"nothere.png", false}, Case{"nothere.ttf", true}}) {
        try {
            if (c.font) {
                media.load_font(c.file, 28);
            } else {
                media.load_image(c.file);
            }
            ADD_FAILURE() << c.file << " loaded";
        } catch (const MediaError& error) {
            EXPECT_NE(std::string(error.what()).find(c.file), std::string::npos) << error.what();
        }
    }
}

TEST_F(MediaServicesTest, UnreadablePictureFails) {
    // The file exists here, so the failure has to come from reading its contents and not from
    // finding it.
    dir.write("broken.png", "not a picture at all");
    EXPECT_THROW(media.load_image("broken.png"), MediaError);
}

TEST_F(MediaServicesTest, KeyRepeatsAreDropped) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.keysym.sym = SDLK_a;
    // SDL_PushEvent copies the event, so the same variable can be changed and pushed again. Four
    // events go in, and the two marked as repeats must not come out.
    SDL_PushEvent(&event);
    event.key.repeat = 1;
    SDL_PushEvent(&event);
    SDL_PushEvent(&event);
    event.type = SDL_KEYUP;
    event.key.repeat = 0;
    SDL_PushEvent(&event);
    const std::vector<InputEvent> expected{InputEvent::key_press(Key::a),
                                           InputEvent::key_release(Key::a)};
    EXPECT_EQ(media.poll_events(), expected);
}

// A key is the game's key it was when it went down, and its release releases that, whatever
// the key gives when it comes up: a key never sticks.
TEST_F(MediaServicesTest, AKeyIsReleasedByItsPlaceWhateverItGivesThen) {
    struct Case {
        const char* what;
        SDL_Keycode down;
        SDL_Keycode up;
        SDL_Scancode place;
        Key key;
    };
    // The AZERTY row tells the two ways apart: the key goes down as 'a' and comes up giving 'q'.
    // Looking the key up afresh on release would let go of 'q' and leave Key::a held.
    const Case cases[] = {
        {"the layout switched to Russian while D was held", SDLK_d, 0x432, SDL_SCANCODE_D, Key::d},
        {"Russian ef, and the layout switched to US while it was held", 0x444, SDLK_a,
         SDL_SCANCODE_A, Key::a},
        {"AZERTY's A, and the layout switched to US while it was held", SDLK_a, SDLK_q,
         SDL_SCANCODE_Q, Key::a},
        {"a dead key's place", SDLK_d, 0, SDL_SCANCODE_D, Key::d},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        event.key.keysym = SDL_Keysym{c.place, c.down, 0, 0};
        SDL_PushEvent(&event);
        event.type = SDL_KEYUP;
        // Only the symbol changes. The scancode stays as it was, and it is what ties the release
        // to its press.
        event.key.keysym.sym = c.up;
        SDL_PushEvent(&event);
        const std::vector<InputEvent> expected{InputEvent::key_press(c.key),
                                               InputEvent::key_release(c.key)};
        EXPECT_EQ(media.poll_events(), expected);
    }
}

TEST_F(MediaServicesTest, EventsArriveOnceInTheOrderMade) {
    // The list mixes kinds on purpose: a release of D with no press before it, a quit in the
    // middle and a key the game has no name for all have to come through unchanged.
    const std::vector<InputEvent> made{InputEvent::key_press(Key::space),
                                       InputEvent::mouse_press(300, 410, 3),
                                       InputEvent::key_release(Key::d), InputEvent::quit(),
                                       InputEvent::key_press(static_cast<Key>(SDLK_x))};
    for (const InputEvent& event : made) {
        media.queue_input(event);
    }
    EXPECT_EQ(media.poll_events(), made);
    EXPECT_TRUE(media.poll_events().empty());
}

TEST_F(MediaServicesTest, PointerPosition) {
    media.move_pointer(123, 456);
    // The poll stands between the move and the reading, so the test does not promise that the
    // position changes before events are polled.
    media.poll_events();
    EXPECT_EQ(media.mouse_position().x, 123);
    EXPECT_EQ(media.mouse_position().y, 456);
}

TEST_F(MediaServicesTest, SoundChunksAreFreedOnceTheyHavePlayed) {
    ASSERT_TRUE(media.has_audio());
    for (int shot = 0; shot < 200; ++shot) {
        media.play_sound("shoot.wav");
        // With 200 shots started one straight after another, the number held has to stay bounded
        // while sounds are still playing, not only once they have ended.
        ASSERT_LE(media.sounds_held(), 16u);
    }
    EXPECT_GT(media.sounds_held(), 0u);
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Polling goes on during the wait, as it would in a running game. The ten-second limit turns a
    // sound that is never freed into a failed check below instead of an endless loop.
    while (media.sounds_held() > 0 && std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        media.poll_events();
    }
    EXPECT_EQ(media.sounds_held(), 0u);
}

TEST_F(MediaServicesTest, MusicStreamTakesEachFileAnew) {
    ASSERT_TRUE(media.has_audio());
    EXPECT_FALSE(media.music_held());
    // Each start comes straight after the one before, so a file has to take over from whatever is
    // still playing.
    for (int frame = 0; frame < 50; ++frame) {
        media.play_music_once("ufo_lowpitch.wav");
        ASSERT_EQ(Mix_PlayingMusic(), 1) << "start " << frame;
        ASSERT_TRUE(media.music_held()) << "start " << frame;
    }
    media.play_music_once("missing.wav");
    EXPECT_EQ(Mix_PlayingMusic(), 0) << "a missing file stops the stream";
    EXPECT_FALSE(media.music_held()) << "a missing file frees what played";
    media.play_music_once("ufo_lowpitch.wav");
    EXPECT_EQ(Mix_PlayingMusic(), 1) << "the stream starts again after a missing file";
}

TEST_F(MediaServicesTest, MissingSoundIsSilent) {
    // Unlike a missing picture or font, a missing sound must not throw; it just leaves nothing
    // held.
    media.play_sound("missing.wav");
    EXPECT_EQ(media.sounds_held(), 0u);
}

TEST_F(MediaServicesTest, RandomIntCoversBothEnds) {
    std::map<int, int> seen;
    for (int draw = 0; draw < 3000; ++draw) {
        ++seen[media.random_int(0, 2)];
    }
    ASSERT_EQ(seen.size(), 3u);
    for (const auto& [value, count] : seen) {
        // Even chances give 3000 / 3 = 1000 of each value with a standard deviation of about 26,
        // so a fair generator practically never falls to 800.
        EXPECT_GT(count, 800) << value;
    }
}

TEST_F(MediaServicesTest, ScriptedClockAndChance) {
    media.set_ticks(1234);
    EXPECT_EQ(media.ticks(), 1234u);
    // The script returns 3 + 4 = 7, which lies outside the range asked for, so the number can only
    // be the script's own, passed on without clamping.
    media.script_random([](int low, int high) { return low + high; });
    EXPECT_EQ(media.random_int(3, 4), 7);
    FrameClock clock;
    const auto begin = std::chrono::steady_clock::now();
    // Sixty passes at 60 a second would take about a second of real time, twice the limit below.
    for (int pass = 0; pass < 60; ++pass) {
        media.hold_frame_rate(clock, 60);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(500))
        << "scripted time does not wait";
}

TEST(MediaServicesSilent, RunsWithoutAnAudioDevice) {
    GameDir dir;
    const char* previous = std::getenv("SDL_AUDIODRIVER");
    // Copied at once, because changing the environment can invalidate the pointer getenv gave.
    const std::string saved = previous != nullptr ? previous : "";
    testing::set_environment("SDL_AUDIODRIVER", "no-such-device");
    {
        // The services live in an inner block, so they are built under the changed driver name and
        // gone before the old one is put back.
        MediaServices media(window_caption, picture_width, picture_height);
        EXPECT_FALSE(media.has_audio());
        std::vector<std::pair<std::string, SoundKind>> heard;
        // The listener has to be told of both sounds in order, even though nothing can be played.
        media.on_sound(
            [&](const std::string& file, SoundKind kind) { heard.emplace_back(file, kind); });
        media.play_sound("shoot.wav");
        media.play_music_once("ufo_lowpitch.wav");
        EXPECT_EQ(media.sounds_held(), 0u);
        const std::vector<std::pair<std::string, SoundKind>> told{
            {"shoot.wav", SoundKind::effect}, {"ufo_lowpitch.wav", SoundKind::music}};
        EXPECT_EQ(heard, told);
    }
    testing::set_environment("SDL_AUDIODRIVER", saved);
}

}  // namespace
}  // namespace vexilor
