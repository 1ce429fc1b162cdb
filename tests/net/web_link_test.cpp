/*
 * Runs a table of addresses through the check that decides whether a link may be opened, expecting
 * only http and https addresses with a host to pass.
 */
#include "net/web_link.h"

#include <gtest/gtest.h>

namespace {

TEST(WebLinkTest, OnlyAbsoluteWebAddressesWithAHostOpen) {
    struct Case {
        const char* url;
        bool opens;
    };
    // The scheme matches in either case, and a port, query or fragment is allowed. An empty host
    // is refused, as are blanks and line breaks wherever they stand, even around an otherwise good
    // address.
    const Case cases[] = {
        {"https://example.com/apps?id=3", true},
        {"http://example.com", true},
        {"HTTPS://Example.com/x", true},
        {"https://127.0.0.1:8443/a#b", true},
        {"", false},
        {"abc", false},
        {"example.com/page", false},
        {"//example.com/page", false},
        {"javascript:alert(1)", false},
        {"JavaScript:alert(1)", false},
        {"intent://scan/#Intent;scheme=zxing;end", false},
        {"file:///data/data/app/savedata.db", false},
        {"tappolino://open", false},
        {"https://", false},
        {"https:///path", false},
        {"http:example.com", false},
        {" https://example.com", false},
        {"https://exa mple.com", false},
        {"https://example.com/\n", false},
        {"ftp://example.com", false},
    };
    // The quotes make a leading blank or an empty address visible in the failure message.
    for (const Case& c : cases) EXPECT_EQ(isOpenableWebLink(c.url), c.opens) << '"' << c.url << '"';
}

}  // namespace
