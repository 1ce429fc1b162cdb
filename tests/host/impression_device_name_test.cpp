// An impression report as its senders make it: the device name is the one
// the host activity reports, one form value whatever it holds.
#include "net/post_impression_request.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "engine/base/ref_ptr.h"
#include "tests/host/test_jvm.h"

namespace {

std::string bodyOf(const PostImpressionRequest& report) {
    const auto& bytes = report.getRequestDataBytes();
    return std::string(bytes.begin(), bytes.end());
}

TEST(ImpressionDeviceNameTest, TheReportAsksTheHostForTheDeviceName) {
    host_test::resetHost();
    struct Case {
        const char* name;  // null: the host answers null
        const char* field;
    } cases[] = {
        {"Pixel 8 あ&x=1", "device_name=Pixel%208%20%E3%81%82%26x%3D1"},
        {nullptr, "device_name="},
    };
    for (const Case& c : cases) {
        if (c.name) {
            host_test::setAnswer("deviceName", c.name);
        } else {
            host_test::setNullAnswer("deviceName");
        }
        host_test::setAnswer("adId", "not the device name");
        engine::RefPtr<PostImpressionRequest> report(new PostImpressionRequest(100002, 0, "", false));
        report->release();
        EXPECT_EQ(bodyOf(*report), std::string("impression_id=100002&app_id=1&") + c.field +
                                       "&coupon_code=&book_id=0&count=true");
        EXPECT_THAT(host_test::takeCalls(), ::testing::ElementsAre("getDeviceName()"));
    }
    host_test::resetHost();
}

}  // namespace
