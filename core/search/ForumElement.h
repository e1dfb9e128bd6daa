#pragma once
// One posting of a forum (a row of the site table forum). Made by Forum.GetElement; read at the first access,
// changed in memory by the lets and saved by Update, which cleans the title and text of markup the user may not
// use, sends the forum's e-mail events when a posting is published or arrives for moderation, and brings the thread
// counts up to date. A posting keeps its files in "<feature>\elements\<element>"; files uploaded while it was
// written are moved there from a temporary folder by AssignTemporaryFileFolder.

#include <memory>
#include <string>
#include <string_view>

namespace wq {

class FileFolder;
class IUtility;

// Error number of a save refused for want of rights.
inline constexpr long kForumPermissionDenied = 70;

class ForumElement {
public:
    virtual ~ForumElement() { ShutDown(); }
    ForumElement() = default;
    ForumElement(const ForumElement&) = delete;
    ForumElement& operator=(const ForumElement&) = delete;

    void Configure(IUtility* utility, long featureId, long elementId);
    void ShutDown() noexcept { utility_ = nullptr; }

    // The posting's folder, created when missing.
    virtual std::shared_ptr<FileFolder> GetFileFolder();
    virtual bool IsRichTextPosting();
    virtual long FeatureId();
    // 0 when the posting does not exist.
    virtual long ElementId();
    virtual long ThreadId();
    virtual long ParentId();
    // The lets store only a value that is not empty.
    virtual std::string Title();
    virtual void Title(std::string_view value);
    virtual std::string Text();
    virtual void Text(std::string_view value);
    virtual bool Published();
    virtual void Published(bool value);
    virtual bool Removed();
    // Saves the posting (within a web request only). Allowed for a new posting, for its registered author and for
    // a user who may moderate the forum; anyone else gets error 70 and nothing is written or sent. A save by anyone
    // but a moderator keeps the published flag of a posting that is not new.
    virtual void Update();
    // Moves the files of the current user's temporary folder of the number into the posting's folder, points the
    // text's links at it, saves, and only then deletes the temporary folder.
    virtual void AssignTemporaryFileFolder(long temporaryFileFolderId);

private:
    void Load();
    bool Save();
    void FirePostingEmailEvent(std::string_view settingName);

    IUtility* utility_ = nullptr; // not owned: the visit outlives its postings
    bool loaded_ = false;
    long featureId_ = 0;
    long elementId_ = 0;
    long threadId_ = 0;
    long parentId_ = 0;
    long userId_ = 0;
    std::string title_;
    std::string text_;
    bool published_ = false;
    bool publishedAtLoad_ = false;
    bool removed_ = false;
    bool newPosting_ = false;
    bool isRichTextPosting_ = false;
};

} // namespace wq
