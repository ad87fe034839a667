#include <halvorn/pipeline/orderings.h>

#include <gtest/gtest.h>

namespace halvorn {
TEST(Placeholder, Builds) {}
}
