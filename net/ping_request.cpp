/*
 * Sets up the probe entirely through the base request's setters; starting it is left to the
 * caller.
 */
#include "net/ping_request.h"

#include <string>

PingRequest::PingRequest() {
    setUrl(std::string(hostPath()) + "/ping");
    setRequestType(Type::GET);
    bindCompletion();
}
