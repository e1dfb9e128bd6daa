/*
 * Turns rendered text into a cache entry in two stages: Write sends it to a temporary file, and
 * Commit closes, renames and dates that file before inserting the row last. The optional
 * committed_ carries the state: empty while text may still come, false once Commit has begun or
 * failed, true after the row is in. The destructor and Discard read it to decide what is removed.
 */
#include "core/templates/CacheFileWriter.h"

#include "core/request/data/DB.h"
#include "core/request/data/InsertUpdateQueryBuilder.h"
#include "platform/automation/Error.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>

namespace wq {

CacheFileWriter::CacheFileWriter(std::string folder, std::string name, platform::TextStream stream,
                                 std::shared_ptr<DB> db, std::shared_ptr<InsertUpdateQueryBuilder> row,
                                 std::timespec time)
    : folder_(std::move(folder)), name_(std::move(name)), stream_(std::move(stream)), db_(std::move(db)),
      row_(std::move(row)), time_(time) {}

CacheFileWriter::~CacheFileWriter() {
    if (!committed_.value_or(false)) {
        Discard();
    }
}

// Swaps the last extension: "ab12.txt" gives "ab12.tmp", and a name without a dot just gains
// ".tmp".
std::string CacheFileWriter::TemporaryName(std::string_view name) {
    std::string temporary(name.substr(0, name.rfind('.')));
    return temporary + ".tmp";
}

void CacheFileWriter::Write(std::string_view text) {
    if (stream_ && !committed_) {
        stream_->Write(text);
    }
}

bool CacheFileWriter::Commit() {
    if (committed_) {
        return *committed_;
    }
    // Set before the first step that can fail, so every early return leaves false as the
    // remembered result and Discard also removes a file already renamed.
    committed_ = false;
    try {
        stream_->Close();
    } catch (const Error&) {
        Discard(); // a full disk: the block is not kept
        return false;
    }
    stream_.reset();
    const std::string temporary = folder_ + "/" + TemporaryName(name_);
    const std::string file = folder_ + "/" + name_;
    // The file carries the time of the lookup it answers, so that a write made while the block was rendered is
    // newer than it.
    const std::timespec times[2] = {time_, time_};
    if (std::rename(temporary.c_str(), file.c_str()) != 0 || ::utimensat(AT_FDCWD, file.c_str(), times, 0) != 0) {
        Discard();
        return false;
    }
    // A missing connection or builder counts as a failed insert, as does a count below 1.
    if (!db_ || !row_ || row_->ExecuteInsertQuery(*db_) < 1) {
        Discard();
        return false;
    }
    committed_ = true;
    return true;
}

void CacheFileWriter::Discard() noexcept {
    stream_.reset();
    std::error_code ignored;
    std::filesystem::remove(folder_ + "/" + TemporaryName(name_), ignored);
    if (!committed_.value_or(false)) {
        std::filesystem::remove(folder_ + "/" + name_, ignored);
    }
}

} // namespace wq
