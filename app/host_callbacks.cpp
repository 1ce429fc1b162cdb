/*
 * Keeps one process-wide table of function addresses, each paired with the signature it was handed
 * out for. The handOut overloads pick the Form from the argument's type and record the pair; the
 * lookup methods ask for the same pair and cast the number back to a pointer. Both directions take
 * the table's mutex, but it is released before the caller gets the function, so a callback may
 * itself hand out further numbers.
 */
#include "app/host_callbacks.h"

#include <map>
#include <mutex>

namespace {

// One value per callback signature; a handOut overload and its lookup must name the same one, or
// the number is never found.
enum class Form { Plain, Int, Bool, BoolString, BoolStringBoolBool };

struct HandedOut {
    std::mutex mutex;
    // A function handed out in two forms keeps both.
    std::multimap<jlong, Form> numbers;
};

HandedOut& handedOut() {
    static HandedOut* numbers = new HandedOut();  // the host may call back during exit
    return *numbers;
}

template <typename F>
jlong remember(F callback, Form form) {
    if (!callback) return 0;
    jlong number = static_cast<jlong>(reinterpret_cast<std::intptr_t>(callback));
    HandedOut& h = handedOut();
    std::lock_guard lock(h.mutex);
    auto [first, last] = h.numbers.equal_range(number);
    // Handing out the same pair again adds no entry, so repeated host calls do not grow the table.
    for (auto it = first; it != last; ++it)
        if (it->second == form) return number;
    h.numbers.emplace(number, form);
    return number;
}

template <typename F>
F lookUp(jlong number, Form form) {
    if (number == 0) return nullptr;
    HandedOut& h = handedOut();
    std::lock_guard lock(h.mutex);
    auto [first, last] = h.numbers.equal_range(number);
    // The form must match before the cast, since calling a function through a pointer of another
    // type is undefined.
    for (auto it = first; it != last; ++it)
        if (it->second == form) return reinterpret_cast<F>(static_cast<std::intptr_t>(number));
    return nullptr;
}

}  // namespace

jlong HostCallbacks::handOut(HostCallback callback) { return remember(callback, Form::Plain); }
jlong HostCallbacks::handOut(HostIntCallback callback) { return remember(callback, Form::Int); }
jlong HostCallbacks::handOut(HostBoolCallback callback) { return remember(callback, Form::Bool); }
jlong HostCallbacks::handOut(HostBoolStringCallback callback) { return remember(callback, Form::BoolString); }
jlong HostCallbacks::handOut(HostBoolStringBoolBoolCallback callback) {
    return remember(callback, Form::BoolStringBoolBool);
}

HostCallback HostCallbacks::plain(jlong number) { return lookUp<HostCallback>(number, Form::Plain); }
HostIntCallback HostCallbacks::withInt(jlong number) { return lookUp<HostIntCallback>(number, Form::Int); }
HostBoolCallback HostCallbacks::withBool(jlong number) { return lookUp<HostBoolCallback>(number, Form::Bool); }
HostBoolStringCallback HostCallbacks::withBoolString(jlong number) {
    return lookUp<HostBoolStringCallback>(number, Form::BoolString);
}
HostBoolStringBoolBoolCallback HostCallbacks::withBoolStringBoolBool(jlong number) {
    return lookUp<HostBoolStringBoolBoolCallback>(number, Form::BoolStringBoolBool);
}
