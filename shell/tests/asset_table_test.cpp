/*
 * Checks the path from request to reply in two settings: small fixture tables packed in memory,
 * and the table compiled into the shell, compared with the build directory at KORVEL_DIST_DIR. The
 * fixtures go through the packer's own brotliCompress, so compression and decompress are tested as
 * a pair. An AssetEntry holds bare pointers, so in each test the storage behind the entries has to
 * outlive the table made from them.
 */
#include "asset_table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "asset_response.h"
#include "pack.h"

namespace korvel::shell {
namespace {

std::string text(const std::vector<std::uint8_t>& bytes) {
    return {bytes.begin(), bytes.end()};
}

// A small table built the way the packer builds the real one.
class FixtureTable {
  public:
    using Files = std::vector<std::pair<std::string, std::string>>;
    explicit FixtureTable(const Files& files) {
        for (auto& [path, body] : files) {
            paths_.push_back(path);
            const std::vector<std::uint8_t> raw(body.begin(), body.end());
            streams_.push_back(brotliCompress(raw));
            sizes_.push_back(raw.size());
        }
        // Entries are built only after the other vectors are complete. Growing paths_ can move its
        // strings, and a short string may keep its characters inside itself, so a c_str() taken in
        // the first loop could be left dangling.
        for (size_t i = 0; i < paths_.size(); ++i) {
            entries_.push_back({paths_[i].c_str(), streams_[i].data(), streams_[i].size(), sizes_[i]});
        }
    }
    FixtureTable(const FixtureTable&) = delete;  // the entries point into this object
    FixtureTable& operator=(const FixtureTable&) = delete;
    std::span<const AssetEntry> entries() const { return entries_; }

  private:
    std::vector<std::string> paths_;
    std::vector<std::vector<std::uint8_t>> streams_;
    std::vector<size_t> sizes_;
    std::vector<AssetEntry> entries_;
};

const FixtureTable& site() {
    static const FixtureTable t(FixtureTable::Files{
        {"/index.html", "<!doctype html><title>page</title>"},
        {"/about.html", "about"},
        {"/assets/app.js", "export {};"},
        {"/icon.svg", "<svg/>"},
        {"/empty.txt", ""},
    });
    return t;
}

TEST(AssetTable, AnswersEveryRequestPathFromTheTable) {
    const AssetTable table(site().entries());
    const std::string longPath = "/" + std::string(64 * 1024, 'a');
    const std::string longDots = [] {
        // Three bytes a turn: 21846 turns give 65538 bytes, just over 64 KiB.
        std::string s;
        while (s.size() < 64 * 1024) s += "/..";
        return s + "/etc/passwd";
    }();
    struct Case {
        std::string request;
        std::string served;
    };
    // Queries and fragments are dropped before the lookup: "/?/icon.svg" is the root, not the
    // icon. "/about" finds /about.html, while "/ICON.SVG" misses because case counts. The explicit
    // length 12 keeps the null byte and "/x" in the request; without it the string would end at
    // "/icon.svg" and match a real file.
    const std::vector<Case> cases = {
        {"/", "/index.html"},
        {"", "/index.html"},
        {"/settings", "/index.html"},
        {"/settings/", "/index.html"},
        {"/about", "/about.html"},
        {"/about.html", "/about.html"},
        {"/about?tab=2#top", "/about.html"},
        {"/assets/app.js", "/assets/app.js"},
        {"/assets/app.js?v=2", "/assets/app.js"},
        {"/icon.svg#frag", "/icon.svg"},
        {"/ICON.SVG", "/index.html"},
        {"/?/icon.svg", "/index.html"},
        // Hostile paths: nothing outside the table, and no crash.
        {"..", "/index.html"},
        {"/..", "/index.html"},
        {"/../../../../etc/passwd", "/index.html"},
        {"/%2e%2e/%2e%2e/etc/passwd", "/index.html"},
        {"/%2E%2E%2Fsecret", "/index.html"},
        {"/assets/../index.html", "/index.html"},
        {"/assets/../../CMakeLists.txt", "/index.html"},
        {"//etc/passwd", "/index.html"},
        {"/index.html/../../etc/passwd", "/index.html"},
        {std::string("/icon.svg\0/x", 12), "/index.html"},
        {"/\xff\xfe", "/index.html"},
        {longPath, "/index.html"},
        {longDots, "/index.html"},
    };
    for (const Case& c : cases) {
        const AssetEntry* e = table.resolve(c.request);
        // ASSERT stops the test before a null entry is read below. The message is cut to 40 bytes
        // because two of the paths are longer than 64 KiB.
        ASSERT_NE(e, nullptr) << c.request.substr(0, 40);
        EXPECT_EQ(std::string(e->path), c.served) << c.request.substr(0, 40);
    }
}

TEST(AssetTable, ResponseCarriesTheFileAndItsTypeInTheHeaders) {
    const AssetTable table(site().entries());
    AssetResponse page = respond(table, "/settings");
    EXPECT_EQ(text(page.body), "<!doctype html><title>page</title>");
    EXPECT_EQ(page.contentType, "text/html; charset=utf-8");

    AssetResponse script = respond(table, "/assets/app.js?x=1");
    EXPECT_EQ(text(script.body), "export {};");
    EXPECT_EQ(script.contentType, "text/javascript; charset=utf-8");
    auto header = [&](std::string_view name) {
        for (auto& [n, v] : script.headers) {
            if (n == name) return std::string(v);
        }
        return std::string("(missing)");
    };
    EXPECT_EQ(header("Content-Type"), "text/javascript; charset=utf-8");
    EXPECT_EQ(header("Content-Security-Policy"), kContentSecurityPolicy);

    // An empty file is a valid entry: the reply has no bytes, and size 0 must not count as damage.
    EXPECT_TRUE(respond(table, "/empty.txt").body.empty());
}

TEST(AssetTable, ContentTypesFollowTheExtension) {
    // Only the last extension counts, in either case: "/assets/korvel.js.map" is JSON, and
    // "/index.html.bak" falls to the default. "/js" has no dot and so no extension.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/index.html", "text/html; charset=utf-8"},
        {"/assets/korvel-1a2b.js", "text/javascript; charset=utf-8"},
        {"/assets/korvel-1a2b.wasm", "application/wasm"},
        {"/assets/KORVEL.WASM", "application/wasm"},
        {"/assets/index-9c10.css", "text/css; charset=utf-8"},
        {"/icon.svg", "image/svg+xml"},
        {"/manifest.webmanifest", "application/manifest+json"},
        {"/assets/korvel.js.map", "application/json"},
        {"/sw.js", "text/javascript; charset=utf-8"},
        {"/icons/32x32.png", "image/png"},
        {"/README", "application/octet-stream"},
        {"/index.html.bak", "application/octet-stream"},
        {"/js", "application/octet-stream"},
    };
    for (const auto& [path, type] : cases) EXPECT_EQ(contentTypeFor(path), type) << path;
}

TEST(AssetTable, WithoutAPageUnknownPathsAreAnErrorNotACrash) {
    // With no /index.html there is nothing to fall back to: resolve returns null and respond
    // throws AssetError, while listed files are still served.
    const FixtureTable noPage(FixtureTable::Files{{"/icon.svg", "<svg/>"}});
    const AssetTable table(noPage.entries());
    EXPECT_EQ(table.resolve("/settings"), nullptr);
    EXPECT_THROW(respond(table, "/settings"), AssetError);
    EXPECT_EQ(text(respond(table, "/icon.svg").body), "<svg/>");
}

TEST(AssetTable, DamagedEntriesAreReportedNotServed) {
    const std::string body = "some file contents, long enough to compress";
    const auto stream = brotliCompress(std::vector<std::uint8_t>(body.begin(), body.end()));
    std::vector<std::uint8_t> corrupt = stream;
    corrupt[corrupt.size() / 2] ^= 0x5A;
    const std::vector<std::uint8_t> truncated(stream.begin(), stream.begin() + stream.size() / 2);
    // The last field is the recorded size. The body has 43 bytes, so the intact stream is tried
    // against 42 and 44: a stream that decodes properly must still be rejected when its length is
    // off by one either way.
    const AssetEntry cases[] = {
        {"/corrupt", corrupt.data(), corrupt.size(), body.size()},
        {"/truncated", truncated.data(), truncated.size(), body.size()},
        {"/longer-than-recorded", stream.data(), stream.size(), body.size() - 1},
        {"/shorter-than-recorded", stream.data(), stream.size(), body.size() + 1},
        {"/not-brotli", reinterpret_cast<const std::uint8_t*>("<html>"), 6, 6},
    };
    for (const AssetEntry& e : cases) EXPECT_THROW(decompress(e), AssetError) << e.path;
    // The same stream with the true size decodes, so the failures above come from the damage and
    // not from the setup.
    const AssetEntry good{"/good", stream.data(), stream.size(), body.size()};
    EXPECT_EQ(text(decompress(good)), body);
}

// ---- the table compiled into the shell ----

std::vector<std::uint8_t> readFile(const std::filesystem::path& p) {
    // A file that cannot be opened gives an empty vector, not an error.
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(CompiledAssets, HoldExactlyTheFilesOfThePageBuild) {
    const std::filesystem::path dist = KORVEL_DIST_DIR;
    std::set<std::string> onDisk;
    for (const auto& f : std::filesystem::recursive_directory_iterator(dist)) {
        // Brings the disk path into the form of a request path: assets/app.js under dist becomes
        // "/assets/app.js".
        if (f.is_regular_file()) onDisk.insert("/" + f.path().lexically_relative(dist).generic_string());
    }
    std::set<std::string> inTable;
    for (const AssetEntry& e : compiledAssets()) {
        inTable.insert(e.path);
        // The leading slash must go: dist / "/index.html" would be just "/index.html", because an
        // absolute right side replaces the left.
        EXPECT_EQ(decompress(e), readFile(dist / std::string(e.path).substr(1))) << e.path;
    }
    EXPECT_EQ(inTable, onDisk);
    // Two empty sets would also be equal; this fails when both the build and the table are empty.
    EXPECT_TRUE(inTable.count("/index.html"));
}

TEST(CompiledAssets, ServeThePageForTheRootAndUnknownPaths) {
    const AssetTable table(compiledAssets());
    const auto page = readFile(std::filesystem::path(KORVEL_DIST_DIR) / "index.html");
    for (const char* path : {"/", "/settings", "/../../etc/passwd", "/%2e%2e/CMakeLists.txt"}) {
        const AssetResponse r = respond(table, path);
        EXPECT_EQ(r.body, page) << path;
        EXPECT_EQ(r.contentType, "text/html; charset=utf-8") << path;
    }
    // The files are found by extension, so the test depends on no particular file name.
    for (const AssetEntry& e : compiledAssets()) {
        if (std::string_view(e.path).ends_with(".wasm")) {
            EXPECT_EQ(respond(table, e.path).contentType, "application/wasm");
        }
    }
}

}  // namespace
}  // namespace korvel::shell
