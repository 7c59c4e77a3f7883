// The window at other sizes than the picture's, as a window manager's resize, maximise or full
// screen leaves it: the real game on SDL's dummy video driver, whose window memory the test
// reads directly, with pointer moves and mouse presses made in window pixels as SDL reports
// them for a real pointer.

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>

#include "media/letterbox.hpp"
#include "shell/window_facts.hpp"
#include "support/scripted_game.hpp"

namespace vexilor {
namespace {

using testing::ScriptedGame;

constexpr Size picture = picture_size;
constexpr Size twice{2 * picture.width, 2 * picture.height};

class WindowSize : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_NE(window_, nullptr); }

    void resize(Size size) { SDL_SetWindowSize(window_, size.width, size.height); }

    Letterbox letterbox() const {
        int width = 0;
        int height = 0;
        SDL_GetWindowSize(window_, &width, &height);
        return Letterbox(picture, Size{width, height});
    }

    // The pointer and a press of its left button at a window pixel.
    void point_at(Point in_window) { SDL_WarpMouseInWindow(window_, in_window.x, in_window.y); }
    void press_at(Point in_window) {
        SDL_Event event{};
        event.type = SDL_MOUSEBUTTONDOWN;
        event.button.windowID = SDL_GetWindowID(window_);
        event.button.state = SDL_PRESSED;
        event.button.button = SDL_BUTTON_LEFT;
        event.button.clicks = 1;
        event.button.x = in_window.x;
        event.button.y = in_window.y;
        SDL_PushEvent(&event);
    }

    // The window's memory as it was last presented, 0xRRGGBB.
    Picture window_memory() const {
        SDL_Surface* surface = SDL_GetWindowSurface(window_);
        Picture shown;
        if (surface == nullptr || surface->format->BytesPerPixel != 4) {
            return shown;
        }
        shown.width = surface->w;
        shown.height = surface->h;
        for (int y = 0; y < surface->h; ++y) {
            const auto* row = reinterpret_cast<const std::uint32_t*>(
                static_cast<const std::uint8_t*>(surface->pixels) +
                static_cast<std::ptrdiff_t>(y) * surface->pitch);
            for (int x = 0; x < surface->w; ++x) {
                shown.pixels.push_back(row[x] & 0xffffffu);
            }
        }
        return shown;
    }

    // Whether the window shows frame as the letterbox places it: each window pixel the frame's
    // pixel under it, black on the bars.
    ::testing::AssertionResult shows_scaled(const Picture& frame) const {
        const Letterbox box = letterbox();
        const Picture shown = window_memory();
        if (Size{shown.width, shown.height} != box.window()) {
            return ::testing::AssertionFailure()
                   << "window memory " << shown.width << "x" << shown.height;
        }
        for (int y = 0; y < shown.height; ++y) {
            for (int x = 0; x < shown.width; ++x) {
                const Point p = box.to_picture({x, y});
                const bool inside = p.x >= 0 && p.x < frame.width && p.y >= 0 && p.y < frame.height;
                const std::uint32_t want = inside ? frame.at(p.x, p.y) & 0xffffffu : 0u;
                if (shown.at(x, y) != want) {
                    return ::testing::AssertionFailure()
                           << "window pixel " << x << "," << y << " is " << std::hex
                           << shown.at(x, y) << ", not " << want;
                }
            }
        }
        return ::testing::AssertionSuccess();
    }

    ScriptedGame game;
    SDL_Window* window_ = SDL_GetWindowFromID(1);
};

// The start screen stands still, so every size must show the very same picture.
TEST_F(WindowSize, EverySizeShowsTheSamePictureScaledWithBlackBars) {
    game.pass();
    const Picture first = game.frame();
    ASSERT_EQ(first.width, picture.width);
    ASSERT_TRUE(shows_scaled(first));

    const Size sizes[] = {twice,
                          {1920, 1080},
                          {1000, picture.height},
                          {picture.width, 1000},
                          {400, 300},
                          {twice.width + 1, twice.height + 1},
                          picture};
    for (const Size& size : sizes) {
        SCOPED_TRACE(::testing::Message() << size.width << "x" << size.height);
        resize(size);
        game.pass(2);  // the pass that sees the new size, and one after it
        const Picture frame = game.frame();
        EXPECT_EQ(frame.width, picture.width);
        EXPECT_EQ(frame.height, picture.height);
        EXPECT_EQ(frame.pixels, first.pixels) << "the picture itself changed";
        EXPECT_TRUE(shows_scaled(first));
    }
}

// In play the picture changes from frame to frame, and only what changed is scaled anew: every
// frame must still be shown whole.
TEST_F(WindowSize, EveryFrameOfPlayIsShownWhole) {
    game.start_game();
    game.draw_when_idle(0);  // every enemy that may fire does
    for (const Size& size : {Size{1920, 1080}, twice, Size{1000, 600}}) {
        resize(size);
        game.press(Key::d);
        for (int pass = 0; pass < 40 && !game.state().gameOver; ++pass) {
            SCOPED_TRACE(::testing::Message()
                         << size.width << "x" << size.height << ", pass " << pass);
            if (pass % 10 == 0) {
                game.press(Key::space);
            }
            if (pass == 20) {
                game.release(Key::d);
                game.press(Key::a);
            }
            game.play(1, 100);  // the wave steps now and then
            ASSERT_TRUE(shows_scaled(game.frame()));
        }
        game.release(Key::a);
    }
}

TEST_F(WindowSize, PointerAndPressesArePicturePositions) {
    const Size sizes[] = {picture, twice, {1920, 1080}, {2000, picture.height}};
    const Point points[] = {
        {0, 0}, {363, 428}, {picture.width - 1, picture.height - 1}, {1, picture.height - 2}};
    for (const Size& size : sizes) {
        resize(size);
        game.media.poll_events();
        for (const Point& p : points) {
            SCOPED_TRACE(::testing::Message()
                         << size.width << "x" << size.height << " at " << p.x << "," << p.y);
            // Made by the game's own seams, in picture pixels, as replays make them.
            game.media.move_pointer(p.x, p.y);
            game.media.queue_input(InputEvent::mouse_press(p.x, p.y, 2));
            EXPECT_EQ(game.media.poll_events(),
                      std::vector<InputEvent>{InputEvent::mouse_press(p.x, p.y, 2)});
            EXPECT_EQ(game.media.mouse_position(), p);
            // Made as a real pointer makes them, in window pixels.
            const Point in_window = letterbox().to_window(p);
            point_at(in_window);
            press_at(in_window);
            EXPECT_EQ(game.media.poll_events(),
                      std::vector<InputEvent>{InputEvent::mouse_press(p.x, p.y, 1)});
            EXPECT_EQ(game.media.mouse_position(), p);
        }
    }
}

// A press or the pointer on a bar, one window pixel beside the picture, lies outside the
// picture on that side: never taken onto its edge, where a button may be.
TEST_F(WindowSize, PressesOnTheBarsJustBesideThePictureLieOutsideIt) {
    const Size sizes[] = {{730, 660}, {1456, 1310}, {2560, 1440}, {400, 300}, {1920, 1080}};
    for (const Size& size : sizes) {
        resize(size);
        game.media.poll_events();
        const Rect at = letterbox().placement();
        const int right = at.left + at.width;
        const int bottom = at.top + at.height;
        struct Case {
            const char* side;
            Point in_window;
            bool (*outside)(Point);
        };
        const Case cases[] = {
            {"left", {at.left - 1, at.top + at.height / 2}, [](Point p) { return p.x < 0; }},
            {"right",
             {right, at.top + at.height / 2},
             [](Point p) { return p.x >= picture.width; }},
            {"above", {at.left + at.width / 2, at.top - 1}, [](Point p) { return p.y < 0; }},
            {"below",
             {at.left + at.width / 2, bottom},
             [](Point p) { return p.y >= picture.height; }},
        };
        for (const Case& c : cases) {
            if (c.in_window.x < 0 || c.in_window.x >= size.width || c.in_window.y < 0 ||
                c.in_window.y >= size.height) {
                continue;  // no bar on that side at this size
            }
            SCOPED_TRACE(::testing::Message() << size.width << "x" << size.height << ", " << c.side
                                              << " of the picture");
            point_at(c.in_window);
            press_at(c.in_window);
            const std::vector<InputEvent> events = game.media.poll_events();
            ASSERT_EQ(events.size(), 1u);
            EXPECT_TRUE(c.outside(Point{events[0].x, events[0].y}))
                << "pressed at " << events[0].x << "," << events[0].y;
            const Point pointer = game.media.mouse_position();
            EXPECT_TRUE(c.outside(pointer)) << "pointer at " << pointer.x << "," << pointer.y;
        }
    }
}

// At 1920 x 1080 the picture is scaled by a fraction and has bars left and right. The buttons
// answer exactly where their pictures are shown, and a press on a bar, even one that would lie
// inside a button if window pixels were taken for picture pixels, presses nothing.
TEST_F(WindowSize, ButtonsAnswerWhereTheyAreShownAndTheBarsPressNothing) {
    resize({1920, 1080});
    game.pass();
    GameState& state = game.state();
    const Letterbox box = letterbox();
    ASSERT_GT(box.placement().left, 300);
    const Point on_bar{300, 420};

    const auto hover_edges = [&](Button& button, const char* name) {
        const Rect& r = button.rect;
        // The window pixels at the edges of the blocks showing the button's corner pixels.
        const Point top_left = box.to_window({r.left, r.top});
        const Point past_corner = box.to_window({r.left + r.width, r.top + r.height});
        const Point bottom_right{past_corner.x - 1, past_corner.y - 1};
        struct Case {
            const char* where;
            Point in_window;
            bool hover;
        };
        const Case cases[] = {
            {"its top-left pixel", top_left, true},
            {"its bottom-right pixel", bottom_right, true},
            {"just left of it", {top_left.x - 1, top_left.y}, false},
            {"just above it", {top_left.x, top_left.y - 1}, false},
            {"just right of it", {past_corner.x, bottom_right.y}, false},
            {"just below it", {bottom_right.x, past_corner.y}, false},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << name << ": " << c.where << ", window pixel "
                                              << c.in_window.x << "," << c.in_window.y);
            point_at(c.in_window);
            game.pass();
            EXPECT_EQ(button.image == &button.hover_image, c.hover);
        }
        point_at(on_bar);
        game.pass();
        EXPECT_EQ(button.image, &button.normal_image) << name << " lit by the pointer on a bar";
    };

    hover_edges(state.start_button, "START");
    press_at(on_bar);
    game.pass(2);
    EXPECT_FALSE(state.game_started) << "a press on the bar started a game";
    const Rect& start = state.start_button.rect;
    press_at(box.to_window({start.left + start.width / 2, start.top + start.height / 2}));
    game.pass();
    ASSERT_TRUE(state.game_started);

    state.enemies[0].y = 530;  // the wave comes too low: game over
    game.pass();
    ASSERT_TRUE(state.gameOver);
    hover_edges(state.restart_button, "RESTART");
    press_at(on_bar);
    game.pass(2);
    EXPECT_TRUE(state.game_started && state.gameOver) << "a press on the bar restarted";
    const Rect& restart = state.restart_button.rect;
    press_at(box.to_window({restart.left + restart.width - 1, restart.top + restart.height - 1}));
    game.pass();
    EXPECT_FALSE(state.game_started) << "a press on RESTART's last pixel did not restart";
}

}  // namespace
}  // namespace vexilor
