// wq_test_db_write <connection string> <statement>
//
// Sends one statement through DB, as any other program of the installation writes ($WQ_ROOT names the
// installation, whose generation files tell the host what changed). Exits 0 when the statement ran.

#include "core/request/data/DB.h"
#include "tests/support/UtilityDouble.h"

#include <iostream>
#include <memory>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: " << argv[0] << " <connection string> <statement>\n";
        return 2;
    }
    wq::test::UtilityDouble utility;
    utility.db = std::make_shared<wq::DB>();
    utility.db->Configure(&utility, argv[1]);
    const long affected = utility.db->ExecuteQuery(argv[2]);
    utility.db->ShutDown();
    return affected < 0 ? 1 : 0;
}
