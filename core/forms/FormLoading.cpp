// Stored e-mail messages into form records: the loading folder, message folders, header files, text parts,
// attachments and the bad-message folder.
#include "core/forms/FormLoading.h"

#include "core/common/Common.h"
#include "core/common/NotBuilt.h"
#include "core/common/Patterns.h"
#include "core/events/wqEvent.h"
#include "core/events/wqEvents.h"
#include "core/features/Feature.h"
#include "core/features/Features.h"
#include "core/forms/FormColumnLimits.h"
#include "core/forms/FormTypes.h"
#include "core/forms/wqForm.h"
#include "core/forms/wqFormRecord.h"
#include "core/forms/wqForms.h"
#include "core/request/data/DB.h"
#include "core/request/data/DbNamedLock.h"
#include "core/request/data/DbTransaction.h"
#include "core/request/files/FileFolder.h"
#include "core/request/files/FileManagement.h"
#include "core/request/installation/Installation.h"
#include "core/request/visit/IUtility.h"
#include "core/request/visit/Visit.h"
#include "core/sites/Site.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Strings.h"
#include "platform/mail/MailHeaders.h"
#include "platform/mail/MailText.h"
#include "platform/scripting/FileError.h"
#include "platform/scripting/Paths.h"

#include <algorithm>
#include <ctime>
#include <fstream>
#include <sstream>
#include <vector>

namespace wq {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kClassName = "FormLoading";
// What Load reaches of the record save, refused before the first read while it is not built.
constexpr std::string_view kRecordSaveMembers[] = {
    "wqForm.CreateTemporaryRecordFileFolder", "wqFormRecord.UpdateWithDictionary",
    "wqFormRecord.AssignTemporaryFileFolder", "wqFormRecord.ReportUpdateChanges"};

const platform::RegExp& MessageFilePattern() {
    thread_local const platform::RegExp pattern = patterns::MakeRegExp("^(message_)?rfc822(?:_\\d+)?\\.qmsg$");
    return pattern;
}

const platform::RegExp& PartFilePattern() {
    thread_local const platform::RegExp pattern =
        patterns::MakeRegExp("^(text_plain_\\d+\\.txt|message-id\\.txt|text_html_\\d+\\.html)$");
    return pattern;
}

std::string ReadBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        platform::RaiseFileError(ErrorNumber::FileNotFound, kClassName, file.string());
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return std::move(bytes).str();
}

bool IsFolder(const fs::path& path) {
    std::error_code error;
    return fs::is_directory(fs::symlink_status(path, error));
}

// The regular files (not links) of a folder, by name.
std::vector<fs::path> FilesOf(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (!entry.is_symlink() && entry.is_regular_file()) {
            files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Moves a file or folder into the folder, keeping its name; across file systems by copy and removal.
void MoveInto(const fs::path& source, const fs::path& folder) {
    const fs::path target = folder / source.filename();
    std::error_code error;
    fs::rename(source, target, error);
    if (!error) {
        return;
    }
    fs::copy(source, target, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    fs::remove_all(source);
}

long MappedId(const platform::Dictionary& mappings, std::string_view key) {
    const platform::Variant* value = mappings.Lookup(platform::Variant(key));
    return value ? Common::ToLong(*value, 0) : 0;
}

} // namespace

// What one Load works with.
struct FormLoading::Run {
    long loadingFeatureId = 0;
    platform::Dictionary mappings;
    std::shared_ptr<wqForm> messageForm;
    std::shared_ptr<wqForm> attachmentForm; // nullptr without an attachment form
    // The message being loaded, with its attachments and attached messages: loaded whole or not at all. Its records
    // are reported to their events once all of them stand; the file folders its attachments were given are removed
    // when it is refused.
    bool inMessage = false;
    std::vector<std::pair<std::shared_ptr<wqFormRecord>, long>> madeRecords; // record, its form's feature id
    std::vector<std::pair<std::string, bool>> madeFolders;                   // relative path, secure
    std::string refusal; // why the last message was refused (a value too long for its field); "" otherwise
    // "Field_<mapped field id>" of a field mapping.
    std::string Key(long fieldType) const {
        return "Field_" + std::to_string(MappedId(mappings, "ff" + std::to_string(fieldType)));
    }
};

bool FormLoading::IsBuilt(std::string_view member) const {
    if (member != "Load") {
        return true;
    }
    auto features = Utility() ? Utility()->Features() : nullptr;
    auto forms = features ? features->Forms() : nullptr;
    if (!forms || !MappingsBuilt()) {
        return false;
    }
    for (const std::string_view needed : kRecordSaveMembers) {
        if (!forms->IsBuilt(needed)) {
            return false;
        }
    }
    return true;
}

platform::Dictionary FormLoading::GetMappingProperties(long loadingFeatureId) {
    return Forms().GetMappingProperties(loadingFeatureId);
}

bool FormLoading::MappingsBuilt() const {
    auto features = Utility() ? Utility()->Features() : nullptr;
    auto forms = features ? features->Forms() : nullptr;
    return forms && forms->IsBuilt("GetMappingProperties");
}

std::string FormLoading::LoadingPath(long loadingFeatureId) {
    auto features = Utility()->Features();
    auto feature = features ? features->GetFeature(loadingFeatureId) : nullptr;
    return feature ? platform::CStr(feature->GetSetting("LoadingPath")) : std::string();
}

wqForms& FormLoading::Forms() {
    auto features = Utility()->Features();
    auto forms = features ? features->Forms() : nullptr;
    if (!forms) {
        throw Error(ErrorNumber::ObjectVariableNotSet, std::string(kClassName), "FormLoading is not configured");
    }
    // The forms service lives as long as the features manager that holds this object.
    return *forms.get();
}

void FormLoading::Load(long loadingFeatureId) {
    wqForms& forms = Forms();
    if (!MappingsBuilt()) {
        RaiseNotBuilt("wqForms", "GetMappingProperties");
    }
    for (const std::string_view member : kRecordSaveMembers) {
        if (!forms.IsBuilt(member)) {
            const auto dot = member.find('.');
            RaiseNotBuilt(member.substr(0, dot), member.substr(dot + 1));
        }
    }
    // The loading folder: inside the site's folder of the mail store, links followed.
    std::string path = LoadingPath(loadingFeatureId);
    std::replace(path.begin(), path.end(), '\\', '/');
    if (path.empty()) {
        return;
    }
    auto site = Utility()->Site();
    const std::string store = Installation::MailStoreRoot() + "/" + std::to_string(site ? site->SiteId() : 0);
    if (!platform::Paths::IsInside(store, path)) {
        platform::RaiseFileError(ErrorNumber::PathFileAccessError, kClassName, path, "outside the site's mail store");
    }
    const fs::path folder = fs::path(path).is_absolute() ? fs::path(path) : fs::path(store) / path;
    std::error_code error;
    if (!fs::is_directory(folder, error)) {
        return;
    }
    const fs::path loadingFolder = fs::canonical(folder);

    DbNamedLock lock(
        Utility()->SiteDB().shared(),
        "wq_formloading_" + std::to_string(site ? site->SiteId() : 0) + "_" + std::to_string(loadingFeatureId), 0);
    if (!lock.Held()) {
        return; // another load of this feature is running and handles the folder
    }

    Run run;
    run.loadingFeatureId = loadingFeatureId;
    run.mappings = GetMappingProperties(loadingFeatureId);
    run.messageForm = forms.GetForm(MappedId(run.mappings, "f0"));
    run.messageForm->SecureFiles(); // reads the form row
    if (run.messageForm->FeatureId() <= 0) {
        return;
    }
    if (const long attachments = MappedId(run.mappings, "f1"); attachments > 0) {
        run.attachmentForm = forms.GetForm(attachments);
        run.attachmentForm->SecureFiles();
        if (run.attachmentForm->FeatureId() <= 0) {
            run.attachmentForm = nullptr;
        }
    }

    // Each record made is reported to its form's record-change event: every such event must be able to fire before
    // the first record is made.
    if (auto events = Utility()->Events()) {
        for (const auto& form : {run.messageForm, run.attachmentForm}) {
            if (form) {
                if (auto event = events->GetEventByType(form->FeatureId(), FormRecordChangeEventType)) {
                    RequireBuilt(*event, "wqEvent", "SetFormRecordChangeFireVars");
                    RequireBuilt(*event, "wqEvent", "Fire");
                }
            }
        }
    }

    std::vector<fs::path> messages;
    for (const auto& entry : fs::directory_iterator(loadingFolder)) {
        if (!entry.is_symlink() && entry.is_directory()) {
            messages.push_back(entry.path());
        }
    }
    std::sort(messages.begin(), messages.end());
    for (const fs::path& message : messages) {
        std::string rootId = platform::mail::MailText::Decode(message.filename().string());
        if (const fs::path idFile = message / "message-id.txt"; fs::is_regular_file(fs::symlink_status(idFile))) {
            rootId = platform::mail::MailText::Decode(ReadBytes(idFile));
        }
        LoadFolder(run, message, rootId, "", 0);
        if (fs::exists(fs::symlink_status(message))) {
            fs::remove_all(message);
        }
    }
}

void FormLoading::LoadFolder(Run& run, const fs::path& folder, const std::string& rootId,
                             const std::string& parentMessageId, long messageRecordId) {
    for (const fs::path& file : FilesOf(folder)) {
        // Names as UTF-8 text (a name that is not is read as Windows-1252): the patterns match text only.
        const std::string name = platform::mail::MailText::Decode(file.filename().string());
        if (MessageFilePattern().Test(name)) {
            fs::path parts;
            if (!name.starts_with("message_")) {
                parts = IsFolder(folder / "multipart_mixed")    ? folder / "multipart_mixed"
                        : IsFolder(folder / "multipart_signed") ? folder / "multipart_signed"
                                                                : folder;
            } else if (const fs::path own = folder / file.stem(); IsFolder(own)) {
                parts = own;
            } else {
                continue; // an attached message without its folder
            }
            if (LoadMessage(run, file, parts, rootId, parentMessageId)) {
                continue;
            }
            if (parts != folder) {
                SetAside(run, {file, parts});
                continue;
            }
            SetAside(run, {folder});
            return;
        }
        if (PartFilePattern().Test(name)) {
            continue;
        }
        if (run.attachmentForm && !LoadAttachment(run, file, messageRecordId)) {
            SetAside(run, {file});
        }
    }
}

bool FormLoading::LoadMessage(Run& run, const fs::path& headerFile, const fs::path& partsFolder,
                              const std::string& rootId, const std::string& parentMessageId) {
    const platform::mail::MailHeaders headers = platform::mail::MailHeaders::Read(ReadBytes(headerFile));
    if (!headers.dateUtc) {
        return false;
    }
    bool found = false;
    std::string body = GetMessageBody(partsFolder, true, found);
    if (!found) {
        body = GetMessageBody(partsFolder, false, found);
    }
    platform::Dictionary values;
    const auto set = [&](long fieldType, const std::string& value) {
        values.Set(platform::Variant(run.Key(fieldType)), platform::Variant(value));
    };
    set(FormMappingEmailMessageIDField, headers.messageId);
    set(FormMappingEmailParentMessageIDField, parentMessageId);
    set(FormMappingEmailRootMessageIDField, rootId);
    set(FormMappingEmailReplyToField, headers.replyTo);
    set(FormMappingEmailFromField, headers.from);
    set(FormMappingEmailToField, headers.to);
    set(FormMappingEmailCcField, headers.cc);
    set(FormMappingEmailDateField, *headers.dateUtc);
    set(FormMappingEmailSubjectField, headers.subject);
    set(FormMappingEmailMessageField, body);
    set(FormMappingEmailInReplyToMessageIDField, headers.inReplyTo);

    return LoadWhole(run, [&] {
        auto record = run.messageForm->CreateRecord2(0, "", "", "", 0);
        run.madeRecords.emplace_back(record, run.messageForm->FeatureId());
        record->UpdateWithDictionary(values, false, 0);
        const long recordId = record->replyId();
        if (partsFolder.filename() == "multipart_mixed") {
            LoadFolder(run, partsFolder, rootId, headers.messageId, recordId);
        }
    });
}

bool FormLoading::LoadWhole(Run& run, const std::function<void()>& work) {
    if (run.inMessage) {
        work(); // an attached message or a message's attachment: part of the enclosing message's load
        return true;
    }
    run.inMessage = true;
    run.madeRecords.clear();
    run.madeFolders.clear();
    run.refusal.clear();
    {
        DbTransaction transaction(Utility()->SiteDB(), Utility());
        try {
            work();
        } catch (const forms::ValueTooLong& e) {
            // Nothing of it stays: the guard takes its rows back as it goes, and its attachments' files go here.
            run.inMessage = false;
            run.refusal = e.Description();
            auto files = Utility()->FileManagement();
            for (const auto& [path, secure] : run.madeFolders) {
                files->DeleteRelativeFolder(path, secure);
            }
            for (const auto& made : run.madeRecords) {
                made.first->ShutDown();
            }
            run.madeRecords.clear();
            run.madeFolders.clear();
            return false;
        } catch (...) {
            run.inMessage = false;
            throw;
        }
        run.inMessage = false;
        if (!transaction.Commit()) {
            // The visit has shut down: what is left of the loading folder waits for the next load.
            throw Error(ErrorNumber::InvalidProcedureCall, std::string(kClassName),
                        "The records of a stored message could not be written.");
        }
    }
    // Reported once all of them stand, so that no event fires for a record that is taken back.
    auto made = std::move(run.madeRecords);
    run.madeRecords.clear();
    run.madeFolders.clear();
    for (const auto& [record, formId] : made) {
        record->ReportUpdateChanges(formId);
        record->ShutDown();
    }
    return true;
}

void FormLoading::SetAside(Run& run, const std::vector<fs::path>& items) {
    const fs::path bad = NewBadMessageFolder(run.loadingFeatureId);
    for (const fs::path& item : items) {
        MoveInto(item, bad);
    }
    if (run.refusal.empty()) {
        return;
    }
    // A refused value is told to the site's webmaster: nothing of the message was loaded, and the stored message
    // waits in the bad-message folder until it is mended.
    if (Visit* visit = Utility()->GetVisit()) {
        visit->ReportError(kClassName, "LoadMessage",
                           "A stored message was not loaded: a value is too long for its field. It was moved to " +
                               bad.string() + ".",
                           kClassName, run.refusal);
    }
    run.refusal.clear();
}

bool FormLoading::LoadAttachment(Run& run, const fs::path& file, long messageRecordId) {
    return LoadWhole(run, [&] { LoadAttachmentRecord(run, file, messageRecordId); });
}

void FormLoading::LoadAttachmentRecord(Run& run, const fs::path& file, long messageRecordId) {
    wqForm& form = *run.attachmentForm;
    auto temporary = form.CreateTemporaryRecordFileFolder(form.SecureFiles());
    const std::string folderName = temporary->Name();
    const std::string formId = std::to_string(form.FeatureId());
    run.madeFolders.emplace_back(formId + "/records/new/" + folderName, form.SecureFiles());
    // The copy takes a name the record can store and the file layer reads as one name: UTF-8 without control
    // characters, no backslash (a separator to the file layer).
    std::string name = platform::mail::MailText::Decode(file.filename().string());
    std::replace(name.begin(), name.end(), '\\', '_');
    std::replace(name.begin(), name.end(), '\n', '_');
    std::replace(name.begin(), name.end(), '\r', '_');
    std::replace(name.begin(), name.end(), '\t', '_');
    if (name.empty() || name == "." || name == "..") {
        name = "attachment";
    }
    fs::copy_file(file, fs::path(temporary->FolderPath()) / name, fs::copy_options::overwrite_existing);
    const auto dot = name.rfind('.');
    const std::string extension = dot == std::string::npos ? std::string() : platform::LCase(name.substr(dot + 1));
    const std::string link = "../" + std::to_string(form.FeatureId()) + "/records/new/" + folderName + "/" + name;
    const bool image =
        extension == "gif" || extension == "png" || extension == "jpg" || extension == "jpeg" || extension == "tif";
    platform::Dictionary values;
    values.Set(platform::Variant(run.Key(FormMappingEmailFileExtField)), platform::Variant(extension));
    values.Set(platform::Variant(run.Key(FormMappingEmailImageField)), platform::Variant(image ? link : ""));
    values.Set(platform::Variant(run.Key(FormMappingEmailFileField)), platform::Variant(image ? "" : link));
    // A link field takes the message as a link value, "<message form>_<message record>"; any other field its id.
    const long linkFieldId = MappedId(run.mappings, "ff" + std::to_string(FormMappingEmailMessageFormLinkField));
    if (linkFieldId > 0 && Forms().GetField2(linkFieldId)->FieldType() == "formlink") {
        values.Set(
            platform::Variant(run.Key(FormMappingEmailMessageFormLinkField)),
            platform::Variant(std::to_string(run.messageForm->FeatureId()) + "_" + std::to_string(messageRecordId)));
    } else {
        values.Set(platform::Variant(run.Key(FormMappingEmailMessageFormLinkField)),
                   platform::Variant(messageRecordId));
    }

    auto record = form.CreateRecord2(0, "", "", "", 0);
    run.madeRecords.emplace_back(record, form.FeatureId());
    record->UpdateWithDictionary(values, false, 0);
    run.madeFolders.emplace_back(formId + "/records/" + std::to_string(record->replyId()), form.SecureFiles());
    record->AssignTemporaryFileFolder(Common::ToLong(platform::Variant(folderName), 0));
}

std::string FormLoading::GetMessageBody(const fs::path& partsFolder, bool plainText, bool& found) {
    const platform::RegExp pattern =
        patterns::MakeRegExp(plainText ? "^text_plain_\\d+\\.txt$" : "^text_html_\\d+\\.html$");
    found = false;
    for (const char* sub :
         {"", "multipart_mixed", "multipart_alternative", "multipart_alternative_0", "multipart_signed"}) {
        const fs::path folder = *sub ? partsFolder / sub : partsFolder;
        if (!IsFolder(folder)) {
            continue;
        }
        for (const fs::path& file : FilesOf(folder)) {
            if (pattern.Test(platform::mail::MailText::Decode(file.filename().string()))) {
                found = true;
                return platform::mail::MailText::Decode(ReadBytes(file));
            }
        }
    }
    return {};
}

fs::path FormLoading::NewBadMessageFolder(long loadingFeatureId) {
    auto files = Utility()->FileManagement();
    auto storage = files->GetOrCreateFolder(std::to_string(loadingFeatureId) + "/badmessages", true);
    if (!storage) {
        platform::RaiseFileError(ErrorNumber::PathNotFound, kClassName,
                                 std::to_string(loadingFeatureId) + "/badmessages");
    }
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d-%H-%M-%S-", &local);
    for (long n = 0;; ++n) {
        const fs::path candidate = fs::path(storage->FolderPath()) / (stamp + std::to_string(n));
        if (fs::create_directory(candidate)) {
            return candidate;
        }
    }
}

} // namespace wq
