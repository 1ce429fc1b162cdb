#pragma once
// The listener of web API answers. Screens and picture sprites implement it
// and tell their answers apart by the request's tag.
//
// A request holds its delegate weakly (the Trackable base): a delegate that
// is destroyed while its request is in flight is never called.
#include "engine/base/trackable.h"

class BaseRequest;

class RequestDelegate : public engine::Trackable {
public:
    // `data`: the answer body as NUL-terminated text, or for a byte request
    // the body bytes (a std::vector<char>); valid during the call only.
    virtual void requestDidFinished(BaseRequest* /*request*/, void* /*data*/) {}
    // `message`: "Response code:%d, msg:%s" as NUL-terminated text, or null
    // when the client had no answer at all.
    virtual void requestDidFailed(BaseRequest* /*request*/, void* /*message*/) {}

protected:
    // Never deleted through this interface.
    ~RequestDelegate() = default;
};
