/*
 * Converts the number to its text key, so category 3 reads member "3".
 */
#include "net/records/series_categories.h"

#include <string>

JsonArray SeriesCategories::series(int category) const { return categories()[std::to_string(category)].asArray(); }
