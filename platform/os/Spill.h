#pragma once
// The overflow of a BatchQueue on the disk, for the writers that must lose nothing while the database falls behind
// (the page hits, the access log). Two threads of its own:
// - the spilling thread takes the oldest full chunks while more than `above` items wait in memory, and writes each
//   as one file of the SpillFolder (the request threads only ever queue);
// - the writing-back thread writes the files back, oldest first, one at a time, whenever no more than `above` items
//   wait in memory (the database has caught up), and at the start those a stop or a crash left.
// `writeBack(items, name, why)` writes a file's items to the database and says how it went: Written (the file is
// deleted), Wait (the database is away: tried again a second later) or Refused (the file is moved into "rejected/"
// and reported once). A file that cannot be read back (malformed) is refused the same way. A batch that cannot be
// written to the disk is handed to `lose` (a full disk): the only loss. Keep writes a batch's file at once (for what
// is still unwritten at a stop).
//
// Exactly once: a file is deleted only after its rows committed, so a crash between the two leaves a file whose rows
// are in the database; `writeBack` receives the file's name to make its writing a no-op the second time (the writers
// commit a row naming the file in the same transaction as the file's rows).

#include "platform/os/BatchQueue.h"
#include "platform/os/SpillFolder.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace wq::platform {

// The text of a spill file: a first line naming its kind, then one line a record, its fields separated by tabs, with
// backslash, tab, line feed and carriage return in a field written as \\, \t, \n and \r.
struct SpillText {
    // Starts a file's text with the line naming its kind.
    static void Begin(std::string& out, std::string_view kind) {
        out = kind;
        out += '\n';
    }
    // Reads the first line of `text` (moving `at` past it): true when it names `kind`.
    static bool Kind(std::string_view text, std::size_t& at, std::string_view kind) {
        std::vector<std::string> fields;
        return Record(text, at, fields) && fields.size() == 1 && fields[0] == kind;
    }
    static void Field(std::string& out, std::string_view value) {
        for (const char c : value) {
            switch (c) {
            case '\\': out += "\\\\"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            default: out += c;
            }
        }
        out += '\t';
    }
    static void EndRecord(std::string& out) {
        if (!out.empty() && out.back() == '\t') {
            out.back() = '\n';
        } else {
            out += '\n';
        }
    }
    // The fields of the next line of `text` from `at` (moved past it); false at the end or for a bad escape.
    static bool Record(std::string_view text, std::size_t& at, std::vector<std::string>& fields) {
        fields.clear();
        if (at >= text.size()) {
            return false;
        }
        std::string field;
        for (; at < text.size(); ++at) {
            const char c = text[at];
            if (c == '\n') {
                ++at;
                fields.push_back(std::move(field));
                return true;
            }
            if (c == '\t') {
                fields.push_back(std::move(field));
                field.clear();
            } else if (c == '\\') {
                if (++at == text.size()) {
                    return false;
                }
                switch (text[at]) {
                case '\\': field += '\\'; break;
                case 't': field += '\t'; break;
                case 'n': field += '\n'; break;
                case 'r': field += '\r'; break;
                default: return false;
                }
            } else {
                field += c;
            }
        }
        return false; // a last line without its end: the file is not whole
    }
    static bool Number(const std::string& field, long long& value) {
        if (field.empty()) {
            return false;
        }
        std::size_t used = 0;
        try {
            value = std::stoll(field, &used);
        } catch (...) {
            return false;
        }
        return used == field.size();
    }
    // The whole numbers of the fields at `places`, in their order into `values`; false when one is none.
    template <std::size_t N>
    static bool Numbers(const std::vector<std::string>& fields, const std::size_t (&places)[N], long long (&values)[N]) {
        for (std::size_t i = 0; i < N; ++i) {
            if (!Number(fields[places[i]], values[i])) {
                return false;
            }
        }
        return true;
    }
};

template <typename Item> class Spill {
public:
    enum class Back { Written, Wait, Refused };
    using Encode = std::function<void(const std::vector<Item>& items, std::string& bytes)>;
    using Decode = std::function<bool(std::string_view bytes, std::vector<Item>& items)>;
    using WriteBack = std::function<Back(std::vector<Item>& items, const std::string& name, std::string& why)>;
    using Lose = std::function<void(std::size_t count, const std::string& why)>;
    using Report = std::function<void(const std::string& description)>;

    Spill(std::string folder, BatchQueue<Item>& queue, std::size_t above, Encode encode, Decode decode,
          WriteBack writeBack, Lose lose, Report report)
        : folder_(std::move(folder)), queue_(queue), above_(above), encode_(std::move(encode)),
          decode_(std::move(decode)), writeBack_(std::move(writeBack)), lose_(std::move(lose)),
          report_(std::move(report)) {
        queue_.SetExcess(above_);
        spilling_ = std::thread([this] { RunSpill(); });
        writing_ = std::thread([this] { RunWriteBack(); });
    }
    Spill(const Spill&) = delete;
    Spill& operator=(const Spill&) = delete;
    ~Spill() { Stop(); }

    const std::string& Folder() const { return folder_.Folder(); }

    // Ends both threads (the queue is to be stopped first); the files that wait stay for the next start.
    void Stop() {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        for (auto* thread : {&spilling_, &writing_}) {
            if (thread->joinable()) {
                thread->join();
            }
        }
    }

    // Writes the items into a file now; false (the items handed to `lose`) when it could not be written.
    bool Keep(const std::vector<Item>& items) {
        if (items.empty()) {
            return true;
        }
        std::string bytes;
        encode_(items, bytes);
        std::string why;
        if (!folder_.Write(bytes, why)) {
            lose_(items.size(), why);
            return false;
        }
        spilled_.fetch_add(1, std::memory_order_relaxed);
        changed_.notify_all();
        return true;
    }

    // Files waiting to be written back.
    std::size_t Files() const { return folder_.Names().size(); }
    // Files written since the start.
    std::uint64_t Spilled() const { return spilled_.load(); }

private:
    bool Stopping() {
        const std::lock_guard lock(mutex_);
        return stopping_;
    }

    void RunSpill() {
        std::vector<Item> batch;
        while (!Stopping()) {
            if (queue_.TakeExcess(batch, std::chrono::milliseconds(500))) {
                Keep(batch);
                batch.clear();
            }
        }
    }

    void Pause(std::chrono::milliseconds pause) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, pause, [this] { return stopping_; });
    }

    void RunWriteBack() {
        std::vector<Item> items;
        std::string bytes;
        while (!Stopping()) {
            const auto names = folder_.Names();
            if (names.empty() || queue_.Waiting() > above_) {
                Pause(std::chrono::milliseconds(names.empty() ? 1000 : 100));
                continue;
            }
            const std::string& name = names.front();
            items.clear();
            std::string why;
            Back back = Back::Refused;
            if (!folder_.Read(name, bytes)) {
                why = "it cannot be read";
            } else if (!decode_(bytes, items)) {
                why = "it is malformed";
            } else {
                back = writeBack_(items, name, why);
            }
            bytes.clear();
            switch (back) {
            case Back::Written:
                folder_.Remove(name);
                break;
            case Back::Wait:
                Pause(std::chrono::seconds(1));
                break;
            case Back::Refused: {
                const std::string target = folder_.Reject(name);
                report_("The spill file " + name + " was refused (" + why + ") and moved to " + target +
                        "; its rows are not written.");
                break;
            }
            }
        }
    }

    SpillFolder folder_;
    BatchQueue<Item>& queue_;
    const std::size_t above_;
    Encode encode_;
    Decode decode_;
    WriteBack writeBack_;
    Lose lose_;
    Report report_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool stopping_ = false;
    std::atomic<std::uint64_t> spilled_{0};
    std::thread spilling_, writing_;
};

} // namespace wq::platform
