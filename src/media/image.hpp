#pragma once

#include <memory>

struct SDL_Texture;

namespace vexilor {

// A picture ready to draw, loaded from a file or rendered from text. Owns its texture.
class Image {
  public:
    Image(SDL_Texture* texture, int width, int height);

    int width() const { return width_; }
    int height() const { return height_; }
    SDL_Texture* texture() const { return texture_.get(); }

  private:
    struct Destroy {
        void operator()(SDL_Texture* texture) const;
    };
    std::unique_ptr<SDL_Texture, Destroy> texture_;
    int width_;
    int height_;
};

}  // namespace vexilor
