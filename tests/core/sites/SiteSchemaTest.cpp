#include "tests/support/SiteDatabaseFixture.h"

#include <gtest/gtest.h>

namespace wq::testing {
namespace {

class SiteSchemaTest : public SiteDatabaseTest {};

TEST_F(SiteSchemaTest, Smoke) {
    std::cout << "creation took " << CreationSeconds() << " s\n";
    EXPECT_EQ(SiteDatabaseFixture::Scalar("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = 'wq_91001'"), "68");
}

} // namespace
} // namespace wq::testing
