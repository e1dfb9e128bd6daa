#pragma once
// The page cache of the runner: whole answers of web pages kept in memory, so that a later request for the same
// page by a visitor that sees the same page is answered without rendering it (and, with the query cache, without
// the database). Thread-safe; bounded by bytes, the least recently used going first.
//
// An answer is found by its page (Key: site, feature, scheme, host, port, local address, the consumer's address,
// query string and friendly address) and then by what it varies by: the user id (-1 for every visitor below 1), the
// sorted group list, the logged-in state, the browser's name, version and platform when the rendering asked for the
// browser, and every request value the rendering read (RequestReads), each with the value it saw. It lives for its
// time to live, and only while the generations of every table its visit read (from the page's configuration to the
// end of its rendering, each taken before it was read) stay what they were: a write to a table it did not read
// leaves it in place. The lock is held only to find the page's answers that stand and to mark the one found as
// used; the visitor and the request values are compared outside it. Those generations are checked as one stamp
// (GenerationStamp): while no database the page read was written since the last check, a look at each database's
// counter says so, whatever the number of its tables.

#include "core/request/data/QueryCache.h"
#include "page/wqclass/RequestReads.h"
#include "platform/asp/ScriptingContext.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace wq::page {

class PageCache {
public:
    using Clock = std::chrono::steady_clock;

    // The visitor parts of the variation, for the request being answered.
    struct Visitor {
        long userId = -1; // -1 below 1
        std::string groups;
        bool loggedIn = false;
        std::string browserName;
        double browserVersion = 0;
        std::string browserPlatform;
    };
    // Everything of the answer but what the entry object sets itself.
    struct Answer {
        std::string status;
        std::string contentType;
        std::string charset;
        long codePage = 0;
        std::string cacheControl;
        std::optional<long> expires;
        std::vector<std::pair<std::string, std::string>> headers;
        std::map<std::string, platform::asp::ResponseCookie> cookies;
        std::string body;
        // the page hit's values
        long hitIntegerValue = 0;
        std::string hitMemoValue;
        std::string hitLinkText;
        bool hitLogReferer = false;
        std::string hitLinkQueryString;
    };
    struct Entry {
        Visitor visitor;
        bool variesByBrowser = false;
        std::vector<RequestValueRead> reads;
        Answer answer;
        Clock::time_point expires;
        QueryCache::Stamp stamp; // the generations of the tables read
        // The earliest expiry ("YYYY-MM-DD HH:MM:SS") of the baskets whose held stock the page counted, "" when it
        // counted none: from that second on the page would count less, with no write to tell.
        std::string heldUntil;
    };
    // A request value now, as the rendering would read it.
    using CurrentValue = std::function<std::string(const RequestValueRead& read)>;

    explicit PageCache(std::size_t bytes) : capacity_(bytes) {}

    // The key of a page.
    static std::string Key(long siteId, long featureId, std::string_view scheme, std::string_view host,
                           std::string_view port, std::string_view localAddress, std::string_view url,
                           std::string_view fullQueryString, std::string_view directUrl,
                           std::string_view directUrlQueryString);

    // The answer kept for the page and this visitor whose reads all give the same values now, while it is young
    // and the generations of its stamp are current; nullptr when there is none. An old entry goes. The answer is
    // the kept one itself, shared and read-only: it lives on while the caller holds it, whatever the cache does
    // meanwhile.
    std::shared_ptr<const Answer> Find(const std::string& key, const Visitor& visitor, const CurrentValue& current);
    // Keeps the answer, in place of one of the same variation.
    void Store(const std::string& key, Entry entry);

    // Whether an answer of the site may be kept (any answer at all for a site id below 1): false when none is, so
    // that a request of a site whose pages are not kept skips the try on kept answers at once.
    bool MayHold(long siteId) const;

    std::size_t Entries() const;
    std::size_t Bytes() const;

private:
    struct Slot {
        std::string key;
        // shared and read-only: a request compares its visitor and values with it outside the lock
        std::shared_ptr<const Entry> entry;
        GenerationStamp generations; // the entry's stamp, moved here
        std::size_t bytes = 0;
        long siteId = 0;
    };
    static bool SameVariation(const Entry& a, const Entry& b);
    static bool Matches(const Entry& entry, const Visitor& visitor, const CurrentValue& current);
    void Drop(std::list<Slot>::iterator slot);

    mutable std::mutex mutex_;
    std::size_t capacity_;
    std::size_t bytes_ = 0;
    std::list<Slot> slots_; // most recently used first
    std::unordered_multimap<std::string, std::list<Slot>::iterator> index_;
    std::unordered_map<long, std::size_t> siteEntries_; // the answers kept of each site
};

} // namespace wq::page
