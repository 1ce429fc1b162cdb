#include "net/device_login_request.h"

#include "net/cache_identifiers.h"
#include "net/json.h"
#include "services/cache_manager.h"
#include "services/data_manager.h"

namespace {

// Each member of the login's "data" is a complete answer of its own.
constexpr const char* kSplit[][2] = {
    {"background", kBookshelfBgCacheIdentifier},
    {"announcement", kAnnouncementCacheIdentifier},
    {"series", kSeriesListCacheIdentifier},
};

}  // namespace

DeviceLoginRequest::DeviceLoginRequest(const std::string& deviceName) {
    setUrl(std::string(hostPath()) + "/device/login?" + defaultParams(true));
    setRequestType(Type::POST);
    const std::string body = "device_name=" + encodeFormValue(deviceName);
    setRequestData(body.data(), body.size());
    bindCompletion();
}

const void* DeviceLoginRequest::parseResponseData(void* text) {
    const JsonValue answer = parsedAnswer(static_cast<const char*>(text));
    if (!answer.isObject()) {
        // The offline catalogue stays; the opening scene retries.
        rejectAnswer("the answer is not a JSON object");
        return text;
    }
    const JsonValue data = answer["data"];
    if (!data.isObject()) return text;
    // The three entries in one read and one write of the settings file.
    DataManager::Batch settings;
    for (const auto& [member, identifier] : kSplit) {
        CacheManager::getInstance()->insertData(data[member].serialize() + "\n", identifier);
    }
    return text;
}

bool DeviceLoginRequest::isAnswerDespiteStatus(const char* text) {
    const JsonValue answer = parsedAnswer(text);
    if (!answer.isObject()) return false;
    const JsonValue maintenance = answer["is_maintenance"];
    return maintenance.isBool() && maintenance.asBool();
}
