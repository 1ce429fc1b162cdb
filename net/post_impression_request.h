#pragma once
// One usage-log event (ids in net/impression_ids.h), sent and forgotten: no
// completion, so no delegate is told and the answer is never parsed.
#include <string>

#include "net/base_request.h"

class PostImpressionRequest : public BaseRequest {
public:
    // POST <root>/impression_logs?<common query> with the form
    // impression_id, app_id 1, device_name (the host's), coupon_code,
    // book_id and count ("false" when `flag` is true, else "true").
    PostImpressionRequest(int impressionId, int bookId, std::string couponCode, bool flag);
    // The same with the device name given.
    PostImpressionRequest(int impressionId, int bookId, std::string couponCode, bool flag,
                          const std::string& deviceName);

    // The form body; every text value is form-encoded.
    static std::string formBody(int impressionId, const std::string& deviceName, const std::string& couponCode,
                                int bookId, bool flag);
};

// The usual report: an impression for a book (0 when the event concerns
// none), no coupon, started and let go at once.
void sendImpression(int impressionId, int bookId = 0, bool flag = false);
