#pragma once
// What a scroll callback up the chain from a drag reports.
enum SCROLL_CALLBACK_TYPE {
    SCROLL_CALLBACK_BEGAN = 0,  // after each touch movement of a drag, with delta 0
    SCROLL_CALLBACK_MOVED = 1,  // with the change of the content offset x
};
