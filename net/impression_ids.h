#pragma once
// The events of the usage log (PostImpressionRequest), by impression id.
// Reports that concern no book carry the book id 0.
enum kImpressionId : int {
    kImpressionBookPlayed = 0,                // a book video handed to the player (book id)
    kImpressionNextBookPlayed = 0,            // the player stepped on to the next stored book (book id)
    kImpressionAnnouncementBookPlayed = 6000, // a book video started from an announcement (book id)
    kImpressionOpeningMovie = 100001,         // the opening movie started
    kImpressionMainShown = 100002,            // the main scene showed its backgrounds and tabs
    kImpressionTabSongs = 100003,             // kids' tab 1 chosen
    kImpressionTabStories = 100004,           // kids' tab 2 chosen
    kImpressionTabStudy = 100005,             // kids' tab 3 chosen
    kImpressionTabPlay = 100006,              // kids' tab 4 chosen
    kImpressionTabFavorites = 100007,         // kids' tab 5 chosen
    kImpressionSoundOff = 100008,             // the sound button turned the music off
    kImpressionSoundOn = 100009,              // the sound button turned the music on
    kImpressionMascotReleased = 100010,       // the mascot let go after a pull
    kImpressionAnnouncementsOpened = 100011,  // the children's announcements opened
    kImpressionRecommendedAppsGate = 100014,  // the gate before the recommended apps shown
    kImpressionPlayerFirst = 100015,          // the player's first impression callback (book id)
    kImpressionPlayerSecond = 100016,         // the player's second impression callback (book id)
    kImpressionSeriesDoorBase = 110000,       // + series id: a door tapped while online
    kImpressionParentsTab = 200001,           // the parents' tab tapped, gate shown
    kImpressionParentsGatePassed = 200002,    // the gate passed, parents' menu opens
    kImpressionParentsVideos = 200003,        // the parents' videos tile tapped
    kImpressionParentsMenuClosed = 200008,    // the parents' menu closed
    kImpressionAnnouncementTapBase = 300000,  // + announcement id: a slide tapped
};
// The player's banner callback reports the stored "dataMovieBannerId" as its id.

inline int seriesDoorImpression(int seriesId) { return kImpressionSeriesDoorBase + seriesId; }
inline int announcementTapImpression(int announcementId) { return kImpressionAnnouncementTapBase + announcementId; }
