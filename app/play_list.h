#pragma once
// The play list of continuous play and its index, set together when a
// screen starts a video, so that the host's player steps through that
// screen's books and no other's.
#include "net/json.h"

void setPlayListAt(JsonArray books, int index);
