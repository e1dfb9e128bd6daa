#pragma once
// Where the service writes its entries: the two notices (pause, continue) and every failure, whose text is the
// handler's prefix, the error number, "] " and the description.

#include <string_view>

namespace wq::service {

class ServiceEntries {
public:
    virtual ~ServiceEntries() = default;
    virtual void Notice(std::string_view text) = 0;
    // `method`: the handler that met the failure, named in the error log.
    virtual void Failure(std::string_view method, std::string_view text) = 0;
};

// The entries of the running service: the system log (identity "wqService", facility daemon; failures as errors,
// notices as information), which systemd's journal keeps; the same lines on standard error when the service does
// not run under systemd (JOURNAL_STREAM unset); and each failure also in the installation's error log
// (errors/<yyyymmdd>-errorlog.txt, module "wqService"), reported by a visit of its own.
class SystemEntries : public ServiceEntries {
public:
    SystemEntries();
    void Notice(std::string_view text) override;
    void Failure(std::string_view method, std::string_view text) override;

private:
    bool toStandardError_;
};

} // namespace wq::service
