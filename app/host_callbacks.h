#pragma once
// The numbers by which the host calls the core back. A callback reaches the
// host as the address of a plain function of the core; the host hands the
// number back through an entry point, and only a number that the core handed
// out, for a function of that entry point's form, is ever called, so that a
// fault of the host cannot make the core jump to an arbitrary address.
#include <jni.h>

#include <cstdint>

#include "app/native_manager.h"

using HostBoolCallback = void (*)(bool);
using HostBoolStringCallback = void (*)(bool, const char*);
using HostBoolStringBoolBoolCallback = void (*)(bool, const char*, bool, bool);

class HostCallbacks {
public:
    // The number that the host gets for the function (its address; 0 for
    // none), remembered as handed out. Any thread.
    static jlong handOut(HostCallback callback);
    static jlong handOut(HostIntCallback callback);
    static jlong handOut(HostBoolCallback callback);
    static jlong handOut(HostBoolStringCallback callback);
    static jlong handOut(HostBoolStringBoolBoolCallback callback);

    // The function behind a number handed out for that form; null for any
    // other number (0 included).
    static HostCallback plain(jlong number);
    static HostIntCallback withInt(jlong number);
    static HostBoolCallback withBool(jlong number);
    static HostBoolStringCallback withBoolString(jlong number);
    static HostBoolStringBoolBoolCallback withBoolStringBoolBool(jlong number);
};
