// The site-data migrations of thresholds 1.0001 to 1.0055. Each step is split into its definitions
// and file work (idempotent, run outside the step's transaction) and its row work (run inside it,
// with the step's datamigration row). Every step asks for the tables it touches and the old columns
// it reads, and leaves the site as it is where they are missing.

#include "core/features/Features.h"
#include "core/request/data/DB.h"
#include "core/request/visit/IUtility.h"
#include "core/sites/ISiteFeature.h"
#include "core/templates/FormTemplates.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"
#include "platform/automation/Strings.h"
#include "platform/regexp/CompiledPattern.h"
#include "platform/scripting/Paths.h"
#include "platform/scripting/TextStream.h"
#include "update/SiteData.h"
#include "update/Update.h"

#include <filesystem>
#include <string>
#include <vector>

namespace wq::update {

namespace {

namespace fs = std::filesystem;
constexpr std::string_view kSource = "wqUpdate.Update";
using M = TemplateManager;

// Repeated here because the one in SiteDataHelpers.cpp sits in an unnamed namespace and cannot be
// reached from this file.
std::string Str(long n) {
    return std::to_string(n);
}

// ---------------------------------------------------------------- the steps

void FormTemplateInstanceOperators(Schema& schema, long siteId) {
    SiteDatabase site(schema, siteId);
    if (site.Has("formtemplateinstancefield")) {
        // A changed row no longer has the operator 'PAGE', so a repeat finds nothing to do.
        site.Run("UPDATE wq_<siteid>.formtemplateinstancefield SET operator = '=', valuetype = 1 WHERE operator = "
                 "'PAGE';");
    }
}

void OrderAndLoginTemplates(Schema& schema, long siteId) {
    RefreshTemplates(schema, siteId, M::Settings, 1000);
    RefreshTemplates(schema, siteId, M::Settings, 100);
    RefreshTemplates(schema, siteId, M::Style, 100);
}

void BlankOptionTexts(Schema& schema, long siteId) {
    SiteDatabase site(schema, siteId);
    if (site.Has("formfield")) {
        // The copy fills every row first, and only then are the copies that read '0' blanked. The
        // other order would bring the zeros back. defaultvalue itself keeps its 0.
        site.Run("UPDATE wq_<siteid>.formfield SET blankoptiontext = defaultvalue;");
        site.Run("UPDATE wq_<siteid>.formfield SET blankoptiontext = '' WHERE blankoptiontext = '0';");
    }
}

void FormTemplatesRefresh(Schema& schema, long siteId) {
    RefreshTemplates(schema, siteId, M::Settings, 900);
    RefreshTemplates(schema, siteId, M::Settings, 3700);
}

void LayoutZoneDepths(Schema& schema, long siteId) {
    SiteDatabase site(schema, siteId);
    if (site.HasColumn("layoutzone", "navuntil") && site.HasColumn("layoutzone", "navfrom")) {
        // Both ends of the range count: navfrom 2 and navuntil 4 give navdepth 3 with navoffset 2.
        site.Run("UPDATE wq_<siteid>.layoutzone SET navdepth = navuntil - navfrom + 1, navoffset = navfrom;");
        // A range that ends before it starts, such as 3 to 1, comes out as -1 above; such zones
        // get depth 1.
        site.Run("UPDATE wq_<siteid>.layoutzone SET navdepth = 1 WHERE navdepth < 1;");
    }
}

// Tests the table only. ChargeIndex and PageHitIndex do without it because they also need their
// column to be there.
void IndexIfTable(Schema& schema, long siteId, std::string_view table, std::string_view index,
                  std::string_view columns) {
    SiteDatabase site(schema, siteId);
    if (site.Has(table)) {
        site.Index(table, index, columns);
    }
}

void ContentUpdateIndex(Schema& schema, long siteId) {
    IndexIfTable(schema, siteId, "contentupdate", "updatetime_idx", "updatetime");
}

void ChargeIndex(Schema& schema, long siteId) {
    SiteDatabase site(schema, siteId);
    if (site.Has("charge") && site.HasColumn("charge", "chargeoptionid")) {
        site.Index("charge", "chargeoptionid_idx", "chargeoptionid");
    }
}

void Charges(Schema& schema, long siteId) {
    RefreshTemplates(schema, siteId, M::Style, 2400);
    RefreshTemplates(schema, siteId, M::Settings, 1000);
    RefreshTemplates(schema, siteId, M::Style, 1000);
    SiteDatabase site(schema, siteId);
    // ConvertCharges tests nothing itself, so each table it reads or writes, and the
    // chargeoptionid column it fills, is asked for here. With one missing the charges stay as they
    // are, yet the step is still recorded.
    if (site.Has("charge") && site.HasColumn("charge", "chargeoptionid") && site.Has("chargegroup") &&
        site.Has("chargeoption") && site.Has("chargetocharge") && site.Has("chargetoitemtype") &&
        site.Has("chargegrouptochargegroup") && site.Has("chargegrouptoitemtype")) {
        ConvertCharges(schema, siteId);
    }
}

// Runs as the definitions part of 1.0008, because copied files cannot be rolled back. A repeat
// writes the same files again. Files of the same name in the folders of the features are replaced,
// with any changes made to them.
void LoginFiles(Schema& schema, long siteId) {
    CopyComponentTemplateFiles(schema, siteId, 100, true);
}

void LoginEvents(Schema& schema, long siteId) {
    RefreshTemplates(schema, siteId, M::Settings, 100);
    RefreshTemplates(schema, siteId, M::Permissions, 100);
    UpdateTextEntries(schema, siteId, 100);
    SiteDatabase site(schema, siteId);
    // The events come last: they take their email texts from settings of the features of component
    // 100, whose settings templates are refreshed first.
    if (site.Has("event") && site.Has("eventpart") && site.Has("email")) {
        CreateResetPasswordEvents(schema, siteId);
    }
}

// The tags are copied before the style refresh of component 2400, so the refresh finds the copies
// in place.
void TreeLinks(Schema& schema, long siteId) {
    CopyTreeLinkTags(schema, siteId);
    RefreshTemplates(schema, siteId, M::Style, 2400);
}

void PageHitIndex(Schema& schema, long siteId) {
    SiteDatabase site(schema, siteId);
    if (site.Has("pagehit") && site.HasColumn("pagehit", "eventid")) {
        site.Index("pagehit", "eventid_idx", "eventid");
    }
}

void SiteTemplateFiles(Schema&, long siteId) {
    CopySiteTemplateFiles(siteId, "");
}

void NavLinkInheritance(Schema& schema, long siteId) {
    SiteDatabase site(schema, siteId);
    // The pattern is unescaped twice: C++ turns four backslashes into two, and the MySQL string
    // literal turns those into one, which leaves an escaped dot for the regular expression. It
    // matches .LOnavlink3, .LOnavlink3 A and .LOnavlink12 A:Hover. Rows go from 1 to 2, so a
    // repeat finds none of them.
    site.Run("UPDATE wq_<siteid>.tagdependancy SET inheritsequence = 2 WHERE tagname REGEXP "
             "'^\\\\.LOnavlink[0-9]+( A)?(:Hover)?$' AND inheritsequence = 1;");
}

void TickerStyles(Schema& schema, long siteId) {
    RefreshTemplates(schema, siteId, M::Style, 1500);
    RefreshTemplates(schema, siteId, M::Style, 2600);
}

void HeadingTags(Schema& schema, long siteId) {
    SiteDatabase site(schema, siteId);
    if (site.HasColumn("layoutelement", "showtoall")) {
        // Only a showtoall of 0 is carried over; other rows keep the showtype they have.
        site.Run("UPDATE wq_<siteid>.layoutelement SET showtype = 1 WHERE showtoall = 0;");
    }
    struct Tag {
        long tagId, overrideId;
        std::string name;
    };
    std::vector<Tag> tags;
    // Tags without an override are left out. The rows are read in full first, because the loop
    // inserts into the same table.
    ForEachRow(schema.Query(site.Sql("SELECT tagid, overrideid, name FROM wq_<siteid>.tag WHERE (name = '.heading' OR "
                                     "name = '.subheading') AND overrideid <> 0 ORDER BY tagid;")),
               [&](platform::Fields& f) {
                   tags.push_back({platform::CLng(f["tagid"].Value()), platform::CLng(f["overrideid"].Value()),
                                   FieldText(f["name"])});
               });
    for (const Tag& t : tags) {
        const std::string newName = t.name == ".heading" ? "h1" : "h2";
        // This also stops duplicates within one run: if an override has two .heading tags, the one
        // with the lower tagid supplies the h1 and the other finds it there.
        if (schema.HasRows(site.Sql("SELECT tagid FROM wq_<siteid>.tag WHERE name = '" + newName +
                                    "' AND overrideid = " + Str(t.overrideId) + ";"))) {
            continue;
        }
        site.Run("INSERT INTO wq_<siteid>.tag(overrideid, name) VALUES(" + Str(t.overrideId) + ", '" + newName + "');");
        // Read before the attribute INSERT, which needs the new tag's key for each copied row.
        const long newId = static_cast<long>(schema.Db().GetLastInsertId());
        site.Run("INSERT INTO wq_<siteid>.attribute(tagid, name, value) SELECT " + Str(newId) +
                 ", name, value FROM wq_<siteid>.attribute WHERE tagid = " + Str(t.tagId) + ";");
    }
    RefreshTemplates(schema, siteId, M::Style, 300);
}

void SearchResultTexts(Schema& schema, long siteId) {
    SiteDatabase site(schema, siteId);
    long maxId = 0;
    // COALESCE gives 0 for an empty table, and the loop then does not start. The limit is taken
    // once, so texts with higher ids added later are not touched.
    ForEachRow(schema.Query(site.Sql("SELECT COALESCE(MAX(textid), 0) AS maxtextid FROM wq_<siteid>.text;")),
               [&](platform::Fields& f) { maxId = platform::CLng(f["maxtextid"].Value()); });
    long last = 0;
    // Pages of 50 by textid: an updated text still has texttype 22 and would come back without the
    // lower bound. The last matching text may lie below `maxId`, and then the empty page ends the
    // loop.
    while (last < maxId) {
        std::vector<std::pair<long, long>> rows;
        ForEachRow(schema.Query(site.Sql("SELECT textid, featureid FROM wq_<siteid>.text WHERE texttype = 22 AND "
                                         "textid > " +
                                         Str(last) + " AND textid <= " + Str(maxId) + " ORDER BY textid LIMIT 50;")),
                   [&](platform::Fields& f) {
                       rows.emplace_back(platform::CLng(f["textid"].Value()), platform::CLng(f["featureid"].Value()));
                   });
        if (rows.empty()) {
            break;
        }
        for (const auto& [textId, featureId] : rows) {
            last = textId;
            // A text whose feature cannot be read fails the whole step, since SiteFeature raises.
            auto feature = SiteFeature(schema, siteId, featureId);
            const std::string phrase = SettingText(*feature, "FindResultsPhrase");
            feature->ShutDown();
            // With the phrase Results, the text abc becomes a paragraph Results followed by abc. A
            // second pass would add a second paragraph, so this relies on the step being recorded
            // in the same transaction.
            site.Run("UPDATE wq_<siteid>.text SET text = CONCAT('<p>" + EscapeSqlText(phrase) +
                     "</p>', text) WHERE textid = " + Str(textId) + ";");
        }
    }
    RefreshTemplates(schema, siteId, M::Permissions, 600);
    UpdateTextEntries(schema, siteId, 600);
}

void NavigationIndexes(Schema& schema, long siteId) {
    SiteDatabase site(schema, siteId);
    site.Index("navigation", "level_idx", "level");
    site.Index("navigation", "sequence_idx", "sequence");
    site.Index("navigation", "parentid_idx", "parentid");
}

void TargetInstancesAndNavigationOrder(Schema& schema, long siteId) {
    SiteDatabase site(schema, siteId);
    // Copies a positive TargetInstanceId into a text setting named TargetInstanceIds under the
    // same template and override. The left join passes over pairs whose TargetInstanceIds row
    // already carries an integer_value.
    site.Run("INSERT INTO wq_<siteid>.setting(templateid, overrideid, name, type, text) SELECT s1.templateid, "
             "s1.overrideid, 'TargetInstanceIds', 'text', s1.integer_value FROM wq_<siteid>.setting s1 LEFT JOIN "
             "wq_<siteid>.setting s2 ON s1.templateid = s2.templateid AND s1.overrideid = s2.overrideid AND s2.name = "
             "'TargetInstanceIds' WHERE s1.name = 'TargetInstanceId' AND s1.integer_value > 0 AND s2.integer_value IS "
             "NULL;");
    struct Row {
        long id, parent;
    };
    std::vector<Row> rows;
    // Sorting by parentid keeps the children of one parent together, which the counter below
    // needs. navigationid settles equal sequences, so the outcome is fixed.
    ForEachRow(schema.Query(site.Sql("SELECT navigationid, parentid, sequence FROM wq_<siteid>.navigation ORDER BY "
                                     "parentid, sequence, navigationid;")),
               [&](platform::Fields& f) {
                   rows.push_back({platform::CLng(f["navigationid"].Value()), platform::CLng(f["parentid"].Value())});
               });
    long parent = 0;
    long n = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // A new parent restarts the count. Children with sequences 5, 5 and 9 become 1, 2 and 3,
        // while a gapless numbering from 1 stays as it is.
        if (i == 0 || rows[i].parent != parent) {
            parent = rows[i].parent;
            n = 0;
        }
        site.Run("UPDATE wq_<siteid>.navigation SET sequence = " + Str(++n) +
                 " WHERE navigationid = " + Str(rows[i].id) + ";");
    }
    RefreshTemplates(schema, siteId, M::Settings, 3200);
    RefreshTemplates(schema, siteId, M::Permissions, 3200);
    RefreshTemplates(schema, siteId, M::Settings, 600);
    RefreshTemplates(schema, siteId, M::Permissions, 600);
}

void DeadLinkIndex(Schema& schema, long siteId) {
    SiteDatabase(schema, siteId).Index("feature", "deadlink_idx", "deadlink");
}

void HiddenNavigation(Schema& schema, long siteId) {
    SiteDatabase site(schema, siteId);
    if (site.HasColumn("feature", "navigationstyle")) {
        // Yes is stored as -1 here, as it is for `published` in RecountThread.
        site.Run("UPDATE wq_<siteid>.feature SET hidden = -1 WHERE navigationstyle = 'LONavHidden';");
    }
}

// Like LoginFiles this is disk work, so it stands in the definitions part of its step, and files
// of the same name are replaced.
void FormFiles(Schema& schema, long siteId) {
    CopyComponentTemplateFiles(schema, siteId, 900, true);
}

void LoggedInOutStyle(Schema& schema, long siteId) {
    RefreshTemplates(schema, siteId, M::Style, 3000);
}

void RemovedFeatureIndex(Schema& schema, long siteId) {
    IndexIfTable(schema, siteId, "removedfeature", "navigationid_idx", "navigationid");
}

void ForumIndexes(Schema& schema, long siteId) {
    SiteDatabase site(schema, siteId);
    if (site.Has("forum")) {
        site.Index("forum", "featureid_idx", "featureid");
        site.Index("forum", "threadid_idx", "threadid");
    }
}

void LayoutElementNames(Schema& schema, long siteId) {
    SiteDatabase site(schema, siteId);
    std::vector<std::pair<long, long>> unnamed;
    // The name is built from the sequence and not from the id, so two unnamed elements with
    // sequence 2 are both called Layout Element 2.
    ForEachRow(schema.Query(site.Sql("SELECT elementid, sequence FROM wq_<siteid>.layoutelement WHERE name = '' "
                                     "ORDER BY elementid;")),
               [&](platform::Fields& f) {
                   unnamed.emplace_back(platform::CLng(f["elementid"].Value()), platform::CLng(f["sequence"].Value()));
               });
    for (const auto& [id, sequence] : unnamed) {
        site.Run("UPDATE wq_<siteid>.layoutelement SET name = 'Layout Element " + Str(sequence) +
                 "' WHERE elementid = " + Str(id) + ";");
    }
    site.Run("UPDATE wq_<siteid>.layoutzone SET flyoutjs = '';");
    // The setting goes only from sites whose row in the shared site table has a template value
    // other than 0. A site without a row there keeps it.
    if (schema.HasRows("SELECT siteid FROM wq_wendquill.site WHERE siteid = " + Str(siteId) + " AND template <> 0;")) {
        site.Run("DELETE FROM wq_<siteid>.setting WHERE name = 'HideNavIfOverrides';");
    }
}

void CalendarAndLayoutTemplates(Schema& schema, long siteId) {
    RefreshTemplates(schema, siteId, M::Settings, 2300);
    RefreshTemplates(schema, siteId, M::Style, 300);
}

void TickerViewStyle(Schema& schema, long siteId) {
    RefreshTemplates(schema, siteId, M::Style, 2600);
}

void RobotsText(Schema& schema, long siteId) {
    SiteDatabase site(schema, siteId);
    long siteFeatureId = 0;
    long existing = 0;
    bool found = false;
    // COALESCE turns a missing plaintext row into 0, so one query tells three cases apart: no site
    // row, a text already stored, and a site that still needs one. Only the last goes on to the
    // file.
    ForEachRow(schema.Query(site.Sql("SELECT s.sitefeatureid, COALESCE(pt.featureid, 0) AS featureid FROM "
                                     "wq_wendquill.site s LEFT JOIN wq_<siteid>.plaintext pt ON s.sitefeatureid = "
                                     "pt.featureid AND pt.subfeatureid = 0 WHERE s.siteid = " +
                                     Str(siteId) + ";")),
               [&](platform::Fields& f) {
                   if (!found) {
                       siteFeatureId = platform::CLng(f["sitefeatureid"].Value());
                       existing = platform::CLng(f["featureid"].Value());
                       found = true;
                   }
               });
    if (!found || existing != 0) {
        return;
    }
    // Read inside the site's own folder, as UTF-8 or else Windows-1252; without the file nothing is written.
    const std::string folder = platform::Paths::WQPath() + "/wwwroot/sites/" + Str(siteId);
    const std::string path = folder + "/robots.txt";
    std::error_code error;
    // The step is recorded even when it ends here, so a robots.txt added later is not picked up.
    if (!platform::Paths::IsInside(folder, path) || !fs::is_regular_file(platform::Paths::Resolve(path), error)) {
        return;
    }
    auto stream = platform::TextStream::Open(path, platform::IOMode::ForReading, false);
    const std::string text = stream.ReadAll();
    stream.Close();
    site.Run("INSERT INTO wq_<siteid>.plaintext(featureid, subfeatureid, text) VALUES(" + Str(siteFeatureId) +
             ", 0, '" + EscapeSqlText(text) + "');");
}

void BlankContent(Schema& schema, long siteId) {
    SiteDatabase site(schema, siteId);
    // The flag is cleared where the text with subfeatureid 0 is something other than a lone
    // non-breaking space entity. DISTINCT spares a feature with several such texts a repeated
    // update. Features without one keep their value.
    for (const long id :
         Ids(schema,
             site.Sql("SELECT DISTINCT f.featureid FROM wq_<siteid>.feature f INNER JOIN wq_<siteid>.text t ON "
                      "f.featureid = t.featureid WHERE f.componentid IN(400, 500) AND t.subfeatureid = 0 AND t.text "
                      "<> '&nbsp;' ORDER BY f.featureid;"),
             "featureid")) {
        site.Run("UPDATE wq_<siteid>.feature SET blankcontent = 0 WHERE featureid = " + Str(id) + ";");
    }
}

void DorrimetSearch(Schema& schema, long siteId) {
    RefreshTemplates(schema, siteId, M::Style, 4100);
    RefreshTemplates(schema, siteId, M::Permissions, 4100);
    RefreshTemplates(schema, siteId, M::Settings, 4100);
    UpdateTextEntries(schema, siteId, 4100);
}

// One count of a thread root: all its postings, or (with `published`) the published ones.
void RecountThread(Schema& schema, long siteId, long threadId, bool published) {
    // The root's elementid is the threadid of its postings, which is why the UPDATE finds it by
    // `threadId`. `word` picks the columns: latestelementid and postings, or
    // latestpublishedelementid and publishedpostings.
    SiteDatabase site(schema, siteId);
    const std::string word = published ? "published" : "";
    long latest = 0;
    long postings = 0;
    // Aggregates without GROUP BY give exactly one row even when nothing matches; id and count are
    // then 0. The root itself counts too, and the latest posting is the one with the highest
    // elementid, whatever its date. For postings 10, 11 and 12 with 12 unpublished, the results
    // are 12 and 3 for all, 11 and 2 for the published ones.
    ForEachRow(schema.Query(site.Sql("SELECT COALESCE(MAX(elementid), 0) AS elementid, COUNT(*) AS postings FROM "
                                     "wq_<siteid>.forum WHERE threadid = " +
                                     Str(threadId) + " AND removed = 0 " + (published ? "AND published = -1 " : "") +
                                     "ORDER BY date DESC LIMIT 1;")),
               [&](platform::Fields& f) {
                   latest = platform::CLng(f["elementid"].Value());
                   postings = platform::CLng(f["postings"].Value());
               });
    site.Run("UPDATE wq_<siteid>.forum SET latest" + word + "elementid = " + Str(latest) + ", " + word +
             "postings = " + Str(postings) + " WHERE elementid = " + Str(threadId) + ";");
}

void ForumCounts(Schema& schema, long siteId) {
    SiteDatabase site(schema, siteId);
    if (!site.Has("forum")) {
        return;
    }
    // Pages by elementid, because a recounted root still fits the query. The counts are worked out
    // anew and not added to, so a repeat gives the same figures.
    long last = 0;
    for (;;) {
        const auto roots = Ids(schema,
                               site.Sql("SELECT elementid FROM wq_<siteid>.forum WHERE elementid = threadid AND "
                                        "removed = 0 AND elementid > " +
                                        Str(last) + " ORDER BY elementid LIMIT 50;"),
                               "elementid");
        if (roots.empty()) {
            return;
        }
        for (const long root : roots) {
            last = root;
            RecountThread(schema, siteId, root, false);
            RecountThread(schema, siteId, root, true);
        }
    }
}

void ForumThreadRoots(Schema& schema, long siteId) {
    SiteDatabase site(schema, siteId);
    if (site.Has("forum")) {
        // The test for a root is the one ForumCounts uses, except that removed roots are marked as
        // well.
        site.Run("UPDATE wq_<siteid>.forum SET threadroot = -1 WHERE elementid = threadid;");
        UpdateTextEntries(schema, siteId, 800);
    }
}

void FormTemplateLinkTypes(Schema& schema, long siteId) {
    SiteDatabase site(schema, siteId);
    if (site.Has("formtemplatefield")) {
        site.Run("UPDATE wq_<siteid>.formtemplatefield SET linktype = 1 WHERE linkformtemplatefieldid > 0;");
    }
}

// Stands in the definitions part of 1.0043, since adding a column commits in MySQL. Existing
// emails get ishtml 0 through the default.
void EmailHtmlColumn(Schema& schema, long siteId) {
    SiteDatabase site(schema, siteId);
    if (site.Has("email")) {
        site.Add("email", "ishtml", "BOOL DEFAULT 0 NOT NULL");
    }
}

// EmailAngleBrackets and OrderDetailsTags store the values of a row in this order and take the
// column name back by index, so both loops have to go through this one list.
constexpr const char* kEmailColumns[] = {"fromlist", "tolist", "cclist", "bcclist", "subject", "message"};

void EmailAngleBrackets(Schema& schema, long siteId) {
    SiteDatabase site(schema, siteId);
    if (!site.Has("email")) {
        return;
    }
    long last = 0;
    for (;;) {
        struct Row {
            long id;
            std::vector<std::string> values;
        };
        std::vector<Row> rows;
        // Pages of 20 limit how many message texts are held at once. Rows are written back whether
        // changed or not, so the id, and not the content, has to move the loop on.
        ForEachRow(schema.Query(site.Sql("SELECT * FROM wq_<siteid>.email WHERE emailid > " + Str(last) +
                                         " ORDER BY emailid LIMIT 20;")),
                   [&](platform::Fields& f) {
                       Row row{platform::CLng(f["emailid"].Value()), {}};
                       for (const char* column : kEmailColumns) {
                           row.values.push_back(FieldText(f[column]));
                       }
                       rows.push_back(std::move(row));
                   });
        if (rows.empty()) {
            return;
        }
        for (const Row& row : rows) {
            last = row.id;
            std::string set;
            for (std::size_t i = 0; i < row.values.size(); ++i) {
                set += std::string(i ? ", " : "") + kEmailColumns[i] + " = '" +
                       EscapeSqlText(HtmlAngleDecode(row.values[i])) + "'";
            }
            site.Run("UPDATE wq_<siteid>.email SET " + set + " WHERE emailid = " + Str(row.id) + ";");
        }
    }
}

void OrderProcessorSettings(Schema& schema, long siteId) {
    RefreshTemplates(schema, siteId, M::Settings, 1000);
}

// "&lt;#OrderDetails:Name=N,Id=I#&gt;" becomes "&lt;#Embed.17.I:N#&gt;" with the brackets as matched;
// an Id that is not a whole number from 0 to 34 leaves the match as it is.
std::string OrderDetailsEmbeds(const std::string& text) {
    // Groups 1 and 4 are the brackets, 2 is the name and 3 the id. Brackets match plain or as
    // entities, so it does not matter which form an email holds by now. The pattern is static and
    // so compiled once.
    static const platform::CompiledPattern expression("(&lt;|<)#OrderDetails:Name=([^,]+),Id=([^#]+)#(&gt;|>)", 0);
    std::string result;
    std::size_t copied = 0;
    // `copied` is both the end of the text dealt with and the start of the next search. A match of
    // this pattern is never empty, so the loop always moves on.
    while (const auto m = FirstMatch(expression, text, copied)) {
        result.append(text, copied, m->start - copied);
        const std::string id = m->Group(3);
        // The limit of two characters keeps std::stol within range. Its result also drops a
        // leading zero: Name=Total,Id=07 gives #Embed.17.7:Total#, while 35 and 7a leave the match
        // alone.
        bool whole = !id.empty() && id.size() <= 2;
        for (const char c : id) {
            whole = whole && c >= '0' && c <= '9';
        }
        if (whole && std::stol(id) <= 34) {
            result +=
                m->Group(1) + "#Embed.17." + std::to_string(std::stol(id)) + ":" + m->Group(2) + "#" + m->Group(4);
        } else {
            result += m->Group(0);
        }
        copied = m->end;
    }
    // Adds what follows the last match, or the whole text when there was none.
    result.append(text, copied, std::string::npos);
    return result;
}

void OrderDetailsTags(Schema& schema, long siteId) {
    SiteDatabase site(schema, siteId);
    if (!site.Has("email")) {
        return;
    }
    std::string where;
    for (const char* column : kEmailColumns) {
        where += std::string(where.empty() ? "" : " OR ") + "e." + column + " LIKE '%#OrderDetails:%'";
    }
    struct Row {
        long id;
        std::vector<std::string> values;
    };
    std::vector<Row> rows;
    // Reads just the emails in which some column holds the tag. The select list names the columns
    // in another order than kEmailColumns, which does no harm because the values are fetched by
    // name.
    ForEachRow(schema.Query(site.Sql("SELECT e.emailid, e.tolist, e.fromlist, e.cclist, e.bcclist, e.subject, "
                                     "e.message FROM wq_<siteid>.email e WHERE (" +
                                     where + ") ORDER BY e.emailid;")),
               [&](platform::Fields& f) {
                   Row row{platform::CLng(f["emailid"].Value()), {}};
                   for (const char* column : kEmailColumns) {
                       row.values.push_back(FieldText(f[column]));
                   }
                   rows.push_back(std::move(row));
               });
    for (const Row& row : rows) {
        std::string set;
        for (std::size_t i = 0; i < row.values.size(); ++i) {
            // All columns of a found email are rewritten; one without the tag comes back from
            // OrderDetailsEmbeds unchanged.
            set += std::string(i ? ", " : "") + kEmailColumns[i] + " = '" +
                   EscapeSqlText(OrderDetailsEmbeds(row.values[i])) + "'";
        }
        site.Run("UPDATE wq_<siteid>.email SET " + set + " WHERE emailid = " + Str(row.id) + ";");
    }
}

void EmailEmbedNames(Schema& schema, long siteId) {
    SiteDatabase site(schema, siteId);
    if (!site.Has("email")) {
        return;
    }
    for (const char* column : kEmailColumns) {
        // Both 1.005 and 1.0053 run this. The second pass finds only tags added in between,
        // because in #E-Embed. the hash is not followed directly by Embed. It has to come after
        // 1.0049, whose results start with #Embed.17.
        site.Run(std::string("UPDATE wq_<siteid>.email SET ") + column + " = REPLACE(" + column +
                 ", '#Embed.', '#E-Embed.');");
    }
}

void ManyStyles(Schema& schema, long siteId) {
    for (const long id : {1450L, 900L, 800L, 3700L, 400L, 500L, 1000L, 1600L}) {
        RefreshTemplates(schema, siteId, M::Style, id);
    }
}

void OrderAddresses(Schema& schema, long siteId) {
    SiteDatabase site(schema, siteId);
    Update update;
    // One Update object serves the features of both components, so it is configured before the
    // loops and shut down after them.
    update.Configure(schema.Utility().get());
    for (const long componentId : {1000L, 100L}) {
        for (const long featureId : FeaturesOfComponent(schema, siteId, componentId)) {
            auto feature = SiteFeature(schema, siteId, featureId);
            // The Show settings of a feature are turned into one sequence text for billing and one
            // for shipping. Both are set before the single UpdateSettings call, and ShutDown comes
            // last.
            feature->SetSetting(
                "BillingDisplaySequence", "text",
                platform::Variant(update.CreateCartFieldSequence(
                    *feature, "ShowBillingName", "ShowBillingOrganization", "ShowBillingAddress", "ShowBillingCountry",
                    "ShowBillingPostCode", "ShowBillingEmail", "ShowBillingTelephone")));
            feature->SetSetting(
                "ShippingDisplaySequence", "text",
                platform::Variant(update.CreateCartFieldSequence(
                    *feature, "ShowShippingName", "ShowShippingOrganization", "ShowShippingAddress",
                    "ShowShippingCountry", "ShowShippingPostCode", "ShowShippingEmail", "ShowShippingTelephone")));
            feature->UpdateSettings();
            feature->ShutDown();
        }
    }
    update.ShutDown();
    if (site.Has("customerorder")) {
        // SplitListColumn tests nothing, so the source and both target columns are asked for here.
        // Billing and shipping are tested apart, so one is split even where the other lacks a
        // column.
        if (site.HasColumn("customerorder", "billingaddress") && site.HasColumn("customerorder", "billingaddress1") &&
            site.HasColumn("customerorder", "billingaddress2")) {
            SplitListColumn(schema, siteId, "customerorder", "orderid", "billingaddress", "billingaddress1",
                            "billingaddress2");
        }
        if (site.HasColumn("customerorder", "shippingaddress") && site.HasColumn("customerorder", "shippingaddress1") &&
            site.HasColumn("customerorder", "shippingaddress2")) {
            SplitListColumn(schema, siteId, "customerorder", "orderid", "shippingaddress", "shippingaddress1",
                            "shippingaddress2");
        }
    }
    if (site.HasColumn("security", "address") && site.HasColumn("security", "address1") &&
        site.HasColumn("security", "address2")) {
        SplitListColumn(schema, siteId, "security", "userid", "address", "address1", "address2");
    }
    if (site.Has("datafeedfield")) {
        // Runs whether or not an address column was split. The numbers are the component, the
        // field type to look for and the new data type.
        SetDataFeedFieldTypeAndPrompt(schema, siteId, 3400, 9, 0, "Billing Address 1");
        SetDataFeedFieldTypeAndPrompt(schema, siteId, 3400, 15, 0, "Shipping Address 1");
        SetDataFeedFieldTypeAndPrompt(schema, siteId, 2500, 8, 0, "Address 1");
    }
}

void OrderPaymentEvents(Schema& schema, long siteId) {
    SiteDatabase site(schema, siteId);
    if (!site.Has("emailevent") || !site.Has("email") || !site.Has("event") || !site.Has("eventpart")) {
        return;
    }
    for (const long featureId : FeaturesOfComponent(schema, siteId, 1000)) {
        const auto emails =
            Ids(schema,
                site.Sql("SELECT e.emailid, e.name FROM wq_<siteid>.emailevent ee INNER JOIN wq_<siteid>.email e ON "
                         "ee.emaileventid = e.emaileventid WHERE ee.name = 'postorderpayment' AND ee.featureid = " +
                         Str(featureId) + " ORDER BY e.name, e.emailid;"),
                "emailid");
        // Without an email under postorderpayment the feature gets no event, so no event is left
        // without parts.
        if (emails.empty()) {
            continue;
        }
        // No earlier event is looked for, unlike in CreateResetPasswordEvents, so the step's
        // datamigration row is what prevents a second one.
        site.Run("INSERT INTO wq_<siteid>.event(featureid, eventtype, name) VALUES(" + Str(featureId) +
                 ", 4, 'Order Payment');");
        const long eventId = static_cast<long>(schema.Db().GetLastInsertId());
        long sequence = 0;
        for (const long emailId : emails) {
            // Emails become parts in the order of the query, by name and then id: emails 12 and 15
            // give parts with sequence 1 and 2 and integervalue 12 and 15.
            site.Run("INSERT INTO wq_<siteid>.eventpart(eventid, eventparttype, subtype, sequence, name, integervalue) "
                     "VALUES(" +
                     Str(eventId) + ", 2, 3, " + Str(++sequence) + ", 'Order payment email', " + Str(emailId) + ");");
            const long partId = static_cast<long>(schema.Db().GetLastInsertId());
            // As in CreateResetPasswordEvents the list holds the part's own id, so it takes a
            // second statement.
            site.Run("UPDATE wq_<siteid>.eventpart SET ancestors = '0," + Str(partId) +
                     "' WHERE eventpartid = " + Str(partId) + ";");
        }
    }
}

} // namespace

// A threshold is the key under which a site's database remembers a step: a changed one would run
// again, and a reused one would be passed over where it is recorded. Keep the entries ascending,
// as RunSiteDataSteps does not sort; 1.001 means 1.0010 and so follows 1.0009. Later steps build
// on earlier ones, as 1.005 does on the tags of 1.0049. The second value is the definitions part,
// the third the row part.
const std::vector<SiteDataStep>& SiteDataStepsFirstHalf() {
    static const std::vector<SiteDataStep> steps = {
        {1.0001, nullptr, FormTemplateInstanceOperators},
        {1.0002, nullptr, OrderAndLoginTemplates},
        {1.0003, nullptr, BlankOptionTexts},
        {1.0004, nullptr, FormTemplatesRefresh},
        {1.0005, nullptr, LayoutZoneDepths},
        {1.0006, ContentUpdateIndex, nullptr},
        {1.0007, ChargeIndex, Charges},
        {1.0008, LoginFiles, LoginEvents},
        {1.0009, nullptr, TreeLinks},
        {1.001, PageHitIndex, nullptr},
        {1.0011, SiteTemplateFiles, nullptr},
        {1.0012, nullptr, NavLinkInheritance},
        {1.0015, nullptr, TickerStyles},
        // Names no component: it records itself and changes nothing.
        {1.0016, nullptr, nullptr},
        {1.0017, nullptr, HeadingTags},
        {1.0019, nullptr, SearchResultTexts},
        {1.002, NavigationIndexes, TargetInstancesAndNavigationOrder},
        {1.0021, DeadLinkIndex, HiddenNavigation},
        {1.0022, FormFiles, LoggedInOutStyle},
        {1.0023, RemovedFeatureIndex, nullptr},
        {1.0025, ForumIndexes, nullptr},
        {1.0026, nullptr, LayoutElementNames},
        {1.0027, nullptr, CalendarAndLayoutTemplates},
        {1.0029, nullptr, TickerViewStyle},
        {1.003, nullptr, RobotsText},
        {1.0031, nullptr, BlankContent},
        {1.0032, nullptr, DorrimetSearch},
        {1.0037, nullptr, ForumCounts},
        {1.0039, nullptr, ForumThreadRoots},
        {1.0042, nullptr, FormTemplateLinkTypes},
        {1.0043, EmailHtmlColumn, EmailAngleBrackets},
        // Retyped the record texts of form views to their own text type. No component of this installation keeps
        // such a text, and the type changes nothing of how a text is edited or shown, so it records itself and
        // changes nothing.
        {1.0044, nullptr, nullptr},
        {1.0048, nullptr, OrderProcessorSettings},
        {1.0049, nullptr, OrderDetailsTags},
        {1.005, nullptr, EmailEmbedNames},
        {1.0051, nullptr, ManyStyles},
        {1.0053, nullptr, EmailEmbedNames},
        {1.0054, nullptr, OrderAddresses},
        {1.0055, nullptr, OrderPaymentEvents},
    };
    return steps;
}

} // namespace wq::update
