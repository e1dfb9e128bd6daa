// wq_test_db_write <connection string> <statement> [<statement> ...]
//
// Sends the statements through one DB in turn, as any other program of the installation writes ($WQ_ROOT names the
// installation, whose generation files tell the host what changed); "BEGIN", "COMMIT" and "ROLLBACK" start and end
// a transaction as DbTransaction does. Exits 0 when every statement ran, 1 when one failed (the rest are sent all
// the same).

#include "core/request/data/DB.h"
#include "tests/support/UtilityDouble.h"

#include <iostream>
#include <memory>
#include <string_view>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: " << argv[0] << " <connection string> <statement> [<statement> ...]\n";
        return 2;
    }
    wq::test::UtilityDouble utility;
    utility.db = std::make_shared<wq::DB>();
    utility.db->Configure(&utility, argv[1]);
    int failed = 0;
    for (int i = 2; i < argc; ++i) {
        const std::string_view statement = argv[i];
        if (statement == "BEGIN") {
            failed |= utility.db->BeginTransaction() ? 0 : 1;
        } else if (statement == "COMMIT") {
            failed |= utility.db->CommitTransaction() ? 0 : 1;
        } else if (statement == "ROLLBACK") {
            utility.db->RollbackTransaction();
        } else {
            failed |= utility.db->ExecuteQuery2(statement, false) < 0 ? 1 : 0;
        }
    }
    utility.db->ShutDown();
    return failed;
}
