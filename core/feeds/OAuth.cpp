/*
 * Builds the SQL for a site's oauthconsumer and oauthtoken tables, hands out consumer, token and
 * request objects, and keeps secrets protected in their columns. Row objects come back configured
 * with ids only, while the record set calls run their query at once. Secrets pass through two
 * static gates that OAuthConsumer shares: ProtectForStore on the way into a row, OpenStored on the
 * way out. Consumer record sets are copied so that the secret can be shown in clear; token record
 * sets leave token and secret out. CreateTables has to have run for a site before the other
 * queries find their tables.
 */
#include "core/feeds/OAuth.h"

#include "core/common/FieldValues.h"
#include "core/request/data/DB.h"
#include "core/request/visit/IUtility.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Error.h"
#include "platform/crypto/DataProtection.h"

#include <vector>

namespace wq {

namespace {

std::string N(long value) {
    return std::to_string(value);
}

// The widest secret a row keeps: its protected text fills most of the 400 characters of the column.
constexpr std::size_t kSecretWidth = 255;

// The consumer columns as the feature's tables are made; the secrets' columns are wide enough for protected text.
constexpr std::string_view kConsumerColumns[] = {
    "consumerid INT AUTO_INCREMENT",
    "featureid INT DEFAULT 0 NOT NULL",
    "name VARCHAR(255) DEFAULT '' NOT NULL",
    "consumerkey VARCHAR(255) DEFAULT '' NOT NULL",
    "secret VARCHAR(400) DEFAULT '' NOT NULL",
    "requesttokenurl VARCHAR(255) DEFAULT '' NOT NULL",
    "requesttokenmethod INT DEFAULT 0 NOT NULL",
    "authenticateurl VARCHAR(255) DEFAULT '' NOT NULL",
    "accesstokenurl VARCHAR(255) DEFAULT '' NOT NULL",
    "accesstokenmethod INT DEFAULT 0 NOT NULL",
    "callbackusernameparam VARCHAR(255) DEFAULT '' NOT NULL",
    "windowwidth INT DEFAULT 640 NOT NULL",
    "windowheight INT DEFAULT 480 NOT NULL",
    "PRIMARY KEY (consumerid)",
    "INDEX featureid_idx(featureid)",
};
constexpr std::string_view kTokenColumns[] = {
    "tokenid INT AUTO_INCREMENT",
    "consumerid INT DEFAULT 0 NOT NULL",
    "userid INT DEFAULT 0 NOT NULL",
    "name VARCHAR(255) DEFAULT '' NOT NULL",
    "token VARCHAR(400) DEFAULT '' NOT NULL",
    "secret VARCHAR(400) DEFAULT '' NOT NULL",
    "onerror BOOL DEFAULT 0 NOT NULL",
    "lasterror VARCHAR(255) DEFAULT '' NOT NULL",
    "PRIMARY KEY (tokenid)",
    "INDEX consumerid_idx(consumerid)",
    "INDEX userid_idx(userid)",
};

// The array is taken by reference so that Count is deduced and follows the list when a column is
// added. IF NOT EXISTS leaves a table that is already there as it is, so a changed list reaches
// newly made tables only.
template <std::size_t Count>
std::string CreateTable(long siteId, std::string_view table, const std::string_view (&columns)[Count]) {
    std::string sql = "CREATE TABLE IF NOT EXISTS wq_" + N(siteId) + "." + std::string(table) + "(";
    for (std::size_t i = 0; i < Count; ++i) {
        if (i > 0) {
            sql += ", ";
        }
        sql += columns[i];
    }
    return sql + ");";
}

// A feature id of 7 gives WHERE featureid = 7. With 0 or a negative id the condition is dropped
// and the whole table is selected, so a caller that deletes must check the id first.
std::string ConsumerQuery(long featureId) {
    return "SELECT * FROM oauthconsumer " + (featureId > 0 ? "WHERE featureid = " + N(featureId) + " " : "") + ";";
}

// The left join keeps tokens whose user has no security row, and COALESCE then names them
// [visitor]. A consumerId of 0 or less leaves the consumer condition out. Only numbers made by N
// enter the text, so nothing here needs escaping.
std::string TokenQuery(long userId, long consumerId) {
    std::string sql = "SELECT COALESCE(s.username, '[visitor]') AS username, oa.tokenid, oa.name, oa.onerror, "
                      "oa.lasterror "
                      "FROM oauthtoken oa "
                      "LEFT JOIN security s ON oa.userid = s.userid "
                      "WHERE oa.userid = " +
                      N(userId) + " ";
    if (consumerId > 0) {
        sql += "AND consumerid = " + N(consumerId) + " ";
    }
    return sql + ";";
}

} // namespace

// ---------------------------------------------------------------- secrets at rest

std::string OAuth::OpenStored(std::string_view stored, std::string_view table, std::string_view column, long rowId) {
    if (stored.empty() || !platform::DataProtection::IsProtectedText(stored)) {
        return std::string(stored);
    }
    try {
        return platform::DataProtection().Unprotect(stored);
    } catch (const Error&) {
        throw Error(ErrorNumber::InvalidProcedureCall, "OAuth",
                    "The stored " + std::string(table) + "." + std::string(column) + " of row " + N(rowId) +
                        " does not open under this installation's key");
    }
}

void OAuth::CheckSecretWidth(std::string_view secret, std::string_view table, std::string_view column) {
    // size() counts bytes, not characters: 128 letters of two UTF-8 bytes each make 256 and are
    // refused, while 255 ASCII letters pass. The check is on the clear text, before protection
    // lengthens it.
    if (secret.size() > kSecretWidth) {
        throw Error(ErrorNumber::InvalidProcedureCall, "OAuth",
                    "The value for " + std::string(table) + "." + std::string(column) + " is longer than " +
                        N(static_cast<long>(kSecretWidth)) + " bytes");
    }
}

std::string OAuth::ProtectForStore(std::string_view secret, std::string_view table, std::string_view column) {
    CheckSecretWidth(secret, table, column);
    // An empty secret is stored as an empty string rather than as protected text, so it matches
    // the column's default and OpenStored gives it back unchanged.
    return secret.empty() ? std::string() : platform::DataProtection().Protect(secret);
}

// ---------------------------------------------------------------- tables and features

void OAuth::CreateTables(long siteId) {
    auto db = Utility()->SiteDB();
    db->ExecuteQuery(CreateTable(siteId, "oauthconsumer", kConsumerColumns));
    db->ExecuteQuery(CreateTable(siteId, "oauthtoken", kTokenColumns));
}

void OAuth::DeleteFeature(long featureId) {
    // An id below 1 would list every consumer of the site.
    if (featureId < 1) {
        return;
    }
    auto rs = Utility()->SiteDB()->RunQuery(ConsumerQuery(featureId));
    if (!rs || rs->State() != platform::adStateOpen) {
        return;
    }
    // The ids are gathered and the record set is closed before the first deletion, so no row is
    // removed from a set still being read.
    std::vector<long> ids;
    while (!rs->Eof()) {
        ids.push_back(FieldLong(rs->Fields()["consumerid"]));
        rs->MoveNext();
    }
    rs->Close();
    for (const long consumerId : ids) {
        // Going through the consumer object takes its tokens along, each consumer in a transaction
        // of its own.
        GetConsumer(featureId, consumerId)->Delete();
    }
}

// ---------------------------------------------------------------- tokens

std::shared_ptr<platform::Recordset> OAuth::GetTokenRs(long userId) {
    return Utility()->SiteDB()->RunQuery(TokenQuery(userId, 0));
}

std::shared_ptr<platform::Recordset> OAuth::GetTokenRsByConsumerId(long consumerId, long userId) {
    return Utility()->SiteDB()->RunQuery(TokenQuery(userId, consumerId));
}

std::shared_ptr<OAuthToken> OAuth::GetToken(long tokenId) {
    auto token = std::make_shared<OAuthToken>();
    token->Configure(Utility().get(), tokenId);
    return token;
}

bool OAuth::DeleteToken(long userId, long tokenId) {
    // The condition on userid keeps a user from deleting another user's token by its id. Rows with
    // a negative userid go for whoever asks; 0 is not among them and needs a userId of 0.
    return Utility()->SiteDB()->ExecuteQuery("DELETE FROM oauthtoken WHERE (userid = " + N(userId) +
                                             " OR userid < 0) AND tokenid = " + N(tokenId) + ";") > 0;
}

// ---------------------------------------------------------------- consumers

std::shared_ptr<OAuthConsumer> OAuth::GetConsumer(long featureId, long consumerId) {
    auto consumer = std::make_shared<OAuthConsumer>();
    consumer->Configure(Utility().get(), featureId, consumerId);
    return consumer;
}

std::shared_ptr<OAuthConsumer> OAuth::CreateConsumer(long featureId) {
    auto db = Utility()->SiteDB();
    db->ExecuteQuery("INSERT INTO oauthconsumer(featureid) VALUES(" + N(featureId) + ");");
    // The insert gives only the feature, so the other columns start at their defaults. The new id
    // has to be asked of the same db object straight after the insert, before another insert
    // replaces it.
    return GetConsumer(featureId, static_cast<long>(db->GetLastInsertId()));
}

namespace {

// The rows as they were read, with the secret column opened, in a record set of the same columns.
std::shared_ptr<platform::Recordset> WithSecretsOpened(const std::shared_ptr<platform::Recordset>& rs) {
    if (!rs || rs->State() != platform::adStateOpen) {
        return rs;
    }
    auto& source = rs->Fields();
    auto opened = std::make_shared<platform::Recordset>();
    const long count = source.Count();
    long secretIndex = -1;
    long idIndex = -1;
    for (long i = 0; i < count; ++i) {
        // The copy gets the same column names, types and sizes in the same order, so one index
        // serves both sets. The two positions noted below stay -1 when the query lacks the column.
        auto& field = source[static_cast<std::size_t>(i)];
        opened->Fields().Append(field.Name(), field.Type(), field.DefinedSize());
        if (field.Name() == "secret") {
            secretIndex = i;
        } else if (field.Name() == "consumerid") {
            idIndex = i;
        }
    }
    opened->Open();
    while (!rs->Eof()) {
        std::vector<platform::Variant> values;
        values.reserve(static_cast<std::size_t>(count));
        for (long i = 0; i < count; ++i) {
            values.push_back(source[static_cast<std::size_t>(i)].Value());
        }
        if (secretIndex >= 0) {
            // The id serves only to name the row in OpenStored's error, so 0 will do when the
            // column is absent. A secret that does not open ends the whole call; no partly filled
            // set is returned.
            const long id = idIndex >= 0 ? FieldLong(source[static_cast<std::size_t>(idIndex)]) : 0;
            const auto& stored = values[static_cast<std::size_t>(secretIndex)];
            if (stored.IsString()) {
                values[static_cast<std::size_t>(secretIndex)] =
                    platform::Variant(OAuth::OpenStored(stored.AsString(), "oauthconsumer", "secret", id));
            }
        }
        opened->AddNew(std::move(values));
        rs->MoveNext();
    }
    rs->Close();
    // Adding rows leaves the position on the last one, so it is moved back for the caller to read
    // from the start. An empty set has no row to move to.
    if (opened->RecordCount() > 0) {
        opened->MoveFirst();
    }
    return opened;
}

} // namespace

std::shared_ptr<platform::Recordset> OAuth::GetConsumerRs(long featureId) {
    return WithSecretsOpened(Utility()->SiteDB()->RunQuery(ConsumerQuery(featureId)));
}

std::shared_ptr<platform::Recordset> OAuth::GetConsumerRsByConsumerId(long consumerId) {
    return WithSecretsOpened(
        Utility()->SiteDB()->RunQuery("SELECT * FROM oauthconsumer WHERE consumerid = " + N(consumerId) + ";"));
}

// ---------------------------------------------------------------- requests

std::shared_ptr<OAuthRequest> OAuth::CreateOAuthRequest() {
    auto request = std::make_shared<OAuthRequest>();
    request->Configure(Utility().get());
    return request;
}

} // namespace wq
