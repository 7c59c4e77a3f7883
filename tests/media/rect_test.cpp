#include "media/rect.hpp"

#include <gtest/gtest.h>

namespace vexilor {
namespace {

TEST(Rect, OverlapNeedsASharedPixel) {
    const Rect a{10, 20, 30, 40};  // x 10..39, y 20..59
    struct Case {
        Rect b;
        bool overlap;
    };
    const Case cases[] = {
        {{10, 20, 30, 40}, true},  // the same
        {{39, 59, 5, 5}, true},    // corner pixel shared
        {{40, 20, 5, 5}, false},   // touches the right edge
        {{5, 20, 5, 5}, false},    // touches the left edge
        {{10, 60, 5, 5}, false},   // touches the bottom edge
        {{10, 15, 5, 5}, false},   // touches the top edge
        {{9, 19, 2, 2}, true},     // one pixel in at the top-left
        {{0, 0, 100, 100}, true},  // contains it
        {{20, 30, 1, 1}, true},    // inside it
        {{20, 30, 0, 0}, false},   // empty
        {{-50, -50, 10, 10}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.b.left << "," << c.b.top << " " << c.b.width << "x" << c.b.height);
        EXPECT_EQ(rects_overlap(a, c.b), c.overlap);
        EXPECT_EQ(rects_overlap(c.b, a), c.overlap);
    }
}

TEST(Rect, ContainsIsHalfOpen) {
    const Rect r{280, 400, 166, 56};
    struct Case {
        int x;
        int y;
        bool inside;
    };
    const Case cases[] = {
        {280, 400, true},  {445, 455, true},  {446, 400, false}, {280, 456, false},
        {279, 420, false}, {300, 399, false}, {363, 428, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rect_contains(r, c.x, c.y), c.inside) << c.x << "," << c.y;
    }
}

}  // namespace
}  // namespace vexilor
