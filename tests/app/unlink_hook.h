#pragma once
#include <string>

// From now on unlink() of exactly this path fails with EPERM; "" ends that.
void refuseUnlinkOf(const std::string& path);
