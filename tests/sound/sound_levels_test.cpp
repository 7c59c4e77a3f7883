// The levels the sound tests read.

#include "support/sound_levels.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace vexilor::testing {
namespace {

TEST(SoundLevels, ReadFullScaleSinesClipsAndSteps) {
    const Samples square(2028, 32767);
    Samples alternating(2028);
    for (std::size_t n = 0; n < alternating.size(); ++n) {
        alternating[n] = static_cast<std::int16_t>(n % 2 == 0 ? 1000 : -1000);
    }
    EXPECT_NEAR(rms_dbfs(square), 0.0, 1e-9);
    EXPECT_NEAR(rms_dbfs(alternating), 20.0 * std::log10(1000.0 / 32767.0), 1e-9);
    EXPECT_LT(rms_dbfs(Samples(1014, 0)), -120.0);
    EXPECT_LT(rms_dbfs(Samples{}), -120.0);
    EXPECT_EQ(largest_jump(alternating), 2000);
    EXPECT_EQ(peak_of(Samples{3, -32768, 7}), 32768);
    EXPECT_EQ(clipped_samples(Samples{32767, 0, -32768, 32766, -32767}), 2);

    // Full level is the loudest slice wherever it lies, read every quarter slice.
    Samples burst(10 * level_slice, 0);
    std::fill_n(burst.begin() + 21 * (level_slice / 4), level_slice, 32767);
    EXPECT_NEAR(full_level(burst), 0.0, 1e-9);
    EXPECT_NEAR(full_level(alternating), rms_dbfs(alternating), 1e-9);
}

}  // namespace
}  // namespace vexilor::testing
