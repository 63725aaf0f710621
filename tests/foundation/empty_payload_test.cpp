/*
 * Checks that reading the catalogue payload throws an OperationError with the payload_empty text,
 * while the instructions payload still loads as exactly the word "instructions" and a line feed.
 */
#include <gtest/gtest.h>

#include "foundation/messages.h"
#include "foundation/payload.h"
#include "foundation/text.h"

using namespace kelvane;

TEST(LoadPayload, EmptyResourceIsRefused)
{
    try {
        catalogue_payload();
        // Reached only when the call above returns without throwing; FAIL ends the test there.
        FAIL();
    } catch (const OperationError& failure) {
        EXPECT_EQ(utf8_to_wide(failure.what()), messages::payload_empty);
    }
    const PayloadFile instructions = payload_file_at(PayloadBase::unity_folder, instructions_target);
    EXPECT_EQ(load_payload(instructions.resource), Bytes({'i', 'n', 's', 't', 'r', 'u', 'c', 't', 'i', 'o', 'n', 's', '\n'}));
}
