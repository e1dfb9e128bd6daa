#pragma once
// Loads e-mail messages that a mail server stored as files into form records (Features.FormLoading, one per features
// manager). A loading feature names a loading folder in its setting "LoadingPath"; each subfolder of it holds one
// stored message: its header file "rfc822.qmsg", its text parts and attachments, attached messages as
// "message_rfc822_<n>.qmsg" beside a folder of their own. Every message becomes a record of the message form (the
// feature's form mapping "f0"), every attachment file a record of the attachment form ("f1") linked to its message,
// and each attached message a record of its own; the field mappings ("ff0" ... "ff14") say which field gets which
// header. A message without a readable Date goes, with its parts, to "<feature>/badmessages/<time>-<n>" of the
// site's secure storage. Every message folder is removed once it has been handled, loaded or not.
//
// Headers are read by the mail layer (GMime): address lists in display form, the subject decoded, the first
// Message-ID and In-Reply-To without brackets, the Date with its zone as UTC "yyyy-mm-dd hh:nn:ss". Text parts are
// UTF-8 or Windows-1252, without control characters but TAB, CR and LF; so are the names of files and folders. An
// attachment is copied into its record's temporary folder under its name as text, with "_" for a backslash, TAB, CR
// or LF. Without an attachment form no attachment is loaded.
//
// Load refuses with error 75, touching nothing, a loading folder that does not lie (links followed) inside the
// site's own folder of the mail store, "<MAIL_STORE_ROOT>/<site id>"; a relative loading path is taken inside that
// folder. An empty path, a missing loading folder or a message form mapping that names no form make it do nothing.
// One load per loading feature runs at a time: a named server lock, not waited for; a second Load while one runs
// does nothing. Entries of the loading folder that are symbolic links are not followed (they go with their message
// folder). Failures of files and records raise to the caller and leave the message folders not yet handled in place.
//
// While the record save (wqFormRecord.UpdateWithDictionary and the members beside it) or the form mappings are not
// built, Load raises the not-built error before its first read (IsBuilt("Load") answers false); so it does, before
// its first write, when a record-change event of the message or attachment form could not fire yet.

#include "core/common/Manager.h"
#include "platform/automation/Dictionary.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace wq {

class wqForm;
class wqForms;

class FormLoading : public Manager {
public:
    // Loads every message folder of the loading feature's loading folder (see the top).
    virtual void Load(long loadingFeatureId);

    bool IsBuilt(std::string_view member) const override;

protected:
    // Seams of the neighbours Load reaches, for doubles in tests.
    // The form mappings of the feature ("f<type>" a form, "ff<type>" a field), as the forms service reads them.
    virtual platform::Dictionary GetMappingProperties(long loadingFeatureId);
    // Whether the forms service builds GetMappingProperties.
    virtual bool MappingsBuilt() const;
    // The feature's setting "LoadingPath" as text ("" when not set).
    virtual std::string LoadingPath(long loadingFeatureId);

private:
    struct Run;

    void LoadFolder(Run& run, const std::filesystem::path& folder, const std::string& rootId,
                    const std::string& parentMessageId, long messageRecordId);
    // One header file into one message record; false when it has no readable Date or a value too long for its
    // field (nothing of it is written).
    bool LoadMessage(Run& run, const std::filesystem::path& headerFile, const std::filesystem::path& partsFolder,
                     const std::string& rootId, const std::string& parentMessageId);
    // One file into one attachment record; false when a value is too long for its field (nothing is written).
    bool LoadAttachment(Run& run, const std::filesystem::path& file, long messageRecordId);
    void LoadAttachmentRecord(Run& run, const std::filesystem::path& file, long messageRecordId);
    // Runs `work` (the records of one message or one loose attachment) in one transaction and then reports its
    // records to their events; false, with nothing of it kept, when a value was too long for its field. Inside a
    // message already, the work is part of that one.
    bool LoadWhole(Run& run, const std::function<void()>& work);
    // Moves what was not loaded into a new bad-message folder and, for a refused value, reports it.
    void SetAside(Run& run, const std::vector<std::filesystem::path>& items);
    // The text of the first plain-text (or HTML) part; found is false when there is none.
    static std::string GetMessageBody(const std::filesystem::path& partsFolder, bool plainText, bool& found);
    // A new folder of the feature's bad messages, named by the local time and the first free number.
    std::filesystem::path NewBadMessageFolder(long loadingFeatureId);
    wqForms& Forms();
};

} // namespace wq
