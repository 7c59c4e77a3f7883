#include "media/browser/page.hpp"

#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <array>
#include <cmath>
#include <string_view>
#include <utility>

#include "media/key_map.hpp"
#include "media/letterbox.hpp"
#include "media/media_services.hpp"

namespace vexilor {

namespace {

// The keys whose default action scrolls the page.
bool scrolls(std::string_view key) {
    constexpr std::array<std::string_view, 9> scrolling{" ",         "ArrowUp",    "ArrowDown",
                                                        "ArrowLeft", "ArrowRight", "PageUp",
                                                        "PageDown",  "Home",       "End"};
    for (const std::string_view one : scrolling) {
        if (key == one) {
            return true;
        }
    }
    return false;
}

// Places an element, by CSS pixels from its container's corner.
EM_JS(void, place_element,
      (const char* selector, double left, double top, double width, double height), {
          const style = document.querySelector(UTF8ToString(selector)).style;
          style.left = left + "px";
          style.top = top + "px";
          style.width = width + "px";
          style.height = height + "px";
      });

// Gives the page Module.vexilorControl(name, pressed) for its touch controls.
EM_JS(void, offer_controls, (void* page), {
    Module["vexilorControl"] = function(name, pressed) {
        const control = [ "left", "right", "fire" ].indexOf(name);
        if (control >= 0) {
            _vexilor_page_control(page, control, pressed ? 1 : 0);
        }
    };
});

EM_JS(void, withdraw_controls, (), { delete Module["vexilorControl"]; });

EM_JS(void, tell_playing, (int playing), {
    window.dispatchEvent(new CustomEvent("vexilor-playing", {detail : !!playing}));
});

// Whether the browser runs on an Apple system (macOS, iPadOS, iOS), where a key pressed or held
// while Cmd is held gets no key-up: by the platform the browser names where it names one, else by
// its user agent (an iPad asking for desktop pages says "Macintosh", an iPhone or an iPad
// "like Mac OS X"). Plain string tests: the body reaches the page as the preprocessor spells it,
// which keeps a string's text but not the spacing of the code around it.
EM_JS(int, on_apple, (), {
    const named = navigator.userAgentData ? String(navigator.userAgentData.platform || "") : "";
    if (named != "") {
        return [ "macOS", "iOS", "iPadOS" ].indexOf(named) >= 0 ? 1 : 0;
    }
    const platform = String(navigator.platform || "");
    const agent = String(navigator.userAgent || "");
    const apple = [ "Mac", "iPhone", "iPad", "iPod" ];
    for (let i = 0; i < apple.length; ++i) {
        if (platform.indexOf(apple[i]) == 0 || agent.indexOf(apple[i]) >= 0) {
            return 1;
        }
    }
    return 0;
});

EM_BOOL on_key(int type, const EmscriptenKeyboardEvent* event, void* page) {
    BrowserPage::KeyEvent key;
    key.press = type == EMSCRIPTEN_EVENT_KEYDOWN;
    key.key = event->key;
    key.code = event->code;
    key.repeat = event->repeat;
    key.ctrl_or_alt = event->ctrlKey || event->altKey;
    key.meta = event->metaKey;
    return static_cast<BrowserPage*>(page)->key(key) ? EM_TRUE : EM_FALSE;
}

EM_BOOL on_blur(int, const EmscriptenFocusEvent*, void* page) {
    static_cast<BrowserPage*>(page)->release_held_keys();
    return EM_FALSE;
}

}  // namespace

BrowserPage::BrowserPage(MediaServices& media, Size picture, std::string stage, std::string canvas)
    : media_(media),
      picture_(picture),
      stage_("#" + std::move(stage)),
      canvas_("#" + std::move(canvas)),
      cmd_swallows_key_ups_(on_apple() != 0) {
    const char* const page = EMSCRIPTEN_EVENT_TARGET_WINDOW;
    emscripten_set_keydown_callback(page, this, EM_TRUE, on_key);
    emscripten_set_keyup_callback(page, this, EM_TRUE, on_key);
    emscripten_set_blur_callback(page, this, EM_TRUE, on_blur);
    offer_controls(this);
    fit();
}

BrowserPage::~BrowserPage() {
    const char* const page = EMSCRIPTEN_EVENT_TARGET_WINDOW;
    emscripten_set_keydown_callback(page, nullptr, EM_TRUE, nullptr);
    emscripten_set_keyup_callback(page, nullptr, EM_TRUE, nullptr);
    emscripten_set_blur_callback(page, nullptr, EM_TRUE, nullptr);
    withdraw_controls();
}

bool BrowserPage::key(const KeyEvent& event) {
    const bool meta_key = event.key == "Meta" || event.code == "MetaLeft" ||
                          event.code == "MetaRight" || event.code == "OSLeft" ||
                          event.code == "OSRight";
    const std::string physical = "key " + (event.code.empty() ? event.key : event.code);
    if (event.press) {
        // Held keys do not repeat: a press of a key held already (the browser's repeat) presses
        // nothing, nor does a repeat of a key not held (let go with Cmd, or already down when the
        // page got the keyboard): the player presses the key again.
        if (held_.count(physical) == 0 && !event.repeat) {
            const Key game = game_key(character_of(event.key), place_of_code(event.code));
            if (game != Key{0}) {
                hold(physical, game);
            }
        }
    } else {
        let_go(physical);
        if (meta_key && cmd_swallows_key_ups_) {
            // There a key pressed or still held while Cmd was down may never get its key-up:
            // every key is let go with Cmd. A player still holding one presses it again.
            let_go_keys();
        }
    }
    const bool modified = event.ctrl_or_alt || event.meta;
    return !modified && scrolls(event.key);
}

void BrowserPage::control(Control control, bool pressed) {
    const Key game = control == Control::left    ? Key::a
                     : control == Control::right ? Key::d
                                                 : Key::space;
    const std::string physical = control == Control::left    ? "control left"
                                 : control == Control::right ? "control right"
                                                             : "control fire";
    if (pressed) {
        // A finger resting on a control is one press, as a held key is: it does not repeat.
        if (held_.count(physical) == 0) {
            hold(physical, game);
        }
    } else {
        let_go(physical);
    }
}

void BrowserPage::set_playing(bool playing) {
    if (playing != playing_) {
        playing_ = playing;
        tell_playing(playing ? 1 : 0);
    }
}

void BrowserPage::hold(const std::string& physical, Key game) {
    held_[physical] = game;
    media_.queue_input(InputEvent::key_press(game));
}

void BrowserPage::let_go(const std::string& physical) {
    const auto held = held_.find(physical);
    if (held != held_.end()) {
        media_.queue_input(InputEvent::key_release(held->second));
        held_.erase(held);
    }
}

void BrowserPage::let_go_keys() {
    for (auto held = held_.begin(); held != held_.end();) {
        if (held->first.starts_with("key ")) {
            media_.queue_input(InputEvent::key_release(held->second));
            held = held_.erase(held);
        } else {
            ++held;
        }
    }
}

void BrowserPage::release_held_keys() {
    for (const auto& [physical, game] : held_) {
        media_.queue_input(InputEvent::key_release(game));
    }
    held_.clear();
}

void BrowserPage::fit() {
    double css_width = 0;
    double css_height = 0;
    if (emscripten_get_element_css_size(stage_.c_str(), &css_width, &css_height) !=
        EMSCRIPTEN_RESULT_SUCCESS) {
        return;
    }
    const double ratio = emscripten_get_device_pixel_ratio();
    const Size stage{static_cast<int>(std::floor(css_width * ratio)),
                     static_cast<int>(std::floor(css_height * ratio))};
    if (stage == fitted_for_ && ratio == fitted_ratio_) {
        return;
    }
    fitted_for_ = stage;
    fitted_ratio_ = ratio;
    const Rect placed = Letterbox(picture_, stage).placement();
    place_element(canvas_.c_str(), placed.left / ratio, placed.top / ratio, placed.width / ratio,
                  placed.height / ratio);
}

}  // namespace vexilor

// For the page's touch controls (offer_controls): control is 0 left, 1 right, 2 fire.
extern "C" EMSCRIPTEN_KEEPALIVE void vexilor_page_control(vexilor::BrowserPage* page, int control,
                                                          int pressed) {
    using Control = vexilor::BrowserPage::Control;
    if (control >= 0 && control <= static_cast<int>(Control::fire)) {
        page->control(static_cast<Control>(control), pressed != 0);
    }
}
