/*
 * Drives PadInput with short scripts of controller steps and compares the events it makes with
 * those expected. Each table row becomes one test: a new PadInput takes the row's steps in turn,
 * and every call appends to the same list. PadInput keeps state between calls, such as what each
 * controller holds and what must be let go before it counts again, so the order of steps within a
 * row matters. Rows share nothing and can be moved or added freely.
 */
#include "media/pad_input.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "support/input_events.hpp"
#include "support/table_rows.hpp"

namespace vexilor {
namespace {

using testing::PrintTo;

// One thing that happens to the controllers: a reading of one, one plugged in with a reading, one
// pulled out, or all let go.
struct Step {
    // read, plug_in and remove concern the one controller in pad; release_all concerns them all
    // and uses neither pad nor reading.
    enum class What { read, plug_in, remove, release_all };
    What what = What::read;
    int pad = 0;
    PadReading reading{};
};

Step read(PadReading reading, int pad = 0) {
    return {Step::What::read, pad, reading};
}
// Fields left out of the braces keep PadReading's defaults, so this reading has no button or
// direction pressed, and following another reading it also lets those go.
Step stick(double x, int pad = 0) {
    return read({.stick_x = x}, pad);
}
Step nothing_held(int pad = 0) {
    return read({}, pad);
}
Step plugged_in(PadReading reading, int pad = 0) {
    return {Step::What::plug_in, pad, reading};
}
Step pulled_out(int pad = 0) {
    return {Step::What::remove, pad, {}};
}
Step release_all() {
    return {Step::What::release_all, 0, {}};
}

constexpr PadReading left{.left = true};
constexpr PadReading right{.right = true};
constexpr PadReading south{.south = true};
constexpr PadReading start{.start = true};

const InputEvent press_a = InputEvent::key_press(Key::a);
const InputEvent release_a = InputEvent::key_release(Key::a);
const InputEvent press_d = InputEvent::key_press(Key::d);
const InputEvent release_d = InputEvent::key_release(Key::d);
const InputEvent press_space = InputEvent::key_press(Key::space);
const InputEvent release_space = InputEvent::key_release(Key::space);
// Made as south or start goes down, with no event to match it on letting go: releasing south gives
// only release_space and releasing start gives nothing.
const InputEvent confirm = InputEvent::confirm();

// The name becomes part of the test's name, so it needs to be unique and keep to letters, digits
// and underscores.
struct Row {
    const char* name;
    std::vector<Step> steps;
    std::vector<InputEvent> events;  // everything the steps make, in order
};

// The stick presses at 0.25 either way and lets go only below 0.2, so in 0.3, 0.2, 0.19, 0.24,
// 0.25 the D key goes down at 0.3, up at 0.19 and down again at 0.25. After release_all, or when
// plugged in already held, a control stays silent until a reading shows it let go. The stick obeys
// the same limits there: after release_all, -0.22 still counts as held, and -0.1 frees it so that
// the next -1.0 presses. Stick and pad direction are one control, so changing from one to the
// other makes no event.
const Row rows[] = {
    {"dpad_left_is_a", {read(left), nothing_held()}, {press_a, release_a}},
    {"dpad_right_is_d", {read(right), nothing_held()}, {press_d, release_d}},
    {"south_is_space_and_presses_the_button",
     {read(south), nothing_held()},
     {press_space, confirm, release_space}},
    {"start_presses_the_button_only", {read(start), nothing_held()}, {confirm}},
    {"a_held_control_counts_once",
     {read(left), read(left), read(left), read(south), read(south)},
     {press_a, release_a, press_space, confirm}},
    {"both_directions_left_first", {read({.left = true, .right = true})}, {press_a, press_d}},
    {"stick_at_the_dead_zones_edge",
     {stick(-0.25), stick(0.0), stick(0.25)},
     {press_a, release_a, press_d}},
    {"stick_drifting_inside_the_dead_zone",
     {stick(-0.24), stick(0.24), stick(-0.1), stick(0.2), stick(0.0)},
     {}},
    {"stick_resting_at_the_edge_does_not_chatter",
     {stick(-0.25), stick(-0.21), stick(-0.249), stick(-0.201), stick(-0.25)},
     {press_a}},
    {"stick_lets_go_under_the_smaller_share_only",
     {stick(0.3), stick(0.2), stick(0.19), stick(0.24), stick(0.25)},
     {press_d, release_d, press_d}},
    {"stick_swung_from_left_to_right",
     {stick(-1.0), stick(1.0), stick(-1.0)},
     {press_a, release_a, press_d, release_d, press_a}},
    {"stick_and_dpad_are_one_left",
     {read({.left = true, .stick_x = -1.0}), stick(-1.0), read(left), nothing_held()},
     {press_a, release_a}},
    {"two_controllers_are_two_keyboards",
     {read(left, 0), read(left, 1), nothing_held(0), read(south, 1), read(south, 0)},
     {press_a, press_a, release_a, release_a, press_space, confirm, press_space, confirm}},
    {"pulled_out_lets_go",
     {read({.left = true, .south = true}), pulled_out()},
     {press_a, press_space, confirm, release_a, release_space}},
    {"plugged_in_again_holding_left",
     {read(left), pulled_out(), read(left)},
     {press_a, release_a, press_a}},
    {"pulling_out_an_unknown_controller",
     {pulled_out(3), read(right, 3), pulled_out(4)},
     {press_d}},
    {"pulling_out_one_leaves_the_other",
     {read(left, 0), read(south, 1), pulled_out(1)},
     {press_a, press_space, confirm, release_space}},
    {"let_go_and_held_on_counts_only_when_pressed_again",
     {read({.left = true, .south = true, .start = true}), release_all(),
      read({.left = true, .south = true, .start = true}), nothing_held(),
      read({.left = true, .south = true, .start = true})},
     {press_a, press_space, confirm, confirm, release_a, release_space, press_a, press_space,
      confirm, confirm}},
    {"let_go_with_the_stick_held_over_the_dead_zone",
     {stick(-1.0), release_all(), stick(-0.22), stick(-1.0), stick(-0.1), stick(-1.0)},
     {press_a, release_a, press_a}},
    {"let_go_stays_with_a_control_held_another_way",
     {read({.left = true, .stick_x = -1.0}), release_all(), stick(-1.0), nothing_held(),
      read(left)},
     {press_a, release_a, press_a}},
    {"let_go_with_nothing_held", {release_all(), read(south)}, {press_space, confirm}},
    {"let_go_covers_every_controller",
     {read(left, 0), read(right, 1), release_all(), read(left, 0), read(right, 1)},
     {press_a, press_d, release_a, release_d}},
    {"plugged_in_holding_counts_only_when_pressed_again",
     {plugged_in({.left = true, .south = true, .start = true}),
      read({.left = true, .south = true, .start = true}), nothing_held(),
      read({.left = true, .south = true, .start = true})},
     {press_a, press_space, confirm, confirm}},
    {"plugged_in_with_the_stick_over",
     {plugged_in({.stick_x = 1.0}), stick(0.22), stick(1.0), stick(0.1), stick(1.0)},
     {press_d}},
    {"plugged_in_holding_nothing_plays_at_once",
     {plugged_in({}), read(south)},
     {press_space, confirm}},
    {"plugged_in_lets_the_other_controllers_be",
     {read(left, 0), plugged_in(south, 1), read(south, 1), nothing_held(0)},
     {press_a, release_a}},
    {"plugged_in_again_in_a_known_place_lets_go_first",
     {read(left), plugged_in(left), read(left), nothing_held(), read(left)},
     {press_a, release_a, press_a}},
};

// Empty because a row carries all its data; the class only ties the tests to the Row type.
class PadInputTable : public ::testing::TestWithParam<Row> {};

TEST_P(PadInputTable, MakesTheKeysEvents) {
    PadInput pads;
    // Never cleared between steps, so the final comparison covers the order across the whole
    // script and catches extra events as well as missing ones.
    std::vector<InputEvent> events;
    for (const Step& step : GetParam().steps) {
        switch (step.what) {
            case Step::What::read:
                pads.read(step.pad, step.reading, events);
                break;
            case Step::What::plug_in:
                pads.plug_in(step.pad, step.reading, events);
                break;
            case Step::What::remove:
                pads.remove(step.pad, events);
                break;
            case Step::What::release_all:
                pads.release_all(events);
                break;
        }
    }
    EXPECT_EQ(events, GetParam().events);
}

INSTANTIATE_TEST_SUITE_P(Table, PadInputTable, ::testing::ValuesIn(rows), testing::row_name);

}  // namespace
}  // namespace vexilor
