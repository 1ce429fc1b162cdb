#pragma once
// The connectivity probe: only whether the transfer succeeded matters.
#include "net/base_request.h"

class PingRequest : public BaseRequest {
public:
    // GET <root>/ping, with no query at all.
    PingRequest();

    // Does nothing with the answer.
    const void* parseResponseData(void* text) override { return text; }
};
