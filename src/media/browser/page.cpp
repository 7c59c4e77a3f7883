#include "media/browser/page.hpp"

#include <SDL.h>
#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <array>
#include <cmath>
#include <string_view>

#include "media/letterbox.hpp"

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

// The key symbol the desktop would give: a letter, digit or sign typed is its own character (a
// letter in lower case); keys that type nothing are left out, as the game has no use for them.
int symbol_of(std::string_view key) {
    if (key.size() != 1) {
        return 0;
    }
    const auto c = static_cast<unsigned char>(key.front());
    if (c < 0x20 || c >= 0x7f) {
        return 0;
    }
    return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c;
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

void push_key(bool press, int symbol, bool repeat) {
    SDL_Event event{};
    event.type = press ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = press ? SDL_PRESSED : SDL_RELEASED;
    event.key.repeat = repeat ? 1 : 0;
    event.key.keysym.sym = symbol;
    SDL_PushEvent(&event);
}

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
    Module["vexilorPlaying"] = !!playing;
    window.dispatchEvent(new CustomEvent("vexilor-playing", {detail : !!playing}));
});

EM_BOOL on_key(int type, const EmscriptenKeyboardEvent* event, void* page) {
    const bool modified = event->ctrlKey || event->altKey || event->metaKey;
    return static_cast<BrowserPage*>(page)->key(type == EMSCRIPTEN_EVENT_KEYDOWN, event->key,
                                                event->repeat, modified)
               ? EM_TRUE
               : EM_FALSE;
}

EM_BOOL on_blur(int, const EmscriptenFocusEvent*, void* page) {
    static_cast<BrowserPage*>(page)->release_held_keys();
    return EM_FALSE;
}

}  // namespace

BrowserPage::BrowserPage(Size picture, std::string stage, std::string canvas)
    : picture_(picture), stage_("#" + std::move(stage)), canvas_("#" + std::move(canvas)) {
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

bool BrowserPage::key(bool press, const std::string& key, bool repeat, bool modified) {
    const int symbol = symbol_of(key);
    if (symbol != 0) {
        if (press) {
            hold(symbol, repeat);
        } else {
            let_go(symbol);
        }
    }
    return !modified && scrolls(key);
}

void BrowserPage::control(Control control, bool pressed) {
    const int symbol = control == Control::left    ? SDLK_a
                       : control == Control::right ? SDLK_d
                                                   : SDLK_SPACE;
    if (pressed) {
        // A finger resting on a control is one press, as a held key is: it does not repeat.
        if (held_.count(symbol) == 0) {
            hold(symbol, false);
        }
    } else {
        let_go(symbol);
    }
}

void BrowserPage::set_playing(bool playing) {
    if (playing != playing_) {
        playing_ = playing;
        tell_playing(playing ? 1 : 0);
    }
}

void BrowserPage::hold(int symbol, bool repeat) {
    held_.insert(symbol);
    push_key(true, symbol, repeat);
}

void BrowserPage::let_go(int symbol) {
    if (held_.erase(symbol) != 0) {
        push_key(false, symbol, false);
    }
}

void BrowserPage::release_held_keys() {
    for (const int symbol : held_) {
        push_key(false, symbol, false);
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
