#pragma once
// The series categories of the catalogue ("categories" is keyed by these as
// decimal text). The kids' doors show 1 to 4; 5 is for parents only.
enum CATEGORY_TYPE {
    CATEGORY_TYPE_STORIES = 1,
    CATEGORY_TYPE_SONGS = 2,
    CATEGORY_TYPE_PLAY = 3,
    CATEGORY_TYPE_STUDY = 4,
    CATEGORY_TYPE_PARENTS_VIDEOS = 5,
};
