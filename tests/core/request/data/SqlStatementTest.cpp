// ExamineRepeatedStatement tells of every text what ExamineStatement tells, however the texts a thread sends come
// and go: a kept answer never stands for another text.
#include "core/request/data/SqlStatement.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using wq::ExamineRepeatedStatement;
using wq::ExamineStatement;
using wq::SqlStatementFacts;

namespace {

void ExpectSame(const SqlStatementFacts& kept, const SqlStatementFacts& fresh) {
    EXPECT_EQ(kept.kind, fresh.kind);
    EXPECT_EQ(kept.cacheable, fresh.cacheable);
    EXPECT_EQ(kept.logWrite, fresh.logWrite);
    EXPECT_EQ(kept.databases, fresh.databases);
}

} // namespace

TEST(SqlStatement, RepeatedTextsAreToldAsTheyAre) {
    const std::vector<std::string> texts = {
        "INSERT INTO wq_5.pagehit_2027_01(servername, featureid) VALUES(?, ?);",
        "INSERT INTO wq_5.pagehit_2027_01(servername, featureid) VALUES(?, ?), (?, ?);",
        "UPDATE wq_5.feature SET a = ? WHERE featureid = 3;",
        "SELECT a FROM wq_wendquill.site WHERE siteid = 5",
        "SELECT a FROM wq_wendquill.site WHERE siteid = 5 FOR UPDATE",
        "COMMIT;",
        "DELETE FROM wq_7.searchlog",
        // a text longer than the kept ones
        "SELECT a FROM wq_9.t WHERE b IN (" + std::string(5000, '1') + ")",
    };
    // in turn, more texts than a thread keeps, then each twice running, then back to the first
    std::vector<std::size_t> order;
    for (int round = 0; round < 2; ++round) {
        for (std::size_t i = 0; i < texts.size(); ++i) {
            order.push_back(i);
        }
    }
    for (std::size_t i = 0; i < texts.size(); ++i) {
        order.push_back(i);
        order.push_back(i);
    }
    order.push_back(0);
    for (const std::size_t i : order) {
        SCOPED_TRACE(texts[i].substr(0, 80));
        ExpectSame(ExamineRepeatedStatement(texts[i]), ExamineStatement(texts[i]));
    }
}
