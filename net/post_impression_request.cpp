/*
 * Turns one usage event into a form POST. The shorter constructor looks up the device name and
 * delegates to the longer one, which builds the URL and the body. sendImpression runs the whole
 * life of a report: create, start, release.
 */
#include "net/post_impression_request.h"

#include "app/native_manager.h"

namespace {

constexpr int kAppId = 1;

std::string hostDeviceName() {
    const char* name = NativeManager::getDeviceName();
    // A null name must be caught here, since building a std::string from a null pointer is
    // undefined.
    return name ? name : "";
}

}  // namespace

PostImpressionRequest::PostImpressionRequest(int impressionId, int bookId, std::string couponCode, bool flag)
    : PostImpressionRequest(impressionId, bookId, std::move(couponCode), flag, hostDeviceName()) {}

PostImpressionRequest::PostImpressionRequest(int impressionId, int bookId, std::string couponCode, bool flag,
                                             const std::string& deviceName) {
    setUrl(std::string(hostPath()) + "/impression_logs?" + defaultParams(true));
    setRequestType(Type::POST);
    const std::string body = formBody(impressionId, deviceName, couponCode, bookId, flag);
    setRequestData(body.data(), body.size());
    // Reports are fire and forget: no completion.
    setResponseCallback(nullptr);
}

std::string PostImpressionRequest::formBody(int impressionId, const std::string& deviceName,
                                            const std::string& couponCode, int bookId, bool flag) {
    // Empty values keep their field: id 7, device "Tab", no coupon, book 0 and flag false give
    // "impression_id=7&app_id=1&device_name=Tab&coupon_code=&book_id=0&count=true".
    return "impression_id=" + std::to_string(impressionId) + "&app_id=" + std::to_string(kAppId) +
           "&device_name=" + encodeFormValue(deviceName) + "&coupon_code=" + encodeFormValue(couponCode) +
           "&book_id=" + std::to_string(bookId) + "&count=" + (flag ? "false" : "true");
}

void sendImpression(int impressionId, int bookId, bool flag) {
    auto* report = new PostImpressionRequest(impressionId, bookId, "", flag);
    report->startRequest();
    // Must follow startRequest(): this gives up the function's own hold, so the report may not be
    // touched afterwards.
    report->release();
}
