// Smoke test: the test harness builds and runs against the game library.
#include <gtest/gtest.h>

TEST(Skeleton, Runs) { EXPECT_EQ(1 + 1, 2); }
