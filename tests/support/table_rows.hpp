// The rows of a table of cases (value-parameterized tests) that carry their own `name`: shown
// by that name where GoogleTest prints a failing case's parameter, and naming the case in the
// test's full name. A test file brings PrintTo in beside its rows, where GoogleTest looks for it:
//
//   using testing::PrintTo;
//   INSTANTIATE_TEST_SUITE_P(Table, Suite, ::testing::ValuesIn(rows), testing::row_name);
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>

namespace vexilor::testing {

template <typename Row>
concept NamedRow = requires(const Row& row) {
    std::string_view{row.name};
};

template <NamedRow Row>
void PrintTo(const Row& row, std::ostream* out) {
    *out << row.name;
}

// The case's name, for INSTANTIATE_TEST_SUITE_P: the row's own.
struct RowName {
    template <NamedRow Row>
    std::string operator()(const ::testing::TestParamInfo<Row>& info) const {
        return std::string(info.param.name);
    }
};
inline constexpr RowName row_name{};

}  // namespace vexilor::testing
