#pragma once

#include <ostream>

namespace quarv::testing {

// Shows a table case in test names and failure messages by its `name`. The
// printer is found through the namespace of the case type, so a test file
// takes it into the namespace of its cases:
//     using testing::PrintTo;
template <typename Case>
requires requires(const Case& c, std::ostream& os) {
    os << c.name;
}
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

}  // namespace quarv::testing
