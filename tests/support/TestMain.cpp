// The main of every test program. It is GoogleTest's own, but for one default: a run without a
// test filter leaves out the child halves (suites whose name ends in "Child"), which their parent
// tests start in a process of their own, with the filter that names them.

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(filter) == "*")
        GTEST_FLAG_SET(filter, "-*Child.*");
    return RUN_ALL_TESTS();
}
