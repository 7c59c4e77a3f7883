#include "media/letterbox.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "shell/window_facts.hpp"

namespace vexilor {
namespace {

// The game's picture, spelt out: every row below is worked out by hand for this size.
constexpr Size picture{727, 654};
static_assert(picture == picture_size, "the rows below are worked out for the game's picture");

::testing::Message describe(Size window) {
    return ::testing::Message() << "window " << window.width << "x" << window.height;
}

TEST(Letterbox, PlacesThePictureAsLargeAsItFitsCentredPreferringWholeScales) {
    struct Case {
        Size window;
        Rect placement;
        const char* why;
    };
    const Case cases[] = {
        {{727, 654}, {0, 0, 727, 654}, "the first size: pixel for pixel"},
        {{1454, 1308}, {0, 0, 1454, 1308}, "twice the size"},
        {{1455, 1309}, {0, 0, 1454, 1308}, "an odd pixel left over goes right and below"},
        {{1456, 1310}, {1, 1, 1454, 1308}, "two left over: one each side"},
        {{730, 660}, {1, 3, 727, 654}, "a little larger: still pixel for pixel, thin bars"},
        {{1920, 1080}, {359, 0, 1201, 1080}, "a whole scale would fill only 60 %: largest fit"},
        {{2560, 1440}, {553, 66, 1454, 1308}, "two fills 91 % of the largest fit"},
        {{3840, 2160}, {829, 99, 2181, 1962}, "three fills 91 %"},
        {{1366, 768}, {256, 0, 854, 768}, "one fills 85 %: largest fit"},
        {{2000, 654}, {636, 0, 727, 654}, "wide: bars left and right"},
        {{727, 2000}, {0, 673, 727, 654}, "tall: bars above and below"},
        {{1000, 654}, {136, 0, 727, 654}, "wider by less than a whole picture"},
        {{400, 300}, {33, 0, 333, 300}, "smaller than the picture: shrunk to fit"},
        {{1, 1}, {0, 0, 1, 1}, "one pixel"},
        {{0, 0}, {0, 0, 0, 0}, "no pixels"},
        {{1920, 0}, {0, 0, 0, 0}, "no height"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(describe(c.window) << ": " << c.why);
        const Letterbox box(picture, c.window);
        EXPECT_EQ(box.placement(), c.placement);
        EXPECT_EQ(box.one_to_one(), c.window == picture);
    }
}

TEST(Letterbox, MapsWindowPixelsToPicturePixelsWithoutClamping) {
    struct Case {
        Size window;
        Point in_window;
        Point in_picture;
    };
    const Case cases[] = {
        {{727, 654}, {0, 0}, {0, 0}},
        {{727, 654}, {726, 653}, {726, 653}},
        {{727, 654}, {-5, 700}, {-5, 700}},  // the pointer outside the window
        {{1454, 1308}, {1, 1}, {0, 0}},
        {{1454, 1308}, {2, 3}, {1, 1}},
        {{1454, 1308}, {1453, 1307}, {726, 653}},
        {{1454, 1308}, {1454, 1308}, {727, 654}},
        {{1920, 1080}, {358, 0}, {-1, 0}},      // the left bar's last column
        {{1920, 1080}, {0, 540}, {-218, 327}},  // far out on the left bar
        {{1920, 1080}, {359, 0}, {0, 0}},
        {{1920, 1080}, {1559, 1079}, {726, 653}},
        {{1920, 1080}, {1560, 1079}, {727, 653}},  // the right bar's first column
        {{2000, 654}, {635, 10}, {-1, 10}},
        {{727, 2000}, {10, 672}, {10, -1}},
        {{727, 2000}, {10, 1327}, {10, 654}},
        // One pixel left of, right of, above and below the picture, where a window has bars
        // on every side: each maps outside it, never onto its edge.
        {{730, 660}, {0, 3}, {-1, 0}},  // pixel for pixel, thin bars
        {{730, 660}, {728, 656}, {727, 653}},
        {{730, 660}, {1, 2}, {0, -1}},
        {{730, 660}, {727, 657}, {726, 654}},
        {{2560, 1440}, {552, 66}, {-1, 0}},  // twice the size, bars all round
        {{2560, 1440}, {2007, 1373}, {727, 653}},
        {{2560, 1440}, {553, 65}, {0, -1}},
        {{2560, 1440}, {2006, 1374}, {726, 654}},
        {{1456, 1310}, {0, 1}, {-1, 0}},  // one-pixel bars round twice the size
        {{1456, 1310}, {1455, 1308}, {727, 653}},
        {{1456, 1310}, {1, 0}, {0, -1}},
        {{1456, 1310}, {1454, 1309}, {726, 654}},
        {{400, 300}, {32, 0}, {-3, 0}},  // shrunk: a window pixel spans more than one
        {{400, 300}, {366, 299}, {727, 651}},
        {{0, 0}, {0, 0}, {-1, -1}},  // nothing is shown, so nothing is under the pointer
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(describe(c.window) << " at " << c.in_window.x << "," << c.in_window.y);
        EXPECT_EQ(Letterbox(picture, c.window).to_picture(c.in_window), c.in_picture);
    }
}

// Every picture pixel is shown by a block that starts where to_window says, and blocks are of
// one or two neighbouring widths (one width, exactly the scale, for a whole scale).
TEST(Letterbox, EveryPicturePixelIsOneBlockStartingWhereToWindowSays) {
    const Size windows[] = {{727, 654}, {1454, 1308}, {1920, 1080}, {1366, 768}, {2181, 1963}};
    for (const Size& window : windows) {
        SCOPED_TRACE(describe(window));
        const Letterbox box(picture, window);
        const Rect& at = box.placement();
        const int small = at.width / picture.width;
        for (int axis = 0; axis < 2; ++axis) {
            const int count = axis == 0 ? picture.width : picture.height;
            const int start = axis == 0 ? at.left : at.top;
            const int end = start + (axis == 0 ? at.width : at.height);
            std::vector<int> sizes(static_cast<std::size_t>(count), 0);
            for (int w = start; w < end; ++w) {
                const Point p = box.to_picture(axis == 0 ? Point{w, 0} : Point{0, w});
                const int index = axis == 0 ? p.x : p.y;
                ASSERT_GE(index, 0) << "window " << w;
                ASSERT_LT(index, count) << "window " << w;
                ++sizes[static_cast<std::size_t>(index)];
                const Point back = box.to_window(axis == 0 ? Point{index, 0} : Point{0, index});
                const int first = axis == 0 ? back.x : back.y;
                if (w == start || sizes[static_cast<std::size_t>(index)] == 1) {
                    ASSERT_EQ(first, w) << "picture " << index << " starts elsewhere";
                }
            }
            for (int i = 0; i < count; ++i) {
                const int size = sizes[static_cast<std::size_t>(i)];
                ASSERT_TRUE(size == small || size == small + 1)
                    << "picture " << (axis == 0 ? "column " : "row ") << i << " is " << size
                    << " wide";
                if (at.width % picture.width == 0) {
                    ASSERT_EQ(size, small);
                }
            }
        }
    }
}

// A 3 x 3 picture drawn into small windows with padded rows, whole or a band of its rows at a
// time: each window pixel drawn shows the picture pixel the pointer there would be over, the
// bars are black when the whole is drawn, and nothing else is touched.
TEST(Letterbox, DrawsEachWindowPixelFromThePicturePixelUnderIt) {
    const Size small{3, 3};
    const std::vector<std::uint32_t> source{1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0};  // pitch 4
    const std::uint32_t padding = 0xdeadbeefu;
    const std::uint32_t dirt = 0x12345678u;
    const Size windows[] = {{3, 3}, {6, 6}, {7, 8}, {12, 3}, {4, 9}, {5, 3}, {2, 2}, {2, 1}};
    struct Rows {
        int first;
        int end;
    };
    // {0, 0} stands for the whole picture with its bars, drawn by draw().
    const Rows bands[] = {{0, 0}, {0, 3}, {1, 2}, {2, 3}, {0, 1}, {1, 1}};
    for (const Size& window : windows) {
        for (const Rows& rows : bands) {
            const bool whole = rows.end == 0;
            SCOPED_TRACE(describe(window)
                         << (whole ? ", whole" : ", rows ") << rows.first << " to " << rows.end);
            const Letterbox box(small, window);
            const int pitch = window.width + 2;
            std::vector<std::uint32_t> shown(static_cast<std::size_t>(pitch * window.height), dirt);
            for (int y = 0; y < window.height; ++y) {
                shown[static_cast<std::size_t>(y * pitch + window.width)] = padding;
                shown[static_cast<std::size_t>(y * pitch + window.width + 1)] = padding;
            }
            Rect drawn{};
            if (whole) {
                box.draw(source.data(), 4, shown.data(), pitch);
            } else {
                drawn = box.draw_rows(source.data(), 4, shown.data(), pitch, rows.first, rows.end);
            }
            for (int y = 0; y < window.height; ++y) {
                for (int x = 0; x < window.width; ++x) {
                    const Point p = box.to_picture({x, y});
                    const bool inside =
                        p.x >= 0 && p.x < small.width && p.y >= 0 && p.y < small.height;
                    const bool in_band = inside && p.y >= rows.first && p.y < rows.end;
                    const std::uint32_t picture_pixel =
                        inside ? source[static_cast<std::size_t>(p.y * 4 + p.x)] : 0u;
                    const std::uint32_t want = whole     ? picture_pixel
                                               : in_band ? picture_pixel
                                                         : dirt;
                    ASSERT_EQ(shown[static_cast<std::size_t>(y * pitch + x)], want)
                        << "at " << x << "," << y;
                    if (!whole) {
                        ASSERT_EQ(rect_contains(drawn, x, y), in_band)
                            << "the rectangle given back, at " << x << "," << y;
                    }
                }
                ASSERT_EQ(shown[static_cast<std::size_t>(y * pitch + window.width)], padding);
                ASSERT_EQ(shown[static_cast<std::size_t>(y * pitch + window.width + 1)], padding);
            }
        }
    }
}

}  // namespace
}  // namespace vexilor
