/*
 * Gives a sale view's output again while everything it was built from still holds, and otherwise
 * builds it and decides whether it may be kept. A Placement collects the reads made on its thread
 * during its life, and Get takes that placement's watch, start time and emptied count as the
 * evidence for keeping. Placements nest on a chain per thread, while the store behind Instance
 * serves the whole process. A Placement must be open before the first read the output depends on,
 * or that read goes unwatched.
 */
#include "page/text/SaleViewMemo.h"

#include "core/request/data/CachedReadsOnly.h"
#include "core/shop/HeldStockWatch.h"

#include <sys/stat.h>

#include <algorithm>
#include <utility>

namespace wq::page {

namespace {

thread_local SaleViewMemo::Placement* innermostPlacement = nullptr;

// The stamp stays untouched when stat fails, so only a true result makes it usable. Seconds and
// nanoseconds are joined into one number: 5 s and 20 ns give 5000000020.
bool StampOf(const std::string& path, SaleViewMemo::FileStamp& stamp) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return false;
    }
    stamp.device = static_cast<std::uint64_t>(st.st_dev);
    stamp.inode = static_cast<std::uint64_t>(st.st_ino);
    stamp.size = static_cast<std::int64_t>(st.st_size);
    stamp.modifiedNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    return true;
}

// An empty list stands; a file that can no longer be read by stat does not.
bool FilesStand(const std::vector<std::pair<std::string, SaleViewMemo::FileStamp>>& files) {
    SaleViewMemo::FileStamp now;
    return std::all_of(files.begin(), files.end(),
                       [&now](const auto& file) { return StampOf(file.first, now) && now == file.second; });
}

} // namespace

SaleViewMemo::Placement::Placement(long instanceId)
    : instanceId_(instanceId), outer_(innermostPlacement), started_(QueryCache::Clock::now()),
      emptied_(QueryCache::Instance().Emptied()) {
    innermostPlacement = this;
}

SaleViewMemo::Placement::~Placement() {
    // Putting the outer placement back is right only when placements end in reverse order on the
    // thread that opened them, as scoped objects do.
    innermostPlacement = outer_;
}

SaleViewMemo::Placement* SaleViewMemo::Placement::Current() noexcept {
    return innermostPlacement;
}

SaleViewMemo& SaleViewMemo::Instance() {
    static SaleViewMemo memo;
    return memo;
}

std::shared_ptr<const SaleViewMemo::Output> SaleViewMemo::Get(const Placement& placement, const std::string& key,
                                                              const std::vector<std::string>& files,
                                                              const std::function<Built()>& build, bool& fromMemo) {
    fromMemo = false;
    auto& cache = QueryCache::Instance();
    if (!cache.Enabled()) {
        return std::make_shared<const Output>(build().output);
    }
    const auto now = QueryCache::Clock::now();
    if (auto found = store_.Find(key, [](const KeptWith& with) {
            return HeldStockWatch::StillCounts(with.firstExpiry) && FilesStand(with.files);
        })) {
        // an outer held-stock watch (the page cache's) learns when the kept output's baskets lapse
        if (!found->extra.firstExpiry.empty()) {
            HeldStockWatch::NoteFirstExpiry(found->extra.firstExpiry);
        }
        fromMemo = true;
        return std::move(found->value);
    }
    // The files first: a file changed during the build then shows as changed at the next rendering.
    std::vector<std::pair<std::string, FileStamp>> stamps;
    bool filesKnown = true;
    for (const std::string& path : files) {
        FileStamp stamp;
        // After the first failure the remaining files are not read and keep zero stamps, which
        // does no harm because filesKnown then bars the output from the store.
        filesKnown = filesKnown && StampOf(path, stamp);
        stamps.emplace_back(path, stamp);
    }
    Built built;
    std::string firstExpiry;
    bool expiryKnown = true;
    {
        // The watch has to surround the build, and its findings are copied out before the scope
        // ends it.
        const HeldStockWatch held;
        built = build();
        firstExpiry = held.FirstExpiry();
        expiryKnown = !held.Unknown();
    }
    auto output = std::make_shared<const Output>(std::move(built.output));
    const ReadsWatch& watch = placement.Reads();
    QueryCache::Stamp stamp = watch.Stamp();
    // a read from the server counts from the start of the placement, as long as the query cache keeps one
    const auto until = std::min(watch.Until(), placement.Started() + cache.Life());
    // Judged after the build, because the build's own reads and writes count as well. One failed
    // condition only means that the output is given out without being kept.
    const bool sound = built.keep && filesKnown && expiryKnown && watch.Writes() == 0 && !watch.InTransaction() &&
                       !watch.UnkeptReads() && !stamp.empty() && !CachedReadsOnly::RefusedNow() &&
                       placement.Emptied() == cache.Emptied() && until > now &&
                       HeldStockWatch::StillCounts(firstExpiry);
    if (!sound) {
        return output;
    }
    const std::size_t bytes = output->html.size() + output->onload.size() + 2 * key.size();
    store_.Store(key, output, std::move(stamp), until, placement.Emptied(), bytes,
                 KeptWith{std::move(stamps), std::move(firstExpiry)});
    return output;
}

} // namespace wq::page
