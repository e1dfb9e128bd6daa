// wq_service_fixture zip COUNT KILOBYTES | delete FILE | pass
//
// The work the service's program test queues on the installation of WQ_ROOT (its registry gives the connection):
//   zip: fills the folder "servicezip" of the root site's web folder with KILOBYTES of random bytes in files of up to
//        256 KB, then queues COUNT Zip requests of it (BackgroundService.QueueRequest) into the export folder, and
//        prints each target's full path on a line;
//   delete: schedules the deletion of FILE (below the root) due now (FileManagement.ScheduleFileDelete2) and writes
//        the schedule marker (Visit.WriteScheduleMarker);
//   pass: one background pass over the queue (Visit.Configure3 with the request flag), as the host runs it.
// Exit status 0 done, 1 not (the reason on standard error).

#include "core/request/files/FileManagement.h"
#include "core/request/visit/Visit.h"
#include "core/sites/BackgroundService.h"
#include "page/Page.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Date.h"
#include "platform/automation/Dictionary.h"
#include "core/request/data/DB.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <random>
#include <string>

namespace {

long RootSiteId(wq::Visit& visit) {
    auto rs = visit.SiteDB()->RunQuery("SELECT siteid FROM wq_wendquill.site WHERE parentsiteid = 0 ORDER BY siteid;");
    if (!rs || rs->Eof()) {
        throw std::runtime_error("there is no root site");
    }
    return wq::platform::CLng(rs->Fields()[std::size_t{0}].Value());
}

int Zip(long count, long kilobytes) {
    auto visit = std::make_shared<wq::Visit>();
    visit->Configure4();
    const long site = RootSiteId(*visit);
    const std::string root = visit->WQPath();
    const std::string relative = "wwwroot/sites/" + std::to_string(site) + "/servicezip";
    std::filesystem::create_directories(root + "/" + relative);
    std::filesystem::create_directories(root + "/sites_secure/SiteExports");
    std::mt19937 random(42);
    long left = kilobytes * 1024;
    for (int file = 0; left > 0; ++file) {
        const long size = std::min<long>(left, 256 * 1024);
        std::string bytes(static_cast<std::size_t>(size), '\0');
        for (char& byte : bytes) {
            byte = static_cast<char>(random());
        }
        std::ofstream(root + "/" + relative + "/part" + std::to_string(file) + ".bin", std::ios::binary) << bytes;
        left -= size;
    }
    for (long i = 1; i <= count; ++i) {
        const std::string target = "sites_secure/SiteExports/service-" + std::to_string(i) + ".zip";
        if (visit->BackgroundService()
                ->QueueRequest("<Zip src=\"" + relative + "\" obj=\"" + target + "\" />")
                .empty()) {
            throw std::runtime_error("request " + std::to_string(i) + " was not queued");
        }
        std::cout << root << "/" << target << "\n";
    }
    visit->ShutDown();
    return 0;
}

int Delete(const std::string& file) {
    auto visit = std::make_shared<wq::Visit>();
    visit->Configure4();
    visit->FileManagement()->ScheduleFileDelete2(file, wq::platform::Now());
    visit->WriteScheduleMarker();
    const bool failed = visit->OnError();
    visit->ShutDown();
    return failed ? 1 : 0;
}

int Pass() {
    auto visit = std::make_shared<wq::Visit>();
    long siteId = 0;
    long featureId = 0;
    std::shared_ptr<wq::platform::Dictionary> info;
    long token = 0;
    bool processRequests = true;
    visit->Configure3(siteId, featureId, info, token, processRequests);
    const bool failed = visit->OnError();
    visit->ShutDown();
    return failed ? 1 : 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    try {
        wq::page::RegisterClasses();
        if (command == "zip" && argc == 4) {
            return Zip(std::atol(argv[2]), std::atol(argv[3]));
        }
        if (command == "delete" && argc == 3) {
            return Delete(argv[2]);
        }
        if (command == "pass" && argc == 2) {
            return Pass();
        }
        std::cerr << "usage: wq_service_fixture zip COUNT KILOBYTES | delete FILE | pass\n";
        return 1;
    } catch (const std::exception& e) {
        std::cerr << "wq_service_fixture: " << e.what() << "\n";
        return 1;
    }
}
