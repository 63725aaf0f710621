// Linked into the test programs whose every test runs under the emulated Windows rules: the
// install, its rollback, the restore and the file layer below them.
#include <gtest/gtest.h>

#include <memory>

#include "support/windows_rules.h"

namespace {

class WindowsRulesInEveryTest : public ::testing::Environment {
public:
    void SetUp() override { rules_ = std::make_unique<kelvane::tests::WindowsRules>(); }
    void TearDown() override { rules_.reset(); }

private:
    std::unique_ptr<kelvane::tests::WindowsRules> rules_;
};

const auto* const registered = ::testing::AddGlobalTestEnvironment(new WindowsRulesInEveryTest);

}  // namespace
