#include <gtest/gtest.h>

#include "foundation/messages.h"
#include "foundation/payload.h"
#include "foundation/text.h"

using namespace kelvane;

TEST(LoadPayload, EmptyResourceIsRefused)
{
    try {
        load_payload(catalogue_resource);
        FAIL();
    } catch (const OperationError& failure) {
        EXPECT_EQ(utf8_to_wide(failure.what()), messages::payload_empty);
    }
    EXPECT_EQ(load_payload(instructions_resource), Bytes({'i', 'n', 's', 't', 'r', 'u', 'c', 't', 'i', 'o', 'n', 's', '\n'}));
}
