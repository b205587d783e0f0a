#include <gtest/gtest.h>

#include "model.h"
#include "openglscene.h"

TEST(OpenGLScene, StartsWithoutModelAndDefaults)
{
    OpenGLScene scene;
    EXPECT_EQ(scene.m_model, nullptr);
    EXPECT_FALSE(scene.m_snapshotPending);
    EXPECT_FLOAT_EQ(scene.halfWidth(), 0.87846f);
    EXPECT_FLOAT_EQ(scene.halfHeight(), 0.65219f);
    EXPECT_EQ(scene.rotation(), QVector3D(-100, 0, 0));
    EXPECT_EQ(scene.spin(), QVector3D(0, 10, 0));
}
