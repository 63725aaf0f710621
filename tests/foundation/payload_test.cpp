#include <gtest/gtest.h>

#include "foundation/messages.h"
#include "foundation/payload.h"
#include "foundation/text.h"

using namespace kelvane;

TEST(LoadPayload, InstallPayloadIsBuiltIn)
{
    for (std::uint16_t id : {catalogue_resource, instructions_resource, editor_script_resource,
                             package_list_resource, json_licence_resource})
        EXPECT_FALSE(load_payload(id).empty()) << id;
    const Bytes list = load_payload(package_list_resource);
    EXPECT_EQ(std::string(list.begin(), list.begin() + 18), "KELVANE-PACKAGES-1");
    // A fresh copy each time.
    Bytes first = load_payload(catalogue_resource);
    first[0] ^= 1;
    EXPECT_NE(first, load_payload(catalogue_resource));
}

TEST(LoadPayload, MissingResource)
{
    try {
        load_payload(105);
        FAIL();
    } catch (const OperationError& failure) {
        EXPECT_EQ(utf8_to_wide(failure.what()), messages::payload_damaged);
    }
}
