// api_server: the local web API for the desktop app.
//
//   api_server --port N --data DIR [--announcement-scheme S] [--web-scheme S] [--home-page URL]
//              [--no-announcements] [--video-bytes-per-second N]
//
// --video-bytes-per-second sends the videos that slowly, so that their
// download bars show for a while.
// Makes a certificate authority and a certificate for 127.0.0.1, writes the
// authority as DIR/ca.pem (where the app's certificate setting can point),
// the sample catalogue as DIR/catalogue.json, prints the API root and logs
// every request (its query and body cut short) to standard output and
// DIR/requests.log until stopped.
#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

#include "tools/api-server/api_server.h"

namespace {

std::atomic<bool> g_stop{false};

void onSignal(int) { g_stop = true; }

int usage() {
    std::cerr << "usage: api_server --port N --data DIR [--announcement-scheme S] [--web-scheme S] [--home-page URL]"
                 " [--no-announcements] [--video-bytes-per-second N]\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    int port = 0;
    std::string dataDir;
    api_server::LinkSettings links;
    // Walks that must not meet the slides, which open by themselves when
    // there are announcements.
    bool announcements = true;
    int videoBytesPerSecond = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--no-announcements") {
            announcements = false;
            continue;
        }
        if (i + 1 >= argc) return usage();
        const std::string value = argv[++i];
        if (arg == "--port") {
            port = std::atoi(value.c_str());
        } else if (arg == "--data") {
            dataDir = value;
        } else if (arg == "--announcement-scheme") {
            links.announcementScheme = value;
        } else if (arg == "--web-scheme") {
            links.webPageScheme = value;
        } else if (arg == "--home-page") {
            links.homePage = value;
        } else if (arg == "--video-bytes-per-second") {
            videoBytesPerSecond = std::atoi(value.c_str());
            if (videoBytesPerSecond <= 0) return usage();
        } else {
            return usage();
        }
    }
    if (port <= 0 || port > 65535 || dataDir.empty()) return usage();

    std::error_code ec;
    std::filesystem::create_directories(dataDir, ec);
    if (ec) {
        std::cerr << "api_server: cannot make " << dataDir << ": " << ec.message() << "\n";
        return 1;
    }
    test_support::TestCertificates certificates;
    if (!certificates.ok()) {
        std::cerr << "api_server: no certificate: " << certificates.error() << "\n";
        return 1;
    }
    api_server::ApiServer::Options options;
    options.certificates = &certificates;
    options.port = port;
    options.links = links;
    api_server::ApiServer server(options);
    if (!announcements) server.editCatalogue([](api_server::Catalogue& c) { c.announcements.clear(); });
    if (!server.start()) {
        std::cerr << "api_server: " << server.error() << "\n";
        return 1;
    }
    if (videoBytesPerSecond > 0)
        server.setFaults(test_support::ServerFaults{.trickleBytesPerSecond = videoBytesPerSecond}, "/media/videos/");
    // The authority appears only once the server listens, and whole: whoever
    // waits for the file (tools/run.sh) may connect as soon as it is there.
    const std::string caFile = (std::filesystem::path(dataDir) / "ca.pem").string();
    const std::string caTemp = caFile + ".tmp";
    std::filesystem::copy_file(certificates.caPath(), caTemp, std::filesystem::copy_options::overwrite_existing, ec);
    if (!ec) std::filesystem::rename(caTemp, caFile, ec);
    if (ec) {
        std::cerr << "api_server: cannot write " << caFile << ": " << ec.message() << "\n";
        return 1;
    }
    {
        std::ofstream catalogue(std::filesystem::path(dataDir) / "catalogue.json");
        catalogue << api_server::loginAnswer(server.catalogue(), server.origin()).dump(2) << "\n";
    }

    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::cout << server.apiRoot() << "\n" << "ca: " << caFile << "\n" << std::flush;

    std::ofstream log(std::filesystem::path(dataDir) / "requests.log", std::ios::app);
    uint64_t logged = 0;  // the sequence number of the last request logged
    auto write = [&](const std::string& line) {
        std::cout << line << "\n" << std::flush;
        log << line << "\n" << std::flush;
    };
    while (!g_stop) {
        server.waitForCallsSince(logged, std::chrono::milliseconds(200));
        for (const auto& call : server.callsSince(logged)) {
            // Requests that came in faster than the record keeps them.
            if (call.sequence > logged + 1) write("(" + std::to_string(call.sequence - logged - 1) + " requests not kept)");
            write(api_server::logLine(call));
            logged = call.sequence;
        }
    }
    server.stop();
    return 0;
}
