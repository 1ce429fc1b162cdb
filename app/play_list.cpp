/*
 * Hands a list of books and then its index to the host, if there is one.
 */
#include "app/play_list.h"

#include "app/app_host.h"

void setPlayListAt(JsonArray books, int index) {
    AppHost* host = AppHost::getInstance();
    if (!host) return;
    host->setPlayList(std::move(books));
    host->setCurrentIndex(index);
}
