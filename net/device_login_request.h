#pragma once
// The device login at start-up. Its answer carries the three start-up
// catalogues (backgrounds, announcements, series), which the parse splits
// into the answer cache before the delegate hears of the answer.
#include <string>

#include "net/base_request.h"

class DeviceLoginRequest : public BaseRequest {
public:
    // POST <root>/device/login?<common query>, body "device_name=<name>".
    explicit DeviceLoginRequest(const std::string& deviceName);

    // Stores "background", "announcement" and "series" of the answer's
    // "data" under their cache identifiers, each as JSON text and a line
    // feed (a member missing from "data" as null). An answer whose "data" is
    // not an object (a maintenance notice) leaves the cache as it was; a text
    // that is not a JSON object at all (a portal's page) does too, and is
    // reported to the delegate as a failure. Returns its argument.
    const void* parseResponseData(void* text) override;

protected:
    // A maintenance notice (a JSON object whose "is_maintenance" is true)
    // reaches the opening scene whatever the status it came with.
    bool isAnswerDespiteStatus(const char* text) override;
};
