#pragma once

#include <memory>

struct _TTF_Font;

namespace vexilor {

// A TrueType font opened at one point size. Owns the open font.
class Font {
  public:
    Font(_TTF_Font* font, int points);

    int points() const { return points_; }
    _TTF_Font* handle() const { return font_.get(); }

  private:
    struct Close {
        void operator()(_TTF_Font* font) const;
    };
    std::unique_ptr<_TTF_Font, Close> font_;
    int points_;
};

}  // namespace vexilor
