#pragma once
// The writer of one new entry of the query block cache (FormTemplateInstances.CreateCacheFile2): the block is written
// to "<name>.tmp" beside its final file, and only Commit makes it an entry: the file is closed, renamed to
// "<name>.txt", given the time of the lookup it answers, and then its htmlcache row is inserted. A writer dropped
// without Commit, or whose Commit fails, removes its file and inserts nothing, so no reader ever meets a row whose
// file is half written.

#include "platform/scripting/TextStream.h"

#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace wq {

class DB;
class InsertUpdateQueryBuilder;

class CacheFileWriter {
public:
    // `folder` holds the files; `name` is the entry's file name ("<32 hex digits>.txt"); `row` inserts its row on
    // `db`; `time` becomes the file's modification time.
    CacheFileWriter(std::string folder, std::string name, platform::TextStream stream, std::shared_ptr<DB> db,
                    std::shared_ptr<InsertUpdateQueryBuilder> row, std::timespec time);
    ~CacheFileWriter();
    CacheFileWriter(const CacheFileWriter&) = delete;
    CacheFileWriter& operator=(const CacheFileWriter&) = delete;

    // The temporary file, where the text goes until Commit.
    static std::string TemporaryName(std::string_view name);

    void Write(std::string_view text);
    // Makes the entry; false (and nothing left behind) when the file could not be written or moved, or the row not
    // inserted. A second call does nothing and gives the first one's result.
    bool Commit();

    const std::string& FileName() const noexcept { return name_; }

private:
    void Discard() noexcept;

    std::string folder_;
    std::string name_;
    std::optional<platform::TextStream> stream_;
    std::shared_ptr<DB> db_;
    std::shared_ptr<InsertUpdateQueryBuilder> row_;
    std::timespec time_;
    std::optional<bool> committed_;
};

} // namespace wq
