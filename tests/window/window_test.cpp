// The real program in a real X window on a private Xvfb server, driven by real pointer and key
// events. The game runs in real time, so every check polls the window with a generous deadline.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "media/letterbox.hpp"
#include "media/picture.hpp"
#include "rules/game_state.hpp"
#include "shell/window_facts.hpp"
#include "support/game_dir.hpp"
#include "window/live_game.hpp"

namespace vexilor::window {
namespace {

using vexilor::testing::GameDir;

constexpr Milliseconds patience = 30s;

// Where the game places what these tests look for.
constexpr int start_button_x = 280;
constexpr int start_button_y = 400;
constexpr int ship_start_x = 370;
constexpr int ship_y = 580;
constexpr int ship_right_bound = 663;
constexpr int shot_start_y = 570;
constexpr int shot_offset_x = 16;

constexpr int restart_button_x = 235;
constexpr int restart_button_y = 425;

// A point inside the window but well away from the start button.
constexpr int away_x = 40;
constexpr int away_y = 620;

std::string describe_status(int status) {
    if (WIFEXITED(status)) {
        return "exit status " + std::to_string(WEXITSTATUS(status));
    }
    if (WIFSIGNALED(status)) {
        return "killed by signal " + std::to_string(WTERMSIG(status));
    }
    return "wait status " + std::to_string(status);
}

// The game started in a fresh folder with its data files, on a display of its own.
class LiveGame : public ::testing::Test {
  protected:
    void SetUp() override {
        display_ = std::make_unique<VirtualDisplay>(screen_.width, screen_.height);
        ASSERT_NO_FATAL_FAILURE(before_the_game());
        game_ = std::make_unique<GameProcess>(
            dir_.path(), std::vector<EnvironmentChange>{{"DISPLAY", display_->name()},
                                                        {"WAYLAND_DISPLAY", std::nullopt},
                                                        {"SDL_VIDEODRIVER", std::nullopt},
                                                        {"SDL_AUDIODRIVER", "dummy"}});
        window_ = std::make_unique<GameWindow>(display_->name());
        ASSERT_TRUE(window_->find(window_caption, patience))
            << "no window captioned \"" << window_caption
            << "\"; the program said: " << game_->standard_error();
    }

    // For a fixture that sets the display up further before the game starts.
    virtual void before_the_game() {}

    void TearDown() override {
        if (HasFailure() && game_) {
            const std::optional<int> status = game_->wait_for_exit(0ms);
            ADD_FAILURE() << "the program "
                          << (status ? "had ended, " + describe_status(*status) : "was running")
                          << "; its standard error: " << game_->standard_error();
        }
    }

    // Polls the window until check accepts a capture of it.
    // When VEXILOR_WINDOW_FAILURES names a folder, the last capture of a check that never
    // passed is saved there, named after the test.
    bool eventually(const std::function<bool(const Picture&)>& check) {
        Picture last;
        if (wait_until(
                [&] {
                    last = window_->capture();
                    return check(last);
                },
                patience)) {
            return true;
        }
        const char* folder = std::getenv("VEXILOR_WINDOW_FAILURES");
        if (folder != nullptr && !last.pixels.empty()) {
            const ::testing::TestInfo* test =
                ::testing::UnitTest::GetInstance()->current_test_info();
            std::string name = std::string(test->test_suite_name()) + "." + test->name() + "-" +
                               std::to_string(++failed_checks_) + ".png";
            std::replace(name.begin(), name.end(), '/', '_');
            std::filesystem::create_directories(folder);
            save_picture(last, (std::filesystem::path(folder) / name).string());
        }
        return false;
    }

    // Every left edge at which the ship stands in its row.
    std::vector<int> ship_positions(const Picture& frame) const {
        return find_in_row(frame, ship_, ship_y);
    }

    bool ship_at(int x) {
        return eventually(
            [&](const Picture& frame) { return ship_positions(frame) == std::vector{x}; });
    }

    // Presses the start button and waits for the first frames of play.
    void start_game() {
        window_->move_pointer(start_button_x + button_off_.width / 2,
                              start_button_y + button_off_.height / 2);
        ASSERT_TRUE(eventually([&](const Picture& frame) {
            return shows_over_black(frame, button_on_, start_button_x, start_button_y);
        })) << "the start button did not light up under the pointer";
        window_->click();
        ASSERT_TRUE(ship_at(ship_start_x)) << "no game began after a click on the start button";
    }

    Size screen_{1024, 768};
    GameDir dir_;
    int failed_checks_ = 0;
    std::unique_ptr<VirtualDisplay> display_;
    std::unique_ptr<GameProcess> game_;
    std::unique_ptr<GameWindow> window_;

    const Picture button_off_ = load_picture((GameDir::data_dir() / "ButtonOff.png").string());
    const Picture button_on_ = load_picture((GameDir::data_dir() / "ButtonOn.png").string());
    const Picture ship_ = load_picture((GameDir::data_dir() / "pewpew.png").string());
    const Picture shot_ = load_picture((GameDir::data_dir() / "Bullet.png").string());
    const Picture restart_off_ = load_picture((GameDir::data_dir() / "Restart.png").string());
    const Picture restart_on_ = load_picture((GameDir::data_dir() / "RestartOn.png").string());
};

// The fixture found the window by its caption.
TEST_F(LiveGame, WindowHasTheGamesSize) {
    const Picture frame = window_->capture();
    EXPECT_EQ(frame.width, picture_width);
    EXPECT_EQ(frame.height, picture_height);
}

TEST_F(LiveGame, StartButtonShowsItsHoverPictureExactlyWhileThePointerIsInside) {
    const int width = button_off_.width;
    const int height = button_off_.height;
    struct Case {
        const char* where;
        int x;
        int y;
        bool hover;
    };
    const Case cases[] = {
        {"away from the button", away_x, away_y, false},
        {"the middle", start_button_x + width / 2, start_button_y + height / 2, true},
        {"the top-left pixel", start_button_x, start_button_y, true},
        {"the bottom-right pixel", start_button_x + width - 1, start_button_y + height - 1, true},
        {"just right of it", start_button_x + width, start_button_y, false},
        {"just below it", start_button_x, start_button_y + height, false},
        {"just left of it", start_button_x - 1, start_button_y + height / 2, false},
        {"just above it", start_button_x + width / 2, start_button_y - 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        window_->move_pointer(c.x, c.y);
        const Picture& expected = c.hover ? button_on_ : button_off_;
        EXPECT_TRUE(eventually([&](const Picture& frame) {
            return shows_over_black(frame, expected, start_button_x, start_button_y);
        })) << (c.hover ? "ButtonOn.png" : "ButtonOff.png")
            << " not shown at (280, 400)";
    }
}

TEST_F(LiveGame, ClickOnTheStartButtonBeginsAGameAndWritesTheFirstRecord) {
    window_->move_pointer(away_x, away_y);
    ASSERT_TRUE(eventually([&](const Picture& frame) {
        return shows_over_black(frame, button_off_, start_button_x, start_button_y);
    }));
    EXPECT_FALSE(dir_.exists("highscore.json"));

    ASSERT_NO_FATAL_FAILURE(start_game());
    const std::string first_record = testing::written_text_of(GameState::score_start);
    EXPECT_TRUE(wait_until([&] { return dir_.read("highscore.json") == first_record; }, patience))
        << "highscore.json holds: " << dir_.read("highscore.json");
    EXPECT_EQ(std::filesystem::file_size(dir_.path() / "highscore.json"), first_record.size());
    EXPECT_TRUE(eventually([&](const Picture& frame) {
        return !shows_over_black(frame, button_off_, start_button_x, start_button_y) &&
               !shows_over_black(frame, button_on_, start_button_x, start_button_y);
    })) << "the start button is still drawn during play";
}

TEST_F(LiveGame, HeldKeysSlideTheShipToEachBoundAndReleasingStopsIt) {
    ASSERT_NO_FATAL_FAILURE(start_game());

    window_->key_down(key_d);
    EXPECT_TRUE(ship_at(ship_right_bound)) << "a held D did not bring the ship to x 663";
    window_->key_up(key_d);

    // A short hold of A, then the ship stands wherever the release left it.
    window_->key_down(key_a);
    ASSERT_TRUE(eventually([&](const Picture& frame) {
        const std::vector<int> at = ship_positions(frame);
        return at.size() == 1 && at[0] < ship_right_bound - 30;
    }));
    window_->key_up(key_a);
    int stopped_at = -1;
    ASSERT_TRUE(wait_until(
        [&] {
            const std::vector<int> first = ship_positions(window_->capture());
            std::this_thread::sleep_for(100ms);
            const std::vector<int> second = ship_positions(window_->capture());
            if (first.size() == 1 && first == second) {
                stopped_at = first[0];
                return true;
            }
            return false;
        },
        patience))
        << "the ship did not stop after A was released";
    EXPECT_GT(stopped_at, 0);
    // A moving ship would be 90 pixels on by now, and nothing brings it back.
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(eventually([&](const Picture& frame) {
        return ship_positions(frame) == std::vector{stopped_at};
    })) << "the ship moved on from x "
        << stopped_at << " with no key held";

    window_->key_down(key_a);
    EXPECT_TRUE(ship_at(0)) << "a held A did not bring the ship to x 0";
    window_->key_up(key_a);
}

// The keys in A's and D's places on a keyboard of another layout, sent by their X key codes:
// the ship goes where the key's letter says where it gives a Latin letter, and by the key's
// place where it gives another.
struct LayoutCase {
    const char* layout;
    unsigned int key_code;  // 24 is Q's place on a US keyboard, 38 A's, 40 D's
    int direction;          // -1 left, 1 right, 0 not at all
};

class KeyboardLayout : public LiveGame, public ::testing::WithParamInterface<LayoutCase> {
  protected:
    void before_the_game() override {
        const std::string command =
            "setxkbmap -display " + display_->name() + " " + GetParam().layout + " >/dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }

    // The ship's place once it stands still: the same in two captures 100 ms apart.
    int still_at() {
        int at = -1;
        EXPECT_TRUE(wait_until(
            [&] {
                const std::vector<int> first = ship_positions(window_->capture());
                std::this_thread::sleep_for(100ms);
                const std::vector<int> second = ship_positions(window_->capture());
                at = first.size() == 1 && first == second ? first[0] : -1;
                return at >= 0;
            },
            patience))
            << "the ship did not stand still";
        return at;
    }
};

TEST_P(KeyboardLayout, TheKeyMovesTheShipByItsLetterOrItsPlace) {
    const LayoutCase c = GetParam();
    ASSERT_NO_FATAL_FAILURE(start_game());
    window_->key_code_down(c.key_code);
    if (c.direction != 0) {
        EXPECT_TRUE(eventually([&](const Picture& frame) {
            const std::vector<int> at = ship_positions(frame);
            return at.size() == 1 && (at[0] - ship_start_x) * c.direction >= 30;
        })) << "the ship did not go "
            << (c.direction < 0 ? "left" : "right");
    } else {
        // Long enough for a moving ship to go 90 pixels.
        std::this_thread::sleep_for(500ms);
    }
    window_->key_code_up(c.key_code);
    const int stopped_at = still_at();
    if (c.direction == 0) {
        EXPECT_EQ(stopped_at, ship_start_x) << "the key moved the ship";
    }
    // Released, it stays: the key did not stick.
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(ship_at(stopped_at)) << "the ship moved on from x " << stopped_at;
}

INSTANTIATE_TEST_SUITE_P(OfOtherLayouts, KeyboardLayout,
                         ::testing::Values(LayoutCase{"ru", 38, -1}, LayoutCase{"ru", 40, 1},
                                           LayoutCase{"fr", 24, -1}, LayoutCase{"fr", 38, 0},
                                           LayoutCase{"fr", 40, 1}),
                         [](const ::testing::TestParamInfo<LayoutCase>& made) {
                             return std::string(made.param.layout) + "_key_code_" +
                                    std::to_string(made.param.key_code);
                         });

TEST_F(LiveGame, SpaceFiresAShotThatClimbsFromTheShip) {
    ASSERT_NO_FATAL_FAILURE(start_game());
    // From the right-hand bound the shot's way up is clear of the wave for its whole flight of
    // almost two seconds, so a slow capture still sees it twice.
    window_->key_down(key_d);
    ASSERT_TRUE(ship_at(ship_right_bound));
    window_->key_up(key_d);
    const int shot_x = ship_right_bound + shot_offset_x;
    const auto shot_height = [&](const Picture& frame) {
        std::vector<int> at = find_in_column(frame, shot_, shot_x);
        std::erase_if(at, [](int y) { return y >= shot_start_y; });
        return at.size() == 1 ? at[0] : -1;
    };

    window_->tap(key_space);
    int first = -1;
    ASSERT_TRUE(eventually([&](const Picture& frame) {
        first = shot_height(frame);
        return first > 0;
    })) << "no shot seen above the ship after Space";
    int later = -1;
    EXPECT_TRUE(eventually([&](const Picture& frame) {
        later = shot_height(frame);
        return later > 0 && later < first;
    })) << "the shot seen at y "
        << first << " did not climb";
}

// The window resized through X as a window manager resizes, maximises or fills the screen with
// it, on a screen large enough to hold twice the picture's size.
class ResizedWindow : public LiveGame {
  protected:
    static constexpr Size picture = picture_size;

    ResizedWindow() { screen_ = {1920, 1440}; }

    // Plays at the first size until the game is over, with no shots of its own: the ship keeps
    // under the lowest enemy shot in the air, so each takes a life. Gives the game-over frame.
    Picture play_until_game_over() {
        Picture frame;
        XlibKeySym held = 0;
        const auto hold = [&](XlibKeySym key) {
            if (held != key) {
                if (held != 0) {
                    window_->key_up(held);
                }
                if (key != 0) {
                    window_->key_down(key);
                }
                held = key;
            }
        };
        const bool over = wait_until(
            [&] {
                frame = window_->capture();
                if (shows_over_black(frame, restart_off_, restart_button_x, restart_button_y)) {
                    return true;
                }
                // The lowest enemy shot between the wave's start and the ship's row.
                int shot_x = -1;
                for (int y = shot_start_y - 1; y > 100 && shot_x < 0; --y) {
                    const std::vector<int> at = find_in_row(frame, shot_, y);
                    shot_x = at.empty() ? -1 : at.front();
                }
                const std::vector<int> ship = ship_positions(frame);
                if (shot_x < 0 || ship.size() != 1) {
                    hold(0);
                    return false;
                }
                const int target = shot_x - shot_offset_x;
                hold(ship[0] < target - 2 ? key_d : ship[0] > target + 2 ? key_a : 0);
                return false;
            },
            120s);
        hold(0);
        EXPECT_TRUE(over) << "no game over after two minutes under the enemy shots";
        return frame;
    }

    // The start screen at the first size, the pointer away from the button: it stands still,
    // so every later size must show this very picture.
    Picture first_frame() {
        window_->move_pointer(away_x, away_y);
        Picture first;
        EXPECT_TRUE(eventually([&](const Picture& frame) {
            first = frame;
            return shows_over_black(frame, button_off_, start_button_x, start_button_y);
        }));
        return first;
    }

    // The picture as the window shows it: for each picture pixel, the top-left window pixel of
    // its block.
    static Picture seen(const Picture& shown, const Letterbox& box) {
        Picture picture_seen{picture.width, picture.height, {}};
        if (Size{shown.width, shown.height} != box.window()) {
            return Picture{};
        }
        for (int y = 0; y < picture.height; ++y) {
            for (int x = 0; x < picture.width; ++x) {
                const Point at = box.to_window({x, y});
                picture_seen.pixels.push_back(shown.at(at.x, at.y));
            }
        }
        return picture_seen;
    }

    // What a window of this size shows of the picture: each window pixel the picture pixel under
    // it, black on the bars.
    static Picture scaled(const Picture& first, const Letterbox& box) {
        const Size window = box.window();
        Picture expected{window.width, window.height, {}};
        for (int y = 0; y < window.height; ++y) {
            for (int x = 0; x < window.width; ++x) {
                const Point p = box.to_picture({x, y});
                const bool inside =
                    p.x >= 0 && p.x < picture.width && p.y >= 0 && p.y < picture.height;
                expected.pixels.push_back(inside ? first.at(p.x, p.y) : 0xff000000u);
            }
        }
        return expected;
    }
};

TEST_F(ResizedWindow, AtTwiceTheSizeEachPixelIsATwoByTwoBlockAndBackAtTheFirstSizeAsBefore) {
    const Picture first = first_frame();
    ASSERT_EQ(first.width, picture.width);
    Picture doubled{2 * first.width, 2 * first.height, {}};
    for (int y = 0; y < doubled.height; ++y) {
        for (int x = 0; x < doubled.width; ++x) {
            doubled.pixels.push_back(first.at(x / 2, y / 2));
        }
    }
    window_->move_resize(0, 0, 1454, 1308);
    EXPECT_TRUE(eventually([&](const Picture& frame) { return frame.pixels == doubled.pixels; }))
        << "the window at 1454 x 1308 does not show the first frame doubled";

    window_->move_resize(0, 0, picture.width, picture.height);
    EXPECT_TRUE(eventually([&](const Picture& frame) { return frame.pixels == first.pixels; }))
        << "back at the first size the window does not show the first frame";
}

TEST_F(ResizedWindow, At1920x1080TheButtonAnswersWhereItIsShownAndTheBarsPressNothing) {
    const Picture first = first_frame();
    const Letterbox box(picture, {1920, 1080});
    ASSERT_GT(box.placement().left, 0) << "no bars left and right";
    window_->move_resize(0, 0, 1920, 1080);
    ASSERT_TRUE(eventually([&](const Picture& frame) {
        return frame.pixels == scaled(first, box).pixels;
    })) << "the window at 1920 x 1080 does not show the first frame centred, scaled, with bars";

    // On the left bar, where the button would be if window pixels were taken for the picture's.
    const Point on_bar{start_button_x + 20, start_button_y + 20};
    ASSERT_LT(on_bar.x, box.placement().left);
    const auto button_shows = [&](const Picture& button) {
        return eventually([&](const Picture& frame) {
            return shows_over_black(seen(frame, box), button, start_button_x, start_button_y);
        });
    };
    const Point middle = box.to_window(
        {start_button_x + button_off_.width / 2, start_button_y + button_off_.height / 2});
    window_->move_pointer(middle.x, middle.y);
    EXPECT_TRUE(button_shows(button_on_)) << "START did not light up under the pointer";
    window_->move_pointer(on_bar.x, on_bar.y);
    EXPECT_TRUE(button_shows(button_off_)) << "START lit up with the pointer on the bar";

    window_->click();
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(button_shows(button_off_)) << "a click on the bar left the start screen";
    EXPECT_FALSE(dir_.exists("highscore.json")) << "a click on the bar began a game";

    window_->move_pointer(middle.x, middle.y);
    ASSERT_TRUE(button_shows(button_on_));
    window_->click();
    EXPECT_TRUE(eventually([&](const Picture& frame) {
        return find_in_row(seen(frame, box), ship_, ship_y) == std::vector{ship_start_x};
    })) << "no game began after a click on START";
}

// The window resized under a pointer that stays where it is, as a maximise or a keyboard
// shortcut does: START lights up, or goes dark, as the pointer's place in the new picture
// tells, without the pointer moving.
TEST_F(ResizedWindow, ResizedUnderAStillPointerStartFollowsThePointersPlaceInTheNewPicture) {
    first_frame();
    const Rect button{start_button_x, start_button_y, button_off_.width, button_off_.height};
    const Point middle{button.left + button.width / 2, button.top + button.height / 2};
    // The window's corner stays at the screen's, so the pointer keeps its window pixel.
    struct Step {
        const char* what;
        std::optional<Point> pointer;  // where the pointer is moved first, in window pixels
        Size window;
    };
    const Step steps[] = {
        {"at twice the size, the pointer where START is at the first size",
         middle,
         {2 * picture.width, 2 * picture.height}},
        {"back at the first size", std::nullopt, picture},
        {"at 1920 x 1080", std::nullopt, {1920, 1080}},
        {"at 1920 x 1080, the pointer on START",
         Letterbox(picture, {1920, 1080}).to_window(middle),
         {1920, 1080}},
        {"at twice the size", std::nullopt, {2 * picture.width, 2 * picture.height}},
        {"at 1920 x 1080 again", std::nullopt, {1920, 1080}},
    };
    Point pointer{};
    bool lit_before = false;
    int changes = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        window_->move_resize(0, 0, step.window.width, step.window.height);
        if (step.pointer) {
            pointer = *step.pointer;
            window_->move_pointer(pointer.x, pointer.y);
        }
        const Letterbox box(picture, step.window);
        const Point in_picture = box.to_picture(pointer);
        const bool lit = rect_contains(button, in_picture.x, in_picture.y);
        changes += !step.pointer && lit != lit_before ? 1 : 0;
        lit_before = lit;
        EXPECT_TRUE(eventually([&](const Picture& frame) {
            return shows_over_black(seen(frame, box), lit ? button_on_ : button_off_,
                                    start_button_x, start_button_y);
        })) << "with the pointer at window pixel "
            << pointer.x << "," << pointer.y << ", picture pixel " << in_picture.x << ","
            << in_picture.y << ", START should be " << (lit ? "lit" : "dark");
    }
    EXPECT_GE(changes, 3) << "the steps should light START and put it out by resizes alone";
}

// The game-over screen stands still too: reached at the first size, then seen at 1920 x 1080.
TEST_F(ResizedWindow, At1920x1080RestartAnswersWhereItIsShownAndTheBarsPressNothing) {
    first_frame();
    window_->move_pointer(away_x, away_y);
    ASSERT_NO_FATAL_FAILURE(start_game());
    window_->move_pointer(away_x, away_y);
    const Picture over = play_until_game_over();
    ASSERT_TRUE(shows_over_black(over, restart_off_, restart_button_x, restart_button_y));

    const Letterbox box(picture, {1920, 1080});
    window_->move_resize(0, 0, 1920, 1080);
    ASSERT_TRUE(eventually([&](const Picture& frame) {
        return frame.pixels == scaled(over, box).pixels;
    })) << "the window at 1920 x 1080 does not show the game-over frame scaled";

    const auto restart_shows = [&](const Picture& button) {
        return eventually([&](const Picture& frame) {
            return shows_over_black(seen(frame, box), button, restart_button_x, restart_button_y);
        });
    };
    // On the left bar, where RESTART would be if window pixels were taken for the picture's.
    const Point on_bar{restart_button_x + 20, restart_button_y + 20};
    ASSERT_LT(on_bar.x, box.placement().left);
    const Point middle = box.to_window(
        {restart_button_x + restart_off_.width / 2, restart_button_y + restart_off_.height / 2});
    window_->move_pointer(middle.x, middle.y);
    EXPECT_TRUE(restart_shows(restart_on_)) << "RESTART did not light up under the pointer";
    window_->move_pointer(on_bar.x, on_bar.y);
    EXPECT_TRUE(restart_shows(restart_off_)) << "RESTART lit up with the pointer on the bar";
    window_->click();
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(restart_shows(restart_off_)) << "a click on the bar left the game-over screen";

    window_->move_pointer(middle.x, middle.y);
    ASSERT_TRUE(restart_shows(restart_on_));
    window_->click();
    // RESTART's middle lies inside START too, so START shows lit.
    EXPECT_TRUE(eventually([&](const Picture& frame) {
        return shows_over_black(seen(frame, box), button_on_, start_button_x, start_button_y);
    })) << "no start screen after a click on RESTART";
}

// Closing the window, as a window manager's close button does, on each screen.
class WindowClose : public LiveGame, public ::testing::WithParamInterface<bool> {};

TEST_P(WindowClose, EndsTheProgramWithStatusZero) {
    const bool during_play = GetParam();
    if (during_play) {
        ASSERT_NO_FATAL_FAILURE(start_game());
        window_->key_down(key_d);
        window_->tap(key_space);
    } else {
        window_->move_pointer(away_x, away_y);
        ASSERT_TRUE(eventually([&](const Picture& frame) {
            return shows_over_black(frame, button_off_, start_button_x, start_button_y);
        }));
    }
    window_->close();
    const std::optional<int> status = game_->wait_for_exit(patience);
    ASSERT_TRUE(status.has_value()) << "the program was still running after the close request";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
        << describe_status(*status) << "; the program said: " << game_->standard_error();
    EXPECT_EQ(game_->standard_output(), "");
    EXPECT_EQ(dir_.exists("highscore.json"), during_play)
        << "only play reads and writes the record";
}

INSTANTIATE_TEST_SUITE_P(OnEachScreen, WindowClose, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& param) {
                             return param.param ? "DuringPlay" : "OnTheStartScreen";
                         });

// As on a server or in a container: no display, no desktop session. The message itself is
// checked with the other start-up failures; here, that it is all the program says.
TEST(NoDisplay, StartUpSaysSoInOneLineAndNothingElse) {
    GameDir dir;
    GameProcess game(dir.path(), {{"DISPLAY", std::nullopt},
                                  {"WAYLAND_DISPLAY", std::nullopt},
                                  {"XDG_RUNTIME_DIR", std::nullopt},
                                  {"SDL_VIDEODRIVER", std::nullopt}});
    const std::optional<int> status = game.wait_for_exit(patience);
    ASSERT_TRUE(status.has_value()) << "the program hung without a display";
    ASSERT_TRUE(WIFEXITED(*status)) << describe_status(*status);
    EXPECT_NE(WEXITSTATUS(*status), 0);
    const std::string said = game.standard_error();
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_TRUE(said.starts_with("vexilor: ") && said.ends_with('\n')) << said;
    EXPECT_EQ(game.standard_output(), "");
}

}  // namespace
}  // namespace vexilor::window
