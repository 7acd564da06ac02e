#include "tests/tools/camera_process.h"
#include <gtest/gtest.h>
TEST(Camera, Starts)
{
    testing_support::CameraProcess c;
    ASSERT_TRUE(c.start());
}
