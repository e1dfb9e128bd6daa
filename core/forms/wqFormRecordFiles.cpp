// The file folders of a record: "<form>/records/<record>", its temporary copy "<form>/records/temp/<record>" while
// it is edited, and the upload folder "<form>/records/new/<id>" of a record still to be made; each member works at
// the site location and then at the secure one. Paths in the record's rich-text, image and file columns that name a
// folder moved into the record folder are rewritten to name the record folder.
#include "core/forms/wqFormRecord.h"

#include "core/forms/FormsSql.h"
#include "core/request/files/FileFolder.h"
#include "core/request/files/FileManagement.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"

namespace wq {

namespace {

constexpr std::string_view kClassName = "wqFormRecord";

} // namespace

std::string wqFormRecord::GetRecordFolderPath() {
    Load();
    return forms::IdText(formFeatureId_, kClassName, "Form feature") + "/records/" +
           forms::IdText(recordId_, kClassName, "Record");
}

std::string wqFormRecord::GetTempFolderPath() {
    Load();
    return forms::IdText(formFeatureId_, kClassName, "Form feature") + "/records/temp/" +
           forms::IdText(recordId_, kClassName, "Record");
}

void wqFormRecord::CreateTempDirs() {
    CreateTempDir(false);
    CreateTempDir(true);
}

void wqFormRecord::CreateTempDir(bool secure) {
    auto files = utility_->FileManagement();
    const std::string temp = GetTempFolderPath();
    if (auto folder = files->RelativeFolderExists(temp, secure)) {
        folder->Clear();
    } else {
        files->GetOrCreateRelativeFolder(temp, secure);
    }
    const std::string record = GetRecordFolderPath();
    if (files->RelativeFolderExists(record, secure)) {
        files->CopyFolderContents(record, temp, secure, false);
    }
}

std::shared_ptr<FileFolder> wqFormRecord::GetTempFileFolder(bool secure) {
    return utility_->FileManagement()->RelativeFolderExists(GetTempFolderPath(), secure);
}

void wqFormRecord::ApplyTempFileFolderChanges() {
    ApplyTempFolder(false);
    ApplyTempFolder(true);
}

void wqFormRecord::ApplyTempFolder(bool secure) {
    auto files = utility_->FileManagement();
    auto temp = files->RelativeFolderExists(GetTempFolderPath(), secure);
    if (!temp) {
        return;
    }
    auto record = files->GetOrCreateRelativeFolder(GetRecordFolderPath(), secure);
    record->Clear();
    files->CopyFileFolder(*temp, *record);
    ReplaceFilePaths(temp->RelativePath(), record->RelativePath());
    temp->DeleteFolder();
}

void wqFormRecord::AssignTemporaryFileFolder(long id) {
    const std::string upload = forms::IdText(formFeatureId_, kClassName, "Form feature") + "/records/new/" +
                               forms::IdText(id, kClassName, "Upload");
    MoveFolderIn(upload, false);
    MoveFolderIn(upload, true);
}

void wqFormRecord::AssignOtherRecordsTemporaryFolder(long recordId) {
    const std::string temp = forms::IdText(formFeatureId_, kClassName, "Form feature") + "/records/temp/" +
                             forms::IdText(recordId, kClassName, "Record");
    MoveFolderIn(temp, false);
    MoveFolderIn(temp, true);
}

void wqFormRecord::MoveFolderIn(const std::string& sourcePath, bool secure) {
    auto files = utility_->FileManagement();
    auto source = files->RelativeFolderExists(sourcePath, secure);
    if (!source) {
        return;
    }
    auto record = files->GetOrCreateRelativeFolder(GetRecordFolderPath(), secure);
    files->CopyFileFolder(*source, *record);
    ReplaceFilePaths(source->RelativePath(), record->RelativePath());
    source->DeleteFolder();
}

void wqFormRecord::ReplaceFilePaths(const std::string& oldPath, const std::string& newPath) {
    // Both paths are built here from "..", whole numbers and the folder words: they need no escaping. Each is
    // replaced with its closing "/", so that temp/5 does not rewrite the paths of temp/55.
    auto db = forms::SiteDbOf(utility_, kClassName);
    auto rs = db->RunQuery("SELECT formfieldid FROM formfield WHERE featureid = " + std::to_string(formFeatureId_) +
                           " AND type IN ('dhtml', 'image', 'file');");
    std::string assignments;
    for (; rs && !rs->Eof(); rs->MoveNext()) {
        const std::string column = "field_" + std::to_string(platform::CLng(rs->Fields()["formfieldid"].Value()));
        assignments += (assignments.empty() ? "" : ", ") + column + " = REPLACE(" + column + ", '" + oldPath + "/', '" +
                       newPath + "/')";
    }
    if (assignments.empty()) {
        return;
    }
    db->ExecuteQuery("UPDATE form_" + std::to_string(formFeatureId_) + " SET " + assignments +
                     " WHERE replyid=" + std::to_string(recordId_) + ";");
}

} // namespace wq
